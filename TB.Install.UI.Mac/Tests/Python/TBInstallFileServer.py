#!/usr/bin/python3
"""Loopback HTTP/1.1 server of the installer tests: serves the files below --root.

Listens on 127.0.0.1 at a port the system picks, prints that port on a line of its own, and
serves until its standard input closes; with --cert and --key it speaks TLS. GET /<path>
answers the file with its length; a missing file is 404. With ?drop=K the full length is
announced, K bytes are sent and the connection is closed; with ?nolength=1 no length is announced
and the connection closes after the body; with ?stall=K the full length is announced, K bytes are
sent and then nothing more until the client goes (a minute at most); with ?status=N the file is the body of an answer with
that status (a redirection's goes to /elsewhere). GET /endless answers without a
length and sends bytes until the client goes away.

Faults for the first N requests of one path (--fault, repeatable):
  --fault /path=N:500      the first N requests of /path are answered with that status
  --fault /path=N:drop=K   the first N announce the full length, send K bytes and close
Later requests of the path are served normally. --rate B sends every body at about B bytes a
second (in pieces of a tenth of that), so a download lasts long enough to be watched.
"""

import argparse
import http.server
import os
import socket
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TB.System.IO", "Tests", "Support"))
import TBLoopbackServer  # noqa: E402

root = None
rate = 0
# path -> [remaining count, ("status", code) or ("drop", bytes)]
faults = {}
faults_lock = threading.Lock()


def parse_fault(text):
    path, _, rule = text.partition("=")
    count, _, action = rule.partition(":")
    if not path.startswith("/") or not count.isdigit():
        raise argparse.ArgumentTypeError("bad --fault " + text)
    if action.startswith("drop="):
        return path, [int(count), ("drop", int(action[5:]))]
    if action.isdigit():
        return path, [int(count), ("status", int(action))]
    raise argparse.ArgumentTypeError("bad --fault " + text)


def take_fault(path):
    """The fault this request of path gets, counting it; None once its count is used up."""
    with faults_lock:
        entry = faults.get(path)
        if entry is None or entry[0] <= 0:
            return None
        entry[0] -= 1
        return entry[1]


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

    def send_body(self, data):
        if rate <= 0:
            self.wfile.write(data)
            return
        piece = max(1, rate // 10)
        for start in range(0, len(data), piece):
            self.wfile.write(data[start:start + piece])
            self.wfile.flush()
            time.sleep(piece / rate)

    def drop_after(self, data, count):
        self.send_body(data[:count])
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def stall_after(self, data, count, seconds=60):
        self.wfile.write(data[:count])
        self.wfile.flush()
        self.close_connection = True
        self.connection.settimeout(1.0)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                if not self.connection.recv(1):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/endless":
            self.endless()
            return
        query = dict(urllib.parse.parse_qsl(url.query))
        fault = take_fault(url.path)
        if fault is not None and fault[0] == "status":
            body = b"fault"
            self.send_response(fault[1])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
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
        if "status" in query:
            self.send_response(int(query["status"]))
            self.send_header("Location", "/elsewhere")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        self.send_response(200)
        if "nolength" in query:
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.send_body(data)
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if fault is not None:
            self.drop_after(data, fault[1])
            return
        if "drop" in query:
            self.drop_after(data, int(query["drop"]))
            return
        if "stall" in query:
            self.stall_after(data, int(query["stall"]))
            return
        self.send_body(data)


def main():
    global root, rate
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--fault", action="append", type=parse_fault, default=[])
    parser.add_argument("--rate", type=int, default=0)
    args = parser.parse_args()
    root = args.root
    rate = args.rate
    faults.update(dict(args.fault))
    if args.cert:
        Handler.tls_context = TBLoopbackServer.tls_context(args.cert, args.key)
    TBLoopbackServer.serve(TBLoopbackServer.Server, Handler)


if __name__ == "__main__":
    main()
