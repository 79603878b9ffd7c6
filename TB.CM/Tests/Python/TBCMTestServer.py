#!/usr/bin/python3
"""The repository server of the repository client's tests, written from the protocol's tables.

It keeps the contract of TBLoopbackServer.py (127.0.0.1 only, the port on a line of its own,
serving until its standard input closes) and adds --port (a restart on the same port),
--data-dir (items and workspaces on disk, so that a restarted server still has them) and
--log-bodies (every request body in the log, not only the binary requests').

Protocol (all integers 32-bit little-endian; a string is a u16 count of UTF-16 units, or 0xFFFF
and a u32 count, then the units; a document is an int32 flag and 16 key bytes; an iteration 16
key bytes and 32 digest bytes; a digest's bytes are its eight words, each little-endian):
  POST /ConfGet     magic 0x16022009, version 1, workspace, count 1, document, 32 zero bytes
                    -> magic, version 1, count, count x (document, iteration, u32 n, n x 2 strings)
  POST /ConfSet     magic 0x16022009, version 1, workspace, count, count x (document, iteration)
  POST /ConfHash    magic 0x17072009, version 1, workspace, count, count x document
                    -> magic, version 1, count, count x (document, int32, packet digest)
  GET  /Download/<folder>/<item>   -> u32 size, then one zlib stream
  GET  /Hash/<folder>/<item>       -> the 32 bytes of the item's variant digest
  GET  /<digest text>              -> as /Download/Iterations/<digest text>: the content-delivery
                                      address, for an instance started with --cert and --key
  POST /Upload/<folder>/<item>/<session key>   body u32 size, then one zlib stream
  GET  /Rendering/Thumbnail/<base64 parameters>/<name>/<digest text>  -> PNG bytes
  GET  /Rendering/Build/<builder>/<iteration text>  -> the item "Build/<builder>_<iteration text>"
                                   as seeded, or an empty answer (no derived form)
  POST /UploadCommandLog           compressed XML -> compressed XML
The answer to /ConfGet for a document is its packet: the document itself when the workspace
holds it (else nothing); a packet's digest is the variant digest of each member's document
bytes followed by the digest bytes of its current iteration (zeros when it has none).

Strict mode records a violation for: a malformed body (also answered 400), an upload under a
name that is no item ("Iterations/" and 64 lower-case hex digits, optionally ".xml", or
"IterationGraphs/" and a key text + ".xml": never a temporary file), an uploaded
"Iterations/<d>" that is not a complete blob of its declared size with variant digest d, a
/ConfSet naming content the server does not hold, an uploaded graph that does not parse, has a
cycle or drops an arc the server had. Uploaded graphs are merged with the stored one by union.

Control (POST /_ctl/<name>, body as given):
  reset             forget items, workspaces, log, violations and faults
  log / clearlog    the requests served ("METHOD path" lines, the binary requests followed by
                    a blank and their body in hex), control calls left out
  violations        the recorded violations, one a line (empty when none)
  item              body: folder/item -> its bytes, or "(missing)"
  seed              body: folder/item, a line break, the bytes -> stored as uploaded
  setws             body: workspace, line break, hex document (40), hex iteration (96) -> set
  fault             body: method, pattern (a regular expression on the path), n (the nth
                    matching request from now, 0 = every one), action; one a line. Actions:
                    status=C (500/502 with an error list), html=C (C with an HTML page),
                    delay=MS, hang, drop (close without an answer), dropin=K (K bytes
                    of the request body read, then closed), dropafter=K (K answer
                    bytes, then close), cut (half the answer under its full length), badmagic,
                    version2, hugecount, negcount, longstring, zflip, bomb, wrong,
                    shorthash, wronghash
  faults            clears the fault rules
"""

import argparse
import binascii
import http.server
import json
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import xml.etree.ElementTree as ET
import zlib

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "TB.System.Data", "Tests", "Python"))
import TBCryptoSHA256Variant  # noqa: E402

LOOKUP_MAGIC = 0x16022009
PACKET_MAGIC = 0x17072009
DOC_BYTES = 20
ITER_BYTES = 48
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                    "0000000d4944415478da63f8ffff3f0005fe02fea7d6a4b20000000049454e44ae426082")

lock = threading.RLock()
state = {"log": [], "violations": [], "faults": []}
data_dir = None
log_bodies = False


class Malformed(Exception):
    pass


def variant_hex(data):
    return TBCryptoSHA256Variant.digest(data, False)


def variant_bytes(data):
    words = [int(variant_hex(data)[i:i + 8], 16) for i in range(0, 64, 8)]
    return struct.pack("<8I", *words)


def digest_text_of(iteration):
    words = struct.unpack("<8I", iteration[16:48])
    return "".join("%08x" % w for w in words)


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise Malformed("short body")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def string(self):
        n = struct.unpack("<H", self.take(2))[0]
        if n == 0xFFFF:
            n = self.u32()
        return self.take(2 * n).decode("utf-16-le")

    def end(self):
        if self.at != len(self.data):
            raise Malformed("trailing bytes")


def pack_string(text):
    units = text.encode("utf-16-le")
    n = len(units) // 2
    if n >= 0xFFFF:
        return struct.pack("<HI", 0xFFFF, n) + units
    return struct.pack("<H", n) + units


def blob(content):
    return struct.pack("<I", len(content)) + zlib.compress(content)


def unblob(body):
    if len(body) < 4:
        raise Malformed("blob without size")
    size = struct.unpack("<I", body[:4])[0]
    inflater = zlib.decompressobj()
    content = inflater.decompress(body[4:], size + 1)
    if not inflater.eof or len(content) != size or inflater.unused_data:
        raise Malformed("blob is not a complete zlib stream of its declared size")
    return content


# ---- storage (on disk, so that a restart keeps it) ----

def item_path(name):
    folder, _, item = name.partition("/")
    if not folder or not item or "/" in item or item.startswith(".") or folder.startswith("."):
        raise Malformed("bad item name " + name)
    return os.path.join(data_dir, "items", folder, item)


def read_item(name):
    try:
        with open(item_path(name), "rb") as f:
            return f.read()
    except (OSError, Malformed):
        return None


def write_item(name, content):
    path = item_path(name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(content)
    os.replace(path + ".tmp", path)


def ws_path(name):
    return os.path.join(data_dir, "workspaces", binascii.hexlify(name.encode("utf-8")).decode() + ".json")


def read_ws(name):
    try:
        with open(ws_path(name)) as f:
            return {k: bytes.fromhex(v) for k, v in json.load(f).items()}
    except OSError:
        return {}


def write_ws(name, table):
    path = ws_path(name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump({k: v.hex() for k, v in table.items()}, f)
    os.replace(path + ".tmp", path)


def violation(text):
    with lock:
        state["violations"].append(text)


# ---- graphs ----

def parse_graph(content):
    root = ET.fromstring(content.decode("utf-8"))
    if root.tag != "IterationGraph":
        raise ValueError("not a graph")
    nodes = {}
    for element in root:
        if element.tag != "Iteration":
            raise ValueError("unexpected element")
        node = nodes.setdefault(element.get("ID"), set())
        for child in element:
            nodes[element.get("ID")].add(child.get("ID"))
            nodes.setdefault(child.get("ID"), set())
    return nodes


def has_cycle(nodes):
    state_of = {}
    for start in nodes:
        if state_of.get(start):
            continue
        stack = [(start, iter(sorted(nodes[start])))]
        state_of[start] = 1
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                state_of[node] = 2
                stack.pop()
            elif state_of.get(child) == 1:
                return True
            elif not state_of.get(child):
                state_of[child] = 1
                stack.append((child, iter(sorted(nodes.get(child, ())))))
    return False


def graph_xml(nodes):
    def order(text):
        return (text[-64:], text)
    lines = ["<IterationGraph>"]
    for node in sorted(nodes, key=order):
        children = sorted(nodes[node])
        if children:
            lines.append('  <Iteration ID="%s">' % node)
            lines.extend('    <Child ID="%s"/>' % c for c in children)
            lines.append("  </Iteration>")
        else:
            lines.append('  <Iteration ID="%s"/>' % node)
    lines.append("</IterationGraph>")
    return "\n".join(lines).encode("utf-8")


# ---- the protocol ----

def packet_digest(table, members):
    data = b""
    for member in sorted(members, key=lambda m: m[4:]):
        iteration = table.get(member.hex())
        data += member + (iteration[16:48] if iteration else b"\0" * 32)
    return variant_bytes(data)


def members_of(table, document):
    return [document] if document.hex() in table else []


def conf_get(body, fault):
    r = Reader(body)
    if r.u32() != LOOKUP_MAGIC or r.u32() != 1:
        raise Malformed("lookup header")
    workspace = r.string()
    if r.i32() != 1:
        raise Malformed("lookup count")
    document = r.take(DOC_BYTES)
    if r.take(32) != b"\0" * 32:
        raise Malformed("lookup digest")
    r.end()
    with lock:
        table = read_ws(workspace)
    entries = []
    for member in members_of(table, document):
        access = pack_string("user") + pack_string("rw")
        if fault == "longstring":
            access = b"\xff\xff" + struct.pack("<I", 0x7FFFFFFF) + b"ab"
        entries.append(member + table[member.hex()] + struct.pack("<I", 1) + access)
    return header(LOOKUP_MAGIC, len(entries), fault) + b"".join(entries)


def header(magic, count, fault):
    if fault == "badmagic":
        magic ^= 0x01010101
    version = 2 if fault == "version2" else 1
    if fault == "hugecount":
        count = 0x7FFFFFFF
    if fault == "negcount":
        count = -1
    return struct.pack("<IIi", magic, version, count)


def conf_set(body):
    r = Reader(body)
    if r.u32() != LOOKUP_MAGIC or r.u32() != 1:
        raise Malformed("change header")
    workspace = r.string()
    count = r.i32()
    if count < 0:
        raise Malformed("change count")
    pairs = []
    for _ in range(count):
        pairs.append((r.take(DOC_BYTES), r.take(ITER_BYTES)))
    r.end()
    with lock:
        for document, iteration in pairs:
            digest = digest_text_of(iteration)
            if digest != "0" * 64 and read_item("Iterations/" + digest) is None:
                violation("ConfSet names content the server does not hold: " + digest)
        table = read_ws(workspace)
        for document, iteration in pairs:
            table[document.hex()] = iteration
        write_ws(workspace, table)
    return b""


def conf_hash(body, fault):
    r = Reader(body)
    if r.u32() != PACKET_MAGIC or r.u32() != 1:
        raise Malformed("packet header")
    workspace = r.string()
    count = r.i32()
    if count < 0:
        raise Malformed("packet count")
    documents = [r.take(DOC_BYTES) for _ in range(count)]
    r.end()
    with lock:
        table = read_ws(workspace)
    entries = b"".join(d + struct.pack("<i", 0) + packet_digest(table, members_of(table, d)) for d in documents)
    return header(PACKET_MAGIC, len(documents), fault) + entries


ITEM_NAME = re.compile(r"Iterations/[0-9a-f]{64}(\.xml)?|IterationGraphs/[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\.xml")


def upload(name, body):
    if not ITEM_NAME.fullmatch(name):
        # A temporary file of an interrupted write, or anything else that is no item.
        raise Malformed("%s is not an item name" % name)
    try:
        content = unblob(body)
    except (Malformed, zlib.error) as e:
        violation("upload of %s: %s" % (name, e))
        raise Malformed(str(e))
    folder, _, item = name.partition("/")
    if folder == "Iterations" and re.fullmatch("[0-9a-f]{64}", item):
        if variant_hex(content) != item:
            violation("upload of %s: its digest is %s" % (name, variant_hex(content)))
            raise Malformed("digest")
    if folder == "IterationGraphs":
        with lock:
            try:
                nodes = parse_graph(content)
            except (ValueError, ET.ParseError) as e:
                violation("upload of %s: the graph does not parse: %s" % (name, e))
                raise Malformed("graph")
            if has_cycle(nodes):
                violation("upload of %s: the graph has a cycle" % name)
            stored = read_item(name)
            if stored is not None:
                old = parse_graph(stored)
                for parent, children in old.items():
                    for child in children:
                        if child not in nodes.get(parent, ()):
                            violation("upload of %s drops the arc %s -> %s" % (name, parent, child))
                    nodes.setdefault(parent, set()).update(children)
            write_item(name, graph_xml(nodes))
        return
    with lock:
        write_item(name, content)


def apply_content_fault(content, fault):
    if fault == "wrong":
        return blob(content + b"~wrong")
    if fault == "bomb":
        return struct.pack("<I", len(content)) + zlib.compress(content + b"\0" * (64 << 20))
    data = blob(content)
    if fault == "zflip" and len(data) > 6:
        data = data[:6] + bytes([data[6] ^ 0x10]) + data[7:]
    return data


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body of an answer go in two writes: without this, the body of every
    # answer on a kept-alive connection waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True
    tls_context = None

    def setup(self):
        if self.tls_context:
            self.request = self.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def answer(self, status, data, content_type="application/octet-stream", fault=None):
        if fault == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if fault == "cut":
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if fault and fault.startswith("dropafter="):
            self.wfile.write(data[:int(fault.split("=", 1)[1])])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(data)

    def error_list(self, status):
        text = ('<TBError><Error Source="Server" Line="1" ID="Server.Injected"><Arg>%d</Arg></Error>'
                '</TBError>' % status)
        self.answer(status, text.encode(), "text/xml")

    def take_fault(self, method, path):
        with lock:
            for rule in state["faults"]:
                if rule["method"] not in (method, "*") or not re.search(rule["pattern"], path):
                    continue
                rule["hits"] += 1
                if rule["nth"] == 0 or rule["hits"] == rule["nth"]:
                    return rule["action"]
        return None

    def do_GET(self):
        self.handle_request("GET")

    def do_POST(self):
        self.handle_request("POST")

    def handle_request(self, method):
        path = self.path.split("?", 1)[0]
        if path.startswith("/_ctl/"):
            return self.control(path[6:], self.body())
        fault = self.take_fault(method, path)
        if fault and fault.startswith("dropin="):
            # A connection lost in the middle of the request: K body bytes read, no answer.
            self.rfile.read(min(int(fault.split("=", 1)[1]), int(self.headers.get("Content-Length") or 0)))
            with lock:
                state["log"].append("%s %s" % (method, path))
            return self.answer(0, b"", fault="drop")
        body = self.body() if method == "POST" else b""
        with lock:
            # The binary requests with their bodies, so that tests can check them byte by byte.
            logged = path in ("/ConfGet", "/ConfSet", "/ConfHash") or (log_bodies and body)
            shown = " " + body.hex() if logged else ""
            state["log"].append("%s %s%s" % (method, path, shown))
        if fault:
            if fault.startswith("delay="):
                time.sleep(int(fault.split("=", 1)[1]) / 1000.0)
                fault = None
            elif fault == "hang":
                time.sleep(120)
                return self.answer(200, b"")
            elif fault.startswith("status="):
                return self.error_list(int(fault.split("=", 1)[1]))
            elif fault.startswith("html="):
                page = b"<html><body><h1>Internal Server Error</h1></body></html>"
                return self.answer(int(fault.split("=", 1)[1]), page, "text/html")
            elif fault == "drop":
                return self.answer(0, b"", fault=fault)
        try:
            self.route(method, path, body, fault)
        except Malformed as e:
            violation("malformed %s %s: %s" % (method, path, e))
            self.answer(400, str(e).encode(), "text/plain")

    def route(self, method, path, body, fault):
        transport = fault if fault in ("cut",) or (fault or "").startswith("dropafter=") else None
        if method == "POST" and path == "/ConfGet":
            return self.answer(200, conf_get(body, fault), fault=transport)
        if method == "POST" and path == "/ConfSet":
            return self.answer(200, conf_set(body), fault=transport)
        if method == "POST" and path == "/ConfHash":
            return self.answer(200, conf_hash(body, fault), fault=transport)
        if method == "GET" and path.startswith("/Download/"):
            content = read_item(path[len("/Download/"):])
            if content is None:
                return self.answer(404, b"not found", "text/plain")
            return self.answer(200, apply_content_fault(content, fault), fault=transport)
        if method == "GET" and re.fullmatch("/[0-9a-f]{64}", path):
            content = read_item("Iterations" + path)
            if content is None:
                return self.answer(404, b"not found", "text/plain")
            return self.answer(200, apply_content_fault(content, fault), fault=transport)
        if method == "GET" and path.startswith("/Hash/"):
            content = read_item(path[len("/Hash/"):])
            if content is None:
                return self.answer(404, b"not found", "text/plain")
            digest = variant_bytes(content)
            if fault == "shorthash":
                digest = digest[:16]
            if fault == "wronghash":
                digest = bytes(32)
            return self.answer(200, digest, fault=transport)
        if method == "POST" and path.startswith("/Upload/"):
            parts = path[len("/Upload/"):].split("/")
            if len(parts) != 3 or not re.fullmatch("[0-9a-f-]{36}", parts[2]):
                raise Malformed("upload path")
            upload(parts[0] + "/" + parts[1], body)
            return self.answer(200, b"", fault=transport)
        if method == "GET" and path.startswith("/Rendering/Build/"):
            parts = path[len("/Rendering/Build/"):].split("/")
            if len(parts) != 2 or not re.fullmatch("[A-Za-z0-9]+", parts[0]) or not re.fullmatch(
                    "([0-9a-f-]{36}_)?[0-9a-f]{64}", parts[1]):
                raise Malformed("build path")
            content = read_item("Build/" + parts[0] + "_" + parts[1])
            return self.answer(200, b"" if content is None else content, fault=transport)
        if method == "GET" and path.startswith("/Rendering/Thumbnail/"):
            return self.answer(200, PNG, "image/png", fault=transport)
        if method == "POST" and path == "/UploadCommandLog":
            try:
                ET.fromstring(unblob(body).decode("utf-8"))
            except (ET.ParseError, zlib.error, UnicodeDecodeError) as e:
                raise Malformed("command log: %s" % e)
            with lock:
                write_item("LogEvents/" + str(time.time_ns()), unblob(body))
            reply = b"<?xml version='1.0' encoding='UTF-8'?><Reply/>"
            return self.answer(200, blob(reply), fault=transport)
        self.answer(404, b"not found", "text/plain")

    def control(self, name, body):
        text = body.decode("utf-8", "surrogateescape")
        out = b""
        with lock:
            if name == "reset":
                for sub in ("items", "workspaces"):
                    folder = os.path.join(data_dir, sub)
                    for base, dirs, files in os.walk(folder, topdown=False):
                        for f in files:
                            os.remove(os.path.join(base, f))
                state["log"].clear()
                state["violations"].clear()
                state["faults"].clear()
            elif name == "log":
                out = "".join(line + "\n" for line in state["log"]).encode()
            elif name == "clearlog":
                state["log"].clear()
            elif name == "violations":
                out = "".join(line + "\n" for line in state["violations"]).encode()
            elif name == "item":
                content = read_item(text)
                out = b"(missing)" if content is None else content
            elif name == "seed":
                item, _, content = body.partition(b"\n")
                write_item(item.decode(), content)
            elif name == "setws":
                workspace, document, iteration = text.split("\n")
                table = read_ws(workspace)
                table[document] = bytes.fromhex(iteration)
                write_ws(workspace, table)
            elif name == "fault":
                method, pattern, nth, action = text.split("\n")
                state["faults"].append({"method": method, "pattern": pattern, "nth": int(nth),
                                        "action": action, "hits": 0})
            elif name == "faults":
                state["faults"].clear()
            else:
                return self.answer(404, b"unknown control", "text/plain")
        self.answer(200, out)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    global data_dir, log_bodies
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    # Every request body in the log, so that a benchmark can replay the requests exactly.
    parser.add_argument("--log-bodies", action="store_true")
    args = parser.parse_args()
    data_dir = args.data_dir
    log_bodies = args.log_bodies
    if args.cert:
        Handler.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        Handler.tls_context.load_cert_chain(args.cert, args.key)
    os.makedirs(data_dir, exist_ok=True)
    server = None
    for _ in range(100):
        try:
            server = Server(("127.0.0.1", args.port), Handler)
            break
        except OSError:
            # A restart on the same port: the old process may still hold it for a moment.
            time.sleep(0.05)
    if server is None:
        sys.exit(1)
    print(server.server_address[1], flush=True)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
