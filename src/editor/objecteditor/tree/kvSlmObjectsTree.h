// The objects tree of the objects editor: the slide's objects as an indented list, top-most object
// first, with a kind icon per object, expandable parents and a multiple selection.
//
// The selection and the expanded state live in the objects' "TreeNode" bits (working state and
// the committed one), the focused object in the slide root's "$activeobj", so both survive a
// reload and undo. Only expanded branches have items; objects inside collapsed parents keep their
// selection in their bits. A Text object shows no children, a Button not its first one (its
// caption). The tree has no drag and drop and no renaming. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

class TImage;
class TSlideView3D;
class TSlmEditorSrc;
class TSlmObjectProps;
class TSlmObjectTree;

// The icon file of an object kind ("ADDFRAME.bmp" ...); empty for kinds without one (Splitter).
std::u16string ObjectKindIconFile(uint8_t kind);
// The picture of an icon file (a new reference) or nil; the editor's compiled-in pictures unless
// replaced. Nil shows no icons.
using TObjectTreeIconHook = TImage* (*)(const std::u16string& fileName);
extern TObjectTreeIconHook ObjectTreeIconHook;

// The first child a tree shows of an object: a Text none (its child count), a Button from the
// second, every other kind from the first.
int32_t ShownChildStart(const TSlmObjectProps* object);

class TSlmObjectTreeItem : public TFrameListItem {
 public:
  TSlmObjectTreeItem(TSlmObjectTree* tree, TFrameList* list, int32_t index);
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  void KeyEvent(TKeyboardData* key) override;
  // 2 inside the expander of an object with shown children.
  int32_t PtInControl(int32_t x, int32_t y) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  // Writes the object's selected bit (working and committed) when it differs.
  void SetSelected(bool value) override;
  // Not while the mouse is over the expander, so clicks there neither select nor focus.
  bool IsSelectable() override;
  // The theme's margins plus the indent on the left (not for a Splitter).
  void GetMargins(TMargins& margins) override;

  // The object is required (an assertion otherwise).
  void Bind(TSlmObjectProps* object, int32_t depth);
  void Unbind();
  void Expand();
  void Collapse();
  // The object shows children and has some.
  bool HasShownChildren() const;
  // The object at the same place in the committed root (looked up once per binding), or nil.
  TSlmObjectProps* Committed();

  TSlmObjectTree* Tree;
  TSlmObjectProps* Object = nullptr;
  int32_t Depth = 0;
  int32_t Indent = 0;
  bool Expanded = false;
  bool Hot = false;
  TRect ExpanderRect{};

 protected:
  ~TSlmObjectTreeItem() override = default;

 private:
  void LayoutExpander();
  void SetIcon(TImage* image);
  void SetHot(bool hot);
  TSlmObjectProps* mCommitted = nullptr;
  bool mCommittedKnown = false;
  bool mRightPressed = false;
  TFrameControl* mIcon = nullptr;
};

// The list of the tree: selection rules over the objects' bits.
class TTreeList : public TFrameList {
 public:
  TTreeList(TSlmObjectTree* tree, TDrawFrame* frame, TListTheme* theme);
  void FocusedChildChanged() override;
  void KeyEvent(TKeyboardData* key) override;
  // Counts the selection stamp, then relayout and code 1 to the listeners.
  void Change(void* param) override;
  void SelectAll() override;
  void DeselectAll() override;
  // The list's change without counting the stamp.
  void ChangeKeepingStamp();

  TSlmObjectTree* Tree;

 protected:
  ~TTreeList() override = default;

 private:
  void Notify(void* param);
};

class TSlmObjectTree : public TFrameListBox {
 public:
  explicit TSlmObjectTree(TDrawFrame* frame);
  // Drops the links, frees the icons and arrows.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Presses on empty space below the items.
  void MouseEvent(TMouseData* mouse) override;
  TFrameList* CreateList(TDrawFrame* frame, TListTheme* theme) override;

  // Fills the tree from a slide's root state (nil empties it): focus from "$activeobj", or on a
  // slide never shown in the editor (no "$trackpos") the top-most object focused and selected.
  void SetRoot(TSlmObjectProps* root);
  TSlmObjectProps* GetCurrentObject();
  // Every selected object under the root (also inside collapsed parents, only shown children),
  // depth first, parents before children, children from the last to the first. The count.
  int32_t GetSelectedObjects(std::vector<TSlmObjectProps*>& list);
  // Expands the object's ancestors and focuses its item, the selection unchanged.
  void FocusObjectById(const std::u16string& id);
  // The object alone selected and focused; an empty or unknown id selects and focuses nothing and
  // answers false.
  bool SelectOnlyById(const std::u16string& id);
  // False when the object is not under this root. Inside a collapsed parent only its bits change.
  bool SetObjectSelected(TSlmObjectProps* object, bool flag);
  // Each item selected exactly when its object's id is listed; the first selected one focused.
  int32_t SelectObjectsByIds(const std::vector<std::u16string>& ids);

  TTreeList* Tree() const { return static_cast<TTreeList*>(List); }
  TSlmObjectTreeItem* ItemOf(TSlmObjectProps* object) const;
  TSlmObjectTreeItem* FocusedTreeItem() const;
  // Fills the shown children of an object from the last to the first at the list index, depth
  // first into expanded ones; items there are reused when asked. The number of items.
  int32_t Fill(TSlmObjectProps* object, int32_t index, int32_t childStart, bool reuse, int32_t depth);
  // Focuses the item without touching the selection (nil: no item focused).
  void FocusKeepingSelection(TFrameListItem* item);
  // The object at the same place in the committed root, or nil.
  TSlmObjectProps* CommittedOf(TSlmObjectProps* object) const;
  // The object's selected bit in the working and the committed state.
  void WriteSelected(TSlmObjectProps* object, bool on);
  // The icon of an object (not held), or nil.
  TImage* IconOf(TSlmObjectProps* object);
  // Every object of both roots deselected; true when any changed.
  bool DeselectObjects();
  // "$activeobj" of both roots.
  void WriteActiveObject(const std::u16string& id);
  // Moves the selected objects by one view pixel and commits.
  void NudgeSelected(int32_t dx, int32_t dy);
  void ContextMenu(TMouseData* mouse);

  // Called after each change of the list (selection, focus, items), outside the update lock.
  std::function<void(TSlmObjectTree* tree)> OnChange;
  // Called on a right release after a right press on an item or on empty space.
  std::function<void(TSlmObjectTree* tree, TMouseData* mouse)> OnContextMenu;
  TSlmEditorSrc* Source = nullptr;  // not held
  TSlideView3D* View = nullptr;     // not held
  TSlmObjectProps* Root = nullptr;  // not held
  TSlmObjectProps* CommittedRoot = nullptr;
  uint64_t SelectionStamp = 0;
  // The object whose item lost the focus to a collapse, focused again when it shows again.
  std::u16string RememberedFocusId;
  // Set while SetRoot binds the items.
  bool Filling = false;

 protected:
  ~TSlmObjectTree() override = default;

 private:
  TImage* mIcons[12] = {};
  bool mIconsLoaded = false;
  bool mRightPressed = false;
};

// A new tree on the parent with its list theme, the window colour and a multiple selection.
TSlmObjectTree* CreateObjectTree(TFrameControl* parent);

}  // namespace slm
