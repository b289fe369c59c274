# The far-terrain tree hash of 4 x 4 cells, in 32-bit masked integers.
# Arguments: pairs X Z; prints one hash per pair in decimal.
import sys

M = 0xFFFFFFFF


def tree_hash(x, z):
    h = ((z * 0x84EF1BA9 + 0x1FF1CE9B) & M) ^ ((x * 0xE4AAFACB - 0x4BB8004B) & M)
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & M
    h ^= h >> 12
    h = (h * 0x297A2D39) & M
    h ^= h >> 15
    return h


args = [int(a) for a in sys.argv[1:]]
for i in range(0, len(args) - 1, 2):
    print(tree_hash(args[i], args[i + 1]))
