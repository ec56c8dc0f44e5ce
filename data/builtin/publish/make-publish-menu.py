#!/usr/bin/env python3
"""Draws the publish menu's pictures beside this script: PublishMenuBack.png, the 256 x 256 RGB
background (a nine-patch with borders of 1: a light gradient inside a grey line);
PublishMenuHighlight.png, the 7 x 256 RGBA highlight of an entry (borders 3: a rounded blue
gradient with a darker rim); PublishMenuShadow.png, the 138 x 124 grey shadow (borders 32: white is
transparent, black opaque, with a soft edge); and the entry pictures of 40 x 40 pixels with alpha:
PublishMenuHD.png (a wide screen with a play sign), PublishMenuAVI.png (a film strip) and
PublishMenuMobile.png (a phone); and the Mac target dialog's list pictures of 18 x 16 pixels:
MacFolder.png (a blue folder, an application folder) and MacFolderZipped.png (the folder with a
zipper). Run it again after changing a drawing."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editor"))
from png_rgba import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def coverage(test, px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if test(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def over(pixel, colour, alpha):
    """Straight-alpha 'over' of a colour at alpha onto an RGBA pixel."""
    r, g, b, a = pixel
    a0 = a / 255
    out = alpha + a0 * (1 - alpha)
    if out <= 0:
        return (0, 0, 0, 0)
    c = tuple(round((colour[i] * alpha + (r, g, b)[i] * a0 * (1 - alpha)) / out) for i in range(3))
    return c + (round(out * 255),)


def background():
    size = 256
    pixels = []
    for y in range(size):
        for x in range(size):
            if x == 0 or y == 0 or x == size - 1 or y == size - 1:
                pixels.append((0x9A, 0xA6, 0xB8))
            else:
                pixels.append(mix((0xFF, 0xFF, 0xFF), (0xEE, 0xF2, 0xF8), y / (size - 1)))
    write_png(os.path.join(HERE, "PublishMenuBack.png"), size, size, pixels)


def highlight():
    width, height = 7, 256
    pixels = []
    for y in range(height):
        for x in range(width):
            outer = coverage(lambda px, py: in_round_rect(px, py, 0, 0, width, height, 3), x, y)
            inner = coverage(lambda px, py: in_round_rect(px, py, 1, 1, width - 1, height - 1, 2), x, y)
            fill = mix((0xDD, 0xEB, 0xFC), (0xB9, 0xD5, 0xF6), y / (height - 1))
            pixel = over((0, 0, 0, 0), (0x7A, 0xA2, 0xD6), outer)
            pixel = over(pixel, fill, inner) if inner > 0 else pixel
            pixels.append(pixel)
    write_png(os.path.join(HERE, "PublishMenuHighlight.png"), width, height, pixels)


def shadow():
    width, height, border = 138, 124, 32
    pixels = []
    for y in range(height):
        for x in range(width):
            # Distance into the picture from its nearest edge, eased: 0 at the edge, 1 from the border on.
            d = min(x + 0.5, y + 0.5, width - x - 0.5, height - y - 0.5) / border
            t = min(1.0, d)
            darkness = (1 - math.cos(t * math.pi)) / 2
            v = round(255 * (1 - darkness))
            pixels.append((v, v, v))
    write_png(os.path.join(HERE, "PublishMenuShadow.png"), width, height, pixels)


def picture(name, shapes):
    """shapes: (test, colour or function of y) painted in order over a transparent picture."""
    size = 40
    pixels = []
    for y in range(size):
        for x in range(size):
            pixel = (0, 0, 0, 0)
            for test, colour in shapes:
                c = coverage(test, x, y)
                if c > 0:
                    pixel = over(pixel, colour(y) if callable(colour) else colour, c)
            pixels.append(pixel)
    write_png(os.path.join(HERE, name), size, size, pixels)


def in_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def pictures():
    screen = lambda y: mix((0x4A, 0x90, 0xE2), (0x1E, 0x5C, 0xB0), (y - 8) / 22)
    picture("PublishMenuHD.png", [
        (lambda x, y: in_round_rect(x, y, 2, 6, 38, 32, 3), (0x3A, 0x42, 0x4E)),
        (lambda x, y: in_round_rect(x, y, 4, 8, 36, 30, 1), screen),
        (lambda x, y: 16 <= x <= 24 and 32 <= y <= 36, (0x3A, 0x42, 0x4E)),
        (lambda x, y: in_round_rect(x, y, 10, 35, 30, 38, 1.5), (0x3A, 0x42, 0x4E)),
        (lambda x, y: in_triangle(x, y, (16, 13), (16, 25), (26, 19)), (0xFF, 0xFF, 0xFF)),
    ])
    film = (0x2E, 0x2E, 0x34)
    holes = lambda x, y: any(in_round_rect(x, y, hx, hy, hx + 4, hy + 3, 0.8)
                             for hx in range(5, 36, 7) for hy in (8, 29))
    frames = lambda y: mix((0xF5, 0xA6, 0x23), (0xD0, 0x6A, 0x10), (y - 13) / 14)
    picture("PublishMenuAVI.png", [
        (lambda x, y: in_round_rect(x, y, 2, 6, 38, 34, 2), film),
        (holes, (0xFF, 0xFF, 0xFF)),
        (lambda x, y: in_round_rect(x, y, 5, 13, 19, 27, 1), frames),
        (lambda x, y: in_round_rect(x, y, 21, 13, 35, 27, 1), frames),
    ])
    phone_screen = lambda y: mix((0x6F, 0xCF, 0x97), (0x27, 0x9E, 0x5C), (y - 7) / 24)
    picture("PublishMenuMobile.png", [
        (lambda x, y: in_round_rect(x, y, 11, 2, 29, 38, 4), (0x3A, 0x42, 0x4E)),
        (lambda x, y: in_round_rect(x, y, 13, 7, 27, 31, 1), phone_screen),
        (lambda x, y: (x - 20) ** 2 + (y - 34.5) ** 2 <= 2.2 ** 2, (0xD8, 0xDC, 0xE2)),
        (lambda x, y: in_round_rect(x, y, 17, 3.6, 23, 4.8, 0.5), (0xD8, 0xDC, 0xE2)),
    ])


def small(name, shapes, width=18, height=16):
    pixels = []
    for y in range(height):
        for x in range(width):
            pixel = (0, 0, 0, 0)
            for test, colour in shapes:
                c = coverage(test, x, y)
                if c > 0:
                    pixel = over(pixel, colour, c)
            pixels.append(pixel)
    write_png(os.path.join(HERE, name), width, height, pixels)


def folders():
    back = (0x3E, 0x7C, 0xC8)
    front = (0x6A, 0xA6, 0xE8)
    folder = [
        (lambda x, y: in_round_rect(x, y, 1, 2, 8, 6, 1), back),
        (lambda x, y: in_round_rect(x, y, 1, 4, 17, 15, 1.5), back),
        (lambda x, y: in_round_rect(x, y, 1, 6, 17, 15, 1.5), front),
    ]
    small("MacFolder.png", folder)
    zipper = [(lambda x, y: 7.5 <= x < 10.5 and 6 <= y < 15 and (int(y) % 2 == 0 or 8.5 <= x < 9.5), (0xF2, 0xC1, 0x3A))]
    small("MacFolderZipped.png", folder + zipper)


background()
highlight()
folders()
shadow()
pictures()
