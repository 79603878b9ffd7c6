#!/usr/bin/python3
"""Loopback HTTP/1.1 server of the installer tests: serves the files below --root.

Listens on 127.0.0.1 at a port the system picks, prints that port on a line of its own, and
serves until its standard input closes; with --cert and --key it speaks TLS. GET /<path>
answers the file with its length; a missing file is 404. With ?drop=K the full length is
announced, K bytes are sent and the connection is closed. GET /endless answers without a
length and sends bytes until the client goes away.
"""

import argparse
import http.server
import os
import socket
import sys
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TB.System.IO", "Tests", "Support"))
import TBLoopbackServer  # noqa: E402

root = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tls_context = None

    def setup(self):
        if self.tls_context is not None:
            self.request = self.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def endless(self):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = bytes(range(256)) * 256
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/endless":
            self.endless()
            return
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = urllib.parse.unquote(url.path).lstrip("/").split("/")
        path = os.path.join(root, *parts)
        if ".." in parts or not os.path.isfile(path):
            body = b"no such file"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if "drop" in query:
            self.wfile.write(data[: int(query["drop"])])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(data)


def main():
    global root
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    root = args.root
    if args.cert:
        Handler.tls_context = TBLoopbackServer.tls_context(args.cert, args.key)
    TBLoopbackServer.serve(TBLoopbackServer.Server, Handler)


if __name__ == "__main__":
    main()
