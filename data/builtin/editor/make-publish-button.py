#!/usr/bin/env python3
"""Draws the publish button's skin beside this script, two pictures per state (normal, hot,
pressed, disabled): PublishButton<state>.png, a 5 x 34 RGB strip stretched over the whole button
(a vertical gradient), and PublishGlyph<state>.png, an RGBA overlay drawn as a nine-patch with
borders 3, 3, 1, 1 (8 x 8; 15 x 12 for pressed): a light gloss along the top and left edges, or for
pressed a soft inner shadow. Run it again after changing a drawing."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from png_rgba import write_png  # noqa: E402

# (top colour, bottom colour) per state.
GRADIENTS = (
    ((0x5E, 0x94, 0xDC), (0x23, 0x57, 0xA8)),  # normal
    ((0x7C, 0xAE, 0xEE), (0x31, 0x6C, 0xC2)),  # hot
    ((0x1F, 0x4E, 0x98), (0x3C, 0x72, 0xC0)),  # pressed: darker, lit from below
    ((0xC8, 0xCB, 0xD0), (0xA4, 0xA8, 0xAE)),  # disabled
)


def strip(top, bottom):
    w, h = 5, 34
    pixels = []
    for y in range(h):
        t = y / (h - 1)
        c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        pixels.extend([c] * w)
    return w, h, pixels


def gloss(strength):
    w, h = 8, 8
    pixels = []
    for y in range(h):
        for x in range(w):
            d = min(x, y)
            alpha = round(strength * (1 - d / 3)) if d < 3 else 0
            pixels.append((255, 255, 255, max(alpha, 0)))
    return w, h, pixels


def inner_shadow():
    w, h = 15, 12
    pixels = []
    for y in range(h):
        for x in range(w):
            d = min(x, y)
            alpha = (90, 45, 15)[d] if d < 3 else 0
            pixels.append((0, 0, 0, alpha))
    return w, h, pixels


if __name__ == "__main__":
    for state, (top, bottom) in enumerate(GRADIENTS):
        write_png(os.path.join(HERE, "PublishButton%d.png" % state), *strip(top, bottom))
    for state, draw in enumerate((lambda: gloss(110), lambda: gloss(150), inner_shadow, lambda: gloss(60))):
        write_png(os.path.join(HERE, "PublishGlyph%d.png" % state), *draw())
