// The objects editor's commands on a real project drawn off screen: the enabling and tick rules as
// a table over a slide with a text and masks nested two deep, shortcuts that add objects where the
// rules say, undo that never reaches past the opening, the next-slide command on the last slide,
// the captions of commands without a language text and the menus' states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowMessages.h"
#include "slide/objects/SlmViewPort.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/system/kvClipbrd.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

using test::Narrow;

TIniObject* AddNamedObject(TIniList* parent, const char16_t* name, const char16_t* cls) {
  TIniObject* object = TIniObject::Create(parent, name, cls);
  if (std::u16string(cls) == u"Box") object->WriteString(u"Size", u"400,300");
  if (std::u16string(cls) == u"Text") object->WriteString(u"Text", u"Hello");
  TIniObject* key = TIniObject::Create(object, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  return object;
}

// A mask container with its content and stencil; the content is returned.
TIniObject* AddMask(TIniList* parent, const char16_t* name, const std::u16string& prefix) {
  TIniObject* mask = AddNamedObject(parent, name, u"ViewPort");
  mask->WriteString(u"Size", u"800,600");
  TIniObject* content = AddNamedObject(mask, (prefix + u"Content").c_str(), u"MaskContent");
  AddNamedObject(mask, (prefix + u"Stencil").c_str(), u"MaskStencil");
  return content;
}

class EditorCommands : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    // Masks become slide objects of their own; the clipboard lives in memory.
    InitSlmViewPortUnit();
    savedClipboard = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    Clipbrd()->SetText(u"");
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    // root: Caption (text), Outer (mask) holding Shallow (box) and Inner (mask) holding Deep (box).
    AddNamedObject(root, u"Caption", u"Text");
    TIniObject* outer = AddMask(root, u"Outer", u"Outer");
    TIniObject* inner = AddMask(outer, u"Inner", u"Inner");
    AddNamedObject(inner, u"Deep", u"Box");
    AddNamedObject(outer, u"Shallow", u"Box");
    undo = InstallSlmUndo(project.Get());
    // A long history before the editor opens.
    auto earlier = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);
    for (int i = 0; i < 3; ++i) {
      // Each undo state binds the slide to a section of its own: the root is looked up anew.
      project->GetSlides()->GetItem(0)->GetRootObject()->WriteString(u"Note",
                                                                     u"step" + std::u16string(1, char16_t(u'0' + i)));
      earlier->Commit(0);
    }
    earlier.Reset();
    PrepareTree();
    OpenEditor(false, false);
  }
  void TearDown() override {
    CloseTree();
    UninstallClipboard();
    platform::SetClipboardTextBackend(savedClipboard);
    test::ControlsTest::TearDown();
  }
  TSlmObjectProps* State(const char16_t* name) { return editor->View->FindObjectProps(name); }
  void Select(const char16_t* name) {
    if (name == nullptr) editor->Panes->ClearSelection();
    else editor->Panes->SelectOnly(State(name));
  }
  bool Key(uint16_t key, uint8_t modifiers) {
    TRef<test::TKeyRecord> k = MakeRef<test::TKeyRecord>(kKeyRecordDown, key, modifiers);
    editor->View->SetFocus();
    tree->Root->DispatchKey(k.Get());
    return k->Handled;
  }
  std::vector<std::string> TopClasses() {
    std::vector<std::string> classes;
    for (TSlmObjectProps* child : editor->GetSlideRoot()->Children.Items())
      classes.push_back(Narrow(child->Node->GetValue()));
    return classes;
  }

  TSlmUndo* undo = nullptr;
  std::shared_ptr<platform::IClipboardTextBackend> savedClipboard;
};

TEST_F(EditorCommands, EnablingAndTickStatesFollowTheSelectionAndTheView) {
  struct Case {
    const char16_t* Selected;  // nil: nothing selected
    int32_t Command;
    bool Enabled;
    uint8_t Check;
  };
  const Case cases[] = {
      // Undo never goes back past the opening, whatever the history before it.
      {nullptr, kCmdUndo, false, 0},
      {nullptr, kCmdUndoAll, false, 0},
      {nullptr, kCmdRedo, false, 0},
      // Masks: into the root, beside a text, into a mask's content; not three deep.
      {nullptr, kCmdAddMask, true, 0},
      {u"Caption", kCmdAddMask, true, 0},
      {u"Outer", kCmdAddMask, true, 0},
      {u"Shallow", kCmdAddMask, true, 0},
      {u"Inner", kCmdAddMask, false, 0},
      {u"Deep", kCmdAddMask, false, 0},
      {u"Deep", kCmdAddMaskImage, false, 0},
      {u"Deep", kCmdAddBox, true, 0},
      {u"Caption", kCmdAddMaskShape, true, 0},
      {u"Deep", kCmdAddMaskShape, false, 0},
      {u"Outer", kCmdAddStencilShape, true, 0},
      // Dialogs that come later stay off.
      {u"Shallow", kCmdVideoTimes, false, 0},
      {nullptr, kCmdAddSplitter, true, 0},
      {u"Caption", kCmdTextComment, true, 0},
      {u"Shallow", kCmdTextComment, false, 0},
      {u"Shallow", kCmdCoverScreen, true, 0},
      {nullptr, kCmdCoverScreen, false, 0},
      {u"Shallow", kCmdFileInfo, false, 0},
      {nullptr, kCmdEditorGrid, true, 0},
      {nullptr, kCmdEditorGridOptions, false, 0},
      {nullptr, kCmdPrevSlide, false, 0},
      {nullptr, kCmdNextSlide, true, 0},
      {nullptr, kCmdPlayPause, true, 0},
      {nullptr, kCmdEditorStop, true, 0},
      {nullptr, kCmdEditorClose, true, 0},
      {nullptr, kCmdIgnoreNonSelected, true, 0},
      {nullptr, kCmdGlobalKeyFrameTime, true, 1},
      // Adding a keyframe is offered on any slide with a duration; without a row it adds nothing.
      {nullptr, 150, true, 0},
      {nullptr, 151, false, 0},
      // Nothing outlined: cut, copy and delete are on and do nothing; paste needs objects text.
      {nullptr, kCmdCopy, true, 0},
      {u"Shallow", kCmdCut, true, 0},
      {nullptr, kCmdPaste, false, 0},
      {nullptr, kCmdOrderFront, false, 0},
      {u"Deep", kCmdOrderBackOne, true, 0},
  };
  for (const Case& c : cases) {
    Select(c.Selected);
    uint8_t check = 9;
    EXPECT_EQ(editor->GetCommandState(c.Command, check), c.Enabled)
        << c.Command << " on " << (c.Selected ? Narrow(c.Selected) : "nothing");
    EXPECT_EQ(check, c.Check) << c.Command;
  }
  // Toggles tick when on.
  uint8_t check = 0;
  editor->View->SetGrid(editor->View->Grid, true);
  EXPECT_TRUE(editor->GetCommandState(kCmdEditorGridOptions, check));
  editor->GetCommandState(kCmdEditorGrid, check);
  EXPECT_EQ(check, kMenuCheckMark);
  EXPECT_TRUE(editor->ExecuteCommand(kCmdIgnoreNonSelected));
  editor->GetCommandState(kCmdIgnoreNonSelected, check);
  EXPECT_EQ(check, kMenuCheckMark);
  Select(u"Shallow");
  EXPECT_TRUE(editor->ExecuteCommand(kCmdCoverScreen));
  editor->GetCommandState(kCmdCoverScreen, check);
  EXPECT_EQ(check, kMenuCheckMark);
  EXPECT_EQ(Narrow(State(u"Shallow")->Node->ReadString(u"FitMode", u"")), "Cover");
}

TEST_F(EditorCommands, CtrlSixAddsAMaskBesideATextAndNotThreeDeep) {
  const int32_t state = undo->GetCurrentState();
  Select(u"Caption");
  EXPECT_TRUE(Key('6', ssCtrl));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort", "ViewPort"}));
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  // The new mask is selected, with its content and stencil.
  TSlmObjectProps* added = editor->GetSelectedObject();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Kind, kKindViewport);
  EXPECT_EQ(added->Parent, editor->GetSlideRoot());
  EXPECT_EQ(added->Children.Items().size(), 2u);
  uint8_t check = 0;
  EXPECT_TRUE(editor->GetCommandState(kCmdUndo, check));

  // Inside the inner mask nothing is added.
  Select(u"Deep");
  Key('6', ssCtrl);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  EXPECT_EQ(State(u"Deep")->Children.Items().size(), 0u);

  // Ctrl+3 adds a rectangle of the design screen into the selected box's place in the tree.
  Select(u"Shallow");
  EXPECT_TRUE(Key('3', ssCtrl));
  EXPECT_EQ(undo->GetCurrentState(), state + 2);
  ASSERT_NE(editor->GetSelectedObject(), nullptr);
  EXPECT_EQ(editor->GetSelectedObject()->Parent, State(u"Shallow"));
  EXPECT_EQ(Narrow(editor->GetSelectedObject()->Node->ReadString(u"Size", u"")), "1920,1080");

  // Undo all goes back to the opening and no further.
  EXPECT_TRUE(editor->ExecuteCommand(kCmdUndoAll));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort"}));
  EXPECT_FALSE(editor->GetCommandState(kCmdUndoAll, check));
  EXPECT_TRUE(editor->ExecuteCommand(kCmdRedo));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort", "ViewPort"}));
}

// The add-mask dialog's answer in these tests: an ellipse 640 x 480 wide, OK unless told otherwise.
bool gMaskDialogOk = true;
bool AnswerMaskDialog(TAddMaskComponent* dialog, TFormServices*, TFormServices*) {
  dialog->KindCell->SetValueText(u"1");
  dialog->WidthEdit->SetText(u"640");
  dialog->HeightEdit->SetText(u"480");
  dialog->SoftnessEdit->SetText(u"20");
  return gMaskDialogOk;
}

TEST_F(EditorCommands, MaskShapesComeFromTheAddMaskDialog) {
  InstallVclHostForms();
  AddMaskModalHook = &AnswerMaskDialog;
  const std::string ellipse = "PresetedMask:640:480:1:20:50";
  const auto stencilShapes = [](TSlmObjectProps* mask) {
    std::vector<std::string> shapes;
    for (TSlmObjectProps* part : mask->Children.Items())
      if (part->Kind == kKindMaskStencil)
        for (TSlmObjectProps* shape : part->Children.Items())
          shapes.push_back(Narrow(shape->Node->ReadString(u"ImageName", u"")) + " " +
                           Narrow(shape->Node->ReadString(u"RestoreAlpha", u"")));
    return shapes;
  };
  const int32_t state = undo->GetCurrentState();

  // A new mask whose stencil holds the chosen shape, selected, as one undo state.
  Select(nullptr);
  EXPECT_TRUE(editor->ExecuteCommand(kCmdAddMaskShape));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort", "ViewPort"}));
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  TSlmObjectProps* added = editor->GetSelectedObject();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Kind, kKindViewport);
  EXPECT_EQ(stencilShapes(added), (std::vector<std::string>{ellipse + " 1"}));

  // With a mask selected, the shape goes into its stencil.
  Select(u"Outer");
  EXPECT_TRUE(editor->ExecuteCommand(kCmdAddStencilShape));
  EXPECT_EQ(undo->GetCurrentState(), state + 2);
  EXPECT_EQ(stencilShapes(State(u"Outer")), (std::vector<std::string>{ellipse + " 1"}));

  // Cancelled: nothing added, no undo state.
  gMaskDialogOk = false;
  Select(nullptr);
  EXPECT_TRUE(editor->ExecuteCommand(kCmdAddMaskShape));
  EXPECT_EQ(TopClasses().size(), 3u);
  EXPECT_EQ(undo->GetCurrentState(), state + 2);
  gMaskDialogOk = true;
  AddMaskModalHook = nullptr;
  FinalizeVclHostForms();
}

TEST_F(EditorCommands, ObjectsGoThroughTheClipboardAndMoveWithinTheirParents) {
  const int32_t state = undo->GetCurrentState();
  Select(u"Shallow");
  EXPECT_TRUE(Key('C', ssCtrl));
  std::u16string text;
  Clipbrd()->GetText(text);
  EXPECT_EQ(Narrow(text.substr(0, 19)), ";SLM Clipboard V9\r\n");
  uint8_t check = 0;
  EXPECT_TRUE(editor->GetCommandState(kCmdPaste, check));
  EXPECT_EQ(undo->GetCurrentState(), state) << "a copy made an undo state";

  // Pasted with the text selected, the box lands beside it in the slide and becomes active.
  Select(u"Caption");
  EXPECT_TRUE(Key('V', ssCtrl));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort", "Box"}));
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  TSlmObjectProps* pasted = editor->GetSlideRoot()->Children.Items().back();
  const std::u16string guid = pasted->Node->ReadString(u"GUID", u"");
  EXPECT_FALSE(guid.empty());
  EXPECT_EQ(editor->GetSlideRoot()->Node->ReadString(u"$activeobj", u""), guid);

  // Shift+Ctrl+PgDn sends it to the back; Del takes it away; Shift+Delete cuts the text.
  EXPECT_TRUE(Key(platform::VK_NEXT, ssCtrl | ssShift));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Box", "Text", "ViewPort"}));
  Select(nullptr);
  editor->Panes->SelectOnly(editor->GetSlideRoot()->Children.Items().front());
  EXPECT_TRUE(Key(platform::VK_DELETE, 0));
  EXPECT_EQ(TopClasses(), (std::vector<std::string>{"Text", "ViewPort"}));
  Select(u"Caption");
  EXPECT_TRUE(Key(platform::VK_DELETE, ssShift));
  EXPECT_EQ(TopClasses(), std::vector<std::string>{"ViewPort"});
  Clipbrd()->GetText(text);
  EXPECT_NE(Narrow(text).find("Caption:Text"), std::string::npos) << Narrow(text);
  EXPECT_EQ(undo->GetCurrentState(), state + 4);
}

TEST_F(EditorCommands, NextSlideOnTheLastSlideIsEnabledAndChangesNothing) {
  auto last = MakeRef<TSlmProjectEditorSrc>(project.Get(), 1);
  editor->SetSource(last.Get());
  uint8_t check = 0;
  EXPECT_TRUE(editor->GetCommandState(kCmdNextSlide, check));
  EXPECT_TRUE(editor->GetCommandState(kCmdPrevSlide, check));
  const int32_t state = undo->GetCurrentState();
  EXPECT_TRUE(editor->ExecuteCommand(kCmdNextSlide));
  EXPECT_EQ(editor->Source, last.Get());
  EXPECT_EQ(editor->Source->GetSlideIndex(), 1);
  EXPECT_EQ(undo->GetCurrentState(), state);
  EXPECT_TRUE(services->Closed.empty());
  editor->SetSource(nullptr);
}

TEST_F(EditorCommands, StopMovesToTheStartAndTheEndKeyToTheSlidesEnd) {
  editor->MoveToTime(4000);
  EXPECT_TRUE(Key(platform::VK_END, 0));
  EXPECT_EQ(editor->Panes->GetTimelineTime(), editor->View->Timing.FullDuration);
  EXPECT_TRUE(Key(platform::VK_ESCAPE, 0));
  EXPECT_EQ(editor->Panes->GetTimelineTime(), 0);
  EXPECT_EQ(editor->View->LocalTime, 0);
}

TEST_F(EditorCommands, MenusTakeTheCommandsStates) {
  Select(u"Deep");
  TMenuDesc* menu = BuildObjectMenu(false);
  editor->UpdateMenuState(menu);
  // The add menu stays: rectangles can go in; its mask sub-menu is off, masks three deep.
  TMenuDesc* add = menu->Item(0).SubMenu;
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(menu->Item(0).Disabled);
  const int32_t maskIndex = 6;
  ASSERT_EQ(add->Item(maskIndex).Command, kCmdAddMask);
  EXPECT_TRUE(add->Item(maskIndex).Disabled);
  // With nothing selected the order sub-menu is off as a whole.
  int32_t order = -1;
  for (int32_t i = 0; i < menu->Count(); ++i)
    if (menu->Item(i).Command == kCmdOrderMenu) order = i;
  ASSERT_GE(order, 0);
  EXPECT_FALSE(menu->Item(order).Disabled);
  Select(nullptr);
  editor->UpdateMenuState(menu);
  EXPECT_TRUE(menu->Item(order).Disabled);
  menu->Free();

  // The tools menu: the mark sizes as radio items, the current one chosen; choosing another
  // takes it.
  TMenuDesc* tools = BuildToolsMenu();
  editor->UpdateMenuState(tools);
  TMenuDesc* sizes = tools->Item(tools->Count() - 1).SubMenu;
  ASSERT_NE(sizes, nullptr);
  ASSERT_EQ(sizes->Count(), 7);
  EXPECT_EQ(Narrow(sizes->Item(2).Caption), "150%");
  EXPECT_EQ(sizes->Item(0).CheckKind, kMenuCheckedRadio);
  EXPECT_EQ(sizes->Item(2).CheckKind, kMenuCheckRadio);
  EXPECT_EQ(tools->Item(tools->Count() - 1).CheckKind, kMenuCheckNone);
  uint8_t check = 0;
  EXPECT_TRUE(editor->ToolsMenuCommand(true, -150, check));
  EXPECT_EQ(editor->Panes->GetMarkScale(), 150);
  editor->UpdateMenuState(tools);
  EXPECT_EQ(sizes->Item(2).CheckKind, kMenuCheckedRadio);
  EXPECT_EQ(sizes->Item(0).CheckKind, kMenuCheckRadio);
  tools->Free();
}

// A menu's choice reaches the handler the menu was built for as a choice, not as a bare code.
TEST(EditorCommandTable, AChosenMeasureUnitReachesItsHandlerAsAChoice) {
  struct TRecorder : TEventHandler {
    void HandleEvent(TObject* sender, int32_t code, void* param) override {
      codes.push_back(code);
      if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) commands.push_back(menu->GetSelectedCommand());
    }
    std::vector<int32_t> codes, commands;
  };
  TRef<TRecorder> recorder = MakeRef<TRecorder>();
  TMenuDesc* menu = BuildMeasureMenu(recorder.Get(), 0, u"measure", false);
  menu->ChooseItem(1);
  EXPECT_EQ(recorder->codes, std::vector<int32_t>{kMenuChosen});
  EXPECT_EQ(recorder->commands, std::vector<int32_t>{1});
  menu->Free();
}

TEST(EditorCommandTable, EveryShortcutTextOfTheMenusParses) {
  TMenuDesc* shortcuts = BuildShortcutsMenu();
  TMenuDesc* objects = BuildObjectMenu(true);
  const TShortcutTable table = BuildShortcutTable({shortcuts, objects});
  shortcuts->Free();
  objects->Free();
  EXPECT_EQ(table.Count, 25 + 18);
  struct Case {
    uint16_t Key;
    uint8_t Modifiers;
    int32_t Command;
  };
  const Case cases[] = {
      {'6', ssCtrl, kCmdAddMask},         {'7', ssCtrl, kCmdAddVideo},
      {platform::VK_DELETE, ssShift, kCmdCut}, {platform::VK_INSERT, ssCtrl, kCmdCopy},
      {platform::VK_DELETE, 0, kCmdDelete},    {platform::VK_DELETE, ssCtrl, 151},
      {platform::VK_NEXT, ssCtrl | ssShift, kCmdOrderBack}, {platform::VK_SPACE, 0, kCmdPlayPause},
      {179, 0, kCmdPlayPause},            {platform::VK_F12, 0, kCmdNextSlide},
      {'S', ssAlt, kCmdCoverScreen},      {'G', ssCtrl, kCmdEditorGrid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindShortcutCommand(table, c.Key, c.Modifiers), c.Command) << c.Key << " mods " << int(c.Modifiers);
}

TEST(EditorCommandTable, CaptionsComeFromTheLanguageOrShowTheirKey) {
  FreeLanguageDocuments();
  test::TempDir folder;
  test::WriteBytes(folder / "English.ini",
                   "[Objects]\r\nLabelAddBox=Add &rectangle\r\nButton_Grid=Show &grid\r\n"
                   "[FileInfo]\r\nFormCaption=Properties...\r\n");
  LoadLanguageDocuments("English", {folder.WPath()});
  struct Case {
    int32_t Command;
    int32_t Kind;
    bool RemoveAmpersands;
    const char* Text;
  };
  const Case cases[] = {
      {kCmdAddBox, kCommandLabel, false, "Add &rectangle"},
      {kCmdAddBox, kCommandHint, true, "!HintAddBox"},
      {kCmdAddBox, kCommandLabel, true, "Add rectangle"},
      {kCmdEditorGrid, kCommandHint, true, "Show grid"},
      {kCmdAddImage, kCommandLabel, false, "!LabelAddImage"},
      {kCmdAddMask, kCommandMenuCaption, false, "!AddMask_Empty"},
      {kCmdFileInfo, kCommandLabel, false, "Properties..."},
      {kCmdEditFile, kCommandLabel, false, "!Main menu:Popup_EditFile"},
      {kCmdEditorGridOptions, kCommandHint, false, ""},
      {999, kCommandLabel, false, "cmd: 999"},
      {-125, kCommandLabel, false, "!125%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(GetCommandText(c.Command, c.Kind, c.RemoveAmpersands)), c.Text) << c.Command << " kind " << c.Kind;
  EXPECT_EQ(Narrow(GetCommandKey(-125, kCommandLabel)), "125%");
  EXPECT_EQ(Narrow(GetCommandKey(-99, kCommandLabel)), "");
  FreeLanguageDocuments();
}

}  // namespace
}  // namespace slm
