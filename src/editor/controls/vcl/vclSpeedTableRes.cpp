#include "editor/controls/vcl/vclSpeedTableRes.h"

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

// Loaded on first use, dropped by ReleaseSpeedTablePicture at the program's end (or, failing
// that, with the other statics).
TRef<TImage> gSpeedTable;

}  // namespace

TImage* SpeedTablePicture() {
  if (!gSpeedTable) gSpeedTable = TRef<TImage>::Adopt(LoadImageFile(u"RES:SPEEDTABLE.bmp"));
  return gSpeedTable.Get();
}

void ReleaseSpeedTablePicture() { gSpeedTable = nullptr; }

bool SpeedTableCell(int32_t row, int32_t column, uint8_t& p, uint8_t& q) {
  p = q = 0;
  TImage* picture = SpeedTablePicture();
  if (!picture || row < 0 || column < 0 || row >= picture->Height() || column >= picture->Width()) return false;
  // The store keeps the bitmap.
  TDirectBitmap* bitmap = GetImageDirectBitmap(picture);
  if (!bitmap || bitmap->PixelFormat() != FormatR8G8B8) return false;
  const TRgbColor cell = bitmap->Row24(row)[column];
  p = cell.R;
  q = cell.G;
  return true;
}

}  // namespace slm
