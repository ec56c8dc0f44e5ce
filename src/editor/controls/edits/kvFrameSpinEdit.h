// An abstract spin edit and spin button with default implementations that the creator hooks make.
// The default spin button repeats its click while pressed, faster the longer it is held; the
// default spin edit lets a spinner object given by its creator step and normalise the text.
// Main thread only; repeats come from the editor's multi-timer.
#pragma once
#include <cstdint>
#include <string>

#include "editor/controls/services/kxMultiTimer.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

class TFrameButton;

struct TTextContent {
  std::u16string Text;
  int32_t Caret = 0;
  int32_t Anchor = 0;
};

// What a spin edit does with its text; it lives in the spin edit's tag list.
class TSpinner : public TRefObject {
 public:
  // part 1 steps down, 2 up.
  virtual void Step(int32_t part, TTextContent& content) = 0;
  virtual void Normalise(TTextContent& content) = 0;

 protected:
  ~TSpinner() override = default;
};

class TFrameSpinButton : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;

 protected:
  ~TFrameSpinButton() override = default;
};

class TFrameSpinEdit : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  virtual TSpinner* GetSpinner() = 0;
  virtual std::u16string GetText();
  virtual void SetText(const std::u16string& text);
  virtual TFrameEditText* GetEditText() = 0;

 protected:
  ~TFrameSpinEdit() override = default;
};

class TDefaultSpinButton : public TFrameSpinButton {
 public:
  static constexpr uint32_t kFirstPeriod = 100;
  static constexpr uint32_t kLastPeriod = 10;
  static constexpr int32_t kTicksPerPeriod = 16;

  explicit TDefaultSpinButton(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;

  // 0 none, 1 lower, 2 upper.
  int32_t PressedPart() const { return mPressed; }
  TFrameButton* Upper() const { return mUpper; }
  TFrameButton* Lower() const { return mLower; }
  // The repeat period, 0 while no timer runs.
  uint32_t Period() const;

 protected:
  ~TDefaultSpinButton() override = default;

 private:
  void Tick();
  void StopTimer();

  int32_t mPressed = 0;
  TFrameButton* mUpper = nullptr;
  TFrameButton* mLower = nullptr;
  TRef<kxmultitimer::TTimerEvent> mTimer;
  bool mRepeated = false;
  int32_t mTicks = 0;
};

class TDefaultSpinEdit : public TFrameSpinEdit {
 public:
  // The spinner joins the control's tag list.
  TDefaultSpinEdit(TDrawFrame* frame, TSpinner* spinner);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;
  TSpinner* GetSpinner() override { return mSpinner; }
  void SetText(const std::u16string& text) override;
  TFrameEditText* GetEditText() override { return mEdit->TextControl(); }

  TFrameEdit* Edit() const { return mEdit; }
  void Step(int32_t part);
  void Validate();

 protected:
  ~TDefaultSpinEdit() override = default;

 private:
  TTextContent Content() const;
  void Take(const TTextContent& content);
  // The spinner's step on the content; the edit takes it and reports a change.
  void StepAndReport(int32_t part);

  TFrameEdit* mEdit = nullptr;
  TSpinner* mSpinner = nullptr;
  std::u16string mLastText;
};

using TAllocFrameSpinButtonHook = TFrameSpinButton* (*)(TDrawFrame* frame);
using TAllocFrameSpinEditHook = TFrameSpinEdit* (*)(TDrawFrame* frame, TSpinner* spinner);
// Filled with the default classes.
extern TAllocFrameSpinButtonHook AllocFrameSpinButton;
extern TAllocFrameSpinEditHook AllocFrameSpinEdit;

}  // namespace slm
