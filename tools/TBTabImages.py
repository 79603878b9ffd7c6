#!/usr/bin/env python3
"""Writes the tab pictures of the default look (Resources/Icons/Tab*.png).

Each is a 24 x 22 RGBA picture of one tab: a frame of one pixel with rounded upper corners
(radius 4) and a fill, lighter in its upper half. The active tab has no lower edge, so it joins
the page under it; the others close at the bottom. The looks stretch the middle and keep 6
pixels at each side. Run from anywhere; the pictures are committed, so the build does not run
this.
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


def main():
    write_icons({"Tab" + state + ".png": encode(WIDTH, HEIGHT, lambda x, y, s=state: pixel(s, x, y))
                 for state in STATES})
    return 0


if __name__ == "__main__":
    sys.exit(main())
