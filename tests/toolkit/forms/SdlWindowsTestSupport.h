// Forms and controls in real SDL windows: the event backend and the window host started when a test
// asks (X11 windows under Xvfb, else the offscreen driver) and stopped at its end.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

class SdlWindowsTest : public ControlsTest {
 protected:
  void TearDown() override {
    StopWindows();
    ControlsTest::TearDown();
  }
  void StartWindows() {
    backend = platform::InstallSdlEventBackend();
    ASSERT_NE(backend, nullptr) << SDL_GetError();
    host = platform::InstallSdlWindowHost();
    ASSERT_NE(host, nullptr);
  }
  void StopWindows() {
    FreeDeferredControls();
    if (host) platform::RemoveSdlWindowHost();
    host = nullptr;
    if (backend) platform::SetEventBackend(nullptr);
    backend = nullptr;
  }
  // Handles messages until done answers true, within twenty seconds.
  template <class F>
  bool PumpUntil(F done) {
    // The X server answers in its own time: the limit is counted on the real clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      app->ProcessMessages();
      platform::WaitMessage(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a spin would hold a core the X server needs
    }
    return done();
  }

  std::shared_ptr<platform::TSdlEventBackend> backend;
  platform::TSdlWindowHost* host = nullptr;
};

// The control's rectangle in its root's (the window's client area's) coordinates.
inline TRect RectInRoot(TFrameControl* control) {
  TRect r;
  control->GetBoundsRect(r);
  for (TFrameControl* c = control->Parent(); c && c->Parent(); c = c->Parent()) {
    TPoint at;
    c->GetPosition(at);
    r = TRect{r.Left + at.X, r.Top + at.Y, r.Right + at.X, r.Bottom + at.Y};
  }
  return r;
}

}  // namespace slm::test
