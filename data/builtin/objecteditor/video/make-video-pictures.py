#!/usr/bin/env python3
"""Draws the pictures of the video panels of the objects editor and writes them beside this script:
the segment strip's position marker (12 x 7), start and end handles (8 x 8, RGBA), its bar and
selected part (9 x 9, RGB), and the video slider's thumbs for three screen scales (10 x 16, 12 x 20,
14 x 24, RGBA). Pure Python, so a run gives the same files everywhere."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel, alpha):
    """pixel(x, y) gives (r, g, b, a); RGB files drop a."""
    rows = []
    for y in range(h):
        row = bytearray(b"\0")
        for x in range(w):
            r, g, b, a = pixel(x, y)
            row += bytes((r, g, b, a)) if alpha else bytes((r, g, b))
        rows.append(bytes(row))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


CLEAR = (0, 0, 0, 0)
DARK = (60, 60, 70, 255)
RED = (200, 40, 30, 255)
GREEN = (40, 150, 60, 255)


def marker(x, y):
    # A triangle pointing down, 12 wide at the top, to a point in the middle of row 6.
    half = 6 - y
    return RED if 5.5 - half <= x + 0.0 <= 5.5 + half else CLEAR


def start_handle(x, y):
    # A flag whose straight edge is on the right (it ends where the used part starts).
    return GREEN if x >= 7 - (7 - y) or x == 7 else CLEAR


def end_handle(x, y):
    return GREEN if x <= y or x == 0 else CLEAR


def bar(x, y):
    edge = y in (0, 8)
    return (150, 150, 155, 255) if edge else (205, 205, 210, 255)


def selected(x, y):
    edge = y in (0, 8)
    return (40, 90, 170, 255) if edge else (110, 160, 230, 255)


def thumb(w, h):
    def pixel(x, y):
        tip = h - w // 2
        if y >= tip and abs(x - (w - 1) / 2) > (h - 1 - y):
            return CLEAR
        border = x in (0, w - 1) or y == 0 or (y >= tip and abs(x - (w - 1) / 2) >= (h - 1 - y) - 1)
        return DARK if border else (225, 225, 232, 255)
    return pixel


if __name__ == "__main__":
    png("segmarker.png", 12, 7, marker, True)
    png("segstart.png", 8, 8, start_handle, True)
    png("segend.png", 8, 8, end_handle, True)
    png("segbar.png", 9, 9, bar, False)
    png("segselected.png", 9, 9, selected, False)
    for w, h in ((10, 16), (12, 20), (14, 24)):
        png("videothumb%dx%d.png" % (w, h), w, h, thumb(w, h), True)
