// An MP3 and a 48 kHz float WAV through the converters to the standard format, against "mpg123 -t"
// and "ffmpeg -f null" decoding the same files in the same run. Each side takes its best pass (the
// machine is shared). The counter "ratio" is our speed divided by the tool's (1: as fast as the
// tool, which also starts a process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/MusicTypes.h"
#include "media/audio/WavConverter.h"
#include "media/audio/winWavConverters.h"

using namespace slm;

namespace {

using bench::Run;

struct TSounds {
  std::string Dir;
  std::string Mp3;
  std::string Wav;
  bool Ok = false;
  TSounds() {
    Dir = (std::filesystem::temp_directory_path() / ("slm-bench-audio-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir);
    Mp3 = Dir + "/music.mp3";
    Wav = Dir + "/music48.wav";
    const std::string source = "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=60\" -ac 2";
    const std::string raw = Dir + "/music48.raw";
    Ok = Run("ffmpeg -v error -nostdin -y " + source + " -c:a libmp3lame -b:a 192k " + Mp3) == 0 &&
         Run("ffmpeg -v error -nostdin -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=60\" -ac 2 "
             "-f f32le " + raw) == 0;
    // A float WAV with the plain format tag, which the WAV converter reads and resamples itself.
    if (Ok) {
      std::ifstream in(raw, std::ios::binary);
      const std::string samples((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
      const std::string fmt = "fmt " + le32(16) + std::string("\x03\x00\x02\x00", 4) + le32(48000) +
                              le32(48000 * 8) + std::string("\x08\x00\x20\x00", 4);
      const std::string data = "data" + le32(uint32_t(samples.size())) + samples;
      std::ofstream out(Wav, std::ios::binary);
      out << "RIFF" << le32(uint32_t(4 + fmt.size() + data.size())) << "WAVE" << fmt << data;
    }
  }
  ~TSounds() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TSounds& Sounds() {
  static TSounds sounds;
  return sounds;
}

// Seconds to convert the whole file to the standard format.
double ConvertSeconds(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  TMediaInfo info;
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(file), TStreamOpener());
  ExtractMediaInfo(stream, UTF8ToWide(file), info);
  TWavConverter* converter = CreateConverterByKind(stream, UTF8ToWide(file), info);
  if (converter == nullptr) {
    registry->CloseStream(nullptr, stream, TStreamCloser());
    return 1e9;
  }
  converter->Stream = stream;
  converter->Open(info);
  int64_t bytes = 0;
  while (converter->Fill(88200)) {
    bytes += converter->Output()->Fill();
    converter->Output()->Clear();
  }
  benchmark::DoNotOptimize(bytes);
  converter->Free();
  registry->CloseStream(nullptr, stream, TStreamCloser());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ToolSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  Run(command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, const std::string& file, const std::string& tool) {
  if (!Sounds().Ok) {
    state.SkipWithError("ffmpeg could not make the sounds");
    return;
  }
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    ours = std::min(ours, ConvertSeconds(file));
    theirs = std::min(theirs, ToolSeconds(tool));
  }
  state.counters["ours_s"] = ours;
  state.counters["tool_s"] = theirs;
  state.counters["ratio"] = theirs / ours;
}

void BM_Mp3ToStandard(benchmark::State& state) {
  Compare(state, Sounds().Mp3, "mpg123 -q -t " + Sounds().Mp3);
}
void BM_Mp3AgainstFfmpeg(benchmark::State& state) {
  Compare(state, Sounds().Mp3, "ffmpeg -v error -nostdin -i " + Sounds().Mp3 + " -f null -");
}
void BM_Wav48ToStandard(benchmark::State& state) {
  Compare(state, Sounds().Wav, "ffmpeg -v error -nostdin -i " + Sounds().Wav + " -ar 44100 -f null -");
}

}  // namespace

BENCHMARK(BM_Mp3ToStandard)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3AgainstFfmpeg)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav48ToStandard)->Iterations(5)->Unit(benchmark::kMillisecond);
