#!/usr/bin/env python3
"""Writes the pictures of the navigation buttons (Resources/Icons/):

- NavigatorButtonH.png, 32 x 24: the hovered navigation button, a light blue rounded box with a
  darker outline, stretched whole over the button.
- NavigatorButtonP.png, 32 x 24: the pressed (or selected) one, a deeper blue.
(The flat button and the address bar use MoreH.png of tools/TBRowImages.py.)

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBWidgetImages import encode  # noqa: E402

NAV_W, NAV_H, NAV_R = 32, 24, 4


def rounded_inside(x, y, w, h, r, inset):
    px, py = x + 0.5, y + 0.5
    lo_x, lo_y, hi_x, hi_y = inset, inset, w - inset, h - inset
    if px < lo_x or py < lo_y or px > hi_x or py > hi_y:
        return False
    rr = r - inset
    cx = min(max(px, lo_x + rr), hi_x - rr)
    cy = min(max(py, lo_y + rr), hi_y - rr)
    return (px - cx) ** 2 + (py - cy) ** 2 <= rr * rr


def navigator_pixel(outline, top, bottom):
    def pixel(x, y):
        if not rounded_inside(x, y, NAV_W, NAV_H, NAV_R, 0):
            return (0, 0, 0, 0)
        if not rounded_inside(x, y, NAV_W, NAV_H, NAV_R, 1):
            return outline + (0xFF,)
        t = y / (NAV_H - 1)
        return tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)) + (0xFF,)
    return pixel


PICTURES = {
    "NavigatorButtonH.png": (NAV_W, NAV_H, navigator_pixel((0x70, 0x98, 0xD0), (0xEE, 0xF4, 0xFC), (0xD4, 0xE4, 0xF8))),
    "NavigatorButtonP.png": (NAV_W, NAV_H, navigator_pixel((0x30, 0x58, 0x98), (0xB8, 0xD0, 0xF0), (0x90, 0xB4, 0xE4))),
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
