// TFrameList: the toolkit's item list. It stacks TFrameListItem controls at its own width in list
// order, keeps their indices, moves the keyboard focus among them and derives the selection
// (single, multiple, range) from focus changes, keys and clicks. TDivItem is a divider that is
// never selectable. The look comes from the styles' TListTheme. Trees and list boxes build on it.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/lists/kvFrameListTheme.h"

namespace slm {

class TFrameListItem;

// Modifier bits of mouse and keyboard records the lists read.
constexpr uint8_t kModifierShift = 2;
constexpr uint8_t kModifierCtrl = 8;

// Selection modes while a key or click is handled.
constexpr int32_t kSelectNormal = 0;
constexpr int32_t kSelectRange = 1;
constexpr int32_t kSelectFocusOnly = 2;
constexpr int32_t kSelectRangeLikeAnchor = 3;

class TFrameList : public TFrameControl {
 public:
  // The theme must be given (assertion); the list holds a reference to it.
  TFrameList(TDrawFrame* frame, TListTheme* theme);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  // The list itself is never hit: its items take the mouse.
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  // Answers the list's own place in the tab order: on while the tab stop is set and no item has
  // the focus (the focused item stands in for it).
  bool GetTabStop() override { return mTabStop; }
  // Sets TabStopFlag and passes it to the focused item.
  void SetTabStop(bool value) override;
  void FocusedChildChanging() override;
  void FocusedChildChanged() override;
  void FocusChanged() override;
  void KeyEvent(TKeyboardData* key) override;
  void Change(void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  virtual void SelectAll();
  virtual void DeselectAll();

  void Clear();
  void BeginUpdate();
  void EndUpdate();
  int32_t Count() const;
  TFrameListItem* GetItem(int32_t index) const;
  // Nil for an index outside 0..Count.
  TFrameListItem* InsertItem(int32_t index, const std::u16string& caption);
  TFrameListItem* AddItem(const std::u16string& caption) { return InsertItem(Count(), caption); }
  TFrameListItem* InsertDivider(int32_t index, int32_t style);
  // The item must be a child of this list (assertion).
  void MoveItem(TFrameListItem* item, int32_t index);
  void RemoveItem(TFrameListItem* item);
  // Frees every selected item; answers how many.
  int32_t DeleteSelected();
  TFrameListItem* FocusedItem() const;
  int32_t FocusedIndex() const;
  // The next (previous) selectable enabled item after (before) the item; from the start (end)
  // for nil.
  TFrameListItem* FindNextItem(TFrameListItem* item) const;
  TFrameListItem* FindPrevItem(TFrameListItem* item) const;
  // The theme's margins scaled by the styles' horizontal factor.
  void GetItemMargins(TMargins& margins);
  void SetColor(TArgbColor colour);
  // Bits kItemFocused and kItemSelected; 0 outside the list.
  uint8_t GetItemState(int32_t index) const;
  void LayoutItems();
  // The frame a new item at the index is built on: below the item now there, else on top.
  TDrawFrame* CreateItemFrame(int32_t index);
  // Drops every cached item size.
  void InvalidateItemSizes() { ++LayoutGeneration; }
  // Focused (or shown as focused) for painting.
  bool PaintsActive() const { return mFocused || ShowActive; }

  TListTheme* Theme = nullptr;
  bool TabStopFlag = true;
  TArgbColor Color = 0;
  TList* Items = nullptr;
  int32_t UpdateLock = 0;
  bool ChangePending = false;
  bool LayoutPending = false;
  int32_t ContentHeight = 0;
  int32_t LayoutGeneration = 0;
  TFrameListItem* Anchor = nullptr;
  int32_t SelectMode = kSelectNormal;
  bool ShowActive = false;
  bool NoThemePaint = false;
  bool HotTrack = false;
  bool WrapNavigation = false;
  bool MultiSelect = false;
  bool SelectionFollowsFocus = true;

 protected:
  ~TFrameList() override = default;

 private:
  friend class TFrameListItem;
  void InsertAt(TFrameListItem* item, int32_t index);
  void Renumber(int32_t from, int32_t to);
  void ApplySelection();
  void FocusItem(TFrameListItem* item);
  void RefreshItemLooks();
};

class TFrameListItem : public TFrameControl {
 public:
  // Built on the list's item frame for the index and inserted there (not for a negative index).
  // The list must be given (assertion).
  TFrameListItem(TFrameList* list, int32_t index);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void KeyEvent(TKeyboardData* key) override;
  void GetFont(TFontParams& font) override;
  void Change(void* param) override;
  void ChildAdded(TFrameControl* child) override;
  void ChildRemoved(TFrameControl* child) override;
  void AfterResize() override;
  void EnabledChanged() override;
  void VisibleChanged() override;
  void ActiveChanged(bool active) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // The union of the children's bounds other than captions; empty without any.
  virtual TRect GetContentBounds();
  virtual void SetSelectable(bool value);
  virtual void SetSelected(bool value);
  virtual bool IsSelectable() { return Selectable; }
  virtual void GetMargins(TMargins& margins);

  // Negative removes the item from its list; else the index is clamped.
  void SetIndex(int32_t index);
  // Made on first use.
  TFrameCaption* Caption();
  // Refreshes the children's fonts and repaints.
  void RefreshLook();

  TFrameList* List = nullptr;
  int32_t Index = -1;
  bool Selected = false;
  bool Selectable = true;
  bool PressedOnSelected = false;

 protected:
  ~TFrameListItem() override = default;
  void MarkSizesStale();

 private:
  friend class TFrameList;
  void ClickSelect(TMouseData* mouse);
  bool SizesCurrent(int32_t stamp) const { return List && stamp == List->LayoutGeneration; }
  TFrameCaption* mCaption = nullptr;
  int32_t mPrefWidth = 0;
  int32_t mWidthStamp = -1;
  struct THeightCache {
    int32_t Width = 0;
    int32_t Height = 0;
  };
  THeightCache mHeights[2];
  int32_t mHeightCount = 0;
  int32_t mHeightStamp = -1;
};

// A blank spacer (Style >= 0, that many pixels high) or an etched line (Style < 0).
class TDivItem : public TFrameListItem {
 public:
  TDivItem(TFrameList* list, int32_t index, int32_t style);
  void Paint(TDrawSurface* surface) override;
  int32_t GetPreferredHeight(int32_t width) override;
  void SetSelectable(bool) override {}
  void SetSelected(bool) override {}
  bool IsSelectable() override { return false; }

  int32_t Style = 0;

 protected:
  ~TDivItem() override = default;
};

// A list with the frame's list theme.
TFrameList* CreateFrameList(TDrawFrame* parent, const std::string& name);

}  // namespace slm
