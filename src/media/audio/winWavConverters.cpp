/*
 * Picks the converter for a file's media kind and implements the one that decodes through the
 * video library. That converter keeps the base class's Fill loop but takes its data from the
 * library: each ConvertBlock fetches a decoded frame into mDecode, and the base ConvertBlock
 * carries it on to the output. Library, media and audio are opened in that order and closed in
 * reverse.
 */
#include "media/audio/winWavConverters.h"

#include <atomic>

#include "media/audio/AdpcmConverter.h"
#include "media/audio/DllConverter.h"
#include "media/audio/DllDec.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/MpegConverter.h"
#include "media/audio/PcmResampler.h"
#include "media/video/FFMpegDll.h"

namespace slm {

namespace {
// Atomic, so that one thread may set it while another chooses a converter.
std::atomic<bool> gEncoderProcess{false};
}  // namespace

TConverterFactory ConverterFactory = CreateConverterByKind;

void SetEncoderProcess(bool encoder) { gEncoderProcess = encoder; }
bool IsEncoderProcess() { return gEncoderProcess; }

// --- the video library's converter --------------------------------------------------------------

TFFMpegConverter::TFFMpegConverter(const std::u16string& fileName)
    : mFileName(fileName), mAudioIndex(GetStreamSuffixNumber(fileName)), mDecode(New<TLocalBuffer>()) {}

void TFFMpegConverter::Dispose() {
  if (mLibrary != nullptr) {
    if (mMedia != nullptr) {
      // mAudioOpen is set only after OpenAudio succeeds, so audio that never opened is not closed.
      if (mAudioOpen) mLibrary->CloseAudio(mMedia);
      mLibrary->CloseMedia(mMedia);
      mMedia = nullptr;
    }
    ReleaseFFMpegDll(mLibrary);
  }
  mLibraryResampler.reset();
  FreeAndNil(mDecode);
  TWavConverter::Dispose();
}

bool TFFMpegConverter::Open(const TMediaInfo& info) {
  // The base Open calls the virtual Reset(0), which returns at once on a first Open because no
  // media exists yet.
  const bool ok = TWavConverter::Open(info);
  if (mLibrary == nullptr) {
    try {
      mLibrary = AcquireFFMpegDll(std::u16string());
    } catch (const std::exception&) {
      // A library that cannot be loaded makes Open answer false instead of raising.
      return false;
    }
  }
  if (Stream == nullptr) return false;
  // The name only guides the library's guess of the format.
  mMedia = mLibrary->OpenMedia(StripStreamSuffix(mFileName), Stream);
  if (mMedia == nullptr) return false;
  if (mMedia->HasAudio == 0) {
    mLibrary->CloseMedia(mMedia);
    // Cleared so that Dispose does not close the media a second time. The library stays held until
    // then.
    mMedia = nullptr;
    return false;
  }
  platform::TAudioInfo audio;
  mLibrary->ReadAudioInfo(mMedia, mAudioIndex, audio);
  if (mLibrary->OpenAudio(mMedia, mAudioIndex) <= 0) {
    mLibrary->CloseMedia(mMedia);
    mMedia = nullptr;
    return false;
  }
  mAudioOpen = true;
  if (audio.BitsPerSample < 8) audio.BitsPerSample = 16;
  mDecode->Format = info.Format();
  mDecode->Reserve(mBlockSize);
  mLibraryResampler.reset();
  if (audio.SampleRate != int32_t(StdPcmFormat.SamplesPerSec) || audio.Channels != StdPcmFormat.Channels ||
      audio.BitsPerSample != StdPcmFormat.BitsPerSample) {
    // Separate from the base's mResampler, since each keeps the history and phase of its own
    // stage.
    mLibraryResampler = std::make_unique<TPcmResampler>();
    mLibraryFormat = PcmWaveFormat(audio.Channels, audio.SampleRate, audio.BitsPerSample);
  }
  return ok;
}

// Sends Fill straight on to ConvertBlock, which does the fetching and also reports the end.
bool TFFMpegConverter::ReadInput() { return true; }

// Ignores the buffer passed in, as mInput stays unused here. Bytes the base could not consume,
// such as a partial frame, stay in mDecode ahead of the next frame's. When nothing was decoded and
// mDecode is empty, false makes Fill pad with silence.
bool TFFMpegConverter::ConvertBlock(TLocalBuffer*) {
  if (mMedia == nullptr) return false;
  const int32_t n = mLibrary->NextAudioFrame(mMedia);
  if (n > 0) {
    if (mLibraryResampler) {
      const int32_t bytes = mLibraryResampler->Prepare(mLibraryFormat, mDecode->Format, n);
      mDecode->Reserve(bytes);
      mDecode->AddFill(mLibraryResampler->Convert(mMedia->AudioBuffer, mDecode->WritePtr()));
    } else {
      mDecode->Put(mMedia->AudioBuffer, n);
    }
  }
  if (mDecode->Fill() == 0) return false;
  return TWavConverter::ConvertBlock(mDecode);
}

void TFFMpegConverter::Reset(int32_t ms) {
  if (mLibrary == nullptr || mMedia == nullptr) return;
  mInput->Clear();
  mOutput->Clear();
  mDecode->Clear();
  // The library positions the stream itself, so the base's byte seek is not used.
  mLibrary->SeekAudio(mMedia, ms);
  mCurrentMs = ms;
}

// --- the choice ------------------------------------------------------------------------------------

TWavConverter* CreateConverterByKind(TStream*, const std::u16string& fileName, const TMediaInfo& info) {
  switch (info.Kind) {
    case kMediaPcm:
    case kMediaFloat:
      return New<TWavConverter>();
    case kMediaAdpcm:
      return New<TAdpcmConverter>();
    case kMediaMpeg:
      // Without the video library, the encoder process falls back to TMpegConverter.
      if (IsEncoderProcess() && VideoLibrary() != nullptr) return New<TFFMpegConverter>(fileName);
      return New<TMpegConverter>();
    case kMediaWma:
    case kMediaOgg: {
      std::shared_ptr<TDllDec> plugin = info.Kind == kMediaWma ? WmaPlugin() : OggPlugin();
      // Callers must expect nil: a missing plug-in or video library gives no converter. One that
      // is returned still needs its Stream set before Open.
      if (!plugin) return nullptr;
      return New<TDllConverter>(std::move(plugin));
    }
    case kMediaVideoLibrary:
      if (VideoLibrary() == nullptr) return nullptr;
      return New<TFFMpegConverter>(fileName);
    default:
      SLM_REPORT_FAILURE("Assertion failure");
      return nullptr;
  }
}

}  // namespace slm
