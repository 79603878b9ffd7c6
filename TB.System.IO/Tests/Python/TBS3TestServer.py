#!/usr/bin/python3
"""Loopback S3 stand-in for the signed-download tests.

Serves the files below --root as the objects of one bucket over HTTPS. Every request must
carry the bucket's real host name (--host, with or without a port) and a Signature Version 4 that botocore, computing
it afresh from the request as received, agrees with for --access/--secret and --region;
anything else is refused the way S3 refuses it (403 and an XML error). Prints its port on a
line of its own and serves until its standard input closes.
"""

import argparse
import http.server
import os
import re
import socketserver
import sys
import urllib.parse

from botocore.auth import EMPTY_SHA256_HASH, S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

# The source folder stays as checked out.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import TBLoopbackServer  # noqa: E402

AUTHORIZATION = re.compile(
    r"AWS4-HMAC-SHA256 Credential=([^/,]+)/([0-9]{8})/([^/,]+)/s3/aws4_request,"
    r"SignedHeaders=([a-z0-9;-]+),Signature=([0-9a-f]{64})"
)

options = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tls_context = None

    def setup(self):
        self.request = self.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def reply(self, code, body, content_type="application/xml"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def refuse(self, code, error, message):
        body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%s</Code><Message>%s</Message></Error>" % (
            error,
            message,
        )
        self.reply(code, body.encode())

    def expected_signature(self, host, amz_date, signed_headers):
        """botocore's signature of the request as received, with the headers the client signed."""
        headers = {}
        for name in signed_headers:
            if name != "host":
                headers[name] = self.headers.get(name, "")
        request = AWSRequest(method=self.command, url="https://" + host + self.path, headers=headers)
        request.headers["host"] = host
        request.context["timestamp"] = amz_date
        auth = S3SigV4Auth(Credentials(options.access, options.secret), "s3", options.region)
        auth._modify_request_before_signing(request)
        canonical = auth.canonical_request(request)
        return auth.signature(auth.string_to_sign(request, canonical), request)

    def do_GET(self):
        # The host may carry a port; the signature is checked over the header as it came.
        host = self.headers.get("Host", "")
        name, colon, port = host.partition(":")
        if name != options.host or (colon and not port.isdigit()):
            return self.refuse(400, "InvalidHost", "the request names host " + host)
        match = AUTHORIZATION.fullmatch(self.headers.get("Authorization", ""))
        if not match:
            return self.refuse(400, "AuthorizationHeaderMalformed", "unreadable Authorization")
        access, date, region, signed, signature = match.groups()
        amz_date = self.headers.get("X-Amz-Date", "")
        if access != options.access:
            return self.refuse(403, "InvalidAccessKeyId", access)
        if region != options.region or not amz_date.startswith(date):
            return self.refuse(400, "AuthorizationHeaderMalformed", "wrong scope")
        if self.headers.get("X-Amz-Content-Sha256") != EMPTY_SHA256_HASH:
            return self.refuse(400, "XAmzContentSHA256Mismatch", "payload hash")
        if signed != "host;x-amz-content-sha256;x-amz-date":
            return self.refuse(403, "AccessDenied", "signed headers " + signed)
        if signature != self.expected_signature(host, amz_date, signed.split(";")):
            return self.refuse(403, "SignatureDoesNotMatch", "the signature does not match")

        key = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path[1:], errors="strict")
        parts = key.split("/")
        path = os.path.join(options.root, *parts)
        if not key or ".." in parts or not os.path.isfile(path):
            return self.refuse(404, "NoSuchKey", "no object " + key)
        with open(path, "rb") as f:
            self.reply(200, f.read(), "application/octet-stream")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global options
    parser = argparse.ArgumentParser()
    for name in ("--cert", "--key", "--root", "--host", "--region", "--access", "--secret"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    Handler.tls_context = TBLoopbackServer.tls_context(options.cert, options.key)
    TBLoopbackServer.serve(Server, Handler)


if __name__ == "__main__":
    main()
