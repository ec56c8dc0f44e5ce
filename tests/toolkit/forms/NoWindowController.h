// A form controller whose window never exists: every change becomes an update of the form. The
// client area lies inside the form's bounds by a frame (left, top, right and bottom widths).
#pragma once
#include <string>

#include "toolkit/forms/kvForms.h"

namespace slm::test {

class TNoWindowController : public TFormController {
 public:
  TNoWindowController(TKvForm* form, const TRect& defaultBounds, const TRect& frame)
      : TFormController(form), mDefaultBounds(defaultBounds), mFrame(frame) {}
  void GetDefaultBounds(TRect& rect) override { rect = mDefaultBounds; }
  // Stays false even after SetCapture, which does nothing here.
  bool HasCapture() override { return false; }
  // Reads the form's bounds at each call, so the result follows a moved form. With bounds starting
  // at 100 and a left frame of 4, client x 10 becomes screen x 114; ScreenToClient takes the same
  // two offsets away again.
  void ClientToScreen(const TPoint& p, TPoint& s) override {
    s = {mForm->Bounds().Left + mFrame.Left + p.X, mForm->Bounds().Top + mFrame.Top + p.Y};
  }
  void ScreenToClient(const TPoint& p, TPoint& c) override {
    c = {p.X - mForm->Bounds().Left - mFrame.Left, p.Y - mForm->Bounds().Top - mFrame.Top};
  }
  bool SetBounds(const TRect&) override { return false; }
  bool SetCaption(const std::u16string&) override { return false; }
  bool SetCursor(int32_t) override { return false; }
  bool SetVisible(bool) override { return false; }
  bool SetUnowned(bool) override { return false; }
  bool SetStayOnTop(bool) override { return false; }
  bool SetWindowState(uint8_t) override { return false; }
  bool SetBorderStyle(uint8_t) override { return false; }
  bool SetBorderIcons(uint8_t) override { return false; }
  void Activate() override {}
  void Close() override {}
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void InvalidateAll() override {}
  void InvalidateRect(const TRect&) override {}
  // The client area starts at 0,0 and is the bounds less both frame sides: 200 wide with 4 on each
  // side leaves 192. Bounds must be at least as large as the frame, as nothing here limits the
  // result.
  void GetClientRect(TRect& rect) override {
    const TRect& b = mForm->Bounds();
    TPoint frame;
    GetNonClientSize(frame);
    rect = {0, 0, b.Right - b.Left - frame.X, b.Bottom - b.Top - frame.Y};
  }
  // The frame's fields are four widths, not the edges of a rectangle, so opposite sides are added.
  void GetNonClientSize(TPoint& size) override { size = {mFrame.Left + mFrame.Right, mFrame.Top + mFrame.Bottom}; }
  HWND Handle() override { return nullptr; }

 protected:
  // Protected, so a test can neither put a controller on the stack nor delete it directly.
  ~TNoWindowController() override = default;

 private:
  TRect mDefaultBounds;
  TRect mFrame;
};

}  // namespace slm::test
