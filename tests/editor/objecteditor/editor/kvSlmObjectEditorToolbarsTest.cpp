// The objects editor's tool bars on the tool-bar kit, off screen: the top bar holds the command
// buttons in their order with the zoom box and the close button; the bottom-left bar holds the
// items of the shipped layout document (data/toolbar-editor-default.ini over data/toolbarconf.ini)
// and the status panel; clicks run their commands through the panes' seam, bottom-left items go to
// the main window's handler only in full mode, and the buttons show the commands' states.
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
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvUTF8.h"
#include "render/drawer/DrawerTestSupport.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormTestSupport.h"

namespace slm {
namespace {

const std::string kData = std::string(SLM_SOURCE_DIR) + "/data";

// Records the commands run and answers states from a table (others enabled).
class TRecordingPanes : public TObjectEditorPanes {
 public:
  using TObjectEditorPanes::TObjectEditorPanes;
  bool RunCommand(int32_t command) override {
    Ran.push_back(command);
    return true;
  }
  int32_t GetCommandState(int32_t command) override {
    if (command == 101) return 0;
    if (command == 300) return 2;
    return 1;
  }
  std::vector<int32_t> Ran;

 protected:
  ~TRecordingPanes() override = default;
};

TRecordingPanes* gPanes = nullptr;

TObjectEditorPanes* CreateRecordingPanes(TSlmObjectEditor* editor) {
  gPanes = New<TRecordingPanes>(editor);
  return gPanes;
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
    savedHook = CreateObjectEditorPanesHook;
    CreateObjectEditorPanesHook = &CreateRecordingPanes;
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    InstallSlmUndo(project.Get());
    PrepareTree();
  }
  void Open(bool fullMode) { OpenEditor(fullMode, false); }
  void TearDown() override {
    CloseTree();
    CreateObjectEditorPanesHook = savedHook;
    ObjectEditorProcessState() = savedState;
    gPanes = nullptr;
    test::ControlsTest::TearDown();
  }
  TToolBarHelper* BottomLeft() { return editor->ToolbarStore ? editor->ToolbarStore->FindToolBar(u"bottom-left") : nullptr; }

  TObjectEditorProcessState savedState;
  TCreateObjectEditorPanesHook savedHook = nullptr;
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

TEST_F(ObjectEditorToolbars, ClicksRunTheirCommandsThroughThePanes) {
  Open(true);
  std::vector<std::u16string> mainWindowItems;
  editor->OnToolbarItem = [&](TFrameControl* control, TFormServices*, const std::u16string& item) {
    EXPECT_EQ(control, editor->ToolbarStore->FindItem(item));
    mainWindowItems.push_back(item);
  };
  for (const char16_t* name : {u"cmd:4", u"cmd:300", u"cmd:111"}) editor->TopToolbar->FindItemControl(name)->Click();
  EXPECT_EQ(gPanes->Ran, (std::vector<int32_t>{4, 300, 111}));

  BottomLeft()->FindItemControl(u"slideoptions")->Click();
  EXPECT_EQ(mainWindowItems, (std::vector<std::u16string>{u"slideoptions"}));
  EXPECT_EQ(gPanes->Ran.size(), 3u) << "a main-window item is no editor command";

  // The command states show on the buttons; the grid button shows the view's grid.
  editor->UpdateToolbarState();
  auto* copy = dynamic_cast<TFrameSpeedButton*>(editor->TopToolbar->FindItemControl(u"cmd:101"));
  auto* undoButton = dynamic_cast<TFrameSpeedButton*>(editor->TopToolbar->FindItemControl(u"cmd:300"));
  auto* paste = dynamic_cast<TFrameSpeedButton*>(editor->TopToolbar->FindItemControl(u"cmd:102"));
  ASSERT_TRUE(copy && undoButton && paste && editor->GridButton);
  EXPECT_FALSE(copy->IsEnabled());
  EXPECT_TRUE(undoButton->IsEnabled());
  EXPECT_TRUE(undoButton->Down);
  EXPECT_TRUE(paste->IsEnabled());
  EXPECT_FALSE(paste->Down);
  editor->View->SetGrid(editor->View->Grid, true);
  editor->UpdateToolbarState();
  EXPECT_TRUE(editor->GridButton->Down);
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
