#!/usr/bin/env python3
"""Writes the pictures of the up-down edit (Resources/Icons/EditUpDown_*).

- EditUpDown_BackgroundL.jpg: the field, 84 x 31: a white inside in a grey frame with rounded
  corners; its 15-column ends and 10-row top and bottom keep their size when it stretches.
- EditUpDown_UpButton.jpg, EditUpDown_UpButton_Pressed.jpg: the up button, 28 x 15, a light
  (pressed: darker) face with a dark triangle pointing up.
- EditUpDown_DownButton.png, EditUpDown_DownButton_Pressed.png: the down button, 28 x 15, the
  same pointing down.
- EditUpDown_UpButton_Over_color.png, EditUpDown_DownButton_Over_color.png: the hover look drawn
  over a button, 28 x 15: a half-transparent grey face that the Multiply filter tints with the
  main colour, the triangle left clear.

The ".jpg" names hold PNG data: pictures are decoded by their signature, not their name. Run from
anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBButtonImages import encode  # noqa: E402

FIELD_W, FIELD_H, CORNER = 84, 31, 5
BUTTON_W, BUTTON_H = 28, 15


def field(x, y):
    # Distance outside the rounded rectangle's inner core decides frame, inside or clear.
    cx = min(max(x + 0.5, CORNER), FIELD_W - CORNER)
    cy = min(max(y + 0.5, CORNER), FIELD_H - CORNER)
    d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
    if d > CORNER:
        return (0, 0, 0, 0)
    if d > CORNER - 1.0:
        return (0xA0, 0xA0, 0xA0, 0xFF)
    return (0xFF, 0xFF, 0xFF, 0xFF)


def in_arrow(x, y, up):
    # A triangle 9 wide and 5 high in the middle of the button.
    row = (y - 5) if up else (9 - y)
    if row < 0 or row > 4:
        return False
    return abs(x + 0.5 - BUTTON_W / 2.0) <= row + 0.5


def button(up, face, edge):
    def pixel(x, y):
        if in_arrow(x, y, up):
            return (0x30, 0x30, 0x30, 0xFF)
        if x == 0 or (up and y == 0) or (not up and y == BUTTON_H - 1) or x == BUTTON_W - 1:
            return edge + (0xFF,)
        return face + (0xFF,)
    return pixel


def over(up):
    def pixel(x, y):
        if in_arrow(x, y, up):
            return (0, 0, 0, 0)
        return (0xC0, 0xC0, 0xC0, 0x60)
    return pixel


PICTURES = {
    "EditUpDown_BackgroundL.jpg": (FIELD_W, FIELD_H, field),
    "EditUpDown_UpButton.jpg": (BUTTON_W, BUTTON_H, button(True, (0xEE, 0xEE, 0xEE), (0xA0, 0xA0, 0xA0))),
    "EditUpDown_UpButton_Pressed.jpg": (BUTTON_W, BUTTON_H, button(True, (0xC8, 0xC8, 0xC8), (0x80, 0x80, 0x80))),
    "EditUpDown_UpButton_Over_color.png": (BUTTON_W, BUTTON_H, over(True)),
    "EditUpDown_DownButton.png": (BUTTON_W, BUTTON_H, button(False, (0xEE, 0xEE, 0xEE), (0xA0, 0xA0, 0xA0))),
    "EditUpDown_DownButton_Pressed.png": (BUTTON_W, BUTTON_H,
                                          button(False, (0xC8, 0xC8, 0xC8), (0x80, 0x80, 0x80))),
    "EditUpDown_DownButton_Over_color.png": (BUTTON_W, BUTTON_H, over(False)),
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
