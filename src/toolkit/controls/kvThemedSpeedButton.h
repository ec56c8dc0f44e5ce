// TThemedSpeedButton: the speed button the toolkit builds: a flat button that lights up under the
// mouse, optionally with a drop-down part told apart by the painter's part mask. It never takes the
// focus by mouse.
#pragma once
#include <cstdint>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedControlImages.h"

namespace slm {

class TSpeedButtonTheme;

class TThemedSpeedButton : public TFrameSpeedButton {
 public:
  TThemedSpeedButton(TDrawFrame* frame, TSpeedButtonTheme* theme, TControlStyles* styles);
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
  void RefreshTick() override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  TFrameCaption* CaptionControl() override;
  void AutoWidthChanged() override { ReapplySize(); }
  void AutoHeightChanged() override { ReapplySize(); }
  void DownChanged() override;
  void DropDownChanged() override { ReapplySize(); }

  virtual uint8_t PartKind() { return DropDown ? 1 : 0; }
  uint8_t Flags();
  void LayoutCaption();

  TSpeedButtonTheme* Theme;
  TFrameCaption* Caption = nullptr;
  // 0 outside, 1 over the button part, 2 over the drop-down part.
  int32_t Hot = 0;
  bool Pressed = false;
  uint8_t ShownFlags = 0;
  bool ShownDown = false;
  TThemedControlImages* Images = nullptr;
  TImage* PartMask = nullptr;
  TPoint PartMaskOffset;

 protected:
  ~TThemedSpeedButton() override = default;

 private:
  void ReapplySize() { SetSize(mWidth, mHeight); }
  void InputChanged();
  bool mShown = false;
  bool mMaskMade = false;
};

TFrameSpeedButton* CreateThemedSpeedButton(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
