#!/usr/bin/env python3
"""Writes the skinned edits' backgrounds (Resources/Icons/BMEdit_*.png).

BMEdit_Background.png (259 x 31): a white field in a light grey frame with corners of 3 pixels,
the width of its nine-slice border. BMEdit_RoundedBackground.png (74 x 26): a light grey field
with corners of 6 pixels. Run from anywhere; the pictures are committed.
"""
import os
import struct
import zlib

# name: (width, height, corner radius, frame colour, fill colour), colours as 0xAARRGGBB.
IMAGES = {
    "BMEdit_Background.png": (259, 31, 3, 0xFFC8CCD2, 0xFFFDFDFD),
    "BMEdit_RoundedBackground.png": (74, 26, 6, 0xFFC8CCD2, 0xFFEEF0F3),
}


def coverage(x, y, w, h, r, inset):
    """How much of the pixel lies inside the rounded rectangle shrunk by inset (4 x 4 samples)."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            lo_x, lo_y, hi_x, hi_y = inset, inset, w - inset, h - inset
            rr = max(r - inset, 0)
            if px < lo_x or py < lo_y or px > hi_x or py > hi_y:
                continue
            cx = min(max(px, lo_x + rr), hi_x - rr)
            cy = min(max(py, lo_y + rr), hi_y - rr)
            if (px - cx) ** 2 + (py - cy) ** 2 <= rr * rr:
                inside += 1
    return inside / 16.0


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def channels(argb):
    return [(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name, (w, h, r, frame, fill) in IMAGES.items():
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                outer = coverage(x, y, w, h, r, 0.0)
                inner = coverage(x, y, w, h, r, 1.0)
                colour = fill if inner >= 1.0 else frame
                a = int(round(255 * outer))
                c = channels(colour)
                row += [c[0], c[1], c[2], min(a, c[3])]
            rows.append(row)
        with open(os.path.join(root, "Resources", "Icons", name), "wb") as f:
            f.write(png(w, h, rows))


if __name__ == "__main__":
    main()
