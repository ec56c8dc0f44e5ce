// Trees over a flat TFrameList: a TTreeItem node is bound to one list item, knows its parent and
// children and shows or hides its descendants' items when it is expanded or collapsed. The owner
// sets the list order (AssignListIndices lays a subtree out depth first). TFrameTreeIcon is the
// expand/collapse arrow a node puts into its item's caption; it widens with the node's depth so
// the arrow stays inside it at every level. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/lists/kvFrameList.h"

namespace slm {

class TFrameImage;
class TImage;

// Expand states.
constexpr uint8_t kTreeLeaf = 0;
constexpr uint8_t kTreeExpanded = 1;
constexpr uint8_t kTreeCollapsed = 2;

// The arrow glyph of an expander (the caller's reference). Nil, or a hook answering nil, shows no
// arrow; it is the common icons' expand arrow.
using TExpandArrowImageHook = TImage* (*)(bool expanded, bool hot, double scale);
extern TExpandArrowImageHook ExpandArrowImageHook;

class TFrameTreeIcon : public TFrameControl {
 public:
  TFrameTreeIcon(TDrawFrame* frame, int32_t level, uint8_t state, const std::string& id);
  void Dispose() override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  // 2 anywhere inside: the whole control is the expander.
  int32_t PtInControl(int32_t x, int32_t y) override;
  // The base width plus one indent step per level, so the indented arrow fits.
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  void SetState(uint8_t state);
  // Fetches the arrow for the state and hot flag and places it.
  void RefreshArrow();
  // The image's rectangle in the control (empty without an arrow).
  TRect ArrowRect() const;

  int32_t Level = 0;
  // Unscaled pixels a level is indented by.
  int32_t Indent = 8;
  uint8_t State = kTreeLeaf;
  TImage* Arrow = nullptr;
  TFrameImage* ImageControl = nullptr;
  uint8_t Hot = 0;

 protected:
  ~TFrameTreeIcon() override = default;

 private:
  void PlaceImage();
  int32_t IndentStep();
};

class TTreeItem : public TEventHandler {
 public:
  // With a parent the node adds itself at the end of the parent's children, which then own it.
  TTreeItem(TTreeItem* parent, const std::string& name);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The control the expander lives in: the bound item's caption.
  virtual TFrameControl* CaptionControl();
  virtual void UpdateIcon();
  virtual void SetText(const std::u16string& text);
  // Unscaled pixels a level of the tree is indented by.
  virtual int32_t LevelIndent() const { return 8; }

  // Answers the child's index; a leaf parent becomes collapsed.
  int32_t AddChild(TTreeItem* child);
  void DeleteChild(int32_t index);
  void ClearChildren();
  int32_t ChildCount() const;
  TTreeItem* GetChild(int32_t index) const;
  int32_t Level() const;
  TTreeItem* FindChild(const std::string& name) const;
  template <class T>
  T* FindTag() const {
    int32_t index = 0;
    return Tags && Tags->FindClass<T>(index) ? static_cast<T*>(Tags->GetItem(index)) : nullptr;
  }
  // Exchanges the node with the sibling at the index.
  void SetChildIndex(int32_t index);
  // Gives the node's item the index and its descendants' items the following ones, depth first;
  // answers how many items were placed.
  static int32_t AssignListIndices(TTreeItem* node, int32_t first);
  void SetListItem(TFrameListItem* item);
  void SetExpandState(uint8_t state);
  // Expanded and collapsed swap; a leaf stays a leaf.
  void Toggle();
  // The node and every node below it expanded.
  void ExpandAll();
  // A key on the node's item: Right expands a collapsed node and goes from an expanded one to its
  // first child; Left collapses an expanded node and goes from any other to its parent; + and -
  // (keypad or typed) expand and collapse, * expands everything below. True when it was taken.
  bool KeyPressed(const TKeyboardData* key);
  void UpdateVisibility();
  // The expander in the bound item's caption (nil when none).
  TFrameTreeIcon* Expander();

  TTreeItem* Parent = nullptr;
  TList* Children = nullptr;
  std::string Name;
  TFrameListItem* ListItem = nullptr;
  std::string Id;
  uint8_t ExpandState = kTreeLeaf;
  TList* Tags = nullptr;
  int32_t LastItemHeight = 0;
  std::u16string Text;
  std::function<void(TTreeItem* node)> OnExpandChanged;
  std::function<void(TTreeItem* node, TMouseData* mouse)> OnContextClick;

 protected:
  ~TTreeItem() override = default;

 private:
  void Unbind();
  bool AncestorsExpanded() const;
  // Makes the node's item the focused item of this node's list; false when it has none there.
  bool FocusNode(TTreeItem* node);
};

}  // namespace slm
