#!/usr/bin/env python3
"""Fallback terrain worked out independently of the client, for its tests.

Modes (numbers in decimal; doubles in and out as 16 hex digits of their bits):
  seed S...                      the SplitMix64 of each 64-bit seed, as 16 hex digits
  random X Y Z                   the bedrock random number of a block
  noise PERM X Y ...             the noise at each (x, y)
  heights KIND PERM X Z ...      the heights of columns
  chunk KIND PERM CX CZ          the chunk's blocks, y -64..319 then z then x, one letter each:
                                 . air, B bedrock, s stone, d dirt, g grass_block, a sand, w water
  spawn KIND PERM                the spawn point
PERM is the 256-entry permutation as 512 hex digits.
"""
import math
import struct
import sys

MASK = (1 << 64) - 1


def splitmix64(v):
    z = (v + 0x9E3779B97F4A7C15) & MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def block_random(x, y, z):
    k = ((z * 83492791) ^ (x * 73856093) ^ (y * 19349663)) & MASK
    s = splitmix64(k)
    s = splitmix64(s ^ 0x5EED)
    return (s >> 11) * 2.0 ** -53


def bits(v):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]


def unbits(text):
    return struct.unpack("<d", struct.pack("<Q", int(text, 16)))[0]


def read_perm(text):
    p = list(bytes.fromhex(text))
    assert len(p) == 256 and sorted(p) == list(range(256))
    return p + p


def grad(h, dx, dy):
    h &= 7
    return [dx + dy, dx - dy, dy - dx, -dx - dy, dx, -dx, dy, -dy][h]


def fade(t):
    return t * t * t * (t * (t * 6 - 15) + 10)


def noise(p, x, y):
    if not (math.isfinite(x) and math.isfinite(y)):
        return 0.0
    X, Y = math.floor(x), math.floor(y)
    xi, yi = X & 255, Y & 255
    fx, fy = x - X, y - Y
    a = p[xi] + yi
    b = p[xi + 1] + yi
    c00 = grad(p[a], fx, fy)
    c10 = grad(p[b], fx - 1, fy)
    c01 = grad(p[a + 1], fx, fy - 1)
    c11 = grad(p[b + 1], fx - 1, fy - 1)
    u = fade(fx)
    bottom = c00 + u * (c10 - c00)
    top = c01 + u * (c11 - c01)
    return bottom + fade(fy) * (top - bottom)


def round_half_away(v):
    t = math.trunc(v)
    if abs(v - t) >= 0.5:
        t += 1 if v > 0 else -1
    return t


def height(kind, p, x, z):
    if kind == 0:
        return -61
    f, a, s, total = 1.0 / 220.0, 1.0, 0.0, 0.0
    for i in range(4):
        s += a * noise(p, f * x + 17.3 * i, f * z - 9.1 * i)
        total += a
        a *= 0.5
        f *= 2.0
    h = round_half_away(76 + 120 * s / total) if kind == 2 else round_half_away(66 + 52 * s / total)
    return max(-56, min(312, h))


def block(y, h, x, z):
    if y == -64:
        return "B"
    if y < -59:
        if (-y - 59) / 6 > block_random(x, y, z):
            return "B"
        return "s" if y < h - 3 else "a" if y <= h else "w"
    if y < h - 3:
        return "s"
    if y < h:
        return "a" if h < 65 else "d"
    if y == h:
        return "a" if h < 65 else "g"
    return "w" if y <= 62 else "."


def chunk(kind, p, cx, cz):
    out = []
    if kind == 0:
        layers = {-64: "B", -63: "d", -62: "d", -61: "g"}
        for y in range(-64, 320):
            out.append(layers.get(y, ".") * 256)
        return "".join(out)
    hs = [[height(kind, p, cx * 16 + x, cz * 16 + z) for x in range(16)] for z in range(16)]
    top = max(max(max(r) for r in hs), 62)
    for y in range(-64, 320):
        for z in range(16):
            for x in range(16):
                # Sections wholly above the tallest column (and above the water) are left empty.
                section_base = -64 + ((y + 64) // 16) * 16
                if section_base > top:
                    out.append(".")
                else:
                    out.append(block(y, hs[z][x], cx * 16 + x, cz * 16 + z))
    return "".join(out)


def spawn(kind, p):
    if kind == 0:
        return (0.5, -60.0, 0.5)
    for r in range(0, 393, 8):
        n = max(1, 2 * r)
        for k in range(0, n, 4):
            t = 2 * math.pi * k / n
            x = round_half_away(r * math.cos(t))
            z = round_half_away(r * math.sin(t))
            h = height(kind, p, x, z)
            if h > 64:
                return (x + 0.5, float(h + 1), z + 0.5)
    return (0.5, float(height(kind, p, 0, 0) + 1), 0.5)


def main(argv):
    mode, args = argv[0], argv[1:]
    if mode == "seed":
        for s in args:
            print("%016x" % splitmix64(int(s) & MASK))
    elif mode == "random":
        for i in range(0, len(args), 3):
            print(bits(block_random(int(args[i]), int(args[i + 1]), int(args[i + 2]))))
    elif mode == "noise":
        p = read_perm(args[0])
        for i in range(1, len(args), 2):
            print(bits(noise(p, unbits(args[i]), unbits(args[i + 1]))))
    elif mode == "heights":
        kind, p = int(args[0]), read_perm(args[1])
        for i in range(2, len(args), 2):
            print(height(kind, p, int(args[i]), int(args[i + 1])))
    elif mode == "chunk":
        print(chunk(int(args[0]), read_perm(args[1]), int(args[2]), int(args[3])))
    elif mode == "spawn":
        print(" ".join(bits(v) for v in spawn(int(args[0]), read_perm(args[1]))))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv[1:])
