#!/usr/bin/env python3
"""Draws the track list's built-in images as RGBA PNG files beside this script:
TrackItem.png, the 64 x 64 item mask (only its alpha counts: items tint it; a 3-pixel nine-patch
border, rounded corners, a firmer rim and a body that fades a little towards the bottom), and
TimelineCursorHead.png, the 13 x 14 head of the timeline's play cursor (a shield pointing down);
TrackLock.png, a 12 x 14 padlock; TrackLink.png, a 12 x 12 pair of chain links; TrackMute.png,
a 12 x 12 crossed-out speaker; TrackOffsetMark.png, a 5 x 9 notch that marks a clip starting
inside its file. Run it again after changing a drawing."""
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


DARK = (40, 40, 40, 255)
CLEAR = (0, 0, 0, 0)


def from_rows(rows, palette):
    return [palette[c] for row in rows for c in row]


def lock():
    rows = [
        "............",
        "....####....",
        "...#....#...",
        "..#......#..",
        "..#......#..",
        "..#......#..",
        ".##########.",
        ".#oooooooo#.",
        ".#oooooooo#.",
        ".#oooo#ooo#.",
        ".#oooo#ooo#.",
        ".#oooooooo#.",
        ".##########.",
        "............",
    ]
    return from_rows(rows, {".": CLEAR, "#": DARK, "o": (230, 190, 60, 255)})


def link():
    rows = [
        "............",
        "......####..",
        ".....#....#.",
        ".....#....#.",
        "...####...#.",
        "..#..#.#.#..",
        "..#.#.#..#..",
        ".#...####...",
        ".#....#.....",
        ".#....#.....",
        "..####......",
        "............",
    ]
    return from_rows(rows, {".": CLEAR, "#": (64, 64, 255, 255)})


def mute():
    rows = [
        "............",
        "....#.......",
        "...##..#...#",
        "..#o#...#.#.",
        "###o#....#..",
        "#oooo#..#.#.",
        "#oooo#.#...#",
        "###o#.......",
        "..#o#.......",
        "...##.......",
        "....#.......",
        "............",
    ]
    return from_rows(rows, {".": CLEAR, "#": DARK, "o": (200, 200, 200, 255)})


def offset_mark():
    rows = [
        "####.",
        "###..",
        "##...",
        "#....",
        "#....",
        "#....",
        "##...",
        "###..",
        "####.",
    ]
    return from_rows(rows, {".": CLEAR, "#": (0, 0, 0, 255)})


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "TrackItem.png"), 64, 64, item_mask())
write_png(os.path.join(here, "TimelineCursorHead.png"), 13, 14, cursor_head())
write_png(os.path.join(here, "TrackLock.png"), 12, 14, lock())
write_png(os.path.join(here, "TrackLink.png"), 12, 12, link())
write_png(os.path.join(here, "TrackMute.png"), 12, 12, mute())
write_png(os.path.join(here, "TrackOffsetMark.png"), 5, 9, offset_mark())
