/*
 * Serves pixel rows of a framed grid without storing it: each read maps virtual coordinates back
 * to the source and copies from there. The constructor fixes the cell size and marks the frame
 * columns; all later arithmetic rests on a period of cell size plus 2. The typed readers check the
 * pixel format, turn pixel units into bytes and pass on to GetPixels, which does the copying.
 */
#include "render/textures/TileBitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"

namespace slm {

TTileBitmap::TTileBitmap(TSysBitmap* source, int32_t columns, int32_t rows, bool ownsSource)
    : TBitmap(source->Width() + 2 * columns, source->Height() + 2 * rows, source->PixelFormat()),
      mSource(source),
      mCellWidth(source->Width() / std::max(columns, 1)),
      mCellHeight(source->Height() / std::max(rows, 1)),
      mOwnsSource(ownsSource) {
  // The initialisers divide before this check runs, so they raise the counts to at least 1 and
  // leave the refusal to this line. It also stops a grid finer than the picture: 3 columns over 2
  // pixels give a cell width of 0.
  SLM_ASSERT(columns > 0 && rows > 0 && mCellWidth > 0 && mCellHeight > 0, "TTileBitmap: no cells");
  mBorderColumn.resize(static_cast<size_t>(Width()));
  for (int32_t x = 0; x < Width(); ++x) mBorderColumn[static_cast<size_t>(x)] = IsBorder(x, mCellWidth);
}

void TTileBitmap::Dispose() {
  // A source that is not owned is left alone, so its holder must keep it alive for as long as
  // pixels are read.
  if (mOwnsSource) FreeAndNil(mSource);
  TBitmap::Dispose();
}

bool TTileBitmap::IsBorder(int32_t v, int32_t cell) {
  const int32_t m = v % (cell + 2);
  return m == 0 || m == cell + 1;
}

// Subtracts the frame pixels passed so far. With a cell of 4, virtual 0 and 1 both give source 0,
// 4 and 5 both give 3, and 6, the next cell's first frame pixel, gives 4.
int32_t TTileBitmap::SourceIndex(int32_t v, int32_t cell) {
  const int32_t m = v % (cell + 2);
  const int32_t within = m == 0 ? 0 : (m == cell + 1 ? 2 : 1);
  return v - (2 * (v / (cell + 2)) + within);
}

int32_t TTileBitmap::GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                               int32_t count) {
  const std::string name = ClassName();
  SLM_ASSERT(x >= 0 && y >= 0 && x < Width() && y < Height(), name + ".GetPixels (X,Y) out of Bitmap.Size");
  SLM_ASSERT(offset >= 0, name + ".GetPixels - Offset out of Bounds");
  // Cutting the count first means the buffer need only hold what is left of the row.
  count = std::min(count, Width() - x);
  if (count <= 0) return 0;
  const int32_t bpp = mFormat->BytesPerPixel();
  SLM_ASSERT(bpp >= 1 && bpp <= 4, name + ".GetPixels - unsupported pixel size");
  SLM_ASSERT(int64_t(offset) + int64_t(count) * bpp <= bufferLength,
             name + ".GetPixels - Not Enought Pixel Buffer Space");
  const uint8_t* row = mSource->ScanLine(SourceRow(y));
  const bool borderRow = IsBorderRow(y);
  uint8_t* out = buffer + offset;
  int32_t sx = SourceColumn(x);
  for (int32_t i = 0; i < count; ++i, out += bpp) {
    const int32_t vx = x + i;
    std::memcpy(out, row + static_cast<size_t>(sx) * bpp, static_cast<size_t>(bpp));
    // The frame of a 32-bit cell is transparent, so that it filters softly at its edges.
    if (bpp == 4 && (borderRow || mBorderColumn[static_cast<size_t>(vx)])) out[3] = 0;
    // Step to the next source pixel only while staying on the same side of a cell's frame.
    if (vx + 1 < Width() && mBorderColumn[static_cast<size_t>(vx)] == mBorderColumn[static_cast<size_t>(vx + 1)]) ++sx;
  }
  return count * bpp;
}

void TTileBitmap::GetPixels8(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                             int32_t count) {
  SLM_ASSERT(mFormat->BytesPerPixel() == 1, "TTileBitmap.GetPixels8: not a 1-byte format");
  GetPixels(buffer, bufferLength, offset, x, y, count);
}

void TTileBitmap::GetPixels16(uint16_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                              int32_t count) {
  SLM_ASSERT(mFormat->BytesPerPixel() == 2, "TTileBitmap.GetPixels16: not a 2-byte format");
  GetPixels(reinterpret_cast<uint8_t*>(buffer), bufferLength * 2, offset * 2, x, y, count);
}

void TTileBitmap::GetPixels24(TRgbColor* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                              int32_t count) {
  SLM_ASSERT(mFormat->BytesPerPixel() == 3, "TTileBitmap.GetPixels24: not a 3-byte format");
  // Length and offset count pixels here, so offset 5 becomes byte 15.
  GetPixels(reinterpret_cast<uint8_t*>(buffer), bufferLength * 3, offset * 3, x, y, count);
}

void TTileBitmap::GetPixels32(uint32_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                              int32_t count) {
  SLM_ASSERT(mFormat->BytesPerPixel() == 4, "TTileBitmap.GetPixels32: not a 4-byte format");
  GetPixels(reinterpret_cast<uint8_t*>(buffer), bufferLength * 4, offset * 4, x, y, count);
}

}  // namespace slm
