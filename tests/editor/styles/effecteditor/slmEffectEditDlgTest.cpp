/*
 * Drives the transition editor dialog without a real modal loop and checks what reaches the
 * library. The fixture builds a small library, a manager over it and a host form; a test then
 * passes a step to Run, which Execute calls in place of the modal run, and the step's answer
 * stands for OK or Cancel. Inside a step the tests work on the dialog's helpers and its working
 * effect, and after Run they read the effect's node and its variant sections. Variants are named
 * by slide_ keys with one 1 among zeros, and checked by a mask with one digit per variant. The
 * last test covers the clipboard text of a section by itself.
 */
#include "editor/styles/effecteditor/slmEffectEditDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/styles/effecteditor/EffectButtonTypeHelper.h"
#include "editor/styles/effecteditor/EffectCustomizeHelper.h"
#include "editor/styles/effecteditor/EffectListTypeHelper.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "render/gl/RenderServices.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/TextTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

using test::U8;

// "slide_" + n digits with "1" at j.
std::u16string ItemName(int32_t j, int32_t n) {
  // Position j of n gives the key of variant j: ItemName(1, 4) is "slide_0100" and ItemName(3, 8)
  // is "slide_00010000".
  std::u16string digits(static_cast<size_t>(n), u'0');
  digits[static_cast<size_t>(j)] = u'1';
  return u"slide_" + digits;
}

// The used digits go row by row through the 3 x 3 table: 010, 121, 010, where 1 is a variant
// button and 2 the all button in the centre. The icons hold one entry per cell separated by "-",
// empty for an unused cell, so the centre has icon 17 and its right neighbour icon 4.
const char16_t kPresetFour[] = u"type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-;";

// The transition editor in a host form of the window layer, over a library of its own; each run's
// modal part is a step of the test.
class EffectEditor : public test::DialogsTest {
 protected:
  // The order follows the dependencies: the manager is made over the library, and the dialog fills
  // Services, which a later test uses to read the window caption.
  void SetUp() override {
    test::DialogsTest::SetUp();
    InstallRenderServices();
    test::ResetProgram();
    Library = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\nobject TheEffect:AnEffect\ntime=1200\nend\n"));
    Manager = MakeRef<TSLMEffectManager>(Library.Get(), 1920, 1080);
    Owner = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
    ASSERT_TRUE(Owner);
    Owner->SetBounds(TRect{100, 80, 900, 680});
    Dialog = NewEffectEditDialog(1920, 1080, Services);
    ASSERT_NE(Dialog, nullptr);
    // Dialog is a plain pointer for the tests to use; Keep holds the reference to the same object
    // until TearDown.
    Keep = TRef<TSLMNewEffectDlg>::Share(Dialog);
    Prepare(false, false);
  }
  // The dialog is let go before its owner form, and both before the base fixture's own tear-down.
  // Left to the member destructors, they would be released only after that tear-down had run.
  void TearDown() override {
    Keep.Reset();
    Services.Reset();
    Owner.Reset();
    test::DialogsTest::TearDown();
  }
  // SetUp calls this with both flags off, so OK does not go on to the content editor. A test that
  // wants that calls Prepare again before Run. The order of the store places matters: index 0 is
  // the user's library and index 1 the project's.
  void Prepare(bool editAfterOk, bool createMode) {
    Dialog->Prepare(editAfterOk, createMode);
    Dialog->SetGroups({u"GroupCustom", u"Mine"});
    Dialog->SetStorePlaces({u"EffStore_User", u"EffStore_Project"});
  }
  // Execute with the step as the modal run; the step's answer is OK or Cancel.
  bool Run(TEffectProp* effect, const std::function<bool(TSLMNewEffectDlg*)>& step, int32_t* library = nullptr) {
    // Stands in for the library index when the caller does not pass one; Execute takes the index
    // by reference and may change it.
    int32_t index = 0;
    Dialog->RunModal = [&](TSLMNewEffectDlg* dialog, TFormServices* owner) {
      EXPECT_EQ(owner, Owner.Get());
      return step(dialog);
    };
    const bool ok = Dialog->Execute(Owner.Get(), effect, library != nullptr ? *library : index);
    // The lambda captures this call's parameters by reference, so it must not stay in the dialog
    // after Run returns.
    Dialog->RunModal = nullptr;
    return ok;
  }
  // Gives null when the control is not there, which the tests use to see that a variant type's
  // page was replaced.
  TFrameControl* Find(const char* name) { return FindControlByName(Dialog, name); }
  // A library transition from its keys ("key=value" lines) and its variant sections.
  TEffectProp* AddEffect(const std::string& name, const std::string& keys) {
    // The node is created in the effects node first and then filled from a temporary document, so
    // the ini parser does the work of splitting the key lines.
    TIniObject* node = TIniObject::Create(Manager->GetEffectsNode(), UTF8ToWide(name), u"custom");
    TRef<TIniFile> parsed = TRef<TIniFile>::Adopt(test::LoadIniText("[K]\n" + keys));
    node->Assign(parsed->FindSection(u"K"));
    // The manager caches its effects, so without this the lookup below could miss the new node.
    // Clearing also means that a TEffectProp obtained earlier must be looked up again, as the
    // read-only case does with "kept".
    Manager->ClearCache();
    return Manager->FindEffect(UTF8ToWide(name));
  }

  test::TViewerDeviceInstall Devices;
  // Declared before Manager, which is made from its raw pointer: members are destroyed in reverse
  // order, so the library outlives the manager.
  TRef<TIniFile> Library;
  TRef<TSLMEffectManager> Manager;
  TRef<TFormServices> Owner;
  TRef<TFormServices> Services;
  TRef<TSLMNewEffectDlg> Keep;
  TSLMNewEffectDlg* Dialog = nullptr;
};

TEST_F(EffectEditor, SavingFourVariantButtonsWritesTheirItemsAndSections) {
  TEffectProp* effect = Manager->NewCustomEffect();
  // Kept to check at the end that saving did not rename the transition.
  const std::u16string name = effect->Node()->GetName();
  std::vector<std::u16string> names;
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    EXPECT_EQ(d->VariantType, kVariantTypeSingle);
    d->SetVariantType(kVariantTypeButtons);
    EXPECT_NE(Find("btntable"), nullptr);
    names = d->ButtonHelper->GetVariants();
    // Marks only the third variant, in the working effect. The loop after the run then shows that
    // each section was saved under its own name and that contents were not mixed up. The size is
    // tested first because names[2] must exist.
    if (names.size() == 4) EffectVariantSection(d->WorkEffect(), names[2])->WriteString(u"Marker", u"third");
    return true;
  }));
  ASSERT_EQ(names.size(), 4u) << "a new table shows four direction buttons around the all button";
  TIniObject* node = effect->Node();
  // Going from a single variant to buttons moves the check state from "checked" to the "mainprop"
  // mask, here four digits for four unchecked variants, and leaves no single-variant slide_1
  // behind.
  test::ExpectKeyValues(node, {{u"key", u"mainprop"}, {u"sectionfield", u"mainprop"}, {u"userprops", u"1"},
                               {u"mainprop", u"0000"}, {u"slide_1", u""}, {u"checked", u""}});
  EXPECT_EQ(U8(ReadString(node, u"prop1", u"")), "id:mainprop;" + U8(kPresetFour));
  EXPECT_EQ(effect->GetVariantCount(), 4);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(U8(ReadString(node, ItemName(j, 4), u"")), U8(names[static_cast<size_t>(j)])) << "variant " << j;
    TIniSection* section = effect->GetVariantSection(j, false);
    ASSERT_NE(section, nullptr) << "variant " << j;
    EXPECT_EQ(U8(section->GetName()), "effect_" + U8(names[static_cast<size_t>(j)]));
    // FindOrCreateRootObject makes a root when there is none, so only an object inside it proves
    // that the variant was given contents.
    EXPECT_NE(FindOrCreateRootObject(section)->FirstObject(), nullptr) << "the effect buffers of a new variant";
    EXPECT_EQ(U8(ReadString(section, u"Marker", u"")), j == 2 ? "third" : "") << "variant " << j;
  }
  EXPECT_EQ(U8(effect->Node()->GetName()), U8(name));
}

// The first run makes a four-button transition, the second applies an eight-button preset to it. A
// check belongs to the variant's name and not to its position in the mask.
TEST_F(EffectEditor, CheckedVariantsStayCheckedWhenAPresetMovesThem) {
  TEffectProp* effect = Manager->NewCustomEffect();
  std::vector<std::u16string> four, eight;
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    d->SetVariantType(kVariantTypeButtons);
    four = d->ButtonHelper->GetVariants();
    return true;
  }));
  ASSERT_EQ(four.size(), 4u);
  // Checks the second variant, four[1], in the library between the two runs, so the second run
  // loads it as checked.
  effect->WriteValue(u"mainprop", u"0100");
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    EXPECT_EQ(d->VariantType, kVariantTypeButtons);
    d->ButtonHelper->ApplyPreset(kButtonTablePresets[0]);
    eight = d->ButtonHelper->GetVariants();
    return true;
  }));
  // Eight buttons around the all button: the four old ones keep their names at their cells (1, 3,
  // 5, 7 of the 3 x 3 table), the new ones between them get new names.
  ASSERT_EQ(eight.size(), 8u);
  // Variants are counted without the all button in cell 4. Cells 1 and 3 are therefore variants 1
  // and 3, while cells 5 and 7 move down to variants 4 and 6.
  EXPECT_EQ(U8(eight[1]), U8(four[0]));
  EXPECT_EQ(U8(eight[3]), U8(four[1]));
  EXPECT_EQ(U8(eight[4]), U8(four[2]));
  EXPECT_EQ(U8(eight[6]), U8(four[3]));
  EXPECT_EQ(U8(effect->ReadValue(u"mainprop")), "00010000") << "the checked second button is now the fourth";
  EXPECT_EQ(U8(ReadString(effect->Node(), ItemName(3, 8), u"")), U8(four[1]));
}

TEST_F(EffectEditor, SavingAListKeepsTimeAndRevisionAndDropsOtherUserProperties) {
  // The definition has two user properties: the variant list and a slider with its value in
  // "speed". The mask 01 checks the second entry, g-right.
  TEffectProp* effect = AddEffect("listed", "time=1500\nrevision=45000.5\nkey=mainprop\nsectionfield=mainprop\n"
                                            "userprops=2\nprop1=id:mainprop;type:list;items:Left|Right\n"
                                            "prop2=id:speed;type:floatslider\nspeed=3\nmainprop=01\n"
                                            "slide_10=g-left\nslide_01=g-right\ncaption=Sides\nbstyle=3\n");
  // The mark lies in the section of g-left, so the test can follow that variant's contents when
  // its position changes.
  Library->FindOrAddSection(u"effect_g-left")->WriteString(u"Marker", u"left");
  std::vector<std::string> captions;
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    EXPECT_EQ(d->VariantType, kVariantTypeList);
    for (const TEffectListEntry& entry : d->ListHelper->Entries) captions.push_back(U8(entry.Caption + u"=" + entry.Name));
    // The first entry, Left, is the selected one at the start, and moving it by 1 puts it below
    // Right.
    d->ListHelper->MoveSelected(1);
    return true;
  }));
  EXPECT_EQ(captions, (std::vector<std::string>{"Left=g-left", "Right=g-right"}));
  TIniObject* node = effect->Node();
  // Items and slide_ keys change order together, so each caption keeps its section. Only the
  // variant property is written back: userprops drops from 2 to 1, and prop2 goes together with
  // its value.
  test::ExpectKeyValues(node, {{u"time", u"1500"}, {u"revision", u"45000.5"}, {u"prop2", u""}, {u"speed", u""},
                               {u"userprops", u"1"}, {u"prop1", u"id:mainprop;type:list;items:Right|Left"},
                               {u"slide_10", u"g-right"}, {u"slide_01", u"g-left"}, {u"caption", u"Sides"}});
  // The checked right entry, now the first.
  EXPECT_EQ(U8(effect->ReadValue(u"mainprop")), "10");
  // Variant 1 is now g-left, and its section still has the mark: a move changes the keys that
  // point to sections, not the sections.
  EXPECT_EQ(U8(ReadString(effect->GetVariantSection(1, false), u"Marker", u"")), "left");
}

TEST_F(EffectEditor, AnEmptyNameKeepsTheCaptionAndTheEditsNameAndGroupIt) {
  struct Case {
    const char16_t* Name;
    const char16_t* Group;
    const char* Caption;
    const char* StoredGroup;
  };
  // The second case clears both edits. An empty text does not erase the stored caption or group,
  // which stay as they were.
  const Case cases[] = {
      {u"Swirl", u"Mine", "Swirl", "Mine"},
      {u"", u"", "Old caption", "Old group"},
  };
  for (const Case& c : cases) {
    TEffectProp* effect = AddEffect("named", "key=checked\ncaption=Old caption\ngroup=Old group\nslide_1=named\n");
    ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
      // The edit starts with the stored caption, so the empty text below is a change and not the
      // initial state.
      EXPECT_EQ(U8(d->NameEdit->GetText()), "Old caption");
      d->NameEdit->SetText(c.Name);
      d->GroupEdit->SetText(c.Group);
      return true;
    })) << U8(c.Name);
    EXPECT_EQ(U8(effect->ReadValue(u"caption")), c.Caption) << U8(c.Name);
    EXPECT_EQ(U8(effect->ReadValue(u"group")), c.StoredGroup) << U8(c.Name);
    // Both cases create a transition of the same name, so the first must be gone before the next
    // is added.
    Manager->DeleteEffect(effect);
  }
}

// Compares the text of the whole library before and after, so a stray key or section anywhere in
// it would show, not just a change in the edited transition.
TEST_F(EffectEditor, CancelATransitionWithoutKeyAndALibraryThatCannotChangeLeaveTheTransitionAsItWas) {
  TEffectProp* effect = AddEffect("kept", "key=checked\ncaption=Kept\nslide_1=kept\nbstyle=1\n");
  const std::string before = test::IniText(Library.Get());
  EXPECT_FALSE(Run(effect, [](TSLMNewEffectDlg* d) {
    // Both changes are made before the step answers Cancel, so they must stay in the dialog's
    // working effect and not reach the library.
    d->SetVariantType(kVariantTypeList);
    d->NameEdit->SetText(u"Changed");
    return false;
  }));
  EXPECT_EQ(test::IniText(Library.Get()), before);
  TEffectProp* keyless = AddEffect("keyless", "caption=No key\n");
  // Taken again because adding the second transition changed the library; the read-only run below
  // is compared with this text too.
  const std::string keylessBefore = test::IniText(Library.Get());
  bool shown = false;
  // The step would answer OK, so the false result comes from Execute refusing before the modal
  // part, as the untouched flag confirms.
  EXPECT_FALSE(Run(keyless, [&](TSLMNewEffectDlg*) { return shown = true; }));
  EXPECT_FALSE(shown) << "nothing is shown for a transition without key";
  EXPECT_EQ(test::IniText(Library.Get()), keylessBefore);
  // OK on a library that cannot change: nothing kept, and no success.
  Manager->ReadOnly = true;
  // (the new transition emptied the manager's cache)
  EXPECT_FALSE(Run(Manager->FindEffect(u"kept"), [](TSLMNewEffectDlg* d) {
    d->NameEdit->SetText(u"Changed");
    return true;
  }));
  EXPECT_EQ(test::IniText(Library.Get()), keylessBefore);
}

// The index goes in as the initial choice and comes out as the chosen one after OK. The
// drop-down's values are the indexes as text: given 0 and choosing "1" returns 1, and without a
// choice the given index comes back.
TEST_F(EffectEditor, TheLibraryIndexFollowsTheDropDown) {
  struct Case {
    int32_t Given;
    const char16_t* Chosen;  // nil: not touched
    int32_t Result;
  };
  const Case cases[] = {{0, nullptr, 0}, {0, u"1", 1}, {1, u"0", 0}, {1, nullptr, 1}};
  for (const Case& c : cases) {
    TEffectProp* effect = Manager->NewCustomEffect();
    int32_t index = c.Given;
    std::string shown;
    ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
      shown = U8(d->StoreList->Button()->Caption()->Text);
      if (c.Chosen != nullptr) d->StoreList->SetValueText(c.Chosen);
      return true;
    }, &index));
    EXPECT_EQ(shown, c.Given == 0 ? "All projects" : "This project only") << "given " << c.Given;
    EXPECT_EQ(index, c.Result) << "given " << c.Given;
  }
}

TEST_F(EffectEditor, ButtonsToListAndBackKeepTheTable) {
  TEffectProp* effect = Manager->NewCustomEffect();
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    d->SetVariantType(kVariantTypeButtons);
    // Cell 2 was unused, so this adds a fifth variant: the first row of the used digits goes from
    // 010 to 011, and the icons get a 5 in their third entry.
    d->ButtonHelper->ApplyCellChoice(2, 5);  // the top right corner gets icon 5
    const std::u16string text = d->ButtonHelper->GetText();
    const std::vector<std::u16string> names = d->ButtonHelper->GetVariants();
    // Switching the type replaces the page and its controls. The table's state must outlive them,
    // or the switch back would start again from the default four buttons.
    d->SetVariantType(kVariantTypeList);
    EXPECT_EQ(Find("btntable"), nullptr);
    EXPECT_NE(Find("listtransitions"), nullptr);
    d->SetVariantType(kVariantTypeButtons);
    EXPECT_EQ(U8(d->ButtonHelper->GetText()), U8(text));
    EXPECT_EQ(d->ButtonHelper->GetVariants(), names);
    // Looked up again because the earlier page is gone; this is the table built by the second
    // switch.
    auto* table = dynamic_cast<TFrameButtonTable*>(Find("btntable"));
    EXPECT_TRUE(table != nullptr && table->Columns() == 3 && table->Rows() == 3);
    EXPECT_EQ(U8(d->TypeButton->Button()->Caption()->Text), "Buttons");
    return true;
  }));
  EXPECT_EQ(U8(ReadString(effect->Node(), u"prop1", u"")),
            "id:mainprop;type:buttons;col:3;row:3;used:011121010;icons:-1-5-3-17-4--6-;");
}

TEST_F(EffectEditor, FewerColumnsHideCellsThatComeBackAndAreNotSavedMeanwhile) {
  TEffectProp* effect = Manager->NewCustomEffect();
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    d->SetVariantType(kVariantTypeButtons);
    TEffectButtonTypeHelper* helper = d->ButtonHelper;
    const std::vector<std::u16string> names = helper->GetVariants();
    auto* columns = dynamic_cast<TFrameEdit*>(Find("tablecol"));
    auto* table = dynamic_cast<TFrameButtonTable*>(Find("btntable"));
    // The fatal assertions of gtest cannot be used in a lambda that returns bool, so the step
    // records the failure and answers Cancel, and the ASSERT_TRUE around Run ends the test.
    if (columns == nullptr || table == nullptr || names.size() != 4) {
      ADD_FAILURE() << "no table";
      return false;
    }
    columns->SetText(u"2");
    EXPECT_EQ(table->Columns(), 2);
    // The right column goes, and with it the right button, names[2]. The top, left and bottom
    // buttons remain in their order.
    EXPECT_EQ(helper->GetVariants(), (std::vector<std::u16string>{names[0], names[1], names[3]}));
    columns->SetText(u"3");
    EXPECT_EQ(table->Columns(), 3);
    EXPECT_EQ(helper->GetVariants(), names) << "the hidden column came back as it was";
    // Rows are five entries apart here whatever the shown column count, so 2 + 5 is row 1, column
    // 2: the right button with its icon 4. With a fixed row length, narrowing the table does not
    // shift any cell.
    EXPECT_EQ(helper->Icons[2 + 5], 4);
    columns->SetText(u"x");
    EXPECT_EQ(helper->Columns, 3) << "a text that is no number changes nothing";
    // Leaves the table narrow when OK is answered, so the checks after the run see what is saved
    // while a column is hidden.
    columns->SetText(u"2");
    return true;
  }));
  // One digit for each of the three shown variants. The layout below is written for two columns,
  // giving the rows 01, 12 and 01, without the hidden button.
  EXPECT_EQ(U8(effect->ReadValue(u"mainprop")), "000");
  EXPECT_EQ(U8(ReadString(effect->Node(), u"prop1", u"")), "id:mainprop;type:buttons;col:2;row:3;used:011201;icons:-1-3-17--6;");
}

TEST_F(EffectEditor, TheListToolsAddRemoveAndOrderEntries) {
  TEffectProp* effect = Manager->NewCustomEffect();
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    d->SetVariantType(kVariantTypeList);
    TEffectListTypeHelper* list = d->ListHelper;
    // These two buttons are looked up once and used through the whole step, so they must survive
    // every change to the list.
    TFrameControl* add = Find("btnnew");
    TFrameControl* remove = Find("btndel");
    if (add == nullptr || remove == nullptr) {
      ADD_FAILURE() << "no tools";
      return false;
    }
    EXPECT_EQ(list->Entries.size(), 1u);
    EXPECT_FALSE(remove->IsEnabled()) << "the only variant cannot go";
    add->Click();
    add->Click();
    std::vector<std::string> captions;
    for (const TEffectListEntry& entry : list->Entries) captions.push_back(U8(entry.Caption));
    // The spacer row is counted.
    EXPECT_EQ(captions, (std::vector<std::string>{"Transition", "Transition 2", "Transition 3"}));
    // A new entry is added at the end and selected, which is why Down is off and Up is on.
    EXPECT_EQ(list->SelectedEntry(), 2);
    EXPECT_FALSE(Find("btndown")->IsEnabled());
    EXPECT_TRUE(Find("btnup")->IsEnabled());
    Find("btnup")->Click();
    EXPECT_EQ(U8(list->Entries[1].Caption), "Transition 3");
    EXPECT_EQ(list->SelectedEntry(), 1);
    // Entry 1 is "Transition 3" after the move up. Its mark shows below that a duplicate copies
    // the section's contents under a name of its own.
    EffectVariantSection(d->WorkEffect(), list->Entries[1].Name)->WriteString(u"Marker", u"three");
    Find("btnduplicate")->Click();
    EXPECT_EQ(list->Entries.size(), 4u);
    EXPECT_EQ(U8(list->Entries[3].Caption), "Transition 3 copy");
    EXPECT_EQ(U8(ReadString(EffectVariantSection(d->WorkEffect(), list->Entries[3].Name), u"Marker", u"")), "three");
    EXPECT_NE(list->Entries[3].Name, list->Entries[1].Name);
    // Three removals take the four entries down to one, where the tool switches itself off again.
    // The first entry is the one left, as the saved items show.
    remove->Click();
    remove->Click();
    remove->Click();
    EXPECT_EQ(list->Entries.size(), 1u);
    EXPECT_FALSE(remove->IsEnabled());
    return true;
  }));
  EXPECT_EQ(effect->GetVariantCount(), 1);
  EXPECT_EQ(U8(ReadString(effect->Node(), u"prop1", u"")), "id:mainprop;type:list;items:Transition");
}

TEST_F(EffectEditor, ANewTransitionIsEditedAfterOkOnAOneSlideProjectOf2000Ms) {
  // Replaces the flags from SetUp: the content editor follows OK, and the dialog is in create
  // mode, which also sets its caption.
  Prepare(true, true);
  TEffectProp* effect = Manager->NewCustomEffect();
  const std::u16string name = effect->Node()->GetName();
  std::string type, caption;
  // The start values differ from the expected ones, so the checks after the run fail if the
  // content editor was never called.
  int32_t slides = -1, duration = -1, pictures = 0;
  std::string width, editorCaption;
  Dialog->RunContentEditor = [&](TSlmObjectEditorFrame* frame, TFormServices* owner, TFormServices* reference) {
    EXPECT_EQ(reference, Owner.Get());
    EXPECT_EQ(owner, Owner.Get()) << "the dialog is closed: the editor opens over the caller's window";
    TSlmProject* project = frame->Project;
    if (project == nullptr) return false;
    slides = project->GetSlides()->GetCount();
    TSlide* slide = project->GetSlides()->GetItem(0);
    duration = slide->GetDuration();
    // Counts the objects that stand for an effect buffer, which are those with a value in
    // ReplaceWithEffectBuffer.
    for (TIniObject* o = slide->GetRootObject()->FirstObject(); o; o = slide->GetRootObject()->NextObject(o))
      pictures += ReadString(o, u"ReplaceWithEffectBuffer", u"").empty() ? 0 : 1;
    width = U8(project->GetIniFile()->ReadString(u"Main", u"opt_scr_width", u""));
    std::u16string shownCaption;
    GetControlFormServices(frame)->GetCaption(shownCaption);
    editorCaption = U8(shownCaption);
    // Changes the slide as a user would. Answering true accepts the edit, and the object must then
    // be found in the transition's section in the library.
    TIniObject::Create(slide->GetRootObject(), u"Added", u"Box");
    return true;
  };
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    type = U8(d->TypeButton->Button()->Caption()->Text);
    std::u16string shown;
    Services->GetCaption(shown);
    caption = U8(shown);
    return true;
  }));
  EXPECT_EQ(type, "Single variant");
  EXPECT_EQ(caption, "Create Transition");
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(duration, 2000);
  EXPECT_EQ(pictures, 2) << "both effect buffers";
  EXPECT_EQ(width, "1920");
  EXPECT_EQ(editorCaption, "Transition editor");
  TIniSection* section = effect->GetSection(name, false);
  ASSERT_NE(section, nullptr);
  EXPECT_NE(FindOrCreateRootObject(section)->FindObject(u"Added"), nullptr);
  // The one-slide project goes back into a variant section: the slide's duration of 2000 is stored
  // as CustomEffTime and the width is kept, while undoid is expected empty.
  test::ExpectKeyValues(section, {{u"CustomEffTime", u"2000"}, {u"opt_scr_width", u"1920"}, {u"undoid", u""}});
  test::ExpectKeyValues(effect->Node(), {{u"key", u"checked"}, {u"slide_1", name.c_str()}});
}

TEST_F(EffectEditor, EditingWithoutTheCallersWindowEditsNothing) {
  TEffectProp* effect = Manager->NewCustomEffect();
  bool opened = false;
  // Only records that it was called; answering true would accept the edit.
  Dialog->RunContentEditor = [&](TSlmObjectEditorFrame*, TFormServices*, TFormServices*) { return opened = true; };
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg*) { return true; }));
  // Called after Execute has returned, when the dialog no longer has a caller's window to open the
  // editor over. It must refuse before it reaches the content editor.
  EXPECT_FALSE(Dialog->EditContent(Library->FindOrAddSection(u"effect_x")));
  EXPECT_FALSE(opened);
}

TEST_F(EffectEditor, TheBackgroundRowsGoIntoTheTransition) {
  TEffectProp* effect = AddEffect("painted", "key=checked\nslide_1=painted\nbstyle=3\nbcolor1=255\nAspectRatio=4:3\n"
                                             "CoverMode=0\n");
  // As loaded, then as the user changed them: the picture mode, its file, no transparency.
  std::string loaded;
  // The first run changes nothing. It shows that bstyle 3 selects the gradient radio with its
  // colour 255, and that OK alone already rewrites the background keys.
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    TBgFrameOptionsList* page = d->BackgroundHelper != nullptr ? d->BackgroundHelper->Background : nullptr;
    if (page == nullptr) {
      ADD_FAILURE() << "no background page";
      return false;
    }
    loaded = U8(page->GradientRadio->GetValueText() + u"," + page->GradientColor1->GetValueText());
    return true;
  }));
  EXPECT_EQ(loaded, "1,255");
  // AspectRatio and CoverMode were in the definition and are expected empty after saving, while
  // TransparentBg, which was absent, is written with its default 1.
  test::ExpectKeyValues(effect->Node(), {{u"bstyle", u"3"}, {u"bcolor1", u"255"}, {u"TransparentBg", u"1"},
                                         {u"AspectRatio", u""}, {u"CoverMode", u""}, {u"CustomEffBg", u"3"}});
  ASSERT_TRUE(Run(effect, [&](TSLMNewEffectDlg* d) {
    TBgFrameOptionsList* page = d->BackgroundHelper->Background;
    page->ImageRadio->SetValueText(u"1");
    page->ImageFile->SetValueText(u"sky.jpg");
    // The page is searched by option path because the line for transparency is not reached through
    // a member here. The ":1" at the end of the path is the default for an absent key.
    for (TOptionsLine* line : d->OptionsList->Lines)
      for (int32_t i = 0; i < line->PropCount(); ++i)
        if (line->Prop(i)->Name == "::TransparentBg:1") line->Prop(i)->SetValueText(u"0");
    return true;
  }));
  test::ExpectKeyValues(effect->Node(), {{u"bstyle", u"2"}, {u"bfn", u"sky.jpg"}, {u"TransparentBg", u"0"}});
}

// --- the variant clipboard ----------------------------------------------------------------------------

TEST(EffectSectionClipboard, ASectionTravelsAsAnEffsectionText) {
  // The first section has a key and nested objects with a non-ASCII text, so the trip covers more
  // than plain keys; the second holds an old key that the paste must remove.
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[effect_g1]\nCoverMode=1\nobject Container:Root\nobject Pic:Image\nText=\xC3\xA4\nend\nend\n[effect_g2]\nOld=1\n"));
  const std::u16string text = EffectSectionClipboardText(ini->FindSection(u"effect_g1"));
  // With a start position of 0, rfind can match only at the beginning, so this tests the prefix:
  // the marker line, then the section header and its first key.
  EXPECT_EQ(U8(text).rfind("effsection\r\n[effect_g1]\r\nCoverMode=1\r\n", 0), 0u) << U8(text);
  TIniSection* target = ini->FindSection(u"effect_g2");
  ASSERT_TRUE(PasteEffectSectionText(text, target));
  // Pasting replaces the contents and keeps the target's own name: the header in the text says
  // effect_g1, and the old key is gone.
  EXPECT_EQ(U8(target->GetName()), "effect_g2");
  EXPECT_EQ(U8(ReadString(target, u"Old", u"")), "");
  EXPECT_EQ(U8(ReadString(FindOrCreateRootObject(target)->FindObject(u"Pic"), u"Text", u"")), "\xC3\xA4");

  // The marker must be the whole first line in exactly this case, and a section must follow it.
  // The texts fail on one point each, such as a longer marker, capitals or a missing section.
  const char16_t* refused[] = {u"", u"effsection", u"effsectionX\r\n[a]\nk=1\n", u"EFFSECTION\r\n[a]\nk=1\n",
                               u";SLM Clipboard V9\r\n[a]\nk=1\n", u"effsection\r\nno section\n"};
  for (const char16_t* other : refused) {
    // Taken for each text, so that a refusal which had already emptied the target would show.
    const std::string before = test::IniText(ini.Get());
    EXPECT_FALSE(PasteEffectSectionText(other, target)) << U8(other);
    EXPECT_EQ(test::IniText(ini.Get()), before) << U8(other);
  }
}

}  // namespace
}  // namespace slm
