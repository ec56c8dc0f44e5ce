/*
 * Drives the editor's small controls with mouse input, moves and paint calls, and checks the
 * bounds, events and drawing that result. Apart from the shortcut test, which works on bare menus,
 * the tests build their controls in the fixture's 400 x 300 tree. Mouse records enter at the root
 * frame, so finding the control under the pointer and following a drag outside it are part of what
 * is tested. Painting goes straight to a surface that stores rectangles and colours instead of
 * drawing.
 */
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/FormTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// Records the fills a control paints.
class TFillRecorder : public TDrawSurface {
 public:
  struct TFill {
    TRect Rect;
    TArgbColor Colour;
  };
  // Fills are kept in call order, so a test can tell a background from the line painted over it.
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  // Text and transformed pictures leave no trace, so the recorded counts cover plain fills and
  // bitmaps alone.
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  // Keeps the place and size of the picture and ignores the clip: a 16 x 16 picture drawn at (12,
  // 7) is stored as {12, 7, 28, 23}.
  void DrawBitmap(TImage* image, const TRect&, int32_t x, int32_t y) override {
    Pictures.push_back(TRect{x, y, x + image->Width(), y + image->Height()});
  }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<TFill> Fills;
  std::vector<TRect> Pictures;

 protected:
  // Protected, so a recorder cannot be a local variable; the tests hold it through TRef.
  ~TFillRecorder() override = default;
};

class SmallControls : public test::ControlsTest {
 protected:
  // A mouse record through the tree's root, as the window gives it.
  void Mouse(uint8_t kind, int32_t x, int32_t y, uint8_t shift, int32_t button = 0) {
    // The point is in root coordinates, so a test must add the offsets of the parents to a
    // control's own bounds.
    tree.Frame->MouseInput(shift, x, y, button, kind);
  }
  test::TStandaloneTree tree{400, 300};
};

// Clicking a label with units alternates between them, each time with a change; a "measure" menu
// choice picks a unit modulo the list.
TEST_F(SmallControls, AMeasureLabelCyclesThroughItsUnits) {
  test::TTestPanel* edit = test::AddPanel(tree.Root, TRect{10, 10, 110, 30}, 0xFFFFFFFF);
  TMeasureLabel* label = CreateMeasureLabel(edit, u"px");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->TakesWheel);
  EXPECT_TRUE(TFrameControl::DefaultTakesWheel());
  // The count wins over the list: three units are given but only two are used, so "pt" never
  // appears in the cycle.
  label->SetUnits({u"px", u"%", u"pt"}, 2);
  ASSERT_EQ(label->Units.size(), 2u);
  TRef<test::TEventRecorder> changes = MakeRef<test::TEventRecorder>();
  changes->Follow(label, {kCtlChange});
  // Right of the edit, centred on its height (the edit has no baseline).
  EXPECT_EQ(test::BoundsOf(label).Left, 100);
  EXPECT_EQ(test::BoundsOf(label).Top, (20 - label->Height()) / 2);
  EXPECT_GT(label->Width(), 0);
  // The label's bounds are relative to the edit: 10 is the edit's place in the root and 100 the
  // label's place in the edit.
  const TPoint at{10 + 100 + label->Width() / 2, 10 + label->Height() / 2};
  std::vector<std::u16string> seen;
  // Three clicks on two units show the wrap: from "px" to "%", back to "px", then "%" again.
  for (int i = 0; i < 3; ++i) {
    Mouse(kMouseDown, at.X, at.Y, ssLeft, kButtonLeft);
    Mouse(kMouseUp, at.X, at.Y, 0, kButtonLeft);
    seen.push_back(label->UnitText);
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"%", u"px", u"%"}));
  EXPECT_EQ(changes->Codes.size(), 3u);
  EXPECT_TRUE(label->Hover);

  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"measure");
  menu->AddCommand(u"px", 4, true);
  menu->AddHandler(label, false, kMenuChosen);
  // The label stands at "%" (index 1) after the clicks, so 4 % 2 = 0 is a real switch back to "px"
  // and brings the fourth change event.
  menu->ChooseItem(0);
  EXPECT_EQ(label->UnitIndex, 0) << "command 4 modulo two units";
  EXPECT_EQ(label->UnitText, u"px");
  EXPECT_EQ(changes->Codes.size(), 4u);
  // The edit grows: the label follows its right edge.
  edit->SetSize(150, 20);
  EXPECT_EQ(test::BoundsOf(label).Left, 150);
  // Taken off while menu and label both still exist, so neither is left with a link to the other.
  menu->DetachHandler(label);
}

// A tracker at 10.25 sits at x = 10 and paints its two columns with alphas 191 and 64; without
// anti-aliasing one column at the rounded place. Only a change of the painted part repaints.
TEST_F(SmallControls, ATrackerPaintsItsSubPixelPlaceInTwoColumns) {
  TSmartTracker* tracker = CreateSmartTracker(tree.Root->CreateChildFrame());
  // Of these bounds the tracker keeps the top and the height; the width of 40 becomes 2, and the
  // left edge comes from SetPosition.
  tracker->SetBounds(TRect{0, 5, 40, 55});
  EXPECT_EQ(tracker->Width(), 2);
  tracker->SetColor(0xFF204080u);
  tracker->SetPosition(10.25);
  EXPECT_EQ(test::BoundsOf(tracker).Left, 10);
  EXPECT_EQ(test::BoundsOf(tracker).Top, 5);
  struct Case {
    double Position;
    bool Antialias;
    std::vector<TFillRecorder::TFill> Fills;
  };
  // With anti-aliasing the fraction splits the alpha: at 10.25 the left column gets 0.75 * 255 =
  // 191 (0xBF) and the right one 0.25 * 255 = 64 (0x40). At 10.0 the right column is still filled,
  // with alpha 0. Without it, 10.25 rounds to 10, which is column 0, and 10.75 rounds to 11, which
  // is column 1 of a frame still standing at 10.
  const Case cases[] = {
      {10.25, true, {{TRect{0, 0, 1, 50}, 0xBF204080u}, {TRect{1, 0, 2, 50}, 0x40204080u}}},
      {10.0, true, {{TRect{0, 0, 1, 50}, 0xFF204080u}, {TRect{1, 0, 2, 50}, 0x00204080u}}},
      {10.25, false, {{TRect{0, 0, 1, 50}, 0xFF204080u}}},
      {10.75, false, {{TRect{1, 0, 2, 50}, 0xFF204080u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    tracker->SetAntialias(c.Antialias);
    tracker->SetPosition(c.Position);
    TRef<TFillRecorder> surface = MakeRef<TFillRecorder>();
    tracker->Paint(surface.Get());
    ASSERT_EQ(surface->Fills.size(), c.Fills.size());
    for (size_t i = 0; i < c.Fills.size(); ++i) {
      EXPECT_EQ(surface->Fills[i].Rect, c.Fills[i].Rect);
      EXPECT_EQ(surface->Fills[i].Colour, c.Fills[i].Colour);
    }
  }
  tracker->SetAntialias(true);
  tracker->SetPosition(20.25);
  auto* frame = static_cast<TWinFrame*>(tracker->Frame());
  // Works off what the moves above left to repaint, so that the list is empty before the moves
  // under test.
  tree.Frame->BuildInvalidRegion();
  ASSERT_EQ(frame->InvalidList().Count, 0);
  // From 20.25 to 30.25 the fraction stays 0.25, so the columns look the same and moving the frame
  // is enough. At 30.5 the alphas change and the line must be painted anew.
  tracker->SetPosition(30.25);
  EXPECT_EQ(frame->InvalidList().Count, 0) << "the same sub-pixel part";
  tracker->SetPosition(30.5);
  EXPECT_GT(frame->InvalidList().Count, 0);
  // The line never takes the mouse.
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  // The point lies within the 2 x 50 line, so a result of 0 means that the line declines the
  // mouse, not that the point missed it.
  mouse->LocalPt = TPoint{0, 10};
  EXPECT_EQ(tracker->HitTestMouse(mouse.Get()), 0);
}

// The label is placed when ShowTimeLabel is called, so each check sets the position first. The
// time is given in milliseconds, and the minutes appear only once there are any: 1250 gives
// "1.250", 61000 gives "1:01.000".
TEST_F(SmallControls, TheTimeLabelSitsBesideTheLineAndSwitchesSidesAtTheEdge) {
  TSmartTracker* tracker = CreateSmartTracker(tree.Root->CreateChildFrame());
  tracker->SetBounds(TRect{0, 0, 2, 60});
  tracker->SetPosition(50.0);
  tracker->ShowTimeLabel(1250, 400, 60);
  ASSERT_NE(tracker->Label, nullptr);
  EXPECT_EQ(tracker->Label->Caption, u"1.250");
  const TRect right = test::BoundsOf(tracker->Label);
  // The gap of 7 counts from the tracker's position, not from the right edge of the line: 50 + 7 =
  // 57.
  EXPECT_EQ(right.Left, 57);
  EXPECT_EQ(right.Top, (60 - right.Bottom + right.Top) / 2);
  TFramePanel* label = tracker->Label;
  // To the right the label would start at 395 + 7 = 402, beyond the width of 400, so it must end
  // at 395 - 7 = 388 instead.
  tracker->SetPosition(395.0);
  tracker->ShowTimeLabel(61000, 400, 60);
  EXPECT_EQ(tracker->Label, label) << "made once";
  EXPECT_EQ(tracker->Label->Caption, u"1:01.000");
  EXPECT_EQ(test::BoundsOf(tracker->Label).Right, 395 - 7);
}

// A panel that moves vertically keeps its x while dragged diagonally; it takes the mouse within its
// margins and shows the north-south cursor.
TEST_F(SmallControls, AResizePanelMovesOnlyAlongItsAxes) {
  TResizePanel* panel = CreateResizePanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{20, 100, 220, 104});
  panel->MovableAxes = kMoveVertical;
  // The panel is only 4 high (100 to 104); the margins let it be grabbed from 3 above and below.
  // The press at y = 98 relies on that.
  panel->HitMargins = TMargins{0, 3, 0, 3};
  TRef<test::TEventRecorder> moves = MakeRef<test::TEventRecorder>();
  moves->Follow(panel, {kCtlAfterMove});
  Mouse(kMouseMove, 50, 98, 0);
  EXPECT_EQ(tree.Frame->Mouse()->Cursor, 2) << "within the top margin";
  Mouse(kMouseDown, 50, 98, ssLeft, kButtonLeft);
  EXPECT_TRUE(panel->Dragging);
  Mouse(kMouseMove, 90, 130, ssLeft);
  // The pointer went 40 right and 32 down from the press at (50, 98). Only the 32 counts, so the
  // top goes from 100 to 132 and x stays 20.
  EXPECT_EQ(test::BoundsOf(panel), (TRect{20, 132, 220, 136}));
  EXPECT_TRUE(panel->LastMoveByDrag);
  Mouse(kMouseMove, 400, 60, ssLeft);  // outside: the captured panel still follows
  // The distance is taken from the press point: 60 - 98 = -38, and 100 - 38 = 62.
  EXPECT_EQ(test::BoundsOf(panel), (TRect{20, 62, 220, 66}));
  Mouse(kMouseUp, 400, 60, 0, kButtonLeft);
  EXPECT_FALSE(panel->Dragging);
  Mouse(kMouseMove, 50, 200, 0);
  EXPECT_EQ(test::BoundsOf(panel).Top, 62);
  // Only the two drag steps report a move; the press, the release and the hovering before and
  // after add none.
  EXPECT_EQ(moves->Codes.size(), 2u);
  // A move by the program is not a drag.
  panel->SetPosition(20, 70);
  EXPECT_FALSE(panel->LastMoveByDrag);
}

TEST_F(SmallControls, APanelPaintsItsFillSideLineAndCentredPicture) {
  TResizePanel* panel = CreateResizePanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 40, 30});
  panel->SetFillColour(0xFF112233u);
  panel->SetSideLine(true, kSideBottom, 0xFF445566u);
  // A clone, so the panel works with a picture of its own and not with the one that GetLockPicture
  // keeps for the whole program.
  TRef<TImage> picture = TRef<TImage>::Adopt(GetLockPicture()->Clone());
  panel->SetPicture(picture.Get(), false);
  TRef<TFillRecorder> surface = MakeRef<TFillRecorder>();
  panel->Paint(surface.Get());
  ASSERT_EQ(surface->Fills.size(), 2u);
  EXPECT_EQ(surface->Fills[0].Rect, (TRect{0, 0, 40, 30}));
  // The side line is one pixel high and lies inside the panel, on its last row (29 to 30).
  EXPECT_EQ(surface->Fills[1].Rect, (TRect{0, 29, 40, 30}));
  EXPECT_EQ(surface->Fills[1].Colour, 0xFF445566u);
  ASSERT_EQ(surface->Pictures.size(), 1u);
  // A 16 x 16 picture centred in 40 x 30 starts at (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
  EXPECT_EQ(surface->Pictures[0], (TRect{12, 7, 28, 23}));
  // The panel lets go of its picture before the shared pictures are finalized.
  panel->SetPicture(nullptr, false);
  FinalizeObjectEditorControls();

  struct Case {
    uint8_t Side;
    TRect Strip;
  };
  // Each strip lies inside the box and runs along its full side. With a thickness of 3, the right
  // one starts at 50 - 3 = 47 and the bottom one at 60 - 3 = 57.
  const Case cases[] = {{kSideLeft, {10, 20, 13, 60}}, {kSideTop, {10, 20, 50, 23}},
                        {kSideRight, {47, 20, 50, 60}}, {kSideBottom, {10, 57, 50, 60}}};
  for (const Case& c : cases) {
    TRect strip;
    SideRect(TRect{10, 20, 50, 60}, c.Side, 3, strip);
    EXPECT_EQ(strip, c.Strip) << int(c.Side);
  }
  TRect strip;
  // Side 4 is none of the four sides and must fail with an assertion; any other exception would
  // give an empty text and fail this check.
  EXPECT_FALSE(test::AssertionOf([&] { SideRect(TRect{0, 0, 5, 5}, 4, 1, strip); }).empty());
}

// The callback enables and ticks the items before the menu shows; a menu with nothing enabled is
// not shown; a choice runs the command with its tick state.
TEST_F(SmallControls, TheMenuHelperAsksTheCommandHandler) {
  // The services must exist before the helper is made: the helper is not handed them, yet it has
  // to hold them right after its construction.
  TRef<test::TFakeFormServices> services = MakeRef<test::TFakeFormServices>();
  services->SetRootControl(tree.Root);
  test::TTestPanel* owner = test::AddPanel(tree.Root, TRect{0, 0, 50, 50}, 0xFFFFFFFF);
  auto* helper = New<TMenuHelper>(owner, true);
  EXPECT_EQ(helper->Services, services.Get());
  // Each call returns the helper, so a shortcut goes to the item added just before it. A text that
  // names no key leaves the shortcut at 0 and the item stays usable.
  helper->AddCommand(u"Copy", 101)->SetLastShortcut(u"Ctrl+C")->AddSeparator()->AddCommand(u"Grid", 24)->SetLastShortcut(
      u"no such key");
  ASSERT_EQ(helper->Menu->Count(), 3);
  EXPECT_NE(helper->Menu->Item(0).Shortcut, 0);
  EXPECT_EQ(helper->Menu->Item(2).Shortcut, 0);

  std::vector<std::pair<bool, int32_t>> calls;
  bool enableAll = false;
  // One callback serves two purposes: with query set it answers whether the command is enabled and
  // may tick it, without query it carries the command out.
  helper->OnCommand = [&](bool query, int32_t command, int32_t& ticked) {
    calls.push_back({query, command});
    if (query && command == 24) ticked = 1;
    return enableAll || command == 24;
  };
  EXPECT_TRUE(helper->Popup(TPoint{30, 40}, true));
  EXPECT_EQ(services->Shown, (TPoint{30, 40}));
  EXPECT_TRUE(helper->Menu->Item(0).Disabled);
  EXPECT_FALSE(helper->Menu->Item(2).Disabled);
  EXPECT_EQ(helper->Menu->Item(2).CheckKind, kMenuCheckMark);
  // Popup asks once for each command, in item order, and passes over the separator.
  EXPECT_EQ(calls, (std::vector<std::pair<bool, int32_t>>{{true, 101}, {true, 24}}));

  calls.clear();
  // The separator counts as an item, so index 2 is "Grid".
  helper->Menu->ChooseItem(2);
  EXPECT_EQ(calls, (std::vector<std::pair<bool, int32_t>>{{false, 24}}));

  helper->OnCommand = [&](bool, int32_t, int32_t&) { return false; };
  // A mark that no popup here would set; finding it unchanged shows that the menu never reached
  // the services.
  services->Shown = TPoint{-1, -1};
  EXPECT_FALSE(helper->Popup(TPoint{5, 5}, true));
  EXPECT_EQ(services->Shown, (TPoint{-1, -1})) << "all disabled: not shown";
  // The helper goes with its control.
  owner->Free();
  FreeDeferredControls();
  services->SetRootControl(nullptr);
}

// Every shortcut of the menu tree in item order; the modifiers must match exactly.
TEST(ShortcutTable, ShortcutsAreFoundByKeyAndExactModifiers) {
  TMenuDesc* menu = New<TMenuDesc>(u"shortcuts");
  // A failed ASSERT_TRUE leaves only this lambda, not the test, so the item then stays in the menu
  // without a shortcut.
  auto add = [](TMenuDesc* m, int32_t command, const char16_t* text) {
    m->AddCommand(u"item", command, true);
    TShortCut shortcut;
    ASSERT_TRUE(ParseShortCutText(text, shortcut)) << Narrow(text);
    // Count() - 1 is the item added just above; SetShortcut needs its index.
    m->SetShortcut(shortcut.KeyCode, shortcut.Modifiers, m->Count() - 1);
  };
  add(menu, 1, u"Ctrl+Shift+Del");
  // The sub-menu's head has command 0 and no shortcut, so it takes no place in the table.
  menu->AddCommand(u"sub", 0, true);
  TMenuDesc* sub = New<TMenuDesc>(u"sub");
  add(sub, 2, u"Alt+Left");
  menu->SetSubMenu(sub, 1);
  add(menu, 3, u"Ctrl+Del");
  // Twenty items share F5, which fills the table beyond its first 16 places: 1 + 1 + 1 + 20 = 23
  // entries. It also shows that duplicates are kept.
  for (int32_t i = 0; i < 20; ++i) add(menu, 100 + i, u"F5");
  TShortcutTable table;
  AddShortcuts(table, menu, true);
  ASSERT_EQ(table.Count, 23);
  EXPECT_EQ(table.Items.size(), 32u) << "16, then doubled";
  EXPECT_EQ(table.Items[1].Command, 2) << "the sub-menu in item order";
  EXPECT_EQ(table.Items[0].KeyWord >> 24, 0x0Fu);
  struct Case {
    uint8_t Modifiers;
    uint16_t Key;
    int32_t Command;
  };
  // Alt+Shift+Left finds nothing, because only Alt+Left exists and an extra modifier is no match.
  // F5 gives 100, the first of its twenty duplicates.
  const Case cases[] = {{ssCtrl | ssShift, 46, 1}, {ssCtrl, 46, 3}, {ssAlt, 37, 2},
                        {ssAlt | ssShift, 37, 0}, {0, 116, 100}, {ssCtrl | ssShift | ssLeft, 46, 1}};  // buttons are masked off
  for (const Case& c : cases) {
    const int32_t index = FindShortcut(table, c.Modifiers, c.Key);
    // A negative index means not found. It is compared as command 0, which no item with a shortcut
    // has here.
    EXPECT_EQ(index < 0 ? 0 : table.Items[static_cast<size_t>(index)].Command, c.Command)
        << int(c.Modifiers) << "+" << c.Key;
  }
}

}  // namespace
}  // namespace slm
