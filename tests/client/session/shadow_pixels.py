#!/usr/bin/env python3
"""Where a mob's shadow darkens the ground seen straight down, and by how much.

Input: the view's size in pixels (square), the vertical field of view in degrees, the eyes'
height above the shadow's plane, the spot's offset from the eyes along x and z, its radius, and
the range of the spot-relative x offsets to report (the ground the mob's body cannot hide).
The camera looks straight down with yaw 0: the view's right is -x, its top +z.

Output, one line per pixel (column, row counted from the bottom) whose ray meets the plane
within the range and within two pixels of the spot's row: "column row alpha", alpha the
shadow's opacity there (0.65 at the centre, fading to 0 at the radius).
"""
import math
import sys

v = [float(x) for x in sys.stdin.read().split()]
size, fov, height, sx, sz, radius, lo, hi = v[:8]
n = int(size)
t = math.tan(math.radians(fov) / 2)
for row in range(n):
    ny = (row + 0.5) / n * 2 - 1
    for col in range(n):
        nx = (col + 0.5) / n * 2 - 1
        # The ray's point on the plane, relative to the eyes.
        x, z = -nx * t * height, ny * t * height
        dx, dz = x - sx, z - sz
        if not (lo <= dx <= hi) or abs(dz) > 2 * t * height * 2 / n:
            continue
        alpha = 0.65 * min(max(1 - (dx * dx + dz * dz) / (radius * radius), 0), 1)
        print(col, row, alpha)
