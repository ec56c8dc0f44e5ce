/*
 * Gives a child window two scroll bars whose state is kept as data and never drawn. A scroll
 * message runs from WindowProc to ScrollMessage, which works out the new position, asks CanScroll,
 * records the bar and reports through Scrolled. Bar records are written only while the handle is
 * marked, between CreateHandle and the window's destruction.
 */
#include "editor/controls/hosts/VirtScrollBox.h"

#include <algorithm>

#include "platform/window/WindowLayer.h"

namespace slm {

namespace p = platform;

// Max 0 is invalid even at position 0, as there is nothing to scroll.
bool IsValidScrollData(const TScrollData& data) { return data.Position >= 0 && data.Position <= data.Max && data.Max > 0; }

void TVirtScrollBox::Dispose() {
  mHandleMarked = false;
  TWinControl::Dispose();
}

void TVirtScrollBox::CreateParams(TWndCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= p::WS_VISIBLE | p::WS_CLIPSIBLINGS;
  if (mScrollBars & kScrollHorz) params.Style |= p::WS_HSCROLL;
  if (mScrollBars & kScrollVert) params.Style |= p::WS_VSCROLL;
}

void TVirtScrollBox::GetWindowClass(WNDCLASS& windowClass) {
  static const p::WNDPROC classProc = p::MakeWndProc(&p::DefWindowProc);
  windowClass.ClassName = u"TVirtScrollBox";
  windowClass.WndProc = classProc;
  // The boxes' trees tell a double click from two presses (the slide list's double-click action).
  windowClass.Style |= p::CS_DBLCLKS;
}

void TVirtScrollBox::CreateHandle(HWND parent) {
  Create(parent);
  // Marked before the two updates, which would otherwise record nothing. They bring in ranges set
  // before the window existed.
  mHandleMarked = true;
  UpdateScrollBar(kBarHorz, HorzScroll, false);
  UpdateScrollBar(kBarVert, VertScroll, false);
}

bool TVirtScrollBox::CanScroll(int32_t, TScrollData&) { return true; }

void TVirtScrollBox::Scrolled(int32_t bar, int32_t code, TScrollData& data) {
  if (OnScroll) OnScroll(this, bar, code, data);
}

bool TVirtScrollBox::UpdateScrollBar(int32_t bar, const TScrollData& data, bool redraw) {
  (void)redraw;  // no bar is drawn
  const bool valid = IsValidScrollData(data);
  if (!mHandleMarked) return valid;
  TScrollBarInfo info;
  info.Mask = p::SIF_RANGE | p::SIF_PAGE | p::SIF_POS | p::SIF_DISABLENOSCROLL;
  if (valid) {
    // A Windows bar can reach its maximum less the page plus 1, so the range is widened to make
    // Max reachable: Max 100 with Page 10 gives 109, and 109 - 10 + 1 is 100.
    info.Max = data.Page > 0 ? data.Max + data.Page - 1 : data.Max;
    info.Page = data.Page;
    info.Pos = data.Position;
  }
  mBars[bar == kBarVert ? 1 : 0] = info;
  return valid;
}

void TVirtScrollBox::SetScrollBars(uint8_t bars) {
  if (bars == mScrollBars) return;
  mScrollBars = bars;
  HWND window = Handle();
  if (!window) return;
  // A new window takes the new styles, at the old place under the old parent.
  HWND parent = p::GetParent(window);
  // The place has to be read while the old window exists; it is turned into parent coordinates for
  // SetBounds.
  TRect bounds;
  p::GetWindowRect(window, bounds);
  TPoint topLeft{bounds.Left, bounds.Top};
  p::ScreenToClient(parent, topLeft);
  mHandleMarked = false;
  p::DestroyWindow(window);
  CreateHandle(parent);
  SetBounds(TRect{topLeft.X, topLeft.Y, topLeft.X + bounds.Right - bounds.Left, topLeft.Y + bounds.Bottom - bounds.Top});
}

bool TVirtScrollBox::CornerRect(TRect& rect) {
  HWND window = Handle();
  if (!window || !p::GetParent(window)) return false;
  TRect client, outer;
  p::GetClientRect(window, client);
  p::GetWindowRect(window, outer);
  const int32_t cw = client.Right - client.Left, ch = client.Bottom - client.Top;
  const int32_t w = outer.Right - outer.Left, h = outer.Bottom - outer.Top;
  // The area right of and below the client area: a 183 x 83 client in a 200 x 100 window gives
  // (183, 83, 200, 100). The rectangle is filled even when the answer is false.
  rect = TRect{cw, ch, w, h};
  return cw < w && ch < h;
}

bool TVirtScrollBox::ScrollMessage(int32_t bar, TScrollData& data, TMessage& message) {
  message.Result = 1;
  int32_t code = p::LoWord(static_cast<uintptr_t>(message.WParam));
  // Both thumb codes reach Scrolled as SB_THUMBTRACK, so a handler needs one case for them.
  if (code == p::SB_THUMBPOSITION) code = p::SB_THUMBTRACK;
  // 64-bit sums: steps near the 32-bit limits clamp instead of wrapping.
  int64_t position;
  switch (code) {
    case p::SB_LINEUP: position = int64_t{data.Position} - data.LineStep; break;
    case p::SB_LINEDOWN: position = int64_t{data.Position} + data.LineStep; break;
    case p::SB_PAGEUP: position = int64_t{data.Position} - data.PageStep; break;
    case p::SB_PAGEDOWN: position = int64_t{data.Position} + data.PageStep; break;
    // The message carries the thumb position in 16 bits, so a drag reaches at most 65535.
    case p::SB_THUMBTRACK: position = p::HiWord(static_cast<uintptr_t>(message.WParam)); break;
    case p::SB_ENDSCROLL:
      Scrolled(bar, p::SB_ENDSCROLL, data);
      message.Result = 0;
      return true;
    default: return false;
  }
  // Position 95 with a page step of 10 and Max 100 gives 105, cut to 100. Zero is applied last and
  // wins over a negative Max.
  position = std::max<int64_t>(std::min<int64_t>(position, data.Max), 0);
  if (position == data.Position) return false;
  const int32_t old = data.Position;
  // CanScroll is shown the new position in place; a refusal puts the old one back before anything
  // is recorded or reported.
  data.Position = static_cast<int32_t>(position);
  if (!CanScroll(bar, data)) {
    data.Position = old;
    return false;
  }
  UpdateScrollBar(bar, data, true);
  Scrolled(bar, code, data);
  message.Result = 0;
  return true;
}

LRESULT TVirtScrollBox::WindowProc(TWndProcArgs& args) {
  switch (args.Msg) {
    // Reports the background as erased, so no default fill flashes before the content is painted.
    case p::WM_ERASEBKGND: return 1;
    case p::WM_HSCROLL:
    case p::WM_VSCROLL: {
      const bool vertical = args.Msg == p::WM_VSCROLL;
      TMessage message{args.Msg, args.WParam, args.LParam, 0};
      // A message that moved nothing goes on to the base class.
      if (ScrollMessage(vertical ? kBarVert : kBarHorz, vertical ? VertScroll : HorzScroll, message)) return message.Result;
      break;
    }
    case p::WM_DESTROY: mHandleMarked = false; break;
    default: break;
  }
  return TWinControl::WindowProc(args);
}

}  // namespace slm
