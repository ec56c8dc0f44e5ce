#!/usr/bin/env python3
"""Draws the two 640 x 427 photographs the objects editor hands out as effect-resource pictures and
writes them beside this script as progressive JPEG files through cjpeg: EffectPicture1.jpg, green
hills under a cloudy sky; EffectPicture2.jpg, magenta flowers in front of yellow ones. The drawing
is seeded, so a run gives the same files. Run it again after changing a drawing."""
import math
import os
import random
import subprocess

WIDTH, HEIGHT = 640, 427
HERE = os.path.dirname(os.path.abspath(__file__))


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def hills(rnd):
    clouds = [(rnd.uniform(0, WIDTH), rnd.uniform(20, 150), rnd.uniform(30, 90)) for _ in range(14)]
    ridge = [(rnd.uniform(0.004, 0.02), rnd.uniform(0, 6.3), rnd.uniform(10, 35)) for _ in range(4)]
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            horizon = 250 + sum(a * math.sin(f * x + p) for f, p, a in ridge)
            noise = rnd.uniform(-6, 6)
            if y < horizon:
                t = y / horizon
                r, g, b = 90 + 80 * t, 140 + 70 * t, 230 - 20 * t
                cover = sum(max(0.0, 1 - ((x - cx) ** 2 + (2.2 * (y - cy)) ** 2) / (cr * cr)) for cx, cy, cr in clouds)
                w = min(1.0, cover)
                r, g, b = r + (245 - r) * w, g + (245 - g) * w, b + (248 - b) * w
            else:
                d = (y - horizon) / (HEIGHT - horizon + 1)
                shade = 0.75 + 0.25 * math.sin(x * 0.03 + y * 0.05)
                r, g, b = (60 + 40 * d) * shade, (130 + 60 * d) * shade, (40 + 10 * d) * shade
            row += bytes((clamp(r + noise), clamp(g + noise), clamp(b + noise)))
        rows.append(row)
    return rows


def flowers(rnd):
    blossoms = []
    for _ in range(70):  # yellow behind
        blossoms.append((rnd.uniform(0, WIDTH), rnd.uniform(0, HEIGHT * 0.6), rnd.uniform(10, 22), (245, 205, 40)))
    for _ in range(45):  # magenta in front
        blossoms.append((rnd.uniform(0, WIDTH), rnd.uniform(HEIGHT * 0.35, HEIGHT), rnd.uniform(22, 48), (205, 30, 150)))
    rows = [bytearray() for _ in range(HEIGHT)]
    pixels = [[(40 + 30 * math.sin(x * 0.02), 90 + 40 * (y / HEIGHT), 35) for x in range(WIDTH)] for y in range(HEIGHT)]
    for cx, cy, radius, (cr, cg, cb) in blossoms:
        for y in range(max(0, int(cy - radius)), min(HEIGHT, int(cy + radius) + 1)):
            for x in range(max(0, int(cx - radius)), min(WIDTH, int(cx + radius) + 1)):
                dx, dy = x - cx, y - cy
                dist = math.hypot(dx, dy)
                petals = radius * (0.75 + 0.25 * math.cos(5 * math.atan2(dy, dx)))
                if dist <= petals:
                    light = 0.7 + 0.3 * (1 - dist / radius)
                    if dist < radius * 0.18:
                        pixels[y][x] = (230, 190, 60)
                    else:
                        pixels[y][x] = (cr * light, cg * light, cb * light)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            r, g, b = pixels[y][x]
            n = rnd.uniform(-5, 5)
            rows[y] += bytes((clamp(r + n), clamp(g + n), clamp(b + n)))
    return rows


def write_jpeg(name, rows):
    ppm = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + b"".join(bytes(r) for r in rows)
    with open(os.path.join(HERE, name), "wb") as out:
        subprocess.run(["cjpeg", "-progressive", "-quality", "85"], input=ppm, stdout=out, check=True)


if __name__ == "__main__":
    write_jpeg("EffectPicture1.jpg", hills(random.Random(1)))
    write_jpeg("EffectPicture2.jpg", flowers(random.Random(2)))
