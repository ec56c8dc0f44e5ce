// The behaviour of the standard controls without their look: push button (with the default and
// cancel buttons of a root kept by TButtonHandler), scroll bar, check box, radio button, speed
// button and progress bar. The themed units fill the factory hooks at start-up; until then every
// hook asserts, so a program that links no themed unit fails on its first control. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {

class TFrameButton;
class TFrameScrollBar;
class TFrameCheckBox;
class TFrameRadioButton;
class TFrameSpeedButton;
class TFrameProgressBar;

// Removes every ampersand; a doubled one leaves one.
void StripAmpersands(const std::u16string& text, std::u16string& result);
// The caption filter of buttons, check boxes and radio buttons.
extern TTextFilter ButtonTextFilter;

using TAllocFrameButtonHook = TFrameButton* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameScrollBarHook = TFrameScrollBar* (*)(TDrawFrame* frame, TControlStyles* styles, uint8_t kind);
using TAllocFrameCheckBoxHook = TFrameCheckBox* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameRadioButtonHook = TFrameRadioButton* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameSpeedButtonHook = TFrameSpeedButton* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameProgressBarHook = TFrameProgressBar* (*)(TDrawFrame* frame, TControlStyles* styles);
extern TAllocFrameButtonHook AllocFrameButton;
extern TAllocFrameScrollBarHook AllocFrameScrollBar;
extern TAllocFrameCheckBoxHook _AllocFrameCheckBox;
extern TAllocFrameRadioButtonHook _AllocFrameRadioButton;
extern TAllocFrameSpeedButtonHook _AllocFrameSpeedButton;
extern TAllocFrameProgressBarHook _AllocFrameProgressBar;

TFrameScrollBar* CreateHorzScrollBar(TDrawFrame* frame, TControlStyles* styles);
TFrameScrollBar* CreateVertScrollBar(TDrawFrame* frame, TControlStyles* styles);

// Enter clicks the focused button, else the default button; Esc the cancel button. One per root,
// in its tag list, listening to the root's unhandled keys.
class TButtonHandler : public TEventHandler {
 public:
  TButtonHandler() = default;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SetCancel(TFrameButton* button) { CancelButton = button; }
  void SetDefault(TFrameButton* button);
  void SetFocused(TFrameButton* button);
  // Clears every field that names the button.
  void Forget(TFrameButton* button);

  TFrameButton* DefaultButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  TFrameButton* FocusedButton = nullptr;

 protected:
  ~TButtonHandler() override = default;
};

// Size flags of push buttons.
constexpr uint8_t kSizeAtLeastMin = 1;
constexpr uint8_t kSizeAtMostMin = 2;
constexpr uint8_t kSizeFitCaption = 4;

// The disabled look shared by the standard controls: the inherited font, in the styles'
// button-shadow colour while disabled.
void GetControlFont(TFrameControl* control, TFontParams& font);

class TFrameButton : public TStyledControl {
 public:
  TFrameButton(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void FocusChanged() override;
  void GetFont(TFontParams& font) override { GetControlFont(this, font); }

  virtual void CaptionChanged() { Change(nullptr); }
  virtual void DefaultChanged() { Invalidate(); }
  virtual void DownChanged() { Invalidate(); }
  virtual void SetWidthFlags(uint8_t flags);
  virtual void SetHeightFlags(uint8_t flags);

  // Made on first use.
  TFrameCaption* Caption();
  void SetDefault(bool value);
  void SetCancel(bool value);
  bool IsDefault() const { return Handler && Handler->DefaultButton == this; }
  bool IsCancel() const { return Handler && Handler->CancelButton == this; }
  // The focused button, or the default button while no button has the focus.
  bool IsDefaultLook() const;
  void SetDown(bool value);

  TFrameCaption* CaptionControl = nullptr;
  TButtonHandler* Handler = nullptr;
  uint8_t WidthFlags = kSizeAtLeastMin | kSizeAtMostMin;
  uint8_t HeightFlags = kSizeAtLeastMin | kSizeAtMostMin;
  bool Down = false;

 protected:
  ~TFrameButton() override = default;
};

class TFrameScrollBar : public TStyledControl {
 public:
  TFrameScrollBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind)
      : TStyledControl(frame, styles), Kind(kind) {}
  virtual void SetPageStep(float step) {
    if (step == PageStep) return;
    PageStep = step;
    Change(nullptr);
  }
  virtual void SetLineStep(float step) {
    if (step == LineStep) return;
    LineStep = step;
    Change(nullptr);
  }
  // Both clamped to 0..1; a change fires code 1.
  virtual void SetParams(float position, float pageSize) {
    position = position < 0 ? 0 : position > 1 ? 1 : position;
    pageSize = pageSize < 0 ? 0 : pageSize > 1 ? 1 : pageSize;
    if (position == Position && pageSize == PageSize) return;
    Position = position;
    PageSize = pageSize;
    Change(nullptr);
  }
  bool IsVertical() const { return Kind == 0 || Kind == 2; }

  uint8_t Kind = 0;
  float Position = 0;
  float PageSize = 0;
  float LineStep = 0.01f;
  float PageStep = 0.1f;

 protected:
  ~TFrameScrollBar() override = default;
};

// Check states.
constexpr uint8_t kCheckUnchecked = 0;
constexpr uint8_t kCheckGrayed = 1;
constexpr uint8_t kCheckChecked = 2;

class TFrameCheckBox : public TStyledControl {
 public:
  TFrameCheckBox(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  void KeyEvent(TKeyboardData* key) override;
  void GetFont(TFontParams& font) override { GetControlFont(this, font); }
  void EnabledChanged() override;
  void FocusChanged() override;
  void AfterResize() override;

  virtual TFrameCaption* CaptionControl() = 0;
  virtual void Layout() {}
  virtual void StateChanged() { Change(nullptr); }

  void SetState(uint8_t state);
  void SetChecked(bool checked) { SetState(checked ? kCheckChecked : kCheckUnchecked); }
  bool IsChecked() const { return State == kCheckChecked; }
  void SetAutoSize(bool value);
  // Advances the state (when AutoCheck) and clicks.
  void Toggle();

  uint8_t State = kCheckUnchecked;
  bool AutoCheck = true;
  bool AllowGrayed = false;
  bool GrayedFirst = false;
  bool AutoSize = true;

 protected:
  ~TFrameCheckBox() override = default;
};

class TFrameRadioButton : public TStyledControl {
 public:
  TFrameRadioButton(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  uint8_t FocusKinds() override { return Checked ? 3 : 2; }
  void GetFont(TFontParams& font) override { GetControlFont(this, font); }
  void EnabledChanged() override;
  void FocusChanged() override;
  void AfterResize() override;

  virtual TFrameCaption* CaptionControl() = 0;
  virtual void Layout() {}
  virtual void CheckedChanged() { Change(nullptr); }

  void SetChecked(bool checked);
  void SetAutoSize(bool value);
  // Focuses the button (which checks it) and clicks.
  void Select();

  bool Checked = false;
  bool AutoSize = true;

 protected:
  ~TFrameRadioButton() override = default;
};

// Parts a speed-button click came from.
constexpr int32_t kSpeedPartButton = 1;
constexpr int32_t kSpeedPartDropDown = 2;

class TFrameSpeedButton : public TStyledControl {
 public:
  TFrameSpeedButton(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  void Click() override;
  void GetFont(TFontParams& font) override { GetControlFont(this, font); }

  virtual TFrameCaption* CaptionControl() = 0;
  virtual void AutoWidthChanged() {}
  virtual void AutoHeightChanged() {}
  virtual void DownChanged() { Change(nullptr); }
  virtual void DropDownChanged() {}
  virtual void DropDownClick();
  virtual void ButtonClick();

  void SetDown(bool value);
  void SetDropDown(bool value);
  void SetAutoWidth(bool value);
  void SetAutoHeight(bool value);

  bool Toggle = false;
  bool AutoWidth = false;
  bool Down = false;
  bool DropDown = false;
  bool AutoHeight = false;
  bool FixedSize = false;
  int32_t LastClickPart = 0;

 protected:
  ~TFrameSpeedButton() override = default;
};

// The owner writes the fields and calls the matching slot.
class TFrameProgressBar : public TStyledControl {
 public:
  TFrameProgressBar(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  virtual void PositionChanged() { Change(nullptr); }
  virtual void MarqueeChanged() {}
  virtual void KindChanged() {}

  float Position = 0;
  bool Marquee = false;
  bool Reverse = false;
  uint8_t Kind = 0;

 protected:
  ~TFrameProgressBar() override = default;
};

}  // namespace slm
