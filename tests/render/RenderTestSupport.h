// Helpers of the rendering tests: an off-screen output on the real OpenGL device, textures that
// paint a given bitmap, read-back of what was drawn, pixel comparison.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/app/kxLog.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/device/Dev3DCore.h"
#include "render/gl/DXDev3D.h"
#include "render/gl/RenderServices.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "support/ColourTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// The frame size the device is checked at.
constexpr int32_t kFrameWidth = 1920;
constexpr int32_t kFrameHeight = 1080;

// An "A8R8G8B8" bitmap of the size.
inline TRef<TSysBitmap> NewBitmap(int32_t width, int32_t height) {
  return TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(width, height, FormatA8R8G8B8));
}

inline uint32_t PixelAt(TSysBitmap* bitmap, int32_t x, int32_t y) { return bitmap->ScanLine32(y)[x]; }

// Compares a drawn bitmap with the expected colour of every pixel (ARGB); reports the first
// pixels that differ by more than the tolerance in any channel.
inline ::testing::AssertionResult SamePixels(TSysBitmap* drawn, const std::function<uint32_t(int32_t, int32_t)>& expected,
                                             int tolerance, bool withAlpha = true) {
  int failures = 0;
  std::string report;
  int worst = 0;
  const int32_t width = drawn->Width(), height = drawn->Height();
  // A row at a time: the sanitizer builds compile this at -O0, where every call counts.
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = drawn->ScanLine32(y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t got = row[x], want = expected(x, y);
      if (!withAlpha) got |= 0xFF000000u, want |= 0xFF000000u;
      const int d = ChannelDistance(got, want);
      worst = std::max(worst, d);
      if (d > tolerance && failures++ < 5) {
        char line[96];
        std::snprintf(line, sizeof line, "(%d, %d): drawn %08X, expected %08X\n", x, y, got, want);
        report += line;
      }
    }
  }
  if (failures == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures << " pixels differ (worst " << worst << "):\n" << report;
}

// A texture that paints a bitmap (its own copy) into level 0.
class TBitmapTexture : public TCustomTexture {
 public:
  TBitmapTexture(T3DScreen* screen, TSysBitmap* picture, uint8_t kind = 0) : TCustomTexture(screen) {
    mPicture = TRef<TSysBitmap>::Share(picture);
    SetKind(kind);
    SetSize(picture->Size());
  }
  void PaintLevel(TSysBitmap* bitmap) override { bitmap->CopyFrom(mPicture.Get()); }

 protected:
  ~TBitmapTexture() override = default;

 private:
  TRef<TSysBitmap> mPicture;
};

// A texture of the picture sampled without filtering: texels land on pixels unchanged.
inline TRef<TBitmapTexture> PointTexture(T3DScreen* screen, TSysBitmap* picture) {
  TRef<TBitmapTexture> texture = MakeRef<TBitmapTexture>(screen, picture);
  texture->PointFilter = true;
  return texture;
}

// An output of the given size on an off-screen draw device (no window), ready to draw.
class OffscreenOutput {
 public:
  OffscreenOutput(int32_t width, int32_t height) {
    InstallRenderServices();
    Device = MakeRef<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, width, height}, TPoint{0, 0}, false);
    Screen = MakeRef<T3DScreen>();
    Screen->Open(Device.Get());
  }
  ~OffscreenOutput() {
    Screen.Reset();
    Device.Reset();
  }
  bool Begin(uint32_t clearColour) {
    Screen->BeginScene();
    if (!Screen->IsReady()) return false;
    Screen->Clear(clearColour, false);
    return true;
  }
  // The back buffer as it is now.
  TRef<TSysBitmap> ReadBack() {
    T3DSurface* back = nullptr;
    TRef<TSysBitmap> bitmap = NewBitmap(Screen->Width(), Screen->Height());
    if (!Screen->Renderer() || !Screen->Renderer()->GetBackBuffer(back) || !back->CopyToBitmap(bitmap.Get()))
      ADD_FAILURE() << "no read-back";
    return bitmap;
  }
  // Draws a texture's rectangle 1:1 with its top-left at the output pixel (x, y).
  void DrawTexture(TCustomTexture* texture, const TFloatRect& source, float x, float y, uint32_t colour) {
    TCustomTexture* const textures[1] = {texture};
    Screen->DrawTexturedQuad(textures, 1, TVec3{x, y, 0}, TFloatPoint{source.Left, source.Top}, TVec3{1, 0, 0},
                             TVec3{0, 1, 0}, {&source, 1}, colour, colour, colour, colour);
  }
  // Where a texture's picture lies in it: the bottom rows.
  static TFloatRect PictureRect(TCustomTexture* texture) {
    const float h = static_cast<float>(texture->TextureSize().Y);
    return TFloatRect{0, h - texture->Size().Y, static_cast<float>(texture->Size().X), h};
  }

  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
};

// A reproducible pattern with every alpha level and colour bits that differ from pixel to pixel.
inline TRef<TSysBitmap> PatternBitmap(int32_t width, int32_t height, uint32_t seed, bool opaque = false) {
  TRef<TSysBitmap> b = NewBitmap(width, height);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = b->ScanLine32(y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = random();
      if (opaque) v |= 0xFF000000u;
      row[x] = v;
    }
  }
  return b;
}

}  // namespace slm::test
