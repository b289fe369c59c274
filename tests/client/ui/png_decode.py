#!/usr/bin/env python3
"""Independent PNG reader for the tests: checks the signature, the chunk layout and every CRC,
inflates the IDAT data with zlib, undoes the row filters and prints one line:
"<width> <height> <colour type> <bit depth> <min alpha> <max alpha> <pixel list>" where the
pixel list holds the RGBA hex of the pixels named on the command line as x,y. With "--layout" as
the only place it checks everything but the row filters' arithmetic and prints the first four
fields (fast, for large files); "png_decode.py --layout FILE..." does that for many files, one
line each. The unfiltered pixels of a picture are kept under the temporary folder by the hash
of its inflated data, so reading one capture again is quick."""
import hashlib
import os
import struct
import sys
import tempfile
import zlib


def unfilter(kind, line, prev):
    """Undoes one row's filter (0 to 4, checked before). `line` and `prev` are lists of the row's bytes with four zeros in
    front (the pixel left of the first one), so every step reads a, b and c without a test."""
    n = len(line)
    if kind == 0:
        return line
    if kind == 2:
        return [(x + b) & 255 for x, b in zip(line, prev)]
    if kind == 1:
        for i in range(4, n):
            line[i] = (line[i] + line[i - 4]) & 255
    elif kind == 3:
        for i in range(4, n):
            line[i] = (line[i] + ((line[i - 4] + prev[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(4, n):
            a, b, c = line[i - 4], prev[i], prev[i - 4]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - c - c)
            if pa <= pb and pa <= pc:
                line[i] = (line[i] + a) & 255
            elif pb <= pc:
                line[i] = (line[i] + b) & 255
            else:
                line[i] = (line[i] + c) & 255
    return line


def pixels_of(raw, width, height):
    """The picture's RGBA bytes, row after row, from the inflated data. The result is kept under
    the temporary folder by the file's SHA-1, since a test reads one capture many times."""
    key = hashlib.sha1(raw).hexdigest()
    cache = os.path.join(tempfile.gettempdir(), "png-decode-cache", key)
    try:
        with open(cache, "rb") as f:
            out = f.read()
        if len(out) == width * height * 4:
            return out
    except OSError:
        pass
    stride = width * 4
    out = bytearray()
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], raw[at + 1:at + 1 + stride]
        if kind == 0:  # the client's own captures: every row unfiltered
            out += row
            continue
        prev = [0, 0, 0, 0] + (list(out[-stride:]) if y else [0] * stride)
        out += bytes(unfilter(kind, [0, 0, 0, 0] + list(row), prev)[4:])
    try:
        os.makedirs(os.path.dirname(cache), exist_ok=True)
        with open(cache + ".part", "wb") as f:
            f.write(out)
        os.replace(cache + ".part", cache)
    except OSError:
        pass
    return bytes(out)


def read_png(path, layout_only=False):
    """The picture of a file, checked: (width, height, RGBA bytes row after row from the top).
    With `layout_only` the pixels are not unfiltered and come back as None. Exits with a message
    when the file is not an 8-bit RGBA PNG or is damaged."""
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
    if any(raw[y * (stride + 1)] > 4 for y in range(height)):
        sys.exit("bad filter")
    return width, height, None if layout_only else pixels_of(raw, width, height)


def main(path, places):
    width, height, picture = read_png(path, places == ["--layout"])
    if picture is None:
        print(width, height, 6, 8)
        return
    alphas = picture[3::4]
    pixels = []
    for spec in places:
        x, y = (int(v) for v in spec.split(","))
        at = (y * width + x) * 4
        pixels.append(picture[at:at + 4].hex())
    print(width, height, 6, 8, min(alphas), max(alphas), *pixels)


if __name__ == "__main__":
    if sys.argv[1] == "--layout":
        for name in sys.argv[2:]:
            main(name, ["--layout"])
    else:
        main(sys.argv[1], sys.argv[2:])
