#include "render/drawer/DrawManager3D2.h"

#include <gtest/gtest.h>

#include "foundation/core/kxExceptions.h"
#include "render/RenderTestSupport.h"

namespace slm {
namespace {

using test::OffscreenOutput;

TEST(DrawerTextures, CacheKeysNameOnlyTheSettingsThatChangeTheTexture) {
  TImageDrawParams params;
  EXPECT_EQ(MultiTextureKey(params), u"MultiTexID: 0:1:1:False:False");
  params.MipLevel = 1;
  EXPECT_EQ(MultiTextureKey(params), u"MultiTexID: 1:1:1:False:False");
  params.TileColumns = 3;
  params.TileRows = 12;
  params.Premultiplied = 1;
  params.Tiled = 2;
  // Per-draw settings stay out of the key.
  params.Opacity = 40;
  params.Tinted = 1;
  params.GradeMode = 1;
  params.SourceRect = TFloatRect{1, 2, 3, 4};
  EXPECT_EQ(MultiTextureKey(params), u"MultiTexID: 1:3:12:True:True");
}

TEST(VideoTextures, PlanesArePaddedAndTheLayoutFollowsTheHardware) {
  struct Case {
    int32_t Size, Padded;
  };
  const Case cases[] = {{100, 108}, {60, 64}, {1920, 1928}, {1080, 1088}, {1, 1}, {7, 8}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(PaddedPlaneSize(c.Size), c.Padded) << c.Size;

  struct LayoutCase {
    int32_t ShaderLevel;
    bool SupportsL8, Rgba;
    TYUVLayout Layout;
  };
  const LayoutCase layouts[] = {
      {2, true, false, TYUVLayout::Yuv},  {2, true, true, TYUVLayout::Rgba},  {0, true, false, TYUVLayout::Gray},
      {2, false, false, TYUVLayout::Gray}, {0, false, true, TYUVLayout::Rgba},
  };
  for (const LayoutCase& c : layouts)
    EXPECT_EQ(ChooseYUVLayout(c.ShaderLevel, c.SupportsL8, c.Rgba), c.Layout)
        << c.ShaderLevel << " " << c.SupportsL8 << " " << c.Rgba;
}

TEST(VideoTextures, PaddingRepeatsTheLastValidColumnAndRow) {
  OffscreenOutput output(64, 64);
  auto image = MakeRef<T3DYUV>(output.Screen.Get(), 5, 4, TYUVLayout::Yuv);
  // An 8 x 7 luminance plane of which 5 x 4 are the frame; the chroma plane 4 x 4 of which 2 x 2.
  struct Case {
    int32_t Plane, Width, Height, ValidWidth, ValidHeight;
  };
  const Case cases[] = {{0, 8, 7, 5, 4}, {1, 4, 4, 2, 2}, {2, 4, 4, 2, 2}};
  for (const Case& c : cases) {
    TRef<TSysBitmap> plane = TRef<TSysBitmap>::Adopt(CreateSysBitmap(c.Width, c.Height, FormatY8));
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) plane->ScanLine(y)[x] = static_cast<uint8_t>(y < c.ValidHeight && x < c.ValidWidth ? 10 * y + x : 255);
    image->ExtendPlaneEdges(c.Plane, plane.Get());
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) {
        const int32_t sy = std::min(y, c.ValidHeight - 1), sx = std::min(x, c.ValidWidth - 1);
        EXPECT_EQ(plane->ScanLine(y)[x], 10 * sy + sx) << "plane " << c.Plane << " at " << x << "," << y;
      }
  }
  // Gray and RGBA planes stay as written; there is no plane 5.
  TRef<TSysBitmap> gray = TRef<TSysBitmap>::Adopt(CreateSysBitmap(8, 7, FormatY8));
  gray->ScanLine(6)[7] = 77;
  image->ExtendPlaneEdges(3, gray.Get());
  EXPECT_EQ(gray->ScanLine(6)[7], 77);
  EXPECT_THROW(image->ExtendPlaneEdges(5, gray.Get()), Exception);
}

TEST(VideoTextures, PlanesLockAtTheirPaddedSizeAndLocksAreCounted) {
  OffscreenOutput output(64, 64);
  ASSERT_TRUE(output.Screen->IsReady());
  auto image = MakeRef<T3DYUV>(output.Screen.Get(), 100, 60, TYUVLayout::Yuv);
  EXPECT_EQ(image->PaddedWidth, 108);
  EXPECT_EQ(image->PaddedHeight, 64);
  EXPECT_FALSE(image->GrayMode());
  EXPECT_FALSE(image->RGBAMode());
  ASSERT_NE(image->YTexture->DeviceTexture(), nullptr);  // made at once
  EXPECT_EQ(image->UTexture->Size(), (TPoint{50, 30}));

  struct Case {
    int32_t Plane, Width, Height;
  };
  const Case cases[] = {{0, 108, 64}, {1, 54, 32}, {2, 54, 32}};
  for (const Case& c : cases) {
    TSysBitmap* plane = image->LockPlane(c.Plane);
    ASSERT_NE(plane, nullptr) << c.Plane;
    EXPECT_EQ(plane->Size(), (TPoint{c.Width, c.Height})) << c.Plane;
    EXPECT_EQ(image->LockCount, 1);
    EXPECT_TRUE(image->UnlockPlane(c.Plane, plane)) << c.Plane;
    EXPECT_EQ(image->LockCount, 0);
  }
  // Planes of another layout are not there; a plane number out of range and an unlock without a
  // lock are faults of the caller.
  EXPECT_EQ(image->LockPlane(3), nullptr);
  EXPECT_EQ(image->LockPlane(4), nullptr);
  EXPECT_EQ(image->LockCount, 0);
  EXPECT_THROW(image->LockPlane(5), Exception);
  EXPECT_THROW(image->UnlockPlane(0, nullptr), Exception);

  auto gray = MakeRef<T3DYUV>(output.Screen.Get(), 100, 60, TYUVLayout::Gray);
  EXPECT_TRUE(gray->GrayMode());
  EXPECT_EQ(gray->GrayTexture->Kind, 4);
  EXPECT_EQ(gray->LockPlane(0), nullptr);
  TSysBitmap* plane = gray->LockPlane(3);
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(gray->UnlockPlane(3, plane));
  auto rgba = MakeRef<T3DYUV>(output.Screen.Get(), 100, 60, TYUVLayout::Rgba);
  EXPECT_TRUE(rgba->RGBAMode());
  EXPECT_EQ(rgba->RgbaTexture->Kind, 0);
}

TEST(VideoTextures, ALostPlaneEndsItsLockAndAsksForTheFrameAgain) {
  OffscreenOutput output(64, 64);
  auto image = MakeRef<T3DYUV>(output.Screen.Get(), 16, 16, TYUVLayout::Yuv);
  image->SetContentLost(false);
  TSysBitmap* plane = image->LockPlane(0);
  ASSERT_NE(plane, nullptr);
  image->YTexture->Release();  // the device goes while the writer holds the plane
  EXPECT_TRUE(image->ContentLost());
  EXPECT_FALSE(image->UnlockPlane(0, plane));
  EXPECT_EQ(image->LockCount, 0);
  // No writer left: releasing the textures does not wait, and the next lock makes the plane again.
  TSysBitmap* again = image->LockPlane(0);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(image->UnlockPlane(0, again));
  image->Commit();
  image->ReleaseTextures();
  EXPECT_EQ(image->YTexture.Get(), nullptr);
}

}  // namespace
}  // namespace slm
