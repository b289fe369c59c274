#!/usr/bin/env python3
"""Reference encodings of what the client sends, printed as JSON hex texts.

  outgoing.py uuid NAME...          the name-derived UUID of each name
  outgoing.py vector X Y Z ...      the low-precision vector of each triple
"""

import decimal
import json
import math
import struct
import sys

sys.path.insert(0, __import__("os").path.dirname(__import__("os").path.abspath(__file__)))
import wire  # noqa: E402


def name_uuid(name):
    raw = name.encode("utf-8")
    return bytes((70 + 7 * i + (raw[i] if i < len(raw) else 0)) % 256 for i in range(16))


def round_half_away(v):
    return int(decimal.Decimal(repr(v)).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))


def low_precision(x, y, z):
    limit = 17179869183.0
    comps = [0.0 if math.isnan(c) else max(-limit, min(limit, c)) for c in (x, y, z)]
    m = max(abs(c) for c in comps)
    if m < 3.051944088384301e-05:
        return b"\x00"
    s = math.ceil(m)
    low = s if s <= 3 else (s & 3) | 4
    q = [round_half_away((c / s * 0.5 + 0.5) * 32766) & 0x7FFF for c in comps]
    v = low | q[0] << 3 | q[1] << 18 | q[2] << 33
    out = bytes([v & 0xFF, (v >> 8) & 0xFF]) + struct.pack(">I", (v >> 16) & 0xFFFFFFFF)
    if s > 3:
        out += wire.varint(s >> 2)
    return out


def main():
    if sys.argv[1] == "uuid":
        print(json.dumps([name_uuid(n).hex() for n in sys.argv[2:]]))
    elif sys.argv[1] == "vector":
        v = [float(a) for a in sys.argv[2:]]
        print(json.dumps([low_precision(*v[i:i + 3]).hex() for i in range(0, len(v), 3)]))
    else:
        raise SystemExit("unknown kind " + sys.argv[1])


if __name__ == "__main__":
    main()
