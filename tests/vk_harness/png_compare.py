#!/usr/bin/env python3
"""Compares two pictures of the same size through the tests' independent PNG reader
(tests/client/ui/png_decode.py) and prints one line:
"largest difference <d>; <n> of <total> pixels past <tolerance>". A pixel is past the tolerance
when any of its four channels differs by more than it. The pictures agree when at most
<fraction> of the pixels are past it (exit code 0); otherwise, or when the sizes differ, the
exit code is 1 and, with --diff, a difference picture is written: the pixels past the tolerance
in red, every other one as a dim grey of the first picture.

usage: png_compare.py A.png B.png [--tolerance 3] [--fraction 0.001] [--diff out.png]"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "ui"))
from png_decode import read_png  # noqa: E402


def write_png(path, width, height, pixels):
    """RGBA rows from the top as an 8-bit RGBA PNG, every row unfiltered."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * 4
    raw = b"".join(b"\x00" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--tolerance", type=int, default=3)
    parser.add_argument("--fraction", type=float, default=0.001)
    parser.add_argument("--diff")
    args = parser.parse_args()
    w1, h1, a = read_png(args.first)
    w2, h2, b = read_png(args.second)
    if (w1, h1) != (w2, h2):
        print("sizes differ: %dx%d and %dx%d" % (w1, h1, w2, h2))
        return 1
    total = w1 * h1
    largest, past, marks = 0, 0, bytes(total)
    if a != b:
        diffs = [abs(x - y) for x, y in zip(a, b)]
        largest = max(diffs)
        over = bytes(d > args.tolerance for d in diffs)
        marks = bytes(over[i] | over[i + 1] | over[i + 2] | over[i + 3] for i in range(0, total * 4, 4))
        past = marks.count(1)
    print("largest difference %d; %d of %d pixels past %d" % (largest, past, total, args.tolerance))
    if past <= args.fraction * total:
        return 0
    if args.diff:
        out = bytearray(total * 4)
        for i in range(total):
            at = i * 4
            if marks[i]:
                out[at:at + 4] = b"\xff\x00\x00\xff"
            else:
                grey = (a[at] + a[at + 1] + a[at + 2]) // 9
                out[at:at + 4] = bytes((grey, grey, grey, 255))
        write_png(args.diff, w1, h1, bytes(out))
    return 1


if __name__ == "__main__":
    sys.exit(main())
