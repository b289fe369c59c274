#!/usr/bin/env python3
"""Projects the unit cube as an item icon under the default GUI transform, for the rasteriser test.

Usage: icon_oracle.py N. The cube is centred and scaled by 0.625, turned by the rotation matrices
Rx(30) Ry(225) Rz(0) (z first), and looked at from +z with x to the right and y up; a canvas of
2N pixels spans one model unit. For each face (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) prints
"face visible light cx cy": visible when its turned outward normal points at the viewer, the
light of the two GUI lights on its outward normal, and the icon pixel holding its centre.
"""
import math
import sys

n = int(sys.argv[1])
s = 2 * n


def rot_x(a):
    c, s_ = math.cos(a), math.sin(a)
    return [[1, 0, 0], [0, c, -s_], [0, s_, c]]


def rot_y(a):
    c, s_ = math.cos(a), math.sin(a)
    return [[c, 0, s_], [0, 1, 0], [-s_, 0, c]]


def rot_z(a):
    c, s_ = math.cos(a), math.sin(a)
    return [[c, -s_, 0], [s_, c, 0], [0, 0, 1]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(m, v):
    return [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]


deg = math.pi / 180
m = mul(rot_x(30 * deg), mul(rot_y(225 * deg), rot_z(0)))
normals = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
l0 = (-0.161696, 0.808479, 0.565936)
l1 = (0.161696, 0.808479, -0.565936)
for face, normal in enumerate(normals):
    turned = apply(m, normal)
    visible = 1 if turned[2] > 1e-9 else 0
    d0 = sum(a * b for a, b in zip(normal, l0))
    d1 = sum(a * b for a, b in zip(normal, l1))
    light = min(1.0, 0.4 + 0.6 * (max(0.0, d0) + max(0.0, d1)))
    centre = [0.5 + 0.5 * c for c in normal]
    p = apply(m, [(c - 0.5) * 0.625 for c in centre])
    x = p[0] * s + s / 2
    y = s / 2 - p[1] * s
    print(face, visible, repr(light), int(x // 2), int(y // 2))
