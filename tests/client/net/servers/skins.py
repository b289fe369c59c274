#!/usr/bin/env python3
"""Skins and capes for the skin tests, made by python's own PNG writer, and the reference values
of the skin rules. Takes a JSON array of commands as its one argument and prints a JSON array
of their answers (one python start for many answers):

  ["png", W, H, SEED, OPAQUE_HAT]        {"png": hex, "rgba": hex}: W x H RGBA pixels from SEED
                                         (alphas all 255 in the hat area when OPAQUE_HAT is true,
                                         one of 100 there otherwise)
  ["normalised", W, H, SEED, OPAQUE_HAT] {"rgba": hex} the 64 x 64 skin the rules make of it
  ["index", HEX32]                       {"index": n} the default skin of a UUID
"""

import json
import random
import struct
import sys
import zlib


def pixels(w, h, seed, opaque_hat):
    rng = random.Random(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            a = rng.randrange(256)
            if 32 <= x < 64 and y < 32:
                a = 255 if opaque_hat else max(a, 128)
            out += bytes([rng.randrange(256), rng.randrange(256), rng.randrange(256), a])
    if not opaque_hat and w >= 64 and h >= 32:
        out[(5 * w + 40) * 4 + 3] = 100  # one see-through pixel in the hat area
    return out


def png(w, h, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


BLOCKS = [(4, 16, 4, 16), (8, 16, 4, 16), (0, 20, 12, 24), (4, 20, 12, 16), (8, 20, 12, 8), (12, 20, 12, 16),
          (44, 16, 4, -8), (48, 16, 4, -8), (40, 20, 12, 0), (44, 20, 12, -8), (48, 20, 12, -16), (52, 20, 12, -8)]


def normalised(w, h, rgba):
    grid = [[list(rgba[(y * w + x) * 4:(y * w + x) * 4 + 4]) for x in range(64)] for y in range(h)]
    old = h == 32
    if old:
        grid += [[[0, 0, 0, 0] for _ in range(64)] for _ in range(32)]
        for x, y, rows, dx in BLOCKS:
            for r in range(rows):
                for k in range(4):
                    grid[y + r + 32][x + dx + 3 - k] = list(grid[y + r][x + k])
    for y in range(16):
        for x in range(32):
            grid[y][x][3] = 255
    if old and all(grid[y][x][3] >= 128 for y in range(32) for x in range(32, 64)):
        for y in range(32):
            for x in range(32, 64):
                grid[y][x][3] = 0
    for y in range(16, 32):
        for x in range(64):
            grid[y][x][3] = 255
    for y in range(48, 64):
        for x in range(16, 48):
            grid[y][x][3] = 255
    return bytes(v for row in grid for p in row for v in p)


def index(hex32):
    raw = bytes.fromhex(hex32)
    hi = int.from_bytes(raw[:8], "big")
    lo = int.from_bytes(raw[8:], "big")
    x = hi ^ lo
    h = (x ^ (x >> 32)) & 0xFFFFFFFF
    if h >= 1 << 31:
        h -= 1 << 32
    return h % 18  # python's remainder goes toward minus infinity


def answer(command):
    kind = command[0]
    if kind in ("png", "normalised"):
        w, h, seed, opaque = command[1], command[2], command[3], bool(command[4])
        rgba = pixels(w, h, seed, opaque)
        if kind == "png":
            return {"png": png(w, h, rgba).hex(), "rgba": bytes(rgba).hex()}
        return {"rgba": normalised(w, h, rgba).hex()}
    if kind == "index":
        return {"index": index(command[1])}
    raise SystemExit("unknown command " + kind)


def main():
    print(json.dumps([answer(c) for c in json.loads(sys.argv[1])]))


if __name__ == "__main__":
    main()
