// The music player and its channels end to end: a sound made by ffmpeg played through SDL's disk
// audio driver comes out frame for frame, with the fade-in, the volume and a stop's fade-out along
// the channel's curves; the end notification comes once, and only for a source that ran out.
#include "media/playback/MusicClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/audio/AudioTestSupport.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/playback/ChannelKiller.h"
#include "media/playback/MusicChannel.h"
#include "platform/audio/SoundOutput.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

namespace {

// Waits for a channel's end notification.
struct TEndWaiter {
  std::mutex Lock;
  std::condition_variable Done;
  int Calls = 0;
  void Attach(TChannel* channel) {
    channel->SetOnEndOfSource([this](TChannel*) {
      std::lock_guard<std::mutex> guard(Lock);
      ++Calls;
      Done.notify_all();
    });
  }
  bool Wait() {
    std::unique_lock<std::mutex> guard(Lock);
    return Done.wait_for(guard, std::chrono::milliseconds(kHangMs), [this] { return Calls > 0; });
  }
};

// A door one thread waits at until another opens it.
struct TGate {
  std::mutex Lock;
  std::condition_variable Opened;
  bool IsOpen = false;
  void Open() {
    std::lock_guard<std::mutex> guard(Lock);
    IsOpen = true;
    Opened.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> guard(Lock);
    return Opened.wait_for(guard, std::chrono::milliseconds(kHangMs), [this] { return IsOpen; });
  }
};

// The output frame of the source's frame 0, found from the ends (a fade-in hides the start).
size_t Alignment(const TSamples& out, const TSamples& source) {
  size_t s = source.size();
  while (s > 0 && source[s - 1] == 0) --s;
  size_t o = out.size();
  while (o > 0 && out[o - 1] == 0) --o;
  return o >= s ? (o - s) / 2 : 0;
}

struct TPlayed {
  TSamples Out;
  size_t Start = 0;  // frame of the output where the source's frame 0 lies
};

}  // namespace

TEST(MusicPlayer, PlaysAFileThroughTheDiskDriverFrameForFrame) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", tone}));
  const TSamples source = FfmpegSamples(tone);
  ASSERT_EQ(source.size(), 88200u);

  struct Case {
    const char* Name;
    int FadeIn;
    float Volume;
  };
  const Case cases[] = {{"unity", 0, 1.0f}, {"fade-in 100 ms", 100, 1.0f}, {"volume 0.5", 0, 0.5f}};
  for (const Case& c : cases) {
    TSamples out;
    {
      TDiskAudio disk(dir / "out.raw");
      TRef<TMusicPlayer> player = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
      ASSERT_TRUE(player) << c.Name;
      TRef<TChannel> channel = TRef<TChannel>::Adopt(player->OpenChannel(UTF8ToWide(tone), -1));
      ASSERT_TRUE(channel) << c.Name;
      EXPECT_EQ(channel->GetDuration(), 1000) << c.Name;
      TEndWaiter end;
      end.Attach(channel.Get());
      channel->SetVolume(c.Volume);
      ASSERT_TRUE(channel->Play(c.FadeIn)) << c.Name;
      EXPECT_FALSE(channel->Play(c.FadeIn)) << c.Name;
      ASSERT_TRUE(end.Wait()) << c.Name;
      EXPECT_EQ(end.Calls, 1) << c.Name;
      EXPECT_FALSE(channel->Stop(10)) << c.Name;
      channel.Reset();
      player.Reset();
      out = disk.Samples();
    }
    const size_t start = Alignment(out, source);
    ASSERT_GE(out.size(), 2 * start + source.size()) << c.Name;
    // What the device played: the source's frames with the channel's gain, then silence.
    const double volume = c.Volume == 1.0f ? 1.0 : std::pow(10.0, -600 / 2000.0);
    const int fadeFrames = std::max(1, c.FadeIn * 44100 / 1000);
    int worst = 0;
    for (size_t f = 0; f < source.size() / 2; ++f) {
      const double gain = f < size_t(fadeFrames) ? double(f) / fadeFrames : 1.0;
      for (int ch = 0; ch < 2; ++ch) {
        const double expected = std::lround(gain * source[2 * f + ch]) * volume;
        worst = std::max(worst, int(std::lround(std::fabs(out[2 * (start + f) + ch] - expected))));
      }
    }
    EXPECT_LE(worst, 1) << c.Name;
    size_t tail = 2 * start + source.size();
    while (tail < out.size() && out[tail] == 0) ++tail;
    EXPECT_EQ(tail, out.size()) << c.Name << ": sound after the end";
    // 440 Hz: zero crossings of the left channel over the second.
    int crossings = 0;
    for (size_t f = start + 1; f < start + source.size() / 2; ++f)
      if ((out[2 * (f - 1)] < 0) != (out[2 * f] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 880, 2) << c.Name;
  }
}

TEST(MusicPlayer, FiveOneFilesOfEveryFormatFoldToStereoLikeFfmpegWithoutClipping) {
  // Loud signals on all six channels: every format folds them the same way (centre and back at
  // -3 dB, scaled to fit), as ffmpeg folds them, and nothing clips.
  SLM_REQUIRE_TOOLS("ffmpeg");
  ASSERT_TRUE(LoadVideoLibrary());
  TempDir dir;
  const std::string source =
      "aevalsrc=0.9*sin(2*PI*440*t)|0.9*sin(2*PI*550*t)|0.9*sin(2*PI*660*t)|0.9*sin(2*PI*110*t)|"
      "0.9*sin(2*PI*770*t)|0.9*sin(2*PI*880*t):c=5.1:s=44100:d=0.3";
  struct Case {
    const char* Name;
    const char* File;
    uint16_t Tag;  // of a plain WAV made around ffmpeg's raw samples; 0: ffmpeg writes the file
    const char* RawFormat;
    uint16_t Bits;
  };
  const Case cases[] = {{"16-bit PCM", "pcm16.wav", 1, "s16le", 16},
                        {"24-bit PCM", "pcm24.wav", 1, "s24le", 24},
                        {"float", "float.wav", 3, "f32le", 32},
                        {"extensible", "extensible.wav", 0, nullptr, 0},
                        {"FLAC", "six.flac", 0, nullptr, 0}};
  for (const Case& c : cases) {
    const std::string file = dir / c.File;
    if (c.Tag != 0) {
      const std::string raw = FfmpegRaw(source, c.RawFormat, dir / "six.raw");
      ASSERT_FALSE(raw.empty()) << c.Name;
      WriteBytes(file, PlainWav(raw, c.Tag, 6, 44100, c.Bits));
    } else {
      ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", source, file})) << c.Name;
    }
    const TSamples expected = FfmpegSamples(file, {"-ac", "2"});
    ASSERT_EQ(expected.size(), 2u * 13230) << c.Name;
    TSamples out;
    {
      TDiskAudio disk(dir / "out.raw");
      TRef<TMusicPlayer> player = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
      ASSERT_TRUE(player) << c.Name;
      TRef<TChannel> channel = TRef<TChannel>::Adopt(player->OpenChannel(UTF8ToWide(file), -1));
      ASSERT_TRUE(channel) << c.Name;
      TEndWaiter end;
      end.Attach(channel.Get());
      ASSERT_TRUE(channel->Play(0)) << c.Name;
      ASSERT_TRUE(end.Wait()) << c.Name;
      channel.Reset();
      player.Reset();
      out = disk.Samples();
    }
    // Aligned from the ends, give or take the resampler's frame of delay (which leaves out the last).
    const size_t aligned = Alignment(out, expected);
    int worst = INT32_MAX, peak = 0;
    for (size_t start = aligned > 2 ? aligned - 2 : 0; start <= aligned + 2; ++start) {
      if (out.size() < 2 * start + expected.size()) break;
      int error = 0;
      for (size_t i = 2; i + 2 < expected.size(); ++i) {  // frame 0 is the fade-in's
        error = std::max(error, std::abs(out[2 * start + i] - expected[i]));
        peak = std::max(peak, std::abs(int(out[2 * start + i])));
      }
      worst = std::min(worst, error);
    }
    EXPECT_LE(worst, 2) << c.Name;
    EXPECT_LT(peak, 32767) << c.Name << ": clipped";
  }
}

TEST(MusicChannel, StopFadesOutAlongItsCurveAndThenIsSilent) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", tone}));
  const TSamples source = FfmpegSamples(tone);
  ASSERT_EQ(source.size(), 2u * 3 * 44100);

  struct Case {
    const char* Name;
    int FadeOut;
    int Frames;        // of the fade-out
    bool BeforeStart;  // stopped before the playback wrote its first data
    bool SlowOutput;   // the output falls behind the clock, as on a loaded machine
  };
  const Case cases[] = {{"0 ms", 0, 1, false, false},
                        {"10 ms", 10, 441, false, false},
                        {"100 ms", 100, 4410, false, false},
                        {"100 ms before the first data", 100, 4410, true, false},
                        {"100 ms on an output behind the clock", 100, 4410, false, true}};
  for (const Case& c : cases) {
    TSamples out;
    {
      TDiskAudio disk(dir / "out.raw");
      TGate started, stopped;
      TRef<TMusicPlayer> player = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
      ASSERT_TRUE(player) << c.Name;
      // A playing buffer that never gets data: the output waits for it a quarter of a second
      // before each block, so its playbacks sound long after the clock says they were due.
      std::unique_ptr<platform::TSoundBuffer> starving;
      if (c.SlowOutput) {
        starving = platform::CreateSoundBuffer({44100, 2, 16}, 4096, platform::kSoundStreaming);
        ASSERT_TRUE(starving) << c.Name;
        starving->Play();
      }
      TRef<TChannel> channel = TRef<TChannel>::Adopt(player->OpenChannel(UTF8ToWide(tone), -1));
      ASSERT_TRUE(channel) << c.Name;
      TEndWaiter end;
      end.Attach(channel.Get());
      // The stop lands after the playback's first data, or (held back) before it.
      TWaveOutBuffer* buffer = dynamic_cast<TChannelMusic*>(channel.Get())->LastPlayback()->Buffer();
      const TWaveOutCallback prefill = buffer->OnPrefill;
      buffer->OnPrefill = [&](TWaveOutBuffer* b, uint8_t* data, uint32_t bytes, uint32_t reserved) {
        if (c.BeforeStart) stopped.Wait();
        prefill(b, data, bytes, reserved);
        started.Open();
      };
      ASSERT_TRUE(channel->Play(0)) << c.Name;
      if (!c.BeforeStart) {
        ASSERT_TRUE(started.Wait()) << c.Name;
      }
      ASSERT_TRUE(channel->Stop(c.FadeOut)) << c.Name;
      stopped.Open();
      EXPECT_FALSE(channel->IsPlaying()) << c.Name;
      // Disposing the channel fades its playbacks again over 10 ms, from 25 ms after the cursor:
      // the fade must have been heard and its playback freed first.
      ASSERT_TRUE(dynamic_cast<TChannelMusic*>(channel.Get())->WaitForPlaybacks(kHangMs)) << c.Name;
      channel.Reset();
      EXPECT_EQ(end.Calls, 0) << c.Name;
      starving.reset();
      player.Reset();
      out = disk.Samples();
    }
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    if (c.BeforeStart) {
      // Nothing was heard at full volume, so the fade starts from silence: no sound and no click.
      EXPECT_EQ(first, out.size()) << c.Name;
      continue;
    }
    // The source's frame 1 is the first sound (frame 0 of a sine, and of a 0 ms fade-in, is 0).
    ASSERT_LT(first, out.size()) << c.Name << ": nothing played";
    const size_t start = first / 2 - 1;
    auto sourceAt = [&](size_t f, int ch) { return f < source.size() / 2 ? int(source[2 * f + ch]) : 0; };
    auto outAt = [&](size_t f, int ch) { return start + f < out.size() / 2 ? int(out[2 * (start + f) + ch]) : 0; };
    // Full gain up to the fade; find where the output first falls below the source.
    size_t changed = 1;
    while (changed < source.size() / 2 && std::abs(outAt(changed, 0) - sourceAt(changed, 0)) <= 1 &&
           std::abs(outAt(changed, 1) - sourceAt(changed, 1)) <= 1)
      ++changed;
    ASSERT_LT(changed + c.Frames, source.size() / 2) << c.Name << ": the fade began after the source's end";
    // The fade: the gain falls by 1/frames per frame from 1.0 (in float, as the playback keeps it),
    // then silence. It starts at most a few frames before the first visible change.
    struct TFit {
      int Worst = INT32_MAX;
      size_t At = 0;  // frames into the fade
      int Out = 0, Expected = 0;
    };
    auto fadeError = [&](size_t fade) {
      const float step = 1.0f / float(c.Frames);
      float gain = 1.0f;
      TFit fit;
      fit.Worst = 0;
      for (size_t f = fade; f < fade + c.Frames + 44100; ++f) {
        for (int ch = 0; ch < 2; ++ch) {
          const int expected = int(std::lround(gain * float(sourceAt(f, ch))));
          if (std::abs(outAt(f, ch) - expected) > fit.Worst)
            fit = {std::abs(outAt(f, ch) - expected), f - fade, outAt(f, ch), expected};
        }
        gain = std::max(0.0f, gain - step);
      }
      return fit;
    };
    TFit best;
    for (size_t fade = changed >= 16 ? changed - 16 : 1; fade <= changed; ++fade) {
      const TFit fit = fadeError(fade);
      if (fit.Worst < best.Worst) best = fit;
    }
    EXPECT_LE(best.Worst, 1) << c.Name << ": " << best.Out << " instead of " << best.Expected << " at frame " << best.At
                             << " of the fade";
    // Nothing after the fade.
    size_t sound = out.size();
    while (sound > 0 && out[sound - 1] == 0) --sound;
    EXPECT_LE(sound / 2, start + changed + c.Frames + 1) << c.Name << ": sound after the fade";
  }
}

TEST(MusicChannel, SeeksOverlapAndAVanishedFileRefusesANewPlayback) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=4", tone}));
  TRef<TMusicPlayer> player = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
  ASSERT_TRUE(player);
  auto* impl = dynamic_cast<TMusicPlayerClass*>(player.Get());
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(player->OpenChannel(dir.WPath("missing.wav"), -1), nullptr);
  EXPECT_EQ(impl->ChannelCount(), 0);

  TRef<TChannel> channel = TRef<TChannel>::Adopt(player->OpenChannel(UTF8ToWide(tone), -1));
  ASSERT_TRUE(channel);
  auto* music = dynamic_cast<TChannelMusic*>(channel.Get());
  TEndWaiter end;
  end.Attach(channel.Get());
  EXPECT_EQ(impl->ChannelCount(), 1);
  EXPECT_FALSE(channel->Stop(10));
  ASSERT_TRUE(channel->Play(0));
  channel->SetPosition(1000);  // the old playback fades out, a new one fades in
  EXPECT_EQ(music->PlaybackCount(), 2);
  EXPECT_TRUE(channel->IsPlaying());
  EXPECT_TRUE(channel->Stop(10));
  EXPECT_FALSE(channel->IsPlaying());

  // The file goes: no new playback can be opened. Play answers false; a seek is only remembered.
  std::filesystem::remove(tone);
  EXPECT_FALSE(channel->Play(0));
  channel->SetPosition(2500);
  EXPECT_EQ(channel->GetPosition(), 2500);
  EXPECT_FALSE(channel->IsPlaying());
  channel.Reset();  // waits for the fading playbacks, abandons none
  EXPECT_EQ(impl->ChannelCount(), 0);
  EXPECT_EQ(end.Calls, 0);  // stopped and sought playbacks do not report an end
}

TEST(MusicChannel, ManyStopsAndSeeksInARowLeaveOnePlaybackAndThenSilence) {
  // An output that falls behind (a starving buffer holds each block back a quarter of a second)
  // keeps the ring full, its fill position at the cursor, between refills: where most stops and
  // seeks land on a loaded machine. Every old playback must fade out and go; one that never hears
  // of its fade plays on at full volume for the rest of the minute.
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=60", tone}));
  TSamples out;
  int32_t heard = 0;  // ms played by the stopped playbacks up to their stops
  constexpr int kSeeks = 12, kStops = 10;
  {
    TDiskAudio disk(dir / "out.raw");
    TRef<TMusicPlayer> player = TRef<TMusicPlayer>::Adopt(MusicPlayerFactory());
    ASSERT_TRUE(player);
    TRef<TChannel> channel = TRef<TChannel>::Adopt(player->OpenChannel(UTF8ToWide(tone), -1));
    ASSERT_TRUE(channel);
    auto* music = dynamic_cast<TChannelMusic*>(channel.Get());
    auto starve = [] {
      auto starving = platform::CreateSoundBuffer({44100, 2, 16}, 4096, platform::kSoundStreaming);
      if (starving) starving->Play();
      return starving;
    };
    // Until the channel's clock has passed ms (its refills run meanwhile).
    auto playedTo = [&](int32_t ms) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
      while (channel->GetPosition() < ms)
        if (std::chrono::steady_clock::now() > end) return false;
        else std::this_thread::yield();
      return true;
    };
    auto starving = starve();
    ASSERT_TRUE(starving);
    ASSERT_TRUE(channel->Play(0));
    for (int i = 0; i < kSeeks; ++i) {
      const int32_t at = 1000 * (i % 20);
      channel->SetPosition(at);
      ASSERT_TRUE(playedTo(at + 200 + 10 * i)) << "seek " << i;
    }
    starving.reset();  // the output keeps time again: the old playbacks' fades are heard
    ASSERT_TRUE(music->WaitForPlaybacks(kHangMs, 1)) << music->PlaybackCount() << " playbacks left after the seeks";
    EXPECT_TRUE(channel->IsPlaying());
    ASSERT_TRUE(channel->Stop(10));
    ASSERT_TRUE(music->WaitForPlaybacks(kHangMs)) << "the stop after the seeks left sound playing";
    const size_t afterSeeks = disk.Samples().size();
    starving = starve();
    for (int i = 0; i < kStops; ++i) {
      const int32_t from = channel->GetPosition();
      ASSERT_TRUE(channel->Play(0)) << "stop " << i;
      ASSERT_TRUE(playedTo(from + 200 + 10 * i)) << "stop " << i;
      ASSERT_TRUE(channel->Stop(10)) << "stop " << i;
      heard += channel->GetPosition() - from;
    }
    starving.reset();
    ASSERT_TRUE(music->WaitForPlaybacks(kHangMs)) << music->PlaybackCount() << " playbacks left after the stops";
    EXPECT_FALSE(channel->IsPlaying());
    channel.Reset();
    player.Reset();
    out = disk.Samples();
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(afterSeeks, out.size())));
  }
  // What sounded after the seeks: the stopped playbacks up to their stops and each one's fade (it
  // starts 25 ms after the cursor), nothing more.
  size_t sounding = 0;
  for (size_t i = 0; i + 1 < out.size(); i += 2) sounding += out[i] != 0 || out[i + 1] != 0;
  EXPECT_LE(sounding * 1000 / 44100, size_t(heard + kStops * 60)) << "sound after a stop";
}

TEST(MusicPlayer, ADeviceWithoutBuffersOpensNoChannel) {
  // A device that is ready but makes no buffers (the output refuses them).
  class TNoBuffers : public TWaveOutDevice {
   public:
    bool IsReady() override { return true; }
    TWaveOutBuffer* CreateBuffer(const TWaveFormatEx&) override { return nullptr; }
    TTimerChannel* CreateTimerChannel() override { throw Exception("no timer"); }
  };
  TempDir dir;
  const std::string tone = dir / "tone.wav";
  WriteBytes(tone, PlainWav(std::string(44100 * 4, '\0'), 1, 2, 44100, 16));
  const TWaveOutDeviceFactory saved = WaveOutDeviceFactory;
  WaveOutDeviceFactory = []() -> TWaveOutDevice* { return New<TNoBuffers>(); };
  EXPECT_EQ(CreateMusicPlayer(), nullptr);  // the timer probe fails
  TRef<TMusicPlayerClass> player = MakeRef<TMusicPlayerClass>();
  EXPECT_EQ(player->OpenChannel(UTF8ToWide(tone), -1), nullptr);
  EXPECT_EQ(player->GetClockTime(), 0.0);
  WaveOutDeviceFactory = saved;
}

}  // namespace slm::test
