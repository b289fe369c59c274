"""Play-phase packets as a game server sends them, for the test server's scenarios and the
dispatch tests. Each encoder returns (packet id, payload bytes); positions are blocks, angles
degrees. Chunks, light, stacks and text come from payloads.py and nbt.py."""

import base64
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nbt  # noqa: E402
import payloads as p  # noqa: E402
from outgoing import low_precision  # noqa: E402
from wire import string, varint, varlong  # noqa: E402


def angle(degrees):
    return struct.pack(">b", ((int(round(degrees * 256 / 360)) + 128) % 256) - 128)


def position(x, y, z):
    return struct.pack(">Q", ((x & 0x3FFFFFF) << 38) | ((z & 0x3FFFFFF) << 12) | (y & 0xFFF))


def text(value, **style):
    return nbt.network(nbt.text(value, **style))


def uuid_bytes(u):
    return bytes.fromhex(u) if isinstance(u, str) else bytes(u)


def raw(value):
    """Bytes given to an encoder through JSON: a hex text, or bytes as they are."""
    return bytes.fromhex(value) if isinstance(value, str) else bytes(value)


def item(s):
    """A stack: [item, count] (a count of 0 or less is the empty stack), or its bytes as hex."""
    if s is None:
        return p.stack(0, 0)
    if isinstance(s, str):
        return bytes.fromhex(s)
    return p.stack(s[0], s[1])


def fixed(v):
    """A delta in blocks as the short of 1/4096 blocks."""
    return struct.pack(">h", int(round(v * 4096)))


# ---- connection upkeep ----

def keep_alive(n):
    return 45, struct.pack(">q", n)


def ping(n):
    return 62, struct.pack(">i", n)


def batch_start():
    return 12, b""


def batch_finished(size):
    return 11, varint(size)


def disconnect(reason):
    return 32, text(reason)


def start_configuration():
    return 120, b""


def join_game(entity_id, dimensions=("zuriredev:overworld",), name="zuriredev:overworld", count=None):
    out = struct.pack(">i", entity_id) + b"\x00" + varint(len(dimensions) if count is None else count)
    out += b"".join(string(d) for d in dimensions)
    out += varint(20) + varint(8) + varint(8) + b"\x00\x01\x00" + varint(0) + string(name)
    # What the client leaves unread: seed, game modes, flags, death location, portal cooldown,
    # sea level, secure chat.
    out += struct.pack(">q", 1234) + b"\x00\xff\x00\x00\x00" + varint(0) + varint(63) + b"\x00"
    return 50, out


def respawn(name, dimension_type=0):
    return 84, varint(dimension_type) + string(name) + struct.pack(">q", 1) + b"\x00\xff\x00\x00\x00"


# ---- the world ----

def chunk(x, z, sections, states, light=None, block_entities=b"\x00", prefixed=False):
    """A column of 24 sections of 4096 states each (None: air), all plains (biome 0)."""
    encoded = [p.section_bytes(s or [0] * 4096, [0] * 64, states, prefixed) for s in sections]
    light = raw(light) if light is not None else p.light_data([], [])
    return 46, struct.pack(">ii", x, z) + p.chunk_data(encoded) + raw(block_entities) + light


def floor_chunk(x, z, states, state=1, light=None, block_entities=b"\x00"):
    """A column whose lowest section is all `state`."""
    return chunk(x, z, [[state] * 4096] + [None] * 23, states, light, block_entities)



def light_update(x, z, sky, block, empty_sky=(), empty_block=()):
    """Light masks by bit (0 below the world, 1 to 24 the sections, 25 above); array of bit b all b."""
    return 49, varint(x) + varint(z) + p.light_data(sky, block, empty_sky, empty_block)


def forget_chunk(x, z):
    return 38, struct.pack(">II", z & 0xFFFFFFFF, x & 0xFFFFFFFF)


def block_update(x, y, z, state):
    return 8, position(x, y, z) + varint(state)


def section_update(sx, sy, sz, entries):
    """entries: (local x, local y, local z, state)."""
    section = ((sx & 0x3FFFFF) << 42) | ((sz & 0x3FFFFF) << 20) | (sy & 0xFFFFF)
    out = struct.pack(">Q", section) + varint(len(entries))
    for lx, ly, lz, state in entries:
        out += varlong(state << 12 | lx << 8 | lz << 4 | ly)
    return 86, out


def world_event(event, x, y, z, data):
    return 47, struct.pack(">i", event) + position(x, y, z) + struct.pack(">i", data) + b"\x00"


def game_event(event, value):
    return 39, bytes([event]) + struct.pack(">f", value)


# ---- entities ----

def spawn(eid, uuid, type_id, x, y, z, velocity=(0, 0, 0), pitch=0, yaw=0, head=0, data=0):
    return 1, (varint(eid) + uuid_bytes(uuid) + varint(type_id) + struct.pack(">ddd", x, y, z)
               + low_precision(*velocity) + angle(pitch) + angle(yaw) + angle(head) + varint(data))


def move(eid, dx, dy, dz, on_ground=True, steps=None):
    """Packet 54; `steps` a list of deltas sent with a step count (the last one counts)."""
    if steps is None:
        return 54, varint(eid) + varint(1 if on_ground else 0) + fixed(dx) + fixed(dy) + fixed(dz)
    out = varint(eid) + varint(len(steps) << 1 | (1 if on_ground else 0))
    for i, (sx, sy, sz) in enumerate(steps):
        out += varint(i) + fixed(sx) + fixed(sy) + fixed(sz)
    return 54, out


def move_rotate(eid, dx, dy, dz, yaw, pitch, on_ground=True):
    return 55, (varint(eid) + varint(1 if on_ground else 0) + fixed(dx) + fixed(dy) + fixed(dz)
                + angle(yaw) + angle(pitch))


def rotate(eid, yaw, pitch, on_ground=True):
    return 57, varint(eid) + varint(1 if on_ground else 0) + angle(yaw) + angle(pitch)


def position_steps(eid, positions, yaw, pitch, on_ground=True, steps=None):
    """Packet 35: one position with flag 0, or `positions` each followed by a VarInt."""
    if steps is None:
        out = varint(eid) + varint(0) + struct.pack(">ddd", *positions[0])
    else:
        out = varint(eid) + varint(steps) + varint(len(positions))
        for i, pos in enumerate(positions):
            out += struct.pack(">ddd", *pos) + varint(i)
    return 35, out + struct.pack(">ff", yaw, pitch) + (b"\x01" if on_ground else b"\x00")


def position_sync(eid, x, y, z, yaw, pitch, velocity=(0, 0, 0)):
    return 128, varint(eid) + struct.pack(">dddddd", x, y, z, *velocity) + struct.pack(">ff", yaw, pitch) + b"\x01"


def head_rotation(eid, yaw):
    return 85, varint(eid) + angle(yaw)


def velocity(eid, vx, vy, vz):
    return 103, varint(eid) + low_precision(vx, vy, vz)


def remove_entities(ids):
    return 78, varint(len(ids)) + b"".join(varint(i) for i in ids)


def animation(eid, kind):
    return 2, varint(eid) + bytes([kind])


def entity_event(eid, status):
    return 34, struct.pack(">ib", eid, status)


def damaged(eid):
    return 25, varint(eid) + varint(1) + varint(0) + varint(0) + b"\x00"


def hurt(eid):
    return 43, varint(eid) + struct.pack(">f", 90)


def entity_data(eid, entries):
    """entries: (index, serializer type, value bytes)."""
    out = varint(eid)
    for index, kind, value in entries:
        out += bytes([index]) + varint(kind) + raw(value)
    return 101, out + b"\xff"


def equipment(eid, slots):
    """slots: (slot, stack bytes); every entry but the last has bit 7 set."""
    out = varint(eid)
    for i, (slot, stack) in enumerate(slots):
        out += bytes([slot | (0x80 if i + 1 < len(slots) else 0)]) + item(stack)
    return 104, out


def passengers(vehicle, riders):
    return 109, varint(vehicle) + varint(len(riders)) + b"".join(varint(r) for r in riders)


def item_picked_up(eid, collector=1):
    return 127, varint(eid) + varint(collector) + varint(1)


# ---- the player ----

def player_position(teleport, x, y, z, vx, vy, vz, yaw, pitch, flags=0):
    return 73, varint(teleport) + struct.pack(">dddddd", x, y, z, vx, vy, vz) + struct.pack(">ffi", yaw, pitch, flags)


def health(h, food, saturation):
    return 106, struct.pack(">f", h) + varint(food) + struct.pack(">f", saturation)


def experience(progress, level):
    return 105, struct.pack(">f", progress) + varint(level) + varint(100)


def abilities(flags):
    return 65, bytes([flags]) + struct.pack(">ff", 0.05, 0.1)


def held_slot(slot):
    return 107, varint(slot)


def inventory_slot(slot, stack):
    return 110, varint(slot) + item(stack)


def carried(stack):
    return 98, item(stack)


def move_vehicle(x, y, z, yaw, pitch):
    return 58, struct.pack(">dddff", x, y, z, yaw, pitch)


# ---- windows ----

def window_content(window, state, stacks, carried_stack=None):
    out = varint(window) + varint(state) + varint(len(stacks)) + b"".join(item(s) for s in stacks)
    return 18, out + item(carried_stack)


def window_slot(window, state, slot, stack):
    return 20, varint(window) + varint(state) + struct.pack(">h", slot) + item(stack)


def window_property(window, prop, value):
    return 19, varint(window) + struct.pack(">hh", prop, value)


def open_window(window, menu_type, title):
    return 60, varint(window) + varint(menu_type) + text(title)


def close_window(window):
    return 17, varint(window)


# ---- players, teams, chat, sound ----

def textures_value(host, skin, cape=None, slim=False):
    t = {"SKIN": {"url": "http://%s/texture/%s" % (host, skin)}}
    if slim:
        t["SKIN"]["metadata"] = {"model": "slim"}
    if cape:
        t["CAPE"] = {"url": "https://%s/texture/%s" % (host, cape)}
    return base64.b64encode(json.dumps({"textures": t}).encode()).decode()


def player_info(actions, entries):
    """entries: dicts with "uuid" and the fields the action bits need: name, properties
    [(name, value, signature or None)] (a value {"host", "skin", "cape", "slim"} is made a
    "textures" value), session (bool), mode, listed, latency, display (text or
    None), order, hat."""
    out = bytes([actions]) + varint(len(entries))
    for e in entries:
        out += uuid_bytes(e["uuid"])
        if actions & 0x01:
            props = e.get("properties", [])
            out += string(e["name"]) + varint(len(props))
            for name, value, signature in props:
                if isinstance(value, dict):  # a "textures" value made here
                    value = textures_value(value["host"], value["skin"], value.get("cape"), value.get("slim", False))
                out += string(name) + string(value) + p.optional(string(signature) if signature else None)
        if actions & 0x02:
            session = e.get("session", False)
            out += p.boolean(session)
            if session:
                out += bytes(16) + struct.pack(">q", 99) + varint(3) + b"key" + varint(2) + b"sg"
        if actions & 0x04:
            out += varint(e.get("mode", 0))
        if actions & 0x08:
            out += p.boolean(e.get("listed", True))
        if actions & 0x10:
            out += varint(e.get("latency", 0))
        if actions & 0x20:
            display = e.get("display")
            out += p.optional(text(display) if display is not None else None)
        if actions & 0x40:
            out += varint(e.get("order", 0))
        if actions & 0x80:
            out += p.boolean(e.get("hat", True))
    return 71, out


def player_info_remove(uuids):
    return 70, varint(len(uuids)) + b"".join(uuid_bytes(u) for u in uuids)


def teams(name, mode, prefix="", suffix="", visibility=0, colour=None, members=()):
    out = string(name) + bytes([mode])
    if mode in (0, 2):
        out += text("display") + text(prefix) + text(suffix) + varint(visibility) + varint(0)
        out += p.optional(varint(colour) if colour is not None else None) + b"\x00"
    if mode in (0, 3, 4):
        out += varint(len(members)) + b"".join(string(m) for m in members)
    return 111, out


def system_chat(message, overlay=False):
    return 124, text(message) + p.boolean(overlay)


def plain_chat(message):
    return 33, text(message)


def player_chat(sender, message, signature=None, index=0):
    out = uuid_bytes(sender) + varint(index) + p.optional(raw(signature) if signature else None)
    return 66, out + string(message) + struct.pack(">qq", 0, 0) + varint(0)


def tab_list(header, footer):
    return 125, text(header) + text(footer)


def sound(sound_id, category, x, y, z, volume, pitch, name=None, fixed_range=None):
    """sound_id > 0 is the registry entry sound_id - 1; with `name` the sound is inline."""
    if name is not None:
        head = varint(0) + string(name) + p.optional(struct.pack(">f", fixed_range) if fixed_range else None)
    else:
        head = varint(sound_id)
    return 119, head + varint(category) + struct.pack(">iiiffq", int(x * 8), int(y * 8), int(z * 8), volume, pitch, 5)


def villager_offers(window, offers, level=3, experience_points=250, regular=True, restock=False, count=None):
    out = varint(window) + varint(len(offers) if count is None else count) + b"".join(trade_offer(*o) for o in offers)
    return 53, out + varint(level) + varint(experience_points) + p.boolean(regular) + p.boolean(restock)


def trade_offer(item=12, count=4, result=20):
    """An offer: its first cost, no second cost, the result, in stock."""
    return (varint(item) + varint(count) + varint(0) + p.stack(result, 1) + p.boolean(False) + p.boolean(False)
            + struct.pack(">iiiifi", 3, 12, 5, -2, 0.05, 7))


def command_tree_packet(nodes, root=0, count=None):
    return 16, p.command_tree([raw(n) for n in nodes], root, count)


def root_command_tree():
    return 16, p.command_tree([p.command_node(0)])


# ---- the end-to-end world ----

SKY_BITS = (1, 5, 9)
BLOCK_BITS = (2,)
EMPTY_SKY_BITS = (3,)


def world_fill(x, z, bit):
    return bytes((x * 7 + z * 13 + bit * 3 + i) & 0xFF for i in range(2048))


def world_sections(x, z, states):
    sections = [None] * 24
    sections[0] = [1] * 4096
    sections[4] = [((x * 31 + z * 17 + i) % (states - 1)) + 1 if i % 5 == 0 else 0 for i in range(4096)]
    return sections


def full_chunk(x, z, states, seed=1):
    """Every section of 16 random states, full sky and block light: a column as busy as they come."""
    import random
    rng = random.Random(seed)
    sections = []
    for _ in range(24):
        palette = [rng.randrange(1, states) for _ in range(16)]
        sections.append([palette[rng.randrange(16)] for _ in range(4096)])
    bits = list(range(26))
    light = p.light_data(bits, bits, fill=lambda bit: bytes(rng.randrange(256) for _ in range(2048)))
    return chunk(x, z, sections, states, light)


def world_chunk(x, z, states):
    """A column with a floor, a patterned section and light in sections 0, 4 and 8 (sky) and 1
    (block), section 2's sky sent as empty."""
    light = p.light_data(SKY_BITS, BLOCK_BITS, empty_sky=EMPTY_SKY_BITS, fill=lambda bit: world_fill(x, z, bit))
    return chunk(x, z, world_sections(x, z, states), states, light)


def world_expected(x, z, states):
    """What the client should hold of world_chunk: 24 sections as little-endian 16-bit hex ("" for
    air) and the sky and block arrays of each section ("" for none)."""
    sections = [struct.pack("<4096H", *s).hex() if s else "" for s in world_sections(x, z, states)]
    sky = [world_fill(x, z, s + 1).hex() if s + 1 in SKY_BITS else "" for s in range(24)]
    block = [world_fill(x, z, s + 1).hex() if s + 1 in BLOCK_BITS else "" for s in range(24)]
    return {"sections": sections, "sky": sky, "block": block}


# ---- the world scenario of the client's join ----

def registry_data(name, entries):
    """Configuration packet 7: a registry whose entries carry no data."""
    return 7, string(name) + varint(len(entries)) + b"".join(string(e) + b"\x00" for e in entries)


def spawn_chunk(x, z, states, floor, pillar, pillar_at=(0, 4), pillar_height=8):
    """A column with a floor of `floor` filling section 7 (y 48 to 63), in chunk (0, 0) a pillar of
    `pillar` from y 64 up at the local `pillar_at` (x, z), and full sky light everywhere."""
    sections = [None] * 24
    sections[7] = [floor] * 4096
    if (x, z) == (0, 0):
        above = [0] * 4096
        for y in range(pillar_height):
            above[(y * 16 + pillar_at[1]) * 16 + pillar_at[0]] = pillar
        sections[8] = above
    light = p.light_data(list(range(26)), [], fill=lambda bit: b"\xff" * 2048)
    return chunk(x, z, sections, states, light)


PACKETS = {name: f for name, f in globals().items() if callable(f) and not name.startswith("_")}


def encode(name, args):
    """A packet from its encoder's name and a JSON list of arguments."""
    return PACKETS[name](*args)


def encode_list(text):
    out = []
    for name, args in json.loads(text):
        pid, payload = encode(name, args)
        out.append([pid, payload.hex()])
    return json.dumps(out)


def main():
    """play.py '[[NAME, [ARGS...]], ...]': a JSON list of [id, hex] for each packet;
    play.py --serve: the same for each line of standard input, an answer line each ("error: ..."
    for a request that fails); play.py expected STATES X Z [X Z ...]: a list of world_expected."""
    if sys.argv[1] == "expected":
        states = int(sys.argv[2])
        xz = [int(a) for a in sys.argv[3:]]
        print(json.dumps([world_expected(xz[i], xz[i + 1], states) for i in range(0, len(xz), 2)]))
    elif sys.argv[1] == "--serve":
        for request in sys.stdin:
            try:
                answer = encode_list(request)
            except Exception as error:  # the test shows the request and the error
                answer = "error: %s: %s" % (type(error).__name__, error)
            sys.stdout.write(answer + "\n")
            sys.stdout.flush()
    else:
        print(encode_list(sys.argv[1]))


if __name__ == "__main__":
    main()
