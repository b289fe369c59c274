# Octave plans of noise definitions, written from their definition with Python's own doubles
# (IEEE binary64, the same as C++'s): the planned octaves, the compensated (Kahan) sum of their
# absolute amplitudes and the value factor.
#   plan <case>...   a case is "base;count;amplitude bits;normalize;modifier bits,...|-" (bits in
#                    hex; normalize 0 on, 1 off, 2 legacy). Prints per case one line:
#                    "case <factor bits> <S1 bits> <plain-sum bits>" then "<octave> <frequency bits>
#                    <amplitude bits>" per planned octave.
import math
import struct
import sys


def from_bits(h):
    return struct.unpack("<d", struct.pack("<Q", int(h, 16)))[0]


def bits(v):
    return struct.unpack("<q", struct.pack("<d", v))[0]


def plan(base, n, amplitude, normalize, modifiers):
    frequency = 2.0 ** base
    if normalize != 1:
        amplitude = amplitude * (2.0 ** (n - 1) / (2.0 ** n - 1.0))
    specs = []
    for i in range(n):
        if not modifiers:
            specs.append((base + i, frequency, amplitude))
        elif i < len(modifiers) and modifiers[i] != 0.0:
            specs.append((base + i, frequency, modifiers[i] * amplitude))
        frequency *= 2.0
        amplitude /= 2.0
    return specs


def kahan(values):
    total = 0.0
    compensation = 0.0
    plain = 0.0
    for v in values:
        y = v - compensation
        t = total + y
        compensation = (t - total) - y
        total = t
        plain += v
    s = total - compensation
    if math.isnan(s) and math.isinf(plain):
        s = plain
    return s, plain


def factor(specs, base_amplitude, n, normalize, modifiers):
    if not specs:
        return 0.0, 0.0, 0.0
    s1, plain = kahan([abs(a) for _, _, a in specs])
    squares = 0.0
    for _, _, a in specs:
        d = a * 0.2702247831245211
        squares += d * d
    root = math.sqrt(squares)
    f = 0.0 if root == 0.0 else (s1 * 0.3333333333333333) / (root * 1.4142135623730951)
    if normalize == 2 and f != 0.0:
        used = [i for i in range(n) if not modifiers or (i < len(modifiers) and modifiers[i] != 0.0)]
        lo, hi = min(used), max(used)
        deviation = 0.15000000000000002 if n < 1 else (1.0 / (hi - lo + 1) + 1.0) * 0.1
        f = base_amplitude * 0.5 * 0.3333333333333333 / deviation
    return f, s1, plain


mode, args = sys.argv[1], sys.argv[2:]
if mode == "plan":
    for case in args:
        base, n, amplitude, normalize, mods = case.split(";")
        base, n, normalize = int(base), int(n), int(normalize)
        amplitude = from_bits(amplitude)
        modifiers = [] if mods == "-" else [from_bits(m) for m in mods.split(",")]
        specs = plan(base, n, amplitude, normalize, modifiers)
        f, s1, plain = factor(specs, amplitude, n, normalize, modifiers)
        print("case", bits(f), bits(s1), bits(plain))
        for octave, frequency, a in specs:
            print(octave, bits(frequency), bits(a))
else:
    sys.exit("unknown mode " + mode)
