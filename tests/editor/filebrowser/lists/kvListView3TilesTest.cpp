/*
 * Checks the slide tiles of a list view: how a picture is fitted into its box, what is painted,
 * which shadow it gets and when a new picture is asked for. A tile is normally placed straight on
 * a standalone tree and sized by its theme from the wanted picture box; the last test puts tiles
 * into a real list view. Shadow and caption control come into being while a tile is painted, so
 * tests must paint before they look at them. Shadows also go through a shared cache, which
 * TearDown empties so that no test leaves any behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/lists/ListViewTestSupport3.h"
#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm::kvlistview3 {
namespace {

// A picture of one colour; the caller's reference.
TImage* Picture(int32_t w, int32_t h, bool alpha, TArgbColor colour = 0xFF3060C0u) {
  auto* bitmap = New<TDirectBitmap>(w, h, alpha ? FormatA8R8G8B8 : FormatR8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, colour);
  return ImageFromBitmap(bitmap, true, u"");
}

TEST(TileFit, PicturesKeepTheirShapeInTheBox) {
  struct Case {
    TPoint Picture;
    TPoint Box;
    TPoint Expected;
  };
  // The height is tried first: 400 x 300 at 60 high is 80 wide, which fits. 400 x 100 would be 240
  // wide, so the width of 120 decides and the height becomes 30. Without a picture 60 * 3 / 2
  // gives 90. A very thin picture may round to a width of 0.
  const Case cases[] = {
      {{400, 300}, {120, 60}, {80, 60}},   // wider box: the height decides
      {{300, 400}, {120, 60}, {45, 60}},
      {{400, 100}, {120, 60}, {120, 30}},  // flatter picture: the width decides
      {{120, 60}, {120, 60}, {120, 60}},
      {{0, 0}, {120, 60}, {90, 60}},       // no picture: 3 x 2
      {{1, 1000}, {120, 60}, {0, 60}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPictureSize(c.Picture.X, c.Picture.Y, c.Box.X, c.Box.Y), c.Expected)
        << c.Picture.X << "x" << c.Picture.Y << " in " << c.Box.X << "x" << c.Box.Y;
}

class Tiles : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(600, 400);
  }
  void TearDown() override {
    tree.reset();
    // Emptied once the tree and its tiles are gone, but before the base class takes the toolkit
    // down.
    ShadowCache().Clear();
    test::ControlsTest::TearDown();
  }
  // A tile at (10, 10) whose picture box is the size.
  TFrameSlideItem* MakeTile(TPoint box) {
    // The tile has no list view behind it, so these tests see it without a view's clip area or
    // layout.
    auto* tile = New<TFrameSlideItem>(nullptr, nullptr, tree->Root->CreateChildFrame());
    tile->SetPosition(10, 10);
    // The theme adds the margins and the caption line around the box, so a test only has to name
    // the box.
    tile->SetSizePt(tile->Theme()->TileSizeFor(box));
    return tile;
  }
  std::unique_ptr<test::TStandaloneTree> tree;
};

// A folder picture is clear around the folder: the tile shows through there, whether the picture
// is drawn scaled or at its own size, straight or premultiplied.
TEST_F(Tiles, ThePicturesTransparentPartsShowTheTileNotBlack) {
  struct Case {
    const char* Name;
    int32_t Side;  // of the square picture; the box is 60 x 60
    TPixelFormat* Format;
  };
  // A side of 200 has to be shrunk into the box of 60, while a side of 60 is drawn without
  // scaling; each way is tried with both alpha formats.
  const Case cases[] = {{"scaled straight", 200, FormatA8R8G8B8},
                        {"scaled premultiplied", 200, FormatA8R8G8B8Premul},
                        {"own size straight", 60, FormatA8R8G8B8},
                        {"own size premultiplied", 60, FormatA8R8G8B8Premul}};
  for (const Case& c : cases) {
    TFrameSlideItem* tile = MakeTile({60, 60});
    auto* bitmap = New<TDirectBitmap>(c.Side, c.Side, c.Format);
    bitmap->FillRect(TRect{0, 0, c.Side, c.Side}, 0u);
    // Only the middle half is solid: 50 to 150 of 200, or 15 to 45 once scaled to 60. A clear
    // border stays on every side.
    bitmap->FillRect(TRect{c.Side / 4, c.Side / 4, c.Side * 3 / 4, c.Side * 3 / 4}, 0xFFC03020u);
    tile->SetImage(ImageFromBitmap(bitmap, true, u""));
    const TRect box = tile->PictureBox();
    tree->Frame->BuildInvalidRegion();
    // The list behind the tile is white.
    TWinSurface* surface = tree->Surface();
    // The white covers whatever earlier painting left, so a spot that is still white after Paint
    // shows that the clear part added nothing, least of all black.
    surface->MarkDirty(TRect{0, 0, 600, 400});
    surface->FillRect(TRect{0, 0, 600, 400}, 0xFFFFFFFFu);
    tile->Paint(surface);
    EXPECT_TRUE(test::NearColour(surface->PixelAt(box.Left + 2, box.Top + 2), 0xFFFFFFFFu)) << c.Name;
    EXPECT_TRUE(test::NearColour(surface->PixelAt(box.Left + 30, box.Top + 30), 0xFFC03020u)) << c.Name;
    // The next case puts its tile in the same place, so this one has to go first.
    tile->Free();
  }
}

TEST_F(Tiles, APictureOf400x300FitsA120x60BoxAs80x60StandingOnItsBottom) {
  TFrameSlideItem* tile = MakeTile({120, 60});
  const TRect box = tile->PictureBox();
  EXPECT_EQ(box, (TRect{6, 8, 126, 68}));
  const int32_t line = tile->Theme()->CaptionLineHeight();
  EXPECT_GT(line, 0);
  // From the top: margin 8, box 60, gap 8, caption line, margin 8. The line height depends on the
  // font, so it is asked of the theme.
  EXPECT_EQ(tile->Height(), 8 + 60 + 8 + line + 8);
  EXPECT_EQ(tile->CaptionRect(), (TRect{6, tile->Height() - 8 - line, 126, tile->Height() - 8}));
  tile->SetImage(Picture(400, 300, false, 0xFFC03020u));
  // The picture is 80 wide and centred in the 120 of the box: 6 + (120 - 80) / 2 = 26, up to 106.
  // Its height fills the box.
  EXPECT_EQ(tile->FittedPictureRect(), (TRect{26, 8, 106, 68}));
  // Painted scaled into the fitted rectangle (the tile sits at 10, 10).
  tree->Frame->BuildInvalidRegion();
  // The first two samples lie just inside opposite corners of the fitted picture, the next two
  // three pixels or so beside its left and right edges.
  EXPECT_TRUE(test::NearColour(tree->Surface()->PixelAt(10 + 28, 10 + 10), 0xFFC03020u));
  EXPECT_TRUE(test::NearColour(tree->Surface()->PixelAt(10 + 104, 10 + 66), 0xFFC03020u));
  EXPECT_FALSE(test::NearColour(tree->Surface()->PixelAt(10 + 23, 10 + 38), 0xFFC03020u));
  EXPECT_FALSE(test::NearColour(tree->Surface()->PixelAt(10 + 109, 10 + 38), 0xFFC03020u));
  tile->SetImage(Picture(400, 100, false));
  // At a width of 120 the picture is 30 high, so its top is at 68 - 30 = 38.
  EXPECT_EQ(tile->FittedPictureRect(), (TRect{6, 38, 126, 68})) << "a flat picture stands on the box's bottom";
  // The picture takes the mouse, the margin beside it does not; of the caption line only the text.
  tile->SetCaption(u"a.jpg");
  tree->Frame->BuildInvalidRegion();
  // The caption control is there only after painting, hence the paint just before.
  ASSERT_NE(tile->CaptionControl(), nullptr);
  const int32_t captionY = tile->Height() - 8 - line / 2;
  struct Case {
    TPoint At;
    bool Takes;
  };
  // The picture now covers 6 to 126 by 38 to 68. (10, 20) is inside the box but above the flat
  // picture, and x = 8 is in the caption line but left of the centred text. The last point is in
  // the bottom margin.
  const Case cases[] = {{{60, 50}, true}, {{10, 20}, false}, {{66, captionY}, true}, {{8, captionY}, false},
                        {{66, tile->Height() - 2}, false}};
  for (const Case& c : cases) EXPECT_EQ(tile->PtInControl(c.At.X, c.At.Y) != 0, c.Takes) << c.At.X << "," << c.At.Y;
}

TEST_F(Tiles, PicturesWithAlphaGetNoShadow) {
  struct Case {
    const char* Name;
    bool HasPicture;
    bool Alpha;
    bool Shadow;
  };
  const Case cases[] = {
      {"opaque", true, false, true},
      {"alpha", true, true, false},
      {"placeholder", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFrameSlideItem* tile = MakeTile({120, 60});
    if (c.HasPicture) tile->SetImage(Picture(400, 300, c.Alpha, c.Alpha ? 0x803060C0u : 0xFF3060C0u));
    tree->Frame->BuildInvalidRegion();
    // The shadow is looked up during painting; for a picture with alpha the entry stays empty.
    EXPECT_EQ(tile->Shadow().Picture != nullptr, c.Shadow);
    if (c.Shadow) {
      EXPECT_EQ(tile->Shadow().Offset, (TPoint{-8, -8}));
      // Made for the fitted size: grown by the shadow's sides.
      const TPoint fit = c.HasPicture ? TPoint{80, 60} : TPoint{90, 60};
      // The 20 extra pixels are not split evenly: the offset of -8 puts 8 on the left and top,
      // which leaves 12 on the right and bottom.
      EXPECT_EQ(tile->Shadow().Picture->Width(), fit.X + 20);
      EXPECT_EQ(tile->Shadow().Picture->Height(), fit.Y + 20);
    }
    tile->Free();
  }
}

TEST_F(Tiles, TheShadowCacheKeepsSizesBelow1024) {
  // A cache of its own, so Count starts at zero whatever the shared one holds.
  TShadowCache cache;
  TShadowEntry a, b, big1, big2;
  cache.GetShadow({80, 60}, a);
  cache.GetShadow({80, 60}, b);
  ASSERT_NE(a.Picture, nullptr);
  EXPECT_EQ(a.Picture, b.Picture) << "made once per size";
  EXPECT_EQ(cache.Count(), 1);
  // 1024 itself already counts as large, and one large side is enough.
  cache.GetShadow({1024, 60}, big1);
  cache.GetShadow({1024, 60}, big2);
  EXPECT_EQ(cache.Count(), 1) << "large sizes are made anew";
  // Every GetShadow gives the caller a reference. a and b hold the same picture, and it is still
  // released twice.
  for (TShadowEntry* e : {&a, &b, &big1, &big2}) ReleaseImageRef(e->Picture);
  TShadowEntry none;
  cache.GetShadow({0, 60}, none);
  EXPECT_EQ(none.Picture, nullptr);
}

TEST_F(Tiles, EveryResizeAsksForAPictureOfTheBoxAndOnlyLargeEnoughPicturesAreTaken) {
  TFrameSlideItem* tile = MakeTile({120, 60});
  std::vector<std::string> heard;
  // The key is set and the tile sized before the callbacks are attached, so only the resize below
  // is heard.
  tile->SetKey(u"/photos/a.jpg");
  // Makes a callback that notes its label, the length of the key and the box; "/photos/a.jpg" has
  // 13 characters.
  auto record = [&heard](const char* what) {
    return [&heard, what](TFrameSlideItem*, const std::u16string& key, const TPoint& box) {
      heard.push_back(std::string(what) + " " + std::to_string(key.size()) + " " + std::to_string(box.X) + "x" +
                      std::to_string(box.Y));
    };
  };
  tile->OnCancelPicture = record("cancel");
  tile->OnRequestPicture = record("request");
  tile->SetSizePt(tile->Theme()->TileSizeFor({100, 50}));
  // The old request is cancelled before the new one goes out, and both calls already carry the new
  // box.
  EXPECT_EQ(heard, (std::vector<std::string>{"cancel 13 100x50", "request 13 100x50"}));
  struct Case {
    TPoint Decoded;
    bool Force;
    bool Taken;
  };
  // The box is 100 x 50 by now. A picture must reach it in both directions, so one missing pixel
  // in either is enough to refuse it, unless Force is set.
  const Case cases[] = {{{100, 50}, false, true}, {{99, 50}, false, false}, {{100, 49}, false, false},
                        {{20, 10}, true, true}};
  for (const Case& c : cases) {
    TImage* picture = Picture(c.Decoded.X, c.Decoded.Y, false);
    const bool taken = tile->SetImageIfLarger(picture, c.Decoded, c.Force);
    EXPECT_EQ(taken, c.Taken) << c.Decoded.X << "x" << c.Decoded.Y;
    EXPECT_EQ(tile->Picture() == picture, c.Taken);
    // A taken picture passes its reference to the tile; a refused one stays with the caller, who
    // has to release it.
    if (!taken) picture->Release();
  }
  // A clone shares the picture and the settings.
  tile->SetCaption(u"a.jpg");
  TFrameSlideItem* copy = tile->Clone(tree->Root->CreateChildFrame());
  EXPECT_EQ(copy->Picture(), tile->Picture());
  EXPECT_EQ(copy->Caption(), u"a.jpg");
  EXPECT_EQ(copy->Key(), u"/photos/a.jpg");
  EXPECT_EQ(copy->Width(), tile->Width());
}

TEST_F(Tiles, OnlyTilesInTheirViewsClipAreaPaintTheirPicture) {
  auto* view = New<TFrameListView>(tree->Root->CreateChildFrame());
  view->SetVerticalLayout(true);
  view->SetBounds(TRect{0, 0, 300, 200});
  std::vector<TFrameSlideItem*> tiles;
  for (int32_t i = 0; i < 8; ++i) {
    auto* tile = New<TFrameSlideItem>(view, nullptr, view->AddItem(i));
    tile->SetSizePt(view->GetItemSize());
    tile->SetImage(Picture(400, 300, false, 0xFFC03020u));
    view->Items(i)->SetContent(tile);
    tiles.push_back(tile);
  }
  // Two columns of 84-pixel rows in a clip area 200 high: row 3 lies below it.
  struct Case {
    int32_t Index;
    bool OnScreen;
  };
  // With two columns, tiles 6 and 7 are in row 3, which starts no higher than 3 * 84 = 252, below
  // the clip area's 200. Tile 3 is in row 1.
  const Case cases[] = {{0, true}, {3, true}, {6, false}, {7, false}};
  for (const Case& c : cases) {
    TFrameSlideItem* tile = tiles[static_cast<size_t>(c.Index)];
    // Paint is called on the tile directly, past the tree's own choice of what to draw, so the
    // tile itself has to find out that it is off screen.
    tile->Paint(tree->Surface());
    // A tile outside the clip area must stop before it makes its shadow or caption control, so
    // both stay null.
    EXPECT_EQ(tile->Shadow().Picture != nullptr, c.OnScreen) << "tile " << c.Index;
    EXPECT_EQ(tile->CaptionControl() != nullptr, c.OnScreen) << "tile " << c.Index;
  }
}

}  // namespace
}  // namespace slm::kvlistview3
