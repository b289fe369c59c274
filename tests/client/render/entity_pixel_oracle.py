#!/usr/bin/env python3
"""The colour the "mob" program gives one texel, for the entity pixel tests.

Each input line: "<png> <texel x> <texel y> <nx> <ny> <nz> <light r g b> <hurt> <tint r g b>",
the normal already in world space. Prints "r g b" (0..255) per line, or "discard" for a texel
whose alpha is below 0.1. The PNG is decoded here (8-bit RGBA, no interlace).
"""
import math
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour == 6 and interlace == 0
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def shade(x, y, z):
    length = math.sqrt(x * x + y * y + z * z)
    if not length > 1e-6:
        return 1.0
    x, y, z = x / length, y / length, z / length
    a = (y + 0.2 * x - 0.7 * z) * 0.7001400448123236
    b = (y - 0.2 * x + 0.7 * z) * 0.9805806783049171
    return min(1.0, 0.4 + 0.6 * (max(a, 0.0) + max(b, 0.0)))


cache = {}
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    path = parts[0]
    tx, ty = int(parts[1]), int(parts[2])
    nx, ny, nz, lr, lg, lb, hurt, tr, tg, tb = map(float, parts[3:13])
    if path not in cache:
        cache[path] = read_png(path)
    _, _, rows = cache[path]
    r, g, b, a = (rows[ty][tx * 4 + k] / 255.0 for k in range(4))
    if a < 0.1:
        print("discard")
        continue
    s = shade(nx, ny, nz)
    h = 1.0 if hurt > 0 else 0.0
    lit = [r * tr * s, g * tg * s, b * tb * s]
    lit = [0.3 * h * red + (1 - 0.3 * h) * c for red, c in zip((1.0, 0.0, 0.0), lit)]
    out = [min(255, max(0, int(math.floor(c * l * 255 + 0.5)))) for c, l in zip(lit, (lr, lg, lb))]
    print(" ".join(str(v) for v in out))
