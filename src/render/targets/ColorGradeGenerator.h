// The lookup tables the pixel shaders grade colours through: a 32 x 32 x 32 colour cube in a
// volume texture, or a 256-entry curve per channel in a 256 x 16 texture, filled from the identity
// (or a given lookup bitmap) and run through a chain of the slide objects' colour filters. Also the
// cubes that turn video samples into RGB and the cubes converted into the display's profile.
//
// Cube bitmap layout: 32 columns x 1024 rows, "A8R8G8B8" (or "R8G8B8"); row = b x 32 + g, column
// = r for cube indices r, g, b in 0..31, the 8-bit level of index c being c x 8 + c div 4. As a
// volume texture the column is x, the row within a slice y and the slice z.
#pragma once
#include <cstdint>

#include "render/device/Dev3DApp2.h"

namespace slm {

class TColorProfile;
class TObjectFilter;
class TSysBitmap;

// Applies the chain of colour filters that ends in the filter (each names its predecessor) from
// the oldest on to the region (0, 0, width, height), skipping disabled filters. The slide library
// fills it; without it, filters are not applied.
using TFilterChainApplier = void (*)(TObjectFilter* filter, TSysBitmap* bitmap, int32_t width, int32_t height);
// Returns the previous applier.
TFilterChainApplier SetFilterChainApplier(TFilterChainApplier applier);

// The table kinds.
constexpr uint8_t kColorGradeCube = 1;
constexpr uint8_t kColorGradeCurves = 0;
constexpr int32_t kCubeSize = 32;
constexpr int32_t kCurvesWidth = 256;
constexpr int32_t kCurvesHeight = 16;

class TCustomColorGradeTexture : public TCustomColoringTexture {
 public:
  // Kind 1 the cube, any other the curves.
  TCustomColorGradeTexture(T3DScreen* screen, uint8_t kind);
  // Frees an owned start bitmap.
  void Dispose() override;

  // Made and filled when missing and the screen is ready; nil otherwise (the next call tries again).
  TBaseTexture* GetTexture() override;
  // Stores the chain and fills the table again at once.
  void SetFilters(TObjectFilter* filters);
  // The bitmap to start from at the next fill (an owned previous one is freed).
  void SetSource(TSysBitmap* bitmap, bool owned);
  // The table as a bitmap: the cube as 32 x 1024, the curves as 256 x 16; nil when it cannot be
  // locked.
  TSysBitmap* Lock();
  void Unlock(TSysBitmap*& bitmap);
  // Fills the table: the start bitmap or the identity, then the filters.
  void Rebuild();

  uint8_t Kind() const { return mKind; }
  TObjectFilter* Filters() const { return mFilters; }

 protected:
  ~TCustomColorGradeTexture() override = default;

 private:
  uint8_t mKind;
  TSysBitmap* mSource = nullptr;
  bool mOwnsSource = false;
  TObjectFilter* mFilters = nullptr;
};

// The 8-bit level of a cube index: c x 8 + c div 4.
inline uint8_t CubeLevel(int32_t index) { return static_cast<uint8_t>(index * 8 + index / 4); }

// The identity cube into a 4-byte or a 3-byte bitmap.
void FillIdentityLutRGBA(TSysBitmap* bitmap);
void FillIdentityColorGradeLut(TSysBitmap* bitmap);
// The video cube: indices (y, u, v) = (slice, row in the slice, column) give the RGB of those
// studio-range levels; the second form needs an "R8G8B8" bitmap.
void FillYuvLutRGBA(TSysBitmap* bitmap);
void FillYuvLutRGB(TSysBitmap* bitmap);
// Every row the grey ramp 0..255 with alpha 255.
void FillIdentityCurves(TSysBitmap* bitmap);
// Subtracts the identity from a 3-byte cube, byte by byte with wrap-around.
void SubtractIdentityLut(TSysBitmap* bitmap);
// Adds it back (the inverse of SubtractIdentityLut).
void AddIdentityColorGradeLut(TSysBitmap* bitmap);
// The RGB of studio-range levels (ITU-R BT.601), truncated toward zero and clamped to 0..255.
void YuvToRgb601(uint8_t y, uint8_t u, uint8_t v, uint8_t& r, uint8_t& g, uint8_t& b);
// The video cube the shaders convert frames with, for samples of a matrix (by its ISO/IEC 23001-8
// number: 1 BT.709, 4 FCC, 7 SMPTE 240M, 9 and 10 BT.2020; any other BT.601, as the video library
// converts them) and range (full: luma 0..255, chroma about 128 over 0..255; else studio levels).
// Entry c holds the colour of the level c x 255 / 31, where the shaders sample it, rounded.
void FillVideoLutRGBA(TSysBitmap* bitmap, uint8_t matrix, bool fullRange);

// The cube of RGB (rgb) or video input converted into a profile (nil: the display profile), cached
// per kind (video cubes per matrix and range too) and kept by the cache. With colour management
// off the cube is not converted.
TSysBitmap* GetDisplayLut(bool rgb, TColorProfile* profile, uint8_t matrix = 2, bool fullRange = false);
// Frees the cached cubes (the program's end; tests).
void FinalizeColorGrades();

}  // namespace slm
