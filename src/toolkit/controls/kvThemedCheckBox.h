// TThemedFrameCheckBox: the check box the toolkit builds, with its box as an animated part of its
// own (TCheckBoxImage) and its caption beside it. Also the pieces the themed radio button shares:
// the mouse tracking, the hit codes of box, caption and the gap between, and the layout through
// the painter.
#pragma once
#include <cstdint>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedControlImages.h"

namespace slm {

class TCheckBoxTheme;
class TFocusHelper;
class TThemedFrameCheckBox;

// Hit codes of check boxes and radio buttons.
constexpr int32_t kBoxHitGap = 1;
constexpr int32_t kBoxHitBox = 2;
constexpr int32_t kBoxHitCaption = 3;

// Hot is the hit code of the last mouse move (non-zero: over).
struct TBoxMouseState {
  int32_t Hot = 0;
  bool Pressed = false;
};
// Applies a mouse record; true when a left release over the control activates it. focus runs on
// a left press.
bool TrackBoxMouse(TBoxMouseState& state, TMouseData* mouse, bool& changed, const std::function<void()>& focus);
// 2 on the box, 3 on the caption, 1 between them within their vertical span, else 0.
int32_t BoxHitCode(TFrameControl* box, TFrameControl* caption, int32_t x, int32_t y);
// The painter's flags: 1 disabled, else 4 pressed plus 2 hot.
uint8_t BoxFlags(bool enabled, const TBoxMouseState& state);

// Box and caption bounds, and the size constraint, through a check-box or radio painter.
template <class Theme>
void LayoutBoxControl(TFrameControl* control, Theme* theme, TFrameControl* box, TFrameCaption* caption) {
  TDrawFrame* frame = control->Frame();
  if (!frame) return;
  const TPoint size{control->Width(), control->Height()};
  TRect r;
  theme->GetBoxRect(frame, size, r, false);
  if (box) box->SetBounds(r);
  if (caption) {
    theme->GetCaptionRect(frame, size, r, caption->GetPreferredWidth(), false);
    caption->SetBounds(r);
  }
}

template <class Theme>
void ConstrainBoxControl(TFrameControl* control, Theme* theme, TFrameCaption* caption, bool autoSize,
                         int32_t& width, int32_t& height) {
  if (!control->Frame()) return;
  const int32_t cw = caption ? (autoSize ? caption->GetPreferredWidth() : caption->Width()) : 0;
  const int32_t ch = caption ? caption->GetPreferredHeight(cw) : 0;
  TPoint size;
  theme->GetSize(control->Frame(), TPoint{cw, ch}, size);
  if (autoSize) width = size.X;
  height = size.Y;
}

// The caption of a check box or radio button: centred, ampersands filtered, its changes followed.
TFrameCaption* CreateBoxCaption(TFrameControl* owner);

class TCheckBoxImage : public TThemedControlAnimatedPart {
 public:
  TCheckBoxImage(TDrawFrame* frame, TThemedFrameCheckBox* owner) : TThemedControlAnimatedPart(frame), Owner(owner) {}
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void RequestLayout() override;
  void RequestState() override;
  void RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) override;
  TThemedFrameCheckBox* Owner;

 protected:
  ~TCheckBoxImage() override = default;
};

class TThemedFrameCheckBox : public TFrameCheckBox {
 public:
  TThemedFrameCheckBox(TDrawFrame* frame, TCheckBoxTheme* theme, TControlStyles* styles);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void EnabledChanged() override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  TFrameCaption* CaptionControl() override;
  void Layout() override;
  void StateChanged() override;

  void UpdateState();

  TCheckBoxTheme* Theme;
  TCheckBoxImage* BoxPart = nullptr;
  TFrameCaption* Caption = nullptr;
  TBoxMouseState Mouse;
  uint8_t ShownKind = 0;
  uint8_t ShownFlags = 0;
  TFocusHelper* FocusHelper = nullptr;

 protected:
  ~TThemedFrameCheckBox() override = default;
};

TFrameCheckBox* CreateThemedCheckBox(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
