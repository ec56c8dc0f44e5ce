/*
 * Draws through the GL device layer into offscreen outputs and compares what is read back with
 * pixels worked out on the CPU. A drawing test begins a scene, draws or clears, ends the scene and
 * then reads the back buffer or a render target; the tolerance given to the comparison says how
 * much rounding is allowed. Other tests lock surfaces and volumes directly, take the device's
 * store away to see what remains usable, or check plain functions such as the error mapping and
 * the present wait by table. Pictures come from numbered patterns, so each expectation can be
 * computed again from the same picture.
 */
#include "render/gl/DXDev3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <thread>
#include <vector>

#include "platform/gl/GlContext.h"
#include "render/RenderTestSupport.h"
#include "render/device/kxScreen.h"
#include "render/gl/GlPipeline.h"
#include "render/targets/Dev3DRTPool.h"

namespace slm {
namespace {

using test::ChannelDistance;
using test::NewBitmap;
using test::OffscreenOutput;
using test::PatternBitmap;
using test::PixelAt;
using test::SamePixels;
using test::TBitmapTexture;


// Shift 24 is alpha, 16 red, 8 green and 0 blue: for 0xFF2050A0 a shift of 8 gives 0x50.
uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>((c >> shift) & 0xFF); }

// Straight "over" with the source alpha for colour and alpha alike, rounded as 8-bit targets store.
uint32_t BlendOverReference(uint32_t src, uint32_t dst) {
  // With source alpha 128, a channel of 200 over 100 gives 200 * 0.502 + 100 * 0.498 = 150.2,
  // stored as 150. Alpha goes through the same formula, so 128 over an opaque 255 gives 191 and
  // not 255; callers that compare with the back buffer have to leave alpha out or set it
  // themselves.
  const double a = Channel(src, 24) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double v = Channel(src, shift) * a + Channel(dst, shift) * (1 - a);
    out |= uint32_t(std::lround(v)) << shift;
  }
  return out;
}

TEST(GlDevice, TexturedQuadDrawsItsTexelsOneToOne) {
  OffscreenOutput out(test::kFrameWidth, test::kFrameHeight);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TRef<TSysBitmap> picture = PatternBitmap(test::kFrameWidth, test::kFrameHeight, 7, true);
  auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = out.ReadBack();
  // Tolerance 0 holds only while texel centres meet pixel centres. A shift of half a pixel or any
  // filtering would mix neighbouring texels and fail here.
  EXPECT_TRUE(SamePixels(drawn.Get(), [&](int32_t x, int32_t y) { return PixelAt(picture.Get(), x, y); }, 0));
}

TEST(GlDevice, AlphaBlendingMatchesStraightOver) {
  OffscreenOutput out(test::kFrameWidth, test::kFrameHeight);
  // The three colour channels differ, so a swapped channel order in the clear or in the read-back
  // shows up as well.
  const uint32_t background = 0xFF2050A0u;
  ASSERT_TRUE(out.Begin(background));
  TRef<TSysBitmap> picture = PatternBitmap(test::kFrameWidth, test::kFrameHeight, 11);
  auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = out.ReadBack();
  // The back buffer has no alpha of its own: compare colours.
  EXPECT_TRUE(SamePixels(
      drawn.Get(), [&](int32_t x, int32_t y) { return BlendOverReference(PixelAt(picture.Get(), x, y), background); },
      1, false));
}


// A render target with alpha, premultiplied or not.
class TAlphaTarget : public TCustomTexture {
 public:
  // The premultiplied flag is a property of the target, so one blend mode can be tested against
  // both kinds of target.
  TAlphaTarget(T3DScreen* screen, const TPoint& size, bool premultiplied) : TCustomTexture(screen) {
    SetKind(2);
    SetSize(size);
    SetPremultiplied(premultiplied);
  }
  // Left empty because the content comes from drawing into the target; there is no picture to
  // paint into a level.
  void PaintLevel(TSysBitmap*) override {}

 protected:
  // Protected, so the target can neither live on the stack nor be deleted directly; it goes when
  // its references are released.
  ~TAlphaTarget() override = default;
};

// Copies the whole top level and then cuts out the upper left part, because the texture may be
// larger than the area the caller drew. A failed copy is reported but still returns a bitmap, so
// the caller's comparison runs too.
TRef<TSysBitmap> ReadTarget(TCustomTexture* target, int32_t width, int32_t height) {
  TRef<TSysBitmap> whole = NewBitmap(target->TextureSize().X, target->TextureSize().Y);
  EXPECT_TRUE(target->DeviceTexture()->GetSurface(0)->CopyToBitmap(whole.Get()));
  TRef<TSysBitmap> part = NewBitmap(width, height);
  part->CopyRect(TRect{0, 0, width, height}, whole.Get(), TPoint{0, 0});
  return part;
}

TEST(GlDevice, BlendModesMatchTheirReferences) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool premultipliedTexture;
    bool premultipliedTarget;
    // (source, destination) -> result, channels in 0..1, alpha last.
    std::function<double(double s, double sa, double d, double da, bool alpha)> blend;
  };
  // The last row expects the same formula as "separate alpha" although its mode is normal: a
  // premultiplied target needs coverage to add up in its alpha, and the device has to choose that
  // from the target's flag alone. In the premultiplied texture row the source is not multiplied by
  // sa again, since its channels already carry it.
  const Case cases[] = {
      {"normal", k3DBlendNormal, false, false, [](double s, double sa, double d, double, bool) { return s * sa + d * (1 - sa); }},
      {"maximum", k3DBlendMaximum, false, false, [](double s, double, double d, double, bool) { return std::max(s, d); }},
      {"separate alpha", k3DBlendSeparateAlpha, false, false,
       [](double s, double sa, double d, double, bool alpha) { return alpha ? s + d * (1 - sa) : s * sa + d * (1 - sa); }},
      {"premultiplied texture", k3DBlendNormal, true, false,
       [](double s, double sa, double d, double, bool) { return s + d * (1 - sa); }},
      {"premultiplied target", k3DBlendNormal, false, true,
       [](double s, double sa, double d, double, bool alpha) { return alpha ? s + d * (1 - sa) : s * sa + d * (1 - sa); }},
  };
  // Half transparent, so that the alpha formulas can be told apart: with sa = da = 0.5, normal
  // gives 0.5 * 0.5 + 0.5 * 0.5 = 0.5 while separate alpha gives 0.5 + 0.5 * 0.5 = 0.75.
  const uint32_t destination = 0x80306090u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OffscreenOutput out(512, 256);
    ASSERT_TRUE(out.Begin(0));
    auto target = MakeRef<TAlphaTarget>(out.Screen.Get(), TPoint{512, 256}, c.premultipliedTarget);
    out.Screen->PushRenderTarget(target.Get(), 0, 0);
    out.Screen->Clear(destination, false);
    TRef<TSysBitmap> picture = PatternBitmap(512, 256, 5);
    // The picture itself is multiplied, and the expectation below reads its source from the same
    // picture, so s is the multiplied value there as well. The flag on the texture has to agree,
    // or the device would apply alpha a second time.
    if (c.premultipliedTexture)
      for (int32_t y = 0; y < 256; ++y) PremultiplyRow255(picture->ScanLine(y), 512);
    auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
    texture->SetPremultiplied(c.premultipliedTexture);
    out.Screen->Renderer()->SetBlendMode(c.mode);
    out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
    // The mode belongs to the renderer and not to the draw call, so it is put back before anything
    // else is drawn.
    out.Screen->Renderer()->SetBlendMode(k3DBlendNormal);
    out.Screen->PushRenderTarget(nullptr, 0, 0);
    ASSERT_TRUE(out.Screen->EndScene(false));
    TRef<TSysBitmap> drawn = ReadTarget(target.Get(), 512, 256);
    EXPECT_TRUE(SamePixels(
        drawn.Get(),
        [&](int32_t x, int32_t y) {
          const uint32_t s = PixelAt(picture.Get(), x, y);
          const double sa = Channel(s, 24) / 255.0, da = Channel(destination, 24) / 255.0;
          uint32_t r = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            const double v = c.blend(Channel(s, shift) / 255.0, sa, Channel(destination, shift) / 255.0, da, shift == 24);
            // Clamped before rounding, because a value a little above 1 could round to 256 and
            // carry into the next channel's bits.
            r |= uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)) << shift;
          }
          return r;
        },
        1));
  }
}

TEST(GlDevice, RenderTargetsReceiveThePartOfTheOutputUnderThem) {
  OffscreenOutput out(640, 480);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  auto pool = MakeRef<TRenderTargetManager>(false);
  pool->SetSize(100, 60);
  TRef<TRenderTargetTexture> target = TRef<TRenderTargetTexture>::Adopt(pool->Get(out.Screen.Get()));
  // The target stands for the output's rectangle from (200, 100) to (300, 160). Drawing keeps
  // using output coordinates, so output pixel (210, 110) lands on target pixel (10, 10).
  out.Screen->PushRenderTarget(target.Get(), 200, 100);
  out.Screen->Clear(0xFF0000FFu, false);
  // A green square in output pixels (210, 110) .. (230, 130).
  out.Screen->DrawQuad(TVec3{210, 110, 0}, TVec3{230, 110, 0}, TVec3{210, 130, 0}, TVec3{230, 130, 0}, 0xFF00FF00u,
                       0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u);
  // The target has to be released from drawing before it is used as a source below, since GL
  // leaves sampling a texture that is being rendered to undefined.
  out.Screen->PushRenderTarget(nullptr, 0, 0);
  // The target back on the output at another place.
  out.Screen->DrawRenderTarget(target.Get(), TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0},
                               TFloatRect{0, 0, 100, 60});
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> inTarget = ReadTarget(target.Get(), 100, 60);
  // The square from 210 to 230 and 110 to 130, less the target's origin, covers x 10 to 29 and y
  // 10 to 29; right and bottom edges are exclusive.
  EXPECT_TRUE(SamePixels(inTarget.Get(), [](int32_t x, int32_t y) {
    return x >= 10 && x < 30 && y >= 10 && y < 30 ? 0xFF00FF00u : 0xFF0000FFu;
  }, 0));
  TRef<TSysBitmap> drawn = out.ReadBack();
  // Unit axis vectors draw the target at its own size from the origin. Black outside 100 x 60 also
  // proves that the blue clear stayed inside the target while it was pushed.
  EXPECT_TRUE(SamePixels(drawn.Get(), [](int32_t x, int32_t y) {
    if (x >= 100 || y >= 60) return 0xFF000000u;
    return x >= 10 && x < 30 && y >= 10 && y < 30 ? 0xFF00FF00u : 0xFF0000FFu;
  }, 0));
}

TEST(GlDevice, ClearsStayInsideTheViewport) {
  OffscreenOutput out(200, 100);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  out.Screen->SetViewport(TRect{50, 20, 150, 80}, 0, 1);
  // Reaches beyond the viewport to the left and above. The green clear that follows covers the
  // whole viewport, so any red left in the result was written outside it.
  out.Screen->ClearRect(0xFFFF0000u, TRect{0, 0, 100, 50});
  out.Screen->Clear(0xFF00FF00u, false);
  out.Screen->SetViewport(TRect{0, 0, 200, 100}, 0, 1);
  // With the viewport back to the full output, a rectangle reaching to 300 is cut at the edges and
  // leaves the 10 x 10 corner from (190, 90).
  out.Screen->ClearRect(0xFF0000FFu, TRect{190, 90, 300, 300});
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = out.ReadBack();
  EXPECT_TRUE(SamePixels(drawn.Get(), [](int32_t x, int32_t y) {
    if (x >= 190 && y >= 90) return 0xFF0000FFu;
    if (x >= 50 && x < 150 && y >= 20 && y < 80) return 0xFF00FF00u;
    return 0xFF000000u;
  }, 0));
}

TEST(GlDevice, StretchRectsCopiesRectangleAfterRectangle) {
  OffscreenOutput out(256, 128);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TRef<TSysBitmap> picture = PatternBitmap(256, 128, 9, true);
  auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  auto pool = MakeRef<TRenderTargetManager>(false);
  pool->SetSize(64, 64);
  TRef<TRenderTargetTexture> target = TRef<TRenderTargetTexture>::Adopt(pool->Get(out.Screen.Get()));
  T3DSurface* back = nullptr;
  ASSERT_TRUE(out.Screen->Renderer()->GetBackBuffer(back));
  // Rectangles are paired by index: the second source at (100, 50) goes to (32, 32), so target
  // pixel (63, 63) must hold source pixel (131, 81).
  const TRect sources[] = {{0, 0, 32, 32}, {100, 50, 132, 82}};
  const TRect targets[] = {{0, 0, 32, 32}, {32, 32, 64, 64}};
  // Called while the scene is still open, so the quad drawn above has to be in the back buffer
  // before the copy reads it.
  ASSERT_TRUE(out.Screen->Renderer()->StretchRects(back, target->DeviceTexture()->GetSurface(0), sources, targets, 2));
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> copied = ReadTarget(target.Get(), 64, 64);
  // First and last pixel of each pair, which is where an offset or a wrongly inclusive edge would
  // show.
  for (auto [x, y, sx, sy] : {std::array{0, 0, 0, 0}, {31, 31, 31, 31}, {32, 32, 100, 50}, {63, 63, 131, 81}})
    EXPECT_EQ(PixelAt(copied.Get(), x, y), PixelAt(picture.Get(), sx, sy)) << x << "," << y;
}

TEST(GlDevice, LockedSurfacesKeepTheirPixelsForEveryKind) {
  OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0));
  struct Case {
    uint8_t kind;
    const char* format;
  };
  // The formats take four, one and three bytes a pixel, so the loops below count bytes and not
  // pixels.
  const Case cases[] = {{0, "A8R8G8B8"}, {2, "A8R8G8B8"}, {3, "A8"}, {4, "B5G6R5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TRef<T3DTexture> texture = TRef<T3DTexture>::Adopt(out.Screen->Renderer()->CreateTexture(c.kind, 64, 32, false));
    ASSERT_NE(texture.Get(), nullptr);
    T3DSurface* surface = texture->GetSurface(0);
    EXPECT_EQ(surface->GetPixelFormat()->Name(), c.format);
    TSysBitmap* whole = surface->Lock(TRect{0, 0, 64, 32}, false);
    ASSERT_NE(whole, nullptr);
    const int32_t bytes = whole->BytesPerPixel();
    std::vector<uint8_t> written;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t i = 0; i < 64 * bytes; ++i) {
        // The sum wraps at 256: row 10, byte 3 gives 310 + 21 = 331, stored as 75. Rows next to
        // each other differ by 31, so a row written to the wrong place is noticed.
        whole->ScanLine(y)[i] = uint8_t(y * 31 + i * 7);
        written.push_back(whole->ScanLine(y)[i]);
      }
    ASSERT_TRUE(surface->Unlock(whole));
    // Unlock takes the pointer by reference and clears it, so a bitmap that has been given back
    // cannot be used by mistake.
    EXPECT_EQ(whole, nullptr);
    // A part written again leaves the rest as it was.
    TSysBitmap* part = surface->Lock(TRect{10, 5, 20, 9}, false);
    ASSERT_NE(part, nullptr);
    // The locked part has its own coordinates: its row 0 is row 5 of the surface and its byte 0
    // belongs to column 10.
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t i = 0; i < 10 * bytes; ++i) part->ScanLine(y)[i] = 0xA5;
    ASSERT_TRUE(surface->Unlock(part));
    TSysBitmap* read = surface->Lock(TRect{0, 0, 64, 32}, true);
    ASSERT_NE(read, nullptr);
    int differences = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t i = 0; i < 64 * bytes; ++i) {
        // Columns are scaled to bytes: with four bytes a pixel, columns 10 to 19 are bytes 40 to
        // 79, with one byte they are bytes 10 to 19.
        const bool inPart = y >= 5 && y < 9 && i >= 10 * bytes && i < 20 * bytes;
        const uint8_t expected = inPart ? 0xA5 : written[size_t(y * 64 * bytes + i)];
        // Counted instead of checked byte by byte, so a broken format reports one number and not
        // thousands of failures.
        differences += read->ScanLine(y)[i] != expected;
      }
    EXPECT_EQ(differences, 0);
    surface->Unlock(read);
  }
}

TEST(GlDevice, VolumeBoxesKeepTheirSlices) {
  OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0));
  TRef<TVolumeTexture> volume = TRef<TVolumeTexture>::Adopt(out.Screen->Renderer()->CreateVolumeTexture(8, 4, 3));
  ASSERT_NE(volume.Get(), nullptr);
  TSysBitmap* box = volume->LockBox(0, T3DBox{0, 0, 8, 4, 0, 3});
  ASSERT_NE(box, nullptr);
  // The slices lie below one another in a single bitmap: three slices of four rows make 12 rows,
  // and slice z starts at row 4 * z.
  EXPECT_EQ(box->Size(), (TPoint{8, 12}));
  // Each pixel stores its own row and column, so a later read tells exactly where it came from.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 8; ++x) box->ScanLine32(y)[x] = 0xFF000000u | uint32_t(y << 8 | x);
  ASSERT_TRUE(volume->UnlockBox(0, box));
  TSysBitmap* slice = volume->LockBox(0, T3DBox{2, 1, 6, 3, 2, 3});
  ASSERT_NE(slice, nullptr);
  // The box starts at column 2, row 1 of slice 2. That slice begins at stacked row 8, so its first
  // pixel must be the one written at row 9, column 2; the next check is one row down and three
  // columns right, at row 10, column 5.
  EXPECT_EQ(slice->ScanLine32(0)[0], 0xFF000000u | uint32_t((8 + 1) << 8 | 2));
  EXPECT_EQ(slice->ScanLine32(1)[3], 0xFF000000u | uint32_t((8 + 2) << 8 | 5));
  volume->UnlockBox(0, slice);
  // Front and back are both 3, so the box has no depth and also starts past the last slice, which
  // is 2.
  EXPECT_EQ(volume->LockBox(0, T3DBox{0, 0, 8, 4, 3, 3}), nullptr);
}

TEST(GlDevice, MipLevelsAreBoxFilteredFromTheLevelAbove) {
  OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0));
  TRef<TSysBitmap> picture = PatternBitmap(64, 64, 13);
  auto texture = MakeRef<TBitmapTexture>(out.Screen.Get(), picture.Get());
  // Set before GetTexture creates the device texture, whose chain of sizes 64, 32, 16, 8, 4, 2 and
  // 1 makes the seven levels checked below.
  texture->SetMipMaps(true);
  T3DTexture* device = texture->GetTexture();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->GetLevelCount(), 7) << "anisotropic filtering gives full chains";
  // Each reference level is reduced from the rounded level before it, not from the full picture.
  // Rounding adds up from level to level, so only this order can match the device exactly at
  // tolerance 0.
  TRef<TSysBitmap> expected = picture;
  for (int32_t level = 0; level < 7; ++level) {
    const int32_t size = 64 >> level;
    if (level > 0) {
      TRef<TSysBitmap> next = NewBitmap(size, size);
      DownsampleBox2x2(expected.Get(), next.Get());
      expected = next;
    }
    TRef<TSysBitmap> drawn = NewBitmap(size, size);
    ASSERT_TRUE(device->GetSurface(level)->CopyToBitmap(drawn.Get()));
    EXPECT_TRUE(SamePixels(drawn.Get(), [&](int32_t x, int32_t y) { return PixelAt(expected.Get(), x, y); }, 0))
        << "level " << level;
  }
}

TEST(GlDevice, ErrorsMapToTheDeviceLayersCodes) {
  struct Case {
    uint32_t error;
    uint8_t code;
    uint8_t detail;
  };
  const Case cases[] = {{0, k3DErrorNone, 0},
                        {0x0500, k3DErrorInvalidCall, 0},  // invalid enum
                        {0x0502, k3DErrorInvalidCall, 0},  // invalid operation
                        {0x0506, k3DErrorInvalidCall, 0},  // invalid framebuffer operation
                        {0x0505, k3DErrorOutOfVideoMemory, 0},
                        {0x0507, k3DErrorOther, k3DDetailLost},  // context lost
                        {0x0503, k3DErrorOther, 0}};             // stack overflow: anything else
  for (const Case& c : cases) {
    // Starts at a value that no row expects, so a mapping that leaves the detail unwritten fails
    // even where 0 is expected.
    uint8_t detail = 9;
    EXPECT_EQ(MapD3DResult(c.error, detail), c.code) << std::hex << c.error;
    EXPECT_EQ(detail, c.detail) << std::hex << c.error;
  }
}

TEST(GlDevice, PresentWaitsForTheRestOfTheRefreshPeriod) {
  struct Case {
    int32_t rate;
    uint32_t now, last, wait;
  };
  // The rows fit the whole milliseconds of a period, less 3, less the time since the last present,
  // and at least 1. At 60 Hz that is 16 - 3 = 13, and 3 once 10 ms have passed; a rate of 0 counts
  // as 60. The time is an unsigned difference: in the last row 5 - 0xFFFFFFF0 wraps to 21, giving
  // 40 - 3 - 21 = 16, while a last present at 1010 looks very long ago and gives 1.
  const Case cases[] = {{60, 1000, 1000, 13},  {60, 1000, 990, 3},   {60, 1000, 900, 1},   {60, 1000, 1010, 1},
                        {0, 1000, 1000, 13},   {120, 1000, 1000, 5}, {1000, 1000, 1000, 1}, {25, 5, 0xFFFFFFF0u, 16}};
  for (const Case& c : cases)
    EXPECT_EQ(PresentWaitMs(c.rate, c.now, c.last), c.wait) << c.rate << " Hz, " << c.now << " after " << c.last;
}

TEST(GlDevice, ShaderLevelsFollowVendorAndVersion) {
  struct Case {
    uint32_t vendor, version;
    int32_t level;
  };
  // The same version counts for less on one vendor: 2.0 gives level 1 on Intel and level 2 on
  // Nvidia. Without a shader version the level is 0 whoever the vendor is.
  const Case cases[] = {{kVendorIntel, D3DPSVersion(3, 0), 2}, {kVendorIntel, D3DPSVersion(2, 0), 1},
                        {kVendorIntel, 0, 0},                  {kVendorNvidia, D3DPSVersion(2, 0), 2},
                        {0, D3DPSVersion(1, 4), 0},            {kVendorAmd, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ShaderLevelFor(c.vendor, c.version), c.level) << c.vendor << "/" << c.version;
}

TEST(GlDevice, EngineAnswersCapabilitiesByNameIgnoringCase) {
  // Has to run first: the engine asked for on the next line comes from these services.
  InstallRenderServices();
  T3DEngine* engine = GetEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetCapsValue("Vendor", 0), engine->GetCapsValue("vendor", 0));
  EXPECT_EQ(uint32_t(engine->GetCapsValue("PixelShaderVersion", 0)), D3DPSVersion(3, 0));
  EXPECT_GE(engine->GetCapsValue("MAXTEXWIDTH", 0), 2048);
  EXPECT_EQ(engine->GetCapsValue("maxtexheight", 0), engine->GetCapsValue("maxtexwidth", 0));
  // An unknown name and an unknown adapter both answer 0, so a caller cannot tell them from a
  // capability whose value is 0.
  EXPECT_EQ(engine->GetCapsValue("colour depth", 0), 0);
  EXPECT_EQ(engine->GetCapsValue("vendor", 99), 0);
  std::u16string text;
  engine->GetCapsText("VENDOR", 0, text);
  EXPECT_FALSE(text.empty());
  // The string still holds the vendor's text here, so an unknown name has to clear it and not
  // merely leave it alone.
  engine->GetCapsText("raster", 0, text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(engine->GetShaderLevel(0), 2);
  // A rectangle that lies on no display falls back to the first adapter instead of giving an
  // invalid index.
  EXPECT_EQ(engine->FindAdapter(TRect{-90000, -90000, -80000, -80000}), 0);
  EXPECT_TRUE(engine->CanRender());
}

TEST(GlDevice, ANewSizeMakesANewBackBufferAndKeepsTheResources) {
  OffscreenOutput out(320, 200);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TRef<TSysBitmap> picture = PatternBitmap(32, 32, 17, true);
  auto texture = MakeRef<TBitmapTexture>(out.Screen.Get(), picture.Get());
  T3DTexture* before = texture->GetTexture();
  ASSERT_NE(before, nullptr);
  // The scene is closed before the bounds change, so the old back buffer is no longer being drawn
  // to when it is replaced.
  out.Screen->EndScene(false);
  out.Device->SetBounds(TRect{0, 0, 640, 360}, TPoint{0, 0}, false);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  EXPECT_EQ(texture->DeviceTexture(), before) << "a windowed device keeps its store";
  texture->PointFilter = true;
  // Placed at 640 - 32 = 608 and 360 - 32 = 328, so the picture's last texel falls on pixel (639,
  // 359), which lies outside the old 320 x 200 buffer.
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 608, 328, 0xFFFFFFFFu);
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = out.ReadBack();
  EXPECT_EQ(drawn->Size(), (TPoint{640, 360}));
  EXPECT_EQ(PixelAt(drawn.Get(), 639, 359), PixelAt(picture.Get(), 31, 31));
}

TEST(GlDevice, WorkerThreadsUploadThroughTheirOwnContexts) {
  OffscreenOutput out(256, 256);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TRef<TSysBitmap> picture = PatternBitmap(256, 256, 19, true);
  auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
  // The loader thread uploads while the drawing thread goes on drawing.
  std::thread loader([&] { texture->GetTexture(); });
  for (int i = 0; i < 20; ++i)
    out.Screen->DrawQuad(TVec3{0, 0, 0}, TVec3{10, 0, 0}, TVec3{0, 10, 0}, TVec3{10, 10, 0}, 0xFF123456u, 0xFF123456u,
                         0xFF123456u, 0xFF123456u);
  // The texture must not be drawn before this: the join makes sure that the upload has finished
  // and that no other thread is still using the object.
  loader.join();
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  ASSERT_TRUE(out.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = out.ReadBack();
  // The picture covers the whole output, so the small quads in the corner must have left no trace
  // either.
  EXPECT_TRUE(SamePixels(drawn.Get(), [&](int32_t x, int32_t y) { return PixelAt(picture.Get(), x, y); }, 0));
}

TEST(GlDevice, ALostStoreHandsEveryResourceBackToItsOwner) {
  OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0));
  int lost = 0;
  out.Screen->OnRendererLost = [&lost](TObject*) { ++lost; };
  TRef<TSysBitmap> picture = PatternBitmap(32, 32, 1);
  auto texture = MakeRef<TBitmapTexture>(out.Screen.Get(), picture.Get());
  ASSERT_NE(texture->GetTexture(), nullptr);
  TDevStore* store = out.Device->FindAttached<TDevStore>();
  ASSERT_NE(store, nullptr);
  // Detaching comes first, so that the device no longer holds the store when it is freed; the free
  // is what sets off the loss checked below.
  ASSERT_TRUE(out.Device->Detach(store));
  store->Free();
  // One notification for the whole store, however many resources it held. Afterwards the screen,
  // the texture and the batch must each have let go of their device objects, as any pointer they
  // kept would refer to freed memory.
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(out.Screen->Renderer(), nullptr);
  EXPECT_EQ(texture->DeviceTexture(), nullptr);
  EXPECT_EQ(out.Screen->Batch()->VertexList(), nullptr);
  // The next scene makes everything again.
  ASSERT_TRUE(out.Begin(0xFF000000u));
  texture->PointFilter = true;
  out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  ASSERT_TRUE(out.Screen->EndScene(false));
  // The reference blends alpha like a colour and may give less than 255, while the back buffer
  // reads as opaque, so alpha is forced to 255 before the whole pixels are compared.
  EXPECT_EQ(PixelAt(out.ReadBack().Get(), 5, 5), BlendOverReference(PixelAt(picture.Get(), 5, 5), 0xFF000000u) | 0xFF000000u);
}

TEST(GlDevice, FencedReadBackGivesTheSynchronousCapturesPixelsFrameByFrame) {
  // An odd width: rows of three-byte pixels have no natural alignment.
  const int32_t w = 333, h = 201;
  OffscreenOutput out(w, h);
  T3DSurface* back = nullptr;
  ASSERT_TRUE(out.Screen->Renderer()->GetBackBuffer(back));
  TSurfaceReadBack reader;
  std::vector<TRef<TSysBitmap>> references;
  for (uint32_t frame = 0; frame < 2; ++frame) {
    // The frames differ in background, pattern and horizontal position, so collecting them in the
    // wrong order, or the same one twice, cannot pass.
    ASSERT_TRUE(out.Begin(0xFF000000u | (frame * 0x404040u)));
    TRef<TSysBitmap> picture = PatternBitmap(w - 40, h - 30, 20 + frame);
    auto texture = test::PointTexture(out.Screen.Get(), picture.Get());
    out.DrawTexture(texture.Get(), OffscreenOutput::PictureRect(texture.Get()), 10.0f + frame, 7, 0xFFFFFFFFu);
    ASSERT_TRUE(out.Screen->EndScene(false));
    references.push_back(TRef<TSysBitmap>::Adopt(CreateSysBitmap(w, h, FormatR8G8B8)));
    // The synchronous copy is taken from the same finished frame just before it is queued, which
    // makes it the reference for that frame.
    ASSERT_TRUE(back->CopyToBitmap(references.back().Get()));
    ASSERT_TRUE(reader.Queue(back)) << frame;  // frame 1 renders while frame 0 is read
  }
  // The reader holds two frames at most. A third is refused and leaves the two waiting ones
  // untouched, as the collects below show.
  EXPECT_FALSE(reader.Queue(back)) << "both buffers wait to be collected";
  EXPECT_EQ(reader.PendingSize().X, w);

  // A row of 333 pixels takes 999 bytes; the pitch of 1004 leaves five bytes behind it that must
  // keep the fill value.
  const int32_t pitch = w * 3 + 5;
  std::vector<uint8_t> slot(size_t(pitch) * h, 0xAB);
  // One byte less than a row needs. The refusal must not use up the frame, since the loop below
  // still expects frame 0 first.
  EXPECT_FALSE(reader.Collect(slot.data(), w * 3 - 1)) << "a short pitch";
  for (size_t frame = 0; frame < references.size(); ++frame) {
    // Filled again for every frame, so rows left over from the frame before cannot pass for new
    // ones.
    std::fill(slot.begin(), slot.end(), 0xAB);
    ASSERT_TRUE(reader.Collect(slot.data(), pitch)) << frame;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = slot.data() + size_t(y) * pitch;
      ASSERT_EQ(std::memcmp(row, references[frame]->ScanLine(y), size_t(w) * 3), 0) << "frame " << frame << " row " << y;
      ASSERT_EQ(row[w * 3], 0xAB) << "wrote beyond the row";
    }
  }
  EXPECT_EQ(reader.Pending(), 0);
  // With nothing queued, collecting fails instead of handing out the last frame again.
  EXPECT_FALSE(reader.Collect(slot.data(), pitch));
}

TEST(GlDevice, RenderersWithoutAStoreRefuseToDraw) {
  InstallRenderServices();
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{0, 0, 16, 16}, TPoint{0, 0}, false);
  TRendererParams params;
  TRef<T3DRenderer> renderer = TRef<T3DRenderer>::Adopt(GetEngine()->CreateRenderer(device.Get(), params));
  ASSERT_NE(renderer.Get(), nullptr);
  // The store is attached to the device and not owned by the renderer, which is why it can be
  // taken away while the renderer stays.
  TDevStore* store = device->FindAttached<TDevStore>();
  ASSERT_TRUE(device->Detach(store));
  store->Free();  // nobody listens to OnFree: the renderer stays, without a device
  // Each call has to notice the missing store by itself: the scene is refused with the detail set
  // to lost, and a texture request gives null.
  EXPECT_FALSE(renderer->BeginScene());
  EXPECT_EQ(renderer->ErrorDetail, k3DDetailLost);
  EXPECT_EQ(renderer->CreateTexture(0, 8, 8, false), nullptr);
}

}  // namespace
}  // namespace slm
