#!/usr/bin/env python3
"""Draws the four nine-patch pictures of the vertical tab list beside this script:
TabInactive.png, 40 x 23 RGB, a flat light blue-grey (#EAEEF3) body with a grey (#C6C9CE) line at
top and bottom that fades in over the 16-pixel left border; TabInactiveHot.png, the same lines over
a body running from #EAEEF1 at the top to #D5DFE9 at the bottom; TabActive.png, 14 x 30 RGBA, a grey
frame on the left, top and bottom, open on the right, with a rounded lower-left corner and a soft
shadow row under it, around a nearly clear body; TabActiveHot.png, the same frame around a black
body whose alpha rises from 5 at the top to 19 at the bottom. Borders (left, top, right, bottom):
16, 1, 8, 1 for the inactive pair, 4, 4, 1, 2 for the active pair. Run it again after changing a
drawing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402

LINE = (0xC6, 0xC9, 0xCE)
BODY = (0xEA, 0xEE, 0xF3)
HOT_TOP = (0xEA, 0xEE, 0xF1)
HOT_BOTTOM = (0xD5, 0xDF, 0xE9)
FADE = 16  # the left border: the lines reach full strength at its end


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def inactive(body_at):
    width, height = 40, 23
    pixels = []
    for y in range(height):
        body = body_at(y / (height - 1))
        for x in range(width):
            if y in (0, height - 1):
                pixels.append(mix(body, LINE, min(1.0, (x + 1) / FADE)))
            else:
                pixels.append(body)
    return width, height, pixels


def active(body_at):
    width, height = 14, 30
    line = LINE + (255,)
    pixels = []
    for y in range(height):
        for x in range(width):
            if y == height - 1:
                # The shadow row under the bottom line, clear below the rounded corner.
                pixels.append((0, 0, 0, 0) if x < 2 else (0x80, 0x84, 0x8A, 40))
            elif y == height - 2:
                # Bottom line; its first pixel is half covered, which rounds the corner.
                pixels.append(LINE + (110,) if x == 0 else line)
            elif x == 0 or y == 0:
                pixels.append(line)
            else:
                pixels.append(body_at((y - 1) / (height - 3)))
    return width, height, pixels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "TabInactive.png": inactive(lambda t: BODY),
        "TabInactiveHot.png": inactive(lambda t: mix(HOT_TOP, HOT_BOTTOM, t)),
        "TabActive.png": active(lambda t: (0xFF, 0xFF, 0xFF, 3)),
        "TabActiveHot.png": active(lambda t: (0, 0, 0, round(5 + 14 * t))),
    }
    for name, (width, height, pixels) in pictures.items():
        write_png(os.path.join(here, name), width, height, pixels)


if __name__ == "__main__":
    main()
