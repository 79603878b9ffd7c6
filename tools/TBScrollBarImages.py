#!/usr/bin/env python3
"""Writes the scroll bar skins of the default look (Resources/Icons/ScrollBar*.png).

A skin is one strip of nine pieces along the bar's axis, separated by single lines of opaque
magenta (FFFF00FF, the split colour): first arrow, track, thumb start cap, thumb body, grip,
thumb body, thumb end cap, track, second arrow. The bar scales each piece into its part, so the
tracks and bodies are short: two pixels, for the painter draws nothing from a source one
pixel wide scaled wider. The active skin draws the hovered part, the inactive one
the others. Horizontal skins are 14 pixels high; the vertical ones are the same turned. Run from
anywhere; the pictures are committed, so the build does not run this.
"""
import sys

from TBButtonImages import encode, write_icons

THICK = 14
SPLIT = (0xFF, 0x00, 0xFF, 0xFF)
# Piece lengths along the axis.
LENGTHS = [14, 2, 3, 2, 6, 2, 3, 2, 14]

# Look: (track, arrow face, arrow mark, thumb face, thumb edge, grip lines), colours as 0xRRGGBB.
LOOKS = {
    "Active": (0xE8E8E8, 0xD6DCF0, 0x000080, 0x9AA8D8, 0x5A6898, 0x2A3868),
    "Inactive": (0xF0F0F0, 0xE4E4E4, 0x404040, 0xC4C4C4, 0x909090, 0x707070),
}


def rgba(colour):
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 0xFF)


def piece_pixel(look, piece, along, across, first):
    """The pixel of a piece at a place along the axis and across it (0 at the top or left)."""
    track, face, mark, thumb, edge, grip = LOOKS[look]
    if piece in (1, 7):
        return rgba(track)
    if piece in (0, 8):
        # A triangle pointing away from the track: towards the start for the first arrow.
        t = along if piece == 0 else LENGTHS[8] - 1 - along
        centre = (THICK - 1) / 2.0
        if 4 <= t <= 8 and abs(across - centre) <= (t - 4) * 0.9:
            return rgba(mark)
        if across in (0, THICK - 1):
            return rgba(edge)
        return rgba(face)
    # The thumb: an edge across its sides and at its ends, a face inside.
    if across in (1, THICK - 2):
        return rgba(edge)
    if across in (0, THICK - 1):
        return rgba(track)
    if (piece == 2 and along == 0) or (piece == 6 and along == LENGTHS[6] - 1):
        return rgba(edge)
    if piece == 4 and along % 2 == 1 and 3 <= across <= THICK - 4:
        return rgba(grip)
    return rgba(thumb)


def strip(look):
    """The pixels along the axis: a list of columns, each a list of THICK pixels."""
    columns = []
    for piece, length in enumerate(LENGTHS):
        if piece > 0:
            columns.append([SPLIT] * THICK)
        for along in range(length):
            columns.append([piece_pixel(look, piece, along, across, piece == 0) for across in range(THICK)])
    return columns


def main():
    pictures = {}
    for look in LOOKS:
        columns = strip(look)
        pictures["ScrollBarH" + look + ".png"] = encode(len(columns), THICK,
                                                         lambda x, y, c=columns: c[x][y])
        pictures["ScrollBarV" + look + ".png"] = encode(THICK, len(columns),
                                                         lambda x, y, c=columns: c[y][x])
    write_icons(pictures)
    return 0


if __name__ == "__main__":
    sys.exit(main())
