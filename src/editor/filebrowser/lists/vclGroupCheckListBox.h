// TGroupCheckListkBox: a framed, scrolling list of group headers, check-box items, removable items
// (with a small delete button) and plain items. Items of one group share a tag; the user reorders
// them by dragging within their group. Space toggles the focused item's check, Delete removes a
// focused removable item when the owner allows it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

class TFrameCheckBox;
class TFrameImage;
class TFramePanel;
class TGroupCheckListkBox;
class TImage;

// Item kinds.
constexpr uint8_t kCheckListGroup = 0;
constexpr uint8_t kCheckListCheck = 1;
constexpr uint8_t kCheckListRemovable = 2;
constexpr uint8_t kCheckListPlain = 3;

// Delete-button pictures.
constexpr int32_t kDeletePictureNormal = 0;
constexpr int32_t kDeletePictureHot = 1;
constexpr int32_t kDeletePicturePressed = 2;

// The three delete-button pictures as the program holds them (the caller's reference); nil when
// the data cannot be decoded.
TImage* LoadDeletePicture(int32_t index);

class TCheckListItem : public TFrameListItem {
 public:
  TCheckListItem(TGroupCheckListkBox* owner, TFrameList* list, int32_t index, uint8_t kind);
  // Releases the delete pictures.
  void Dispose() override;
  // The delete button's mouse, and the caption's changes (the separator follows).
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // The list's margins plus the extra ones.
  void GetMargins(TMargins& margins) override;

  // Always true for removable items; else the check box's state (false without one).
  bool IsChecked() const;
  void SetChecked(bool checked);
  uint8_t Kind() const { return mKind; }
  // Blue caption, room above and a light line after the caption.
  void StyleAsGroupHeader();
  // The line after the caption, made on first use.
  void SetSeparatorColor(TArgbColor colour);
  void PlaceSeparator();

  TGroupCheckListkBox* Owner() const { return mOwner; }
  TFrameCheckBox* CheckBox() const { return mCheckBox; }
  TFrameImage* PictureControl() const { return mPicture; }
  TFramePanel* Separator() const { return mSeparator; }
  // Bitmaps of the check box's size (kind 2 only).
  TImage* DeletePicture(int32_t index) const { return mPictures[index]; }
  int32_t ShownPicture() const { return mShown; }

  int32_t Tag = 0;
  // Design pixels.
  int32_t ExtraTopMargin = 0;
  int32_t ExtraBottomMargin = 0;

 protected:
  ~TCheckListItem() override = default;

 private:
  friend class TGroupCheckListkBox;
  void Build();
  void DeleteButtonMouse(TMouseData* mouse);
  void ShowPicture(int32_t index);

  TGroupCheckListkBox* mOwner;
  uint8_t mKind;
  TFrameCheckBox* mCheckBox = nullptr;
  TImage* mPictures[3] = {};
  int32_t mShown = kDeletePictureNormal;
  TFrameImage* mPicture = nullptr;
  TFramePanel* mSeparator = nullptr;
};

// The list box's frame; it handles the list's events for its box.
class TGroupFrame : public TListBoxFrame {
 public:
  TGroupFrame(TDrawFrame* frame, TListTheme* theme, TGroupCheckListkBox* owner);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // A space toggles the focused item's check.
  void UnhandledKey(TKeyboardData* key) override;

  TGroupCheckListkBox* Owner;

 protected:
  ~TGroupFrame() override = default;
};

class TGroupCheckListkBox : public TFrameControl {
 public:
  // Anchored: the box keeps its parent's size.
  TGroupCheckListkBox(TDrawFrame* frame, bool anchored);
  void AfterResize() override;

  TCheckListItem* AddGroup(const std::u16string& text);
  // A ticked item is ticked without a change report.
  TCheckListItem* AddCheckItem(const std::u16string& text, bool checked);
  TCheckListItem* AddRemovableItem(const std::u16string& text);
  // Nil for an index outside 0..Count; an unknown kind is an assertion failure.
  TCheckListItem* InsertItem(int32_t index, uint8_t kind, const std::u16string& text);
  void Clear();
  int32_t Count() const;
  int32_t FocusedIndex() const;
  // Nil outside the list or for items of another class.
  TCheckListItem* GetItem(int32_t index) const;
  // -1 without an item.
  int32_t GetItemTag(int32_t index) const;

  // The drag reordering's question: may the dragged item land at the index (groups keep theirs).
  bool CanDropAt(TFrameListItem* item, int32_t index) const;
  // Fills the ghost that follows the pointer with a picture of the item.
  void MakeDragImage(TFrameListItem* item, TFrameControl* ghost);
  // Asks OnDelete and frees the item when allowed; true when it went.
  bool AskDelete(TCheckListItem* item);

  int32_t ScaledIndent() { return Scale(Indent); }
  TGroupFrame* GroupFrame() const { return mGroupFrame; }
  TFrameListBox* ListBox() const { return mListBox; }
  TFrameList* List() const { return mListBox->List; }

  // Design pixels.
  int32_t Indent = 12;
  std::function<void(TGroupCheckListkBox*)> OnFocus;
  std::function<void(TGroupCheckListkBox*)> OnChange;
  std::function<void(TGroupCheckListkBox*, TCheckListItem*, bool&)> OnDelete;

 protected:
  ~TGroupCheckListkBox() override = default;

 private:
  friend class TGroupFrame;
  friend class TCheckListItem;
  TGroupFrame* mGroupFrame = nullptr;
  TFrameListBox* mListBox = nullptr;
  // Changes made by the program itself are not reported.
  int32_t mQuiet = 0;
};

}  // namespace slm
