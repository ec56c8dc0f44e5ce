// The objects tree of the editor in a real X11 window, driven by xdotool: a click on a row selects
// that object in the view, Ctrl+A selects every object, a click below the rows none. The shot of
// the editor with its tree goes to the build tree (objecteditor/object_tree.png) for a look.
#include <gtest/gtest.h>

#include <string>

#include "editor/filebrowser/lists/MyListTheme.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"

namespace slm {
namespace {

namespace p = platform;

class ObjectsTreeInX11Window : public test::ObjectEditorInX11Test {
 protected:
  void ReleaseThemes() override { FinalizeMyListTheme(); }
  TSlmObjectTreeItem* Row(const char16_t* name) {
    TSlmObjectTree* tree = editor->Panes->ObjectTree;
    for (int32_t i = 0; i < tree->List->Count(); ++i) {
      auto* item = static_cast<TSlmObjectTreeItem*>(tree->List->GetItem(i));
      if (item->Object->Name.ToWide() == name) return item;
    }
    return nullptr;
  }
  bool Selected(const char16_t* name) { return view->FindObjectProps(name)->IsSelected(); }
};

TEST_F(ObjectsTreeInX11Window, ClicksAndKeysInTheTreeSelectInTheView) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession());
  // The editor's look of selected rows, as the program has it.
  InstallMyListTheme();
  TIniObject* root = NewProject({12000, 3000});
  test::AddColouredBox(root, u"Red", u"#E04030", u"-20,0");
  TIniObject* group = TIniObject::Create(root, u"Group", u"Frame");
  test::AddColouredBox(group, u"Green", u"#30C040", u"0,-10");
  TIniObject::Create(root, u"Split", u"Splitter");
  test::AddColouredBox(root, u"Blue", u"#3060E0", u"20,10");
  // A text shows no children and so no expander.
  TIniObject* caption = TIniObject::Create(root, u"Caption", u"Text");
  caption->WriteString(u"Text", u"Hello");
  test::AddColouredBox(caption, u"Inside", u"#FFFFFF", u"0,0");
  ASSERT_TRUE(OpenEditor(false));
  TSlmObjectTree* tree = editor->Panes->ObjectTree;
  ASSERT_NE(tree, nullptr);
  // A slide opened for the first time: the top-most object is focused and selected.
  ASSERT_NE(Row(u"Caption"), nullptr);
  EXPECT_EQ(Row(u"Caption")->Index, 0);
  EXPECT_TRUE(Selected(u"Caption"));
  EXPECT_EQ(Row(u"Inside"), nullptr);

  // A click on the red row selects the red box alone, in the view too.
  TSlmObjectTreeItem* red = Row(u"Red");
  ASSERT_NE(red, nullptr);
  ASSERT_TRUE(ClickAt(red, red->Width() / 2, red->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return Selected(u"Red") && !Selected(u"Caption"); })) << "the click never selected the row";
  EXPECT_EQ(editor->View->OutlinedCount(), 1);
  EXPECT_EQ(editor->GetSelectedObject(), editor->View->FindObjectProps(u"Red"));

  // Ctrl+A in the tree: every object, the group's child too.
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(u"Green") && Selected(u"Blue") && Selected(u"Group"); }))
      << "Ctrl+A never reached the tree";
  TSlmObjectProps* text = editor->View->FindObjectProps(u"Caption");
  ASSERT_EQ(text->Children.Count(), 1);
  EXPECT_FALSE(text->Children.Get(0)->IsSelected()) << "a text's children are not the tree's";
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "object_tree.png"));

  // A click below the rows selects nothing.
  ASSERT_TRUE(ClickAt(tree, tree->Width() / 2, tree->Height() - 5));
  ASSERT_TRUE(PumpUntil([&] { return !Selected(u"Red") && !Selected(u"Blue"); })) << "the click never deselected";
  EXPECT_EQ(editor->View->OutlinedCount(), 0);
}

}  // namespace
}  // namespace slm
