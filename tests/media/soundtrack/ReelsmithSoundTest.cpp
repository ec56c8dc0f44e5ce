// The off-line mixer against a mix computed here from ffmpeg's decoding of sox-made clips: clips
// start at their frame (also inside a block), fade in over their fade or 10 ms, fade out to their
// end, sum into 32 bits and clip; clips that cannot be decoded are left out and the rest plays.
#include "media/soundtrack/ReelsmithSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"

namespace slm::test {

namespace {

// Times are in milliseconds. File is not read by ReferenceMix, which takes the samples for clip c
// from sources[c].
struct TClip {
  std::string File;
  int32_t Start, Offset, Duration, FadeIn, FadeOut;
};

// What the mixer must give at 44100 Hz for clips on whole 10 ms steps, written from the clip
// rules: a frame's time is its index / 44.1 rounded; a fade-out begins at the first frame whose
// time plus the fade reaches the clip's end.
TSamples ReferenceMix(const std::vector<TClip>& clips, const std::vector<TSamples>& sources, int64_t frames) {
  // Interleaved left and right sums, wide enough that no number of clips overflows them here.
  // Clipping waits until everything is added; doing it clip by clip would change the result
  // wherever a later clip pulls the sum back.
  std::vector<int64_t> acc(size_t(frames) * 2, 0);
  for (size_t c = 0; c < clips.size(); ++c) {
    const TClip& clip = clips[c];
    const TSamples& src = sources[c];
    // Exact only for multiples of 10 ms, at 441 frames each: 250 ms is frame 11025. The clips in
    // the cases keep to such steps.
    const int64_t first = int64_t(clip.Start) * 441 / 10;
    const int64_t skip = int64_t(clip.Offset) * 441 / 10;
    const int32_t fadeOut = std::max(clip.FadeOut, 10);
    // A fade-in of 0 still takes 10 ms, 441 frames. The fade-out likewise never falls below 10 ms,
    // so clips start and end without a click.
    const int64_t inFrames = clip.FadeIn > 0 ? int64_t(clip.FadeIn) * 441 / 10 : 441;
    double gain = 0.0, step = 1.0 / double(inFrames);
    bool in = true, out = false, done = false;
    for (int64_t j = 0; first + j < frames && !done; ++j) {
      const int64_t g = first + j;
      // For a clip from 0 to 1000 with a fade-out of 10, the rounded time must reach 990, which
      // first happens at frame 43637 (989.501 ms). The gain is not reset: with a fade-in of 400
      // cut off at 200 ms it stands near 0.5, and a fade-out of 100 brings it to zero after about
      // 50 ms, before the clip's end.
      if (!out && int64_t(std::nearbyint(double(g) / 44.1)) + fadeOut >= clip.Start + clip.Duration) {
        in = false;
        out = true;
        step = 1.0 / double(int64_t(fadeOut) * 441 / 10);
      }
      for (int ch = 0; ch < 2; ++ch) {
        const size_t at = size_t(skip + j) * 2 + size_t(ch);
        // Past the end of the source the clip goes on as silence, still running through its fades.
        const int32_t x = at < src.size() ? src[at] : 0;
        // Between the fades the sample is added untouched. The gain is used before it is stepped,
        // so the first frame of a fade-in is silent.
        acc[size_t(g) * 2 + size_t(ch)] += (in || out) ? int64_t(std::nearbyint(x * gain)) : x;
      }
      if (in) {
        gain += step;
        if (gain >= 1.0) in = false;
      } else if (out) {
        gain -= step;
        if (gain <= 0.0) done = true;
      }
    }
  }
  TSamples mix(acc.size());
  for (size_t i = 0; i < acc.size(); ++i) mix[i] = int16_t(std::clamp<int64_t>(acc[i], -32768, 32767));
  return mix;
}

// Renders the whole length in blocks of blockBytes, the last one shorter if they do not divide
// evenly. StartRender is called once, as the mixer carries its position from one block to the
// next.
TSamples RenderAll(TReelsmithSound& sound, int64_t frames, int32_t blockBytes) {
  sound.StartRender();
  std::string bytes(size_t(frames) * 4, '\0');
  for (size_t at = 0; at < bytes.size(); at += size_t(blockBytes)) {
    const int32_t n = int32_t(std::min<size_t>(size_t(blockBytes), bytes.size() - at));
    sound.Render(reinterpret_cast<uint8_t*>(bytes.data() + at), n);
  }
  return SamplesOf(bytes);
}

std::string Sox(const TempDir& dir, const std::string& name, const std::vector<std::string>& synth) {
  const std::string file = dir.Path() + "/" + name;
  std::vector<std::string> args = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth"};
  args.insert(args.end(), synth.begin(), synth.end());
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(RunTool(args), 0) << name;
  return file;
}

}  // namespace

TEST(ReelsmithSound, MixesClipsLikeTheReferenceAtAnyBlockSize) {
  SLM_REQUIRE_TOOLS("sox", "ffmpeg");
  TempDir dir;
  const std::string tone = Sox(dir, "tone.wav", {"3", "sine", "440", "vol", "0.4"});
  const std::string low = Sox(dir, "low.wav", {"2", "sine", "150", "vol", "0.5"});
  // The reference reads the clips through ffmpeg, not through the mixer's own decoder, so a
  // decoding error there shows up as a difference.
  const std::vector<TSamples> decoded = {FfmpegSamples(tone), FfmpegSamples(low)};
  ASSERT_FALSE(decoded[0].empty());
  struct Case {
    const char* Name;
    std::vector<TClip> Clips;  // File holds the index of the decoded source
    int32_t BlockBytes;
  };
  // 17640 bytes are 4410 frames or 100 ms, so a start at 250 ms falls in the middle of the third
  // block. 1764 bytes are 10 ms, and 352800 cover the full two seconds in one call.
  const Case cases[] = {
      {"one clip from 0, fades of 0", {{"0", 0, 0, 1000, 0, 0}}, 17640},
      {"start inside a block", {{"0", 250, 0, 700, 0, 0}}, 17640},
      {"offset and long fades", {{"0", 100, 500, 1200, 300, 400}}, 17640},
      {"two overlapping clips", {{"0", 0, 0, 1500, 50, 200}, {"1", 600, 100, 1000, 0, 20}}, 17640},
      {"fade-in longer than the clip reaches the fade-out", {{"1", 0, 0, 300, 400, 100}}, 17640},
      {"blocks of 10 ms", {{"0", 30, 0, 500, 20, 0}, {"1", 70, 0, 400, 0, 0}}, 1764},
      {"one block for all", {{"0", 120, 0, 800, 0, 50}, {"1", 400, 0, 600, 100, 0}}, 176400 * 2},
  };
  for (const Case& c : cases) {
    TReelsmithSound sound(44100);
    std::vector<TSamples> sources;
    for (const TClip& clip : c.Clips) {
      const bool first = clip.File == "0";
      sound.AddClip(UTF8ToWide(first ? tone : low), clip.Start, clip.Offset, clip.Duration, clip.FadeIn,
                    clip.FadeOut);
      sources.push_back(decoded[first ? 0 : 1]);
    }
    // Two seconds outlast every case, the latest clip ending at 1600 ms. That is why nothing may
    // still be playing afterwards and each clip must count as finished.
    const int64_t frames = 44100 * 2;
    const TSamples got = RenderAll(sound, frames, c.BlockBytes);
    const TSamples want = ReferenceMix(c.Clips, sources, frames);
    ASSERT_EQ(got.size(), want.size()) << c.Name;
    size_t bad = 0;
    // Stops at the first difference. The index counts single channel samples, so its frame is half
    // of it.
    for (; bad < got.size() && got[bad] == want[bad]; ++bad) {
    }
    EXPECT_EQ(bad, got.size()) << c.Name << ": first difference at sample " << bad;
    EXPECT_EQ(sound.PlayingCount(), 0) << c.Name;
    EXPECT_EQ(sound.FinishedCount(), int32_t(c.Clips.size())) << c.Name;
  }
}

TEST(ReelsmithSound, FullScaleClipsClipInsteadOfWrapping) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string square = Sox(dir, "square.wav", {"1", "square", "100"});
  TReelsmithSound sound(44100);
  sound.AddClip(UTF8ToWide(square), 0, 0, 1000, 0, 0);
  // Twice the same full-scale square wave sums to about 65534. Kept in 16 bits that would wrap to
  // -2 instead of stopping at 32767.
  sound.AddClip(UTF8ToWide(square), 0, 0, 1000, 0, 0);
  const TSamples got = RenderAll(sound, 44100, 17640);
  // Leaves out 1000 frames, about 23 ms, at each end, which is more than the 10 ms fades cover.
  const auto [lo, hi] = std::minmax_element(got.begin() + 2000, got.end() - 2000);
  EXPECT_EQ(*hi, 32767);
  EXPECT_EQ(*lo, -32768);
}

TEST(ReelsmithSound, UndecodableClipsAreLeftOutAndTheRestPlays) {
  SLM_REQUIRE_TOOLS("sox", "ffmpeg");
  TempDir dir;
  const std::string tone = Sox(dir, "tone.wav", {"1", "sine", "440", "vol", "0.4"});
  // A well-formed WAV, but with 32-bit float samples, which the mixer does not take.
  const std::string floats = dir.Path() + "/float.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", floats, "synth", "1",
                     "sine", "300"}),
            0);
  const std::string junk = dir.Path() + "/junk.mp3";
  std::ofstream(junk) << std::string(5000, 'x');
  const std::string truncatedHeader = dir.Path() + "/short.wav";
  std::ofstream(truncatedHeader) << "RIFF\x10\0\0\0WAVEfmt ";

  TReelsmithSound sound(44100);
  for (const std::string& bad : {floats, junk, truncatedHeader, dir.Path() + "/missing.wav"})
    sound.AddClip(UTF8ToWide(bad), 0, 0, 1000, 0, 0);
  sound.AddClip(UTF8ToWide(tone), 0, 0, 1000, 0, 0);
  const TSamples got = RenderAll(sound, 44100, 17640);
  // The one good clip alone is the expected mix: the four bad ones add nothing and do not shift
  // it.
  const TSamples want = ReferenceMix({{"", 0, 0, 1000, 0, 0}}, {FfmpegSamples(tone)}, 44100);
  EXPECT_EQ(got, want);
  // The four that could not be decoded count as finished along with the tone, so a caller waiting
  // for all clips does not hang on them.
  EXPECT_EQ(sound.FinishedCount(), 5);

  TReelsmithSound empty(22050);
  // 4003 bytes are 1000 frames and 3 bytes over. The filler is not zero, so a byte that Render
  // skipped would show.
  std::string block(4003, '\x55');
  empty.StartRender();
  empty.Render(reinterpret_cast<uint8_t*>(block.data()), int32_t(block.size()));
  EXPECT_EQ(block, std::string(4003, '\0')) << "no clips: silence, a broken last frame too";
}

}  // namespace slm::test
