/*
 * Checks two sets of built-in pictures through their loaders. The publish button's pieces are
 * compared by size and alpha for each state, and the speed table's cells are compared with the
 * pixels ImageMagick decodes from the same bitmap, then with a few fixed values. The last part
 * releases the table and reads it again, and tries cells outside it.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/vcl/VclTestSupport.h"
#include "editor/controls/vcl/vclPublishButtonRes.h"
#include "editor/controls/vcl/vclSpeedTableRes.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

using ResourcePictures = test::VclControlsTest;

TEST_F(ResourcePictures, PublishButtonSkinHasAStripAndAnOverlayPerState) {
  struct Case {
    int32_t state;
    bool overlay;
    int32_t width, height;
    bool alpha;
  };
  const Case cases[] = {
      {0, false, 5, 34, false}, {1, false, 5, 34, false}, {2, false, 5, 34, false}, {3, false, 5, 34, false},
      {0, true, 8, 8, true},    {1, true, 8, 8, true},    {2, true, 15, 12, true},  {3, true, 8, 8, true},
  };
  for (const Case& c : cases) {
    // Adopt takes over the reference the loader hands out; a piece that failed to load stops at
    // the next line, before it is used.
    TRef<TImage> image = TRef<TImage>::Adopt(LoadPublishButtonPiece(c.state, c.overlay));
    ASSERT_TRUE(image) << "row " << &c - cases;
    EXPECT_EQ(image->Width(), c.width) << "row " << &c - cases;
    EXPECT_EQ(image->Height(), c.height) << "row " << &c - cases;
    ASSERT_NE(image->PixelFormat(), nullptr) << "row " << &c - cases;
    EXPECT_EQ(image->PixelFormat()->HasAlpha(), c.alpha) << "row " << &c - cases;
  }
}

// The table as ImageMagick reads the committed picture, cell by cell; the cells older projects
// are known to give; nothing on or above the diagonal.
TEST_F(ResourcePictures, SpeedTableHoldsTheKnownCellsAndMatchesImageMagick) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  bool ok = false;
  const std::string rgb = test::RunOutput(
      {"convert", std::string(SLM_SOURCE_DIR) + "/data/builtin/editor/SpeedTable.bmp", "-depth", "8", "rgb:-"}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rgb.size(), 101u * 101u * 3u);
  for (int32_t row = 0; row < 101; ++row) {
    for (int32_t column = 0; column < 101; ++column) {
      uint8_t p = 0, q = 0;
      ASSERT_TRUE(SpeedTableCell(row, column, p, q));
      // Three bytes a pixel, row by row: cell (24, 75) starts at (24 * 101 + 75) * 3 = 7497. Red
      // holds p, green holds q and blue stays 0.
      const size_t at = (static_cast<size_t>(row) * 101 + static_cast<size_t>(column)) * 3;
      // The bytes come in a string whose char may be signed; uncast, 143 could compare as -113.
      ASSERT_EQ(p, static_cast<uint8_t>(rgb[at])) << row << ", " << column;
      ASSERT_EQ(q, static_cast<uint8_t>(rgb[at + 1])) << row << ", " << column;
      ASSERT_EQ(rgb[at + 2], 0) << row << ", " << column;
      // Values stand only where the column is greater than the row. The sum is taken as int, so it
      // cannot wrap and 0 means both are 0.
      if (row >= column) {
        ASSERT_EQ(p + q, 0) << row << ", " << column;
      }
    }
  }
  struct Case {
    int32_t row, column;
    uint8_t p, q;
  };
  const Case cases[] = {{24, 75, 79, 82}, {0, 1, 3, 143}, {0, 50, 23, 117}, {25, 75, 82, 82}, {50, 100, 117, 23}, {0, 100, 0, 0}};
  for (const Case& c : cases) {
    uint8_t p = 0, q = 0;
    ASSERT_TRUE(SpeedTableCell(c.row, c.column, p, q));
    EXPECT_EQ(p, c.p) << "row " << &c - cases;
    EXPECT_EQ(q, c.q) << "row " << &c - cases;
  }
  // Released, the next use loads it again.
  ReleaseSpeedTablePicture();
  // Start values other than the expected ones, so a call that wrote nothing would show.
  uint8_t p = 1, q = 1;
  EXPECT_TRUE(SpeedTableCell(0, 1, p, q));
  EXPECT_EQ(q, 143);
  ReleaseSpeedTablePicture();
  EXPECT_FALSE(SpeedTableCell(101, 0, p, q));
  // Rows and columns run from 0 to 100. A cell outside gives false and also clears p and q, which
  // still held the values of cell (0, 1).
  EXPECT_EQ(p + q, 0);
  EXPECT_FALSE(SpeedTableCell(0, -1, p, q));
}

}  // namespace
}  // namespace slm
