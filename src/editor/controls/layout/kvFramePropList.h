// TFramePropList, a scrolling two-column list of labelled values: each TFramePropItem row has a
// head (caption, check box or radio button) on the left and an optional value control on the
// right. Radio rows with the same group number exclude each other; a label may be a link that
// writes a preset text into the value control. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/scrolling/kvFrameScrollBox.h"

namespace slm {

class TFrameCaption;
class TFrameCheckBox;
class TFrameRadioButton;
class TFramePropItem;

// Head kinds of a row; any other kind is a plain caption.
constexpr int32_t kPropHeadCaption = 0;
constexpr int32_t kPropHeadRadio = 1;
constexpr int32_t kPropHeadCheck = 2;

class TFramePropList : public TFrameScrollBox {
 public:
  explicit TFramePropList(TDrawFrame* frame);
  void Dispose() override;
  void AfterResize() override;

  int32_t Count() const { return static_cast<int32_t>(mRows.size()); }
  // Nil outside 0..Count-1.
  TFramePropItem* GetItem(int32_t index) const;
  // Appends the row (one of this list moves to the end) and answers its index; nil asserts.
  int32_t AddItem(TFramePropItem* row);
  // A row of this list moves to index (0..Count-1), another one is taken over (0..Count); false
  // and no change for an index outside. Nil asserts.
  bool InsertItem(int32_t index, TFramePropItem* row);
  // The row, now in no list; nil outside 0..Count-1.
  TFramePropItem* RemoveItem(int32_t index);
  void Clear();
  // Lays the rows out from the top and sizes the scrolled content to them.
  void Relayout();
  // The width the rows may take: the visible width less the side margins (not below 0).
  int32_t AvailableWidth() const;
  int32_t LabelWidth() const;

  std::function<void(TFramePropList* list, TFramePropItem* row)> OnChange;
  int32_t LeftMargin = 0;
  int32_t TopMargin = 0;
  int32_t RightMargin = 0;
  int32_t BottomMargin = 0;
  float LabelFraction = 0.6f;
  int32_t HeadGap = 8;
  int32_t RowGap = 8;

 protected:
  ~TFramePropList() override = default;

 private:
  friend class TFramePropItem;
  void Renumber(int32_t from, int32_t to);
  // Takes the row out of the rows without renumbering checks; the row keeps no list.
  void Detach(TFramePropItem* row);

  std::vector<TFramePropItem*> mRows;
  int32_t mLayingOut = 0;
};

class TFramePropItem : public TFrameControl {
 public:
  TFramePropItem(TDrawFrame* frame, int32_t kind);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A radio head set to true clears the other radio rows of its group; a caption head ignores it.
  virtual void SetChecked(bool checked);
  virtual bool IsChecked();
  // Through OnSetValue, else into a panel's caption or an edit's text; false for other controls.
  virtual bool SetValueText(const std::u16string& text, bool notify);
  // Through OnGetValue, else a panel's caption, an edit's text or the default.
  virtual void GetValueText(const std::u16string& defaultText, std::u16string& text);
  // The first call makes the label a link whose click writes the text into the value control.
  virtual void SetLink(const std::u16string& text);
  // Sizes the row and places head and value for the list's width.
  virtual void LayoutItem();

  // Follows the new value control's changes (nil for none).
  void SetValueControl(TFrameControl* control);
  TFrameControl* ValueControl() const { return mValue; }
  TFrameCaption* Label() const { return mLabel; }
  TFrameControl* Head() const { return mHead; }
  int32_t Kind() const { return mKind; }
  TFramePropList* List() const { return mList; }
  int32_t Index() const { return mIndex; }
  const std::u16string& Link() const { return mLink; }

  int32_t RadioGroup = 0;
  // Check-box and radio changes are reported to the list's OnChange too.
  bool NotifyChecks = false;
  std::function<void(TFramePropItem* row, const std::u16string& defaultText, std::u16string& text)> OnGetValue;
  std::function<void(TFramePropItem* row, const std::u16string& text, bool notify)> OnSetValue;

 protected:
  ~TFramePropItem() override = default;

 private:
  friend class TFramePropList;
  void ClearGroup();
  void Report();

  TFramePropList* mList = nullptr;
  int32_t mIndex = -1;
  int32_t mKind = kPropHeadCaption;
  TFrameCaption* mLabel = nullptr;
  TFrameControl* mHead = nullptr;
  TFrameCheckBox* mCheck = nullptr;
  TFrameRadioButton* mRadio = nullptr;
  TFrameControl* mValue = nullptr;
  std::u16string mLink;
  bool mLinked = false;
  int32_t mReporting = 0;
};

// A new list on a new top child frame of the frame, named name.
TFramePropList* CreateFramePropList(TDrawFrame* frame, const std::string& name);

}  // namespace slm
