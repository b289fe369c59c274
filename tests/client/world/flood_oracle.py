#!/usr/bin/env python3
# The flood of a carried light, breadth first: reads "size level" on the first line and the
# path of a file of size^3 opacity bytes (index x + size (y + size z)) on the second; lights the
# centre cell (size // 2 on each axis) with the level and relaxes from a first-in-first-out queue
# until nothing rises: a neighbour inside the cube takes the cell's level minus max(opacity, 1)
# when that is more than it has, and cells below level 2 spread nothing. Prints the size^3 levels
# as hex, one cube row of x per line. flood() is the same for other models.
import sys
from collections import deque


def flood(size, level, opacity):
    n = size ** 3
    out = [0] * n
    level = min(level, 15)
    if size <= 0 or level <= 0:
        return out
    h = size // 2
    start = h + size * (h + size * h)
    out[start] = level
    queue = deque([start])
    while queue:
        c = queue.popleft()
        v = out[c]
        if v < 2:
            continue
        x, y, z = c % size, (c // size) % size, c // (size * size)
        for dx, dy, dz in ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)):
            nx, ny, nz = x + dx, y + dy, z + dz
            if not (0 <= nx < size and 0 <= ny < size and 0 <= nz < size):
                continue
            m = nx + size * (ny + size * nz)
            lit = v - max(opacity[m], 1)
            if lit > out[m]:
                out[m] = lit
                queue.append(m)
    return out


if __name__ == '__main__':
    size, level = (int(v) for v in sys.stdin.readline().split())
    opacity = open(sys.stdin.readline().strip(), 'rb').read()
    out = flood(size, level, opacity)
    for row in range(0, size ** 3, size):
        print(''.join('%x' % v for v in out[row:row + size]))
