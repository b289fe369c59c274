#!/usr/bin/env python3
"""The motion and spin of a thrown item, in single precision, apart from the client's code.

Each input line is either "forward YAW PITCH B1 B2 B3 B4 B5" (thrown along the view) or
"random B1 B2 B3" (thrown in a random direction), where the B are the generator's 32-bit outputs
in the order they are drawn. Each output line is "MX MY MZ SPIN" with the values as Python's repr
keeps them (every value is a float, or the double 0.2)."""

import math
import struct
import sys


def f(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def unit(bits):
    u = f(bits * (1.0 / 4294967296.0))
    return 0.99999994 if u >= 1.0 else u


DEGREES = f(0.017453292)
TURN = f(6.2831855)


def sin(x):
    return f(math.sin(x))


def cos(x):
    return f(math.cos(x))


for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    if fields[0] == "forward":
        yaw, pitch = float(fields[1]), float(fields[2])
        u = [unit(int(b)) for b in fields[3:8]]
        sp, cp = sin(f(pitch * DEGREES)), cos(f(pitch * DEGREES))
        sy, cy = sin(f(yaw * DEGREES)), cos(f(yaw * DEGREES))
        a = f(u[0] * TURN)
        s = f(u[1] * f(0.02))
        mx = f(f(f(-sy * cp) * f(0.3)) + f(cos(a) * s))
        my = f(f(f(0.1) - f(sp * f(0.3))) + f(f(u[2] - u[3]) * f(0.1)))
        mz = f(f(f(cy * cp) * f(0.3)) + f(sin(a) * s))
        spin = f(u[4] * TURN)
    else:
        u = [unit(int(b)) for b in fields[1:4]]
        r = f(u[0] * f(0.5))
        a = f(u[1] * TURN)
        mx = f(-sin(a) * r)
        my = 0.2
        mz = f(cos(a) * r)
        spin = f(u[2] * TURN)
    print(repr(mx), repr(my), repr(mz), repr(spin))
