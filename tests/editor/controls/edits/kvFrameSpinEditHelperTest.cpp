/*
 * Checks how the helper of a frame edit turns typed text into a number, formats it and steps it
 * within a range. Make builds a tree with the edit and a second panel and returns the helper. It
 * has to run before the focus, mouse, wheel and tick helpers, which use the pointers it sets. The
 * decimal separator is shared by the whole program, so the fixture saves it before each test and
 * restores it afterwards. Time moves only when a test advances the clock.
 */
#include "editor/controls/edits/kvFrameSpinEditHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// A tree with a spin edit and a panel that can take the focus from it.
class SpinEditTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    savedSeparator = LocalFormats().DecimalSeparator;
  }
  void TearDown() override {
    LocalFormats().DecimalSeparator = savedSeparator;
    // Goes before the base tear-down, while the toolkit is still set up. If Make never ran the
    // pointer is null and the delete does nothing.
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  // Overwrites the tree pointer without freeing the old tree, so a test that calls this in a loop
  // deletes the tree first.
  TSpinEditHelper* Make(const std::u16string& text = u"") {
    tree = new test::TStandaloneTree(300, 80);
    tree->Root->SetFocused(true);
    edit = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
    // Has to come before the helper is fetched, because the helper takes its default from the text
    // it finds when it is created.
    edit->SetText(text);
    edit->SetBounds(TRect{0, 0, 120, 0});
    edit->SetTabStop(true);
    other = test::AddPanel(tree->Root, TRect{0, 40, 50, 60}, 0xFF000000);
    return GetSpinEditHelper(edit);
  }
  void Focus() { edit->TextControl()->SetFocus(); }
  void Blur() { other->SetFocus(); }
  // A left press (or release) in the middle of button part 1 (down) or 2 (up).
  void Mouse(uint8_t kind, int32_t part) { test::PressEditPart(edit, kind, part); }
  void Wheel(int32_t steps) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    edit->TextControl()->MouseEvent(m.Get());
  }
  void Tick(uint32_t ms) {
    // The clock moves before the notifier ticks, so that timers due within this span see the new
    // time.
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree->Root->RefreshNotifier())) n->Tick();
  }

  test::TStandaloneTree* tree = nullptr;
  TFrameEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
  char16_t savedSeparator = u'.';
};

TEST_F(SpinEditTest, LosingTheFocusWritesTheDecimalsOfTheProgramSeparator) {
  struct Case {
    char16_t Separator;
    const char16_t* Text;
    const char* Shown;
  };
  const Case cases[] = {
      {u'.', u"1", "1.00"},      {u'.', u"2.5", "2.50"},   {u'.', u"1.23456", "1.235"},
      {u'.', u"1,5", "0.00"},    {u'.', u"abc", "0.00"},   {u'.', u".5", "0.50"},
      {u'.', u"-3.1", "-3.10"},  {u'.', u"7.12345", "7.123"},
      {u',', u"1", "1,00"},      {u',', u"2,5", "2,50"},   {u',', u"1,23456", "1,235"},
      {u',', u",5", "0,50"},     {u',', u"abc", "0,00"},
  };
  for (const Case& c : cases) {
    // Set before Make, so the helper is created and used under the same separator.
    LocalFormats().DecimalSeparator = c.Separator;
    delete tree;
    TSpinEditHelper* helper = Make();
    helper->SetMode(1);
    Focus();
    edit->SetText(c.Text);
    Blur();
    EXPECT_EQ(Narrow(edit->GetText()), c.Shown) << "separator " << char(c.Separator) << " text " << Narrow(c.Text);
  }
}

TEST_F(SpinEditTest, FormattedDefaultComesFromTheTextAtCreation) {
  TSpinEditHelper* helper = Make(u"12.5");
  EXPECT_EQ(helper->Default, 12.5);
  helper->SetMode(1);
  Focus();
  edit->SetText(u"x");
  Blur();
  // "x" is not a number, so the default of 12.5 is written, in the decimal format.
  EXPECT_EQ(Narrow(edit->GetText()), "12.50");
  // Another helper is not made for the same edit.
  EXPECT_EQ(GetSpinEditHelper(edit), helper);
  // Asking for the helper a second time must not add another pair of buttons.
  EXPECT_EQ(edit->ButtonCount(), 2);
}

// Mode 0 works in whole numbers and mode 1 in decimals. A result beyond the range is clamped: 10 +
// 5 with a maximum of 12 gives 12. Text that is not a number is left alone by a step, whereas
// losing the focus replaces it.
TEST_F(SpinEditTest, StepsByButtonsKeysAndWheelWithinTheRange) {
  struct Case {
    const char* Name;
    uint8_t Mode;
    double Step, Min, Max;
    const char16_t* Start;
    // Lower case means the edit's buttons and a capital means the arrow keys, so "up" and "Up"
    // take different paths.
    const char* Action;  // "up", "down", "Up", "Down", "wheel+", "wheel-"
    const char* Shown;
  };
  const Case cases[] = {
      {"integer step 0.4 counts as 1", 0, 0.4, -100, 100, u"5", "up", "6"},
      {"integer down at Min stays", 0, 1, 0, 100, u"0", "down", "0"},
      {"integer up past Max", 0, 5, 0, 12, u"10", "Up", "12"},
      {"integer key down", 0, 3, -100, 100, u"10", "Down", "7"},
      {"integer wheel up", 0, 1, -100, 100, u"10", "wheel+", "11"},
      {"integer wheel down", 0, 1, -100, 100, u"10", "wheel-", "9"},
      {"decimal step 0.25", 1, 0.25, -100, 100, u"1.5", "up", "1.75"},
      {"decimal step 0 counts as 1", 1, 0, -100, 100, u"1.5", "down", "0.50"},
      {"decimal clamps to Max", 1, 1, 0, 2.5, u"2", "up", "2.50"},
      {"invalid text stays after a step", 1, 1, 0, 10, u"abc", "up", "abc"},
      {"invalid integer stays", 0, 1, 0, 10, u"1x", "Up", "1x"},
  };
  for (const Case& c : cases) {
    delete tree;
    TSpinEditHelper* helper = Make();
    helper->SetMode(c.Mode);
    helper->StepSize = c.Step;
    helper->SetRange(c.Min, c.Max);
    Focus();
    edit->SetText(c.Start);
    const std::string a = c.Action;
    if (a == "up" || a == "down") {
      Mouse(kMouseDown, a == "up" ? 2 : 1);
      Mouse(kMouseUp, a == "up" ? 2 : 1);
    } else if (a == "Up" || a == "Down") {
      // A true result means the key was handled. Codes 38 and 40 are the up and down arrows.
      EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, a == "Up" ? 38 : 40)) << c.Name;
    } else {
      Wheel(a == "wheel+" ? 1 : -1);
    }
    EXPECT_EQ(Narrow(edit->GetText()), c.Shown) << c.Name;
  }
}

TEST_F(SpinEditTest, ReadOnlyEditIgnoresButtonsKeysAndWheel) {
  Make(u"5");
  Focus();
  // Applies to the inner text control, and the helper must respect it for all three kinds of
  // input.
  edit->TextControl()->SetReadOnly(true);
  Mouse(kMouseDown, 2);
  Mouse(kMouseUp, 2);
  test::SendKey(tree->Root, kKeyRecordDown, 38);
  test::SendKey(tree->Root, kKeyRecordDown, 40);
  Wheel(1);
  EXPECT_EQ(Narrow(edit->GetText()), "5");
}

TEST_F(SpinEditTest, HeldButtonRepeatsAfter300ThenEvery50Milliseconds) {
  Make(u"0");
  Focus();
  Mouse(kMouseDown, 2);
  EXPECT_EQ(Narrow(edit->GetText()), "1");
  struct Step {
    uint32_t Advance;
    const char* Shown;
  };
  // The press itself has already stepped to 1. The advances add up to 150, 299, 300, 349, 350, 400
  // and 450 ms, so the value is checked one millisecond before and exactly at the first two
  // repeats.
  const Step steps[] = {{150, "1"}, {149, "1"}, {1, "2"}, {49, "2"}, {1, "3"}, {50, "4"}, {50, "5"}};
  uint32_t at = 0;
  for (const Step& s : steps) {
    Tick(s.Advance);
    at += s.Advance;
    EXPECT_EQ(Narrow(edit->GetText()), s.Shown) << "at " << at << " ms";
  }
  Mouse(kMouseUp, 2);
  // After the release neither a repeat interval nor a much longer wait may step again.
  Tick(50);
  Tick(500);
  EXPECT_EQ(Narrow(edit->GetText()), "5");
}

TEST_F(SpinEditTest, EnterNormalisesAndLiveNormalisingFollowsTyping) {
  TSpinEditHelper* helper = Make();
  helper->SetMode(1);
  helper->SetRange(0, 10);
  Focus();
  edit->SetText(u"12");
  test::SendKey(tree->Root, kKeyRecordDown, 13);
  // Enter clamps 12 to the maximum of 10 and formats it while the edit keeps the focus.
  EXPECT_EQ(Narrow(edit->GetText()), "10.00");
  helper->LiveNormalise = true;
  test::SendKey(tree->Root, kKeyRecordChar, u'5');
  // The typed 5 must replace the whole text. Added to 10.00 at either end it would make 510.00 or
  // 10.005, and both clamp to 10.00.
  EXPECT_EQ(Narrow(edit->GetText()), "5.00");
}

TEST_F(SpinEditTest, ModeChangesRewriteTheText) {
  TSpinEditHelper* helper = Make(u"3.75");
  helper->SetMode(1);
  EXPECT_EQ(Narrow(edit->GetText()), "3.75");
  edit->SetText(u"7");
  helper->SetMode(0);
  EXPECT_EQ(Narrow(edit->GetText()), "7");
  EXPECT_EQ(helper->Decimals, 0);
  edit->SetText(u"nope");
  helper->SetMode(1);
  // A mode change empties invalid text. It does not fall back to the default of 3.75 as losing the
  // focus would.
  EXPECT_EQ(Narrow(edit->GetText()), "");
}

}  // namespace
}  // namespace slm
