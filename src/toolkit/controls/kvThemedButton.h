// TThemedFrameButton: the push button the toolkit builds. It tracks the mouse and Space, turns them
// into the painter's state bits, and paints the cached, cross-faded image of each state; an idle
// default button pulses when the painter fades it.
#pragma once
#include <cstdint>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedControlImages.h"

namespace slm {

class TButtonTheme;
class TFocusHelper;

class TThemedFrameButton : public TFrameButton {
 public:
  // The painter is shared, not owned.
  TThemedFrameButton(TDrawFrame* frame, TButtonTheme* theme, TControlStyles* styles);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SettingsChanged() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  void Invalidate() override;
  void EnabledChanged() override;
  void FocusChanged() override;
  void KeyEvent(TKeyboardData* key) override;
  void RefreshTick() override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  void CaptionChanged() override;
  void DefaultChanged() override;
  void SetWidthFlags(uint8_t flags) override;
  void SetHeightFlags(uint8_t flags) override;

  // The painter's bits for the current input.
  uint8_t StateBits();
  // After an idle default button's fade: the slow pulse, when the painter fades it.
  void PulseDefault();
  void LayoutCaption();

  TButtonTheme* Theme;
  bool MouseOver = false;
  bool MouseDown = false;
  bool KeyDown = false;
  TImage* HitImage = nullptr;
  TPoint HitOffset;
  TFocusHelper* FocusHelper = nullptr;
  TThemedControlImages* Images = nullptr;
  uint8_t ShownState = 0;

 protected:
  ~TThemedFrameButton() override = default;

 private:
  void InputChanged();
  void ReapplySize() { SetSize(mWidth, mHeight); }
  bool mShown = false;
  bool mHitMade = false;
};

TFrameButton* CreateThemedButton(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
