#!/usr/bin/env python3
"""A small NBT reader, apart from the client's: reads a gzip'd (or plain) NBT file and prints its
root as one line of JSON (compounds as objects, lists and arrays as lists, floats exactly as
Python's repr keeps them). With a dotted path ("player.x", "stats.custom/play_time") only that
value is printed. Exits with 1 when the file does not read as NBT to its last byte."""

import gzip
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("the file ends inside a tag")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def unpack(self, form):
        return struct.unpack(">" + form, self.take(struct.calcsize(">" + form)))[0]

    def string(self):
        return self.take(self.unpack("H")).decode("utf-8", "surrogateescape")

    def payload(self, kind, depth=0):
        if depth > 512:
            raise ValueError("nested too deep")
        if kind == 1:
            return self.unpack("b")
        if kind == 2:
            return self.unpack("h")
        if kind == 3:
            return self.unpack("i")
        if kind == 4:
            return self.unpack("q")
        if kind == 5:
            return self.unpack("f")
        if kind == 6:
            return self.unpack("d")
        if kind == 7:
            return list(self.take(self.unpack("i")))
        if kind == 8:
            return self.string()
        if kind == 9:
            element, count = self.unpack("b"), self.unpack("i")
            return [self.payload(element, depth + 1) for _ in range(count)]
        if kind == 10:
            entries = {}
            while True:
                inner = self.unpack("b")
                if inner == 0:
                    return entries
                name = self.string()
                entries[name] = self.payload(inner, depth + 1)
        if kind == 11:
            return [self.unpack("i") for _ in range(self.unpack("i"))]
        if kind == 12:
            return [self.unpack("q") for _ in range(self.unpack("i"))]
        raise ValueError("unknown tag type %d" % kind)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    r = Reader(data)
    kind = r.unpack("b")
    r.string()
    root = r.payload(kind)
    if r.at != len(data):
        raise ValueError("%d bytes after the root tag" % (len(data) - r.at))
    return root


def main():
    try:
        value = read(sys.argv[1])
    except (OSError, ValueError, struct.error) as error:
        print("unreadable: %s" % error)
        return 1
    if len(sys.argv) > 2:
        for key in sys.argv[2].split("."):
            value = value[key] if isinstance(value, dict) else value[int(key)]
    print(json.dumps(value, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
