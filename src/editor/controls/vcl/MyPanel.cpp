/*
 * Tracks press, focus and colour changes for owner-drawn panels and lays out children inside
 * margins. Mouse and space-key handlers set a shared pressed flag and repaint; input and resize
 * handlers then pass the event on to TCustomControl. Margin changes trigger a realign, and the
 * same margins feed both the client rectangle and the preferred size, which nested panels add up
 * recursively.
 */
#include "editor/controls/vcl/MyPanel.h"

#include <algorithm>

namespace slm {

namespace p = platform;

TMyPanelObject::TMyPanelObject() { SetParentColor(true); }

void TMyPanelObject::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TMyPanelObject::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

// OnDraw replaces the fill entirely, so a handler has to cover the whole rectangle, margins
// included.
void TMyPanelObject::Paint() {
  const TRect whole{0, 0, Width(), Height()};
  if (OnDraw) OnDraw(this, Canvas(), whole);
  else Canvas().FillRect(whole, Color());
}

void TMyPanelObject::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    mPressed = true;
    Invalidate();
    if (Enabled()) {
      // Reported once: nothing here clears the flag again.
      if (!mMouseInside) {
        mMouseInside = true;
        DoMouseEnter();
      }
      // Focus moves here only if it already sits in the parent window or one of its descendants,
      // so a click does not pull it out of an unrelated window.
      if (FocusOnClick && CanFocus() && !Focused()) {
        const HWND focus = p::GetFocus();
        const HWND parent = ParentHandle();
        if (focus && parent && (focus == parent || p::IsChild(parent, focus))) {
          // The flag is up only during SetFocus; that is how DoEnter tells a click from keyboard
          // focus and skips the scrolling.
          mFocusingByMouse = true;
          SetFocus();
          mFocusingByMouse = false;
        }
      }
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TMyPanelObject::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    mPressed = false;
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TMyPanelObject::KeyDown(uint16_t& key, TShiftState shift) {
  if (ClickOnSpace && key == p::VK_SPACE) {
    mPressed = true;
    Invalidate();
  }
  TCustomControl::KeyDown(key, shift);
}

void TMyPanelObject::KeyUp(uint16_t& key, TShiftState shift) {
  // Needs the press still pending: DoExit clears it, so a space released after the focus has left
  // and returned does not click.
  if (ClickOnSpace && key == p::VK_SPACE && mPressed) {
    mPressed = false;
    Invalidate();
    Click();
  }
  TCustomControl::KeyUp(key, shift);
}

void TMyPanelObject::DoEnter() {
  // A click focuses what the user already sees: the view stays where it is.
  if (!mFocusingByMouse) ScrollIntoView();
  Invalidate();
}

void TMyPanelObject::DoExit() {
  mPressed = false;
  Invalidate();
}

void TMyPanelObject::Resize() {
  TCustomControl::Resize();
  Invalidate();
}

void TMyPanelObject::ParentColorChanged() {
  // A control without a colour of its own takes button face.
  if (!ParentColor() && Color() == clNone) SetColor(clBtnFace);
  TCustomControl::ParentColorChanged();
  Invalidate();
}

TMyPanel::TMyPanel() {
  mMargins.OnChange = [this] {
    Realign();
    Invalidate();
  };
}

TRect TMyPanel::ClientRect() const {
  return TRect{mMargins.Left(), mMargins.Top(), Width() - mMargins.Right(), Height() - mMargins.Bottom()};
}

namespace {

// Sums one axis and ignores children aligned along the other. Vertically, a top child of 30, a
// bottom one of 20 and a client panel preferring 100 give 150; with margins 1 and 2,
// GetPreferredHeight returns 153.
int32_t PreferredExtent(const std::vector<TCustomControl*>& children, bool vertical) {
  int32_t sum = 0;
  for (TCustomControl* c : children) {
    if (!c->Visible()) continue;
    const TAlign a = c->Align();
    if (vertical && (a == TAlign::alTop || a == TAlign::alBottom)) sum += c->Height();
    else if (!vertical && (a == TAlign::alLeft || a == TAlign::alRight)) sum += c->Width();
    else if (a == TAlign::alClient) {
      if (auto* panel = dynamic_cast<TMyPanelObject*>(c))
        sum += vertical ? panel->GetPreferredHeight() : panel->GetPreferredWidth();
      else sum += vertical ? c->MinHeight() : c->MinWidth();
    }
  }
  return sum;
}

}  // namespace

int32_t TMyPanel::GetPreferredHeight() {
  return mMargins.Top() + mMargins.Bottom() + PreferredExtent(Children(), true);
}

int32_t TMyPanel::GetPreferredWidth() {
  return mMargins.Left() + mMargins.Right() + PreferredExtent(Children(), false);
}

TBorderPanel::TBorderPanel() {
  // The base constructor has already installed OnChange, so each of these calls realigns.
  Margins().SetLeft(1);
  Margins().SetTop(1);
  Margins().SetRight(2);
  Margins().SetBottom(2);
}

void TBorderPanel::Paint() {
  TMyPanel::Paint();
  TVclCanvas& canvas = Canvas();
  const int32_t right = Width() - Margins().Right();
  const int32_t bottom = Height() - 2;
  // The outline's corners are its points, both ends drawn.
  canvas.FrameRect(TRect{0, 0, right + 1, bottom + 1}, BorderColor);
  // White lines fill the strip outside the frame: at 100 x 40 the frame's rectangle is 0, 0, 99,
  // 39 and the lines run at x = 99 and y = 39.
  canvas.Line(right + 1, 0, right + 1, Height() - 1, clWhite);
  canvas.Line(right + 1, Height() - 1, -1, Height() - 1, clWhite);
}

}  // namespace slm
