// The slide list's time edit on a standalone tree: the time texts, typing through the filter, the
// steps of Up, Down and the wheel, committing and restoring, linked edits, size and the disabled look.
#include "editor/timeline/slidelist/kvSlmSlideControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

using test::Narrow;

// 65250 ms is one minute and 5.25 s, so it shows as "1:05.25": seconds get two digits once minutes
// stand before them, and the fraction drops its trailing zeros but keeps at least one digit.
// Minutes do not roll over into hours, so 3725125 ms reads "62:05.125".
TEST(SlideTimeTexts, FormattingAndParsingFollowTheListsSyntax) {
  struct FormatCase {
    int32_t Ms;
    const char* Text;
  };
  // Two rows hold the ends of the range: a negative time shows as zero, and the largest int32_t,
  // 35791 minutes and 23647 ms, must come out without overflowing.
  const FormatCase formats[] = {
      {5000, "5.0"},     {5500, "5.5"},         {5050, "5.05"},       {5, "0.005"},      {65250, "1:05.25"},
      {0, "0.0"},        {-300, "0.0"},         {60000, "1:00.0"},    {750000, "12:30.0"}, {3725125, "62:05.125"},
      {59999, "59.999"}, {2147483647, "35791:23.647"},
  };
  for (const FormatCase& c : formats) EXPECT_EQ(Narrow(slidetime::FormatTime(c.Ms)), c.Text) << c.Ms << " ms";
  struct SecondsCase {
    int32_t Seconds;
    const char* Text;
  };
  const SecondsCase seconds[] = {{0, "0"}, {5, "5"}, {59, "59"}, {60, "1:00"}, {65, "1:05"}, {750, "12:30"}, {3725, "62:05"}};
  for (const SecondsCase& c : seconds) EXPECT_EQ(Narrow(slidetime::FormatSeconds(c.Seconds)), c.Text) << c.Seconds << " s";

  struct ParseCase {
    const char* Text;
    int32_t Ms;
  };
  // Digits past the milliseconds round to the nearest one, so "2.1235" gives 2124 and "2.99999"
  // carries over to 3000. A part that is empty or unreadable counts as zero while the rest is
  // still used, as in "x.5". Too large a seconds number gives 0, but too many minutes stop at the
  // largest int32_t.
  const ParseCase parses[] = {
      {"2", 2000},          {"2.5", 2500},    {"2.05", 2050},   {"2.1235", 2124}, {"2.1234", 2123},
      {"1:05.5", 65500},    {".5", 500},      {"1:", 60000},    {":30", 30000},   {"", 0},
      {"2.99999", 3000},    {"1:05.25", 65250}, {"12:30", 750000}, {"0.005", 5},   {"x.5", 500},
      {"1:x", 60000},       {"2.x", 2000},    {"99999999999", 0}, {"999999999:59", 2147483647},
  };
  for (const ParseCase& c : parses) EXPECT_EQ(slidetime::ParseTime(c.Text), c.Ms) << '"' << c.Text << '"';
  // What is shown reads back as the same time.
  for (const FormatCase& c : formats) {
    // A negative time is shown as "0.0" and reads back as 0, so it cannot make the round trip.
    if (c.Ms < 0) continue;
    EXPECT_EQ(slidetime::ParseTime(Narrow(slidetime::FormatTime(c.Ms))), c.Ms) << c.Ms;
  }

  struct ValidCase {
    const char16_t* Text;
    bool Valid;
  };
  // The syntax allows ASCII digits, one colon and one point, with the colon ahead of the point.
  // Unfinished texts such as "" and "1:" have to pass, because the field goes through them while
  // someone types or deletes.
  const ValidCase valid[] = {
      {u"", true},     {u"12", true},    {u"1:05.25", true}, {u".5", true},     {u"1:", true},
      {u"1:2:3", false}, {u"1.2.3", false}, {u"1.2:3", false}, {u"-1", false},   {u"1 ", false},
      {u"1e3", false}, {u"\u0661", false}, {u"1,5", false},
  };
  for (const ValidCase& c : valid)
    EXPECT_EQ(slidetime::IsValidTimeText(c.Text), c.Valid) << '"' << Narrow(c.Text) << '"';
}

// Three time edits in a tree, as the items of three selected slides hold them, and a panel that can
// take the focus.
class SlideTimeEditTest : public test::NativeToolkitTest {
 protected:
  // The edits start at 1000, 2000 and 3000 ms, so a text or value shows which edit it came from.
  // The recorder follows each edit after its first SetValue, which keeps the setup out of the
  // recorded changes.
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    tree = new test::TStandaloneTree(400, 100);
    tree->Root->SetFocused(true);
    for (int32_t i = 0; i < 3; ++i) {
      edits[i] = New<TSlideTimeEdit>(tree->Root->CreateChildFrame());
      edits[i]->SetPosition(10 + 100 * i, 10);
      edits[i]->SetValue(1000 * (i + 1));
      changes->Follow(edits[i], {kCtlChange});
    }
    edit = edits[0];
    other = test::AddPanel(tree->Root, TRect{0, 60, 50, 90}, 0xFF000000);
  }
  void TearDown() override {
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  void Focus() { edit->TextField()->SetFocus(); }
  void Blur() { other->SetFocus(); }
  // The characters go to the root and not to a given edit, so the focus has to be set first.
  void Type(const std::u16string& text) {
    for (char16_t c : text) test::SendKey(tree->Root, kKeyRecordChar, c);
  }
  bool Key(uint16_t key, uint8_t modifiers = 0) { return test::SendKey(tree->Root, kKeyRecordDown, key, modifiers); }
  // Clearing the field first matters because the filter judges the whole resulting text: a colon
  // typed behind an old "4.0" would be refused although the new text alone allows it.
  void TypeAfresh(const std::u16string& text) {
    Focus();
    edit->TextField()->SelectAll();
    Key(p::VK_DELETE);
    Type(text);
  }
  // The record is handed straight to the target without a hit test, so this shows what a control
  // does with a wheel record, not whether the mouse would reach it.
  void Wheel(TFrameControl* target, int32_t steps) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    target->MouseEvent(m.Get());
  }
  std::string Text(int32_t i = 0) const { return Narrow(edits[i]->GetText()); }
  std::vector<TObject*> Changed() const { return changes->Senders; }

  test::TStandaloneTree* tree = nullptr;
  TSlideTimeEdit* edits[3] = {};
  TSlideTimeEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
  TRef<test::TEventRecorder> changes = MakeRef<test::TEventRecorder>();
};

TEST_F(SlideTimeEditTest, TypingIsRefusedWhereItWouldLeaveTheTimeSyntax) {
  struct Case {
    const char16_t* Typed;
    const char* Shown;
    int32_t Value;  // after Enter
  };
  // Refused characters drop out one by one and the typing goes on: "7a-b 8" leaves "78", which is
  // 78 s. In "1.2:3" the colon comes after the point, so "1.23" remains. Rounding waits for Enter:
  // "3.1235" stays as typed, then becomes 3124 ms and is shown anew.
  const Case cases[] = {
      {u"1:2:3", "1:23", 83000},  // the second ":" does nothing
      {u".5", ".5", 500},
      {u"1:", "1:", 60000},
      {u"2.5.1", "2.51", 2510},
      {u"7a-b 8", "78", 78000},
      {u"1.2:3", "1.23", 1230},
      {u"3.1235", "3.1235", 3124},
  };
  for (const Case& c : cases) {
    // No case expects 4000, so a commit that did nothing cannot pass on a value left by the case
    // before.
    edit->SetValue(4000);
    TypeAfresh(c.Typed);
    EXPECT_EQ(Text(), c.Shown) << Narrow(c.Typed);
    EXPECT_TRUE(edit->Accepting()) << Narrow(c.Typed);
    EXPECT_TRUE(Key(p::VK_RETURN)) << Narrow(c.Typed);
    EXPECT_FALSE(edit->Focused()) << "Enter leaves the edit: " << Narrow(c.Typed);
    EXPECT_EQ(edit->Value(), c.Value) << Narrow(c.Typed);
    EXPECT_EQ(Text(), Narrow(slidetime::FormatTime(c.Value))) << Narrow(c.Typed);
  }
  // The filter is the text's undo object and keeps the history it wraps working.
  auto* proxy = dynamic_cast<TUndoProxy*>(edit->TextField()->UndoObject());
  ASSERT_NE(proxy, nullptr);
  ASSERT_NE(proxy->Inner(), nullptr);
  TypeAfresh(u"12");
  // What the undo brings back is left open; the typed text merely has to be gone, which shows that
  // the shortcut gets through the filter to the inner history.
  EXPECT_TRUE(Key('Z', ssCtrl));
  EXPECT_NE(Text(), "12");
}

TEST_F(SlideTimeEditTest, ArrowsAndWheelStepHalfSecondsHeldAtZeroAndCommitOnLeaving) {
  Focus();
  // From 0.3 a step down would give -0.2 and is held at 0.0. The two steps up then count from zero
  // and reach 1.0, not 0.8.
  TypeAfresh(u"0.3");
  EXPECT_TRUE(Key(p::VK_DOWN));
  EXPECT_EQ(Text(), "0.0");
  EXPECT_EQ(Narrow(edit->TextField()->GetSelText()), "0.0") << "a step selects the whole text";
  EXPECT_EQ(edit->Value(), 1000) << "the value waits for the commit";
  EXPECT_TRUE(Key(p::VK_UP));
  EXPECT_TRUE(Key(p::VK_UP));
  EXPECT_EQ(Text(), "1.0");
  Wheel(edit->TextField(), 3);  // one step per record, whatever its count
  EXPECT_EQ(Text(), "1.5");
  Wheel(edit, -1);  // over the margin the edit itself takes it
  EXPECT_EQ(Text(), "1.0");
  // The steps have ended at 1.0, the value the edit began with, so leaving it commits nothing new.
  Blur();
  EXPECT_EQ(edit->Value(), 1000);
  EXPECT_TRUE(Changed().empty()) << "the same value fires no change";

  Focus();
  // Two steps of 500 ms from 1.0 give the 2000 expected after leaving. The recorder is not cleared
  // afterwards, so the size of 1 at the end of the test also proves that Escape fired no change.
  Key(p::VK_UP);
  Key(p::VK_UP);
  Blur();
  EXPECT_EQ(edit->Value(), 2000);
  EXPECT_EQ(Changed(), std::vector<TObject*>{edit});

  // Without the focus the wheel does not step, and passes the edit by for the list under it.
  Wheel(edit, 1);
  EXPECT_EQ(Text(), "2.0");
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->WheelSteps = 1;
  // The same record in the middle of the edit is tested without and with the focus, so the focus
  // alone accounts for the different answers.
  wheel->LocalPt = TPoint{edit->Width() / 2, edit->Height() / 2};
  EXPECT_EQ(edit->HitTestMouse(wheel.Get()), 0);
  Focus();
  EXPECT_NE(edit->HitTestMouse(wheel.Get()), 0);
  Blur();

  // Escape after steps and typing restores the old text and leaves.
  Focus();
  // The step leaves its whole text selected, so the 9 replaces it. Escape must go back to the last
  // committed value, 2.0, and not to the stepped one.
  Key(p::VK_UP);
  Type(u"9");
  EXPECT_TRUE(Key(p::VK_ESCAPE));
  EXPECT_FALSE(edit->Focused());
  EXPECT_EQ(Text(), "2.0");
  EXPECT_EQ(edit->Value(), 2000);
  EXPECT_EQ(Changed().size(), 1u);
}

TEST_F(SlideTimeEditTest, LinkedEditsTakeTheTypedValueAndEscapeRestoresThemAll) {
  Focus();
  // Link returns the place of the new edit among the linked ones, while LinkCount is read on the
  // other side and tells how many edits hold that edit.
  EXPECT_EQ(edit->Link(edits[1]), 0);
  EXPECT_EQ(edit->Link(edits[2]), 1);
  EXPECT_EQ(edits[1]->LinkCount(), 1);
  EXPECT_EQ(Text(1), "1.0") << "a linked edit shows the focused edit's value";
  TypeAfresh(u"1:05.25");
  EXPECT_EQ(Text(1), "1:05.25");
  EXPECT_EQ(Text(2), "1:05.25");
  EXPECT_EQ(edits[2]->Width(), edit->Width()) << "linked edits size to the copied text";
  // Each edit returns to its own value, though a moment ago all three showed the same copied text.
  EXPECT_TRUE(Key(p::VK_ESCAPE));
  EXPECT_EQ(Text(0), "1.0");
  EXPECT_EQ(Text(1), "2.0");
  EXPECT_EQ(Text(2), "3.0");
  EXPECT_TRUE(Changed().empty());
  edit->UnlinkAll();
  EXPECT_EQ(edits[1]->LinkCount(), 0);

  // Clicking elsewhere after typing applies the value to every linked edit, this one last.
  Focus();
  edit->Link(edits[1]);
  edit->Link(edits[2]);
  TypeAfresh(u"7.5");
  Blur();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(edits[i]->Value(), 7500) << i;
    EXPECT_EQ(Text(i), "7.5") << i;
  }
  // The recorder keeps the order of arrival: the linked edits in the order they were linked, then
  // the edit that was typed in.
  EXPECT_EQ(Changed(), (std::vector<TObject*>{edits[1], edits[2], edits[0]}));
  edit->UnlinkAll();

  // Links are counted: an edit linked twice stays linked until both let go.
  edits[1]->Link(edits[0]);
  edits[2]->Link(edits[0]);
  // Two edits hold the first one, so its count goes from 2 to 1 and then to 0 as each lets go.
  edits[1]->UnlinkAll();
  EXPECT_EQ(edits[0]->LinkCount(), 1);
  edits[2]->UnlinkAll();
  EXPECT_EQ(edits[0]->LinkCount(), 0);
}

TEST_F(SlideTimeEditTest, SizeFollowsTheTextAndTheDisabledLookHidesInstantTimes) {
  // The edit is its text field plus a margin of 3 pixels at each side and 2 above and below, hence
  // the 6 and the 4. The same margin explains why a limit of 30 leaves the field 24.
  const int32_t narrow = edit->Width();
  EXPECT_EQ(edit->Height(), edit->TextField()->Height() + 4);
  EXPECT_EQ(test::BoundsOf(edit->TextField()).Left, 3);
  EXPECT_EQ(test::BoundsOf(edit->TextField()).Top, 2);
  EXPECT_EQ(narrow, edit->TextField()->Width() + 6);
  edits[1]->RightAligned = true;
  // The edge is read before the longer text is set, since the test compares it with the edge after
  // the growth.
  const int32_t right = test::BoundsOf(edits[1]).Right;
  edit->SetValue(3725125);
  edits[1]->SetValue(3725125);
  EXPECT_GT(edit->Width(), narrow);
  EXPECT_EQ(test::BoundsOf(edit).Left, 10) << "a left-aligned edit grows to the right";
  EXPECT_EQ(test::BoundsOf(edits[1]).Right, right) << "a right-aligned edit keeps its right edge";
  edit->SetMaxWidth(30);
  EXPECT_EQ(edit->Width(), 30);
  EXPECT_EQ(edit->TextField()->Width(), 24);
  // A negative limit is stored as 0, and 0 stands for no limit: the edit grows past 30 again.
  edit->SetMaxWidth(-5);
  EXPECT_EQ(edit->MaxWidth(), 0);
  EXPECT_GT(edit->Width(), 30);

  edit->SetDisabledLook(true);
  EXPECT_TRUE(edit->IsVisible());
  // Exactly 0 hides the edit in this look, while 1 ms is enough to show it. Turning the look off
  // has to show it again by itself, with the value still 0.
  edit->SetValue(0);
  EXPECT_FALSE(edit->IsVisible());
  EXPECT_EQ(Text(), "0.0");
  edit->SetValue(1);
  EXPECT_TRUE(edit->IsVisible());
  edit->SetValue(0);
  edit->SetDisabledLook(false);
  EXPECT_TRUE(edit->IsVisible());
}

}  // namespace
}  // namespace slm
