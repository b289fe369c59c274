#!/usr/bin/env python3
"""Decodes a recipes.cache ("DRC2") with struct alone and prints its records as JSON."""
import json
import struct
import sys


class Bytes:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("the cache ends early")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def text(self):
        n = self.take("<H")
        raw = self.data[self.at:self.at + n]
        if len(raw) != n:
            raise ValueError("the cache ends early")
        self.at += n
        return raw.decode("utf-8")


def main(path):
    with open(path, "rb") as f:
        b = Bytes(f.read())
    if b.data[:4] != b"DRC2":
        raise ValueError("not a recipes cache")
    b.at = 4
    size, time, folder, tags, count, reserved = b.take("<QqqqII")
    out = {"key": {"registriesSize": size, "registriesTime": time, "recipeFolderTime": folder,
                   "itemTagFolderTime": tags, "itemCount": count, "reserved": reserved}}
    table = []
    for _ in range(b.take("<I")):
        n = b.take("<H")
        table.append([b.take("<H") for _ in range(n)])
    out["table"] = table

    def result():
        item, amount = b.take("<hi")
        return item & 0xFFFF, amount

    shaped = []
    for _ in range(b.take("<I")):
        rid = b.text()
        width, height, symmetric, count = b.take("<BBBB")
        cells = [b.take("<I") for _ in range(width * height)]
        item, amount = result()
        shaped.append({"id": rid, "width": width, "height": height, "symmetric": symmetric,
                       "ingredientCount": count, "cells": cells, "resultItem": item, "resultCount": amount})
    out["shaped"] = shaped
    shapeless = []
    for _ in range(b.take("<I")):
        rid = b.text()
        n = b.take("<B")
        ingredients = [b.take("<I") for _ in range(n)]
        item, amount = result()
        shapeless.append({"id": rid, "ingredients": ingredients, "resultItem": item, "resultCount": amount})
    out["shapeless"] = shapeless
    transmute = []
    for _ in range(b.take("<I")):
        rid = b.text()
        source, material, item = b.take("<IIH")
        transmute.append({"id": rid, "input": source, "material": material, "resultItem": item})
    out["transmute"] = transmute
    cooking = []
    for _ in range(b.take("<I")):
        rid = b.text()
        kind, ingredient = b.take("<BI")
        item, amount = result()
        time, experience = b.take("<if")
        cooking.append({"id": rid, "type": kind, "ingredient": ingredient, "resultItem": item,
                        "resultCount": amount, "cookingTime": time, "experience": experience})
    out["cooking"] = cooking
    out["trailing"] = len(b.data) - b.at
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
