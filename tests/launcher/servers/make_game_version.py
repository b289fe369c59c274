#!/usr/bin/env python3
"""Writes a made-up game version for the installation tests into a folder: the client archive
("client.jar", stored and deflated entries, folder entries, unsafe names, entries outside assets/
and data/), an asset index ("index.json") of small objects and some bad entries, the objects
("objects/<hash>"), the data tables archive ("tables.zip", the twelve names with made-up bytes), a
tables archive lacking commands.json ("tables-missing.zip"), and "summary.json": the digests, the
names python lists that the installation keeps, and the objects it fetches."""
import hashlib
import json
import os
import sys
import zipfile

TABLES = ["registries.json", "model-states.json", "gameplay-facts.json", "facts.json", "items.json",
          "block-behaviours.json", "cached-collision.nbt", "creative-inventory.json", "entity-models.json",
          "movement-properties.nbt", "commands.json", "biome-parameters/overworld.json"]


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def main(out, objects_count):
    os.makedirs(os.path.join(out, "objects"), exist_ok=True)
    entries = [  # (name, bytes or None for a folder entry, method)
        ("assets/", None, zipfile.ZIP_STORED),
        ("assets/zuriredev/", None, zipfile.ZIP_STORED),
        ("assets/zuriredev/lang/en_us.json", b'{"menu.play":"Play"}' * 40, zipfile.ZIP_DEFLATED),
        ("assets/zuriredev/textures/block/stone.png", bytes(range(256)) * 3, zipfile.ZIP_STORED),
        ("data/zuriredev/", None, zipfile.ZIP_STORED),
        ("data/zuriredev/recipe/torch.json", b'{"type":"shaped"}', zipfile.ZIP_DEFLATED),
        ("data/zuriredev/tags/empty.json", b"", zipfile.ZIP_STORED),
        ("assets/zuriredev/../escaped.txt", b"up", zipfile.ZIP_STORED),
        ("data/../../outside.txt", b"up", zipfile.ZIP_STORED),
        ("data/zuriredev/a:b.json", b"colon", zipfile.ZIP_STORED),
        ("data\\zuriredev\\back.json", b"backslash", zipfile.ZIP_STORED),
        ("data//double.json", b"double", zipfile.ZIP_STORED),
        ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n", zipfile.ZIP_DEFLATED),
        ("pack.png", b"png", zipfile.ZIP_STORED),
        ("assetsX/zuriredev/x.json", b"near", zipfile.ZIP_STORED),
        ("data/", None, zipfile.ZIP_STORED),
    ]
    client = os.path.join(out, "client.jar")
    with zipfile.ZipFile(client, "w") as archive:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data if data is not None else b"")
    with zipfile.ZipFile(client) as archive:
        listed = archive.namelist()

    def kept(name):
        name = name.replace("\\", "/")
        if not (name.startswith("assets/") or name.startswith("data/")) or name.endswith("/"):
            return False
        parts = name.split("/")
        return ":" not in name and all(p not in ("", ".", "..") for p in parts)

    objects = {}
    for i in range(objects_count):
        data = ("sound %d " % i).encode() * (i + 1)
        objects["zuriredev/sounds/s%02d.ogg" % i] = data
    objects["zuriredev/sounds.json"] = b'{"ambient":{}}'
    index = {"objects": {name: {"hash": sha1(data), "size": len(data)} for name, data in objects.items()}}
    index["objects"]["other/x.ogg"] = {"hash": sha1(b"other"), "size": 5}
    index["objects"]["zuriredev/"] = {"hash": sha1(b"bare"), "size": 4}
    index["objects"]["zuriredev/../up.ogg"] = {"hash": sha1(b"up"), "size": 2}
    index["objects"]["zuriredev/not-an-object"] = "x"
    index["objects"]["zuriredev/short.ogg"] = {"hash": sha1(b"short")[:39], "size": 5}
    index["other"] = 1
    for data in objects.values():
        with open(os.path.join(out, "objects", sha1(data)), "wb") as f:
            f.write(data)
    index_text = json.dumps(index, indent=1).encode()
    with open(os.path.join(out, "index.json"), "wb") as f:
        f.write(index_text)

    def tables_zip(path, names):
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            for n, name in enumerate(names):
                archive.writestr(name, ("table %d %s " % (n, name)).encode() * (n + 3))
            archive.writestr("README.txt", b"made-up tables")
        with open(path, "rb") as f:
            return f.read()

    tables = tables_zip(os.path.join(out, "tables.zip"), TABLES)
    missing = tables_zip(os.path.join(out, "tables-missing.zip"), [t for t in TABLES if t != "commands.json"])
    with zipfile.ZipFile(os.path.join(out, "tables.zip")) as archive:
        for name in TABLES:
            path = os.path.join(out, "tables", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(archive.read(name))
    with open(client, "rb") as f:
        client_bytes = f.read()
    summary = {
        "clientSha1": sha1(client_bytes), "clientSize": len(client_bytes),
        "indexSha1": sha1(index_text),
        "tablesSha256": hashlib.sha256(tables).hexdigest(), "tablesSize": len(tables),
        "missingSha256": hashlib.sha256(missing).hexdigest(), "missingSize": len(missing),
        "listed": listed,
        "kept": sorted(n.replace("\\", "/") for n in listed if kept(n)),
        "objects": {name: sha1(data) for name, data in objects.items()},
        "bytes": sum(len(d) for d in objects.values()),
    }
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 50)
