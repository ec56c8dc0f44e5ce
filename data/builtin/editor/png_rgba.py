"""Writes small RGBA (or RGB) pictures as PNG files for the drawing scripts beside it."""
import struct
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows from the top, (r, g, b, a) each, or (r, g, b) for an opaque picture."""
    colour_type = 6 if len(pixels[0]) == 4 else 2
    rows = b"".join(b"\0" + bytes(c for p in pixels[y * width:(y + 1) * width] for c in p) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))
