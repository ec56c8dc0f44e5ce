// The music player on a fake device whose clock the test moves, stepped by hand (the loader's
// queue emptied between two steps); and once on its own threads through SDL's disk driver, where
// a show's music comes out as the samples ffmpeg decodes from the file.
#include "engine/music/kvSlmMusicPlayer2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "engine/EngineTestSupport.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "media/audio/AudioTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

namespace {

std::string MusicObject(const std::string& text, int length) {
  return "object Music:Music\nText=" + text + "\nLength=" + std::to_string(length) + "\nend\n";
}

using TCalls = std::vector<std::string>;

// A show on the fake device with the key reader; Pump runs a player step and then the loader.
struct TPlayerRig {
  TPlayerRig(const std::vector<int>& times, const std::string& mainKeys, const std::vector<std::string>& slideKeys = {})
      : Device(MakeRef<TFakeAudioDevice>()), DeviceInstall(Device.Get()) {
    Show.Open(times, {}, mainKeys, slideKeys);
  }
  void Make() { Player = MakeRef<TSlmMusicPlayer>(Show.Source.Get(), false); }
  // Two rounds: what a step requests is opened, comes back and starts.
  void Pump(double clock) {
    Device->Clock = clock;
    for (int i = 0; i < 2; ++i) {
      Player->StepOnce();
      Player->Loader()->EventList()->ProcessEvents();
    }
  }
  TRef<TFakeAudioDevice> Device;
  TFakeDeviceInstall DeviceInstall;
  TMusicReaderInstall Reader;
  TShowRig Show;
  TRef<TSlmMusicPlayer> Player;
};

}  // namespace

TEST(ShowMusicPlayer, TheClockRunsOnTheDeviceHoldsWhilePausedAndStopsAtTheEndLimit) {
  TPlayerRig rig({10000}, "");
  rig.Device->Clock = 1000;
  rig.Make();
  TSlmMusicPlayer* player = rig.Player.Get();
  struct Case {
    const char* Name;
    std::function<void()> Act;
    double StepAt;  // the device clock while the player handles it
    double ReadAt;
    double Clock;
  };
  const Case cases[] = {
      {"held at 0 after creation", [] {}, 1000, 1000, 0},
      {"play", [&] { player->SetPlaying(true); }, 1000, 1500, 500},
      {"pause holds", [&] { player->SetPlaying(false); }, 1500, 3000, 500},
      {"play resumes where it was held", [&] { player->SetPlaying(true); }, 3000, 3200, 700},
      {"the end limit caps it", [&] { player->SetEndTime(600); }, 3200, 4000, 600},
      {"a seek holds it at the position", [&] { player->SetPosition(100); }, 4000, 5000, 100},
      {"the next play starts from there", [&] { player->SetPlaying(true); }, 5000, 5400, 500},
  };
  for (const Case& c : cases) {
    c.Act();
    rig.Pump(c.StepAt);
    rig.Device->Clock = c.ReadAt;
    EXPECT_EQ(player->GetClock(), c.Clock) << c.Name;
  }
  EXPECT_EQ(player->RequestedEndLimit(), 600);
  player->SetPlaying(true);
  EXPECT_EQ(player->EventList()->Pending(), 0) << "the state already asked for posts nothing";
  player->SetPosition(50);
  EXPECT_FALSE(player->PlayingRequested()) << "a seek clears the request";
}

TEST(ShowMusicPlayer, FreeRunningMusicSurvivesSeeksAndPauses) {
  TPlayerRig rig({10000}, MusicObject("song", 8000));
  rig.Device->Durations[u"song"] = 8000;
  rig.Make();
  rig.Pump(0);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"open song@0"});
  EXPECT_TRUE(rig.Player->Ready());
  rig.Player->SetPlaying(true);
  rig.Pump(0);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"play song@0"});
  rig.Player->SetPosition(4000);
  rig.Pump(100);
  rig.Player->SetPlaying(false);
  rig.Pump(200);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{}) << "seeking and pausing leave the free-running music alone";
  // It runs on the audio clock: past its list it ends and its channel goes.
  rig.Pump(8001);
  EXPECT_EQ(rig.Device->TakeCalls(), (TCalls{"stop song", "free song"}));
}

TEST(ShowMusicPlayer, InSyncModeTheMusicStartsAgainWithEveryRepetition) {
  TPlayerRig rig({3000}, "opt_syncmode=1\n" + MusicObject("song", 8000));
  rig.Device->Durations[u"song"] = 8000;
  rig.Make();
  rig.Pump(0);
  // The first sequence gives way to the one scheduled at 0 before its channel was opened; the
  // one at 3000 opens ahead.
  EXPECT_EQ(rig.Device->TakeCalls(), (TCalls{"open song@0", "open song@0"}));
  rig.Player->SetPlaying(true);
  rig.Pump(0);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"play song@0"});
  rig.Pump(2990);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"open song@0"}) << "the repetition at 6000 opens ahead";
  rig.Pump(3000);
  EXPECT_EQ(rig.Device->TakeCalls(), (TCalls{"stop song", "play song@0", "free song"}));
  rig.Player->SetPlaying(false);
  rig.Pump(3500);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"stop song"}) << "synchronised music pauses with the show";
}

TEST(ShowMusicPlayer, CommentsPlayInShowTimePauseWithItAndEndTenMsEarly) {
  // Slide 2 runs from 2000 to 6000; its comment lasts 3000 ms.
  TPlayerRig rig({2000, 6000}, "", {"", MusicObject("c2", 3000)});
  rig.Device->Durations[u"c2"] = 3000;
  rig.Make();
  rig.Pump(0);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{"open c2@0"});
  rig.Player->SetPlaying(true);
  rig.Pump(0);
  struct Case {
    double DeviceClock;
    bool Playing;
    double ShowTime;
    TCalls Calls;
  };
  // Paused from 2500 to 3000: the show time lags the device clock by 500 from then on; the
  // loader cut the comment's end to 5000 (its audio's end). The show repeats every 6000 ms.
  const Case cases[] = {{1999, true, 1999, {}},
                        {2000, true, 2000, {"play c2@0"}},
                        {2500, false, 2500, {"stop c2"}},
                        {3000, true, 2500, {"play c2@0"}},
                        {5489, true, 4989, {"open c2@0"}},  // the next repetition's, at 8000
                        {5490, true, 4990, {"stop c2", "free c2"}}};
  for (const Case& c : cases) {
    rig.Player->SetPlaying(c.Playing);
    rig.Pump(c.DeviceClock);
    EXPECT_EQ(rig.Player->GetClock(), c.ShowTime) << c.DeviceClock;
    EXPECT_EQ(rig.Device->TakeCalls(), c.Calls) << c.DeviceClock;
  }
}

TEST(ShowMusicPlayer, ASeekEndsCommentsAndOpensARunningOneAtItsPosition) {
  TPlayerRig rig({2000, 6000}, "", {"", MusicObject("c2", 3000)});
  rig.Device->Durations[u"c2"] = 3000;
  rig.Make();
  rig.Pump(0);
  rig.Device->TakeCalls();
  rig.Player->SetPosition(3500);
  EXPECT_EQ(rig.Player->GetClock(), 3500);
  EXPECT_FALSE(rig.Player->Ready());
  rig.Pump(0);
  // The repeating show has the comment again at 8000, within the next 5000 ms.
  EXPECT_EQ(rig.Device->TakeCalls(), (TCalls{"free c2", "open c2@1500", "open c2@0"}));
  EXPECT_TRUE(rig.Player->Ready());
}

TEST(ShowMusicPlayer, DisabledMusicSchedulesNothing) {
  TPlayerRig rig({2000, 6000}, "object Music:Music\nmusic_disable=1\nText=song\nLength=8000\nend\n",
                 {"", MusicObject("c2", 3000)});
  rig.Device->Durations[u"song"] = 8000;
  rig.Device->Durations[u"c2"] = 3000;
  rig.Make();
  rig.Player->SetPlaying(true);
  for (double clock : {0.0, 3000.0, 9000.0, 20000.0}) rig.Pump(clock);
  EXPECT_EQ(rig.Device->TakeCalls(), TCalls{});
  EXPECT_TRUE(rig.Player->Ready());
}

TEST(ShowMusicPlayer, AShowOfLengthZeroSchedulesWithoutRunningAway) {
  TPlayerRig rig({0, 0}, "opt_syncmode=1\n" + MusicObject("song", 1000), {MusicObject("c1", 500)});
  rig.Device->Durations[u"song"] = 1000;
  rig.Make();
  rig.Player->SetPlaying(true);
  rig.Pump(0);
  rig.Pump(100);
  // One repetition; the comment's slide lasts 0 ms, so it has no room at all.
  EXPECT_EQ(rig.Player->Items().size(), 1u);
  EXPECT_EQ(rig.Device->TakeCalls(), (TCalls{"open song@0", "play song@0"}));
}

namespace {

// One playback of a show whose music is the file: the output, and the show clock with the frames
// the driver had written, read together twice while it played.
struct TShowPlayback {
  TSamples Out;
  double Clock[2] = {};
  double Written[2] = {};
  bool Completed = false;
};

TShowPlayback PlayShowMusic(const TempDir& dir, const std::string& song, int length) {
  TShowPlayback result;
  TDiskAudio disk(dir / "out.raw");
  TMusicReaderInstall reader;
  TShowRig show;
  show.Open({2 * length}, {}, MusicObject(song, length));
  auto player = MakeRef<TSlmMusicPlayer>(show.Source.Get(), false);
  if (player->Device() == nullptr || !player->Run()) return result;
  auto waitFor = [](auto until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (!until())
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::yield();
    return true;
  };
  auto frames = [&] { return static_cast<double>(std::filesystem::file_size(disk.File)) / 4; };
  if (!waitFor([&] { return player->Ready(); })) return result;
  player->SetPlaying(true);
  const double at[2] = {200, length - 200.0};
  for (int i = 0; i < 2; ++i) {
    if (!waitFor([&] { return player->GetClock() > at[i]; })) return result;
    result.Clock[i] = player->GetClock();
    result.Written[i] = frames();
  }
  result.Completed = waitFor([&] { return player->GetClock() > length + 300; });
  player->Stop();
  player.Reset();
  result.Out = SamplesOf(ReadBytes(disk.File));
  return result;
}

}  // namespace

TEST(ShowMusicOutput, AShowsMusicComesOutAsTheFileDecodes) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string song = dir / "song.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=1.5", "-af", "volume=0.5",
                      "-ac", "2", song}));
  const TSamples source = FfmpegSamples(song);
  ASSERT_EQ(source.size(), 2u * 66150);
  size_t sourceEnd = source.size();
  while (sourceEnd > 0 && source[sourceEnd - 1] == 0) --sourceEnd;
  // A playback the loaded machine starved (the mixer plays on after a quarter second without data)
  // is played again, up to three times; a fault of the player fails every one.
  std::string failure;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TShowPlayback played = PlayShowMusic(dir, song, 1500);
    ASSERT_TRUE(played.Completed) << "the show did not play to its end";
    const TSamples& out = played.Out;
    // The music's frame 0 lies where the output, read back from its last sound, matches the source.
    size_t end = out.size();
    while (end > 0 && out[end - 1] == 0) --end;
    // A starved playback can also end short: played again like the others.
    if (end < sourceEnd) {
      failure = "only " + std::to_string(end) + " of " + std::to_string(sourceEnd) + " samples came out";
      continue;
    }
    const size_t start = end - sourceEnd;
    ASSERT_EQ(start % 2, 0u);
    // Outside the 10 ms fade-in every sample is the decoded one (+-1); before it, silence.
    int worst = 0;
    size_t firstBad = sourceEnd;
    for (size_t i = 2 * 441; i < sourceEnd; ++i) {
      const int difference = std::abs(out[start + i] - source[i]);
      if (difference > 1 && firstBad == sourceEnd) firstBad = i;
      worst = std::max(worst, difference);
    }
    const bool silentBefore = std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start),
                                          [](int16_t sample) { return sample == 0; });
    // The show clock advances with the samples played (within about two of the driver's buffers).
    const double byFrames = (played.Written[1] - played.Written[0]) / 44.1;
    const double byClock = played.Clock[1] - played.Clock[0];
    if (worst <= 1 && silentBefore && std::abs(byFrames - byClock) <= 100) return;
    failure = "worst difference " + std::to_string(worst) + " first at sample " + std::to_string(firstBad) +
              (silentBefore ? "" : ", sound before the start") + "; clock " + std::to_string(byClock) +
              " ms against " + std::to_string(byFrames) + " ms of frames";
  }
  ADD_FAILURE() << failure;
}

}  // namespace slm::test
