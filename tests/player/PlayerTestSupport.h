// Helpers of the player's tests: a window that exists only as form state, a desktop of given
// monitors, show documents from their keys, and an application on the test's thread.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/app/vclApplication.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "platform/gl/GlDisplays.h"
#include "platform/window/WindowLayer.h"
#include "render/device/FakeDesktop.h"
#include "render/device/kxScreen.h"
#include "toolkit/forms/NoWindowController.h"
#include "toolkit/forms/kvForms.h"

namespace slm::test {

// A window as form state only; its frame adds 8 x 30 and the client origin is 4, 26 inside it.
// Close requests are counted, not carried out.
class TStateController : public TNoWindowController {
 public:
  explicit TStateController(TKvForm* form) : TNoWindowController(form, {0, 0, 100, 100}, {}) {}
  void ClientToScreen(const TPoint& p, TPoint& s) override {
    const bool framed = mForm->BorderKind() != 0;
    s = {mForm->Bounds().Left + p.X + (framed ? 4 : 0), mForm->Bounds().Top + p.Y + (framed ? 26 : 0)};
  }
  void ScreenToClient(const TPoint& p, TPoint& c) override { c = p; }
  void Close() override { ++Closes; }
  void GetNonClientSize(TPoint& size) override { size = mForm->BorderKind() != 0 ? TPoint{8, 30} : TPoint{0, 0}; }

  int32_t Closes = 0;  // close requests

 protected:
  ~TStateController() override = default;
};

inline TFormController* MakeStateController(TKvForm* form) { return New<TStateController>(form); }

// The desktop the tests lay shows out on: monitors whose work areas are the whole monitors.
class TDesktop {
 public:
  explicit TDesktop(const std::vector<TRect>& monitors) : mTable(Displays(monitors)) {}

 private:
  static std::vector<platform::TDisplayInfo> Displays(const std::vector<TRect>& monitors) {
    std::vector<platform::TDisplayInfo> displays;
    for (const TRect& r : monitors) displays.push_back({r, r, 60});
    return displays;
  }
  TMonitorTable mTable;
};

inline TIniFile* MakeShowDocument(const std::string& mainKeys, const std::vector<int>& times = {3000, 6000}) {
  std::ostringstream text;
  text << "\xEF\xBB\xBF[Main]\n" << mainKeys << "\n[Times]\nopt_slidescount=" << times.size() << "\n";
  for (size_t i = 0; i < times.size(); ++i) text << "opt_synchpos" << i + 1 << "=" << times[i] << "\n";
  for (size_t i = 0; i < times.size(); ++i) text << "[Slide" << i + 1 << "]\n";
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TStringStream> stream = MakeRef<TStringStream>(text.str());
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini.Detach();
}

// The application of one test, on the test's (main) thread.
class PlayerAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    app = CreateVCLApplication(true, true);
  }
  void TearDown() override {
    if (!app->Finalised()) app->Shutdown();
    app->Free();
  }
  // Handles the messages of the test's thread until done() holds; false after 20 s.
  template <class Pred>
  bool PumpUntil(Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      platform::WaitMessage(5);
      app->ProcessMessages();
    }
    return true;
  }

  TVCLApplication* app = nullptr;
};

}  // namespace slm::test
