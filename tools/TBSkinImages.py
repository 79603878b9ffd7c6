#!/usr/bin/env python3
"""Writes the pictures of the skinned controls (Resources/Icons/BM*.png and the progress bars).

Sizes are chosen so that each stretched picture is at least twice its nine-slice border plus one:
the button (border 8), the slider bar (11 along, 4 across), the slider ball (4), the progress
bars (5 / 4 and 7) and the scroll bar thumbs (5 along, 4 across; 10 x 110 and 110 x 10). The
pictures that are tinted with the main colour ("#Multiply") are white where the colour shows.
Run from anywhere; the pictures are committed, so the build does not run this.
"""
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from TBEditImages import coverage, png  # noqa: E402

CLEAR = 0x00000000


def channels(argb):
    return [(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24]


def mix(a, b, t):
    ca, cb = channels(a), channels(b)
    out = [int(round(ca[i] + (cb[i] - ca[i]) * t)) for i in range(4)]
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2]


def over(top, bottom):
    """Source-over of two 0xAARRGGBB colours, not premultiplied."""
    t, b = channels(top), channels(bottom)
    ta, ba = t[3] / 255.0, b[3] / 255.0
    a = ta + ba * (1.0 - ta)
    if a <= 0.0:
        return CLEAR
    rgb = [int(round((t[i] * ta + b[i] * ba * (1.0 - ta)) / a)) for i in range(3)]
    return (int(round(a * 255)) << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]


def with_alpha(argb, alpha):
    return (min(int(round(alpha)), 255) << 24) | (argb & 0xFFFFFF)


class Canvas:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.pixels = [[fill] * w for _ in range(h)]

    def paint(self, x, y, argb):
        self.pixels[y][x] = over(argb, self.pixels[y][x])

    def rounded(self, x0, y0, w, h, r, frame, fill_top, fill_bottom=None, frame_width=1.0):
        """A rounded rectangle at (x0, y0): a frame, then a vertical gradient inside it."""
        fill_bottom = fill_top if fill_bottom is None else fill_bottom
        for y in range(h):
            for x in range(w):
                outer = coverage(x, y, w, h, r, 0.0)
                if outer <= 0.0:
                    continue
                inner = coverage(x, y, w, h, r, frame_width)
                t = y / max(h - 1, 1)
                fill = mix(fill_top, fill_bottom, t)
                colour = mix(frame, fill, inner) if frame is not None else fill
                alpha = channels(colour)[3] * outer
                self.paint(x0 + x, y0 + y, with_alpha(colour, alpha))

    def disc(self, cx, cy, radius, argb):
        """A filled circle, 4 x 4 samples a pixel."""
        for y in range(self.h):
            for x in range(self.w):
                inside = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        if (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius:
                            inside += 1
                if inside:
                    self.paint(x, y, with_alpha(argb, channels(argb)[3] * inside / 16.0))

    def stroke(self, points, width, argb):
        """A polyline of the given width, 4 x 4 samples a pixel."""
        half = width / 2.0
        for y in range(self.h):
            for x in range(self.w):
                inside = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        for (ax, ay), (bx, by) in zip(points, points[1:]):
                            dx, dy = bx - ax, by - ay
                            length = dx * dx + dy * dy
                            t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
                            if (px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2 <= half * half:
                                inside += 1
                                break
                if inside:
                    self.paint(x, y, with_alpha(argb, channels(argb)[3] * inside / 16.0))

    def rows(self):
        return [sum((channels(p) for p in row), []) for row in self.pixels]


def button(frame, top, bottom):
    c = Canvas(40, 32)
    c.rounded(0, 0, 40, 32, 6, frame, top, bottom, 2.0)
    return c


def check_box(size, frame, field, mark, frame_width, checked):
    c = Canvas(size, size)
    c.rounded(0, 0, size, size, 3 if size < 16 else 4, frame, field, None, frame_width)
    if checked:
        s = size / 14.0
        c.stroke([(3.5 * s, 7.0 * s), (6.0 * s, 9.8 * s), (10.8 * s, 4.2 * s)], 2.0 * s, mark)
    return c


def radio(size, frame, field, mark, checked):
    c = Canvas(size, size)
    half = size / 2.0
    c.disc(half, half, half, frame)
    c.disc(half, half, half - 1.3, field)
    if checked:
        c.disc(half, half, size * 0.22, mark)
    return c


def ring(size, line, face, width):
    """A ring of the face colour between two hairlines, clear inside."""
    c = Canvas(size, size)
    half = size / 2.0
    for y in range(size):
        for x in range(size):
            counts = {}
            for sy in range(4):
                for sx in range(4):
                    d = math.hypot(x + (sx + 0.5) / 4 - half, y + (sy + 0.5) / 4 - half)
                    if d > half or d <= half - 2.0 - width:
                        continue
                    key = face if half - 1.0 - width < d <= half - 1.0 else line
                    counts[key] = counts.get(key, 0) + 1
            for colour, n in counts.items():
                c.paint(x, y, with_alpha(colour, 255 * n / 16.0))
    return c


def images():
    out = {}
    # The button: gray looks, the disabled look, and white looks tinted by the main colour.
    out["BMButton.png"] = button(0xFFB8BDC4, 0xFFF7F8FA, 0xFFE6E9ED)
    out["BMButton_hover.png"] = button(0xFF5C6169, 0xFF8A9099, 0xFF727881)
    out["BMButton_Disabled.png"] = button(0xFFDCDEE1, 0xFFF4F5F6, 0xFFF4F5F6)
    out["BMButton_color.png"] = button(0xFFFFFFFF, 0x33FFFFFF, 0x33FFFFFF)
    out["BMButton_hover_color.png"] = button(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)

    # Check boxes: (prefix, size, frame, field, mark, frame width) of each skin.
    skins = [
        ("BMCheckBox", 14, 0xFF6B7079, 0xFFFFFFFF, 0xFF2A2E33, 1.0),
        ("BMCheckBox1", 14, 0xFF9AA0A8, 0xFFE4E7EB, 0xFF2A2E33, 1.0),
        ("BMCheckBox2", 14, 0xFF1E2125, 0xFFFFFFFF, 0xFF1E2125, 2.0),
        ("BMCheckBoxLarge", 20, 0xFF6B7079, 0xFFFFFFFF, 0xFF2A2E33, 1.0),
        ("BMCheckBox1Large", 20, 0xFF9AA0A8, 0xFFE4E7EB, 0xFF2A2E33, 1.0),
        ("BMCheckBox2Large", 20, 0xFF1E2125, 0xFFFFFFFF, 0xFF1E2125, 2.0),
    ]
    for prefix, size, frame, field, mark, width in skins:
        for disabled in (False, True):
            f = mix(frame, 0xFFFFFFFF, 0.6) if disabled else frame
            fl = mix(field, 0xFFF0F0F0, 0.7) if disabled else field
            m = mix(mark, 0xFFFFFFFF, 0.6) if disabled else mark
            state = "-disabled" if disabled else ""
            out[prefix + state + "-checked.png"] = check_box(size, f, fl, m, width, True)
            out[prefix + state + "-unchecked.png"] = check_box(size, f, fl, m, width, False)
    for prefix, size in (("BMRadio", 14), ("BMRadioLarge", 20)):
        for disabled in (False, True):
            f = 0xFFC4C8CD if disabled else 0xFF6B7079
            fl = 0xFFF3F4F5 if disabled else 0xFFFFFFFF
            m = 0xFFB4B8BE if disabled else 0xFF2A2E33
            state = "-disabled" if disabled else ""
            out[prefix + state + "-checked.png"] = radio(size, f, fl, m, True)
            out[prefix + state + "-unchecked.png"] = radio(size, f, fl, m, False)

    # The toggle: a 52 x 26 track and 26 x 26 knob layers.
    track = Canvas(52, 26)
    track.rounded(0, 0, 52, 26, 6, 0xFFC8CCD2, 0xFFE1E4E8, 0xFFEDEFF2, 1.0)
    out["BMToggleBackground.png"] = track
    left = Canvas(26, 26)
    left.rounded(0, 0, 26, 26, 6, None, 0xFFB4B9C0)
    out["BMToggleSelectorLeft.png"] = left
    right = Canvas(26, 26)
    right.rounded(0, 0, 26, 26, 6, None, 0xFFFFFFFF)
    out["BMToggleSelectorRight.png"] = right
    border = Canvas(26, 26)
    border.rounded(0, 0, 26, 26, 6, 0x80505660, CLEAR, None, 1.0)
    out["BMToggleSelectorBorder.png"] = border
    icon_off = Canvas(26, 26)
    icon_off.disc(13, 13, 5.0, 0xFFFFFFFF)
    icon_off.disc(13, 13, 3.2, 0xFFB4B9C0)
    out["BMToggleIconLeft.png"] = icon_off
    icon_on = Canvas(26, 26)
    icon_on.stroke([(13, 8), (13, 18)], 2.2, 0xFFFFFFFF)
    out["BMToggleIconRight.png"] = icon_on

    # The slider: a thin bar each way and a ball; a large ring for the hue/saturation picker.
    bar_h = Canvas(60, 10)
    bar_h.rounded(0, 2, 60, 6, 3, 0xFFBFC4CA, 0xFFD5D9DE, None, 1.0)
    out["BMSliderBarH0.png"] = bar_h
    bar_v = Canvas(10, 60)
    bar_v.rounded(2, 0, 6, 60, 3, 0xFFBFC4CA, 0xFFD5D9DE, None, 1.0)
    out["BMSliderBarV0.png"] = bar_v
    ball = Canvas(18, 18)
    ball.disc(9, 9, 9, 0xFF8A9099)
    ball.disc(9, 9, 8, 0xFFFFFFFF)
    out["BMSliderBall0.png"] = ball
    out["BMSliderBall0Large.png"] = ring(24, 0xFF3A3F46, 0xFFFFFFFF, 3.0)

    # Progress bars: each bar the size of its background; the bars are white where tinted.
    for suffix, w, h, r in (("", 60, 12, 4), ("_Large", 80, 20, 7)):
        back = Canvas(w, h)
        back.rounded(0, 0, w, h, r, 0xFFBCC1C7, 0xFFD6DADF, 0xFFE3E6EA, 1.0)
        out["Background_ProgressBar" + suffix + ".png"] = back
        bar = Canvas(w, h)
        bar.rounded(0, 0, w, h, r, 0xFFD0D0D0, 0xFFFFFFFF, None, 1.0)
        out["ProgressBar" + suffix + ".png"] = bar

    # Scroll bar thumbs: a rounded grey bar with a clear margin of 2 across.
    thumb_v = Canvas(10, 110)
    thumb_v.rounded(2, 1, 6, 108, 3, None, 0xB0808690)
    out["BMScrollbarV.png"] = thumb_v
    thumb_h = Canvas(110, 10)
    thumb_h.rounded(1, 2, 108, 6, 3, None, 0xB0808690)
    out["BMScrollbarH.png"] = thumb_h
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "Resources", "Icons")
    os.makedirs(folder, exist_ok=True)
    names = sys.argv[1:]
    for name, canvas in images().items():
        if names and name not in names:
            continue
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(canvas.w, canvas.h, canvas.rows()))


if __name__ == "__main__":
    main()
