/*
 * Checks the upgrade of voice comments, and of the assorted slide, timing, video and dialog data
 * that older projects kept in other places. Each test opens a project as text, then compares where
 * the data ended up with where it used to be. Both the arrival at the new place and the removal of
 * the old key or section matter, since leftovers would give the document two sources for one
 * setting. The first test repeats one project with a single option changed; the second covers many
 * independent conversions in one document.
 */
#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {
namespace {

using convert::RdStr;

// Slide2 gives no volume, and Slide3 has a music object without a voice comment. The
// synchronisation points 4000 and 9500 end the first two slides.
std::string VoiceCommentProject(const char* fullyPlay) {
  return std::string("[Main]\r\nMinorVersion=18\r\nopt_fullyplaysound=") + fullyPlay +
         "\r\nopt_synchpos1=4000\r\nopt_synchpos2=9500\r\nopt_slidescount=2\r\n"
         "object Music:Music\r\n  object Track1:TMusicTrack\r\n  end\r\nend\r\n\r\n"
         "[Slide1]\r\nobject Music:Music\r\n  object SoundComment:TSoundComment\r\n    FileName=one.wav\r\n    Duration=3000\r\n"
         "    Volume=80\r\n  end\r\nend\r\n\r\n"
         "[Slide2]\r\nobject Music:Music\r\n  object SoundComment:TSoundComment\r\n    FileName=two.wav\r\n    Duration=2000\r\n  end\r\nend\r\n"
         "\r\n[Slide3]\r\nobject Music:Music\r\n  object Track1:TMusicTrack\r\n  end\r\nend\r\n";
}

TEST(SoundUpgrade, VoiceCommentsMoveIntoTheCommentsTrack) {
  struct Case {
    const char* FullyPlay;
    const char16_t* First;
    const char16_t* Second;
  };
  // Without full playing a comment lasts its slide's span between synchronisation points.
  const Case cases[] = {{"1", u"3000", u"2000"}, {"0", u"4000", u"5500"}};
  for (const Case& c : cases) {
    test::TOpenResult opened = test::OpenProjectText(VoiceCommentProject(c.FullyPlay));
    ASSERT_TRUE(opened.Document) << c.FullyPlay;
    TIniFile* d = opened.Document.Get();
    TIniObject* track = test::NodeAt(d->FindSection(u"Main"), u"Music:Comments");
    ASSERT_NE(track, nullptr) << c.FullyPlay;
    EXPECT_EQ(track->GetValue(), u"TMusicTrack");
    // Items are numbered in slide order, so Item1 belongs to Slide1 and Item2 to Slide2.
    TIniObject* first = test::NodeAt(track, u"Item1");
    TIniObject* second = test::NodeAt(track, u"Item2");
    ASSERT_TRUE(first != nullptr && second != nullptr) << c.FullyPlay;
    EXPECT_EQ(RdStr(first, u"FileName"), u"one.wav");
    EXPECT_EQ(RdStr(first, u"Volume"), u"80");
    // A comment without a Volume key gets 100.
    EXPECT_EQ(RdStr(second, u"Volume"), u"100");
    EXPECT_EQ(RdStr(first, u"Duration"), c.First) << c.FullyPlay;
    EXPECT_EQ(RdStr(second, u"Duration"), c.Second) << c.FullyPlay;
    // The slide no longer holds its comment; this GUID is what ties it to the item in the shared
    // track.
    EXPECT_EQ(d->ReadString(u"Slide1", u"LinkedAudio", u""), RdStr(first, u"GUID"));
    EXPECT_EQ(d->ReadString(u"Slide2", u"LinkedAudio", u""), RdStr(second, u"GUID"));
    // The slides' music objects go away entirely, even on Slide3, where there was no comment to
    // move.
    for (const char16_t* slide : {u"Slide1", u"Slide2", u"Slide3"})
      EXPECT_EQ(FindMusicObject(d->FindSection(slide)), nullptr) << c.FullyPlay;
    EXPECT_EQ(FindKey(d->FindSection(u"Main"), u"opt_fullyplaysound"), nullptr);
  }
}

// The letters in the six-field CropRect stand for positions, which makes a reordering visible in
// the result.
TEST(SoundUpgrade, CommentsCropsContainersTimesAndDialogs) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=21\r\nopt_timerint=3\r\nopt_TimerMs=250\r\nopt_defcomment_count=2\r\nopt_defcomment1=Hello\r\n"
      "opt_defcomment2=World\r\nopt_slidescount=1\r\nopt_synchpos1=3250\r\nopt_synchpos2=0\r\nopt_usemusic=1\r\n"
      "object Boss:VideoBoss\r\n  TrackCount=1\r\n  object Clip:VideoClip\r\n  end\r\nend\r\n\r\n"
      "[Slide1]\r\nPicture=C:\\Photos\\Beach.jpg\r\n"
      "object Six:Image\r\n  CropRect=a,b,c,d,e,f\r\nend\r\nobject Four:Image\r\n  CropRect=1,2,3,4\r\n  GUID={X}\r\nend\r\n"
      "object Note:TextComment\r\n  Text=\"one^&two\"\r\nend\r\n\r\n"
      "[Tracks]\r\nold=1\r\n\r\n"
      "[dialog_1_]\r\nobject B:Image\r\nend\r\n\r\n[dialog_2_]\r\nx=1\r\n\r\n"
      "[dialog_help]\r\nobject Music:Music\r\nend\r\nobject Help:TextComment\r\n  Text=\"Press F1\"\r\nend\r\n\r\n"
      "[dialog_startup]\r\nx=1\r\n");
  ASSERT_TRUE(opened.Document);
  TIniFile* d = opened.Document.Get();
  TIniSection* slide = d->FindSection(u"Slide1");
  // Six fields shrink to four: the fifth, second, sixth and fourth survive in that order, and the
  // first and third are dropped. A rectangle that already has four fields is left alone.
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Six"), u"CropRect"), u"e,b,f,d");
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Four"), u"CropRect"), u"1,2,3,4");
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Four"), u"GUID"), u"{X}");
  // An existing GUID, even one as short as {X}, is kept; only an object without one receives a new
  // 38-character GUID.
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Six"), u"GUID").size(), 38u);
  TIniObject* note = test::NodeAt(slide, u"Container:Note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetValue(), u"Text");
  EXPECT_EQ(RdStr(note, u"IsComment"), u"1");
  // The raw value is compared because the line break has to be stored as a backslash followed by
  // n, not as a real line break, which would split the key's line.
  EXPECT_EQ(note->FindKey(u"Text")->GetRawValue().ToStdString(), "one\\ntwo");
  // The slide's ID comes from its picture's file name, without folder and extension.
  EXPECT_EQ(RdStr(slide, u"SlideID"), u"Beach");
  TIniSection* main = d->FindSection(u"Main");
  // The numbered default comment lines are joined in order into one text, with the same escaped
  // line break between them.
  EXPECT_EQ(main->FindKey(u"Comment_DefText")->GetRawValue().ToStdString(), "Hello\\nWorld");
  // Seconds and milliseconds are combined: 3 * 1000 + 250 = 3250.
  EXPECT_EQ(RdStr(main, u"DefDuration"), u"3250");
  EXPECT_EQ(FindKey(main, u"opt_defcomment1"), nullptr);
  EXPECT_EQ(FindKey(main, u"opt_usemusic"), nullptr);
  EXPECT_EQ(d->ReadString(u"times", u"opt_slidescount", u""), u"1");
  // A synchronisation point of 0 is still moved, not taken for a missing one.
  EXPECT_EQ(d->ReadString(u"times", u"opt_synchpos2", u""), u"0");
  EXPECT_EQ(FindKey(main, u"opt_synchpos1"), nullptr);
  // What the Tracks section held before is thrown away; its new content comes from the VideoBoss
  // object, which then leaves Main.
  EXPECT_EQ(d->ReadString(u"Tracks", u"old", u"gone"), u"gone");
  EXPECT_EQ(d->ReadString(u"Tracks", u"TrackCount", u""), u"1");
  EXPECT_NE(FindObject(d->FindSection(u"Tracks"), u"Clip"), nullptr);
  EXPECT_EQ(FindObject(main, u"Boss"), nullptr);
  // The changed help dialog becomes the next numbered dialog.
  EXPECT_EQ(d->FindSection(u"dialog_help"), nullptr);
  EXPECT_EQ(d->FindSection(u"dialog_startup"), nullptr);
  // Numbers 1 and 2 are taken, so the help dialog becomes number 3. It stays recognisable by its
  // SlideID and its help key, and it loses its music object.
  TIniSection* help = d->FindSection(u"dialog_3_");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(RdStr(help, u"SlideID"), u"help");
  EXPECT_EQ(RdStr(help, u"help"), u"1");
  EXPECT_EQ(FindMusicObject(help), nullptr);
  EXPECT_EQ(test::NodeAt(help, u"Container:Help")->GetValue(), u"Text");
  EXPECT_NE(test::NodeAt(d->FindSection(u"dialog_1_"), u"Container:B"), nullptr);
}

}  // namespace
}  // namespace slm
