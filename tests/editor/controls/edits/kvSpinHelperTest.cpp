/*
 * Checks the helper that turns a plain edit into an integer spin edit. Each case builds a new tree
 * with an edit and a panel, attaches the helper with a range, and acts through keys, the wheel or
 * the edit's buttons. The text passes two gates: each typed key is checked at once for being part
 * of an integer, while the range is applied to typed text when the focus moves to the panel. Steps
 * and SetValue apply a limited range at once.
 */
#include "editor/controls/edits/kvSpinHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// The modifier value that SendKey is given for a held Ctrl key.
constexpr uint8_t kCtrlKey = 8;

// An integer spin edit in a tree, with a panel that can take the focus from it.
class IntSpinTest : public test::NativeToolkitTest {
 protected:
  void TearDown() override {
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  // Builds everything anew, so the edit, panel and helper of an earlier call are dead after the
  // next one. Setting the range leaves the text alone, which lets a case start with a text above
  // its maximum.
  TSpinHelper* Make(const std::u16string& text, int32_t min, int32_t max, bool limited) {
    delete tree;
    tree = new test::TStandaloneTree(300, 80);
    tree->Root->SetFocused(true);
    edit = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
    edit->SetText(text);
    edit->SetBounds(TRect{0, 0, 120, 0});
    edit->SetTabStop(true);
    other = test::AddPanel(tree->Root, TRect{0, 40, 50, 60}, 0xFF000000);
    TSpinHelper* helper = GetSpinHelper(edit, 2);
    helper->SetRange(min, max, limited);
    return helper;
  }
  void Focus() { edit->TextControl()->SetFocus(); }
  // Moving the focus to the panel is what makes the edit settle its text.
  void Blur() { other->SetFocus(); }
  void Type(const std::u16string& keys) {
    for (char16_t c : keys) {
      // Backspace goes as a key press and the rest as characters, so each key is checked by itself
      // and a refused one does not stop those after it.
      if (c == u'\b') test::SendKey(tree->Root, kKeyRecordDown, 8);
      else test::SendKey(tree->Root, kKeyRecordChar, c);
    }
  }
  void Click(int32_t part) { test::ClickEditPart(edit, part); }
  void Wheel(int32_t steps) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    edit->TextControl()->MouseEvent(m.Get());
  }

  test::TStandaloneTree* tree = nullptr;
  TFrameEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
};

TEST_F(IntSpinTest, TypingKeepsToIntegersAndLeavingShowsTheValueInRange) {
  struct Case {
    const char* Name;
    int32_t Min, Max;
    const char16_t* Start;
    int32_t Caret;  // before typing
    const char16_t* Keys;
    const char* Typed;  // the text after the keys
    int32_t TypedCaret;
    const char* Left;  // the text after leaving
  };
  // An empty or unfinished text settles on the value of the range nearest to zero: 1 for 1 to
  // 1000000, 0 for a range across zero, -10 for -50 to -10. For ".5" typed after "12", the point
  // is refused and the 5 taken, giving 125, which leaving clamps to 100. An 8 after 214748364
  // would make 2147483648, one more than 32 signed bits hold.
  const Case cases[] = {
      {"letters restore the old text and caret", 1, 1000000, u"250", 2, u"abc", "250", 2, "250"},
      {"an emptied field becomes the minimum", 1, 1000000, u"250", 3, u"\b\b\b", "", 0, "1"},
      {"a lone minus is kept while typing", 1, 1000000, u"", 0, u"-", "-", 1, "1"},
      {"out of range is kept while typing", 1, 1000000, u"1000", 4, u"000", "1000000", 7, "1000000"},
      {"above the maximum is clamped on leaving", 1, 1000000, u"9999999", 7, u"9", "99999999", 8, "1000000"},
      {"an empty field in a range over zero is 0", -1000000, 1000000, u"5", 1, u"\b", "", 0, "0"},
      {"a negative range defaults to its top", -50, -10, u"-20", 3, u"\b\b\b", "", 0, "-10"},
      {"a decimal point is refused", 0, 100, u"12", 2, u".5", "125", 3, "100"},
      {"beyond 32 bits is refused", -1, 1, u"214748364", 9, u"8", "214748364", 9, "1"},
  };
  for (const Case& c : cases) {
    Make(c.Start, c.Min, c.Max, true);
    Focus();
    edit->TextControl()->SetSelection(c.Caret, c.Caret);
    Type(c.Keys);
    EXPECT_EQ(Narrow(edit->GetText()), c.Typed) << c.Name;
    EXPECT_EQ(edit->TextControl()->Caret(), c.TypedCaret) << c.Name;
    EXPECT_EQ(edit->TextControl()->Anchor(), c.TypedCaret) << c.Name;
    Blur();
    EXPECT_EQ(Narrow(edit->GetText()), c.Left) << c.Name;
  }
}

TEST_F(IntSpinTest, KeysWheelAndButtonsStepWithinTheRange) {
  struct Case {
    const char* Name;
    bool Limited;
    const char16_t* Start;
    const char* Action;
    const char* Shown;
    bool Handled;
  };
  // An arrow, a wheel step or a button moves by 1 and a page key by 10. A lone minus counts as the
  // default, 0 here, so a step up gives 1. Without limits there is no end to jump to, so Ctrl with
  // page up is not handled.
  const Case cases[] = {
      {"up", true, u"5", "Up", "6", true},
      {"down at the minimum stays", true, u"0", "Down", "0", true},
      {"page up", true, u"5", "PgUp", "15", true},
      {"page down clamps", true, u"5", "PgDn", "0", true},
      {"ctrl page up goes to the maximum", true, u"5", "^PgUp", "100", true},
      {"ctrl page down goes to the minimum", true, u"5", "^PgDn", "0", true},
      {"ctrl page up unlimited is left to others", false, u"5", "^PgUp", "5", false},
      {"page up unlimited passes the maximum", false, u"95", "PgUp", "105", true},
      {"wheel up", true, u"5", "wheel+", "6", true},
      {"wheel down", true, u"5", "wheel-", "4", true},
      {"upper button", true, u"5", "up", "6", true},
      {"lower button", true, u"5", "down", "4", true},
      {"a step from text that is no number starts at the default", true, u"-", "Up", "1", true},
  };
  for (const Case& c : cases) {
    Make(c.Start, 0, 100, c.Limited);
    Focus();
    const std::string a = c.Action;
    // The wheel and the buttons give no result back, so for them this stays true and the text is
    // what is tested.
    bool handled = true;
    if (a == "Up") handled = test::SendKey(tree->Root, kKeyRecordDown, 38);
    else if (a == "Down") handled = test::SendKey(tree->Root, kKeyRecordDown, 40);
    else if (a == "PgUp") handled = test::SendKey(tree->Root, kKeyRecordDown, 33);
    else if (a == "PgDn") handled = test::SendKey(tree->Root, kKeyRecordDown, 34);
    else if (a == "^PgUp") handled = test::SendKey(tree->Root, kKeyRecordDown, 33, kCtrlKey);
    else if (a == "^PgDn") handled = test::SendKey(tree->Root, kKeyRecordDown, 34, kCtrlKey);
    else if (a == "wheel+") Wheel(1);
    else if (a == "wheel-") Wheel(-1);
    else Click(a == "up" ? 2 : 1);
    EXPECT_EQ(Narrow(edit->GetText()), c.Shown) << c.Name;
    EXPECT_EQ(handled, c.Handled) << c.Name;
  }
}

TEST_F(IntSpinTest, RangeDefaultsAndTheDisabledEdit) {
  TSpinHelper* helper = Make(u"7", 10, 5, true);
  EXPECT_FALSE(helper->Limited());  // max below min switches limiting off
  EXPECT_EQ(helper->GetValue(), 7);
  EXPECT_EQ(helper->Buttons(), 2);
  EXPECT_EQ(edit->ButtonCount(), 2);
  // An edit has one helper; asking again with another button count returns the same one.
  EXPECT_EQ(GetSpinHelper(edit, 1), helper);
  helper->SetRange(3, 9, true);
  EXPECT_EQ(helper->Default(), 3);
  helper->SetValue(42);
  // 42 lies above the new maximum of 9 and is clamped.
  EXPECT_EQ(Narrow(edit->GetText()), "9");
  // The first number is the arrow step, so one key down takes 9 to 7, and the new text is then
  // selected as a whole.
  helper->SetSteps(2, 5)->SelectAllOnStep = true;
  Focus();
  test::SendKey(tree->Root, kKeyRecordDown, 40);
  EXPECT_EQ(Narrow(edit->GetText()), "7");
  EXPECT_EQ(edit->TextControl()->GetSelText(), u"7");
  edit->TextControl()->SetEnabled(false);
  // 4 lies within the range, so the text stays at 7 because the text control is disabled.
  helper->SetValue(4);
  EXPECT_EQ(Narrow(edit->GetText()), "7");
}

TEST_F(IntSpinTest, UndoAndRedoPassOverARefusedKey) {
  Make(u"", 1, 1000000, true);
  Focus();
  Type(u"25");
  Type(u"x");
  EXPECT_EQ(Narrow(edit->GetText()), "25");
  test::SendKey(tree->Root, kKeyRecordDown, 'Z', kCtrlKey);
  // One undo takes back both digits together. The refused x leaves no undo step of its own;
  // otherwise this would still show "25".
  EXPECT_EQ(Narrow(edit->GetText()), "") << "undo";
  test::SendKey(tree->Root, kKeyRecordDown, 'Y', kCtrlKey);
  EXPECT_EQ(Narrow(edit->GetText()), "25") << "redo";
}

}  // namespace
}  // namespace slm
