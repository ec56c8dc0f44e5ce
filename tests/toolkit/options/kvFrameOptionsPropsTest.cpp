#include "toolkit/options/kvFrameOptionsProps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/kvStrings.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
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
  TOptionsLine* line = list->AddLine(0);
  struct Case {
    const char* Name;
    TOptionsPropCreator Creator;
    const char16_t* Setup;
    const char16_t* Initial;  // read before any write
    const char16_t* Write;
    const char16_t* Read;
  };
  const Case cases[] = {
      {"radio checked", AllocRadioButtonProp, u"&Pick", u"0", u"1", u"1"},
      {"radio unchecked by any other text", AllocRadioButtonProp, u"Pick", u"0", u"yes", u"0"},
      {"edit keeps the text as it stands", AllocEditProp, u"", u"", u"  a&b  ", u"  a&b  "},
      {"combo by index", AllocComboProp, u"one|two|three", u"-1", u"2", u"2"},
      {"combo index past the items", AllocComboProp, u"one|two", u"-1", u"5", u"-1"},
      {"combo without items", AllocComboProp, u"", u"-1", u"0", u"-1"},
      {"check box checked", AllocCheckBoxProp, u"&Tick", u"0", u"1", u"1"},
      {"check box unchecked by any other text", AllocCheckBoxProp, u"Tick", u"0", u"true", u"0"},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(combo->Button()->Caption()->Text, u"three");
  EXPECT_EQ(combo->Combo()->Items->GetCount(), 3);
  EXPECT_EQ(FindComboHelper(combo->Button()), combo->Combo());
  // A proxy without a value function has no value.
  auto* bare = New<TOptionsPropProxy>(line->CreateChildFrame(), nullptr);
  EXPECT_FALSE(bare->HasValue());
  EXPECT_EQ(bare->GetValueText(), u"");
}

// Stepping the combo from the keyboard changes the value the cell reads.
TEST_F(OptionsProps, AComboStepsThroughItsItemsFromTheKeyboard) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  auto* combo = static_cast<TComboProp*>(list->AddLine(0)->AddProp(AllocComboProp, u"a|b|c", u"1"));
  combo->Button()->SetFocus();
  constexpr uint16_t down = 40, end = 35, home = 36;  // virtual keys
  struct Case {
    uint16_t Key;
    const char16_t* Value;
  };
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
  list->NewSection();
  TOptionsProp* a = list->AddLine(0)->AddProp(AllocRadioButtonProp, u"A", u"1");
  TOptionsProp* b = list->AddLine(0)->AddProp(AllocRadioButtonProp, u"B", {});
  static_cast<TFrameRadioButton*>(b->Control())->SetChecked(true);
  EXPECT_EQ(a->GetValueText(), u"0");
  EXPECT_EQ(b->GetValueText(), u"1");
}

}  // namespace
}  // namespace slm
