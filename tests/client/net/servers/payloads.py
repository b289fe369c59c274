"""Encoders of play-packet payloads for the test servers: chunk columns in both forms (paletted or
direct block states, biomes, light masks and arrays), item stacks with data components of every
value kind, particles, entity-data values, and command trees.

Component ids follow one convention shared with the C++ tests: a component of value kind k has id
k (1 to 41), and the eleven fixed components have the ids in FIXED."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nbt  # noqa: E402
from wire import string, varint, varlong  # noqa: E402

FIXED = {
    "damage": 101, "repair_cost": 102, "max_stack_size": 103, "max_damage": 104, "unbreakable": 105,
    "custom_name": 106, "item_name": 107, "enchantments": 108, "glint_override": 109,
    "tooltip_display": 110, "custom_data": 111,
}


def boolean(v):
    return b"\x01" if v else b"\x00"


def optional(value):
    """A bool, then the value's bytes when it is not None."""
    return boolean(value is not None) + (value if value is not None else b"")


def longs(data):
    return b"".join(struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF) for v in data)


# ---- chunks ----

def pack_entries(values, bits):
    """Entries packed from the lowest bits of each long up, floor(64 / bits) to a long."""
    per = 64 // bits
    out = []
    for start in range(0, len(values), per):
        word = 0
        for j, v in enumerate(values[start:start + per]):
            word |= (v & ((1 << bits) - 1)) << (bits * j)
        out.append(word)
    return out


def paletted(values, indirect_limit, direct_bits, prefixed, bits=None, palette=None, sent_bits=None):
    """A paletted container of the values. `bits` forces the width (0 single value; up to the
    limit a palette; above it direct values, sent as `sent_bits` when given); `palette` forces the
    palette (then `values` are the indices)."""
    distinct = sorted(set(values))
    if bits is None:
        if len(distinct) == 1:
            bits = 0
        else:
            bits = max(4 if indirect_limit == 8 else 1, (len(distinct) - 1).bit_length())
            if bits > indirect_limit:
                bits = direct_bits
    if bits == 0:
        return b"\x00" + varint(values[0]) + (varint(0) if prefixed else b"")
    if bits <= indirect_limit:
        if palette is None:
            palette = distinct
            index = {v: i for i, v in enumerate(palette)}
            values = [index[v] for v in values]
        head = bytes([bits]) + varint(len(palette)) + b"".join(varint(p) for p in palette)
        width = bits
    else:
        head = bytes([sent_bits if sent_bits is not None else bits])
        width = direct_bits
    data = pack_entries(values, width)
    return head + (varint(len(data)) if prefixed else b"") + longs(data)


def section_bytes(blocks, biomes, state_count, prefixed, block_bits=None, block_palette=None, biome_bits=None,
                  biome_sent_bits=None):
    direct = max(1, (state_count - 1).bit_length())
    return (struct.pack(">hh", sum(1 for b in blocks if b), 0)
            + paletted(blocks, 8, direct, prefixed, bits=block_bits, palette=block_palette)
            + paletted(biomes, 3, 7, prefixed, bits=biome_bits, sent_bits=biome_sent_bits))


def chunk_data(sections, heightmaps=((4, [0] * 37),), extra=b"", length=None):
    """The chunk packet from its heightmaps on: heightmaps, the data length and the sections."""
    data = b"".join(sections) + extra
    out = varint(len(heightmaps))
    for kind, values in heightmaps:
        out += varint(kind) + varint(len(values)) + longs(values)
    return out + (varint(len(data) if length is None else length)) + data


def light_mask(bits, longs_count=None):
    value = 0
    for b in bits:
        value |= 1 << b
    n = (1 if bits else 0) if longs_count is None else longs_count
    return varint(n) + longs([value] * n)


def light_data(sky, block, empty_sky=(), empty_block=(), fill=lambda bit: bytes([bit]) * 2048):
    out = light_mask(sky) + light_mask(block) + light_mask(empty_sky) + light_mask(empty_block)
    for bits in (sky, block):
        for bit in sorted(bits):
            out += fill(bit)
    return out


# ---- item stacks and component values ----

def text_component(text="t"):
    return nbt.network(nbt.text(text))


def id_set(n=3, tag=None):
    if tag is not None:
        return varint(0) + string(tag)
    return varint(n) + b"".join(varint(i) for i in range(1, n))


def sound_event(inline=False):
    if inline:
        return varint(0) + string("zuriredev:custom.sound") + optional(struct.pack(">f", 16.0))
    return varint(7)


def effect_details(hidden=0):
    """Amplifier, duration, three flags and the hidden flag, `hidden` levels deep."""
    out = b""
    for level in range(hidden + 1):
        out += varint(1) + varint(200) + b"\x00\x01\x01" + boolean(level < hidden)
    return out


def consume_effect(kind):
    if kind == 0:
        return varint(0) + varint(2) + varint(3) + effect_details() + varint(4) + effect_details(1) + struct.pack(">f", 1.0)
    if kind == 1:
        return varint(1) + id_set(4)
    if kind == 2:
        return varint(2)
    if kind == 3:
        return varint(3) + b"\x00" * 5
    if kind == 4:
        return varint(4) + sound_event(True)
    return varint(kind)


def filterable(text="page", filtered=None):
    return string(text) + optional(string(filtered) if filtered is not None else None)


def profile(form="id", properties=1):
    props = varint(properties) + b"".join(
        string("textures") + string("dmFsdWU=") + optional(string("sig") if i % 2 else None) for i in range(properties))
    if form == "id":
        head = boolean(True) + bytes(range(16)) + string("Steve")
    elif form == "partial":
        head = boolean(False) + optional(string("Alex")) + optional(bytes(16))
    else:  # "empty"
        head = boolean(False) + optional(None) + optional(None)
    return head + props + optional(string("a")) + optional(None) + optional(string("c")) + optional(b"\x01")


def stack(item, count, components=(), removed=()):
    """A full stack: count, item, the added (id, value bytes) pairs and the removed ids."""
    if count <= 0:
        return varint(count)
    out = varint(count) + varint(item) + varint(len(components)) + varint(len(removed))
    for cid, value in components:
        out += varint(cid) + value
    for cid in removed:
        out += varint(cid)
    return out


def nested_stacks(levels):
    """A bundle (kind 17) value holding one stack that holds a bundle, `levels` stacks deep."""
    inner = varint(1) + varint(5) + varint(0) + varint(0)
    for _ in range(levels - 1):
        inner = varint(1) + varint(5) + varint(1) + varint(0) + varint(17) + varint(1) + inner
    return varint(1) + inner


def value(kind, n=None):
    """A value of the kind; `n` sets the count of the kind's bounded list."""
    if kind == 1:
        return b""
    if kind in (2, 4):
        return struct.pack(">f", 0.5)
    if kind == 3:
        return varint(300)
    if kind == 5:
        return string("zuriredev:thing")
    if kind == 6:
        return b"\x01"
    if kind in (7, 40):
        return text_component("name")
    if kind == 8:
        return id_set(3 if n is None else n)
    if kind == 9:
        return sound_event(True)
    if kind == 10:
        n = 3 if n is None else n
        return varint(n) + b"".join(text_component("line %d" % i) for i in range(n))
    if kind == 11:
        n = 3 if n is None else n
        out = varint(n)
        for i in range(n):
            out += varint(1) + string("id") + struct.pack(">d", 1.5) + varint(0) + varint(2) + varint(i % 3)
            if i % 3 == 2:
                out += text_component("display")
        return out
    if kind == 12:
        n = 2 if n is None else n
        return (varint(n) + struct.pack(">f", 1.0) * n + varint(n) + b"\x01" * n
                + varint(n) + string("s") * n + varint(n) + struct.pack(">i", 7) * n)
    if kind == 13:
        return varint(4) + struct.pack(">f", 2.4) + b"\x01"
    if kind == 14:
        n = 5 if n is None else n
        return (struct.pack(">f", 1.6) + varint(1) + sound_event() + b"\x01" + varint(n)
                + b"".join(consume_effect(i % 5) for i in range(n)))
    if kind == 15:
        n = 5 if n is None else n
        return varint(n) + b"".join(consume_effect(i % 5) for i in range(n))
    if kind == 16:
        return stack(5, 1)
    if kind in (17, 18):
        n = 2 if n is None else n
        return varint(n) + b"".join(stack(5 + i, 1 + i % 3) for i in range(n))
    if kind == 19:
        return struct.pack(">f", 0.25) + optional(string("group"))
    if kind == 20:
        n = 2 if n is None else n
        rules = b"".join(id_set(2) + optional(struct.pack(">f", 4.0)) + optional(b"\x01" if i % 2 else None)
                         for i in range(n))
        return varint(n) + rules + struct.pack(">f", 1.0) + varint(1) + b"\x01"
    if kind == 21:
        return varint(1) + struct.pack(">f", 5.0)
    if kind == 22:
        return struct.pack(">6f", 0, 3, 0, 5, 0.3, 1)
    if kind == 23:
        return (varint(3) + sound_event() + optional(string("model")) + optional(None) + optional(id_set(2))
                + b"\x01\x00\x01\x00\x01" + sound_event(True))
    if kind == 24:
        return b"\x01\x00" + optional(sound_event()) + optional(None)
    if kind == 25:
        return varint(1) + varint(2)
    if kind == 26:
        return struct.pack(">I", 0xAB123456)
    if kind == 27:
        n = 2 if n is None else n
        return (optional(varint(4)) + optional(struct.pack(">I", 0xFF00FF00)) + varint(n)
                + b"".join(varint(i) + effect_details(i % 2) for i in range(n)) + optional(string("name")))
    if kind == 28:
        n = 2 if n is None else n
        return varint(n) + b"".join(varint(i) + varint(160) for i in range(n))
    if kind == 29:
        n = 2 if n is None else n
        return varint(n) + b"".join(filterable("p%d" % i, "f" if i % 2 else None) for i in range(n))
    if kind == 30:
        n = 2 if n is None else n
        pages = b"".join(text_component("page") + optional(text_component("f") if i % 2 else None) for i in range(n))
        return filterable("title") + string("author") + varint(0) + varint(n) + pages + b"\x01"
    if kind == 31:
        return varint(12) + nbt.network(nbt.compound(("id", nbt.string("zuriredev:pig"))))
    if kind == 32:
        return nbt.network(nbt.sample())
    if kind == 33:
        return profile("id", 1 if n is None else n)
    if kind == 34:
        n = 2 if n is None else n
        return varint(n) + b"".join((varint(0) + string("asset") + string("key") if i % 2 else varint(3)) + varint(i)
                                    for i in range(n))
    if kind == 35:
        n = 2 if n is None else n
        return varint(n) + b"".join(string("facing") + string("north") for _ in range(n))
    if kind == 36:
        return optional(stack(5, 1)) + optional(None) + optional(stack(6, 1)) + optional(None)
    if kind == 37:
        n = 2 if n is None else n
        return varint(n) + b"".join(varint(i) + varint(3) for i in range(n))
    if kind == 38:
        n = 2 if n is None else n
        return b"\x00" + varint(n) + b"".join(varint(i) for i in range(n))
    if kind == 39:
        return nbt.network(nbt.compound(("text", nbt.string("My ")),
                                        ("extra", nbt.list_(nbt.STRING, [nbt.string("Sword")]))))
    if kind == 41:
        return optional(string("zuriredev:overworld") + struct.pack(">q", 42)) + b"\x01"
    raise ValueError(kind)


# The bound of each kind's counted list.
BOUNDS = {8: 65537, 10: 256, 11: 256, 12: 4096, 14: 64, 15: 64, 17: 256, 18: 256, 20: 256, 27: 256, 28: 256,
          29: 256, 30: 256, 33: 64, 34: 64, 35: 256, 37: 1024, 38: 256}


def particle(kind, type_id=None, source=0):
    """A particle of the option kind; its type id is 100 + kind unless given."""
    out = varint(100 + kind if type_id is None else type_id)
    if kind in (1, 6):
        out += varint(9)
    elif kind in (2, 4):
        out += struct.pack(">f", 1.0)
    elif kind == 3:
        out += struct.pack(">If", 0xFF0000, 1.0)
    elif kind == 5:
        out += struct.pack(">IIf", 1, 2, 1.0)
    elif kind == 7:
        out += struct.pack(">dddI", 1, 2, 3, 0xFFFFFF) + varint(20)
    elif kind == 8:
        out += stack(5, 1, [(3, varint(2))])
    elif kind == 9:
        out += varint(source)
        if source == 0:
            out += struct.pack(">q", 0x1234)
        elif source == 1:
            out += varint(7) + struct.pack(">f", 1.5)
        out += varint(40)
    return out


def entity_data(serializer):
    """One entity-data value of the serializer type (without its index and type)."""
    if serializer in (0, 8):
        return b"\x01"
    if serializer in (1, 12, 14, 15) or 19 <= serializer <= 32 or 34 <= serializer <= 38 or serializer in (42, 43):
        return varint(300)
    if serializer == 2:
        return varlong(-1)
    if serializer == 3:
        return struct.pack(">f", 1.0)
    if serializer == 4:
        return string("text")
    if serializer == 5:
        return text_component("name")
    if serializer == 6:
        return optional(text_component("name"))
    if serializer in (9, 39):
        return struct.pack(">fff", 1, 2, 3)
    if serializer == 10:
        return struct.pack(">q", 5)
    if serializer == 11:
        return optional(struct.pack(">q", 5))
    if serializer == 13:
        return optional(bytes(16))
    if serializer == 18:
        return varint(1) + varint(2) + varint(3)
    if serializer == 33:
        return optional(string("zuriredev:the_nether") + struct.pack(">q", 9))
    if serializer == 40:
        return struct.pack(">ffff", 0, 0, 0, 1)
    return b""


# ---- command trees ----

def command_node(kind, children=(), executable=False, redirect=None, name="n", parser=None, properties=b"",
                 suggestions=None):
    flags = kind | (4 if executable else 0) | (8 if redirect is not None else 0) | (16 if suggestions is not None else 0)
    out = bytes([flags]) + varint(len(children)) + b"".join(varint(c) for c in children)
    if redirect is not None:
        out += varint(redirect)
    if kind in (1, 2):
        out += string(name)
    if kind == 2:
        out += varint(parser) + properties
        if suggestions is not None:
            out += string(suggestions)
    return out


def command_tree(nodes, root=0, count=None):
    return varint(len(nodes) if count is None else count) + b"".join(nodes) + varint(root)


# ---- last seen ----

def signature_hash(signature):
    h = 1
    for b in signature:
        h = (h * 31 + (b - 256 if b >= 128 else b)) & 0xFFFFFFFF
    return h


def last_seen_checksum(signatures):
    c = 1
    for s in signatures:
        c = (c * 31 + signature_hash(s)) & 0xFFFFFFFF
    c &= 0xFF
    return c if c else 1
