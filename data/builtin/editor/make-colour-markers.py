#!/usr/bin/env python3
"""Draws the colour page's markers as small RGBA PNG files beside this script:
ColorRingCaret.png, a 9 x 9 ring (dark outline, light inner edge, clear centre), and
ColorBarArrow.png, an 8 x 9 arrow pointing right. Run it again after changing a drawing."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402


DARK = (0x20, 0x20, 0x20, 255)
LIGHT = (0xFF, 0xFF, 0xFF, 255)
CLEAR = (0, 0, 0, 0)


def ring():
    pixels = []
    for y in range(9):
        for x in range(9):
            d = math.hypot(x - 4, y - 4)
            pixels.append(DARK if 3.5 <= d < 4.5 else LIGHT if 2.5 <= d < 3.5 else CLEAR)
    return pixels


def arrow():
    # Rows widen by two pixels towards the middle row, whose tip is the right-most pixel; the
    # outline is dark, the inside light.
    pixels = []
    for y in range(9):
        width = min(8, 2 * (4 - abs(y - 4)) + 1)
        for x in range(8):
            if x >= width:
                pixels.append(CLEAR)
            elif x >= width - 2 or x == 0 or abs(y - 4) == 4:
                pixels.append(DARK)
            else:
                pixels.append(LIGHT)
    return pixels


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "ColorRingCaret.png"), 9, 9, ring())
write_png(os.path.join(here, "ColorBarArrow.png"), 8, 9, arrow())
