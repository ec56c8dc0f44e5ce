/*
 * Checks the slides of a project: their options, transitions, selection and order, and their
 * places in time. A slide stores its duration, and its start is the sum of the durations before
 * it, so an edit of one slide moves those after it. Some operations change durations on purpose to
 * keep other start times in place. Many tests build a project from a list of durations, which also
 * serve to recognise the slides after a move. Program settings and the event list are global, and
 * the fixture resets the program before each test.
 */
#include "document/project/SlmSlides.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProjectDefaults.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::ProjectWithSlides;

class SlidesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
};

TEST_F(SlidesTest, StartTimesAreSumsOfTheDurationsBefore) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 3000, 4000}));
  TSlides* slides = project->GetSlides();
  struct Case {
    int32_t Index;
    int32_t Start;
  };
  // Indexes outside the list are accepted: -1 counts as the beginning, while 3 and 7 give the end
  // of the last slide, which is the total duration.
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 5000}, {2, 8000}, {3, 12000}, {7, 12000}};
  for (const Case& c : cases) EXPECT_EQ(slides->GetStartTime(c.Index), c.Start) << "slide " << c.Index;
  EXPECT_EQ(project->GetTotalDuration(), 12000);
}

TEST_F(SlidesTest, ADurationChangeInvalidatesOnlyTheFollowingStarts) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 3000, 4000}));
  TSlides* slides = project->GetSlides();
  // Asks for each start once, so that stale values would show up after the change below.
  for (int32_t i = 0; i < 3; ++i) slides->GetStartTime(i);
  slides->GetItem(0)->SetDuration(1000);
  // Slide 2 now starts at 1000 + 3000 = 4000; the start of slide 0 depends on no duration.
  EXPECT_EQ(slides->GetStartTime(1), 1000);
  EXPECT_EQ(slides->GetStartTime(2), 4000);
  EXPECT_EQ(slides->GetStartTime(0), 0);
  EXPECT_EQ(project->GetTotalDuration(), 8000);
}

TEST_F(SlidesTest, ANewSlideHasItsKeysInOrder) {
  TRef<TSlide> slide = MakeRef<TSlide>();
  TRef<TIniFile> holder = MakeRef<TIniFile>();
  // Text is made from a whole file, so the section is copied into an empty one.
  holder->FindOrAddSection(u"S")->Assign(slide->GetSection());
  // The comparison covers the order of the keys as well as their values, so a key added to a new
  // slide has to be added here in its place.
  EXPECT_EQ(IniText(holder.Get()),
            "[S]\r\nSlideID=\r\nTemplateGuid=\r\nKFSD=0\r\nPers_RunApp=0\r\nRunAppFN=\r\nPers_EndAction=\r\n"
            "DialogPause=1\r\nScaleMode=1\r\nLinkedAudio=\r\nStyleOptions=\r\nScaleTimes=\r\nbstyle=0\r\n"
            "bcolor1=16711680\r\nbcolor2=0\r\nbcolorStyle=1\r\nbsize=100\r\nmeta_FullTime=0\r\nCoverMode=0\r\n"
            "CustomEffBg=3\r\nTransparentBg=0\r\n\r\n");
  // The key holds 1, one more than the option returns.
  EXPECT_EQ(slide->GetString(u"::bcolorStyle:0"), u"0");
  EXPECT_EQ(slide->GetString(u"::Pers_EndAction:7"), u"7");  // the empty name reads as the default
}

TEST_F(SlidesTest, ProgramSettingsSeedANewSlide) {
  // Must come before the slide is made, because a new slide takes these settings over at that
  // moment.
  test::ResetProgram("sav_keepslideduration=1\nsav_slide_scalekeyframes=0");
  TRef<TSlide> slide = MakeRef<TSlide>();
  EXPECT_TRUE(slide->GetKeepFullDuration());
  EXPECT_EQ(slide->GetScaleMode(), 0);
}

TEST_F(SlidesTest, EndActionsAreStoredAsNames) {
  TRef<TSlide> slide = MakeRef<TSlide>();
  struct Case {
    const char16_t* Written;
    const char16_t* Stored;
    const char16_t* Read;
  };
  // Numbers are turned into names when written and back when read. An unknown number and a text
  // that is no number are both stored as an empty name, which then reads as the default in the
  // address, here 0.
  const Case cases[] = {{u"2", u"pause", u"2"}, {u"3", u"loop", u"3"}, {u"9", u"", u"0"}, {u"x", u"", u"0"}, {u"1", u"timer", u"1"}};
  for (const Case& c : cases) {
    slide->SetString(u"::Pers_EndAction:0", c.Written);
    EXPECT_EQ(ReadString(slide->GetSection(), u"Pers_EndAction", u"?"), c.Stored) << WideToUTF8(c.Written);
    EXPECT_EQ(slide->GetString(u"::Pers_EndAction:0"), c.Read) << WideToUTF8(c.Written);
  }
  slide->GetSection()->WriteString(u"Pers_EndAction", u"Pause");  // exact names only
  EXPECT_EQ(slide->GetString(u"::Pers_EndAction:0"), u"0");
}

TEST_F(SlidesTest, ASlideNameDefaultsToItsMainFile) {
  TRef<TSlide> slide = MakeRef<TSlide>();
  TIniObject* root = slide->GetRootObject();
  TIniObject* image = TIniObject::Create(root, u"beach", u"Image");
  // The name is taken from this path without folder and extension, also for backslashes.
  image->WriteString(u"ImageName", u"C:\\pics\\beach.jpg");
  image->WriteString(u"ImageIndex", u"1");
  EXPECT_EQ(slide->GetString(u"::SlideID:"), u"beach");
  // Writing the name that the slide would show anyway stores nothing, so it stays a default.
  slide->SetString(u"::SlideID:", u"beach");
  EXPECT_EQ(slide->GetSlideName(), u"");
  // The caption counts from one, so index 1 gives "2."; a negative index leaves the number out.
  EXPECT_EQ(slide->GetCaption(1), u"2. beach");
  slide->SetString(u"::SlideID:", u"");  // the main file's name sticks
  // The main file is now sea.png, yet the name stays beach, so the empty write before it must have
  // stored the name.
  image->WriteString(u"ImageName", u"/pics/sea.png");
  EXPECT_EQ(slide->GetString(u"::SlideID:"), u"beach");
  slide->SetString(u"::SlideID:", u"Holiday");
  EXPECT_EQ(slide->GetCaption(-1), u"Holiday");
}

TEST_F(SlidesTest, TheLastSlideIncludesTheFirstTransitionOnlyWhenRepeating) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 3000}));
  TSlides* slides = project->GetSlides();
  // The sums below are worked out with 2000, so the test stops if the default differs.
  ASSERT_EQ(project->GetDefaultTransitionDuration(), 2000);
  EXPECT_EQ(slides->GetItem(0)->GetTransitionDuration(), 2000);  // "default" is checked
  project->SetString(u"::opt_repeat:Close", u"Repeat");
  // When the show repeats, the first slide follows the last one: 3000 + 2000 = 5000. When it
  // closes, nothing follows and the 3000 remain.
  EXPECT_EQ(slides->GetItem(1)->GetFullDuration(), 5000);
  project->SetString(u"::opt_repeat:Close", u"Close");
  EXPECT_EQ(slides->GetItem(1)->GetFullDuration(), 3000);
  // A slide with a successor includes that transition in either mode: 5000 + 2000 = 7000.
  EXPECT_EQ(slides->GetItem(0)->GetFullDuration(), 7000);
}

TEST_F(SlidesTest, TransitionTimesAreBoundedAndWrittenToTheReference) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000}));
  TSlide* slide = project->GetSlides()->GetItem(0);
  // 100000 is the highest accepted time. A refused value changes nothing.
  EXPECT_FALSE(slide->SetTransitionDurationValue(100001));
  EXPECT_TRUE(slide->SetTransitionDurationValue(100000));
  EXPECT_EQ(slide->GetTransitionDuration(), 100000);
  // A time of its own makes the slide refer to a separate entry instead of the shared default.
  EXPECT_EQ(ReadString(slide->GetTransitionNode(), u"ref", u""), u"defowntime");
  // False also means that the time was already set, not just that it was refused.
  EXPECT_FALSE(slide->SetTransitionDurationValue(100000));
  EXPECT_TRUE(slide->SetTransitionDurationValue(2000));  // the default time again: back to "default"
  EXPECT_EQ(ReadString(slide->GetTransitionNode(), u"ref", u""), u"default");
  // The slide's own time is removed with the reference, so that no old value stays behind.
  EXPECT_EQ(slide->GetTransitionNode()->FindKey(u"time"), nullptr);
}

TEST_F(SlidesTest, VirtualDurationsFollowTheFullDurationSetting) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 3000}));
  TSlide* first = project->GetSlides()->GetItem(0);
  // With the setting off the virtual duration is the plain one, and zero is refused.
  first->SetString(u":virt:duration", u"0");
  EXPECT_EQ(first->GetDuration(), 5000);
  test::ResetProgram("sav_showfullslideduration=1");
  // With the setting on, the next transition is included: 5000 + 2000. A written value goes the
  // other way, so 6000 below becomes 4000.
  EXPECT_EQ(first->GetString(u":virt:duration"), u"7000");
  first->SetString(u":virt:duration", u"2000");  // not above the next transition: nothing
  EXPECT_EQ(first->GetDuration(), 5000);
  first->SetString(u":virt:duration", u"6000");
  EXPECT_EQ(first->GetDuration(), 4000);
  // 100 is less than the transition of 2000. Unlike the virtual option, which ignores such a
  // value, this call accepts it and stores the smallest duration, 1.
  EXPECT_TRUE(first->SetShownDuration(100));
  EXPECT_EQ(first->GetDuration(), 1);
}

TEST_F(SlidesTest, GetItemAssertsOnlyForNegativeIndexes) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 3000}));
  // An index at the count is no error: the caller gets null and has to check for it.
  EXPECT_EQ(project->GetSlides()->GetItem(2), nullptr);
  // The hook throws, so the failed assertion leaves GetItem and its message can be read in the
  // handler below.
  auto previous = SetAssertHook([](const std::string& message, const char*, int) { throw EAbort(message); });
  try {
    project->GetSlides()->GetItem(-1);
    ADD_FAILURE() << "no assertion";
  } catch (const EAbort& e) {
    EXPECT_EQ(std::string(e.what()), "AIndex in TSlides.GetItem out of range.\rAIndex: -1\rfSlides.Count: 2");
  }
  // EAbort is caught above, so this line is reached and the global hook is put back.
  SetAssertHook(previous);
}

TEST_F(SlidesTest, DeletingSelectedSlidesMovesTheCurrentIndex) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000, 4000, 5000}));
  TSlides* slides = project->GetSlides();
  slides->SetCurrentIndex(4, true);
  // Making slide 4 current also selected it. It is deselected here, or it would be deleted with
  // the others.
  slides->GetItem(4)->SetSelected(false);
  slides->GetItem(1)->SetSelected(true);
  slides->GetItem(3)->SetSelected(true);
  int deleting = 0;
  slides->OnDeleting = [&](TSlides*, int32_t) { ++deleting; };
  EXPECT_TRUE(slides->DeleteSelected(false, false));
  EXPECT_EQ(deleting, 2);
  EXPECT_EQ(slides->GetCount(), 3);
  // Two slides before the current one are gone, so its index drops from 4 to 2 while it stays the
  // same slide, as its duration of 5000 shows.
  EXPECT_EQ(slides->GetCurrentIndex(), 2);
  EXPECT_EQ(slides->GetItem(2)->GetDuration(), 5000);
  // The deletion leaves no selected slide, so the current one is selected again.
  EXPECT_TRUE(slides->GetItem(2)->IsSelected());
  EXPECT_EQ(slides->GetSelectedCount(), 1);
  // A list without slides reports that nothing was deleted.
  EXPECT_FALSE(MakeRef<TSlides>(nullptr)->DeleteSelected(false, false));
}

TEST_F(SlidesTest, DeletingKeepingTimesStretchesThePreviousSlide) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000}));
  TSlides* slides = project->GetSlides();
  slides->GetItem(1)->SetSelected(true);
  EXPECT_TRUE(slides->DeleteSelectedKeepTimes());
  // Slide 0 takes over the 2000 of the deleted slide, so the one after it still starts at 3000.
  EXPECT_EQ(slides->GetItem(0)->GetDuration(), 3000);
  EXPECT_EQ(slides->GetStartTime(1), 3000);
}

TEST_F(SlidesTest, MovingSlidesKeepsTheirOrder) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000, 4000, 5000}));
  TSlides* slides = project->GetSlides();
  slides->GetItem(0)->SetSelected(true);
  slides->GetItem(1)->SetSelected(true);
  // The target is passed by reference. It names the place before slide 4; with slides 0 and 1
  // taken out ahead of it, that place becomes 2, and the variable is updated to match.
  int32_t index = 4;
  EXPECT_EQ(slides->MoveSelected(index), 2);
  EXPECT_EQ(index, 2);
  std::vector<int32_t> order;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    // The durations are 1000 to 5000, so this gives the index a slide had before the move.
    order.push_back(slides->GetItem(i)->GetDuration() / 1000 - 1);
    // Each slide knows its own index, which has to be renewed after a move.
    EXPECT_EQ(slides->GetItem(i)->GetIndex(), i);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 0, 1, 4}));
}

TEST_F(SlidesTest, SnapshotsPutStartTimesBack) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000}));
  TSlides* slides = project->GetSlides();
  slides->SnapshotStartTimes();
  // One entry more than there are slides: the last is the end of the show.
  EXPECT_EQ(slides->StartSnapshot(), (std::vector<int32_t>{0, 1000, 3000, 6000}));
  slides->GetItem(0)->SetDuration(500);
  slides->RestoreStartTimes(false);  // nobody asked to keep times
  EXPECT_EQ(slides->GetStartTime(1), 500);
  // Restores the starts by changing durations: slide 0 goes from 500 back to 1000, which returns
  // the later slides to their old places.
  slides->RestoreStartTimes(true);
  EXPECT_EQ(slides->GetStartTime(1), 1000);
  EXPECT_EQ(slides->GetStartTime(2), 3000);
}

TEST_F(SlidesTest, ShuffleKeepsEverySlideOnce) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000, 4000}));
  TSlides* slides = project->GetSlides();
  // A fixed choice in place of a random one makes the run repeatable.
  slides->ShuffleSelected([](int32_t n) { return n / 2; });
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < 4; ++i) seen.push_back(slides->GetItem(i)->GetDuration());
  // The resulting order is left open; sorting shows that no slide was lost or doubled.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int32_t>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(slides->GetSelectedCount(), 4);
}

TEST_F(SlidesTest, InsertedSlidesLoseTemporaryKeysAndGetDurations) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000}));
  TSlides* slides = project->GetSlides();
  // Plain pointers: the test keeps no reference of its own to the slides it hands to the list.
  TSlide* a = New<TSlide>();
  a->GetSection()->WriteString(u"$temp", u"1");
  a->GetSection()->WriteString(u"undoid", u"7");
  // Puts a temporary key into the object tree too, because the cleaning must reach deeper than the
  // slide's section.
  TIniObject::Create(a->GetRootObject(), u"x", u"Image")->WriteString(u"$mark", u"1");
  TSlide* b = New<TSlide>();
  b->SetKeepFullDuration(true);
  b->SetMetaFullTime(9000);
  EXPECT_EQ(slides->InsertSlides({a, b}, 0, false, false), 0);
  EXPECT_EQ(slides->GetItem(0), a);
  EXPECT_EQ(slides->GetItem(1), b);
  // The slide has no duration yet, so it gets the project's default.
  EXPECT_EQ(a->GetDuration(), 5000);
  EXPECT_EQ(b->GetDuration(), 7000);  // its full time minus the transition into the next slide
  // The full time has been turned into a duration: 9000 - 2000 = 7000. It is cleared, as it has
  // served its purpose.
  EXPECT_EQ(b->GetMetaFullTime(), 0);
  // Keys that begin with "$" and the key undoid are removed; they are not meant to follow a slide
  // into a project.
  EXPECT_EQ(a->GetSection()->FindKey(u"$temp"), nullptr);
  EXPECT_EQ(a->GetSection()->FindKey(u"undoid"), nullptr);
  EXPECT_EQ(a->GetRootObject()->FindObject(u"x")->FindKey(u"$mark"), nullptr);
  EXPECT_EQ(slides->GetSelectedCount(), 2);
}

TEST_F(SlidesTest, CurrentIndexRaisesItsEventOnlyOnChange) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000}));
  TSlides* slides = project->GetSlides();
  struct TCounter : TEventHandler {
    int Count = 0;
    void HandleEvent(TObject*, int32_t, void*) override { ++Count; }
  };
  TRef<TCounter> counter = MakeRef<TCounter>();
  ProjectEvents()->AddHandler(kProjectCurrentSlide, counter.Get());
  int handlers = 0;
  // The handler is not registered anywhere in the test: making it is enough to be called. The
  // reference keeps it alive until the end.
  TRef<TProjectHandler> handler = MakeRef<TProjectHandler>([&](TSlides*, int32_t, int32_t) { ++handlers; });
  slides->SetCurrentIndex(1, true);
  EXPECT_EQ(counter->Count, 1);
  slides->SetCurrentIndex(1, true);  // current and selected: nothing
  EXPECT_EQ(counter->Count, 1);
  EXPECT_EQ(handlers, 1);
}

// The durations of a project's slides.
std::vector<int32_t> DurationsOf(TSlides* slides) {
  std::vector<int32_t> durations;
  for (int32_t i = 0; i < slides->GetCount(); ++i) durations.push_back(slides->GetItem(i)->GetDuration());
  return durations;
}

TEST_F(SlidesTest, SlidesArePlacedAtTimes) {
  // A time at which a slide is inserted, the index it should get and the durations afterwards.
  struct Case {
    const char* Name;
    int32_t At;
    int32_t Index;
    std::vector<int32_t> Durations;
  };
  // 7000 lies 2000 into the second slide, which is cut there; the new slide fills the remaining
  // 3000, so the last one still starts at 10000. 20000 lies past the end at 15000, so the last
  // slide grows to 10000 to reach it and the new one keeps its own 3000.
  const Case cases[] = {
      {"inside the second slide", 7000, 2, {5000, 2000, 3000, 5000}},
      {"after the end", 20000, 3, {5000, 5000, 10000, 3000}},
  };
  // Each case gets a new project, because the insertion changes the durations.
  for (const Case& c : cases) {
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 5000, 5000}));
    TSlides* slides = project->GetSlides();
    TSlide* slide = New<TSlide>();
    slide->SetDuration(3000);
    EXPECT_EQ(slides->InsertAtTime(c.At, slide), c.Index) << c.Name;
    EXPECT_EQ(slides->GetItem(c.Index), slide) << c.Name;
    EXPECT_EQ(DurationsOf(slides), c.Durations) << c.Name;
  }
}

TEST_F(SlidesTest, PointsMoveAppearAndDisappear) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 5000, 5000}));
  TSlides* slides = project->GetSlides();
  // The first slide cannot move inside its own duration.
  EXPECT_EQ(slides->MoveSlideToTimeAt(0, 3000), -1);
  EXPECT_EQ(DurationsOf(slides), (std::vector<int32_t>{5000, 5000, 5000}));
  // A new point: the slides from there move one point later; the last one ends at the old last start.
  EXPECT_EQ(slides->AddPoint(7000), 2);
  // The starts were 0, 5000 and 10000 and are now 0, 5000 and 7000. No slide is added, and the
  // show gets shorter, from 15000 to 10000.
  EXPECT_EQ(DurationsOf(slides), (std::vector<int32_t>{5000, 2000, 3000}));
  EXPECT_EQ(slides->GetStartTime(3), 10000);
  EXPECT_EQ(slides->AddPoint(5000), -1);   // a slide starts there
  EXPECT_EQ(slides->AddPoint(12000), -1);  // after the last start

  // Nothing starts at 6000, so the time is returned as it is.
  EXPECT_EQ(slides->FindFreeStartTime(6000), 6000);
  // Returns the highest value a random choice can give, so the search is tried at the far end of
  // its range.
  slides->Random = [](int32_t n) { return n - 1; };
  // A slide starts at 5000, so another time has to be found. The test fixes a range for it rather
  // than one value, and checks that no slide starts there.
  const int32_t free = slides->FindFreeStartTime(5000);
  EXPECT_GE(free, 5500);
  EXPECT_LE(free, 6699);
  // The search wants the exact start; a time inside a slide gives -1.
  EXPECT_EQ(slides->FindByStartTime(free), -1);
  EXPECT_EQ(slides->FindByStartTime(7000), 2);

  // Removing the selected point keeps the order.
  TSlide* third = slides->GetItem(2);
  slides->SetAllSelected(false);
  third->SetSelected(true);
  EXPECT_TRUE(slides->RemoveSelectedPoints());
  EXPECT_EQ(slides->GetItem(2), third);
  // The opposite of adding a point: the slide moves on from 7000 to the next point, the old end at
  // 10000.
  EXPECT_EQ(slides->GetStartTime(2), 10000);
  slides->SetAllSelected(false);
  // Without a selection there is no point to remove.
  EXPECT_FALSE(slides->RemoveSelectedPoints());
}

TEST_F(SlidesTest, DurationsAreSpreadEvenlyAndSelectionsShiftInTime) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({1000, 2000, 3000, 4000}));
  TSlides* slides = project->GetSlides();
  EXPECT_TRUE(slides->DistributeDurations(true, 0));
  // The total of 10000 is kept and divided by four.
  EXPECT_EQ(DurationsOf(slides), (std::vector<int32_t>{2500, 2500, 2500, 2500}));

  TRef<TSlmProject> spread = TRef<TSlmProject>::Adopt(ProjectWithSlides({2000, 1000, 5000, 2000}));
  TSlides* some = spread->GetSlides();
  some->SetAllSelected(false);
  // The selection marks the limits: slide 1 starts at 2000 and slide 3 at 8000, so the two slides
  // between these times get 3000 each. Slide 3 is the end mark and keeps its duration.
  some->GetItem(1)->SetSelected(true);
  some->GetItem(3)->SetSelected(true);
  EXPECT_TRUE(some->DistributeDurations(false, 0));  // slides 1 and 2 share 2000 .. 8000
  EXPECT_EQ(DurationsOf(some), (std::vector<int32_t>{2000, 3000, 3000, 2000}));

  some->SetAllSelected(false);
  some->GetItem(0)->SetSelected(true);
  some->GetItem(2)->SetSelected(true);
  EXPECT_TRUE(some->ShiftSelectedByTime(500));
  EXPECT_EQ(some->GetStartTime(0), 0);  // the first slide never moves
  // Slide 2 started at 2000 + 3000 = 5000 and moves on by 500.
  EXPECT_EQ(some->GetStartTime(2), 5500);
  std::vector<int32_t> selected;
  some->GetSelectedIndices(selected);
  // The first slide cannot follow the shift, so it is also dropped from the selection.
  EXPECT_EQ(selected, (std::vector<int32_t>{2}));
  EXPECT_FALSE(some->ShiftSelectedByTime(0));
}

TEST_F(SlidesTest, AnEmptyLinkForASlideWithoutAudioWritesNothing) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides({5000, 5000}));
  TSlides* slides = project->GetSlides();
  // The whole saved text is compared, so an empty key or section left by the call below would
  // show.
  const std::string before = test::SavedProjectText(project.Get());
  EXPECT_FALSE(slides->SetLinkedAudio(1, u"", 0, false, false));
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  std::u16string file;
  int32_t duration = 0;
  EXPECT_FALSE(slides->FindLinkedAudio(1, file, duration));
  // The same call with a file name creates the link and returns true because something changed.
  EXPECT_TRUE(slides->SetLinkedAudio(1, u"/voice/two.mp3", 1500, false, false));
  EXPECT_TRUE(slides->FindLinkedAudio(1, file, duration));
  EXPECT_EQ(file, u"/voice/two.mp3");
  EXPECT_EQ(duration, 1500);
  EXPECT_FALSE(slides->GetItem(1)->GetLinkedAudio().empty());
  // An empty name removes an existing link and returns true, while the same call above had nothing
  // to remove and returned false.
  EXPECT_TRUE(slides->SetLinkedAudio(1, u"", 0, false, false));
  EXPECT_FALSE(slides->FindLinkedAudio(1, file, duration));
}

}  // namespace
}  // namespace slm
