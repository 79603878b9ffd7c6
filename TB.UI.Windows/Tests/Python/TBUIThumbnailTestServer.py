#!/usr/bin/python3
"""Loopback HTTP/1.1 server of the thumbnail tests: serves the files below --root.

Listens on 127.0.0.1 at a port the system picks, prints that port on a line of its own, and
serves until its standard input closes. GET /plain/<name> answers the file with its length;
GET /chunked/<name> answers it chunked, without a length. A missing file is 404.
"""

import argparse
import http.server
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TB.System.IO", "Tests", "Support"))
import TBLoopbackServer  # noqa: E402

root = None
CHUNK = 1000


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = self.path.split("?")[0].split("/")
        if len(parts) != 3 or parts[1] not in ("plain", "chunked") or parts[2] in ("", ".", ".."):
            self.answer_missing()
            return
        try:
            with open(os.path.join(root, parts[2]), "rb") as f:
                body = f.read()
        except OSError:
            self.answer_missing()
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if parts[1] == "plain":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(0, len(body), CHUNK):
            piece = body[i:i + CHUNK]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def answer_missing(self):
        body = b"missing"
        self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    global root
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = args.root
    TBLoopbackServer.serve(TBLoopbackServer.Server, Handler)


if __name__ == "__main__":
    main()
