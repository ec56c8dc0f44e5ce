// The editor's music preview: the copy it plays is made to run straight through, its players are
// kept and freed as a running thread needs, a start waits for the player, and a preview started
// inside the show writes through SDL's disk driver the samples ffmpeg decodes from that point on.
#include "editor/objecteditor/keytimeline/kvSlmObjectEditorMusicPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/sound/ShowMusicReader.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "engine/music/kvSlmMusicPlayer2.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"
#include "media/playback/CompositeAudio.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// A project of two slides (8 s and 8 s) whose music is one file; the first slide stops the show.
std::string ProjectText(const std::string& music, int durationMs) {
  return "[Main]\r\nopt_repeat=repeat\r\nopt_syncmode=0\r\nopt_manualshow=1\r\nopt_random=1\r\n"
         "object Music:Music\r\nobject T:TMusicTrack\r\nobject A:TMusicItem\r\nFileName=" + music +
         "\r\nDuration=" + std::to_string(durationMs) + "\r\nend\r\nend\r\nend\r\n"
         "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=8000\r\nopt_synchpos2=16000\r\n"
         "[Slide1]\r\nPers_EndAction=stop\r\n[Slide2]\r\nPers_EndAction=\r\n";
}

// The project's own music reader while it lives.
struct TReaderInstall {
  TReaderInstall() : Before(ShowMusicReaderCreator) { InstallShowMusicReader(); }
  ~TReaderInstall() { ShowMusicReaderCreator = Before; }
  TShowMusicReaderCreator Before;
};

template <class Pred>
bool WaitFor(Pred until) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMs);
  while (!until()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(EditorMusicPreview, TheCopyPlaysThroughWithoutRepeatEndActionsOrChance) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText("song.wav", 1000)));
  ASSERT_TRUE(PrepareMusicDocument(document.Get()));
  struct Case {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {u"Main", u"opt_repeat", u"stop"},           {u"Main", u"opt_syncmode", u"1"},
      {u"Main", u"opt_manualshow", u"0"},          {u"Main", u"opt_disablemusicrandom", u"1"},
      {u"Main", u"opt_random", u"0"},              {u"Slide1", u"Pers_EndAction", u""},
      {u"Slide2", u"Pers_EndAction", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(document->ReadString(c.Section, c.Key, u"?")), Narrow(c.Expected)) << Narrow(c.Key);
  EXPECT_FALSE(PrepareMusicDocument(nullptr));
}

TEST(EditorMusicPreview, OpeningCopiesTheDocumentAndKeepsAtMostOneStoppedPlayer) {
  test::EnvGuard env;
  env.Set("SDL_AUDIODRIVER", "dummy");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText("missing.wav", 1000)));
  auto preview = MakeRef<TObjectEditorMusicPlayer>();
  EXPECT_EQ(preview->GetClock(), 0);
  EXPECT_TRUE(preview->Paused);
  ASSERT_TRUE(preview->Open(document.Get(), nullptr));
  // The caller's document is not the one made to play through.
  EXPECT_EQ(Narrow(document->ReadString(u"Main", u"opt_repeat", u"")), "repeat");
  ASSERT_TRUE(preview->Open(document.Get(), nullptr));
  EXPECT_NE(preview->Player, nullptr);
  EXPECT_EQ(preview->OldPlayer, nullptr);
  preview->Stop(false);
  EXPECT_EQ(preview->Player, nullptr);
  EXPECT_NE(preview->OldPlayer, nullptr);
  preview->Stop(true);
  EXPECT_EQ(preview->OldPlayer, nullptr);
  // A preparation that refuses leaves no player.
  preview->OnPrepare = [](TObjectEditorMusicPlayer*, TIniFile*) { return false; };
  EXPECT_FALSE(preview->Open(document.Get(), nullptr));
  EXPECT_EQ(preview->Player, nullptr);
  EXPECT_EQ(preview->GetClock(), 0);
}

TEST(EditorMusicPreview, AStartAfterASeekWaitsForThePlayerAndPollBeginsIt) {
  test::EnvGuard env;
  env.Set("SDL_AUDIODRIVER", "dummy");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText("missing.wav", 1000)));
  auto preview = MakeRef<TObjectEditorMusicPlayer>();
  std::vector<bool> reported;
  preview->OnPendingChanged = [&](TObjectEditorMusicPlayer*, bool pending) { reported.push_back(pending); };
  ASSERT_TRUE(preview->Open(document.Get(), nullptr));
  preview->Seek(3000);
  preview->SetPaused(false);
  EXPECT_FALSE(preview->Paused);
  TSlmMusicPlayer* player = preview->Player;
  // Never asked to play while it is not ready: either it was ready, or the start waits.
  if (preview->StartPending) {
    EXPECT_FALSE(player->PlayingRequested());
    ASSERT_TRUE(WaitFor([&] { return player->Ready(); }));
    preview->Poll();
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
  }
  EXPECT_FALSE(preview->StartPending);
  EXPECT_TRUE(player->PlayingRequested());
  ASSERT_TRUE(WaitFor([&] { return preview->GetClock() >= 3000; }));
  // Pausing asks the player to pause and drops nothing else.
  preview->SetPaused(true);
  EXPECT_FALSE(player->PlayingRequested());
  preview->Poll();
  EXPECT_FALSE(player->PlayingRequested());
}

TEST(EditorMusicPreview, StartedInsideTheShowItPlaysTheSamplesFfmpegDecodesFromThere) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  // Noise at the device's rate, so that no shifted copy of the signal looks like it.
  const std::string song = dir / "song.wav";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=14:c=pink:r=44100:a=0.3:s=7", "-ac", "2", song}));
  const test::TSamples expected = test::FfmpegSamples(song, {"-ss", "12.5"});
  // 1.5 s of two channels.
  ASSERT_NEAR(static_cast<double>(expected.size()), 2.0 * 66150, 4);
  // The project's reader and the composite texts it names its music by, as the programs install them.
  TReaderInstall reader;
  InstallCompositeAudio();
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText(song, 14000)));
  std::string failure;
  // A playback the loaded machine starved is played again, up to three times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    test::TDiskAudio disk(dir / ("out" + std::to_string(attempt) + ".raw"));
    auto preview = MakeRef<TObjectEditorMusicPlayer>();
    ASSERT_TRUE(preview->Open(document.Get(), nullptr));
    ASSERT_NE(preview->Player->Device(), nullptr) << "no audio device on the disk driver";
    preview->Seek(12500);
    preview->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] {
      preview->Poll();
      return preview->GetClock() > 14300;
    }));
    preview->Stop(true);
    preview.Reset();
    const test::TSamples out = disk.Samples();
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    if (first + expected.size() / 2 > out.size()) {
      failure = "only " + std::to_string(out.size() - first) + " samples came out";
      continue;
    }
    // Where ffmpeg's first frame lies in the output: the offset near the first sound at which the
    // samples after the 10 ms fade-in agree best (the fade makes the very first frames quiet).
    auto mismatch = [&](size_t at, size_t from, size_t to) {
      int worst = 0;
      for (size_t i = from; i < to && at + i < out.size(); ++i) worst = std::max(worst, std::abs(out[at + i] - expected[i]));
      return worst;
    };
    const size_t lowest = first >= 2 * 64 ? first - 2 * 64 : first % 2;
    size_t start = lowest;
    for (size_t at = lowest; at <= first + 2 * 64; at += 2)
      if (mismatch(at, 2 * 441, 2 * 441 + 2000) < mismatch(start, 2 * 441, 2 * 441 + 2000)) start = at;
    // Between the 10 ms fades in and out every sample is the decoded one (within 1), and nothing
    // sounded before the start.
    const size_t overlap = std::min(expected.size(), out.size() - start) - 2 * 441;
    int worst = 0;
    size_t firstBad = overlap, bad = 0;
    for (size_t i = 2 * 441; i < overlap; ++i) {
      const int difference = std::abs(out[start + i] - expected[i]);
      if (difference > 1 && bad++ == 0) firstBad = i;
      worst = std::max(worst, difference);
    }
    size_t sounded = out.size();
    while (sounded > start && out[sounded - 1] == 0) --sounded;
    const bool complete = sounded - start + 2 * 441 >= expected.size();
    const bool startsOnTime = first >= start && first - start <= 2 * 4;
    const bool silentBefore = std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start),
                                          [](int16_t sample) { return sample == 0; });
    if (worst <= 1 && complete && startsOnTime && silentBefore) return;
    failure = "worst difference " + std::to_string(worst) + " in " + std::to_string(bad) + " samples from " +
              std::to_string(firstBad) + " of " + std::to_string(overlap) + (complete ? "" : ", ended early") +
              (startsOnTime ? "" : ", first sound away from the start") + (silentBefore ? "" : ", sound before the start");
  }
  ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace slm
