#!/usr/bin/env python3
"""Draws the editor's sixteen 32 x 32 RGBA cursor pictures beside this script. Each shows a black
dot on its hot spot (the hot spots are the program's table in EditorCursors.cpp) and, to the lower
right, a glyph: SLM_CURSOR_1 .. SLM_CURSOR_8 an arrow turned by 45 degrees each, clockwise from up;
the SLM_CURSOR_3D... ones a box whose named sides are blue. Everything black has a white rim, so the
cursor shows on dark and light ground. Run it again after changing a drawing."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rgba import write_png  # noqa: E402

SIZE = 32
SAMPLES = 4
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
BLUE = (0x20, 0x60, 0xE0)
GLYPH = (22.0, 22.0)

# Name, hot spot, glyph: an arrow's step (0 .. 7) or the box's blue sides.
CURSORS = [
    ("SLM_CURSOR_1", (4, 4), 0),
    ("SLM_CURSOR_2", (7, 4), 1),
    ("SLM_CURSOR_3", (7, 7), 2),
    ("SLM_CURSOR_4", (4, 7), 3),
    ("SLM_CURSOR_5", (7, 1), 4),
    ("SLM_CURSOR_6", (6, 7), 5),
    ("SLM_CURSOR_7", (1, 7), 6),
    ("SLM_CURSOR_8", (7, 6), 7),
    ("SLM_CURSOR_3DTop", (7, 10), "T"),
    ("SLM_CURSOR_3DBottom", (7, 6), "B"),
    ("SLM_CURSOR_3DLeft", (12, 7), "L"),
    ("SLM_CURSOR_3DRight", (6, 7), "R"),
    ("SLM_CURSOR_3DTopLeft", (11, 10), "TL"),
    ("SLM_CURSOR_3DBottomLeft", (11, 7), "BL"),
    ("SLM_CURSOR_3DTopRight", (7, 10), "TR"),
    ("SLM_CURSOR_3DBottomRight", (7, 7), "BR"),
]


def dot(hot):
    cx, cy = hot[0] + 0.5, hot[1] + 0.5
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= 1.7 ** 2


def arrow(step):
    angle = step * math.pi / 4
    dx, dy = math.sin(angle), -math.cos(angle)

    def inside(x, y):
        px, py = x - GLYPH[0], y - GLYPH[1]
        u = px * dx + py * dy
        v = px * -dy + py * dx
        shaft = -7 <= u <= 1 and abs(v) <= 1.5
        head = 1 <= u <= 7 and abs(v) <= (7 - u) * 0.9
        return shaft or head

    return inside


BOX = (15.0, 15.0, 29.0, 29.0)


def box_outline(x, y):
    left, top, right, bottom = BOX
    inside = left <= x <= right and top <= y <= bottom
    return inside and not (left + 1.5 <= x <= right - 1.5 and top + 1.5 <= y <= bottom - 1.5)


def box_inner(x, y):
    left, top, right, bottom = BOX
    return left + 1.5 <= x <= right - 1.5 and top + 1.5 <= y <= bottom - 1.5


def box_sides(sides):
    left, top, right, bottom = BOX
    band = 4.0

    def inside(x, y):
        if not box_inner(x, y):
            return False
        return (("T" in sides and y <= top + 1.5 + band) or ("B" in sides and y >= bottom - 1.5 - band)
                or ("L" in sides and x <= left + 1.5 + band) or ("R" in sides and x >= right - 1.5 - band))

    return inside


def coverage(test, px, py, grow=0.0):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x, y = px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES
            if grow == 0.0:
                hit = test(x, y)
            else:
                hit = any(test(x + ox * grow, y + oy * grow) for ox in (-1, 0, 1) for oy in (-1, 0, 1))
            hits += hit
    return hits / (SAMPLES * SAMPLES)


def over(top, top_alpha, bottom, bottom_alpha):
    alpha = top_alpha + bottom_alpha * (1 - top_alpha)
    if alpha <= 0:
        return (0, 0, 0), 0.0
    colour = tuple((t * top_alpha + b * bottom_alpha * (1 - top_alpha)) / alpha for t, b in zip(top, bottom))
    return colour, alpha


def draw(hot, glyph):
    # Layers from the bottom; the white rim lies under all of them.
    if isinstance(glyph, int):
        layers = [(arrow(glyph), BLACK)]
    else:
        layers = [(box_inner, WHITE), (box_sides(glyph), BLUE), (box_outline, BLACK)]
    layers.append((dot(hot), BLACK))
    shapes = [test for test, _ in layers]

    def union(x, y):
        return any(test(x, y) for test in shapes)

    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            colour, alpha = WHITE, coverage(union, x, y, grow=1.0)
            for test, paint in layers:
                colour, alpha = over(paint, coverage(test, x, y), colour, alpha)
            pixels.append(tuple(round(c) for c in colour) + (round(alpha * 255),))
    return pixels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, hot, glyph in CURSORS:
        write_png(os.path.join(here, name + ".png"), SIZE, SIZE, draw(hot, glyph))


if __name__ == "__main__":
    main()
