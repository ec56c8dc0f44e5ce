/*
 * Checks the theme layer in the state where no theme library is loaded, along with the drawing
 * helpers that need none. The first tests pin what callers get without themes: failed loads, null
 * entry points, refused draws and a cleared bitmap. A table test maps flat detail numbers to part
 * and state pairs, and the last ones compare frames, arrows and cached glyphs pixel by pixel. The
 * load count, the scratch bitmap and the glyph cache outlive single calls, so the order of calls
 * matters inside a test.
 */
#include "toolkit/painters/winThemes2.h"

#include <gtest/gtest.h>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {
namespace {

class ThemeServices2 : public test::ControlsTest {};

TEST_F(ThemeServices2, LoadsNoLibraryAndReportsThemesOff) {
  // The count is compared with this starting value, since other code may already hold a use.
  const int32_t users = UxThemeUsers();
  EXPECT_FALSE(LoadUxTheme());
  EXPECT_FALSE(LoadUxTheme());
  // A failed load still counts as a use, so each LoadUxTheme needs its own UnloadUxTheme.
  EXPECT_EQ(UxThemeUsers(), users + 2);
  UnloadUxTheme();
  EXPECT_EQ(UxThemeUsers(), users + 1);
  UnloadUxTheme();
  EXPECT_FALSE(UseThemes());
  // Nothing was bound by name.
  EXPECT_EQ(UxTheme().OpenThemeData, nullptr);
  EXPECT_EQ(UxTheme().DrawThemeBackground, nullptr);
  EXPECT_EQ(ComCtlVersion(), 0xFFFFFFFFu);
  TThemeServices* services = ThemeServices();
  EXPECT_FALSE(services->HasComCtl6);
  EXPECT_FALSE(services->HasUxTheme);
  EXPECT_FALSE(ThemesEnabled());
  EXPECT_EQ(services->GetTheme(kThemeButton), nullptr);
  EXPECT_FALSE(services->DrawPart(nullptr, TThemeServices::DetailOf(kThemeButton, 2), TRect{0, 0, 4, 4}, nullptr));
}

TEST_F(ThemeServices2, UnloadingNeverCountsBelowZero) {
  while (UxThemeUsers() > 0) UnloadUxTheme();
  UnloadUxTheme();
  EXPECT_EQ(UxThemeUsers(), 0);
}

TEST_F(ThemeServices2, ThemeChangedMessageReachesTheHandler) {
  int fired = 0;
  ThemeServices()->OnThemeChanged = [&](TObject*) { ++fired; };
  // The handler must have run by the time SendMessage returns, because the count is read without
  // pumping messages.
  platform::SendMessage(app->Handle(), platform::WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(fired, 1);
}

TEST(ThemeDetails, MapDetailsToPartsAndStates) {
  struct Case {
    const char* Name;
    uint8_t Element;
    int32_t Detail;
    TThemePartRef Expected;
  };
  // States number consecutively within a run: push button details 2 to 7 give states 1 to 6. A
  // part may have a second run: scroll bar details 60 to 63 return to part 1 as states 17 to 20,
  // after part 10. A detail past the element's last run gives part 0, state 0.
  const Case cases[] = {
      {"any state", kThemeButton, 0, {kThemeButton, 0, 1}},
      {"whole element", kThemeTab, 1, {kThemeTab, 0, 2}},
      {"first push button", kThemeButton, 2, {kThemeButton, 1, 1}},
      {"last push button", kThemeButton, 7, {kThemeButton, 1, 6}},
      {"first radio", kThemeButton, 8, {kThemeButton, 2, 1}},
      {"last check box", kThemeButton, 27, {kThemeButton, 3, 12}},
      {"user button", kThemeButton, 30, {kThemeButton, 5, 1}},
      {"beyond the button parts", kThemeButton, 31, {kThemeButton, 0, 0}},
      {"edit caret", kThemeEdit, 9, {kThemeEdit, 2, 1}},
      {"scroll bar size box", kThemeScrollBar, 59, {kThemeScrollBar, 10, 2}},
      {"scroll bar hover arrow", kThemeScrollBar, 60, {kThemeScrollBar, 1, 17}},
      {"last hover arrow", kThemeScrollBar, 63, {kThemeScrollBar, 1, 20}},
      {"spin down horizontal", kThemeSpin, 17, {kThemeSpin, 4, 4}},
      {"tab body", kThemeTab, 43, {kThemeTab, 10, 1}},
      {"tool-bar split drop-down", kThemeToolBar, 20, {kThemeToolBar, 4, 1}},
      {"vertical separator", kThemeToolBar, 37, {kThemeToolBar, 6, 6}},
      {"element without details", kThemeClock, 5, {kThemeClock, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(TThemeServices::DetailOf(c.Element, c.Detail), c.Expected) << c.Name;
}

TEST_F(ThemeServices2, DrawingWithoutAThemeLeavesTheTargetTransparent) {
  auto target = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(6, 4, FormatA8R8G8B8));
  // Starting opaque lets the zero read below prove that the failed draw cleared the pixel instead
  // of leaving it alone.
  target->FillRect(TRect{0, 0, 6, 4}, 0xFF112233u);
  EXPECT_FALSE(ThemeDrawToBitmap(target.Get(), nullptr, 1, 1, TRect{0, 0, 6, 4}, 0xFFD4D0C8u));
  EXPECT_EQ(target->Row32(2)[3], 0u);
}

TEST_F(ThemeServices2, ScratchBitmapOnlyGrows) {
  TDirectBitmap* a = ThemeScratchBitmap(10, 30);
  // Holds only while no wider scratch bitmap is already being kept.
  EXPECT_EQ(a->Width(), 10);
  TDirectBitmap* b = ThemeScratchBitmap(20, 5);
  EXPECT_EQ(b->Width(), 20);
  // Each dimension grows separately: 10x30 followed by a request for 20x5 gives 20x30, which then
  // serves 15x15 unchanged.
  EXPECT_EQ(b->Height(), 30);
  EXPECT_EQ(ThemeScratchBitmap(15, 15), b);
}

TEST(ThemedControlUtils, DrawsTheThreeDFrameAndTheArrowStair) {
  auto frame = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(6, 5, FormatA8R8G8B8));
  // The colours 1 to 5 double as the digits of the map below. Bottom and right edges win the
  // shared corners, so the top right pixel is 5, not 1.
  DrawFrame3D(frame.Get(), 1, 2, 3, 4, 5);
  const char* rows[] = {"111115", "122245", "123345", "144445", "555555"};
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(frame->Row32(y)[x], static_cast<uint32_t>(rows[y][x] - '0')) << x << "," << y;

  struct Case {
    const char* Name;
    bool Right;
    const char* Rows[5];
  };
  // Both arrows are two columns wide, five and three pixels tall, and start at the given x
  // whichever way they point.
  const Case cases[] = {
      {"pointing right", true, {"#...", "##..", "##..", "##..", "#..."}},
      {"pointing left", false, {".#..", "##..", "##..", "##..", ".#.."}},
  };
  for (const Case& c : cases) {
    auto b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(4, 5, FormatA8R8G8B8));
    b->FillRect(TRect{0, 0, 4, 5}, 0);
    DrawArrowStair(b.Get(), 0, 0, c.Right, 0xFFFFFFFFu, 5);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(b->Row32(y)[x] != 0, c.Rows[y][x] == '#') << c.Name << " " << x << "," << y;
  }
}

TEST(ThemedControlUtils, ArrowGlyphsAreCachedPerIndexSizeAndColour) {
  TImage* up = ArrowGlyph(13, 13, 0xFF000000u, 0);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(ArrowGlyph(13, 13, 0xFF000000u, 0), up);
  EXPECT_NE(ArrowGlyph(13, 13, 0xFF000000u, 4), up);  // same shape, its own entry
  // Apex at the top: the top-centre is covered, the bottom row is not.
  EXPECT_EQ(test::ImagePixel(up, 6, 5) >> 24, 255u);
  EXPECT_EQ(test::ImagePixel(up, 6, 12) >> 24, 0u);
  TImage* down = ArrowGlyph(13, 13, 0xFF000000u, 1);
  // The down arrow is the up arrow mirrored, row y becoming 12 - y: covered row 5 turns into 7,
  // clear row 12 into 0.
  EXPECT_EQ(test::ImagePixel(down, 6, 7) >> 24, 255u);
  EXPECT_EQ(test::ImagePixel(down, 6, 0) >> 24, 0u);
  FreeArrowGlyphs();
}

}  // namespace
}  // namespace slm
