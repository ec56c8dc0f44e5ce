// The converter of audio the video library reads, and the choice of a converter by media kind.
#pragma once
#include <cstdint>
#include <string>

#include "media/audio/WavConverter.h"
#include "platform/video/VideoLibrary.h"

namespace slm {

class TFFMpegDll;
class TStream;

// Decodes the audio stream named by the file name's "?" suffix (0 without) through the video
// library; audio that is not the standard format is resampled to it.
class TFFMpegConverter : public TWavConverter {
 public:
  explicit TFFMpegConverter(const std::u16string& fileName);
  void Dispose() override;
  bool Open(const TMediaInfo& info) override;
  bool ReadInput() override;
  // The library's next audio frame; false when it gave none (the end of the source).
  bool ConvertBlock(TLocalBuffer* buffer) override;
  void Reset(int32_t ms) override;

 protected:
  ~TFFMpegConverter() override = default;

 private:
  std::u16string mFileName;
  int32_t mAudioIndex = 0;
  TLocalBuffer* mDecode = nullptr;
  TFFMpegDll* mLibrary = nullptr;
  platform::TMediaFile* mMedia = nullptr;
  bool mAudioOpen = false;
  std::unique_ptr<TPcmResampler> mLibraryResampler;
  TWaveFormatEx mLibraryFormat;
};

// The process runs as the video encoder (set at start-up for "-encoder"): MPEG audio then goes
// through the video library when it is loaded.
void SetEncoderProcess(bool encoder);
bool IsEncoderProcess();

// A converter for the media kind, nil when its decoder is not there; the caller sets its stream and
// opens it with the media information. An unknown kind is an assertion (reported) and gives nil.
TWavConverter* CreateConverterByKind(TStream* stream, const std::u16string& fileName, const TMediaInfo& info);

// The hook through which playbacks, composite sources and the wave mapper make converters; the
// caller holds the one reference of the result.
using TConverterFactory = TWavConverter* (*)(TStream* stream, const std::u16string& fileName, const TMediaInfo& info);
extern TConverterFactory ConverterFactory;

}  // namespace slm
