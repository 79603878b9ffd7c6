"""Signs S3 GET requests with botocore, the independent reference for the signer's tests.

Input file: one field per line, each written as "x" followed by the hex of its UTF-8 bytes;
seven fields per request: bucket, host part, object key, access key id, secret key, amz date,
region. Output (stdout): per request, five lines in the same form: URL, canonical request,
string to sign, signature, Authorization header.
"""
import binascii
import sys
from urllib.parse import quote

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def decode(line):
    return binascii.unhexlify(line[1:]).decode("utf-8")


def encode(text):
    return "x" + binascii.hexlify(text.encode("utf-8")).decode("ascii")


def sign(bucket, host_part, key, access_key, secret_key, amz_date, region):
    # botocore's S3 serializer quotes keys this way before it signs the URL's path.
    url = "https://" + bucket + host_part + quote(key, safe="/~")
    request = AWSRequest(method="GET", url=url, headers={})
    # What add_auth does, with a fixed time instead of the clock.
    request.context["timestamp"] = amz_date
    auth = S3SigV4Auth(Credentials(access_key, secret_key), "s3", region)
    auth._modify_request_before_signing(request)
    canonical = auth.canonical_request(request)
    string_to_sign = auth.string_to_sign(request, canonical)
    signature = auth.signature(string_to_sign, request)
    auth._inject_signature_to_request(request, signature)
    return [url, canonical, string_to_sign, signature, request.headers["Authorization"]]


def main():
    with open(sys.argv[1], encoding="ascii") as f:
        fields = [decode(line.strip()) for line in f if line.strip()]
    for i in range(0, len(fields), 7):
        for value in sign(*fields[i : i + 7]):
            print(encode(value))


main()
