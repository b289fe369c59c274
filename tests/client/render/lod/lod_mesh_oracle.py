#!/usr/bin/env python3
# The far-terrain tile mesh, written from its rules. Reads "cell_size m0 .. m22" (the 23 material
# layers), then 1,225 samples of the 35 x 35 grid, row-major, one a line:
# "top ground r g b water ice tree_kind kind snow canopy". Prints the vertices' bytes as hex on
# one line (twelve bytes each, little-endian), then "min_y max_y".
import math
import struct
import sys

GRASS_TOP, GRASS_SIDE, DIRT, STONE, DEEPSLATE, SAND, SANDSTONE, SNOW, GRASS_SNOW, TERRACOTTA, \
    MYCELIUM_TOP, MYCELIUM_SIDE, GRAVEL, WATER, ICE, LEAVES = range(16)


def main():
    lines = sys.stdin.read().split('\n')
    head = [int(x) for x in lines[0].split()]
    cell_size, m = head[0], head[1:24]
    grid = [[int(x) for x in lines[1 + i].split()] for i in range(35 * 35)]

    def cell(x, z):
        s = grid[(z + 1) * 35 + (x + 1)]
        return {'top': s[0], 'rgb': tuple(s[2:5]), 'water': s[5], 'ice': s[6], 'tree': s[7], 'kind': s[8],
                'snow': s[9], 'canopy': s[10]}

    def top(s):
        return 63 if s['water'] else s['top']

    def leaves(s):
        return m[LEAVES + min(s['tree'], 7)]

    def kind_top(kind):
        return m[{0: GRASS_TOP, 1: SAND, 2: TERRACOTTA, 3: SNOW, 4: STONE, 5: MYCELIUM_TOP, 6: GRAVEL, 7: SAND}.get(kind, STONE)]

    def top_layer(s):
        if s['water']:
            return m[ICE] if s['ice'] else m[WATER]
        if s['tree']:
            return leaves(s)
        return kind_top(s['kind'])

    def side_layer(s):
        k = s['kind']
        if k == 3:
            return m[SNOW] if s['snow'] else m[GRASS_SNOW]
        return m[{0: GRASS_SIDE, 1: SAND, 2: TERRACOTTA, 5: MYCELIUM_SIDE, 6: GRAVEL, 7: SAND}.get(k, STONE)]

    def bands(s):
        k = s['kind']
        if k == 0 or k == 5:
            return [(3, DIRT)]
        if k == 1:
            return [(3, SAND), (6, SANDSTONE)]
        if k == 2:
            return [(10, TERRACOTTA)]
        if k == 3:
            return [(3, SNOW if s['snow'] else DIRT)]
        if k == 6:
            return [(4, GRAVEL)]
        return []

    def scaled(v, k):
        return int(min(255.0, math.floor(v * k + 0.5)))

    out = []
    ys = []

    def vertex(x, y, z, layer, rgb, face):
        bits = face | (len(out) % 4) << 3 | (32 if layer == m[WATER] else 0)
        out.append(struct.pack('<hhhhBBBB', x, y, z, layer, rgb[0], rgb[1], rgb[2], bits))
        ys.append(y)

    def shade(h, cx, cz):
        a, b = top(cell(cx - 1, cz - 1)), top(cell(cx, cz - 1))
        c, d = top(cell(cx - 1, cz)), top(cell(cx, cz))
        occlusion = 1 - 0.12 * sum(1 for v in (a, b, c, d) if v > h)
        l = 2.0 if cell_size <= 1 else 2.0 * cell_size
        gx, gz = (b + d - a - c) / l, (c + d - a - b) / l
        t = math.sqrt(gx * gx + 1 + gz * gz)
        s = 1 + 0.45 * (0.4 * gz - 0.35 * gx) / t - 0.25 * (1 - 1 / t)
        return min(max(min(max(s, 0.65), 1.25) * occlusion, 0.4), 1.25)

    # Tops, merged along x.
    for z in range(32):
        x = 0
        while x < 32:
            s = cell(x, z)
            T, layer = top(s), top_layer(s)
            x1 = x + 1
            while x1 < 32 and top(cell(x1, z)) == T and cell(x1, z)['rgb'] == s['rgb'] and top_layer(cell(x1, z)) == layer:
                x1 += 1
            for cx, cz in ((x, z), (x, z + 1), (x1, z + 1), (x1, z)):
                rgb = s['rgb'] if s['water'] else tuple(scaled(v, shade(T, cx, cz)) for v in s['rgb'])
                vertex(cx, T, cz, layer, rgb, 0)
            x = x1

    def segments(s, B, T):
        segs = []

        def add(bottom, top_, layer, rgb, white):
            lo, hi = max(bottom, B), min(top_, T)
            if lo >= hi:
                return
            if white and segs and segs[-1][2] == layer and segs[-1][0] == hi:
                segs[-1][0] = lo
                return
            if len(segs) < 6:
                segs.append([lo, hi, layer, rgb])

        if s['water']:
            add(B, T, m[ICE] if s['ice'] else m[WATER], s['rgb'], False)
            return segs
        G = s['top'] - s['canopy']
        if s['canopy'] > 0:
            add(G, s['top'], leaves(s), s['rgb'], False)
        white = (255, 255, 255)
        add(G - 1, G, side_layer(s), white, True)
        t = G - 1
        for depth, material in bands(s):
            add(t - depth, t, m[material], white, True)
            t -= depth
        if t > 4:
            add(4, t, m[STONE], white, True)
        add(B, min(t, 4), m[DEEPSLATE], white, True)
        return segs

    skirt = min(2 * cell_size + 4, 320)
    for dx, dz, face, k in ((-1, 0, 3, 0.6), (1, 0, 4, 0.6), (0, -1, 1, 0.8), (0, 1, 2, 0.8)):
        along_z = dx != 0
        for line in range(32):
            def at(p):
                return cell(line, p) if along_z else cell(p, line)

            def nb(p):
                return cell(line + dx, p) if along_z else cell(p, line + dz)

            edge = (line == 0 if (dx < 0 or dz < 0) else line == 31)

            def wall(p):
                T, n = top(at(p)), top(nb(p))
                if edge:
                    return min(T, n) - skirt
                return n if n < T else None

            p = 0
            while p < 32:
                B = wall(p)
                if B is None:
                    p += 1
                    continue
                s = at(p)
                T = top(s)
                q = p + 1
                while q < 32:
                    o = at(q)
                    if wall(q) != B or top(o) != T or o['rgb'] != s['rgb'] or o['kind'] != s['kind'] or \
                            o['snow'] != s['snow'] or o['water'] != s['water'] or o['ice'] != s['ice'] or \
                            o['tree'] != s['tree'] or o['top'] - o['canopy'] != s['top'] - s['canopy']:
                        break
                    q += 1
                plane = line + (1 if (dx > 0 or dz > 0) else 0)
                for bottom, top_, layer, rgb in segments(s, B, T):
                    rgb = tuple(scaled(v, k) for v in rgb)
                    for along, y in ((p, bottom), (p, top_), (q, top_), (q, bottom)):
                        if along_z:
                            vertex(plane, y, along, layer, rgb, face)
                        else:
                            vertex(along, y, plane, layer, rgb, face)
                p = q

    print(b''.join(out).hex())
    print('%d %d' % (min(ys), max(ys)) if ys else '100000 -100000')


main()
