// A virtual bitmap that cuts a picture into a grid of cells, each framed by a copy of its own edge
// pixels, for drawing a picture as independent tiles: filtering at a cell's edge never takes
// colour from the neighbouring cell. The 32-bit form makes the frame transparent.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/pixels/kvBitmap.h"

namespace slm {

class TSysBitmap;

class TTileBitmap : public TBitmap {
  SLM_BITMAP_CLASS(TTileBitmap, TBitmap)
 public:
  // (source width + 2 x columns) x (source height + 2 x rows) in the source's format; with owns
  // the bitmap takes over the caller's reference to the source.
  TTileBitmap(TSysBitmap* source, int32_t columns, int32_t rows, bool ownsSource);
  void Dispose() override;

  // Reads count pixels of row y from column x into buffer[offset...]; the count is cut to the row.
  // Coordinates outside the bitmap, a negative offset or a buffer too small for the run are
  // assertion failures. Returns the bytes written.
  int32_t GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                    int32_t count) override;
  void GetPixels8(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                  int32_t count) override;
  void GetPixels16(uint16_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;
  void GetPixels24(TRgbColor* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;
  void GetPixels32(uint32_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;

  // The source pixel under a virtual pixel, one axis at a time.
  int32_t SourceColumn(int32_t x) const { return SourceIndex(x, mCellWidth); }
  int32_t SourceRow(int32_t y) const { return SourceIndex(y, mCellHeight); }
  bool IsBorderColumn(int32_t x) const { return mBorderColumn[static_cast<size_t>(x)]; }
  bool IsBorderRow(int32_t y) const { return IsBorder(y, mCellHeight); }

  TSysBitmap* Source() const { return mSource; }
  int32_t CellWidth() const { return mCellWidth; }
  int32_t CellHeight() const { return mCellHeight; }

 protected:
  ~TTileBitmap() override = default;

 private:
  static int32_t SourceIndex(int32_t v, int32_t cell);
  static bool IsBorder(int32_t v, int32_t cell);

  TSysBitmap* mSource;
  int32_t mCellWidth;
  int32_t mCellHeight;
  bool mOwnsSource;
  std::vector<bool> mBorderColumn;
};

}  // namespace slm
