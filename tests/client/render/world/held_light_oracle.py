#!/usr/bin/env python3
# The colour of a face lit by the light the player carries, in a closed room: the first line is
# "lx ly lz level x0 y0 z0 x1 y1 z1", the light's block and level and the room's air (the
# inclusive box x0..x1, y0..y1, z0..z1; everything else in the 32^3 cube around the light is
# opaque). Each further line is one pixel:
# "px py pz nx ny nz texel_r texel_g texel_b shade dist fog0 fog1" (the face point in world
# blocks, its normal towards the camera, the texel and shade as bytes, the distance from the
# camera and the render-distance fog). The volume is flooded, sampled half a block in front of
# the face with trilinear filtering as a 32^3 texture clamped at its edges, and taken as the block
# light (no sky light, none stored) of the world formula. Prints r g b per pixel.
import math
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, '..', '..', 'world'))
from flood_oracle import flood  # noqa: E402
from world_oracle import world_colour  # noqa: E402

S = 32
first = [int(v) for v in sys.stdin.readline().split()]
lx, ly, lz, level = first[0:4]
x0, y0, z0, x1, y1, z1 = first[4:10]
corner = (lx - 16, ly - 16, lz - 16)
opacity = bytearray(S ** 3)
for z in range(S):
    for y in range(S):
        for x in range(S):
            wx, wy, wz = corner[0] + x, corner[1] + y, corner[2] + z
            air = x0 <= wx <= x1 and y0 <= wy <= y1 and z0 <= wz <= z1
            opacity[x + S * (y + S * z)] = 0 if air else 15
volume = flood(S, level, opacity)


def sample(p):
    u = [p[a] - corner[a] - 0.5 for a in range(3)]
    i0 = [math.floor(c) for c in u]
    f = [u[a] - i0[a] for a in range(3)]
    total = 0.0
    for dz in (0, 1):
        for dy in (0, 1):
            for dx in (0, 1):
                w = (f[0] if dx else 1 - f[0]) * (f[1] if dy else 1 - f[1]) * (f[2] if dz else 1 - f[2])
                ix, iy, iz = (min(max(i0[0] + dx, 0), S - 1), min(max(i0[1] + dy, 0), S - 1),
                              min(max(i0[2] + dz, 0), S - 1))
                total += w * volume[ix + S * (iy + S * iz)] / 15
    return total


for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v:
        continue
    p = [v[a] + 0.5 * v[3 + a] for a in range(3)]
    block = sample(p) if level > 0 else 0.0
    rgb = world_colour(v[6:9], (255, 255, 255), v[9], 0.0, block, 0.5, v[10], v[11:13], (1e9, 2e9), (0, 0, 0))
    print(' '.join(str(x) for x in rgb))
