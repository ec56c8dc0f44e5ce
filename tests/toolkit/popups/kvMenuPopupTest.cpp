/*
 * Tests menus shown from a menu description: the text of shortcuts, what each row displays, how
 * rows map to items, and how keys move through sub-menus. Each popup test shows a menu over the
 * owner's root and sends keys there, even when a sub-menu is the one that answers. Choices and
 * highlights come back through handlers on the description, identified by command or item index. A
 * closed popup is not destroyed at once, so the tests call Pump, and often FreeDeferredControls,
 * before they end or check references.
 */
#include "toolkit/popups/kvMenuPopup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/MenuTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// The modifiers have a fixed order with Shift ahead of Ctrl, so Z with both reads Shift+Ctrl+Z.
// Key 0 gives empty text even when a modifier is set.
TEST(MenuShortcutText, ShortcutWordsReadAsMenusShowThemAndParseBack) {
  struct Case {
    uint16_t Key;
    uint8_t Modifiers;
    const char16_t* Text;
  };
  const Case cases[] = {
      {'C', ssCtrl, u"Ctrl+C"},
      {'Z', ssCtrl | ssShift, u"Shift+Ctrl+Z"},
      {0x73, ssAlt, u"Alt+F4"},
      {46, 0, u"Del"},
      {33, ssCtrl, u"Ctrl+PgUp"},
      {36, ssShift, u"Shift+Home"},
      {13, 0, u"Enter"},
      {0, ssCtrl, u""},
  };
  for (const Case& c : cases) {
    const std::u16string text = MenuShortcutText(MenuShortcutWord(c.Key, c.Modifiers));
    EXPECT_EQ(text, c.Text) << "key " << c.Key;
    // Empty text names no key, so there is nothing to parse back.
    if (text.empty()) continue;
    TShortCut back;
    // The way back must return both the key and the exact modifiers, which shows that the text
    // loses nothing.
    ASSERT_TRUE(ParseShortCutText(text, back)) << "key " << c.Key;
    EXPECT_EQ(back.KeyCode, c.Key);
    EXPECT_EQ(back.Modifiers, c.Modifiers) << "key " << c.Key;
  }
}

// A window with a panel that owns the menus.
class MenuPopups : public test::ControlsTest {
 protected:
  // The field gets the focus last, so that a test can check it returns there once the menus are
  // closed.
  void SetUp() override {
    test::ControlsTest::SetUp();
    owner = New<TWinForm>();
    owner->SetBorderStyle(0);
    owner->SetBounds(TRect{100, 100, 500, 400});
    root = owner->RootControl();
    field = test::AddPanel(root, TRect{10, 10, 110, 30}, 0xFFFFFFFF);
    owner->Show();
    field->SetFocus();
  }
  // The fixture holds no menu pointer: each test closes its own popup and lets it go before the
  // owner is freed here.
  void TearDown() override {
    owner->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // A row without the right-hand caption gives "(none)", which keeps it apart from a row whose
  // caption is there but empty.
  static std::u16string RightText(TFrameControl* row) {
    auto* right = dynamic_cast<TFrameCaption*>(FindControlByName(row, "MenuRowRight"));
    return right ? right->Text : u"(none)";
  }
  static bool Bold(TFrameListItem* row) {
    TFontParams font;
    row->Caption()->GetFont(font);
    return (font.Style & kFontBold) != 0;
  }

  TWinForm* owner = nullptr;
  TWinRootControl* root = nullptr;
  test::TTestPanel* field = nullptr;
};

TEST_F(MenuPopups, RowsShowShortcutsTheDefaultItemAndSubMenuArrows) {
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  TFrameList* list = popup->List();
  struct Case {
    int32_t Row;
    const char16_t* Right;
    bool Bold;
    bool Enabled;
  };
  // Row 2 is the divider and is left out. The default item is the one expected in bold, and the
  // disabled row 4 has no right-hand caption at all.
  const Case cases[] = {
      {0, u"Ctrl+O", true, true},
      {1, u"Ctrl+X", false, true},
      {3, u"\u25B8", false, true},  // leads to a sub-menu, and opens it
      {4, u"(none)", false, false},
  };
  for (const Case& c : cases) {
    TFrameListItem* row = list->GetItem(c.Row);
    EXPECT_EQ(RightText(row), c.Right) << "row " << c.Row;
    EXPECT_EQ(Bold(row), c.Bold) << "row " << c.Row;
    EXPECT_EQ(row->IsEnabled(), c.Enabled) << "row " << c.Row;
    // The shortcut ends at the row's right margin, clear of the caption's text.
    if (auto* right = dynamic_cast<TFrameCaption*>(FindControlByName(row, "MenuRowRight"))) {
      TRect r;
      right->GetBoundsRect(r);
      TMargins m;
      row->GetMargins(m);
      // The right caption ends exactly at the margin, while its left edge may not come before the
      // end of the row's own text. If the row were too narrow for both, the second check would
      // fail.
      EXPECT_EQ(r.Right, row->Width() - m.Right) << "row " << c.Row;
      EXPECT_GE(r.Left, m.Left + row->Caption()->GetPreferredWidth()) << "row " << c.Row;
    }
  }
  EXPECT_GE(list->GetItem(0)->Width(), list->GetItem(0)->GetPreferredWidth());
  test::SendKey(root, kKeyRecordDown, p::VK_ESCAPE);
  Pump();  // the closed popup goes
}

// Menu captions mark their access key with '&' as the language files write them: the rows show the
// text without the marks, and "&&" as one '&'.
TEST_F(MenuPopups, RowsShowCaptionsWithoutTheirAccessKeyMarks) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"m");
  menu->AddCommand(u"&Open Project...", 1, true)->AddCommand(u"Fish && &Chips", 2, true);
  menu->AddCommand(u"&Reverse Order", 3, true)->AddCommand(u"Plain", 4, true);
  // The check mark becomes part of the row's text, placed in front with a space, so "&Reverse
  // Order" is shown as the mark followed by "Reverse Order".
  menu->Item(2).CheckKind = kMenuCheckMark;
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  const std::u16string shown[] = {u"Open Project...", u"Fish & Chips", u"\u2713 Reverse Order", u"Plain"};
  // The count is asserted first because the loop below reads four rows by index.
  ASSERT_EQ(popup->List()->Count(), 4);
  for (int32_t row = 0; row < 4; ++row)
    EXPECT_EQ(popup->List()->GetItem(row)->Caption()->Text, shown[row]) << "row " << row;
  test::SendKey(root, kKeyRecordDown, p::VK_ESCAPE);
  Pump();
}

// A hidden item has no row, and the rows after it still report their own items.
TEST_F(MenuPopups, HiddenItemsHaveNoRowAndTheRowsBelowChooseTheirOwnItems) {
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  // Items are hidden before the menu is shown, so they have no row from the start.
  menu->Item(1).Hidden = true;  // Cut
  menu->Item(2).Hidden = true;  // the divider
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->List()->Count(), 3);
  // With items 1 and 2 hidden, rows 0, 1 and 2 stand for items 0, 3 and 4. Row numbers and item
  // numbers differ from the first hidden item onwards, so a choice has to go through this mapping.
  EXPECT_EQ(popup->ItemOfRow(0), 0);
  EXPECT_EQ(popup->ItemOfRow(1), 3);
  EXPECT_EQ(popup->ItemOfRow(2), 4);
  EXPECT_EQ(popup->List()->GetItem(1)->Caption()->Text, u"Recent");
  EXPECT_NE(popup->SubMenuOfRow(1), nullptr);
  // Down from Open lands on Recent; Enter opens it and chooses its first item.
  for (const uint16_t key : {uint16_t{p::VK_DOWN}, uint16_t{p::VK_DOWN}}) test::SendKey(root, kKeyRecordDown, key);
  test::SendKey(root, kKeyRecordChar, uint16_t{p::VK_RETURN});
  ASSERT_NE(popup->SubMenuPopup(), nullptr);
  test::SendKey(root, kKeyRecordDown, uint16_t{p::VK_DOWN});
  test::SendKey(root, kKeyRecordChar, uint16_t{p::VK_RETURN});
  // 31 is the command of the sub-menu's first item, so the row opened was Recent and not the
  // hidden item with the same number.
  EXPECT_EQ(chosen, (std::vector<int32_t>{31}));
  Pump();
  FreeDeferredControls();
}

// The first Down lands on row 0, so three of them pass 0 and 1, skip the divider and reach row 3.
// In the first case Right opens the sub-menu, Down takes its first item and Enter reports 31. In
// the third, Left closes the sub-menu, Up goes from row 3 back over the divider to row 1, and
// Enter reports 2.
TEST_F(MenuPopups, SubMenusOpenBesideTheirRowAndReportTheirChoice) {
  struct Case {
    const char* Name;
    std::vector<std::pair<uint8_t, uint16_t>> Keys;  // kind, key
    std::vector<int32_t> Chosen;                      // commands reported
  };
  const auto down = std::make_pair(kKeyRecordDown, uint16_t{p::VK_DOWN});
  const auto up = std::make_pair(kKeyRecordDown, uint16_t{p::VK_UP});
  const auto right = std::make_pair(kKeyRecordDown, uint16_t{p::VK_RIGHT});
  const auto left = std::make_pair(kKeyRecordDown, uint16_t{p::VK_LEFT});
  const auto esc = std::make_pair(kKeyRecordDown, uint16_t{p::VK_ESCAPE});
  const auto enter = std::make_pair(kKeyRecordChar, uint16_t{p::VK_RETURN});
  const Case cases[] = {
      {"Right opens it, Enter chooses there", {down, down, down, right, down, enter}, {31}},
      {"Enter opens it too", {down, down, down, enter, down, down, enter}, {32}},
      {"Left closes only the sub-menu", {down, down, down, right, left, up, enter}, {2}},
      {"Esc closes only the sub-menu, a second Esc the menu", {down, down, down, right, esc, esc}, {}},
  };
  for (const Case& c : cases) {
    TRef<TMenuDesc> menu = test::MenuWithSubMenu();
    // Declared before the recorder that fills it, so it is destroyed after it.
    std::vector<int32_t> chosen;
    TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
    TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
    ASSERT_NE(popup, nullptr) << c.Name;
    TMenuPopup* sub = nullptr;
    for (const auto& [kind, key] : c.Keys) {
      test::SendKey(root, kind, key);
      // The sub-menu is looked at once, on the key that first opens it. Later keys may close it,
      // so after the loop the pointer is only compared with null and not followed.
      if (!sub && popup->IsOpen() && popup->SubMenuPopup()) {
        sub = popup->SubMenuPopup();
        // Beside its row: left edge at the row's right end, top at the row's top.
        TFrameListItem* row = popup->List()->GetItem(3);
        TPoint at;
        // The row's right end is turned into screen coordinates, since the sub-menu is a window of
        // its own and reports its bounds on the screen.
        row->ClientToScreen(row->Width(), 0, at);
        TRect bounds;
        sub->FrameForm()->GetBounds(bounds);
        EXPECT_EQ(bounds.Left, at.X) << c.Name;
        EXPECT_EQ(bounds.Top, at.Y) << c.Name;
        EXPECT_EQ(sub->List()->Count(), 2) << c.Name;
      }
    }
    EXPECT_NE(sub, nullptr) << c.Name << ": the sub-menu never opened";
    EXPECT_EQ(chosen, c.Chosen) << c.Name;
    EXPECT_TRUE(field->Focused()) << c.Name << ": the focus is not back";
    Pump();
    FreeDeferredControls();
    // One reference is this test's own. The count is right only after the two calls above have let
    // the closed popups go.
    EXPECT_EQ(menu->RefCount(), 1) << c.Name << ": a closed popup kept the menu";
  }
}

// A choice two sub-menus deep ends every menu of the chain, not only the two nearest it.
TEST_F(MenuPopups, AChoiceInASubMenuOfASubMenuClosesTheWholeMenu) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"top");
  menu->AddCommand(u"Top", 1, true)->AddCommand(u"More", 2, true);
  TMenuDesc* more = New<TMenuDesc>(u"more");
  more->AddCommand(u"Mid", 21, true)->AddCommand(u"Deeper", 22, true);
  TMenuDesc* deeper = New<TMenuDesc>(u"deeper");
  deeper->AddCommand(u"Deep", 221, true);
  // The index names the item that leads to the sub-menu, here the second one, Deeper. The parent
  // takes charge of the new description, so the test frees only the top one through its reference.
  more->SetSubMenu(deeper, 1);
  menu->SetSubMenu(more, 1);
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  const auto down = uint16_t{p::VK_DOWN};
  const auto right = uint16_t{p::VK_RIGHT};
  // Two Downs reach More and Right opens it; two more reach Deeper and Right opens that; the last
  // Down highlights Deep, which has command 221.
  for (const uint16_t key : {down, down, right, down, down, right, down})
    test::SendKey(root, kKeyRecordDown, key);
  // Each level is asserted before the next is read through it.
  ASSERT_NE(popup->SubMenuPopup(), nullptr);
  ASSERT_NE(popup->SubMenuPopup()->SubMenuPopup(), nullptr) << "the second sub-menu never opened";
  test::SendKey(root, kKeyRecordChar, uint16_t{p::VK_RETURN});
  EXPECT_EQ(chosen, (std::vector<int32_t>{221}));
  // Asks the root for an open menu instead of using the popup pointer, so the check does not
  // depend on the closed popup still existing.
  EXPECT_EQ(OpenMenuPopupOver(root), nullptr) << "the top menu stayed open";
  EXPECT_TRUE(field->Focused());
  Pump();
  FreeDeferredControls();
  EXPECT_EQ(menu->RefCount(), 1);
}

// Records "menu name:item index" for every highlight a menu reports.
class THighlightRecorder : public TEventHandler {
 public:
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    TEventHandler::HandleEvent(sender, code, param);
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    // The parameter is read as an item index only for this code, because another event may pass
    // something else or nothing. The name comes from the sender, which is how a sub-menu's report
    // is told from its parent's.
    if (code == kMenuHighlighted && menu)
      Seen.push_back(WideToUTF8(menu->Name()) + ":" + std::to_string(*static_cast<int32_t*>(param)));
  }
  std::vector<std::string> Seen;

 protected:
  // Protected, so the recorder cannot live on the stack or be deleted directly; it is held by a
  // counted reference.
  ~THighlightRecorder() override = default;
};

// The row the keys move to is reported by the menu that holds its item, in sub-menus too; the
// divider is passed over and never reported.
TEST_F(MenuPopups, TheHighlightedItemIsReportedByItsMenu) {
  TRef<THighlightRecorder> recorder = MakeRef<THighlightRecorder>();  // outlives the menu
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  // Added to the top menu alone, yet the expected list also holds a report from the sub-menu.
  menu->AddHighlightHandler(recorder.Get());
  ASSERT_NE(ShowMenuPopup(root, menu.Get()), nullptr);
  // Three Downs report items 0, 1 and 3 of the top menu, passing over the divider. After the
  // sub-menu's first item, Left returns to row 3 without reporting it again, and Up reports item
  // 1.
  for (const uint16_t key : {p::VK_DOWN, p::VK_DOWN, p::VK_DOWN, p::VK_RIGHT, p::VK_DOWN, p::VK_LEFT, p::VK_UP})
    test::SendKey(root, kKeyRecordDown, key);
  test::SendKey(root, kKeyRecordDown, p::VK_ESCAPE);
  Pump();
  FreeDeferredControls();
  // Right opens the sub-menu with no row highlighted; Down goes to its first.
  EXPECT_EQ(recorder->Seen, (std::vector<std::string>{"m:0", "m:1", "m:3", "recent:0", "m:1"}));
}

TEST_F(MenuPopups, EnterChoosesOnItsPressWhoseCharacterNeverFollows) {
  // A press the menu takes drops the character the key would make, as in the window's key handling.
  TRef<TMenuDesc> menu = test::MenuWithSubMenu();
  std::vector<int32_t> chosen;
  TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
  TMenuPopup* popup = ShowMenuPopup(root, menu.Get());
  ASSERT_NE(popup, nullptr);
  test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
  test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
  // Enter is sent here as a key press with no character record after it, while the sub-menu tests
  // above send only the character. Either one must choose, and the list below shows that the press
  // reports command 2 once.
  test::SendKey(root, kKeyRecordDown, p::VK_RETURN);
  EXPECT_EQ(chosen, (std::vector<int32_t>{2}));
  EXPECT_TRUE(field->Focused());
  Pump();
  FreeDeferredControls();
}

}  // namespace
}  // namespace slm
