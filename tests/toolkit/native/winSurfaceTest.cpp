#include "toolkit/native/winSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

TRef<TWinSurface> MakeSurface(int32_t w, int32_t h) {
  TRef<TWinSurface> s = MakeRef<TWinSurface>();
  s->SetSize(w, h, false);
  return s;
}

std::vector<TRect> Rects(const TRectList& list) { return {list.Items.begin(), list.Items.begin() + list.Count}; }

TEST(WinSurface, KeepsItsBitmapUntilTheSizeLeavesTheSlack) {
  TRef<TWinSurface> s = MakeRef<TWinSurface>();
  struct Case {
    const char* Name;
    int32_t W, H;
    int32_t LogicalW, LogicalH;
    int32_t Reallocations;
  };
  const Case cases[] = {
      {"empty keeps 1 x 1", 0, 0, 1, 1, 1},
      {"first real size", 300, 200, 300, 200, 2},
      {"shrink by 50", 250, 200, 250, 200, 2},
      {"grow back by 50", 300, 200, 300, 200, 2},
      {"shrink by exactly 100", 200, 100, 200, 100, 2},
      {"shrink by 101", 199, 100, 199, 100, 3},
      {"grow beyond the bitmap", 200, 100, 200, 100, 4},
      {"negative sizes", -5, -5, 1, 1, 5},
  };
  for (const Case& c : cases) {
    s->SetSize(c.W, c.H, true);
    EXPECT_EQ(s->Width(), c.LogicalW) << c.Name;
    EXPECT_EQ(s->Height(), c.LogicalH) << c.Name;
    EXPECT_EQ(s->Reallocations, c.Reallocations) << c.Name;
    EXPECT_EQ(s->BlocksAcross(), (c.LogicalW - 1) / 8 + 1) << c.Name;
    EXPECT_EQ(s->BlocksDown(), (c.LogicalH - 1) / 8 + 1) << c.Name;
  }
}

TEST(WinSurface, KeepsContentAcrossAReallocation) {
  TRef<TWinSurface> s = MakeSurface(20, 20);
  s->MarkDirty(TRect{0, 0, 20, 20});
  s->FillRect(TRect{0, 0, 20, 20}, 0xFF102030);
  s->SetSize(400, 300, true);
  EXPECT_EQ(s->PixelAt(19, 19), 0xFF102030u);
  EXPECT_EQ(s->PixelAt(20, 20), 0xFF000000u);
}

TEST(WinSurface, DirtyBlocksBecomeRuns) {
  struct Case {
    const char* Name;
    std::vector<TRect> Marks;
    std::vector<TRect> Runs;
  };
  const Case cases[] = {
      {"one pixel marks its block", {{9, 9, 10, 10}}, {{8, 8, 16, 16}}},
      {"a row of blocks is one run", {{0, 0, 20, 3}}, {{0, 0, 24, 8}}},
      {"clipped to the surface, one run per block row", {{30, 30, 90, 90}}, {{24, 24, 40, 32}, {24, 32, 40, 40}}},
      {"gaps split runs", {{0, 0, 1, 1}, {16, 0, 17, 1}, {8, 8, 9, 9}}, {{0, 0, 8, 8}, {16, 0, 24, 8}, {8, 8, 16, 16}}},
      {"outside marks nothing", {{50, 50, 60, 60}}, {}},
  };
  for (const Case& c : cases) {
    TRef<TWinSurface> s = MakeSurface(40, 40);
    for (const TRect& r : c.Marks) s->MarkDirty(r);
    s->TakeDirtyRects();
    EXPECT_EQ(Rects(s->DirtyRects), c.Runs) << c.Name;
    for (int32_t by = 0; by < s->BlocksDown(); ++by)
      for (int32_t bx = 0; bx < s->BlocksAcross(); ++bx) EXPECT_FALSE(s->BlockDirty(bx, by)) << c.Name;
  }
}

TEST(WinSurface, FillsWriteOnlyDirtyBlocksAndBlendWithTheAlphaByte) {
  TRef<TWinSurface> s = MakeSurface(32, 32);
  s->MarkDirty(TRect{0, 0, 32, 32});
  s->FillRect(TRect{0, 0, 32, 32}, 0xFF646464);  // grey 100
  s->TakeDirtyRects();
  s->DirtyBounds = {};
  s->MarkDirty(TRect{9, 9, 11, 11});
  s->MarkDirty(TRect{16, 0, 24, 8});
  s->FillRect(TRect{0, 0, 32, 32}, 0xFFFF0000);
  EXPECT_EQ(s->PixelAt(9, 9), 0xFFFF0000u);
  // The dirty bounds unite both marks: (9, 0) to (24, 11).
  EXPECT_EQ(s->PixelAt(15, 10), 0xFFFF0000u);  // dirty block, inside the bounds
  EXPECT_EQ(s->PixelAt(16, 7), 0xFFFF0000u);
  EXPECT_EQ(s->PixelAt(8, 8), 0xFF646464u);    // dirty block, left of the bounds
  EXPECT_EQ(s->PixelAt(12, 12), 0xFF646464u);  // dirty block, below the bounds
  EXPECT_EQ(s->PixelAt(7, 8), 0xFF646464u);    // clean block
  EXPECT_EQ(s->PixelAt(16, 16), 0xFF646464u);  // clean block
  struct Case {
    uint8_t Pixel, Colour, Alpha, Result;
  };
  // channel + (colour - channel) x alpha, shifted right by 8 (arithmetic).
  const Case cases[] = {{100, 200, 128, 150}, {200, 100, 128, 150}, {200, 100, 127, 150},
                        {0, 255, 1, 0},      {255, 0, 1, 254},     {10, 20, 254, 19}};
  for (const Case& c : cases) {
    TRef<TWinSurface> t = MakeSurface(8, 8);
    t->MarkDirty(TRect{0, 0, 8, 8});
    t->FillRect(TRect{0, 0, 8, 8}, 0xFF000000u | (c.Pixel * 0x010101u));
    t->FillRect(TRect{0, 0, 8, 8}, (static_cast<uint32_t>(c.Alpha) << 24) | (c.Colour * 0x010101u));
    EXPECT_EQ(t->PixelAt(3, 3), 0xFF000000u | (c.Result * 0x010101u)) << int(c.Pixel) << " " << int(c.Alpha);
  }
}

TEST(WinSurface, ATransparentFillLeavesEvenTheDrawnListAlone) {
  TRef<TWinSurface> s = MakeSurface(16, 16);
  s->MarkDirty(TRect{0, 0, 16, 16});
  s->FillRect(TRect{0, 0, 16, 16}, 0x00FFFFFF);
  EXPECT_EQ(s->Drawn->Count, 0);
  EXPECT_EQ(s->PixelAt(0, 0), 0xFF000000u);
  s->Origin = {4, 2};
  s->FillRect(TRect{0, 0, 2, 2}, 0xFFFFFFFF);
  ASSERT_EQ(s->Drawn->Count, 1);
  EXPECT_EQ(s->Drawn->Items[0], (TRect{4, 2, 6, 4}));
  EXPECT_EQ(s->PixelAt(4, 2), 0xFFFFFFFFu);
  EXPECT_EQ(s->PixelAt(3, 2), 0xFF000000u);
}

TEST(WinSurface, ImagesAreCopiedOrBlendedByTheirFormat) {
  EnsurePixelFormats();
  TDirectBitmap* opaque = New<TDirectBitmap>(4, 4, FormatR8G8B8);
  opaque->FillRect(TRect{0, 0, 4, 4}, 0xFF0000FF);
  TImage* solid = ImageFromBitmap(opaque, true, u"solid");
  TDirectBitmap* translucent = New<TDirectBitmap>(4, 4, FormatA8R8G8B8);
  translucent->FillRect(TRect{0, 0, 4, 4}, 0x80FF0000);
  TImage* glass = ImageFromBitmap(translucent, true, u"glass");
  TRef<TWinSurface> s = MakeSurface(16, 16);
  s->MarkDirty(TRect{0, 0, 16, 16});
  s->FillRect(TRect{0, 0, 16, 16}, 0xFF000000);
  s->DrawBitmap(solid, TRect{0, 0, 16, 16}, 2, 2);
  s->DrawBitmap(glass, TRect{0, 0, 8, 16}, 6, 6);  // clipped at x 8
  EXPECT_EQ(s->PixelAt(2, 2), 0xFF0000FFu);
  EXPECT_EQ(s->PixelAt(1, 2), 0xFF000000u);
  // d + (s - d) x a / 256: 0 + 255 x 128 / 256 = 127.
  EXPECT_EQ(s->PixelAt(7, 7), 0xFF7F0000u);
  EXPECT_EQ(s->PixelAt(8, 7), 0xFF000000u);
  ASSERT_EQ(s->Drawn->Count, 3);
  EXPECT_EQ(s->Drawn->Items[2], (TRect{6, 6, 8, 10}));
  // A 32-bit image whose pixels are opaque shows its exact colours over any face.
  TDirectBitmap* swatchBitmap = New<TDirectBitmap>(2, 2, FormatA8R8G8B8);
  swatchBitmap->FillRect(TRect{0, 0, 2, 2}, 0xFF3366CC);
  TImage* swatch = ImageFromBitmap(swatchBitmap, true, u"swatch");
  s->FillRect(TRect{10, 10, 16, 16}, 0xFFF0F0F0);
  s->DrawBitmap(swatch, TRect{0, 0, 16, 16}, 12, 12);
  EXPECT_EQ(s->PixelAt(12, 12), 0xFF3366CCu);
  EXPECT_EQ(s->PixelAt(13, 13), 0xFF3366CCu);
  EXPECT_EQ(s->PixelAt(14, 14), 0xFFF0F0F0u);
  solid->Free();
  glass->Free();
  swatch->Free();
}

// A 2 x 2 picture of four colours drawn four times larger, plain and turned a quarter to the right,
// into a surface whose lower half is clean: the quadrants land where the corners put them, and the
// clean blocks keep their pixels. Smoothing blends by its own kernel: only where it draws is checked.
TEST(WinSurface, TransformedImagesFollowTheirCornersAndStayInDirtyBlocks) {
  EnsurePixelFormats();
  TDirectBitmap* quad = New<TDirectBitmap>(2, 2, FormatR8G8B8);
  constexpr TArgbColor kTopLeft = 0xFFFF0000, kTopRight = 0xFF00FF00, kBottomLeft = 0xFF0000FF,
                       kBottomRight = 0xFFFFFF00;
  quad->FillRect(TRect{0, 0, 1, 1}, kTopLeft);
  quad->FillRect(TRect{1, 0, 2, 1}, kTopRight);
  quad->FillRect(TRect{0, 1, 1, 2}, kBottomLeft);
  quad->FillRect(TRect{1, 1, 2, 2}, kBottomRight);
  TImage* image = ImageFromBitmap(quad, true, u"quadrants");
  struct Case {
    const char* Name;
    TPoint Corners[3];  // where the image's top-left, top-right and bottom-left corners go
    bool Smooth;
    TArgbColor Expected[4];  // at (2, 2), (6, 2), (2, 6), (6, 6) of the drawn square; 0: not black
  };
  const Case cases[] = {
      {"scaled", {{0, 0}, {8, 0}, {0, 8}}, false, {kTopLeft, kTopRight, kBottomLeft, kBottomRight}},
      {"scaled, smooth", {{0, 0}, {8, 0}, {0, 8}}, true, {0, 0, 0, 0}},
      {"turned right", {{8, 0}, {8, 8}, {0, 0}}, false, {kBottomLeft, kTopLeft, kBottomRight, kTopRight}},
  };
  for (const Case& c : cases) {
    TRef<TWinSurface> s = MakeSurface(16, 24);
    s->MarkDirty(TRect{0, 0, 16, 24});
    s->FillRect(TRect{0, 0, 16, 24}, 0xFF000000);
    s->TakeDirtyRects();
    // Drawn at (4, 4) and again at (4, 12), where only the first row of blocks is dirty.
    s->MarkDirty(TRect{0, 0, 16, 16});
    s->Drawn->Count = 0;
    s->Origin = {4, 4};
    s->DrawTransformed(image, c.Corners, c.Smooth, TRect{-4, -4, 12, 20});
    s->Origin = {4, 12};
    s->DrawTransformed(image, c.Corners, c.Smooth, TRect{-4, -12, 12, 12});
    const TPoint probes[4] = {{2, 2}, {6, 2}, {2, 6}, {6, 6}};
    for (int i = 0; i < 4; ++i) {
      const TArgbColor first = s->PixelAt(4 + probes[i].X, 4 + probes[i].Y);
      const TArgbColor second = s->PixelAt(4 + probes[i].X, 12 + probes[i].Y);
      if (c.Expected[i] != 0) EXPECT_EQ(first, c.Expected[i]) << c.Name << " probe " << i;
      else EXPECT_NE(first, 0xFF000000u) << c.Name << " probe " << i;
      // The second copy shows the same where its blocks were dirty and nothing below row 16.
      EXPECT_EQ(second, 12 + probes[i].Y < 16 ? first : 0xFF000000u) << c.Name << " clean probe " << i;
    }
    EXPECT_EQ(s->PixelAt(3, 4), 0xFF000000u) << c.Name << ": left of the square";
    EXPECT_EQ(s->PixelAt(12, 4), 0xFF000000u) << c.Name << ": right of the square";
    ASSERT_EQ(s->Drawn->Count, 2) << c.Name;
    EXPECT_EQ(s->Drawn->Items[0], (TRect{4, 4, 12, 12})) << c.Name;
  }
  image->Free();
}

// A picture clear at the top, opaque blue in the middle and half-clear red at the bottom, drawn
// twice its size over white: what is clear shows the white, as it does for a picture at its own
// size, whether the picture holds straight or premultiplied alpha.
TEST(WinSurface, TransformedImagesBlendByTheirAlpha) {
  EnsurePixelFormats();
  struct Case {
    const char* Name;
    TPixelFormat* Format;  // fills go through it: the premultiplied one stores 0x80800000
    bool Smooth;
  };
  const Case cases[] = {{"straight", FormatA8R8G8B8, false},
                        {"straight, smooth", FormatA8R8G8B8, true},
                        {"premultiplied", FormatA8R8G8B8Premul, false},
                        {"premultiplied, smooth", FormatA8R8G8B8Premul, true}};
  auto near = [](TArgbColor a, TArgbColor b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  for (const Case& c : cases) {
    auto* bitmap = New<TDirectBitmap>(10, 30, c.Format);
    bitmap->FillRect(TRect{0, 0, 10, 10}, 0u);
    bitmap->FillRect(TRect{0, 10, 10, 20}, 0xFF2040C0u);
    bitmap->FillRect(TRect{0, 20, 10, 30}, 0x80FF0000u);
    TImage* image = ImageFromBitmap(bitmap, true, u"bands");
    TRef<TWinSurface> s = MakeSurface(24, 64);
    s->MarkDirty(TRect{0, 0, 24, 64});
    s->FillRect(TRect{0, 0, 24, 64}, 0xFFFFFFFF);
    const TPoint corners[3] = {{2, 2}, {22, 2}, {2, 62}};
    s->DrawTransformed(image, corners, c.Smooth, TRect{0, 0, 24, 64});
    EXPECT_EQ(s->PixelAt(12, 10), 0xFFFFFFFFu) << c.Name << ": the clear band";
    EXPECT_EQ(s->PixelAt(12, 32), 0xFF2040C0u) << c.Name << ": the opaque band";
    EXPECT_TRUE(near(s->PixelAt(12, 52), 0xFFFF7F7Fu)) << c.Name << ": the half-clear band " << std::hex << s->PixelAt(12, 52);
    image->Free();
  }
}

}  // namespace
}  // namespace slm
