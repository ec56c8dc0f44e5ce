/*
 * Checks how panel controls measure and align their children, paint a border, and react to mouse,
 * Space and focus. The first tests work on panels without a window, since sizes and margins need
 * none. The others create the panels in the fixture's host window, send messages, and read back
 * flags, counters and pixels. The focus tests depend on who held the focus before a click, so each
 * sets that up first. A small scrolling panel stands in as the outer parent, to show when a
 * focused panel asks to be brought into view.
 */
#include "editor/controls/vcl/MyPanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/vcl/VclTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

TEST(MyPanels, PreferredSizeAddsMarginsAlignedChildrenAndClientPreferences) {
  TRef<TMyPanel> panel = MakeRef<TMyPanel>();
  panel->SetBounds(0, 0, 300, 200);
  panel->Margins().SetLeft(5);
  panel->Margins().SetTop(5);
  panel->Margins().SetRight(5);
  panel->Margins().SetBottom(5);
  TRef<TMyPanelObject> top1 = MakeRef<TMyPanelObject>();
  top1->SetBounds(0, 0, 10, 20);
  top1->SetAlign(TAlign::alTop);
  TRef<TMyPanelObject> top2 = MakeRef<TMyPanelObject>();
  top2->SetBounds(0, 0, 10, 30);
  top2->SetAlign(TAlign::alTop);
  panel->AddChild(top1.Get());
  panel->AddChild(top2.Get());
  // Margins of 5 + 5 and the two top-aligned heights of 20 + 30 make 60. The panel's own height of
  // 200 plays no part.
  EXPECT_EQ(panel->GetPreferredHeight(), 60);
  // Aligned inside the margins, one under the other.
  EXPECT_EQ(top1->BoundsRect(), (TRect{5, 5, 295, 25}));
  EXPECT_EQ(top2->BoundsRect(), (TRect{5, 25, 295, 55}));

  // A client-aligned panel adds its own preference; a plain control its minimum height; a
  // hidden one nothing; left-aligned ones count across.
  TRef<TMyPanel> nested = MakeRef<TMyPanel>();
  nested->Margins().SetTop(7);
  nested->Margins().SetBottom(8);
  nested->SetAlign(TAlign::alClient);
  panel->AddChild(nested.Get());
  // The nested panel has no children, so its preference is just its margins, 7 + 8 = 15.
  EXPECT_EQ(panel->GetPreferredHeight(), 60 + 15);
  TRef<TCustomControl> plain = MakeRef<TCustomControl>();
  plain->SetConstraints(0, 12);
  plain->SetAlign(TAlign::alClient);
  panel->AddChild(plain.Get());
  EXPECT_EQ(panel->GetPreferredHeight(), 60 + 15 + 12);
  plain->SetVisible(false);
  EXPECT_EQ(panel->GetPreferredHeight(), 60 + 15);
  top1->SetAlign(TAlign::alLeft);
  // Now that top1 is left-aligned its width counts, while the top-aligned top2 adds nothing
  // across. The widths are read from the controls, because alignment has changed them from the
  // values first set.
  EXPECT_EQ(panel->GetPreferredWidth(), 5 + 5 + top1->Width() + nested->GetPreferredWidth());
  panel->RemoveChild(plain.Get());
}

TEST(MyPanels, MarginSettersReportOnlyChanges) {
  TMyControlMargins margins;
  int32_t changes = 0;
  margins.OnChange = [&] { ++changes; };
  margins.SetLeft(3);
  margins.SetLeft(3);
  margins.SetBottom(0);
  margins.SetTop(1);
  // The two changes are Left to 3 and Top to 1. Setting Left to 3 again and Bottom to the 0 it
  // already has report nothing.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(margins.Left(), 3);
  EXPECT_EQ(margins.Top(), 1);
}

using MyPanelWindows = test::VclControlsTest;

TEST_F(MyPanelWindows, BorderPanelFramesInsideItsMarginsWithAWhiteShadow) {
  TRef<TBorderPanel> panel = MakeRef<TBorderPanel>();
  // The panel must stop following its parent's colour for its own to show in the pixel check at
  // (5, 5).
  panel->SetParentColor(false);
  panel->SetColor(RGBColor(10, 20, 30));
  panel->SetBounds(0, 0, 20, 10);
  panel->CreateIn(host);
  // The right and bottom edges are exclusive. The frame lies on columns 0 and 18 and rows 0 and 8,
  // which leaves columns 1 to 17 and rows 1 to 7 for the content.
  EXPECT_EQ(panel->ClientRect(), (TRect{1, 1, 18, 8}));
  panel->PaintToBuffer();
  const uint32_t border = RGBColor(129, 134, 144);
  struct Case {
    int32_t x, y;
    uint32_t colour;
  };
  // The shadow takes the last column, 19, and the last row, 9, over their full length, so the
  // corners at (19, 0) and (0, 9) are white as well.
  const Case cases[] = {
      {0, 0, border}, {18, 0, border}, {18, 8, border}, {0, 8, border}, {9, 0, border},
      {19, 0, clWhite}, {19, 9, clWhite}, {0, 9, clWhite}, {10, 9, clWhite},
      {5, 5, RGBColor(10, 20, 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(panel->Canvas().Pixel(c.x, c.y), c.colour) << "row " << &c - cases;
}

TEST_F(MyPanelWindows, PressesReportTheMouseEnteringOnceAndSpaceClicksOnRelease) {
  TRef<TMyPanelObject> panel = MakeRef<TMyPanelObject>();
  panel->SetBounds(10, 10, 50, 30);
  panel->ClickOnSpace = true;
  panel->CreateIn(host);
  int32_t entered = 0, clicks = 0;
  panel->OnMouseEnter = [&](TCustomControl*) { ++entered; };
  panel->OnClick = [&](TCustomControl*) { ++clicks; };

  SendMouse(panel.Get(), p::WM_LBUTTONDOWN, 5, 5, p::MK_LBUTTON);
  EXPECT_TRUE(panel->Pressed());
  SendMouse(panel.Get(), p::WM_LBUTTONUP, 5, 5);
  EXPECT_FALSE(panel->Pressed());
  ClickAt(panel.Get(), 6, 6);
  // Two full clicks have arrived by now, but the mouse did not leave in between, so it counts as
  // entering once.
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(panel->MouseInside());
  EXPECT_EQ(clicks, 0) << "a mouse click is not a Space click";

  // A release counts only after a press the panel has seen itself. Otherwise a Space pressed in
  // another control and released here would click.
  SendKey(panel.Get(), p::WM_KEYUP, p::VK_SPACE);
  EXPECT_EQ(clicks, 0) << "Space up without its press";
  SendKey(panel.Get(), p::WM_KEYDOWN, p::VK_SPACE);
  EXPECT_TRUE(panel->Pressed());
  SendKey(panel.Get(), p::WM_KEYUP, p::VK_SPACE);
  EXPECT_FALSE(panel->Pressed());
  EXPECT_EQ(clicks, 1);

  // Losing the focus lets go of a held Space.
  panel->SetFocus();
  SendKey(panel.Get(), p::WM_KEYDOWN, p::VK_SPACE);
  // The key-up would now go to another window, so the panel has to drop its pressed state when the
  // focus leaves.
  p::SetFocus(host);
  EXPECT_FALSE(panel->Pressed());
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

using MyPanelFocus = test::VclControlsTest;

// Focus on click takes the focus only from inside the parent; a colourless panel turns button face.
TEST_F(MyPanelFocus, FocusOnClickTakesTheFocusFromInsideItsParent) {
  TRef<TMyPanel> parent = MakeRef<TMyPanel>();
  parent->SetBounds(0, 0, 200, 100);
  parent->CreateIn(host);
  TRef<TMyPanelObject> sibling = MakeRef<TMyPanelObject>();
  sibling->SetBounds(0, 0, 20, 20);
  sibling->SetTabStop(true);
  sibling->CreateIn(parent.Get());
  TRef<TMyPanelObject> panel = MakeRef<TMyPanelObject>();
  panel->SetBounds(50, 0, 20, 20);
  panel->FocusOnClick = true;
  panel->CreateIn(parent.Get());

  platform::SetFocus(host);  // outside the parent
  ClickAt(panel.Get(), 5, 5);
  EXPECT_FALSE(panel->Focused());
  // The sibling shares the panel's parent, so this time the same click finds the focus inside that
  // parent.
  sibling->SetFocus();
  ClickAt(panel.Get(), 5, 5);
  EXPECT_TRUE(panel->Focused());

  panel->SetParentColor(false);
  panel->SetColor(clNone);
  // The parent gets a colour of its own, to show that clNone falls back to button face and not to
  // the parent's colour.
  parent->SetColor(RGBColor(9, 9, 9));
  EXPECT_EQ(panel->Color(), clBtnFace);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// A panel that scrolls: it moves its one child so that the control asked for lies inside it.
class TScrollingPanel : public TMyPanel {
 public:
  // Converts the control's corner through screen coordinates into this panel's, whatever lies
  // between them, and then moves the content by the least amount that brings the control in. A
  // control above the top edge at -30 moves the content down by 30. One already in view gives a
  // move of 0, and the request still counts and returns true.
  bool ScrollInView(TCustomControl* control) override {
    ++Requests;
    TPoint top{0, 0};
    p::ClientToScreen(control->Handle(), top);
    p::ScreenToClient(Handle(), top);
    int32_t dy = 0;
    if (top.Y < 0) dy = -top.Y;
    else if (top.Y + control->Height() > Height()) dy = Height() - top.Y - control->Height();
    // Needs at least one child, and the first one must be the content that holds the control.
    TCustomControl* content = Children().front();
    content->SetBounds(content->Left(), content->Top() + dy, content->Width(), content->Height());
    return true;
  }
  int32_t Requests = 0;

 protected:
  // Protected, so the panel cannot live on the stack or be deleted directly. It is held through
  // TRef.
  ~TScrollingPanel() override = default;
};

using MyPanelScrolling = test::VclControlsTest;

// Focus from the keyboard or code scrolls the panel into the nearest scrolling parent's view (past a
// parent that does not scroll); focus taken by a click leaves the view as it is.
TEST_F(MyPanelScrolling, FocusScrollsThePanelIntoViewUnlessAClickFocusedIt) {
  struct Case {
    const char* name;
    bool byClick;
    int32_t requests;
    int32_t contentTop;
  };
  // The panel's lower edge is at 320 and the view is 100 high, so the content moves by 100 - 300 -
  // 20 = -220.
  const Case cases[] = {
      {"focus given", false, 1, -220},  // the panel at 300..320 ends at the view's bottom, 100
      {"focus taken by a click", true, 0, 0},
  };
  for (const Case& c : cases) {
    TRef<TScrollingPanel> view = MakeRef<TScrollingPanel>();
    view->SetBounds(0, 0, 200, 100);
    view->CreateIn(host);
    TRef<TMyPanel> content = MakeRef<TMyPanel>();
    content->SetBounds(0, 0, 200, 400);
    content->CreateIn(view.Get());
    TRef<TMyPanelObject> sibling = MakeRef<TMyPanelObject>();
    sibling->SetBounds(0, 0, 20, 20);
    sibling->SetTabStop(true);
    sibling->CreateIn(content.Get());
    // This also puts the focus inside the content panel, without which the click row could not
    // take it. Even a focus that moves nothing makes one request, so the counter is reset below.
    sibling->SetFocus();  // already in view: nothing moves
    ASSERT_EQ(view->Requests, 1) << c.name;
    view->Requests = 0;
    TRef<TMyPanelObject> panel = MakeRef<TMyPanelObject>();
    panel->SetBounds(0, 300, 20, 20);
    panel->SetTabStop(true);
    panel->FocusOnClick = true;
    panel->CreateIn(content.Get());

    if (c.byClick) ClickAt(panel.Get(), 5, 5);
    else panel->SetFocus();
    EXPECT_TRUE(panel->Focused()) << c.name;
    EXPECT_EQ(view->Requests, c.requests) << c.name;
    EXPECT_EQ(content->Top(), c.contentTop) << c.name;
    // Takes the focus away from this row's controls before they are released and the next row
    // builds its own.
    platform::SetFocus(host);
  }
}

}  // namespace
}  // namespace slm
