/*
 * Implements an owner-drawn button with an icon, a caption and an optional drop-down triangle.
 * Input handlers and setters change flags and call Changed; Paint then has GetState reduce those
 * flags to one state and draws from it. Icons pass through LoadIcon, which scales them for the
 * screen and has BuildDisabledIcon prepare a greyed copy against the button's own background.
 * Mouse, keyboard and dialog keys all meet in Click, which sets the form's modal result before
 * calling the handler.
 */
#include "editor/controls/vcl/MyAlphaButton.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/graphics/FastResize.h"
#include "editor/controls/vcl/vclFormKeys.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

namespace {

// Width of the strip kept free at the right end for the triangle, whose widest row takes 7 pixels
// of it.
constexpr int32_t kTriangleRoom = 14;
constexpr uint32_t kDropDownRepeatMs = 200;

// Climbs to the top-level window and looks for the form that owns it; null when the window is null
// or no listed form matches.
TVclForm* FormOfWindow(HWND window) {
  const HWND root = window ? p::GetAncestor(window, p::GA_ROOT) : nullptr;
  for (int32_t i = 0; root && i < ScreenFormCount(); ++i)
    if (ScreenForm(i)->Handle() == root) return ScreenForm(i);
  return nullptr;
}

// A 32-bit copy of the icon scaled by the factor: the picture gets one more row and column
// (repeats of its last ones) so that the bilinear stretch has a neighbour at the far edges. The
// dialogs' DPI scaling pads with clear black instead, which would fade the icon's far edges.
TFastDIB* ScaledIcon(TFastDIB* icon, int32_t dpi) {
  const int32_t w = icon->Width(), h = icon->Height();
  // One DPI value scales both sides: a 16 x 16 icon at 144 DPI becomes 24 x 24. A side that rounds
  // to zero gives null, and LoadIcon then keeps the unscaled icon.
  const auto width = static_cast<int32_t>(std::lround(w * dpi / 96.0));
  const auto height = static_cast<int32_t>(std::lround(h * dpi / 96.0));
  if (width <= 0 || height <= 0) return nullptr;
  TRef<TFastDIB> padded = MakeRef<TFastDIB>();
  padded->SetSize(w + 1, h + 1, 32);
  // The min calls make the extra column and row read the last real ones: for a width of 16, column
  // 16 copies column 15.
  for (int32_t y = 0; y <= h; ++y)
    for (int32_t x = 0; x <= w; ++x) *DibPixelAt(padded.Get(), x, y) = *DibPixelAt(icon, std::min(x, w - 1), std::min(y, h - 1));
  TRef<TFastDIB> scaled = MakeRef<TFastDIB>();
  scaled->SetSize(width, height, 32);
  TRef<TDibBitmap> from = TRef<TDibBitmap>::Adopt(padded->CreateBitmap(false));
  TRef<TDibBitmap> to = TRef<TDibBitmap>::Adopt(scaled->CreateBitmap(false));
  StretchBilinear32(from.Get(), to.Get());
  return scaled.Detach();
}

// The RCDATA resource's PNG as a 32-bit picture; false when missing or unreadable.
bool LoadResourceIcon(const std::string& name, TFastDIB* dib) {
  // Each char is widened on its own, which suits plain ASCII resource names.
  return PngResourceToDIB(dib, std::u16string(name.begin(), name.end()), true) && dib->BitCount() == 32;
}

}  // namespace

TMyAlphaButton::TMyAlphaButton() { SetBounds(0, 0, 20, 20); }

void TMyAlphaButton::Dispose() {
  DropIcons();
  TCustomControl::Dispose();
}

void TMyAlphaButton::DropIcons() {
  if (mIcon) mIcon->Free();
  if (mDisabledIcon) mDisabledIcon->Free();
  mIcon = mDisabledIcon = nullptr;
}

// The order of the tests is the priority. The forced flags mIsDown and mIsHot win even over a
// disabled button; after them come disabled, a held space key, the mouse, and last the latched
// mDown.
int32_t TMyAlphaButton::GetState() const {
  int32_t state;
  if (mIsDown) return kStatePressed;
  if (mIsHot) state = kStateHot;
  else if (!Enabled()) state = kStateDisabled;
  else if (mSpaceHeld) state = kStatePressed;
  else if (MouseInClient()) state = mPressed ? kStatePressed : kStateHot;
  else state = mDown ? kStatePressed : kStateNormal;
  // This changes only the frame of a disabled button: Paint asks Enabled() separately, so the icon
  // and text stay grey.
  if (IsAlwaysHot && (state == kStateDisabled || state == kStateNormal)) state = kStateHot;
  if (state == kStateNormal && Focused()) state = kStateFocused;
  return state;
}

void TMyAlphaButton::LoadIcon() {
  // The old pictures go first, so a failed load leaves the button without an icon.
  DropIcons();
  // Must be cleared before BuildDisabledIcon runs, since that returns early while a load is
  // pending.
  mLoadPending = false;
  if (mResourceName.empty() && !mOnGetIcon) return;
  TRef<TFastDIB> icon = MakeRef<TFastDIB>();
  bool loaded;
  // A handler takes precedence over the resource name. Its picture must be 32-bit and not empty,
  // because the later steps read whole 32-bit pixels with alpha.
  if (mOnGetIcon) {
    mOnGetIcon(this, icon.Get());
    loaded = icon->Width() > 0 && icon->Height() > 0 && icon->BitCount() == 32;
  } else {
    loaded = LoadResourceIcon(mResourceName, icon.Get());
  }
  if (!loaded) return;
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  if (dpiX != 96) {
    if (TFastDIB* scaled = ScaledIcon(icon.Get(), dpiX)) icon = TRef<TFastDIB>::Adopt(scaled);
  }
  mIcon = icon.Detach();
  BuildDisabledIcon();
}

// Measures on a canvas of its own, so it also works outside Paint. The width leaves out
// accelerator marks, as the drawn text does.
TPoint TMyAlphaButton::TextSize() {
  TVclCanvas measure;
  measure.Font = Font();
  return TPoint{mCaption.empty() ? 0 : measure.TextExtent(StripAccelerators(mCaption)).X,
                mCaption.empty() ? 0 : measure.TextExtent(mCaption).Y};
}

// Also called by BuildDisabledIcon with an off-screen canvas, so an OnDrawBackground handler must
// draw on the canvas it is given and may run outside Paint.
void TMyAlphaButton::DrawBackground(TVclCanvas& canvas, const TRect& rect, int32_t state) {
  if (OnDrawBackground) OnDrawBackground(this, rect, state, canvas);
  else if (mIsToolbarStyle) DrawToolbarFrame(canvas, rect, state, clBtnFace);
  else DrawPushButtonFrame(canvas, rect, state, -1, mFormDefault);
}

// Bakes the button's background into the greyed pixels. The result therefore depends on size,
// caption, icon position and frame style, and has to be rebuilt when one of these changes.
void TMyAlphaButton::BuildDisabledIcon() {
  if (mDisabledIcon) mDisabledIcon->Free();
  mDisabledIcon = nullptr;
  if (!mIcon || mLoadPending) return;
  const int32_t iw = mIcon->Width(), ih = mIcon->Height();
  const TPoint text = TextSize();
  const int32_t areaWidth = Width() - (mIsTriangle ? kTriangleRoom : 0);
  int32_t x = (areaWidth - iw) / 2, y = (Height() - ih) / 2;
  if (text.X > 0) {
    if (mIconPosition == TIconPosition::ipLeft) x -= (text.X + mSpacing) / 2;
    else if (mIconPosition == TIconPosition::ipRight) x += (text.X + mSpacing) / 2;
  }
  if (mIconPosition == TIconPosition::ipCenter && !mCaption.empty()) y -= (text.Y + mSpacing) / 2;
  TVclCanvas frame;
  // The canvas grows past the button when needed, so that it reaches the icon's right and bottom
  // edges.
  if (!frame.SetSize(std::max(Width(), x + iw), std::max(Height(), y + ih))) return;
  DrawBackground(frame, TRect{0, 0, Width(), Height()}, kStateDisabled);
  mDisabledIcon = New<TFastDIB>();
  mDisabledIcon->SetSize(iw, ih, 32);
  for (int32_t j = 0; j < ih; ++j) {
    for (int32_t i = 0; i < iw; ++i) {
      const uint32_t s = *DibPixelAt(mIcon, i, j);
      uint32_t& d = *DibPixelAt(mDisabledIcon, i, j);
      const uint32_t alpha = s >> 24;
      if (alpha == 0) {
        d = 0;
        continue;
      }
      // Red weighs 29 and blue 76: the weights stay as the pictures were made with.
      const uint32_t gray = (((s >> 16) & 0xFF) * 29 + ((s >> 8) & 0xFF) * 150 + (s & 0xFF) * 76) / 256;
      // The background is darkened by the icon's brightness: black gives f = 170 and turns a
      // background value of 192 into 127, while white gives gray 254, f = 254 and 190.
      const uint32_t f = 170 + gray / 3;
      const uint32_t bg = frame.Pixel(x + i, y + j);  // 0x00BBGGRR
      const uint32_t r = (bg & 0xFF) * f / 256, g = ((bg >> 8) & 0xFF) * f / 256, b = ((bg >> 16) & 0xFF) * f / 256;
      // The canvas pixel has red in its low byte and the picture has it in bits 16 to 23, so the
      // channels change places. The icon's alpha is kept, so its soft edges still blend.
      d = (alpha << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
    }
  }
}

void TMyAlphaButton::Paint() {
  TVclCanvas& canvas = Canvas();
  if (mLoadPending) LoadIcon();
  const int32_t state = GetState();
  // Remembered so that MouseMove can tell when the state on screen is out of date.
  mPaintedState = state;
  DrawBackground(canvas, TRect{0, 0, Width(), Height()}, state);
  const bool enabled = Enabled();
  const TPoint text = TextSize();
  int32_t areaWidth = Width();
  const int32_t areaHeight = Height();
  // A pressed button with IsLiftUp moves its triangle, icon and text one pixel right and one up.
  const bool lift = state == kStatePressed && IsLiftUp;
  if (mIsTriangle) {
    const uint32_t colour = enabled ? clBlack : clBtnShadow;
    // Four rows, 7, 5, 3 and 1 pixels wide, form a triangle pointing down. In a button 100 wide
    // the first row covers x 86 to 92 and the last only x 89.
    for (int32_t i = 0; i < 4; ++i) {
      int32_t x = areaWidth - kTriangleRoom + i, y = (Height() - 4) / 2 + i;
      if (lift) ++x, --y;
      canvas.FillRect(TRect{x, y, x + 7 - 2 * i, y + 1}, colour);
    }
    areaWidth -= kTriangleRoom;
  }
  const bool hasText = !mCaption.empty();
  int32_t ix = 0, iy = 0, iw = 0, ih = 0;
  if (mIcon) {
    iw = mIcon->Width(), ih = mIcon->Height();
    // Centres the icon alone; the switch then makes room for the text. With ipLeftCenter, an area
    // 100 wide, an icon of 16, text of 30 and spacing 4, ix goes from 42 to 25. The text starts at
    // 45 and ends at 75, leaving 25 free on both sides.
    ix = (areaWidth - iw) / 2, iy = (areaHeight - ih) / 2;
    switch (mIconPosition) {
      case TIconPosition::ipLeft: ix = mSpacing + 4; break;
      case TIconPosition::ipLeftCenter: if (hasText) ix -= (text.X + mSpacing) / 2; break;
      case TIconPosition::ipRight: if (hasText) ix += (text.X + mSpacing) / 2; break;
      case TIconPosition::ipCenter: if (hasText) iy -= (text.Y + mSpacing) / 2; break;
    }
    ix = std::max(ix, 4);
    if (lift) ++ix, --iy;
    mIconPlace = TPoint{ix, iy};
    // Without a greyed copy, a disabled button falls back to the normal icon.
    canvas.BlendDib(enabled || !mDisabledIcon ? mIcon : mDisabledIcon, ix, iy);
  }
  if (!hasText) {
    mTextRect = TRect{};
  } else {
    int32_t tx = (areaWidth - text.X) / 2, ty = (areaHeight - text.Y) / 2;
    if (mIcon) {
      switch (mIconPosition) {
        case TIconPosition::ipLeft:
        case TIconPosition::ipLeftCenter: tx = ix + iw + mSpacing; break;
        case TIconPosition::ipRight: tx = ix - text.X - mSpacing; break;
        case TIconPosition::ipCenter: ty = iy + ih + mSpacing; break;
      }
    }
    if (lift) ++tx, --ty;
    TRect r{tx, ty, areaWidth - 2, areaHeight - 2};
    const uint32_t colour = enabled ? clBlack : clBtnShadow;
    const std::u16string stripped = StripAccelerators(mCaption);
    std::u16string drawn = stripped;
    if (mDrawTextStyle != TDrawTextStyle::dtsNone) {
      // The free space above the text also serves as the side margin. With a height of 24, text
      // 140 x 14, a width of 100, no icon and end ellipsis, m is 5. The centred start of -20 is
      // pulled to 3 and the right limit becomes 95, which leaves 92 pixels for the caption.
      int32_t m = (areaHeight - text.Y) / 2;
      if (mDrawTextStyle == TDrawTextStyle::dtsPathEllipsis) m = std::max(m - canvas.TextExtent(u" ").X, 0);
      const int32_t least = mDrawTextStyle == TDrawTextStyle::dtsPathEllipsis ? 2 : 3;
      if (mIconPosition != TIconPosition::ipCenter) {
        if (r.Left < least) r.Left = mDrawTextStyle == TDrawTextStyle::dtsPathEllipsis ? ix : std::max(3, ix);
      } else {
        r.Left = std::max(r.Left, m);
      }
      r.Right = std::min(r.Right, areaWidth - m);
      if (mDrawTextStyle == TDrawTextStyle::dtsPathEllipsis) drawn = DrawPathEllipsis(canvas, stripped, r, r.Left, r.Top, colour);
      else canvas.TextOut(r.Left, r.Top, drawn = EndEllipsisText(canvas, stripped, r.Right - r.Left), colour, r);
    } else {
      canvas.TextOut(r.Left, r.Top, stripped, colour, TRect{0, 0, Width(), Height()});
    }
    // Measured from the text really drawn, so mTextRect shrinks with a shortened caption.
    const TPoint drawnSize = canvas.TextExtent(drawn);
    mTextRect = TRect{r.Left, r.Top, r.Left + drawnSize.X, r.Top + drawnSize.Y};
  }
  // Visual styles are off here: the classic focus rectangle.
  if (IsAcceptFocus() && Focused()) canvas.DottedFrame(TRect{3, 3, Width() - 3, Height() - 3}, clBlack);
}

void TMyAlphaButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    // Records that the left press began here; MouseUp raises Click only if this is set.
    mCaptured = true;
    if (x >= 0 && y >= 0 && x < Width() && y < Height()) {
      if (TabStop() && CanFocus()) SetFocus();
      mPressed = true;
      Changed();
      // In popup mode the click comes with the press, so MouseMove skips drag tracking and MouseUp
      // does not click again.
      if (IsPopupMenu) Click();
    } else {
      Changed();
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TMyAlphaButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // The state depends on where the mouse is, so hovering can change it without any flag being set.
  if (GetState() != mPaintedState) Changed();
  if (mCaptured && (shift & ssLeft) && !IsPopupMenu) {
    const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    // Dragging out with the button held releases the pressed look, and dragging back in restores
    // it.
    if (inside != mPressed) {
      mPressed = inside;
      Changed();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TMyAlphaButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    const bool captured = mCaptured;
    mCaptured = false;
    // The left button still counts as held here, so only the look is reset and no click follows.
    if (shift & ssLeft) {
      mPressed = mDown;
      Changed();
    } else if (x >= 0 && y >= 0 && x < Width() && y < Height()) {
      // With mAllowAllUp each click flips the latch. That happens before Click, so the handler
      // already sees the new state.
      if (mAllowAllUp) mDown = !mDown;
      mPressed = mDown;
      Changed();
      if (captured && !IsPopupMenu) Click();
    }
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TMyAlphaButton::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == p::VK_RETURN) {
    // Return clicks at once, while space only arms the button and KeyUp does the click. The
    // mSpaceHeld test ignores auto-repeat.
    Click();
  } else if (key == p::VK_SPACE && !mSpaceHeld) {
    mSpaceHeld = true;
    Changed();
  }
  TCustomControl::KeyDown(key, shift);
}

void TMyAlphaButton::KeyUp(uint16_t& key, TShiftState shift) {
  if (key == p::VK_SPACE && mSpaceHeld) {
    mSpaceHeld = false;
    Changed();
    Click();
  }
  TCustomControl::KeyUp(key, shift);
}

void TMyAlphaButton::DoExit() {
  // Disarms the space key, so that releasing it after the focus has left does not click.
  mSpaceHeld = false;
  Changed();
}

// Answers true only when the key was used. Held modifier keys or a button that cannot take the
// focus leave it unhandled.
bool TMyAlphaButton::DialogKey(uint16_t key, TShiftState shift) {
  if (ShiftStateKeys(shift) != 0) return false;
  if (!((key == p::VK_RETURN && mDefault) || (key == p::VK_ESCAPE && Cancel)) || !CanFocus()) return false;
  Click();
  return true;
}

// The default frame follows the focus among push buttons. If the button marked as default loses
// the focus to another push button, that one gets the frame; when an edit field or a toolbar
// button is active, it returns to the marked one.
void TMyAlphaButton::FocusChanged(TCustomControl* active) {
  const auto* button = dynamic_cast<TMyAlphaButton*>(active);
  const bool formDefault = button && !button->IsToolbarStyle() ? button == this : mDefault;
  if (formDefault == mFormDefault) return;
  mFormDefault = formDefault;
  Changed();
}

void TMyAlphaButton::SetDefault(bool on) {
  if (on == mDefault) return;
  mDefault = on;
  mFormDefault = on;
  if (Handle()) FormFocusChanged(Handle());
  Changed();
}

void TMyAlphaButton::Click() {
  // Set before the handler check, so a button with only a ModalResult still works in a dialog.
  if (TVclForm* form = FormOfWindow(Handle())) form->ModalResult = ModalResult;
  if (!OnClick) return;
  if (IsPopupMenu) {
    SetDown(!mDown);
    // The unsigned difference survives the tick counter's wrap: now = 50 and a last click at
    // 4294967200 give 146 ms, which is below the limit. mDropDownClicked lets the first click
    // through, when there is no earlier time to compare.
    const uint32_t now = p::GetTickCount();
    // A repeat faster than this is the same press coming back: it only lets the button up.
    if (!mDropDownClicked || now - mLastDropDownClick >= kDropDownRepeatMs) {
      // Members are used after the handler returns, so it must not destroy the button.
      OnClick(this);
      SetDown(false);
      mLastDropDownClick = now;
      mDropDownClicked = true;
    } else {
      SetDown(false);
    }
    return;
  }
  OnClick(this);
}

LRESULT TMyAlphaButton::WindowProc(TWndProcArgs& args) {
  // No mouse move arrives once the pointer has left, so the hover look has to be refreshed here.
  if (args.Msg == p::WM_MOUSELEAVE || args.Msg == p::WM_THEMECHANGED) Changed();
  return TCustomControl::WindowProc(args);
}

void TMyAlphaButton::Resize() {
  TCustomControl::Resize();
  BuildDisabledIcon();
  Changed();
}

void TMyAlphaButton::SetResourceName(const std::string& name) {
  if (name == mResourceName) return;
  mResourceName = name;
  LoadIcon();
  Changed();
}

void TMyAlphaButton::SetIsToolbarStyle(bool on) {
  if (on == mIsToolbarStyle) return;
  mIsToolbarStyle = on;
  // The greyed copy holds pixels of the old frame style, so the icon is loaded afresh; a pending
  // load will pick up the new style by itself.
  if (!mLoadPending) LoadIcon();
  Changed();
}

void TMyAlphaButton::SetOnGetIcon(TGetIconEvent handler) {
  mOnGetIcon = std::move(handler);
  // The handler is called during this very call, so whatever it needs must be ready. An empty
  // handler brings the resource name back into use.
  LoadIcon();
  Changed();
}

void TMyAlphaButton::SetIconPosition(TIconPosition position) {
  mIconPosition = position;
  // Overwrites the spacing, so a custom SetSpacing has to come after this call.
  mSpacing = position == TIconPosition::ipCenter ? 0 : 4;
  BuildDisabledIcon();
  Changed();
}

void TMyAlphaButton::SetCaption(const std::u16string& caption) {
  if (caption == mCaption) return;
  mCaption = caption;
  BuildDisabledIcon();
  Changed();
}

void TMyAlphaButton::SetSpacing(int32_t spacing) {
  if (spacing == mSpacing) return;
  mSpacing = spacing;
  Changed();
}

void TMyAlphaButton::SetAllowAllUp(bool on) {
  if (on == mAllowAllUp) return;
  mAllowAllUp = on;
  if (on) mDown = false;
  Changed();
}

void TMyAlphaButton::SetDown(bool down) {
  if (down == mDown) return;
  mDown = down;
  // Kept equal to mDown, so the button looks the same with the mouse over it and away from it.
  mPressed = down;
  Changed();
}

void TMyAlphaButton::SetLower(bool on) {
  if (on == mLower) return;
  mLower = on;
  Changed();
}

void TMyAlphaButton::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  TCustomControl::SetEnabled(enabled);
  Changed();
}

void TMyAlphaButton::SetDrawTextStyle(TDrawTextStyle style) {
  if (style == mDrawTextStyle) return;
  mDrawTextStyle = style;
  Changed();
}

void TMyAlphaButton::SetIsTriangle(bool on) {
  if (on == mIsTriangle) return;
  mIsTriangle = on;
  Changed();
}

// Unlike SetDown, this forces the pressed look over every other state and no mouse release clears
// it; TImageSizeButton uses it while its popup is open.
void TMyAlphaButton::SetIsDown(bool on) {
  if (on == mIsDown) return;
  mIsDown = on;
  Changed();
}

void TMyAlphaButton::SetIsHot(bool on) {
  if (on == mIsHot) return;
  mIsHot = on;
  Changed();
}

}  // namespace slm
