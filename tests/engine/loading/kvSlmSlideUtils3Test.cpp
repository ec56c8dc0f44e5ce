/*
 * Exercises the sliding window of slides around the show time and the producer that makes its
 * containers. The cache is moved either by Step, repeated until nothing changes, or by Fill, which
 * makes the whole window in one call; the lists it hands to OnListChanged are journalled by the
 * fixture and compared as text. The window tests open a show on the rig before they make a cache
 * on its producer. The last tests ask the producer directly for its show size, its dialogs and its
 * slides.
 */
#include "engine/loading/kvSlmSlideUtils3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "imaging/pixels/BitmapTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {
namespace {

// A cache over the rig's producer whose deliveries are journalled: each list as its play indexes.
class SlideWindow : public ::testing::Test {
 protected:
  void MakeCache(int32_t capacity = 3) {
    cache = MakeRef<TSlideCache>(rig.Producer.Get(), false, capacity);
    cache->OnListChanged = [this](TSlideCache*, TDrawContainer* const* list, int32_t count) {
      deliveries.push_back(test::TShowRig::Indexes(list, count));
    };
    cache->OnPreload = [this](TSlideCache*, TDrawContainer* container) {
      preloaded.push_back(container->PlayIndex);
    };
  }
  // Steps at a time until nothing more is made (bounded); the deliveries of those steps.
  std::vector<std::string> Settle(double ms) {
    // Clearing first leaves out what earlier calls delivered. With at most ten steps, a cache that
    // never settles ends in a failed comparison instead of an endless loop.
    deliveries.clear();
    for (int i = 0; i < 10 && cache->Step(ms); ++i) {
    }
    return deliveries;
  }
  // Each held container as "index:family/duration", "-" without a transition.
  std::string Held() {
    std::string text;
    for (int32_t i = 0; i < cache->Count; ++i) {
      const TDrawContainer* c = cache->Containers[i];
      text += (i ? " " : "") + std::to_string(c->PlayIndex) + ":";
      if (c->Filter && c->Filter->Effect)
        text += std::to_string(c->Filter->Effect->Family) + "/" + std::to_string(static_cast<int>(c->Filter->Duration));
      else
        text += "-";
    }
    return text;
  }

  test::TShowRig rig;
  TRef<TSlideCache> cache;
  std::vector<std::string> deliveries;
  std::vector<int32_t> preloaded;
};

TEST_F(SlideWindow, FollowsTheShowTimeOneSlidePerStep) {
  // A closing show 0-3000-6000-9000: the second slide dissolves in over 500 ms, the third comes
  // with a mosaic of 800 ms; the first has no transition.
  rig.Effects->Families[6] = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(6, "1", 1));
  rig.Open({3000, 6000, 9000}, {{u"", 0}, {u"dissolve", 500}, {u"mosaic", 800}}, "opt_repeat=close");
  MakeCache();
  struct Case {
    double ms;
    std::vector<std::string> deliveries;
    std::string held;
  };
  // Each delivery differs from the one before by one slide. At 9500 slides 1 and 2 are over, so
  // two steps drop them and two more add 4 and 5 behind 3.
  const Case cases[] = {
      {0, {"0", "0 1", "0 1 2"}, "0:- 1:1/500 2:6/800"},
      {2000, {}, "0:- 1:1/500 2:6/800"},
      // The first slide stays until the dissolve has ended.
      {3500, {}, "0:- 1:1/500 2:6/800"},
      {3501, {"1 2", "1 2 3"}, "1:1/500 2:6/800 3:-"},
      // Past the end of a closing show the window runs on into the next round; the engine clamps.
      {9500, {"2 3", "3", "3 4", "3 4 5"}, "3:- 4:1/500 5:6/800"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Settle(c.ms), c.deliveries) << "at " << c.ms;
    EXPECT_EQ(Held(), c.held) << "at " << c.ms;
  }
  // Each container is preloaded once, though it turns up in several delivered lists.
  EXPECT_EQ(preloaded, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Containers[1] is play index 4 by now, the second slide in the second round: a round of 9000
  // plus its own start at 3000 gives 12000.
  EXPECT_EQ(cache->Containers[1]->LoopOffset, 9000);
  EXPECT_EQ(cache->Containers[1]->Start, 12000);
}

TEST_F(SlideWindow, ARepeatingOneSlideShowUnrollsItsSlide) {
  struct Case {
    double transition;
    std::string held;
    std::vector<double> offsets;
  };
  // Without a transition the three places hold three rounds, 5000 ms apart. With a dissolve,
  // container -1 comes first so that slide 0 has something to dissolve from; it takes one of the
  // three places, which leaves room for only two rounds.
  const Case cases[] = {{0, "0:- 1:- 2:-", {0, 5000, 10000}}, {500, "-1:- 0:1/500 1:1/500", {0, 0, 5000}}};
  for (const Case& c : cases) {
    // The old cache goes before the rig opens another show; MakeCache then takes the producer as
    // it is after Open.
    cache.Reset();
    rig.Open({5000}, {{c.transition > 0 ? u"dissolve" : u"", c.transition}});
    MakeCache();
    Settle(100);
    EXPECT_EQ(Held(), c.held) << "transition " << c.transition;
    for (int32_t i = 0; i < cache->Count; ++i)
      EXPECT_EQ(cache->Containers[i]->LoopOffset, c.offsets[static_cast<size_t>(i)]) << "transition " << c.transition;
  }
}

TEST_F(SlideWindow, ATimeJumpingBackDropsLaterSlidesButNeverTheLastOne) {
  rig.Open({3000, 6000, 9000});
  MakeCache();
  Settle(19000);
  EXPECT_EQ(Held(), "6:- 7:- 8:-");
  // The window never runs empty on the way back: 6 and 7 are dropped, 8 stays until 0 stands
  // before it, and only then goes too.
  EXPECT_EQ(Settle(100), (std::vector<std::string>{"7 8", "8", "0 8", "0", "0 1", "0 1 2"}));
  EXPECT_EQ(rig.Producer->Cursor, 0);
}

TEST_F(SlideWindow, ShowsOfLengthZeroKeepABoundedWindow) {
  struct Case {
    const char* name;
    std::vector<int> times;
    std::vector<std::string> held;  // at 0, 100 and 1e9 ms
  };
  // Two slides of length 0 are not repeated to fill the capacity of 3, and from 100 ms on only the
  // last one is held, however late it gets. A show without slides holds the single container -1.
  const Case cases[] = {{"zero-length slides", {0, 0}, {"0:- 1:-", "1:-", "1:-"}},
                        {"no slides", {}, {"-1:-", "-1:-", "-1:-"}}};
  for (const Case& c : cases) {
    cache.Reset();
    rig.Open(c.times);
    MakeCache();
    const double times[] = {0, 100, 1e9};
    for (size_t i = 0; i < 3; ++i) {
      Settle(times[i]);
      EXPECT_EQ(Held(), c.held[i]) << c.name << " at " << times[i];
    }
    EXPECT_FALSE(cache->Fill(5)) << c.name;
  }
}

TEST_F(SlideWindow, FillMakesTheWholeWindowAtOnce) {
  rig.Open({3000, 6000, 9000}, {{u"", 0}, {u"dissolve", 500}, {u"", 0}});
  MakeCache(2);
  deliveries.clear();
  EXPECT_TRUE(cache->Fill(3200));
  EXPECT_EQ(deliveries, (std::vector<std::string>{"0 1"}));
  // 3300 still lies in the dissolve from 3000 to 3500, so slides 0 and 1 both stay and there is
  // nothing to make.
  EXPECT_FALSE(cache->Fill(3300));
  EXPECT_TRUE(cache->Fill(7000));
  EXPECT_EQ(Held(), "2:- 3:-");
  // The journal runs on over all three calls. At 7000 neither held slide is needed any more, so an
  // empty list is delivered before the new window.
  EXPECT_EQ(deliveries, (std::vector<std::string>{"0 1", "", "2 3"}));
  EXPECT_EQ(cache->First, 2);
  test::ExpectAssertion([&] { (void)MakeRef<TSlideCache>(rig.Producer.Get(), false, 4); }, "Assertion failure");
  test::ExpectAssertion([&] { (void)MakeRef<TSlideCache>(nullptr, false, 3); }, "Assertion failure");
}

TEST(SlideProducer, ShowSizeFitsTheOutput) {
  struct Case {
    const char* main;
    TPoint output;
    bool fill;
    float scale;
    TPoint size;
  };
  // The fixed size 999x599 becomes 1000x600 where the output has room and stays as it is where it
  // has none; 1920x1080 shrinks to the width of 1280, which gives 720. Otherwise the show grows to
  // the output: 800x600 in 1920x1080 is limited by the height, 1080 * 4 / 3 = 1440, while with
  // fill the width decides, 1920 * 3 / 4 = 1440. A scale of 50 leaves the show size unchanged.
  const Case cases[] = {
      {"opt_scr_width=999\nopt_scr_height=599\nopt_scr_fullfixedsize=1", {1001, 601}, false, 100, {1000, 600}},
      {"opt_scr_width=999\nopt_scr_height=599\nopt_scr_fullfixedsize=1", {999, 599}, false, 100, {999, 599}},
      {"opt_scr_width=1920\nopt_scr_height=1080\nopt_scr_fullfixedsize=1", {1280, 1024}, false, 100, {1280, 720}},
      {"opt_scr_width=800\nopt_scr_height=600", {1920, 1080}, false, 100, {1440, 1080}},
      {"opt_scr_width=800\nopt_scr_height=600", {1920, 1080}, true, 100, {1920, 1440}},
      {"opt_scr_width=800\nopt_scr_height=600", {1920, 1080}, false, 50, {1440, 1080}},
      {"MinorVersion=12\nopt_scr_ratio=2", {1000, 1000}, false, 100, {1000, 500}},
  };
  for (const Case& c : cases) {
    test::TShowRig rig;
    rig.Open({1000}, {}, c.main);
    rig.Producer->SetView(c.output, c.fill, c.scale, c.scale);
    EXPECT_EQ(rig.Producer->ShowSize.X, c.size.X) << c.main << " in " << c.output.X << "x" << c.output.Y;
    EXPECT_EQ(rig.Producer->ShowSize.Y, c.size.Y) << c.main << " in " << c.output.X << "x" << c.output.Y;
    TRect rect;
    EXPECT_TRUE(rig.Producer->GetShowRect(rect));
    // Only the horizontal edges are compared, because with fill the show is 1440 high in an output
    // of 1080.
    EXPECT_LE(rect.Right, c.output.X);
    EXPECT_GE(rect.Left, 0);
  }
}

TEST(SlideProducer, DialogsAreFoundByName) {
  test::TShowRig rig;
  rig.Open({1000}, {}, "opt_customdialogscount=2\ncustom_dialog1=Intro\ncustom_dialog2=Credits");
  rig.Document->FindOrAddSection(u"dialog_2_")->WriteString(u"DialogPause", u"0");
  rig.Document->FindOrAddSection(u"dialog_1_");
  rig.Document->FindOrAddSection(u"dialog_Extra");
  struct Case {
    const char16_t* name;
    bool found;
    bool pauses;
  };
  // Names match without regard to case, and a section named after the dialog is found without a
  // number, as with Extra. A dialog pauses the show unless DialogPause says 0. For names that are
  // not found, the last column is not compared.
  const Case cases[] = {{u"credits", true, false}, {u"Intro", true, true}, {u"Extra", true, true},
                        {u"help", false, true},    {u"Missing", false, true}};
  for (const Case& c : cases) {
    TRef<TSlmDialog> dialog = TRef<TSlmDialog>::Adopt(rig.Producer->GetDialog(c.name));
    const std::string label(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(static_cast<bool>(dialog), c.found) << label;
    if (dialog) { EXPECT_EQ(dialog->PausesShow, c.pauses) << label; }
  }
  // The name "help", not found above, now leads to the dialog whose section carries the help key.
  rig.Document->FindSection(u"dialog_1_")->WriteString(u"help", u"1");
  TRef<TSlmDialog> help = TRef<TSlmDialog>::Adopt(rig.Producer->GetDialog(u"help"));
  EXPECT_TRUE(help);
}

TEST(SlideProducer, ContainersNeedATimingRecordAndSlidesNeedSlides) {
  test::TShowRig rig;
  rig.Open({});
  test::ExpectAssertion([&] { (void)rig.Producer->MakeSlide(0, 0); }, "No Slides in Presentation");
  // Index -1 asks for the empty slide, which needs no slides in the show.
  TRef<TSlmSlide> empty = TRef<TSlmSlide>::Adopt(rig.Producer->MakeSlide(-1, 0));
  EXPECT_TRUE(empty);
  // With index -1 the lack of slides does not matter, so the missing timing record is what raises
  // the assertion.
  rig.Producer->CurrentTiming.Reset();
  test::ExpectAssertion([&] { (void)rig.Producer->MakeContainer(-1); }, "TSlideProducer.CurrentTiming not Assigned");
}

}  // namespace
}  // namespace slm
