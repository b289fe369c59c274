#!/usr/bin/env python3
"""The mob list's random draws from first principles: the 64-bit Mersenne Twister as the C++
standard defines it, and each output rounded to a 24-bit float in integer arithmetic (nearest,
ties to even), scaled by 2^-64, a result of 1 replaced by the largest float below 1.

Usage: mt64_draws.py COUNT SEED... [-- VALUE...]
Prints, per seed, one line "seed: bits bits ..." (IEEE single bits in hex) of the first COUNT
draws, the generator being seeded with the seed XOR 0x6d6f62734d6f6273; then, per VALUE (a 64-bit
integer), one line "value: bits" of the conversion alone."""
import struct
import sys

MASK = (1 << 64) - 1
N, M = 312, 156
A = 0xB5026F5AA96619E9
UPPER, LOWER = MASK ^ ((1 << 31) - 1), (1 << 31) - 1


class Mt64:
    def __init__(self, seed):
        self.mt = [seed & MASK]
        for i in range(1, N):
            prev = self.mt[-1]
            self.mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + i) & MASK)
        self.index = N

    def next(self):
        if self.index >= N:
            mt = self.mt
            for i in range(N):
                y = (mt[i] & UPPER) | (mt[(i + 1) % N] & LOWER)
                mt[i] = mt[(i + M) % N] ^ (y >> 1) ^ (A if y & 1 else 0)
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y & MASK


def unit_float_bits(v):
    if v == 0:
        return 0
    top = v.bit_length() - 1
    if top > 23:
        shift = top - 23
        mantissa, rest, half = v >> shift, v & ((1 << shift) - 1), 1 << (shift - 1)
        if rest > half or (rest == half and mantissa & 1):
            mantissa += 1
        exponent = shift - 64
    else:
        mantissa, exponent = v, -64
    if mantissa * 2 ** exponent >= 1:
        return 0x3F7FFFFF
    # mantissa * 2^exponent has at most 24 significant bits, so the double and the float are exact.
    return struct.unpack(">I", struct.pack(">f", mantissa * 2.0 ** exponent))[0]


def main():
    args = sys.argv[1:]
    count = int(args[0])
    rest = args[1:]
    values = []
    if "--" in rest:
        cut = rest.index("--")
        rest, values = rest[:cut], rest[cut + 1:]
    for text in rest:
        seed = int(text, 0)
        gen = Mt64((seed & MASK) ^ 0x6D6F62734D6F6273)
        print(text + ": " + " ".join("%08x" % unit_float_bits(gen.next()) for _ in range(count)))
    for text in values:
        print(text + ": %08x" % unit_float_bits(int(text, 0) & MASK))


main()
