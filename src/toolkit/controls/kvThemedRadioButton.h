// TThemedFrameRadioButton: the radio button the toolkit builds. Its group is every radio button
// among its siblings: the first one made is checked and the group's only tab stop, checking one
// unchecks the others, and the arrow keys move (wrapping) to the previous or next enabled one.
#pragma once
#include <cstdint>
#include <functional>

#include "toolkit/controls/kvThemedCheckBox.h"

namespace slm {

class TRadioButtonTheme;
class TThemedFrameRadioButton;

class TRadioButtonImage : public TThemedControlAnimatedPart {
 public:
  TRadioButtonImage(TDrawFrame* frame, TThemedFrameRadioButton* owner)
      : TThemedControlAnimatedPart(frame), Owner(owner) {}
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void RequestLayout() override;
  void RequestState() override;
  void RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) override;
  TThemedFrameRadioButton* Owner;

 protected:
  ~TRadioButtonImage() override = default;
};

class TThemedFrameRadioButton : public TFrameRadioButton {
 public:
  TThemedFrameRadioButton(TDrawFrame* frame, TRadioButtonTheme* theme, TControlStyles* styles);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void EnabledChanged() override;
  void ActiveChanged(bool active) override;
  void KeyEvent(TKeyboardData* key) override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  TFrameCaption* CaptionControl() override;
  void Layout() override;
  void CheckedChanged() override;

  void UpdateState();
  // The next (or previous) radio button among the siblings, wrapping; nil when the walk comes
  // back to this one.
  TFrameRadioButton* SiblingRadio(bool next, bool enabledOnly);

  TRadioButtonTheme* Theme;
  TRadioButtonImage* DotPart = nullptr;
  TFrameCaption* Caption = nullptr;
  TBoxMouseState Mouse;
  uint8_t ShownKind = 0;
  uint8_t ShownFlags = 0;
  TFocusHelper* FocusHelper = nullptr;

 protected:
  ~TThemedFrameRadioButton() override = default;

 private:
  void BecomeOnlyTabStop();
  // Every other radio button among the siblings.
  void ForEachGroupMember(const std::function<void(TFrameRadioButton*)>& f);
};

TFrameRadioButton* CreateThemedRadioButton(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
