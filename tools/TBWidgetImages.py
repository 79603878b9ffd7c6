#!/usr/bin/env python3
"""Writes the pictures of the painted widgets' default look (Resources/Icons/):

- InfoProduit.png: the information panel's background, 320 x 200. Its left 180 columns (a
  darker band) and its bottom 90 rows (a footer under a thin line) keep their size when the
  panel stretches; the rest is a light vertical gradient. The round "i" mark sits in the corner
  where both meet, the only part that is never stretched: anywhere else a low panel squeezes
  it into stray white marks.
- GroupBox.png: a group box frame, 24 x 24, a one-pixel grey outline with rounded corners of
  6 pixels (the style's nine-slice margins) around a nearly white inside.
- SliderDisabledH.png, SliderH.png, SliderFocusH.png: the knobs of a horizontal track, 11 x 17,
  a box with a point at the bottom, outlined: grey for an ordinary mark, blue for the selected
  one, orange for the one under the pointer.
- Toolbox.png: a tool box's background, 16 x 16, a light vertical gradient inside a one-pixel
  grey frame; the style stretches its middle (4-pixel margins).

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import struct
import sys
import zlib

from TBButtonImages import chunk


def encode(width, height, pixel):
    """An RGBA PNG whose pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


INFO_W, INFO_H = 320, 200
INFO_LEFT, INFO_BOTTOM = 180, 90


def info_pixel(x, y):
    top = INFO_H - INFO_BOTTOM
    if x < INFO_LEFT:
        # A round mark in the fixed corner: a ring with a dot and a bar, the letter "i".
        cx, cy = INFO_LEFT // 2, top + INFO_BOTTOM // 2
        d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
        inside_dot = (x + 0.5 - cx) ** 2 + (y + 0.5 - (cy - 18)) ** 2 <= 25
        inside_bar = abs(x + 0.5 - cx) <= 4 and cy - 8 <= y <= cy + 22
        if 36 ** 2 <= d2 <= 40 ** 2 or inside_dot or inside_bar:
            colour = (0xF4, 0xF8, 0xFF)
        else:
            colour = mix((0x3A, 0x64, 0xA0), (0x2C, 0x4A, 0x78), y / float(INFO_H - 1))
    elif y < top:
        colour = mix((0xF6, 0xF8, 0xFC), (0xDC, 0xE4, 0xF0), y / float(top))
    elif y == top:
        colour = (0xB8, 0xC4, 0xD8)
    else:
        colour = (0xE4, 0xEA, 0xF3)
    return colour + (0xFF,)


BOX = 24
BOX_CORNER = 6


def inside_rounded(x, y, size, corner, inset):
    lo, hi, r = inset, size - inset, corner - inset
    px, py = x + 0.5, y + 0.5
    if px < lo or py < lo or px > hi or py > hi:
        return False
    cx = min(max(px, lo + r), hi - r)
    cy = min(max(py, lo + r), hi - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def group_pixel(x, y):
    if not inside_rounded(x, y, BOX, BOX_CORNER, 0):
        return (0, 0, 0, 0)
    if not inside_rounded(x, y, BOX, BOX_CORNER, 1):
        return (0xB0, 0xB0, 0xB0, 0xFF)
    return (0xFA, 0xFA, 0xFA, 0xFF)


KNOB_W, KNOB_H = 11, 17
KNOB_POINT = 5  # rows of the point below the box

# Knob: (outline, fill).
KNOBS = {
    "SliderDisabledH.png": ((0x80, 0x80, 0x80), (0xD8, 0xD8, 0xD8)),
    "SliderH.png": ((0x10, 0x30, 0x80), (0x40, 0x70, 0xD0)),
    "SliderFocusH.png": ((0x90, 0x48, 0x00), (0xF0, 0x90, 0x20)),
}


def inside_knob(x, y, inset):
    box_bottom = KNOB_H - KNOB_POINT
    px, py = x + 0.5, y + 0.5
    if px < inset or px > KNOB_W - inset or py < inset:
        return False
    if py <= box_bottom:
        return True
    # The point narrows to the middle column at the last row.
    half = (KNOB_W / 2.0) * (KNOB_H - py) / KNOB_POINT - inset
    return abs(px - KNOB_W / 2.0) <= half


def knob_pixel(name):
    outline, fill = KNOBS[name]

    def pixel(x, y):
        if not inside_knob(x, y, 0):
            return (0, 0, 0, 0)
        return (fill if inside_knob(x, y, 1) else outline) + (0xFF,)
    return pixel


TOOLBOX = 16


def toolbox_pixel(x, y):
    if x in (0, TOOLBOX - 1) or y in (0, TOOLBOX - 1):
        return (0xB0, 0xB0, 0xB0, 0xFF)
    return mix((0xF2, 0xF2, 0xF2), (0xD4, 0xD4, 0xD4), (y - 1) / (TOOLBOX - 3)) + (0xFF,)


PICTURES = {
    "InfoProduit.png": (INFO_W, INFO_H, info_pixel),
    "Toolbox.png": (TOOLBOX, TOOLBOX, toolbox_pixel),
    "GroupBox.png": (BOX, BOX, group_pixel),
}
for knob in KNOBS:
    PICTURES[knob] = (KNOB_W, KNOB_H, knob_pixel(knob))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "Resources", "Icons")
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, pixel) in PICTURES.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(encode(width, height, pixel))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
