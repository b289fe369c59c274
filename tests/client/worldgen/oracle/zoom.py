# The biome zoom written from its definition with Python's unbounded integers masked to 64 bits
# and Python floats (IEEE doubles), independent of the C++ code.
#   seed <world seed>...                       the zoom seed (signed): the first 8 bytes of the
#                                              SHA-256 of the seed's 8 little-endian bytes, read
#                                              little-endian
#   cells <file>                               "qx qy qz" per line "<zoom seed> <x> <y> <z>" of the file
#   distances <zoom seed> <x> <y> <z>          the eight corners' squared distances, exactly
#                                              (float.hex), one line
import hashlib
import struct
import sys

M64 = (1 << 64) - 1


def signed(v):
    v &= M64
    return v - (1 << 64) if v >> 63 else v


def zoom_seed(seed):
    digest = hashlib.sha256(struct.pack('<q', seed)).digest()
    return struct.unpack('<q', digest[:8])[0]


def step(s, v):
    return (s * ((s * 6364136223846793005 + 1442695040888963407) & M64) + v) & M64


def offset(s):
    return (((s >> 24) & 1023) / 1024.0 - 0.5) * 0.9


def distances(zseed, x, y, z):
    s0 = zseed & M64
    sx, sy, sz = x - 2, y - 2, z - 2
    qx, qy, qz = sx >> 2, sy >> 2, sz >> 2
    fx, fy, fz = (sx & 3) * 0.25, (sy & 3) * 0.25, (sz & 3) * 0.25
    out = []
    for i in range(8):
        cx = qx + 1 if i & 4 else qx
        cy = qy + 1 if i & 2 else qy
        cz = qz + 1 if i & 1 else qz
        s = s0
        for v in (cx, cy, cz, cx, cy, cz):
            s = step(s, v & M64)
        ox = offset(s)
        s = step(s, s0)
        oy = offset(s)
        s = step(s, s0)
        oz = offset(s)
        dx = (fx - 1.0 if i & 4 else fx) + ox
        dy = (fy - 1.0 if i & 2 else fy) + oy
        dz = (fz - 1.0 if i & 1 else fz) + oz
        out.append(dx * dx + dy * dy + dz * dz)
    return (qx, qy, qz), out


def cell(zseed, x, y, z):
    (qx, qy, qz), d = distances(zseed, x, y, z)
    best = 0
    for i in range(1, 8):
        if d[i] < d[best]:
            best = i
    return (qx + (1 if best & 4 else 0), qy + (1 if best & 2 else 0), qz + (1 if best & 1 else 0))


def main():
    mode = sys.argv[1]
    if mode == 'seed':
        for a in sys.argv[2:]:
            print(zoom_seed(int(a)))
    elif mode == 'cells':
        with open(sys.argv[2]) as f:
            for line in f:
                if line.strip():
                    zseed, x, y, z = (int(p) for p in line.split())
                    print('%d %d %d' % cell(zseed, x, y, z))
    elif mode == 'distances':
        _, d = distances(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
        print(' '.join(v.hex() for v in d))
    else:
        raise SystemExit('unknown mode ' + mode)


main()
