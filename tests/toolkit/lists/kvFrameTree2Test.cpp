/*
 * Checks tree nodes that are laid over a flat list: a node is bound to a list item, shows its text
 * there and places an expander in it. Expanding, collapsing and reordering change which items are
 * visible and where they stand, and many tests read that back as one string of shown captions.
 * Keys reach the nodes through the list, while mouse input goes to the item or its expander. Nodes
 * and items have separate lifetimes: freeing a node leaves its item in the list, and freeing an
 * item makes the node forget it, so the tests free the top node themselves.
 */
#include "toolkit/lists/kvFrameTree2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/ListTestSupport.h"

namespace slm {
namespace {

using test::Mouse;
using test::TStandaloneTree;

class TreeItems : public test::TreesTest {
 protected:
  TFrameList* MakeList(TStandaloneTree& tree) {
    TFrameList* list = CreateFrameList(tree.Root->Frame(), "tree");
    list->SetSize(300, 400);
    return list;
  }
  // A node under the parent, bound to a new item at the end of the list.
  static TTreeItem* Node(TFrameList* list, TTreeItem* parent, const std::string& name) {
    auto* node = New<TTreeItem>(parent, name);
    // Widens character by character, which is enough for the plain ASCII names used here. The item
    // is added with an empty caption because binding gives it the node's text.
    node->SetText(std::u16string(name.begin(), name.end()));
    node->SetListItem(list->AddItem(u""));
    return node;
  }
  // r with children a (children a1 (child a1x) and a2) and b, all collapsed.
  static TTreeItem* SampleTree(TFrameList* list, TTreeItem** a = nullptr, TTreeItem** a1 = nullptr) {
    // Made depth first, so the list indices match the tree order: r 0, a 1, a1 2, a1x 3, a2 4, b
    // 5. The caller frees the returned root.
    TTreeItem* root = Node(list, nullptr, "r");
    TTreeItem* nodeA = Node(list, root, "a");
    TTreeItem* nodeA1 = Node(list, nodeA, "a1");
    Node(list, nodeA1, "a1x");
    Node(list, nodeA, "a2");
    Node(list, root, "b");
    if (a) *a = nodeA;
    if (a1) *a1 = nodeA1;
    return root;
  }
  // The captions of the shown items in list order, space separated.
  static std::string Shown(TFrameList* list) {
    std::string s;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TFrameListItem* item = list->GetItem(i);
      if (!item->IsVisible()) continue;
      EXPECT_TRUE(item->IsSelectable()) << "shown items are selectable";
      const std::u16string& t = item->Caption()->Text;
      s += (s.empty() ? "" : " ") + std::string(t.begin(), t.end());
    }
    return s;
  }
};

TEST_F(TreeItems, ExpandingAndCollapsingShowOnlyDescendantsOfExpandedAncestors) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* a = nullptr;
  TTreeItem* a1 = nullptr;
  TTreeItem* root = SampleTree(list, &a, &a1);
  EXPECT_EQ(root->ExpandState, kTreeCollapsed) << "the first child makes a leaf collapsible";
  EXPECT_EQ(Shown(list), "r") << "new children start hidden";
  struct Case {
    const char* Name;
    TTreeItem* Node;
    uint8_t State;
    const char* Want;
  };
  // The steps build on each other: a row starts from the state that the row before it left.
  // Collapsing the root hides everything below it but keeps the states there, so expanding it
  // again shows a1x at once.
  const Case cases[] = {
      {"expand the root", root, kTreeExpanded, "r a b"},
      {"expand a", a, kTreeExpanded, "r a a1 a2 b"},
      {"expand a1", a1, kTreeExpanded, "r a a1 a1x a2 b"},
      {"collapse the root hides the grandchildren too", root, kTreeCollapsed, "r"},
      {"expanding again keeps the expanded subtree", root, kTreeExpanded, "r a a1 a1x a2 b"},
      {"collapse a", a, kTreeCollapsed, "r a b"},
      {"expanding a1 under a collapsed a shows nothing", a1, kTreeCollapsed, "r a b"},
      {"expand a", a, kTreeExpanded, "r a a1 a2 b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Node->SetExpandState(c.State);
    EXPECT_EQ(Shown(list), c.Want);
  }
  // Hidden items take no room.
  TRect b;
  // Item 5 is b. Above it r, a, a1 and a2 are shown and a1x is hidden, so its top is at 4 rows,
  // not 5.
  list->GetItem(5)->GetBoundsRect(b);
  EXPECT_EQ(b.Top, 4 * list->GetItem(0)->Height());
  root->Free();
}

TEST_F(TreeItems, TogglingSwapsStatesAndLeavesLeavesAlone) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = Node(list, nullptr, "r");
  std::vector<uint8_t> seen;
  root->OnExpandChanged = [&](TTreeItem* n) { seen.push_back(n->ExpandState); };
  root->Toggle();
  EXPECT_EQ(root->ExpandState, kTreeLeaf);
  EXPECT_TRUE(seen.empty());
  Node(list, root, "c");
  root->Toggle();
  root->Toggle();
  // The first entry comes from adding the child, which turned the leaf into a collapsed node; the
  // two toggles add the others.
  EXPECT_EQ(seen, (std::vector<uint8_t>{kTreeCollapsed, kTreeExpanded, kTreeCollapsed}));
  EXPECT_EQ(root->Expander()->ArrowRect().Right - root->Expander()->ArrowRect().Left, 6) << "collapsed arrow b x a";
  root->Free();
}

// The keys of a tree on its focused node: Right expands or goes to the first child, Left
// collapses or goes to the parent, + and - (keypad or typed) expand and collapse, * expands the
// whole subtree.
TEST_F(TreeItems, KeysExpandCollapseAndWalkTheTree) {
  namespace p = platform;
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = SampleTree(list);
  list->SetFocusedChild(root->ListItem);
  list->SetFocus();
  auto focused = [&] {
    const std::u16string& t = list->GetItem(list->FocusedIndex())->Caption()->Text;
    return std::string(t.begin(), t.end());
  };
  struct Step {
    const char* Name;
    uint8_t Kind;
    uint16_t Key;
    uint8_t Modifiers;
    const char* Focused;
    const char* Shown;
  };
  const uint8_t down = kKeyRecordDown, typed = kKeyRecordChar;
  // One run on one tree: a row starts where the last one ended. a1 is collapsed by Left on the way
  // back, so expanding a again shows a1 without a1x, and it takes a star to bring a1x back.
  const Step steps[] = {
      {"Right expands a collapsed node", down, p::VK_RIGHT, 0, "r", "r a b"},
      {"Right goes into an expanded node", down, p::VK_RIGHT, 0, "a", "r a b"},
      {"Right expands a", down, p::VK_RIGHT, 0, "a", "r a a1 a2 b"},
      {"Right into a", down, p::VK_RIGHT, 0, "a1", "r a a1 a2 b"},
      {"Right expands a1", down, p::VK_RIGHT, 0, "a1", "r a a1 a1x a2 b"},
      {"Right into a1", down, p::VK_RIGHT, 0, "a1x", "r a a1 a1x a2 b"},
      {"Right on a leaf does nothing", down, p::VK_RIGHT, 0, "a1x", "r a a1 a1x a2 b"},
      {"Left on a leaf goes to the parent", down, p::VK_LEFT, 0, "a1", "r a a1 a1x a2 b"},
      {"Left collapses an expanded node", down, p::VK_LEFT, 0, "a1", "r a a1 a2 b"},
      {"Left on a collapsed node goes to the parent", down, p::VK_LEFT, 0, "a", "r a a1 a2 b"},
      {"typed minus collapses", typed, u'-', 0, "a", "r a b"},
      {"typed plus expands", typed, u'+', 2, "a", "r a a1 a2 b"},
      {"typed plus on an expanded node changes nothing", typed, u'+', 2, "a", "r a a1 a2 b"},
      {"keypad minus collapses", down, p::VK_SUBTRACT, 0, "a", "r a b"},
      {"keypad plus expands", down, p::VK_ADD, 0, "a", "r a a1 a2 b"},
      {"Ctrl+Left is no tree key", down, p::VK_LEFT, 8, "a", "r a a1 a2 b"},
      {"Left collapses a", down, p::VK_LEFT, 0, "a", "r a b"},
      {"Left goes to the root", down, p::VK_LEFT, 0, "r", "r a b"},
      {"Left on the top node collapses it", down, p::VK_LEFT, 0, "r", "r"},
      {"Left on a collapsed top node stays", down, p::VK_LEFT, 0, "r", "r"},
      {"keypad star expands everything below", down, p::VK_MULTIPLY, 0, "r", "r a a1 a1x a2 b"},
      {"keypad minus", down, p::VK_SUBTRACT, 0, "r", "r"},
      {"typed star", typed, u'*', 2, "r", "r a a1 a1x a2 b"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    // Every step expects the key to be reported as handled, also where nothing changes, such as
    // Right on a leaf.
    EXPECT_TRUE(test::SendKey(tree.Root, s.Kind, s.Key, s.Modifiers));
    EXPECT_EQ(focused(), s.Focused);
    EXPECT_EQ(Shown(list), s.Shown);
  }
  root->Free();
}

TEST_F(TreeItems, ThePressOnTheExpanderTogglesOnceAndADoubleClickOnTheTextToggles) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = Node(list, nullptr, "r");
  Node(list, root, "c");
  TFrameTreeIcon* icon = root->Expander();
  ASSERT_NE(icon, nullptr);
  TPoint p;
  icon->ClientToScreen(icon->Width() / 2, icon->Height() / 2, p);
  // A double click arrives as press, release, double click, release.
  Mouse(tree, kMouseDown, p.X, p.Y, kButtonLeft);
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonLeft);
  Mouse(tree, kMouseDouble, p.X, p.Y, kButtonLeft);
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonLeft);
  // The press expands, and the double-click message that follows must not toggle again, or the
  // node would be collapsed at this point.
  EXPECT_EQ(root->ExpandState, kTreeExpanded);
  EXPECT_EQ(icon->Hot, 1) << "the pointer is over it";
  TPoint text;
  root->ListItem->ClientToScreen(root->ListItem->Width() - 10, root->ListItem->Height() / 2, text);
  Mouse(tree, kMouseDown, text.X, text.Y, kButtonLeft);
  EXPECT_EQ(root->ExpandState, kTreeExpanded) << "a press on the text selects only";
  EXPECT_EQ(list->FocusedIndex(), 0);
  Mouse(tree, kMouseUp, text.X, text.Y, kButtonLeft);
  Mouse(tree, kMouseDouble, text.X, text.Y, kButtonLeft);
  Mouse(tree, kMouseUp, text.X, text.Y, kButtonLeft);
  EXPECT_EQ(root->ExpandState, kTreeCollapsed);
  EXPECT_EQ(icon->Hot, 0) << "left";
  root->Free();
}

TEST_F(TreeItems, RightClickSelectsTheNodeAndAsksForItsMenu) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = Node(list, nullptr, "r");
  TTreeItem* child = Node(list, root, "c");
  root->SetExpandState(kTreeExpanded);
  // Switched off to show that the right press selects by itself. The flag is checked afterwards,
  // since it has to keep the value set here.
  list->SelectionFollowsFocus = false;
  TTreeItem* asked = nullptr;
  child->OnContextClick = [&](TTreeItem* n, TMouseData*) { asked = n; };
  TPoint p;
  child->ListItem->ClientToScreen(child->ListItem->Width() - 10, 5, p);
  Mouse(tree, kMouseDown, p.X, p.Y, kButtonRight);
  EXPECT_EQ(list->FocusedIndex(), 1);
  EXPECT_TRUE(child->ListItem->Selected) << "selected although the selection does not follow the focus";
  EXPECT_FALSE(list->SelectionFollowsFocus);
  // The press just selects; the menu is asked for on release, when the node already has the focus.
  EXPECT_EQ(asked, nullptr);
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonRight);
  EXPECT_EQ(asked, child);
  root->Free();
}

TEST_F(TreeItems, TheExpanderWidensWithTheIndentSoTheArrowStaysInside) {
  struct Case {
    double Scale;
    int32_t Level;
  };
  const Case cases[] = {{1, 0}, {1, 1}, {1, 4}, {1.5, 0}, {1.5, 3}, {2, 2}, {2, 6}, {1.25, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.Scale << ", level " << c.Level);
    // Set before the controls are made, so that their sizes are computed with it.
    Styles()->ScaleX = c.Scale;
    TStandaloneTree tree(600, 420);
    TFrameList* list = MakeList(tree);
    TTreeItem* top = Node(list, nullptr, "n0");
    TTreeItem* node = top;
    // Builds a chain with one node per level; at level 0 the loop does not run and the top node
    // itself is tested.
    for (int32_t l = 1; l <= c.Level; ++l) node = Node(list, node, "n" + std::to_string(l));
    Node(list, node, "leaf");  // gives the deepest node an arrow
    TFrameTreeIcon* icon = node->Expander();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Level, c.Level);
    const int32_t step = static_cast<int32_t>(8 * c.Scale);
    // Each level adds one step to the base width, and scaled values are cut to whole pixels. At
    // scale 1.25 and level 5 the step is 10, the width 20 + 50 = 70 and the arrow starts at 50 + 5
    // = 55.
    EXPECT_EQ(icon->Width(), static_cast<int32_t>(16 * c.Scale) + c.Level * step);
    const TRect arrow = icon->ArrowRect();
    EXPECT_EQ(arrow.Left, c.Level * step + static_cast<int32_t>(4 * c.Scale));
    EXPECT_LT(arrow.Left, arrow.Right);
    EXPECT_LE(arrow.Right, icon->Width()) << "the arrow ends inside its control";
    EXPECT_GE(arrow.Top, 0);
    EXPECT_LE(arrow.Bottom, icon->Height());
    // Expanded, the arrow is wider; it still fits.
    node->SetExpandState(kTreeExpanded);
    EXPECT_LE(icon->ArrowRect().Right, icon->Width());
    // The caption's text starts after the whole expander.
    EXPECT_GE(node->ListItem->Caption()->TextRect().Left, icon->Width());
    top->Free();
  }
}

TEST_F(TreeItems, AnItemHeightChangeLaysTheExpanderOutAgain) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = Node(list, nullptr, "r");
  Node(list, root, "c");
  TFrameTreeIcon* icon = root->Expander();
  const int32_t before = icon->Height();
  EXPECT_EQ(root->LastItemHeight, root->ListItem->Height());
  TFontParams font = root->ListItem->Caption()->Font;
  font.Size *= 3;
  root->ListItem->Caption()->SetFontOverride(font, 2);  // the size only
  EXPECT_GT(root->ListItem->Height(), before);
  // The remembered height has to match the item again after the change, and the expander takes the
  // caption's new height.
  EXPECT_EQ(root->LastItemHeight, root->ListItem->Height());
  EXPECT_EQ(icon->Height(), root->ListItem->Caption()->Height());
  const TRect arrow = icon->ArrowRect();
  // The division rounds down: a height of 45 and an arrow of 10 give (45 - 10) / 2 = 17.
  EXPECT_EQ(arrow.Top, (icon->Height() - (arrow.Bottom - arrow.Top)) / 2) << "centred again";
  root->Free();
}

// Counts its disposals.
class TCountedTag : public TRefObject {
 public:
  // The counter belongs to the caller and must outlive the tag, which writes to it on disposal.
  explicit TCountedTag(int32_t* count) : mCount(count) {}
  // The counter lives outside the object, so it can still be read once the base class has finished
  // the disposal.
  void Dispose() override {
    ++*mCount;
    TRefObject::Dispose();
  }

 protected:
  // Protected, so that code outside the class cannot delete a tag directly or put one on the
  // stack.
  ~TCountedTag() override = default;

 private:
  int32_t* mCount;
};

TEST_F(TreeItems, NodesKeepOrderTagsAndListIndices) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  // Items made in an order unlike the tree's; the layout puts them depth first.
  TTreeItem* root = New<TTreeItem>(nullptr, "r");
  TTreeItem* a = New<TTreeItem>(root, "a");
  TTreeItem* b = New<TTreeItem>(root, "b");
  TTreeItem* a1 = New<TTreeItem>(a, "a1");
  TTreeItem* loose = New<TTreeItem>(root, "unbound");
  // Bound in the order b, a1, r, a, so the list starts out unlike the tree and AssignListIndices
  // has real work to do.
  for (TTreeItem* n : {b, a1, root, a}) {
    n->SetText(std::u16string(n->Name.begin(), n->Name.end()));
    n->SetListItem(list->AddItem(u""));
  }
  TTreeItem* u1 = New<TTreeItem>(loose, "u1");
  // An unbound node has no items to update: its children follow when they are bound.
  loose->SetExpandState(kTreeExpanded);
  u1->SetText(u"u1");
  u1->SetListItem(list->AddItem(u""));
  root->SetExpandState(kTreeExpanded);
  a->SetExpandState(kTreeExpanded);
  // The result is the next free index: five bound nodes starting at 0. The unbound node uses up no
  // index, yet its child u1 is placed.
  EXPECT_EQ(TTreeItem::AssignListIndices(root, 0), 5) << "the unbound node places none";
  EXPECT_EQ(Shown(list), "r a a1 b u1");
  EXPECT_EQ(root->FindChild("b"), b);
  EXPECT_EQ(root->FindChild("B"), nullptr) << "names compare exactly";
  EXPECT_EQ(a1->Level(), 2);
  // Changes the order among the siblings; AssignListIndices then carries it over to the list.
  b->SetChildIndex(0);
  EXPECT_EQ(root->GetChild(0), b);
  EXPECT_EQ(root->GetChild(1), a);
  TTreeItem::AssignListIndices(root, 0);
  EXPECT_EQ(Shown(list), "r b a a1 u1");
  EXPECT_NE(a->Id, b->Id);
  // 32 hex digits, 4 hyphens and 2 braces make 38.
  EXPECT_EQ(a->Id.size(), 38u) << "braced GUID text";
  int32_t freed = 0;
  a->Tags->Add(New<TCountedTag>(&freed));
  EXPECT_NE(a->FindTag<TCountedTag>(), nullptr);
  EXPECT_EQ(b->FindTag<TCountedTag>(), nullptr);
  // Child 1 is a since the move. Its tag is disposed of with it, a1 goes too, and b and the
  // unbound node remain.
  root->DeleteChild(1);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(root->ChildCount(), 2);
  // The items stay in the list; their nodes are gone.
  EXPECT_EQ(list->Count(), 5);
  root->Free();
}

TEST_F(TreeItems, RebindingMovesTheExpander) {
  TStandaloneTree tree(320, 420);
  TFrameList* list = MakeList(tree);
  TTreeItem* root = Node(list, nullptr, "r");
  Node(list, root, "c");
  TFrameListItem* first = root->ListItem;
  TFrameListItem* other = list->AddItem(u"");
  root->SetListItem(other);
  // The expander is a control named after the node's Id, which is how it is looked up in either
  // item.
  EXPECT_EQ(FindControlByName(first, root->Id), nullptr) << "the old item's expander is freed";
  EXPECT_NE(FindControlByName(other, root->Id), nullptr);
  EXPECT_EQ(other->Caption()->Text, u"r");
  other->Free();
  EXPECT_EQ(root->ListItem, nullptr) << "a freed item is forgotten";
  // With no item bound, the new text has to be accepted without a caption to write it to.
  root->SetText(u"renamed");
  root->Free();
}

}  // namespace
}  // namespace slm
