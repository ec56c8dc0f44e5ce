// Composite audio: descriptions written and read back (several merged into one), volume curves
// clipped to their item, and the mix of sox-made items with their envelopes against a mix computed
// here from ffmpeg's decoding with the envelopes interpolated exactly.
#include "media/playback/CompositeAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/AudioTestSupport.h"
#include "media/playback/CompositeTestSupport.h"

namespace slm::test {

namespace {

// Builds descriptions of timed items with volume envelopes, turns them into text and plays that
// text through the composite converter. The text is the interface: settings made on the parameter
// objects reach the mix only through ToText and the parser, so the mixing tests exercise both as
// well. Times are in milliseconds, while the output is compared by sample index in 44100 Hz 16-bit
// stereo, where a second is 176400 bytes or 88200 samples. The fixture installs composite audio
// before a test touches a description.
std::string CompositeTone(const TempDir& dir, const std::string& name, const std::vector<std::string>& synth) {
  const std::string file = dir.Path() + "/" + name;
  std::vector<std::string> args = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth"};
  args.insert(args.end(), synth.begin(), synth.end());
  EXPECT_EQ(RunTool(args), 0) << name;
  return file;
}

// Everything the converter of a description gives, block by block, up to its end.
TSamples MixAll(const std::u16string& text, int32_t startMs = 0) {
  TMediaInfo info;
  // Failure here or in Open gives an empty result, so callers check the size before they index
  // into it.
  if (!CompositeMediaInfo(WideToUTF8(text), info)) return {};
  TRef<TWavConverter> converter = TRef<TWavConverter>::Adopt(CreateCompositeConverter(nullptr, text, info));
  if (!converter->Open(info)) return {};
  // Reset needs an opened converter; a start of 0 skips it and so covers playing straight after
  // Open.
  if (startMs != 0) converter->Reset(startMs);
  std::string bytes;
  while (converter->ReadInput() && converter->ConvertBlock(converter->Input())) {
    TLocalBuffer* out = converter->Output();
    bytes.append(reinterpret_cast<const char*>(out->Data()), size_t(out->Fill()));
    // The converter adds to its output buffer, so without clearing it the same bytes would be
    // appended again in the next round.
    out->Clear();
  }
  return SamplesOf(bytes);
}

}  // namespace

class CompositeAudio : public ::testing::Test {
 protected:
  // gtest calls this before each test of the fixture, so installing has to bear being repeated in
  // one process.
  void SetUp() override { InstallCompositeAudio(); }
};

TEST_F(CompositeAudio, TextsReadBackAndSeveralMergeIntoOne) {
  auto params = MakeRef<TCompositeParams>();
  params->Duration = 5000;
  TCompositeItem* a = params->Add(u"a.wav", 0);
  a->Duration = 5000;
  a->BeginTime = 250;
  a->NewEnvelope()->AddPoint(0, 0);
  a->Volumes.Envelopes[0]->AddPoint(1000, 1200);
  // The text writes its line ends as a backslash and an n, so a backslash inside a name has to be
  // escaped on writing and restored on parsing.
  TCompositeItem* b = params->Add(u"b \\ c.mp3", 1500);
  b->Duration = 2000;
  params->NewMasterEnvelope()->AddPoint(4000, 500);
  const std::u16string one = params->ToText();
  ASSERT_TRUE(IsCompositeText(one));

  auto back = MakeRef<TCompositeParams>();
  ASSERT_TRUE(back->Parse(one));
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Item(1)->FileName, u"b \\ c.mp3");
  EXPECT_EQ(back->Item(0)->BeginTime, 250);
  ASSERT_EQ(back->Item(0)->Volumes.Count(), 1);
  EXPECT_EQ(back->Item(0)->Volumes.Envelopes[0]->Points.size(), 2u);
  // A volume of 1000 leaves the sound as it is, so 1200 amplifies and must not be capped on the
  // way through the text.
  EXPECT_EQ(back->Item(0)->Volumes.Envelopes[0]->Points[1].Volume, 1200);
  ASSERT_TRUE(back->Master);
  EXPECT_EQ(back->Master->Envelopes[0]->Points[0].Time, 4000);

  // Two descriptions of 5000 ms: one of 10000 ms, the second's items moved on by 5000 ms.
  ASSERT_TRUE(back->Parse(one + one));
  EXPECT_EQ(back->Duration, 10000);
  // Four items and not six: Parse drops what the object held from the earlier call.
  ASSERT_EQ(back->Count(), 4);
  EXPECT_EQ(back->Item(2)->FileName, u"a.wav");
  EXPECT_EQ(back->Item(2)->TimeLine, 5000);
  // Item 3 is the second description's copy of item 1: 1500 + 5000 = 6500.
  EXPECT_EQ(back->Item(3)->TimeLine, 6500);
  EXPECT_EQ(back->Item(2)->Volumes.Envelopes[0]->Points[1].Volume, 1200);

  TMediaInfo info;
  ASSERT_TRUE(CompositeMediaInfo(WideToUTF8(one), info));
  EXPECT_EQ(info.Kind, kMediaComposite);
  EXPECT_EQ(info.Duration, 5000);
  EXPECT_TRUE(SameWaveFormat(info.Format(), StdPcmFormat));

  struct Case {
    const char* Name;
    std::u16string Text;
  };
  // The marker has to be the very first character sequence, an item and a duration must both be
  // present, and an excessive fade count is refused rather than used to size a list.
  const Case refused[] = {
      {"no marker", u"a.wav"},
      {"marker later", u" " + one},
      {"no items", std::u16string(kCompositeMarker) + u"[Main]\\nDuration=100\\n"},
      {"no duration", std::u16string(kCompositeMarker) + u"[0]\\nFileName=a.wav\\n"},
      {"fade count too large", std::u16string(kCompositeMarker) +
                                   u"[Main]\\nDuration=100\\n[0]\\nFileName=a.wav\\nFadeCount=1000001\\n"},
  };
  for (const Case& c : refused) EXPECT_FALSE(back->Parse(c.Text)) << c.Name;
  EXPECT_FALSE(CompositeMediaInfo("a.wav", info));
}

TEST_F(CompositeAudio, ItemsWithoutANameAreNotWrittenAndHideNothing) {
  auto params = MakeRef<TCompositeParams>();
  params->Duration = 1000;
  params->Add(u"a.wav", 0);
  params->Add(u"", 0);
  params->Add(u"c.wav", 300);
  auto back = MakeRef<TCompositeParams>();
  ASSERT_TRUE(back->Parse(params->ToText()));
  // The nameless item is left out and the one after it takes its number. Had the number been
  // skipped, reading would stop at the gap and c.wav would be lost.
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Item(1)->FileName, u"c.wav");
  EXPECT_EQ(back->Item(1)->TimeLine, 300);
  // A text written elsewhere with a gap: reading ends there.
  const std::u16string gap = std::u16string(kCompositeMarker) +
                             u"[Main]\\nDuration=100\\n[0]\\nFileName=a.wav\\n[2]\\nFileName=c.wav\\n";
  ASSERT_TRUE(back->Parse(gap));
  // A gap is not an error: Parse succeeds with the items before it, and section 2 is ignored.
  EXPECT_EQ(back->Count(), 1);
}

TEST_F(CompositeAudio, VolumeCurvesRiseInTimeAndStopAtTheItemsEnd) {
  struct Case {
    const char* Name;
    // Pairs of position and volume, the position in samples at 44100 Hz and the volume with 65536
    // as unchanged. 44100:32768 becomes 1000 ms and 32768 * 1000 / 65536 = 500.
    std::u16string Curve;
    int32_t BeginTime, Duration;
    std::vector<TVolumeItem> Want;
  };
  // A begin time of 400 turns 0 and 1000 ms into -400 and 600. Positions 0, 0 and 10 all round
  // down to 0 ms and are pushed to 0, 1 and 2, since times must rise. In the fifth case the volume
  // falls from 1000 to 0 over 2000 ms, so the item's end at 1000 ms gets 500 and the later points
  // go. A lone point at 2000 ms has nothing before it to interpolate from and moves to the end
  // with its volume.
  const Case cases[] = {
      {"halving over a second", u"0:65536,44100:32768", 0, 5000, {{0, 1000}, {1000, 500}}},
      {"begin time moves the points", u"0:65536,44100:32768", 400, 5000, {{-400, 1000}, {600, 500}}},
      {"equal positions forced apart", u"0:65536,0:0,10:65536", 0, 5000, {{0, 1000}, {1, 0}, {2, 1000}}},
      {"pieces without a colon skipped", u"x,0:65536,,44100:0", 0, 5000, {{0, 1000}, {1000, 0}}},
      {"point past the end interpolated", u"0:65536,88200:0,132300:65536", 0, 1000, {{0, 1000}, {1000, 500}}},
      {"first point past the end keeps its volume", u"88200:32768", 0, 1000, {{1000, 500}}},
  };
  for (const Case& c : cases) {
    TCompositeItem item;
    item.Duration = c.Duration;
    // The duration must be set before this call, because the curve is clipped to it.
    item.ParseVolumeString(c.Curve, c.BeginTime);
    ASSERT_EQ(item.Volumes.Count(), 1) << c.Name;
    const auto& got = item.Volumes.Envelopes[0]->Points;
    ASSERT_EQ(got.size(), c.Want.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Time, c.Want[i].Time) << c.Name << " point " << i;
      EXPECT_EQ(got[i].Volume, c.Want[i].Volume) << c.Name << " point " << i;
    }
  }
  TCompositeItem item;
  item.Duration = 1000;
  item.ParseVolumeString(u"", 0);
  // An empty curve adds no envelope at all, so the item keeps its plain volume.
  EXPECT_EQ(item.Volumes.Count(), 0);
  // Volumes are whole numbers; a fraction raises instead of being cut to 1.
  EXPECT_THROW(item.ParseVolumeString(u"0:1.5", 0), EConvertError);
}

TEST_F(CompositeAudio, MixesItemsWithTheirEnvelopesLikeTheReference) {
  SLM_REQUIRE_TOOLS("sox", "ffmpeg");
  TempDir dir;
  const std::string tone = CompositeTone(dir, "tone.wav", {"4", "sine", "440", "vol", "0.4"});
  const std::string low = CompositeTone(dir, "low.wav", {"3", "sine", "150", "vol", "0.5"});
  const std::vector<TSamples> sources = {FfmpegSamples(tone), FfmpegSamples(low)};
  ASSERT_FALSE(sources[0].empty());
  // Same order as the decoded sources, because an item's Source indexes both lists.
  const std::string names[] = {tone, low};
  struct Case {
    const char* Name;
    int32_t Duration;
    std::vector<TRefItem> Items;
    std::vector<TVolumeItem> Master;
  };
  // A block of 2500 frames lasts about 56.7 ms, so a start at 333 ms falls inside the sixth block.
  // Where two envelopes overlap their gains multiply: 1.5 * 0.45 = 0.675 at 900 ms of that item.
  // Items without envelopes still get short fades at their ends.
  const Case cases[] = {
      {"one item, de-click fades only", 2000, {{0, 0, 0, 2000, {}}}, {}},
      {"start inside a block with an offset", 2000, {{0, 333, 500, 1200, {}}}, {}},
      {"fade in, volume, fade out", 3000, {{0, 0, 0, 3000, {{{0, 0}, {500, 700}, {2500, 700}, {3000, 0}}}}}, {}},
      {"cross-fade of two items",
       3000,
       {{0, 0, 0, 2000, {{{1500, 1000}, {2000, 0}}}}, {1, 1500, 0, 1500, {{{0, 0}, {500, 1000}}}}},
       {}},
      {"two envelopes multiply, one amplifies",
       2000,
       {{1, 100, 0, 1800, {{{0, 1500}, {1800, 1500}}, {{0, 1000}, {900, 450}}}}},
       {}},
      {"master envelope over the whole", 2500, {{0, 0, 0, 2500, {}}, {1, 700, 200, 1500, {}}}, {{0, 1000}, {2000, 200}}},
      {"items ending before the description: silence to its end", 3000, {{1, 200, 0, 800, {}}}, {}},
  };
  for (const Case& c : cases) {
    auto params = MakeRef<TCompositeParams>();
    params->Duration = c.Duration;
    for (const TRefItem& r : c.Items) {
      TCompositeItem* item = params->Add(UTF8ToWide(names[r.Source]), r.TimeLine);
      item->BeginTime = r.BeginTime;
      item->Duration = r.Duration;
      for (const auto& e : r.Envelopes) {
        TVolumeParams* env = item->NewEnvelope();
        for (const TVolumeItem& p : e) env->AddPoint(p.Time, p.Volume);
      }
    }
    if (!c.Master.empty()) {
      TVolumeParams* env = params->NewMasterEnvelope();
      for (const TVolumeItem& p : c.Master) env->AddPoint(p.Time, p.Volume);
    }
    const TSamples got = MixAll(params->ToText());
    const TSamples want = CompositeReferenceMix(c.Items, sources, c.Master, c.Duration);
    // Whole blocks of 2500 frames up to the one that starts before the end.
    const size_t blocks = size_t((CompositeBytes(c.Duration) + 9999) / 10000);
    ASSERT_EQ(got.size(), blocks * 5000) << c.Name;
    size_t off = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // Indexed by the converter's length, so the reference has to cover the rounded-up last block
      // too.
      const int d = std::abs(got[i] - want[i]);
      worst = std::max(worst, d);
      off += d != 0;
    }
    // Gains stepped by their slope and gains interpolated may round a product the other way: a
    // few samples in a thousand, by one.
    EXPECT_LE(worst, 1) << c.Name;
    EXPECT_LT(off, got.size() / 1000) << c.Name;
  }
}

TEST_F(CompositeAudio, PlacesClipsAndStartsAtAnyTime) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string square = CompositeTone(dir, "square.wav", {"2", "square", "100"});
  const std::string tone = CompositeTone(dir, "tone.wav", {"3", "sine", "440", "vol", "0.4"});

  // Two full-scale squares at 0 sum and clip.
  auto params = MakeRef<TCompositeParams>();
  params->Duration = 1000;
  params->Add(UTF8ToWide(square), 0)->Duration = 1000;
  params->Add(UTF8ToWide(square), 0)->Duration = 1000;
  TSamples got = MixAll(params->ToText());
  // Leaves out the edges, where the fades lower the level: sample 2000 is about 23 ms in, and
  // sample 80000 about 93 ms before the end.
  const auto [lo, hi] = std::minmax_element(got.begin() + 2000, got.begin() + 80000);
  // The sum must stop at the limits; wrapped to 16 bits, 32767 + 32767 would turn into -2.
  EXPECT_EQ(*hi, 32767);
  EXPECT_EQ(*lo, -32768);

  // An item at 1000 ms starts at byte 176400 and fades in over 10 ms.
  params->Clear();
  params->Duration = 2000;
  params->Add(UTF8ToWide(tone), 1000)->Duration = 1000;
  got = MixAll(params->ToText());
  // An index of samples, not bytes or frames: 88200, the left sample of the item's first frame.
  const size_t first = 176400 / 2;
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + first, [](int16_t s) { return s == 0; }));
  const TSamples source = FfmpegSamples(tone);
  ASSERT_GT(source.size(), 2000u);
  int32_t rising = 0;
  // 441 frames are the 10 ms of the fade. Their loudest left sample may not exceed the loudest of
  // the same 882 source samples.
  for (size_t f = 1; f < 441; ++f) rising = std::max<int32_t>(rising, std::abs(got[first + 2 * f]));
  EXPECT_LE(rising, std::abs(*std::max_element(source.begin(), source.begin() + 882, [](int16_t a, int16_t b) {
                      return std::abs(a) < std::abs(b);
                    })));
  EXPECT_EQ(got[first + 2 * 500], source[2 * 500]);  // past the fade: the file as it is

  // Reset into the item starts its converter at the matching offset into the file.
  params->Clear();
  params->Duration = 3000;
  TCompositeItem* item = params->Add(UTF8ToWide(tone), 500);
  item->Duration = 2500;
  item->BeginTime = 200;
  const TSamples from0 = MixAll(params->ToText());
  // 1500 ms is 1000 ms into the item, and its begin time adds 200, so the file has to be read from
  // 1200 ms, frame 52920.
  const TSamples from1500 = MixAll(params->ToText(), 1500);
  ASSERT_GT(from1500.size(), 20000u);
  // Frame 0 after the reset is the file's frame at 200 + 1000 ms.
  for (size_t f = 0; f < 5000; ++f) {
    ASSERT_EQ(from1500[2 * f], source[(size_t(CompositeBytes(1200) / 4) + f) * 2]) << "frame " << f;
    // Equality with the uninterrupted mix also shows that starting in the middle of an item adds
    // no new fade-in.
    ASSERT_EQ(from1500[2 * f], from0[(size_t(CompositeBytes(1500) / 4) + f) * 2]) << "frame " << f;
  }
}

TEST_F(CompositeAudio, ItemsThatCannotOpenAreSilentAndLaterItemsStillPlay) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string tone = CompositeTone(dir, "tone.wav", {"2", "sine", "440", "vol", "0.4"});
  const std::string broken = dir.Path() + "/broken.wav";
  // Starts like a RIFF file but has no valid header, so it fails while being read, unlike the
  // missing file above, which cannot be opened at all.
  WriteBytes(broken, "RIFF not really");
  auto params = MakeRef<TCompositeParams>();
  params->Duration = 9000;
  params->Add(u"/no/such/file.wav", 0)->Duration = 1000;
  params->Add(UTF8ToWide(broken), 500)->Duration = 1000;
  // Beyond the first look-ahead window: opened only after the failed items' starts have passed.
  params->Add(UTF8ToWide(tone), 7000)->Duration = 1500;
  const TSamples got = MixAll(params->ToText());
  const size_t at = size_t(CompositeBytes(7000) / 2);
  // Keeps the ranges below inside the mix, which would be empty had the failed items stopped the
  // whole description.
  ASSERT_GT(got.size(), at + 40000);
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + at, [](int16_t s) { return s == 0; }));
  // The tone peaks near 0.4 * 32767 = 13107, so 1000 tells it clearly from silence; 40000 samples
  // are about 450 ms, long enough to get past the fade-in.
  EXPECT_TRUE(std::any_of(got.begin() + at, got.begin() + at + 40000, [](int16_t s) { return std::abs(s) > 1000; }));
}

}  // namespace slm::test
