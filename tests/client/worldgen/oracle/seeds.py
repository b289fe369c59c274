# Seed derivations written from their definitions with Python's unbounded integers, masked to the
# stated widths, so that no wrap-around or sign slip of a 64-bit implementation carries over.
#   md5seed <hex>...        "lo hi": the MD5 digest's two big-endian halves (unsigned)
#   sha256seed <seed>...    the first 8 SHA-256 bytes of the seed's 8 little-endian bytes,
#                           read little-endian (signed)
#   coordinate <x> <y> <z>  the block position hash (signed), repeated per triple
#   bounded <seed> <count> <bound>...
#                           per bound, a fresh xoroshiro128++ seeded from a 64-bit seed and
#                           <count> draws of the multiply-and-reject bounded int
import hashlib
import struct
import sys

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1


def signed(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


def mix(v):
    v &= M64
    v = ((v ^ (v >> 30)) * 0xBF58476D1CE4E5B9) & M64
    v = ((v ^ (v >> 27)) * 0x94D049BB133111EB) & M64
    return v ^ (v >> 31)


def rotl(v, k):
    return ((v << k) | (v >> (64 - k))) & M64


class Xoroshiro:
    def __init__(self, seed):
        a = (seed & M64) ^ 0x6A09E667F3BCC909
        self.lo, self.hi = mix(a), mix(a + 0x9E3779B97F4A7C15)
        if self.lo == 0 and self.hi == 0:
            self.lo, self.hi = 0x9E3779B97F4A7C15, 0x6A09E667F3BCC909

    def next_long(self):
        lo, hi = self.lo, self.hi
        result = (rotl((lo + hi) & M64, 17) + lo) & M64
        h = hi ^ lo
        self.lo = rotl(lo, 49) ^ h ^ ((h << 21) & M64)
        self.hi = rotl(h, 28)
        return result

    def bounded(self, bound):
        m = (self.next_long() & M32) * bound
        if (m & M32) < bound:
            t = ((1 << 32) - bound) % bound
            while (m & M32) < t:
                m = (self.next_long() & M32) * bound
        return m >> 32


mode, args = sys.argv[1], sys.argv[2:]
if mode == "md5seed":
    for h in args:
        d = hashlib.md5(bytes.fromhex(h)).digest()
        print(int.from_bytes(d[:8], "big"), int.from_bytes(d[8:], "big"))
elif mode == "sha256seed":
    for s in args:
        d = hashlib.sha256(struct.pack("<q", int(s))).digest()
        print(signed(int.from_bytes(d[:8], "little"), 64))
elif mode == "coordinate":
    for i in range(0, len(args), 3):
        x, y, z = (int(v) for v in args[i:i + 3])
        p = signed(x * 3129871, 32) ^ (z * 116129781) ^ y
        print(signed(p * p * 42317861 + p * 11, 64) >> 16)
elif mode == "bounded":
    count = int(args[1])
    for bound in (int(b) for b in args[2:]):
        source = Xoroshiro(int(args[0]))
        print(" ".join(str(source.bounded(bound)) for _ in range(count)))
else:
    sys.exit("unknown mode " + mode)
