/*
 * Checks the loader that turns a project into show windows and hands them to the engine. The first
 * test builds a loader for several sets of project keys and compares the size, caption, border and
 * screen mode it derives from them. The second runs a loader on its own thread: it sends windows
 * to a queue that the test empties by hand, and it follows the show time that the test writes into
 * its Timing.
 */
#include "engine/loading/kvSlmSlideLoader2.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineTestSupport.h"
#include "imaging/pixels/BitmapTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "render/device/kxScreen.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

TEST(SlideLoader, WindowParametersComeFromTheProject) {
  const TPoint screen = kxscreen::GetScreen()->GetPrimarySize();
  struct Case {
    const char* main;
    TPoint size;
    const char16_t* caption;
    bool border;
    int32_t mode;
  };
  // The border appears only where opt_scr_full=0 meets opt_withoutborder=0; the fourth case has
  // the same border key with opt_scr_full=1 and gets none. Without a caption key the project name
  // serves, and without that "SlmShow".
  const Case cases[] = {
      {"projectname=Holiday\nopt_scr_full=0", {640, 480}, u"Holiday", false, 2},
      {"projectname=Holiday\nopt_scr_full=0\nopt_withoutborder=0\nopt_scr_caption=Trip\nopt_scr_width=1024\n"
       "opt_scr_height=576",
       {1024, 576}, u"Trip", true, 1},
      {"opt_scr_full=2", screen, u"SlmShow", false, 2},
      {"opt_scr_full=1\nopt_withoutborder=0", screen, u"SlmShow", false, 0},
      {"opt_scr_full=3\nopt_scr_width=320\nopt_scr_height=200", {320, 200}, u"SlmShow", false, 2},
  };
  for (const Case& c : cases) {
    test::TShowRig rig;
    rig.Open({1000}, {}, c.main);
    // Only the case's own keys give the window size.
    if (std::string(c.main).find("opt_scr_width") == std::string::npos)
      for (const char16_t* key : {u"opt_scr_width", u"opt_scr_height"}) {
        // The width key decides for both, so a case has to give both sizes or neither.
        TIniItem* item = rig.Document->FindSection(u"Main")->FindKey(key);
        if (item != nullptr && item->Detach()) item->Free();
      }
    TRef<TSlmSlideLoader> loader = MakeRef<TSlmSlideLoader>(rig.Source.Get(), false, TSlmHostCallbacks{}, 3);
    EXPECT_EQ(loader->Size.X, c.size.X) << c.main;
    EXPECT_EQ(loader->Size.Y, c.size.Y) << c.main;
    EXPECT_EQ(loader->Caption, c.caption) << c.main;
    EXPECT_EQ(loader->HasBorder, c.border) << c.main;
    EXPECT_EQ(loader->ScreenMode(), c.mode) << c.main;
  }
  test::ExpectAssertion([&] { (void)MakeRef<TSlmSlideLoader>(nullptr, false, TSlmHostCallbacks{}, 3); }, "Assertion failure");
}

// The loader on its own thread delivers windows to a queue that the test drains as the engine
// would; the engine side writes the show time.
TEST(SlideLoader, DeliversEachWindowAndWaitsUntilItWasTaken) {
  test::TShowRig rig;
  rig.Open({3000, 6000, 9000}, {{u"", 0}, {u"dissolve", 500}, {u"", 0}});
  TRef<TSlmSlideLoader> loader = MakeRef<TSlmSlideLoader>(rig.Source.Get(), false, TSlmHostCallbacks{}, 3);
  loader->PaceMs = 1;
  loader->Size = TPoint{800, 600};
  loader->SetView(false);
  TRect rect;
  EXPECT_TRUE(loader->GetShowRect(rect));
  EXPECT_EQ(rect.Right - rect.Left, 800);

  TRef<TThreadEventList> queue = MakeRef<TThreadEventList>();
  std::vector<std::string> windows;
  queue->OnEvent = [&](TThreadEventList*, int32_t id, bool&, TObject* data) {
    auto* window = dynamic_cast<TSlideData*>(data);
    ASSERT_EQ(id, kSlideWindowEvent);
    ASSERT_NE(window, nullptr);
    // The containers are alive while the loader waits for this handler.
    windows.push_back(test::TShowRig::Indexes(window->Containers, window->Count));
  };
  loader->Target = queue.Get();
  // Only the newest window is compared, so those on the way to it do not end the wait. The time
  // limit turns a loader that never delivers into a failed expectation.
  auto pumpUntil = [&](const std::string& last) {
    for (uint32_t start = GetTickMs(); windows.empty() || windows.back() != last;) {
      if (GetTickMs() - start > test::kHangMs) return false;
      queue->ProcessEvents();
      std::this_thread::yield();
    }
    return true;
  };
  ASSERT_TRUE(loader->Run());
  EXPECT_TRUE(pumpUntil("0 1 2"));
  EXPECT_EQ(windows, (std::vector<std::string>{"0", "0 1", "0 1 2"}));
  // 7000 lies in the slide from 6000 to 9000, play index 2, so three containers from there give "2
  // 3 4".
  loader->Timing->SetShowTime(7000);
  EXPECT_TRUE(pumpUntil("2 3 4"));
  // Stopping releases a loader blocked in its send.
  loader->Timing->SetShowTime(100);
  // Nothing empties the queue after the jump back to 100, so a window sent for it stays untaken
  // and Stop has to return all the same.
  loader->Stop();
  EXPECT_FALSE(loader->Running());
}

}  // namespace
}  // namespace slm
