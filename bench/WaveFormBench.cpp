// The wave map of a 5-minute MP3 (decode, level 0 and level 1 written to disk) against "mpg123 -t"
// decoding the same file (the limit: the map cannot be made faster than the audio decodes) and
// sndfile-waveform drawing its wave form. Each side takes its best pass (the machine is shared);
// "ratio" is the tool's time divided by ours (1: as fast as the tool, which also starts a process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "foundation/text/kvUTF8.h"
#include "media/waves/WaveMapper.h"

using namespace slm;

namespace {

using bench::Run;

struct TSound {
  std::string Dir, Mp3, Map;
  bool Ok = false;
  TSound() {
    Dir = (std::filesystem::temp_directory_path() / ("slm-bench-wave-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir);
    Mp3 = Dir + "/music.mp3";
    Map = Dir + "/music.WMC";
    Ok = Run("ffmpeg -v error -nostdin -y -f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=300\" "
             "-af \"volume=0.5\" -ac 2 -c:a libmp3lame -b:a 192k " + Mp3) == 0;
  }
  ~TSound() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TSound& Sound() {
  static TSound sound;
  return sound;
}

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, const std::string& tool) {
  if (!Sound().Ok) {
    state.SkipWithError("ffmpeg could not make the sound");
    return;
  }
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    ours = std::min(ours, Seconds([] {
                      const bool ok = TWaveMapper::BuildMap(UTF8ToWide(Sound().Mp3), UTF8ToWide(Sound().Map), nullptr,
                                                            nullptr);
                      benchmark::DoNotOptimize(ok);
                    }));
    theirs = std::min(theirs, Seconds([&] { Run(tool); }));
  }
  state.counters["ours_s"] = ours;
  state.counters["tool_s"] = theirs;
  state.counters["ratio"] = theirs / ours;
}

void BM_WaveMapAgainstMpg123Decode(benchmark::State& state) { Compare(state, "mpg123 -q -t " + Sound().Mp3); }
void BM_WaveMapAgainstSndfileWaveform(benchmark::State& state) {
  Compare(state, "sndfile-waveform " + Sound().Mp3 + " " + Sound().Dir + "/wave.png > /dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_WaveMapAgainstMpg123Decode)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveMapAgainstSndfileWaveform)->Iterations(3)->Unit(benchmark::kMillisecond);
