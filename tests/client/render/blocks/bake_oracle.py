#!/usr/bin/env python3
"""Independent computation of baked model quads, for the bake test.

Reads a JSON file {"elements": [...], "variants": [[x, y, uvlock], ...]} and writes, for each
variant, the quads of every element face in order: corner positions, uvs, facing and cullface.
Rules: corner table per face, element rotation about an origin (with rescale), the variant's
rotation about the block centre (x first, then y), positions kept as 32-bit floats, the normal
from the kept corners, uvlock from the final positions, cullfaces turned with the block.
"""
import json
import math
import struct
import sys

EAST, WEST, UP, DOWN, SOUTH, NORTH = range(6)
NAMES = {"east": EAST, "west": WEST, "up": UP, "down": DOWN, "south": SOUTH, "north": NORTH}
UNIT = {EAST: (1, 0, 0), WEST: (-1, 0, 0), UP: (0, 1, 0), DOWN: (0, -1, 0), SOUTH: (0, 0, 1), NORTH: (0, 0, -1)}
# "T" takes the element's "to" value on that axis, "F" its "from".
CORNERS = {
    EAST: ["TTT", "TFT", "TFF", "TTF"],
    WEST: ["FTF", "FFF", "FFT", "FTT"],
    UP: ["FTF", "FTT", "TTT", "TTF"],
    DOWN: ["FFT", "FFF", "TFF", "TFT"],
    SOUTH: ["FTT", "FFT", "TFT", "TTT"],
    NORTH: ["TTF", "TFF", "FFF", "FTF"],
}


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def dominant(v):
    x, y, z = (abs(c) for c in v)
    if y >= x and y >= z:
        return UP if v[1] >= 0 else DOWN
    if x >= z:
        return EAST if v[0] >= 0 else WEST
    return SOUTH if v[2] >= 0 else NORTH


def turn_block(p, xdeg, ydeg):
    x, y, z = p[0] - 0.5, p[1] - 0.5, p[2] - 0.5
    if xdeg:
        a = math.radians(xdeg)
        y, z = y * math.cos(a) + z * math.sin(a), z * math.cos(a) - y * math.sin(a)
    if ydeg:
        a = math.radians(ydeg)
        x, z = x * math.cos(a) - z * math.sin(a), x * math.sin(a) + z * math.cos(a)
    return (x + 0.5, y + 0.5, z + 0.5)


def turn_element(p, rotation):
    if not rotation or rotation.get("angle", 0) == 0:
        return p
    origin = [c / 16 for c in rotation.get("origin", [8, 8, 8])]
    axis = {"x": 0, "z": 2}.get(rotation.get("axis"), 1)
    a = math.radians(rotation["angle"])
    c, s = math.cos(a), math.sin(a)
    # Rotation in the plane of the two other axes, taken in cyclic order after the axis.
    i, j = (axis + 1) % 3, (axis + 2) % 3
    q = [p[k] - origin[k] for k in range(3)]
    qi, qj = c * q[i] - s * q[j], s * q[i] + c * q[j]
    if rotation.get("rescale", False):
        k = 1 / max(abs(c), 0.1)
        qi, qj = qi * k, qj * k
    q[i], q[j] = qi, qj
    return tuple(q[k] + origin[k] for k in range(3))


def default_uv(face, f, t):
    return {
        EAST: (16 - t[2], 16 - t[1], 16 - f[2], 16 - f[1]),
        WEST: (f[2], 16 - t[1], t[2], 16 - f[1]),
        UP: (f[0], f[2], t[0], t[2]),
        DOWN: (f[0], 16 - t[2], t[0], 16 - f[2]),
        SOUTH: (f[0], 16 - t[1], t[0], 16 - f[1]),
        NORTH: (16 - t[0], 16 - t[1], 16 - f[0], 16 - f[1]),
    }[face]


def locked_uv(facing, p):
    x, y, z = (c * 16 for c in p)
    u, v = {
        EAST: (16 - z, 16 - y), WEST: (z, 16 - y), UP: (x, z),
        DOWN: (x, 16 - z), SOUTH: (x, 16 - y), NORTH: (16 - x, 16 - y),
    }[facing]
    return (u / 16, v / 16)


def turned_direction(d, xdeg, ydeg):
    centre = (0.5, 0.5, 0.5)
    moved = turn_block(tuple(centre[k] + UNIT[d][k] for k in range(3)), xdeg, ydeg)
    return dominant(tuple(moved[k] - centre[k] for k in range(3)))


def bake(elements, xdeg, ydeg, uvlock):
    quads = []
    for element in elements:
        f, t = element["from"], element["to"]
        for name in sorted(element["faces"]):
            if name not in NAMES:
                continue
            face, d = element["faces"][name], NAMES[name]
            rect = face.get("uv", default_uv(d, f, t))
            r = int(face.get("rotation", 0) / 90) % 4
            corners, uvs = [], []
            for i, pattern in enumerate(CORNERS[d]):
                p = tuple((t[k] if pattern[k] == "T" else f[k]) / 16 for k in range(3))
                p = turn_block(turn_element(p, element.get("rotation")), xdeg, ydeg)
                corners.append(p)
                k = (i + r) % 4
                uvs.append(((rect[0] if k < 2 else rect[2]) / 16, (rect[1] if k in (0, 3) else rect[3]) / 16))
            kept = [tuple(f32(c) for c in p) for p in corners]
            e1 = [kept[1][k] - kept[0][k] for k in range(3)]
            e2 = [kept[2][k] - kept[0][k] for k in range(3)]
            normal = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
            facing = dominant(normal)
            if uvlock and (xdeg or ydeg):
                uvs = [locked_uv(facing, p) for p in corners]
            cull = NAMES.get(face.get("cullface"), -1)
            quads.append({
                "pos": [list(p) for p in corners],
                "uv": [list(uv) for uv in uvs],
                "facing": facing,
                "cullface": turned_direction(cull, xdeg, ydeg) if cull >= 0 else -1,
            })
    return quads


def main():
    with open(sys.argv[1]) as source:
        table = json.load(source)
    result = [bake(table["elements"], x, y, lock) for x, y, lock in table["variants"]]
    with open(sys.argv[2], "w") as out:
        json.dump(result, out)


if __name__ == "__main__":
    main()
