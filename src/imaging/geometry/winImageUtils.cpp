/*
 * Renders an image into a new bitmap that fits a given box and keeps the proportions. A mip level
 * is fetched, FitSize works out the target size, and the level is stretched into a 24-bit bitmap,
 * or a 32-bit one when alpha is to be kept. The caller receives the bitmap and has to free it;
 * null means there was nothing to draw.
 */
#include "imaging/geometry/winImageUtils.h"

#include <cmath>

#include "imaging/pixels/FastDIB.h"
#include "imaging/geometry/SysBilinearDrawer.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/geometry/SysBitmapResize.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// The smaller of the two scales decides, so the other side stays within the box. For 400 x 200 in
// 100 x 100 the scales are 0.25 and 0.5, giving 100 x 50. A very thin source can round to 0: 1000
// x 1 in the same box gives 100 x 0, which MakeThumbnail answers with null.
TPoint FitSize(int32_t sourceWidth, int32_t sourceHeight, int32_t boxWidth, int32_t boxHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return TPoint{0, 0};
  const double sx = double(boxWidth) / double(sourceWidth);
  const double sy = double(boxHeight) / double(sourceHeight);
  if (sx >= sy) return TPoint{static_cast<int32_t>(std::min<double>(std::nearbyint(sourceWidth * sy), boxWidth)), boxHeight};
  return TPoint{boxWidth, static_cast<int32_t>(std::min<double>(std::nearbyint(sx * sourceHeight), boxHeight))};
}

TFastDIB* MakeThumbnail(TImage* image, int32_t width, int32_t height, bool forceOpaque, bool noEnlarging,
                        TArgbColor background) {
  SLM_ASSERT(width >= 1 && height >= 1, "Assertion failure");
  if (image == nullptr) return nullptr;
  const bool alpha = image->PixelFormat() != nullptr && image->PixelFormat()->HasAlpha();
  TSysBitmap* level = nullptr;
  try {
    const int32_t n = MipLevelForSize(image->Size(), width, height);
    level = static_cast<TSysBitmap*>(
        image->Store()->GetMipLevel(n, alpha ? FormatA8R8G8B8 : FormatR8G8B8, TSysBitmap::Class()));
  } catch (const EAbort&) {
    // An abort has to reach the caller, whereas other failures to fetch the level just mean no
    // thumbnail.
    throw;
  } catch (...) {
    return nullptr;
  }
  if (level == nullptr) return nullptr;
  TPoint size = FitSize(level->Width(), level->Height(), width, height);
  // A 50 x 40 level in a 100 x 100 box would fit as 100 x 80; here it stays 50 x 40.
  if (noEnlarging && level->Width() < size.X && level->Height() < size.Y) size = level->Size();
  if (size.X <= 0 || size.Y <= 0) return nullptr;

  TFastDIB* dib = New<TFastDIB>();
  TDibBitmap* view = nullptr;
  TBilinearDrawer* drawer = nullptr;
  try {
    const TRect all{0, 0, size.X, size.Y};
    if (forceOpaque || !alpha) {
      dib->SetSize(size.X, size.Y, 24);
      view = dib->CreateBitmap(false);
      // Must come before Draw, or it would paint over the image.
      if (alpha) view->FillRect(all, SetColor32Alpha(background, 255));
      drawer = New<TBilinearDrawer>(8, 8);
      drawer->SetSource(level, false);
      // The axes are target pixels per source pixel: a 200 wide level drawn 50 wide steps by 0.25.
      drawer->SetMapping(all, FloatPoint(0, 0),
                         FloatPoint(static_cast<float>(size.X) / static_cast<float>(level->Width()), 0),
                         FloatPoint(0, static_cast<float>(size.Y) / static_cast<float>(level->Height())));
      drawer->Draw(view);
    } else {
      dib->SetSize(size.X, size.Y, 32);
      view = dib->CreateBitmap(false);
      StretchToDibBilinear(view, level, all, SetColor32Alpha(background, 0), TRect{0, 0, level->Width(), level->Height()});
    }
  } catch (...) {
    slm::Free(drawer);
    slm::Free(view);
    dib->Free();
    throw;
  }
  slm::Free(drawer);
  slm::Free(view);
  return dib;
}

TFastDIB* MakeThumbnailFromFile(const std::u16string& fileName, int32_t width, int32_t height, bool forceOpaque,
                                bool noEnlarging, TArgbColor background) {
  TImage* image = LoadImageFile(fileName);
  if (image == nullptr) return nullptr;
  TFastDIB* dib = nullptr;
  try {
    dib = MakeThumbnail(image, width, height, forceOpaque, noEnlarging, background);
  } catch (...) {
    // The loaded image is released on failure as well as on success.
    image->Free();
    throw;
  }
  image->Free();
  return dib;
}

}  // namespace slm
