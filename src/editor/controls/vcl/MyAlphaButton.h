// TMyAlphaButton: the push button of the editor's main window and toolbars, painted into its own
// back buffer: an icon with an alpha channel (from a program resource or OnGetIcon, scaled to the
// screen's DPI) and a disabled icon derived from it, a caption with optional ellipsis, an optional
// drop-down triangle, a toolbar look and toggle behaviour. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/vcl/CommonButton.h"

namespace slm {

class TFastDIB;

using TGetIconEvent = std::function<void(TCustomControl* sender, TFastDIB* picture)>;
using TButtonBackgroundEvent =
    std::function<void(TCustomControl* sender, const TRect& rect, int32_t state, TVclCanvas& canvas)>;

class TMyAlphaButton : public TCustomControl {
 public:
  TMyAlphaButton();
  void Dispose() override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // 0 hot, 1 disabled, 2 normal, 3 pressed, 4 focused.
  int32_t GetState() const;
  // The parent form's ModalResult becomes the button's; then the click (a drop-down button toggles
  // Down and calls OnClick at most once in 200 ms).
  void Click() override;
  // Enter on a Default button or Esc on a Cancel one, without modifiers, clicks (when it can take
  // the focus); true when consumed. The form hands its dialog keys round with it.
  bool DialogKey(uint16_t key, TShiftState shift) override;
  // A focused push button is the form's default while it has the focus, else the Default one is.
  void FocusChanged(TCustomControl* active) override;

  const std::string& ResourceName() const { return mResourceName; }
  void SetResourceName(const std::string& name);
  bool IsToolbarStyle() const { return mIsToolbarStyle; }
  void SetIsToolbarStyle(bool on);
  TIconPosition IconPosition() const { return mIconPosition; }
  // Also sets Spacing: 4, or 0 for ipCenter.
  void SetIconPosition(TIconPosition position);
  const std::u16string& Caption() const { return mCaption; }
  void SetCaption(const std::u16string& caption);
  int32_t Spacing() const { return mSpacing; }
  void SetSpacing(int32_t spacing);
  bool AllowAllUp() const { return mAllowAllUp; }
  void SetAllowAllUp(bool on);
  bool Down() const { return mDown; }
  void SetDown(bool down);
  bool Lower() const { return mLower; }
  void SetLower(bool on);
  TDrawTextStyle DrawTextStyle() const { return mDrawTextStyle; }
  void SetDrawTextStyle(TDrawTextStyle style);
  bool IsTriangle() const { return mIsTriangle; }
  void SetIsTriangle(bool on);
  bool IsDown() const { return mIsDown; }
  void SetIsDown(bool on);
  bool IsHot() const { return mIsHot; }
  void SetIsHot(bool on);
  bool IsAcceptFocus() const { return TabStop(); }
  void SetIsAcceptFocus(bool on) { SetTabStop(on); }
  void SetOnGetIcon(TGetIconEvent handler);
  void SetEnabled(bool enabled) override;
  bool Default() const { return mDefault; }
  // The form chooses its default button again.
  void SetDefault(bool on);
  // Drawn as the form's default button now (see FocusChanged).
  bool IsFormDefault() const { return mFormDefault; }
  bool IsAlwaysHot = false;
  bool IsLiftUp = false;
  bool IsPopupMenu = false;
  bool Cancel = false;
  int32_t ModalResult = 0;
  TButtonBackgroundEvent OnDrawBackground;

  // The icon and its disabled picture (both or neither); nil before the first paint.
  TFastDIB* Icon() const { return mIcon; }
  TFastDIB* DisabledIcon() const { return mDisabledIcon; }
  // The state and the text rectangle of the last paint; where the icon went.
  int32_t PaintedState() const { return mPaintedState; }
  const TRect& TextRect() const { return mTextRect; }
  const TPoint& IconPlace() const { return mIconPlace; }
  // Loads the icon now (the first paint does it otherwise).
  void LoadIcon();

 protected:
  ~TMyAlphaButton() override = default;
  std::u16string WindowClassName() const override { return u"SlmAlphaButton"; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  // Enter clicks the focused button itself.
  bool WantsKey(uint16_t key) const override { return key == platform::VK_RETURN; }
  void DoExit() override;
  void Resize() override;

 private:
  void DropIcons();
  void BuildDisabledIcon();
  void DrawBackground(TVclCanvas& canvas, const TRect& rect, int32_t state);
  TPoint TextSize();
  void Changed() { Invalidate(); }

  std::string mResourceName;
  TGetIconEvent mOnGetIcon;
  bool mIsToolbarStyle = false;
  TIconPosition mIconPosition = TIconPosition::ipLeft;
  std::u16string mCaption;
  int32_t mSpacing = 4;
  bool mAllowAllUp = false;
  bool mDown = false;
  bool mLower = false;
  TDrawTextStyle mDrawTextStyle = TDrawTextStyle::dtsNone;
  bool mIsTriangle = false;
  bool mIsDown = false;
  bool mIsHot = false;
  bool mDefault = false;
  bool mFormDefault = false;

  TFastDIB* mIcon = nullptr;
  TFastDIB* mDisabledIcon = nullptr;
  bool mLoadPending = true;
  bool mPressed = false;
  bool mCaptured = false;
  bool mSpaceHeld = false;
  int32_t mPaintedState = kStateNormal;
  TRect mTextRect;
  TPoint mIconPlace;
  uint32_t mLastDropDownClick = 0;
  bool mDropDownClicked = false;
};

}  // namespace slm
