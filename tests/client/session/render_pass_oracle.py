#!/usr/bin/env python3
"""Projects camera-relative points with a column-major view-projection matrix.

Input: width height m0..m15, then triples x y z. Output, per point: the framebuffer column and
row (from the bottom left) of its pixel, or "behind" when w <= 0.
"""
import sys

v = [float(x) for x in sys.stdin.read().split()]
w, h = v[0], v[1]
m = v[2:18]
pts = v[18:]
out = []
for i in range(0, len(pts), 3):
    x, y, z = pts[i:i + 3]
    cx = m[0] * x + m[4] * y + m[8] * z + m[12]
    cy = m[1] * x + m[5] * y + m[9] * z + m[13]
    cw = m[3] * x + m[7] * y + m[11] * z + m[15]
    if cw <= 0:
        out.append("behind")
        continue
    px = (cx / cw * 0.5 + 0.5) * w
    py = (cy / cw * 0.5 + 0.5) * h
    out.append("%d %d" % (int(px), int(py)))
print("\n".join(out))
