#!/usr/bin/env python3
"""Expected pixels of demo item icons, for the icon rendering test. The pictures are read with
the tests' independent PNG reader (tests/client/ui/png_decode.py).

  icon_demo_oracle.py flat PNG N   the picture's first frame (its top square when it is taller
                                   than wide) scaled to N x N by nearest pixels: N*N lines "rrggbbaa"
  icon_demo_oracle.py cube PNG N   a full block with this texture on every face, drawn as a slot
                                   shows it (centred, scaled by 0.625, turned by Rx(30) Ry(225),
                                   looked at from +z, on a canvas of 2N pixels): for the top, north
                                   and east faces, "x y rrggbbaa" of the icon pixel holding the face's
                                   centre, the mean of its four canvas pixels, each the texel under
                                   its centre times the face's light, truncated
"""
import math
import os
import subprocess
import sys

mode, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "png_decode.py")
layout = subprocess.run([sys.executable, reader, path, "--layout"], capture_output=True, text=True, check=True).stdout.split()
w, h = int(layout[0]), int(layout[1])
places = [f"{x},{y}" for y in range(h) for x in range(w)]
fields = subprocess.run([sys.executable, reader, path] + places, capture_output=True, text=True, check=True).stdout.split()
texels = [bytes.fromhex(p) for p in fields[6:]]


def texel(x, y):
    return texels[y * w + x]


if mode == "flat":
    if 0 < w < h:
        h = w
    for y in range(n):
        for x in range(n):
            print(texel(min(w - 1, w * x // n), min(h - 1, h * y // n)).hex())
    sys.exit(0)


def rot(axis, a):
    c, s = math.cos(a), math.sin(a)
    return {"x": [[1, 0, 0], [0, c, -s], [0, s, c]],
            "y": [[c, 0, s], [0, 1, 0], [-s, 0, c]]}[axis]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


m = mul(rot("x", math.radians(30)), rot("y", math.radians(225)))
s = 2 * n


def screen(p):
    q = [(c - 0.5) * 0.625 for c in p]
    r = [sum(m[i][k] * q[k] for k in range(3)) for i in range(3)]
    return (r[0] * s + s / 2, s / 2 - r[1] * s)


# Each face: origin and two edges spanning it, its outward normal, and the texture coordinates
# of a point on it (the picture upright when the face is seen from outside).
faces = {
    "up": ((0, 1, 0), (1, 0, 0), (0, 0, 1), (0, 1, 0), lambda p: (p[0], p[2])),
    "north": ((0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, -1), lambda p: (1 - p[0], 1 - p[1])),
    "east": ((1, 0, 0), (0, 0, 1), (0, 1, 0), (1, 0, 0), lambda p: (1 - p[2], 1 - p[1])),
}
l0, l1 = (-0.161696, 0.808479, 0.565936), (0.161696, 0.808479, -0.565936)
for name, (origin, e1, e2, normal, uv_of) in faces.items():
    light = min(1.0, 0.4 + 0.6 * (max(0.0, sum(a * b for a, b in zip(normal, l0))) +
                                  max(0.0, sum(a * b for a, b in zip(normal, l1)))))
    p0 = screen(origin)
    p1 = screen([o + e for o, e in zip(origin, e1)])
    p2 = screen([o + e for o, e in zip(origin, e2)])
    centre = screen([o + 0.5 * a + 0.5 * b for o, a, b in zip(origin, e1, e2)])
    ox, oy = int(centre[0] // 2), int(centre[1] // 2)
    ax, ay, bx, by = p1[0] - p0[0], p1[1] - p0[1], p2[0] - p0[0], p2[1] - p0[1]
    det = ax * by - ay * bx
    total = [0, 0, 0]
    for cy in (2 * oy, 2 * oy + 1):
        for cx in (2 * ox, 2 * ox + 1):
            dx, dy = cx + 0.5 - p0[0], cy + 0.5 - p0[1]
            u1 = (dx * by - dy * bx) / det
            u2 = (ax * dy - ay * dx) / det
            point = [o + u1 * a + u2 * b for o, a, b in zip(origin, e1, e2)]
            u, v = uv_of(point)
            t = texel(min(w - 1, max(0, int(math.floor(u * w)))), min(h - 1, max(0, int(math.floor(v * h)))))
            for c in range(3):
                total[c] += int(min(255.0, t[c] * light))
    print(ox, oy, bytes([total[0] // 4, total[1] // 4, total[2] // 4, 255]).hex())
