/*
 * Checks that a list of option cells can be filled from an INI document, edited and written back.
 * Each bound cell carries its option path as its control name; loading, comparing and saving walk
 * the list and use that name to reach the store. The test goes through one whole round and ends by
 * comparing the document's full text.
 */
#include "document/options/OptionsListCells.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/options/OptionsTestSupport.h"

namespace slm {
namespace {

using test::AllocRadioProp;
using test::AllocTextProp;

using OptionsListBinding = test::ControlsTest;

TEST_F(OptionsListBinding, LoadsEditsAndWritesBackAnIniDocumentByOptionPath) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "Title=Holiday\n"
      "[Main]\n"
      "Quality=High\n"
      "Transition=fade\n"
      "; kept as it is\n"));
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  test::TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(300, 200);
  list->AddSectionHeader(u"&Show", 0);
  // The path must be set before the list is loaded, since the name is the cell's only link to the
  // store.
  auto text = [&](const char16_t* path) {
    TOptionsProp* cell = list->AddLine(0)->AddProp(AllocTextProp, {}, {});
    SetControlName(cell, path);
    return cell;
  };
  TOptionsProp* title = text(u"::Title");
  TOptionsProp* quality = text(u":Main:Quality:1")->SetValueList(u"Low,Medium,High");
  TOptionsProp* missing = text(u":Main:Speed:5");
  TOptionsProp* unbound = list->AddLine(0)->AddProp(AllocTextProp, {}, u"left alone");
  list->NewSection();
  TOptionsProp* fade = list->AddLine(0)->AddProp(AllocRadioProp, {}, {});
  // A path with "=fade" makes the cell a test for that value: it reads 1 while Transition is
  // "fade", and saving a checked cell writes the value.
  SetControlName(fade, u":Main:Transition=fade:");
  TOptionsProp* wipe = list->AddLine(0)->AddProp(AllocRadioProp, {}, {});
  SetControlName(wipe, u":Main:Transition=wipe:");

  EXPECT_TRUE(LoadOptionsList(store.Get(), list));
  EXPECT_EQ(title->GetValueText(), u"Holiday");
  EXPECT_EQ(quality->GetValueText(), u"High");
  EXPECT_EQ(static_cast<test::TTextProp*>(quality)->Value, u"2") << "the cell holds the item's index";
  EXPECT_EQ(missing->GetValueText(), u"5") << "the path's default";
  EXPECT_EQ(unbound->GetValueText(), u"left alone");
  EXPECT_EQ(fade->GetValueText(), u"1");
  EXPECT_EQ(wipe->GetValueText(), u"0");
  // Speed is shown as 5 but is absent from the document, and a default alone does not count as a
  // change.
  EXPECT_FALSE(IsOptionsListModified(store.Get(), list));

  title->SetValueText(u"Winter");
  EXPECT_TRUE(IsOptionsListModified(store.Get(), list));
  // The text is matched to the list without regard to case, so "low" is saved as the item's own
  // spelling, "Low".
  quality->SetValueText(u"low");
  wipe->SetValueText(u"1");
  EXPECT_EQ(fade->GetValueText(), u"0") << "checking wipe unchecked fade";
  EXPECT_TRUE(SaveOptionsList(store.Get(), list));
  EXPECT_FALSE(IsOptionsListModified(store.Get(), list));
  // Saving also writes the default Speed=5, at the end of the section's keys and before the
  // comment line.
  EXPECT_EQ(test::IniText(ini.Get()),
            "Title=Winter\r\n"
            "[Main]\r\n"
            "Quality=Low\r\n"
            "Transition=wipe\r\n"
            "Speed=5\r\n"
            "; kept as it is\r\n");

  EXPECT_FALSE(LoadOptionsList(nullptr, list));
  EXPECT_FALSE(IsOptionsListModified(store.Get(), nullptr));
}

}  // namespace
}  // namespace slm
