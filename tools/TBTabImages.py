#!/usr/bin/env python3
"""Writes the tab pictures of the default look (Resources/Icons/Tab*.png) and the close cross of
the window tab frame (Resources/Icons/SmallCancel.png).

Each is a 24 x 22 RGBA picture of one tab: a frame of one pixel with rounded upper corners
(radius 4) and a fill, lighter in its upper half. The active tab has no lower edge, so it joins
the page under it; the others close at the bottom. The looks stretch the middle and keep 6
pixels at each side. Run from anywhere; the pictures are committed, so the build does not run
this.

The cross is 10 x 10: a white X one pixel wide on a grey disc, transparent around it.
"""
import sys

from TBButtonImages import encode, write_icons

WIDTH = 24
HEIGHT = 22
CORNER = 4

# State: (frame colour, upper fill, lower fill, closed at the bottom), colours as 0xRRGGBB.
STATES = {
    "Active": (0x808080, 0xFFFFFF, 0xFFFFFF, False),
    "Inactive": (0x909090, 0xE4E4E4, 0xD0D0D0, True),
    "Over": (0x000080, 0xF2F4FC, 0xE0E6F8, True),
}


def inside(x, y, inset):
    """Whether the pixel centre lies inside the tab shape shrunk by inset (round top only)."""
    px, py = x + 0.5, y + 0.5
    lo, hi = inset, WIDTH - inset
    r = CORNER - inset
    if px < lo or px > hi or py < inset or py > HEIGHT:
        return False
    if py < inset + r:
        cx = min(max(px, lo + r), hi - r)
        return (px - cx) ** 2 + (py - (inset + r)) ** 2 <= r * r
    return True


def pixel(state, x, y):
    frame, upper, lower, closed = STATES[state]
    if not inside(x, y, 0):
        return (0, 0, 0, 0)
    if not inside(x, y, 1) or (closed and y == HEIGHT - 1):
        colour = frame
    else:
        colour = upper if y < HEIGHT // 2 else lower
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 0xFF)


CROSS = 10
CROSS_DISC = 0x808080


def cross(x, y):
    centre = CROSS / 2.0
    px, py = x + 0.5, y + 0.5
    if (px - centre) ** 2 + (py - centre) ** 2 > centre ** 2:
        return (0, 0, 0, 0)
    along = max(abs(px - centre), abs(py - centre))
    off = min(abs(px - py), abs(px + py - CROSS)) / 2 ** 0.5
    if along <= 3.0 and off < 0.5:
        return (0xFF, 0xFF, 0xFF, 0xFF)
    return ((CROSS_DISC >> 16) & 0xFF, (CROSS_DISC >> 8) & 0xFF, CROSS_DISC & 0xFF, 0xFF)


def main():
    pictures = {"Tab" + state + ".png": encode(WIDTH, HEIGHT, lambda x, y, s=state: pixel(s, x, y))
                for state in STATES}
    pictures["SmallCancel.png"] = encode(CROSS, CROSS, cross)
    write_icons(pictures)
    return 0


if __name__ == "__main__":
    sys.exit(main())
