#!/usr/bin/env python3
"""Fetches one package of the npm registry without npm and unpacks it.

    TBNpmFetch.py NAME VERSION FOLDER

Reads the version's record from the registry, downloads its tarball from the address given
there and checks it against the record's sha512 integrity (and its sha1 shasum) before
anything is written: a cut or altered download fails instead of being unpacked. The tarball
is kept in FOLDER as npm pack names it (NAME-VERSION.tgz) and unpacked there with tar, so
that its files land in FOLDER/package as before. Network failures (a body cut short among them)
and answers that are no JSON are tried again a few times; the last one ends the fetch with one
line that names it.
"""

import base64
import hashlib
import http.client
import json
import os
import subprocess
import sys
import time
import urllib.parse
import urllib.request

REGISTRY = "https://registry.npmjs.org/"
ATTEMPTS = 4
TIMEOUT_SECONDS = 60


def failure(error):
    """What went wrong, in words."""
    if isinstance(error, http.client.IncompleteRead):
        got = len(error.partial)
        if error.expected is None:
            # A chunked body: the whole chunks, and what came of the one cut short.
            cause = error.__cause__
            got += len(cause.partial) if isinstance(cause, http.client.IncompleteRead) else 0
            return f"the answer was cut short after {got} bytes"
        return f"the answer was cut short: {got} of {got + error.expected} bytes"
    if isinstance(error, json.JSONDecodeError):
        return f"the answer is no JSON ({error})"
    return str(error) or type(error).__name__


def fetch(url, read=lambda body: body):
    """read(the body at url); tries again after a network failure or an answer that read refuses
    (ValueError), with growing pauses, and ends with one line naming the last failure."""
    for attempt in range(1, ATTEMPTS + 1):
        try:
            with urllib.request.urlopen(url, timeout=TIMEOUT_SECONDS) as answer:
                return read(answer.read())
        # URLError, timeouts and resets are all OSErrors; a body cut short is an HTTPException.
        except (OSError, http.client.HTTPException, ValueError) as error:
            if attempt == ATTEMPTS:
                raise SystemExit(f"TBNpmFetch: {url}: {failure(error)} ({ATTEMPTS} attempts)")
            print(f"   {url}: {failure(error)}; trying again", flush=True)
            time.sleep(2 * attempt)
    raise AssertionError("unreachable")


def json_object(body):
    """The JSON object of an answer; ValueError for any other answer."""
    record = json.loads(body)
    if not isinstance(record, dict):
        raise ValueError(f"the answer is no JSON object: {body[:40]!r}")
    return record


def check(data, dist):
    """Raises SystemExit unless data matches the registry's sha512 integrity and sha1 shasum."""
    integrity = dist.get("integrity", "")
    integrity = integrity if isinstance(integrity, str) else ""
    digests = [entry.split("-", 1)[1] for entry in integrity.split() if entry.startswith("sha512-")]
    if not digests:
        raise SystemExit("TBNpmFetch: the registry gives no sha512 integrity")
    actual = base64.b64encode(hashlib.sha512(data).digest()).decode()
    if actual not in digests:
        raise SystemExit(f"TBNpmFetch: sha512 {actual} is not the registry's {integrity}")
    shasum = dist.get("shasum")
    if shasum and hashlib.sha1(data).hexdigest() != shasum:
        raise SystemExit(f"TBNpmFetch: sha1 differs from the registry's {shasum}")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    name, version, folder = sys.argv[1:]
    record = fetch(REGISTRY + urllib.parse.quote(name, safe="@") + "/" + version, json_object)
    dist = record.get("dist")
    dist = dist if isinstance(dist, dict) else {}
    tarball = dist.get("tarball", "")
    if not isinstance(tarball, str) or not tarball.startswith("https://"):
        raise SystemExit(f"TBNpmFetch: no https tarball for {name}@{version}: {tarball!r}")
    data = fetch(tarball)
    check(data, dist)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{name.split('/')[-1]}-{version}.tgz")
    with open(path + ".part", "wb") as out:
        out.write(data)
    os.replace(path + ".part", path)
    subprocess.run(["tar", "xzf", os.path.basename(path)], cwd=folder, check=True)


if __name__ == "__main__":
    main()
