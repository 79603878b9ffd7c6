#!/usr/bin/env python3
"""Writes the state pictures of the default check box and radio button looks
(Resources/Icons/CheckBox*.png, Resources/Icons/Radio*.png).

Each is a 14 x 14 RGBA picture: a square frame (check box) or a ring (radio button) around a
white field, with a tick or a dot when checked. "On" is checked, "Off" unchecked; "H" is the
hovered look (a dark blue frame), "D" the disabled one (grey). Run from anywhere; the pictures
are committed, so the build does not run this.
"""
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBButtonImages import chunk  # noqa: E402

SIZE = 14

# Look: (frame colour, field colour, mark colour), as 0xRRGGBB.
LOOKS = {
    "": (0x808080, 0xFFFFFF, 0x202020),
    "H": (0x000080, 0xF6F6FC, 0x000080),
    "D": (0xB0B0B0, 0xF0F0F0, 0xA0A0A0),
}


def on_tick(x, y):
    """The tick: a short stroke down to the lower left third, then a long one up to the right."""
    px, py = x + 0.5, y + 0.5
    # Distance to the two segments (3, 7)-(6, 10) and (6, 10)-(11, 4), within 1.2 pixels.
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        cx, cy = ax + t * dx, ay + t * dy
        return (px - cx) ** 2 + (py - cy) ** 2 <= 1.2 ** 2
    return near(3, 7, 6, 10) or near(6, 10, 11, 4)


def check_pixel(look, checked, x, y):
    frame, field, mark = LOOKS[look]
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        colour = frame
    elif checked and on_tick(x, y):
        colour = mark
    else:
        colour = field
    return colour, 0xFF


def radio_pixel(look, checked, x, y):
    frame, field, mark = LOOKS[look]
    c = SIZE / 2.0
    d = ((x + 0.5 - c) ** 2 + (y + 0.5 - c) ** 2) ** 0.5
    if d > c:
        return 0, 0
    if d > c - 1.5:
        return frame, 0xFF
    if checked and d <= 3.0:
        return mark, 0xFF
    return field, 0xFF


def png(pixel, look, checked):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            colour, alpha = pixel(look, checked, x, y)
            rows.extend(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, alpha))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "Resources", "Icons")
    os.makedirs(folder, exist_ok=True)
    for base, pixel in (("CheckBox", check_pixel), ("Radio", radio_pixel)):
        for state, checked in (("On", True), ("Off", False)):
            for look in LOOKS:
                path = os.path.join(folder, base + state + look + ".png")
                with open(path, "wb") as f:
                    f.write(png(pixel, look, checked))
                print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
