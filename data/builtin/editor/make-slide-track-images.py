#!/usr/bin/env python3
"""Draws the slide track's built-in image as an RGBA PNG file beside this script:
TimelineLock.png, the 12 x 14 lock shown at the right of a locked slide track (a shackle over a
body with a keyhole). Run it again after changing the drawing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402


def lock():
    width, height = 12, 14
    rim = (60, 60, 70, 255)
    body = (230, 190, 60, 255)
    hole = (60, 60, 70, 255)
    clear = (0, 0, 0, 0)
    pixels = []
    for y in range(height):
        for x in range(width):
            if y < 6:
                # The shackle: a two-pixel arch from x 2 to 9 standing on the body.
                outer = 2 <= x <= 9 and (y >= 2 or 3 <= x <= 8)
                inner = 4 <= x <= 7 and y >= 2
                pixels.append(rim if outer and not inner else clear)
            elif y in (6, 13) or x in (0, 11):
                pixels.append(rim)
            elif 5 <= x <= 6 and 8 <= y <= 11:
                pixels.append(hole)
            else:
                pixels.append(body)
    return pixels


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "TimelineLock.png"), 12, 14, lock())
