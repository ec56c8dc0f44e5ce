// The document's dialogs in real host forms of the window layer (offscreen or under Xvfb): clicks
// and keys posted to the form's window before its modal run, and the form's picture.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvCtrlVectorDraw.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/native/winSurface.h"

namespace slm::test {

class DialogsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The real radio glyph, for the pictures under review.
    RadioGlyphHook = &DrawRadioGlyph;
    InstallVclHostForms();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    FreeDeferredControls();
    ControlsTest::TearDown();
  }
};

inline platform::HWND FormWindow(TFormServices* services) {
  return static_cast<TVclForm*>(services->GetForm())->Handle();
}

// A point of the control (its centre by default) in its root's (the form's client) coordinates.
inline TPoint CentreInRoot(TFrameControl* control, int32_t x = -1, int32_t y = -1) {
  TPoint at{x < 0 ? control->Width() / 2 : x, y < 0 ? control->Height() / 2 : y};
  for (TFrameControl* c = control; c != nullptr && c->Parent() != nullptr; c = c->Parent()) {
    TPoint p;
    c->GetPosition(p);
    at.X += p.X;
    at.Y += p.Y;
  }
  return at;
}

// Queued for the form's window: they arrive once its modal run (or a message pump) starts.
inline void PostClick(TFormServices* services, TFrameControl* control, int32_t x = -1, int32_t y = -1) {
  namespace p = platform;
  const TPoint at = CentreInRoot(control, x, y);
  p::PostMessage(FormWindow(services), p::WM_LBUTTONDOWN, p::MK_LBUTTON, p::MakeLParam(at.X, at.Y));
  p::PostMessage(FormWindow(services), p::WM_LBUTTONUP, 0, p::MakeLParam(at.X, at.Y));
}
inline void PostKey(TFormServices* services, platform::WPARAM key) {
  platform::PostMessage(FormWindow(services), platform::WM_KEYDOWN, key, 1);
}

// What the form shows, from its surface.
inline Picture FormPicture(TFormServices* services) {
  TWinSurface* surface = static_cast<TVclForm*>(services->GetForm())->RootFrame()->Surface();
  Picture picture;
  picture.Width = surface->Width();
  picture.Height = surface->Height();
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) picture.Pixels.push_back(surface->PixelAt(x, y) | 0xFF000000u);
  return picture;
}

}  // namespace slm::test
