// Concrete cell kinds of option lists, one creator per kind (what TOptionsLine::AddProp takes).
// Each kind fixes its value control and the text form of its value in an option store. Main
// thread only.
#pragma once
#include <string>
#include <vector>

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

class TComboHelper;
class TFrameButton;

// Reads the control's value text into current; with write applies the new text (where it differs).
using TOptionsValueFunc = void (*)(TFrameControl* control, const std::u16string& newText, bool write,
                                   std::u16string& current);

// A cell whose value goes through a value function; without one (or without a control) it has
// no value and reads empty.
class TOptionsPropProxy : public TOptionsProp {
 public:
  TOptionsPropProxy(TDrawFrame* frame, TOptionsValueFunc valueFunc) : TOptionsProp(frame), ValueFunc(valueFunc) {}
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  bool HasValue() override { return ValueFunc != nullptr; }

  TOptionsValueFunc ValueFunc;

 protected:
  ~TOptionsPropProxy() override = default;
};

// A choice shown on a push button with a drop-down arrow: the setup text lists the items
// separated by "|"; the value is the decimal index of the shown item (-1 for none).
class TComboProp : public TOptionsProp {
 public:
  explicit TComboProp(TDrawFrame* frame);
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  void GetCaption(std::u16string& text) override { text = mSetup; }
  void Setup(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TFrameButton* Button() const { return mButton; }
  TComboHelper* Combo() const { return mCombo; }
  const std::vector<std::u16string>& Items() const { return mItems; }

 protected:
  ~TComboProp() override = default;

 private:
  TFrameButton* mButton = nullptr;
  TComboHelper* mCombo = nullptr;
  std::vector<std::u16string> mItems;
  std::u16string mSetup;
};

// A radio button, unchecked at first, captioned by the setup text; "1" checked, "0" not.
TOptionsProp* AllocRadioButtonProp(TDrawFrame* frame);
// A check box, unchecked at first, captioned by the setup text; "1" checked, "0" not.
TOptionsProp* AllocCheckBoxProp(TDrawFrame* frame);
// A boxed edit; the value is its text as it stands.
TOptionsProp* AllocEditProp(TDrawFrame* frame);
TOptionsProp* AllocComboProp(TDrawFrame* frame);

}  // namespace slm
