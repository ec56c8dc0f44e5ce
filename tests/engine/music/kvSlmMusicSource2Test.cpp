// The music schedule: the main play list, the per-slide comments and how far a comment may run,
// read through a reader that takes its texts from keys of the Music objects.
#include "engine/music/kvSlmMusicSource2.h"

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "foundation/text/kvUTF8.h"

namespace slm::test {

namespace {

// The body sits inside one Music object. A Comment object put first closes itself with its own
// "end", so keys written after it, such as Text and Length, belong to the Music object again.
std::string Music(const std::string& body) { return "object Music:Music\n" + body + "end\n"; }
// An empty file still gives an object with a bare "FileName=" key: a comment that is present but
// names no file.
std::string Comment(const std::string& file) { return "object C:TSoundComment\nFileName=" + file + "\nend\n"; }

// "text/duration" per slide, "-" for none.
std::string Comments(TSlmMusicSource* schedule) {
  std::string text;
  for (int32_t i = 0; i < schedule->GetCount(); ++i) {
    TSlideMusicInfo* info = schedule->GetItem(i);
    // The cast to int keeps decimals out of the text, so a duration of 2000 reads "c1/2000".
    text += (i ? " " : "") + (info->Comment.empty() ? "-" : WideToUTF8(info->Comment) + "/" +
                                                                std::to_string(int(info->CommentDuration)));
  }
  return text;
}

}  // namespace

TEST(MusicSchedule, MainMusicAndSlideCommentsFollowTheShow) {
  // Lives for the whole loop, because every schedule below reads its texts through it; the next
  // test makes one without it and gets neither list nor comments.
  TMusicReaderInstall reader;
  // Slides [0, 2000], [2000, 5000], [5000, 9000]; slide 2's comment names no file.
  const std::vector<std::string> slides = {Music(Comment("a.wav") + "Text=c1\nLength=99999\n"),
                                           Music(Comment("") + "Text=\nLength=0\n"),
                                           Music(Comment("b.wav") + "Text=c3\nLength=500\n")};
  struct Case {
    const char* Name;
    std::string MainKeys;
    std::vector<std::string> Slides;
    bool Enabled;
    std::string PlayList;  // "name start offset duration loop"
    std::string Comments;
    std::vector<int32_t> Limits;
  };
  // Slide 1 asks for 99999 and is cut to its limit: 2000 - 0 = 2000 normally. With full play the
  // limit passes slide 2, whose comment names no file, and stops where slide 3 starts, at 5000.
  // The last slide is bounded by the show's end, 9000 - 5000 = 4000, so its 500 stays whole.
  // Slides without a Music object or extra sounds ask for no limit.
  const Case cases[] = {
      {"disabled", Music("music_disable=1\nText=m\nLength=3000\n"), slides, false, "", "", {}},
      {"no music", "", {}, true, "", "- - -", {}},
      {"main music", Music("Text=song\nLength=4000\nRepeat=1\n"), {}, true, "song 0 0 4000 loop", "- - -", {}},
      {"comments cut at their slide", "", slides, true, "", "c1/2000 - c3/500", {2000, 3000, 4000}},
      {"full play runs on to the next named comment", "opt_fullyplaysound=1\n", slides, true, "",
       "c1/5000 - c3/500", {5000, 3000, 4000}},
      {"a video clip's sound alone", "", {"", "ExtraSounds=2\n", ""}, true, "", "- +extras/1000 -", {3000}},
  };
  for (const Case& c : cases) {
    TShowRig rig;
    rig.Open({2000, 5000, 9000}, {}, c.MainKeys, c.Slides);
    // The list is static and outlives a case; left uncleared, the limits of earlier cases would
    // stand before this one's.
    TMusicReaderInstall::Limits.clear();
    auto schedule = MakeRef<TSlmMusicSource>(rig.Source.Get());
    EXPECT_EQ(schedule->MusicEnabled, c.Enabled) << c.Name;
    // Items are joined without a separator, which is enough while a case expects one item at most.
    std::string list;
    for (int32_t i = 0; i < schedule->PlayList()->Count(); ++i) {
      const TMusicItemInfo item = schedule->PlayList()->GetItem(i);
      list += WideToUTF8(item.Name) + " " + std::to_string(int(item.Start)) + " " + std::to_string(int(item.Offset)) +
              " " + std::to_string(int(item.Duration)) + (schedule->PlayList()->Loop ? " loop" : "");
    }
    EXPECT_EQ(list, c.PlayList) << c.Name;
    EXPECT_EQ(Comments(schedule.Get()), c.Comments) << c.Name;
    EXPECT_EQ(TMusicReaderInstall::Limits, c.Limits) << c.Name;
    // The disabled schedule holds no slide items at all, so asking it for item 1 would be out of
    // range.
    if (schedule->GetCount() == 3) {
      EXPECT_EQ(schedule->GetItem(1)->Timing.Start, 2000) << c.Name;
      EXPECT_EQ(schedule->GetItem(1)->Timing.End, 5000) << c.Name;
    }
  }
}

TEST(MusicSchedule, WithoutAReaderAShowHasNoSound) {
  TShowRig rig;
  rig.Open({1000}, {}, Music("Text=song\nLength=4000\n"), {Music("Text=c\nLength=500\n")});
  auto schedule = MakeRef<TSlmMusicSource>(rig.Source.Get());
  // Having no reader differs from being disabled: music stays enabled and the slide keeps its
  // item, only without a comment.
  EXPECT_TRUE(schedule->MusicEnabled);
  EXPECT_EQ(schedule->PlayList()->Count(), 0);
  EXPECT_EQ(Comments(schedule.Get()), "-");
}

TEST(PlayList, ItemsRepeatShiftedByWholeLengths) {
  auto list = MakeRef<TPlayList>();
  EXPECT_EQ(list->GetItem(5).Name, u"") << "an empty list answers an empty item";
  EXPECT_EQ(list->GetItem(5).Duration, 0);
  list->AddItem(u"a", 1000);
  list->Add(TMusicItemInfo{u"b", 1000, 250, 500});
  // The length is where b ends, 1000 + 500; its offset of 250 adds nothing.
  EXPECT_EQ(list->Length, 1500);
  struct Case {
    int32_t Index;
    const char16_t* Name;
    double Start;
    double Offset;
  };
  // An index past the end wraps round the two items and adds 1500 to Start for each full round:
  // index 3 is b after one round, 1000 + 1500 = 2500, and index 6 is a after three, 4500. Offset
  // is never shifted.
  const Case cases[] = {{0, u"a", 0, 0}, {1, u"b", 1000, 250}, {2, u"a", 1500, 0}, {3, u"b", 2500, 250}, {6, u"a", 4500, 0}};
  for (const Case& c : cases) {
    const TMusicItemInfo item = list->GetItem(c.Index);
    EXPECT_EQ(item.Name, c.Name) << c.Index;
    EXPECT_EQ(item.Start, c.Start) << c.Index;
    EXPECT_EQ(item.Offset, c.Offset) << c.Index;
  }
  // Repetition runs forwards only; a negative index is an error even on a filled list.
  EXPECT_THROW(list->GetItem(-1), std::exception);
}

}  // namespace slm::test
