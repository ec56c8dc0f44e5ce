// The objects editor's tool bars on the tool-bar kit, off screen: the top bar holds the command
// buttons in their order with the zoom box and the close button; the bottom-left bar holds the
// items of the shipped layout document (data/toolbar-editor-default.ini over data/toolbarconf.ini)
// and the status panel; clicks run their commands, bottom-left items go to the main window's
// handler only in full mode, and the buttons show the commands' states.
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvUTF8.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

const std::string kData = std::string(SLM_SOURCE_DIR) + "/data";

// The classes of the slide's objects in tree order.
std::vector<std::string> Classes(TSlmObjectEditor* editor) {
  std::vector<std::string> classes;
  if (TSlmObjectProps* root = editor->GetSlideRoot())
    for (TSlmObjectProps* child : root->Children.Items())
      classes.push_back(child->Node ? WideToUTF8(child->Node->GetValue()) : "");
  return classes;
}

std::vector<std::string> ItemNames(TToolBarHelper* bar) {
  std::vector<std::string> names;
  for (int32_t i = 0; bar && i < bar->GetItemCount(); ++i) names.push_back(WideToUTF8(bar->GetItemName(i)));
  return names;
}

class ObjectEditorToolbars : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    test::ResetProgram();
    TObjectEditorProcessState& state = ObjectEditorProcessState();
    savedState = state;
    state.ToolbarConfPath = UTF8ToWide(kData + "/toolbarconf.ini");
    state.DefaultToolbarPath = UTF8ToWide(kData + "/toolbar-editor-default.ini");
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    InstallSlmUndo(project.Get());
    PrepareTree();
  }
  void Open(bool fullMode) { OpenEditor(fullMode, false); }
  void TearDown() override {
    CloseTree();
    ObjectEditorProcessState() = savedState;
    test::ControlsTest::TearDown();
  }
  TToolBarHelper* BottomLeft() { return editor->ToolbarStore ? editor->ToolbarStore->FindToolBar(u"bottom-left") : nullptr; }

  TObjectEditorProcessState savedState;
};

TEST_F(ObjectEditorToolbars, TheBarsHoldTheirItemsInOrderLaidOutLeftToRight) {
  Open(true);
  const std::vector<std::string> top = {
      "cmd:6",   "spacer", "cmd:7",   "spacer", "cmd:5",     "spacer", "cmd:2",      "spacer",    "cmd:4",
      "spacer",  "cmd:3",  "spacer",  "cmd:1",  "spacer",    "separator", "spacer", "cmd:300",   "spacer",
      "cmd:301", "spacer", "separator", "spacer", "cmd:101", "spacer", "cmd:100",   "spacer",    "cmd:102",
      "spacer",  "cmd:103", "spacer", "separator", "spacer", "cmd:24",  "cmd:25",    "spacer",    "edit_scale",
      "spacer",  "separator", "spacer", "cmd:111", "spacer"};
  EXPECT_EQ(ItemNames(editor->TopToolbar), top);

  // The shown items of the shipped layout, in its order, then a spacer and the status panel.
  TRef<TIniFile> layout = MakeRef<TIniFile>();
  ASSERT_TRUE(layout->LoadFromFile(UTF8ToWide(kData + "/toolbar-editor-default.ini")));
  TIniSection* section = layout->FindSection(u"bottom-left");
  ASSERT_NE(section, nullptr);
  std::vector<std::string> bottom;
  for (int32_t k = 1;; ++k) {
    TIniItem* key = section->FindKey(u"item" + UTF8ToWide(std::to_string(k)));
    if (key == nullptr) break;
    TCommaList fields;
    key->ReadList(',', fields);
    if (fields.GetWide(1) == u"1") bottom.push_back(WideToUTF8(fields.GetWide(0)));
  }
  ASSERT_GE(bottom.size(), 3u);
  bottom.push_back("spacer");
  bottom.push_back("status");
  EXPECT_EQ(ItemNames(BottomLeft()), bottom);
  EXPECT_EQ(ItemNames(editor->BottomRightToolbar), (std::vector<std::string>{"TOOLS", "spacer"}));

  // Laid out: every control inside its bar, each to the right of the one before.
  for (TToolBarHelper* bar : {editor->TopToolbar, BottomLeft(), editor->BottomRightToolbar}) {
    int32_t right = 0;
    for (int32_t i = 0; i < bar->GetItemCount(); ++i) {
      TFrameControl* item = bar->GetItemControl(i);
      ASSERT_NE(item, nullptr) << WideToUTF8(bar->GetItemName(i));
      const TRect r = item->BoundsRect();
      SCOPED_TRACE(WideToUTF8(bar->Name()) + " " + WideToUTF8(bar->GetItemName(i)));
      EXPECT_GE(r.Left, right);
      EXPECT_GT(r.Right, r.Left);
      EXPECT_LE(r.Bottom, bar->Host()->Height());
      right = r.Right;
    }
    EXPECT_LE(right, bar->Host()->Width()) << WideToUTF8(bar->Name());
  }
}

TEST_F(ObjectEditorToolbars, ClicksRunTheirCommandsAndTheButtonsShowTheirStates) {
  Open(true);
  std::vector<std::u16string> mainWindowItems;
  editor->OnToolbarItem = [&](TFrameControl* control, TFormServices*, const std::u16string& item) {
    EXPECT_EQ(control, editor->ToolbarStore->FindItem(item));
    mainWindowItems.push_back(item);
  };
  auto* undoButton = dynamic_cast<TFrameSpeedButton*>(editor->TopToolbar->FindItemControl(u"cmd:300"));
  ASSERT_TRUE(undoButton && editor->GridButton);
  EXPECT_FALSE(undoButton->IsEnabled()) << "undo reaches past the opening";

  // The add-text button adds a text and selects it; undo takes it away again.
  editor->TopToolbar->FindItemControl(u"cmd:4")->Click();
  EXPECT_EQ(Classes(editor), std::vector<std::string>{"Text"});
  ASSERT_NE(editor->GetSelectedObject(), nullptr);
  EXPECT_EQ(editor->GetSelectedObject()->Kind, kKindText);
  // Its text is ready for typing in the property list's first tab.
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetTab(), 0);
  ASSERT_NE(PropControl(list->Memo), nullptr);
  EXPECT_TRUE(editor->Panes->HasPropertyFocus());
  EXPECT_TRUE(undoButton->IsEnabled());
  undoButton->Click();
  EXPECT_TRUE(Classes(editor).empty());
  EXPECT_FALSE(undoButton->IsEnabled());

  BottomLeft()->FindItemControl(u"slideoptions")->Click();
  EXPECT_EQ(mainWindowItems, (std::vector<std::u16string>{u"slideoptions"}));
  EXPECT_TRUE(Classes(editor).empty()) << "a main-window item is no editor command";

  // The grid button shows the view's grid; the grid options follow it.
  auto* gridOptions = dynamic_cast<TFrameSpeedButton*>(editor->TopToolbar->FindItemControl(u"cmd:25"));
  ASSERT_NE(gridOptions, nullptr);
  EXPECT_FALSE(editor->GridButton->Down);
  EXPECT_FALSE(gridOptions->IsEnabled());
  editor->GridButton->Click();
  EXPECT_TRUE(editor->View->GridVisible);
  EXPECT_TRUE(editor->GridButton->Down);
  EXPECT_TRUE(gridOptions->IsEnabled());

  // The mask button and the tools button open their menus under themselves.
  TFrameControl* mask = editor->TopToolbar->FindItemControl(u"cmd:7");
  mask->Click();
  TPoint below;
  mask->ClientToScreen(0, mask->Height(), below);
  EXPECT_EQ(services->Shown.X, below.X);
  EXPECT_EQ(services->Shown.Y, below.Y);
  EXPECT_TRUE(Classes(editor).empty()) << "the mask button added a mask without asking";
  services->Shown = TPoint{-1, -1};
  editor->ToolsButton->Click();
  editor->ToolsButton->ClientToScreen(0, editor->ToolsButton->Height(), below);
  EXPECT_EQ(services->Shown.Y, below.Y);

  editor->TopToolbar->FindItemControl(u"cmd:111")->Click();
  EXPECT_EQ(services->Closed, std::vector<bool>{true});
}

// The main window's handler of a bottom-left item may close the editor with the window holding it:
// the editor and its bars are freed once, at the end of the message.
TEST_F(ObjectEditorToolbars, AMainWindowItemThatClosesTheEditorFreesItOnce) {
  Open(true);
  int calls = 0;
  editor->OnToolbarItem = [&](TFrameControl*, TFormServices*, const std::u16string&) {
    ++calls;
    editor->SetSource(nullptr);
    tree->Root->DestroyChildren();
  };
  TSlmObjectEditor* closed = editor;
  BottomLeft()->FindItemControl(u"slideoptions")->Click();
  editor = nullptr;
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(closed->Released());
  EXPECT_EQ(tree->Root->FirstChild(), nullptr);
  // As at the end of the message.
  FreeDeferredControls();
  EXPECT_EQ(DeferredControlCount(), 0);
}

TEST_F(ObjectEditorToolbars, OutsideFullModeTheBottomLeftItemsRunNothing) {
  Open(false);
  int calls = 0;
  editor->OnToolbarItem = [&](TFrameControl*, TFormServices*, const std::u16string&) { ++calls; };
  ASSERT_NE(BottomLeft()->FindItemControl(u"slideoptions"), nullptr);
  BottomLeft()->FindItemControl(u"slideoptions")->Click();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(editor->BottomLeft->IsEnabled());
}

TEST_F(ObjectEditorToolbars, WithoutTheDocumentsTheBottomLeftBarHoldsOnlyTheStatus) {
  ObjectEditorProcessState().ToolbarConfPath = u"/nonexistent/toolbarconf.ini";
  ObjectEditorProcessState().DefaultToolbarPath = u"/nonexistent/toolbar-editor-default.ini";
  Open(true);
  EXPECT_EQ(ItemNames(BottomLeft()), (std::vector<std::string>{"spacer", "status"}));
  EXPECT_EQ(editor->TopToolbar->GetItemCount(), 41);
}

}  // namespace
}  // namespace slm
