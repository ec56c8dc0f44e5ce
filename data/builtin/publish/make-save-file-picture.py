#!/usr/bin/env python3
"""Draws SaveFile.png beside this script: the 16 x 16 RGBA picture of the video-service dialog's
browse button, a floppy disk (a dark blue body with a cut corner, a light label at the bottom and a
metal shutter at the top). Run it again after changing the drawing."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor"))
from png_rgba import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
CLEAR = (0, 0, 0, 0)
BODY = (44, 72, 128, 255)
RIM = (24, 40, 80, 255)
LABEL = (240, 240, 236, 255)
LINE = (170, 176, 190, 255)
METAL = (190, 196, 204, 255)
HOLE = (60, 66, 76, 255)


def pixel(x, y):
    if x < 1 or x > 14 or y < 1 or y > 14:
        return CLEAR
    if x + (15 - y) > 26 and y < 4:  # the cut corner at the top right
        return CLEAR
    if x in (1, 14) or y in (1, 14) or x + (15 - y) == 26:
        return RIM
    if 4 <= x <= 11 and 2 <= y <= 5:  # the shutter with its window
        return HOLE if 8 <= x <= 9 and 3 <= y <= 4 else METAL
    if 3 <= x <= 12 and 8 <= y <= 13:  # the label and its lines
        return LINE if y in (10, 12) and 4 <= x <= 11 else LABEL
    return BODY


write_png(os.path.join(HERE, "SaveFile.png"), SIZE, SIZE, [pixel(x, y) for y in range(SIZE) for x in range(SIZE)])
