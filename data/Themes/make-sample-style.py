#!/usr/bin/env python3
"""Writes the slide style "Soft Frames" that ships with the editor into this folder: its index
"styles.ini" and its style folder (named by its GUID) with "style.xml", the style's project
"source.slm" and the picture drawn here, backdrop.png (a soft dusk gradient with blurred lights,
960 x 540). Four slide templates: an opening picture that slowly comes closer, two repeating ones
(the picture in a white border, tilted left; the picture alone, tilted right, drifting) and a
closing picture that fades out. Every slide takes one picture. The drawing has no chance in
it: a run gives the same files. Run it again after changing the style."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "builtin", "editor"))
from png_rgba import write_png  # noqa: E402

GUID = "{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}"
NAME = "Soft Frames"
SUBTYPE = "Simple"
AUTHOR = "Slidemill"
COMMENT = "Pictures on a soft dusk backdrop, every other one in a white border."
TAGS = "frames,calm"
SLIDE_MS = [5000, 4500, 4500, 5000]
FOLDER = os.path.join(HERE, GUID)


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(round(v))


def backdrop(width=960, height=540):
    lights = [(0.18, 0.30, 0.16, 0.35), (0.42, 0.72, 0.22, 0.25), (0.70, 0.22, 0.12, 0.30),
              (0.86, 0.64, 0.20, 0.28), (0.30, 0.86, 0.10, 0.22), (0.58, 0.46, 0.09, 0.18)]
    top, bottom = (52, 44, 96), (214, 132, 118)
    pixels = []
    for y in range(height):
        t = y / (height - 1)
        base = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
        for x in range(width):
            u, v = x / width, y / height
            glow = 0.0
            for cx, cy, r, strength in lights:
                d2 = ((u - cx) * 16 / 9) ** 2 + (v - cy) ** 2
                glow += strength * math.exp(-d2 / (2 * r * r))
            glow = min(glow, 0.9)
            pixels.append(tuple(clamp(c + (255 - c) * glow * (0.85 if i == 2 else 1.0)) for i, c in enumerate(base)))
    return width, height, pixels


def key_point(name, origin, time=0, scale=None, opacity=100, angle=None, position=None):
    lines = [f"    object {name}:KeyPoint", f"      Origin={origin}", f"      Time={time}"]
    if position is not None:
        lines.append(f"      Position={position}")
    if scale is not None:
        lines += [f"      ScaleX={scale}", f"      ScaleY={scale}"]
    if angle is not None:
        lines.append(f"      Angle={angle}")
    lines.append(f"      Opacity={opacity}")
    lines.append("    end")
    return lines


def image(name, file_name, guid, keys, index=None, fit="PlaceInto", shadow=False, border=False):
    lines = [f"  object {name}:Image", f"    GUID={guid}", f"    FitMode={fit}", "    PosMode=Percent",
             "    CenterMode=Percent", f"    ImageName={file_name}", "    Antialiased=1", "    Filtering=Default"]
    if shadow:
        lines += ["    ShadowEnable=1", "    ShadowSize=24", "    ShadowColor=0,0,0", "    ShadowOpacity=45",
                  "    ShadowDistance=1.5", "    ShadowAngle=45", "    ShadowSpreadIndex=0"]
    if border:
        lines += ["    EnableBorder=1", "    BorderWidth=3", "    BorderColor=250,248,244,255"]
    if index is not None:
        lines.append(f"    ImageIndex={index}")
    return lines + keys + ["  end"]


def project_text():
    folder = "%styles%\\" + GUID + "\\"
    backdrop_name = folder + "backdrop.png"
    # Placeholders of the user's pictures: the size the style was laid out for.
    photo = "TextWithSize:1600:1200"
    slides = [
        [image("Backdrop", backdrop_name, "{3C1B2A01-5D7E-4F10-9A21-6B8C0D1E2F01}", key_point("KeyPoint1", "SlideBegin"),
               fit="Cover"),
         image("Picture", photo, "{3C1B2A01-5D7E-4F10-9A21-6B8C0D1E2F02}",
               key_point("KeyPoint1", "SlideBegin", scale=70) + key_point("KeyPoint2", "SlideEnd", scale=78),
               index=1, shadow=True)],
        [image("Backdrop", backdrop_name, "{3C1B2A02-5D7E-4F10-9A21-6B8C0D1E2F01}", key_point("KeyPoint1", "SlideBegin"),
               fit="Cover"),
         image("Picture", photo, "{3C1B2A02-5D7E-4F10-9A21-6B8C0D1E2F02}",
               key_point("KeyPoint1", "SlideBegin", scale=72, angle=-3), index=1, shadow=True, border=True)],
        [image("Backdrop", backdrop_name, "{3C1B2A03-5D7E-4F10-9A21-6B8C0D1E2F01}", key_point("KeyPoint1", "SlideBegin"),
               fit="Cover"),
         image("Picture", photo, "{3C1B2A03-5D7E-4F10-9A21-6B8C0D1E2F02}",
               key_point("KeyPoint1", "SlideBegin", scale=74, angle=3, position="-4,0") +
               key_point("KeyPoint2", "SlideEnd", scale=74, angle=3, position="4,0"),
               index=1, shadow=True)],
        [image("Backdrop", backdrop_name, "{3C1B2A04-5D7E-4F10-9A21-6B8C0D1E2F01}", key_point("KeyPoint1", "SlideBegin"),
               fit="Cover"),
         image("Picture", photo, "{3C1B2A04-5D7E-4F10-9A21-6B8C0D1E2F02}",
               key_point("KeyPoint1", "SlideBegin", scale=76) +
               key_point("KeyPoint2", "SlideBegin", time=3500, scale=74) +
               key_point("KeyPoint3", "SlideEnd", scale=70, opacity=0),
               index=1, shadow=True)],
    ]
    lines = ["[Main]", "globalversion=1", "MinorVersion=33", "projectname=" + NAME, "opt_scr_width=1920",
             "opt_scr_height=1080", "ProjectFilePath=" + folder + "source.slm",
             "object TheEffect:AnEffect", "  time=1000", "end", "", "[Times]", f"opt_slidescount={len(slides)}"]
    at = 0
    for i, ms in enumerate(SLIDE_MS):
        at += ms
        lines.append(f"opt_synchpos{i + 1}={at}")
    lines.append("")
    for i, objects in enumerate(slides):
        lines += [f"[Slide{i + 1}]", "object Container:Root"] + sum(objects, []) + ["end", ""]
    return "\r\n".join(lines) + "\r\n"


def style_xml():
    repeats = ["False", "True", "True", "False"]
    slides = "".join(f'<slide repeat="{r}"><sectionlink section="Slide{i + 1}"/></slide>' for i, r in enumerate(repeats))
    return (f'<template name="{NAME}" guid="{GUID}" subtype="{SUBTYPE}" author="{AUTHOR}" comment="{COMMENT}" '
            f'aspect="" filename="%styles%\\{GUID}\\source.slm" tags="{TAGS}" minorversion="33">'
            f"<body>{slides}</body></template>")


def index_text():
    lines = [f"[{GUID}]", f"filename=%styles%\\{GUID}\\style.xml", f"name={NAME}", f"GUID={GUID}",
             f"subtype={SUBTYPE}", f"author={AUTHOR}", f"tags={TAGS}", "aspect=", f"comment={COMMENT}",
             "minorversion=33", "count=4", "fixed=0", "highpriority=1", ""]
    return "\ufeff" + "\r\n".join(lines) + "\r\n"


def main():
    os.makedirs(FOLDER, exist_ok=True)
    write_png(os.path.join(FOLDER, "backdrop.png"), *backdrop())
    with open(os.path.join(FOLDER, "source.slm"), "w", encoding="utf-8-sig", newline="") as f:
        f.write(project_text())
    with open(os.path.join(FOLDER, "style.xml"), "w", encoding="utf-8", newline="") as f:
        f.write(style_xml())
    with open(os.path.join(HERE, "styles.ini"), "w", encoding="utf-8", newline="") as f:
        f.write(index_text())


if __name__ == "__main__":
    main()
