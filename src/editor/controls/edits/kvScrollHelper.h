// The popup slider of numeric frame edits: TScrollHelper binds edits with a drop-down button to a
// small popup holding a horizontal slider (or, for owners that ask, a vertical scroll bar) between
// Min and Max; typing, Up and Down and the slider
// change the same value, shown with a set number of decimals and a decimal separator.
// TEditNumChecker keeps an edit's text a number. Both live in the edit's tag list. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

class TFrameMediaTracker;
class TFrameScrollBar;
class TPopupForm;

// What the popup holds.
constexpr uint8_t kScrollerTracker = 0;    // a horizontal media-tracker slider
constexpr uint8_t kScrollerScrollBar = 1;  // a vertical scroll bar

class TScrollHelper : public TPopupHelper {
 public:
  // Design pixels of the popup's layout.
  static constexpr int32_t kMargin = 5;
  static constexpr int32_t kSliderWidth = 125;
  static constexpr int32_t kScrollBarHeight = 125;

  explicit TScrollHelper(TFrameControl* owner);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void UnhandledKey(TFrameControl* control, TKeyboardData* key) override;
  // A second call while open closes the popup.
  void OpenPopup(TComboData* binding) override;
  // Also follows the text's changes.
  TComboData* Bind(TFrameControl* control, TFrameControl* textControl, TComboGetText getText, TComboSetText setText,
                   TComboSetPressed setPressed, bool focusText) override;
  // True when the text already has Decimals decimals after the separator; else rewrites it so
  // (surplus digits cut, not rounded).
  virtual bool NormalizeText(std::u16string& text);

  void SetDecimals(int32_t decimals);
  // Clamped into Min..Max.
  void SetValue(double value);
  // While the popup's slider is held by the mouse; always while a scroll bar's popup is open.
  bool IsTracking() const;
  // The value with exactly Decimals decimals and the separator.
  std::u16string FormatValue() const;
  // The bound text read with its first separator as "."; Min when unreadable; clamped.
  double ParseValue(TComboData* binding) const;

  double Value() const { return mValue; }
  int32_t Decimals() const { return mDecimals; }
  bool PopupOpen() const { return mPopupOpen; }
  TFrameControl* OpenControl() const { return mOpen; }
  TPopupForm* PopupForm() const { return mForm; }
  // The popup's media tracker; nil before the first opening and while it holds a scroll bar.
  TFrameMediaTracker* Tracker() const { return mTracker; }
  // The popup's scroller of either kind.
  TFrameControl* Scroller() const { return mScroller; }

  // Takes effect at the next opening: a scroller of the other kind is replaced then.
  uint8_t ScrollerKind = kScrollerTracker;
  bool Live = false;
  char16_t Separator;
  double Min = 0;
  double Max = 100;
  double Step = 1;
  bool StrictFormat = false;
  // Live slider changes go here instead of the edit.
  std::function<void(TScrollHelper*, TFrameControl*, int32_t, const std::u16string&)> OnChange;
  std::function<void(TFrameControl*)> OnPopup;

 protected:
  ~TScrollHelper() override = default;

 private:
  void EnsurePopup();
  void PopupClosed();
  void SyncTracker();
  void TrackerMoved();
  void TextEdited(TComboData* binding);
  void ClosePopupForm();

  double mValue = 0;
  TFrameControl* mOpen = nullptr;
  int32_t mDecimals = 0;
  bool mPopupOpen = false;
  TPopupForm* mForm = nullptr;
  TFrameMediaTracker* mTracker = nullptr;
  TFrameControl* mScroller = nullptr;
};

class TEditNumChecker : public TEventHandler {
 public:
  TEditNumChecker(TScrollHelper* helper, TFrameEdit* edit);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // "," counts as "."; the whole text must read.
  static bool IsNumber(const std::u16string& text);

  const std::u16string& LastValid() const { return mLastValid; }

 protected:
  ~TEditNumChecker() override = default;

 private:
  TScrollHelper* mHelper;
  TFrameEdit* mEdit;
  std::u16string mLastValid;
};

// The edit's binder, or a new one for the owner: the edit gets its drop-down button and a checker.
TScrollHelper* AttachEditSlider(TFrameControl* owner, TFrameEdit* edit);
TScrollHelper* FindEditSlider(TFrameControl* control);

}  // namespace slm
