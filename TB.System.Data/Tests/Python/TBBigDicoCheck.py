"""Independent reader of a big dictionary file: walks every index node and chain, recomputes
every slot digest with hashlib and compares it with the stored one.

Usage: TBBigDicoCheck.py <file> <key size> <value size> <key words compared>
Keys order by their first <key words compared> little-endian unsigned 32-bit words. A digest is
stored as the standard SHA-256 with each of its eight 32-bit words byte-reversed.

Prints "entries <n> collisions <c> digests <d>" (d: slot digests checked) and exits with 0 when
every digest matches and the reachable entries equal the header's count, else prints the first
fault and exits with 1.
"""
import hashlib
import struct
import sys


def stored_form(digest):
    return b"".join(digest[i:i + 4][::-1] for i in range(0, 32, 4))


def main():
    path, key_size, value_size, words = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    data = open(path, "rb").read()
    magic, version, fan_out, depth, count, collisions, free_nodes, free_entries, flag = struct.unpack_from(
        "<IIIIIIQQI", data, 0)
    if magic != 0x13561609 or version != 4:
        print("bad header", hex(magic), version)
        return 1
    checked = 0
    reachable = 0

    def chain_digest(first):
        nonlocal reachable
        records = []
        at = first
        while at:
            (next_at,) = struct.unpack_from("<Q", data, at)
            records.append(data[at + 8:at + 8 + key_size + value_size])
            reachable += 1
            at = next_at
        records.sort(key=lambda r: struct.unpack_from("<%dI" % words, r, 0))
        return stored_form(hashlib.sha256(b"".join(records)).digest())

    def node_digest(node):
        return stored_form(hashlib.sha256(b"".join(
            data[node + 40 * s + 8:node + 40 * s + 40] for s in range(fan_out))).digest())

    def check(node, level):
        nonlocal checked
        for s in range(fan_out):
            slot = node + 40 * s
            (child,) = struct.unpack_from("<Q", data, slot)
            stored = data[slot + 8:slot + 40]
            if child == 0:
                expected = bytes(32)
            elif level + 1 < depth:
                if not check(child, level + 1):
                    return False
                expected = node_digest(child)
            else:
                expected = chain_digest(child)
            if flag and stored != expected:
                print("digest mismatch at slot", slot, "level", level)
                return False
            checked += 1
        return True

    if not check(512, 0):
        return 1
    if reachable != count:
        print("reachable entries", reachable, "header count", count)
        return 1
    print("entries", count, "collisions", collisions, "digests", checked if flag else 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
