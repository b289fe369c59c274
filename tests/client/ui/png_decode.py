#!/usr/bin/env python3
"""Independent PNG reader for the tests: checks the signature, the chunk layout and every CRC,
inflates the IDAT data with zlib, undoes the row filters and prints one line:
"<width> <height> <colour type> <bit depth> <min alpha> <max alpha> <pixel list>" where the
pixel list holds the RGBA hex of the pixels named on the command line as x,y. With "--layout" as
the only place it checks everything but the row filters' arithmetic and prints the first four
fields (fast, for large files); "png_decode.py --layout FILE..." does that for many files, one
line each."""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main(path, places):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("bad signature")
    pos, idat, header, ended = 8, b"", None, False
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit("bad crc in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
        pos += 12 + length
    if not header or not ended:
        sys.exit("missing IHDR or IEND")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit("not 8-bit RGBA")
    raw = zlib.decompress(idat)
    stride = width * 4
    if len(raw) != height * (stride + 1):
        sys.exit("wrong data length")
    if places == ["--layout"]:
        if any(raw[y * (stride + 1)] > 4 for y in range(height)):
            sys.exit("bad filter")
        print(width, height, colour, depth)
        return
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif kind != 0:
                sys.exit("bad filter")
        rows.append(line)
        prev = line
    alphas = [row[i] for row in rows for i in range(3, stride, 4)]
    pixels = []
    for spec in places:
        x, y = (int(v) for v in spec.split(","))
        pixels.append(rows[y][x * 4:x * 4 + 4].hex())
    print(width, height, colour, depth, min(alphas), max(alphas), *pixels)


if sys.argv[1] == "--layout":
    for name in sys.argv[2:]:
        main(name, ["--layout"])
else:
    main(sys.argv[1], sys.argv[2:])
