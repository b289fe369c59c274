#!/usr/bin/env python3
"""The "lod" fragment colour of a lit, fogged far-terrain top, from one input line:

texel r g b a (0..255), vertex colour r g b (0..255), light-map texel r g b (0..255),
dist, fog start, fog end, medium fog start, medium fog end, fog colour r g b (0..1).

Prints the 8-bit r g b the framebuffer holds.
"""
import math
import sys

v = [float(x) for x in sys.stdin.read().split()]
tex, vcol, light = v[0:4], v[4:7], v[7:10]
dist, fs, fe, es, ee = v[10:15]
fogc = v[15:18]
t = [c / 255.0 for c in tex]
rgb = [c * 0.45 if t[3] < 0.25 else c for c in t[:3]]
d = max(0.0, dist - fs)
span = max(1.0, fe - fs)
n = min(max(d / span, 0.0), 1.0)
fog = 1.0 - math.exp(-3.5 * n * n)
env = min(max((dist - es) / max(1.0, ee - es), 0.0), 1.0)
fog = max(fog, env)
col = [rgb[i] * vcol[i] / 255.0 for i in range(3)]
if 0.25 < t[3] < 0.85:
    k = min(max(dist / max(100.0, fe), 0.0), 1.0)
    col = [col[i] + (fogc[i] - col[i]) * 0.35 * k ** 3 for i in range(3)]
lit = [col[i] * light[i] / 255.0 for i in range(3)]
out = [lit[i] * (1 - fog) + fogc[i] * fog for i in range(3)]
print(" ".join(str(int(math.floor(min(max(c, 0.0), 1.0) * 255.0 + 0.5))) for c in out))
