#!/bin/bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan) in build-fuzz, makes a seed corpus per
# decoder with outside tools (ImageMagick, cjpeg, netpbm, zip), adds truncations and bit flips of every
# seed (and for the archive targets 1,000 copies with under 1 % of their bytes changed, each within
# 256 MiB), runs each target once over its corpus and then fuzzes it for a bounded time. Any crash,
# leak, sanitizer report, time-out or memory limit fails the script.
# Inputs that once failed are kept in fuzz/regressions/<target>/ and join the seeds.
# Targets run side by side, one per core (SLM_JOBS caps them). SLM_FUZZ_BUDGET: seconds the fuzzing
# takes in all (default 240) whatever the number of targets, shared out evenly among them (1 to 20
# s each); SLM_FUZZ_TIME overrides a target's share. SLM_FUZZ_SEED: the fuzzer's random seed
# (default 1, so that a run repeats what an earlier run on the same machine did; 0 picks one).
# A target's source may name libFuzzer options of its own in a line "// Fuzzer options: ...".
# Arguments: target names (default all).
set -eu
. "$(dirname "$0")/env.sh"

dir="$repo/build-fuzz"
fuzz_seed=${SLM_FUZZ_SEED:-1}

# A build dir that SLM_SANITIZE=1 SLM_FUZZ=1 scripts/test.sh made keeps its tests: the targets link
# to the libraries compiled there.
tests_opt="-DSLM_BUILD_TESTS=OFF"
if [ -f "$dir/CMakeCache.txt" ]; then tests_opt=""; fi
CC=clang CXX=clang++ cmake -S "$repo" -B "$dir" -G Ninja -DSLM_FUZZ=ON $tests_opt \
  -DSLM_BUILD_BENCH=OFF $ci_opts >/dev/null
cmake --build "$dir" -j "$jobs" --target slm_fuzz

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$repo/fuzz" && ls *Fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
count=$(echo $targets | wc -w)
share=$((${SLM_FUZZ_BUDGET:-240} * jobs / count))
[ "$share" -le 20 ] || share=20
[ "$share" -ge 1 ] || share=1
time_per_target=${SLM_FUZZ_TIME:-$share}

have() { command -v "$1" >/dev/null 2>&1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/slm-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seeds are the same bytes on every run: PNGs are written without their date and time chunks.
png_fixed="-define png:exclude-chunks=date,time"

# Small source pictures: a colour gradient with detail, and one with transparency.
sources() {
  have convert || return 0
  convert -size 37x23 gradient:red-blue -fill yellow -draw "circle 18,11 18,4" "$work/src.ppm"
  convert -size 19x13 xc:none -fill "#00ff0080" -draw "rectangle 2,2 12,9" -fill black \
    -draw "point 15,10" $png_fixed "$work/alpha.png"
  convert -size 16x16 gradient:white-black -colorspace Gray "$work/grey.pgm"
}

seeds_bmp() {
  out=$1
  have convert || return 0
  s="$work/src.ppm"
  convert "$s" BMP3:"$out/rgb24.bmp"
  convert "$s" -colors 200 -compress RLE BMP3:"$out/rle8.bmp"
  convert "$s" -colors 16 BMP3:"$out/pal4.bmp"
  convert "$s" -colors 2 -type bilevel BMP3:"$out/pal1.bmp"
  convert "$s" -colors 60 BMP3:"$out/pal8.bmp"
  convert "$s" -define bmp:subtype=RGB565 "$out/bf565.bmp"
  convert "$s" -define bmp:subtype=RGB555 "$out/bf555.bmp"
  convert "$work/alpha.png" "$out/argb32.bmp"
  # RLE4 and top-down rows, which the tools do not write, made from the pictures above.
  python3 - "$out" <<'EOF'
import struct, sys
out = sys.argv[1]
d = bytearray(open(out + "/pal4.bmp", "rb").read())
off = struct.unpack_from("<I", d, 10)[0]
w, h = struct.unpack_from("<ii", d, 18)
stride = ((4 * w + 31) // 32) * 4
rows = [d[off + r * stride: off + (r + 1) * stride] for r in range(h)]
data = bytearray()
for r in rows:
    px = [(r[i // 2] >> 4) if i % 2 == 0 else (r[i // 2] & 15) for i in range(w)]
    i = 0
    while i < w:
        n = min(255, w - i)
        if n >= 3 and len(set(px[i:i + n])) > 2:
            n = min(n, 9)
            data += bytes([0, n])
            blk = bytearray((px[i + k] << 4 | (px[i + k + 1] if k + 1 < n else 0)) for k in range(0, n, 2))
            if len(blk) % 2: blk.append(0)
            data += blk
        else:
            n = 1
            while i + n < w and n < 255 and px[i + n] == px[i]: n += 1
            data += bytes([n, px[i] << 4 | px[i]])
        i += n
    data += b"\0\0"
data += b"\0\1"
hdr = bytearray(d[:off])
struct.pack_into("<I", hdr, 30, 2)
struct.pack_into("<I", hdr, 34, len(data))
struct.pack_into("<I", hdr, 2, len(hdr) + len(data))
open(out + "/rle4.bmp", "wb").write(bytes(hdr + data))
d = bytearray(open(out + "/rgb24.bmp", "rb").read())
off = struct.unpack_from("<I", d, 10)[0]
w, h = struct.unpack_from("<ii", d, 18)
stride = ((24 * w + 31) // 32) * 4
rows = [d[off + r * stride: off + (r + 1) * stride] for r in range(h)]
struct.pack_into("<i", d, 22, -h)
open(out + "/topdown.bmp", "wb").write(bytes(d[:off] + b"".join(reversed(rows))))
EOF
}

seeds_jpeg() {
  out=$1
  have cjpeg || return 0
  s="$work/src.ppm"
  cjpeg -quality 80 "$s" >"$out/baseline.jpg"
  cjpeg -progressive "$s" >"$out/progressive.jpg"
  cjpeg -grayscale "$s" >"$out/grey.jpg"
  cjpeg -optimize -restart 1 -sample 1x1 "$s" >"$out/restart.jpg"
  cjpeg -arithmetic "$s" >"$out/arith.jpg" 2>/dev/null || rm -f "$out/arith.jpg"
  if have convert; then
    convert "$s" -colorspace CMYK -quality 85 "$out/cmyk.jpg"
    [ -f /usr/share/color/icc/sRGB.icc ] && convert "$s" -profile /usr/share/color/icc/sRGB.icc "$out/icc.jpg"
  fi
  return 0
}

seeds_png() {
  out=$1
  have convert || return 0
  s="$work/src.ppm"
  convert "$s" $png_fixed "$out/rgb8.png"
  convert "$s" -depth 16 $png_fixed "$out/rgb16.png"
  convert "$s" -colors 50 $png_fixed PNG8:"$out/palette.png"
  convert "$work/grey.pgm" -depth 8 $png_fixed "$out/grey8.png"
  convert "$work/grey.pgm" -depth 16 $png_fixed "$out/grey16.png"
  convert "$work/alpha.png" $png_fixed PNG32:"$out/rgba8.png"
  convert "$work/alpha.png" -colorspace Gray $png_fixed PNG:"$out/greyalpha.png"
  convert "$s" -interlace PNG $png_fixed "$out/interlaced.png"
  if have pnmtopng; then
    for depth in 1 2 4; do
      pamdepth $(( (1 << depth) - 1 )) "$work/grey.pgm" 2>/dev/null | pnmtopng >"$out/grey$depth.png" 2>/dev/null || true
    done
    pnmtopng -transparent red -gamma 0.45 "$s" >"$out/trns-gama.png" 2>/dev/null || true
  fi
  return 0
}

seeds_gif() {
  out=$1
  have convert || return 0
  s="$work/src.ppm"
  convert "$s" "$out/still.gif"
  convert "$s" -interlace GIF "$out/interlaced.gif"
  convert -delay 10 -dispose Background "$work/alpha.png" \( "$work/alpha.png" -flop \) \
    \( "$work/alpha.png" -flip \) -loop 0 "$out/anim.gif"
  convert -delay 5 -dispose Previous -size 9x9 xc:red \( -size 5x5 xc:blue -repage +2+2 \) "$out/offset.gif"
}

# Tiny clips of the containers and codecs the video sources meet.
seeds_video() {
  out=$1
  have ffmpeg || return 0
  src="-f lavfi -i testsrc=size=32x24:rate=10 -t 0.5"
  ffmpeg -v error -nostdin -y $src -c:v libx264 -pix_fmt yuv420p "$out/h264.mp4"
  ffmpeg -v error -nostdin -y $src -c:v libx264 -f mpegts "$out/h264.ts"
  ffmpeg -v error -nostdin -y $src -c:v libvpx-vp9 -deadline realtime "$out/vp9.webm"
  ffmpeg -v error -nostdin -y $src -c:v mpeg4 "$out/mpeg4.avi"
  ffmpeg -v error -nostdin -y $src -c:v mpeg2video "$out/mpeg2.mpg"
  ffmpeg -v error -nostdin -y $src -vf format=rgba -c:v qtrle "$out/alpha.mov"
}

# Short sounds of the WAV and MPEG kinds the header readers meet: PCM, float and ADPCM WAV, MPEG
# inside RIFF, MP3 with and without VBR headers, Layer II, and tags around frames.
seeds_audio() {
  out=$1
  have ffmpeg || return 0
  src="-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.2"
  ffmpeg -v error -nostdin -y $src "$out/pcm.wav"
  ffmpeg -v error -nostdin -y $src -c:a pcm_f32le "$out/float.wav"
  ffmpeg -v error -nostdin -y $src -c:a adpcm_ms "$out/adpcm.wav"
  ffmpeg -v error -nostdin -y $src -c:a libmp3lame -b:a 32k "$out/mp3.wav"
  ffmpeg -v error -nostdin -y $src -c:a libmp3lame -b:a 32k "$out/xing.mp3"
  ffmpeg -v error -nostdin -y $src -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 "$out/plain.mp3"
  ffmpeg -v error -nostdin -y $src -c:a mp2 -b:a 64k "$out/layer2.mp2"
  if have lame; then
    ffmpeg -v error -nostdin -y $src -f wav - | lame --quiet -V 5 --tt fuzz --add-id3v2 - "$out/vbr.mp3"
  fi
}

# The XML files of the machine (cut to 16 KB), UTF-16 copies of a few, and hand-made documents
# with entities, character references, CDATA, comments, instructions and deep nesting.
seeds_xml() {
  out=$1
  n=0
  for f in /etc/fonts/fonts.conf /etc/fonts/conf.d/*.conf /usr/share/xml/*/catalog.xml /usr/share/metainfo/*.xml; do
    [ -f "$f" ] && [ $n -lt 12 ] || continue
    n=$((n + 1))
    head -c 16000 "$f" >"$out/machine$n.xml"
    if [ $n -le 3 ] && have iconv; then
      iconv -f UTF-8 -t UTF-16 "$out/machine$n.xml" >"$out/machine$n.utf16.xml" 2>/dev/null || rm -f "$out/machine$n.utf16.xml"
      iconv -f UTF-8 -t UTF-16BE "$out/machine$n.xml" >"$out/machine$n.utf16be.xml" 2>/dev/null || rm -f "$out/machine$n.utf16be.xml"
    fi
  done
  python3 - "$out" <<'EOF'
import os, sys
out = sys.argv[1]
docs = {
    "entities.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE r [<!ENTITY e "x">]>\n'
        '<r a="1 &amp; 2" b=\'&lt;&gt;&quot;&apos;\' c="&#65;&#x42;&#x1F600;&#0;&#xFFFFFFFF;&unknown;&&amp;">'
        'text &amp; more &#233;&#x20AC; &e; &amp</r>\n',
    "cdata.xml": '<r><![CDATA[<not a="tag"> & ]] ]]><x/><![CDATA[]]><![CDATA[\r\n]]></r>',
    "comments.xml": '<!-- head --><r><!----><!-- - -- --><a>1<!-- in --></a><?pi data?><b/></r><!-- tail -->',
    "nested.xml": "<r>" + "<a i='1'>" * 200 + "deep" + "</a>" * 200 + "</r>",
    "siblings.xml": "<r>" + "".join('<e n="%d" n="%d">%d</e>' % (i, i + 1, i) for i in range(300)) + "</r>",
    "latin1.xml": '<?xml version="1.0" encoding="ISO-8859-1"?><r t="caf\xe9">\xe0 la plage</r>',
    "utf8bom.xml": '\ufeff<?xml version="1.0"?><r>\u65e5\u672c\u8a9e \U0001F600</r>',
    "mismatch.xml": "<r><a></b></r>",
    "empty.xml": "<r/>",
    "attrs.xml": '<r  a = "1"\tb\n=\n\'2\' c="" d="\n\t"  />',
}
enc = {"latin1.xml": "latin-1"}
for name, text in docs.items():
    open(os.path.join(out, name), "wb").write(text.encode(enc.get(name, "utf-8")))
open(os.path.join(out, "entities.utf16le.xml"), "wb").write(docs["entities.xml"].encode("utf-16"))
open(os.path.join(out, "cdata.utf16be.xml"), "wb").write(docs["cdata.xml"].encode("utf-16-be"))
EOF
}

# Texts in several encodings made by Python's codecs, each behind the byte that chooses the
# code-page settings of the text target (0 Western, 1 Japanese, 2 Cyrillic); one spans blocks.
seeds_text() {
  python3 - "$1" <<'EOF'
import os, sys
out = sys.argv[1]
texts = {
    "en": "The quick brown fox\r\njumps over\nthe lazy dog.\n\rPack my box\r\rwith five dozen liquor jugs.",
    "fr": "Le caf\u00e9 est tr\u00e8s bon.\r\n\u00c0 l'\u00e9t\u00e9, pr\u00e8s de la for\u00eat. \u20ac 5",
    "ru": "\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430?\r\n\u042d\u0442\u043e \u0442\u0435\u043a\u0441\u0442.\n",
    "ja": "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\r\n\u6771\u4eac\u90fd\u3002\uff71\uff72\n",
    "zh": "\u9019\u662f\u4e00\u500b\u4e2d\u6587\u6587\u5b57\u3002\r\n\u81fa\u5317\u3002",
    "emoji": "Smile \U0001F600 and \U0001D11E music\r\n<a href=\"x\">&amp;</a>\n",
}
seeds = []
for k in ["en", "fr", "ru", "ja", "emoji"]:
    t = texts[k]
    seeds += [(k + ".utf8", 0, t.encode("utf-8")), (k + ".utf8bom", 0, b"\xef\xbb\xbf" + t.encode("utf-8")),
              (k + ".utf16", 0, t.encode("utf-16")), (k + ".utf16be", 0, b"\xfe\xff" + t.encode("utf-16-be"))]
seeds += [("ru.utf16le.nomark", 2, texts["ru"].encode("utf-16-le")), ("ru.utf16be.nomark", 2, texts["ru"].encode("utf-16-be"))]
seeds += [("fr.cp1252", 0, texts["fr"].encode("cp1252")), ("ru.cp1251", 2, texts["ru"].encode("cp1251")),
          ("ru.cp866", 2, texts["ru"].encode("cp866")), ("ja.cp932", 1, texts["ja"].encode("cp932")),
          ("zh.cp950", 0, texts["zh"].encode("cp950")), ("ja.cp932.as1252", 0, texts["ja"].encode("cp932"))]
long = "".join(texts[k] for k in ["en", "fr", "ru", "emoji"]) * 180  # over 32 KB encoded
seeds += [("long.utf8bom", 0, b"\xef\xbb\xbf" + long.encode("utf-8")[:60000]),
          ("long.utf16", 0, long.encode("utf-16")[:60000]), ("long.cp1252", 0, (texts["en"] * 500).encode("cp1252")[:40000])]
seeds += [("binary", 0, bytes(range(256))), ("breaks", 0, b"\r\n\n\r\r\r\n\n"), ("empty", 0, b"")]
for name, selector, data in seeds:
    open(os.path.join(out, name + ".txt"), "wb").write(bytes([selector]) + data)
EOF
}

# Image containers: a header with the required keys (and extra, repeated and non-ASCII ones)
# followed by raw deflate of a bottom-up BMP of 24 or 32 bits; one with a damaged payload.
seeds_gfx() {
  python3 - "$1" <<'EOF'
import os, struct, sys, zlib
out = sys.argv[1]
def bmp(w, h, bits):
    bpp = bits // 8
    row = (w * bpp + 3) // 4 * 4
    pixels = b"".join(bytes(b for x in range(w) for b in ([200, y * 20 % 256, x * 30 % 256, 255 - x * 9][:bpp])) + b"\0" * (row - w * bpp)
                      for y in reversed(range(h)))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels
def deflate(raw):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(raw) + c.flush()
def s(t):
    b = t.encode("utf-8")
    return struct.pack("<H", len(b)) + b
def container(entries, payload):
    return b"KVGF" + struct.pack("<H", len(entries)) + b"".join(s(k) + s(v) for k, v in entries) + payload
for name, w, h, bits, extra in [("rgb24", 7, 5, 24, []), ("argb32", 6, 4, 32, [("Date", "2024-01-02")]),
                                ("wide", 33, 2, 24, [("File", "second"), ("Comment", "caf\u00e9 \u65e5")]),
                                ("single", 1, 1, 32, [])]:
    b = bmp(w, h, bits)
    entries = [("File", name + ".bmp"), ("Width", str(w)), ("Height", str(h)), ("OriginalSize", str(len(b)))] + extra
    open(os.path.join(out, name + ".kvgfx"), "wb").write(container(entries, deflate(b)))
b = bmp(5, 5, 24)
bad = bytearray(deflate(b))
bad[len(bad) // 2] ^= 0x55
open(os.path.join(out, "damaged.kvgfx"), "wb").write(container(
    [("File", "d"), ("Width", "5"), ("Height", "5"), ("OriginalSize", str(len(b)))], bytes(bad)))
open(os.path.join(out, "sizemismatch.kvgfx"), "wb").write(container(
    [("OriginalSize", str(len(b) + 1)), ("Height", "9"), ("Width", "3"), ("File", "m")], deflate(b)))
open(os.path.join(out, "headeronly.kvgfx"), "wb").write(container(
    [("File", "h"), ("Width", "-1"), ("Height", "2"), ("OriginalSize", "0")], b""))
EOF
}

# JPEGs tagged by exiftool in both byte orders, one without EXIF and one with a thumbnail.
seeds_exif() {
  out=$1
  im=$(command -v convert-im6.q16 || command -v convert || true)
  [ -n "$im" ] && have exiftool || return 0
  tags="-Make=Cam -Model=ModelX -ImageDescription=View -Artist=Ann -Copyright=(c)Ann -Software=Tool
    -ModifyDate=2021:03:04T05:06:07 -DateTimeOriginal=2020:01:02T03:04:05 -CreateDate=2020:01:02T03:04:06
    -ExposureTime=1/250 -FNumber=2.8 -FocalLength=50 -ISO=400 -ExposureProgram#=3 -MeteringMode#=5
    -LightSource#=21 -ExifIFD:Flash#=1 -ShutterSpeedValue=1/125 -ApertureValue=4 -MaxApertureValue=2
    -XResolution=300 -YResolution=240 -ExifImageWidth=4000 -ExifImageHeight=3000 -Orientation#=6
    -CompressedBitsPerPixel=2 -UserComment=Hello"
  "$im" -size 16x8 gradient:red-blue -quality 90 "$out/plain.jpg"
  for order in II MM; do
    cp "$out/plain.jpg" "$out/exif-$order.jpg"
    # shellcheck disable=SC2086
    exiftool -q -overwrite_original -ExifByteOrder=$order $tags "$out/exif-$order.jpg" >/dev/null 2>&1 || rm -f "$out/exif-$order.jpg"
  done
  "$im" -size 8x8 xc:gray -quality 50 "$out/thumb.jpg"
  cp "$out/plain.jpg" "$out/exif-thumb.jpg"
  exiftool -q -overwrite_original -ExifByteOrder=MM -Make=X -Orientation#=3 -ISO=0 "-ThumbnailImage<=$out/thumb.jpg" \
    "$out/exif-thumb.jpg" >/dev/null 2>&1 || rm -f "$out/exif-thumb.jpg"
  rm -f "$out/thumb.jpg"
}

# Inputs of the glyph-cache target: a 16-bit length, a cached-vector-text stream of that length,
# then a glyph-cache stream (the layouts of kvGlyphCache.h).
seeds_glyphcache() {
  python3 - "$1" <<'EOF'
import os, struct, sys
out = sys.argv[1]
MOVE, LINE, QUAD, CUBIC, CLOSE = 0, 1, 2, 3, 9
def wide(t):
    b = t.encode("utf-16-le")
    return struct.pack("<i", len(b) // 2) + b
def cache(key, glyphs):
    d = struct.pack("<i", len(glyphs)) + wide(key)
    for index, (a, b, c, asc, desc, size), path in glyphs:
        d += struct.pack("<Hiiiiifi", index, a, b, c, asc, desc, size, len(path))
        d += b"".join(struct.pack("<ffi", x, y, cmd) for x, y, cmd in path)
    return d
def text(metrics, lines):
    d = struct.pack("<iiiffff", len(lines), *metrics)
    for line in lines:
        d += struct.pack("<i", len(line))
        for origin, size, glyph, key in line:
            d += struct.pack("<ifH", origin, size, glyph) + wide(key)
    return d
bar = [(0, -7, MOVE), (2, -7, LINE), (2, 0, LINE), (0, 0, LINE), (0, 0, CLOSE)]
ring = [(0, -3, MOVE), (0, -7, QUAD), (3, -7, QUAD), (6, -7, QUAD), (6, -3, QUAD), (6, 1, QUAD), (3, 1, QUAD),
        (0, 1, QUAD), (0, -3, QUAD), (0, 0, CLOSE)]
hook = [(0, 0, MOVE), (1, -6, CUBIC), (5, -8, CUBIC), (6, -2, CUBIC), (3, 2, LINE), (0, 0, CLOSE)]
glyphs = [(0x49, (0, 2, 1, 7, 0, 10.0), bar), (0x6F, (0, 6, 1, 7, 1, 10.0), ring), (0x66, (-1, 7, 0, 8, 2, 10.0), hook),
          (0x20, (0, 0, 4, 0, 0, 10.0), [])]
metrics = (16, 4, -2.5, 1.25, 6.0, 0.75)
def write(name, t, c):
    open(os.path.join(out, name), "wb").write(struct.pack("<H", len(t)) + t + c)
c = cache("Fake:", glyphs)
write("two-lines", text(metrics, [[(0, 20.0, 0x49, "Fake:"), (6, 20.0, 0x6F, "Fake:"), (14, 20.0, 0x66, "Fake:")],
                                  [(0, 10.0, 0x66, "Fake:"), (4, 10.0, 0x20, "Fake:"), (8, 10.0, 0x49, "Fake:")]]), c)
write("sizes", text(metrics, [[(0, 5.0, 0x6F, "Fake:"), (3, 40.0, 0x49, "Fake:"), (9, 0.5, 0x66, "Fake:")]]), c)
write("missing", text(metrics, [[(0, 10.0, 0x49, "Gone:"), (3, 10.0, 0x51, "Fake:"), (6, 10.0, 0x49, "Fake:")], []]), c)
write("other-name", text(metrics, [[(0, 12.0, 0x49, "Fake:Bold"), (3, 12.0, 0x6F, "Fake:Bold")]]), c)
write("empty-text", text((0, 0, 0, 0, 0, 0), []), c)
write("empty-cache", text(metrics, [[(0, 10.0, 0x49, "Fake:")]]), cache("Fake:", []))
write("cyrillic-key", text(metrics, [[(0, 14.0, 0x416, "F\u00e4ke:Bold,Italic")]]),
      cache("F\u00e4ke:Bold,Italic", [(0x416, (0, 6, 0, 7, 0, 14.0), ring)]))
EOF
}

# Path data of the symbolic icons (each "d" attribute, one per seed) and a few hand-made ones with
# every command, relative forms and number spellings.
seeds_svg() {
  python3 - "$1" <<'EOF'
import glob, os, re, sys
out = sys.argv[1]
paths = []
for f in sorted(glob.glob("/usr/share/icons/Adwaita/scalable/*/*-symbolic.svg"))[:400]:
    try:
        text = open(f, encoding="utf-8", errors="replace").read()
    except OSError:
        continue
    paths += re.findall(r'\sd="([^"]*)"', text)
seen = set()
n = 0
for d in paths:
    if d in seen or len(d) > 4000:
        continue
    seen.add(d)
    open(os.path.join(out, "icon%03d.txt" % n), "w").write(d)
    n += 1
    if n >= 60:
        break
hand = ["M0,0 L13,0 L12,1 Z", "m 1 1 h 10 v 10 h -10 z m 2 2 l 6 0 0 6 -6 0 z",
        "M2 2 C 2 8, 8 8, 8 2 S 14 -4, 14 2 Q 11 6 8 8 T 2 14 Z", "M1e1 2E-1 L+3.5 -.5 l .25 .25 H 0 V 0",
        "M 0 0 c 1 1 2 2 3 3 s 1 1 2 2 q 1 1 2 2 t 1 1 z M 5 5 L 6 6", "M0 0 H 1 2 3 V 4 5", "M 4 4 A 1 1 0 0 0 5 5"]
for i, d in enumerate(hand):
    open(os.path.join(out, "hand%d.txt" % i), "w").write(d)
EOF
}

# Effect libraries: standard and custom definitions with variants, user properties and
# backgrounds, slide references, variant sections, and the damaged forms (references inside the
# library, huge counts, empty options).
seeds_effects() {
  out=$1
  lib='[Main]\r\nobject TheEffect:AnEffect\r\n  time=1500\r\n  object hourhand:hourhand\r\n    key=action,direction\r\n    action=10\r\n    direction=011000000\r\n    stdidx=4\r\n    revision=2.5\r\n  end\r\n  object push:push\r\n    key=direction\r\n    direction=0100\r\n  end\r\n  object {C0FFEE00-0000-0000-0000-000000000001}:custom\r\n    key=action,direction\r\n    sectionfield=action,direction\r\n    action=11\r\n    direction=0110\r\n    slide_10_1000=A\r\n    slide_01_0100=B\r\n    userprops=2\r\n    prop1=id:speed;caption:Speed\r\n    speed=7\r\n    bstyle=3\r\n    revision=3\r\n  end\r\nend\r\n\r\n[effect_B]\r\nCoverMode=1\r\nobject Container:Root\r\n  object Box:Rectangle\r\n  end\r\nend\r\n'
  printf "\357\273\277$lib" >"$out/library.ini"
  printf "\357\273\277$lib"'[Times]\r\nopt_slidescount=3\r\n[Slide1]\r\nobject TheEffect:AnEffect\r\n  ref=HourHand\r\n  time=700\r\nend\r\n[Slide2]\r\nobject TheEffect:AnEffect\r\n  ref={c0ffee00-0000-0000-0000-000000000001}\r\n  revision=1\r\nend\r\n[Slide3]\r\nobject TheEffect:AnEffect\r\n  ref=defowntime\r\nend\r\n' >"$out/project.ini"
  printf '[Main]\r\nobject TheEffect:AnEffect\r\n  object x:AnEffect\r\n    ref=x\r\n  end\r\n  object y:AnEffect\r\n    ref=z\r\n  end\r\n  object z:custom\r\n    sectionfield=a,b,c\r\n    a=11111111111111111111\r\n    b=11111111111111111111\r\n    c=1111111111\r\n    userprops=2000000000\r\n    prop1999999999=id:q\r\n  end\r\nend\r\n[Times]\r\nopt_slidescount=2147483647\r\n' >"$out/damaged.ini"
  printf '[Main]\r\nobject TheEffect:AnEffect\r\n  object e:custom\r\n    sectionfield=,x\r\n    x=\r\n    key=\r\n  end\r\nend\r\n[effect_]\r\n[EFFECT_E]\r\n' >"$out/empty-options.ini"
}

# Formulas of modifiers: every operator, number spelling, built-in function, curve calls with constant
# and variable controls, animated-field names, nesting and the error cases.
seeds_project() {
  out=$1
  printf '\357\273\277[Main]\r\nglobalversion=1\r\nminorversion=33\r\nobject TheEffect:AnEffect\r\n  time=2000\r\nend\r\n\r\n[Slide1]\r\nobject Container:Root\r\n  object v:Video\r\n    GUID={V}\r\n    ClipGUID={C}\r\n  end\r\nend\r\nobject TheEffect:AnEffect\r\n  ref=defowntime\r\n  time=500\r\nend\r\n\r\n[Tracks]\r\nobject c:VideoClip\r\n  ClipGUID={C}\r\n  MasterID={V}\r\nend\r\n\r\n[Times]\r\nopt_synchpos1=5000\r\nopt_slidescount=1\r\n' >"$out/one-slide.slm"
  printf '[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_synchpos1=1000\r\nopt_synchpos2=-5\r\nopt_slidescount=3\r\n' >"$out/short.slm"
  printf '[Main]\r\nglobalversion=1\r\nopt_Pass=x\r\n$tmp=1\r\nText=\355\240\275\355\270\200\r\n' >"$out/pair.slm"
}

# The hand-written old projects of the converter tests, and a few short ones of every version.
seeds_oldproject() {
  out=$1
  cp "$repo"/tests/data/document/convert/*.slm "$out/"
  for v in 1 9 10 15 20 22 24 28 32 33 34; do
    printf '[Main]\r\nMinorVersion=%s\r\nopt_slidescount=1\r\n\r\n[Slide1]\r\nObjectsCount=1\r\nobject1_Style=Button\r\nobject Container:Root\r\n  object b:button\r\n    object t:text\r\n    end\r\n  end\r\nend\r\n' "$v" >"$out/v$v.slm"
  done
}

seeds_calc() {
  python3 - "$1" <<'EOF'
import os, sys
out = sys.argv[1]
formulas = ["1+2*3", "(x+1)/(x-1)", "-x*-1", "--x", "+-+x", "0-x", "x/2", "1/0", "x/0", "Pi*2", "1.5e3", "1e",
            ".5", "Rnd", "Rnd()", "Sin(T*Pi)*20+x", "Power(x, 2)", "Pow(2, 3)", "Sqrt(-1)", "ArcSin(2)",
            "QSplineGraph(T, 0.42, 0, 0.58, 1)", "QSplineGraph(x, x, 0, 0.58, 1)", "QSplineGraph(x, 1e30, -1e30, 3, 4)",
            "Lerp(Opacity, Pos.X, Frame.S)", "Hypot(Angle.X, Center.Y)", "ArcTan2(x, T)", "Round(x)+Trunc(x)-Ceil(x)",
            "Frac(x)*Abs(x)", "Cotan(x)/Tan(x)", "((((((x))))))", "(" * 60 + "x" + ")" * 60, "Sqr(Sqr(Sqr(x)))",
            "x*1+0-0*x", "2*x*3/4+5-6", "Wobble(x)", "Sin x", "Power(x 2)", "(x+1", "x#2", "x x"]
for i, f in enumerate(formulas):
    open(os.path.join(out, "formula%02d.txt" % i), "w").write(f)
EOF
}

# Extended-INI documents: the test corpus, desktop entries of the machine (the same line forms),
# and hand-made ones with objects, escapes, odd breaks and marks.
seeds_ini() {
  out=$1
  for f in "$repo"/tests/data/ini/*.ini; do cp "$f" "$out/"; done
  n=0
  for f in /usr/share/applications/*.desktop /etc/xdg/*/*.conf; do
    [ -f "$f" ] && [ $n -lt 8 ] || continue
    n=$((n + 1))
    head -c 16000 "$f" >"$out/machine$n.ini"
  done
  python3 - "$out" <<'PYEOF'
import os, sys
out = sys.argv[1]
bom = b"\xef\xbb\xbf"
docs = {
    "objects.ini": "[Show]\r\nName=Trip\r\nobject Slide1:TSlide\r\n  Duration=5000\r\n  object Text:TTextObject\r\n    Text=Caf\u00e9 \u65e5\r\n  end\r\nend\r\n\r\n[Music]\r\nFile=a.mp3\r\n",
    "equal-names.ini": "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\nobject O\r\nend\r\nobject o\r\nend\r\n",
    "escapes.ini": "[E]\r\nPath=C:\\\\Shows\\\\new\\nline\r\nDoc=[Inner]\\nx=1\\n\r\n",
    "breaks.ini": "[A]\rk=1\n\r[B]\n\nj=2\r\n;c\rend\r\nEND\r\nObject X : Y\r\n",
    "deep.ini": "".join("object O%d\r\n" % i for i in range(60)) + "k=v\r\n" + "end\r\n" * 60,
}
for name, text in docs.items():
    open(os.path.join(out, name), "wb").write(bom + text.encode("utf-8"))
open(os.path.join(out, "utf16.ini"), "wb").write(docs["objects.ini"].encode("utf-16"))
open(os.path.join(out, "ansi.ini"), "wb").write("[Caf\u00e9]\r\nK\u00e9y=\u00e0\r\n".encode("cp1252"))
PYEOF
}

# Byte strings: texts in several scripts, the forms the decoders treat specially (over-long,
# surrogates written one by one, five- and six-byte leads, truncations) and numbers, each behind
# the byte that chooses where the input splits in two.
seeds_bytestring() {
  python3 - "$1" <<'PYEOF'
import os, sys
out = sys.argv[1]
texts = [
    "Caf\u00e9 au lait", "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
    "\U0001F600 and \U0001D11E", "STRASSE stra\u00dfe \u01c5\u01c6 \U00010400\U00010428", "plain ascii text",
]
seeds = [t.encode("utf-8") for t in texts]
seeds += [b"\xc0\x80\xc1\x81\xe0\x81\x81\xf0\x80\x80\x80\xf0\x80\x81\x81", b"\xed\xa0\xbd\xed\xb8\x80x\xed\xa0\x80",
          b"\xf8\x88\x80\x80\x80\xfc\x84\x80\x80\x80\x80", b"\xf4\x90\x80\x80\xff\xfe\x80", b"abc\xe2\x82", b"\xc3"]
seeds += [b"12345", b"-2147483648", b"2147483647", b"99999999999", b"3.25e2", b"-0.5", b"1e400", b"0x1F", b"1", b"0", b"TRUE"]
for i, s in enumerate(seeds):
    for split in (0, len(s) // 2 + 1):
        open(os.path.join(out, "s%02d-%d.bin" % (i, split)), "wb").write(bytes([split % 256]) + s)
PYEOF
}

# zlib data: zlib-wrapped and raw deflate streams of texts and patterns at every level Python's
# zlib offers, a stored block, a dictionary stream and plain data for the round trips; each behind
# the byte that chooses the level and the raw item's declared size.
# Navigation-bar definitions: a classic bar with cells and two buttons, a video bar, and the damaged
# forms (bounds of three values, a huge grid, huge sizes, a missing texture).
seeds_navbar() {
  out=$1
  classic='[Common]\r\nColsCount=3\r\nRowsCount=1\r\n[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=2\r\nTopOffset=1\r\nRightOffset=2\r\nBottomOffset=1\r\n[Cell(1:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n[Cell(2:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n[Cell(3:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n[Objects]\r\nCount=5\r\n[Object1]\r\nSpace=4\r\nShiftPressed=2\r\nGrayDisabled=1\r\n[ACTION-pause]\r\nBtnTextureNormalBounds=0,0,20,20\r\nflnm_BtnTextureNormal=faces.png\r\nBtnTextureHoverBounds=20,0,20,20\r\nflnm_BtnTextureNormalPlay=play.png\r\nBgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n[Action-exit]\r\nBtnTextureNormalBounds=0,0,20,20\r\nflnm_BtnTextureNormal=xmissing.png\r\nBgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n'
  printf "$classic" >"$out/classic.ini"
  printf "$classic" | sed 's/Bounds=0,0,10,10/Bounds=0,0,10/' >"$out/three-bounds.ini"
  printf "$classic" | sed 's/ColsCount=3/ColsCount=2000000000/; s/Count=5/Count=99999999/' >"$out/huge-counts.ini"
  printf "$classic" | sed 's/BgTextureNormalBounds=0,0,24,20/BgTextureNormalBounds=-5,-5,99999999,-3/' >"$out/huge-sizes.ini"
  printf '[Common]\r\nVideoStyle=1\r\nflnm_back=back.png\r\nBgLeft=4\r\nBgRight=4\r\n[Pixel positions]\r\nBarSize=400,40\r\nTrackHeight=10\r\nVolumeControlLength=60\r\nBtnSize=30,30\r\nDigitSize=8,12\r\nLeftSpace=5\r\nButtonsTrackSpace=6\r\nTrackDigitsSpace=7\r\nDigitsSoundBtnSpace=8\r\nSoundBtnTrackSpace=9\r\nRightSpace=10\r\n[Trackbar]\r\nflnm_Line=line.png\r\nflnm_Polzun=xknob.png\r\n[Buttons]\r\nflnm_Normal=normal.png\r\nflnm_Hover=hover.png\r\nflnm_Click=click.png\r\n' >"$out/video.ini"
}

# Slide documents: the slide test documents, the project files of the tests, the sample show, and
# projects of every object kind the editor writes (pictures with crop, border, shadow and colour
# filters, a sprite sheet, texts with macros, a button, masks in a view port, a video, modifiers,
# backgrounds, scaled slide times), behind the times and the slides' sections.
seeds_slide() {
  out=$1
  for f in "$repo"/tests/data/slide/*.ini "$repo"/tests/data/document/*.slm "$repo"/tests/data/document/convert/*.slm; do
    [ -f "$f" ] && cp "$f" "$out/"
  done
  if have convert; then
    sh "$repo/scripts/sample-show.sh" "$work/sample" >/dev/null 2>&1 && cp "$work/sample/Sample.slm" "$out/sample.slm" || true
  fi
  python3 - "$out" <<'PYSEEDS'
import os, sys
out = sys.argv[1]
def kp(n, time, origin="SlideBegin", extra="", children=""):
    return ("  object KeyPoint%d:KeyPoint\r\n    Time=%s\r\n    Origin=%s\r\n%s%s  end\r\n"
            % (n, time, origin, extra, children))
def obj(name, kind, n, keys="", children=""):
    return ("object %s:%s\r\n  GUID={00000000-0000-0000-0000-%012d}\r\n%s%s" % (name, kind, n, keys, children)
            + "end\r\n")
def indent(text):
    return "".join("  " + line + "\r\n" for line in text.split("\r\n") if line)
def slide(objects, keys=""):
    return keys + "object Container:Root\r\n" + indent("".join(objects)) + "end\r\n"
full = ("    Opacity=%s\r\n    Position=%s\r\n    ZPos=0\r\n    ScaleX=%s\r\n    ScaleY=%s\r\n    Angle=%s\r\n"
        "    AngleX=0\r\n    AngleY=0\r\n    CenterPos=0,0\r\n    Blur=%s\r\n    Zoom=%s\r\n    OffsX=%s\r\n    OffsY=0\r\n")
picture = obj("Photo", "Image", 1,
              "  ImageName=C:\\Photos\\Trip\\img01.jpg\r\n  ImageIndex=0\r\n  EnableCrop=1\r\n  CropRect=5,0,5,0\r\n"
              "  EnableBorder=1\r\n  BorderWidth=2.5\r\n  BorderColor=#C0FFFFFF\r\n  ShadowEnable=1\r\n  ShadowSize=8\r\n"
              "  ShadowOpacity=60\r\n  ShadowDistance=2\r\n  ShadowAngle=45\r\n  ShadowColor=#000000\r\n  Filtering=Bilinear\r\n",
              kp(1, 0, extra=full % (0, "-20,10", 100, 100, 0, 0, 100, 0),
                 children="    object Levels:Filter\r\n      Max=200\r\n    end\r\n    object HSL:Filter\r\n      Hue=30\r\n    end\r\n")
              + kp(2, 1500, "PrevEffectEnd", full % (100, "0,0", 120, 120, 15, 0.5, 160, 20))
              + kp(3, -500, "SlideEnd", "    grps=5\r\n    Opacity=40\r\n    ScaleX=80\r\n    ScaleY=80\r\n"))
sprite = obj("Sprite", "Image", 2,
             "  ImageName=%styles%\\Sprites\\walk.png\r\n  AnimEnable=1\r\n  AnimColumns=4\r\n  AnimRows=2\r\n  AnimCount=8\r\n"
             "  AnimInterval=80,80,120,80\r\n  AnimRepCount=3\r\n  AnimOffset=250\r\n",
             kp(1, 0, extra="    Position=30,-30\r\n    ScaleX=25\r\n    ScaleY=25\r\n"))
gif = obj("Gif", "Image", 3, "  ImageName=anim.gif\r\n  AnimEnable=1\r\n  AnimColumns=12\r\n  AnimRows=1\r\n  AnimCount=12\r\n"
          "  AnimInterval=100\r\n", kp(1, 0))
text = obj("Caption", "Text", 4,
           "  Text=\"<%MainImg.FileName%> \u00e9t\u00e9\\n<%SlideIndex%> / <%SlidesCount%>\"\r\n  FontName=Arial\r\n"
           "  FontStyle=Bold,Italic\r\n  TextAlign=Center\r\n  TextColor=#FFFFFF\r\n  LineSpacing=1.2\r\n  ShadowEnable=1\r\n"
           "  DeltaTime1=300\r\n  DeltaTime2=200\r\n",
           kp(1, 0, extra="    Position=0,40\r\n    ScaleX=60\r\n    ScaleY=10\r\n    Opacity=0\r\n",
              children="    object Fade:Mod\r\n      dst=Opacity.T\r\n      fn=QSplineGraph(T, 0.42, 0, 0.58, 1)\r\n    end\r\n")
           + kp(2, 800, extra="    Position=0,35\r\n    ScaleX=60\r\n    ScaleY=10\r\n    Opacity=100\r\n",
                children="    object Wave:Mod\r\n      dst=Pos.Y\r\n      fn=value+Amp*Sin(T*Pi*2)\r\n      Amp=3\r\n    end\r\n"))
button = obj("Next", "Button", 5, "  Theme=Aqua\r\n  Action=nextslide\r\n  BtnOpacity=90\r\n  Hue=20\r\n  FillMode=1\r\n",
             obj("Label", "Text", 6, "  Text=\"Next\"\r\n  TextColorHover=#00FF00\r\n", kp(1, 0, extra="    ScaleX=50\r\n    ScaleY=50\r\n"))
             + kp(1, 0, extra="    Position=40,40\r\n    ScaleX=15\r\n    ScaleY=6\r\n"))
masks = obj("Port", "Viewport", 7, "  Size=400,300\r\n",
            obj("Stencil", "MaskStencil", 8, "", obj("Shape", "Box", 9, "  Size=50,50\r\n", kp(1, 0, extra="    Angle=45\r\n")))
            + obj("Content", "MaskContent", 10, "  TranspForClick=0\r\n",
                  obj("Inside", "Image", 11, "  ImageName=inside.png\r\n  RestoreAlpha=1\r\n", kp(1, 0)))
            + kp(1, 0, extra="    Opacity=70\r\n"))
video = obj("Clip", "Video", 12, "  FileName=holiday.mp4\r\n  Duration=15000\r\n  StartVideoTime=200\r\n  FPSMultiplier=1.5\r\n"
            "  DeinterlaceType=1\r\n  ChromaEnable=1\r\n  Chromakey=0.5,0.2,0.3\r\n  ChromaDelta=0.1\r\n",
            kp(1, 0, extra="    Zoom=150\r\n    OffsX=10\r\n") + kp(2, 3000, extra="    Zoom=100\r\n"))
frame = obj("Group", "Frame", 13, "  HideMode=1\r\n  ChildInvis=1\r\n",
            obj("Panel", "Box", 14, "  Size=200,100\r\n  FillMode=6\r\n", kp(1, 0)) + obj("Cut", "Splitter", 15))
main = ("[Main]\r\nglobalversion=1\r\nminorversion=33\r\nopt_bstyle=3\r\nopt_bcolorstyle=1\r\nopt_bcolor1=16711680\r\n"
        "opt_bcolor2=255\r\n")
times = "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=0\r\nopt_synchpos2=7000\r\nopt_synchpos3=15000\r\n"
docs = {
    "pictures.slm": main + times + "[Slide1]\r\n" + slide([picture, sprite, gif])
        + "[Slide2]\r\n" + slide([text, button], "bstyle=2\r\nbfn=back.jpg\r\nbsize=50\r\n")
        + "[Slide3]\r\n" + slide([masks, video, frame], "ScaleMode=1\r\nScaleTimes=6000,500,1000\r\n"),
    "sprite.slm": times + "[Slide2]\r\n" + slide([sprite, gif], "ScaleMode=2\r\nScaleTimes=4000,0,1000\r\n"),
    "texts.slm": main + times + "[Slide1]\r\n" + slide([text, button]),
    "masks.slm": times + "[Slide3]\r\n" + slide([masks, frame]),
    "video.slm": times + "[Slide1]\r\n" + slide([video]) + "[Tracks]\r\nobject Clip1:VideoClip\r\n  ClipGUID={C}\r\nend\r\n",
    "lone-slide.ini": "[Slide1]\r\n" + slide([picture, text]),
}
for name, text in docs.items():
    open(os.path.join(out, name), "wb").write(b"\xef\xbb\xbf" + text.encode("utf-8"))
PYSEEDS
}

seeds_zstream() {
  python3 - "$1" <<'PYEOF'
import os, random, sys, zlib
out = sys.argv[1]
rng = random.Random(120)
plain = [b"", b"a", b"hello hello hello hello", bytes(range(256)) * 8, bytes(rng.randrange(256) for _ in range(3000)),
         ("Caf\u00e9 " * 500).encode("utf-8"), b"\0" * 20000]
n = 0
def put(selector, data):
    global n
    open(os.path.join(out, "z%03d.bin" % n), "wb").write(bytes([selector]) + data)
    n += 1
for i, p in enumerate(plain):
    for level in (0, 1, 6, 9):
        put(i * 7 + level, zlib.compress(p, level))
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        put(0x10 | (i * 3 + level) % 16 | (0x80 if level == 9 else 0), c.compress(p) + c.flush())
    put(0x22 + i, p)
d = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, b"hello")
put(3, d.compress(b"hello hello") + d.flush())
PYEOF
}

# Zips of the zip tool (deflated, stored, streamed with data descriptors, with folders, a comment
# and UTF-8 names) and of Python's zipfile (zip64 records), all small enough for the fuzzer.
seeds_zip() {
  out=$1
  have zip || return 0
  src="$work/zipsrc"
  rm -rf "$src" && mkdir -p "$src/sub/deeper" "$src/Grüße"
  printf 'Slides and sounds\r\n' >"$src/readme.txt"
  python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 24)" >"$src/sub/pattern.bin"
  printf 'umlaut' >"$src/Grüße/ü.txt"
  : >"$src/sub/deeper/empty.dat"
  (cd "$src" && zip -q -X -r "$out/deflated.zip" . \
    && zip -q -X -0 -r "$out/stored.zip" . \
    && zip -q -X - readme.txt sub/pattern.bin >"$out/streamed.zip" \
    && zip -q -X -r "$out/comment.zip" readme.txt sub && printf 'An archive comment' | zip -q -z "$out/comment.zip")
  python3 - "$out" "$src" <<'EOF'
import os, sys, zipfile
out, src = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(os.path.join(out, "zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.write(os.path.join(src, "readme.txt"), "readme.txt")
    with z.open("late.bin", "w", force_zip64=True) as f:
        f.write(b"late" * 100)
EOF
}

# Icon files of ImageMagick and icotool (palette, 24-bit and PNG entries) and PE32 and PE32+ programs
# linked from them with the cross binutils (named and numbered group icons).
seeds_ico() {
  out=$1
  have convert || return 0
  convert -size 16x16 gradient:red-yellow -colors 16 "$work/i16.png"
  convert -size 32x32 gradient:green-white "$work/i32.png"
  convert -size 48x48 gradient:blue-black -alpha set -channel A -evaluate set 50% "$work/i48.png"
  convert -size 64x64 gradient:navy-orange $png_fixed "PNG32:$work/i64.png"
  convert "$work/i16.png" "$work/i32.png" "$out/magick.ico"
  convert "$work/i48.png" "$work/i16.png" "$out/magick.cur"
  have icotool || return 0
  icotool -c -o "$out/tool.ico" "$work/i16.png" "$work/i32.png" -r "$work/i64.png"
  icotool -c -o "$work/a.ico" "$work/i16.png"
  printf '.globl start\n.globl _start\nstart:\n_start:\n ret\n' >"$work/s.S"
  printf 'MAINICON ICON "a.ico"\n101 ICON "%s"\n' "$out/magick.ico" >"$work/r.rc"
  for p in x86_64-w64-mingw32 i686-w64-mingw32; do
    have $p-ld || continue
    (cd "$work" && $p-as s.S -o s-$p.o && $p-windres --preprocessor=cat r.rc -o r-$p.o \
      && $p-ld -e start -o "$out/$p.exe" s-$p.o r-$p.o) || true
  done
}

# Packed shows in the container format: stored, deflated and scrambled items, the index, the
# trailer; one on its own, one behind a program stub that its index allows, one in the short form
# that ends in the tag alone.
seeds_pack() {
  python3 - "$1" <<'EOF'
import os, struct, sys, zlib
out = sys.argv[1]
key = b"D4F7E3A0B62C9D8E1F5A7C3B0E9D2F6A"
def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
def escape(name):
    return "".join("<" if ch == "[" else ">" if ch == "]" else "#%02X" % ord(ch) if ord(ch) < 32 else ch for ch in name)
def container(items, allow_modify=False, short=False):
    body, lines = bytearray(), []
    for name, data, method in items:
        raw = deflate(data) if method == 1 else bytes(b ^ key[i % len(key)] for i, b in enumerate(data)) if method == 2 else data
        lines += ["[%s]" % escape(name), "_ps=%d" % len(body), "_sz=%d" % len(raw)] + (["_pm=%d" % method] if method else []) + [""]
        body += raw
    index_pos = len(body)
    lines += ["[$protection$]", "slmversion=9.0.1", "strucpos=%d" % index_pos] + (["allowmodify=1"] if allow_modify else []) + [""]
    body += deflate(b"\xef\xbb\xbf" + "\r\n".join(lines).encode("utf-8"))
    body += struct.pack("<q", index_pos) + b".dne"
    if not short:
        body += struct.pack("<q", len(body))
    return bytes(body)
project = b"\xef\xbb\xbf[Main]\r\nglobalversion=1\r\nminorversion=33\r\n\r\n[Slide1]\r\nbfn=picture.bmp\r\n\r\n[Times]\r\nopt_synchpos1=5000\r\nopt_slidescount=1\r\n"
items = [("Project.slm", project, 1), ("pictures/[1].bmp", bytes(range(256)) * 8, 2),
         ("ExeGUID", b"{00000000-0000-0000-0000-000000000001}", 0), ("music.mp3", b"\xff\xfb" + bytes(600), 0)]
open(os.path.join(out, "plain.slmshow"), "wb").write(container(items))
open(os.path.join(out, "after-stub.exe"), "wb").write(b"\x7fELF" + bytes(996) + container(items, allow_modify=True))
open(os.path.join(out, "short-form.slmshow"), "wb").write(container(items[:2], short=True))
EOF
}

# The pattern of libarchive's test_fuzz: that many copies of the good seeds of a folder (round
# robin) into another, each with under 1 % of its bytes set to random values (deterministic).
fuzz_rounds() {
  python3 - "$1" "$2" "$3" <<'EOF'
import os, random, sys
d, target, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(1000)
seeds = [(name, open(os.path.join(d, name), "rb").read()) for name in sorted(os.listdir(d))]
seeds = [(name, data) for name, data in seeds if len(data) >= 200]
for i in range(rounds if seeds else 0):
    name, data = seeds[i % len(seeds)]
    b = bytearray(data)
    for _ in range(rng.randrange(1, len(b) // 100)):
        b[rng.randrange(len(b))] = rng.randrange(256)
    open(os.path.join(target, "%s.round%04d" % (name, i)), "wb").write(bytes(b))
EOF
}

# Truncations and bit flips of every seed (deterministic).
mutate() {
  python3 - "$1" <<'EOF'
import os, random, sys
d = sys.argv[1]
rng = random.Random(2718)
for name in sorted(os.listdir(d)):
    data = open(os.path.join(d, name), "rb").read()
    n = len(data)
    if n == 0:
        continue
    for i, cut in enumerate(sorted({14, 54, n // 4, n // 2, 3 * n // 4, n - 1})):
        if 0 < cut < n:
            open(os.path.join(d, "%s.cut%d" % (name, i)), "wb").write(data[:cut])
    for i in range(8):
        b = bytearray(data)
        for _ in range(1 + i % 3):
            pos = rng.randrange(n)
            b[pos] ^= 1 << rng.randrange(8)
        open(os.path.join(d, "%s.flip%d" % (name, i)), "wb").write(bytes(b))
EOF
}

sources
mkdir -p "$dir/artifacts"
# Whatever a fuzzer writes without the prefix lands there too.
cd "$dir/artifacts"
for target in $targets; do
  # Each target runs in its own subshell, a new one as soon as one ends; outputs are shown at the end.
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
  bin="$dir/bin/$target"
  [ -x "$bin" ] || { echo "missing fuzz program $bin"; exit 1; }
  corpus="$dir/corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$dir/artifacts"
  kind=$(echo "$target" | tr 'A-Z' 'a-z')
  case "$kind" in
    *bmp* | *dib*) seeds_bmp "$corpus" ;;
    *jpeg* | *jpg*) seeds_jpeg "$corpus" ;;
    *png*) seeds_png "$corpus" ;;
    *gif*) seeds_gif "$corpus" ;;
    *video*) seeds_video "$corpus" ;;
    *audio*) seeds_audio "$corpus" ;;
    *xml*) seeds_xml "$corpus" ;;
    *text*) seeds_text "$corpus" ;;
    *gfx*) seeds_gfx "$corpus" ;;
    *exif*) seeds_exif "$corpus" ;;
    *glyph*) seeds_glyphcache "$corpus" ;;
    *svg*) seeds_svg "$corpus" ;;
    *calc*) seeds_calc "$corpus" ;;
    *effect*) seeds_effects "$corpus" ;;
    *oldproject*) seeds_oldproject "$corpus" ;;
    *project*) seeds_project "$corpus" ;;
    *ini*) seeds_ini "$corpus" ;;
    *bytestring*) seeds_bytestring "$corpus" ;;
    *zstream*) seeds_zstream "$corpus" ;;
    *navbar*) seeds_navbar "$corpus" ;;
    *slide*) seeds_slide "$corpus" ;;
    *zip*) seeds_zip "$corpus" ;;
    *slmpack*) seeds_pack "$corpus" ;;
    *icofile*) seeds_ico "$corpus" ;;
    *) seeds_bmp "$corpus"; seeds_jpeg "$corpus"; seeds_png "$corpus"; seeds_gif "$corpus" ;;
  esac
  # Archives get 1,000 rounds of the test_fuzz pattern, and none of their inputs may take more
  # than 256 MiB. ASan's quarantine of freed memory (256 MiB by default) is kept small for them, so
  # that the process's size is what the target holds.
  limits="-rss_limit_mb=2048"
  rounds="$work/rounds-$target"
  mkdir -p "$rounds"
  case "$kind" in
    *zip* | *slmpack*)
      fuzz_rounds "$corpus" "$rounds" 1000
      limits="-rss_limit_mb=256 -malloc_limit_mb=256"
      export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"
      ;;
  esac
  mutate "$corpus"
  cp "$rounds"/* "$corpus"/ 2>/dev/null || true
  if [ -d "$repo/fuzz/regressions/$target" ]; then
    cp "$repo/fuzz/regressions/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "== $target: $(ls "$corpus" | wc -l) seeds"
  # A target may add libFuzzer options in a line "// Fuzzer options: ..." of its source.
  extra=$(sed -n 's|^// Fuzzer options: ||p' "$repo/fuzz/$target.cpp" 2>/dev/null || true)
  opts="$limits -timeout=10 -max_len=65536 -artifact_prefix=$dir/artifacts/$target- $extra"
  # Every seed runs first (libFuzzer reports INITED after them), then bounded fuzzing grows a
  # working copy of the corpus.
  grow="$work/grow-$target"
  rm -rf "$grow" && mkdir -p "$grow"
  log="$dir/artifacts/$target-fuzz.log"
  if ! "$bin" $opts -max_total_time="$time_per_target" -seed="$fuzz_seed" -print_final_stats=1 "$grow" "$corpus" \
    >"$log" 2>&1; then
    tail -n 40 "$log"
    if grep -q "INITED" "$log"; then echo "FAILED: $target while fuzzing"; else echo "FAILED: $target on its seed corpus"; fi
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$dir/artifacts/$target-fuzz.log" | sed "s/^/  /" || true
  ) >"$work/$target.out" 2>&1 || touch "$work/$target.failed" &
done
wait
failed=0
for target in $targets; do
  cat "$work/$target.out"
  [ ! -e "$work/$target.failed" ] || failed=1
done
if [ "$failed" = 0 ]; then
  echo "Fuzzing done: $count targets of $time_per_target s each, no crash."
else
  echo "Fuzzing found crashes (artifacts in $dir/artifacts)."
  exit 1
fi
