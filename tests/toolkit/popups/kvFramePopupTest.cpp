/*
 * Tests popup placement, the keys that close a popup, and the popup menu's life from opening to
 * closing. Placement and key rules are checked as plain functions on tables of cases. The menu
 * tests use a fixture that puts an owner window with two panels on a fixed, invented work area and
 * opens a menu over it. Keys go to the owner's root, since the owner's window keeps the focus
 * while the menu is open; the menu's cover, list, focus and close count are then examined. Work
 * areas, shadow making and shadow display are global hooks, which have to be put back after use.
 */
#include "toolkit/popups/kvFramePopup.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameGradientPanels.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::SendKey;
using test::TTestPanel;

TEST(PopupPlacement, PopupsStayOnTheAnchorsMonitorAndFlipAtItsEdges) {
  // Two monitors side by side; the left one's work area leaves a bar of 40 at the bottom.
  const std::vector<TRect> areas = {{0, 0, 1000, 760}, {1000, 0, 2000, 800}};
  // The left monitor is the primary one; an anchor that touches neither monitor is placed within
  // it.
  const TRect primary = areas[0];
  struct Case {
    const char* name;
    TRect anchor;
    int32_t width;
    int32_t height;
    bool rightAlign;
    bool above;
    TRect expected;
  };
  // The popup flips only when it does not fit below: an anchor bottom of 720 plus 200 is 920, past
  // 760, so it ends at the anchor's top of 700 and starts at 500. For the anchor from 100 to 700
  // the flip would start at -100, so it is moved to 0. Sideways it is shifted, not flipped: 900 +
  // 150 passes 1000 and gives 850. A height of 900 is cut to the 760 available.
  const Case cases[] = {
      {"below, left-aligned", {100, 100, 200, 120}, 150, 200, false, false, {100, 120, 250, 320}},
      {"right-aligned", {100, 100, 200, 120}, 150, 200, true, false, {50, 120, 200, 320}},
      {"above by request", {100, 300, 200, 320}, 150, 200, false, true, {100, 100, 250, 300}},
      {"near the bottom flips above", {100, 700, 200, 720}, 150, 200, false, false, {100, 500, 250, 700}},
      {"flipped but too high sits at the top", {100, 100, 200, 700}, 150, 200, false, false, {100, 0, 250, 200}},
      {"near the right edge shifts left", {900, 100, 990, 120}, 150, 200, false, false, {850, 120, 1000, 320}},
      {"right-aligned past the left edge", {10, 100, 60, 120}, 150, 200, true, false, {0, 120, 150, 320}},
      {"on the second monitor", {1900, 100, 1950, 120}, 150, 200, false, false, {1850, 120, 2000, 320}},
      {"taller than the work area is cut", {100, 10, 200, 30}, 150, 900, false, false, {100, 0, 250, 760}},
      {"anchor off every monitor uses the primary", {-500, -500, -400, -480}, 150, 200, false, false,
       {0, 0, 150, 200}},
  };
  for (const Case& c : cases) {
    const TRect r = PlacePopup(c.anchor, c.width, c.height, c.rightAlign, c.above, areas, primary);
    // The coordinates are printed on failure, since SameRect alone only tells that they differ.
    EXPECT_TRUE(SameRect(r, c.expected)) << c.name << ": " << r.Left << "," << r.Top << "," << r.Right << ","
                                         << r.Bottom;
  }
}

// Esc counts only while the popup is open and F10 only while it is closed, so the same record can
// give either answer. Alt counts on its release and only without other modifiers, which leaves its
// press free to begin Alt+F4. That combination is accepted on the press of F4 with Alt as the sole
// modifier.
TEST(PopupKeys, CloseKeysAndAltF4FollowTheirModifiers) {
  constexpr uint8_t shift = 2, alt = 4, ctrl = 8;
  struct Case {
    const char* name;
    uint8_t kind;
    uint16_t key;
    uint8_t modifiers;
    bool open;
    bool closes;
    bool altF4;
  };
  const Case cases[] = {
      {"Esc while open", kKeyRecordDown, 27, 0, true, true, false},
      {"Esc while closed", kKeyRecordDown, 27, 0, false, false, false},
      {"F10 while open", kKeyRecordDown, 0x79, 0, true, false, false},
      {"F10 while closed", kKeyRecordDown, 0x79, 0, false, true, false},
      {"Shift+F10 while closed", kKeyRecordDown, 0x79, shift, false, false, false},
      {"Alt released alone", kKeyRecordUp, 18, 0, true, true, false},
      {"Alt released alone, closed", kKeyRecordUp, 18, 0, false, true, false},
      {"Alt released with Shift", kKeyRecordUp, 18, shift, true, false, false},
      {"Alt pressed", kKeyRecordDown, 18, alt, true, false, false},
      {"Alt+F4", kKeyRecordDown, 0x73, alt, true, false, true},
      {"Ctrl+Alt+F4", kKeyRecordDown, 0x73, alt | ctrl, true, false, false},
      {"F4 alone", kKeyRecordDown, 0x73, 0, true, false, false},
      {"Alt+F4 released", kKeyRecordUp, 0x73, alt, true, false, false},
  };
  for (const Case& c : cases) {
    TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(c.kind, c.key, c.modifiers);
    EXPECT_EQ(IsPopupCloseKey(key.Get(), c.open), c.closes) << c.name;
    EXPECT_EQ(IsAltF4(key.Get()), c.altF4) << c.name;
    // The hook has to agree with the direct function on every record.
    EXPECT_EQ(IsPopupCloseKeyHook(key.Get(), c.open), c.closes) << c.name;
  }
}

// The work areas the popups see in these tests.
std::vector<TRect> gTestAreas;
void TestAreas(std::vector<TRect>& areas) { areas = gTestAreas; }
// Needs at least one area; SetUp fills the list before it installs this hook.
TRect TestPrimary() { return gTestAreas.front(); }

// A shadow with a margin of 5 on every side: the source's alpha, unblurred.
int32_t gShadowCalls = 0;
double gShadowSize = 0;
// The result is 10 larger each way than its source. It is cleared to transparent first and then
// filled with black at alpha 0xA0 inside the margin, so a test can tell margin, hole and shadow
// apart by value. The call count and the last size are kept for the test to read.
TDirectBitmap* TestShadow(TBitmap* source, double size) {
  ++gShadowCalls;
  gShadowSize = size;
  auto* out = New<TDirectBitmap>(source->Width() + 10, source->Height() + 10, FormatA8R8G8B8);
  out->FillRect(TRect{0, 0, out->Width(), out->Height()}, 0);
  out->FillRect(TRect{5, 5, 5 + source->Width(), 5 + source->Height()}, 0xA0000000);
  return out;
}
std::vector<uint32_t> gShadowPixels;
TPoint gShadowSizeSeen;
// Row 10 lies below the top margin and the top edge of the hole, so it crosses the left side, the
// hole and the right side. An image without a direct bitmap leaves the pixel list empty, which the
// size check in the test then catches.
bool RecordShadowImage(TFrameForm*, TImage* image) {
  TDirectBitmap* b = GetImageDirectBitmap(image);
  gShadowSizeSeen = TPoint{image->Width(), image->Height()};
  gShadowPixels.clear();
  // Row 10 across: shadow rim, hole, shadow rim.
  for (int32_t x = 0; b && x < b->Width(); ++x) gShadowPixels.push_back(b->Row32(10)[x]);
  return false;
}

// The owner stands at 100,100, so the field's rectangle 10,10 to 110,30 becomes 110,110 to 210,130
// on the screen, the anchor used in the tests below. The field has the focus before a menu opens,
// which lets a test see whether closing gives it back.
class Popups : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    gTestAreas = {{0, 0, 1000, 760}};
    // The previous hooks are saved before they are replaced, as TearDown has nothing else to
    // restore them from.
    previousAreas = PopupWorkAreasHook;
    previousPrimary = PrimaryWorkAreaHook;
    PopupWorkAreasHook = &TestAreas;
    PrimaryWorkAreaHook = &TestPrimary;
    owner = New<TWinForm>();
    owner->SetBorderStyle(0);
    owner->SetBounds(TRect{100, 100, 500, 400});
    root = owner->RootControl();
    field = AddPanel(root, TRect{10, 10, 110, 30}, 0xFFFFFFFF);
    other = AddPanel(root, TRect{10, 50, 110, 70}, 0xFFFFFFFF);
    owner->Show();
    field->SetFocus();
  }
  void TearDown() override {
    // The menu goes before the owner it was opened over. The postponed frees run next, while the
    // test work areas are still in force.
    if (menu) menu->Free();
    owner->Free();
    FreeDeferredControls();
    PopupWorkAreasHook = previousAreas;
    PrimaryWorkAreaHook = previousPrimary;
    test::ControlsTest::TearDown();
  }
  // Rows 0 to 2 are Apple, Banana and Cherry, row 3 is the separator and row 4 is Damson. The
  // close handler is set before opening so that each close is counted. Call this once per test and
  // reopen with PopupAt, because TearDown frees only the menu held in the member.
  TPopupMenu* OpenMenu(const TRect& anchor, bool shadow = false) {
    menu = New<TPopupMenu>(root, shadow);
    menu->OnClose = [this](TObject*) { ++closes; };
    for (const char16_t* text : {u"Apple", u"Banana", u"Cherry"}) menu->AddItem(text);
    menu->AddSeparator();
    menu->AddItem(u"Damson");
    menu->UpdateSize(120);
    menu->PopupAt(anchor);
    return menu;
  }
  // Reads the popup's window, so a menu must have been opened first.
  TRect Bounds() const {
    TRect r;
    menu->FrameForm()->GetBounds(r);
    return r;
  }

  TPopupWorkAreasHook previousAreas = nullptr;
  TPrimaryWorkAreaHook previousPrimary = nullptr;
  TWinForm* owner = nullptr;
  TWinRootControl* root = nullptr;
  TTestPanel* field = nullptr;
  TTestPanel* other = nullptr;
  TPopupMenu* menu = nullptr;
  int32_t closes = 0;
};

// The popup's left edge is the anchor's left, 110, and its top is the anchor's bottom, 130. The
// requested width of 120 is a minimum, so wider rows may enlarge it.
TEST_F(Popups, AMenuOpensBelowItsAnchorWithAFrameOfBackground) {
  OpenMenu(TRect{110, 110, 210, 130});
  ASSERT_TRUE(menu->IsOpen());
  EXPECT_TRUE(menu->FrameForm()->IsVisible());
  const TRect r = Bounds();
  EXPECT_EQ(r.Left, 110);
  EXPECT_EQ(r.Top, 130);
  EXPECT_GE(r.Right - r.Left, 120);
  // The list box sits one pixel inside the content; the background fills all of it.
  EXPECT_EQ(menu->ListBox()->Name, "MenuListBox");
  EXPECT_EQ(menu->List()->Name, "MenuList");
  TPoint at;
  menu->ListBox()->GetPosition(at);
  EXPECT_EQ(at.X, 1);
  EXPECT_EQ(at.Y, 1);
  // One pixel on each side of the list box makes the content 2 wider than the list.
  EXPECT_EQ(menu->FrameForm()->RootControl()->Width(), menu->ListBox()->Width() + 2);
  EXPECT_EQ(menu->Background()->Width(), menu->FrameForm()->RootControl()->Width());
  EXPECT_EQ(menu->Background()->Height(), menu->FrameForm()->RootControl()->Height());
  EXPECT_EQ(menu->Background()->Name, "BkGround");
  // The cover spans the owner and holds the focus.
  ASSERT_NE(menu->Cover(), nullptr);
  EXPECT_EQ(menu->Cover()->Width(), root->Width());
  // The cover takes the focus from the field inside the owner's own tree, so the owner's window
  // does not lose it.
  EXPECT_TRUE(menu->Cover()->Focused());
  EXPECT_FALSE(field->Focused());
}

// Only 5 pixels remain between the anchor's bottom at 755 and the work area's end at 760, so the
// popup ends at the anchor's top, 740.
TEST_F(Popups, AnOwnerNearTheBottomGetsThePopupAboveIt) {
  OpenMenu(TRect{110, 740, 210, 755});
  const TRect r = Bounds();
  EXPECT_EQ(r.Bottom, 740);
  EXPECT_EQ(r.Left, 110);
}

TEST_F(Popups, EscClosesCancelledAndGivesTheFocusBack) {
  OpenMenu(TRect{110, 110, 210, 130});
  EXPECT_TRUE(SendKey(root, kKeyRecordDown, 0x79));  // F10 is swallowed but does not close
  EXPECT_TRUE(menu->IsOpen());
  SendKey(root, kKeyRecordDown, 27);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_FALSE(menu->FrameForm()->IsVisible());
  EXPECT_TRUE(menu->Cancelled);
  // One close gives exactly one notification, and the second close below raises the count to 2.
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(field->Focused());
  // Shown again, it starts uncancelled; releasing Alt alone closes it too.
  menu->PopupAt(TRect{110, 110, 210, 130});
  EXPECT_FALSE(menu->Cancelled);
  SendKey(root, kKeyRecordUp, 18);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_TRUE(menu->Cancelled);
  EXPECT_EQ(closes, 2);
}

// The second Down goes from row 1 to row 2 and the third skips the separator in row 3, ending on
// 4. ChosenIndex follows the highlighted row, so it changes here without the menu being closed.
TEST_F(Popups, KeysReachTheListWhileTheOwnerKeepsTheFocus) {
  OpenMenu(TRect{110, 110, 210, 130});
  menu->List()->GetItem(0)->SetFocus();
  SendKey(root, kKeyRecordDown, 40);
  EXPECT_EQ(menu->ChosenIndex(), 1);
  EXPECT_TRUE(menu->IsOpen());
  SendKey(root, kKeyRecordDown, 40);
  SendKey(root, kKeyRecordDown, 40);  // over the divider
  EXPECT_EQ(menu->ChosenIndex(), 4);
}

// The first two changes are sent as notifications on the root, and the third takes the focus away
// for real. None of them counts as cancelling, unlike Esc or a released Alt.
TEST_F(Popups, ChangesOfTheOwnerCloseThePopup) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"resized", [&] { root->Notify(kCtlAfterResize, nullptr); }},
      {"moved", [&] { root->Notify(kCtlAfterMove, nullptr); }},
      {"focus lost to another window", [&] { p::SetFocus(nullptr); }},
  };
  OpenMenu(TRect{110, 110, 210, 130});
  for (const Case& c : cases) {
    // The focus is put back before each opening, so a case does not depend on what the one before
    // it left behind.
    p::SetFocus(owner->Handle());
    menu->PopupAt(TRect{110, 110, 210, 130});
    ASSERT_TRUE(menu->IsOpen()) << c.name;
    c.change();
    EXPECT_FALSE(menu->IsOpen()) << c.name;
    EXPECT_FALSE(menu->FrameForm()->IsVisible()) << c.name;
    EXPECT_FALSE(menu->Cancelled) << c.name;
  }
}

TEST_F(Popups, AnOwnerLosingTheFocusToItsOwnPopupKeepsItOpen) {
  p::SetFocus(owner->Handle());
  OpenMenu(TRect{110, 110, 210, 130});
  // The window handle belongs to the concrete form type, so the general form has to be cast before
  // the focus can be moved to it.
  auto* popupForm = dynamic_cast<TWinFrameForm*>(menu->FrameForm());
  ASSERT_NE(popupForm, nullptr);
  // The window system hands the focus to the popup's window and back.
  p::SetFocus(popupForm->Form()->Handle());
  EXPECT_FALSE(root->Focused());
  // The root has lost the focus as in the closing case above, but here it went to the menu's own
  // window, so the menu must stay. When the focus returns, it goes to the cover again and not to
  // the field.
  EXPECT_TRUE(menu->IsOpen());
  p::SetFocus(owner->Handle());
  ASSERT_TRUE(menu->IsOpen());
  EXPECT_TRUE(menu->Cover()->Focused());
  EXPECT_EQ(closes, 0);
}

TEST_F(Popups, APressOnTheCoverClosesAndAClickOnARowChoosesIt) {
  OpenMenu(TRect{110, 110, 210, 130});
  TRef<TMouseData> press = MakeRef<TMouseData>();
  press->Kind = kMouseDown;
  press->Button = kButtonLeft;
  // A press outside the menu lands on the cover and closes without marking the menu as cancelled.
  menu->Cover()->MouseEvent(press.Get());
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_FALSE(menu->Cancelled);
  menu->PopupAt(TRect{110, 110, 210, 130});
  TFrameListItem* cherry = menu->List()->GetItem(2);
  cherry->SetFocus();
  cherry->Click();
  EXPECT_FALSE(menu->IsOpen());
  // The choice can still be read after the menu has closed, both as the row object and as its
  // index.
  EXPECT_EQ(menu->ChosenRow(), cherry);
  EXPECT_EQ(menu->ChosenIndex(), 2);
}

TEST_F(Popups, AnOwnerGoingAwayClosesWithoutNotifying) {
  OpenMenu(TRect{110, 110, 210, 130});
  // The focus does not go back into the tree being freed (it would wake the dying root's timer).
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  // Follows the field before the owner is freed, so a focus change sent during the teardown would
  // be recorded.
  recorder->Follow(field, {kCtlFocusChanged});
  owner->Free();
  for (int32_t code : recorder->Codes) EXPECT_NE(code, kCtlFocusChanged);
  // From here on root, field and other point into the freed tree and must not be used. The menu
  // outlives its owner, reports none, and counts as cancelled although its close handler was not
  // called.
  FreeDeferredControls();
  owner = New<TWinForm>();  // for TearDown
  EXPECT_FALSE(menu->FrameForm()->IsVisible());
  EXPECT_TRUE(menu->Cancelled);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(menu->Owner(), nullptr);
}

// For a popup of width w the shadow image is w + 10 wide and its dark part runs from 5 to w + 5.
// The hole has the popup's width but starts at 3, so it ends at w + 3 and leaves columns w + 3 and
// w + 4 dark. That is the rim seen to the right.
TEST_F(Popups, TheShadowLiesTwoPixelsRightAndBelowWithAHoleUnderThePopup) {
  TPopupShadowHook previousShadow = PopupShadowHook;
  TFrameFormImageHook previousImage = FrameFormImageHook;
  PopupShadowHook = &TestShadow;
  FrameFormImageHook = &RecordShadowImage;
  gShadowCalls = 0;
  OpenMenu(TRect{110, 110, 210, 130}, true);
  // Both hooks are restored right after opening and before the first ASSERT, so a failure cannot
  // leave them in place for later tests.
  PopupShadowHook = previousShadow;
  FrameFormImageHook = previousImage;
  ASSERT_GE(gShadowCalls, 1);
  EXPECT_DOUBLE_EQ(gShadowSize, 4.0);  // blur 10 / 2.5
  const TRect r = Bounds();
  const int32_t w = r.Right - r.Left;
  EXPECT_EQ(gShadowSizeSeen.X, w + 10);
  TRect s;
  menu->ShadowForm()->GetBounds(s);
  // gx = 5 - 2: the shadow form starts 3 pixels left of and above the popup.
  EXPECT_EQ(s.Left, r.Left - 3);
  EXPECT_EQ(s.Top, r.Top - 3);
  EXPECT_TRUE(menu->ShadowForm()->IsVisible());
  ASSERT_EQ(static_cast<int32_t>(gShadowPixels.size()), w + 10);
  EXPECT_EQ(gShadowPixels[2], 0u);              // outside the blur
  EXPECT_EQ(gShadowPixels[3], 0u);              // the hole under the popup starts at gx
  EXPECT_EQ(gShadowPixels[w + 3], 0xA0000000u);  // the rim right of the popup
  menu->RequestClose();
  EXPECT_FALSE(menu->ShadowForm()->IsVisible());
}

// The shadow is asked for in each opening, and only the maker hook decides whether one can be
// shown. The checks use EXPECT throughout, so the lines at the end that restore the hooks are
// reached even when one fails.
TEST_F(Popups, WithoutAShadowMakerThePopupWorksAndShowsNoShadowWindow) {
  TPopupShadowHook previousShadow = PopupShadowHook;
  TFrameFormImageHook previousImage = FrameFormImageHook;
  PopupShadowHook = nullptr;
  OpenMenu(TRect{110, 110, 210, 130}, true);
  EXPECT_TRUE(menu->IsOpen());
  // An unplaced shadow would stand as an empty block wherever its window happens to be.
  EXPECT_FALSE(menu->ShadowForm()->IsVisible());
  // A shadow placed while the popup is open shows at once; one that can no longer be made goes.
  PopupShadowHook = &TestShadow;
  FrameFormImageHook = &RecordShadowImage;
  menu->UpdateShadow(Bounds());
  EXPECT_TRUE(menu->ShadowForm()->IsVisible());
  // The popup is still open here, so the shadow has to go because its update failed and not
  // because of a close.
  PopupShadowHook = nullptr;
  menu->UpdateShadow(Bounds());
  EXPECT_FALSE(menu->ShadowForm()->IsVisible());
  SendKey(root, kKeyRecordDown, 27);
  EXPECT_FALSE(menu->IsOpen());
  // Opened again without a maker, the old shadow does not come back.
  menu->PopupAt(TRect{110, 110, 210, 130});
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_FALSE(menu->ShadowForm()->IsVisible());
  PopupShadowHook = previousShadow;
  FrameFormImageHook = previousImage;
}

}  // namespace
}  // namespace slm
