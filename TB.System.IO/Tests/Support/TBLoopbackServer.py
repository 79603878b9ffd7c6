"""The contract every loopback test server keeps with TBHttpTestServer.h.

It listens on 127.0.0.1 at a port the system picks, prints that port on a line of
its own, and serves until its standard input closes (so it dies with the test that
started it).
"""

import os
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
