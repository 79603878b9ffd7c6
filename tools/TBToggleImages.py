#!/usr/bin/env python3
"""Writes the pictures of the default sliding switch (Resources/Icons/Toggle*.png).

- ToggleBorder.png, 58 x 23: the outline of a capsule (rounded ends of 11.5 pixels) with a
  transparent inside. It stretches by 12/34/12 columns and 10/3/10 rows.
- ToggleColorBackground.png, 46 x 23: the track left of the knob, white with the rounded left
  end, so that the Multiply filter tints it with the main colour.
- ToggleNoColorBackground.png, 46 x 23: the track right of the knob, light grey with the
  rounded right end.
- ToggleSelector.png, 23 x 23: the round knob, white with a grey rim and a light shade below.

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBWidgetImages import encode  # noqa: E402

H = 23
R = H / 2.0


def capsule_distance(x, y, width, round_left, round_right):
    """Signed distance of the pixel centre to the capsule's edge (negative inside)."""
    px, py = x + 0.5, y + 0.5
    lo = R if round_left else -1e9
    hi = width - R if round_right else 1e9
    cx = min(max(px, lo), hi)
    d_round = ((px - cx) ** 2 + (py - R) ** 2) ** 0.5 - R
    # The square sides only bound vertically.
    d_flat = max(-py, py - H)
    return d_round if (px < lo or px > hi) else d_flat


def cover(d):
    """The share of the pixel inside an edge at signed distance d."""
    return max(0.0, min(1.0, 0.5 - d))


def border_pixel(x, y):
    d = capsule_distance(x, y, 58, True, True)
    a = cover(d) * (1.0 - cover(d + 1.5))
    return (0x90, 0x90, 0x90, int(round(a * 255)))


def color_track_pixel(x, y):
    a = cover(capsule_distance(x, y, 46, True, False))
    v = 0xFF - int(8 * y / H)
    return (v, v, v, int(round(a * 255)))


def no_color_track_pixel(x, y):
    a = cover(capsule_distance(x, y, 46, False, True))
    v = 0xE4 - int(8 * y / H)
    return (v, v, v, int(round(a * 255)))


def knob_pixel(x, y):
    px, py = x + 0.5, y + 0.5
    d = ((px - R) ** 2 + (py - R) ** 2) ** 0.5 - (R - 0.5)
    a = cover(d)
    if d > -1.5:
        v = (0x98, 0x98, 0x98)
    else:
        s = 0xFF - int(20 * max(0.0, py - R) / R)
        v = (s, s, s)
    return v + (int(round(a * 255)),)


PICTURES = {
    "ToggleBorder.png": (58, H, border_pixel),
    "ToggleColorBackground.png": (46, H, color_track_pixel),
    "ToggleNoColorBackground.png": (46, H, no_color_track_pixel),
    "ToggleSelector.png": (H, H, knob_pixel),
}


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
