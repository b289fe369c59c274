#!/usr/bin/env python3
"""Models of the HUD's formulas, written from their rules. One request a line, one answer a line:

  shake TICK K        -> mix(tick * 0x9E3779B97F4A7C15 + k * 0xBF58476D1CE4E5B9) as a decimal
  fire W H FOV        -> the burning overlay's rectangles "x y w h" (the left, then the right), ';'
  mask W H            -> the spyglass mask's fills "x0 y0 x1 y1", ';' between them
  air AIR             -> "full count" of the air row with the eyes in water
"""
import math
import sys

M = (1 << 64) - 1


def mix(z):
    z &= M
    z ^= z >> 31
    z = (z * 0x94D049BB133111EB) & M
    z ^= z >> 29
    return z


def fire(w, h, fov):
    f = math.tan(math.radians(fov) / 2)
    aspect = w / h
    out = []
    for k in (-1, 1):
        c, s = math.cos(math.radians(10 * k)), math.sin(math.radians(10 * k))
        a, b, o = -c / 2, s / 2, 0.24 * k
        x0 = w * (0.5 + 0.5 * (a - b - o) / (aspect * f * max(-a - b, 0.05)))
        x1 = w * (0.5 + 0.5 * (-a - b - o) / (aspect * f * max(b - a, 0.05)))
        if x0 >= x1:
            continue
        d = f * max(b - a, 0.05)
        y0, y1 = h * (0.5 - 0.1 / d), h * (0.5 + 0.4 / d)
        if y0 >= y1:
            continue
        out.append("%d %d %d %d" % (int(x0), int(y0), int(x1 - x0), int(y1 - y0)))
    return ";".join(out)


def round_half_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def mask(w, h):
    size = min(w, h)
    left, top = (w - size) // 2, (h - size) // 2
    r2 = (size * 0.5) ** 2
    out = []
    for y in range(top, top + size):
        dy = y + 0.5 - h * 0.5
        if dy * dy >= r2:
            out.append("%d %d %d %d" % (left, y, left + size, y + 1))
            continue
        half = math.sqrt(r2 - dy * dy)
        xa, xb = round_half_away(w * 0.5 - half), round_half_away(w * 0.5 + half)
        if left < xa:
            out.append("%d %d %d %d" % (left, y, xa, y + 1))
        if xb < left + size:
            out.append("%d %d %d %d" % (xb, y, left + size, y + 1))
    return ";".join(out)


def air(a):
    a = max(a, 0)
    full = max(math.ceil((a - 2) * 10 / 300), 0)
    return "%d %d" % (full, max(math.ceil(a * 10 / 300), full))


for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    if p[0] == "shake":
        print(mix(int(p[1]) * 0x9E3779B97F4A7C15 + int(p[2]) * 0xBF58476D1CE4E5B9))
    elif p[0] == "fire":
        print(fire(int(p[1]), int(p[2]), float(p[3])))
    elif p[0] == "mask":
        print(mask(int(p[1]), int(p[2])))
    elif p[0] == "air":
        print(air(int(p[1])))
