#!/usr/bin/env python3
"""Writes the avatar tests' skins as PNG files (zlib, RGBA, filter 0) into the folder named on the
command line: a face of distinct colours at (8, 8) and a hat at (40, 8) in skin units.

  skin64x32.png, skin64x64.png  the same face and hat (hat alpha 0 except one opaque pixel and one
                                of alpha 128 over face 200 and hat 100 in red)
  skin128.png                   128 x 128: each 2 x 2 cell holds its colour only at (1, 1)
  bad100.png, bad64x16.png      sizes that are no skin layout
  huge.png                      a header declaring 30000 x 30000 pixels and almost no data"""
import os
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def face(c, r):
    return (200 if (c, r) == (3, 3) else 10 + 30 * c, 20 + 25 * r, 90, 255)


def hat(c, r):
    if (c, r) == (0, 0):
        return (1, 2, 3, 255)
    if (c, r) == (3, 3):
        return (100, 0, 0, 128)
    return (250, 250, 250, 0)


def skin(k, exact):
    def pixel(x, y):
        ux, uy = x // k, y // k
        if exact and (x % k, y % k) != (1, 1):
            return (0, 0, 0, 0)
        if 8 <= ux < 16 and 8 <= uy < 16:
            return face(ux - 8, uy - 8)
        if 40 <= ux < 48 and 8 <= uy < 16:
            return hat(ux - 40, uy - 8)
        return (0, 0, 0, 0)
    return pixel


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {
        "skin64x32.png": png(64, 32, skin(1, False)),
        "skin64x64.png": png(64, 64, skin(1, False)),
        "skin128.png": png(128, 128, skin(2, True)),
        "bad100.png": png(100, 100, lambda x, y: (1, 1, 1, 255)),
        "bad64x16.png": png(64, 16, lambda x, y: (1, 1, 1, 255)),
    }
    header = struct.pack(">IIBBBBB", 30000, 30000, 8, 6, 0, 0, 0)
    files["huge.png"] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00" * 64)) +
                         chunk(b"IEND", b""))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
