"""The contract every loopback test server keeps with TBHttpTestServer.h.

It listens on 127.0.0.1 at a port the system picks, prints that port on a line of
its own, and serves until its standard input closes (so it dies with the test that
started it).
"""

import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading


def serve(server_class, handler_class):
    server = server_class(("127.0.0.1", 0), handler_class)
    print(server.server_address[1], flush=True)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """One thread a connection; a client that goes away is no error worth printing."""

    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def serve_with_optional_tls(handler_class):
    """Serves handler_class on Server; with --cert and --key its tls_context speaks TLS."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if args.cert:
        handler_class.tls_context = tls_context(args.cert, args.key)
    serve(Server, handler_class)
