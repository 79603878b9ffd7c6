#!/usr/bin/python3
"""Loopback HTTP/1.1 server for the HTTP tests.

Listens on 127.0.0.1 at a port the system picks, prints that port on a line of
its own, and serves until its standard input closes (so it dies with the test
that started it). With --cert and --key it speaks TLS.

Paths (query parameters in brackets):
  /bytes?n=N          N pattern bytes (byte i is (i * 31 + 7) % 251) with Content-Length
        [chunked=1]   chunked instead, no Content-Length
        [close=1]     no Content-Length; the body ends when the connection closes
        [drop=K]      announce N, send K bytes, close the connection
        [stall=K]     announce N, send K bytes, then send nothing more
        [lm=TEXT]     a Last-Modified field
        [cl=TEXT]     this Content-Length text instead of N (nothing else sent; the connection closes)
        [cl2=TEXT]    with cl: a second Content-Length field with this text
        [trickle=B]   announce N, then send B bytes a second (a tenth of them every 100 ms)
        [gate=G&at=M] after M bytes, wait until /open?key=G was asked for, then send the rest
  /status?code=C[&body=TEXT][&type=T][&challenge=1]   status C with the body text
  /redirect?code=C[&loc=URL]  status C with that Location (none without loc), and a body
  /chain/N            302 to ../chain/N-1 (relative) down to /chain/0, which says "end"
        [ms=M]        each hop waits M ms before it answers
  /large?code=C&n=N[&chunked=1]  status C with an N-byte XML body (an error list padded
                      with blanks), with its Content-Length or chunked
  /auth?user=U&pass=P 200 "welcome" for exactly "Basic " + base64(U:P), else 401 with a challenge
  /echo[/...]         the request line, the fields as received and the body, as the body
  /flaky?fail=N&key=K the first N requests for key K get the connection closed with no answer
  /stallhead?ms=M     waits M ms before answering 200 "late"
  /stallhead?gate=G   waits until /open?key=G was asked for, then answers 200 "late"
  /open?key=G         opens gate G
  /conn               the client's port: the same port twice means a reused connection
  /count              the number of requests this server has received so far
  /service            a compressed blob (u32 LE size + zlib) of XML text, answered with
                      a blob of "<Reply>" + that text without its declaration + "</Reply>"
"""

import base64
import http.server
import select
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib

# The source folder stays as checked out.
sys.dont_write_bytecode = True
import TBLoopbackServer  # noqa: E402  (beside this script)

STALL_SECONDS = 120
GATE_SECONDS = 60

lock = threading.Lock()
flaky_counts = {}
request_count = 0
gates = {}


def gate(key):
    with lock:
        return gates.setdefault(key, threading.Event())


PERIOD = bytes((i * 31 + 7) % 251 for i in range(251))


def pattern(start, count):
    first = start % 251
    repeated = PERIOD[first:] + PERIOD * (count // 251 + 1)
    return repeated[:count]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tls_context = None

    def setup(self):
        if self.tls_context is not None:
            self.request = self.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def send_all(self, code, body, fields=()):
        self.send_response(code)
        for name, value in fields:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def dispatch(self):
        global request_count
        with lock:
            request_count += 1
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        body = self.read_body()
        if path == "/bytes":
            self.bytes(query)
        elif path == "/status":
            fields = [("Content-Type", query.get("type", "text/plain"))]
            if query.get("challenge"):
                fields.append(("WWW-Authenticate", 'Basic realm="test"'))
            self.send_all(int(query["code"]), query.get("body", "").encode(), fields)
        elif path == "/redirect":
            fields = [("Location", query["loc"])] if "loc" in query else []
            self.send_all(int(query.get("code", "302")), b"moved", fields)
        elif path.startswith("/chain/"):
            n = int(path[len("/chain/"):])
            wait = int(query.get("ms", "0"))
            time.sleep(wait / 1000.0)
            if n > 0:
                suffix = "?ms=%d" % wait if wait else ""
                self.send_all(302, b"", [("Location", "../chain/%d%s" % (n - 1, suffix))])
            else:
                self.send_all(200, b"end")
        elif path == "/large":
            self.large(int(query.get("code", "500")), int(query["n"]), query.get("chunked"))
        elif path == "/auth":
            expected = "Basic " + base64.b64encode(
                (query.get("user", "") + ":" + query.get("pass", "")).encode()).decode()
            if self.headers.get("Authorization") == expected:
                self.send_all(200, b"welcome")
            else:
                self.send_all(401, b"who", [("WWW-Authenticate", 'Basic realm="test"')])
        elif path == "/echo" or path.startswith("/echo/"):
            text = self.requestline + "\r\n" + "".join(
                "%s: %s\r\n" % (k, v) for k, v in self.headers.items()) + "\r\n"
            self.send_all(200, text.encode() + body)
        elif path == "/flaky":
            key = query.get("key", "")
            with lock:
                seen = flaky_counts.get(key, 0)
                flaky_counts[key] = seen + 1
            if seen < int(query.get("fail", "0")):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.send_all(200, ("ok after %d" % seen).encode())
        elif path == "/stallhead":
            if "gate" in query:
                gate(query["gate"]).wait(GATE_SECONDS)
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            self.send_all(200, b"late")
        elif path == "/open":
            gate(query["key"]).set()
            self.send_all(200, b"open")
        elif path == "/conn":
            self.send_all(200, str(self.client_address[1]).encode())
        elif path == "/count":
            with lock:
                n = request_count
            self.send_all(200, str(n).encode())
        elif path == "/service":
            size = struct.unpack("<I", body[:4])[0]
            text = zlib.decompress(body[4:])
            if len(text) != size:
                self.send_all(400, b"size")
                return
            if text.startswith(b"<?xml"):
                text = text[text.index(b"?>") + 2:]
            reply = b"<Reply>" + text + b"</Reply>"
            self.send_all(200, struct.pack("<I", len(reply)) + zlib.compress(reply))
        else:
            self.send_all(404, b"no such path")

    def bytes(self, query):
        n = int(query.get("n", "0"))
        self.send_response(200)
        if "lm" in query:
            self.send_header("Last-Modified", query["lm"])
        if "cl" in query:
            self.send_header("Content-Length", query["cl"])
            if "cl2" in query:
                self.send_header("Content-Length", query["cl2"])
            self.end_headers()
            self.close_connection = True
            return
        if query.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            sent = 0
            while sent < n:
                step = min(1000, n - sent)
                self.wfile.write(b"%x\r\n" % step + pattern(sent, step) + b"\r\n")
                sent += step
            self.wfile.write(b"0\r\n\r\n")
            return
        if query.get("close"):
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(pattern(0, n))
            self.close_connection = True
            return
        self.send_header("Content-Length", str(n))
        self.end_headers()
        if "drop" in query:
            self.wfile.write(pattern(0, min(n, int(query["drop"]))))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "stall" in query:
            self.wfile.write(pattern(0, min(n, int(query["stall"]))))
            self.wfile.flush()
            self.close_connection = True
            end = time.monotonic() + STALL_SECONDS
            # Until the client gives up (its side closes) or the test is long gone.
            while time.monotonic() < end:
                ready, _, _ = select.select([self.connection], [], [], 0.2)
                if ready and not self.connection.recv(4096):
                    break
            return
        if "trickle" in query:
            step = max(1, int(query["trickle"]) // 10)
            sent = 0
            end = time.monotonic() + STALL_SECONDS
            try:
                while sent < n and time.monotonic() < end:
                    count = min(step, n - sent)
                    self.wfile.write(pattern(sent, count))
                    self.wfile.flush()
                    sent += count
                    time.sleep(0.1)
            except OSError:
                pass  # the client gave up
            self.close_connection = True
            return
        if "gate" in query:
            at = min(n, int(query.get("at", "0")))
            self.wfile.write(pattern(0, at))
            self.wfile.flush()
            gate(query["gate"]).wait(GATE_SECONDS)
            self.wfile.write(pattern(at, n - at))
            return
        self.wfile.write(pattern(0, n))

    def large(self, code, n, chunked):
        head = b'<TBError><Error Source="Server" Line="1" ID="Large"/>'
        tail = b"</TBError>"
        body = head + b" " * max(0, n - len(head) - len(tail)) + tail
        self.send_response(code)
        self.send_header("Content-Type", "text/xml")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for at in range(0, len(body), 4096):
                    piece = body[at:at + 4096]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                pass  # the client stopped reading
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass


def main():
    TBLoopbackServer.serve_with_optional_tls(Handler)


if __name__ == "__main__":
    main()
