// The main window's navigation arithmetic over a show's slide times, and where
// show names lead.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "player/main/MainUnit.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// Six slides (1-based numbers in the comments):
//   slide 1:     0 ..  3000, no transition
//   slide 2:  3000 ..  6000, 1000 ms transition: fully shown at 4000
//   slide 3:  6000 ..  6600,  500 ms transition: fully shown at 6500
//   slide 4:  6600 ..  9000, 1000 ms transition: fully shown at 7600
//   slide 5:  9000 .. 12000, 1000 ms transition: fully shown at 10000
//   slide 6: 12000 .. 15000, no transition
struct TTimedShow {
  explicit TTimedShow(uint8_t repeatMode) {
    const double ends[] = {3000, 6000, 6600, 9000, 12000, 15000};
    const double transitions[] = {0, 1000, 500, 1000, 1000, 0};
    std::ostringstream text;
    text << "\xEF\xBB\xBF[Main]\nopt_scr_width=800\nopt_scr_height=600\n[Times]"
            "\nopt_slidescount=6\n";
    for (int i = 0; i < 6; ++i) text << "opt_synchpos" << i + 1 << "=" << ends[i] << "\n";
    for (int i = 0; i < 6; ++i) text << "[Slide" << i + 1 << "]\n";
    Document = MakeRef<TIniFile>();
    TRef<TStringStream> stream = MakeRef<TStringStream>(text.str());
    EXPECT_TRUE(Document->LoadFromStream(stream.Get()));
    Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    Source = MakeRef<TSlmSource>(Accessor.Get(), Document.Get(), false, 1);
    // The transitions are set here so that they do not depend on the effect
    // library.
    Source->RepeatMode = repeatMode;
    for (int i = 0; i < 6; ++i) {
      TSlideInfo &info = Source->Infos[size_t(i)];
      info.TransitionIn = transitions[i];
      info.TransitionOut = i < 5 ? transitions[i + 1] : 0;
      info.VisibleEnd = info.End + info.TransitionOut;
      info.SlideId = u"slide" + std::u16string(1, char16_t(u'1' + i));
    }
    Source->Infos[3].SlideId = u"Finale";
    Source->Infos[4].SlideId = u"Finale";
  }
  TRef<TIniFile> Document;
  TRef<TFileAccessor> Accessor;
  TRef<TSlmSource> Source;
};

constexpr uint8_t kRepeat = 0;
constexpr uint8_t kClose = 1;
constexpr uint8_t kStop = 2;

TEST(PlayerSlideTimes, PreviousGoesToWhereTheSlideBeforeWasFullyShown) {
  TTimedShow show(kClose);
  struct Case {
    const char *Name;
    int32_t Time;
    int32_t Expected;
  };
  const Case cases[] = {
      {"in the middle of slide 5: slide 4 fully shown", 10500, 7600},
      {"in the middle of slide 4: slide 3 fully shown", 7900, 6500},
      {"exactly 500 ms after slide 3 was fully shown", 7000, 6500},
      {"less than 500 ms after slide 3 was fully shown: slide 2", 6900, 4000},
      {"on slide 2", 4500, 0},
      {"on slide 1", 1000, 0},
      {"at the start", 0, 0},
      {"at the very end of slide 4's span: slide 4 itself", 9000, 7600},
  };
  for (const Case &c : cases) EXPECT_EQ(PrevSlideTime(show.Source.Get(), c.Time), c.Expected) << c.Name;
}

TEST(PlayerSlideTimes, NextGoesToTheNextTransitionAndShowsItWholeWhenPaused) {
  struct Case {
    const char *Name;
    uint8_t Repeat;
    int32_t Time;
    bool Paused;
    int32_t Expected;
  };
  const Case cases[] = {
      {"playing: the start of slide 2's transition", kClose, 1000, false, 3000},
      {"paused: slide 2 fully shown", kClose, 1000, true, 4000},
      {"at a slide's end: the slide after the next one", kClose, 3000, false, 6000},
      {"paused, to a slide with a short transition", kClose, 3000, true, 6500},
      {"to a slide without transition: one past its start", kClose, 10000, true, 12001},
      {"from the last slide of a show that closes: its end", kClose, 13000, true, 15000},
      {"from the last slide of a show that stops: its end", kStop, 13000, false, 15000},
      {"a repeating show goes on to its first slide again", kRepeat, 13000, false, 15001},
  };
  for (const Case &c : cases) {
    TTimedShow show(c.Repeat);
    EXPECT_EQ(NextSlideTime(show.Source.Get(), c.Time, c.Paused), c.Expected) << c.Name;
  }
}

TEST(PlayerSlideTimes, SlideStartsNamesAndTheSlideAtATime) {
  TTimedShow closing(kClose);
  TTimedShow repeating(kRepeat);
  struct Case {
    const char *Name;
    TSlmSource *Source;
    int32_t Index;
    int32_t Expected;
  };
  const Case cases[] = {
      {"before the first slide counts as the first", closing.Source.Get(), -3, 1},
      {"the first slide has no transition: one past its start", closing.Source.Get(), 0, 1},
      {"a slide with a transition starts with it", closing.Source.Get(), 1, 3000},
      {"the last slide has no transition", closing.Source.Get(), 5, 12001},
      {"one past the end of a show that closes", closing.Source.Get(), 6, 15000},
      {"one past the end of a repeating show is its first slide again", repeating.Source.Get(), 6, 15001},
  };
  for (const Case &c : cases) EXPECT_EQ(SlideStartTime(c.Source, c.Index), c.Expected) << c.Name;

  EXPECT_FALSE(IsPastLastSlide(repeating.Source.Get(), 6));
  EXPECT_TRUE(IsPastLastSlide(closing.Source.Get(), 6));
  EXPECT_FALSE(IsPastLastSlide(closing.Source.Get(), 5));

  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"Finale"), 3) << "the first of two";
  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"finale"), -1) << "names compare exactly";
  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"slide3"), 2);
  EXPECT_EQ(SlideIndexByName(nullptr, u"slide3"), -1);

  EXPECT_EQ(SlideIndexAt(closing.Source.Get(), 0), 0);
  EXPECT_EQ(SlideIndexAt(closing.Source.Get(), 7000), 3);
  EXPECT_EQ(SlideIndexAt(repeating.Source.Get(), 15000 + 7000), 3) << "the second round";
  EXPECT_EQ(SlideIndexAt(nullptr, 7000), 0);
}

TEST(PlayerShowFiles, BundlesLeadToTheirShowDataOrASlmshowFile) {
  test::TempDir dir;
  const std::u16string folder = UTF8ToWide(dir.Path());
  ASSERT_TRUE(ForceDirectoriesW(folder + u"/Full.app/Contents/Resources"));
  test::WriteBytes(dir.Path() + "/Full.app/Contents/Resources/slideshow.dat", "pack");
  ASSERT_TRUE(ForceDirectoriesW(folder + u"/Empty.app/Contents"));
  struct Case {
    const char *Name;
    std::u16string Given;
    std::u16string Replaced;
    std::u16string Expected;
  };
  const Case cases[] = {
      {"a bundle with show data", folder + u"/Full.app", u"", folder + u"/Full.app/Contents/Resources/slideshow.dat"},
      {"a bundle without it", folder + u"/Empty.app", u"", folder + u"/Empty.slmshow"},
      {"the extension compares exactly", folder + u"/Full.APP", u"", folder + u"/Full.APP"},
      {"a program", folder + u"/Show.exe", u"", folder + u"/Show.exe"},
      {"a show file", folder + u"/Show.slmshow", u"", folder + u"/Show.slmshow"},
      {"the replaced program stays", folder + u"/Full.app", folder + u"/full.app", folder + u"/Full.app"},
  };
  for (const Case &c : cases) EXPECT_EQ(ResolveShowFile(c.Given, c.Replaced), c.Expected) << c.Name;
}

}  // namespace
}  // namespace slm
