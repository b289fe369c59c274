#!/usr/bin/env python3
"""Test fixtures written by python, printed as hexadecimal on standard output.

  fixtures.py pack '[["fmt", [values]], ...]'   struct.pack of each pair, a JSON list of hex texts
  fixtures.py nbt                               every NBT case, a JSON object of name to hex
"""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nbt  # noqa: E402


def nbt_cases():
    return {
        "sample": nbt.network(nbt.sample()),
        "nested65": nbt.network(nbt.nested_lists(65)),
        "nested66": nbt.network(nbt.nested_lists(66)),
        # Two entries read, then the data ends where the closing byte should be.
        "unclosed": nbt.network(nbt.compound(("a", nbt.int_(7)), ("b", nbt.string("x"))))[:-1],
        # An entry of type 13 after one good entry.
        "unknown": nbt.network(nbt.compound(("a", nbt.byte(1))))[:-1] + b"\x0d\x00\x01z\x00\x00",
        "root0": nbt.network(None),
    }


def main():
    kind = sys.argv[1]
    if kind == "pack":
        cases = json.loads(sys.argv[2])
        print(json.dumps([struct.pack(fmt, *values).hex() for fmt, values in cases]))
    elif kind == "nbt":
        print(json.dumps({name: data.hex() for name, data in nbt_cases().items()}))
    else:
        raise SystemExit("unknown fixture kind " + kind)


if __name__ == "__main__":
    main()
