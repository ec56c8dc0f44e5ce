#include "render/drawer/DrawManager3D2.h"

#include <gtest/gtest.h>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "render/RenderTestSupport.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/effects/SlmEffProps.h"
#include "render/targets/ColorGradeGenerator.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/textures/Dev3DExt2.h"
#include "render/transitions/Dev3DEffects2.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {
namespace {

using test::OffscreenDrawer;
using test::TCallbackItem;
using test::OffscreenOutput;
using test::PixelAt;

int32_t ChannelOf(uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); }

int32_t StoresOf(TImage* image) {
  int32_t n = 0;
  TList* tags = image->Store()->GetTags();
  for (int32_t i = 0; i < tags->Count(); ++i) n += dynamic_cast<TTextureStore2*>(tags->GetItem(i)) != nullptr;
  return n;
}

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


// Every image of a picture shares one store in the picture's tag list; releasing an image frees the
// textures from that list (where they were put), and the next draw makes them again.
TEST(DrawerTextures, PicturesKeepTheirTexturesPerKeyUntilReleased) {
  OffscreenDrawer out(128, 128);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<TSysBitmap> bitmap = test::PatternBitmap(100, 80, 3, true);
  TRef<TImage> image = test::PictureOf(bitmap.Get());
  TRef<TImage> clone = TRef<TImage>::Adopt(image->Clone());
  TImageDrawParams params;
  auto first = TRef<TMultiTexture6>::Adopt(out.Drawer->GetMultiTexture(image.Get(), params));
  auto again = TRef<TMultiTexture6>::Adopt(out.Drawer->GetMultiTexture(clone.Get(), params));
  EXPECT_EQ(first.Get(), again.Get());
  params.MipLevel = 1;
  auto half = TRef<TMultiTexture6>::Adopt(out.Drawer->GetMultiTexture(image.Get(), params));
  EXPECT_NE(half.Get(), first.Get());
  EXPECT_EQ(half->Source->Size(), (TPoint{50, 40}));
  ASSERT_EQ(StoresOf(image.Get()), 1);
  int32_t index = 0;
  image->Store()->GetTags()->FindClass<TTextureStore2>(index);
  auto* store = static_cast<TTextureStore2*>(image->Store()->GetTags()->GetItem(index));
  ASSERT_EQ(store->Items.size(), 2u);
  EXPECT_EQ(store->Items[0]->Key, u"MultiTexID: 0:1:1:False:False");
  EXPECT_EQ(store->Items[1]->Key, u"MultiTexID: 1:1:1:False:False");

  // PrepareImage fills every tile now.
  params.MipLevel = 0;
  out.Drawer->PrepareImage(image.Get(), params);
  for (TTextureTile* t : first->Tiles) {
    EXPECT_NE(t->DeviceTexture(), nullptr);
    EXPECT_FALSE(t->Pending);
  }
  out.Drawer->ReleaseImage(clone.Get());
  EXPECT_EQ(StoresOf(image.Get()), 0);
  // Drawing again makes them anew and shows the picture.
  TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
    TImageDrawParams p;
    p.Smoothing = 0;
    d->DrawImage(image.Get(), TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  });
  EXPECT_EQ(StoresOf(image.Get()), 1);
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) {
    return x < 100 && y < 80 ? PixelAt(bitmap.Get(), x, y) : 0xFF000000u;
  }, 0));
}

// Pictures placed, faded, tinted, cut to a source rectangle and graded through an identity table.
TEST(Drawer, DrawsPicturesWithTheirSettings) {
  OffscreenDrawer out(256, 160);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<TSysBitmap> bitmap = test::PatternBitmap(120, 90, 7, true);
  TRef<TImage> image = test::PictureOf(bitmap.Get());
  auto identity = MakeRef<TCustomColorGradeTexture>(out.Drawer->Screen(), kColorGradeCube);
  struct Case {
    const char* Name;
    std::function<void(TImageDrawParams&)> Set;
    std::function<uint32_t(uint32_t)> Expected;
    int Tolerance;
  };
  const Case cases[] = {
      {"plain", [](TImageDrawParams&) {}, [](uint32_t c) { return c; }, 0},
      {"half opacity", [](TImageDrawParams& p) { p.Opacity = 50; },
       [](uint32_t c) {
         uint32_t r = 0xFF000000u;
         for (int s = 0; s < 24; s += 8) r |= uint32_t(ChannelOf(c, s) * 128 / 255) << s;
         return r;
       },
       1},
      {"tinted", [](TImageDrawParams& p) { p.Tinted = 1; p.TintColor = TRgbColor{0, 255, 255}; },
       [](uint32_t c) { return c & 0xFFFFFF00u; }, 1},
      {"identity grade", [&](TImageDrawParams& p) { p.GradeMode = 1; p.GradeTable1 = p.GradeTable2 = identity.Get(); },
       [](uint32_t c) { return c; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
      TImageDrawParams p;
      p.Smoothing = 0;
      c.Set(p);
      d->DrawImage(image.Get(), TVec3{30, 20, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
    EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) {
      if (x < 30 || y < 20 || x >= 150 || y >= 110) return 0xFF000000u;
      return c.Expected(PixelAt(bitmap.Get(), x - 30, y - 20));
    }, c.Tolerance));
  }
  // A source rectangle, placed by its origin, shown at twice the size.
  TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
    TImageDrawParams p;
    p.Smoothing = 0;
    p.SourceRect = TFloatRect{10, 10, 40, 30};
    d->DrawImage(image.Get(), TVec3{0, 0, 0}, TFloatPoint{10, 10}, TVec3{2, 0, 0}, TVec3{0, 2, 0}, p);
  });
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) {
    if (x >= 60 || y >= 40) return 0xFF000000u;
    return PixelAt(bitmap.Get(), 10 + x / 2, 10 + y / 2);
  }, 0));
}

// With the default settings (smoothing, mip-mapped tiles) a picture drawn pixel for pixel comes back
// unchanged; shrunk to a quarter it shows about the mean of each 4 x 4 block (a sample of single
// pixels would be off by about 60 levels on this noise).
TEST(Drawer, DefaultSmoothingKeepsAPictureSharpAndMipMapsWhatItShrinks) {
  constexpr int32_t w = 1920, h = 1080;
  OffscreenDrawer out(w, h);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<TSysBitmap> bitmap = test::PatternBitmap(w, h, 11, true);
  TRef<TImage> image = test::PictureOf(bitmap.Get());
  auto draw = [&](float scale) {
    return out.Render([&](TDeviceDrawer* d) {
      d->DrawImage(image.Get(), TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{scale, 0, 0}, TVec3{0, scale, 0},
                   TImageDrawParams{});
    });
  };
  TRef<TSysBitmap> same = draw(1);
  EXPECT_TRUE(test::SamePixels(same.Get(), [&](int32_t x, int32_t y) { return PixelAt(bitmap.Get(), x, y); }, 0));

  TRef<TSysBitmap> quarter = draw(0.25f);
  double error = 0;
  int32_t count = 0;
  // The tiles' mip levels start a pixel before the blocks; the outermost pixels mix in the edge.
  for (int32_t y = 1; y < h / 4 - 1; ++y)
    for (int32_t x = 1; x < w / 4 - 1; ++x)
      for (int shift = 0; shift < 24; shift += 8, ++count) {
        int32_t sum = 0;
        for (int32_t j = 0; j < 4; ++j)
          for (int32_t i = 0; i < 4; ++i) sum += ChannelOf(PixelAt(bitmap.Get(), 4 * x + i, 4 * y + j), shift);
        error += std::abs(ChannelOf(PixelAt(quarter.Get(), x, y), shift) - sum / 16.0);
      }
  EXPECT_LT(error / count, 16);
}

TEST(Drawer, BoxesFillTheirCornersByKind) {
  OffscreenDrawer out(64, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  const uint32_t a = 0xFFFF0000u, b = 0xFF0000FFu, m = AverageColor32(a, b);
  struct Case {
    uint8_t Kind;
    uint32_t TopLeft, TopRight, BottomLeft, BottomRight;
  };
  const Case cases[] = {{0, a, m, m, b}, {1, m, a, b, m}, {2, b, m, m, a}, {3, m, b, a, m}, {4, b, b, a, a},
                        {5, a, a, b, b}, {6, a, b, a, b}, {7, b, a, b, a}, {8, a, a, a, a}};
  for (const Case& c : cases) {
    TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
      TBoxDrawParams p;
      p.FillKind = c.Kind;
      p.Color1 = a;
      p.Color2 = b;
      p.Width = 40;
      p.Height = 40;
      d->DrawBox(TVec3{10, 10, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
    const uint32_t corners[4] = {PixelAt(drawn.Get(), 10, 10), PixelAt(drawn.Get(), 49, 10),
                                 PixelAt(drawn.Get(), 10, 49), PixelAt(drawn.Get(), 49, 49)};
    const uint32_t wanted[4] = {c.TopLeft, c.TopRight, c.BottomLeft, c.BottomRight};
    for (int i = 0; i < 4; ++i)
      EXPECT_LE(test::ChannelDistance(corners[i], wanted[i]), 12) << "kind " << int(c.Kind) << " corner " << i;
  }
  // Opacity 50 gives an opaque colour alpha 127; 0 draws nothing; a kind above 8 is refused.
  TRef<TSysBitmap> half = out.Render([&](TDeviceDrawer* d) {
    TBoxDrawParams p;
    p.Color1 = 0xFFFFFFFFu;
    p.Width = p.Height = 20;
    p.Opacity = 50;
    d->DrawBox(TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    p.Opacity = 0;
    d->DrawBox(TVec3{30, 30, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  });
  EXPECT_NEAR(ChannelOf(PixelAt(half.Get(), 5, 5), 16), 127, 1);
  EXPECT_EQ(PixelAt(half.Get(), 35, 35), 0xFF000000u);
  TRef<TSysBitmap> refused = out.Render([&](TDeviceDrawer* d) {
    TBoxDrawParams p;
    p.FillKind = 9;
    EXPECT_THROW(d->DrawBox(TVec3{}, TFloatPoint{}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p), Exception);
  });
}

TEST(Drawer, BordersAreFourBarsInsideTheSize) {
  OffscreenDrawer out(64, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  TAffineFrame3D placement;
  InitAffineFrame3D(placement, TVec3{10, 10, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, TVec3{0, 0, 1});
  TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
    d->DrawBorder(placement, TFloatPoint{0, 0}, TFloatPoint{3, 2}, TFloatPoint{40, 30}, 0xFF00FF00u, 100, false);
    // A zero width draws nothing.
    d->DrawBorder(placement, TFloatPoint{0, 0}, TFloatPoint{0, 2}, TFloatPoint{50, 50}, 0xFFFF0000u, 100, false);
  });
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [](int32_t x, int32_t y) {
    const bool inside = x >= 10 && x < 50 && y >= 10 && y < 40;
    const bool frame = x < 13 || x >= 47 || y < 12 || y >= 38;
    return inside && frame ? 0xFF00FF00u : 0xFF000000u;
  }, 0));
}

TEST(Drawer, BlurPlansFollowTheRadius) {
  struct Case {
    float F;
    int32_t Rounds;
    float Weight;
  };
  const Case cases[] = {{0.00000001f, 0, 0}, {1, 0, 0}, {4, 0, 0.5f}, {7, 0, 1}, {14, 1, 1}, {21, 2, 0.5849625f}};
  for (const Case& c : cases) {
    int32_t rounds;
    float weight;
    T3DDrawer::BlurPlan(c.F, rounds, weight);
    EXPECT_EQ(rounds, c.Rounds) << c.F;
    EXPECT_NEAR(weight, c.Weight, 1e-5) << c.F;
  }
}

// A blurred item spreads its edge over both sides and keeps its colour far inside; a slightly
// blurred one comes back close to sharp; a sharpened one overshoots at its edge.
TEST(Drawer, BlursAndSharpensItems) {
  OffscreenDrawer out(256, 128);
  ASSERT_TRUE(out.Drawer->IsReady());
  auto square = [](TDeviceDrawer* d) {
    TBoxDrawParams p;
    p.Color1 = 0xFFFFFFFFu;
    p.Width = 128;
    p.Height = 128;
    d->DrawBox(TVec3{64, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  };
  TRef<TSysBitmap> sharp = out.Render(test::Item(square).Get(), 0xFF404040u);
  TRef<TSysBitmap> blurred = out.Render(test::Item(square, 20000).Get(), 0xFF404040u);
  // Left of the edge brightened, right of it darkened, the middle unchanged.
  EXPECT_EQ(PixelAt(sharp.Get(), 60, 64), 0xFF404040u);
  EXPECT_GT(ChannelOf(PixelAt(blurred.Get(), 60, 64), 8), 0x48);
  EXPECT_LT(ChannelOf(PixelAt(blurred.Get(), 67, 64), 8), 0xF0);
  EXPECT_GE(ChannelOf(PixelAt(blurred.Get(), 128, 64), 8), 0xFC);
  EXPECT_LE(ChannelOf(PixelAt(blurred.Get(), 10, 64), 8), 0x42);
  // Sharpening by 200 % (GetBlur -20000) brightens the grey square along its inner edge.
  auto grey = [](TDeviceDrawer* d) {
    TBoxDrawParams p;
    p.Color1 = 0xFF808080u;
    p.Width = 128;
    p.Height = 128;
    d->DrawBox(TVec3{64, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  };
  TRef<TSysBitmap> sharpened = out.Render(test::Item(grey, -20000).Get(), 0xFF404040u);
  EXPECT_GT(ChannelOf(PixelAt(sharpened.Get(), 64, 64), 8), 0x90);
  EXPECT_EQ(PixelAt(sharpened.Get(), 128, 64), 0xFF808080u);
  EXPECT_EQ(PixelAt(sharpened.Get(), 10, 64), 0xFF404040u);
}

// Where the mask is white the content shows, where black it is hidden; the opacity scales it.
TEST(Drawer, MasksShowTheContentWhereTheMaskIsBright) {
  OffscreenDrawer out(128, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  auto box = [](uint32_t colour, float x, float w) {
    return test::Item([=](TDeviceDrawer* d) {
      TBoxDrawParams p;
      p.Color1 = colour;
      p.Width = w;
      p.Height = 64;
      d->DrawBox(TVec3{x, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
  };
  TRef<TCallbackItem> mask = box(0xFFFFFFFFu, 0, 64);
  TRef<TCallbackItem> content = box(0xFFFF0000u, 0, 128);
  struct Case {
    double Opacity;
    uint32_t Left, Right;
  };
  const Case cases[] = {{100, 0xFFFF0000u, 0xFF0000FFu}, {50, 0xFF80007Fu, 0xFF0000FFu}};
  for (const Case& c : cases) {
    TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) { d->DrawMasked(mask.Get(), content.Get(), nullptr, c.Opacity); },
                                        0xFF0000FFu);
    EXPECT_LE(test::ChannelDistance(PixelAt(drawn.Get(), 20, 30), c.Left), 1) << c.Opacity;
    EXPECT_EQ(PixelAt(drawn.Get(), 100, 30), c.Right) << c.Opacity;
  }
}

TEST(Drawer, FramesAreCentredAndCapturesReadOnlyOffScreen) {
  OffscreenDrawer out(200, 100);
  ASSERT_TRUE(out.Drawer->IsReady());
  out.Drawer->SetFrameSize(TPoint{101, 50});
  EXPECT_EQ(out.Drawer->FrameRect, (TRect{50, 25, 151, 75}));
  TRef<TSysBitmap> untouched = test::NewBitmap(200, 100);
  untouched->FillRect(TRect{0, 0, 200, 100}, 0x12345678u);
  out.Drawer->Offscreen = 0;
  EXPECT_TRUE(out.Drawer->CaptureToBitmap(untouched.Get()));
  EXPECT_EQ(PixelAt(untouched.Get(), 3, 3), 0x12345678u);
  out.Drawer->Offscreen = 1;
  TRef<TSysBitmap> drawn = out.Render([](TDeviceDrawer* d) { d->FillRect(TFloatPoint{0, 0}, TFloatPoint{10, 10}, 0xFF00FF00u); });
  EXPECT_EQ(PixelAt(drawn.Get(), 5, 5), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(drawn.Get(), 15, 5), 0xFF000000u);
}

// The reference: studio-range BT.601 in floating point, rounded.
uint32_t Bt601(double y, double u, double v) {
  const double c = 1.164383 * (y - 16), d = u - 128.0, e = v - 128.0;
  auto clamp = [](double x) { return uint32_t(std::clamp(std::lround(x), 0L, 255L)); };
  return 0xFF000000u | clamp(c + 1.596027 * e) << 16 | clamp(c - 0.391762 * d - 0.812968 * e) << 8 |
         clamp(c + 2.017232 * d);
}

// A frame written into the planes of a video image and drawn through the video cube converts like
// BT.601; deinterlacing keeps one field and fills the lines between with the mean of its neighbours.
TEST(Drawer, VideoFramesConvertLikeBt601) {
  OffscreenDrawer out(96, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  constexpr int32_t w = 64, h = 48;
  auto image = TRef<T3DYUV>::Adopt(static_cast<T3DYUV*>(out.Drawer->CreateYUVImage(w, h, false)));
  ASSERT_TRUE(image->YTexture);
  EXPECT_EQ(out.Drawer->YuvImages().size(), 1u);
  auto lumaAt = [](int32_t x, int32_t y) { return 40 + (x * 3 + y * 2) % 170; };
  auto uAt = [](int32_t x, int32_t y) { return 100 + (x * 5 + y) % 56; };
  auto vAt = [](int32_t x, int32_t y) { return 104 + (x + y * 7) % 48; };
  {
    TImageLock lock(image.Get());
    TSysBitmap* planes[3] = {image->LockPlane(0), image->LockPlane(1), image->LockPlane(2)};
    for (int32_t p = 0; p < 3; ++p) {
      ASSERT_NE(planes[p], nullptr);
      const int32_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
      for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x)
          planes[p]->ScanLine(y)[x] = uint8_t(p == 0 ? lumaAt(x, y) : p == 1 ? uAt(x, y) : vAt(x, y));
      ASSERT_TRUE(image->UnlockPlane(p, planes[p]));
    }
    image->Commit();
  }
  auto cube = MakeRef<TCustomColorGradeTexture>(out.Drawer->Screen(), kColorGradeCube);
  TSysBitmap* video = CreateDirectSysBitmap(32, 1024, FormatA8R8G8B8);
  FillVideoLutRGBA(video, 6, false);
  cube->SetSource(video, true);
  for (uint8_t mode : {0, 1, 2}) {
    TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
      TVideoDrawParams p;
      p.SourceRect = TFloatRect{0, 0, w, h};
      p.GradeTable1 = p.GradeTable2 = cube.Get();
      p.Deinterlace = mode;
      d->DrawYUVImage(image.Get(), TVec3{16, 8, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
    int worst = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Chroma is sampled between its texels: compare where it is exact, at even pixels.
        if (x % 2 == 1 || y % 2 == 1 || x >= w - 2 || y >= h - 2) continue;
        int luma = lumaAt(x, y);
        const bool kept = mode == 0 || (y % 2 == (mode == 1 ? 0 : 1));
        // The top line of the odd field has no line above it.
        if (!kept && y == 0) continue;
        if (!kept) luma = (lumaAt(x, y - 1) + lumaAt(x, y + 1)) / 2;
        const uint32_t got = PixelAt(drawn.Get(), 16 + x, 8 + y);
        const int32_t cx = x / 2, cy = y / 2;
        // Chroma at a luma pixel (2cx, 2cy) lies a quarter texel before the chroma texel centre.
        const double su = 0.75 * uAt(cx, cy) + 0.25 * uAt(std::max(cx - 1, 0), cy);
        const double su2 = 0.75 * uAt(cx, std::max(cy - 1, 0)) + 0.25 * uAt(std::max(cx - 1, 0), std::max(cy - 1, 0));
        const double sv = 0.75 * vAt(cx, cy) + 0.25 * vAt(std::max(cx - 1, 0), cy);
        const double sv2 = 0.75 * vAt(cx, std::max(cy - 1, 0)) + 0.25 * vAt(std::max(cx - 1, 0), std::max(cy - 1, 0));
        const uint32_t want = Bt601(luma, 0.75 * su + 0.25 * su2, 0.75 * sv + 0.25 * sv2);
        const int d = test::ChannelDistance(got, want);
        worst = std::max(worst, d);
        // Near the gamut's edge the cube blends entries cut off at 0 or 255 (a cube step moves blue
        // by about 17 levels).
        bool cut = false;
        for (int shift = 0; shift < 24; shift += 8) cut |= ((want >> shift) & 0xFF) < 17 || ((want >> shift) & 0xFF) > 238;
        EXPECT_LE(d, cut ? 5 : 2) << "mode " << int(mode) << " at " << x << "," << y << ": " << std::hex << got << " vs " << want;
      }
    RecordProperty("worst_" + std::to_string(mode), worst);
  }
  image.Reset();
  EXPECT_TRUE(out.Drawer->YuvImages().empty());
}


// A picture that carries a ready texture in its own tag list is drawn from it; the cache is not
// touched.
TEST(Drawer, ReadyTexturesOfAnImageAreDrawnAsTheyAre) {
  OffscreenDrawer out(96, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<TSysBitmap> bitmap = test::PatternBitmap(40, 30, 9, true);
  TRef<TImage> image = test::PictureOf(bitmap.Get());
  image->GetTags()->Add(New<test::TBitmapTexture>(out.Drawer->Screen(), bitmap.Get()));
  TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) {
    TImageDrawParams p;
    p.Smoothing = 0;
    d->DrawImage(image.Get(), TVec3{10, 5, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  });
  EXPECT_EQ(StoresOf(image.Get()), 0);
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) {
    return x >= 10 && y >= 5 && x < 50 && y < 35 ? PixelAt(bitmap.Get(), x - 10, y - 5) : 0xFF000000u;
  }, 0));
}

// Other parameters show the outgoing slide; a slide's transition without a filter for its family,
// or past its end, shows the incoming one.
TEST(Drawer, TransitionsWithoutAFilterShowTheIncomingSlide) {
  OffscreenDrawer out(32, 32);
  ASSERT_TRUE(out.Drawer->IsReady());
  auto fill = [](uint32_t colour) { return test::Item([=](TDeviceDrawer* d) { d->Clear(colour, false); }); };
  TRef<TCallbackItem> outgoing = fill(0xFFFF0000u), incoming = fill(0xFF00FF00u);
  auto params = MakeRef<TSlmFilter>();
  params->Duration = 1000;
  params->Time = 500;
  struct Case {
    const char* Name;
    TFilterParams* Params;
    uint32_t Shown;
  };
  auto other = MakeRef<TFilterParams>();
  const Case cases[] = {{"other parameters", other.Get(), 0xFFFF0000u}, {"no filter", params.Get(), 0xFF00FF00u}};
  for (const Case& c : cases) {
    TRef<TSysBitmap> drawn = out.Render([&](TDeviceDrawer* d) { d->DrawTransition(outgoing.Get(), incoming.Get(), c.Params); });
    EXPECT_EQ(PixelAt(drawn.Get(), 16, 16), c.Shown) << c.Name;
  }
}


// After the output grows, the frame that notices it and every frame after it cover the new size,
// whatever the frames before drew: a transition (which goes on over the new output), a blurred or
// a masked item.
TEST(Drawer, FramesFillTheOutputAfterAResize) {
  auto box = [](uint32_t colour) {
    return test::Item([colour](TDeviceDrawer* d) {
      TBoxDrawParams p;
      p.Color1 = colour;
      p.Width = float(d->OutputRect.Right + 50);
      p.Height = float(d->OutputRect.Bottom + 50);
      d->DrawBox(TVec3{-25, -25, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
  };
  TRef<TCallbackItem> white = box(0xFFFFFFFFu), red = box(0xFFFF0000u);
  TRef<TCallbackItem> blurred = test::Item([&](TDeviceDrawer* d) { d->DrawItem(white.Get()); }, 500);
  auto transition = MakeRef<TSlmFilter>();
  transition->Effect = MakeRef<TSlmEffect>(kFamilyDissolve);
  transition->Duration = 1000;
  struct Case {
    const char* Name;
    std::function<void(TDeviceDrawer*, double)> Draw;  // at a time of the transition
    int Tolerance;
  };
  const Case cases[] = {
      {"transition", [&](TDeviceDrawer* d, double t) {
         transition->Time = t;
         d->DrawTransition(red.Get(), white.Get(), transition.Get());
       }, 1},
      {"blurred", [&](TDeviceDrawer* d, double) { d->DrawItem(blurred.Get()); }, 40},
      {"masked", [&](TDeviceDrawer* d, double) { d->DrawMasked(white.Get(), white.Get(), nullptr, 100); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    transition->Filter = nullptr;
    OffscreenDrawer out(160, 100);
    ASSERT_TRUE(out.Drawer->IsReady());
    out.Render([&](TDeviceDrawer* d) { c.Draw(d, 500); });
    out.Device->SetBounds(TRect{0, 0, 240, 150}, TPoint{0, 0}, false);
    // Nearly at its end the cross-fade shows the incoming slide all over.
    TRef<TSysBitmap> frames[3] = {out.Render([&](TDeviceDrawer* d) { c.Draw(d, 999); }),
                                  out.Render([&](TDeviceDrawer* d) { c.Draw(d, 999.5); }),
                                  out.Render(white.Get())};
    for (int i = 0; i < 3; ++i) {
      if (frames[i]->Size() != TPoint{240, 150}) {
        ADD_FAILURE() << "frame " << i << " is " << frames[i]->Width() << " x " << frames[i]->Height();
        continue;
      }
      // A blur may darken the outermost pixels; the inside stays white.
      const int margin = c.Tolerance > 1 && i < 2 ? 8 : 0;
      EXPECT_TRUE(test::SamePixels(frames[i].Get(), [&](int32_t x, int32_t y) {
        const bool inside = x >= margin && y >= margin && x < 240 - margin && y < 150 - margin;
        return inside ? 0xFFFFFFFFu : PixelAt(frames[i].Get(), x, y);
      }, i < 2 ? c.Tolerance : 0)) << "frame " << i;
    }
  }
}

// Where the incoming slide paints nothing, a wipe shows what the slide is drawn on once the
// transition is over (the frame's background), not a grey of its own.
TEST(Drawer, UnpaintedPartsOfTheIncomingSlideShowTheFrameBackgroundDuringAWipe) {
  OffscreenDrawer out(96, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  auto half = [](uint32_t colour, float left) {
    return test::Item([=](TDeviceDrawer* d) {
      TBoxDrawParams p;
      p.Color1 = colour;
      p.Width = 48;
      p.Height = 64;
      d->DrawBox(TVec3{left, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    });
  };
  // The outgoing slide paints the left half, the incoming one the right half.
  TRef<TCallbackItem> outgoing = half(0xFFC00000u, 0), incoming = half(0xFF00C000u, 48);
  auto transition = MakeRef<TSlmFilter>();
  transition->Effect = MakeRef<TSlmEffect>(kFamilyPage);
  transition->Effect->Flags = {false, false, false, false, true};  // from the left edge
  transition->Duration = 1000;
  constexpr uint32_t kBackground = 0xFF203040u;
  struct Case {
    double Time;
    uint32_t Left, Right;  // at (10, 32) and (80, 32)
  };
  const Case cases[] = {{0, 0xFFC00000u, kBackground}, {700, kBackground, kBackground}, {1000, kBackground, 0xFF00C000u}};
  for (const Case& c : cases) {
    transition->Time = c.Time;
    TRef<TSysBitmap> frame = out.Render(
        [&](TDeviceDrawer* d) { d->DrawTransition(outgoing.Get(), incoming.Get(), transition.Get()); }, kBackground);
    EXPECT_LE(test::ChannelDistance(PixelAt(frame.Get(), 10, 32), c.Left), 1) << c.Time;
    EXPECT_LE(test::ChannelDistance(PixelAt(frame.Get(), 80, 32), c.Right), 1) << c.Time;
  }
}

// A slide drawn through a transition's filter is rendered once while it reports no change; a change
// of its own, of the output or of the device objects renders it again, and the frames show it.
TEST(Drawer, UnchangedSlidesAreRenderedOnceForATransition) {
  OffscreenDrawer out(64, 48);
  ASSERT_TRUE(out.Drawer->IsReady());
  int draws = 0;
  uint32_t colour = 0xFF00C000u;
  TRef<TCallbackItem> outgoing = test::Item([](TDeviceDrawer* d) { d->Clear(0xFFC00000u, false); });
  TRef<TCallbackItem> incoming;
  incoming = test::Item([&](TDeviceDrawer* d) {
    ++draws;
    incoming->ContentChanged = 0;  // as slide objects do: drawn, the change is seen
    TBoxDrawParams p;
    p.Color1 = colour;
    p.Width = float(d->OutputRect.Right);
    p.Height = float(d->OutputRect.Bottom);
    d->DrawBox(TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  });
  auto transition = MakeRef<TSlmFilter>();
  transition->Effect = MakeRef<TSlmEffect>(kFamilyGates);
  transition->Effect->Flags = {false, false, false, false, false, true};  // vertical lines from the middle
  transition->Duration = 1000;
  auto frameAt = [&](double t) {
    transition->Time = t;
    return out.Render([&](TDeviceDrawer* d) { d->DrawTransition(outgoing.Get(), incoming.Get(), transition.Get()); });
  };
  struct Case {
    const char* Name;
    std::function<void()> Before;
    int Draws;  // of the incoming slide so far
    uint32_t Middle;
  };
  const Case cases[] = {
      {"first frame", [] {}, 1, 0xFF00C000u},
      {"unchanged", [] {}, 1, 0xFF00C000u},
      {"unchanged again", [] {}, 1, 0xFF00C000u},
      {"changed", [&] { colour = 0xFF0000C0u; incoming->ContentChanged = 1; }, 2, 0xFF0000C0u},
      {"unchanged after the change", [] {}, 2, 0xFF0000C0u},
      {"resized", [&] { out.Device->SetBounds(TRect{0, 0, 80, 48}, TPoint{0, 0}, false); }, 3, 0xFF0000C0u},
      {"device objects released", [&] { out.Drawer->Screen()->ReleaseResources(); }, 4, 0xFF0000C0u},
      {"unchanged after the release", [] {}, 4, 0xFF0000C0u},
  };
  double t = 400;
  for (const Case& c : cases) {
    c.Before();
    TRef<TSysBitmap> frame = frameAt(t += 50);
    EXPECT_EQ(draws, c.Draws) << c.Name;
    EXPECT_EQ(PixelAt(frame.Get(), frame->Width() / 2, 24), c.Middle) << c.Name;
  }
}

// A dissolve from a red slide to a green one on a small output, drawn a frame at a time.
struct DissolveFrames {
  OffscreenDrawer Out{32, 32};
  TRef<TCallbackItem> Outgoing = test::Item([](TDeviceDrawer* d) { d->Clear(0xFFC00000u, false); });
  TRef<TCallbackItem> Incoming = test::Item([](TDeviceDrawer* d) { d->Clear(0xFF00C000u, false); });
  TRef<TSlmFilter> Transition = MakeRef<TSlmFilter>();
  DissolveFrames() {
    Transition->Effect = MakeRef<TSlmEffect>(kFamilyDissolve);
    Transition->Duration = 1000;
  }
  void At(double time) {
    Transition->Time = time;
    Out.Render([&](TDeviceDrawer* d) { d->DrawTransition(Outgoing.Get(), Incoming.Get(), Transition.Get()); });
  }
};

// The drawer keeps a transition's slides rendered, not the slides themselves: whoever made them
// decides when they go (a show closed mid-transition frees its slides before its drawer).
TEST(Drawer, ATransitionHoldsNoReferenceToItsSlides) {
  DissolveFrames frames;
  ASSERT_TRUE(frames.Out.Drawer->IsReady());
  frames.At(500);
  frames.At(500);
  EXPECT_EQ(frames.Outgoing->RefCount(), 1);
  EXPECT_EQ(frames.Incoming->RefCount(), 1);
}

// The target a transition renders its slide into is lent by the effecter's pool for as long as the
// transition runs and goes back when a frame draws none, so that the next transition makes none.
TEST(Drawer, ATransitionBorrowsItsTargetAndGivesItBackWhenOver) {
  DissolveFrames frames;
  ASSERT_TRUE(frames.Out.Drawer->IsReady());
  frames.At(0);  // the effecter and its pool are made with the first frame
  TRenderTargetManager* pool = frames.Out.Drawer->Effecter()->OwnPool.Get();
  struct Case {
    const char* Name;
    double Time;
    int32_t Idle;
  };
  const Case cases[] = {{"running", 400, 0}, {"over", 1000, 1}, {"again", 200, 0}, {"over again", 1500, 1}};
  for (const Case& c : cases) {
    frames.At(c.Time);
    EXPECT_EQ(pool->IdleCount(), c.Idle) << c.Name;
  }
}

// The slide objects' keyframe grades reach tables on the drawer's own screen.
TEST(Drawer, GradeTablesOfSlideObjectsAreMadeOnTheDrawersScreen) {
  OffscreenDrawer out(32, 32);
  ASSERT_TRUE(out.Drawer->IsReady());
  const TColorGradeTableHooks& hooks = ColorGradeTableHooks();
  ASSERT_NE(hooks.Create, nullptr);
  for (bool mixing : {true, false}) {
    TCustomColorGradeTexture* table = hooks.Create(out.Drawer.Get(), mixing);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Screen(), out.Drawer->Screen());
    EXPECT_EQ(hooks.IsMixing(table), mixing);
    TRef<TSysBitmap> lookup = test::NewBitmap(mixing ? 32 : 256, mixing ? 1024 : 16);
    if (mixing)
      FillIdentityLutRGBA(lookup.Get());
    else
      FillIdentityCurves(lookup.Get());
    hooks.Fill(table, lookup.Get(), nullptr);
    EXPECT_NE(table->GetTexture(), nullptr);
    hooks.Release(table);
  }
}

}  // namespace
}  // namespace slm
