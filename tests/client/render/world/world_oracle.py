#!/usr/bin/env python3
# The world fragment formula without the light map texture: reads one case a line
# "texel_r texel_g texel_b tint_r tint_g tint_b shade sky block gamma dist fog0 fog1 env0 env1 fogr fogg fogb"
# (texel, tint, shade, sky and block as bytes, the rest as numbers) and prints the 8-bit colour.
# world_colour is the same formula with sky and block light as fractions 0..1, for other models.
import sys


def mix(a, b, t):
    return a + (b - a) * t


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def world_colour(texel, tint, shade, sky, block, gamma, dist, fog_range, env_range, fogc):
    c = [x / 255 for x in texel]
    shade = shade / 255
    tint = [x / 255 * shade for x in tint]
    bb = block / (4 - 3 * block) * 1.4
    sb = sky / (4 - 3 * sky)
    k = (2 * block - 1) ** 2
    warm = (1.0, 0.84705883, 0.54901963)
    L = [clamp(sb + mix(w, 1.0, 0.9 * k) * bb, 0.0, 1.0) for w in warm]
    m = max(L)
    if m > 0:
        i = 1 - m
        L = [mix(x, x * (1 - i ** 4) / m, gamma) for x in L]
    fog0, fog1 = fog_range
    env0, env1 = env_range
    fog = max(clamp((dist - fog0) / (fog1 - fog0), 0, 1), clamp((dist - env0) / (env1 - env0), 0, 1))
    out = [mix(c[j] * tint[j] * L[j], fogc[j], fog) for j in range(3)]
    return [int(round(clamp(x, 0, 1) * 255)) for x in out]


if __name__ == '__main__':
    for line in sys.stdin:
        v = [float(f) for f in line.split()]
        if not v:
            continue
        rgb = world_colour(v[0:3], v[3:6], v[6], v[7] / 255, v[8] / 255, v[9], v[10], v[11:13], v[13:15], v[15:18])
        print(' '.join(str(x) for x in rgb))
