#!/usr/bin/env python3
"""Draws SpeedTable.bmp beside this script: the 101 x 101 24-bit table through which the converter
of older projects turns an old motion's acceleration and deceleration (row = acceleration x 99,
column = deceleration start x 99 + 1) into the handles of a speed curve: red holds p (the
acceleration handle), green q (the deceleration handle), blue is 0; cells whose row is not below
the column are 0. The handles grow smoothly with the acceleration and deceleration fractions
through the cells older projects are known to give, which are kept exactly. Run it again after
changing the drawing."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Cells older projects are known to give: (row, column) -> (p, q).
KNOWN = {(0, 1): (3, 143), (0, 50): (23, 117), (25, 75): (82, 82), (50, 100): (117, 23), (0, 100): (0, 0),
         (24, 75): (79, 82)}


def interpolate(points, x):
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return points[-1][1]


# The handle of a phase by its share of the time, and what the other phase adds when this one is 0.
MAIN = [(0.0, 0.0), (0.2525, 82.0), (0.505, 117.0), (1.0, 143.0)]
CROSS = [(0.0, 0.0), (0.2525, 11.5), (0.505, 23.0), (1.0, 3.0)]


def handle(own, other):
    return interpolate(MAIN, own) + interpolate(CROSS, other) * max(0.0, 1 - own / 0.2525)


def cell(row, column):
    if (row, column) in KNOWN:
        return KNOWN[(row, column)]
    if row >= column:
        return (0, 0)
    a = row / 99  # acceleration share
    b = 1 - (column - 1) / 99  # deceleration share
    return (min(255, round(handle(a, b))), min(255, round(handle(b, a))))


def write_bmp24(path, width, height, pixels):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y * width:(y + 1) * width])
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)))
        f.write(header + data)


if __name__ == "__main__":
    pixels = []
    for row in range(101):
        for column in range(101):
            p, q = cell(row, column)
            pixels.append((p, q, 0))
    write_bmp24(os.path.join(HERE, "SpeedTable.bmp"), 101, 101, pixels)
