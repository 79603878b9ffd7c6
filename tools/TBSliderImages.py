#!/usr/bin/env python3
"""Writes the pictures of the default slider look (Resources/Icons/Slider*.png).

Knobs: a rounded 11 x 17 plate for a horizontal slider (SliderKnob*.png) and the same turned
for a vertical one (SliderKnobV*.png), one per state: "N" normal, "O" hovered, "D" disabled.
Track parts of a horizontal slider, 9 x 5 with a rounded end and a plain middle that stretches:
SliderStart*.png (the filled part left of the knob) and SliderEnd*.png (the empty part right of
it). Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBButtonImages import encode  # noqa: E402

KNOB_W, KNOB_H = 11, 17
TRACK_W, TRACK_H = 9, 5

# State: (knob frame, knob face, filled track, empty track), as 0xRRGGBB.
STATES = {
    "N": (0x606060, 0xF4F4F4, 0x4A6ED0, 0xC8C8C8),
    "O": (0x000080, 0xFFFFFF, 0x2A50C8, 0xB8B8C8),
    "D": (0xB0B0B0, 0xECECEC, 0xA8B0C8, 0xE0E0E0),
}


def rgba(colour, alpha=0xFF):
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, alpha)


def knob(state, turned):
    frame, face, _, _ = STATES[state]
    w, h = (KNOB_H, KNOB_W) if turned else (KNOB_W, KNOB_H)

    def pixel(x, y):
        # Cut corners, a one-pixel frame, a grip line across the middle.
        edge_x = x in (0, w - 1)
        edge_y = y in (0, h - 1)
        if edge_x and edge_y:
            return (0, 0, 0, 0)
        if edge_x or edge_y:
            return rgba(frame)
        if (not turned and y == h // 2) or (turned and x == w // 2):
            return rgba(frame)
        return rgba(face)
    return encode(w, h, pixel)


def track(colour):
    def pixel(x, y):
        # Rounded ends: the corners are clear.
        if x in (0, TRACK_W - 1) and y in (0, TRACK_H - 1):
            return (0, 0, 0, 0)
        return rgba(colour)
    return encode(TRACK_W, TRACK_H, pixel)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "Resources", "Icons")
    os.makedirs(folder, exist_ok=True)
    for state, (_, _, filled, empty) in STATES.items():
        for name, data in (("SliderKnob" + state, knob(state, False)), ("SliderKnobV" + state, knob(state, True)),
                           ("SliderStart" + state, track(filled)), ("SliderEnd" + state, track(empty))):
            path = os.path.join(folder, name + ".png")
            with open(path, "wb") as f:
                f.write(data)
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
