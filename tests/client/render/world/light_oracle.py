#!/usr/bin/env python3
"""The light colour of every level pair, in double precision, for the light-map tests.

Arguments: daylight, sky light r g b, ambient r g b, brightness. Prints 256 lines "r g b", block
level major (row b, column s)."""
import sys

daylight, sr, sg, sb, ar, ag, ab, brightness = map(float, sys.argv[1:9])
sky_colour, ambient = (sr, sg, sb), (ar, ag, ab)
warm0 = (1.0, 0.84705883, 0.54901963)
for b in range(16):
    for s in range(16):
        sky, block = s / 15, b / 15
        t = 0.9 * (2 * block - 1) ** 2
        c = []
        for i in range(3):
            warm = warm0[i] + (1 - warm0[i]) * t
            v = sky_colour[i] * daylight * sky / (4 - 3 * sky) + ambient[i] + 1.4 * warm * block / (4 - 3 * block)
            c.append(min(max(v, 0.0), 1.0))
        m = max(c)
        if m > 0:
            f = (1 - (1 - m) ** 4) / m
            c = [v + (v * f - v) * brightness for v in c]
        print("%.9f %.9f %.9f" % tuple(c))
