#!/usr/bin/env python3
"""Reads an image container (".kvgfx") from its format description alone, as a check on the
writer: magic "KVGF", a 16-bit little-endian entry count, that many key/value strings (16-bit
byte count + UTF-8), then raw deflate data of an uncompressed bottom-up BMP of "OriginalSize" bytes.

usage: kvgfx_reader.py CONTAINER OUTPUT.pam
Prints the header as JSON on standard output and writes the pixels as a PAM file (RGB_ALPHA for
32-bit pictures, RGB otherwise). Exits 1 with a message for anything that breaks the format."""
import json
import struct
import sys
import zlib


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def read_container(data):
    if data[:4] != b"KVGF":
        fail("no magic")
    pos = 4
    (count,) = struct.unpack_from("<H", data, pos)
    pos += 2
    header = {}
    order = []

    def string():
        nonlocal pos
        if pos + 2 > len(data):
            fail("header string cut short")
        (length,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if pos + length > len(data):
            fail("header string runs past the end")
        text = data[pos:pos + length].decode("utf-8")
        pos += length
        return text

    for _ in range(count):
        key = string()
        value = string()
        order.append(key)
        header.setdefault(key, value)  # the first of repeated keys counts
    for key in ("File", "Width", "Height", "OriginalSize"):
        if key not in header:
            fail("missing key " + key)
    inflater = zlib.decompressobj(-15)
    bmp = inflater.decompress(data[pos:])
    if not inflater.eof:
        fail("deflate data incomplete")
    if len(bmp) != int(header["OriginalSize"]):
        fail("inflated %d bytes, header says %s" % (len(bmp), header["OriginalSize"]))
    return header, order, bmp


def read_bmp(bmp):
    if bmp[:2] != b"BM":
        fail("payload is no BMP")
    file_size, _, _, offset = struct.unpack_from("<IHHI", bmp, 2)
    if file_size != len(bmp):
        fail("BMP file size field %d, data %d" % (file_size, len(bmp)))
    (info_size, width, height, planes, bits, compression, image_size) = struct.unpack_from("<IiiHHII", bmp, 14)
    if info_size != 40 or planes != 1 or compression != 0 or height <= 0 or width <= 0:
        fail("unexpected BMP header")
    if bits not in (24, 32):
        fail("unexpected bit count %d" % bits)
    bpp = bits // 8
    row = (width * bpp + 3) // 4 * 4
    if image_size != row * height or offset + row * height != len(bmp):
        fail("BMP sizes do not add up")
    pixels = bytearray()
    for y in range(height):
        start = offset + (height - 1 - y) * row  # rows are stored bottom-up
        line = bmp[start:start + width * bpp]
        if any(bmp[start + width * bpp:start + row]):
            fail("row padding is not zero")
        for x in range(width):
            b, g, r = line[x * bpp], line[x * bpp + 1], line[x * bpp + 2]
            pixels += bytes((r, g, b)) + (bytes((line[x * bpp + 3],)) if bpp == 4 else b"")
    return width, height, bpp, bytes(pixels)


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    header, order, bmp = read_container(data)
    width, height, bpp, pixels = read_bmp(bmp)
    if (width, height) != (int(header["Width"]), int(header["Height"])):
        fail("header size differs from the picture's")
    depth = 4 if bpp == 4 else 3
    tupl = "RGB_ALPHA" if depth == 4 else "RGB"
    with open(sys.argv[2], "wb") as f:
        f.write(("P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n"
                 % (width, height, depth, tupl)).encode("ascii"))
        f.write(pixels)
    print(json.dumps({"keys": order, "header": header, "bits": bpp * 8}))


if __name__ == "__main__":
    main()
