// The objects editor's rules that stand alone: the design screen a show is edited on, the status
// panel's duration, the pointer's cursor for a handle, the shortcut table and the wheel's zoom step.
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/native/winMouseCursor.h"

namespace slm {
namespace {

using test::Narrow;

TEST(ObjectEditorDesignScreen, FullScreenShowsTakeTheMonitorsShapeAndWindowedOnesThatFitKeepTheirSize) {
  const TRect monitor{0, 0, 1280, 1024};
  const TRect work{0, 0, 1280, 984};
  struct Case {
    int32_t Width, Height;
    bool Full;
    TPoint Expected;
  };
  const Case cases[] = {
      {1920, 1080, true, {1280, 720}},   // the case: 1280 / 1920 limits
      {640, 480, false, {640, 480}},     // a windowed show smaller than the work area keeps its size
      {640, 480, true, {1280, 960}},     // a full-screen one grows to the monitor
      {1920, 1080, false, {1280, 720}},  // a windowed one too large for the work area shrinks
      {1000, 1200, false, {820, 984}},   // the height limits: 984 / 1200
      {1280, 984, false, {1280, 984}},   // exactly the work area
      {0, 480, true, {0, 480}},          // no size: nothing to fit
  };
  for (const Case& c : cases) {
    const TPoint size = FitDesignScreen(c.Width, c.Height, c.Full, monitor, work);
    EXPECT_EQ(size.X, c.Expected.X) << c.Width << "x" << c.Height << (c.Full ? " full" : " windowed");
    EXPECT_EQ(size.Y, c.Expected.Y) << c.Width << "x" << c.Height << (c.Full ? " full" : " windowed");
  }
}

TEST(ObjectEditorStatus, DurationsShowSecondsWithUpToTwoTrailingZerosDropped) {
  struct Case {
    int32_t Ms;
    const char* Text;
  };
  const Case cases[] = {{12500, "12.5"}, {12000, "12.0"}, {12340, "12.34"}, {5, "0.005"},
                        {1010, "1.01"},  {1100, "1.1"},   {999, "0.999"},   {0, "0.0"}};
  for (const Case& c : cases) EXPECT_EQ(Narrow(FormatDurationSeconds(c.Ms)), c.Text) << c.Ms;
  EXPECT_EQ(FullDurationText(0), u"");
  EXPECT_EQ(FullDurationText(-40), u"");
  const std::string text = Narrow(FullDurationText(12000));
  EXPECT_EQ(text.substr(0, 4), "Full") << text;
  EXPECT_EQ(text.substr(text.size() - 8), ": 12.0 s") << text;
}

TEST(ObjectEditorCursor, NoDirectionGivesTheDefaultCursorInsteadOfReadingBeforeTheTables) {
  ASSERT_TRUE(LoadObjectEditorCursors()) << "the named cursors could not be made";
  for (const uint8_t handle : {kHandleResize, kHandleRotate}) {
    for (const bool shift : {false, true}) {
      EXPECT_EQ(ObjectEditorCursor(handle, -1, shift), 0) << int(handle) << " shift " << shift;
      EXPECT_EQ(ObjectEditorCursor(handle, 8, shift), 0) << int(handle) << " shift " << shift;
    }
  }
  // Sizing kinds by direction: up/down north-south, the diagonals, right/left west-east.
  const int32_t resize[8] = {2, 6, 1, 7, 2, 6, 1, 7};
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(ObjectEditorCursor(kHandleResize, d, true), resize[d]) << d;
  EXPECT_EQ(ObjectEditorCursor(kHandleCentre, -1, false), 4);
  EXPECT_EQ(ObjectEditorCursor(kHandleInside, 3, false), 0);
  EXPECT_EQ(ObjectEditorCursor(kHandleNone, 3, false), 0);
  // Rotation: eight named cursors of their own; Shift alone on a side shows the depth cursors.
  for (int32_t d = 0; d < 8; ++d) {
    const int32_t rotate = ObjectEditorCursor(kHandleRotate, d, false);
    EXPECT_GE(rotate, kFirstRegisteredCursor) << d;
    EXPECT_NE(CursorHandleOfKind(rotate), CursorHandleOfKind(0)) << d;
    const int32_t shifted = ObjectEditorCursor(kHandleRotate, d, true);
    if (d % 2 == 0) EXPECT_NE(shifted, rotate) << d;
    else EXPECT_EQ(shifted, rotate) << d;
  }
  EXPECT_NE(ObjectEditorCursor(kHandleRotate, 0, false), ObjectEditorCursor(kHandleRotate, 1, false));
}

// A menu of commands with their shortcut texts ("" for none).
TMenuDesc* Menu(const std::u16string& name, std::initializer_list<std::pair<int32_t, std::u16string>> items) {
  TMenuDesc* menu = New<TMenuDesc>(name);
  for (const auto& [command, text] : items) {
    menu->AddCommand(u"item", command, true);
    TShortCut shortcut;
    if (!text.empty() && ParseShortCutText(text, shortcut))
      menu->SetShortcut(shortcut.KeyCode, shortcut.Modifiers, menu->Count() - 1);
  }
  return menu;
}

TEST(ObjectEditorShortcuts, KeysMatchTheirExactModifiersAcrossMenusAndSubMenus) {
  TMenuDesc* shortcuts = Menu(u"shortcuts", {{300, u"Ctrl+Z"}, {203, u"ESC"}, {202, u"SPACE"}});
  TMenuDesc* slideView = Menu(u"slideview", {{20, u""}, {100, u"Ctrl+X"}});
  slideView->SetSubMenu(Menu(u"add", {{1, u"Ctrl+1"}, {15, u"Shift+Ctrl+PgUp"}}), 0);
  const TShortcutTable table = BuildShortcutTable({shortcuts, nullptr, slideView});
  shortcuts->Free();
  slideView->Free();
  ASSERT_EQ(table.Count, 6);
  struct Case {
    uint16_t Key;
    uint8_t Modifiers;
    int32_t Command;
  };
  const Case cases[] = {
      {'Z', ssCtrl, 300},
      {'Z', ssCtrl | ssShift, 0},  // exact set: Shift+Ctrl+Z is not Ctrl+Z
      {'Z', 0, 0},
      {platform::VK_ESCAPE, 0, 203},
      {platform::VK_SPACE, 0, 202},
      {'X', ssCtrl, 100},
      {'1', ssCtrl, 1},  // from the sub-menu
      {platform::VK_PRIOR, ssCtrl | ssShift, 15},
      {platform::VK_PRIOR, ssCtrl, 0},
      // Mouse buttons held with the key do not count.
      {'Z', ssCtrl | ssLeft, 300},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindShortcutCommand(table, c.Key, c.Modifiers), c.Command) << c.Key << " mods " << int(c.Modifiers);
}

TEST(ObjectEditorZoom, AWheelStepIsTenPercentOfTheScaleHeldToTheZoomRange) {
  struct Case {
    double Scale;
    int32_t Delta;
    double Percent;
  };
  const Case cases[] = {{1, -1, 90}, {1, 1, 100 / 0.9}, {0.5124, -3, 46.116}, {0.01, -1, 5}, {200, 1, 10000}};
  for (const Case& c : cases) EXPECT_NEAR(ZoomStepPercent(c.Scale, c.Delta), c.Percent, 1e-9) << c.Scale;
}

}  // namespace
}  // namespace slm
