#!/usr/bin/env python3
"""Reads a gzip-framed NBT save file and describes the "mobs" compound of its root: the type and
order of every entry, strings and integers as values, floats and doubles as their big-endian
bytes in hex (exactly as stored).

Usage: mob_save_reader.py FILE"""
import gzip
import os
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session"))
from save_reader import Reader  # noqa: E402


class TypedReader(Reader):
    """Keeps what the plain reader drops: the order and type of compound entries, a list's
    element type, and floating numbers as their stored bytes."""

    def payload(self, kind, depth=0):
        if kind == 5:
            return self.take(4).hex()
        if kind == 6:
            return self.take(8).hex()
        if kind == 9:
            inner, count = self.unpack("b"), self.unpack("i")
            return (inner, [self.payload(inner, depth + 1) for _ in range(count)])
        if kind == 10:
            entries = []
            while True:
                t = self.unpack("b")
                if t == 0:
                    return entries
                name = self.string()
                entries.append((name, t, self.payload(t, depth + 1)))
        return super().payload(kind, depth)


def main():
    data = gzip.decompress(open(sys.argv[1], "rb").read())
    r = TypedReader(data)
    if r.unpack("b") != 10:
        raise ValueError("the root is no compound")
    r.string()
    root = r.payload(10)
    mobs = [e for e in root if e[0] == "mobs"]
    if len(mobs) != 1 or mobs[0][1] != 10:
        raise ValueError("no single mobs compound")
    for name, kind, value in mobs[0][2]:
        if kind == 9:
            inner, items = value
            print("%s %d of %d: %d" % (name, kind, inner, len(items)))
            for item in items:
                print("  " + " ".join("%s:%d=%s" % (n, t, v) for n, t, v in item))
        elif kind in (11, 12):
            print("%s %d: %s" % (name, kind, ",".join(str(v) for v in value)))
        else:
            print("%s %d: %s" % (name, kind, value))


main()
