#!/usr/bin/env python3
"""The third-person camera's eight collision rays against full blocks.

Input (whitespace separated): eye x y z, yaw, pitch (degrees), perspective (1 behind, 2 in
front), then the full blocks as x y z triples. Output: the camera's x y z, yaw and pitch.
Each ray starts at a corner of a cube of half-size 0.1 round the eye and runs against the look
direction for at most 4 blocks; the camera stops at the nearest hit of the eight.
"""
import math
import sys

v = [float(x) for x in sys.stdin.read().split()]
eye = v[0:3]
yaw, pitch, perspective = v[3], v[4], int(v[5])
blocks = [v[i:i + 3] for i in range(6, len(v), 3)]
if perspective == 2:
    yaw, pitch = yaw + 180.0, -pitch
ry, rp = math.radians(yaw), math.radians(pitch)
d = (-math.sin(ry) * math.cos(rp), -math.sin(rp), math.cos(ry) * math.cos(rp))
back = tuple(-c for c in d)


def hit(origin, direction, limit):
    """The distance to the nearest full block along the ray, or None (slab test per block)."""
    best = None
    for b in blocks:
        t0, t1 = 0.0, limit
        for a in range(3):
            lo, hi = b[a], b[a] + 1.0
            if abs(direction[a]) < 1e-12:
                if origin[a] < lo or origin[a] > hi:
                    t0, t1 = 1.0, 0.0
                    break
                continue
            ta, tb = (lo - origin[a]) / direction[a], (hi - origin[a]) / direction[a]
            t0, t1 = max(t0, min(ta, tb)), min(t1, max(ta, tb))
        if t0 <= t1 and (best is None or t0 < best):
            best = t0
    return best


dist = 4.0
for i in range(8):
    o = (eye[0] + 0.1 * ((i & 1) * 2 - 1), eye[1] + 0.1 * ((i & 2) - 1), eye[2] + 0.1 * ((i >> 2) * 2 - 1))
    h = hit(o, back, dist)
    if h is not None:
        dist = min(dist, h)
print("%.9f %.9f %.9f %.6f %.6f" % (eye[0] - d[0] * dist, eye[1] - d[1] * dist, eye[2] - d[2] * dist, yaw, pitch))
