// Nine-patch scaling of 32-bit straight-alpha bitmaps: fixed corners, stretched edges and centre
// (bilinear), each pixel drawn over the destination; a single-colour centre is filled.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TBitmap;
class TDirectBitmap;
class TImage;

constexpr uint32_t k9PatchUniformCentre = 1;

struct T9Patch {
  TDirectBitmap* Bitmap = nullptr;  // owned; nil = empty
  TRect Source;                     // 0, 0, width, height of the bitmap
  TRect Borders;                    // left, top, right, bottom in pixels
  uint32_t Flags = 0;
};

struct T9PatchList {
  std::vector<T9Patch> Items;  // capacity 4, doubling
  int32_t Count = 0;
};

// The bitmap's whole rectangle.
void SetNinePatch(T9Patch& patch, TBitmap* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Copies the source rectangle into the patch's own 32-bit bitmap; nil clears the patch.
void SetNinePatchRect(T9Patch& patch, TBitmap* bitmap, const TRect& source, int32_t left, int32_t top,
                      int32_t right, int32_t bottom);
void ClearNinePatch(T9Patch& patch);
void ClearNinePatchList(T9PatchList& list);
// The index of a new record at the end of the list.
int32_t AllocNinePatch(T9PatchList& list);

// Grid line k (0..3) between start and end; borders that do not fit shrink evenly to the middle.
int32_t NinePatchCoord(int32_t k, int32_t start, int32_t end, int32_t borderStart, int32_t borderEnd);
// The cell of column and row (0..2) of the grid over rect.
void NinePatchCell(int32_t column, int32_t row, const TRect& rect, TRect& cell, const TRect& borders);

// Both bitmaps must be "A8R8G8B8" (an assertion otherwise).
void DrawNinePatchClipped(TDirectBitmap* target, const TRect& rect, const TRect& clip, const T9Patch& patch);
void DrawNinePatch(TDirectBitmap* target, const TRect& rect, const T9Patch& patch);

// A new image of that size with the patches drawn over it in order (count 0: all); nil when a
// side is below 1. The caller owns the reference.
TImage* RenderNinePatches(int32_t width, int32_t height, std::span<const T9Patch> patches, int32_t count,
                          const std::u16string& name);
TImage* RenderNinePatchList(int32_t width, int32_t height, const T9PatchList& list);

// Pixels whose RGB equals old colour i (the first that matches) take the RGB of new colour i;
// alpha stays. Count 0: as many as both arrays hold.
void ReplacePatchColors(T9Patch& patch, const std::vector<TArgbColor>& oldColors,
                        const std::vector<TArgbColor>& newColors, int32_t count);

}  // namespace slm
