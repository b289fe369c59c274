#!/usr/bin/env python3
"""Writes the image natives' test files into the folder given: two_by_two.png (opaque red, opaque
green, opaque blue, transparent white) and huge.png, a small file that declares 8192 x 8192
pixels (rows of zeros, compressed)."""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b"")


def main(folder):
    pixels = [b"\xff\x00\x00\xff\x00\xff\x00\xff", b"\x00\x00\xff\xff\xff\xff\xff\x00"]
    small = zlib.compress(b"".join(b"\x00" + row for row in pixels))
    with open(folder + "/two_by_two.png", "wb") as out:
        out.write(png(2, 2, small))
    side = 8192
    packer = zlib.compressobj(9)
    row = b"\x00" * (1 + side * 4)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(folder + "/huge.png", "wb") as out:
        out.write(png(side, side, data))


if __name__ == "__main__":
    main(sys.argv[1])
