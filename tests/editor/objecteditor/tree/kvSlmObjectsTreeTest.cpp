/*
 * Loads small slides from ini text into an objects tree off screen and compares the result as
 * short strings. TreeBlock writes the text, Load parses it and hands the objects to the tree, and
 * Rows and Selected turn the tree's state back into text. Rows reads the list and so sees shown
 * rows only, while Selected asks the tree and also finds objects inside collapsed groups. The text
 * runs from the bottom object to the top one, so the rows come out in reverse. Mouse and key input
 * goes in through the root, and several tests also check what the tree writes back into the ini
 * nodes.
 */
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "platform/window/WindowMessages.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

using test::Mouse;
using test::SendKey;
using test::TStandaloneTree;
namespace p = platform;

// An object block with the GUID "g-" + name; "*" before the name selects it, "+" collapses it.
std::string TreeBlock(std::string name, const std::string& cls, const std::string& body = "") {
  // Bit 1 stands for expanded and bit 2 for selected, starting from expanded alone. So "*A" writes
  // TreeNode=3 and "+A" writes TreeNode=0, while a plain name leaves the key out, since 1 is the
  // default.
  int32_t flags = 1;
  for (; !name.empty() && (name[0] == '*' || name[0] == '+'); name = name.substr(1)) flags ^= name[0] == '*' ? 2 : 1;
  return "object " + name + ":" + cls + "\nGUID=g-" + name + "\n" + (flags != 1 ? "TreeNode=" + std::to_string(flags) + "\n" : "") +
         body + "end\n";
}

// A tree of 250 x 400 on a root of 300 x 450, over a slide loaded from the objects text.
class ObjectTree : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    screen = std::make_unique<TStandaloneTree>(300, 450);
    tree = CreateObjectTree(screen->Root);
    tree->SetBounds(TRect{0, 0, 250, 400});
  }
  void TearDown() override {
    // The tree points at the objects and the objects at their ini nodes, so they are released in
    // that order, users first.
    screen.reset();
    root.Reset();
    ini.Reset();
    ControlsTest::TearDown();
  }
  // rootKeys go into the slide's root block ("$trackpos=0" marks a slide shown before).
  void Load(const std::string& objects, const std::string& rootKeys = "$trackpos=0\n") {
    // The objects' text is nested in the root container's block, which the last "end" closes.
    ini = TRef<TIniFile>::Adopt(test::LoadIniText("[Slide1]\nobject Container:Root\n" + rootKeys + objects + "end\n"));
    root = MakeRef<TSlmObjectProps>();
    root->Load(ini->FindSection(u"Slide1")->FindObject(u"Container"), TSlmTiming{10000, 0, 0});
    // Setting the root builds the rows and settles the focus, so the root keys have to be in the
    // text by then.
    tree->SetRoot(root.Get());
  }
  // The rows as "name" with "*" for selected, ">" for focused, indented by depth with ".".
  std::string Rows() {
    std::string rows;
    for (int32_t i = 0; i < tree->List->Count(); ++i) {
      auto* item = static_cast<TSlmObjectTreeItem*>(tree->List->GetItem(i));
      if (!rows.empty()) rows += ",";
      // The marks come in the order depth, focus, selection: a focused and selected child of a top
      // object reads ".>*F1".
      rows += std::string(static_cast<size_t>(item->Depth), '.');
      if (item == tree->List->FocusedItem()) rows += ">";
      if (item->Selected) rows += "*";
      rows += item->Object->Name.ToStdString();
    }
    return rows;
  }
  // Names the selected objects in the tree's own order, including those that have no row at the
  // moment.
  std::string Selected() {
    std::vector<TSlmObjectProps*> list;
    tree->GetSelectedObjects(list);
    std::string names;
    for (TSlmObjectProps* s : list) names += (names.empty() ? "" : ",") + s->Name.ToStdString();
    return names;
  }
  // Reads the focused object's GUID from the slide's root node, where the tree keeps it for the
  // next opening. Empty means no focus.
  std::string Active() { return Narrow(root->Node->ReadString(u"$activeobj", u"")); }
  // Cuts each character to one byte, which is enough for the plain ASCII names and GUIDs used
  // here.
  static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
  // Gives null for an object without a row, such as one in a collapsed group, so callers pass
  // names that are shown.
  TSlmObjectTreeItem* Item(const std::string& name) {
    for (int32_t i = 0; i < tree->List->Count(); ++i) {
      auto* item = static_cast<TSlmObjectTreeItem*>(tree->List->GetItem(i));
      if (item->Object->Name.ToStdString() == name) return item;
    }
    return nullptr;
  }
  // The x counts from the item's left edge and the y is its middle. The tests pass 120 to hit a
  // row away from its expander.
  TPoint At(TFrameListItem* item, int32_t x) {
    TPoint point;
    item->ClientToScreen(x, item->Height() / 2, point);
    return point;
  }
  void Click(TPoint point, int32_t button = kButtonLeft) {
    Mouse(*screen, kMouseMove, point.X, point.Y);
    Mouse(*screen, kMouseDown, point.X, point.Y, button);
    Mouse(*screen, kMouseUp, point.X, point.Y, button);
  }
  TPoint ExpanderOf(TSlmObjectTreeItem* item) { return At(item, (item->ExpanderRect.Left + item->ExpanderRect.Right) / 2); }

  std::unique_ptr<TStandaloneTree> screen;
  TSlmObjectTree* tree = nullptr;
  TRef<TIniFile> ini;
  TRef<TSlmObjectProps> root;
};

// G is collapsed around the selected G1, so there is a selection that no row shows. T and Btn
// carry children that get no row even though their parents are not collapsed.
const std::string kGroups = TreeBlock("Back", "Image") + TreeBlock("+G", "Frame", TreeBlock("*G1", "Box") + TreeBlock("G2", "Box")) +
                            TreeBlock("T", "Text", TreeBlock("Hidden", "Box")) +
                            TreeBlock("Btn", "Button", TreeBlock("Cap", "Text") + TreeBlock("B1", "Box") + TreeBlock("B2", "Box")) + TreeBlock("Top", "Box");

TEST_F(ObjectTree, ShowsTheTopMostFirstAndOnlyShownChildren) {
  Load(kGroups);
  // Text children never show; a button's caption neither; a collapsed group hides its children.
  EXPECT_EQ(Rows(), "Top,Btn,.B2,.B1,T,G,Back");
  EXPECT_FALSE(Item("T")->HasShownChildren());
  // T has no expander, so a point where one would be has to give the same hit result as a point
  // further along the row.
  EXPECT_EQ(Item("T")->PtInControl(Item("T")->ExpanderRect.Left + 1, 5), Item("T")->PtInControl(40, 5));
  EXPECT_TRUE(Item("Btn")->HasShownChildren());
  // A parent with shown children has an expander of some width, which the click tests rely on.
  EXPECT_FALSE(Item("Btn")->ExpanderRect.Right <= Item("Btn")->ExpanderRect.Left);
  // Each level of depth moves a row in by 12 units, scaled as the item scales its sizes.
  EXPECT_EQ(Item("B1")->Indent - Item("Btn")->Indent, Item("Btn")->Scale(12));
  // Hidden selections count: parents before children, the last child first.
  EXPECT_EQ(Selected(), "G1");
}

TEST_F(ObjectTree, AFirstOpeningFocusesTheTopMostAndAReopeningRestoresTheFocus) {
  // Without the "$trackpos" key the slide counts as never opened. The selection of B in the text
  // is then given up for the top-most object, C.
  Load(TreeBlock("A", "Box") + TreeBlock("*B", "Box") + TreeBlock("C", "Box"), "");
  EXPECT_EQ(Rows(), ">*C,B,A");
  EXPECT_EQ(Active(), "g-C");
  EXPECT_EQ(tree->GetCurrentObject()->Name.ToStdString(), "C");

  // F is stored as collapsed while the focus is on its child F1. The focus wins: F opens, and the
  // stored selection of C and F1 stays as it was.
  Load(TreeBlock("A", "Box") + TreeBlock("+F", "Frame", TreeBlock("*F1", "Box")) + TreeBlock("*C", "Box"), "$trackpos=0\n$activeobj=g-F1\n");
  EXPECT_EQ(Rows(), "*C,F,.>*F1,A") << "the focused object's parents open";
  EXPECT_EQ(Selected(), "C,F1");
}

TEST_F(ObjectTree, CollapsingAParentOfTheFocusClearsItAndExpandingRefocuses) {
  Load(TreeBlock("F", "Frame", TreeBlock("F1", "Box") + TreeBlock("F2", "Box")) + TreeBlock("A", "Box"));
  ASSERT_TRUE(tree->SelectOnlyById(u"g-F1"));
  EXPECT_EQ(Rows(), "A,F,.F2,.>*F1");
  EXPECT_EQ(Active(), "g-F1");
  Click(ExpanderOf(Item("F")));
  EXPECT_EQ(Rows(), "A,F") << "the expander neither selects nor focuses";
  EXPECT_EQ(tree->GetCurrentObject(), nullptr);
  // F1 loses its row and the focus but stays selected, so collapsing a group does not change what
  // an edit would apply to.
  EXPECT_EQ(Selected(), "F1");
  // F is neither expanded nor selected now, so its stored flags are 0.
  EXPECT_EQ(ReadInteger(Item("F")->Object->Node->FindKey(u"TreeNode"), 1), 0);
  Click(ExpanderOf(Item("F")));
  EXPECT_EQ(Rows(), "A,F,.F2,.>*F1");
  // Expanded and not selected is 1 again, and for that value the key is removed instead of
  // written.
  EXPECT_EQ(Item("F")->Object->Node->FindKey(u"TreeNode"), nullptr) << "expanded is the default";
}

TEST_F(ObjectTree, ClicksSelectAndEmptySpaceDeselectsEverything) {
  Load(TreeBlock("A", "Box") + TreeBlock("B", "Box") + TreeBlock("C", "Box"));
  Click(At(Item("B"), 120));
  EXPECT_EQ(Rows(), "C,>*B,A");
  // The stamp grows when the selection changes, so code that remembers an older value can tell
  // that it is out of date.
  const uint64_t stamp = tree->SelectionStamp;
  // The press is sent without its release to show that the selection already changes on the button
  // going down.
  Mouse(*screen, kMouseDown, At(Item("A"), 120).X, At(Item("A"), 120).Y, kButtonLeft);
  EXPECT_EQ(Rows(), "C,B,>*A");
  EXPECT_GT(tree->SelectionStamp, stamp);
  Mouse(*screen, kMouseUp, At(Item("A"), 120).X, At(Item("A"), 120).Y, kButtonLeft);
  // 380 is below the three rows but still inside the tree, which is 400 high.
  Click(TPoint{120, 380});
  EXPECT_EQ(Rows(), "C,B,A");
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(Active(), "");
}

TEST_F(ObjectTree, RightClicksFocusAndAskForTheMenu) {
  Load(TreeBlock("A", "Box") + TreeBlock("*B", "Box") + TreeBlock("*C", "Box"), "$trackpos=0\n$activeobj=g-C\n");
  int32_t menus = 0;
  tree->OnContextMenu = [&](TSlmObjectTree*, TMouseData*) { ++menus; };
  // B is already selected, so a right click on it must keep C selected too; otherwise a menu could
  // never apply to several objects.
  Click(At(Item("B"), 120), kButtonRight);
  EXPECT_EQ(Rows(), "*C,>*B,A") << "a selected item takes the focus alone";
  EXPECT_EQ(menus, 1);
  // A was not selected, so the right click selects it alone, as a left click would.
  Click(At(Item("A"), 120), kButtonRight);
  EXPECT_EQ(Rows(), "C,B,>*A");
  Click(TPoint{120, 380}, kButtonRight);
  EXPECT_EQ(Rows(), "C,B,A");
  // The click on empty space asks for a menu as well, after clearing the selection.
  EXPECT_EQ(menus, 3);
}

TEST_F(ObjectTree, SelectAllTakesHiddenChildrenToo) {
  Load(kGroups);
  // Keys sent to the root go to the focused control, so the list needs the focus first.
  tree->List->SetFocus();
  EXPECT_TRUE(SendKey(screen->Root, kKeyRecordDown, u'A', kModifierCtrl));
  // G1 and G2 are taken although G is collapsed. Hidden and Cap are not, because a text's children
  // and a button's caption are not part of the tree.
  EXPECT_EQ(Selected(), "Top,Btn,B2,B1,T,G,G2,G1,Back");
  EXPECT_EQ(Rows(), "*Top,*Btn,.*B2,.*B1,*T,*G,*Back");
  tree->List->DeselectAll();
  EXPECT_EQ(Selected(), "");
  // G1 was loaded with flags 3. Taking the selection off leaves 1, so its key goes away although
  // it has no row.
  EXPECT_EQ(root->Node->FindObject(u"G")->FindObject(u"G1")->FindKey(u"TreeNode"), nullptr) << "the default again";
}

TEST_F(ObjectTree, ArrowKeysWalkTheTree) {
  Load(TreeBlock("F", "Frame", TreeBlock("F1", "Box") + TreeBlock("F2", "Box")) + TreeBlock("A", "Box"));
  ASSERT_TRUE(tree->SelectOnlyById(u"g-F1"));
  tree->List->SetFocus();
  SendKey(screen->Root, kKeyRecordDown, p::VK_LEFT);
  EXPECT_EQ(Rows(), "A,>*F,.F2,.F1") << "left goes to the parent";
  SendKey(screen->Root, kKeyRecordDown, p::VK_LEFT);
  EXPECT_EQ(Rows(), "A,>*F") << "left collapses";
  SendKey(screen->Root, kKeyRecordDown, p::VK_RIGHT);
  EXPECT_EQ(Rows(), "A,>*F,.F2,.F1") << "right expands";
  SendKey(screen->Root, kKeyRecordDown, p::VK_RIGHT);
  EXPECT_EQ(Rows(), "A,F,.>*F2,.F1") << "right goes to the first child";
  // The first Up moves from F2 to F and selects it alone. The second, with Shift, moves on to A
  // and keeps F, so both end up selected.
  SendKey(screen->Root, kKeyRecordDown, p::VK_UP);
  SendKey(screen->Root, kKeyRecordDown, p::VK_UP, kModifierShift);
  EXPECT_EQ(Rows(), ">*A,*F,.F2,.F1");
  SendKey(screen->Root, kKeyRecordDown, p::VK_LEFT);
  EXPECT_EQ(Rows(), ">*A,*F,.F2,.F1") << "a top object has no parent to go to";
}

TEST_F(ObjectTree, SelectionByIdsAndObjects) {
  Load(TreeBlock("+F", "Frame", TreeBlock("F1", "Box")) + TreeBlock("A", "Box") + TreeBlock("B", "Box"));
  // F is collapsed, so F1 has no row to select and is not counted: three ids give 2.
  EXPECT_EQ(tree->SelectObjectsByIds({u"g-A", u"g-B", u"g-F1"}), 2);
  EXPECT_EQ(Rows(), ">*B,*A,F");
  // Selecting by object, unlike by id, reaches F1 inside the collapsed group.
  EXPECT_TRUE(tree->SetObjectSelected(root->Children.Get(0)->Children.Get(0), true));
  EXPECT_EQ(Selected(), "B,A,F1");
  // The root stands for the slide itself and is not an entry of the tree, so it is refused.
  EXPECT_FALSE(tree->SetObjectSelected(root.Get(), true));
  // An unknown id still clears the old selection and the focus before the call reports false.
  EXPECT_FALSE(tree->SelectOnlyById(u"g-nothing"));
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(tree->GetCurrentObject(), nullptr);
  EXPECT_TRUE(tree->SelectOnlyById(u"g-B"));
  // Selecting the same object again succeeds and leaves it selected; the call does not toggle.
  EXPECT_TRUE(tree->SelectOnlyById(u"g-B"));
  EXPECT_EQ(Rows(), ">*B,A,F");
  tree->SetRoot(nullptr);
  EXPECT_EQ(tree->List->Count(), 0);
}

TEST_F(ObjectTree, KindsShowTheirIconsAndAClearSolidBoxShowsTheFrame) {
  // The hook's lambda captures nothing, so it reaches the local map through this static pointer.
  static std::map<std::u16string, TImage*>* icons = nullptr;
  std::map<std::u16string, TImage*> made;
  icons = &made;
  const TObjectTreeIconHook saved = ObjectTreeIconHook;
  ObjectTreeIconHook = [](const std::u16string& file) -> TImage* {
    // One image is made per file name, so the checks below can compare pointers. The map keeps the
    // first reference and each caller gets one more.
    TImage*& image = (*icons)[file];
    if (image == nullptr) image = SysImageFromBitmap(New<TDirectBitmap>(16, 16, FormatA8R8G8B8), true, file);
    image->AddRef();
    return image;
  };
  // The hook is in place before the load, so that rows built from here on get these images. Solid
  // is filled with alpha 0, which makes it invisible and gives it the frame's icon; Seen has no
  // alpha key and keeps the box's.
  Load(TreeBlock("F", "Frame") + TreeBlock("Solid", "Box", "FillMode=Solid\nAlpha1=0\n") + TreeBlock("Seen", "Box", "FillMode=Solid\n") +
       TreeBlock("S", "Splitter") + TreeBlock("V", "Viewport"));
  EXPECT_EQ(tree->IconOf(Item("Solid")->Object), made[u"ADDFRAME.bmp"]);
  EXPECT_EQ(tree->IconOf(Item("Seen")->Object), made[u"ADDBOX.bmp"]);
  EXPECT_EQ(tree->IconOf(Item("V")->Object), made[u"ADDMASKCONT.bmp"]);
  // A splitter has no icon and shows a fixed caption instead of its name S.
  EXPECT_EQ(tree->IconOf(Item("S")->Object), nullptr);
  EXPECT_EQ(Narrow(Item("S")->Caption()->Text), "effect background objects");
  ObjectTreeIconHook = saved;
  // The tree goes while the images still exist; after that the map gives back its own reference to
  // each.
  screen.reset();
  for (auto& [file, image] : made) image->Free();
}

}  // namespace
}  // namespace slm
