#!/usr/bin/env python3
"""Draws the under-tabs' nine-patch pieces as 32-bit BMP files (straight alpha) beside this script:
UnderTab.bmp (123 x 22), a normal tab hanging under the strip: two clear rows (the strip's lines
show through), then a light gradient with a grey frame on the sides and the bottom and rounded
bottom corners; UnderTabSelected1.bmp (128 x 25), the
selected tab's body in white (the window colour replaces it) with the frame and a soft shadow at
the right and the bottom; UnderTabSelected2.bmp (128 x 25), its marks: a white bar along the
bottom (the highlight colour replaces it) and a black inner line on the left (button highlight
replaces it). Run it again after changing a drawing."""
import os
import struct

FRAME = (129, 134, 144)
HERE = os.path.dirname(os.path.abspath(__file__))


def write_bmp(path, width, height, pixels):
    """pixels: rows from the top, (r, g, b, a) each; written bottom-up, 32 bits, BI_RGB."""
    rows = []
    for y in reversed(range(height)):
        rows.append(b"".join(bytes((b, g, r, a)) for (r, g, b, a) in pixels[y * width:(y + 1) * width]))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)))
        f.write(header + data)


def normal_tab():
    w, h = 123, 22
    pixels = []
    for y in range(h):
        t = y / (h - 1)
        fill = tuple(round(a + (b - a) * t) for a, b in zip((246, 246, 246), (222, 225, 230)))
        for x in range(w):
            edge = x == 0 or x == w - 1
            bottom = y == h - 1
            if y < 2:
                pixels.append((0, 0, 0, 0))
            elif (edge and bottom):
                pixels.append(FRAME + (0,))  # the rounded corner's outermost pixel
            elif (bottom and (x == 1 or x == w - 2)) or (edge and y == h - 2):
                pixels.append(FRAME + (128,))
            elif edge or bottom:
                pixels.append(FRAME + (255,))
            else:
                pixels.append(fill + (255,))
    return w, h, pixels


def selected_body():
    w, h = 128, 25
    pixels = []
    for y in range(h):
        for x in range(w):
            inside_x = x < w - 3
            inside_y = y < h - 3
            if inside_x and inside_y:
                if x == 0 or x == w - 4 or y == h - 4:
                    pixels.append(FRAME + (255,))
                else:
                    pixels.append((255, 255, 255, 255))
            elif x <= w - 2 and y <= h - 2 and x >= 2 and y >= 1:
                # The shadow fades away from the frame.
                d = max(x - (w - 4), y - (h - 4))
                pixels.append((0, 0, 0, (70, 40, 16)[min(d, 3) - 1]))
            else:
                pixels.append((0, 0, 0, 0))
    return w, h, pixels


def selected_marks():
    w, h = 128, 25
    pixels = []
    for y in range(h):
        for x in range(w):
            if h - 6 <= y <= h - 5 and 1 <= x <= w - 5:
                pixels.append((255, 255, 255, 255))
            elif x == 1 and 0 <= y < h - 6:
                pixels.append((0, 0, 0, 255))
            else:
                pixels.append((0, 0, 0, 0))
    return w, h, pixels


if __name__ == "__main__":
    for name, draw in (("UnderTab.bmp", normal_tab), ("UnderTabSelected1.bmp", selected_body),
                       ("UnderTabSelected2.bmp", selected_marks)):
        w, h, px = draw()
        write_bmp(os.path.join(HERE, name), w, h, px)
