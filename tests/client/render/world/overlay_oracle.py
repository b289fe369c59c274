#!/usr/bin/env python3
# Models of the world's overlays and sprites, written from their rules. One request a line:
#   band ax ay az bx by bz width pixel_scale   the band's triangles, "x y z" a vertex, then "end"
#   particles seed x y z count                 the generator's particles, fifteen fields a line, then "end"
#   rain radius seconds right_x right_z        the streaks' four corners, twelve numbers a line, then "end"
#   over dst_r dst_g dst_b src_r src_g src_b alpha   source over destination (bytes; alpha 0..1), "r g b"
#   cracks dst_r dst_g dst_b tex_r tex_g tex_b       twice picture times destination, "r g b"
import math
import struct
import sys


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def norm(v):
    return math.sqrt(sum(x * x for x in v))


def band(a, b, width, scale, depth, out):
    mid = [(a[i] + b[i]) / 2 for i in range(3)]
    length = norm([b[i] - a[i] for i in range(3)])
    if depth <= 8 and length > 0.5 * norm(mid) and length > 0.25:
        band(a, mid, width, scale, depth + 1, out)
        band(mid, b, width, scale, depth + 1, out)
        return
    d = [b[i] - a[i] for i in range(3)]
    across = [d[1] * mid[2] - d[2] * mid[1], d[2] * mid[0] - d[0] * mid[2], d[0] * mid[1] - d[1] * mid[0]]
    n = norm(across)
    if n < 0.000001:
        return
    side = [x / n for x in across]
    ha = norm(a) * 0.5 * width * scale
    hb = norm(b) * 0.5 * width * scale
    ap = [a[i] + side[i] * ha for i in range(3)]
    am = [a[i] - side[i] * ha for i in range(3)]
    bp = [b[i] + side[i] * hb for i in range(3)]
    bm = [b[i] - side[i] * hb for i in range(3)]
    out.extend([am, ap, bp, am, bp, bm])


def particles(seed, x, y, z, count):
    s = [seed]

    def r():
        s[0] = (s[0] * 1664525 + 1013904223) & 0xFFFFFFFF
        return f32(((s[0] >> 8) & 0xFFFF) / 65535.0)

    out = []
    for _ in range(count):
        px, py, pz = f32(x + r()), f32(y + r()), f32(z + r())
        vx = f32(f32(r() - 0.5) * f32(1.6))
        vy = f32(f32(r() * f32(1.2)) + f32(0.4))
        vz = f32(f32(r() - 0.5) * f32(1.6))
        life = f32(f32(r() * f32(0.6)) + f32(0.6))
        size = f32(f32(r() * f32(0.05)) + f32(0.07))
        u = min(math.floor(f32(r() * 4)), 3) * 0.25
        v = min(math.floor(f32(r() * 4)), 3) * 0.25
        out.append([px, py, pz, vx, vy, vz, life, life, size, u, v])
    return out


def rain_hash(k):
    k &= 0xFFFFFFFF
    k = ((k ^ 61 ^ (k >> 16)) * 9) & 0xFFFFFFFF
    k ^= k >> 4
    k = (k * 0x27D4EB2D) & 0xFFFFFFFF
    k ^= k >> 15
    return (k & 0xFFFF) / 65535


def rain(radius, seconds, rx, rz):
    radius = max(3, radius)
    n = int(radius * radius * 2.2) + 40
    wx, wz = 0.055 * rx, 0.055 * rz
    out = []
    for i in range(n):
        angle = rain_hash(3 * i + 1) * 6.2831855
        dist = math.sqrt(rain_hash(3 * i + 2)) * radius
        dx, dz = math.cos(angle) * dist, math.sin(angle) * dist
        phase = math.fmod(rain_hash(3 * i + 3) * 24 + seconds * 16, 24)
        top = 12 - phase
        bottom = top - 0.9
        out.append([dx - wx, top, dz - wz, dx - wx, bottom, dz - wz, dx + wx, bottom, dz + wz, dx + wx, top, dz + wz])
    return out


def byte(x):
    return int(math.floor(min(max(x, 0.0), 1.0) * 255 + 0.5))


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    kind, v = f[0], [float(x) for x in f[1:]]
    if kind == 'band':
        out = []
        band(v[0:3], v[3:6], v[6], v[7], 0, out)
        for p in out:
            print('%.9g %.9g %.9g' % tuple(p))
        print('end')
    elif kind == 'particles':
        for p in particles(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4])):
            print(' '.join('%.9g' % x for x in p))
        print('end')
    elif kind == 'rain':
        for s in rain(int(v[0]), v[1], v[2], v[3]):
            print(' '.join('%.9g' % x for x in s))
        print('end')
    elif kind == 'over':
        a = v[6]
        print(' '.join(str(byte((v[3 + i] / 255) * a + (v[i] / 255) * (1 - a))) for i in range(3)))
    elif kind == 'cracks':
        print(' '.join(str(byte(2 * (v[3 + i] / 255) * (v[i] / 255))) for i in range(3)))
    sys.stdout.flush()
