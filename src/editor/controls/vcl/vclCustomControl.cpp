/*
 * Drives a windowed control from its messages and paints it through a bitmap in memory. WM_PAINT
 * fits the canvas to the control, calls the virtual Paint and presents the finished rows, while
 * mouse, key and focus messages go to virtual handlers. The bounds are shared state: SetBounds
 * writes them, the window's size and move messages write them back, and Resize then places the
 * aligned children. Colour and font are looked up through the parent links at each read, so a
 * change is passed down the children just to notify and repaint them.
 */
#include "editor/controls/vcl/vclCustomControl.h"

#include <algorithm>
#include <cstdlib>

#include "editor/controls/vcl/vclFormKeys.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvBitmap.h"
#include "toolkit/text/winFontUtils.h"
#include "toolkit/text/winTextElement.h"

namespace slm {

namespace p = platform;

uint32_t ColorToRGB(uint32_t colour) {
  // Just a top byte of 0xFF marks a system colour. clNone (0x1FFFFFFF) does not match and comes
  // out as white, so a caller that gives it a meaning has to test for it first.
  if ((colour & 0xFF000000u) == clSystemColor) return p::GetSysColor(static_cast<int>(colour & 0xFF)) & 0xFFFFFFu;
  return colour & 0xFFFFFFu;
}

TRgbColor ColorToRgb24(uint32_t colour) {
  const uint32_t c = ColorToRGB(colour);
  // The pixel is filled blue first: 0x00112233 gives blue 0x11, green 0x22 and red 0x33.
  return TRgbColor{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

uint32_t MixSystemColors(uint32_t first, uint32_t second, int32_t weight) {
  SLM_ASSERT(weight >= 0 && weight < 256, "MixSystemColors: weight out of range");
  const uint32_t a = ColorToRGB(first), b = ColorToRGB(second);
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // The weights add up to 255 but the sum is divided by 256, so mixing 255 with 255 gives 65025
    // / 256 = 254.
    result |= ((ca * static_cast<uint32_t>(weight) + cb * static_cast<uint32_t>(255 - weight)) / 256) << shift;
  }
  return result;
}

// --- canvas ----------------------------------------------------------------------------------------

TVclCanvas::~TVclCanvas() {
  // The canvas owns its bitmap, which is why copying a canvas is disabled.
  if (mBitmap) mBitmap->Free();
}

bool TVclCanvas::SetSize(int32_t width, int32_t height) {
  // An empty size drops the bitmap; the drawing methods test for it and then do nothing.
  if (width <= 0 || height <= 0) {
    if (mBitmap) mBitmap->Free();
    mBitmap = nullptr;
    mWidth = mHeight = 0;
    mRows.clear();
    return false;
  }
  // The old pixels stay when the size is unchanged, so a Paint has to cover the whole area itself.
  if (mBitmap && width == mWidth && height == mHeight) return true;
  if (mBitmap) mBitmap->Free();
  mBitmap = New<TDirectBitmap>(width, height, FormatR8G8B8);
  mWidth = width;
  mHeight = height;
  mRows.resize(static_cast<size_t>(height));
  // These pointers lead into the bitmap just made and have to be rebuilt whenever it is replaced.
  for (int32_t y = 0; y < height; ++y) mRows[static_cast<size_t>(y)] = mBitmap->RowBytes(y);
  return true;
}

uint32_t TVclCanvas::Pixel(int32_t x, int32_t y) const {
  if (!mBitmap || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  const TRgbColor c = mBitmap->Row24(y)[x];
  return RGBColor(c.R, c.G, c.B);
}

void TVclCanvas::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!mBitmap || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  mBitmap->Row24(y)[x] = ColorToRgb24(colour);
}

void TVclCanvas::FillRect(const TRect& rect, uint32_t colour) {
  if (!mBitmap) return;
  const TRgbColor c = ColorToRgb24(colour);
  // Right and bottom are exclusive: left 2 and right 5 fill columns 2, 3 and 4. An inverted
  // rectangle draws nothing, because the loops do not start.
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, mWidth);
  for (int32_t y = std::max(rect.Top, 0); y < std::min(rect.Bottom, mHeight); ++y) {
    TRgbColor* row = mBitmap->Row24(y);
    for (int32_t x = left; x < right; ++x) row[x] = c;
  }
}

void TVclCanvas::FrameRect(const TRect& r, uint32_t colour) {
  // Without this test a rectangle of zero width would still get a left side one pixel wide.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, colour);
  FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, colour);
  FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, colour);
  FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, colour);
}

void TVclCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  // Horizontal and vertical lines are all the controls draw; others step along the longer axis.
  const int32_t dx = x2 - x1, dy = y2 - y1;
  // From (0, 0) to (4, 2) there are 4 steps, drawing (0, 0), (1, 0), (2, 1) and (3, 1). Equal end
  // points give 0 steps and no pixel.
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  for (int32_t i = 0; i < steps; ++i)
    SetPixel(x1 + (steps ? dx * i / steps : 0), y1 + (steps ? dy * i / steps : 0), colour);
}

void TVclCanvas::Edge(const TRect& r, uint32_t topLeft, uint32_t bottomRight) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // the bottomRight colour.
  FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, topLeft);
  FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, topLeft);
  FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
  FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
}

void TVclCanvas::DottedFrame(const TRect& r, uint32_t colour) {
  // Opposite sides use the same x or y positions, counted from Left and Top, so the dots do not
  // run on evenly round the corners.
  for (int32_t x = r.Left; x < r.Right; x += 2) SetPixel(x, r.Top, colour), SetPixel(x, r.Bottom - 1, colour);
  for (int32_t y = r.Top; y < r.Bottom; y += 2) SetPixel(r.Left, y, colour), SetPixel(r.Right - 1, y, colour);
}

void TVclCanvas::TextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t colour, const TRect& clip) {
  if (!mBitmap || text.empty()) return;
  // A copy takes the text colour and the transparent background, so Font stays as the caller set
  // it for later measuring.
  TFontParams params = Font;
  params.TextColor = ColorToRgb24(colour);
  params.BackMode = kFontBackIgnored;
  TRef<TWinTextElement> element = MakeRef<TWinTextElement>(params, kReadingNatural);
  element->InsertText(1, text, 1, static_cast<int32_t>(text.size()));
  TTextDC dc;
  dc.Target = mBitmap;
  DrawTextElement(element.Get(), x, y, clip, dc);
}

TPoint TVclCanvas::TextExtent(const std::u16string& text) {
  TTextDC dc;
  SelectFont(dc, Font);
  TFontMetrics metrics;
  GetDcFontMetrics(dc, metrics);
  TTextRunMetrics run;
  if (!text.empty()) GetTextExtentInfo(dc, text, 1, static_cast<int32_t>(text.size()), run);
  // The height comes from the font alone, so a blank line takes as much room as a written one.
  return TPoint{text.empty() ? 0 : run.Width, metrics.Height};
}

void TVclCanvas::BlendDib(TFastDIB* dib, int32_t x, int32_t y) {
  if (!mBitmap || !dib || dib->BitCount() != 32) return;
  for (int32_t sy = 0; sy < dib->Height(); ++sy) {
    const int32_t ty = y + sy;
    if (ty < 0 || ty >= mHeight) continue;
    TRgbColor* row = mBitmap->Row24(ty);
    for (int32_t sx = 0; sx < dib->Width(); ++sx) {
      const int32_t tx = x + sx;
      if (tx < 0 || tx >= mWidth) continue;
      // The source pixel holds alpha in the top byte, then red, green and blue: 0x80FF0000 is red
      // at alpha 128. The uint8_t parameters of RGBColor cut the shifted values down to one byte.
      const uint32_t s = *DibPixelAt(dib, sx, sy);
      TRgbColor& d = row[tx];
      const uint32_t blended = AlphaBlendPixel(RGBColor(d.R, d.G, d.B), RGBColor(s >> 16, s >> 8, s), s >> 24);
      d = ColorToRgb24(blended);
    }
  }
}

void TVclCanvas::Draw(const TVclCanvas& source, int32_t x, int32_t y) {
  if (!mBitmap || !source.mBitmap) return;
  TCopyArea area;
  // The copy is limited to what lies inside both canvases, so the row loop below needs no bounds
  // checks of its own.
  if (!ClipCopyArea(TRect{x, y, x + source.mWidth, y + source.mHeight}, TPoint{0, 0}, TPoint{mWidth, mHeight},
                    TPoint{source.mWidth, source.mHeight}, area))
    return;
  for (int32_t row = 0; row < area.H; ++row)
    std::copy_n(source.mBitmap->Row24(area.SY + row) + area.SX, area.W, mBitmap->Row24(area.Y + row) + area.X);
}

p::TPixelRows TVclCanvas::Rows() {
  p::TPixelRows rows;
  // The result borrows mRows and the bitmap's memory, so it must be used before the canvas is
  // resized or destroyed.
  rows.Rows = mRows.data();
  rows.Width = mWidth;
  rows.Height = mHeight;
  return rows;
}

namespace {

// alpha 0 keeps the destination, 255 takes the source; between them each channel steps toward
// the source, the step rounded down (an arithmetic shift) or toward zero.
uint32_t BlendChannels(uint32_t destination, uint32_t source, uint32_t alpha, bool towardZero) {
  if (alpha == 0) return destination & 0xFFFFFFu;
  // The formula below would fall short at full alpha: from 0 to 255 it gives 255 x 255 / 256 =
  // 254.
  if (alpha >= 255) return source & 0xFFFFFFu;
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t d = static_cast<int32_t>((destination >> shift) & 0xFF);
    const int32_t s = static_cast<int32_t>((source >> shift) & 0xFF);
    const int32_t step = static_cast<int32_t>(alpha) * (s - d);
    // The two roundings differ only when the source is darker: destination 10, source 9 and alpha
    // 128 give a step of -128, which the shift turns into -1 (result 9) and the division into 0
    // (result 10).
    const int32_t c = d + (towardZero ? step / 256 : step >> 8);
    result |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
  }
  return result;
}

}  // namespace

uint32_t AlphaBlendPixel(uint32_t destination, uint32_t source, uint32_t alpha) {
  return BlendChannels(destination, source, alpha, false);
}

uint32_t BlendTowards(uint32_t destination, uint32_t source, uint32_t alpha) {
  return BlendChannels(destination, source, alpha, true);
}

// --- control ---------------------------------------------------------------------------------------

TCustomControl::TCustomControl() { GetSystemGuiFont(mFont); }

void TCustomControl::Dispose() {
  UnregisterFormControl(this);
  // Children are detached here, not disposed. Clearing the link keeps their Color and Font from
  // following a pointer to a parent that is gone.
  for (TCustomControl* child : mChildren) child->mParentControl = nullptr;
  mChildren.clear();
  if (mParentControl) mParentControl->RemoveChild(this);
  mParentControl = nullptr;
  // The base class comes last, after the form and the related controls have let go of this one.
  TWinControl::Dispose();
}

void TCustomControl::CreateParams(TWndCreateParams& params) {
  TWinControl::CreateParams(params);
  // Keeps this control's presented buffer from being drawn over its child windows.
  params.Style |= p::WS_CLIPCHILDREN;
  // The setters called before the window exists just store their values; this is where the stored
  // state reaches the window.
  if (mVisible) params.Style |= p::WS_VISIBLE;
  if (!mEnabled) params.Style |= p::WS_DISABLED;
  if (mTabStop) params.Style |= p::WS_TABSTOP;
  params.Left = mBounds.Left;
  params.Top = mBounds.Top;
  params.Width = Width();
  params.Height = Height();
}

void TCustomControl::GetWindowClass(WNDCLASS& windowClass) {
  windowClass.ClassName = WindowClassName();
  windowClass.WndProc = p::MakeWndProc(&p::DefWindowProc);
}

void TCustomControl::CreateIn(TCustomControl* parent) {
  SLM_ASSERT(parent && parent->Handle(), "TCustomControl.CreateIn: the parent has no window");
  // Joining the parent first may realign this control, so CreateParams then reads bounds that are
  // already settled.
  parent->AddChild(this);
  CreateIn(parent->Handle());
}

void TCustomControl::CreateIn(HWND parent) {
  Create(parent);
  // The registration is undone both in Dispose and on WM_DESTROY.
  RegisterFormControl(this);
  Invalidate();
}

HWND TCustomControl::ParentHandle() const { return Handle() ? p::GetParent(Handle()) : nullptr; }

void TCustomControl::AddChild(TCustomControl* child) {
  // A control added before CreateIn passes here a second time and must not be listed twice.
  if (child->mParentControl == this) return;
  if (child->mParentControl) child->mParentControl->RemoveChild(child);
  child->mParentControl = this;
  mChildren.push_back(child);
  if (child->mAlign != TAlign::alNone) Realign();
}

void TCustomControl::RemoveChild(TCustomControl* child) {
  // The remaining siblings are not realigned here; they keep their places until the next Realign.
  std::erase(mChildren, child);
  if (child->mParentControl == this) child->mParentControl = nullptr;
}

void TCustomControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const TRect bounds{left, top, left + std::max(width, 0), top + std::max(height, 0)};
  if (bounds == mBounds) return;
  // Has to be worked out before mBounds is overwritten, because Width and Height read it.
  const bool sized = bounds.Right - bounds.Left != Width() || bounds.Bottom - bounds.Top != Height();
  // Stored before the window is moved, because the WM_SIZE handler builds the new bounds on
  // mBounds.Left and Top.
  mBounds = bounds;
  if (Handle()) {
    // WM_SIZE brings Resize.
    p::SetWindowPos(Handle(), nullptr, left, top, Width(), Height(), p::SWP_NOACTIVATE | p::SWP_NOZORDER);
  } else if (sized) {
    // No window means no WM_SIZE, so Resize is called directly; a mere move does not call it.
    Resize();
  }
}

void TCustomControl::SetAlign(TAlign align) {
  if (align == mAlign) return;
  mAlign = align;
  if (mParentControl) mParentControl->Realign();
}

void TCustomControl::SetConstraints(int32_t minWidth, int32_t minHeight) {
  mMinWidth = std::max(minWidth, 0);
  mMinHeight = std::max(minHeight, 0);
  SetBounds(Left(), Top(), std::max(Width(), mMinWidth), std::max(Height(), mMinHeight));
}

void TCustomControl::Realign() {
  TRect area = ClientRect();
  auto place = [&](TAlign align) {
    // Children with the same alignment are placed in the order they were added, and hidden ones
    // take no room. SetBounds can run a child's OnResize inside this loop, so that handler must
    // not add or remove children of this control.
    for (TCustomControl* c : mChildren) {
      if (c->mAlign != align || !c->mVisible) continue;
      const int32_t w = c->Width(), h = c->Height();
      switch (align) {
        case TAlign::alTop: c->SetBounds(area.Left, area.Top, area.Right - area.Left, h), area.Top += h; break;
        case TAlign::alBottom: c->SetBounds(area.Left, area.Bottom - h, area.Right - area.Left, h), area.Bottom -= h; break;
        case TAlign::alLeft: c->SetBounds(area.Left, area.Top, w, area.Bottom - area.Top), area.Left += w; break;
        case TAlign::alRight: c->SetBounds(area.Right - w, area.Top, w, area.Bottom - area.Top), area.Right -= w; break;
        // The area is not reduced here, so several alClient children would cover the same
        // rectangle.
        case TAlign::alClient:
          c->SetBounds(area.Left, area.Top, std::max(area.Right - area.Left, 0), std::max(area.Bottom - area.Top, 0));
          break;
        case TAlign::alNone: break;
      }
    }
  };
  // The order decides who gets the corners. In a 200 x 100 area with a top child of height 20, a
  // bottom one of 10 and a left one of width 50, the alClient child gets left 50, top 20, width
  // 150 and height 70.
  for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) place(a);
}

void TCustomControl::SetVisible(bool visible) {
  if (visible == mVisible) return;
  mVisible = visible;
  // The siblings are arranged before the window is shown or hidden, so a control that appears is
  // already in its place.
  if (mParentControl && mAlign != TAlign::alNone) mParentControl->Realign();
  if (Handle()) p::ShowWindow(Handle(), visible ? p::SW_SHOWNOACTIVATE : p::SW_HIDE);
}

void TCustomControl::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  if (Handle()) p::EnableWindow(Handle(), enabled);
  EnabledChanged();
}

void TCustomControl::SetTabStop(bool tabStop) {
  mTabStop = tabStop;
  if (!Handle()) return;
  const intptr_t style = p::GetWindowLongPtr(Handle(), p::GWL_STYLE);
  // Changes the one style bit and leaves the rest as they are; without a window CreateParams sets
  // it later.
  p::SetWindowLongPtr(Handle(), p::GWL_STYLE, tabStop ? (style | p::WS_TABSTOP) : (style & ~intptr_t(p::WS_TABSTOP)));
}

uint32_t TCustomControl::Color() const {
  return mParentColor && mParentControl ? mParentControl->Color() : mColor;
}

void TCustomControl::SetColor(uint32_t colour) {
  // The effective colour is read while mParentColor still holds, so taking over the parent's very
  // colour repaints nothing. The raw values are compared, so a system colour and its equal RGB
  // value count as different.
  const uint32_t before = Color();
  mParentColor = false;
  mColor = colour;
  if (before == colour) return;
  ColorChanged();
  for (TCustomControl* child : mChildren) child->ParentColorChanged();
  Invalidate();
}

void TCustomControl::SetParentColor(bool parentColor) {
  if (parentColor == mParentColor) return;
  mParentColor = parentColor;
  ParentColorChanged();
}

void TCustomControl::ParentColorChanged() {
  // The walk down stops at a child with its own colour, since that child's descendants depend on
  // it and not on this change.
  if (!mParentColor) return;
  ColorChanged();
  for (TCustomControl* child : mChildren) child->ParentColorChanged();
  Invalidate();
}

const TFontParams& TCustomControl::Font() const {
  return mParentFont && mParentControl ? mParentControl->Font() : mFont;
}

void TCustomControl::SetFont(const TFontParams& font) {
  mParentFont = false;
  mFont = font;
  // The control adapts to the font before its children do, so a layout made in FontChanged is in
  // place when they react.
  FontChanged();
  for (TCustomControl* child : mChildren) child->ParentFontChanged();
  Invalidate();
}

void TCustomControl::SetParentFont(bool parentFont) {
  if (parentFont == mParentFont) return;
  mParentFont = parentFont;
  ParentFontChanged();
}

void TCustomControl::ParentFontChanged() {
  if (!mParentFont) return;
  FontChanged();
  for (TCustomControl* child : mChildren) child->ParentFontChanged();
  Invalidate();
}

bool TCustomControl::Focused() const { return Handle() && p::GetFocus() == Handle(); }

bool TCustomControl::CanFocus() const {
  if (!Handle()) return false;
  // A disabled ancestor blocks input although the child's own window still counts as enabled, so
  // the chain is walked. IsWindowVisible already takes the ancestors into account.
  for (HWND h = Handle(); h; h = p::GetParent(h))
    if (!p::IsWindowEnabled(h)) return false;
  return p::IsWindowVisible(Handle());
}

void TCustomControl::SetFocus() {
  if (Handle()) p::SetFocus(Handle());
}

bool TCustomControl::MouseInClient() const {
  if (!Handle()) return false;
  TPoint at;
  if (!p::GetCursorPos(at) || !p::ScreenToClient(Handle(), at)) return false;
  return at.X >= 0 && at.Y >= 0 && at.X < Width() && at.Y < Height();
}

void TCustomControl::Invalidate() {
  // No erasing is asked for, as the presented buffer covers the background.
  if (Handle()) p::InvalidateRect(Handle(), nullptr, false);
}

void TCustomControl::Repaint() {
  Invalidate();
  if (Handle()) p::UpdateWindow(Handle());
}

void TCustomControl::PaintToBuffer() {
  mCanvas.Font = Font();
  // An empty control skips Paint and has no bitmap, so WM_PAINT then presents nothing.
  if (mCanvas.SetSize(Width(), Height())) Paint();
}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TCustomControl::Resize() {
  // Children are placed before OnResize runs, so its handler sees their new bounds.
  if (!mChildren.empty()) Realign();
  if (OnResize) OnResize(this);
}

void TCustomControl::Click() {
  // WindowProc does not call Click on a mouse release; what counts as a click is up to the callers
  // of this method.
  if (OnClick) OnClick(this);
}

void TCustomControl::ScrollIntoView() {
  for (TCustomControl* parent = mParentControl; parent; parent = parent->mParentControl)
    if (parent->ScrollInView(this)) return;
}

namespace {

// The id tells this timer from others on the same window, which WM_TIMER passes on to TWinControl.
constexpr uintptr_t kMouseLeaveTimer = 0x5C1E;
constexpr uint32_t kMouseLeavePeriodMs = 50;

TShiftState KeyShiftState() {
  TShiftState shift = 0;
  // GetKeyState sets the high bit while a key is down, which makes the 16-bit result negative.
  if (p::GetKeyState(p::VK_SHIFT) < 0) shift |= ssShift;
  if (p::GetKeyState(p::VK_CONTROL) < 0) shift |= ssCtrl;
  if (p::GetKeyState(p::VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

}  // namespace

TShiftState ShiftStateOf(p::WPARAM mouseKeys) {
  // Mouse messages carry no bit for Alt, so it is read from the keyboard; Shift and Ctrl come from
  // the message itself.
  TShiftState shift = KeyShiftState() & ssAlt;
  if (mouseKeys & p::MK_SHIFT) shift |= ssShift;
  if (mouseKeys & p::MK_CONTROL) shift |= ssCtrl;
  if (mouseKeys & p::MK_LBUTTON) shift |= ssLeft;
  if (mouseKeys & p::MK_RBUTTON) shift |= ssRight;
  if (mouseKeys & p::MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

LRESULT TCustomControl::WindowProc(TWndProcArgs& args) {
  // The signed cast matters during a capture, when the cursor may be left of or above the window:
  // 0xFFFB becomes -5.
  const auto x = static_cast<int16_t>(p::LoWord(static_cast<uintptr_t>(args.LParam)));
  const auto y = static_cast<int16_t>(p::HiWord(static_cast<uintptr_t>(args.LParam)));
  const TShiftState shift = ShiftStateOf(args.WParam);
  switch (args.Msg) {
    case p::WM_PAINT: {
      p::PAINTSTRUCT paint;
      p::BeginPaint(args.Window, paint);
      PaintToBuffer();
      // The whole control is painted into the buffer, but just the invalid rectangles are copied
      // to the window.
      if (mCanvas.Bitmap() && !paint.Rects.empty()) p::PresentWindowPixels(args.Window, mCanvas.Rows(), paint.Rects);
      p::EndPaint(args.Window, paint);
      return 0;
    }
    case p::WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return Brush();
    case p::WM_SIZE: {
      mBounds.Right = mBounds.Left + p::LoWord(static_cast<uintptr_t>(args.LParam));
      mBounds.Bottom = mBounds.Top + p::HiWord(static_cast<uintptr_t>(args.LParam));
      Resize();
      Invalidate();
      return 0;
    }
    case p::WM_MOVE: {
      // The size is read first, because Width and Height change as soon as Left and Top are
      // overwritten.
      const int32_t w = Width(), h = Height();
      mBounds.Left = x, mBounds.Top = y, mBounds.Right = x + w, mBounds.Bottom = y + h;
      return 0;
    }
    case p::WM_LBUTTONDOWN:
    case p::WM_LBUTTONDBLCLK:
      // The capture brings the button release here even when the cursor has left the window by
      // then.
      p::SetCapture(args.Window);
      MouseDown(TMouseButton::mbLeft, shift, x, y);
      return 0;
    case p::WM_RBUTTONDOWN:
    case p::WM_RBUTTONDBLCLK:
      MouseDown(TMouseButton::mbRight, shift, x, y);
      return 0;
    case p::WM_MBUTTONDOWN:
    case p::WM_MBUTTONDBLCLK:
      MouseDown(TMouseButton::mbMiddle, shift, x, y);
      return 0;
    case p::WM_MOUSEMOVE:
      // The flag keeps a single timer running per visit; it is cleared when the cursor has left,
      // so the next move starts a new one.
      if (!mTrackingLeave) {
        mTrackingLeave = true;
        p::SetTimer(args.Window, kMouseLeaveTimer, kMouseLeavePeriodMs);
      }
      MouseMove(shift, x, y);
      return 0;
    case p::WM_TIMER:
      if (args.WParam != kMouseLeaveTimer) return TWinControl::WindowProc(args);
      // A drag with the mouse captured does not count as leaving, even outside the client area;
      // the timer keeps checking until the capture ends.
      if (!MouseInClient() && p::GetCapture() != args.Window) {
        p::KillTimer(args.Window, kMouseLeaveTimer);
        mTrackingLeave = false;
        p::SendMessage(args.Window, p::WM_MOUSELEAVE, 0, 0);
      }
      return 0;
    case p::WM_LBUTTONUP:
      // Released before MouseUp, so a handler that takes a new capture keeps it.
      if (p::GetCapture() == args.Window) p::ReleaseCapture();
      MouseUp(TMouseButton::mbLeft, shift, x, y);
      return 0;
    case p::WM_RBUTTONUP:
      MouseUp(TMouseButton::mbRight, shift, x, y);
      return 0;
    case p::WM_MBUTTONUP:
      MouseUp(TMouseButton::mbMiddle, shift, x, y);
      return 0;
    case p::WM_KEYDOWN: {
      auto key = static_cast<uint16_t>(args.WParam);
      const TShiftState keys = KeyShiftState();
      // The form is offered Enter and Esc first unless the control wants them; if nobody there
      // takes the key, it still reaches KeyDown.
      if ((key == p::VK_RETURN || key == p::VK_ESCAPE) && !WantsKey(key) && SendDialogKey(args.Window, key, keys))
        return 0;
      KeyDown(key, keys);
      return 0;
    }
    case p::WM_KEYUP: {
      auto key = static_cast<uint16_t>(args.WParam);
      KeyUp(key, KeyShiftState());
      return 0;
    }
    case p::WM_SETFOCUS:
      DoEnter();
      FormFocusChanged(args.Window);
      return 0;
    case p::WM_KILLFOCUS:
      DoExit();
      FormFocusChanged(args.Window);
      return 0;
    case p::WM_DESTROY:
      // A window can be destroyed without Dispose, for instance together with its parent window,
      // so the form has to forget the control here too.
      UnregisterFormControl(this);
      return TWinControl::WindowProc(args);
    default:
      return TWinControl::WindowProc(args);
  }
}

}  // namespace slm
