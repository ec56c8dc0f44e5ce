// TMyPanelObject: a container control with pressed, mouse-inside and focus handling and an owner-
// drawn background; TMyPanel adds margins around its client area and reports its preferred size
// from its aligned children; TBorderPanel is the framed panel of the publishing options.
#pragma once
#include <cstdint>
#include <functional>

#include "editor/controls/vcl/vclCustomControl.h"

namespace slm {

class TMyControlMargins {
 public:
  int32_t Left() const { return mLeft; }
  int32_t Top() const { return mTop; }
  int32_t Right() const { return mRight; }
  int32_t Bottom() const { return mBottom; }
  // Each stores a different value and calls OnChange.
  void SetLeft(int32_t value) { Set(mLeft, value); }
  void SetTop(int32_t value) { Set(mTop, value); }
  void SetRight(int32_t value) { Set(mRight, value); }
  void SetBottom(int32_t value) { Set(mBottom, value); }
  std::function<void()> OnChange;

 private:
  void Set(int32_t& field, int32_t value) {
    if (field == value) return;
    field = value;
    if (OnChange) OnChange();
  }
  int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

using TDrawEvent = std::function<void(TCustomControl* sender, TVclCanvas& canvas, const TRect& rect)>;

class TMyPanelObject : public TCustomControl {
 public:
  TMyPanelObject();

  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  // The current height and width here.
  virtual int32_t GetPreferredHeight() { return Height(); }
  virtual int32_t GetPreferredWidth() { return Width(); }

  bool Pressed() const { return mPressed; }
  bool MouseInside() const { return mMouseInside; }
  bool FocusOnClick = false;
  bool ClickOnSpace = false;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TDrawEvent OnDraw;

 protected:
  ~TMyPanelObject() override = default;
  std::u16string WindowClassName() const override { return u"SlmMyPanelObject"; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;
  void ParentColorChanged() override;

 private:
  bool mPressed = false;
  bool mMouseInside = false;
  bool mFocusingByMouse = false;
};

class TMyPanel : public TMyPanelObject {
 public:
  TMyPanel();
  // Reduced by the margins.
  TRect ClientRect() const override;
  // Margins and the visible children aligned to the top and bottom, plus the preferred height of
  // client-aligned ones (a TMyPanelObject's GetPreferredHeight, else its minimum height).
  int32_t GetPreferredHeight() override;
  int32_t GetPreferredWidth() override;
  TMyControlMargins& Margins() { return mMargins; }

 protected:
  ~TMyPanel() override = default;
  std::u16string WindowClassName() const override { return u"SlmMyPanel"; }

 private:
  TMyControlMargins mMargins;
};

class TBorderPanel : public TMyPanel {
 public:
  TBorderPanel();
  uint32_t BorderColor = RGBColor(129, 134, 144);

 protected:
  ~TBorderPanel() override = default;
  std::u16string WindowClassName() const override { return u"SlmBorderPanel"; }
  void Paint() override;
};

}  // namespace slm
