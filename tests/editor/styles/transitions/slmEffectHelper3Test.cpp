// The transition chooser on a form: which transitions of the two libraries it lists and in which
// groups, the check and radio states of rows and groups, the space key, reloading, the collapsed
// groups it records, merging libraries, and the option rows of the focused transition. The
// shipped library (data/Effects/effectstore.ini) is listed as the program loads it.
#include "editor/styles/transitions/slmEffectHelper3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvFrameTree2.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

std::string ChooserUtf8(const std::u16string& text) { return WideToUTF8(text); }

// The global library: a family transition per group, versions around the limit, a local one and
// three of the user's (two in a group of their own, one beside the store's in "GroupStandart").
const char kGlobal[] =
    "[Main]\r\n"
    "object TheEffect:AnEffect\r\n"
    "  time=2000\r\n"
    "  object dissolve:dissolve\r\n    caption=dissolve\r\n    group=GroupBasic\r\n    key=checked\r\n"
    "    checked=0\r\n  end\r\n"
    "  object gates:gates\r\n    caption=gates\r\n    group=GroupStandart\r\n    key=direction\r\n"
    "    direction=10100101\r\n    smoothline=0.35\r\n  end\r\n"
    "  object push:push\r\n    caption=push\r\n    group=GroupStandart\r\n    key=direction\r\n"
    "    direction=1111\r\n  end\r\n"
    "  object newer:slide\r\n    caption=newer\r\n    group=GroupStandart\r\n    minorversion=34\r\n"
    "    key=direction\r\n    direction=0000\r\n  end\r\n"
    "  object same:slide\r\n    caption=same\r\n    group=GroupStandart\r\n    minorversion=33\r\n"
    "    key=direction\r\n    direction=0000\r\n  end\r\n"
    "  object odd:slide\r\n    caption=odd\r\n    group=GroupStandart\r\n    minorversion=x\r\n"
    "    key=direction\r\n    direction=0000\r\n  end\r\n"
    "  object loc:mosaic\r\n    caption=loc\r\n    group=GroupBasic\r\n    islocal=1\r\n    key=checked\r\n"
    "    checked=0\r\n  end\r\n"
    "  object u1:custom\r\n    caption=Zeta\r\n    group=GroupCustom\r\n    key=mainprop\r\n    sectionfield=mainprop\r\n"
    "    mainprop=00\r\n    slide_10=u1a\r\n    slide_01=u1b\r\n  end\r\n"
    "  object u2:custom\r\n    caption=Alpha\r\n    group=GroupCustom\r\n    key=checked\r\n    checked=0\r\n"
    "    slide_1=u2a\r\n  end\r\n"
    "  object mine:push\r\n    caption=mine\r\n    group=GroupStandart\r\n    key=direction\r\n"
    "    direction=0000\r\n  end\r\n"
    "end\r\n"
    "[effect_u1a]\r\nfrom=store\r\n"
    "[effect_u1b]\r\nfrom=store\r\n"
    "[effect_u2a]\r\nfrom=store\r\n";

const char kProject[] =
    "[Main]\r\n"
    "object TheEffect:AnEffect\r\n"
    "  time=1500\r\n"
    "  object page:page\r\n    caption=page\r\n    group=GroupStandart\r\n    key=direction\r\n"
    "    direction=00000000\r\n  end\r\n"
    "end\r\n";

class EffectChooserTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 900, 700});
    root = form->RootControl();
    form->Show();
    global = TRef<TIniFile>::Adopt(test::LoadIniText(kGlobal));
    project = TRef<TIniFile>::Adopt(test::LoadIniText(kProject));
    globalSource = MakeRef<TSLMEffectManager>(global.Get(), 1920, 1080);
    projectSource = MakeRef<TSLMEffectManager>(project.Get(), 1920, 1080);
    projectSource->PseudoEffects = false;
  }
  void TearDown() override {
    if (chooser) chooser->Free();
    chooser = nullptr;
    globalSource = nullptr;
    projectSource = nullptr;
    if (form) form->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // A chooser filled as its owner fills it: the user's transitions marked, both libraries merged.
  void Make(bool single) {
    if (chooser) chooser->Free();
    chooser = New<TSLMEffectHelper>(root, 33, 1920, 1080, single);
    chooser->SetBounds(TRect{0, 0, 760, 560});
    chooser->MarkEffect(u"u1", true);
    chooser->MarkEffect(u"u2", true);
    chooser->MarkEffect(u"mine", true);
    chooser->AddEffects(globalSource.Get(), false, false);
    chooser->AddEffects(projectSource.Get(), true, false);
    chooser->ReloadList();
  }
  TFrameList* List() const { return chooser->EffectList->List; }
  // Each row: "-caption" for a divider, "[group]" or the transition name, then the state for the
  // rows with one; a "~" marks rows hidden in a collapsed group.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < List()->Count(); ++i) {
      TFrameListItem* row = List()->GetItem(i);
      TTreeItem* node = TSLMEffectHelper::RowNode(row);
      std::string text;
      if (!node) text = "-" + ChooserUtf8(row->Caption()->Text);
      else if (!node->Parent) text = "[" + node->Name + "]";
      else text = node->Name;
      if (auto* eff = dynamic_cast<TFrameListItem_Eff*>(row); eff && (!chooser->IsSingleChoice() || node->Parent))
        text += std::to_string(eff->GetState());
      if (!row->IsVisible()) text += "~";
      rows.push_back(text);
    }
    return rows;
  }
  TFrameListItem* Row(const std::string& text) const {
    for (int32_t i = 0; i < List()->Count(); ++i) {
      TTreeItem* node = TSLMEffectHelper::RowNode(List()->GetItem(i));
      if (node && (node->Parent ? node->Name : "[" + node->Name + "]") == text) return List()->GetItem(i);
    }
    ADD_FAILURE() << "no row " << text;
    return nullptr;
  }
  void Space(TFrameListItem* row) {
    TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordDown, 32, 0);
    row->KeyEvent(key.Get());
    EXPECT_TRUE(key->Handled);
  }
  std::string Focused() {
    TEffectProp* effect = chooser->FocusedEffect();
    return effect ? ChooserUtf8(effect->GetName()) : "";
  }
  int32_t CheckOf(const std::u16string& name) { return GetCheckState(chooser->FindEffect(name)); }

  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
  TSLMEffectHelper* chooser = nullptr;
  TRef<TIniFile> global;
  TRef<TIniFile> project;
  TRef<TSLMEffectManager> globalSource;
  TRef<TSLMEffectManager> projectSource;
};

TEST_F(EffectChooserTest, ListsTheLibrariesInGroupsForEachMode) {
  Make(false);
  // Newer than the limit and local: left out; store groups first, then the user's groups by name
  // with their members by caption; "GroupStandart" holds both kinds and is listed twice.
  const std::vector<std::string> multiple = {
      "-Global transitions?", "[GroupBasic]0", "dissolve0", "[GroupStandart]1", "gates1", "push2", "same0", "odd0",
      "[GroupCustom]0",       "u2" "0",        "u1" "0",    "[GroupStandart]0", "mine0",  "-Project transitions?",
      "[GroupStandart]0",     "page0"};
  EXPECT_EQ(Rows(), multiple);
  EXPECT_EQ(Focused(), "gates") << "the first transition with a checked variant";

  // Single choice lists the pseudo-transitions first and starts with nothing chosen but the focused
  // row, which gets every variant checked.
  Make(true);
  const std::vector<std::string> single = {
      "-Global transitions?", "[GroupFromProjectOptions]", "default1", "defowntime0", "[GroupBasic]",
      "dissolve0",            "loc0",                      "quick0",   "[GroupStandart]", "gates0", "push0",
      "same0",                "odd0",                      "[GroupCustom]", "u2" "0", "u1" "0", "[GroupStandart]",
      "mine0",                "-Project transitions?",     "[GroupStandart]", "page0"};
  EXPECT_EQ(Rows(), single);
  EXPECT_EQ(Focused(), "default");
  EXPECT_EQ(CheckOf(u"gates"), 0) << "single choice unchecks every library transition";
  EXPECT_EQ(dynamic_cast<TFrameListItem_Radio*>(Row("default")) != nullptr, true);
  EXPECT_FALSE(Row("[GroupBasic]")->IsSelectable());

  // Choosing another row moves the radio mark and checks the chosen transition.
  List()->SetFocusedChild(Row("push"));
  EXPECT_EQ(Focused(), "push");
  EXPECT_EQ(CheckOf(u"push"), 2);
  EXPECT_EQ(dynamic_cast<TFrameListItem_Eff*>(Row("push"))->GetState(), 1);
  EXPECT_EQ(dynamic_cast<TFrameListItem_Eff*>(Row("default"))->GetState(), 0);
}

TEST_F(EffectChooserTest, TheShippedLibraryListsItsElevenFamilies) {
  auto store = MakeRef<TIniFile>();
  ASSERT_TRUE(store->LoadFromFile(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/Effects/effectstore.ini")));
  auto manager = MakeRef<TSLMEffectManager>(store.Get(), 1920, 1080);
  manager->PseudoEffects = false;
  chooser = New<TSLMEffectHelper>(root, 33, 1920, 1080, false);
  chooser->SetBounds(TRect{0, 0, 760, 560});
  EXPECT_TRUE(chooser->AddEffects(manager.Get(), false, false));
  chooser->ReloadList();
  const std::vector<std::string> rows = {
      "-Global transitions?", "[GroupBasic]0", "dissolve0", "[GroupStandart]0", "hourhand0", "shapes0", "gates0",
      "page0", "mosaic0", "push0", "slide0", "curling0", "[Group3D]0", "flip0", "swap0", "-Project transitions?"};
  EXPECT_EQ(Rows(), rows);
  // Merging the same library again adds nothing new.
  EXPECT_FALSE(chooser->AddEffects(manager.Get(), false, true));
  EXPECT_EQ(ChooserUtf8(chooser->Marks->ReadString(u"dissolve", u"")), "");
}

TEST_F(EffectChooserTest, GroupsCombineTheirRowsAndSpaceTogglesLikeAClick) {
  Make(false);
  auto* recorder = New<test::TEventRecorder>();
  recorder->Follow(chooser, {kCtlFocusedChildChanged});
  struct Case {
    const char* Row;
    int32_t Before, After;
    const char* Group;  // the store group's state afterwards
  };
  const Case cases[] = {
      {"gates", 1, 0, "[GroupStandart]1"},  // grayed becomes unchecked; push is still checked
      {"push", 2, 0, "[GroupStandart]0"},
      {"same", 0, 2, "[GroupStandart]1"},
      {"dissolve", 0, 2, "[GroupBasic]2"},
  };
  for (const Case& c : cases) {
    TFrameListItem* row = Row(c.Row);
    ASSERT_NE(row, nullptr);
    const std::u16string name = UTF8ToWide(c.Row);
    EXPECT_EQ(CheckOf(name), c.Before) << c.Row;
    Space(row);
    EXPECT_EQ(CheckOf(name), c.After) << c.Row;
    EXPECT_EQ(dynamic_cast<TFrameListItem_Eff*>(row)->GetState(), c.After) << c.Row;
    const std::vector<std::string> rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), c.Group), rows.end()) << c.Row << " leaves no " << c.Group;
  }
  EXPECT_FALSE(recorder->Codes.empty()) << "toggling a row tells of the focused transition";

  // The mixed group checked from its row: every variant of every member.
  TFrameListItem* group = Row("[GroupStandart]");
  EXPECT_EQ(dynamic_cast<TFrameListItem_Eff*>(group)->GetState(), 1);
  Space(group);
  EXPECT_EQ(dynamic_cast<TFrameListItem_Eff*>(group)->GetState(), 0) << "grayed becomes unchecked";
  Space(group);
  for (const char16_t* name : {u"gates", u"push", u"same", u"odd"}) EXPECT_EQ(CheckOf(name), 2) << ChooserUtf8(name);
  EXPECT_EQ(ChooserUtf8(chooser->FindEffect(u"gates")->ReadValue(u"direction")), "11111111");
  EXPECT_EQ(CheckOf(u"mine"), 0) << "the user's row of the group is a group of its own";
  recorder->Release();
}

TEST_F(EffectChooserTest, CheckingAGroupFillsTheMissingVariantsOfItsMembers) {
  // The user's transitions came without their variant sections: the owner's library has them,
  // else a variant gets the default content.
  chooser = New<TSLMEffectHelper>(root, 33, 1920, 1080, false);
  chooser->SetBounds(TRect{0, 0, 760, 560});
  chooser->MarkEffect(u"u1", true);
  chooser->MarkEffect(u"u2", true);
  std::string text = kGlobal;
  for (const std::string gone : {"[effect_u1b]\r\nfrom=store\r\n", "[effect_u2a]\r\nfrom=store\r\n"})
    text.erase(text.find(gone), gone.size());
  auto bare = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  auto bareManager = MakeRef<TSLMEffectManager>(bare.Get(), 1920, 1080);
  chooser->AddEffects(bareManager.Get(), false, false);
  chooser->OnFindEffect = [this](const std::u16string& name) -> TEffectProp* {
    return name == u"u1" ? globalSource->FindEffect(name) : nullptr;
  };
  chooser->ReloadList();
  EXPECT_EQ(chooser->GlobalDocument->FindSection(u"effect_u1b"), nullptr);
  Space(Row("[GroupCustom]"));
  EXPECT_EQ(CheckOf(u"u1"), 2);
  EXPECT_EQ(CheckOf(u"u2"), 2);
  TIniSection* copied = chooser->GlobalDocument->FindSection(u"effect_u1b");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(ChooserUtf8(copied->ReadString(u"from", u"")), "store");
  TIniSection* fresh = chooser->GlobalDocument->FindSection(u"effect_u2a");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(ChooserUtf8(fresh->ReadString(u"CoverMode", u"")), "1") << "the default variant content";
}

TEST_F(EffectChooserTest, ReloadingKeepsTheFocusOrFallsBack) {
  struct Case {
    bool Single;
    const char16_t* Deleted;  // before the reload; empty for none
    const char* After;
  };
  const Case cases[] = {
      {false, u"", "push"},
      {false, u"push", "gates"},
      {true, u"", "push"},
      {true, u"push", "default"},
  };
  for (const Case& c : cases) {
    Make(c.Single);
    ASSERT_TRUE(chooser->SelectEffect(u"PUSH")) << "names match in any case";
    EXPECT_EQ(Focused(), "push");
    if (*c.Deleted) {
      EXPECT_TRUE(chooser->DeleteEffect(c.Deleted));
    }
    chooser->ReloadList();
    EXPECT_EQ(Focused(), c.After) << (c.Single ? "single" : "multiple") << " choice, deleted " << ChooserUtf8(c.Deleted);
  }
  // Asking for the focused row again tells of it again.
  auto* recorder = New<test::TEventRecorder>();
  recorder->Follow(chooser, {kCtlFocusedChildChanged});
  EXPECT_TRUE(chooser->SelectEffect(u"gates"));
  EXPECT_TRUE(chooser->SelectEffect(u"gates"));
  EXPECT_EQ(recorder->Codes.size(), 2u);
  // Without a name: the first row with a checked variant, "default", checked when the reload chose it.
  EXPECT_TRUE(chooser->SelectEffect(u""));
  EXPECT_EQ(Focused(), "default");
  recorder->Release();
}

TEST_F(EffectChooserTest, CollapsedGroupsAreRecordedPerLibrary) {
  Make(false);
  TTreeItem* basic = TSLMEffectHelper::RowNode(Row("[GroupBasic]"));
  TTreeItem* projectGroup = TSLMEffectHelper::RowNode(List()->GetItem(List()->Count() - 2));
  ASSERT_NE(projectGroup, nullptr);
  basic->Toggle();
  projectGroup->Toggle();
  TIniObject* globalStates = chooser->GroupStates->FindObject(u"global");
  TIniObject* localStates = chooser->GroupStates->FindObject(u"local");
  ASSERT_NE(globalStates, nullptr);
  ASSERT_NE(localStates, nullptr);
  EXPECT_EQ(ChooserUtf8(globalStates->ReadString(u"GroupBasic", u"")), "1");
  EXPECT_EQ(ChooserUtf8(localStates->ReadString(u"GroupStandart", u"")), "1");
  EXPECT_EQ(ChooserUtf8(globalStates->ReadString(u"GroupStandart", u"")), "") << "the project's group is another one";
  // A rebuild keeps them; expanding writes "0".
  chooser->ReloadList();
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[2], "dissolve0~");
  EXPECT_EQ(rows.back(), "page0~");
  TSLMEffectHelper::RowNode(Row("[GroupBasic]"))->Toggle();
  EXPECT_EQ(ChooserUtf8(globalStates->ReadString(u"GroupBasic", u"")), "0");
  EXPECT_EQ(Rows()[2], "dissolve0");
}

TEST_F(EffectChooserTest, MergingTakesOverKnownNamesAndMarksOnlyNewOnes) {
  chooser = New<TSLMEffectHelper>(root, 33, 1920, 1080, false);
  EXPECT_TRUE(chooser->AddEffects(globalSource.Get(), false, false));
  EXPECT_EQ(chooser->GlobalEffects->CountEffects(false), 10);
  // The project's library: "push" is known and takes over the project's definition; "page" is new.
  auto other = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2750\r\n"
      "  object push:push\r\n    caption=push\r\n    key=direction\r\n    direction=0001\r\n  end\r\n"
      "  object page:page\r\n    caption=page\r\n    key=direction\r\n    direction=10000000\r\n  end\r\nend\r\n"));
  auto source = MakeRef<TSLMEffectManager>(other.Get(), 1920, 1080);
  EXPECT_TRUE(chooser->AddEffects(source.Get(), true, true));
  EXPECT_EQ(ChooserUtf8(chooser->FindEffect(u"push")->ReadValue(u"direction")), "0001");
  EXPECT_EQ(chooser->GlobalEffects->IndexOfEffect(u"push"), 2) << "a known name stays where it was";
  EXPECT_EQ(chooser->LocalEffects->CountEffects(false), 1);
  EXPECT_EQ(chooser->LocalEffects->IndexOfEffect(u"page"), 0);
  EXPECT_EQ(ChooserUtf8(chooser->Marks->ReadString(u"page", u"")), "1");
  EXPECT_EQ(ChooserUtf8(chooser->Marks->ReadString(u"push", u"")), "") << "only new ones are marked";
  EXPECT_EQ(chooser->GlobalEffects->GetDefaultTime(), 2750);
  EXPECT_EQ(chooser->LocalEffects->GetDefaultTime(), 2750);
  // Into the global library: it takes the project's default time.
  EXPECT_FALSE(chooser->AddEffects(globalSource.Get(), false, false));
  EXPECT_EQ(chooser->GlobalEffects->GetDefaultTime(), 2750);
  EXPECT_EQ(chooser->FindEffect(u""), nullptr);

  // A fresh start keeps the marks.
  chooser->ResetLibraries();
  EXPECT_EQ(chooser->GlobalEffects->CountEffects(false), 0);
  EXPECT_EQ(chooser->LocalEffects->CountEffects(false), 0);
  EXPECT_FALSE(chooser->LocalEffects->PseudoEffects);
  EXPECT_EQ(ChooserUtf8(chooser->Marks->ReadString(u"page", u"")), "1");
}

TEST_F(EffectChooserTest, OptionsOfTheFocusedTransitionAreShownAndStored) {
  Make(true);
  chooser->MaxTime = 5000;
  auto* recorder = New<test::TEventRecorder>();
  recorder->Follow(chooser, {kCtlChange, kCtlFocusedChildChanged});
  ASSERT_TRUE(chooser->SelectEffect(u"gates"));
  EXPECT_EQ(recorder->Codes, std::vector<int32_t>{kCtlFocusedChildChanged});
  auto* time = dynamic_cast<TFrameEdit*>(chooser->PropertyList->FindControl(u"time"));
  ASSERT_NE(time, nullptr);
  EXPECT_DOUBLE_EQ(GetSpinEditHelper(time)->Max, 5.0);
  EXPECT_EQ(ChooserUtf8(time->GetText()), "1.5") << "the project's default time";
  auto* smooth = dynamic_cast<TFrameEdit*>(chooser->PropertyList->FindControl(u"smoothline"));
  ASSERT_NE(smooth, nullptr);
  EXPECT_EQ(ChooserUtf8(smooth->GetText()), "35");

  // Typing stores every option; the time also becomes both libraries' default.
  time->SetText(u"3.5");
  smooth->SetText(u"20");
  recorder->Codes.clear();
  smooth->Change(nullptr);
  EXPECT_EQ(recorder->Codes, std::vector<int32_t>{kCtlChange});
  TEffectProp* gates = chooser->FindEffect(u"gates");
  EXPECT_EQ(ChooserUtf8(gates->ReadValue(u"smoothline")), "0.2");
  EXPECT_EQ(gates->GetTime(), 3500);
  EXPECT_EQ(chooser->GlobalEffects->GetDefaultTime(), 3500);
  EXPECT_EQ(chooser->LocalEffects->GetDefaultTime(), 3500);
  // Programmatic changes do not feed back.
  chooser->BeginUpdate();
  smooth->SetText(u"80");
  smooth->Change(nullptr);
  chooser->EndUpdate();
  chooser->EndUpdate();
  EXPECT_FALSE(chooser->IsUpdating());
  EXPECT_EQ(ChooserUtf8(gates->ReadValue(u"smoothline")), "0.2");
  recorder->Release();
}

TEST_F(EffectChooserTest, SlideSettingsContextMenuAndSplitters) {
  // The slide's values go into the chooser's copy, in single choice only.
  auto slide = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n"
      "  object gates:gates\r\n    caption=gates\r\n    group=GroupStandart\r\n    key=direction\r\n"
      "    direction=01000000\r\n    smoothline=0.9\r\n  end\r\nend\r\n"));
  auto slideManager = MakeRef<TSLMEffectManager>(slide.Get(), 1920, 1080);
  TEffectProp* slideGates = slideManager->FindEffect(u"gates");
  Make(false);
  EXPECT_EQ(chooser->AdoptSlideSettings(slideGates), 0);
  Make(true);
  EXPECT_EQ(chooser->AdoptSlideSettings(nullptr), 0);
  EXPECT_EQ(chooser->AdoptSlideSettings(slideGates), 1);
  EXPECT_EQ(ChooserUtf8(chooser->FindEffect(u"gates")->ReadValue(u"smoothline")), "0.9");

  // A right button press on a row focuses it and asks the owner for the menu.
  TFrameControl* asked = nullptr;
  TPoint at;
  chooser->OnContextMenu = [&](TFrameControl* row, int32_t x, int32_t y) {
    asked = row;
    at = TPoint{x, y};
  };
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  mouse->Kind = kMouseDown;
  mouse->Button = kButtonLeft;
  Row("push")->Notify(kCtlMouse, mouse.Get());
  EXPECT_EQ(asked, nullptr) << "the left button";
  mouse->Button = kButtonRight;
  mouse->ScreenPt = TPoint{300, 240};
  Row("push")->Notify(kCtlMouse, mouse.Get());
  EXPECT_EQ(asked, Row("push"));
  EXPECT_EQ(at.X, 300);
  EXPECT_EQ(at.Y, 240);
  EXPECT_EQ(Focused(), "push");

  // The splitters place the list, the preview and the property list.
  EXPECT_EQ(chooser->GetSplitters().X, 160);
  EXPECT_EQ(chooser->GetSplitters().Y, 220);
  chooser->SetSplitters(240, 260);
  EXPECT_EQ(chooser->GetSplitters().X, 240);
  EXPECT_EQ(chooser->GetSplitters().Y, 260);
  EXPECT_EQ(chooser->EffectList->Width(), 240);
  EXPECT_EQ(test::BoundsOf(chooser->RightPanel).Left, 240 + 5 + 1);
  EXPECT_EQ(chooser->ViewerPanel->Height(), 260);
  EXPECT_EQ(test::BoundsOf(chooser->PropertyList).Top, 260 + 5 + 5);
  EXPECT_EQ(test::BoundsOf(chooser->PropertyList).Bottom, chooser->RightPanel->Height() - 5);
}

}  // namespace
}  // namespace slm
