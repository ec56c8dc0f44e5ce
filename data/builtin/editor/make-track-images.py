#!/usr/bin/env python3
"""Draws the track list's built-in images as RGBA PNG files beside this script:
TrackItem.png, the 64 x 64 item mask (only its alpha counts: items tint it; a 3-pixel nine-patch
border, rounded corners, a firmer rim and a body that fades a little towards the bottom), and
TimelineCursorHead.png, the 13 x 14 head of the timeline's play cursor (a shield pointing down).
Run it again after changing a drawing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402


def item_mask():
    size = 64
    pixels = []
    for y in range(size):
        for x in range(size):
            dx = min(x, size - 1 - x)
            dy = min(y, size - 1 - y)
            if dx == 0 and dy == 0:
                alpha = 0  # rounded corner
            elif dx + dy == 1:
                alpha = 120
            elif dx == 0 or dy == 0:
                alpha = 255  # rim
            else:
                alpha = 235 - (y * 40) // size
            pixels.append((255, 255, 255, alpha))
    return pixels


def cursor_head():
    width, height = 13, 14
    red = (200, 60, 60, 255)
    rim = (120, 30, 30, 255)
    clear = (0, 0, 0, 0)
    pixels = []
    for y in range(height):
        # Square rows, then rows narrowing by one pixel a side to a point at the bottom.
        half = 6 if y < 8 else 6 - (y - 7)
        for x in range(width):
            d = abs(x - 6)
            if d > half:
                pixels.append(clear)
            elif d == half or y == 0:
                pixels.append(rim)
            else:
                pixels.append(red)
    return pixels


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "TrackItem.png"), 64, 64, item_mask())
write_png(os.path.join(here, "TimelineCursorHead.png"), 13, 14, cursor_head())
