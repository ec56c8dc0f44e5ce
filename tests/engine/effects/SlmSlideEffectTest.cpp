// Custom slide effects: an effect section written here (a small slide whose two placeholder pictures
// show the transition's slides) played between two slides of a show, off screen on the OpenGL
// device. At the start the outgoing slide, at the end the incoming one, halfway a reference frame
// (SLM_UPDATE_RENDER_REFERENCES=1 writes it anew; look at it before committing).
#include "engine/effects/SlmSlideEffect.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/effects/SlmEffProps.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/objects/kvSlmImage.h"

namespace slm {
namespace {

// The effect and show sizes in kSize repeat these numbers, so change them together; frames are
// compared pixel by pixel.
constexpr int32_t kWidth = 96, kHeight = 64;

// Without these keys the effect is 1920 x 1080 and lasts 2000 ms.
const std::string kSize = "opt_scr_width=96\nopt_scr_height=64\nCustomEffTime=1000\n";

// SetUp draws each slide alone once, and those two frames are what a transition must show at its
// start and end.
class SlideEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSlideEffects();
    ASSERT_TRUE(Out.Drawer->IsReady());
    rig.Open({2000, 4000}, {}, kSize, test::kEffectShowSlides);
    // Open leaves the view at 800 x 600, so it is set to the frame's size before any slide is
    // made.
    rig.Producer->SetView(TPoint{kWidth, kHeight}, false, 100, 100);
    // The sections differ in their background keys, in having placeholders, and, for
    // effect_unsized, in leaving out size and time so that the defaults apply.
    const std::string text = test::PushEffectSection("effect_push", kSize) +
                             test::PushEffectSection("effect_transparent", kSize + "TransparentBg=1\nCustomEffBg=3\n") +
                             test::PushEffectSection("effect_empty", kSize, false) + test::PushEffectSection("effect_unsized", "") +
                             test::PushEffectSection("effect_outgoing", kSize + "CustomEffBg=1\n") +
                             test::PushEffectSection("effect_incoming", kSize + "CustomEffBg=2\n");
    Effects = MakeRef<TIniFile>();
    TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
    ASSERT_TRUE(Effects->LoadFromStream(stream.Get()));
    Outgoing = TRef<TSlmSlide>::Adopt(rig.Producer->MakeSlide(0, 0));
    Incoming = TRef<TSlmSlide>::Adopt(rig.Producer->MakeSlide(1, 0));
    ASSERT_TRUE(Outgoing && Incoming);
    // Both slides are moved to a fixed time before drawing, so the stored frames and the later
    // transitions show them in the same state.
    Outgoing->Update(true, 1500);
    Incoming->Update(true, 2500);
    OutgoingFrame = Out.Render(Outgoing.Get());
    IncomingFrame = Out.Render(Incoming.Get());
  }
  // Runs before the fixture's members are destroyed, so the effect producer is released while the
  // rig and the drawer still exist.
  void TearDown() override { ReleaseEffectProducer(); }

  // Leaves Filter unset: the first draw in At, or a slide's Preload, makes it. With a Duration of
  // 1000, a Time of 500 is halfway.
  TRef<TSlmFilter> Transition(const std::string& section) {
    auto effect = MakeRef<TSlmEffect>(kFamilyCustom);
    effect->Section = TRef<TIniSection>::Share(Effects->FindSection(UTF8ToWide(section)));
    auto transition = MakeRef<TSlmFilter>();
    transition->Effect = effect;
    transition->Duration = 1000;
    return transition;
  }
  TRef<TSysBitmap> At(TSlmFilter* transition, double time) {
    transition->Time = time;
    return Out.Render([&](TDeviceDrawer* d) { d->DrawTransition(Outgoing.Get(), Incoming.Get(), transition); });
  }
  // Holds a plain pointer, so the frame must outlive the returned function.
  static std::function<uint32_t(int32_t, int32_t)> Same(TSysBitmap* frame) {
    return [frame](int32_t x, int32_t y) { return test::PixelAt(frame, x, y); };
  }
  // The effect slide of a transition whose filter was made.
  static TRealSlideFilter* FilterOf(TSlmFilter* transition) {
    // Null both when no filter has been made yet and when it is of another kind, such as the
    // cross-fade.
    return dynamic_cast<TRealSlideFilter*>(transition->Filter.Get());
  }

  // Declared first and so destroyed last, after the slides and frames made with it.
  test::OffscreenDrawer Out{kWidth, kHeight};
  test::TShowRig rig;
  TRef<TIniFile> Effects;
  TRef<TSlmSlide> Outgoing, Incoming;
  TRef<TSysBitmap> OutgoingFrame, IncomingFrame;
};

TEST_F(SlideEffects, AnEffectDocumentPlaysFromTheOutgoingToTheIncomingSlide) {
  struct Case {
    const char* Section;
    const char* Reference;
  };
  const Case cases[] = {
      // The slides in the placeholders over the effect's own background.
      {"effect_push", "SlideEffect_push"},
      // Without their backgrounds: the outgoing slide's background with its objects, the incoming
      // one's blended over it by the progress.
      {"effect_transparent", "SlideEffect_transparent_blended"},
  };
  for (const Case& c : cases) {
    TRef<TSlmFilter> transition = Transition(c.Section);
    TRef<TSysBitmap> start = At(transition.Get(), 0);
    // Remembered after the first draw and compared by address after the last, which would show a
    // filter made anew for each frame.
    TRealSlideFilter* filter = FilterOf(transition.Get());
    ASSERT_NE(filter, nullptr) << c.Section;
    EXPECT_TRUE(test::SamePixels(start.Get(), Same(OutgoingFrame.Get()), 2, false)) << c.Section << " at 0";
    TRef<TSysBitmap> half = At(transition.Get(), 500);
    test::ExpectFrameMatches(half.Get(), c.Reference, "engine");
    // Just short of the Duration of 1000, so the time still lies within the transition while the
    // incoming slide is all but in place.
    TRef<TSysBitmap> end = At(transition.Get(), 999.99);
    EXPECT_TRUE(test::SamePixels(end.Get(), Same(IncomingFrame.Get()), 2, false)) << c.Section << " at 1";
    // One filter serves the whole transition; the targets are bound only within a frame.
    EXPECT_EQ(FilterOf(transition.Get()), filter) << c.Section;
    for (int32_t i = 0; i < filter->EffectSlide->GetChildCount(); ++i)
      if (auto* picture = dynamic_cast<TSlmImage*>(filter->EffectSlide->GetChild(i)))
        if (picture->Picture != nullptr) {
          // Needed only as FindClass's output; the test looks at whether a texture is found, not
          // where.
          int32_t index;
          EXPECT_FALSE(picture->Picture->GetTags()->FindClass<TCustomTexture>(index)) << c.Section;
        }
    // Drawing a transition must leave both slides with no effect part selected, or they would not
    // be back in the state they had before it.
    EXPECT_EQ(Outgoing->EffectPart, 0) << c.Section;
    EXPECT_EQ(Incoming->EffectPart, 0) << c.Section;
  }
}

TEST_F(SlideEffects, AnEffectWithoutPlaceholdersShowsNeitherSlide) {
  TRef<TSlmFilter> transition = Transition("effect_empty");
  for (double time : {0.0, 500.0, 999.0}) {
    TRef<TSysBitmap> frame = At(transition.Get(), time);
    // Black background, and the white bar halfway: no pixel of either slide.
    EXPECT_TRUE(test::SamePixels(frame.Get(), [&](int32_t x, int32_t y) {
      // The alpha byte is masked off and the three colour bytes compared. A grey pixel is expected
      // to equal itself and passes; a coloured one is expected to be black and fails. The outgoing
      // background C04020 has three different bytes, and even the pale patch F8F8F0 differs in its
      // last one, so either slide would be noticed.
      const uint32_t p = test::PixelAt(frame.Get(), x, y) & 0xFFFFFFu;
      const bool grey = (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 16) & 0xFF);
      return grey ? test::PixelAt(frame.Get(), x, y) : 0xFF000000u;
    }, 0, false)) << "at " << time;
  }
}

TEST_F(SlideEffects, ASlidesPreloadMakesItsEffectAndMovesItThroughTheEffectsTime) {
  struct Case {
    const char* Section;
    TPoint Design;
  };
  // The second section gives neither size nor time, so it checks the defaults.
  const Case cases[] = {{"effect_push", TPoint{96, 64}}, {"effect_unsized", TPoint{1920, 1080}}};
  for (const Case& c : cases) {
    TRef<TSlmSlide> slide = TRef<TSlmSlide>::Adopt(rig.Producer->MakeSlide(1, 0));
    TRef<TSlmFilter> transition = Transition(c.Section);
    // Set before Preload, which makes the filter from the slide's transition; nothing is drawn in
    // this test.
    slide->Transition = TRef<TFilterParams>(transition);
    slide->Preload(Out.Drawer.Get());
    TRealSlideFilter* filter = FilterOf(transition.Get());
    ASSERT_NE(filter, nullptr) << c.Section;
    ASSERT_TRUE(filter->EffectSlide) << c.Section;
    EXPECT_TRUE(filter->EffectSlide->IsEffectSlide) << c.Section;
    EXPECT_EQ(filter->Viewport, Out.Drawer->GetViewportRect()) << c.Section;
    EXPECT_EQ(filter->EffectSlide->PreloadedDrawer, Out.Drawer.Get()) << c.Section;
    EXPECT_EQ(GetEffectProducer(rig.Source.Get(), rig.Producer->Host)->DesignSize, c.Design) << c.Section;
    // The width tells the cases apart: 96 comes with kSize and its 1000 ms, the default size with
    // 2000 ms. Progress 0.25 must therefore land at 250 or 500.
    const double length = c.Design.X == 96 ? 1000 : 2000;
    for (float progress : {0.0f, 0.25f, 1.0f}) {
      filter->SetProgress(progress);
      EXPECT_EQ(filter->EffectSlide->LastUpdateTime, length * progress) << c.Section << " " << progress;
    }
    // The placeholders stand for the effect buffers, not for resources of the editor.
    auto* out = dynamic_cast<TSlmImage*>(filter->EffectSlide->GetChild(0));
    ASSERT_NE(out, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the name open.
    EXPECT_EQ(out->PictureName().rfind(u"SlideEffectBuffer1, ", 0), 0u) << c.Section;
  }
}

// Works on the filter directly, without drawing, and reads the background and object lists it
// gives its effect slide.
TEST_F(SlideEffects, TheEffectSlideTakesTheBackgroundsItsSectionNames) {
  struct Case {
    const char* Section;
    uint8_t Style;
    TRgbColor Colour;
    size_t FirstObjects, SecondObjects;
    float Fade;
  };
  // Each show slide has one patch, hence the counts of 1. A single borrowed slide fills the first
  // list, even when it is the incoming one; with both, the incoming slide's objects go to the
  // second list and OtherFade equals the progress.
  const Case cases[] = {
      {"effect_push", 0, TRgbColor{0, 0, 0}, 0, 0, 0},
      {"effect_outgoing", 0, Outgoing->Background.Color1, 1, 0, 0},
      {"effect_incoming", Incoming->Background.Style, Incoming->Background.Color1, 1, 0, 0},
      {"effect_transparent", 0, Outgoing->Background.Color1, 1, 1, 0.25f},
  };
  for (const Case& c : cases) {
    TRef<TDrawFilter> made = CustomEffectCreator(Incoming.Get(), Effects->FindSection(UTF8ToWide(c.Section)), false);
    auto* filter = dynamic_cast<TRealSlideFilter*>(made.Get());
    ASSERT_NE(filter, nullptr) << c.Section;
    // The progress is set before the slides are handed over, and effect_transparent must then show
    // the same 0.25 as its fade.
    filter->SetProgress(0.25f);
    filter->SetTransitionSlides(Outgoing.Get(), Incoming.Get());
    const TSlmSlide* slide = filter->EffectSlide.Get();
    EXPECT_EQ(slide->Background.Style, c.Style) << c.Section;
    EXPECT_EQ(slide->Background.Color1, c.Colour) << c.Section;
    EXPECT_EQ(slide->FirstObjects.size(), c.FirstObjects) << c.Section;
    EXPECT_EQ(slide->SecondObjects.size(), c.SecondObjects) << c.Section;
    EXPECT_EQ(slide->OtherFade, c.Fade) << c.Section;
  }
}

// Covers both places where a wrong item is refused: when the effect is created and when the filter
// is given its two slides.
TEST_F(SlideEffects, OnlySlidesOfASlideProducerMakeEffects) {
  TIniSection* section = Effects->FindSection(u"effect_push");
  // Without a section the effect is a cross-fade.
  EXPECT_NE(dynamic_cast<TAlphaFilter*>(CustomEffectCreator(Incoming.Get(), nullptr, false).Get()), nullptr);
  // A draw item that is not a slide at all.
  TRef<test::TCallbackItem> picture = test::Item([](TDeviceDrawer*) {});
  EXPECT_THROW(CustomEffectCreator(picture.Get(), section, false), EAbort);
  // A real slide with the right host, but constructed directly instead of by the producer's
  // MakeSlide, which is enough for it to be refused.
  TRef<TSlmSlide> loose = MakeRef<TSlmSlide>(rig.Producer->Host, 0);
  EXPECT_THROW(CustomEffectCreator(loose.Get(), section, false), EAbort);
  TRef<TDrawFilter> made = CustomEffectCreator(Incoming.Get(), section, false);
  auto* filter = dynamic_cast<TRealSlideFilter*>(made.Get());
  ASSERT_NE(filter, nullptr);
  // Each position is tried with the other one valid, so a check on just one argument would not
  // pass.
  EXPECT_THROW(filter->SetTransitionSlides(picture.Get(), Incoming.Get()), EAbort);
  EXPECT_THROW(filter->SetTransitionSlides(Outgoing.Get(), picture.Get()), EAbort);
}

}  // namespace
}  // namespace slm
