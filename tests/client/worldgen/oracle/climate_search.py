# Nearest parameter point by brute force, independent of the pruned tree search: every leaf's
# distance to the target (squares of how far each of the seven values lies outside the leaf's
# range, the seventh target value being 0), the smallest distance first, then the lowest leaf
# ordinal of the tree. Python integers do not overflow, so the inputs must be small enough for
# the C++ sums not to either.
#   climate_search.py <dump file>...
# Each dump holds "leaf <index> <ordinal> <min0> <max0> ... <min6> <max6>" and
# "target <t0> ... <t5>" lines; one output line per target: the winning leaf index.
import sys


def search(path):
    leaves = []
    targets = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == 'leaf':
                v = [int(p) for p in parts[1:]]
                leaves.append((v[0], v[1], list(zip(v[2::2], v[3::2]))))
            elif parts[0] == 'target':
                targets.append([int(p) for p in parts[1:]] + [0])
    for t in targets:
        best = None
        for index, ordinal, box in leaves:
            d = 0
            for value, (lo, hi) in zip(t, box):
                term = value - hi if value > hi else max(0, lo - value)
                d += term * term
            key = (d, ordinal)
            if best is None or key < best[0]:
                best = (key, index)
        print(best[1] if best else -1)


def main():
    for path in sys.argv[1:]:
        search(path)


main()
