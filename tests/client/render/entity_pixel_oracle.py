#!/usr/bin/env python3
"""The colour the "mob" program gives one texel, for the entity pixel tests.

Each input line: "<png> <texel x> <texel y> <nx> <ny> <nz> <light r g b> <hurt> <tint r g b>",
the normal already in world space. Prints "r g b" (0..255) per line, or "discard" for a texel
whose alpha is below 0.1. The texel comes from the tests' independent PNG reader, the face shade
from the bake's oracle.
"""
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bake_oracle import shade  # noqa: E402

PNG_DECODE = os.path.join(HERE, "..", "ui", "png_decode.py")


def texel(path, x, y):
    line = subprocess.run([sys.executable, PNG_DECODE, path, "%d,%d" % (x, y)], check=True,
                          capture_output=True, text=True).stdout.split()
    value = int(line[6], 16)
    return [((value >> shift) & 255) / 255.0 for shift in (24, 16, 8, 0)]


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    tx, ty = int(parts[1]), int(parts[2])
    nx, ny, nz, lr, lg, lb, hurt, tr, tg, tb = map(float, parts[3:13])
    r, g, b, a = texel(parts[0], tx, ty)
    if a < 0.1:
        print("discard")
        continue
    s = shade(nx, ny, nz)
    h = 1.0 if hurt > 0 else 0.0
    lit = [r * tr * s, g * tg * s, b * tb * s]
    lit = [0.3 * h * red + (1 - 0.3 * h) * c for red, c in zip((1.0, 0.0, 0.0), lit)]
    out = [min(255, max(0, int(math.floor(c * l * 255 + 0.5)))) for c, l in zip(lit, (lr, lg, lb))]
    print(" ".join(str(v) for v in out))
