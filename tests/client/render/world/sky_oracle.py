#!/usr/bin/env python3
"""The sky fragment formula evaluated per pixel, for the sky pass read-back tests.

Input (stdin, one line of numbers): width height, then forward right up (3 each), tan (2),
horizon zenith sundir (3 each), angle (2), stars, glow (4), moon, then nine slot colours as
RGBA bytes (the celestial atlas holds one flat colour per slot).
Output: one line per pixel, bottom row first: "r g b robust", the expected 8-bit channels and
whether the pixel lies clear of every edge the GPU's single precision could put on either side
(stars and their cells, the borders of the sun and moon squares)."""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fract(x):
    return x - math.floor(x)


def star_hash(c):
    p = [f32(fract(f32(v * f32(0.1031)))) for v in c]
    dd = f32(p[0] * f32(p[2] + f32(31.32)) + p[1] * f32(p[1] + f32(31.32)) + p[2] * f32(p[0] + f32(31.32)))
    p = [f32(v + dd) for v in p]
    return f32(fract(f32(f32(p[0] + p[1]) * p[2])))


v = list(map(float, sys.stdin.read().split()))
w, h = int(v[0]), int(v[1])
fwd, right, up = v[2:5], v[5:8], v[8:11]
tan = v[11:13]
horizon, zenith, sun = v[13:16], v[16:19], v[19:22]
angle = v[22:24]
stars = v[24]
glow = v[25:29]
moon = v[29]
slots = [v[30 + 4 * i:34 + 4 * i] for i in range(9)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def near_edge(q):
    return any(abs(abs(x) - 1) < 0.03 for x in q)


for py in range(h):
    for px in range(w):
        ndc = ((px + 0.5) / w * 2 - 1, (py + 0.5) / h * 2 - 1)
        d = [fwd[i] + right[i] * ndc[0] * tan[0] + up[i] * ndc[1] * tan[1] for i in range(3)]
        n = math.sqrt(dot(d, d))
        d = [x / n for x in d]
        robust = True
        t = min(max(d[1], 0.0), 1.0) ** 0.55
        col = [horizon[i] + (zenith[i] - horizon[i]) * t for i in range(3)]
        if stars > 0 and d[1] > -0.02:
            if abs(d[1] + 0.02) < 0.002:
                robust = False
            r = [d[0] * angle[1] + d[1] * angle[0], -d[0] * angle[0] + d[1] * angle[1], d[2]]
            cell = [math.floor(x * 160) for x in r]
            if any(abs(x * 160 - round(x * 160)) < 0.02 for x in r):
                robust = False
            hv = star_hash(cell)
            # The hash keeps only a few bits below its point in single precision, and GPUs round
            # (and fuse) differently: a star, and its brightness, is certain only far from it.
            # Near 1, and near 0 (which wraps to 1), nothing is certain; nor when a cell's first
            # fraction lies at a wrap.
            if hv > 0.9955 - 0.03 or hv < 0.03:
                robust = False
            if any(abs(x * 0.1031 - round(x * 0.1031)) < 0.002 for x in cell):
                robust = False
            if hv > 0.9955:
                add = min(max(stars * 2 * (0.7 + 0.3 * fract(hv * 531)), 0), 1)
                col = [c + add for c in col]
        if math.sqrt(dot(sun, sun)) > 0.5:
            hs = [sun[0], 0, sun[2]]
            hl = math.sqrt(dot(hs, hs))
            if glow[3] > 0 and hl > 0.0001:
                s = [x / hl for x in hs]
                ds = dot(d, s)
                if ds > 0.05:
                    pv = cross([0, 1, 0], s)
                    q = [dot(d, pv) * 100 / ds, d[1] * 100 / ds]
                    k = min(max(1 - math.hypot(*q) / 120, 0), 1)
                    col = [col[i] + (glow[i] - col[i]) * glow[3] * k for i in range(3)]
            across = [0, 0, 1]
            to_sun = dot(d, sun)
            if to_sun > 0:
                q = [dot(d, across) * (100 / to_sun) / 30, dot(d, cross(across, sun)) * (100 / to_sun) / 30]
                robust = robust and not near_edge(q)
                if abs(q[0]) < 1 and abs(q[1]) < 1:
                    tx = slots[0]
                    col = [col[i] + tx[i] / 255 * tx[3] / 255 for i in range(3)]
            to_moon = -to_sun
            if to_moon > 0:
                neg = [-x for x in sun]
                q = [dot(d, across) * (100 / to_moon) / 20, dot(d, cross(across, neg)) * (100 / to_moon) / 20]
                robust = robust and not near_edge(q)
                if abs(q[0]) < 1 and abs(q[1]) < 1:
                    tx = slots[1 + int(moon)]
                    col = [col[i] + tx[i] / 255 * tx[3] / 255 for i in range(3)]
        out = [int(math.floor(min(max(c, 0), 1) * 255 + 0.5)) for c in col]
        print(out[0], out[1], out[2], 1 if robust else 0)
