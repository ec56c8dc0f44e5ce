/*
 * Checks gradients, fills, frames, alpha blending, tiling and the two-picture animator on small
 * bitmaps whose pixels can be worked out by hand. Drawing functions take a rectangle that defines
 * the shape and a separate clip rectangle that only limits which pixels are written. Several tests
 * compare two routes to the same picture: drawn in parts or at once, vertical or horizontal,
 * direct bitmap or system bitmap. The animator tests share a fixture: both slots must be filled
 * before SetPhase, which renders the mix that the result accessors then return.
 */
#include "imaging/pixels/kvBitmapUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

using test::Bytes;
using test::BytesOf;
using test::DirectFromBytes;
using test::ExpectAssertion;
using test::Noise;

using Direct = TRef<TDirectBitmap>;

Direct BlankDirect(int w, int h, TPixelFormat* f) { return Direct::Adopt(New<TDirectBitmap>(w, h, f)); }

// An image over a copy of the bytes.
TImage* DirectImageOf(int w, int h, TPixelFormat* f, const Bytes& bytes) {
  // The flag true hands the new bitmap's reference to the image, so freeing the image is all the
  // caller has to do.
  return ImageFromBitmap(DirectFromBytes(w, h, f, bytes), true, u"");
}

TEST(Gradient, VerticalValuesAndFormats) {
  // Blue from 0 to 255 over 4 rows: 255 * k / 4 truncated.
  for (TPixelFormat* f : {FormatA8R8G8B8, FormatR8G8B8, FormatB8G8R8, FormatB5G6R5}) {
    Direct b = BlankDirect(2, 4, f);
    // The clip is larger than the bitmap, so drawing is also bounded by the bitmap itself. Blue
    // takes the values 0, 63, 127 and 191: the end colour belongs to the row just past the
    // rectangle and is not reached.
    VerticalGradient(b.Get(), TRect{0, 0, 2, 4}, TRect{0, 0, 100, 100}, 0xFF000000, 0xFF0000FF);
    for (int y = 0; y < 4; ++y) {
      Direct want = BlankDirect(2, 1, f);
      // Filling a one-row bitmap of the same format applies the same packing, so the comparison
      // also holds where 5-6-5 drops the low bits.
      want->FillRect(TRect{0, 0, 2, 1}, 0xFF000000u | static_cast<uint32_t>(255 * y / 4));
      EXPECT_TRUE(std::equal(b->RowBytes(y), b->RowBytes(y) + b->RowSize(), want->RowBytes(0))) << f->Name() << " " << y;
    }
  }
  // Channels fall as well as rise; alpha runs like the colours.
  Direct b = BlankDirect(1, 10, FormatA8R8G8B8);
  // Alpha falls from 255 to 32, red rises from 16 to 240, green falls from 192 to 16 and blue
  // stays at 0x80. Falling channels have a negative step, which unsigned arithmetic would get
  // wrong.
  VerticalGradient(b.Get(), TRect{0, 0, 1, 10}, TRect{0, 0, 1, 10}, 0xFF10C080, 0x20F01080);
  EXPECT_EQ(b->Row32(0)[0], 0xFF10C080u);
  for (int y = 1; y < 10; ++y) {
    const uint32_t p = b->Row32(y - 1)[0], c = b->Row32(y)[0];
    EXPECT_LE(AlphaOf(c), AlphaOf(p));
    EXPECT_GE(RedOf(c), RedOf(p));
    EXPECT_LE(GreenOf(c), GreenOf(p));
    EXPECT_EQ(BlueOf(c), 0x80);
  }
}

TEST(Gradient, DrawnInPartsEqualsDrawnAtOnce) {
  // The rectangle is 40 rows high and starts 3 rows above the bitmap, so bitmap row 0 must show
  // step 3 of 40 and not the start colour.
  const TRect rect{1, -3, 6, 37};
  Direct once = BlankDirect(7, 30, FormatA8R8G8B8);
  VerticalGradient(once.Get(), rect, TRect{0, 0, 100, 100}, 0x12345678, 0xFEDCBA98);
  Direct parts = BlankDirect(7, 30, FormatA8R8G8B8);
  VerticalGradient(parts.Get(), rect, TRect{0, 0, 100, 11}, 0x12345678, 0xFEDCBA98);
  // The second part starts at row 11 with the colour of that row in the whole rectangle. If steps
  // were counted from the clip, the two halves would not join up and the bytes would differ.
  VerticalGradient(parts.Get(), rect, TRect{0, 11, 100, 100}, 0x12345678, 0xFEDCBA98);
  EXPECT_EQ(BytesOf(once.Get()), BytesOf(parts.Get()));
  // Only the rectangle is painted; a rectangle of height 0 paints nothing.
  EXPECT_EQ(once->Row32(5)[0], 0u);
  // Column 0 lies left of the rectangle, which begins at column 1.
  EXPECT_NE(once->Row32(5)[1], 0u);
  Direct none = BlankDirect(3, 3, FormatA8R8G8B8);
  // A height or width of 0 would also be the divisor of the colour step, so these calls check that
  // it is dealt with before dividing. The third call has a clip that misses the rectangle.
  VerticalGradient(none.Get(), TRect{0, 1, 3, 1}, TRect{0, 0, 3, 3}, 0xFFFFFFFF, 0xFFFFFFFF);
  HorizontalGradient(none.Get(), TRect{2, 0, 2, 3}, TRect{0, 0, 3, 3}, 0xFFFFFFFF, 0xFFFFFFFF);
  VerticalGradient(none.Get(), TRect{0, 0, 3, 3}, TRect{5, 5, 9, 9}, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(BytesOf(none.Get()), Bytes(36, 0));
}

TEST(Gradient, HorizontalIsTheVerticalTurned) {
  Direct v = BlankDirect(3, 17, FormatA8R8G8B8);
  Direct h = BlankDirect(17, 3, FormatA8R8G8B8);
  VerticalGradient(v.Get(), TRect{0, 0, 3, 17}, TRect{0, 0, 3, 17}, 0x80FF0000, 0xFF00FF40);
  HorizontalGradient(h.Get(), TRect{0, 0, 17, 3}, TRect{0, 0, 17, 3}, 0x80FF0000, 0xFF00FF40);
  // Column i of the horizontal gradient must equal row i of the vertical one, pixel for pixel and
  // alpha included.
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v->Row32(i)[j], h->Row32(j)[i]);
}

TEST(Gradient, Stops) {
  const std::vector<TGradientStop> stops = {MakeGradientStop(0xFF000000, 0), MakeGradientStop(0xFFFF0000, 0.5f),
                                            MakeGradientStop(0xFF00FF00, 1)};
  EXPECT_EQ(stops[1].Position, 0.5f);
  EXPECT_EQ(stops[1].Color, 0xFFFF0000u);
  Direct b = BlankDirect(2, 11, FormatA8R8G8B8);
  // Position 0.5 of 11 rows falls on row 5. The first segment covers rows 0 to 5 and the second
  // rows 5 to 10, so they overlap by one row and must be drawn in ascending order.
  VerticalGradientStops(b.Get(), TRect{0, 0, 2, 11}, TRect{0, 0, 2, 11}, stops);
  EXPECT_EQ(b->Row32(0)[0], 0xFF000000u);
  // The first segment alone would leave row 5 short of full red, since a gradient does not reach
  // its end colour; the second segment starts there with the exact stop colour.
  EXPECT_EQ(b->Row32(5)[1], 0xFFFF0000u);  // the shared row: the later segment draws it
  Direct two = BlankDirect(2, 11, FormatA8R8G8B8);
  VerticalGradient(two.Get(), TRect{0, 5, 2, 11}, TRect{0, 0, 2, 11}, 0xFFFF0000, 0xFF00FF00);
  EXPECT_EQ(b->Row32(10)[0], two->Row32(10)[0]);
  // A count of 2 uses the first two stops only: one segment over rows 0 to 5.
  Direct first = BlankDirect(2, 11, FormatA8R8G8B8);
  VerticalGradient(first.Get(), TRect{0, 0, 2, 6}, TRect{0, 0, 2, 11}, 0xFF000000, 0xFFFF0000);
  Direct firstTwo = BlankDirect(2, 11, FormatA8R8G8B8);
  VerticalGradientStops(firstTwo.Get(), TRect{0, 0, 2, 11}, TRect{0, 0, 2, 11}, stops, 2);
  EXPECT_EQ(BytesOf(firstTwo.Get()), BytesOf(first.Get()));
  Direct h = BlankDirect(11, 2, FormatA8R8G8B8);
  // A count of -1 stands for the whole list, giving the same colours as the vertical call that
  // left the count out.
  HorizontalGradientStops(h.Get(), TRect{0, 0, 11, 2}, TRect{0, 0, 11, 2}, stops, -1);
  for (int y = 0; y < 11; ++y) EXPECT_EQ(h->Row32(1)[y], b->Row32(y)[1]);
  // Fewer than two stops draw nothing.
  Direct none = BlankDirect(2, 2, FormatA8R8G8B8);
  // One stop has no second colour to run to, and an empty list must not be indexed at all.
  VerticalGradientStops(none.Get(), TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}, stops, 1);
  VerticalGradientStops(none.Get(), TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}, {});
  EXPECT_EQ(BytesOf(none.Get()), Bytes(16, 0));
}

TEST(DirectDrawing, FillClippedAndBevelFrame) {
  Direct b = BlankDirect(5, 4, FormatA8R8G8B8);
  // The overlap is columns 1 and 2, rows 1 to 3; the clip's bottom of 9 is cut by the rectangle.
  FillRectClipped(b.Get(), TRect{0, 0, 5, 4}, TRect{1, 1, 3, 9}, 0x11111111);
  FillRectClipped(b.Get(), TRect{0, 0, 2, 2}, TRect{3, 3, 5, 5}, 0x22222222);  // no overlap
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(b->Row32(y)[x], x >= 1 && x < 3 && y >= 1 ? 0x11111111u : 0u);

  Direct f = BlankDirect(5, 4, FormatA8R8G8B8);
  DrawBevelFrame(f.Get(), TRect{0, 0, 5, 4}, 0xAAAAAAAA, 0xBBBBBBBB, TRect{0, 0, 5, 4});
  // The first colour takes the top and left edges, the second the right and bottom. The second
  // also wins the two corners they share, top right and bottom left, and the inside is left
  // untouched.
  const char* want[] = {"AAAAB", "A...B", "A...B", "BBBBB"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const char c = want[y][x];
      EXPECT_EQ(f->Row32(y)[x], c == 'A' ? 0xAAAAAAAAu : c == 'B' ? 0xBBBBBBBBu : 0u) << x << "," << y;
    }
}

TEST(DirectDrawing, BlendAgreesWithTheRowPointerBlend) {
  const Bytes target = Noise(6 * 5 * 3, 1), source = Noise(4 * 4 * 4, 2);
  Direct t = Direct::Adopt(DirectFromBytes(6, 5, FormatR8G8B8, target));
  Direct s = Direct::Adopt(DirectFromBytes(4, 4, FormatA8R8G8B8, source));
  // One column is cut off on the left, so target (0,2) receives source (1,1). The 4 x 4 source
  // then ends after target column 2 and row 4.
  BlendDirect32Onto24(t.Get(), s.Get(), TRect{-1, 2, 9, 9}, TPoint{0, 1});
  auto st = TRef<TSysBitmap>::Adopt(test::SysFromBytes(6, 5, FormatR8G8B8, target));
  auto ss = TRef<TSysBitmap>::Adopt(test::SysFromBytes(4, 4, FormatA8R8G8B8, source));
  BlendBitmap32Onto24(st.Get(), ss.Get(), TRect{-1, 2, 9, 9}, TPoint{0, 1});
  EXPECT_EQ(BytesOf(t.Get()), test::BytesOf(st.Get()));
  // Without this check the test would also pass if both blends did nothing.
  EXPECT_NE(BytesOf(t.Get()), target);
  TDirectBitmap* tp = t.Get();
  TDirectBitmap* sp = s.Get();
  // With the arguments exchanged the target is the 32-bit bitmap and the source the 24-bit one,
  // which the format checks refuse.
  ExpectAssertion([&] { BlendDirect32Onto24(sp, tp, TRect{0, 0, 1, 1}, TPoint{0, 0}); }, "Assertion failure");
}

TEST(DirectDrawing, AnOpaqueSourcePixelCoversTheTargetWithItsExactColour) {
  // Pixels are blue, green, red, alpha; the target's pixel lies under the source's.
  struct Case {
    const char* Name;
    Bytes Under, Over, Want;
  };
  // Alpha 255 needs its own path because the blend divides by 256. Black over white would
  // otherwise give 255 - 255 * 255 / 256 = 255 - 254 = 1 instead of 0, and yellow over black would
  // stop at 254.
  const Case cases[] = {
      {"3366cc over a light face", {0xF0, 0xF0, 0xF0}, {0xCC, 0x66, 0x33, 255}, {0xCC, 0x66, 0x33}},
      {"3366cc over a dark face", {0x10, 0x20, 0x30}, {0xCC, 0x66, 0x33, 255}, {0xCC, 0x66, 0x33}},
      {"yellow over black", {0, 0, 0}, {0x00, 0xFF, 0xFF, 255}, {0x00, 0xFF, 0xFF}},
      {"black over white", {255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0}},
      {"transparent leaves the target", {0x12, 0x34, 0x56}, {0xCC, 0x66, 0x33, 0}, {0x12, 0x34, 0x56}},
      // Partial alpha keeps the truncating blend: 240 + (51 - 240) * 128 / 256 = 146.
      {"half alpha blends", {0xF0, 0xF0, 0xF0}, {0x33, 0x33, 0x33, 128}, {146, 146, 146}},
  };
  for (const Case& c : cases) {
    Direct t = Direct::Adopt(DirectFromBytes(1, 1, FormatR8G8B8, c.Under));
    Direct s = Direct::Adopt(DirectFromBytes(1, 1, FormatA8R8G8B8, c.Over));
    BlendDirect32Onto24(t.Get(), s.Get(), TRect{0, 0, 1, 1}, TPoint{0, 0});
    EXPECT_EQ(BytesOf(t.Get()), c.Want) << c.Name << " (direct)";
    auto st = TRef<TSysBitmap>::Adopt(test::SysFromBytes(1, 1, FormatR8G8B8, c.Under));
    auto ss = TRef<TSysBitmap>::Adopt(test::SysFromBytes(1, 1, FormatA8R8G8B8, c.Over));
    BlendBitmap32Onto24(st.Get(), ss.Get(), TRect{0, 0, 1, 1}, TPoint{0, 0});
    EXPECT_EQ(test::BytesOf(st.Get()), c.Want) << c.Name << " (system bitmap)";
  }
}

TEST(DirectDrawing, TileImagesAndFrames) {
  TImage* opaque = DirectImageOf(2, 1, FormatR8G8B8, {1, 2, 3, 4, 5, 6});
  Direct t = BlankDirect(5, 2, FormatA8R8G8B8);
  // The origin says where a tile starts, not where drawing starts: with x = 1, column 0 shows the
  // tile's second pixel.
  TileImageDirect(t.Get(), TRect{0, 0, 5, 2}, opaque, TPoint{1, 0});
  const uint32_t p0 = 0xFF030201, p1 = 0xFF060504;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(t->Row32(y)[x], (x - 1 + 2) % 2 == 0 ? p0 : p1) << x;

  TImage* glass = DirectImageOf(1, 1, FormatA8R8G8B8, {0, 0, 255, 128});
  Direct rgb = BlankDirect(3, 3, FormatR8G8B8);
  TileImageFrameDirect(rgb.Get(), TRect{0, 0, 3, 3}, glass, TRect{0, 0, 3, 3});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      // One coat of half-transparent red over black gives 255 * 128 / 256 = 127. The top left
      // pixel gets a second coat, 127 + (255 - 127) * 128 / 256 = 191, because two edges of the
      // frame meet there; the other corners are painted once. The centre is not drawn.
      const int want = x == 1 && y == 1 ? 0 : x == 0 && y == 0 ? 127 + 128 * 128 / 256 : 127;
      EXPECT_EQ(rgb->Row24(y)[x].R, want) << x << "," << y;
    }
  // An image on an "A8R8G8B8" target is copied, alpha and all.
  Direct argb = BlankDirect(1, 1, FormatA8R8G8B8);
  TileImageDirect(argb.Get(), TRect{0, 0, 1, 1}, glass, TPoint{0, 0});
  EXPECT_EQ(argb->Row32(0)[0], 0x80FF0000u);
  opaque->Free();
  glass->Free();
}

TEST(DirectDrawing, ImagePixelVisible) {
  // Every byte is 0, yet pixels inside the image count as visible: a format without alpha is
  // opaque, and only the bounds decide.
  TImage* rgb = DirectImageOf(2, 2, FormatR8G8B8, Bytes(12, 0));
  EXPECT_TRUE(ImagePixelVisible(rgb, 0, 0));
  EXPECT_TRUE(ImagePixelVisible(rgb, 1, 1));
  EXPECT_FALSE(ImagePixelVisible(rgb, -1, 0));
  EXPECT_FALSE(ImagePixelVisible(rgb, 2, 0));
  // Alpha alone decides: the first pixel has colour but alpha 0, the second is black with alpha 1.
  TImage* argb = DirectImageOf(2, 1, FormatA8R8G8B8, {9, 9, 9, 0, 0, 0, 0, 1});
  EXPECT_FALSE(ImagePixelVisible(argb, 0, 0));
  EXPECT_TRUE(ImagePixelVisible(argb, 1, 0));
  EXPECT_FALSE(ImagePixelVisible(nullptr, 0, 0));
  rgb->Free();
  argb->Free();
}

// Slot 0 holds a 2 x 1 picture with alpha at (0,0), slot 1 a 1 x 2 picture without alpha at (1,1).
// They share no pixel, and the box around both is 2 x 3, so each result pixel traces back to one
// picture or to none.
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animator = New<TImageAnimator>();
    a = DirectImageOf(2, 1, FormatA8R8G8B8, {200, 100, 50, 255, 10, 20, 30, 40});
    b = DirectImageOf(1, 2, FormatR8G8B8, {60, 70, 80, 90, 100, 110});
    // With false as the last argument the caller's reference stays with the caller, which is why
    // TearDown frees both images itself.
    animator->SetImage(0, a, TPoint{0, 0}, false);
    animator->SetImage(1, b, TPoint{1, 1}, false);
  }
  void TearDown() override {
    animator->Free();
    a->Free();
    b->Free();
  }
  // Copies the pixels as of the last SetPhase, so a saved result can be compared after the phase
  // changes.
  Bytes Result() { return BytesOf(animator->ResultBitmap()); }

  TImageAnimator* animator = nullptr;
  TImage* a = nullptr;
  TImage* b = nullptr;
};

TEST_F(AnimatorTest, PhasesMixTheTwoPictures) {
  animator->SetPhase(0);
  EXPECT_EQ(animator->ResultOrigin(), (TPoint{0, 0}));
  EXPECT_EQ(animator->ResultBitmap()->Size(), (TPoint{2, 3}));
  EXPECT_EQ(Result(), (Bytes{200, 100, 50, 255, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_NE(animator->ResultImage(), nullptr);
  EXPECT_EQ(animator->ResultImage()->Size(), (TPoint{2, 3}));
  animator->SetPhase(1);
  // Pixel (1,1) begins at byte (1 * 2 + 1) * 4 = 12, the index used below to recognise slot 1. Its
  // missing alpha has become 255.
  EXPECT_EQ(Result(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 70, 80, 255, 0, 0, 0, 0, 90, 100, 110, 255}));
  animator->SetPhase(0.5);
  // Where one picture has no pixel it counts as zero in all four channels. Colour and alpha are
  // therefore both halved and truncated: 200 becomes 100 and 255 becomes 127.
  EXPECT_EQ(Result(), (Bytes{100, 50, 25, 127, 5, 10, 15, 20, 0, 0, 0, 0, 30, 35, 40, 127, 0, 0, 0, 0, 45, 50, 55, 127}));
  animator->SetPhase(7);  // above 1 without ping-pong: 1
  EXPECT_EQ(Result()[12], 60);
  animator->SetPhase(-3);
  EXPECT_EQ(Result()[0], 200);
  // Comparisons with NaN are false, so a plain range clamp could let it through; the expected
  // outcome is phase 0.
  animator->SetPhase(std::nan(""));
  EXPECT_EQ(Result()[0], 200);

  TImage* copy = animator->CreateResultImage();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->PixelFormat(), FormatA8R8G8B8);
  auto* level = GetImageDirectBitmap(copy);
  // The new image holds the current mix at full size and belongs to the caller, who frees it
  // below.
  EXPECT_EQ(BytesOf(level), Result());
  copy->Free();
}

TEST_F(AnimatorTest, PingPongRunsThereAndBack) {
  animator->SetPingPong(true);
  // With ping-pong on, the way to slot 1 takes half the range: 0.25 and 0.75 are both the even
  // mix, and 1.25 wraps round to 0.25 instead of being clamped to 1.
  animator->SetPhase(0.25);
  const Bytes quarter = Result();
  animator->SetPhase(0.75);
  EXPECT_EQ(Result(), quarter);
  animator->SetPhase(1.25);
  EXPECT_EQ(Result(), quarter);
  animator->SetPhase(0.5);
  EXPECT_EQ(Result()[12], 60);  // the turning point shows slot 1 alone
  animator->SetPhase(1);
  EXPECT_EQ(Result()[0], 200);
}

TEST_F(AnimatorTest, SlotsHoldWhatTheyNeed) {
  // The alpha picture's bitmap stays usable after the image is gone.
  TImage* kept = DirectImageOf(1, 1, FormatA8R8G8B8, {1, 2, 3, 4});
  animator->SetImage(0, kept, TPoint{5, 5}, true);  // takes the reference over
  EXPECT_EQ(animator->Slot(0).Image, kept);
  // A picture already in the 32-bit alpha format is used as it is; the one without alpha in slot 1
  // needed a bitmap made for it, which the slot owns.
  EXPECT_FALSE(animator->Slot(0).OwnsBitmap);
  EXPECT_TRUE(animator->Slot(1).OwnsBitmap);
  TImage* brief = DirectImageOf(1, 1, FormatA8R8G8B8, {9, 9, 9, 9});
  animator->SetImage(1, brief, TPoint{0, 0}, false);
  // The animator must hold what it needs by itself: the caller's only reference goes away before
  // the next phase is rendered.
  brief->Free();
  animator->SetPhase(1);
  EXPECT_EQ(Result()[0], 9);
  EXPECT_EQ(animator->ResultOrigin(), (TPoint{0, 0}));
  // The size covers both slots whatever the phase: slot 0's pixel at (5,5) stretches the box to 6
  // x 6 although only slot 1 shows at phase 1.
  EXPECT_EQ(animator->ResultBitmap()->Size(), (TPoint{6, 6}));

  TImageAnimator* an = animator;
  ExpectAssertion([&] { an->SetImage(2, a, TPoint{0, 0}, false); }, "TImageAnimator.SetImage: Index must be in [0,1]");
  // A null image empties the slot, and rendering with one slot empty is refused even at phase 0,
  // which would show only the other.
  an->SetImage(1, nullptr, TPoint{0, 0}, false);
  ExpectAssertion([&] { an->SetPhase(0); }, "TImageAnimator.SetPhase: Images not Set");
}

}  // namespace
}  // namespace slm
