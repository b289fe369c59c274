#!/usr/bin/env python3
"""A game server for the tests: listens on 127.0.0.1 only (port 0; the port is the first line on
standard output), takes one client, plays a JSON scenario of frames to send and frames to wait
for, and logs every frame it receives as one JSON line. It ends by itself after its time limit,
when its standard input closes, or once the scenario is over and the client has gone.

Scenario: a JSON list of steps, each an object with one key:
  {"send": {"id": N, "hex": "..."}}      a packet framed with the threshold and cipher in force
  {"send_raw": "hex"}                     bytes as they are (encrypted once encryption is on)
  {"flood": {"id": N, "size": B, "count": C}}  C packets of B payload bytes, as fast as possible
  {"threshold": N}                        the compression threshold of both directions from now on
  {"expect": {"id": N}}                   reads frames until one with that id arrives
  {"encrypt": "hex secret"}               both directions encrypted from the next byte on
  {"sleep": milliseconds}
  {"close": true}                         closes the connection
  {"wait_close": true}                    reads frames until the client closes
Log lines: {"frame": {...}} for each frame read (id, payload, length, data_length, wire bytes),
{"event": "..."} for the connection's end and the scenario's end."""

import argparse
import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


def run_scenario(stream, steps, log):
    for step in steps:
        (kind, arg), = step.items()
        if kind == "send":
            stream.send_packet(arg["id"], bytes.fromhex(arg.get("hex", "")))
        elif kind == "send_raw":
            stream.send_raw(bytes.fromhex(arg))
        elif kind == "flood":
            payload = bytes(arg["size"])
            for _ in range(arg["count"]):
                stream.send_packet(arg["id"], payload)
        elif kind == "threshold":
            stream.threshold = arg
        elif kind == "expect":
            while True:
                record = stream.read_frame()
                if record is None:
                    log.write({"event": "closed"})
                    return False
                log.write({"frame": record})
                if record["id"] == arg["id"]:
                    break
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
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    sock, _ = listener.accept()
    listener.close()
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    stream = wire.Stream(sock)
    try:
        if run_scenario(stream, steps, log):
            log.write({"event": "scenario done"})
            while True:
                record = stream.read_frame()
                if record is None:
                    log.write({"event": "closed"})
                    break
                log.write({"frame": record})
    except Exception as error:  # a broken frame ends the connection, as a game server would
        log.write({"event": "error", "text": "%s: %s" % (type(error).__name__, error)})
    log.write({"event": "end"})
    os._exit(0)


if __name__ == "__main__":
    main()
