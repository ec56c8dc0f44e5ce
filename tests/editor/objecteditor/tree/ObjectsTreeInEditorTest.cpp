// The objects tree inside the editor on a real project drawn off screen: its selection reaches the
// committed state and survives a reload, Alt with an arrow nudges the selected objects as one undo
// state.
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowMessages.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

void AddTreeTestBox(TIniList* parent, const char16_t* name, const char16_t* position) {
  TIniObject* box = TIniObject::Create(parent, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  TIniObject* key = TIniObject::Create(box, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
}

class ObjectsTreeInEditor : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    AddTreeTestBox(root, u"Red", u"-20,0");
    AddTreeTestBox(root, u"Blue", u"20,10");
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, false);
    objects = editor->Panes->ObjectTree;
  }
  void TearDown() override {
    CloseTree();
    test::ControlsTest::TearDown();
  }
  TSlmObjectProps* State(const char16_t* name) { return editor->View->FindObjectProps(name); }
  float PosX(const char16_t* name) {
    float value = 0;
    TryKeyFrameFieldValue(State(name)->KeyFrames[0], kFieldPosX, value);
    return value;
  }

  TSlmUndo* undo = nullptr;
  TSlmObjectTree* objects = nullptr;
};

TEST_F(ObjectsTreeInEditor, TheSelectionReachesTheCommittedStateAndSurvivesAReload) {
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(editor->GetSelectedObject(), State(u"Blue")) << "a first opening focuses the top-most object";
  ASSERT_TRUE(objects->SelectOnlyById(State(u"Red")->GUID.ToWide()));
  EXPECT_EQ(editor->View->OutlinedCount(), 1);
  TSlmObjectProps* committed = source->GetCommittedProps();
  ASSERT_NE(committed, nullptr);
  // The undo state was taken before the objects had GUIDs: its objects are found by their places.
  ASSERT_EQ(committed->Children.Count(), 2);
  EXPECT_TRUE(committed->Children.Get(0)->IsSelected());
  EXPECT_FALSE(committed->Children.Get(1)->IsSelected());

  // A commit that reloads everything finds the focus and the selection again.
  source->Commit(0);
  EXPECT_EQ(editor->GetSelectedObject(), State(u"Red"));
  EXPECT_TRUE(State(u"Red")->IsSelected());
  EXPECT_FALSE(State(u"Blue")->IsSelected());
  EXPECT_EQ(editor->View->OutlinedCount(), 1);
}

TEST_F(ObjectsTreeInEditor, AltWithAnArrowNudgesTheSelectedObjects) {
  ASSERT_TRUE(objects->SelectOnlyById(State(u"Red")->GUID.ToWide()));
  objects->List->SetFocus();
  const int32_t state = undo->GetCurrentState();
  const float red = PosX(u"Red");
  const float blue = PosX(u"Blue");
  TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordDown, platform::VK_RIGHT, 4);  // Alt
  tree->Root->DispatchKey(key.Get());
  EXPECT_TRUE(key->Handled);
  EXPECT_GT(PosX(u"Red"), red);
  EXPECT_EQ(PosX(u"Blue"), blue);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
}

}  // namespace
}  // namespace slm
