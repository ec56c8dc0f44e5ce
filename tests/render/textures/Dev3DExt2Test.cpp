/*
 * Covers how a picture too big for one texture is cut into pooled tiles, how edges are padded, and
 * how tiles and antialiased boxes look once drawn. A multi-texture obtains tiles from its manager
 * in Prepare or during Draw2D, frames each with one pixel so that neighbours overlap by two, and
 * gives them back through RecycleTiles for other pictures to reuse. The drawing tests begin a
 * scene, draw, end the scene and then read the pixels back, in that order.
 */
#include "render/textures/Dev3DExt2.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/RenderTestSupport.h"
#include "render/textures/Dev3DBoxExt2.h"
#include "render/textures/TileBitmap.h"

namespace slm {
namespace {

using test::NewBitmap;
using test::OffscreenOutput;
using test::PixelAt;

TEST(TiledTextures, TilesCoverMostAndWasteLeast) {
  OffscreenOutput output(64, 64);
  auto manager = MakeRef<TTextureManager6>(output.Screen.Get());
  ASSERT_EQ(manager->TileManagers.size(), 9u);
  struct Case {
    int32_t Width, Height, TileWidth, TileHeight, UsedWidth, UsedHeight;
  };
  // Requests include the one-pixel frame, so they are 2 larger than the picture. For 514 x 100 the
  // 512 x 256 tile covers 51200 pixels and the 256 x 128 tile 25600, so the wide one wins although
  // it wastes 79872 texels against 7168.
  const Case cases[] = {
      {1002, 702, 512, 512, 512, 512},  // a 1000 x 700 picture's first tile
      {102, 52, 256, 64, 102, 52},      // 256 x 64 wastes 11 080 texels, the least of the seven that cover
      {42, 42, 64, 64, 42, 42},         // a 40 x 40 picture
      {514, 100, 512, 256, 512, 100},   // covered area first: a 512-wide tile although 256 x 128 wastes less
  };
  for (const Case& c : cases) {
    TRef<TTextureTile> tile = TRef<TTextureTile>::Adopt(manager->AllocTile(c.Width, c.Height));
    ASSERT_TRUE(tile) << c.Width << "x" << c.Height;
    EXPECT_EQ(tile->Size(), (TPoint{c.TileWidth, c.TileHeight})) << c.Width << "x" << c.Height;
    EXPECT_EQ(tile->UsedWidth, c.UsedWidth);
    EXPECT_EQ(tile->UsedHeight, c.UsedHeight);
  }
  // A request without area yields null, whereas a missing manager or screen makes the constructor
  // throw.
  EXPECT_EQ(manager->AllocTile(0, 10), nullptr);
  EXPECT_THROW(New<TMultiTexture6>(nullptr), Exception);
  EXPECT_THROW(New<TTextureManager6>(nullptr), Exception);
}

TEST(TiledTextures, APictureIsLaidOutInOverlappingTilesThatComeBackToThePool) {
  OffscreenOutput output(64, 64);
  auto manager = MakeRef<TTextureManager6>(output.Screen.Get());
  TRef<TSysBitmap> picture = NewBitmap(1000, 700);
  auto texture = MakeRef<TMultiTexture6>(manager.Get());
  texture->SetBitmap(picture.Get(), false, TRect{0, 0, 1000, 700}, 1, 1, false, false);
  texture->Prepare();
  // Tiles step by 510 pixels: 512-wide tiles at x = -1 and 509, each row as high as it needs.
  std::vector<TPoint> origins;
  for (TTextureTile* t : texture->Tiles) origins.push_back(t->Origin);
  // The inner part of a 512-wide tile is 510 wide. The tile at -1 covers source columns 0 to 509
  // with it and the tile at 509 begins at 510, so inner parts meet without a gap.
  const std::vector<TPoint> expected{{-1, -1}, {509, -1}, {-1, 509}, {509, 509}};
  EXPECT_EQ(origins, expected);
  // Every source pixel lies inside some tile's inner part.
  for (int32_t y = 0; y < 700; y += 3)
    for (int32_t x = 0; x < 1000; x += 7) {
      bool inside = false;
      for (TTextureTile* t : texture->Tiles)
        inside |= x - t->Origin.X >= 1 && x - t->Origin.X < t->UsedWidth - 1 && y - t->Origin.Y >= 1 &&
                  y - t->Origin.Y < t->UsedHeight - 1;
      ASSERT_TRUE(inside) << x << "," << y;
    }
  TTextureTile* first = texture->Tiles[0];
  // Tiles are counted before recycling, so an equal count after the second picture proves that it
  // took idle tiles and made no new ones.
  size_t made = 0;
  for (TTileManager* m : manager->TileManagers) made += m->All.size();
  texture->RecycleTiles();
  EXPECT_TRUE(first->Pending);
  const std::vector<TTextureTile*>& idle = manager->TileManagers[0]->FreeTiles;
  EXPECT_NE(std::find(idle.begin(), idle.end(), first), idle.end());
  // A second picture of the same size reuses the idle tiles.
  auto again = MakeRef<TMultiTexture6>(manager.Get());
  again->SetBitmap(picture.Get(), false, TRect{0, 0, 1000, 700}, 1, 1, false, false);
  again->Prepare();
  size_t after = 0;
  for (TTileManager* m : manager->TileManagers) after += m->All.size();
  EXPECT_EQ(after, made);
  EXPECT_EQ(again->Tiles.size(), 4u);
  // The multi-texture outlives its manager; its tiles then go with it.
  manager.Reset();
  // Freeing the manager clears this back pointer, so the multi-texture can release its four tiles
  // afterwards without reaching for a pool that is gone.
  EXPECT_EQ(again->Manager, nullptr);
  again.Reset();
}

TEST(TiledTextures, TheTileBitmapFramesEachCellWithItsOwnEdge) {
  TRef<TSysBitmap> source = NewBitmap(10, 10);
  // A pixel spells its own position as y * 256 + x, so one that is read back tells which source
  // pixel it came from.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) source->ScanLine32(y)[x] = 0xFF000000u | uint32_t(y << 8 | x);
  auto tiles = MakeRef<TTileBitmap>(source.Get(), 2, 2, false);
  ASSERT_EQ(tiles->Size(), (TPoint{14, 14}));
  struct Case {
    int32_t Virtual, Source;
  };
  // Both cells of 5 source columns gain a frame column on either side, giving 7 + 7 = 14. Columns
  // 6 and 7 are the frames that touch: 6 repeats column 4, the end of the first cell, and 7
  // repeats column 5, the start of the second.
  const Case columns[] = {{0, 0}, {1, 0}, {5, 4}, {6, 4}, {7, 5}, {8, 5}, {13, 9}};
  uint32_t row[14];
  ASSERT_EQ(tiles->GetPixels(reinterpret_cast<uint8_t*>(row), sizeof row, 0, 0, 3, 14), 56);
  for (const Case& c : columns) {
    EXPECT_EQ(tiles->SourceColumn(c.Virtual), c.Source) << c.Virtual;
    const bool border = tiles->IsBorderColumn(c.Virtual);
    // Frame pixels keep the colour of the edge they repeat but have alpha 0. Virtual row 3 lies
    // behind one frame row, so it shows source row 2.
    EXPECT_EQ(row[c.Virtual], (border ? 0u : 0xFF000000u) | uint32_t(2 << 8 | c.Source)) << "column " << c.Virtual;
  }
  // A border row is transparent all along; a run read from the middle matches the whole row.
  uint32_t border[14];
  tiles->GetPixels(reinterpret_cast<uint8_t*>(border), sizeof border, 0, 0, 6, 14);
  for (uint32_t p : border) EXPECT_EQ(p >> 24, 0u);
  uint32_t part[4];
  tiles->GetPixels(reinterpret_cast<uint8_t*>(part), sizeof part, 0, 5, 3, 4);
  EXPECT_EQ(0, std::memcmp(part, row + 5, sizeof part));
  // The count is cut to the row; bad arguments are assertion failures.
  EXPECT_EQ(tiles->GetPixels(reinterpret_cast<uint8_t*>(row), sizeof row, 0, 12, 0, 10), 8);
  EXPECT_THROW(tiles->GetPixels(reinterpret_cast<uint8_t*>(row), sizeof row, 0, 14, 0, 1), Exception);
  EXPECT_THROW(tiles->GetPixels(reinterpret_cast<uint8_t*>(row), sizeof row, -1, 0, 0, 1), Exception);
  EXPECT_THROW(tiles->GetPixels(reinterpret_cast<uint8_t*>(row), 8, 0, 0, 0, 3), Exception);
}

TEST(TiledTextures, EdgePixelsRepeatOutwards) {
  TRef<TSysBitmap> b = NewBitmap(6, 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) b->ScanLine32(y)[x] = uint32_t(y * 16 + x);
  // Right and bottom are exclusive, so columns 1 to 3 and rows 1 to 2 are the source of the
  // padding. Pixel (5, 4) takes the value of (3, 2), which is 2 * 16 + 3 = 35.
  RepeatEdgePixels(b.Get(), TRect{1, 1, 4, 3});
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(b->ScanLine32(y)[x], uint32_t(std::clamp(y, 1, 2) * 16 + std::clamp(x, 1, 3))) << x << "," << y;
  TRef<TSysBitmap> rgb = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(4, 4, FormatR8G8B8));
  EXPECT_THROW(RepeatEdgePixels(rgb.Get(), TRect{0, 0, 2, 2}), Exception);
  // The tile starts one pixel before the source, so the 40 source pixels fall on tile pixels 1 to
  // 40, and 41 is the exclusive end.
  EXPECT_EQ(ClipToSource(TPoint{-1, -1}, TPoint{64, 64}, TPoint{40, 40}), (TRect{1, 1, 41, 41}));
}

// A picture larger than one tile comes out pixel for pixel, seams included, under both samplings;
// tint and opacity apply to every tile; at opacity 0 nothing is drawn and nothing uploaded.
TEST(TiledTextures, APictureOfManyTilesDrawsWithoutSeams) {
  OffscreenOutput output(700, 600);
  auto manager = MakeRef<TTextureManager6>(output.Screen.Get());
  TRef<TSysBitmap> picture = test::PatternBitmap(650, 560, 11, true);
  struct Case {
    const char* Name;
    bool Point;
    uint8_t Opacity;
    bool Tinted;
  };
  const Case cases[] = {{"point", true, 255, false}, {"linear", false, 255, false}, {"tinted half", true, 128, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto texture = MakeRef<TMultiTexture6>(manager.Get());
    texture->SetBitmap(picture.Get(), false, TRect{0, 0, 650, 560}, 1, 1, false, false);
    texture->PointSampling = c.Point;
    texture->Opacity = c.Opacity;
    texture->Tinted = c.Tinted;
    texture->Tint = TRgbColor{255, 0, 255};  // blue and red kept, green removed
    ASSERT_TRUE(output.Begin(0xFF000000u));
    texture->Draw2D(TFloatPoint{10, 20}, TFloatPoint{0, 0}, TFloatPoint{1, 0}, TFloatPoint{0, 1});
    ASSERT_TRUE(output.Screen->EndScene(false));
    TRef<TSysBitmap> drawn = output.ReadBack();
    EXPECT_GT(texture->Tiles.size(), 1u);
    EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) -> uint32_t {
      if (x < 10 || y < 20 || x >= 660 || y >= 580) return 0xFF000000u;
      uint32_t p = PixelAt(picture.Get(), x - 10, y - 20);
      if (c.Tinted) p &= 0xFFFF00FFu;
      uint32_t out = 0xFF000000u;
      // Over black, opacity scales each channel with rounding: 200 at opacity 128 gives (200 * 128
      // + 127) / 255 = 100. At 255 the channel comes out unchanged.
      for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t((((p >> shift) & 0xFF) * c.Opacity + 127) / 255) << shift;
      return out;
    }, 1));
  }
  auto hidden = MakeRef<TMultiTexture6>(manager.Get());
  hidden->SetBitmap(picture.Get(), false, TRect{0, 0, 650, 560}, 1, 1, false, false);
  hidden->Opacity = 0;
  ASSERT_TRUE(output.Begin(0xFF000000u));
  hidden->Draw2D(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{1, 0}, TFloatPoint{0, 1});
  output.Screen->EndScene(false);
  // An empty list shows that the invisible draw gave up before asking the manager for tiles.
  EXPECT_TRUE(hidden->Tiles.empty());
  EXPECT_TRUE(test::SamePixels(output.ReadBack().Get(), [](int32_t, int32_t) { return 0xFF000000u; }, 0));
}

// Antialiased edges feather only the picture's outline: inside (seams too) the picture is exact,
// and the pixels just outside its edge are partly covered.
TEST(TiledTextures, AntialiasedPicturesFeatherOnlyTheirOutline) {
  OffscreenOutput output(700, 400);
  auto manager = MakeRef<TTextureManager6>(output.Screen.Get());
  TRef<TSysBitmap> picture = NewBitmap(600, 300);
  picture->FillRect(TRect{0, 0, 600, 300}, 0xFFFFFFFFu);
  auto texture = MakeRef<TMultiTexture6>(manager.Get());
  texture->SetBitmap(picture.Get(), false, TRect{0, 0, 600, 300}, 1, 1, false, false);
  texture->Antialiased = true;
  ASSERT_TRUE(output.Begin(0xFF000000u));
  texture->Draw2D(TFloatPoint{50, 50}, TFloatPoint{0, 0}, TFloatPoint{1, 0}, TFloatPoint{0, 1});
  ASSERT_TRUE(output.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = output.ReadBack();
  // The picture fills columns 50 to 649 and is wider than a 512-wide tile, so this row crosses a
  // seam, where a feathered inner edge would be darker than white.
  for (int32_t x = 51; x < 649; x += 5) ASSERT_EQ(PixelAt(drawn.Get(), x, 200), 0xFFFFFFFFu) << x;
  const uint32_t outside = PixelAt(drawn.Get(), 49, 200) & 0xFF;
  EXPECT_GT(outside, 0u);
  EXPECT_LT(outside, 255u);
  EXPECT_EQ(PixelAt(drawn.Get(), 40, 200), 0xFF000000u);
}

TEST(BoxAntialiasing, BoxesTakeTheirCornerColoursAndFeatherTheFlaggedEdges) {
  OffscreenOutput output(200, 100);
  auto box = MakeRef<TBoxAntialiaser>(output.Screen.Get());
  ASSERT_NE(box->Texture->DeviceTexture(), nullptr);
  ASSERT_TRUE(output.Begin(0xFF000000u));
  // Left edge feathered, right edge hard.
  box->Draw(TVec3{20, 20, 0}, TVec3{100, 0, 0}, TVec3{0, 50, 0}, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
            kEdgeLeft);
  ASSERT_TRUE(output.Screen->EndScene(false));
  TRef<TSysBitmap> drawn = output.ReadBack();
  // The box spans columns 20 to 119. The feathered left edge spills partial red into column 19,
  // while the hard right edge ends exactly between 119 and 120. Row 40 keeps clear of the top and
  // bottom edges.
  EXPECT_EQ(PixelAt(drawn.Get(), 60, 40), 0xFFFF0000u);
  const uint32_t left = (PixelAt(drawn.Get(), 19, 40) >> 16) & 0xFF;
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 255u);
  EXPECT_EQ(PixelAt(drawn.Get(), 119, 40), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(drawn.Get(), 120, 40), 0xFF000000u);
}

}  // namespace
}  // namespace slm
