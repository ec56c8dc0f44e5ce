#include "engine/timing/kvSlmShowEffects.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineTestSupport.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "render/effects/SlmEffProps.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// A library of four effects (two ticked standard ones, an unticked one, a custom one with one of
// its two ticked variants written) and three slides: on the hour hand, on nothing (the default),
// on the custom effect.
const char kLibrary[] =
    "object TheEffect:AnEffect\n"
    "  time=1500\n"
    "  object hourhand:hourhand\n"
    "    key=action,direction\n"
    "    action=10\n"
    "    direction=011000000\n"
    "  end\n"
    "  object push:push\n"
    "    key=direction\n"
    "    direction=0000\n"
    "  end\n"
    "  object dissolve:dissolve\n"
    "    key=checked\n"
    "    checked=1\n"
    "  end\n"
    "  object {B0000000-0000-0000-0000-000000000001}:custom\n"
    "    key=direction\n"
    "    sectionfield=direction\n"
    "    direction=0110\n"
    "    slide_0100=C\n"
    "    slide_0010=D\n"
    "    smoothline=0.3\n"
    "  end\n"
    "end\n";

const std::vector<std::string> kSlides = {
    "object TheEffect:AnEffect\n  ref=hourhand\n  time=700\n  smoothline=0.2\n  action=10\n  direction=010000000\nend",
    "",
    "object TheEffect:AnEffect\n  ref={B0000000-0000-0000-0000-000000000001}\n  time=900\n  direction=0110\nend\n"
    "[effect_C]\nCoverMode=1\n"};

TEST(ShowLibraryEffects, TheDocumentsOwnLibraryAnswersWithoutACreator) {
  ASSERT_EQ(ShowEffectsCreator, nullptr);
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::MakeShowDocument({3000, 6000, 9000}, kLibrary, kSlides));
  ASSERT_TRUE(document);
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto source = MakeRef<TSlmSource>(accessor.Get(), document.Get(), false, 3);

  EXPECT_EQ(source->DefaultTime, 1500);
  // Ticked effects in library order; the custom one gives its ticked variant that has a section.
  ASSERT_EQ(source->DefaultEffects.size(), 3u);
  EXPECT_EQ(source->DefaultEffects[0]->Family, kFamilyHourhand);
  EXPECT_EQ(source->DefaultEffects[0]->VariantCount, 2);
  EXPECT_EQ(source->DefaultEffects[1]->Family, kFamilyDissolve);
  EXPECT_EQ(source->DefaultEffects[2]->Family, kFamilyCustom);
  ASSERT_TRUE(source->DefaultEffects[2]->Section);
  EXPECT_EQ(source->DefaultEffects[2]->Section->ReadString(u"CoverMode", u""), u"1");

  struct Case {
    int32_t Slide;
    double TransitionIn;
    uint32_t Family;
    double Time;
  };
  const Case cases[] = {{0, 700, kFamilyHourhand, 700}, {1, 1500, 0, 1500}, {2, 900, kFamilyCustom, 900}};
  for (const Case& c : cases) {
    EXPECT_EQ(source->Infos[static_cast<size_t>(c.Slide)].TransitionIn, c.TransitionIn) << "slide " << c.Slide;
    double time = 0, smooth = 0;
    auto effect = TRef<TSlmEffect>::Adopt(source->GetTransition(c.Slide, time, smooth));
    ASSERT_TRUE(effect) << "slide " << c.Slide;
    EXPECT_EQ(time, c.Time) << "slide " << c.Slide;
    if (c.Family != 0) { EXPECT_EQ(effect->Family, c.Family) << "slide " << c.Slide; }
    EXPECT_EQ(effect->VariantCount, 1) << "slide " << c.Slide;
  }
  double time = 0, smooth = 0;
  auto hourhand = TRef<TSlmEffect>::Adopt(source->GetTransition(0, time, smooth));
  EXPECT_DOUBLE_EQ(smooth, 0.2);
  // The slide's own copy decides: only its one direction is on.
  EXPECT_EQ(hourhand->Flags, (std::vector<bool>{true, false, false, true, false, false, false, false, false, false, false}));
  EXPECT_EQ(EffectFamilyOfName(u"flip"), kFamilyFlip);
  EXPECT_EQ(EffectFamilyOfName(u"{B0000000}"), kFamilyCustom);
}

}  // namespace
}  // namespace slm
