// The main window's timeline points off screen: the durations the slide list shows and takes in
// full-duration mode, Cut All Points past a longer sound track, the last slide stretched to the
// sound track's end, refused points that leave no undo state, and the slide's own sound with the
// duration item (the sound made by sox).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MainMenus.h"
#include "foundation/text/kvUTF8.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

class TimelinePoints : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // The window with slides of the durations, all in the timeline view; slide i's transition in.
  void MakeShow(const std::vector<int32_t>& durations, const std::string& settings = "") {
    MakeWindow(settings);
    GetSlmProgram()->ViewMode = 1;
    for (int32_t ms : durations) Slides()->AddSlide()->SetDuration(ms);
    Slides()->InvalidateStartTimes(0);
    window->CreateNewUndoSystem();
  }
  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  int32_t State() { return window->GetProject()->GetUndo()->GetCurrentState(); }
  void SelectOnly(int32_t index) {
    Slides()->SetAllSelected(false);
    Slides()->GetItem(index)->SetSelected(true);
    Slides()->SetCurrentIndex(index, true);
  }
};

TEST_F(TimelinePoints, FullDurationModeShowsAndTakesTheDurationWithTheNextTransition) {
  MakeShow({4000, 4000, 4000}, "sav_showfullslideduration=1");
  Slides()->GetItem(1)->SetTransitionDuration(1000, false);
  EXPECT_EQ(window->OnSlideViewGetSlideDuration(0), 5000);
  EXPECT_EQ(window->OnSlideViewGetSlideEffectDuration(1), 1000);
  EXPECT_EQ(window->OnSlideViewGetSlideDuration(7), 0) << "outside the list";
  struct Case {
    int32_t Typed, Duration;
  };
  const Case cases[] = {{3000, 2000}, {500, 2}, {1001, 2}, {9000, 8000}};
  for (const Case& c : cases) {
    SelectOnly(0);
    const int32_t state = State();
    window->OnSlideViewTimeChanged(0, c.Typed);
    EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), c.Duration) << c.Typed;
    EXPECT_EQ(State(), state + 1) << c.Typed;
  }
  // The value shown already changes nothing.
  const int32_t state = State();
  window->OnSlideViewTimeChanged(0, window->OnSlideViewGetSlideDuration(0));
  EXPECT_EQ(State(), state);
  // Transition durations go to every selected slide; above 100000 ms they are refused.
  Slides()->SetAllSelected(true);
  window->OnSlideViewEffectTimeChanged(1, 700);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Slides()->GetItem(i)->GetTransitionDuration(), 700) << i;
  window->OnSlideViewEffectTimeChanged(1, 100001);
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), 700);
}

TEST_F(TimelinePoints, CutAllPointsMovesEverySlideButTheFirstPastTheLongerEnd) {
  MakeShow({20000, 20000, 20000});
  window->SoundTrackLengthHook = [] { return 90000; };
  const int32_t state = State();
  window->CutAllPoints1Click(nullptr);
  EXPECT_EQ(Slides()->GetStartTime(0), 0);
  EXPECT_EQ(Slides()->GetStartTime(1), 20000 + 92000);
  EXPECT_EQ(Slides()->GetStartTime(2), 40000 + 92000);
  EXPECT_FALSE(Slides()->GetItem(1)->IsSelected());
  EXPECT_FALSE(Slides()->GetItem(2)->IsSelected());
  EXPECT_EQ(State(), state + 1);

  // Outside the timeline view nothing happens.
  GetSlmProgram()->ViewMode = 0;
  window->CutAllPoints1Click(nullptr);
  EXPECT_EQ(Slides()->GetStartTime(1), 20000 + 92000);
  EXPECT_EQ(State(), state + 1);
}

TEST_F(TimelinePoints, TheLastSlideEndsAtTheSoundTrackOnlyWellAfterItsStart) {
  MakeShow({1000, 1000});
  struct Case {
    int32_t After;     // the sound track's end after the last start
    int32_t Duration;  // the last slide's afterwards
    bool Committed;
  };
  const Case cases[] = {{50, 1000, false}, {150, 150, true}, {99, 150, false}};
  for (const Case& c : cases) {
    window->SoundTrackLengthHook = [&] { return 1000 + c.After; };
    const int32_t state = State();
    window->LastSlideAsEndOfAudioClick(nullptr);
    EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), c.Duration) << c.After;
    EXPECT_EQ(State(), state + (c.Committed ? 1 : 0)) << c.After;
  }
}

TEST_F(TimelinePoints, APointWhereASlideStartsIsRefusedWithoutAnUndoState) {
  MakeShow({2000, 2000});
  Slides()->SetTimePosition(2000, false);
  int32_t state = State();
  window->AddPoint();
  EXPECT_EQ(Slides()->GetCount(), 2);
  EXPECT_EQ(State(), state);
  Slides()->SetTimePosition(1000, false);
  window->AddPoint();
  EXPECT_EQ(Slides()->GetStartTime(1), 1000);
  EXPECT_EQ(State(), state + 1);
}

TEST_F(TimelinePoints, TheSlidesOwnSoundIsAddedAndRemovedWithItsDuration) {
  SLM_REQUIRE_TOOLS("sox");
  MakeShow({3000, 3000});
  const std::string voice = dir / "voice.wav";
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", voice, "synth", "2.5", "sine", "440"}), 0);
  SelectOnly(1);
  window->ChooseSoundFileHook = [&](std::u16string& file) {
    file = UTF8ToWide(voice);
    return true;
  };
  int32_t state = State();
  window->ReplaceSoundFile1Click(1);
  std::u16string linked;
  int32_t duration = 0;
  ASSERT_TRUE(Slides()->FindLinkedAudio(1, linked, duration));
  EXPECT_EQ(WideToUTF8(linked), voice);
  EXPECT_EQ(window->SoundDurationItemText(), u"00:02");
  EXPECT_EQ(State(), state + 1);
  window->ReplaceSoundFile1Click(2);
  EXPECT_FALSE(Slides()->FindLinkedAudio(1, linked, duration) && !linked.empty());
  EXPECT_EQ(window->SoundDurationItemText(), u"00:00");
  EXPECT_EQ(State(), state + 2);
  // Two slides selected: nothing.
  Slides()->SetAllSelected(true);
  window->ReplaceSoundFile1Click(1);
  EXPECT_EQ(State(), state + 2);

  struct Case {
    int32_t Ms;
    const char* Text;
  };
  const Case cases[] = {{0, "00:00"}, {-5, "00:00"}, {59999, "00:59"}, {61000, "01:01"}, {6000000, "100:00"}};
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(TForm1::SoundDurationText(c.Ms)), c.Text) << c.Ms;
}

}  // namespace
}  // namespace slm
