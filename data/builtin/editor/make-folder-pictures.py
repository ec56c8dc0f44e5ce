#!/usr/bin/env python3
"""Draws the three 200 x 200 RGBA pictures of a folder beside this script: FolderBack.png, the back
of a yellow folder with its tab; FolderFront.png, the front flap alone (lighter, lower part);
Folder.png, the closed folder (front over back). Folder thumbnails put pictures between back and
front. Run it again after changing a drawing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402

SIZE = 200
BACK = (0xD4, 0x9A, 0x1C)
FRONT_TOP = (0xFB, 0xD3, 0x5A)
FRONT_BOTTOM = (0xEE, 0xB4, 0x2C)
SAMPLES = 4


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_back(x, y):
    return in_round_rect(x, y, 14, 40, 186, 176, 8) or in_round_rect(x, y, 14, 26, 84, 52, 6)


def in_front(x, y):
    # A flap leaning slightly back at its top edge.
    lean = (y - 72) * 0.06
    return in_round_rect(x + lean, y, 8 + 6, 72, 192 - 6, 178, 7)


def coverage(test, px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if test(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def over(top, top_alpha, bottom, bottom_alpha):
    alpha = top_alpha + bottom_alpha * (1 - top_alpha)
    if alpha <= 0:
        return (0, 0, 0, 0)
    colour = tuple(round((t * top_alpha + b * bottom_alpha * (1 - top_alpha)) / alpha) for t, b in zip(top, bottom))
    return colour + (round(alpha * 255),)


def front_colour(y):
    t = max(0.0, min(1.0, (y - 72) / 106))
    return tuple(round(a + (b - a) * t) for a, b in zip(FRONT_TOP, FRONT_BOTTOM))


back, front, whole = [], [], []
for y in range(SIZE):
    for x in range(SIZE):
        b = coverage(in_back, x, y)
        f = coverage(in_front, x, y)
        back.append(over(BACK, b, (0, 0, 0), 0))
        front.append(over(front_colour(y), f, (0, 0, 0), 0))
        whole.append(over(front_colour(y), f, BACK, b))

here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "FolderBack.png"), SIZE, SIZE, back)
write_png(os.path.join(here, "FolderFront.png"), SIZE, SIZE, front)
write_png(os.path.join(here, "Folder.png"), SIZE, SIZE, whole)
