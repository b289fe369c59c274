#!/usr/bin/env python3
"""MT19937 written out (standard seeding and tempering) and the loot draws over it: canonical
floats in single precision, uniform integers by the 64-bit multiply with redraws, Bernoulli
trials. Prints, per seed given on the command line, the draws of a fixed sequence as JSON."""
import json
import struct
import sys


class MT19937:
    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, 624):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def twist(self):
        for i in range(624):
            y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
            v = self.mt[(i + 397) % 624] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            self.mt[i] = v
        self.index = 0

    def next(self):
        if self.index >= 624:
            self.twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


LARGEST_BELOW_ONE = f32(1.0 - 2.0 ** -24)


def canonical(rng):
    f = f32(float(rng.next())) * 2.0 ** -32  # a power of two: exact in single precision
    return LARGEST_BELOW_ONE if f >= 1.0 else f


def uniform(rng, a, b):
    d = (b - a) & 0xFFFFFFFF
    if d == 0xFFFFFFFF:
        return to_int32(a + rng.next())
    r = d + 1
    m = rng.next() * r
    if (m & 0xFFFFFFFF) < r:
        t = (2 ** 32 - r) % r
        while (m & 0xFFFFFFFF) < t:
            m = rng.next() * r
    return to_int32(a + (m >> 32))


def to_int32(v):
    v &= 0xFFFFFFFF
    return v - 2 ** 32 if v >= 2 ** 31 else v


def bernoulli(rng, p):
    return f32(p) > canonical(rng)


RANGES = [(0, 5), (-3, 3), (-2 ** 30, 2 ** 30), (-2 ** 31, 2 ** 31 - 1), (10, 11), (0, 2 ** 30 - 1)]
PROBABILITIES = [0.5, 0.25, 0.999, 0.0]


def sequence(seed):
    rng = MT19937(seed)
    out = {"raw": [rng.next() for _ in range(10)]}
    out["floats"] = [f32_bits(canonical(rng)) for _ in range(10)]
    out["uniform"] = [[uniform(rng, a, b) for _ in range(20)] for a, b in RANGES]
    out["bernoulli"] = [[bernoulli(rng, p) for _ in range(10)] for p in PROBABILITIES]
    out["after"] = rng.next()
    return out


if __name__ == "__main__":
    if sys.argv[1:] == ["--ten-thousandth"]:
        rng = MT19937(5489)
        for _ in range(9999):
            rng.next()
        print(rng.next())
    else:
        print(json.dumps({s: sequence(int(s)) for s in sys.argv[1:]}))
