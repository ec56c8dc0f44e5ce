/*
 * Tests a property list, whose rows each have a head on the left and may have a value control on
 * the right. The fixture creates a fresh tree and list for each test, and a helper appends rows to
 * it. The tests cover radio groups, row order and indexes, layout, change reports, value texts,
 * link labels and freed controls. Several tables run in sequence on the same rows, so a case
 * depends on the state left by those before it. Frees are deferred, so a test flushes them before
 * it looks at the result.
 */
#include "editor/controls/layout/kvFramePropList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// The texts here are ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Filled by the hook below with the source name of the last assertion; cleared between checks so
// that an old name cannot satisfy the next one.
std::string gAssertSource;
// Throws in place of returning, so the call that asserted is left at once and the test can catch
// it.
void ThrowingAssert(const std::string& message, const char* sourceFile, int) {
  gAssertSource = sourceFile;
  throw std::logic_error(message);
}

// The themed check boxes and radio buttons, with the hooks put back afterwards.
class PropListTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // Created here and not as a plain member, because a member would be constructed before the
    // base SetUp has run.
    tree = new test::TStandaloneTree(400, 300);
    list = CreateFramePropList(tree->Root->Frame(), "Props");
    list->SetBounds(TRect{0, 0, 400, 300});
  }
  // The reverse of SetUp: the tree goes while what the base class set up is still there.
  void TearDown() override {
    delete tree;
    test::ControlsTest::TearDown();
  }
  // Makes the row as a child of the list and then adds it, so rows stand in the order of the
  // calls. The group is set before the row joins the list.
  TFramePropItem* Row(int32_t kind, const std::u16string& label, int32_t group = 0) {
    auto* row = New<TFramePropItem>(list->CreateChildFrame(), kind);
    row->Label()->SetCaption(label);
    row->RadioGroup = group;
    list->AddItem(row);
    return row;
  }
  // Collects the index each row holds itself, in list order. Comparing it with Positions(n), which
  // is 0 to n - 1, shows whether a move left a row with a stale index.
  std::vector<int32_t> Indexes() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list->Count(); ++i) out.push_back(list->GetItem(i)->Index());
    return out;
  }
  static std::vector<int32_t> Positions(int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }

  test::TStandaloneTree* tree = nullptr;
  TFramePropList* list = nullptr;
};

TEST_F(PropListTest, RadioRowsExcludeEachOtherOnlyWithinTheirGroup) {
  TFramePropItem* a1 = Row(kPropHeadRadio, u"Loop", 1);
  TFramePropItem* a2 = Row(kPropHeadRadio, u"Once", 1);
  TFramePropItem* b1 = Row(kPropHeadRadio, u"Fade", 2);
  TFramePropItem* b2 = Row(kPropHeadRadio, u"Cut", 2);
  TFramePropItem* check = Row(kPropHeadCheck, u"Muted", 1);
  TFramePropItem* caption = Row(kPropHeadCaption, u"Volume", 1);
  a1->SetChecked(true);
  b1->SetChecked(true);
  check->SetChecked(true);
  // The call is allowed on a caption head but changes nothing.
  caption->SetChecked(true);
  EXPECT_TRUE(a1->IsChecked());
  EXPECT_TRUE(b1->IsChecked());
  EXPECT_TRUE(check->IsChecked());
  EXPECT_FALSE(caption->IsChecked()) << "a caption head has no state";

  struct Case {
    TFramePropItem* Checked;
    bool ThroughHead;  // as a click does: the radio button itself changes
    bool A1, A2, B1, B2;
  };
  // The cases build on each other, starting with a1 and b1 checked. Checking a2 clears a1 and
  // leaves b1 alone; checking b2 then clears b1 and leaves a2 alone.
  const Case cases[] = {
      {a2, false, false, true, true, false},
      {b2, true, false, true, false, true},
      {a1, true, true, false, false, true},
      {b1, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    // The cast holds because the table lists only rows made with a radio head. This path skips the
    // row's own SetChecked, so the exclusion must also work from the button's change.
    if (c.ThroughHead) static_cast<TFrameRadioButton*>(c.Checked->Head())->SetChecked(true);
    else c.Checked->SetChecked(true);
    const std::string row = Narrow(c.Checked->Label()->Text);
    EXPECT_EQ(a1->IsChecked(), c.A1) << row;
    EXPECT_EQ(a2->IsChecked(), c.A2) << row;
    EXPECT_EQ(b1->IsChecked(), c.B1) << row;
    EXPECT_EQ(b2->IsChecked(), c.B2) << row;
    EXPECT_TRUE(check->IsChecked()) << "a check box of the same group number is no radio: " << row;
  }
}

TEST_F(PropListTest, MovingAndInsertingKeepsEveryIndexAtItsPosition) {
  std::vector<TFramePropItem*> rows;
  for (const char16_t* name : {u"r0", u"r1", u"r2", u"r3", u"r4"}) rows.push_back(Row(kPropHeadCaption, name));
  struct Case {
    int32_t Row;
    int32_t To;
    bool Done;
    const char* Order;
  };
  // Each case moves a row within the order the last case left. The target is the final position,
  // counted without the moved row: r0 to 3 gives r1 r2 r3 r0 r4. With five rows, 5 and -1 are
  // refused and the order stays. The last case puts r3 where it already is, which counts as done.
  const Case cases[] = {
      {0, 3, true, "r1 r2 r3 r0 r4"},  {4, 0, true, "r4 r1 r2 r3 r0"}, {2, 4, true, "r4 r1 r3 r0 r2"},
      {1, 5, false, "r4 r1 r3 r0 r2"}, {1, -1, false, "r4 r1 r3 r0 r2"}, {3, 2, true, "r4 r1 r3 r0 r2"},
  };
  auto order = [&] {
    std::string out;
    for (int32_t i = 0; i < list->Count(); ++i)
      out += (i ? " " : "") + Narrow(list->GetItem(i)->Label()->Text);
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list->InsertItem(c.To, rows[static_cast<size_t>(c.Row)]), c.Done) << "r" << c.Row << " to " << c.To;
    EXPECT_EQ(order(), c.Order) << "r" << c.Row << " to " << c.To;
    EXPECT_EQ(Indexes(), Positions(5)) << "r" << c.Row << " to " << c.To;
  }
  // Adding a row of the list moves it to the end.
  EXPECT_EQ(list->AddItem(rows[4]), 4);
  EXPECT_EQ(order(), "r1 r3 r0 r2 r4");
  EXPECT_EQ(Indexes(), Positions(5));

  // A row from another list is detached there; an index past the end is refused untouched.
  TFramePropList* other = CreateFramePropList(tree->Root->Frame(), "Other");
  auto* stranger = New<TFramePropItem>(other->CreateChildFrame(), kPropHeadCaption);
  stranger->Label()->SetCaption(u"s");
  other->AddItem(stranger);
  // With five rows 6 is past the end. The refusal must come before the row is detached, so it
  // still belongs to the other list.
  EXPECT_FALSE(list->InsertItem(6, stranger));
  EXPECT_EQ(stranger->List(), other);
  // Index 5 was refused for a row of this list but is valid for a newcomer, since the list grows
  // to six.
  EXPECT_TRUE(list->InsertItem(5, stranger));
  EXPECT_EQ(other->Count(), 0);
  EXPECT_EQ(stranger->List(), list);
  EXPECT_EQ(order(), "r1 r3 r0 r2 r4 s");

  EXPECT_EQ(list->RemoveItem(1), rows[3]);
  // A removed row still exists; it only loses its list and its index goes to -1.
  EXPECT_EQ(rows[3]->List(), nullptr);
  EXPECT_EQ(rows[3]->Index(), -1);
  EXPECT_EQ(list->RemoveItem(9), nullptr);
  EXPECT_EQ(Indexes(), Positions(5));

  // A freed row leaves its list; a cleared list keeps no row.
  rows[0]->Free();
  // Free alone leaves the destruction pending, so the pending controls are flushed before the
  // order is read.
  FreeDeferredControls();
  EXPECT_EQ(order(), "r1 r2 r4 s");
  EXPECT_EQ(Indexes(), Positions(4));
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(rows[1]->List(), nullptr);
  EXPECT_EQ(rows[1]->Index(), -1);
}

TEST_F(PropListTest, AddingNoRowIsAnAssertionOfTheUnit) {
  // The previous hook is kept and put back at the end. EXPECT_THROW does not leave the test on
  // failure, so that last line is reached even when a check fails.
  const TAssertHook previous = SetAssertHook(ThrowingAssert);
  EXPECT_THROW(list->AddItem(nullptr), std::logic_error);
  EXPECT_EQ(gAssertSource, "kvFramePropList.cpp");
  gAssertSource.clear();
  EXPECT_THROW(list->InsertItem(0, nullptr), std::logic_error);
  EXPECT_EQ(gAssertSource, "kvFramePropList.cpp");
  SetAssertHook(previous);
}

TEST_F(PropListTest, RowsStackWithHeadsLeftAndValuesRightAligned) {
  // The margins are plain assignments, made before the rows exist; the Relayout below is what the
  // expected positions are read after.
  list->LeftMargin = 10;
  list->RightMargin = 20;
  list->TopMargin = 5;
  list->BottomMargin = 7;
  TFramePropItem* plain = Row(kPropHeadCaption, u"A heading without a value");
  TFramePropItem* valued = Row(kPropHeadCheck, u"Volume");
  TFrameEdit* edit = CreateFrameEdit(valued->CreateChildFrame(), nullptr);
  valued->SetValueControl(edit);
  TFramePropItem* hidden = Row(kPropHeadCaption, u"Hidden head");
  auto* panel = New<TFramePanel>(hidden->CreateChildFrame(), nullptr);
  hidden->SetValueControl(panel);
  // Hides only the head. The row keeps its place in the stack and its value control is laid out
  // alone.
  hidden->Head()->SetVisible(false);
  list->Relayout();

  const int32_t width = 400 - 30;
  ASSERT_EQ(list->AvailableWidth(), width);
  const int32_t label = list->LabelWidth();
  EXPECT_EQ(label, 222);  // round(0.6 x 370)
  EXPECT_EQ(test::BoundsOf(plain).Left, 10);
  EXPECT_EQ(test::BoundsOf(plain).Top, 5);
  EXPECT_EQ(plain->Width(), width);
  EXPECT_EQ(plain->Head()->Width(), width) << "a row without a value spans the width with its head";

  const TRect v = test::BoundsOf(valued);
  // Rows stack downwards with RowGap between them; the top margin counts once, above the first
  // row.
  EXPECT_EQ(v.Top, 5 + plain->Height() + list->RowGap);
  EXPECT_EQ(valued->Head()->Width(), label);
  EXPECT_EQ(test::BoundsOf(valued->Head()).Left, 0);
  const TRect e = test::BoundsOf(edit);
  EXPECT_EQ(e.Right, width) << "the value is right-aligned";
  // The value takes what the label column and the gap leave, 370 - 222 = 148 less HeadGap.
  EXPECT_EQ(e.Right - e.Left, width - label - list->HeadGap);
  // The taller of head and value sets the row's height, and the other is centred in it.
  EXPECT_EQ(valued->Height(), std::max(edit->Height(), valued->Head()->Height()));
  const TRect h = test::BoundsOf(valued->Head());
  // Top plus bottom is twice the middle, so a difference of 1 is the half pixel lost when an odd
  // height is halved.
  EXPECT_LE(std::abs((h.Top + h.Bottom) - (e.Top + e.Bottom)), 1) << "head and value share a middle";

  EXPECT_EQ(panel->Width(), width) << "a hidden head leaves the value the whole width";
  const TRect last = test::BoundsOf(hidden);
  // The content ends one bottom margin below the last row, and its width takes in both side
  // margins: 370 + 30 = 400.
  EXPECT_EQ(list->Content->Height(), last.Bottom + 7);
  EXPECT_EQ(list->Content->Width(), width + 30);

  // Narrowed, the rows follow the new width and long labels end in an ellipsis.
  list->SetSize(150, 300);
  EXPECT_EQ(plain->Width(), 120);
  EXPECT_EQ(valued->Head()->Width(), 72);  // round(0.6 x 120)
  EXPECT_EQ(test::BoundsOf(edit).Right, 120);
  EXPECT_EQ(plain->Label()->Display, 2) << "shortened";
}

TEST_F(PropListTest, ChangesReachOnChangeOnceWithoutReentering) {
  TFramePropItem* radio = Row(kPropHeadRadio, u"Loop", 1);
  TFramePropItem* valued = Row(kPropHeadCaption, u"Name");
  TFrameEdit* edit = CreateFrameEdit(valued->CreateChildFrame(), nullptr);
  valued->SetValueControl(edit);
  std::vector<TFramePropItem*> reports;
  list->OnChange = [&](TFramePropList* l, TFramePropItem* row) {
    EXPECT_EQ(l, list);
    reports.push_back(row);
    // Setting the text inside the report would report again and append "!" without end if the row
    // did not hold back reports during its own.
    if (row == valued) edit->SetText(edit->GetText() + u"!");  // changes its own value again
  };
  edit->SetText(u"Intro");
  // One report although the text changed twice: the change made by the handler is applied but not
  // reported.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], valued);
  EXPECT_EQ(Narrow(edit->GetText()), "Intro!");

  reports.clear();
  radio->SetChecked(true);
  EXPECT_TRUE(reports.empty()) << "check changes are reported only when asked for";
  // Unchecked while NotifyChecks is still off, so this adds no report and the next call is a real
  // change again.
  radio->SetChecked(false);
  radio->NotifyChecks = true;
  radio->SetChecked(true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], radio);

  // A throwing handler leaves the row able to report again.
  reports.clear();
  list->OnChange = [&](TFramePropList*, TFramePropItem* row) {
    reports.push_back(row);
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(edit->SetText(u"a"), std::runtime_error);
  // The second throw is the point: if the first exception left the row marked as reporting, this
  // change would pass silently and nothing would be thrown.
  EXPECT_THROW(edit->SetText(u"b"), std::runtime_error);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(PropListTest, ValueTextsGoThroughHandlersPanelsAndEdits) {
  TFramePropItem* withEdit = Row(kPropHeadCaption, u"Edit");
  TFrameEdit* edit = CreateFrameEdit(withEdit->CreateChildFrame(), nullptr);
  withEdit->SetValueControl(edit);
  TFramePropItem* withPanel = Row(kPropHeadCaption, u"Panel");
  auto* panel = New<TFramePanel>(withPanel->CreateChildFrame(), nullptr);
  withPanel->SetValueControl(panel);
  TFramePropItem* withOther = Row(kPropHeadCaption, u"Other");
  // A test panel is neither an edit nor a TFramePanel, so the row cannot store a text in it: the
  // write returns false and the read gives the default.
  withOther->SetValueControl(test::AddPanel(withOther, TRect{0, 0, 10, 10}, 0xFF000000));
  TFramePropItem* none = Row(kPropHeadCaption, u"None");

  struct Case {
    TFramePropItem* Row;
    bool Applied;
    const char* Read;
  };
  const Case cases[] = {
      {withEdit, true, "12.5"}, {withPanel, true, "12.5"}, {withOther, false, "default"}, {none, false, "default"},
  };
  for (const Case& c : cases) {
    const std::string name = Narrow(c.Row->Label()->Text);
    EXPECT_EQ(c.Row->SetValueText(u"12.5", false), c.Applied) << name;
    std::u16string text;
    c.Row->GetValueText(u"default", text);
    EXPECT_EQ(Narrow(text), c.Read) << name;
  }

  std::u16string stored;
  // This row has no value control, so a true result can only come from the handler.
  none->OnSetValue = [&](TFramePropItem*, const std::u16string& text, bool) { stored = text; };
  // The brackets show that the text came through this handler and not straight from what was
  // stored.
  none->OnGetValue = [&](TFramePropItem*, const std::u16string&, std::u16string& text) { text = u"<" + stored + u">"; };
  EXPECT_TRUE(none->SetValueText(u"x", true));
  std::u16string read;
  none->GetValueText(u"default", read);
  EXPECT_EQ(Narrow(read), "<x>");
}

TEST_F(PropListTest, ALinkLabelWritesItsTextIntoTheValue) {
  TFramePropItem* row = Row(kPropHeadCaption, u"Default");
  TFrameEdit* edit = CreateFrameEdit(row->CreateChildFrame(), nullptr);
  row->SetValueControl(edit);
  row->SetLink(u"0:05.000");
  // The second link replaces the first. Were both kept, the click could write the older text or
  // report twice.
  row->SetLink(u"0:10.000");
  int32_t reports = 0;
  list->OnChange = [&](TFramePropList*, TFramePropItem*) { ++reports; };
  row->Label()->Click();
  EXPECT_EQ(Narrow(edit->GetText()), "0:10.000");
  EXPECT_EQ(reports, 1);
}

TEST_F(PropListTest, AFreedValueControlIsForgotten) {
  TFramePropItem* row = Row(kPropHeadCaption, u"Name");
  TFrameEdit* edit = CreateFrameEdit(row->CreateChildFrame(), nullptr);
  row->SetValueControl(edit);
  edit->Free();
  FreeDeferredControls();
  // The row must drop its pointer when the control dies, or the Relayout below would use freed
  // memory.
  EXPECT_EQ(row->ValueControl(), nullptr);
  list->Relayout();
  // Laid out like a row that never had a value: the head spans the whole width again.
  EXPECT_EQ(row->Head()->Width(), list->AvailableWidth());
}

}  // namespace
}  // namespace slm
