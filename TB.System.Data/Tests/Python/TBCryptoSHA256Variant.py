"""Reference for the system's own SHA-256 variant: the standard compression function with
message words read little-endian, padding byte 0x01 and the byte count as a little-endian
32-bit number in the last block's bytes 60..63.

For every file named on the command line prints "<standard hex> <variant hex>". The standard
digest comes from the same code with the standard's rules and must equal hashlib's, which shows
that the shared compression function is right; the script exits with 1 when it does not.
"""
import hashlib
import struct
import sys

K = [
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
]
H0 = [0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19]
MASK = 0xFFFFFFFF


def rotr(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


def compress(h, words):
    w = list(words)
    for i in range(16, 64):
        s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3)
        s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10)
        w.append((w[i - 16] + s0 + w[i - 7] + s1) & MASK)
    a, b, c, d, e, f, g, hh = h
    for i in range(64):
        t1 = (hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i]) & MASK
        t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) & MASK
        a, b, c, d, e, f, g, hh = (t1 + t2) & MASK, a, b, c, (d + t1) & MASK, e, f, g
    return [(x + y) & MASK for x, y in zip(h, [a, b, c, d, e, f, g, hh])]


def digest(data, standard):
    n = len(data)
    if standard:
        tail = b"\x80" + b"\0" * ((55 - n) % 64) + struct.pack(">Q", n * 8)
        order = ">16I"
    else:
        tail = b"\x01" + b"\0" * ((55 - n) % 64) + b"\0" * 4 + struct.pack("<I", n)
        order = "<16I"
    message = data + tail
    h = list(H0)
    for at in range(0, len(message), 64):
        h = compress(h, struct.unpack(order, message[at : at + 64]))
    return "".join("%08x" % x for x in h)


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        standard = digest(data, True)
        if standard != hashlib.sha256(data).hexdigest():
            print("the reference's compression is wrong for " + path, file=sys.stderr)
            sys.exit(1)
        print(standard + " " + digest(data, False))


if __name__ == "__main__":
    main()
