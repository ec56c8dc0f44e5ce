// Test helpers for audio: sounds made at test time by ffmpeg, sox and lame, what ffmpeg decodes
// from them, and everything a converter makes of a file.
#pragma once
#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/MusicTypes.h"
#include "media/audio/WavConverter.h"
#include "media/audio/winWavConverters.h"
#include "support/MediaTestSupport.h"

namespace slm::test {

using TSamples = std::vector<int16_t>;

inline TSamples SamplesOf(const std::string& bytes) {
  TSamples s(bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// While it lives, SDL's disk driver writes what the output plays into File. delayMs is the driver's
// pause after each block; by default its own, which keeps about real time.
struct TDiskAudio {
  EnvGuard Env;
  std::string File;
  explicit TDiskAudio(std::string file, int delayMs = -1) : File(std::move(file)) {
    Env.Set("SDL_AUDIODRIVER", "disk");
    Env.Set("SDL_DISKAUDIOFILE", File);
    if (delayMs >= 0) Env.Set("SDL_DISKAUDIODELAY", std::to_string(delayMs));
    else Env.Unset("SDL_DISKAUDIODELAY");
  }
  TSamples Samples() const { return SamplesOf(ReadBytes(File)); }
};

// What ffmpeg decodes from the file as interleaved 16-bit samples; extra: output options such as
// {"-ac", "2"}.
inline TSamples FfmpegSamples(const std::string& file, const std::vector<std::string>& extra = {}) {
  const std::string out = file + ".ffmpeg.s16";
  std::vector<std::string> args = {"-i", file, "-map", "0:a:0"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-f", "s16le", "-acodec", "pcm_s16le", out});
  if (!Ffmpeg(args)) return {};
  return SamplesOf(ReadBytes(out));
}

// A file's media information, read as a playback reads it.
inline bool InfoOf(const std::string& file, TMediaInfo& info) {
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(file), TStreamOpener());
  const bool ok = ExtractMediaInfo(stream, UTF8ToWide(file), info);
  registry->CloseStream(nullptr, stream, TStreamCloser());
  return ok;
}

// Everything the converter of the file's kind makes of it, without the silence that pads the end.
struct TDecoded {
  bool Opened = false;
  TMediaInfo Info;
  TWaveFormatEx Format;  // of the output
  std::string Bytes;
  TSamples Samples;
};

inline TDecoded DecodeFile(const std::string& file) {
  TDecoded d;
  if (!InfoOf(file, d.Info)) return d;
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(file), TStreamOpener());
  TRef<TWavConverter> converter = TRef<TWavConverter>::Adopt(CreateConverterByKind(stream, UTF8ToWide(file), d.Info));
  if (converter) {
    converter->Stream = stream;
    d.Opened = converter->Open(d.Info);
    d.Format = converter->OutputFormat();
    std::string bytes;
    while (d.Opened && converter->ReadInput()) {
      if (!converter->ConvertBlock(converter->Input())) break;
      TLocalBuffer* out = converter->Output();
      bytes.append(reinterpret_cast<const char*>(out->Data()), static_cast<size_t>(out->Fill()));
      out->Clear();
    }
    d.Bytes = bytes;
    d.Samples = SamplesOf(bytes);
  }
  converter.Reset();
  registry->CloseStream(nullptr, stream, TStreamCloser());
  return d;
}

// The largest difference of two sample runs over their common length.
inline int MaxDifference(const TSamples& a, const TSamples& b, size_t skip = 0) {
  int worst = 0;
  for (size_t i = skip; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// A run of samples delayed by frames of zero (the resampler's one frame of delay).
inline TSamples Delayed(const TSamples& s, int channels, int frames = 1) {
  TSamples out(static_cast<size_t>(channels * frames), 0);
  out.insert(out.end(), s.begin(), s.end());
  out.resize(s.size());
  return out;
}

// A WAV file around raw sample bytes with a plain format tag (1 integer, 3 float), as older tools
// write them for any sample size.
inline std::string PlainWav(const std::string& samples, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  const std::string fmt = "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) + le32(rate * align) +
                          le16(align) + le16(bits);
  const std::string data = "data" + le32(uint32_t(samples.size())) + samples;
  return "RIFF" + le32(uint32_t(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

// What ffmpeg makes of a lavfi source as raw bytes in a sample format ("s24le", "f32le" ...).
inline std::string FfmpegRaw(const std::string& source, const std::string& format, const std::string& out,
                             const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", source};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-f", format, out});
  if (!Ffmpeg(args)) return std::string();
  return ReadBytes(out);
}

// The quadratic interpolation of the resampler, written from its formula: frames of (A, B) values
// at inRate to stereo 16-bit at outRate, starting from zero history, in blocks of blockFrames input
// frames as the converter reads them.
inline TSamples QuadraticReference(const std::vector<std::pair<int32_t, int32_t>>& frames, double inRate,
                                   double outRate, int64_t blockFrames) {
  TSamples out;
  double h[2][2] = {{0, 0}, {0, 0}};
  double phase = 0;
  int64_t k = 0;
  for (const auto& [a, b] : frames) {
    ++k;
    const double x[2] = {double(a), double(b)};
    while (k > phase) {
      const double t = phase + 2 - double(k);
      for (int c = 0; c < 2; ++c) {
        const double p2 = h[c][0] * (t - 1) * (t - 2) + 2 * h[c][1] * t * (2 - t) + x[c] * t * (t - 1);
        const int64_t v = static_cast<int64_t>(std::nearbyint(p2)) / 2;
        out.push_back(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
      }
      phase += inRate / outRate;
    }
    for (int c = 0; c < 2; ++c) {
      h[c][0] = h[c][1];
      h[c][1] = x[c];
    }
    if (k == blockFrames) {
      phase -= double(k);
      k = 0;
    }
  }
  return out;
}

}  // namespace slm::test
