#!/usr/bin/python3
"""Loopback access-control server for the command access tests.

Prints its port on a line, serves until its standard input closes. With --cert and
--key it speaks TLS.

  POST (any path)     a compressed blob (u32 LE size + zlib) of a "check-ACL" request;
                      answered with a blob of "<check-ACL>TEXT</check-ACL>" where TEXT
                      is "true" for a name starting "grant", "True" for one starting
                      "case", "false" otherwise; a name starting "fail" gets status 500
  GET /count?name=N   how many requests asked for name N, as the body
"""

import http.server
import os
import struct
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ET
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TB.System.IO", "Tests", "Support"))
import TBLoopbackServer  # noqa: E402

lock = threading.Lock()
counts = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tls_context = None

    def setup(self):
        if self.tls_context is not None:
            self.request = self.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def send_all(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        with lock:
            count = counts.get(query.get("name", ""), 0)
        self.send_all(200, str(count).encode())

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length)
        try:
            size = struct.unpack("<I", body[:4])[0]
            text = zlib.decompress(body[4:])
            if len(text) != size:
                raise ValueError("size")
            request = ET.fromstring(text)
        except Exception:
            self.send_all(400, b"bad request")
            return
        name = request.get("name", "")
        if request.tag != "check-ACL" or request.get("privilege") != "execute":
            self.send_all(400, b"not a check")
            return
        with lock:
            counts[name] = counts.get(name, 0) + 1
        if name.startswith("fail"):
            self.send_all(500, b"server error")
            return
        answer = "true" if name.startswith("grant") else "True" if name.startswith("case") else "false"
        reply = ("<check-ACL>%s</check-ACL>" % answer).encode()
        self.send_all(200, struct.pack("<I", len(reply)) + zlib.compress(reply))


def main():
    TBLoopbackServer.serve_with_optional_tls(Handler)


if __name__ == "__main__":
    main()
