#!/usr/bin/env python3
"""Writes the five state pictures of the default button look (Resources/Icons/Button*.png).

Each is a 24 x 24 RGBA picture: a rounded frame of 4 pixels at each corner (the style's
nine-slice margins), a lighter upper half and a flat lower half. Run from anywhere; the
pictures are committed, so the build does not run this.
"""
import os
import struct
import sys
import zlib

SIZE = 24
CORNER = 4

# State: (frame colour, frame width, upper fill, lower fill), colours as 0xRRGGBB.
STATES = {
    "N": (0x808080, 1, 0xF4F4F4, 0xE0E0E0),    # normal
    "H": (0x000080, 1, 0xF6F6FC, 0xEAEAF4),    # hovered
    "D": (0xB0B0B0, 1, 0xF0F0F0, 0xE8E8E8),    # disabled
    "Def": (0x000050, 2, 0xF4F4F4, 0xE0E0E0),  # default button
    "P": (0x000080, 2, 0xF6F6FC, 0xEAEAF4),    # default button, hovered
}


def inside_rounded(x, y, inset):
    """Whether the pixel centre lies inside the rounded rectangle shrunk by inset."""
    lo = inset
    hi = SIZE - inset
    r = CORNER - inset
    px, py = x + 0.5, y + 0.5
    if px < lo or py < lo or px > hi or py > hi:
        return False
    cx = min(max(px, lo + r), hi - r)
    cy = min(max(py, lo + r), hi - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def pixel(state, x, y):
    frame, width, upper, lower = STATES[state]
    if not inside_rounded(x, y, 0):
        return (0, 0, 0, 0)
    if not inside_rounded(x, y, width):
        colour = frame
    else:
        colour = upper if y < SIZE // 2 else lower
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 0xFF)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, rgba):
    """An RGBA PNG of rgba(x, y), a tuple of four 0..255 values per pixel."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(rgba(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def write_icons(pictures):
    """Writes {file name: PNG bytes} into Resources/Icons and prints each path."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "Resources", "Icons")
    os.makedirs(folder, exist_ok=True)
    for name, data in pictures.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        print(path)


def main():
    write_icons({"Button" + state + ".png": encode(SIZE, SIZE, lambda x, y, s=state: pixel(s, x, y))
                 for state in STATES})
    return 0


if __name__ == "__main__":
    sys.exit(main())
