#!/usr/bin/env python3
"""Writes the pictures of the combo boxes (Resources/Icons/):

- ComboArrow.png: the drop-down arrow, 9 x 9, a triangle pointing down in dark grey, its edges
  smoothed; the combo draws it unscaled in the middle of its arrow square.
- ComboArrowH.png: the same arrow in the highlight blue, shown while the pointer is over the part
  of the combo that opens the popup.
- BMComboShape1.png to BMComboShape3.png: the fields of the skinned combo's looks "1" to "3",
  80 x 28 (the second 80 x 24), a rounded frame in the look's border colour around its
  background colour, with a hairline separating the arrow area at the right. The combo cuts them
  into three by three pieces: 4-pixel sides and corners, and a right side as wide as the look's
  arrow area (31, 26 and 27), so the separator never stretches.
- BMComboArrow.png, BMComboArrow1.png to BMComboArrow3.png: the skinned combo's arrows, a small
  triangle pointing down that fills the picture, in the look's text colour, drawn unscaled in
  the middle of the arrow area. The second is only 7 wide, for it also serves the look "4" whose
  arrow area is 15 wide.
- The same names with "H" before ".png": the hovered skinned arrows, white, since the combo asks
  for them tinted with the application's main colour ("#Multiply").

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBButtonImages import encode, write_icons  # noqa: E402
from TBEditImages import png  # noqa: E402
from TBSkinImages import Canvas  # noqa: E402

SIZE = 9
# The plain arrow: its top edge from x 0.5 to 8.5 at y 2.5, its point at (4.5, 6.5).
TOP, TIP = 2.5, 6.5
SAMPLES = 4

ARROWS = {
    "ComboArrow.png": (0x40, 0x40, 0x40),
    "ComboArrowH.png": (0x00, 0x00, 0x80),
}

# Skinned look: (width, height, arrow area width, border colour, background colour, separator
# colour), colours as 0xAARRGGBB.
SHAPES = {
    "1": (80, 28, 31, 0xFFDCDCDC, 0xFFFFFFFF, 0xFFE6E6E6),
    "2": (80, 24, 26, 0xFFDCDCDC, 0xFFFBFBFB, 0xFFE6E6E6),
    "3": (80, 28, 27, 0xFF212121, 0xFF333333, 0xFF262626),
}

# Skinned arrow name suffix: (width, height, colour as 0xRRGGBB); the hovered one is white.
SKINNED_ARROWS = {
    "": (9, 5, 0x707070),
    "1": (9, 5, 0x666666),
    "2": (7, 4, 0x666666),
    "3": (9, 5, 0x999999),
}
WHITE = 0xFFFFFF


def cover(x, y, centre, half_top, top, tip):
    """The share of the pixel's sub-samples inside a triangle pointing down: its top edge at y top
    reaching half_top either side of x centre, its point at (centre, tip)."""
    hits = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            px, py = x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES
            if top <= py <= tip and abs(px - centre) <= (tip - py) * half_top / (tip - top):
                hits += 1
    return hits / float(SAMPLES * SAMPLES)


def arrow(rgb):
    half = (SIZE - 1) / 2.0
    return encode(SIZE, SIZE, lambda x, y: rgb + (int(round(255 * cover(x, y, SIZE / 2.0, half, TOP, TIP))),))


def skinned_arrow(width, height, colour):
    rgb = ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)
    half = width / 2.0
    return encode(width, height, lambda x, y: rgb + (int(round(255 * cover(x, y, half, half, 0.0, height))),))


def shape(width, height, arrow_area, border, background, separator):
    c = Canvas(width, height)
    c.rounded(0, 0, width, height, 3, border, background, None, 1.0)
    # The separator: the first column of the arrow area, clear of the frame's corners.
    for y in range(4, height - 4):
        c.pixels[y][width - arrow_area] = separator
    return png(c.w, c.h, c.rows())


def pictures():
    out = {name: arrow(rgb) for name, rgb in ARROWS.items()}
    for look, spec in SHAPES.items():
        out["BMComboShape" + look + ".png"] = shape(*spec)
    for suffix, (width, height, colour) in SKINNED_ARROWS.items():
        out["BMComboArrow" + suffix + ".png"] = skinned_arrow(width, height, colour)
        out["BMComboArrow" + suffix + "H.png"] = skinned_arrow(width, height, WHITE)
    return out


def main():
    write_icons(pictures())
    return 0


if __name__ == "__main__":
    sys.exit(main())
