#!/usr/bin/env python3
"""Draws the small pictures the objects editor carries inside the program and writes them beside
this script: the object-kind icons of the objects tree (32-bit BMP with alpha), the 7 x 7 centre mark
of the slide view, the chain-link icons of the property list and the dotted grip of the resize panel
(RGBA PNG), and the 16 x 16 padlock and floppy-disk pictures of the dialogs. Pure Python, so a run
gives the same files everywhere. Run it again after changing a drawing."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]

    def put(self, x, y, colour, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = colour
        a = a * min(cover, 1.0) / 255.0
        br, bg, bb, ba = self.px[y][x]
        ba /= 255.0
        oa = a + ba * (1 - a)
        if oa <= 0:
            return
        mix = lambda s, d: (s * a + d * ba * (1 - a)) / oa
        self.px[y][x] = (round(mix(r, br)), round(mix(g, bg)), round(mix(b, bb)), round(oa * 255))

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour, width=1):
        self.rect(x0, y0, x1, y0 + width, colour)
        self.rect(x0, y1 - width, x1, y1, colour)
        self.rect(x0, y0 + width, x0 + width, y1 - width, colour)
        self.rect(x1 - width, y0 + width, x1, y1 - width, colour)

    def disc(self, cx, cy, radius, colour, inner=0.0):
        """A filled disc (or a ring down to inner), edges anti-aliased by 4 x 4 samples."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        d = math.hypot(x + (sx + 0.5) / 4 - cx, y + (sy + 0.5) / 4 - cy)
                        hits += inner <= d <= radius
                self.put(x, y, colour, hits / 16)

    def capsule(self, x0, y0, x1, y1, thickness, colour):
        """A ring-shaped chain link: the outline of a rounded rectangle."""
        r = (y1 - y0) / 2
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        cx = min(max(px, x0 + r), x1 - r)
                        d = math.hypot(px - cx, py - (y0 + r))
                        hits += r - thickness <= d <= r
                self.put(x, y, colour, hits / 16)

    def bmp(self, name):
        rows = b""
        for y in reversed(range(self.h)):
            rows += b"".join(struct.pack("<BBBB", b, g, r, a) for r, g, b, a in self.px[y])
        header = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
        data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows
        write(name, data)

    def png(self, name):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        write(name, data)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


BLUE = (40, 90, 170, 255)
LIGHT = (150, 190, 240, 255)
DARK = (50, 50, 60, 255)
GREEN = (60, 150, 60, 255)
ORANGE = (230, 140, 30, 255)
GREY = (120, 120, 130, 255)
WHITE = (255, 255, 255, 255)


def kind_icons():
    c = Canvas(18, 17)  # box: a filled rectangle
    c.rect(2, 3, 16, 14, LIGHT)
    c.frame(2, 3, 16, 14, BLUE)
    c.bmp("ADDBOX.bmp")

    c = Canvas(18, 12)  # button: a raised, rounded key
    c.rect(2, 1, 16, 11, (200, 205, 215, 255))
    c.frame(1, 1, 17, 11, GREY)
    c.rect(2, 2, 16, 3, WHITE)
    c.rect(6, 5, 12, 7, DARK)
    c.bmp("ADDBUTTON.bmp")

    c = Canvas(18, 17)  # frame: a thick hollow border
    c.frame(1, 2, 17, 15, ORANGE, 3)
    c.frame(1, 2, 17, 15, (160, 90, 20, 255))
    c.bmp("ADDFRAME.bmp")

    c = Canvas(18, 15)  # image: hills under a sun
    c.rect(1, 1, 17, 14, (170, 210, 250, 255))
    c.disc(12.5, 4.5, 2.2, (250, 210, 40, 255))
    for x in range(1, 17):
        top = int(9 + 3 * math.sin(x * 0.5))
        c.rect(x, top, x + 1, 14, GREEN)
    c.frame(1, 1, 17, 14, DARK)
    c.bmp("ADDIMAGE.bmp")

    c = Canvas(18, 17)  # view port: a dashed window with a cross
    for i in range(1, 17, 3):
        c.rect(i, 2, min(i + 2, 17), 3, BLUE)
        c.rect(i, 14, min(i + 2, 17), 15, BLUE)
    for j in range(2, 15, 3):
        c.rect(1, j, 2, min(j + 2, 15), BLUE)
        c.rect(16, j, 17, min(j + 2, 15), BLUE)
    c.rect(8, 6, 10, 11, GREY)
    c.rect(6, 8, 12, 9, GREY)
    c.bmp("ADDMASKCONT.bmp")

    c = Canvas(16, 15)  # text: a capital T
    c.rect(2, 1, 14, 4, DARK)
    c.rect(6, 4, 10, 14, DARK)
    c.bmp("ADDTEXT.bmp")

    c = Canvas(18, 17)  # video: a film strip
    c.rect(1, 2, 17, 15, DARK)
    for x in range(2, 16, 3):
        c.rect(x, 3, x + 2, 5, WHITE)
        c.rect(x, 12, x + 2, 14, WHITE)
    c.rect(3, 6, 15, 11, (120, 170, 230, 255))
    c.bmp("ADDVIDEO.bmp")

    c = Canvas(18, 17)  # mask content: a picture seen through a round hole
    c.rect(1, 2, 17, 15, (210, 210, 215, 255))
    c.disc(9, 8.5, 5.5, GREEN)
    c.disc(9, 8.5, 6, DARK, 5.2)
    c.bmp("MASKCONTENT.bmp")

    c = Canvas(18, 17)  # mask stencil: a solid shape
    c.disc(9, 8.5, 6.5, DARK)
    c.disc(9, 8.5, 2.5, WHITE)
    c.bmp("MASKSTENCIL.bmp")


def centre_mark():
    c = Canvas(7, 7)  # a green ring around a black centre
    c.disc(3.5, 3.5, 3.5, (0, 200, 0, 255), 1.6)
    c.disc(3.5, 3.5, 1.6, (0, 0, 0, 255))
    c.bmp("CENTRALPOINT.bmp")


def links():
    for name, w, h in (("100", 20, 8), ("150", 32, 13)):
        t = max(1.2, h / 6)
        for linked in (True, False):
            c = Canvas(w, h)
            half = w * 0.55
            gap = 0 if linked else w * 0.12
            c.capsule(0.5, 0.5, half - gap, h - 0.5, t, GREY)
            c.capsule(w - half + gap, 0.5, w - 0.5, h - 0.5, t, GREY)
            c.png(("linked" if linked else "unlinked") + name + ".png")


def grip():
    c = Canvas(32, 32)  # dots in a triangle towards the lower right corner
    for row in range(5):
        for col in range(5 - row):
            c.disc(26 - col * 5, 26 - row * 5, 1.6, (110, 110, 120, 255))
    c.png("touchresize.png")


def dialog_pictures():
    c = Canvas(16, 16)  # padlock
    c.disc(8, 6, 4.5, GREY, 3.0)
    c.rect(3, 7, 13, 15, (230, 180, 40, 255))
    c.frame(3, 7, 13, 15, (150, 110, 20, 255))
    c.rect(7, 9, 9, 13, DARK)
    c.bmp("EDITORLOCK.bmp")

    c = Canvas(16, 16)  # floppy disk
    c.rect(1, 1, 15, 15, BLUE)
    c.rect(4, 1, 12, 6, (220, 220, 225, 255))
    c.rect(9, 2, 11, 5, DARK)
    c.rect(3, 9, 13, 15, WHITE)
    c.rect(4, 11, 12, 12, GREY)
    c.bmp("EDITORSAVE.bmp")


if __name__ == "__main__":
    kind_icons()
    centre_mark()
    links()
    grip()
    dialog_pictures()
