// Nine-patch grids, bilinear stretching and blending. The scaled scenes are compared with
// tests/toolkit/data/ninepatch_<scene>.png; run with SLM_UPDATE_NINEPATCH_REFERENCES=1 to rewrite
// them (then look at them before committing).
#include "toolkit/layout/kvNinePatchUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

using TPatchBitmap = TRef<TDirectBitmap>;

// The whole bitmap is filled at once, so pixels a test does not write have a known value, by
// default fully transparent.
TPatchBitmap PatchBitmap(int32_t w, int32_t h, TArgbColor fill = 0) {
  auto bitmap = TPatchBitmap::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, fill);
  return bitmap;
}

// 9 x 9 with 3-pixel borders: coloured corners, graded edges, a checked centre with translucent
// cells, so every kind of cell shows in the pictures.
TPatchBitmap SamplePatchSource(bool uniformCentre) {
  TPatchBitmap bitmap = PatchBitmap(9, 9);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      // Both flags set means a corner, one an edge, none the centre. Pixel (4, 2) is a top edge:
      // red 40 * 4 + 20 = 180, green 40 * 2 + 20 = 100, blue 0x80, the value the rectangle test
      // below expects.
      const bool edgeX = x < 3 || x > 5, edgeY = y < 3 || y > 5;
      TArgbColor c;
      if (edgeX && edgeY)
        c = x < 3 ? (y < 3 ? 0xFFD03030u : 0xFF30A030u) : (y < 3 ? 0xFF3050D0u : 0xFFD0B020u);
      else if (edgeX || edgeY)
        c = 0xFF000000u | uint32_t(40 * x + 20) << 16 | uint32_t(40 * y + 20) << 8 | 0x80u;
      else if (uniformCentre)
        c = 0xC0F0F0F0u;
      else
        c = (x + y) % 2 ? 0xFFFFFFFFu : 0x80208020u;
      bitmap->Row32(y)[x] = c;
    }
  return bitmap;
}

TEST(NinePatchGrid, CoordinatesShrinkBordersEvenly) {
  struct Case {
    int32_t Start, End, BorderStart, BorderEnd;
    // The four grid lines in order: start, end of the first border, start of the second border,
    // end. Equal middle lines mean that the centre is empty.
    int32_t Lines[4];
  };
  const Case cases[] = {
      {0, 20, 3, 3, {0, 3, 17, 20}},
      {0, 4, 3, 3, {0, 2, 2, 4}},    // borders do not fit: each shrinks to 2, no centre
      {10, 15, 4, 1, {10, 14, 14, 15}},
      {0, 5, 4, 4, {0, 2, 2, 5}},    // odd width: the middle rounds down
      {0, 6, 0, 0, {0, 0, 6, 6}},    // no borders: all centre
      {5, 5, 2, 2, {5, 5, 5, 5}},
  };
  for (const Case& c : cases)
    for (int32_t k = 0; k < 4; ++k)
      EXPECT_EQ(NinePatchCoord(k, c.Start, c.End, c.BorderStart, c.BorderEnd), c.Lines[k])
          << c.Start << ".." << c.End << " borders " << c.BorderStart << "," << c.BorderEnd << " line " << k;

  TRect cell;
  NinePatchCell(2, 1, TRect{0, 0, 20, 10}, cell, TRect{3, 2, 4, 1});
  EXPECT_EQ(cell, (TRect{16, 2, 20, 9}));
}

TEST(NinePatchSet, CopiesTheRectangleAndDetectsAUniformCentre) {
  T9Patch patch;
  SetNinePatch(patch, SamplePatchSource(true).Get(), 3, 3, 3, 3);
  ASSERT_NE(patch.Bitmap, nullptr);
  EXPECT_EQ(patch.Source, (TRect{0, 0, 9, 9}));
  EXPECT_EQ(patch.Flags & k9PatchUniformCentre, k9PatchUniformCentre);

  SetNinePatchRect(patch, SamplePatchSource(false).Get(), TRect{1, 2, 8, 9}, 2, 2, 2, 2);
  // The 7 x 7 cut-out is moved to the origin of the patch's own bitmap, so a patch pixel (x, y)
  // comes from source (x + 1, y + 2).
  EXPECT_EQ(patch.Source, (TRect{0, 0, 7, 7}));
  EXPECT_EQ(patch.Bitmap->Row32(0)[0], 0xFFD03030u);                                 // source (1, 2)
  EXPECT_EQ(patch.Bitmap->Row32(0)[3], 0xFF000000u | 180u << 16 | 100u << 8 | 0x80u);  // source (4, 2)
  EXPECT_EQ(patch.Flags & k9PatchUniformCentre, 0u);

  // Borders that leave no centre: never uniform.
  SetNinePatch(patch, SamplePatchSource(true).Get(), 5, 5, 5, 5);
  EXPECT_EQ(patch.Flags, 0u);

  ClearNinePatch(patch);
  EXPECT_EQ(patch.Bitmap, nullptr);
  EXPECT_EQ(patch.Source, TRect{});
}

TEST(NinePatchDraw, StretchesBilinearlyAndBlendsOver) {
  // A 2 x 1 centre (black to white, opaque) stretched to 5 x 1: a + (b - a) * f >> 16.
  TPatchBitmap source = PatchBitmap(2, 1);
  source->Row32(0)[0] = 0xFF000000u;
  source->Row32(0)[1] = 0xFFFFFFFFu;
  T9Patch patch;
  SetNinePatch(patch, source.Get(), 0, 0, 0, 0);
  TPatchBitmap target = PatchBitmap(5, 1, 0xFF0000FFu);
  DrawNinePatch(target.Get(), TRect{0, 0, 5, 1}, patch);
  // Five pixels over two source pixels give a step of 65536 * 1 / 4 = 16384, so the first and last
  // pixel hit the source pixels exactly. At x = 1, 255 * 16384 >> 16 is 63.75 cut to 63.
  const uint8_t expected[] = {0, 63, 127, 191, 255};  // f = 16384, 32768, 49152 (rounded down by 0.5)
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(target->Row32(0)[x], 0xFF000000u | expected[x] * 0x010101u) << x;

  // A transparent source leaves the destination; a translucent one blends over it.
  source->Row32(0)[0] = source->Row32(0)[1] = 0x00FFFFFFu;
  // The patch is set again after each change to the source, so that it takes up the new pixels.
  SetNinePatch(patch, source.Get(), 0, 0, 0, 0);
  DrawNinePatch(target.Get(), TRect{0, 0, 5, 1}, patch);
  // The target still holds the ramp of the first draw, so an untouched pixel 2 is the grey 127, or
  // 0x7F.
  EXPECT_EQ(target->Row32(0)[2], 0xFF7F7F7Fu);
  source->Row32(0)[0] = source->Row32(0)[1] = 0x80FF0000u;
  SetNinePatch(patch, source.Get(), 0, 0, 0, 0);
  TPatchBitmap blended = PatchBitmap(1, 1, 0xFF0000FFu);
  DrawNinePatch(blended.Get(), TRect{0, 0, 1, 1}, patch);
  // The expected value comes from the general blending function, so the patch drawing must round
  // exactly as it does.
  TArgbColor over = 0xFF0000FFu;
  BlendColor32Over(&over, 0x80FF0000u);
  EXPECT_EQ(blended->Row32(0)[0], over);
  ClearNinePatch(patch);
}

TEST(NinePatchDraw, UniformCentreFillsLikeStretching) {
  T9Patch filled, stretched;
  SetNinePatch(filled, SamplePatchSource(true).Get(), 3, 3, 3, 3);
  SetNinePatch(stretched, SamplePatchSource(true).Get(), 3, 3, 3, 3);
  ASSERT_NE(filled.Flags & k9PatchUniformCentre, 0u);
  // Both patches hold the same pixels; clearing the flag makes this one go through the stretching
  // path, even for its single-coloured centre.
  stretched.Flags = 0;
  // The first rectangle runs past the clip on the right, the second past it on the left, top and
  // bottom, and the third is only 4 pixels wide, so its 3-pixel borders shrink to 2 and leave no
  // centre.
  for (const TRect& rect : {TRect{1, 2, 30, 17}, TRect{-4, -3, 12, 40}, TRect{5, 5, 9, 9}}) {
    TPatchBitmap a = PatchBitmap(24, 20, 0xFF405060u), b = PatchBitmap(24, 20, 0xFF405060u);
    DrawNinePatchClipped(a.Get(), rect, TRect{2, 1, 22, 19}, filled);
    DrawNinePatchClipped(b.Get(), rect, TRect{2, 1, 22, 19}, stretched);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(a->Row32(y)[x], b->Row32(y)[x]) << x << "," << y;
    // Only the second rectangle covers row 0, which lies above the clip's top of 1; there the
    // check proves that clipping holds.
    EXPECT_EQ(a->Row32(0)[5], 0xFF405060u) << "outside the clip";
  }
  ClearNinePatch(filled);
  ClearNinePatch(stretched);
}

TEST(NinePatchDraw, RejectsOtherFormats) {
  T9Patch patch;
  SetNinePatch(patch, SamplePatchSource(false).Get(), 3, 3, 3, 3);
  auto rgb = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(10, 10, FormatR8G8B8));
  // The patch is valid, so the throw is due to the target's format alone.
  EXPECT_ANY_THROW(DrawNinePatch(rgb.Get(), TRect{0, 0, 10, 10}, patch));
  ClearNinePatch(patch);
}

TEST(NinePatchRender, SizesListsAndColours) {
  T9PatchList list;
  EXPECT_EQ(RenderNinePatchList(0, 10, list), nullptr);
  EXPECT_EQ(RenderNinePatches(10, 0, {}, 0, u"x"), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AllocNinePatch(list), i);
  // The storage grows ahead of the count: five allocated patches sit in eight slots.
  EXPECT_EQ(list.Items.size(), 8u);
  SetNinePatch(list.Items[0], SamplePatchSource(false).Get(), 3, 3, 3, 3);
  SetNinePatch(list.Items[1], SamplePatchSource(true).Get(), 3, 3, 3, 3);
  // Colours are paired by position in the two lists and matched without their alpha: 0x12F0F0F0
  // finds the centre's 0xC0F0F0F0, which becomes 0xC0112233.
  ReplacePatchColors(list.Items[1], {0x00D03030u, 0x12F0F0F0u}, {0x00000001u, 0x00112233u}, 0);
  EXPECT_EQ(list.Items[1].Bitmap->Row32(0)[0], 0xFF000001u);  // alpha kept
  EXPECT_EQ(list.Items[1].Bitmap->Row32(4)[4], 0xC0112233u);
  // Slots 2 to 4 were allocated but not set, and they add nothing to the picture.
  TImage* image = RenderNinePatchList(20, 12, list);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 20);
  const test::Picture picture = test::PictureOf(image);
  EXPECT_EQ(picture.Pixels[0], 0xFF000001u);                            // the second patch drawn last
  // Row 6, column 10 is in the centre. The second patch alone would give alpha 0xC0, so a higher
  // value shows that the first was drawn beneath it.
  EXPECT_GT(picture.Pixels[6 * 20 + 10] >> 24, 0xC0u);                  // translucent centres add up
  image->Free();
  ClearNinePatchList(list);
  // Clearing resets the count but keeps the slots, which is why slot 0 can still be read below.
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Items[0].Bitmap, nullptr);
}

// Scaled scenes against reference pictures reviewed by eye.
TEST(NinePatchReference, ScaledScenesMatchTheirPictures) {
  struct Scene {
    const char* Name;
    bool Uniform;
    TRect Rects[3];
  };
  const Scene scenes[] = {
      {"stretch", false, {{2, 2, 30, 20}, {34, 2, 38, 6}, {2, 24, 62, 38}}},
      {"uniform", true, {{2, 2, 30, 20}, {40, 4, 45, 9}, {20, 12, 70, 30}}},  // the last one clipped
  };
  // Only the presence of the variable counts, so any value, even an empty one, rewrites the
  // pictures.
  const bool update = std::getenv("SLM_UPDATE_NINEPATCH_REFERENCES") != nullptr;
  for (const Scene& scene : scenes) {
    T9Patch patch;
    SetNinePatch(patch, SamplePatchSource(scene.Uniform).Get(), 3, 3, 3, 3);
    TPatchBitmap target = PatchBitmap(64, 40);
    // An opaque checkerboard of 4-pixel cells lies underneath, so that the translucent centres
    // show how they blend.
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 64; ++x) target->Row32(y)[x] = (x / 4 + y / 4) % 2 ? 0xFFC8C8C8u : 0xFF909090u;
    // The clip ends at row 36 of 40: the rectangle reaching down to 38 loses its last two rows,
    // and the bottom four rows keep the bare checkerboard.
    for (const TRect& rect : scene.Rects) DrawNinePatchClipped(target.Get(), rect, TRect{0, 0, 64, 36}, patch);
    ClearNinePatch(patch);

    test::Picture actual{64, 40, {}};
    for (int32_t y = 0; y < 40; ++y) actual.Pixels.insert(actual.Pixels.end(), target->Row32(y), target->Row32(y) + 64);
    const std::string file = std::string("ninepatch_") + scene.Name + ".png";
    test::ExpectMatchesReference(actual, file, update, "ninepatch");
  }
}

}  // namespace
}  // namespace slm
