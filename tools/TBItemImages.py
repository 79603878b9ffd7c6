#!/usr/bin/env python3
"""Writes the pictures of the item views (Resources/Icons/):

- NoIcon.png: the icon of an item whose view knows no better, 16 x 16, a sheet of paper with a
  folded top-right corner, grey outline, white inside.
- NoThumbnail.png: what the thumbnails view shows for an item without a thumbnail, 96 x 54 (the
  smallest thumbnail cell), a light grey card with a thin frame and a larger sheet in the middle.
- TBUIPThumbnailLoading.png: the thumbnail widget's picture while a thumbnail is made, 32 x 32, a
  ring of eight dots fading from dark to light grey.

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

from TBWidgetImages import encode

OUTLINE = (128, 128, 128, 255)
PAPER = (255, 255, 255, 255)
FOLD = (214, 214, 214, 255)
CLEAR = (0, 0, 0, 0)
CARD = (236, 236, 236, 255)
CARD_FRAME = (200, 200, 200, 255)


def sheet(x, y, left, top, width, height, fold):
    """A sheet of paper at (left, top) with its top-right corner folded by fold pixels; None outside."""
    right, bottom = left + width - 1, top + height - 1
    if x < left or x > right or y < top or y > bottom:
        return None
    # The folded corner: beyond the diagonal nothing, on it the outline, under it the flap.
    dx, dy = x - (right - fold), y - top
    if dx > 0 and dy < fold:
        if dx > dy + 1:
            return None
        if dx >= dy:
            return OUTLINE
        if dx == 0 or dy == fold - 1 or dx == fold:
            return OUTLINE
        return FOLD
    if x in (left, right) or y in (top, bottom):
        return OUTLINE
    if dx == 0 and dy == fold - 1:
        return OUTLINE
    return PAPER


def icon_pixel(x, y):
    p = sheet(x, y, 2, 0, 12, 16, 4)
    return p if p else CLEAR


THUMB_W, THUMB_H = 96, 54


def thumbnail_pixel(x, y):
    p = sheet(x, y, 38, 11, 20, 32, 6)
    if p:
        return p
    if x in (0, THUMB_W - 1) or y in (0, THUMB_H - 1):
        return CARD_FRAME
    return CARD


LOADING = 32


def loading_pixel(x, y):
    import math
    centre = (LOADING - 1) / 2.0
    for dot in range(8):
        angle = dot * math.pi / 4
        cx, cy = centre + 11 * math.sin(angle), centre - 11 * math.cos(angle)
        d = math.hypot(x - cx, y - cy)
        if d <= 3.5:
            grey = 60 + dot * 22
            alpha = 255 if d <= 2.8 else int(255 * (3.5 - d) / 0.7)
            return (grey, grey, grey, alpha)
    return CLEAR


PICTURES = {
    "NoIcon.png": (16, 16, icon_pixel),
    "NoThumbnail.png": (THUMB_W, THUMB_H, thumbnail_pixel),
    "TBUIPThumbnailLoading.png": (LOADING, LOADING, loading_pixel),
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
