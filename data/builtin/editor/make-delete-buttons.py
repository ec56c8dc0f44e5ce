#!/usr/bin/env python3
"""Draws the three pictures of the small delete button as RGBA PNG files beside this script:
DeleteButton.png, a thin red (#C00000) diagonal cross on a clear 11 x 11 ground;
DeleteButtonHot.png, the same cross over a soft red glow; DeleteButtonDown.png, 13 x 13, the
glowing cross moved 2 pixels right and down. Run it again after changing a drawing."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402


CROSS = (0xC0, 0x00, 0x00)
GLOW = (0xFF, 0x30, 0x30)
SIZE = 11
# The arms run between these pixel centres, one pixel in from the edge for the glow.
FIRST, LAST = 2.0, 8.0


def arm_distance(x, y):
    """Distance of a pixel centre to the nearer arm of the cross (segments, not whole lines)."""
    best = 1e9
    for (ax, ay, bx, by) in ((FIRST, FIRST, LAST, LAST), (FIRST, LAST, LAST, FIRST)):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - (ax + t * dx), y - (ay + t * dy)))
    return best


def over(top, top_alpha, bottom, bottom_alpha):
    """Straight-alpha 'over' of two colours; alphas in 0..1."""
    alpha = top_alpha + bottom_alpha * (1 - top_alpha)
    if alpha <= 0:
        return (0, 0, 0, 0)
    colour = tuple(round((t * top_alpha + b * bottom_alpha * (1 - top_alpha)) / alpha) for t, b in zip(top, bottom))
    return colour + (round(alpha * 255),)


def cross(glow):
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            d = arm_distance(x, y)
            # A line about 1.4 pixels wide with a soft edge.
            line = max(0.0, min(1.0, 1.2 - d))
            halo = 0.55 * math.exp(-d * d / 2.5) if glow else 0.0
            pixels.append(over(CROSS, line, GLOW, halo))
    return pixels


def moved(pixels, by, size):
    out = [(0, 0, 0, 0)] * (size * size)
    for y in range(SIZE):
        for x in range(SIZE):
            out[(y + by) * size + x + by] = pixels[y * SIZE + x]
    return out


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "DeleteButton.png"), SIZE, SIZE, cross(False))
hot = cross(True)
write_png(os.path.join(here, "DeleteButtonHot.png"), SIZE, SIZE, hot)
write_png(os.path.join(here, "DeleteButtonDown.png"), SIZE + 2, SIZE + 2, moved(hot, 2, SIZE + 2))
