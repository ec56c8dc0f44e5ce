#include "render/drawer/DrawManager3D2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/core/kvBitUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"

namespace slm {

namespace {

const char16_t* BoolText(uint8_t value) { return value != 0 ? u"True" : u"False"; }

}  // namespace

std::u16string MultiTextureKey(const TImageDrawParams& params) {
  return u"MultiTexID: " + UTF8ToWide(std::to_string(params.MipLevel)) + u":" +
         UTF8ToWide(std::to_string(params.TileColumns)) + u":" + UTF8ToWide(std::to_string(params.TileRows)) + u":" +
         BoolText(params.Premultiplied) + u":" + BoolText(params.Tiled);
}

int32_t PaddedPlaneSize(int32_t n) {
  if (n <= 0) return 0;
  return std::min(n + 8, static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(n))));
}

TYUVLayout ChooseYUVLayout(int32_t shaderLevel, bool supportsL8, bool rgba) {
  if (shaderLevel != 0 && supportsL8 && !rgba) return TYUVLayout::Yuv;
  return rgba ? TYUVLayout::Rgba : TYUVLayout::Gray;
}

// --- plane textures -------------------------------------------------------------------------------

TPlaneTexture::TPlaneTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, const TPoint& size)
    : TCustomTexture(screen), mOwner(owner) {
  Kind = kind;
  SetSize(size);
}

void TPlaneTexture::Release() {
  const bool had = mTexture != nullptr;
  TCustomTexture::Release();
  if (had && mOwner) mOwner->MarkContentLost();
}

// --- video images ---------------------------------------------------------------------------------

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, TYUVLayout layout) : TYUVImage(width, height) {
  PaddedWidth = PaddedPlaneSize(width);
  PaddedHeight = PaddedPlaneSize(height);
  switch (layout) {
    case TYUVLayout::Yuv:
      YTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width, height});
      UTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width / 2, height / 2});
      VTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width / 2, height / 2});
      break;
    case TYUVLayout::Rgba:
      SetRGBAMode(true);
      RgbaTexture = MakeRef<TRGBATexture>(screen, this, TPoint{width, height});
      break;
    case TYUVLayout::Gray:
      SetGrayMode(true);
      GrayTexture = MakeRef<TGrayScaleTexture>(screen, this, TPoint{width, height});
      break;
  }
  for (int32_t plane = 0; plane <= 4; ++plane)
    if (TCustomTexture* t = PlaneTexture(plane)) t->GetTexture();
}

TCustomTexture* T3DYUV::PlaneTexture(int32_t plane) const {
  switch (plane) {
    case 0: return YTexture.Get();
    case 1: return UTexture.Get();
    case 2: return VTexture.Get();
    case 3: return GrayTexture.Get();
    case 4: return RgbaTexture.Get();
    default: return nullptr;
  }
}

void T3DYUV::Dispose() {
  SLM_ASSERT(LockCount <= 0, "DrawManager3D2: video image freed with a plane locked");
  ReleaseTextures();
  TYUVImage::Dispose();
}

TSysBitmap* T3DYUV::LockPlane(int32_t plane) {
  TImageLock monitor(this);
  SLM_ASSERT(plane >= 0 && plane <= 4, "DrawManager3D2: no such video plane");
  TCustomTexture* texture = PlaneTexture(plane);
  if (!texture || !texture->GetTexture()) return nullptr;
  const bool chroma = plane == 1 || plane == 2;
  const TRect area{0, 0, chroma ? PaddedWidth / 2 : PaddedWidth, chroma ? PaddedHeight / 2 : PaddedHeight};
  TSysBitmap* bitmap = nullptr;
  if (!texture->LockLevel(area, bitmap, 0)) return nullptr;
  ++LockCount;
  return bitmap;
}

bool T3DYUV::UnlockPlane(int32_t plane, TSysBitmap* bitmap) {
  TImageLock monitor(this);
  SLM_ASSERT(LockCount > 0, "DrawManager3D2: no video plane is locked");
  ExtendPlaneEdges(plane, bitmap);
  TCustomTexture* texture = PlaneTexture(plane);
  const bool alive = texture && texture->DeviceTexture();
  // The lock ends either way: a texture lost meanwhile must not leave ReleaseTextures waiting for
  // a writer that has already given its plane back.
  if (alive)
    texture->UnlockLevel(bitmap, 0);
  else
    slm::Free(bitmap);
  --LockCount;
  return alive;
}

void T3DYUV::Commit() {
  TImageLock monitor(this);
  for (int32_t plane = 0; plane <= 4; ++plane)
    if (TCustomTexture* t = PlaneTexture(plane)) t->PreLoad();
}

void T3DYUV::ReleaseTextures() {
  TImageLock monitor(this);
  while (LockCount > 0) Wait();
  YTexture.Reset();
  UTexture.Reset();
  VTexture.Reset();
  RgbaTexture.Reset();
  GrayTexture.Reset();
}

void T3DYUV::ExtendPlaneEdges(int32_t plane, TSysBitmap* bitmap) const {
  SLM_ASSERT(plane >= 0 && plane <= 4, "DrawManager3D2: no such video plane");
  if (plane > 2 || !bitmap) return;
  const int32_t validW = std::min(plane == 0 ? Width() : Width() / 2, bitmap->Width());
  const int32_t validH = std::min(plane == 0 ? Height() : Height() / 2, bitmap->Height());
  if (validW <= 0 || validH <= 0) return;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  for (int32_t y = 0; y < validH; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    std::fill(row + validW, row + w, row[validW - 1]);
  }
  const uint8_t* last = bitmap->ScanLine(validH - 1);
  for (int32_t y = validH; y < h; ++y) std::memcpy(bitmap->ScanLine(y), last, static_cast<size_t>(w));
}

}  // namespace slm
