#!/usr/bin/env python3
"""Writes the arrows of the combo boxes (Resources/Icons/):

- ComboArrow.png: the drop-down arrow, 9 x 9, a triangle pointing down in dark grey, its edges
  smoothed; the combo draws it unscaled in the middle of its arrow square.
- ComboArrowH.png: the same arrow in the highlight blue, shown while the pointer is over the part
  of the combo that opens the popup.

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import sys

from TBButtonImages import encode, write_icons

SIZE = 9
# The triangle: its top edge from x 0.5 to 8.5 at y 2.5, its point at (4.5, 6.5).
TOP, TIP = 2.5, 6.5
SAMPLES = 4

ARROWS = {
    "ComboArrow.png": (0x40, 0x40, 0x40),
    "ComboArrowH.png": (0x00, 0x00, 0x80),
}


def inside(px, py):
    if py < TOP or py > TIP:
        return False
    half = (TIP - py) * (SIZE - 1) / 2.0 / (TIP - TOP)
    return abs(px - SIZE / 2.0) <= half


def cover(x, y):
    """The share of the pixel's sub-samples inside the triangle."""
    hits = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            hits += inside(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)
    return hits / float(SAMPLES * SAMPLES)


def arrow(rgb):
    return encode(SIZE, SIZE, lambda x, y: rgb + (int(round(255 * cover(x, y))),))


def main():
    write_icons({name: arrow(rgb) for name, rgb in ARROWS.items()})
    return 0


if __name__ == "__main__":
    sys.exit(main())
