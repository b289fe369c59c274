"""Network NBT for the test servers: a tag-type byte, then the unnamed payload. Tags are built as
(type, value) pairs with the helpers below; compounds are lists of (name, tag) pairs so that their
order is kept."""

import struct

END, BYTE, SHORT, INT, LONG, FLOAT, DOUBLE, BYTE_ARRAY, STRING, LIST, COMPOUND, INT_ARRAY, LONG_ARRAY = range(13)


def byte(v):
    return (BYTE, v)


def short(v):
    return (SHORT, v)


def int_(v):
    return (INT, v)


def long_(v):
    return (LONG, v)


def float_(v):
    return (FLOAT, v)


def double(v):
    return (DOUBLE, v)


def string(v):
    return (STRING, v)


def byte_array(v):
    return (BYTE_ARRAY, list(v))


def int_array(v):
    return (INT_ARRAY, list(v))


def long_array(v):
    return (LONG_ARRAY, list(v))


def list_(element_type, items):
    return (LIST, (element_type, items))


def compound(*entries):
    return (COMPOUND, list(entries))


def text(value, **keys):
    """A text component compound: {"text": value} with style keys (bool flags as bytes)."""
    entries = [("text", string(value))]
    for k, v in keys.items():
        entries.append((k, byte(1 if v else 0) if isinstance(v, bool) else string(v)))
    return compound(*entries)


def nbt_string(value):
    raw = value.encode("utf-8") if isinstance(value, str) else bytes(value)
    return struct.pack(">H", len(raw)) + raw


def payload(tag):
    kind, value = tag
    if kind == BYTE:
        return struct.pack(">b", value)
    if kind == SHORT:
        return struct.pack(">h", value)
    if kind == INT:
        return struct.pack(">i", value)
    if kind == LONG:
        return struct.pack(">q", value)
    if kind == FLOAT:
        return struct.pack(">f", value)
    if kind == DOUBLE:
        return struct.pack(">d", value)
    if kind == BYTE_ARRAY:
        return struct.pack(">i", len(value)) + struct.pack(">%db" % len(value), *value)
    if kind == STRING:
        return nbt_string(value)
    if kind == LIST:
        element_type, items = value
        return struct.pack(">bi", element_type, len(items)) + b"".join(payload(i) for i in items)
    if kind == COMPOUND:
        out = b""
        for name, entry in value:
            out += struct.pack(">b", entry[0]) + nbt_string(name) + payload(entry)
        return out + b"\x00"
    if kind == INT_ARRAY:
        return struct.pack(">i", len(value)) + struct.pack(">%di" % len(value), *value)
    if kind == LONG_ARRAY:
        return struct.pack(">i", len(value)) + struct.pack(">%dq" % len(value), *value)
    raise ValueError("unknown tag type %d" % kind)


def network(tag):
    """The root form: the type byte and the payload; None is the empty tag (type 0)."""
    if tag is None:
        return b"\x00"
    return bytes([tag[0]]) + payload(tag)


def nested_lists(levels):
    """A root list holding lists `levels` deep in all (the innermost list is empty)."""
    tag = list_(END, [])
    for _ in range(levels - 1):
        tag = list_(LIST, [tag])
    return tag


def sample():
    """A compound with every tag type."""
    return compound(
        ("b", byte(-5)), ("s", short(-300)), ("i", int_(-70000)), ("l", long_(-(1 << 40))),
        ("f", float_(1.5)), ("d", double(-2.25)), ("ba", byte_array([1, -2, 3])), ("str", string("h\u00e9")),
        ("list", list_(INT, [int_(1), int_(2)])), ("c", compound(("x", string("y")))),
        ("ia", int_array([-1, 2])), ("la", long_array([1 << 50, -3])))
