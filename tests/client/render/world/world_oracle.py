#!/usr/bin/env python3
# The world fragment formula without the light map texture: reads one case a line
# "texel_r texel_g texel_b tint_r tint_g tint_b shade sky block gamma dist fog0 fog1 env0 env1 fogr fogg fogb"
# (texel, tint, shade, sky and block as bytes, the rest as numbers) and prints the 8-bit colour.
import sys


def mix(a, b, t):
    return a + (b - a) * t


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


for line in sys.stdin:
    v = [float(f) for f in line.split()]
    if not v:
        continue
    c = [x / 255 for x in v[0:3]]
    shade = v[6] / 255
    tint = [x / 255 * shade for x in v[3:6]]
    sky, block, gamma, dist = v[7] / 255, v[8] / 255, v[9], v[10]
    fog0, fog1, env0, env1 = v[11:15]
    fogc = v[15:18]
    bb = block / (4 - 3 * block) * 1.4
    sb = sky / (4 - 3 * sky)
    k = (2 * block - 1) ** 2
    warm = (1.0, 0.84705883, 0.54901963)
    L = [clamp(sb + mix(w, 1.0, 0.9 * k) * bb, 0.0, 1.0) for w in warm]
    m = max(L)
    if m > 0:
        i = 1 - m
        L = [mix(x, x * (1 - i ** 4) / m, gamma) for x in L]
    fog = max(clamp((dist - fog0) / (fog1 - fog0), 0, 1), clamp((dist - env0) / (env1 - env0), 0, 1))
    out = [mix(c[j] * tint[j] * L[j], fogc[j], fog) for j in range(3)]
    print(' '.join(str(int(round(clamp(x, 0, 1) * 255))) for x in out))
