// The music reader: music trees laid out in lanes (cross-fades, pauses, links to slides, silent
// items, random tracks), comments with their pause and limit, the sound of a slide's video clips,
// and the older flat keys turned into trees.
#include "document/sound/MusicOptionsReader.h"

#include <gtest/gtest.h>

#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm::test {

namespace {

// The closing "end" is glued straight onto keys, so each key passed in has to bring its own line
// break. The file path comes from the name: MusicItem("a", ...) plays /s/a.mp3, the path the
// expected tables spell out.
std::string MusicItem(const std::string& name, const std::string& keys) {
  return "object " + name + ":TMusicItem\r\nFileName=/s/" + name + ".mp3\r\n" + keys + "end\r\n";
}

// Keys go before the items and need their own line breaks; items have to be complete objects. Each
// call names its object T, so the case with two tracks also shows that equal names do not merge
// them.
std::string Track(const std::string& items, const std::string& keys = "") {
  return "object T:TMusicTrack\r\n" + keys + items + "end\r\n";
}

// A project with slides starting at the given times (ms) and music children.
TIniFile* ShowWithMusic(const std::vector<int32_t>& starts, const std::string& music,
                        const std::string& slideKeys = "") {
  // The music children are wrapped in one Music object inside [Main], where FindMusicObject looks
  // for them.
  std::string text = "[Main]\r\nobject Music:Music\r\n" + music + "end\r\n[Times]\r\nopt_slidescount=" +
                     std::to_string(starts.size()) + "\r\n";
  // Key i holds the end of slide i, which is the start of slide i + 1. Starts of 0, 10000, 20000,
  // 40000 give 10000, 20000, 40000 and then 999999 for the last slide. The first start is never
  // written, so it has to be 0 to be true.
  for (size_t i = 1; i <= starts.size(); ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i < starts.size() ? starts[i] : 999999) + "\r\n";
  // Only the third slide gets slideKeys; with fewer than three starts they are dropped without
  // notice.
  for (size_t i = 1; i <= starts.size(); ++i) text += "[Slide" + std::to_string(i) + "]\r\n" + (i == 3 ? slideKeys : "");
  return LoadIniText(text);
}

// One item as read back from the composite text. There is no field for the position inside the
// source file, so StartTime and the offset of a video clip are not compared through it.
struct TPlaced {
  std::string File;
  int32_t TimeLine, Duration;
  // One list of points for each envelope. Times count in ms from the start of the item, not of the
  // show, and 1000 is full volume. An item with neither fade nor volume change has no envelope at
  // all.
  std::vector<std::vector<TVolumeItem>> Envelopes;
};

// Reads the reader's text back through the player's own parser, so the tests compare placements
// and not the spelling of the text. The duration parameter is overwritten on each call.
std::vector<TPlaced> Placed(const std::u16string& text, int32_t& duration) {
  auto params = MakeRef<TCompositeParams>();
  params->Parse(text);
  duration = params->Duration;
  std::vector<TPlaced> out;
  for (int32_t i = 0; i < params->Count(); ++i) {
    TCompositeItem* item = params->Item(i);
    TPlaced p{WideToUTF8(item->FileName), item->TimeLine, item->Duration, {}};
    // The points are copied because params, which owns the envelopes, is released on return.
    for (const auto& e : item->Volumes.Envelopes) p.Envelopes.push_back(e->Points);
    out.push_back(p);
  }
  return out;
}

// A failed ASSERT here leaves only this helper, not the calling test, which still goes on to its
// duration checks. The size checks must come before the loops they guard, since want is indexed by
// the size of got.
void ExpectPlaced(const std::vector<TPlaced>& got, const std::vector<TPlaced>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].File, want[i].File) << name << " item " << i;
    EXPECT_EQ(got[i].TimeLine, want[i].TimeLine) << name << " item " << i;
    EXPECT_EQ(got[i].Duration, want[i].Duration) << name << " item " << i;
    ASSERT_EQ(got[i].Envelopes.size(), want[i].Envelopes.size()) << name << " item " << i;
    for (size_t e = 0; e < got[i].Envelopes.size(); ++e) {
      ASSERT_EQ(got[i].Envelopes[e].size(), want[i].Envelopes[e].size()) << name << " item " << i << " envelope " << e;
      for (size_t j = 0; j < got[i].Envelopes[e].size(); ++j) {
        EXPECT_EQ(got[i].Envelopes[e][j].Time, want[i].Envelopes[e][j].Time) << name << " item " << i << " point " << j;
        EXPECT_EQ(got[i].Envelopes[e][j].Volume, want[i].Envelopes[e][j].Volume) << name << " item " << i << " point " << j;
      }
    }
  }
}

}  // namespace

TEST(MusicOptionsReader, LaysMusicOutInLanes) {
  // This is the identifier that slide 3 carries as LinkedAudio further down. Slide 3 starts at
  // 20000, so the linked item starts there too and the 30000 ms item before it is cut to 20000.
  const std::string link = "GUID={0F0F0F0F-0000-0000-0000-000000000003}\r\n";
  struct Case {
    const char* Name;
    std::string Music;
    std::vector<TPlaced> Want;
    // Expected end of the whole layout: the longer lane when tracks run side by side (60000
    // against 30000), otherwise the end of the last item.
    int32_t Duration;
  };
  // Cross=2000 pulls b back to 10000 - 2000 = 8000, so it ends at 16000; Pause=3000 pushes it to
  // 13000. FadeOut=500 starts at 5000 - 500 = 4500, and Volume=80 makes the plateau 800. A silent
  // item is not written, yet b still starts at 3000. In the volume curve, position 44100 is 1000
  // ms into the file; less StartTime=1000 that is point 0, and 88200 becomes 1000 with half the
  // volume, 500.
  const Case cases[] = {
      {"two tracks side by side",
       Track(MusicItem("a", "Duration=60000\r\n")) + Track(MusicItem("b", "Duration=30000\r\n")),
       {{"/s/a.mp3", 0, 60000, {}}, {"/s/b.mp3", 0, 30000, {}}},
       60000},
      {"cross-fade",
       Track(MusicItem("a", "Duration=10000\r\n") + MusicItem("b", "Duration=8000\r\nCross=2000\r\n")),
       {{"/s/a.mp3", 0, 10000, {{{8000, 1000}, {10000, 0}}}}, {"/s/b.mp3", 8000, 8000, {{{0, 0}, {2000, 1000}}}}},
       16000},
      {"pause",
       Track(MusicItem("a", "Duration=10000\r\n") + MusicItem("b", "Duration=8000\r\nCrossMode=1\r\nPause=3000\r\n")),
       {{"/s/a.mp3", 0, 10000, {}}, {"/s/b.mp3", 13000, 8000, {}}},
       21000},
      {"a first item only fades in",
       Track(MusicItem("a", "Duration=5000\r\nCross=2000\r\n")),
       {{"/s/a.mp3", 0, 5000, {{{0, 0}, {2000, 1000}}}}},
       5000},
      {"fades and volume in one envelope",
       MusicItem("a", "Duration=5000\r\nFadeIn=1000\r\nFadeOut=500\r\nVolume=80\r\n") +
           MusicItem("b", "Duration=1000\r\nVolume=50\r\nCrossMode=2\r\n"),
       {{"/s/a.mp3", 0, 5000, {{{0, 0}, {1000, 800}, {4500, 800}, {5000, 0}}}}, {"/s/b.mp3", 5000, 1000, {{{0, 500}, {1000, 500}}}}},
       6000},
      {"linked item cuts the one before",
       Track(MusicItem("a", "Duration=30000\r\n") + MusicItem("b", "Duration=5000\r\nCrossMode=2\r\n" + link)),
       {{"/s/a.mp3", 0, 20000, {}}, {"/s/b.mp3", 20000, 5000, {}}},
       25000},
      {"silent item keeps its time",
       Track(MusicItem("a", "Duration=3000\r\nVolume=0\r\n") + MusicItem("b", "Duration=2000\r\nCrossMode=2\r\n")),
       {{"/s/b.mp3", 3000, 2000, {}}},
       5000},
      {"muted track ignored",
       Track(MusicItem("a", "Duration=3000\r\n"), "IsMute=1\r\n") + Track(MusicItem("b", "Duration=2000\r\n")),
       {{"/s/b.mp3", 0, 2000, {}}},
       2000},
      {"volume curve against the start time",
       MusicItem("a", "Duration=5000\r\nStartTime=1000\r\nVolumeParams=44100:65536,88200:32768\r\n"),
       {{"/s/a.mp3", 0, 5000, {{{0, 1000}, {1000, 500}}}}},
       5000},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(
        ShowWithMusic({0, 10000, 20000, 40000}, c.Music, "LinkedAudio={0F0F0F0F-0000-0000-0000-000000000003}\r\n"));
    auto reader = MakeRef<TMusicOptionsReader>(document.Get());
    // No extra sounds are passed, and the last argument leaves random order allowed.
    reader->Read(FindMusicObject(document->FindSection(u"Main")), {}, -1, false);
    int32_t duration = 0;
    ExpectPlaced(Placed(reader->MusicText, duration), c.Want, c.Name);
    EXPECT_EQ(duration, c.Duration) << c.Name;
    // The reader's own total has to agree with the duration written into the text.
    EXPECT_EQ(reader->MusicDuration, c.Duration) << c.Name;
  }
}

TEST(MusicOptionsReader, RandomTracksKeepTheirOrderWithTheSameReader) {
  std::string items;
  for (int i = 0; i < 12; ++i) items += MusicItem("i" + std::to_string(i), "Duration=1000\r\n");
  TRef<TIniFile> document =
      TRef<TIniFile>::Adopt(ShowWithMusic({0}, Track(items, "IsRandom=1\r\n") + "object O:TMusicOptions\r\nIsRepeat=1\r\nend\r\n"));
  TIniObject* music = FindMusicObject(document->FindSection(u"Main"));
  auto reader = MakeRef<TMusicOptionsReader>(document.Get());
  // The lambda always uses the one reader, because the shuffled order is remembered there; its
  // argument asks for the written order instead of the shuffled one.
  auto order = [&](bool keep) {
    reader->Read(music, {}, -1, keep);
    int32_t duration = 0;
    std::vector<std::string> files;
    for (const TPlaced& p : Placed(reader->MusicText, duration)) files.push_back(p.File);
    return files;
  };
  const std::vector<std::string> first = order(false);
  // A second read must not shuffle again.
  EXPECT_EQ(order(false), first);
  EXPECT_TRUE(reader->MusicRepeat);
  // Asked for after two shuffled reads, so the remembered order must not leak into the written
  // one.
  const std::vector<std::string> kept = order(true);
  ASSERT_EQ(kept.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(kept[size_t(i)], "/s/i" + std::to_string(i) + ".mp3");
  EXPECT_NE(first, kept);  // 12! orders: one chance in 479001600 to match
}

TEST(MusicOptionsReader, CommentsWithPauseLimitAndVideoSounds) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(ShowWithMusic(
      {0}, "object C:TSoundComment\r\nFileName=/s/c.mp3\r\nDuration=10000\r\nPause=1000\r\nend\r\n"));
  auto reader = MakeRef<TMusicOptionsReader>(document.Get());
  // The limit cuts the 10000 ms comment to 8000. The pause only moves its start to 1000 and is not
  // added to the expected total.
  reader->CommentLimit = 8000;
  // The first clip is expected at 500 for 3000 ms, its volume of 0.5 turned into a flat envelope
  // at 500. Index 0 in the call below picks it alone; if the second were taken as well, its 99999
  // ms would show in the total.
  TExtraMusicItemArray extra = {{u"/v/clip.mp4", 500, 200, 3000, 0.5f}, {u"/v/unused.mp4", 0, 0, 99999, 1.0f}};
  reader->Read(FindMusicObject(document->FindSection(u"Main")), extra, 0, false);
  int32_t duration = 0;
  ExpectPlaced(Placed(reader->CommentText, duration),
               {{"/s/c.mp3", 1000, 8000, {}}, {"/v/clip.mp4", 500, 3000, {{{0, 500}, {3000, 500}}}}}, "comment");
  EXPECT_EQ(duration, 8000);
  EXPECT_EQ(reader->CommentDuration, 8000);

  // A comment named "error" is no file: nothing of it is written, the clips stay readable.
  TRef<TIniFile> broken = TRef<TIniFile>::Adopt(
      ShowWithMusic({0}, "object C:TSoundComment\r\nFileName=ERROR\r\nDuration=4000\r\nend\r\n"));
  // The same reader serves both documents, so the limit set above is taken back by hand.
  reader->CommentLimit = 0;
  // The name is in capitals here, so the test for it has to ignore case.
  reader->Read(FindMusicObject(broken->FindSection(u"Main")), extra, 0, false);
  ExpectPlaced(Placed(reader->CommentText, duration), {{"/v/clip.mp4", 500, 3000, {{{0, 500}, {3000, 500}}}}},
               "error comment");
}

TEST(MusicOptionsReader, SlideVideoSoundsComeFromClipsAndObjects) {
  // Of the seven videos on slide 1 three survive. V1 takes its file and times from the clip C1 in
  // [Tracks]; V2 has its own. V3 is muted, V4 plays at another speed, V5 is a GIF (the extension
  // in capitals), and V7 repeats the clip V1 already sounds. V6 stays, with a prefix on its file
  // name.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadIniText(
      "[Main]\r\nopt_repeat=repeat\r\n[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=10000\r\nopt_synchpos2=25000\r\n"
      "[Tracks]\r\nobject C1:VideoClip\r\nClipGUID={C1}\r\nFileName=/v/shared.mp4\r\nDuration=4000\r\n"
      "StartVideoTime=100\r\nStartSLMTime=300\r\nend\r\n"
      "[Slide1]\r\nobject Root:Root\r\nobject V1:Video\r\nClipGUID={C1}\r\nend\r\n"
      "object V2:Video\r\nFileName=/v/own.mp4\r\nStartSLMTime=2500.4\r\nStartVideoTime=50\r\nDuration=60000\r\nend\r\n"
      "object V3:Video\r\nFileName=/v/mute.mp4\r\nMute=1\r\nDuration=1000\r\nend\r\n"
      "object V4:Video\r\nFileName=/v/fast.mp4\r\nFPSMultiplier=2\r\nDuration=1000\r\nend\r\n"
      "object V5:Video\r\nFileName=/v/anim.GIF\r\nDuration=1000\r\nend\r\n"
      "object V6:Video\r\nFileName=/v/disk.mp4\r\nLoadFromDisk=1\r\nDuration=1000\r\nend\r\n"
      "object V7:Video\r\nClipGUID={C1}\r\nend\r\n"
      "end\r\n"
      "[Slide2]\r\nobject Root:Root\r\nobject V1:Video\r\nClipGUID={C1}\r\nend\r\nend\r\n"));
  // Two different lengths make a wrong index visible: with 700 in place of 1500 the span of
  // own.mp4 would come to 8200.
  TSlideTransitions transitions{2, [](int32_t index) { return index == 1 ? 1500 : 700; }};
  TExtraMusicItemArray items;
  CollectSlideVideoSounds(document.Get(), transitions, document->FindSection(u"Slide1"), items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].FileName, u"/v/shared.mp4");
  EXPECT_EQ(items[0].Start, 300);
  EXPECT_EQ(items[0].Offset, 100);
  EXPECT_EQ(items[0].Duration, 4000);
  EXPECT_EQ(items[1].FileName, u"/v/own.mp4");
  // Start is rounded, but the span below is worked out from the unrounded 2500.4: 8999.6 gives
  // 9000, which cuts the 60000 ms the object asks for.
  EXPECT_EQ(items[1].Start, 2500);
  // The span reaches into the outgoing transition: round(10000 - 0 + 1500 - 2500.4).
  EXPECT_EQ(items[1].Duration, 9000);
  EXPECT_EQ(items[2].FileName, u"LoadFromDisk:/v/disk.mp4");
  // The shared clip sounds with its first slide only.
  CollectSlideVideoSounds(document.Get(), transitions, document->FindSection(u"Slide2"), items);
  // The array still held three items when passed in, so the call also has to empty it first.
  EXPECT_TRUE(items.empty());
}

TEST(MusicOptionsReader, OldFlatKeysBecomeMusicTrees) {
  TempDir dir;
  // The two files exist only in the project's folder, under the names the old Windows paths end
  // with. The project file itself is not written; its path just tells where that folder is.
  WriteBytes(dir.Path() + "/song.mp3", "x");
  WriteBytes(dir.Path() + "/voice.wav", "x");
  const std::string project = dir.Path() + "/show.slm";
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadIniText(
      "[Main]\r\nopt_music_count=3\r\nopt_rndmusic=1\r\nopt_music1=C:\\old\\song.mp3\r\nopt_lengthlist1=1234\r\n"
      "opt_music2=C:\\old\\tune.mid\r\nopt_music3=@\r\nopt_repeatmusic=1\r\n"
      "[Times]\r\nopt_slidescount=2\r\n[Slide1]\r\nSound=C:\\old\\voice.wav\r\nSoundLength=777\r\n[Slide2]\r\nSound=Error\r\n"));
  // Paths below the old folder are moved to the folder of the project: C:\old\song.mp3 becomes
  // song.mp3 beside show.slm.
  ConvertOldMusicKeys(document.Get(), UTF8ToWide(project), u"C:\\old");
  TIniObject* music = FindMusicObject(document->FindSection(u"Main"));
  ASSERT_NE(music, nullptr);
  TIniObject* track = music->FindObject(u"Track1");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(KeyText(track, u"IsRandom"), u"1");
  // The item keeps the number of its old key, here opt_music1, and takes its duration from
  // opt_lengthlist1.
  TIniObject* item = track->FindObject(u"Item1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(KeyText(item, u"FileName"), UTF8ToWide(dir.Path() + "/song.mp3"));
  EXPECT_EQ(KeyText(item, u"Duration"), u"1234");
  EXPECT_EQ(track->FindObject(u"Item2"), nullptr);  // MIDI
  EXPECT_EQ(track->FindObject(u"Item3"), nullptr);  // "@"
  EXPECT_EQ(KeyText(music->FindObject(u"MusicOptions"), u"IsRepeat"), u"1");
  TIniObject* slideMusic = FindMusicObject(document->FindSection(u"Slide1"));
  ASSERT_NE(slideMusic, nullptr);
  // A slide's Sound key turns into a comment in that slide's own music object, with SoundLength as
  // its duration.
  TIniObject* comment = slideMusic->FindObject(u"SoundComment");
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(IsObjectOfClass(comment, u"TSoundComment"));
  EXPECT_EQ(KeyText(comment, u"FileName"), UTF8ToWide(dir.Path() + "/voice.wav"));
  EXPECT_EQ(KeyText(comment, u"Duration"), u"777");
  // Sound=Error must not even leave an empty music object behind.
  EXPECT_EQ(FindMusicObject(document->FindSection(u"Slide2")), nullptr);

  struct Case {
    std::u16string Name;
    bool Playable;
  };
  // Only the extension decides, in either case: "midi.wav" is playable although its name starts
  // like a MIDI file.
  const Case cases[] = {{u"", false}, {u"@", false}, {u"a.MID", false}, {u"a.kar", false},
                        {u"a.rmi", false}, {u"a.mp3", true}, {u"midi.wav", true}};
  for (const Case& c : cases) EXPECT_EQ(IsPlayableMusicFile(c.Name), c.Playable) << WideToUTF8(c.Name);
}

}  // namespace slm::test
