#!/usr/bin/env python3
"""Reads a gzip-framed NBT save file and describes the "mobs" compound of its root: the type and
order of every entry, strings and integers as values, floats and doubles as their big-endian
bytes in hex (exactly as stored).

Usage: mob_save_reader.py FILE"""
import gzip
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        if len(chunk) != n:
            raise ValueError("truncated")
        self.at += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def string(self):
        return self.take(self.unpack("H")).decode("utf-8")

    def payload(self, kind):
        """(type, value) where value keeps the raw bytes of floating numbers."""
        if kind == 1:
            return self.unpack("b")
        if kind == 2:
            return self.unpack("h")
        if kind == 3:
            return self.unpack("i")
        if kind == 4:
            return self.unpack("q")
        if kind == 5:
            return self.take(4).hex()
        if kind == 6:
            return self.take(8).hex()
        if kind == 7:
            return list(self.take(self.unpack("i")))
        if kind == 8:
            return self.string()
        if kind == 9:
            inner, count = self.unpack("b"), self.unpack("i")
            return (inner, [self.payload(inner) for _ in range(count)])
        if kind == 10:
            entries = []
            while True:
                t = self.unpack("b")
                if t == 0:
                    return entries
                name = self.string()
                entries.append((name, t, self.payload(t)))
        if kind == 11:
            return [self.unpack("i") for _ in range(self.unpack("i"))]
        if kind == 12:
            return [self.unpack("q") for _ in range(self.unpack("i"))]
        raise ValueError("unknown tag type %d" % kind)


def main():
    data = gzip.decompress(open(sys.argv[1], "rb").read())
    r = Reader(data)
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
