#!/usr/bin/env python3
"""Bakes a part tree as the entity renderer does, in doubles, for the bake test.

Reads one JSON object from stdin: {"tree": part, "model": {"m": [9], "t": [3]}, "layers": [7]}
with part = {"name", "pose": [9], "polygons": [[[x,y,z,u,v] x4] ...], "normals": [[3] ...],
"children": [part ...]}. Prints one line "x y z u v shade" per vertex, each rounded to a 32-bit
float and printed exactly.
"""
import json
import math
import struct
import sys


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def compose(a, b):
    am, at = a
    bm, bt = b
    m = [0.0] * 9
    t = [0.0] * 3
    for i in range(3):
        for j in range(3):
            m[i * 3 + j] = am[i * 3] * bm[j] + am[i * 3 + 1] * bm[3 + j] + am[i * 3 + 2] * bm[6 + j]
        t[i] = am[i * 3] * bt[0] + am[i * 3 + 1] * bt[1] + am[i * 3 + 2] * bt[2] + at[i]
    return (m, t)


def rot(axis, r):
    c, s = math.cos(r), math.sin(r)
    if axis == 0:
        m = [1, 0, 0, 0, c, -s, 0, s, c]
    elif axis == 1:
        m = [c, 0, s, 0, 1, 0, -s, 0, c]
    else:
        m = [c, -s, 0, s, c, 0, 0, 0, 1]
    return ([float(v) for v in m], [0.0, 0.0, 0.0])


def local(pose):
    tr = pose[0:3]
    r = pose[3:6]
    s = pose[6:9]
    x = ([s[0], 0.0, 0.0, 0.0, s[1], 0.0, 0.0, 0.0, s[2]], [0.0, 0.0, 0.0])
    x = compose(rot(0, r[0]), x)
    x = compose(rot(1, r[1]), x)
    x = compose(rot(2, r[2]), x)
    return (x[0], [v * 0.0625 for v in tr])


def shade(x, y, z):
    length = math.sqrt(x * x + y * y + z * z)
    if not length > 1e-6:
        return 1.0
    x, y, z = x / length, y / length, z / length
    a = (y + 0.2 * x - 0.7 * z) * 0.7001400448123236
    b = (y - 0.2 * x + 0.7 * z) * 0.9805806783049171
    return min(1.0, 0.4 + 0.6 * (max(a, 0.0) + max(b, 0.0)))


HIDDEN = {"jacket": 1, "left_sleeve": 2, "right_sleeve": 3, "left_pants": 4, "right_pants": 5, "hat": 6}


def bake(part, parent, model, layers, out):
    if part["name"] in HIDDEN and not layers[HIDDEN[part["name"]]]:
        return
    world = compose(parent, local(part["pose"]))
    m, t = compose(model, world)
    normals = part.get("normals", [])
    for i, quad in enumerate(part["polygons"]):
        n = normals[i] if i < len(normals) else [0.0, 0.0, 0.0]
        sh = f32(shade(m[0] * n[0] + m[1] * n[1] + m[2] * n[2], m[3] * n[0] + m[4] * n[1] + m[5] * n[2],
                       m[6] * n[0] + m[7] * n[1] + m[8] * n[2]))
        corners = []
        for p in quad:
            px, py, pz = p[0] * 0.0625, p[1] * 0.0625, p[2] * 0.0625
            corners.append((f32(m[0] * px + m[1] * py + m[2] * pz + t[0]), f32(m[3] * px + m[4] * py + m[5] * pz + t[1]),
                            f32(m[6] * px + m[7] * py + m[8] * pz + t[2]), p[3], p[4], sh))
        for k in (0, 1, 2, 0, 2, 3):
            out.append(corners[k])
    for child in part["children"]:
        bake(child, world, model, layers, out)


def main():
    data = json.load(sys.stdin)
    out = []
    identity = ([1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0], [0.0, 0.0, 0.0])
    bake(data["tree"], identity, (data["model"]["m"], data["model"]["t"]), data["layers"], out)
    for v in out:
        print(" ".join(repr(float(c)) for c in v))


if __name__ == "__main__":
    main()
