// Combo lists, context menus and window positions in real X11 windows, driven by xdotool as a user
// drives them, with no window manager and under openbox. Each session runs in a fresh copy of the
// test program with an X server of its own (SDL's video starts once per process and the other tests
// start it offscreen); screenshots of the open list and menu go to the build tree (popups/).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvFramePopup.h"
#include "toolkit/popups/MenuTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kHostBounds{100, 100, 560, 400};

// The number after a label of xwininfo ("  Absolute upper-left X:  700"); -1 when it is missing.
int32_t XwininfoValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ":");
  if (at == std::string::npos) return -1;
  return static_cast<int32_t>(std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10));
}

bool DarkOnScreen(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 250; }

class PopupsInX11Windows : public test::HostFormInXWindowTest {
 protected:
  void SetUp() override {
    test::HostFormInXWindowTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"xprop", "xwininfo"}), "xprop or xwininfo missing");
  }
  // In the parent: runs the test without a window manager and under openbox, and answers true.
  static bool RunInBothSessions() { return test::RunInXSessions({"", "openbox"}); }

  // The window manager (when the session has one), SDL's X11 video and a host form with an empty
  // edit combo (Red, Green, Blue) and a plain edit, shown and active.
  void StartSession() {
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.StartWindows());
    host = session.Host();
    ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill popups", kHostBounds));
    combo = CreateFrameEdit(root->CreateChildFrame(), nullptr);
    combo->SetBounds(TRect{20, 20, 220, 44});
    helper = AttachComboToEdit(root, combo, true);
    helper->AddItems({u"Red", u"Green", u"Blue"});
    plain = CreateFrameEdit(root->CreateChildFrame(), nullptr);
    plain->SetBounds(TRect{20, 120, 220, 144});
    plain->SetText(u"Slidemill popups");
    ASSERT_NO_FATAL_FAILURE(ShowHostForm());
    ASSERT_TRUE(Settle());
  }

  static bool Xdo(const std::vector<std::string>& args) { return test::Xdo(args); }
  static bool Click(const TPoint& at, const char* button = "1") {
    return Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y), "click", button});
  }

  // The X window that has the keyboard focus is the host form's.
  bool OwnerHasXFocus() {
    const std::string focused = test::RunOutput({"xdotool", "getwindowfocus"});
    const std::string ours = test::RunOutput({"xdotool", "search", "--name", "^Slidemill popups$"});
    return !focused.empty() && ours.find(focused) != std::string::npos;
  }

  // Opens the combo's list with a click on its drop-down button.
  bool OpenCombo() {
    const TRect button = combo->Layout().Parts[1].Rect;
    TPoint origin;
    combo->ClientToScreen(0, 0, origin);
    if (!Click(TPoint{origin.X + (button.Left + button.Right) / 2, origin.Y + (button.Top + button.Bottom) / 2}))
      return false;
    if (!PumpUntil([&] { return helper->IsOpen() && helper->Popup->FrameForm()->IsVisible(); })) return false;
    // The fade-in runs on the fixture's clock.
    clock.Advance(100);
    return Settle();
  }

  // The screen around the form and its popups, written to the build tree.
  test::Picture Screenshot(const std::string& name) {
    const TRect area{kHostBounds.Left - 20, kHostBounds.Top - 40, kHostBounds.Right + 20, kHostBounds.Bottom + 20};
    test::Picture shot;
    EXPECT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
    const std::string wm = test::XSessionWindowManager();
    test::WritePng(test::ActualPicturePath("popups", name + "_" + (wm.empty() ? "nowm" : wm) + ".png"), shot);
    return shot;
  }
  uint32_t PixelOnScreen(const test::Picture& shot, int32_t x, int32_t y) {
    const int32_t left = kHostBounds.Left - 20, top = kHostBounds.Top - 40;
    if (x < left || y < top || x - left >= shot.Width || y - top >= shot.Height) return 0;
    return shot.Pixels[static_cast<size_t>((y - top) * shot.Width + (x - left))];
  }

  p::TSdlWindowHost* host = nullptr;
  TFrameEdit* combo = nullptr;
  TComboHelper* helper = nullptr;
  TFrameEdit* plain = nullptr;
};

TEST_F(PopupsInX11Windows, AComboListStaysOpenUntilAChoiceEscOrAClickOutside) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  struct Step {
    const char* Name;
    std::function<bool()> Act;  // after the list opened
    const char16_t* Text;       // the edit's text afterwards
  };
  const Step steps[] = {
      {"Esc", [&] { return Xdo({"key", "Escape"}); }, u""},
      {"a click on Green",
       [&] { return Click(test::CentreOf(test::ScreenRectOf(helper->PopupList()->GetItem(1)))); }, u"Green"},
      {"a click outside the list", [&] { return Click(test::CentreOf(test::ScreenRectOf(plain))); }, u"Green"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(OpenCombo()) << s.Name << ": the list did not open";
    // Open it stays, with the focus where it was, and nothing written yet.
    EXPECT_TRUE(helper->IsOpen()) << s.Name;
    EXPECT_TRUE(OwnerHasXFocus()) << s.Name;
    EXPECT_EQ(p::GetActiveWindow(), window) << s.Name;
    if (s.Text[0] == 0) {
      EXPECT_EQ(combo->GetText(), u"") << s.Name << ": a click on the button wrote an item";
      // Where the popup says it is, the screen shows it: its rows on the window colour, the
      // form's face just left of it.
      const test::Picture shot = Screenshot("combo_open");
      TRect bounds;
      helper->Popup->FrameForm()->GetBounds(bounds);
      const TRect row = test::ScreenRectOf(helper->PopupList()->GetItem(0));
      EXPECT_EQ(bounds.Left, test::ScreenRectOf(combo).Left) << s.Name;
      EXPECT_EQ(bounds.Top, test::ScreenRectOf(combo).Bottom) << s.Name;
      int32_t dark = 0;
      for (int32_t y = row.Top; y < row.Bottom; ++y)
        for (int32_t x = row.Left; x < row.Right; ++x) dark += DarkOnScreen(PixelOnScreen(shot, x, y));
      EXPECT_GT(dark, 10) << s.Name << ": no text where the first row should be";
      EXPECT_NE(PixelOnScreen(shot, bounds.Left + 3, bounds.Bottom - 3), PixelOnScreen(shot, bounds.Left - 3, bounds.Bottom - 3))
          << s.Name << ": the popup is not where its bounds say";
    }
    ASSERT_TRUE(s.Act()) << s.Name;
    ASSERT_TRUE(PumpUntil([&] { return !helper->IsOpen(); })) << s.Name << ": the list stayed open";
    ASSERT_TRUE(Settle()) << s.Name;
    EXPECT_EQ(combo->GetText(), s.Text) << s.Name;
    EXPECT_TRUE(OwnerHasXFocus()) << s.Name;
  }
}

TEST_F(PopupsInX11Windows, ARightClickInAnEditShowsItsContextMenu) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  // A click puts the caret into the edit; a right click there opens the menu.
  const TPoint at = test::CentreOf(test::ScreenRectOf(plain));
  ASSERT_TRUE(Click(at));
  ASSERT_TRUE(PumpUntil([&] { return plain->TextControl()->Focused(); }));
  // Nothing selected: Select All is offered.
  ASSERT_TRUE(Xdo({"key", "End"}));
  ASSERT_TRUE(PumpUntil([&] { return plain->TextControl()->Caret() == 16 && plain->TextControl()->Anchor() == 16; }));
  ASSERT_TRUE(Click(at, "3"));
  TFrameControl* cover = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    cover = nullptr;
    for (TFrameControl* c = root->FirstChild(); c; c = c->NextSibling())
      if (c->Name == "PopupCover") cover = c;
    return cover != nullptr;
  })) << "no menu";
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
  // The menu lies below and right of the click: rows of text on its background.
  const test::Picture shot = Screenshot("context_menu");
  int32_t dark = 0;
  for (int32_t y = at.Y + 2; y < at.Y + 160; ++y)
    for (int32_t x = at.X + 2; x < at.X + 80; ++x) dark += DarkOnScreen(PixelOnScreen(shot, x, y));
  EXPECT_GT(dark, 100) << "no menu text below the click";
  // Select All is its last row.
  ASSERT_TRUE(Xdo({"key", "End", "Return"}));
  ASSERT_TRUE(PumpUntil([&] {
    return std::min(plain->TextControl()->Caret(), plain->TextControl()->Anchor()) == 0 &&
           std::max(plain->TextControl()->Caret(), plain->TextControl()->Anchor()) == 16;
  })) << "Select All was not run";
  EXPECT_TRUE(OwnerHasXFocus());
}

// The caret of the edit a click focused is where SDL's input method composes, in the form's
// client area.
TEST_F(PopupsInX11Windows, TheCaretOfAFocusedEditIsWhereTheInputMethodComposes) {
  if (test::RunInXSessions({""})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(plain))));
  ASSERT_TRUE(PumpUntil([&] { return plain->TextControl()->Focused(); }));
  ASSERT_TRUE(Xdo({"key", "Home"}));
  ASSERT_TRUE(PumpUntil([&] { return plain->TextControl()->Caret() == 0; }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(host->CompositionWindow(), window);
  TPoint origin;
  plain->TextControl()->ClientToScreen(0, 0, origin);
  const TRect form = test::ScreenRectOf(root);
  const TPoint at = host->CompositionPoint();
  EXPECT_EQ(at.Y, origin.Y - form.Top);
  EXPECT_GE(at.X, origin.X - form.Left);
  EXPECT_LT(at.X, origin.X - form.Left + 10) << "the caret is at the text's start";
}

// The ink of a text on the screen: how much darker than white its rectangle is.
int64_t InkOf(const std::function<uint32_t(int32_t, int32_t)>& pixel, const TRect& r) {
  int64_t ink = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) {
      const uint32_t c = pixel(x, y);
      ink += 765 - static_cast<int64_t>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
    }
  return ink;
}

// The darkest pixel of a rectangle (the sum of its channels): black text is near 0, greyed text
// far above it.
int32_t DarkestIn(const std::function<uint32_t(int32_t, int32_t)>& pixel, const TRect& r) {
  int32_t darkest = 765;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) {
      const uint32_t c = pixel(x, y);
      darkest = std::min<int32_t>(darkest, static_cast<int32_t>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)));
    }
  return darkest;
}

TRect ScreenTextRectOf(TFrameCaption* caption) {
  TPoint origin;
  caption->ClientToScreen(0, 0, origin);
  return OffsetRectBy(caption->TextRect(), origin.X, origin.Y);
}

// A menu as the user sees it: the default item in bold, shortcut texts at the right, a sub-menu
// that opens with Right beside its row with its items in black, and a choice there reported.
TEST_F(PopupsInX11Windows, MenusDrawShortcutsTheDefaultItemAndOpenSubMenus) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  const TRect form = test::ScreenRectOf(root);
  menu->PopupPoint = TPoint{form.Left + 40, form.Top + 60};
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Xdo({"key", "Down", "Down", "Down", "Right"}));
  ASSERT_TRUE(PumpUntil([&] { return popup->SubMenuPopup() && popup->SubMenuPopup()->FrameForm()->IsVisible(); }))
      << "the sub-menu did not open";
  TMenuPopup* sub = popup->SubMenuPopup();
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
  const test::Picture shot = Screenshot("menu_with_submenu");
  auto pixel = [&](int32_t x, int32_t y) { return PixelOnScreen(shot, x, y); };
  TFrameList* rows = popup->List();
  auto right = [](TFrameListItem* row) { return dynamic_cast<TFrameCaption*>(FindControlByName(row, "MenuRowRight")); };
  // Shortcut texts at the rows' right ends, in ink.
  for (int32_t i : {0, 1}) {
    TFrameCaption* shortcut = right(rows->GetItem(i));
    ASSERT_NE(shortcut, nullptr) << "row " << i;
    EXPECT_GT(InkOf(pixel, ScreenTextRectOf(shortcut)), 20 * 765) << "row " << i << ": no shortcut text drawn";
    EXPECT_LT(DarkestIn(pixel, ScreenTextRectOf(shortcut)), 200) << "row " << i;
  }
  // The default "Open" carries more ink than the plain "Open" of the sub-menu.
  const int64_t bold = InkOf(pixel, ScreenTextRectOf(rows->GetItem(0)->Caption()));
  const int64_t plainInk = InkOf(pixel, ScreenTextRectOf(sub->List()->GetItem(0)->Caption()));
  EXPECT_GT(bold, plainInk * 115 / 100) << "the default item is not bold";
  // The sub-menu lies beside its row; its rows are black, the disabled row of the menu is grey.
  TRect bounds;
  sub->FrameForm()->GetBounds(bounds);
  EXPECT_EQ(bounds.Left, test::ScreenRectOf(rows->GetItem(3)).Right);
  EXPECT_EQ(bounds.Top, test::ScreenRectOf(rows->GetItem(3)).Top);
  for (int32_t i : {0, 1})
    EXPECT_LT(DarkestIn(pixel, ScreenTextRectOf(sub->List()->GetItem(i)->Caption())), 200) << "sub-menu row " << i << " greyed";
  EXPECT_GT(DarkestIn(pixel, ScreenTextRectOf(rows->GetItem(4)->Caption())), 200) << "the disabled row is not grey";
  // Close is chosen in the sub-menu: both close, the choice comes from it.
  ASSERT_TRUE(Xdo({"key", "Down", "Down", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !chosen.empty(); })) << "no choice";
  EXPECT_EQ(chosen, std::vector<int32_t>{32});
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
  // With the mouse: a click on Recent opens it, a click on its Open chooses that.
  popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(popup->List()->GetItem(3)))));
  ASSERT_TRUE(PumpUntil([&] { return popup->SubMenuPopup() && popup->SubMenuPopup()->FrameForm()->IsVisible(); }))
      << "a click did not open the sub-menu";
  sub = popup->SubMenuPopup();
  clock.Advance(100);
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(sub->List()->GetItem(0)))));
  ASSERT_TRUE(PumpUntil([&] { return chosen.size() == 2; })) << "no choice by mouse";
  EXPECT_EQ(chosen.back(), 31);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
}

// A sub-menu opens when the pointer rests on its row, without a click, once the hover delay has
// passed on the toolkit's clock; a pointer that moves on before then opens nothing.
TEST_F(PopupsInX11Windows, ASubMenuOpensWhenThePointerRestsOnItsRow) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  const TRect form = test::ScreenRectOf(root);
  menu->PopupPoint = TPoint{form.Left + 40, form.Top + 60};
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  TFrameList* rows = popup->List();
  auto pointTo = [&](int32_t row) {
    return test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(rows->GetItem(row)))) &&
           PumpUntil([&] { return rows->FocusedItem() == rows->GetItem(row); });
  };
  // On Recent, then on to Open before the delay is over: no sub-menu, then or later.
  ASSERT_TRUE(pointTo(3)) << "the pointer never reached Recent";
  clock.Advance(kSubMenuHoverDelayMs - 100);
  ASSERT_TRUE(pointTo(0)) << "the pointer never reached Open";
  clock.Advance(kSubMenuHoverDelayMs * 2);
  ASSERT_TRUE(pointTo(1));
  EXPECT_EQ(popup->SubMenuPopup(), nullptr) << "a row the pointer only passed opened its sub-menu";
  // Resting on Recent: the sub-menu comes up beside it once the delay is over.
  ASSERT_TRUE(pointTo(3));
  EXPECT_EQ(popup->SubMenuPopup(), nullptr) << "the sub-menu opened before the delay";
  clock.Advance(kSubMenuHoverDelayMs);
  ASSERT_TRUE(PumpUntil([&] { return popup->SubMenuPopup() && popup->SubMenuPopup()->FrameForm()->IsVisible(); }))
      << "resting on the row did not open its sub-menu";
  EXPECT_TRUE(chosen.empty());
  TRect bounds;
  popup->SubMenuPopup()->FrameForm()->GetBounds(bounds);
  EXPECT_EQ(bounds.Left, test::ScreenRectOf(rows->GetItem(3)).Right);
  // A click on Close there chooses it.
  clock.Advance(100);
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(popup->SubMenuPopup()->List()->GetItem(1)))));
  ASSERT_TRUE(PumpUntil([&] { return !chosen.empty(); })) << "no choice";
  EXPECT_EQ(chosen, std::vector<int32_t>{32});
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
}

// The form services' popup menu as the user meets it: asked for twice before the first came up,
// only the second shows (the first released); a click on a sub-menu's row opens it and chooses
// nothing; a click on an item there chooses it, and the menu is let go only after that.
TEST_F(PopupsInX11Windows, TheHostsPopupMenuShowsTheLastRequestAndReportsAClick) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  TRef<TMenuDesc> stale = MakeRef<TMenuDesc>(u"stale");
  stale->AddCommand(u"Stale", 99, true);
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  menu->Item(1).CheckKind = kMenuCheckMark;
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  TRef<test::TEventRecorder> staleRecorder = test::RecordMenuChoices(stale.Get(), chosen);
  const TRect form = test::ScreenRectOf(root);
  ASSERT_TRUE(PopupMenuAt(services.Get(), stale.Get(), form.Left + 200, form.Top + 40, false));
  ASSERT_TRUE(PopupMenuAt(services.Get(), menu.Get(), form.Left + 40, form.Top + 60, false));
  TMenuPopup* popup = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (popup = OpenMenuPopupOver(root)) != nullptr; })) << "no menu";
  EXPECT_EQ(popup->Menu(), menu.Get());
  EXPECT_EQ(stale->RefCount(), 1) << "the first menu is still held";
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  const test::Picture shot = Screenshot("host_popup_menu");
  auto pixel = [&](int32_t x, int32_t y) { return PixelOnScreen(shot, x, y); };
  TFrameList* rows = popup->List();
  // Where the popup says its rows are, the screen shows their text; the default item is bold and
  // the checked one carries its mark.
  const int64_t open = InkOf(pixel, ScreenTextRectOf(rows->GetItem(0)->Caption()));
  EXPECT_GT(open, 20 * 765) << "no text in the first row";
  EXPECT_EQ(rows->GetItem(1)->Caption()->Text.substr(0, 1), u"\u2713");
  EXPECT_GT(InkOf(pixel, ScreenTextRectOf(rows->GetItem(1)->Caption())), 20 * 765) << "no text in the checked row";
  TRect bounds;
  popup->FrameForm()->GetBounds(bounds);
  EXPECT_EQ(bounds.Left, form.Left + 40);
  EXPECT_EQ(bounds.Top, form.Top + 60);
  EXPECT_TRUE(OwnerHasXFocus());
  // A click on Recent opens its sub-menu and chooses nothing.
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(rows->GetItem(3)))));
  ASSERT_TRUE(PumpUntil([&] { return popup->SubMenuPopup() && popup->SubMenuPopup()->FrameForm()->IsVisible(); }))
      << "a click did not open the sub-menu";
  clock.Advance(100);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(OpenMenuPopupOver(root), popup) << "the header's click closed the menu";
  Screenshot("host_popup_submenu");
  // A click on Close there chooses it; the menu is released only after that.
  int32_t heldAtChoice = 0;
  recorder->OnEvent = [&](TObject* sender, int32_t, void*) {
    heldAtChoice = menu->RefCount();
    chosen.push_back(static_cast<TMenuDesc*>(sender)->GetSelectedCommand());
  };
  ASSERT_TRUE(Click(test::CentreOf(test::ScreenRectOf(popup->SubMenuPopup()->List()->GetItem(1)))));
  ASSERT_TRUE(PumpUntil([&] { return !chosen.empty(); })) << "no choice";
  EXPECT_EQ(chosen, std::vector<int32_t>{32});
  EXPECT_GT(heldAtChoice, 1) << "the menu was let go before its click was delivered";
  ASSERT_TRUE(PumpUntil([&] { return menu->RefCount() == 1; })) << "the closed menu is still held";
  EXPECT_EQ(OpenMenuPopupOver(root), nullptr);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(OwnerHasXFocus());
}

// Host forms of each kind as the window manager offers them: resizing and maximizing only for the
// sizeable kinds. (The window manager keeps minimizing for every framed window.)
TEST_F(PopupsInX11Windows, HostKindsOfferTheWindowManagerTheirFrameFunctions) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  struct Case {
    int32_t Kind;
    bool Resize, Maximize;
  };
  const Case cases[] = {
      {kHostSizeable, true, true},
      {kHostSingle, false, false},
      {kHostDialog, false, false},
      {kHostSizeableOwned, true, true},
  };
  for (const Case& c : cases) {
    TRef<TFormServices> made = TRef<TFormServices>::Adopt(CreateHostForm(c.Kind));
    ASSERT_NE(made.Get(), nullptr);
    made->SetCaption(u"Slidemill kind");
    made->SetBounds(TRect{150, 150, 450, 350});
    made->SetVisible(true);
    std::string actions;
    ASSERT_TRUE(PumpUntil([&] {
      actions = test::RunOutput({"xprop", "-name", "Slidemill kind", "_NET_WM_ALLOWED_ACTIONS"});
      return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    })) << "kind " << c.Kind << ": " << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE") != std::string::npos, c.Resize) << "kind " << c.Kind << ": " << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE_HORZ") != std::string::npos, c.Maximize) << "kind " << c.Kind << ": " << actions;
    if (c.Kind == kHostSingle) Screenshot("host_kind_single");
    made->SetVisible(false);
    made = nullptr;
    FreeDeferredControls();
    ASSERT_TRUE(PumpUntil([&] { return test::RunOutput({"xdotool", "search", "--name", "^Slidemill kind$"}).empty(); }));
  }
}

// A window moved before it is shown is recorded where the X server shows it; under a window manager
// SDL reported twice the offset for one the manager had framed meanwhile.
TEST_F(PopupsInX11Windows, FormsAreRecordedWhereTheXServerShowsThem) {
  if (RunInBothSessions()) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  struct Case {
    const char* Name;
    TFormStyle* Style;
    TRect Bounds;
  };
  const Case cases[] = {
      {"a popup", PopupFormStyle(), {700, 300, 800, 400}},
      {"a window without border", PlainFormStyle(), {640, 480, 760, 580}},
  };
  for (const Case& c : cases) {
    TFrameForm* form = CreateFrameFormHook(c.Style);
    form->SetCaption(u"Slidemill probe");
    // Made where the form layer puts new windows, then moved before it is shown (as a popup is).
    static_cast<TWinFrameForm*>(form)->Form()->Handle();
    form->SetBounds(c.Bounds);
    form->SetVisible(true);
    ASSERT_TRUE(Settle()) << c.Name;
    const std::string id = test::RunOutput({"xdotool", "search", "--name", "^Slidemill probe$"});
    const std::string info = test::RunOutput({"xwininfo", "-id", id});
    TRect recorded;
    form->GetBounds(recorded);
    EXPECT_EQ(recorded.Left, XwininfoValue(info, "Absolute upper-left X")) << c.Name << "\n" << info;
    EXPECT_EQ(recorded.Top, XwininfoValue(info, "Absolute upper-left Y")) << c.Name << "\n" << info;
    EXPECT_EQ(recorded, c.Bounds) << c.Name;
    form->Free();
    ASSERT_TRUE(Settle()) << c.Name;
  }
}

}  // namespace
}  // namespace slm
