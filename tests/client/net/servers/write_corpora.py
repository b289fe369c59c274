#!/usr/bin/env python3
"""Writes the seed corpora of the network fuzz targets into ../corpus/<target>/ (run by hand
when the formats change; the files are kept in the repository)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nbt  # noqa: E402
import wire  # noqa: E402

CORPUS = os.path.join(os.path.dirname(HERE), "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def nbt_corpus():
    write("fuzz_read_nbt", "sample", nbt.network(nbt.sample()))
    write("fuzz_read_nbt", "nested", nbt.network(nbt.nested_lists(20)))
    write("fuzz_read_nbt", "empty", nbt.network(None))
    write("fuzz_read_nbt", "compound_list", nbt.network(nbt.list_(nbt.COMPOUND, [nbt.compound(("a", nbt.int_(i))) for i in range(4)])))


def text_corpus():
    t = nbt
    write("fuzz_text_component", "styled", t.network(t.compound(
        ("text", t.string("hi")), ("color", t.string("#ff8800")), ("bold", t.byte(1)),
        ("extra", t.list_(t.STRING, [t.string("a"), t.string("b")])))))
    write("fuzz_text_component", "translate", t.network(t.compound(
        ("translate", t.string("double")), ("fallback", t.string("%s-%1$s")),
        ("with", t.list_(t.COMPOUND, [t.text("x", color="red"), t.compound(("translate", t.string("double")))])))))
    write("fuzz_text_component", "list", t.network(t.list_(t.STRING, [t.string("one"), t.string("two")])))
    write("fuzz_text_component", "string", t.network(t.string("plain")))


def frame_corpus():
    # First byte: the threshold choice of the fuzz target (0: none, else compression at byte - 1);
    # the rest is a stream of frames.
    plain = b"".join(wire.frame(i, bytes([i]) * (i * 3), -1) for i in range(8))
    write("fuzz_frame_decoder", "plain", b"\x00" + plain)
    packed = b"".join(wire.frame(i, bytes(range(i * 20 % 256)) * 2, 32) for i in range(8))
    write("fuzz_frame_decoder", "threshold32", bytes([33]) + packed)
    zero = b"".join(wire.frame(i, b"abc" * i, 0) for i in range(5))
    write("fuzz_frame_decoder", "threshold0", b"\x01" + zero)
    write("fuzz_frame_decoder", "declared_too_small", b"\x01" + wire.compressed_frame(5, bytes(4000), declared=10))


def status_corpus():
    def packet(pid, payload):
        body = wire.varint(pid) + payload
        return wire.varint(len(body)) + body
    full = ('{"description":{"text":"A ","extra":[{"text":"b","color":"red"}]},"version":{"name":"v","protocol":777},'
            '"players":{"max":9,"online":4,"sample":[{"id":"00000000-0000-0000-0000-000000000000",'
            '"name":"Anonymous Player"},{"id":"x","name":"y"}]},"favicon":"data:image/png;base64,iVBORw0KGgo="}')
    write("fuzz_server_status", "full", packet(0, wire.string(full)))
    write("fuzz_server_status", "plain", packet(0, wire.string('{"description":"\u00a7aHi","players":{"max":1,"online":1.5}}')))
    write("fuzz_server_status", "pong", packet(1, bytes(8)))


def server_list_corpus():
    import server_list
    for name in ("mixed", "gzip", "not_compounds", "root_list"):
        write("fuzz_server_list", name, server_list.CASES[name]())


def textures_corpus():
    import base64
    import json
    host = "textures.zuriredev.net"

    def value(textures):
        return base64.b64encode(json.dumps({"textures": textures}).encode())
    write("fuzz_decode_textures", "skin_cape", value({
        "SKIN": {"url": "http://" + host + "/texture/0a1b2c", "metadata": {"model": "slim"}},
        "CAPE": {"url": "https://" + host + "/texture/ff00"}}))
    write("fuzz_decode_textures", "skin_only", value({"SKIN": {"url": "https://" + host + "/texture/" + "e" * 128}}))
    write("fuzz_decode_textures", "bad_cape", value({
        "SKIN": {"url": "http://" + host + "/texture/12"}, "CAPE": {"url": "http://elsewhere/texture/12"}}))


def login_corpus():
    def packet(pid, payload):
        return wire.varint(pid) + wire.varint(len(payload)) + payload

    success = bytes(range(16)) + wire.string("Name") + wire.varint(0)
    request = wire.string("") + wire.varint(4) + b"\x30\x02\x05\x00" + wire.varint(2) + b"ab" + b"\x00"
    write("fuzz_login_packets", "login", b"\x00" + packet(1, request) + packet(2, success) + packet(4, bytes(8)))
    write("fuzz_login_packets", "disconnect", b"\x00" + packet(0, wire.string('{"text":"bye"}')))
    painting = (wire.string("zuriredev:painting_variant") + wire.varint(2) + wire.string("a") + b"\x01" +
                nbt.network(nbt.compound(("asset_id", nbt.string("x")), ("width", nbt.int_(2)))) + wire.string("b") + b"\x00")
    biomes = wire.string("zuriredev:worldgen/biome") + wire.varint(1) + wire.string("p") + b"\x00"
    write("fuzz_login_packets", "configuration", b"\x01" + packet(7, painting) + packet(7, biomes) +
          packet(4, bytes(8)) + packet(5, bytes(4)) + packet(15, b"\x00") + packet(3, b""))
    write("fuzz_login_packets", "config_disconnect", b"\x01" + packet(2, nbt.network(nbt.string("gone"))))


def play_corpus():
    import play
    states = 20000
    packets = {
        "spawn": play.spawn(5, bytes(16), 0, 1, 64, 2, (0, 0, 1), 10, 90, 45, 3),
        "move_steps": play.move(5, 0, 0, 0, True, [(1, 1, 1), (0.5, 0, -0.25)]),
        "position_steps": play.position_steps(5, [(10, 70, 10), (11, 71, 12)], 30, 5, False, 1),
        "entity_data": play.entity_data(5, [(0, 0, "02"), (6, 20, "05"), (16, 9, "3f80000040000000" "40400000"),
                                            (14, 11, "010000004000000003"), (8, 7, "02050000"), (30, 16, "09")]),
        "passengers": play.passengers(5, list(range(70))),
        "window": play.window_content(2, 5, [[1, 1], [2, 1], [0, 0]], [9, 1]),
        "window0": play.window_content(0, 5, [[i + 1, 1] for i in range(46)]),
        "chunk": play.floor_chunk(0, 0, states, 1, p_light()),
        "light": play.light_update(1, 2, [1, 5], [2], [3]),
        "player_info": play.player_info(255, [{"uuid": bytes(16), "name": "Alex", "properties": [("a", "b", "c")],
                                               "session": True, "display": "Al"}]),
        "teams": play.teams("red", 0, "[", "]", 1, 12, ["Alex", "Bea"]),
        "chat": play.player_chat(bytes(16), "hi", "ab" * 256),
        "sound": play.sound(0, 3, 1, 2, 3, 1, 1, "zuriredev:custom.bell", 16.0),
        "offers": play.villager_offers(3, [[12, 4, 20], [13, 1, 21]]),
        "join": play.join_game(1, ["zuriredev:overworld", "zuriredev:the_nether"]),
        "section": play.section_update(-1, 2, 3, [(1, 2, 3, 9), (15, 0, 4, 25000)]),
        "position": play.player_position(3, 1.5, 64, -2, 0, 0, 0, 90, 45, 9),
        "equipment": play.equipment(5, [[0, [3, 1]], [5, [4, 1]]]),
    }
    for name, (pid, payload) in packets.items():
        write("fuzz_play_packet", name, bytes([pid]) + payload)


def p_light():
    import payloads
    return payloads.light_data([1, 5], [2], [3]).hex()


if __name__ == "__main__":
    play_corpus()
    nbt_corpus()
    text_corpus()
    frame_corpus()
    status_corpus()
    server_list_corpus()
    textures_corpus()
    login_corpus()
