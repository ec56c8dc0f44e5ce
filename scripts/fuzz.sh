#!/bin/sh
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan) in build-fuzz, makes a seed corpus per
# decoder with outside tools (ImageMagick, cjpeg, netpbm), adds truncations and bit flips of every
# seed, runs each target once over its corpus and then fuzzes it for a bounded time. Any crash,
# leak, sanitizer report or time-out fails the script.
# SLM_FUZZ_TIME: seconds of fuzzing per target (default 20). Arguments: target names (default all).
set -eu
. "$(dirname "$0")/env.sh"

dir="$repo/build-fuzz"
time_per_target=${SLM_FUZZ_TIME:-20}

CC=clang CXX=clang++ cmake -S "$repo" -B "$dir" -G Ninja -DSLM_FUZZ=ON -DSLM_BUILD_TESTS=OFF \
  -DSLM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target slm_fuzz

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$repo/fuzz" && ls *Fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }

have() { command -v "$1" >/dev/null 2>&1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/slm-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Small source pictures: a colour gradient with detail, and one with transparency.
sources() {
  have convert || return 0
  convert -size 37x23 gradient:red-blue -fill yellow -draw "circle 18,11 18,4" "$work/src.ppm"
  convert -size 19x13 xc:none -fill "#00ff0080" -draw "rectangle 2,2 12,9" -fill black \
    -draw "point 15,10" "$work/alpha.png"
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
  convert "$s" "$out/rgb8.png"
  convert "$s" -depth 16 "$out/rgb16.png"
  convert "$s" -colors 50 PNG8:"$out/palette.png"
  convert "$work/grey.pgm" -depth 8 "$out/grey8.png"
  convert "$work/grey.pgm" -depth 16 "$out/grey16.png"
  convert "$work/alpha.png" PNG32:"$out/rgba8.png"
  convert "$work/alpha.png" -colorspace Gray PNG:"$out/greyalpha.png"
  convert "$s" -interlace PNG "$out/interlaced.png"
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

# Truncations and bit flips of every seed (deterministic).
mutate() {
  python3 - "$1" <<'EOF'
import os, random, sys
d = sys.argv[1]
rng = random.Random(2718)
for name in sorted(os.listdir(d)):
    data = open(os.path.join(d, name), "rb").read()
    n = len(data)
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
failed=0
for target in $targets; do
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
    *) seeds_bmp "$corpus"; seeds_jpeg "$corpus"; seeds_png "$corpus"; seeds_gif "$corpus" ;;
  esac
  mutate "$corpus"
  echo "== $target: $(ls "$corpus" | wc -l) seeds"
  opts="-rss_limit_mb=2048 -timeout=10 -max_len=65536 -artifact_prefix=$dir/artifacts/$target-"
  # One pass over the seeds, then bounded fuzzing that grows a working copy of the corpus.
  if ! "$bin" $opts -runs=0 "$corpus" >"$dir/artifacts/$target-seeds.log" 2>&1; then
    tail -n 40 "$dir/artifacts/$target-seeds.log"
    echo "FAILED: $target on its seed corpus"
    failed=1
    continue
  fi
  rm -rf "$work/grow" && mkdir -p "$work/grow"
  if ! "$bin" $opts -max_total_time="$time_per_target" -print_final_stats=1 "$work/grow" "$corpus" \
    >"$dir/artifacts/$target-fuzz.log" 2>&1; then
    tail -n 40 "$dir/artifacts/$target-fuzz.log"
    echo "FAILED: $target while fuzzing"
    failed=1
    continue
  fi
  grep -E "stat::number_of_executed_units" "$dir/artifacts/$target-fuzz.log" | sed "s/^/  /" || true
done
if [ "$failed" = 0 ]; then
  echo "Fuzzing done: $(echo $targets | wc -w) targets, no crash."
else
  echo "Fuzzing found crashes (artifacts in $dir/artifacts)."
  exit 1
fi
