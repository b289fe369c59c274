#!/usr/bin/env python3
"""Payload fixtures of the network tests, printed as one JSON object on standard output.

  payload_fixtures.py chunks     chunk columns: {"name": {"hex", "states", "sections", "biomes"}}
  payload_fixtures.py light      light data: {"name": hex}
  payload_fixtures.py values     component values: {"name": {"kind", "ok", "hex"}}
  payload_fixtures.py stacks     item stacks and the other item payloads: {"name": hex}
  payload_fixtures.py particles  particles and entity-data values: {"name": {"kind", "ok", "hex"}}
  payload_fixtures.py commands   command trees: {"name": {"ok", "hex"}}
  payload_fixtures.py lastseen   random signature sets and their checksums
  payload_fixtures.py corpora    writes the fuzz corpora of the payload decoders

Sections are 4096 block states as little-endian 16-bit hex; biome grids 1536 bytes. The biome map
of the chunk cases gives server biome i the client number i + 1 for i below 64, and 0 above."""

import json
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import payloads as p  # noqa: E402
from wire import varint  # noqa: E402

AIR_BIOMES = [0] * 64


def biome_map(i):
    return i + 1 if i < 64 else 0


def column(case_sections, states, prefixed, extra=b"", length=None, heightmaps=((4, [0] * 37),)):
    """case_sections: 24 dicts with "blocks" (4096 values or None) and encoder options."""
    encoded = []
    expected = []
    grid = [0] * 1536
    for s, sec in enumerate(case_sections):
        blocks = sec.get("blocks") or [0] * 4096
        biomes = sec.get("biomes", AIR_BIOMES)
        encoded.append(p.section_bytes(blocks, biomes, states, prefixed, block_bits=sec.get("bits"),
                                       block_palette=sec.get("palette"), biome_bits=sec.get("biome_bits"),
                                       biome_sent_bits=sec.get("biome_sent")))
        values = sec.get("expect", blocks)
        values = [v if v < states else 0 for v in values]
        expected.append(struct.pack("<4096H", *values).hex() if any(values) else "")
        for i, b in enumerate(sec.get("biome_expect", biomes)):
            x, z, y = i & 3, (i >> 2) & 3, i >> 4
            grid[(z * 4 + x) * 96 + s * 4 + y] = biome_map(b)
    data = p.chunk_data(encoded, heightmaps=heightmaps, extra=extra, length=length)
    return {"hex": data.hex(), "states": states, "sections": expected, "biomes": bytes(grid).hex()}


def air_column():
    return [{} for _ in range(24)]


def randomised(rng, distinct, base=1, states=20000):
    palette = rng.sample(range(base, states), distinct)
    return [palette[rng.randrange(distinct)] for _ in range(4096)]


def chunk_cases():
    rng = random.Random(7)
    cases = {}
    cases["all_air"] = column(air_column(), 30, False)
    uniform = air_column()
    uniform[3] = {"blocks": [1] * 4096}
    cases["uniform"] = column(uniform, 30, False)
    four = air_column()
    four[0] = {"blocks": randomised(rng, 16, states=30), "bits": 4}
    four[5] = {"blocks": randomised(rng, 9, states=30), "bits": 4,
               "biomes": [rng.randrange(80) for _ in range(64)]}
    four[23] = {"blocks": [1 + (i >> 8) % 2 for i in range(4096)]}
    cases["bits4"] = column(four, 30, False)
    cases["bits4_prefixed"] = column(four, 30, True)
    five = air_column()
    five[10] = {"blocks": randomised(rng, 20, states=30), "bits": 5}
    cases["bits5"] = column(five, 30, False)
    direct = air_column()
    direct[1] = {"blocks": [rng.randrange(20000) for _ in range(4096)], "bits": 15}
    cases["direct15"] = column(direct, 20000, False)
    eight = air_column()
    eight[2] = {"blocks": randomised(rng, 200, states=20000), "bits": 8}
    cases["bits8"] = column(eight, 20000, False)
    # A biome container that says 4 bits is unpacked with 7.
    biome = air_column()
    biome_values = [rng.randrange(128) for _ in range(64)]
    biome[4] = {"blocks": [2] * 4096, "biomes": biome_values, "biome_bits": 7, "biome_sent": 4}
    cases["biome_bits4"] = column(biome, 30, False)
    # Palette index 5 with a palette of three entries reads 0.
    index5 = air_column()
    index5[0] = {"blocks": [5 if i % 7 == 0 else i % 3 for i in range(4096)], "bits": 4, "palette": [3, 4, 5],
                 "expect": [0 if i % 7 == 0 else 3 + i % 3 for i in range(4096)]}
    cases["palette_index5"] = column(index5, 30, False)
    # States at or above the registry's count read as air.
    over = air_column()
    over[0] = {"blocks": [25000 if i % 2 else 7 for i in range(4096)], "bits": 15}
    over[1] = {"blocks": [25000 if i % 3 else 9 for i in range(4096)], "bits": 4}
    over[2] = {"blocks": [25000] * 4096}
    cases["over_registry"] = column(over, 20000, False)
    cases["leftover"] = column(four, 30, False, extra=b"\x00")
    # Many heightmaps, the second one empty.
    cases["heightmaps"] = column(uniform, 30, False, heightmaps=((1, [5] * 37), (2, []), (4, [1, 2])))
    # A palette of 4097 entries: the container fails in both forms.
    big = air_column()
    big[0] = {"blocks": [0] * 4096, "bits": 4, "palette": list(range(4097))}
    cases["palette4097"] = column(big, 30, False)
    # The data length: missing, negative, longer than the rest.
    cases["length_missing"] = {"hex": (varint(0)).hex(), "states": 30, "sections": [], "biomes": ""}
    cases["length_negative"] = {"hex": (varint(0) + varint(-1) + b"\x00" * 8).hex(), "states": 30, "sections": [],
                                "biomes": ""}
    cases["length_long"] = {"hex": (varint(0) + varint(500) + b"\x00" * 499).hex(), "states": 30, "sections": [],
                            "biomes": ""}
    return cases


def light_cases():
    return {
        # Bit 0 (below the world) is read and dropped; bit 24 fills slot 23; bit 25 dropped.
        "edges": p.light_data([0, 1, 24, 25], [2]),
        # Section 4 only in the empty sky mask; section 6 in both the block and empty block masks.
        "empty": p.light_data([], [6], empty_sky=[5], empty_block=[6, 7]) + b"tail",
        "two_longs": p.light_mask([1], longs_count=2) + p.light_mask([]) * 3,
        "short_array": p.light_data([3], [])[:-1],
        "no_masks": b"",
    }


def value_cases():
    cases = {}
    for kind in range(1, 42):
        cases["kind%d" % kind] = {"kind": kind, "ok": True, "hex": p.value(kind).hex()}
    for kind, bound in p.BOUNDS.items():
        cases["kind%d_at_bound" % kind] = {"kind": kind, "ok": True, "hex": p.value(kind, bound).hex()}
        cases["kind%d_over_bound" % kind] = {"kind": kind, "ok": False, "hex": p.value(kind, bound + 1).hex()}
    cases["idset_tag"] = {"kind": 8, "ok": True, "hex": p.id_set(tag="#zuriredev:logs").hex()}
    cases["nested7"] = {"kind": 17, "ok": True, "hex": p.nested_stacks(7).hex()}
    cases["nested8"] = {"kind": 17, "ok": False, "hex": p.nested_stacks(8).hex()}
    hidden = lambda n: (varint(1) + varint(7) + p.effect_details(n) + p.optional(None))  # one potion effect
    cases["hidden8"] = {"kind": 27, "ok": True, "hex": (p.optional(None) + p.optional(None) + hidden(8)).hex()}
    cases["hidden9"] = {"kind": 27, "ok": False, "hex": (p.optional(None) + p.optional(None) + hidden(9)).hex()}
    for t in range(5):
        cases["consume%d" % t] = {"kind": 15, "ok": True, "hex": (varint(1) + p.consume_effect(t)).hex()}
    cases["consume5"] = {"kind": 15, "ok": False, "hex": (varint(1) + p.consume_effect(5)).hex()}
    for form in ("id", "partial", "empty"):
        cases["profile_" + form] = {"kind": 33, "ok": True, "hex": p.profile(form, 2).hex()}
    cases["profile_cut"] = {"kind": 33, "ok": False, "hex": (p.boolean(True) + bytes(10)).hex()}
    cases["display_type3"] = {"kind": 11, "ok": False, "hex": (varint(1) + varint(1) + b"\x00" + bytes(8) + varint(0)
                                                               + varint(0) + varint(3)).hex()}
    cases["sound_inline"] = {"kind": 9, "ok": True, "hex": p.sound_event(True).hex()}
    return cases


def particle_cases():
    cases = {}
    for kind in range(10):
        cases["particle%d" % kind] = {"kind": kind, "ok": True, "hex": p.particle(kind).hex()}
    cases["particle9_entity"] = {"kind": 9, "ok": True, "hex": p.particle(9, source=1).hex()}
    cases["particle9_bad_source"] = {"kind": 9, "ok": False, "hex": p.particle(9, source=2).hex()}
    cases["particle_unknown"] = {"kind": 0, "ok": True, "hex": p.particle(0, type_id=999).hex()}
    for t in range(45):
        ok = t <= 43 and t not in (7, 16, 17, 41)
        cases["entity%d" % t] = {"kind": t, "ok": ok, "hex": p.entity_data(t).hex()}
    return cases


def stack_cases():
    name = p.value(39)
    return {
        "count0": p.stack(5, 0).hex(),
        "kept": p.stack(300, 3, [(p.FIXED["damage"], varint(17)), (p.FIXED["custom_name"], name),
                                 (18, p.value(18, 1)), (26, p.value(26)), (p.FIXED["unbreakable"], b""),
                                 (p.FIXED["glint_override"], b"\x01"), (p.FIXED["enchantments"], p.value(37)),
                                 (p.FIXED["tooltip_display"], p.value(38)), (p.FIXED["custom_data"], p.value(32)),
                                 (p.FIXED["item_name"], p.value(40)), (p.FIXED["repair_cost"], varint(3))],
                        removed=[4, 9]).hex(),
        "uncharged": p.stack(7, 1, [(18, p.value(18, 0))]).hex(),
        "potion": p.stack(7, 1, [(27, p.value(27))]).hex(),
        "unknown_first": (p.stack(9, 2, [(77, b"\x00"), (3, varint(1))]) + b"rest").hex(),
        "rich": p.stack(12, 64, [(k, p.value(k)) for k in range(1, 42)]).hex(),
        "cost": (varint(12) + varint(4) + varint(1) + varint(p.FIXED["damage"]) + varint(3)).hex(),
        "cost_count0": (varint(12) + varint(0) + varint(0)).hex(),
        "cost_65_components": (varint(12) + varint(1) + varint(65)).hex(),
        "offer": (varint(12) + varint(4) + varint(0) + p.stack(20, 1, [(26, p.value(26))]) + p.boolean(True)
                  + varint(13) + varint(2) + varint(0) + p.boolean(False)
                  + struct.pack(">iiiifi", 3, 12, 5, -2, 0.05, 7)).hex(),
        "offer_unknown_component": (varint(12) + varint(4) + varint(0) + p.stack(20, 1, [(77, b"")])
                                    + p.boolean(False) + p.boolean(False) + bytes(24)).hex(),
    }


def command_cases():
    n = p.command_node
    many = [n(0, children=[1])] + [n(1, name="x")] * 99999
    return {
        "root_only": {"ok": True, "hex": p.command_tree([n(0)]).hex()},
        "root_index_past": {"ok": False, "hex": p.command_tree([n(0)], root=1).hex()},
        "root_negative": {"ok": False, "hex": p.command_tree([n(0)], root=-1).hex()},
        "count100000": {"ok": True, "hex": p.command_tree(many).hex()},
        "count100001": {"ok": False, "hex": p.command_tree([], count=100001).hex()},
        "children_equal_count": {"ok": True, "hex": p.command_tree([n(0, children=[1, 1]), n(1, name="a")]).hex()},
        "children_over_count": {"ok": False, "hex": p.command_tree([n(0, children=[1, 1, 1]), n(1, name="a")]).hex()},
        "wide_indices": {"ok": True, "hex": p.command_tree([n(0, children=[7, -1]), n(1, name="a"), n(1, name="b")]).hex()},
        "literal_with_suggest_flag": {"ok": True, "hex": (varint(2) + bytes([0x00]) + varint(1) + varint(1)
                                                          + bytes([0x11]) + varint(0) + p.string("lit") + varint(0)).hex()},
        "cut": {"ok": False, "hex": p.command_tree([n(0, children=[1]), n(2, name="a", parser=1, properties=b"\x03")])[:-3].hex()},
        "missing_flags": {"ok": False, "hex": (varint(1) + bytes([0x02]) + varint(0) + p.string("a") + varint(3)).hex()},
    }


def parser_cases():
    """(parser id, properties) pairs: each one as the only argument of a tree."""
    out = {}
    rows = [(1, b"\x03" + bytes(8)), (3, b"\x03" + bytes(8)), (1, b"\x00"), (3, b"\x01" + bytes(4)),
            (2, b"\x01" + bytes(8)), (4, b"\x03" + bytes(16)), (2, b"\x02" + bytes(8)), (5, varint(2)),
            (6, b"\x01"), (31, b"\x00"), (43, bytes(4)), (44, p.string("zuriredev:block")),
            (45, p.string("zuriredev:item")), (46, p.string("a")), (47, p.string("b")), (48, p.string("c")),
            (0, b""), (7, b""), (30, b""), (49, b"")]
    for i, (parser, props) in enumerate(rows):
        tree = p.command_tree([p.command_node(0, children=[1]),
                               p.command_node(2, name="arg", parser=parser, properties=props, executable=True,
                                              suggestions="zuriredev:ask_server" if i % 2 else None)])
        out["parser%d_%d" % (parser, i)] = {"parser": parser, "consumed": len(props), "hex": tree.hex()}
    return out


def last_seen_cases():
    rng = random.Random(11)
    out = []
    for size in (1, 2, 5, 20):
        signatures = [bytes(rng.randrange(256) for _ in range(256)) for _ in range(size)]
        out.append({"signatures": [s.hex() for s in signatures], "checksum": p.last_seen_checksum(signatures)})
    return out


def write_corpora():
    corpus = os.path.join(os.path.dirname(HERE), "corpus")

    def write(target, name, data):
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(data))

    chunks = chunk_cases()
    light = light_cases()
    for name in ("uniform", "bits4", "bits4_prefixed", "biome_bits4", "palette_index5"):
        write("fuzz_chunk_data", name, bytes.fromhex(chunks[name]["hex"]) + light["edges"])
    write("fuzz_chunk_data", "empty_light", bytes.fromhex(chunks["uniform"]["hex"]) + light["empty"])
    # Item stacks: a selector byte (0 stack, 1 particle, 2 entity data with the next byte as type).
    # The ids are those of the kit's registries.json, which the fuzz target reads with.
    kit = {"damage": 3, "custom_name": 6, "lore": 11, "food": 19, "consumable": 20, "tool": 24, "equippable": 28,
           "dyed_color": 40, "charged_projectiles": 43, "bundle_contents": 44, "potion_contents": 45,
           "written_book_content": 49, "profile": 55}
    kinds = {"lore": 10, "food": 13, "consumable": 14, "tool": 20, "equippable": 23, "dyed_color": 26,
             "charged_projectiles": 18, "potion_contents": 27, "written_book_content": 30, "profile": 33}
    rich = [(kit["damage"], varint(4)), (kit["custom_name"], p.value(39))]
    rich += [(kit[name], p.value(kind)) for name, kind in kinds.items()]
    write("fuzz_item_stack", "rich", b"\x00" + p.stack(300, 2, rich, removed=[7]))
    write("fuzz_item_stack", "nested", b"\x00" + p.stack(5, 1, [(kit["bundle_contents"], p.value(17))]))
    write("fuzz_item_stack", "two", b"\x00" + p.stack(5, 1) + p.stack(6, 0) + p.stack(7, 3, [(kit["dyed_color"], p.value(26))]))
    # The kit's particles: trail 19, item 20, vibration 21, dust 12, block 0.
    for kind, type_id in ((7, 19), (8, 20), (9, 21), (3, 12), (1, 0)):
        write("fuzz_item_stack", "particle%d" % kind, b"\x01" + p.particle(kind, type_id=type_id))
    for t in (2, 6, 13, 33):
        write("fuzz_item_stack", "entity%d" % t, b"\x02" + bytes([t]) + p.entity_data(t))
    commands = command_cases()
    parsers = parser_cases()
    for name in ("root_only", "children_equal_count", "literal_with_suggest_flag"):
        write("fuzz_command_tree", name, bytes.fromhex(commands[name]["hex"]))
    for name in list(parsers)[:8]:
        write("fuzz_command_tree", name, bytes.fromhex(parsers[name]["hex"]))


def main():
    kind = sys.argv[1]
    table = {"chunks": chunk_cases, "light": lambda: {k: v.hex() for k, v in light_cases().items()},
             "values": value_cases, "stacks": stack_cases, "particles": particle_cases,
             "commands": command_cases, "parsers": parser_cases, "lastseen": last_seen_cases}
    if kind == "corpora":
        write_corpora()
        return
    print(json.dumps(table[kind]()))


if __name__ == "__main__":
    main()
