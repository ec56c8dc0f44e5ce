/*
 * Checks which slides the root item draws at a given show time, using a drawer that records
 * drawing calls as strings. The fixture opens one show, makes a container per slide and gives the
 * slides short names. Frame moves the show time, passes the containers to SetSlides, draws, and
 * returns what the drawer recorded. The root item carries state from one frame to the next, so the
 * order of Frame calls within a test matters.
 */
#include "engine/show/SlmRootItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {
namespace {

// Draw is empty, so the overlay adds no calls of its own to the recording and shows up just as
// "DrawItem overlay".
class TOverlay : public TDrawItem {
 public:
  void Draw(TDeviceDrawer*) override {}

 protected:
  ~TOverlay() override = default;
};

// A window of containers made by the producer of a show 0-3000-6000-9000 whose second slide comes in
// with a dissolve of 500 ms and whose third has a transition time but no effect.
class RootItem : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Open({3000, 6000, 9000}, {{u"", 0}, {u"dissolve", 500}, {u"", 400}});
    for (int32_t index = 0; index < 3; ++index) {
      containers.push_back(TRef<TDrawContainer>::Adopt(rig.Producer->MakeContainer(index)));
      // The name is keyed by the slide inside the container, not by the container.
      drawer->Names[containers.back()->Slide.Get()] = "s" + std::to_string(index);
      list.push_back(containers.back().Get());
    }
    drawer->Names[overlay.Get()] = "overlay";
    drawer->OutputRect = TRect{0, 0, 800, 600};
    // The viewport leaves bands 100 pixels wide at the left (0..100) and right (700..800) of the
    // output for the hider to paint.
    drawer->Viewport = TRect{100, 0, 700, 600};
  }
  // SetSlides must run before Draw, as it picks the slides for the time just set. With from = 1
  // the first container is left out, so the window begins at 3000.
  std::vector<std::string> Frame(double ms, TDrawItem* withOverlay, int32_t from = 0) {
    rig.Timing->SetShowTime(ms);
    drawer->Calls.clear();
    visible = root->SetSlides(list.data() + from, static_cast<int32_t>(list.size()) - from, withOverlay);
    root->Draw(drawer.Get());
    return drawer->Calls;
  }

  test::TShowRig rig;
  std::vector<TRef<TDrawContainer>> containers;
  // Plain pointers into what containers owns, in the array form that SetSlides takes.
  std::vector<TDrawContainer*> list;
  TRef<TOverlay> overlay = MakeRef<TOverlay>();
  TRef<test::TEngineRecordingDrawer> drawer = MakeRef<test::TEngineRecordingDrawer>();
  TRef<TRootItem> root = MakeRef<TRootItem>(true);
  bool visible = false;
};

// The draw proxy makes the engine's root item and hands it the containers as plain objects.
TEST_F(RootItem, TheDrawProxyGetsTheEnginesRootItem) {
  const TProxyRootItemCreator before = ProxyRootItemCreator;
  InstallProxyRootItem();
  TRef<TProxyRootItem> proxyRoot = TRef<TProxyRootItem>::Adopt(ProxyRootItemCreator());
  // The creator is a global, so it is put back at once and later tests don't see the installed
  // one.
  ProxyRootItemCreator = before;
  // Copying converts the pointers to TObject* one by one; the array of container pointers can't be
  // passed as an array of base pointers.
  std::vector<TObject*> objects(list.begin(), list.end());
  rig.Timing->SetShowTime(3200);
  ASSERT_TRUE(proxyRoot->SetSlides(objects.data(), static_cast<int32_t>(objects.size()), overlay.Get()));
  drawer->Calls.clear();
  proxyRoot->Draw(drawer.Get());
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{"DrawTransition s0 s1", "DrawItem overlay"}));
  // Something that is not a container shows nothing.
  TObject* const stranger[1] = {overlay.Get()};
  EXPECT_FALSE(proxyRoot->SetSlides(stranger, 1, nullptr));
}

// The dissolve covers 3000 to 3500 with both ends included, so 3501 is the first time listed that
// shows s1 alone.
TEST_F(RootItem, PicksTheSlidesVisibleAtTheTime) {
  struct Case {
    double ms;
    std::vector<std::string> calls;
    bool transition;
  };
  const Case cases[] = {
      {1000, {"DrawItem s0", "DrawItem overlay"}, false},
      {3000, {"DrawTransition s0 s1", "DrawItem overlay"}, true},
      {3200, {"DrawTransition s0 s1", "DrawItem overlay"}, true},
      {3500, {"DrawTransition s0 s1", "DrawItem overlay"}, true},
      {3501, {"DrawItem s1", "DrawItem overlay"}, false},
      // The start of a slide without a descriptor still shows the outgoing slide, also while the
      // next slide's transition time runs.
      {6000, {"DrawItem s1", "DrawItem overlay"}, false},
      {6200, {"DrawItem s1", "DrawItem overlay"}, false},
      {8000, {"DrawItem s2", "DrawItem overlay"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Frame(c.ms, overlay.Get()), c.calls) << "at " << c.ms;
    EXPECT_TRUE(visible) << "at " << c.ms;
    EXPECT_EQ(root->TransitionActive, c.transition) << "at " << c.ms;
  }
  Frame(3200, overlay.Get());
  // 3200 lies 200 ms after the second slide's start at 3000. The frame is drawn again because the
  // loop ended at 8000.
  EXPECT_EQ(root->FilterTime, 200);
}

TEST_F(RootItem, AWindowThatStartsAfterTheTimeDrawsNothing) {
  EXPECT_TRUE(Frame(2000, overlay.Get(), 1).empty());
  EXPECT_FALSE(visible);
  EXPECT_FALSE(root->SetSlides(nullptr, 0, overlay.Get()));
}

TEST_F(RootItem, UnchangedFramesReportNoChange) {
  Frame(3200, overlay.Get());
  EXPECT_TRUE(root->Changed);
  Frame(3200, overlay.Get());
  EXPECT_FALSE(root->Changed) << "same slides, same transition time";
  Frame(3300, overlay.Get());
  EXPECT_TRUE(root->Changed) << "the transition moved";
  Frame(4000, overlay.Get());
  EXPECT_TRUE(root->Changed) << "another slide in first place";
}

TEST_F(RootItem, TheHiderIsPaintedOnlyWithoutAnOverlayAndSharpeningWrapsTheSlides) {
  // The first component ends up in the lowest byte: 0x30, 0x20, 0x10 is recorded as ff102030, with
  // full alpha in front.
  root->HiderColor = TRgbColor{0x30, 0x20, 0x10};
  const std::vector<std::string> withOverlay = Frame(1000, overlay.Get());
  EXPECT_EQ(withOverlay, (std::vector<std::string>{"DrawItem s0", "DrawItem overlay"}));
  const std::vector<std::string> without = Frame(1000, nullptr);
  ASSERT_GE(without.size(), 2u);
  EXPECT_EQ(without[0], "DrawItem s0");
  for (size_t i = 1; i < without.size(); ++i) EXPECT_EQ(without[i], "ClearRect ff102030") << i;

  // The overlay is drawn after the texture is closed, so sharpening leaves it alone. The strength
  // 0.5 is recorded as 50.
  root->Sharpen = 0.5f;
  EXPECT_EQ(Frame(3200, overlay.Get()),
            (std::vector<std::string>{"BeginRenderToTexture", "DrawTransition s0 s1", "EndRenderToTexture 50",
                                      "DrawItem overlay"}));
}

}  // namespace
}  // namespace slm
