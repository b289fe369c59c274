#!/usr/bin/env python3
"""An HTTPS stand-in for the game's online services, for tests. Listens on 127.0.0.1 only (port
0: the system picks one, printed as the first line of standard output), answers every route with
the responses scripted for it, logs every request before it answers, and ends when its standard
input closes or after its time limit.

  https_standin.py --script FILE --log FILE --cert PEM --key PEM [--time-limit SECONDS]

The script is a JSON object {"routes": {"METHOD /path": [response, ...]}}; a path ending in "*"
matches every path with that beginning. A route's requests get its responses in order, the last
one again and again. A response: "status", "headers" ([name, value] pairs), "body_hex",
"body_size" (above 0: a body of that many bytes, the body repeated, or "x"), "drop" (close the
connection without an answer), "reset" (the same, with a TCP reset), "delay" (seconds before
answering), "gather" (the answer waits until that many requests of its route have come, 30 s at
most, and its body is the number that had come), "close" (the connection ends after the answer; otherwise it is kept alive),
"encoding" ("gzip" or "deflate": the body sent compressed), "chunked" (sent in chunks of that many
bytes), "cut" (at or above 0: the headers announce the whole body, that many bytes are sent and
the connection ends), "trickle" ([bytes, seconds]: the body sent in pieces with pauses).

Routes without a script get plausible answers (see default_answer). The log has one JSON object
per line: "method", "path", "headers" ([name, value] pairs as received), "body_hex" and
"connection" (the number of the connection it came on, from 1).
"""
import argparse
import base64
import datetime
import gzip
import http.server
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def small_png(width=64, height=64):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + b"\x80\x60\x40\xff" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


_keys = None
_keys_lock = threading.Lock()


def certificates_answer():
    """A fresh RSA key pair in PEM (PKCS#8 private key), a random signature and an expiry two
    days away, made once per server."""
    global _keys
    with _keys_lock:
        if _keys is None:
            from cryptography.hazmat.primitives import serialization
            from cryptography.hazmat.primitives.asymmetric import rsa

            key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            private = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                        serialization.NoEncryption()).decode()
            public = key.public_key().public_bytes(serialization.Encoding.PEM,
                                                   serialization.PublicFormat.SubjectPublicKeyInfo).decode()
            expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=2)
            _keys = {
                "keyPair": {"privateKey": private, "publicKey": public},
                "publicKeySignatureV2": base64.b64encode(os.urandom(512)).decode(),
                "expiresAt": expires.strftime("%Y-%m-%dT%H:%M:%S.%fZ"),
                "refreshedAfter": expires.strftime("%Y-%m-%dT%H:%M:%SZ"),
            }
        return json.dumps(_keys).encode()


PLAYER_ID = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f"


def default_answer(method, path, headers):
    """(status, headers, body) of an unscripted request."""
    bearer = any(name.lower() == "authorization" and value.startswith("Bearer ") for name, value in headers)
    if method == "POST" and path == "/session/zuriredev/join":
        return 204, [], b""
    if method == "GET" and path.startswith("/session/zuriredev/profile/"):
        player = path[len("/session/zuriredev/profile/"):]
        textures = base64.b64encode(json.dumps({"profileId": player, "textures": {}}).encode()).decode()
        body = {"id": player, "name": "Player", "properties": [{"name": "textures", "value": textures}]}
        return 200, [("Content-Type", "application/json")], json.dumps(body).encode()
    if method == "GET" and path == "/zuriredev/profile":
        if not bearer:
            return 401, [], b""
        return 200, [("Content-Type", "application/json")], json.dumps({"id": PLAYER_ID, "name": "Player"}).encode()
    if method == "POST" and path == "/player/certificates":
        if not bearer:
            return 401, [], b""
        return 200, [("Content-Type", "application/json")], certificates_answer()
    if method == "GET" and path.startswith("/texture/"):
        return 200, [("Content-Type", "image/png")], small_png()
    return 404, [], b""


class Script:
    def __init__(self, routes):
        self.routes = routes
        self.served = {}
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)

    def next_response(self, method, path):
        key = None
        for route in self.routes:
            route_method, _, route_path = route.partition(" ")
            if route_method != method:
                continue
            if route_path == path or (route_path.endswith("*") and path.startswith(route_path[:-1])):
                key = route
                break
        if key is None or not self.routes[key]:
            return None
        responses = self.routes[key]
        with self.lock:
            index = self.served.get(key, 0)
            self.served[key] = index + 1
            self.arrived.notify_all()
            response = responses[min(index, len(responses) - 1)]
            gather = int(response.get("gather") or 0)
            if gather > 0:
                self.arrived.wait_for(lambda: self.served[key] >= gather, timeout=30)
                response = dict(response, body_hex=str(self.served[key]).encode().hex())
        return response


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn"
    sys_version = ""

    timeout = 30

    def setup(self):
        self.request.settimeout(self.timeout)
        with self.server.log_lock:
            self.server.connections += 1
            self.connection_number = self.server.connections
        self.request.do_handshake()
        super().setup()

    def end_with_reset(self):
        self.close_connection = True
        try:
            # A zero linger time makes the close a reset (no close_notify is sent either).
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass

    def send_body(self, payload, scripted):
        view = memoryview(payload)
        cut = int(scripted.get("cut", -1)) if scripted else -1
        if cut >= 0:
            self.wfile.write(view[:cut])
            self.wfile.flush()
            self.close_connection = True
            return
        chunked = int(scripted.get("chunked", 0)) if scripted else 0
        trickle = scripted.get("trickle") if scripted else None
        piece = chunked or (int(trickle[0]) if trickle else 65536)
        for start in range(0, len(payload), piece):
            part = view[start:start + piece]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(part) + bytes(part) + b"\r\n")
            else:
                self.wfile.write(part)
            if trickle:
                self.wfile.flush()
                time.sleep(float(trickle[1]))
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path
        record = {
            "method": self.command,
            "path": path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_hex": body.hex(),
            "connection": self.connection_number,
        }
        with self.server.log_lock:
            self.server.log.write(json.dumps(record) + "\n")
            self.server.log.flush()

        scripted = self.server.script.next_response(self.command, path.split("?")[0])
        if scripted is None:
            status, headers, payload = default_answer(self.command, path.split("?")[0], list(self.headers.items()))
            size = 0
        else:
            if scripted.get("delay"):
                time.sleep(float(scripted["delay"]))
            if scripted.get("reset"):
                self.end_with_reset()
                return
            if scripted.get("drop"):
                self.close_connection = True
                try:
                    self.connection.shutdown(2)
                except OSError:
                    pass
                return
            status = int(scripted.get("status", 200))
            headers = [tuple(h) for h in scripted.get("headers", [])]
            payload = bytes.fromhex(scripted.get("body_hex", ""))
            size = int(scripted.get("body_size", 0))
        if size > 0:
            unit = payload or b"x"
            payload = (unit * (size // len(unit) + 1))[:size]
        encoding = scripted.get("encoding") if scripted else None
        if encoding == "gzip":
            payload = gzip.compress(payload)
        elif encoding == "deflate":
            payload = zlib.compress(payload)
        close = bool(scripted.get("close")) if scripted else False
        try:
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if encoding:
                self.send_header("Content-Encoding", encoding)
            if scripted and scripted.get("chunked"):
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(payload)))
            if close:
                self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                self.send_body(payload, scripted)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
            return
        if close:
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that goes away mid-answer (a cut body) is expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--time-limit", type=float, default=60.0)
    args = parser.parse_args()

    with open(args.script) as f:
        script = json.load(f)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the thread of each connection, not in the accepting loop.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    server.script = Script(script.get("routes", {}))
    server.log = open(args.log, "a")
    server.log_lock = threading.Lock()
    server.connections = 0

    def end_when_stdin_closes():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        server.shutdown()

    threading.Thread(target=end_when_stdin_closes, daemon=True).start()
    timer = threading.Timer(args.time_limit, server.shutdown)
    timer.daemon = True
    timer.start()
    print(server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.05)
    server.log.close()


if __name__ == "__main__":
    main()
