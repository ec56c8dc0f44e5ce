/*
 * Checks the time edit, which shows milliseconds as hours, minutes, seconds and decimals and reads
 * typed text back into them. The tests drive it as a user would: keys go to the root of a small
 * frame tree and reach the focused text, while button presses go to the edit itself. Typed text
 * stands as typed until the focus leaves or Enter is pressed; only then is it limited and put into
 * its usual form. Keys, buttons and wheel step the field at the caret, so tests place the caret
 * before they step. Time passes only through the fixture's Tick.
 */
#include "editor/timeline/edits/kvSlmTimeEdit.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "foundation/locale/kvLocal.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

using test::Narrow;

// A time edit in a tree, with a panel that can take the focus from it.
class TimeEditTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    // The separator is a program-wide setting that one test changes, so it is saved here and put
    // back in TearDown whether that test passes or not.
    savedSeparator = LocalFormats().DecimalSeparator;
    tree = new test::TStandaloneTree(300, 80);
    tree->Root->SetFocused(true);
    edit = CreateFrameTimeEdit(tree->Root->CreateChildFrame(), "Position_Edit");
    edit->SetBounds(TRect{0, 0, 160, 0});
    other = test::AddPanel(tree->Root, TRect{0, 40, 50, 60}, 0xFF000000);
  }
  void TearDown() override {
    LocalFormats().DecimalSeparator = savedSeparator;
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  TFrameEditText* Inner() const { return edit->TextControl(); }
  void Focus() { Inner()->SetFocus(); }
  // Moves the focus to the neighbouring panel. This is how the tests make the edit reformat its
  // text.
  void Blur() { other->SetFocus(); }
  // Types the characters one keystroke each into the focused text.
  void Type(const std::u16string& text) {
    for (char16_t c : text) test::SendKey(tree->Root, kKeyRecordChar, c);
  }
  bool Key(uint16_t key) { return test::SendKey(tree->Root, kKeyRecordDown, key); }
  // Focuses an emptied text and types into it.
  void TypeAfresh(const std::u16string& text) {
    Focus();
    Inner()->SelectAll();
    test::SendKey(tree->Root, kKeyRecordDown, p::VK_DELETE);
    Type(text);
  }
  // A left press (or release) in the middle of button part 1 (down) or 2 (up).
  void Mouse(uint8_t kind, int32_t part) {
    // The point comes from the edit's own layout, so presses hit the button whatever its size.
    // Part is an index into that layout.
    const TRect r = edit->Layout().Parts[part].Rect;
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = kButtonLeft;
    m->Shift = kind == kMouseDown ? 0x10 : 0;
    m->LocalPt = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    edit->MouseEvent(m.Get());
  }
  void PressButton(int32_t part) {
    Mouse(kMouseDown, part);
    Mouse(kMouseUp, part);
  }
  // Moves the test clock on and then lets the notifier run once, however long the step. Timers are
  // therefore looked at only at the end of a step, so steps have to be as fine as the moments to
  // be checked.
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree->Root->RefreshNotifier())) n->Tick();
  }
  std::string Text() const { return Narrow(edit->GetText()); }

  test::TStandaloneTree* tree = nullptr;
  TFrameTimeEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
  char16_t savedSeparator = u'.';
};

TEST_F(TimeEditTest, StartsAtZeroWithTwoButtonsAndItsName) {
  EXPECT_EQ(edit->Name, "Position_Edit");
  EXPECT_EQ(edit->ButtonCount(), 2);
  EXPECT_EQ(edit->GetValue(), 0);
  EXPECT_EQ(Text(), "0:00.000");
}

TEST_F(TimeEditTest, ValuesReadInTheFieldsTheyNeed) {
  struct Case {
    int64_t Ms;
    uint8_t Fields;
    bool Trim;
    const char* Shown;
  };
  // The fields are the least that is shown, not the most. With 12 a value of 5000 reads 5.000, but
  // 65000 still gets its minutes: 1:05.000. Trimming drops zeros from the end of the decimals but
  // leaves one, so 5.000 becomes 5.0 and 5.250 becomes 5.25.
  const Case cases[] = {
      {5000, 14, false, "0:05.000"},
      {5000, 12, false, "5.000"},
      {5000, 12, true, "5.0"},
      {5250, 12, true, "5.25"},
      {3725004, 14, false, "1:02:05.004"},
      {65000, 12, false, "1:05.000"},
      {0, 14, false, "0:00.000"},
      {0, 4, false, "0"},
      {0, 0, false, "0"},
      {250, 0, false, "250"},
      {120000, 0, false, "2:00"},
      {3600000, 8, false, "1:00:00.000"},
      {-7000, 14, false, "0:00.000"},
  };
  for (const Case& c : cases) {
    // Fields and trimming are set before the value, so that SetValue formats with them.
    edit->ShowFields = c.Fields;
    edit->TrimZeros = c.Trim;
    edit->SetValue(c.Ms);
    EXPECT_EQ(Text(), c.Shown) << c.Ms << " ms with fields " << int(c.Fields);
    // Without limits a negative value becomes 0, in the value as well as in the text.
    EXPECT_EQ(edit->GetValue(), c.Ms < 0 ? 0 : c.Ms) << c.Ms;
  }
}

TEST_F(TimeEditTest, LimitsApplyAtTheNextFormatting) {
  struct Case {
    int64_t Min, Max, Ms, Value;
    const char* Shown;
  };
  // Limits that include negative values also allow the minus sign. Values outside go to the nearer
  // limit: -20000 becomes -10000 and 60000 becomes 10000.
  const Case cases[] = {
      {-10000, 10000, -5000, -5000, "-0:05.000"},
      {-10000, 10000, -20000, -10000, "-0:10.000"},
      {-10000, 10000, 60000, 10000, "0:10.000"},
      {1000, 2000, 0, 1000, "0:01.000"},
      {5, 5, -3000, 0, "0:00.000"},  // min not below max: no limits
  };
  for (const Case& c : cases) {
    edit->SetRange(c.Min, c.Max);
    edit->SetValue(c.Ms);
    EXPECT_EQ(edit->GetValue(), c.Value) << c.Min << ".." << c.Max << " " << c.Ms;
    EXPECT_EQ(Text(), c.Shown) << c.Min << ".." << c.Max << " " << c.Ms;
  }
  edit->SetRange(0, 100000);
  edit->SetValue(50000);
  // Narrowing the range leaves the value alone: 50000 stays above the new maximum until Reformat
  // brings it down to 10000. Code that reads the value straight after SetRange has to expect this.
  edit->SetRange(0, 10000);
  EXPECT_EQ(edit->GetValue(), 50000) << "a new range waits for the next formatting";
  edit->Reformat();
  EXPECT_EQ(edit->GetValue(), 10000);
}

TEST_F(TimeEditTest, TypedTextIsKeptAsTypedOrTheKeystrokeUndone) {
  struct Case {
    const char16_t* Typed;
    const char* Shown;        // right after typing
    int64_t Value;
    const char* Reformatted;  // after the focus left
  };
  // Refused characters just drop out and typing goes on: in 1:2:3:4 the last colon is lost and the
  // 4 joins the 3, giving 1 h 2 min 34 s = 3754000 ms. Fields over 59 are allowed while typing and
  // carried later: 99:99:99 is 362439 s, which reads 100:40:39.
  const Case cases[] = {
      {u"1:75", "1:75", 135000, "2:15.000"},
      {u"1:2:3:4", "1:2:34", 3754000, "1:02:34.000"},  // the fourth field's ":" is refused
      {u"0.1234", "0.123", 123, "0:00.123"},
      {u"0.25", "0.25", 250, "0:00.250"},
      {u".5", ".5", 500, "0:00.500"},
      {u"::7", "::7", 7000, "0:07.000"},
      {u"1a:0x5", "1:05", 65000, "1:05.000"},
      {u"1.2.3", "1.23", 1230, "0:01.230"},
      {u"-5", "-5", -5000, "0:00.000"},  // no limits: negative becomes 0
      {u"", "", 0, "0:00.000"},
      {u"99:99:99", "99:99:99", 362439000, "100:40:39.000"},
  };
  for (const Case& c : cases) {
    // A value that none of the cases expects, so one left over from before cannot pass for the
    // typed one. The empty text in particular has to give 0, not 42.
    edit->SetValue(42);
    TypeAfresh(c.Typed);
    EXPECT_EQ(Text(), c.Shown) << Narrow(c.Typed);
    // Read before the focus leaves, so the value follows the typing and is not yet limited: "-5"
    // is -5000 here and 0 after the blur.
    EXPECT_EQ(edit->GetValue(), c.Value) << Narrow(c.Typed);
    Blur();
    EXPECT_EQ(Text(), c.Reformatted) << Narrow(c.Typed);
  }
}

TEST_F(TimeEditTest, NegativeTextWithinLimitsStaysNegative) {
  edit->SetRange(-10000, 10000);
  TypeAfresh(u"-5");
  EXPECT_EQ(edit->GetValue(), -5000);
  // Enter reformats as leaving does, but with the focus still in the text.
  Key(p::VK_RETURN);
  EXPECT_EQ(Text(), "-0:05.000");
}

TEST_F(TimeEditTest, ARefusedTextGoesBackWithItsSelection) {
  edit->SetValue(65250);
  Focus();
  // Position 2 of "1:05.250" is just before the 0 of the seconds. The accepted "1" below therefore
  // makes 1:105.250, which is 60 s + 105.25 s = 165250 ms.
  Inner()->SetSelection(2, 2);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(edit, {kCtlChange});
  Type(u"x");
  EXPECT_EQ(Text(), "1:05.250");
  EXPECT_EQ(Inner()->Caret(), 2);
  EXPECT_EQ(Inner()->Anchor(), 2);
  EXPECT_TRUE(recorder->Codes.empty()) << "an undone keystroke is no change for the owner";
  Type(u"1");
  EXPECT_EQ(recorder->Codes.size(), 1u);
  EXPECT_EQ(edit->GetValue(), 165250);
  recorder->Codes.clear();
  // Text put in whole, as a paste does.
  for (const char16_t* pasted : {u"1:2:3:4", u"0.1234", u"12:ab", u"--1", u"1:2.3:4"}) {
    Inner()->SetText(pasted);
    EXPECT_TRUE(recorder->Codes.empty()) << Narrow(pasted);
    EXPECT_EQ(Text(), "1:105.250") << Narrow(pasted);
    EXPECT_EQ(edit->GetValue(), 165250) << Narrow(pasted);
  }
}

TEST_F(TimeEditTest, UpAndDownStepTheFieldAtTheCaretAndSelectIt) {
  struct Case {
    int64_t Start;
    int32_t Caret, Anchor;
    uint16_t Key;
    int64_t Value;
    const char* Shown;
    int32_t SelStart, SelEnd;
  };
  // Hours, minutes and seconds step by one, milliseconds by 100. A caret right before a separator
  // still belongs to the field on its left: at 1 in "1:05.250" it steps the minutes, 65250 + 60000
  // = 125250. Afterwards the stepped field is selected, anchor at its start and caret at its end,
  // so the next key steps the same field.
  const Case cases[] = {
      {65250, 0, 0, p::VK_UP, 125250, "2:05.250", 0, 1},      // minutes
      {65250, 1, 1, p::VK_UP, 125250, "2:05.250", 0, 1},      // minutes, before the ":"
      {65250, 2, 0, p::VK_UP, 125250, "2:05.250", 0, 1},      // "1:" selected: the ":" drops off
      {65250, 3, 3, p::VK_UP, 66250, "1:06.250", 2, 4},       // seconds
      {65250, 4, 4, p::VK_DOWN, 64250, "1:04.250", 2, 4},     // seconds, before the point
      {65250, 8, 8, p::VK_UP, 65350, "1:05.350", 5, 8},       // milliseconds
      {65250, 5, 5, p::VK_DOWN, 65150, "1:05.150", 5, 8},
      {3725004, 0, 0, p::VK_UP, 7325004, "2:02:05.004", 0, 1},  // hours
      {3725004, 3, 3, p::VK_DOWN, 3665004, "1:01:05.004", 2, 4},
      {0, 0, 0, p::VK_UP, 60000, "1:00.000", 0, 1},
      {0, 8, 8, p::VK_UP, 100, "0:00.100", 5, 8},
      {65250, 0, 0, p::VK_DOWN, 5250, "0:05.250", 0, 1},
      {30000, 0, 0, p::VK_DOWN, 0, "0:00.000", 0, 1},         // no limits: not below 0
  };
  for (const Case& c : cases) {
    edit->SetValue(c.Start);
    Focus();
    Inner()->SetSelection(c.Caret, c.Anchor);
    EXPECT_TRUE(Key(c.Key)) << c.Start << " caret " << c.Caret;
    EXPECT_EQ(edit->GetValue(), c.Value) << c.Start << " caret " << c.Caret;
    EXPECT_EQ(Text(), c.Shown) << c.Start << " caret " << c.Caret;
    EXPECT_EQ(Inner()->Anchor(), c.SelStart) << c.Start << " caret " << c.Caret;
    EXPECT_EQ(Inner()->Caret(), c.SelEnd) << c.Start << " caret " << c.Caret;
    // Leaves the edit, so each case begins by taking the focus afresh.
    Blur();
  }
}

TEST_F(TimeEditTest, StepsShowTheSteppedFieldOnce) {
  edit->ShowFields = 12;
  edit->TrimZeros = true;
  edit->SetValue(5000);
  EXPECT_EQ(Text(), "5.0");
  Focus();
  // With these fields no minutes are shown, so position 0 lies in the seconds and Up adds 1000 ms,
  // not a minute.
  Inner()->SetSelection(0, 0);
  Key(p::VK_UP);
  EXPECT_EQ(Text(), "6.0");
  edit->SetValue(0);
  Inner()->SetSelection(0, 0);
  Key(p::VK_UP);
  EXPECT_EQ(Text(), "1.0");
}

TEST_F(TimeEditTest, SpinButtonsFocusTheTextAndStepHalfSeconds) {
  edit->SetValue(65250);
  Focus();
  // The caret is put into the milliseconds and the focus taken away. The button has to bring the
  // focus back and still step that field.
  Inner()->SetSelection(8, 8);
  Blur();
  PressButton(2);
  EXPECT_TRUE(Inner()->Focused());
  // In the milliseconds a button steps 500, where the Up key steps 100. Part 2 counts up and part
  // 1 down.
  EXPECT_EQ(edit->GetValue(), 65750);
  PressButton(2);
  EXPECT_EQ(edit->GetValue(), 66250);
  EXPECT_EQ(Text(), "1:06.250");
  PressButton(1);
  EXPECT_EQ(edit->GetValue(), 65750);
  // In the minutes the button steps a whole one, as the keys do: 65750 - 60000 = 5750.
  Inner()->SetSelection(0, 0);
  PressButton(1);
  EXPECT_EQ(edit->GetValue(), 5750);
}

TEST_F(TimeEditTest, HeldSpinButtonRepeatsAfter500ThenEvery100Milliseconds) {
  edit->SetValue(0);
  Focus();
  Inner()->SetSelection(8, 8);
  Mouse(kMouseDown, 2);
  // The press steps at once, before any time has passed.
  EXPECT_EQ(edit->GetValue(), 500);
  struct Step {
    uint32_t Advance;
    int64_t Value;
  };
  // Added up, the steps look at 250, 499, 500, 599, 600 and 700 ms. The value changes at 500, 600
  // and 700 and not one millisecond earlier, which pins down both the first delay and the
  // interval.
  const Step steps[] = {{250, 500}, {249, 500}, {1, 1000}, {99, 1000}, {1, 1500}, {100, 2000}};
  uint32_t at = 0;
  for (const Step& s : steps) {
    Tick(s.Advance);
    at += s.Advance;
    EXPECT_EQ(edit->GetValue(), s.Value) << "at " << at << " ms";
  }
  Mouse(kMouseUp, 2);
  // After the release neither another interval nor a whole first delay may bring a further step.
  Tick(100);
  Tick(600);
  EXPECT_EQ(edit->GetValue(), 2000);
  EXPECT_EQ(Text(), "0:02.000");
}

TEST_F(TimeEditTest, TheWheelStepsOnlyTheFocusedEdit) {
  edit->SetValue(65250);
  auto wheel = [&](int32_t steps) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    // Goes straight to the inner text, not through the root, so the text gets the wheel even
    // without the focus and has to ignore it by itself.
    Inner()->MouseEvent(m.Get());
  };
  wheel(1);
  EXPECT_EQ(edit->GetValue(), 65250);
  Focus();
  Inner()->SetSelection(8, 8);
  wheel(1);
  EXPECT_EQ(edit->GetValue(), 65350);
  wheel(-1);
  wheel(-1);
  // One step up and two down at 100 ms each: 65350 - 200 = 65150, the same step as the arrow keys.
  EXPECT_EQ(edit->GetValue(), 65150);
}

TEST_F(TimeEditTest, AReadOnlyEditDoesNotStep) {
  edit->SetValue(65250);
  Focus();
  // Read-only is set on the inner text, yet it has to stop the edit's own buttons too, not just
  // the keys.
  Inner()->SetReadOnly(true);
  Inner()->SetSelection(0, 0);
  Key(p::VK_UP);
  PressButton(2);
  EXPECT_EQ(edit->GetValue(), 65250);
  EXPECT_EQ(Text(), "1:05.250");
}

TEST_F(TimeEditTest, TheProgramSeparatorStandsBeforeTheMilliseconds) {
  LocalFormats().DecimalSeparator = u',';
  edit->SetValue(5250);
  EXPECT_EQ(Text(), "0:05,250");
  // Both the program's separator and the point are accepted when typed, but the text is always
  // written with the program's once reformatted.
  for (const char16_t* typed : {u"1,5", u"1.5"}) {
    TypeAfresh(typed);
    EXPECT_EQ(edit->GetValue(), 1500) << Narrow(typed);
    Blur();
    EXPECT_EQ(Text(), "0:01,500") << Narrow(typed);
  }
  Focus();
  Inner()->SetSelection(8, 8);
  Key(p::VK_UP);
  EXPECT_EQ(Text(), "0:01,600");
  // The milliseconds are found behind the comma as well: "0:01," takes five characters, so the
  // selection starts at 5.
  EXPECT_EQ(Inner()->Anchor(), 5);
}

TEST(TimeText, RecordsAndMillisecondsMapBothWays) {
  // 3725004 is 3600000 + 120000 + 5000 + 4, chosen so that each field gets a different number and
  // a mix-up would show.
  const TTimeRecord r = MsToTimeRecord(3725004);
  EXPECT_EQ(r.Hours, 1);
  EXPECT_EQ(r.Minutes, 2);
  EXPECT_EQ(r.Seconds, 5);
  EXPECT_EQ(r.Milliseconds, 4);
  // The record itself holds no sign; the second argument supplies it on the way back.
  EXPECT_EQ(TimeRecordToMs(r, true), -3725004);
  // Beyond 65535 hours the hours wrap.
  EXPECT_EQ(MsToTimeRecord(65536LL * 3600000 + 1000).Hours, 0);
}

}  // namespace
}  // namespace slm
