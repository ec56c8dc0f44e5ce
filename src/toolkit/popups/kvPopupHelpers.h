// Combo behaviour for controls that have none of their own: a TComboHelper binds an edit, a button
// or a speed button to a list of item texts, opens a TPopupMenu below it on a click or Alt+Down,
// lets the user pick by mouse, arrows, typing or the wheel, previews the highlighted item in the
// control while the keyboard moves through the list, restores the old text when the list is
// cancelled, and reports the choice. TPopupHelper is the generic part (bindings, events, keys);
// TIconAnchorHelper keeps a small drop-down arrow at a button's right end. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class IStrings;
class TFrameButton;
class TFrameEdit;
class TFrameImage;
class TFrameList;
class TFrameListItem;
class TFrameSpeedButton;
class TImage;
class TPopupMenu;
class TStringList;

using TComboGetText = std::function<void(TFrameControl* textControl, std::u16string& text)>;
// The helper always passes apply set.
using TComboSetText =
    std::function<void(TFrameControl* control, TFrameControl* textControl, const std::u16string& text, bool apply)>;
using TComboSetPressed = std::function<void(TFrameControl* control, bool pressed)>;
using TComboMayOpen = std::function<bool(TFrameControl* control)>;

struct TComboData {
  TFrameControl* Control = nullptr;
  TFrameControl* TextControl = nullptr;
  TComboGetText GetText;
  TComboSetText SetText;
  TComboSetPressed SetPressed;
  TComboMayOpen MayOpen;  // none: may open
  bool FocusText = false;
  std::u16string OpeningText;
};

std::unique_ptr<TComboData> NewComboData(TFrameControl* control, TFrameControl* textControl, TComboGetText getText,
                                         TComboSetText setText, TComboSetPressed setPressed);

// Whether popups get a soft shadow (off by default).
extern bool PopupShadowSetting;

class TPopupHelper : public TEventHandler {
 public:
  TPopupHelper() = default;
  // Leaves every bound control, drops the bindings and frees the popup.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  virtual void TextChanged(TComboData* binding) { (void)binding; }
  virtual void PopupKey(TKeyboardData* key) { (void)key; }
  virtual void Step(TFrameControl* control, int32_t delta) {
    (void)control;
    (void)delta;
  }
  virtual void UnhandledKey(TFrameControl* control, TKeyboardData* key);
  virtual void CharTyped(TFrameControl* control, TKeyboardData* key) {
    (void)control;
    (void)key;
  }
  virtual void OpenPopup(TComboData* binding) = 0;
  // Nil when the control is already bound.
  virtual TComboData* Bind(TFrameControl* control, TFrameControl* textControl, TComboGetText getText,
                           TComboSetText setText, TComboSetPressed setPressed, bool focusText);
  void Unbind(TComboData* binding);
  TComboData* FindBinding(TFrameControl* control) const;
  TComboData* FindBindingOfText(TObject* textControl) const;
  bool IsOpen() const { return Active != nullptr; }

  TFrameControl* Active = nullptr;
  std::vector<std::unique_ptr<TComboData>> Bindings;
  TPopupMenu* Popup = nullptr;
  TFrameControl* OwnerControl = nullptr;
  bool RightAlign = false;
  bool Above = false;

 protected:
  ~TPopupHelper() override = default;
};

class TComboHelper : public TPopupHelper {
 public:
  explicit TComboHelper(TFrameControl* owner);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void TextChanged(TComboData* binding) override;
  void PopupKey(TKeyboardData* key) override;
  void Step(TFrameControl* control, int32_t delta) override;
  void UnhandledKey(TFrameControl* control, TKeyboardData* key) override;
  void CharTyped(TFrameControl* control, TKeyboardData* key) override;
  void OpenPopup(TComboData* binding) override;
  virtual void ItemChosen(bool cancelled, const std::u16string& text) {
    (void)cancelled;
    (void)text;
  }
  virtual void GetItemText(int32_t index, std::u16string& text);

  // Count -1: the whole array.
  void AddItems(const std::vector<std::u16string>& texts, int32_t count = -1);
  // Made on first use.
  TPopupMenu* PopupMenu();
  TPopupMenu* FillPopupMenu(bool refill);
  // The popup's list, filled on first use.
  TFrameList* PopupList();
  // The popup's OnClose.
  void PopupClosed(TObject* sender);

  TStringList* Items = nullptr;
  bool OwnsObjects = false;
  // Where the focus goes back when the list closes; a rebuild while it is open may free it.
  TRememberedControl<TFrameControl> Refocus;
  std::u16string SearchText;
  uint32_t LastCharTime = 0;
  std::u16string ChosenText;
  bool Tracking = false;
  int32_t StartIndex = 0;
  std::function<TFrameListItem*(TFrameList* list, int32_t index, const std::u16string& text)> OnCreateItem;
  std::function<void(TComboHelper* helper, TFrameControl* textControl, bool final, const std::u16string& text)>
      OnSelect;
  std::function<void(TFrameControl* control, int32_t)> OnBeforePopup;
  bool Refill = true;

 protected:
  ~TComboHelper() override = default;

 private:
  void HandOut(TComboData* binding, const std::u16string& text, bool final);
  void FocusRow(int32_t index, bool tracking);
  bool FocusedRowBeginsWith(const std::u16string& text);
  TComboData* ActiveBinding() const { return Active ? FindBinding(Active) : nullptr; }
  TFrameImage* mCover = nullptr;
};

// Keeps an icon at the control's right end: x = width - 14, vertically centred.
class TIconAnchorHelper : public TEventHandler {
 public:
  TIconAnchorHelper(TFrameControl* control, TFrameControl* icon);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Place();

  TFrameControl* Control;
  TFrameControl* Icon;

 protected:
  ~TIconAnchorHelper() override = default;
};

TComboHelper* AttachComboToEdit(TFrameControl* owner, TFrameEdit* edit, bool addButton);
TComboHelper* AttachComboToButton(TFrameControl* owner, TFrameButton* button, bool addArrow);
TComboHelper* AttachComboToSpeedButton(TFrameControl* owner, TFrameSpeedButton* button, bool addArrow);
TComboHelper* FindComboHelper(TFrameControl* control);
// -1 when the control is not bound, cannot tell its text or the text is no item.
int32_t GetComboItemIndex(TComboHelper* helper, TFrameControl* control);
// The first index from start whose item begins with the text (by case folding); -1 when none.
int32_t FindItemByPrefix(IStrings* strings, const std::u16string& text, int32_t start);
// A 7 x 4 downward triangle on the control, kept at its right end.
TFrameImage* AddDropDownArrow(TFrameControl* control);

}  // namespace slm
