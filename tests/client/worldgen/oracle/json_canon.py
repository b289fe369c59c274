# For each JSON file given: one line holding the document in a canonical form that the tree
# tests render the same way: strings as the hex of their UTF-8 bytes, members in document order
# with duplicates kept, integers that fit 64 bits in plain decimal, every other number as written.
import json
import sys


def integer(text):
    v = int(text)
    return str(v) if -(1 << 63) <= v < (1 << 64) else text


class Number:
    def __init__(self, text):
        self.text = text


def canon(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, Number):
        return "#" + v.text
    if isinstance(v, str):
        return '"' + v.encode("utf-8").hex() + '"'
    if isinstance(v, list):
        return "[" + ",".join(canon(e) for e in v) + "]"
    if isinstance(v, tuple):
        return "{" + ",".join('"' + k.encode("utf-8").hex() + '":' + canon(e) for k, e in v[0]) + "}"
    raise TypeError(type(v))


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        doc = json.loads(f.read().decode("utf-8"),
                         object_pairs_hook=lambda pairs: (pairs,),
                         parse_int=lambda t: Number(integer(t)),
                         parse_float=lambda t: Number(t))
    print(canon(doc))
