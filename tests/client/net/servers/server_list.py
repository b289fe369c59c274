#!/usr/bin/env python3
"""servers.dat for the server list tests, read and written by python's own NBT code.

  server_list.py read FILE          the file as JSON: the root's type and name, and for "servers"
                                    its element type and every entry as [key, tag type, value]
  server_list.py write FILE CASE    writes one of the files of CASES (see below)
"""

import gzip
import json
import struct
import sys

END, BYTE, SHORT, INT, LONG, FLOAT, DOUBLE, BYTE_ARRAY, STRING, LIST, COMPOUND = range(11)


class Cursor:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("short file")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def string(self):
        return self.take(self.unpack("H")).decode("utf-8")


def read_payload(c, tag):
    if tag == BYTE:
        return c.unpack("b")
    if tag == SHORT:
        return c.unpack("h")
    if tag == INT:
        return c.unpack("i")
    if tag == LONG:
        return c.unpack("q")
    if tag == FLOAT:
        return c.unpack("f")
    if tag == DOUBLE:
        return c.unpack("d")
    if tag == STRING:
        return c.string()
    if tag == LIST:
        element = c.unpack("b")
        count = c.unpack("i")
        return {"element_type": element, "items": [read_payload(c, element) for _ in range(count)]}
    if tag == COMPOUND:
        entries = []
        while True:
            t = c.unpack("b")
            if t == END:
                return entries
            name = c.string()
            entries.append([name, t, read_payload(c, t)])
    raise ValueError("tag %d not expected in servers.dat" % tag)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    c = Cursor(data)
    root_type = c.unpack("b")
    name = c.string()
    root = read_payload(c, root_type)
    out = {"root_type": root_type, "root_name": name, "left": len(data) - c.pos}
    for key, t, value in root:
        if key == "servers":
            out["servers_type"] = t
            out["servers"] = value
    return out


def w_string(text):
    raw = text.encode("utf-8")
    return struct.pack(">H", len(raw)) + raw


def w_payload(tag, value):
    if tag == BYTE:
        return struct.pack(">b", value)
    if tag == SHORT:
        return struct.pack(">h", value)
    if tag == INT:
        return struct.pack(">i", value)
    if tag == LONG:
        return struct.pack(">q", value)
    if tag == FLOAT:
        return struct.pack(">f", value)
    if tag == DOUBLE:
        return struct.pack(">d", value)
    if tag == STRING:
        return w_string(value)
    if tag == LIST:
        element, items = value
        return struct.pack(">bi", element, len(items)) + b"".join(w_payload(element, i) for i in items)
    if tag == COMPOUND:
        return b"".join(struct.pack(">b", t) + w_string(k) + w_payload(t, v) for k, t, v in value) + b"\x00"
    raise ValueError(tag)


def file_of(servers, element=COMPOUND):
    return struct.pack(">b", COMPOUND) + w_string("") + w_payload(COMPOUND, [["servers", LIST, (element, servers)]])


def entry(name, ip, *extra, hidden=0):
    return [["name", STRING, name], ["ip", STRING, ip], *extra, ["hidden", BYTE, hidden]]


CASES = {
    # Every reading rule: odd tag types, a bad icon, a number as a name, a list item that is no
    # compound (in a second file: a list holds one type).
    "mixed": lambda: file_of([
        entry("Icon", "a.example", ["icon", STRING, "aGVsbG8="], ["acceptTextures", SHORT, 3]),
        entry("Bad icon", "b.example", ["icon", STRING, "not base64!"], ["acceptTextures", STRING, "1"]),
        [["name", INT, 5], ["ip", STRING, "c.example"], ["acceptTextures", DOUBLE, 0.5],
         ["acceptedCodeOfConduct", LONG, 0x1_0000_0007], ["hidden", FLOAT, 0.25]],
        entry("Hidden", "d.example", ["acceptedCodeOfConduct", INT, -3], hidden=1),
        [["ip", STRING, "e.example"], ["hidden", DOUBLE, 2.5], ["icon", INT, 1]],
    ]),
    "gzip": lambda: gzip.compress(file_of([entry("Zipped", "z.example", ["acceptTextures", BYTE, 0])])),
    "not_compounds": lambda: file_of(["x", "y"], STRING),
    "hidden20": lambda: file_of([entry("h%d" % i, "h%d.example" % i, hidden=1) for i in range(20)]),
    "root_list": lambda: struct.pack(">b", LIST) + w_string("") + w_payload(LIST, (BYTE, [1])),
    "servers_compound": lambda: struct.pack(">b", COMPOUND) + w_string("") + w_payload(
        COMPOUND, [["servers", COMPOUND, []]]),
}


def main():
    if sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2])))
    elif sys.argv[1] == "write":
        with open(sys.argv[2], "wb") as f:
            f.write(CASES[sys.argv[3]]())
    else:
        raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
