// Colours for invisible pixels: a fully transparent pixel takes the blue, green and red of the
// visible pixels around it, found in up to three half-size levels of the picture, so that
// filtering and scaling do not pull black (or stray colours) in at the edges of shapes.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

namespace slm {

class TBitmap;

// 32-bit pixels, alpha in the top byte, of rows the caller owns.
struct TPixelRows32 {
  std::vector<uint32_t*> Rows;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Half-size levels alternate the sampling phase: the first level a counter makes uses 1, the next
// 0, and so on. CorrectInvisiblePixels uses one process-wide counter.
using TPhaseCounter = std::atomic<uint32_t>;

// Recolours the pixels of alpha 0 of a 32-bit bitmap with alpha (TDirectBitmap or TSysBitmap) in
// place; their alpha stays 0. Other bitmaps are left alone.
void CorrectInvisiblePixels(TBitmap* bitmap);
// The same on rows, with the given phase counter.
void CorrectInvisiblePixelRows(const TPixelRows32& rows, TPhaseCounter& phase);

// A level of width max((W + 1) div 2, 4) and height max((H + 1) div 2, 4) from a W x H source
// (row-major, width * height pixels) by weighted averages of the visible source pixels; phase is 1
// or 0. Level pixels that no rule reaches (the padding of small sources) are transparent black.
void HalveVisiblePixels(const uint32_t* source, int32_t width, int32_t height, int phase,
                        std::vector<uint32_t>& target, int32_t& targetWidth, int32_t& targetHeight);

}  // namespace slm
