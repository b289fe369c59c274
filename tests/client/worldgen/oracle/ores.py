#!/usr/bin/env python3
"""The ore rows' SplitMix64 hashes on python's integers (masked to 64 bits), for the carver tests.

  picks <seed> <row> <rarity> <x0> <x1> <z0> <z1>
      the origin chunks of the grid whose rarity draw picks the row, one "ox oz" a line
  veins <seed> <ox> <oz> <rows>
      the blocks the listed rows (comma list) of chunk (ox, oz) change in a world of stone, whole
      veins, one "x y z block" a line
"""
import math
import struct
import sys

M = (1 << 64) - 1
G = 0x9E3779B97F4A7C15

# name, count, rarity, size, minY, maxY, triangle, kind
ROWS = [
    ("coal", 30, 0, 17, 136, 320, False, 0), ("coal", 20, 0, 17, 0, 192, True, 0),
    ("iron", 90, 0, 9, 80, 384, True, 0), ("iron", 10, 0, 9, -24, 56, True, 0),
    ("iron", 10, 0, 4, -64, 72, False, 0), ("copper", 16, 0, 10, -16, 112, True, 0),
    ("gold", 4, 0, 9, -64, 32, True, 0), ("gold", 1, 2, 9, -64, -48, False, 0),
    ("gold", 50, 0, 9, 32, 256, False, 0), ("redstone", 4, 0, 8, -64, 15, False, 0),
    ("redstone", 8, 0, 8, -96, -32, True, 0), ("lapis", 2, 0, 7, -32, 32, True, 0),
    ("lapis", 4, 0, 7, -64, 64, False, 0), ("diamond", 7, 0, 4, -144, 16, True, 0),
    ("diamond", 1, 9, 12, -144, 16, True, 0), ("diamond", 4, 0, 8, -144, 16, True, 0),
    ("emerald", 100, 0, 3, -16, 480, True, 0), ("dirt", 7, 0, 33, 0, 160, False, 5),
    ("gravel", 14, 0, 33, -64, 320, False, 6), ("granite", 1, 6, 64, 64, 128, False, 1),
    ("granite", 2, 0, 64, 0, 60, False, 1), ("diorite", 1, 6, 64, 64, 128, False, 2),
    ("diorite", 2, 0, 64, 0, 60, False, 2), ("andesite", 1, 6, 64, 64, 128, False, 3),
    ("andesite", 2, 0, 64, 0, 60, False, 3), ("tuff", 2, 0, 64, -64, 0, False, 4)]
KINDS = ["", "granite", "diorite", "andesite", "tuff", "dirt", "gravel"]


def F(z):
    z &= M
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)


def mix_half(z):
    z &= M
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    return z ^ (z >> 27)


def combine(h, v):
    return (h ^ ((v + (h << 6) + (h >> 2)) & M)) & M


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


PI = f32(math.pi)


def sinf(a):
    return f32(math.sin(a))


def cosf(a):
    return f32(math.cos(a))


def chunk_hash(seed, ox, oz):
    return mix_half(combine(seed & M, (((ox * 0x9E3779B1) ^ (oz * 0x85EBCA6B)) + G) & M))


def row_hash(c, i):
    return mix_half(combine(c, (i + G + 1) & M))


def picked(seed, ox, oz, i, rarity):
    f = (row_hash(chunk_hash(seed, ox, oz), i) + G) & M
    return F(f) % rarity == 0


def veins(seed, ox, oz, rows):
    world = {}
    c = chunk_hash(seed, ox, oz)
    for i, (name, count, rarity, size, min_y, max_y, tri, kind) in enumerate(ROWS):
        if i not in rows:
            continue
        f = row_hash(c, i)
        if rarity >= 1:
            f = (f + G) & M
            if F(f) % rarity != 0:
                continue
        for a in range(count):
            f = (f + G) & M
            e = mix_half(combine(F(f), (G + a) & M))
            x = 16 * ox + (F(e + G) & 15)
            z = 16 * oz + (F(e + 2 * G) & 15)
            d = max_y - min_y
            w = e + 3 * G
            if not tri:
                y = min_y + F(w) % (d + 1)
            else:
                y = min_y + F(e + 3 * G) % (d - d // 2 + 1) + F(e + 4 * G) % (d // 2 + 1)
                w = e + 4 * G
            angle = f32(f32((F(w + G) >> 40) * 2.0 ** -24) * PI)
            s = f32(f32(sinf(angle) * size) / 8.0)
            k = f32(f32(cosf(angle) * size) / 8.0)
            x1, x2, z1, z2 = x + s, x - s, z + k, z - k
            y1 = float(y + F(w + 2 * G) % 3 - 2)
            w += 3 * G
            y2 = float(y + F(w) % 3 - 2)
            for j in range(size):
                t = j / size
                cx, cy, cz = x1 + t * (x2 - x1), y1 + t * (y2 - y1), z1 + t * (z2 - z1)
                w += G
                u = (F(w) >> 11) * 2.0 ** -53
                profile = sinf(f32(f32(j / size) * PI))
                r = ((profile + 1.0) * (u * size / 16.0) + 1.0) / 2.0
                for bx in range(math.floor(cx - r), math.floor(cx + r) + 1):
                    for bz in range(math.floor(cz - r), math.floor(cz + r) + 1):
                        for by in range(max(math.floor(cy - r), -64), min(math.floor(cy + r), 319) + 1):
                            dx, dy, dz = (bx + 0.5 - cx) / r, (by + 0.5 - cy) / r, (bz + 0.5 - cz) / r
                            if not dx * dx + dy * dy + dz * dz < 1.0:
                                continue
                            found = world.get((bx, by, bz), "stone")
                            stone_like = found in ("stone", "granite", "diorite", "andesite")
                            if kind == 0:
                                rep = name + "_ore" if stone_like else None
                            elif kind <= 4:
                                rep = KINDS[kind] if stone_like else None
                            else:
                                rep = KINDS[kind] if stone_like or found == "tuff" else None
                            if rep is not None:
                                world[(bx, by, bz)] = rep
    for (bx, by, bz), block in sorted(world.items()):
        print(bx, by, bz, block)


def main():
    mode = sys.argv[1]
    if mode == "picks":
        seed, row, rarity, x0, x1, z0, z1 = (int(a) for a in sys.argv[2:9])
        for oz in range(z0, z1 + 1):
            for ox in range(x0, x1 + 1):
                if picked(seed, ox, oz, row, rarity):
                    print(ox, oz)
    elif mode == "veins":
        rows = {int(r) for r in sys.argv[5].split(",") if r}
        veins(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), rows)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
