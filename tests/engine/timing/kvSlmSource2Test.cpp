#include "engine/timing/kvSlmSource2.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineTestSupport.h"
#include "imaging/pixels/BitmapTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// A source over a show of the given slide times; the effects answer from the table.
class ShowSource : public ::testing::Test {
 protected:
  void SetUp() override {
    effects = MakeRef<test::TTableEffects>();
    install = std::make_unique<test::TEffectsInstall>(effects.Get());
    accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  }
  TRef<TSlmSource> Open(const std::vector<int>& times, const std::string& main = "",
                        const std::vector<std::string>& slides = {}, uint32_t seed = 7) {
    document = TRef<TIniFile>::Adopt(test::MakeShowDocument(times, main, slides));
    return MakeRef<TSlmSource>(accessor.Get(), document.Get(), false, seed);
  }
  void SetTransitions(std::vector<double> times) {
    effects->Slides.resize(times.size());
    for (size_t i = 0; i < times.size(); ++i) effects->Slides[i].TransitionTime = times[i];
  }

  TRef<test::TTableEffects> effects;
  std::unique_ptr<test::TEffectsInstall> install;
  TRef<TFileAccessor> accessor;
  TRef<TIniFile> document;
};

TEST_F(ShowSource, SlideTimesFollowTheSynchronisationPoints) {
  struct Case {
    const char* name;
    const char* main;
    std::vector<double> ins, outs, visibleEnds;
  };
  // Times 3000, 7000, 7000 with transitions of 500, 800 and 300 ms.
  const Case cases[] = {
      {"repeating", "", {500, 800, 0}, {800, 300, 500}, {3800, 7300, 7500}},
      {"closing", "opt_repeat=Close", {500, 800, 0}, {800, 300, 0}, {3800, 7300, 7000}},
  };
  for (const Case& c : cases) {
    SetTransitions({500, 800, 300});
    TRef<TSlmSource> source = Open({3000, 7000, 7000}, c.main);
    ASSERT_EQ(source->SlideCount, 3) << c.name;
    EXPECT_EQ(source->ShowLength, 7000) << c.name;
    const double starts[] = {0, 3000, 7000}, ends[] = {3000, 7000, 7000};
    for (int i = 0; i < 3; ++i) {
      const TSlideInfo& info = source->Infos[static_cast<size_t>(i)];
      EXPECT_EQ(info.Start, starts[i]) << c.name << " slide " << i;
      EXPECT_EQ(info.End, ends[i]) << c.name << " slide " << i;
      EXPECT_EQ(info.TransitionIn, c.ins[static_cast<size_t>(i)]) << c.name << " slide " << i;
      EXPECT_EQ(info.TransitionOut, c.outs[static_cast<size_t>(i)]) << c.name << " slide " << i;
      EXPECT_EQ(info.VisibleEnd, c.visibleEnds[static_cast<size_t>(i)]) << c.name << " slide " << i;
    }
  }
}

TEST_F(ShowSource, EverySlideHasItsRootObjectBeforeTheThreadsRun) {
  // The loader thread would add a missing one while the engine thread reads the section.
  TRef<TSlmSource> source = Open({1000, 2000, 3000}, "", {"", "object Container:Root\nend"});
  for (int32_t i = 0; i < 3; ++i) {
    TIniSection* section = source->SlideSection(i);
    ASSERT_NE(section, nullptr) << i;
    int32_t roots = 0;
    for (TIniObject* o = section->FirstObject(); o != nullptr; o = section->NextObject(o)) ++roots;
    EXPECT_EQ(roots, 1) << "slide " << i;
  }
}

TEST_F(ShowSource, TimesGoingBackwardsStopTheOpening) {
  test::ExpectAssertion([&] { Open({5000, 4000}); }, "Incorrect time");
}

TEST_F(ShowSource, PlayIndexesUnrollARepeatingShow) {
  SetTransitions({400, 0, 0});
  TRef<TSlmSource> source = Open({3000, 6000, 10000});
  struct Case {
    int32_t playIndex, repetition;
    double start, end, visibleEnd;
  };
  const Case cases[] = {
      {-2, -1, -2147483647, -1073741823, -1073741823},
      {-1, -1, -1073741823, 0, 400},
      {0, 0, 0, 3000, 3000},
      {4, 1, 13000, 16000, 16000},
      {6, 2, 20000, 23000, 23000},
  };
  for (const Case& c : cases) {
    TSlideInfo info;
    EXPECT_EQ(source->SlideTiming(c.playIndex, info), c.repetition) << "play index " << c.playIndex;
    EXPECT_EQ(info.Start, c.start) << "play index " << c.playIndex;
    EXPECT_EQ(info.End, c.end) << "play index " << c.playIndex;
    EXPECT_EQ(info.VisibleEnd, c.visibleEnd) << "play index " << c.playIndex;
  }
  struct At {
    double ms;
    int32_t playIndex;
  };
  const At at[] = {{-5, -1}, {0, -1}, {1, 0}, {3000, 0}, {3001, 1}, {10000, 2}, {10001, 3}, {25000, 7}, {1e7 + 1, 3000}};
  for (const At& a : at) EXPECT_EQ(source->PlayIndexAt(a.ms), a.playIndex) << "at " << a.ms;
}

TEST_F(ShowSource, ShowsOfLengthZeroNeverRunAway) {
  // Every slide lasts 0 ms, or there is no slide at all: the show has length 0 and every search
  // ends.
  struct Case {
    const char* name;
    std::vector<int> times;
    int32_t lastPlayIndex;
  };
  const Case cases[] = {{"zero-length slides", {0, 0, 0}, 2}, {"no slides", {}, -1}};
  for (const Case& c : cases) {
    TRef<TSlmSource> source = Open(c.times);
    EXPECT_EQ(source->ShowLength, 0) << c.name;
    EXPECT_EQ(source->PlayIndexAt(0), -1) << c.name;
    EXPECT_EQ(source->PlayIndexAt(5000), c.lastPlayIndex) << c.name;
    TSlideInfo info;
    EXPECT_EQ(source->SlideTiming(12, info), c.times.empty() ? 0 : 4) << c.name;
    EXPECT_EQ(info.VisibleEnd, 0) << c.name;
    double loop = 0;
    EXPECT_FALSE(source->EndAction(3, loop)) << c.name;
  }
  TRef<TSlmSource> empty = Open({});
  double time = 0, smooth = 0;
  test::ExpectAssertion([&] { (void)empty->GetTransition(0, time, smooth); }, "Assertion failure");
  test::ExpectAssertion([&] { (void)empty->TransitionTime(0); }, "Assertion failure");
}

TEST_F(ShowSource, TransitionsFollowTheSlidesEffect) {
  effects->Defaults.push_back(TRef<TSlmEffect>::Adopt(test::MakeDescriptor(1, "1", 1, 0.3)));
  effects->Families[1] = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(1, "1", 1));
  effects->Families[6] = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(6, "1", 1));
  effects->Families[12] = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(12, "1", 1));
  struct Case {
    const char16_t* name;
    double ownTime;
    uint32_t family;  // 0: none
    double time;
  };
  const Case cases[] = {
      {u"default", 700, 1, 1000},   {u"defowntime", 700, 1, 700}, {u"quick", 700, 0, 0},
      {u"Dissolve", 900, 1, 900},   {u"dissolve", 0, 0, 0},       {u"mosaic", 900, 6, 900},
      {u"{0F1E2D3C}", 600, 12, 600}, {u"flip", 600, 0, 0},
  };
  for (const Case& c : cases) {
    effects->Slides = {{c.name, c.ownTime, 0}};
    TRef<TSlmSource> source = Open({5000});
    source->Deterministic = true;
    double time = -1, smooth = -1;
    TRef<TSlmEffect> effect = TRef<TSlmEffect>::Adopt(source->GetTransition(0, time, smooth));
    const std::string label(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(effect ? effect->Family : 0u, c.family) << label;
    EXPECT_EQ(time, c.time) << label;
    if (c.family == 6) {
      ASSERT_EQ(effect->IntParams.size(), 4u) << label;
      EXPECT_EQ(effect->IntParams[3], 0) << label << ": the seed of a deterministic show is the slide index";
    }
  }
}

TEST_F(ShowSource, RandomDefaultTransitionsRepeatForOneSeed) {
  for (uint32_t family : {2u, 10u, 4u})
    effects->Defaults.push_back(TRef<TSlmEffect>::Adopt(test::MakeDescriptor(
        family, family == 2 ? "11111111111" : family == 10 ? "111100" : "11110000", family == 2 ? 18 : 4)));
  effects->Slides.assign(12, {u"default", 0, 0});
  auto picks = [&](uint32_t seed) {
    TRef<TSlmSource> source = Open(std::vector<int>(12, 1000), "", {}, seed);
    std::string picked;
    int odd = 0;
    for (int i = 0; i < 12; ++i) {
      double time = 0, smooth = 0;
      TRef<TSlmEffect> effect = TRef<TSlmEffect>::Adopt(source->GetTransition(i, time, smooth));
      EXPECT_TRUE(effect);
      if (!effect) return picked;
      picked += std::to_string(effect->Family) + ":";
      int set = 0, position = 0;
      for (size_t f = 0; f < effect->Flags.size(); ++f)
        if (effect->Flags[f]) ++set, position = static_cast<int>(f);
      picked += std::to_string(position) + " ";
      odd += set > 0 ? 0 : 1;
    }
    EXPECT_EQ(odd, 0);
    return picked;
  };
  const std::string first = picks(1234);
  EXPECT_EQ(picks(1234), first);
  EXPECT_NE(picks(99), first);
}

TEST_F(ShowSource, DeterministicVariantsDependOnlyOnTheSlideIndex) {
  effects->Defaults.push_back(TRef<TSlmEffect>::Adopt(test::MakeDescriptor(4, "11110000", 4)));
  effects->Slides.assign(6, {u"default", 0, 0});
  std::vector<int> kept[2];
  for (uint32_t seed : {1u, 2u}) {
    TRef<TSlmSource> source = Open(std::vector<int>(6, 1000), "", {}, seed);
    source->Deterministic = true;
    for (int i = 0; i < 6; ++i) {
      double time = 0, smooth = 0;
      TRef<TSlmEffect> effect = TRef<TSlmEffect>::Adopt(source->GetTransition(i, time, smooth));
      ASSERT_TRUE(effect);
      for (size_t f = 0; f < effect->Flags.size(); ++f)
        if (effect->Flags[f]) kept[seed - 1].push_back(static_cast<int>(f));
    }
  }
  // Variant = index mod 4, moved on by one when its lowest bit differs from the index's.
  EXPECT_EQ(kept[0], (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(kept[1], kept[0]);
}

TEST(TransitionVariants, OnlyTheChosenVariantStaysSet) {
  struct Case {
    uint32_t family;
    const char* flags;
    int32_t variant;
    const char* kept;
  };
  const Case cases[] = {
      // Pairs of (action, direction): with both actions the pair's flags stay.
      {2, "11" "011000000", 0, "10" "010000000"},
      {2, "11" "011000000", 3, "01" "001000000"},
      // A half without its action keeps every direction it started with.
      {2, "01" "011000000", 1, "01" "011000000"},
      {3, "10" "111", 2, "10" "111"},
      // Curling: the two last flags (colour, volume) are not part of the pairs.
      {9, "11" "10000001" "11", 1, "10" "00000001" "11"},
      // Flip counts only its four directions.
      {10, "1011" "11", 1, "0010" "11"},
      // Other families: the V-th set flag.
      {4, "01101001", 2, "00001000"},
      {1, "1", 0, "1"},
  };
  for (const Case& c : cases) {
    TRef<TSlmEffect> effect = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(c.family, c.flags, 4));
    KeepOnlyVariant(effect.Get(), c.variant);
    std::string kept;
    for (bool f : effect->Flags) kept += f ? '1' : '0';
    EXPECT_EQ(kept, c.kept) << "family " << c.family << " flags " << c.flags << " variant " << c.variant;
    EXPECT_EQ(effect->VariantCount, 1);
  }
}

TEST_F(ShowSource, EndActionsAndStartApplications) {
  SetTransitions({0, 300, 0, 0});
  const std::vector<std::string> slides = {
      "Pers_EndAction=Timer", "Pers_EndAction=loop", "Pers_EndAction=PAUSE",
      "Pers_RunApp=1\nRunAppFN=/usr/bin/xterm"};
  struct Case {
    const char* main;
    int32_t slide;
    bool barrier;
    double loop;
  };
  const Case cases[] = {
      {"", 0, false, 0}, {"", 1, true, 2700}, {"", 2, true, 0}, {"", 3, false, 0},
      {"opt_manualshow=1", 0, false, 0}, {"opt_manualshow=1", 3, true, 0}, {"opt_manualshow=1", 7, true, 0},
  };
  for (const Case& c : cases) {
    TRef<TSlmSource> source = Open({2000, 5000, 7000, 9000}, c.main, slides);
    double loop = -1;
    EXPECT_EQ(source->EndAction(c.slide, loop), c.barrier) << c.main << " slide " << c.slide;
    EXPECT_EQ(loop, c.loop) << c.main << " slide " << c.slide;
  }
  TRef<TSlmSource> source = Open({2000, 5000, 7000, 9000}, "", slides);
  std::u16string program;
  EXPECT_TRUE(source->StartApplication(3, program));
  EXPECT_EQ(program, u"/usr/bin/xterm");
  EXPECT_FALSE(source->StartApplication(2, program));
  EXPECT_TRUE(program.empty());
}

TEST_F(ShowSource, ShowOptionsAreRead) {
  struct Case {
    const char* main;
    uint8_t repeat;
    TRgbColor hider;
    bool pauseWhenInactive;
  };
  const Case cases[] = {
      {"", 0, {0, 0, 0}, true},
      {"opt_repeat=STOP\nopt_scr_hidercolor=255\nopt_pausewheninactive=0", 2, {0, 0, 255}, false},
      {"opt_repeat=close\nopt_scr_hidercolor=16711680", 1, {255, 0, 0}, true},
      {"opt_repeat=sometimes", 0, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    TRef<TSlmSource> source = Open({1000}, c.main);
    EXPECT_EQ(source->RepeatMode, c.repeat) << c.main;
    EXPECT_EQ(source->HiderColor.R, c.hider.R) << c.main;
    EXPECT_EQ(source->HiderColor.B, c.hider.B) << c.main;
    EXPECT_EQ(source->PauseWhenInactive, c.pauseWhenInactive) << c.main;
    EXPECT_FALSE(source->ScreenSaver);
    EXPECT_EQ(document->ReadInteger(u"Main", u"opt_ssaver", -1), 0) << c.main;
  }
  test::ExpectAssertion([&] { (void)MakeRef<TSlmSource>(nullptr, document.Get(), false); }, "Assertion failure");
  test::ExpectAssertion([&] { (void)MakeRef<TSlmSource>(accessor.Get(), nullptr, false); }, "Assertion failure");
}

}  // namespace
}  // namespace slm
