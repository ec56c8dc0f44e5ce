/*
 * Checks fills, clipped and transformed pictures drawn through a T3DDrawSurface, and the list of
 * textures that each picture's store keeps. TSurfaceFixture joins a 64 x 48 off-screen output to a
 * surface; its Paint runs a drawing callback inside a scene and reads the result back, so expected
 * pictures can be written as formulas over x and y on black. The store tests watch Items and each
 * texture's StoreIndex, which must agree after every removal. The last test compares the two
 * effect photographs with what the djpeg tool decodes.
 */
#include "editor/objecteditor/view/kv3DDrawSurface.h"

#include <gtest/gtest.h>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "render/RenderTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// Colours are 0xAARRGGBB, here with full alpha.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;

// A picture of one colour.
TRef<TImage> Picture(int32_t width, int32_t height, uint32_t colour) {
  TRef<TSysBitmap> bitmap = test::NewBitmap(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->ScanLine32(y)[x] = colour;
  // Detach gives up the local reference, so leaving the function does not release the bitmap the
  // image was made from.
  return TRef<TImage>::Adopt(SysImageFromBitmap(bitmap.Detach(), true, u"picture"));
}

// A surface over an off-screen output.
struct TSurfaceFixture {
  TSurfaceFixture() : Output(64, 48) {
    Surface = MakeRef<T3DDrawSurface>();
    Surface->SetScreen(Output.Screen.Get(), false);
  }
  // The clip is set anew after each Begin, so a clip narrowed by one callback does not carry over
  // into the next. The pixels are read only once the scene has ended.
  TRef<TSysBitmap> Paint(const std::function<void()>& draw) {
    EXPECT_TRUE(Output.Begin(kBlack));
    Surface->SetClip(TRect{0, 0, 64, 48}, true);
    draw();
    Output.Screen->EndScene(false);
    return Output.ReadBack();
  }
  // Declared before Surface, so it is built first and destroyed last: the constructor hands its
  // screen to the surface.
  test::OffscreenOutput Output;
  TRef<T3DDrawSurface> Surface;
};

TEST(DrawSurface, ClipsClampOriginsMoveAndEmptyClipsAreNotReady) {
  TSurfaceFixture f;
  T3DDrawSurface* s = f.Surface.Get();
  // The negative left and top are cut to 0, the edge of the output; the right and bottom already
  // lie inside 64 x 48.
  s->SetClip(TRect{-5, -3, 40, 30}, false);
  EXPECT_EQ(s->Clip(), (TRect{0, 0, 40, 30}));
  EXPECT_TRUE(s->IsReady());
  TPoint before;
  // The local clip shifts against the origin: with the origin at (10, 5), the left edge 0 reads as
  // -10 and the right edge 40 as 30.
  s->PushOrigin(10, 5, before);
  EXPECT_EQ(before, TPoint{});
  EXPECT_EQ(s->GetLocalClip(), (TRect{-10, -5, 30, 25}));
  TRect previous;
  // The rectangle is taken relative to the origin: it stands for (10, 5) .. (110, 105), which the
  // old clip cuts to (10, 5) .. (40, 30).
  s->IntersectClip(TRect{0, 0, 100, 100}, previous);
  EXPECT_EQ(previous, (TRect{0, 0, 40, 30}));
  EXPECT_EQ(s->Clip(), (TRect{10, 5, 40, 30}));
  // A rectangle that misses the clip gives the all-zero rectangle, not one with its edges crossed.
  s->IntersectClip(TRect{200, 200, 300, 300}, previous);
  EXPECT_EQ(s->Clip(), TRect{});
  EXPECT_FALSE(s->IsReady());
  // Left equals right, so the clip has height but no width and counts as invalid.
  s->SetClip(TRect{5, 5, 5, 20}, false);
  EXPECT_FALSE(s->ClipValid());
  auto bare = MakeRef<T3DDrawSurface>();
  bare->SetClip(TRect{0, 0, 10, 10}, true);
  EXPECT_FALSE(bare->IsReady());  // no screen
  EXPECT_EQ(bare->TextureManager(), nullptr);
}

TEST(DrawSurface, FillsLandInsideTheClipAtTheOrigin) {
  TSurfaceFixture f;
  TRef<TSysBitmap> drawn = f.Paint([&] {
    TRect previous;
    // Intersected before the origin moves, so these are output coordinates. After PushOrigin the
    // same rectangle would start at (14, 12).
    f.Surface->IntersectClip(TRect{10, 10, 50, 40}, previous);
    TPoint origin;
    f.Surface->PushOrigin(4, 2, origin);
    f.Surface->FillRect(TRect{0, 0, 26, 28}, kRed);  // (4, 2) .. (30, 30), cut at (10, 10)
  });
  EXPECT_TRUE(test::SamePixels(
      drawn.Get(), [](int32_t x, int32_t y) { return x >= 10 && x < 30 && y >= 10 && y < 30 ? kRed : kBlack; }, 2,
      false));
}

TEST(DrawSurface, PicturesAreDrawnClippedAtTheirPlace) {
  TSurfaceFixture f;
  TRef<TImage> picture = Picture(16, 8, 0xFF00FF00);
  // The picture would cover columns 20 to 35; the clip's right edge at 30 leaves ten of them,
  // while all eight rows from 12 to 19 stay.
  TRef<TSysBitmap> drawn = f.Paint([&] { f.Surface->DrawBitmap(picture.Get(), TRect{0, 0, 30, 48}, 20, 12); });
  EXPECT_TRUE(test::SamePixels(
      drawn.Get(), [](int32_t x, int32_t y) { return x >= 20 && x < 30 && y >= 12 && y < 20 ? 0xFF00FF00u : kBlack; }, 2,
      false));
  // The surface's clip is back as it was.
  EXPECT_EQ(f.Surface->Clip(), (TRect{0, 0, 64, 48}));
  // A nil picture or an empty part draws nothing.
  drawn = f.Paint([&] {
    f.Surface->DrawBitmap(nullptr, TRect{0, 0, 64, 48}, 0, 0);
    // This clip ends at (10, 10), before the picture's corner at (20, 12).
    f.Surface->DrawBitmap(picture.Get(), TRect{0, 0, 10, 10}, 20, 12);
  });
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [](int32_t, int32_t) { return kBlack; }, 0, false));
}

TEST(DrawSurface, EachTextureManagerKeepsItsOwnTextureOfAPicture) {
  TSurfaceFixture f;
  auto second = MakeRef<T3DDrawSurface>();
  second->SetScreen(f.Output.Screen.Get(), false);
  second->SetClip(TRect{0, 0, 64, 48}, true);
  TRef<TImage> picture = Picture(8, 8, kRed);
  TRef<TImage> same = TRef<TImage>::Adopt(picture->Clone());  // another image of the same decoded picture
  // Three draws make two textures: both images share one store, so the first surface's second draw
  // finds the texture its first draw made. The second surface draws first and therefore gets
  // Items[0].
  f.Paint([&] {
    second->DrawBitmap(same.Get(), TRect{0, 0, 64, 48}, 0, 0);
    f.Surface->DrawBitmap(picture.Get(), TRect{0, 0, 64, 48}, 0, 0);
    f.Surface->DrawBitmap(same.Get(), TRect{0, 0, 64, 48}, 8, 0);
  });
  TImageTexStore* store = StoreOf(picture.Get());
  ASSERT_EQ(StoreOf(same.Get()), store);
  ASSERT_EQ(store->Items.size(), 2u);
  // Remembered while it stands at index 1, to show below that the same texture survives and moves
  // to index 0.
  TImageTex* kept = store->Items[1];
  EXPECT_EQ(store->Find(second->TextureManager()), store->Items[0]);
  EXPECT_EQ(store->Find(f.Surface->TextureManager()), kept);
  // The second surface's manager goes with its screen: its texture is dropped at the next Find,
  // and the other takes its place.
  second->SetScreen(nullptr, false);
  EXPECT_EQ(store->Items.size(), 2u);
  EXPECT_EQ(store->Find(f.Surface->TextureManager()), kept);
  ASSERT_EQ(store->Items.size(), 1u);
  EXPECT_EQ(kept->StoreIndex, 0);
  EXPECT_EQ(StoreOf(nullptr), nullptr);
}

TEST(DrawSurface, TransformedPicturesFollowTheirCornersInsideTheClip) {
  TSurfaceFixture f;
  TRef<TImage> picture = Picture(8, 8, kRed);
  // Twice the size, its top-left at (10, 6); the clip cuts it at x = 20.
  const TPoint corners[3] = {{10, 6}, {26, 6}, {10, 22}};
  // The corners come as top-left, top-right and bottom-left, so the fourth is (26, 22). Only the
  // width is cut; rows 6 to 21 stay whole.
  TRef<TSysBitmap> drawn = f.Paint([&] { f.Surface->DrawTransformed(picture.Get(), corners, true, TRect{0, 0, 20, 48}); });
  EXPECT_TRUE(test::SamePixels(
      drawn.Get(), [](int32_t x, int32_t y) { return x >= 10 && x < 20 && y >= 6 && y < 22 ? kRed : kBlack; }, 2, false));
  EXPECT_EQ(f.Surface->Clip(), (TRect{0, 0, 64, 48}));
}

TEST(DrawSurface, ATextureOutOfPlaceInItsStoreIsAnAssertion) {
  TSurfaceFixture f;
  auto store = MakeRef<TImageTexStore>();
  // A new texture enters itself at the end of its store's list, so a stands at 0 and b at 1.
  TImageTex* a = New<TImageTex>(f.Surface->TextureManager(), store.Get());
  TImageTex* b = New<TImageTex>(f.Surface->TextureManager(), store.Get());
  a->StoreIndex = 1;  // claims b's place
  // Dispose itself is asked: the release path would report the failure and keep the memory.
  EXPECT_TRUE(test::AssertsWith([&] { a->Dispose(); }, "Texture not at its place in its picture's store"));
  // The failed check comes before any removal: both textures are still listed.
  EXPECT_EQ(store->Items.size(), 2u);
  // The true index must be back before the textures are freed, because disposal checks it against
  // the list.
  a->StoreIndex = 0;
  b->Free();
  a->Free();
  EXPECT_TRUE(store->Items.empty());
}

TEST(DrawSurface, AFreedTextureIsReplacedByTheLastOfItsStore) {
  TSurfaceFixture f;
  auto store = MakeRef<TImageTexStore>();
  TImageTex* textures[4];
  for (TImageTex*& t : textures) t = New<TImageTex>(f.Surface->TextureManager(), store.Get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(textures[i]->StoreIndex, i);
  // The hole at 1 is filled by the last texture, whose StoreIndex changes from 3 to 1. The others
  // keep their places, so textures[2] is still at 2.
  textures[1]->Free();
  ASSERT_EQ(store->Items.size(), 3u);
  EXPECT_EQ(store->Items[1], textures[3]);
  EXPECT_EQ(textures[3]->StoreIndex, 1);
  EXPECT_EQ(store->Items[2], textures[2]);
  textures[2]->Free();  // the last one simply goes
  ASSERT_EQ(store->Items.size(), 2u);
  EXPECT_EQ(store->Items[1], textures[3]);
  // A texture still held elsewhere outlives its store, unlisted.
  textures[3]->AddRef();
  // The store clears the back pointer of the texture that outlives it, so the final Free has no
  // list to remove itself from.
  store.Reset();
  EXPECT_EQ(textures[3]->Store, nullptr);
  textures[3]->Free();
}

TEST(EffectPictures, BothPhotographsDecodeLikeDjpeg) {
  SLM_REQUIRE(test::HaveTools({"djpeg"}), "libjpeg-turbo tools missing");
  test::TempDir dir;
  for (int32_t number : {1, 2}) {
    TRef<TImage> picture = TRef<TImage>::Adopt(LoadEffectResourcePicture(number));
    ASSERT_NE(picture.Get(), nullptr) << number;
    EXPECT_EQ(picture->Size(), (TPoint{640, 427})) << number;
    const std::string source =
        std::string(SLM_SOURCE_DIR) + "/data/builtin/objecteditor/EffectPicture" + std::to_string(number) + ".jpg";
    const std::string bytes = test::ReadBytes(source);
    // The bytes FF C2 are the JPEG marker that starts a progressive frame.
    EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << number << ": not progressive";
    const std::string ppm = dir / ("p" + std::to_string(number) + ".ppm");
    // The picture loader decodes with the fast integer transform.
    ASSERT_EQ(test::RunShell("djpeg -dct fast -pnm -outfile " + ppm + " " + source), 0);
    test::TPnm reference;
    ASSERT_TRUE(test::ReadPnm(ppm, reference));
    TSysBitmap* bitmap = GetImageSysBitmap(picture.Get(), false, false);  // the store's, blue-green-red rows
    ASSERT_NE(bitmap, nullptr);
    int worst = 0;
    for (int32_t y = 0; y < 427; ++y)
      for (int32_t x = 0; x < 640; ++x) {
        // Three bytes a pixel with blue first, so the order is turned round to match the
        // reference's red, green, blue.
        const uint8_t* p = bitmap->ScanLine(y) + 3 * x;
        const int rgb[3] = {p[2], p[1], p[0]};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rgb[c] - int(reference.Raw(x, y, c))));
      }
    // The largest difference over all pixels and channels may be one step.
    EXPECT_LE(worst, 1) << number;
  }
  // Only the numbers 1 and 2 name a picture; the neighbours on both sides give null.
  EXPECT_EQ(LoadEffectResourcePicture(0), nullptr);
  EXPECT_EQ(LoadEffectResourcePicture(3), nullptr);
}

}  // namespace
}  // namespace slm
