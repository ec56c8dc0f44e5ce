// Pixel loops on TSysBitmap row pointers: bilinear and nearest stretching in 16.16 fixed point,
// the 2:1 filter behind every derived mip level, alpha compositing of 32-bit pixels onto 24-bit and
// 32-bit bitmaps, quarter and half turns, grey and disabled looks, the brightness mask, and tiling
// of bitmaps and images. Bitmaps are "R8G8B8" (blue, green, red) or "A8R8G8B8" (blue, green, red,
// alpha, straight unless stated); routines assert the bytes per pixel they need.
//
// Routines that report progress ask DoProgress of the bitmap named once per row before the row is
// made and stop at a false answer, leaving the rest of the target unwritten.
// Rectangle-and-origin routines clip like a bitmap copy (ClipCopyRect) and do nothing when
// nothing is left.
#pragma once
#include <cstdint>

#include "imaging/pixels/SysBitmap.h"

namespace slm {

// Asserts a bitmap of that many bytes a pixel (nil is a failure too).
void AssertBytesPerPixel(TSysBitmap* bitmap, int32_t bytes);

class TImage;

// Bilinear stretch to the target's size (16.16 fixed point, 16-bit weights).
void StretchBilinear24(TSysBitmap* source, TSysBitmap* target);
void StretchBilinear32(TSysBitmap* source, TSysBitmap* target);
// Nearest pixel (no half-pixel offset); progress on the source per row, no closing call.
void StretchNearest32(TSysBitmap* source, TSysBitmap* target);

// The 2:1 filter: 1 2 1 / 2 4 2 / 1 2 1 around (2x, 2y), divided by 16, edges clamped; progress on
// the source, closing with DoProgress(1).
void Downsample24(TSysBitmap* source, TSysBitmap* target);
void Downsample32(TSysBitmap* source, TSysBitmap* target);

// Sets byte 3 of every pixel of the clipped rectangle; progress per row, no closing call.
void SetAlphaRect(TSysBitmap* bitmap, const TRect& rect, uint8_t alpha);

// BlendPixelOnto24 (kvBitmapUtils.h) per pixel, a = source alpha.
void BlendBitmap32Onto24(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin);
// Opacity 256 or more is BlendBitmap32Onto24; else a = opacity * source alpha / 256 first.
void BlendBitmap32Onto24Opacity(TSysBitmap* target, TSysBitmap* source, const TRect& rect, int32_t opacity,
                                const TPoint& sourceOrigin);
// A premultiplied source: alpha 0 skips, 255 copies, else d = (d * (255 - a) shr 8) + s.
void BlendPremultipliedOnto24(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin);
// The over operator of two straight 32-bit bitmaps (the formula of BlendColor32Over).
void BlendBitmap32Over(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin);
// The over operator through the 256 x 256 blend table; false when nothing is left after clipping.
bool BlendBitmapOverTable(TSysBitmap* target, int32_t targetX, int32_t targetY, int32_t width, int32_t height,
                          TSysBitmap* source, int32_t sourceX, int32_t sourceY);

// One entry of the blend table (target alpha t, source alpha s; index s + 256 * t).
struct TBlendTableEntry {
  int32_t R;  // result alpha 255 - (255 - s) * (255 - t) div 255
  int32_t W;  // target weight t * (255 - s) div 255
  int32_t K;  // round(1048576 / r); 4113 for r = 255, 0 for r = 0
};
// The table, built on first use.
const TBlendTableEntry* BlendTable();

// False for nil; true for a format without alpha; else whether every pixel's alpha is 255.
bool IsBitmapOpaque(TSysBitmap* bitmap);
// Alpha becomes max(blue, green, red) and weakly coloured pixels move toward white. Asserts the
// format object is "A8R8G8B8"; progress per row and closing call.
void MakeBrightnessMask(TSysBitmap* bitmap);

// Half turn in place; progress per pair of rows; returns the closing DoProgress(1).
bool Rotate180Bitmap32(TSysBitmap* bitmap);
bool Rotate180Bitmap24(TSysBitmap* bitmap);
// Left and right exchanged in place (the mirror of the mirrored EXIF orientations).
void MirrorBitmap32(TSysBitmap* bitmap);
void MirrorBitmap24(TSysBitmap* bitmap);
// Quarter turns into a target of exchanged sides (asserted); progress on the source per source row.
void RotateRight24(TSysBitmap* source, TSysBitmap* target);
void RotateRight32(TSysBitmap* source, TSysBitmap* target);
void RotateLeft24(TSysBitmap* source, TSysBitmap* target);
void RotateLeft32(TSysBitmap* source, TSysBitmap* target);

// 4-byte bitmaps only (others are left alone): blue, green and red become their average;
// DisabledBitmap32 also quarters the alpha.
void GreyscaleBitmap32(TSysBitmap* bitmap);
void DisabledBitmap32(TSysBitmap* bitmap);

// Fills the area with copies (CopyRect mode 0) of the source rectangle on a grid through the
// origin; both 4 bytes per pixel. An empty source rectangle draws nothing.
void TileBitmapAt(TSysBitmap* target, TSysBitmap* source, const TRect& area, const TRect& sourceRect,
                  const TPoint& origin);
// TileBitmapAt over rect and clip, the grid through rect's top-left corner.
void TileBitmapRect(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TRect& sourceRect,
                    const TRect& clip);
// Tiles level 0 of the image over the rectangle on a grid through the origin: copied when the
// image has no alpha or ignoreAlpha is set, else blended. An image with a side of 0 draws nothing.
void TileImage(TSysBitmap* target, const TRect& rect, TImage* image, const TPoint& origin, bool ignoreAlpha);
// A one-pixel frame of the rectangle tiled with the image, clipped.
void TileImageFrame(TSysBitmap* target, const TRect& rect, TImage* image, const TRect& clip);

}  // namespace slm
