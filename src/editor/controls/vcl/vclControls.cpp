/*
 * Makes a button, a check box, a panel and a multi-line label take their background from the
 * parent. The panel and the label, when they paint, send the parent a control-colour message and
 * read the colour back out of the brush it returns. In the label a new caption is split into
 * lines, then measured, and then the window is resized or marked for painting. Painting relies on
 * the line heights and total height stored by that measuring, so a change that affects them has to
 * go through Relayout.
 */
#include "editor/controls/vcl/vclControls.h"

#include <algorithm>

#include "toolkit/forms/vclForms.h"

namespace slm {

namespace p = platform;

// The parent control's WindowProc is called directly, so this works even while the parent has no
// window. A panel that follows its own parent forwards again, and the climb ends at an ancestor
// that answers with its own brush.
p::LRESULT ParentControlColor(TCustomControl* control, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  if (TCustomControl* parent = control->ParentControl()) {
    TWndProcArgs args{parent->Handle(), message, wParam, lParam};
    return parent->WindowProc(args);
  }
  const HWND parent = control->ParentHandle();
  return parent ? p::SendMessage(parent, message, wParam, lParam) : 0;
}

LRESULT TButton::WindowProc(TWndProcArgs& args) {
  // The base WindowProc has no case for the reflected message, so with styles off or without a
  // parent control it goes on to TWinControl.
  if (args.Msg == CN_CTLCOLORBTN && IsVistaThemed() && ParentControl()) return ParentControl()->Brush();
  return TCustomControl::WindowProc(args);
}

LRESULT TCheckBox::WindowProc(TWndProcArgs& args) {
  if (args.Msg == CN_CTLCOLORSTATIC && IsVistaThemed() && ParentControl()) return ParentControl()->Brush();
  return TCustomControl::WindowProc(args);
}

LRESULT TPanel::WindowProc(TWndProcArgs& args) {
  // Without a parent the base class answers with the panel's own brush, so the children still get
  // a background.
  if ((args.Msg == WM_CTLCOLORBTN || args.Msg == WM_CTLCOLORSTATIC) && ParentBackground &&
      (ParentControl() || ParentHandle()))
    return ParentControlColor(this, args.Msg, args.WParam, args.LParam);
  return TCustomControl::WindowProc(args);
}

void TPanel::Paint() {
  uint32_t colour = Color();
  if (ParentBackground && (ParentControl() || ParentHandle())) {
    // BrushOfColor sets bit 24, so even black arrives as 0x1000000; a 0 means that nobody answered
    // and the panel keeps its own colour.
    if (const p::LRESULT brush = ParentControlColor(this, WM_CTLCOLORSTATIC, 0, 0)) colour = ColorOfBrush(brush);
  }
  Canvas().FillRect(ClientRect(), colour);
}

// --- TLabelW ---------------------------------------------------------------------------------------

std::vector<std::u16string> SplitLabelLines(const std::u16string& caption) {
  std::vector<std::u16string> lines;
  lines.reserve(4);
  std::u16string line;
  for (size_t i = 0; i < caption.size(); ++i) {
    const char16_t c = caption[i];
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
    // CR LF and LF CR are one break; two equal characters are two.
    if (i + 1 < caption.size()) {
      const char16_t next = caption[i + 1];
      if ((next == u'\r' || next == u'\n') && next != c) ++i;
    }
  }
  // The last line is added even when empty: "a", CR, LF, LF, "b" gives "a", "" and "b", and "a",
  // LF gives "a" and "".
  lines.push_back(line);
  return lines;
}

TLabelW::TLabelW() { SetBounds(0, 0, 65, 17); }

LRESULT TLabelW::WindowProc(TWndProcArgs& args) {
  if (args.Msg == p::WM_ERASEBKGND) return mParentBackground ? 0 : 1;
  if (args.Msg == WM_CTLCOLORBTN || args.Msg == WM_CTLCOLORSTATIC)
    return ParentControlColor(this, args.Msg, args.WParam, args.LParam);
  return TCustomControl::WindowProc(args);
}

void TLabelW::SetCaption(const std::u16string& caption) {
  if (caption == mCaption) return;
  mCaption = caption;
  mLines = SplitLabelLines(caption);
  Relayout();
}

void TLabelW::SetAlignment(uint8_t alignment) {
  if (alignment == mAlignment) return;
  mAlignment = alignment;
  // Alignment moves the lines only while painting, so the measured sizes stay valid and no
  // Relayout is needed.
  Invalidate();
}

void TLabelW::SetLayout(uint8_t layout) {
  if (layout == mLayout) return;
  mLayout = layout;
  Invalidate();
}

void TLabelW::SetTextMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  mMargins = TRect{left, top, right, bottom};
  Relayout();
}

void TLabelW::SetAutoSize(bool autoWidth, bool autoHeight) {
  mAutoWidth = autoWidth;
  mAutoHeight = autoHeight;
  Relayout();
}

void TLabelW::SetParentBackground(bool on) {
  if (on == mParentBackground) return;
  mParentBackground = on;
  Invalidate();
}

void TLabelW::Relayout() {
  // TextExtent needs a font but no bitmap, so this canvas is never sized and a label can be
  // measured before its window exists.
  TVclCanvas screen;
  screen.Font = Font();
  mLineHeights.clear();
  mTextWidth = 0;
  mTextHeight = 0;
  for (const std::u16string& line : mLines) {
    const TPoint size = screen.TextExtent(line);
    mLineHeights.push_back(size.Y);
    mTextWidth = std::max(mTextWidth, size.X);
    mTextHeight += size.Y;
  }
  const int32_t neededWidth = mTextWidth + mMargins.Left + mMargins.Right;
  const int32_t neededHeight = mTextHeight + mMargins.Top + mMargins.Bottom;
  int32_t left = Left(), width = Width(), height = Height();
  // With left 100, width 65 and a needed width of 85, a right-aligned label moves to left 80 and a
  // centred one to 90.
  if (mAutoWidth && neededWidth != width) {
    // The alignment's anchor stays: a right-aligned label grows to the left, a centred one both ways.
    if (mAlignment == kLabelRight) left -= neededWidth - width;
    else if (mAlignment == kLabelCenter) left -= (neededWidth - width) / 2;
    width = neededWidth;
  }
  if (mAutoHeight) height = neededHeight;
  // SetBounds does nothing for equal bounds, yet the text may have changed, so the repaint has to
  // be asked for here.
  if (left == Left() && width == Width() && height == Height()) {
    Invalidate();
    return;
  }
  SetBounds(left, Top(), width, height);
}

void TLabelW::Paint() {
  TVclCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  uint32_t back = Color();
  if (mParentBackground) {
    if (const p::LRESULT brush = ParentControlColor(this, WM_CTLCOLORSTATIC, 0, 0)) back = ColorOfBrush(brush);
  }
  canvas.FillRect(client, back);
  const TRect area{client.Left + mMargins.Left, client.Top + mMargins.Top, client.Right - mMargins.Right,
                   client.Bottom - mMargins.Bottom};
  int32_t y = area.Top;
  // Text taller than the area starts above area.Top; TextOut then cuts it at the client rectangle,
  // not at the margins.
  if (mLayout == kLayoutBottom) y = area.Bottom - mTextHeight;
  else if (mLayout == kLayoutCenter) y = area.Top + (area.Bottom - area.Top - mTextHeight) / 2;
  const uint32_t colour = RGBColor(Font().TextColor.R, Font().TextColor.G, Font().TextColor.B);
  for (size_t i = 0; i < mLines.size() && i < mLineHeights.size(); ++i) {
    // Relayout keeps just the widest width, so the width of this line is measured again to align
    // it by itself.
    const int32_t w = canvas.TextExtent(mLines[i]).X;
    int32_t x = area.Left;
    if (mAlignment == kLabelRight) x = area.Right - w;
    else if (mAlignment == kLabelCenter) x = area.Left + (area.Right - area.Left - w) / 2;
    canvas.TextOut(x, y, mLines[i], colour, client);
    y += mLineHeights[i];
  }
}

}  // namespace slm
