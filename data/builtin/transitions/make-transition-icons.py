#!/usr/bin/env python3
"""Draws the icons of the transition option rows and of the transition editor's button tables and
writes them beside this script as RGBA PNG files, one file per display scale:

- TrDirections{20,25,30,40}.png: 8 x 3 icons of 20, 25, 30 or 40 pixels, row by row: the single
  arrows north-west, north, north-east, west, east, south-west, south, south-east; eight paired
  arrows (opening and closing, across, up and down, and along both diagonals); the empty mark; the
  "all" mark; six more (a dot, a ring, plus, minus, a cross and a bar) no table refers to.
- TrTurn{20,25,30,40}.png: clockwise and counter-clockwise arrows, 2 x 1 icons.
- TrPivot{20,25,30,40}.png: a square with its pivot point at one of nine places, 9 x 1 icons in
  reading order.
- TrShape{20,25,30,40}.png: circle, diamond and square, 3 x 1 icons.
- TrTool{Add,Remove,Down,Copy,Up}{16,20,24,32}.png: the editor's tool icons.
- TrRemoveMark.png and TrRemoveMarkHot.png: the 12 x 12 remove mark of a preset the user added,
  grey and, under the mouse, red.

Shapes are drawn in unit coordinates and sampled 4 x 4 per pixel, so every size is the same
drawing. Pure Python: a run gives the same files everywhere. Run it again after changing a shape."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
INK = (52, 64, 78, 255)
ACCENT = (37, 103, 170, 255)
FAINT = (120, 132, 146, 255)
SIZES = (20, 25, 30, 40)
TOOL_SIZES = (16, 20, 24, 32)
SAMPLES = 4


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_polygon(px, py, points):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


class Canvas:
    """A picture of w x h pixels; shapes come in unit coordinates of a cell at (ox, oy) of size s."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, cover):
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

    def cover(self, cell, test, colour):
        """Fills the pixels of a cell (ox, oy, s) by the share of samples for which test(u, v) holds."""
        ox, oy, s = cell
        for y in range(oy, oy + s):
            for x in range(ox, ox + s):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        u = (x - ox + (sx + 0.5) / SAMPLES) / s
                        v = (y - oy + (sy + 0.5) / SAMPLES) / s
                        hits += test(u, v)
                self.blend(x, y, colour, hits / (SAMPLES * SAMPLES))

    def png(self, name):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)
        chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


# --- shapes in unit coordinates (0..1 across the cell) -------------------------------------------

def stroke(segments, width):
    return lambda u, v: any(seg_dist(u, v, *s) <= width / 2 for s in segments)


def polygon(points):
    return lambda u, v: inside_polygon(u, v, points)


def union(*tests):
    return lambda u, v: any(t(u, v) for t in tests)


def arrow(ax, ay, bx, by, width=0.11, head=0.26):
    """An arrow from a to b: a shaft that stops where the head begins, and a triangular head at b."""
    length = math.hypot(bx - ax, by - ay)
    dx, dy = (bx - ax) / length, (by - ay) / length
    hx, hy = bx - dx * head, by - dy * head
    nx, ny = -dy, dx
    half = head * 0.62
    tip = [(bx, by), (hx + nx * half, hy + ny * half), (hx - nx * half, hy - ny * half)]
    return union(stroke([(ax, ay, hx + dx * 0.02, hy + dy * 0.02)], width), polygon(tip))


def compass(k):
    """The unit vector of the k-th direction in reading order (NW, N, NE, W, E, SW, S, SE)."""
    dirs = [(-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1)]
    x, y = dirs[k]
    n = math.hypot(x, y)
    return x / n, y / n


def single_arrow(k):
    x, y = compass(k)
    return arrow(0.5 - x * 0.36, 0.5 - y * 0.36, 0.5 + x * 0.36, 0.5 + y * 0.36)


def paired_arrows(k):
    """Two arrows along one axis: k even, from the middle outward (opening); odd, toward it."""
    axis = [(1, 0), (0, 1), (1, 1), (1, -1)][k // 2]
    n = math.hypot(*axis)
    x, y = axis[0] / n, axis[1] / n
    inner, outer = 0.07, 0.43
    if k % 2 == 0:
        return union(arrow(0.5 - x * inner, 0.5 - y * inner, 0.5 - x * outer, 0.5 - y * outer, head=0.2),
                     arrow(0.5 + x * inner, 0.5 + y * inner, 0.5 + x * outer, 0.5 + y * outer, head=0.2))
    return union(arrow(0.5 - x * outer, 0.5 - y * outer, 0.5 - x * inner, 0.5 - y * inner, head=0.2),
                 arrow(0.5 + x * outer, 0.5 + y * outer, 0.5 + x * inner, 0.5 + y * inner, head=0.2))


def dashed_square():
    segments = []
    for i in range(4):
        a, b = 0.18 + i * 0.17, 0.18 + i * 0.17 + 0.1
        segments += [(a, 0.18, b, 0.18), (a, 0.82, b, 0.82), (0.18, a, 0.18, b), (0.82, a, 0.82, b)]
    return stroke(segments, 0.06)


def all_mark():
    """Four short arrows out of a central square: every direction at once."""
    tests = [polygon([(0.42, 0.42), (0.58, 0.42), (0.58, 0.58), (0.42, 0.58)])]
    for k in (1, 3, 4, 6):
        x, y = compass(k)
        tests.append(arrow(0.5 + x * 0.16, 0.5 + y * 0.16, 0.5 + x * 0.46, 0.5 + y * 0.46, width=0.09, head=0.18))
    return union(*tests)


def ring(r0, r1, cx=0.5, cy=0.5):
    return lambda u, v: r0 <= math.hypot(u - cx, v - cy) <= r1


def disc(r, cx=0.5, cy=0.5):
    return lambda u, v: math.hypot(u - cx, v - cy) <= r


def turn_arrow(clockwise):
    """Three quarters of a circle with a head at its end."""
    r, width = 0.3, 0.1
    start, sweep = (-0.5 * math.pi, 1.5 * math.pi) if clockwise else (-0.5 * math.pi, -1.5 * math.pi)

    def arc(u, v):
        d = math.hypot(u - 0.5, v - 0.5)
        if abs(d - r) > width / 2:
            return False
        angle = math.atan2(v - 0.5, u - 0.5)
        # How far along the sweep the point lies; the last stretch is left to the head.
        rel = (angle - start if clockwise else start - angle) % (2 * math.pi)
        return rel <= abs(sweep) - 0.35

    end = start + sweep
    ex, ey = 0.5 + r * math.cos(end), 0.5 + r * math.sin(end)
    # The head points along the circle at the arc's end.
    tx, ty = (-math.sin(end), math.cos(end)) if clockwise else (math.sin(end), -math.cos(end))
    nx, ny = -ty, tx
    tip = [(ex + tx * 0.14, ey + ty * 0.14), (ex - tx * 0.1 + nx * 0.15, ey - ty * 0.1 + ny * 0.15),
           (ex - tx * 0.1 - nx * 0.15, ey - ty * 0.1 - ny * 0.15)]
    return union(arc, polygon(tip))


def square_outline(a=0.2, b=0.8, width=0.07):
    return stroke([(a, a, b, a), (b, a, b, b), (b, b, a, b), (a, b, a, a)], width)


def pivot(k):
    cx, cy = 0.2 + (k % 3) * 0.3, 0.2 + (k // 3) * 0.3
    return square_outline(), disc(0.11, cx, cy)


def draw_strip(name, cell, shapes, columns, rows):
    c = Canvas(columns * cell, rows * cell)
    for index, item in enumerate(shapes):
        if item is None:
            continue
        at = ((index % columns) * cell, (index // columns) * cell, cell)
        for test, colour in item:
            c.cover(at, test, colour)
    c.png(name)


def direction_shapes():
    shapes = [[(single_arrow(k), INK)] for k in range(8)]
    shapes += [[(paired_arrows(k), INK)] for k in range(8)]
    shapes.append([(dashed_square(), FAINT)])
    shapes.append([(all_mark(), ACCENT)])
    shapes += [[(disc(0.16), INK)], [(ring(0.2, 0.3), INK)],
               [(stroke([(0.5, 0.2, 0.5, 0.8), (0.2, 0.5, 0.8, 0.5)], 0.11), INK)],
               [(stroke([(0.2, 0.5, 0.8, 0.5)], 0.11), INK)],
               [(stroke([(0.25, 0.25, 0.75, 0.75), (0.75, 0.25, 0.25, 0.75)], 0.11), INK)],
               [(stroke([(0.5, 0.2, 0.5, 0.8)], 0.11), INK)]]
    return shapes


def tool(kind):
    if kind == "Add":
        return [(stroke([(0.5, 0.2, 0.5, 0.8), (0.2, 0.5, 0.8, 0.5)], 0.14), (60, 140, 60, 255))]
    if kind == "Remove":
        return [(stroke([(0.26, 0.26, 0.74, 0.74), (0.74, 0.26, 0.26, 0.74)], 0.14), (190, 50, 50, 255))]
    if kind == "Down":
        return [(arrow(0.5, 0.15, 0.5, 0.85, width=0.14, head=0.36), INK)]
    if kind == "Up":
        return [(arrow(0.5, 0.85, 0.5, 0.15, width=0.14, head=0.36), INK)]
    # Copy: two sheets, the front one filled.
    back = stroke([(0.18, 0.12, 0.6, 0.12), (0.6, 0.12, 0.6, 0.28), (0.18, 0.12, 0.18, 0.66), (0.18, 0.66, 0.32, 0.66)], 0.08)
    front = polygon([(0.36, 0.32), (0.82, 0.32), (0.82, 0.88), (0.36, 0.88)])
    return [(back, INK), (front, INK)]


def main():
    for s in SIZES:
        draw_strip("TrDirections%d.png" % s, s, direction_shapes(), 8, 3)
        draw_strip("TrTurn%d.png" % s, s, [[(turn_arrow(True), INK)], [(turn_arrow(False), INK)]], 2, 1)
        draw_strip("TrPivot%d.png" % s, s, [[(t, INK) for t in pivot(k)] for k in range(9)], 9, 1)
        draw_strip("TrShape%d.png" % s, s,
                   [[(ring(0.26, 0.34), INK)],
                    [(stroke([(0.5, 0.14, 0.86, 0.5), (0.86, 0.5, 0.5, 0.86), (0.5, 0.86, 0.14, 0.5),
                              (0.14, 0.5, 0.5, 0.14)], 0.08), INK)],
                    [(square_outline(0.2, 0.8, 0.08), INK)]], 3, 1)
    for name, colour in (("TrRemoveMark.png", FAINT), ("TrRemoveMarkHot.png", (200, 40, 40, 255))):
        draw_strip(name, 12, [[(disc(0.5), (255, 255, 255, 230)), (ring(0.38, 0.5), colour),
                               (stroke([(0.33, 0.33, 0.67, 0.67), (0.67, 0.33, 0.33, 0.67)], 0.14), colour)]], 1, 1)
    for kind in ("Add", "Remove", "Down", "Copy", "Up"):
        for s in TOOL_SIZES:
            draw_strip("TrTool%s%d.png" % (kind, s), s, [tool(kind)], 1, 1)


if __name__ == "__main__":
    main()
