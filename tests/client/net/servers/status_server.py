#!/usr/bin/env python3
"""A server of the status protocol for the ping tests: listens on 127.0.0.1 only (port 0; the
port is the first line on standard output), answers every connection on a thread of its own and
logs each as one JSON line. It ends after its time limit or when its standard input closes.

--mode:
  answer    handshake and status request read, the status sent, the ping answered with a pong
  silent    reads and never answers
  close     closes once the handshake has arrived
  no_pong   sends the status, reads the ping, then closes without a pong
  raw       sends the bytes of --raw (hex, or the hex text in --raw-file) after the status
            request, then closes
--status: the JSON text of the status response (answer, no_pong).
--delay-ms: a wait before answering each connection (answer, no_pong).
Log lines: {"open": n, "active": k} when a connection arrives (k connections open at once),
{"conn": n, "handshake": {...}, "received": "hex", "ping": bool} when it ends."""

import argparse
import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402

lock = threading.Lock()
active = [0, 0]  # open now, connections so far


def log_line(path, record):
    with lock:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.received = bytearray()

    def read_exact(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.received += chunk
            self.pending += chunk
        out = bytes(self.pending[:n])
        del self.pending[:n]
        return out

    def read_packet(self):
        value = 0
        for i in range(5):
            b = self.read_exact(1)
            if b is None:
                return None
            value |= (b[0] & 0x7F) << (7 * i)
            if not b[0] & 0x80:
                break
        body = self.read_exact(value)
        if body is None:
            return None
        pid, pos = wire.read_varint(body, 0)
        return pid, body[pos:]

    def send_packet(self, pid, payload):
        body = wire.varint(pid) + payload
        self.sock.sendall(wire.varint(len(body)) + body)


def serve(sock, n, args):
    conn = Conn(sock)
    conn.pending = bytearray()
    record = {"conn": n, "ping": False}
    try:
        packet = conn.read_packet()
        if packet is not None and packet[0] == 0:
            body = packet[1]
            protocol, pos = wire.read_varint(body, 0)
            length, pos = wire.read_varint(body, pos)
            host = body[pos:pos + length].decode("utf-8", "replace")
            pos += length
            port = int.from_bytes(body[pos:pos + 2], "big")
            state, pos = wire.read_varint(body, pos + 2)
            record["handshake"] = {"protocol": protocol, "host": host, "port": port, "state": state}
        if args.mode == "close":
            return
        if args.mode == "silent":
            while conn.read_exact(1) is not None:
                pass
            return
        if conn.read_packet() is None:  # the status request
            return
        if args.mode == "raw":
            sock.sendall(bytes.fromhex(args.raw))
            time.sleep(0.2)
            return
        if args.delay_ms:
            time.sleep(args.delay_ms / 1000.0)
        conn.send_packet(0, wire.string(args.status))
        ping = conn.read_packet()
        record["ping"] = ping is not None and ping[0] == 1
        if args.mode == "no_pong" or ping is None:
            return
        conn.send_packet(1, ping[1])
        conn.read_exact(1)  # until the client closes
    except OSError:
        pass
    finally:
        record["received"] = conn.received.hex()
        with lock:
            active[0] -= 1
        log_line(args.log, record)
        try:
            sock.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--mode", default="answer")
    parser.add_argument("--status", default="{}")
    parser.add_argument("--raw", default="")
    parser.add_argument("--raw-file", help="a file holding the --raw bytes as hex")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--time-limit", type=float, default=60.0)
    args = parser.parse_args()
    if args.raw_file:
        with open(args.raw_file, encoding="ascii") as f:
            args.raw = f.read().strip()
    timer = threading.Timer(args.time_limit, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    def watch():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        sock, _ = listener.accept()
        with lock:
            active[0] += 1
            active[1] += 1
            n, k = active[1], active[0]
        log_line(args.log, {"open": n, "active": k})
        threading.Thread(target=serve, args=(sock, n, args), daemon=True).start()


if __name__ == "__main__":
    main()
