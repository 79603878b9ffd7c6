#!/usr/bin/env python3
"""Writes the pictures of the row views (Resources/Icons/):

- MoreH.png: the drill-down tree's expander, 12 x 12, a grey triangle pointing right.
- ArrowDown.png: the drill-down tree's path-row mark, 12 x 12, a white triangle pointing down.
- Breakpoint.png: the script view's breakpoint mark, 16 x 16, a red disc with a dark rim.
- cursor.png: the script view's execution cursor, 16 x 16, a yellow arrow pointing right.
- TreeNode.png, TreeLeaf.png, TreeNodeHigh.png, TreeLeafHigh.png: the folder tree's bullets,
  12 x 12: a triangle pointing right for a folder with sub-folders, a small square for one
  without; grey when ordinary, blue when hovered or expanded (the node's triangle then points
  down).

Run from anywhere; the pictures are committed, so the build does not run this.
"""
import os
import sys

from TBWidgetImages import encode

CLEAR = (0, 0, 0, 0)


def inside_triangle(x, y, points):
    """Whether the pixel centre lies in the triangle (any winding)."""
    px, py = x + 0.5, y + 0.5
    signs = []
    for i in range(3):
        ax, ay = points[i]
        bx, by = points[(i + 1) % 3]
        signs.append((bx - ax) * (py - ay) - (by - ay) * (px - ax) >= 0)
    return all(signs) or not any(signs)


def triangle(points, colour):
    return lambda x, y: colour if inside_triangle(x, y, points) else CLEAR


def disc(x, y):
    d2 = (x + 0.5 - 8) ** 2 + (y + 0.5 - 8) ** 2
    if d2 <= 5.0 ** 2:
        return (0xE0, 0x20, 0x20, 0xFF)
    if d2 <= 6.5 ** 2:
        return (0x80, 0x10, 0x10, 0xFF)
    return CLEAR


def cursor(x, y):
    if inside_triangle(x, y, [(7, 1), (15, 8), (7, 15)]) or (1 <= x < 8 and 5 <= y < 11):
        return (0xF0, 0xC0, 0x10, 0xFF)
    return CLEAR


def square(colour):
    return lambda x, y: colour if 3 <= x < 9 and 3 <= y < 9 else CLEAR


GREY = (0x80, 0x80, 0x80, 0xFF)
BLUE = (0x20, 0x50, 0xC0, 0xFF)
RIGHT = [(3, 1), (10, 6), (3, 11)]
DOWN = [(1, 3), (11, 3), (6, 10)]

PICTURES = {
    "MoreH.png": (12, 12, triangle(RIGHT, GREY)),
    "ArrowDown.png": (12, 12, triangle(DOWN, (0xFF, 0xFF, 0xFF, 0xFF))),
    "Breakpoint.png": (16, 16, disc),
    "cursor.png": (16, 16, cursor),
    "TreeNode.png": (12, 12, triangle(RIGHT, GREY)),
    "TreeLeaf.png": (12, 12, square(GREY)),
    "TreeNodeHigh.png": (12, 12, triangle(DOWN, BLUE)),
    "TreeLeafHigh.png": (12, 12, square(BLUE)),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "Icons")
    for name, (width, height, pixel) in sorted(PICTURES.items()):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(encode(width, height, pixel))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
