// Test helpers for audio: sounds made at test time by ffmpeg, sox and lame, what ffmpeg decodes
// from them, and everything a converter makes of a file.
#pragma once
#include <algorithm>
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

}  // namespace slm::test
