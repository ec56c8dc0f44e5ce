#!/usr/bin/env python3
"""Writes the AVI configuration shipped beside the editor, data/aviconfig_def.avk: a compound file
made by `gsf createole` (package libgsf-bin) of the streams the bridge reads. It names the
frame-server handler "SLMV" at 25 frames a second for 400 x 300 24-bit frames (the bridge sets size
and rate from the video-making program's parameters), with sound off.

Usage: scripts/make-aviconfig.py [output]"""
import os
import struct
import subprocess
import sys
import tempfile

out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "aviconfig_def.avk"))
width, height = 400, 300
streams = {
    "Version": struct.pack("<i", 1),
    "Bitmap": struct.pack("<IiiHH4sIiiII", 40, width, height, 1, 24, b"SLMV", width * height * 3, 0, 0, 0, 0),
    "Video": struct.pack("<iB", 25000, 1) + struct.pack("<4s4sIIIIIIIII", b"vids", b"SLMV", 0, 0, 0, 0, 0, 40, 0, 0, 0),
    "ExtraVideo": struct.pack("<i", 0),
    "NotSound": b"\x01",
    "Audio": struct.pack("<iiHHIIHHH", 0, 0, 1, 2, 44100, 176400, 4, 16, 0),
    "AcmName": struct.pack("<i", 20) + b"No compression (PCM)",
}
with tempfile.TemporaryDirectory() as folder:
    names = []
    for name, data in streams.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        names.append(name)
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["gsf", "createole", out] + names, cwd=folder, check=True)
