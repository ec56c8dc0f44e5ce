/*
 * Checks the stock option cells by writing a text into each and reading a text back, the one form
 * in which a list exchanges values with its cells. A table covers the kinds and their odd inputs;
 * the remaining tests follow what a single write and read cannot show, such as the decimal
 * separator, focus, slider moves, keys and radio groups. Number cells keep their range and
 * decimals from a setup text of name and value pairs, and also remember whether they hold a
 * number, so an empty reading differs from zero.
 */
#include "toolkit/options/kvFrameOptionsProps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvStrings.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

using test::TStandaloneTree;

class OptionsProps : public test::ControlsTest {};

// Each kind's value text, written and read back through the cell as an option store does.
TEST_F(OptionsProps, CellsExchangeTheirValuesAsText) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  // All cells of the table go on this one line in table order, and the checks after the loop fetch
  // them by index. Prop(0) is the first radio row and Prop(3) the first combo row, so new rows
  // belong further down.
  TOptionsLine* line = list->AddLine(0);
  struct Case {
    const char* Name;
    TOptionsPropCreator Creator;
    const char16_t* Setup;
    const char16_t* Initial;  // read before any write
    const char16_t* Write;
    const char16_t* Read;
  };
  // A combo reads by looking up its shown text, and the last equal item wins: "a|b|a" reads "2"
  // even after "0" was written. Setup names of the track bar may differ in case and carry spaces,
  // and an unknown name ends the parsing, so in "max:10;speed:3;max:50" the maximum stays 10 and
  // 40 is cut to 10. A float edit without dec neither checks nor rounds, so "12 apples" comes back
  // whole.
  const Case cases[] = {
      {"radio checked", AllocRadioButtonProp, u"&Pick", u"0", u"1", u"1"},
      {"radio unchecked by any other text", AllocRadioButtonProp, u"Pick", u"0", u"yes", u"0"},
      {"edit keeps the text as it stands", AllocEditProp, u"", u"", u"  a&b  ", u"  a&b  "},
      {"combo by index", AllocComboProp, u"one|two|three", u"0", u"2", u"2"},
      {"combo index past the items", AllocComboProp, u"one|two", u"0", u"5", u""},
      {"combo keeps its item for no integer", AllocComboProp, u"one|two", u"0", u"two", u"0"},
      {"combo of equal items reads the last", AllocComboProp, u"a|b|a", u"2", u"0", u"2"},
      {"combo compares case", AllocComboProp, u"Ab|ab", u"0", u"1", u"1"},
      {"combo without items", AllocComboProp, u"", u"", u"0", u""},
      {"check box checked", AllocCheckBoxProp, u"&Tick", u"0", u"1", u"1"},
      {"check box unchecked by any other text", AllocCheckBoxProp, u"Tick", u"0", u"true", u"0"},
      {"check box grayed", AllocCheckBoxProp, u"Tick", u"0", u"2", u"2"},
      {"bare editor keeps the text as it stands", AllocEditTextProp, u"", u"", u" x;y ", u" x;y "},
      {"button shows its caption", AllocButtonProp, u"&Go", u"Go", u"Stop now", u"Stop now"},
      {"speed button down", AllocSpeedButtonProp, u"Bold", u"0", u"1", u"1"},
      {"speed button up by any other text", AllocSpeedButtonProp, u"Bold", u"0", u"yes", u"0"},
      {"track bar holds no number at first", AllocTrackBarProp, u"max:100;dec:1", u"", u"42.5", u"42.5"},
      {"track bar clamps to Max", AllocTrackBarProp, u"max:100;dec:1", u"", u"250", u"100"},
      {"track bar reads a comma", AllocTrackBarProp, u" Min : 10 ; MAX:20; decimals:2", u"", u"12,5", u"12.5"},
      {"track bar 0 is a number once written", AllocTrackBarProp, u"min:0;max:100;dec:7", u"", u"0", u"0"},
      {"track bar drops no number", AllocTrackBarProp, u"max:100", u"", u"abc", u""},
      {"track bar without a range takes nothing", AllocTrackBarProp, u"min:5;max:5", u"", u"5", u""},
      {"track bar stops at an unknown name", AllocTrackBarProp, u"max:10;speed:3;max:50", u"", u"40", u"10"},
      {"float edit clamps to Max, no trailing zero", AllocFloatEditProp, u"max:100;dec:1", u"", u"250", u"100"},
      {"float edit rounds to Dec", AllocFloatEditProp, u"max:360;dec:1;def:45", u"", u"12.34", u"12.3"},
      {"float edit raises to Min", AllocFloatEditProp, u"min:10;max:1000;dec:0", u"", u"-4", u"10"},
      {"float edit falls back to Default", AllocFloatEditProp, u"min:0;max:1000;dec:1;def:15", u"", u"abc", u"15"},
      {"float edit without a range clamps nothing", AllocFloatEditProp, u"dec:2", u"", u"-1234.567", u"-1234.57"},
      {"float edit without Dec is free text", AllocFloatEditProp, u"max:10", u"", u"12 apples", u"12 apples"},
      {"float edit emptied", AllocFloatEditProp, u"max:100;dec:1", u"", u"", u""},
      {"list box selects by index", AllocListBoxProp, u"red|green|blue", u"", u"2", u"2"},
      {"list box index past the rows", AllocListBoxProp, u"red|green", u"", u"7", u""},
  };
  for (const Case& c : cases) {
    // The value passed is empty, so Initial shows what the setup text alone leaves behind: "0" for
    // a combo with items, but nothing for a number cell.
    TOptionsProp* prop = line->AddProp(c.Creator, c.Setup, {});
    ASSERT_NE(prop, nullptr) << c.Name;
    EXPECT_TRUE(prop->HasValue()) << c.Name;
    EXPECT_EQ(prop->GetValueText(), c.Initial) << c.Name;
    prop->SetValueText(c.Write);
    EXPECT_EQ(prop->GetValueText(), c.Read) << c.Name;
  }
  // The radio's caption is its setup text; the combo's caption is its whole setup text.
  std::u16string caption;
  line->Prop(0)->GetCaption(caption);
  EXPECT_EQ(caption, u"Pick");
  line->Prop(3)->GetCaption(caption);
  EXPECT_EQ(caption, u"one|two|three");
  auto* combo = static_cast<TComboProp*>(line->Prop(3));
  // The combo was last written "2", so its button shows the third item, while the cell's caption
  // above still holds the complete setup text.
  EXPECT_EQ(combo->Button()->Caption()->Text, u"three");
  EXPECT_EQ(combo->Combo()->Items->GetCount(), 3);
  EXPECT_EQ(FindComboHelper(combo->Button()), combo->Combo());
  // A proxy without a value function has no value.
  auto* bare = New<TOptionsPropProxy>(line->CreateChildFrame(), nullptr);
  EXPECT_FALSE(bare->HasValue());
  // Reading such a cell gives an empty text and does not call the missing function.
  EXPECT_EQ(bare->GetValueText(), u"");
}

// The float edit shows the program's decimal separator and stores "."; the track bar too reads it.
TEST_F(OptionsProps, NumberCellsShowTheProgramSeparatorAndStoreAPoint) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  // The separator is shared by the whole program, so the old one is kept and put back on the last
  // line. The checks in between are EXPECT and not ASSERT, as a failed ASSERT would leave the test
  // early and carry the comma into later tests.
  const char16_t saved = LocalFormats().DecimalSeparator;
  LocalFormats().DecimalSeparator = u',';
  struct Case {
    const char* Name;
    const char16_t* Setup;
    const char16_t* Write;
    const char16_t* Shown;
    const char16_t* Read;
  };
  // Both separators are accepted when writing: "3,25" and "2.5" are shown with a comma and read
  // with a point. In free text only the first point is exchanged, so "1.5.6" shows as "1,5.6" and
  // turns back into the same text when read.
  const Case cases[] = {
      {"fixed decimals", u"max:100;dec:1", u"2.5", u"2,5", u"2.5"},
      {"fixed decimals, comma written", u"max:100;dec:2", u"3,25", u"3,25", u"3.25"},
      {"free text", u"", u"1.5", u"1,5", u"1.5"},
      {"free text, only the first point", u"", u"1.5.6", u"1,5.6", u"1.5.6"},
  };
  for (const Case& c : cases) {
    auto* prop = static_cast<TOptionsPropFloatEdit*>(list->AddLine(0)->AddProp(AllocFloatEditProp, c.Setup, {}));
    prop->SetValueText(c.Write);
    EXPECT_EQ(prop->Edit->GetText(), c.Shown) << c.Name;
    EXPECT_EQ(prop->GetValueText(), c.Read) << c.Name;
  }
  // Text typed in the free edit reads with a point, unchecked.
  auto* free = static_cast<TOptionsPropFloatEdit*>(list->AddLine(0)->AddProp(AllocFloatEditProp, {}, {}));
  // Setting the text on the edit stands in for typing and bypasses SetValueText, so the comma is
  // turned into a point by the reading side alone.
  free->Edit->SetText(u"1,5");
  EXPECT_EQ(free->GetValueText(), u"1.5");
  LocalFormats().DecimalSeparator = saved;
}

// Once a float edit held a number, an emptied edit reads its Default; focus reformats the text.
TEST_F(OptionsProps, AFloatEditReformatsOnFocusAndRemembersItHeldANumber) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  auto* prop = static_cast<TOptionsPropFloatEdit*>(
      list->AddLine(0)->AddProp(AllocFloatEditProp, u"min:0; max:1000; dec:1; def:15", {}));
  // Default is 15, yet the cell reads empty, because no number has been in it so far. The same
  // empty edit reads "15" further down, once it has held one.
  EXPECT_EQ(prop->GetValueText(), u"");
  prop->Edit->SetText(u"2500.75");
  // Taking the focus runs the text through the range and decimals: 2500.75 is above the maximum of
  // 1000, and the result is written back into the edit without a trailing zero.
  prop->Edit->SetFocus();
  EXPECT_EQ(prop->Edit->GetText(), u"1000") << "reformatted on gaining the focus";
  prop->Edit->SetText(u"");
  EXPECT_EQ(prop->GetValueText(), u"15") << "an emptied edit after a number reads Default";
  // A second Setup starts from no range.
  prop->Setup(u"dec:0");
  // With the old minimum of 0 still in force this would read "0". The new setup names no range, so
  // -7.6 is only rounded to no decimals and gives "-8", and Max is back at 0.
  prop->SetValueText(u"-7.6");
  EXPECT_EQ(prop->GetValueText(), u"-8");
  EXPECT_EQ(prop->Max, 0.0);
}

// A slider moved by the user carries a number from then on, 0 included, until a text that is no
// number is written.
TEST_F(OptionsProps, ATrackBarMovedOnceReadsNumbersUntilEmptied) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  auto* prop = static_cast<TOptionsPropTrackBar*>(list->AddLine(0)->AddProp(AllocTrackBarProp, u"min:-50;max:50", {}));
  EXPECT_EQ(prop->GetValueText(), u"");
  // The position is a fraction of the range from -50 to 50: 0.75 gives -50 + 0.75 * 100 = 25, and
  // 0 gives -50. The slider is moved directly, so the cell has to notice the change without a
  // written text.
  prop->Slider()->SetPositionEx(true, 0.75f);
  EXPECT_EQ(prop->GetValueText(), u"25");
  prop->Slider()->SetPositionEx(true, 0.0f);
  EXPECT_EQ(prop->GetValueText(), u"-50") << "the slider's start is a number now";
  prop->SetValueText(u"");
  // Emptying the cell puts the slider back to 0, the same position that read "-50" a moment ago.
  // HasNumber is therefore the only thing that tells the two states apart.
  EXPECT_FALSE(prop->HasNumber);
  EXPECT_EQ(prop->GetValueText(), u"");
  EXPECT_EQ(prop->Slider()->Position, 0.0f);
}

// Stepping the combo from the keyboard changes the value the cell reads.
TEST_F(OptionsProps, AComboStepsThroughItsItemsFromTheKeyboard) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  auto* combo = static_cast<TComboProp*>(list->AddLine(0)->AddProp(AllocComboProp, u"a|b|c", u"1"));
  // Keys are sent to the tree's root and reach the combo through the focus, so the button must
  // have it before the loop starts.
  combo->Button()->SetFocus();
  constexpr uint16_t down = 40, end = 35, home = 36;  // virtual keys
  struct Case {
    uint16_t Key;
    const char16_t* Value;
  };
  // The cell starts at item 1, and each key acts on the result of the one before. The second Down
  // finds the last item and stays at 2 instead of wrapping to 0.
  const Case cases[] = {{down, u"2"}, {down, u"2"}, {home, u"0"}, {end, u"2"}};
  for (const Case& c : cases) {
    test::SendKey(tree.Root, kKeyRecordDown, c.Key);
    EXPECT_EQ(combo->GetValueText(), c.Value) << "key " << c.Key;
  }
}

// Two radio cells of one section: checking one unchecks the other.
TEST_F(OptionsProps, RadioCellsOfASectionAreOneGroup) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  // Both lines are added after this call and before any other, which puts A and B in one section
  // although they stand on different lines.
  list->NewSection();
  TOptionsProp* a = list->AddLine(0)->AddProp(AllocRadioButtonProp, u"A", u"1");
  TOptionsProp* b = list->AddLine(0)->AddProp(AllocRadioButtonProp, u"B", {});
  // B is checked on its control, as a click would do, and not by writing "1" to the cell. A began
  // checked through its initial value, so its "0" can only come from the grouping.
  static_cast<TFrameRadioButton*>(b->Control())->SetChecked(true);
  EXPECT_EQ(a->GetValueText(), u"0");
  EXPECT_EQ(b->GetValueText(), u"1");
}

}  // namespace
}  // namespace slm
