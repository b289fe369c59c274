#!/usr/bin/env python3
"""A game server for the tests: listens on 127.0.0.1 only (port 0; the port is the first line on
standard output), takes one client, plays a JSON scenario of frames to send and frames to wait
for, and logs every frame it receives as one JSON line. It ends by itself after its time limit,
when its standard input closes, or once the scenario is over and the client has gone.

Scenario: a JSON list of steps, each an object with one key:
  {"send": {"id": N, "hex": "..."}}      a packet framed with the threshold and cipher in force
  {"play": {"packet": NAME, "args": [...]}}  a play packet made by play.py's encoder NAME
  {"send_raw": "hex"}                     bytes as they are (encrypted once encryption is on)
  {"flood": {"id": N, "size": B, "count": C}}  C packets of B payload bytes, as fast as possible
  {"threshold": N}                        the compression threshold of both directions from now on
  {"expect": {"id": N}}                   reads frames until one with that id arrives
  {"encrypt": "hex secret"}               both directions encrypted from the next byte on
  {"sleep": milliseconds}
  {"close": true}                         closes the connection
  {"wait_close": true}                    reads frames until the client closes
  {"repeat": {"count": N, "steps": [...]}}  the steps N times over
  {"mark": "text"}                        logs {"mark": {"text": ..., "time": ...}} at this point
  {"read_behind": true}                   a thread reads and logs the client's frames from now on;
                                          the steps after it only send
  {"encryption_request": {"server_id": S, "authenticate": B, "public_key": "hex"}}
                                          the login's key exchange: sends the encryption request
                                          with a fresh RSA key (or the public key given), reads
                                          frames until the encryption response, decrypts secret
                                          and verify token with the private key and encrypts both
                                          directions from the next byte on
With --status JSON, connections whose handshake asks for the status (the server list's pings)
get that status and their pong, before and while the scenario's one client plays; the first
other connection plays the scenario.

Log lines: {"frame": {...}} for each frame read (id, payload, length, data_length, wire bytes,
the time it was read on the clock of the marks, the phase it came in: handshake, login, configuration or play, and for the packets of the first
three phases their fields under "decoded"), {"encryption": {...}} for the key exchange (the
secret, whether the verify token came back, the server id hash made by hashlib), {"event": "..."}
for the connection's end and the scenario's end."""

import argparse
import hashlib
import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import play  # noqa: E402
import wire  # noqa: E402


class Log:
    def __init__(self, path):
        self._file = open(path, "w", encoding="utf-8") if path else None
        self._lock = threading.Lock()

    def write(self, record):
        if not self._file:
            return
        with self._lock:
            self._file.write(json.dumps(record) + "\n")
            self._file.flush()


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


class Phases:
    """Follows the client's phase from the packets it sends and decodes those of the first three."""

    def __init__(self):
        self.phase = "handshake"

    def note(self, record):
        data = bytes.fromhex(record["payload"])
        pid = record["id"]
        record["phase"] = self.phase
        decoded = None
        try:
            if self.phase == "handshake" and pid == 0:
                version, pos = wire.read_varint(data, 0)
                host, pos = read_string(data, pos)
                port = int.from_bytes(data[pos:pos + 2], "big")
                state, pos = wire.read_varint(data, pos + 2)
                decoded = {"protocol": version, "host": host, "port": port, "next": state}
                self.phase = "login"
            elif self.phase == "login":
                if pid == 0:
                    name, pos = read_string(data, 0)
                    decoded = {"packet": "login start", "name": name, "uuid": data[pos:pos + 16].hex()}
                elif pid == 1:
                    decoded = {"packet": "encryption response"}
                elif pid == 3:
                    decoded = {"packet": "login acknowledged"}
                    self.phase = "configuration"
            elif self.phase == "configuration":
                if pid == 0:
                    locale, pos = read_string(data, 0)
                    decoded = {"packet": "client information", "locale": locale, "rest": data[pos:].hex()}
                elif pid == 2:
                    channel, pos = read_string(data, 0)
                    decoded = {"packet": "plugin message", "channel": channel}
                    if channel == "zuriredev:brand":
                        decoded["brand"], _ = read_string(data, pos)
                elif pid == 3:
                    decoded = {"packet": "finish acknowledged"}
                    self.phase = "play"
                elif pid == 4:
                    decoded = {"packet": "keep alive", "id": int.from_bytes(data, "big")}
                elif pid == 5:
                    decoded = {"packet": "pong", "id": int.from_bytes(data, "big")}
                elif pid == 7:
                    count, _ = wire.read_varint(data, 0)
                    decoded = {"packet": "known packs", "count": count}
        except (IndexError, ValueError):
            decoded = {"packet": "unreadable"}
        if decoded is not None:
            record["decoded"] = decoded


def read_string(data, pos):
    length, pos = wire.read_varint(data, pos)
    return data[pos:pos + length].decode("utf-8"), pos + length


def server_id_hash(server_id, secret, public_key):
    digest = hashlib.sha1(server_id.encode("utf-8") + secret + public_key).digest()
    value = int.from_bytes(digest, "big", signed=True)
    return "-" + format(-value, "x") if value < 0 else format(value, "x")


def key_exchange(stream, arg, log, read):
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import padding, rsa

    key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    der = key.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    if "public_key" in arg:
        der = bytes.fromhex(arg["public_key"])
    token = os.urandom(4)
    server_id = arg.get("server_id", "")
    payload = (wire.string(server_id) + wire.varint(len(der)) + der + wire.varint(len(token)) + token +
               bytes([1 if arg.get("authenticate") else 0]))
    stream.send_packet(1, payload)
    record = read(1)
    if record is None:
        return False
    data = bytes.fromhex(record["payload"])
    length, pos = wire.read_varint(data, 0)
    encrypted_secret = data[pos:pos + length]
    pos += length
    length, pos = wire.read_varint(data, pos)
    encrypted_token = data[pos:pos + length]
    secret = key.decrypt(encrypted_secret, padding.PKCS1v15())
    token_back = key.decrypt(encrypted_token, padding.PKCS1v15())
    log.write({"encryption": {"secret": secret.hex(), "token_ok": token_back == token,
                              "secret_length": len(encrypted_secret), "server_id_hash": server_id_hash(server_id, secret, der)}})
    stream.start_encryption(secret)
    return True


def handshake_state(record):
    """The next state a handshake asks for (1 status, 2 login), or None for another frame."""
    if record is None or record["id"] != 0:
        return None
    data = bytes.fromhex(record["payload"])
    try:
        _, pos = wire.read_varint(data, 0)
        _, pos = read_string(data, pos)
        state, _ = wire.read_varint(data, pos + 2)
    except (IndexError, ValueError):
        return None
    return state


def answer_status(stream, status, log):
    """The status and the pong of one ping connection, then its end."""
    try:
        if stream.read_frame() is not None:
            stream.send_packet(0, wire.string(status))
            ping = stream.read_frame()
            if ping is not None and ping["id"] == 1:
                stream.send_packet(1, bytes.fromhex(ping["payload"]))
                stream.read_frame()
        log.write({"event": "status answered"})
    except OSError:
        pass
    finally:
        try:
            stream.sock.close()
        except OSError:
            pass


def accept_player(listener, status, log):
    """The scenario's client and its handshake frame: ping connections are answered on their own
    threads, before and after it comes."""
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        stream = wire.Stream(sock)
        first = stream.read_frame()
        if handshake_state(first) == 1:
            threading.Thread(target=answer_status, args=(stream, status, log), daemon=True).start()
            continue
        break

    def keep_answering():
        while True:
            try:
                ping_sock, _ = listener.accept()
            except OSError:
                return
            ping = wire.Stream(ping_sock)
            if handshake_state(ping.read_frame()) == 1:
                threading.Thread(target=answer_status, args=(ping, status, log), daemon=True).start()
            else:
                ping_sock.close()

    threading.Thread(target=keep_answering, daemon=True).start()
    return stream, first


def read_logged(stream):
    """The next frame with the time it was read, or None when the client has gone."""
    record = stream.read_frame()
    if record is not None:
        record["time"] = time.monotonic()
    return record


def read_rest(stream, log, phases):
    """Logs the client's frames until it goes."""
    while True:
        record = read_logged(stream)
        if record is None:
            log.write({"event": "closed"})
            return
        phases.note(record)
        log.write({"frame": record})


def run_scenario(stream, steps, log, phases, pending=None, behind=None):
    pending = list(pending or [])
    behind = behind if behind is not None else []

    def read_until(pid):
        while True:
            record = pending.pop(0) if pending else read_logged(stream)
            if record is None:
                log.write({"event": "closed"})
                return None
            phases.note(record)
            log.write({"frame": record})
            if record["id"] == pid:
                return record

    for step in steps:
        (kind, arg), = step.items()
        if kind == "repeat":
            for _ in range(arg["count"]):
                if not run_scenario(stream, arg["steps"], log, phases, pending, behind):
                    return False
            continue
        if kind == "mark":
            log.write({"mark": {"text": arg, "time": time.monotonic()}})
        elif kind == "read_behind":
            reader = threading.Thread(target=read_rest, args=(stream, log, phases), daemon=True)
            reader.start()
            behind.append(reader)
        elif kind == "send":
            stream.send_packet(arg["id"], bytes.fromhex(arg.get("hex", "")))
        elif kind == "play":
            stream.send_packet(*play.encode(arg["packet"], arg.get("args", [])))
        elif kind == "send_raw":
            stream.send_raw(bytes.fromhex(arg))
        elif kind == "flood":
            payload = bytes(arg["size"])
            for _ in range(arg["count"]):
                stream.send_packet(arg["id"], payload)
        elif kind == "threshold":
            stream.threshold = arg
        elif kind == "expect":
            if read_until(arg["id"]) is None:
                return False
        elif kind == "encryption_request":
            if not key_exchange(stream, arg, log, read_until):
                return False
        elif kind == "encrypt":
            stream.start_encryption(bytes.fromhex(arg))
        elif kind == "sleep":
            time.sleep(arg / 1000.0)
        elif kind == "close":
            stream.sock.shutdown(socket.SHUT_RDWR)
            stream.sock.close()
            log.write({"event": "server closed"})
            return False
        elif kind == "wait_close":
            break
        else:
            raise ValueError("unknown step " + kind)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--log")
    parser.add_argument("--time-limit", type=float, default=30.0)
    parser.add_argument("--status", help="the status answered to ping connections (JSON)")
    args = parser.parse_args()
    with open(args.scenario, encoding="utf-8") as f:
        steps = json.load(f)
    log = Log(args.log)

    timer = threading.Timer(args.time_limit, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    threading.Thread(target=watch_stdin, daemon=True).start()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4 if args.status else 1)
    print(listener.getsockname()[1], flush=True)
    pending = []
    if args.status:
        stream, first = accept_player(listener, args.status, log)
        if first is not None:
            pending.append(first)
    else:
        sock, _ = listener.accept()
        listener.close()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        stream = wire.Stream(sock)
    phases = Phases()
    behind = []
    try:
        if run_scenario(stream, steps, log, phases, pending, behind):
            log.write({"event": "scenario done"})
            if behind:
                behind[0].join()
            else:
                read_rest(stream, log, phases)
    except Exception as error:  # a broken frame ends the connection, as a game server would
        log.write({"event": "error", "text": "%s: %s" % (type(error).__name__, error)})
    log.write({"event": "end"})
    os._exit(0)


if __name__ == "__main__":
    main()
