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
class TFrameEdit;
class TFrameListBox;
class TFrameMediaTracker;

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
// separated by "|" and the button starts on the first; the value is the decimal index of the
// shown item (empty for none). A written index outside the items empties the caption; a text
// that is no integer keeps it.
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

// A slider over Min..Max (0..100 at first; setup "min: 0; max: 100; dec: 0"). The value is the
// number the slider stands at with Dec decimals, or empty while it never carried one.
class TOptionsPropTrackBar : public TOptionsProp {
 public:
  explicit TOptionsPropTrackBar(TDrawFrame* frame);
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  void Setup(const std::u16string& text) override;
  bool ApplyTextParam(int32_t id, const std::string& value) override;
  bool HasValue() override { return true; }

  TFrameMediaTracker* Slider() const;

  double Min = 0.0;
  double Max = 100.0;
  int32_t Decimals = 0;
  bool HasNumber = false;

 protected:
  ~TOptionsPropTrackBar() override = default;
};

// A number typed in an edit (setup "min; max; dec; def"). With Decimals below 0 the text is free
// and only its decimal separator is exchanged for "."; else it is clamped to Min..Max (when
// Min < Max), rounded to Decimals, shown with the program's separator and stored with ".".
class TOptionsPropFloatEdit : public TOptionsProp {
 public:
  explicit TOptionsPropFloatEdit(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  void Setup(const std::u16string& text) override;
  bool ApplyTextParam(int32_t id, const std::string& value) override;
  bool HasValue() override { return true; }

  // The text as a number within the range; Default when it is none.
  double Clamp(const std::u16string& text) const;

  TFrameEdit* Edit = nullptr;
  bool HasNumber = false;
  double Min = 0.0;
  double Max = 0.0;
  double Default = 0.0;
  int32_t Decimals = -1;

 protected:
  ~TOptionsPropFloatEdit() override = default;
};

// A list of the setup's "|"-separated rows; the value is the index of the selected row (empty
// for none).
class TOptionsPropListBox : public TOptionsProp {
 public:
  explicit TOptionsPropListBox(TDrawFrame* frame);
  // Tall enough for every row: the box itself has no height of its own.
  int32_t GetPreferredHeight(int32_t width) override;
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  void GetCaption(std::u16string& text) override { text = mSetup; }
  void Setup(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TFrameListBox* ListBox = nullptr;
  std::vector<std::u16string> Items;

 protected:
  ~TOptionsPropListBox() override = default;

 private:
  std::u16string mSetup;
};

// A radio button, unchecked at first, captioned by the setup text; "1" checked, "0" not.
TOptionsProp* AllocRadioButtonProp(TDrawFrame* frame);
// A check box, unchecked at first, captioned by the setup text; "1" checked, "0" not.
TOptionsProp* AllocCheckBoxProp(TDrawFrame* frame);
// A boxed edit; the value is its text as it stands.
TOptionsProp* AllocEditProp(TDrawFrame* frame);
TOptionsProp* AllocComboProp(TDrawFrame* frame);
// A bare text editor; the value is its text as it stands.
TOptionsProp* AllocEditTextProp(TDrawFrame* frame);
// A push button captioned by the setup text; the value is the caption, written without comparing.
TOptionsProp* AllocButtonProp(TDrawFrame* frame);
// A toggle speed button captioned by the setup text; "1" down, "0" up.
TOptionsProp* AllocSpeedButtonProp(TDrawFrame* frame);
TOptionsProp* AllocTrackBarProp(TDrawFrame* frame);
TOptionsProp* AllocFloatEditProp(TDrawFrame* frame);
TOptionsProp* AllocListBoxProp(TDrawFrame* frame);
// A colour button (setup "Color_INT", "Color_HEX" or "Color_RGB", then optionally ",usealpha");
// the value is the colour's text. The colour dialog lives above the toolkit: the editor's
// controls install this creator at start-up; nil until then.
extern TOptionsPropCreator AllocColorProp;
// Multi-line text, word-wrapped (the value is the text as it stands), and a memo whose value is
// its text in escaped one-line form. The memo lives above the toolkit: the editor's controls
// install these creators at start-up; nil until then.
extern TOptionsPropCreator AllocMultilineProp;
extern TOptionsPropCreator AllocMemoProp;

}  // namespace slm
