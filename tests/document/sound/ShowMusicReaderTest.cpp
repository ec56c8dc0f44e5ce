// The show engine's music schedule read through the project's music reader.
#include "document/sound/ShowMusicReader.h"

#include <gtest/gtest.h>

#include "document/sound/MusicOptionsReader.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

TEST(ShowMusicReader, TheEngineSchedulesTheProjectsMusicAndComments) {
  // The engine and the direct reader each get a document loaded from the same text, so neither
  // reading can affect the other.
  const std::string music =
      "object T:TMusicTrack\r\nobject A:TMusicItem\r\nFileName=/s/a.mp3\r\nDuration=4000\r\nend\r\nend\r\n";
  const std::string comment = "object C:TSoundComment\r\nFileName=/s/c.mp3\r\nDuration=1500\r\nend\r\n";
  const std::string text = "[Main]\r\nobject Music:Music\r\n" + music + "end\r\n[Times]\r\nopt_slidescount=2\r\n"
                           "opt_synchpos1=3000\r\nopt_synchpos2=9000\r\n[Slide1]\r\n[Slide2]\r\nobject Music:Music\r\n" +
                           comment + "end\r\n";
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  // What the project's reader makes of the same objects.
  TRef<TIniFile> copy = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  auto direct = TRef<TMusicOptionsReader>::Adopt(New<TMusicOptionsReader>(copy.Get()));
  direct->Read(FindMusicObject(copy->FindSection(u"Main")), {}, -1, true);
  // Without this check the comparison below would also pass with two empty texts.
  ASSERT_FALSE(direct->MusicText.empty());

  // The creator is global. It is put back before the first check on the schedule, since a failed
  // ASSERT returns at once and would leave it installed for later tests.
  const TShowMusicReaderCreator before = ShowMusicReaderCreator;
  InstallShowMusicReader();
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto source = MakeRef<TSlmSource>(accessor.Get(), document.Get(), false, 5);
  auto schedule = MakeRef<TSlmMusicSource>(source.Get());
  ShowMusicReaderCreator = before;

  ASSERT_EQ(schedule->PlayList()->Count(), 1);
  // The whole music is one play-list entry, whose name is the composite text itself.
  EXPECT_TRUE(schedule->PlayList()->GetItem(0).Name == direct->MusicText);
  ASSERT_EQ(schedule->GetCount(), 2);
  // Only [Slide2] has a comment; the schedule counts slides from 0, so it belongs to item 1.
  EXPECT_TRUE(schedule->GetItem(0)->Comment.empty());
  EXPECT_FALSE(schedule->GetItem(1)->Comment.empty());
  EXPECT_GT(schedule->GetItem(1)->CommentDuration, 0);
}

}  // namespace
}  // namespace slm
