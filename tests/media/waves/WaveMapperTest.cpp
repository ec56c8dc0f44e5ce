// Wave maps of sox-made sounds against ffmpeg's decoding of them: level 0 holds every sample / 256
// (toward zero), level 1 the four extremes of each 1024-byte run; peaks at every level agree with
// extremes computed here; damaged maps and sources are refused; a cancelled build stays incomplete.
#include "media/waves/WaveMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"

namespace slm::test {

namespace {

// Makes a 16-bit stereo file at 44100 Hz, with 220 Hz on one channel and 1300 Hz on the other, so
// swapped channels would show. The -R option keeps sox's output repeatable from run to run.
std::string MakeNoise(const TempDir& dir, const std::string& name, const std::string& seconds) {
  const std::string file = dir.Path() + "/" + name;
  // Two channels that differ, with loud and quiet parts, so left and right extremes differ.
  EXPECT_EQ(RunTool({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", seconds, "sine",
                     "220", "sine", "1300", "tremolo", "3", "90"}),
            0);
  return file;
}

struct TMapFile {
  int32_t S0 = 0, S1 = 0;
  std::string Level0, Level1, Header;
};

// Splits a map into its 48-byte header, the level-0 bytes and the level-1 bytes; the two level
// sizes stand at offsets 36 and 40. A file shorter than the header gives an empty record with zero
// sizes.
TMapFile ReadMap(const std::string& file) {
  const std::string bytes = ReadBytes(file);
  TMapFile m;
  if (bytes.size() < 48) return m;
  m.Header = bytes.substr(0, 48);
  std::memcpy(&m.S0, bytes.data() + 36, 4);
  std::memcpy(&m.S1, bytes.data() + 40, 4);
  m.Level0 = bytes.substr(48, size_t(m.S0));
  m.Level1 = bytes.substr(48 + size_t(m.S0), size_t(m.S1));
  return m;
}

// Extremes of interleaved bytes [at, at + n), left and right; absent bytes are zero.
void Extremes(const std::string& bytes, int64_t at, int64_t n, int8_t out[4], bool fromZero) {
  // The result order is left min, left max, right min, right max, and at must be even so that it
  // lands on a left byte. With fromZero the range always includes 0: left bytes 5 to 9 give 0 and
  // 9 instead of 5 and 9. Level-1 runs are checked that way, peaks from level 0 are not.
  auto byte = [&](int64_t i) { return i < int64_t(bytes.size()) ? int8_t(bytes[size_t(i)]) : int8_t(0); };
  out[0] = out[1] = fromZero ? 0 : byte(at);
  out[2] = out[3] = fromZero ? 0 : byte(at + 1);
  for (int64_t i = at; i < at + n; i += 2) {
    out[0] = std::min(out[0], byte(i));
    out[1] = std::max(out[1], byte(i));
    out[2] = std::min(out[2], byte(i + 1));
    out[3] = std::max(out[3], byte(i + 1));
  }
}

}  // namespace

TEST(WaveMapper, MapsASoxFileLikeFfmpegDecodesIt) {
  SLM_REQUIRE_TOOLS("sox", "ffmpeg");
  TempDir dir;
  const std::string wav = MakeNoise(dir, "a.wav", "1");
  const std::string map = dir.Path() + "/a.WMC";
  std::vector<int32_t> reports;
  // Captures nothing, so it can be passed as a plain callback; the vector arrives through the data
  // pointer.
  auto progress = [](void* data, int32_t, int32_t value, bool&) { static_cast<std::vector<int32_t>*>(data)->push_back(value); };
  ASSERT_TRUE(TWaveMapper::BuildMap(UTF8ToWide(wav), UTF8ToWide(map), progress, &reports));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 1000);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

  const TMapFile m = ReadMap(map);
  EXPECT_EQ(m.Header.substr(0, 32), std::string("WaveMapperContainer") + std::string(13, '\0'));
  // One second is 88200 samples, ten chunks of 8820. The eleventh chunk makes 97020 bytes, and its
  // samples are all expected to be zero.
  EXPECT_EQ(m.S0, 97020) << "ten real chunks and the padded last one";
  // 97020 / 1024 is 94.7, hence 95 runs of four bytes. The last run starts at byte 96256 and has
  // only 764 bytes of data.
  EXPECT_EQ(m.S1, 380) << "95 runs, the last one partly zero";
  EXPECT_EQ(ReadBytes(map).size(), size_t(48 + m.S0 + m.S1));

  const TSamples samples = FfmpegSamples(wav);
  ASSERT_EQ(samples.size(), size_t(88200));
  for (size_t i = 0; i < size_t(m.S0); ++i) {
    const int want = i < samples.size() ? samples[i] / 256 : 0;
    ASSERT_EQ(int(int8_t(m.Level0[i])), want) << "level-0 byte " << i << " of sample " << (i < samples.size() ? samples[i] : 0);
  }
  for (int32_t r = 0; r < m.S1 / 4; ++r) {
    int8_t want[4];
    Extremes(m.Level0, int64_t(r) * 1024, 1024, want, true);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(int8_t(m.Level1[size_t(r) * 4 + size_t(k)]), want[k]) << "run " << r << " byte " << k;
  }

  TWaveMapper mapper;
  int32_t s0 = 0;
  ASSERT_TRUE(mapper.Open(UTF8ToWide(map), s0));
  EXPECT_EQ(s0, 97020);
  struct Case {
    int64_t Start;
    int32_t Count, Level;
  };
  // Start counts level-0 bytes, not frames, and need not be aligned. Some rows run past the end on
  // purpose: 8 peaks from 96000 at level 8 reach byte 99840 of 97020, and level 18 asks for 512
  // runs where 95 exist.
  const Case cases[] = {{3, 5, 0},      {0, 100, 0},   {1000, 40, 3},  {50001, 20, 8},  {96000, 8, 8},
                        {0, 95, 9},     {3000, 10, 9}, {0, 12, 12},    {70000, 3, 11},  {0, 1, 18},
                        {5000, 2000, 1}, {90000, 5, 10}};
  for (const Case& c : cases) {
    const int8_t* mins = nullptr;
    const int8_t* maxs = nullptr;
    ASSERT_TRUE(mapper.GetPeaks(mins, maxs, c.Start, c.Count, c.Level)) << c.Start << "/" << c.Level;
    for (int32_t p = 0; p < c.Count; ++p) {
      int8_t want[4];
      // A peak at level L spans 2 << L bytes of level 0. At level 8 that is 512 bytes, finer than
      // a 1024-byte run, so level 0 must be read; from level 9 on, whole runs suffice. Start is
      // rounded down to a full peak: 50001 at level 8 becomes 49664.
      if (c.Level <= 8) {
        const int64_t d = int64_t(2) << c.Level;
        Extremes(m.Level0, c.Start - c.Start % d + d * p, d, want, false);
      } else {
        // Runs of the level-1 data, from the start aligned to four bytes per frame of the peak.
        const int64_t unit = int64_t(4) << c.Level, g = int64_t(1) << (c.Level - 9);
        // The start is aligned to twice the span of a peak here, unlike the lower levels. For
        // start 70000 at level 11, unit is 8192, so the start drops to 65536, which is run 64.
        // With g = 4 the three peaks cover runs 64 to 67, 68 to 71 and 72 to 75.
        const int64_t first = (c.Start - c.Start % unit) / 1024 + g * p;
        auto run = [&](int64_t r, int k) {
          return r * 4 + k < int64_t(m.Level1.size()) ? int8_t(m.Level1[size_t(r * 4 + k)]) : int8_t(0);
        };
        want[0] = run(first, 0), want[1] = run(first, 1), want[2] = run(first, 2), want[3] = run(first, 3);
        for (int64_t r = first + 1; r < first + g; ++r) {
          want[0] = std::min(want[0], run(r, 0));
          want[1] = std::max(want[1], run(r, 1));
          want[2] = std::min(want[2], run(r, 2));
          want[3] = std::max(want[3], run(r, 3));
        }
      }
      // Both returned arrays alternate left and right for each peak; this puts them in the order
      // of want.
      const int8_t got[4] = {mins[2 * p], maxs[2 * p], mins[2 * p + 1], maxs[2 * p + 1]};
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(got[k], want[k]) << "start " << c.Start << " level " << c.Level << " peak " << p << " value " << k;
    }
  }
  const int8_t* mins = nullptr;
  const int8_t* maxs = nullptr;
  // Level 18 is accepted in the table above, so 19 is the first level refused. A refused call must
  // also leave the pointers as they were.
  EXPECT_FALSE(mapper.GetPeaks(mins, maxs, 0, 4, 19));
  EXPECT_FALSE(mapper.GetPeaks(mins, maxs, 0, 4, -1));
  EXPECT_EQ(mins, nullptr);
}

TEST(WaveMapper, SampleBytesDropTheRemainderTowardZero) {
  // Samples straight into a WAV file: the map's level 0 is each sample / 256.
  TempDir dir;
  // The negative values tell division from an arithmetic shift: -1 / 256 is 0 and -257 / 256 is
  // -1, where a shift by 8 would give -1 and -2.
  const int16_t values[] = {-1, -256, -257, 255, 256, 32767, -32768, 0, 511, -511};
  std::string raw;
  for (int rep = 0; rep < 100; ++rep)
    for (int16_t v : values) raw.append(reinterpret_cast<const char*>(&v), 2);
  const std::string wav = dir.Path() + "/v.wav";
  std::ofstream(wav, std::ios::binary) << PlainWav(raw, 1, 2, 44100, 16);
  const std::string map = dir.Path() + "/v.WMC";
  ASSERT_TRUE(TWaveMapper::BuildMap(UTF8ToWide(wav), UTF8ToWide(map), nullptr, nullptr));
  const TMapFile m = ReadMap(map);
  const int want[] = {0, -1, -1, 0, 1, 127, -128, 0, 1, -1};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(int(int8_t(m.Level0[i])), want[i]) << values[i];
  // The 1000 samples fill only part of one 8820-byte chunk, yet two full chunks are stored: 17640
  // bytes, so 18 runs and 72 level-1 bytes.
  EXPECT_EQ(m.S0, 17640) << "the real chunk and the empty one that reports the end";
  EXPECT_EQ(m.S1, 72);
}

TEST(WaveMapper, BadSourcesAndMapsAreRefused) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string good = MakeNoise(dir, "good.wav", "2");
  const std::string map = dir.Path() + "/good.WMC";
  ASSERT_TRUE(TWaveMapper::BuildMap(UTF8ToWide(good), UTF8ToWide(map), nullptr, nullptr));
  const std::string mapBytes = ReadBytes(map);

  // Sources that cannot be decoded, and a cancel: False, and a map made has a zero header.
  const std::string junk = dir.Path() + "/junk.mp3";
  std::ofstream(junk) << std::string(3000, 'j');
  for (const std::string& bad : {junk, dir.Path() + "/missing.wav"}) {
    const std::string out = dir.Path() + "/bad.WMC";
    EXPECT_FALSE(TWaveMapper::BuildMap(UTF8ToWide(bad), UTF8ToWide(out), nullptr, nullptr)) << bad;
    EXPECT_TRUE(!Exists(out) || ReadBytes(out).substr(0, 48) == std::string(48, '\0')) << bad;
  }
  int calls = 0;
  // Asks to stop at the very first report; the count of 1 checked below shows that no report
  // follows the request.
  auto cancel = [](void* data, int32_t, int32_t, bool& stop) { stop = ++*static_cast<int*>(data) >= 1; };
  const std::string cancelled = dir.Path() + "/cancel.WMC";
  EXPECT_FALSE(TWaveMapper::BuildMap(UTF8ToWide(good), UTF8ToWide(cancelled), cancel, &calls));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadBytes(cancelled).substr(0, 48), std::string(48, '\0'));
  EXPECT_FALSE(TWaveMapper::BuildMap(UTF8ToWide(good), UTF8ToWide(dir.Path() + "/no/such/folder.WMC"), nullptr, nullptr));

  struct Case {
    const char* Name;
    std::string Bytes;
  };
  std::string wrongVersion = mapBytes;
  wrongVersion[32] = 2;
  std::string longMagic = mapBytes;
  // Byte 19 is the first one after the name, so a check that compared only the name's own length
  // would let this map through.
  longMagic[19] = 'X';
  std::string tooLarge = mapBytes;
  // Byte 39 is the high byte of the little-endian level-0 size, which becomes more than two
  // billion.
  tooLarge[39] = 0x7f;
  const Case cases[] = {
      {"incomplete", cancelled.empty() ? std::string() : ReadBytes(cancelled)},
      {"short header", mapBytes.substr(0, 40)},
      {"wrong version", wrongVersion},
      {"magic with more text", longMagic},
      {"sizes beyond the file", tooLarge},
      {"truncated levels", mapBytes.substr(0, mapBytes.size() - 10)},
  };
  for (const Case& c : cases) {
    const std::string file = dir.Path() + "/case.WMC";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Bytes;
    TWaveMapper mapper;
    int32_t s0 = -5;
    EXPECT_FALSE(mapper.Open(UTF8ToWide(file), s0)) << c.Name;
    const int8_t* mins = nullptr;
    const int8_t* maxs = nullptr;
    // A mapper whose Open failed must refuse peaks too, not read from a half-opened map.
    EXPECT_FALSE(mapper.GetPeaks(mins, maxs, 0, 1, 0)) << c.Name;
  }
  TWaveMapper mapper;
  int32_t s0 = 0;
  EXPECT_FALSE(mapper.Open(UTF8ToWide(dir.Path() + "/none.WMC"), s0));
  ASSERT_TRUE(mapper.Open(UTF8ToWide(map), s0));
  const int8_t* mins = nullptr;
  const int8_t* maxs = nullptr;
  // Widened before multiplying so that the offset cannot overflow. Three peaks give six values per
  // array, so maxs[5] is the right channel of the last one.
  EXPECT_TRUE(mapper.GetPeaks(mins, maxs, int64_t(s0) * 4, 3, 0)) << "past the end reads zeros";
  EXPECT_EQ(mins[0], 0);
  EXPECT_EQ(maxs[5], 0);
}

}  // namespace slm::test
