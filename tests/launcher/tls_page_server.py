#!/usr/bin/env python3
"""A page over HTTPS on 127.0.0.1 for the sign-in window's tests: serves one small page to every
GET with the given certificate and key, writes its port to a file, and ends by itself.
Usage: tls_page_server.py CERT KEY PORT_FILE SECONDS"""
import http.server
import os
import ssl
import sys
import threading

cert, key, port_file, seconds = sys.argv[1:5]


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<!doctype html><title>stand-in</title><p>signed in</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
threading.Timer(float(seconds), server.shutdown).start()
server.serve_forever()
