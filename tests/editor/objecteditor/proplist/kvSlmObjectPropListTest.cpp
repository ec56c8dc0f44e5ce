// The property list in the objects editor on a real project, off screen: the rows a selection
// shows, values merged over several objects, and cells written back to every selected object as
// one undo state.
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/dialogs/SlmShadowFrame.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "foundation/documents/kvIni.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

using test::Narrow;

// Adds an object with the given keys and one KeyPoint child at time 0. The pointer returned
// carries no reference of its own.
TIniObject* AddPropListObject(TIniObject* parent, const char16_t* name, const char16_t* cls,
                      const std::vector<std::pair<std::u16string, std::u16string>>& keys) {
  TIniObject* object = TIniObject::Create(parent, name, cls);
  for (const auto& [key, value] : keys) object->WriteString(key, value);
  TIniObject* point = TIniObject::Create(object, u"K", u"KeyPoint");
  point->WriteString(u"Time", u"0");
  return object;
}

class PropList : public test::EditorOnTree {
 protected:
  // The order matters: the objects are added to the first slide before the undo is installed and
  // the editor opens, so the editor starts with all of them. If the list is missing, the failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    InstallOptionsColorProp();
    InstallOptionsMemoProps();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({10000, 3000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    // The values are chosen in pairs. Pic and Bold share a bias of -0.5, Bold and Plain share
    // Italic but not Bold, and BoxA and BoxB differ only in FillMode. Numbered holds the slide's
    // only ImageIndex.
    AddPropListObject(root, u"Pic", u"Image", {{u"MipLodBias", u"-0.5"}, {u"DeltaTime2", u"6000"}});
    AddPropListObject(root, u"Bold", u"Text", {{u"Text", u"\"One\""}, {u"FontStyle", u"Bold,Italic"}, {u"MipLodBias", u"-0.5"}});
    AddPropListObject(root, u"Plain", u"Text", {{u"Text", u"\"Two\""}, {u"FontStyle", u"Italic"}});
    AddPropListObject(root, u"BoxA", u"Box", {{u"FillMode", u"Solid"}, {u"Size", u"400,300"}});
    AddPropListObject(root, u"BoxB", u"Box", {{u"FillMode", u"HGradient"}, {u"Size", u"400,300"}});
    AddPropListObject(root, u"Split", u"Splitter", {});
    AddPropListObject(root, u"Numbered", u"Image", {{u"ImageIndex", u"3"}});
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, false);
    list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    CloseTree();
    test::ControlsTest::TearDown();
  }
  TSlmObjectProps* State(const char16_t* name) { return editor->View->FindObjectProps(name); }
  // Reads go to the project's node itself, so the tests see what was really stored and not what a
  // cell shows.
  TIniObject* Node(const char16_t* name) { return static_cast<TIniObject*>(State(name)->Node); }
  void Select(const std::vector<const char16_t*>& names) {
    std::vector<TSlmObjectProps*> states;
    for (const char16_t* name : names) states.push_back(State(name));
    editor->Panes->SetSelection(states);
  }
  // The rows really on view: a row the kind has can still be missing here because its master's
  // value hides it. KindRows below leaves the masters out.
  std::vector<int32_t> ShownRows() {
    std::vector<int32_t> ids;
    for (TSimplePropHelper* row : list->Rows)
      if (row->IsShown()) ids.push_back(row->Row->Id);
    return ids;
  }
  std::vector<int32_t> KindRows() {
    std::vector<int32_t> ids;
    for (TSimplePropHelper* row : list->Rows)
      if (row->KindShown) ids.push_back(row->Row->Id);
    return ids;
  }
  // Works because the list keeps its rows in table order, where a row's id is its position.
  TSimplePropHelper* Row(int32_t id) { return list->Rows[static_cast<size_t>(id)]; }
  // Types into the row's edit as the user does.
  void Type(int32_t id, const std::u16string& text) {
    // PropControl gives the control inside the cell. Setting its text runs the row's write, so the
    // nodes are changed when Type returns. A failed assertion here ends only this helper, not the
    // test that called it.
    auto* edit = dynamic_cast<TFrameEdit*>(PropControl(Row(id)->ValueCell));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetText(text);
  }

  TSlmUndo* undo = nullptr;
  TSlmObjectPropList* list = nullptr;
};

TEST_F(PropList, ASelectionShowsTheRowsEveryKindHas) {
  Select({u"Pic", u"Bold"});
  EXPECT_EQ(KindRows(), (std::vector<int32_t>{0, 9, 57, 58, 59, 60, 63, 64, 65, 66}));
  // The action parameter waits for an action.
  EXPECT_EQ(ShownRows(), (std::vector<int32_t>{0, 9, 57, 58, 59, 60, 63, 64, 65}));
  // A splitter has no rows in the table at all, so the list goes empty although an object is
  // selected.
  Select({u"Split"});
  EXPECT_TRUE(KindRows().empty());
  Select({});
  EXPECT_TRUE(ShownRows().empty());
  // The row lines follow: an Image's sprite switch shows, a Text's memo does not.
  Select({u"Pic"});
  EXPECT_TRUE(list->StaticList->Line(Row(12)->FirstLine)->IsVisible());
  EXPECT_FALSE(list->StaticList->Line(Row(43)->EndLine)->IsVisible());
}

TEST_F(PropList, MergedValuesShowEmptyWhereObjectsDiffer) {
  Select({u"Pic", u"Bold"});
  // Both objects store -0.5, so the merged value survives and shows as -0.5 * 200 = -100.
  EXPECT_EQ(Narrow(Row(9)->Value), "-100");
  Select({u"BoxA", u"BoxB"});
  // Solid and HGradient differ, so the master row merges to empty, and an empty master hides both
  // colour rows. Alone, BoxA shows row 4 and BoxB also row 5.
  EXPECT_EQ(Narrow(Row(3)->Value), "");
  EXPECT_FALSE(Row(4)->IsShown());
  EXPECT_FALSE(Row(5)->IsShown());
  Select({u"BoxA"});
  EXPECT_TRUE(Row(4)->IsShown());
  EXPECT_FALSE(Row(5)->IsShown());
  Select({u"BoxB"});
  EXPECT_TRUE(Row(5)->IsShown());
  // No action: the hover colours and the parameter stay away.
  Select({u"Bold"});
  EXPECT_FALSE(Row(41)->IsShown());
  EXPECT_FALSE(Row(66)->IsShown());
}

TEST_F(PropList, TheSecondAppearanceCellCountsFromTheSlidesEnd) {
  Select({u"Pic"});
  // The cell shows the slide's full duration minus DeltaTime2. Were the full duration 10000, a
  // stored 6000 would show as 4000, and typing 4000 would store 6000. The assertion keeps the
  // shown number above zero.
  const int32_t full = editor->View->Timing.FullDuration;
  ASSERT_GT(full, 6000);
  EXPECT_EQ(Narrow(Row(64)->Value), std::to_string(full - 6000));
  // Counted before typing, since one edit must add exactly one undo state.
  const int32_t before = undo->GetStateCount();
  Type(64, u"4000");
  EXPECT_EQ(Narrow(Node(u"Pic")->ReadString(u"DeltaTime2", u"")), std::to_string(full - 4000));
  EXPECT_EQ(undo->GetStateCount(), before + 1);
}

TEST_F(PropList, AStyleFlagMixedOverTextsStaysMixedUntilClicked) {
  Select({u"Bold", u"Plain"});
  // One part for each style flag: the first, bold, is empty because only one text has it, and the
  // second, italic, is 1 because both do.
  EXPECT_EQ(Narrow(Row(40)->Value), "|1|0|");
  auto* bold = dynamic_cast<TFrameSpeedButton*>(PropControl(Row(40)->SubCells[0]));
  ASSERT_NE(bold, nullptr);
  // Only the clicked flag may be written. Plain gains Bold and keeps its Italic, and Bold, which
  // already had both, stays as it was.
  bold->SetDown(true);
  EXPECT_EQ(Narrow(Node(u"Bold")->ReadString(u"FontStyle", u"")), "Bold,Italic");
  EXPECT_EQ(Narrow(Node(u"Plain")->ReadString(u"FontStyle", u"")), "Bold,Italic");
}

TEST_F(PropList, NamesAreStoredTrimmed) {
  struct Case {
    const char16_t* Typed;
    const char* Stored;
  };
  // Spaces and tabs at the ends are dropped, and a line break ends the name: "Two\r\nLines" is
  // stored as Two.
  const Case cases[] = {{u"  Title  ", "Title"}, {u"Two\r\nLines", "Two"}, {u"\tTab", "Tab"}};
  // Fetched once, before the loop: State looks objects up by name, and the first round already
  // renames this one.
  TSlmObjectProps* picture = State(u"Pic");
  for (const Case& c : cases) {
    editor->Panes->SetSelection({picture});
    Type(0, c.Typed);
    EXPECT_EQ(Narrow(picture->Node->GetName()), c.Stored) << Narrow(c.Typed);
  }
}

TEST_F(PropList, TurningTheSpriteSwitchOnWritesThePicturesOwnValuesAndShowsTheSpriteRows) {
  Select({u"Pic"});
  EXPECT_FALSE(Row(13)->IsShown());
  auto* check = dynamic_cast<TFrameCheckBox*>(PropControl(Row(12)->ValueCell));
  ASSERT_NE(check, nullptr);
  // Ticking the box writes the starting values as well as AnimEnable. That turns the object's kind
  // from Image to AniImage, the only kind with rows 13 to 18, so the list has to follow the new
  // kind without a new selection.
  check->SetChecked(true);
  TIniObject* node = Node(u"Pic");
  EXPECT_EQ(Narrow(node->ReadString(u"AnimEnable", u"")), "1");
  EXPECT_EQ(Narrow(node->ReadString(u"AnimColumns", u"")), "1");
  EXPECT_EQ(Narrow(node->ReadString(u"AnimCount", u"")), "1");
  EXPECT_EQ(Narrow(node->ReadString(u"AnimInterval", u"")), "50");
  EXPECT_EQ(State(u"Pic")->Kind, kKindAniImage);
  for (int32_t id = 13; id <= 18; ++id) EXPECT_TRUE(Row(id)->IsShown()) << id;
}

TEST_F(PropList, ChoosingAnActionShowsItsParameterAndANamePicksTheSlide) {
  project->GetSlides()->GetItem(0)->SetSlideName(u"Title");
  Select({u"Bold"});
  EXPECT_FALSE(Row(66)->IsShown());
  // Choosing the action stores it at once with an empty parameter. Row 65 is the master of the
  // hover colours and of the parameter, so both appear.
  Row(65)->ValueCell->SetValueText(u"GoToSlide");
  EXPECT_EQ(Narrow(Node(u"Bold")->ReadString(u"Action", u"")), "GoToSlide()");
  EXPECT_TRUE(Row(66)->IsShown());
  EXPECT_TRUE(Row(41)->IsShown());
  auto* parameter = dynamic_cast<TFrameEdit*>(PropControl(Row(66)->ValueCell));
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(parameter->ButtonCount(), 1);
  EXPECT_EQ(Narrow(parameter->GetText()), "");

  // The slides listed from 1; the nameless second one by its number.
  ASSERT_TRUE(list->GetNameList);
  // A slide with a name is offered under that name as the key, one without under its number
  // counted from 1. The key is what ends up between the brackets of the action.
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(BuildPropNameMenu(list->GetNameList(0)));
  ASSERT_EQ(menu->Count(), 2);
  EXPECT_EQ(Narrow(menu->Item(0).Caption), "1. Title");
  EXPECT_EQ(menu->Item(0).Key, "Title");
  EXPECT_EQ(menu->Item(1).Key, "2");
  // The row has to be the menu's handler, or choosing an item would write nothing.
  menu->AddHandler(Row(66), false, kMenuChosen);
  menu->ChooseItem(1);
  EXPECT_EQ(Narrow(Node(u"Bold")->ReadString(u"Action", u"")), "GoToSlide(2)");
  // No dialogs: one disabled item.
  TRef<TMenuDesc> none = TRef<TMenuDesc>::Adopt(BuildPropNameMenu(list->GetNameList(1)));
  ASSERT_EQ(none->Count(), 1);
  EXPECT_TRUE(none->Item(0).Disabled);

  // Back to no action: the parameter and the hover colours go away.
  Row(65)->ValueCell->SetValueText(u"None");
  EXPECT_EQ(Narrow(Node(u"Bold")->ReadString(u"Action", u"")), "");
  EXPECT_FALSE(Row(66)->IsShown());
  EXPECT_FALSE(Row(42)->IsShown());
}


TEST_F(PropList, CheckingTheMainObjectBoxProposesTheNextIndexOfTheSlide) {
  Select({u"Pic"});
  EXPECT_EQ(Narrow(Row(2)->Value), "0");
  auto* check = dynamic_cast<TFrameCheckBox*>(PropControl(Row(2)->ValueCell));
  ASSERT_NE(check, nullptr);
  // The highest ImageIndex on the slide is the 3 of Numbered, so the box proposes 3 + 1 = 4 and
  // opens the number cell beside it. Clearing the box empties the key again.
  check->SetChecked(true);
  EXPECT_EQ(Narrow(Node(u"Pic")->ReadString(u"ImageIndex", u"")), "4");
  EXPECT_TRUE(PropControl(Row(2)->SecondCell)->IsEnabled());
  check->SetChecked(false);
  EXPECT_EQ(Narrow(Node(u"Pic")->ReadString(u"ImageIndex", u"")), "");
}

TEST_F(PropList, TheChosenTabHidesTheOtherListAndOutlivesTheEditor) {
  // The choice is kept outside the list, in the value LastPropListTab returns; otherwise it would
  // be lost when the editor closes.
  list->SetTab(1);
  EXPECT_FALSE(list->StaticList->IsVisible());
  EXPECT_TRUE(list->AnimatedList->IsVisible());
  EXPECT_EQ(LastPropListTab(), 1);
  EXPECT_EQ(editor->Panes->GetPropListTab(), 1);
  // A new editor in the same run starts on it.
  CloseTree();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  PrepareTree();
  OpenEditor(false, false);
  EXPECT_EQ(editor->Panes->GetPropListTab(), 1);
  // Back to the first tab, because the remembered tab would carry over into the tests that follow
  // in the same run.
  dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList)->SetTab(0);
  EXPECT_EQ(LastPropListTab(), 0);
}

TEST_F(PropList, TheMemosTextGoesToEverySelectedText) {
  Select({u"Bold", u"Plain"});
  EXPECT_EQ(Narrow(Row(43)->Value), "");
  Select({u"Bold"});
  // The node stores the text in quotes, and the row shows it without them.
  EXPECT_EQ(Narrow(Row(43)->Value), "One");
  Select({u"Bold", u"Plain"});
  auto* memo = dynamic_cast<TFrameMemo*>(PropControl(Row(43)->ValueCell));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Height(), memo->Scale(100));
  memo->SelectAll();
  // Replacing the whole selection counts as one edit and goes to both nodes. The line break is
  // stored as the escape \n inside the quotes, so the value stays on one line.
  memo->ReplaceSelection(u"New\r\nText");
  for (const char16_t* name : {u"Bold", u"Plain"})
    EXPECT_EQ(Narrow(Node(name)->ReadString(u"Text", u"")), "\"New\\nText\"") << Narrow(name);
}

TEST_F(PropList, TheTextLinkInsertsTheChosenMacroAtTheCaret) {
  Select({u"Bold"});
  ASSERT_TRUE(Row(44)->IsShown());
  auto* memo = dynamic_cast<TFrameMemo*>(PropControl(Row(44 - 1)->ValueCell));
  ASSERT_NE(memo, nullptr);
  memo->SelectAll();
  // The caret is left after the typed text, so that is where the macro must land.
  memo->ReplaceSelection(u"Photo: ");
  // The menu is built by the click, so it can be asked for only after this.
  PropControl(Row(44)->ValueCell)->Click();
  ASSERT_NE(list->MacrosMenu, nullptr);
  ASSERT_NE(list->MacrosMenu->Menu(), nullptr);
  list->MacrosMenu->Menu()->ChooseItem(0);
  EXPECT_EQ(Narrow(Node(u"Bold")->ReadString(u"Text", u"")), "\"Photo: <%MainImg.FileName%>\"");
}

// The shadow dialog's answer in these tests: a distance of 20 with the 3D switch on, OK.
bool AnswerShadowDialog(TSlmShadowFrame* dialog, TFormServices*, TFormServices*) {
  // The dialog works in tenfold units here: 20 entered is stored as a ShadowDistance of 2.
  dialog->DistanceEdit->SetValueText(u"20");
  dialog->Shadow3DCheck->SetValueText(u"1");
  return true;
}

TEST_F(PropList, TheShadowButtonAppliesTheDialogToEverySelectedObject) {
  InstallVclHostForms();
  // The hook answers in place of the modal dialog, which would otherwise wait for a user. It is
  // global, so it is set back to null at the end.
  ShadowModalHook = &AnswerShadowDialog;
  Select({u"BoxA", u"BoxB"});
  // Gives BoxA a size that BoxB does not have. The answer never touches the size, so applying the
  // dialog must neither overwrite the 30 nor give BoxB a value.
  Node(u"BoxA")->WriteString(u"ShadowSize", u"30");
  ASSERT_TRUE(Row(61)->IsShown());
  TFrameControl* button = PropControl(Row(61)->SecondCell);
  ASSERT_NE(button, nullptr);
  // Enabled by hand so that the click does not depend on the state of the row's box.
  button->SetEnabled(true);
  button->Click();
  for (const char16_t* name : {u"BoxA", u"BoxB"}) {
    EXPECT_EQ(ReadFloat(Node(name)->FindKey(u"ShadowDistance"), 0), 2) << Narrow(name);
    EXPECT_EQ(Narrow(Node(name)->ReadString(u"3DShadow", u"")), "1") << Narrow(name);
  }
  EXPECT_EQ(Narrow(Node(u"BoxA")->ReadString(u"ShadowSize", u"")), "30") << "a mixed size is left alone";
  EXPECT_EQ(Narrow(Node(u"BoxB")->ReadString(u"ShadowSize", u"")), "");
  ShadowModalHook = nullptr;
  FinalizeVclHostForms();
}

TEST_F(PropList, TheCropAndBorderUnitsAreKeptInTheModes) {
  ASSERT_NE(list->UnitLabels[2], nullptr);
  ASSERT_NE(list->UnitLabels[3], nullptr);
  EXPECT_EQ(Narrow(list->GetPropModes()), "1,0,0,0,0");
  list->UnitLabels[3]->SelectUnit(1);
  EXPECT_EQ(Narrow(list->GetPropModes()), "1,0,0,0,1");
  // The fourth number is the unit of label 2 and the fifth that of label 3. The unreadable x
  // leaves the second at 0, and the missing fifth part keeps the 1 chosen above.
  list->SetPropModes(u"0,x,0,1");
  EXPECT_EQ(Narrow(list->GetPropModes()), "0,0,0,1,1");
  EXPECT_EQ(list->UnitLabels[2]->UnitIndex, 1);
}

TEST_F(PropList, FillColoursReadAndWriteTheStoredColourAndAlpha) {
  // Windows colour values: red in the low byte.
  Node(u"BoxB")->WriteString(u"Color1", u"255");
  Node(u"BoxB")->WriteString(u"Alpha1", u"128");
  // 16711680 is 0xFF0000, which puts the full byte in blue: the row shows #0000FF. No Alpha2 is
  // stored, and that reads as 255.
  Node(u"BoxB")->WriteString(u"Color2", u"16711680");
  Select({u"BoxB"});
  EXPECT_EQ(Narrow(Row(4)->Value), "#FF0000,128");
  EXPECT_EQ(Narrow(Row(5)->Value), "#0000FF,255");
  // As the colour dialog reports a chosen colour.
  Row(5)->ValueCell->SetValueText(u"#00FF00,255");
  PropControl(Row(5)->ValueCell)->Change(nullptr);
  EXPECT_EQ(Narrow(Node(u"BoxB")->ReadString(u"Color2", u"")), "65280");
  // The default of x tells an empty value from a missing key: a full alpha of 255 is written as
  // empty text. The green above is 0x00FF00 = 65280.
  EXPECT_EQ(Narrow(Node(u"BoxB")->ReadString(u"Alpha2", u"x")), "");
  // A solid fill has no second colour.
  Select({u"BoxA"});
  EXPECT_EQ(Narrow(Row(5)->Value), "");
}

TEST_F(PropList, AListOutlivesAnotherListsEndWithItsRows) {
  // All lists draw on the one table from GetPropCfgList, so ending a second list must not take the
  // rows away from the first.
  TSlmObjectPropList* other = CreateObjectPropList(tree->Root->CreateChildFrame());
  other->Free();
  // Free may leave the control waiting for deletion, so this carries it out before the first list
  // is used again.
  FreeDeferredControls();
  Select({u"Pic", u"Bold"});
  EXPECT_EQ(KindRows(), (std::vector<int32_t>{0, 9, 57, 58, 59, 60, 63, 64, 65, 66}));
  EXPECT_EQ(Narrow(Row(9)->Value), "-100");
}

}  // namespace
}  // namespace slm
