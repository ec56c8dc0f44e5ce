// Resampling and conversion of the DIBs of the editor's dialogs: a two-pass separable resampler with
// five kernels and 256-based integer weights, the alpha blit of a 32-bit DIB onto a 24-bit one,
// scaling by the screen's DPI through the bilinear stretch, and loaders that turn bitmaps, PNG
// streams and PNG resources of the program into DIBs.
//
// Long operations ask the load callback (kxLoadCallBack) with the progress sender after each
// destination column or row; a false answer stops them where they are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/geometry/Resample.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TFastDIB;
class TImage;
class TStream;
class TSysBitmap;

// One source pixel's share of a destination pixel; 256 is the whole.
struct TContributor {
  int32_t Position = 0;
  int32_t Weight = 0;
};
// The shares of one destination pixel along one axis.
using TCluster = std::vector<TContributor>;
// One cluster per destination column (or row).
using TMappingTable = std::vector<TCluster>;

constexpr int32_t kResizeKernelCount = 5;
// The imaging filters box (support 1), triangle (1), B-spline (2), Lanczos 3 (3) and Mitchell (2),
// by index.
extern const TResampleFilter ResizeKernels[kResizeKernelCount];
constexpr int32_t kKernelBox = 0;
constexpr int32_t kKernelTriangle = 1;
constexpr int32_t kKernelSpline = 2;
constexpr int32_t kKernelLanczos3 = 3;
constexpr int32_t kKernelMitchell = 4;

// 1 at 0, else sin(pi x) / (pi x) with pi x rounded to single precision first.
float SincValue(float x);

// The weights of destination pixels first .. end - 1 of destSize, taken from a source axis of
// sourceSize pixels (positions beyond an edge repeat the edge pixel); every cluster sums to 256. An
// empty source axis gives an empty table. A false answer of the load callback leaves the clusters
// after the current one empty.
void BuildResampleTable(int32_t sourceSize, int32_t first, int32_t end, int32_t destSize, int32_t kernel,
                        void* sender, TMappingTable& table);

// Two-pass resampling of the source onto the destination's size; both DIBs of the function's depth
// (8, 24 or 32 bits; alpha is an ordinary channel). A stop by the load callback leaves the rows not
// yet made as they were, and nothing at all when it came while the weights were computed.
void ResampleDIB8(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender);
void ResampleDIB24(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender);
void ResampleDIB32(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender);
// The variant of the two DIBs' common depth with Lanczos 3 and no sender; other pairs do nothing.
void ResampleDIB(TFastDIB* source, TFastDIB* dest);

// Blends the 32-bit source onto the 24-bit destination with its top-left memory row and column at
// (x, y) of the destination, clipped to it: alpha 0 keeps, 255 copies, else d + floor(a (s - d) / 256).
// Other depths do nothing.
void AlphaDrawDIB(TFastDIB* source, TFastDIB* dest, int32_t x, int32_t y);

// The bilinear stretch of the source (24 or 32 bits) onto the destination's size and depth, read
// from a copy one column and one row larger whose extra column and last memory row are black and
// clear.
void StretchBilinear(TFastDIB* source, TFastDIB* dest);
// The destination becomes (round(width * factor), round(height * factor)) at 32 bits, halves to
// even, unless it is so already, and receives the bilinear stretch of the source.
void ScaleDIBBilinear(TFastDIB* source, TFastDIB* dest, double factor);
// At 96 pixels per inch nothing happens; otherwise dib is released and replaced by a new DIB scaled
// by the screen's pixels per inch / 96 (the caller owns the reference either way).
void ScaleDIBToScreenDpi(TFastDIB*& dib);

// A new 24-bit DIB of ScaleForDpi(32) pixels square: the icon drawn at 32 x 32 over the colour,
// resampled with Lanczos 3. The caller owns the reference.
TFastDIB* IconToDIB(TImage* icon, TColorRef colour);

// A top-down bitmap (converted to 24 bits when it has another format) into the DIB: without alpha
// 24-bit rows copied bottom-up; with alpha 32-bit with alpha 255.
void BitmapToDIB(TSysBitmap* bitmap, TFastDIB* dib, bool withAlpha);
// Decodes a PNG from the stream's position. A palette picture with transparency becomes 24 bits
// (its transparent entry left unwritten) or 32 bits with each entry's alpha; any other picture
// becomes 24 bits, or 32 bits with its alpha when alpha is asked for. A stream that does not hold a
// PNG leaves the DIB as it was (false).
bool PngStreamToDIB(TFastDIB* dib, TStream* stream, bool withAlpha);
// The same from the program's data resource of that name; false (DIB unchanged) when it is missing.
bool PngResourceToDIB(TFastDIB* dib, const std::u16string& name, bool withAlpha);

}  // namespace slm
