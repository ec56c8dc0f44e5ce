#include "media/video/FFMpegDll.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MusicTypes.h"

namespace slm {

namespace {

// The library's opening and closing calls run one at a time in the process.
std::recursive_mutex& OpenLock() {
  static auto* lock = new std::recursive_mutex();  // lives until the process ends
  return *lock;
}

// Runs a library call with the default floating-point environment and gives the caller's back.
class TFloatEnvGuard {
 public:
  TFloatEnvGuard() {
    std::fegetenv(&mSaved);
    std::fesetenv(FE_DFL_ENV);
  }
  ~TFloatEnvGuard() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&mSaved);
  }
  TFloatEnvGuard(const TFloatEnvGuard&) = delete;
  TFloatEnvGuard& operator=(const TFloatEnvGuard&) = delete;

 private:
  std::fenv_t mSaved;
};

const platform::TVideoLibraryExports* LinkedLibrary(const std::u16string&) {
  return &platform::VideoLibraryExports();
}

bool Complete(const platform::TVideoLibraryExports& api) {
  const void* entries[] = {
      reinterpret_cast<const void*>(api.OpenMediaFile),    reinterpret_cast<const void*>(api.CloseMediaFile),
      reinterpret_cast<const void*>(api.AllocBuffer),      reinterpret_cast<const void*>(api.AllocBufferWithData),
      reinterpret_cast<const void*>(api.FreeBuffer),       reinterpret_cast<const void*>(api.ConvertFrame),
      reinterpret_cast<const void*>(api.GetNextVideoFrame), reinterpret_cast<const void*>(api.SeekFile),
      reinterpret_cast<const void*>(api.GetFormatName),    reinterpret_cast<const void*>(api.Flush),
      reinterpret_cast<const void*>(api.FlushVideo),       reinterpret_cast<const void*>(api.GetFrameInfo),
      reinterpret_cast<const void*>(api.GetAudioInfo),     reinterpret_cast<const void*>(api.OpenAudioStream),
      reinterpret_cast<const void*>(api.CloseAudioStream), reinterpret_cast<const void*>(api.GetNextAudioFrame),
      reinterpret_cast<const void*>(api.AfterAudioSeek),   reinterpret_cast<const void*>(api.GetCurrentPts),
      reinterpret_cast<const void*>(api.OpenMediaFile2),   reinterpret_cast<const void*>(api.GetDtsPts),
      reinterpret_cast<const void*>(api.GetDtsPts2),       reinterpret_cast<const void*>(api.CreateVideoFile),
      reinterpret_cast<const void*>(api.CreateAudioFile),  reinterpret_cast<const void*>(api.CreateVideoAudioFile),
  };
  static_assert(sizeof(entries) / sizeof(entries[0]) == 24);
  for (const void* e : entries)
    if (e == nullptr) return false;
  return true;
}

// The shared binding.
struct TBinding {
  std::mutex Lock;
  TFFMpegDll* Dll = nullptr;
  int32_t Holds = 0;
};

TBinding& Binding() {
  static auto* binding = new TBinding();  // lives until the process ends
  return *binding;
}

bool NearRate(double rate, double reference) { return std::fabs(rate - reference) < 0.001; }

constexpr double kFilm = 23.976023976023978;
constexpr double kNtsc = 29.97002997002997;

}  // namespace

TVideoLibraryLoader VideoLibraryLoader = LinkedLibrary;

uint8_t ContainerKindOf(const std::string& name) {
  if (name == "avi") return kContainerAvi;
  if (name == "matroska,webm") return kContainerMatroska;
  if (name == "mov,mp4,m4a,3gp,3g2,mj2") return kContainerMp4;
  if (name == "mpeg" || name == "mpegvideo") return kContainerMpeg;
  if (name == "flv") return kContainerFlv;
  if (name == "mpegts") return kContainerMpegTs;
  if (name == "asf") return kContainerAsf;
  return kContainerOther;
}

TVideoDataEx::~TVideoDataEx() { slm::Free(Stream); }

TVideoDataEx* VideoDataOf(const TMediaRecord* media) {
  return media != nullptr ? static_cast<TVideoDataEx*>(media->UserData) : nullptr;
}

// --- the binding ----------------------------------------------------------------------------------

TFFMpegDll::TFFMpegDll(const std::u16string& path)
    : mPath(ExpandRelativePath(path.empty() ? std::u16string(kVideoLibraryPath) : path, true)),
      mStreams(HoldStreamWrapper()) {
  const platform::TVideoLibraryExports* table = VideoLibraryLoader != nullptr ? VideoLibraryLoader(mPath) : nullptr;
  if (table == nullptr || !Complete(*table)) throw EVideoLibraryError();
  mApi = *table;
}

TFFMpegDll* AcquireFFMpegDll(const std::u16string& path) {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> guard(b.Lock);
  if (b.Dll == nullptr) {
    b.Dll = new TFFMpegDll(path);
    b.Holds = 1;  // the unit's own
  }
  ++b.Holds;
  return b.Dll;
}

void ReleaseFFMpegDll(TFFMpegDll*& dll) {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> guard(b.Lock);
  SLM_ASSERT(dll != nullptr && dll == b.Dll && b.Holds > 1, "Assertion failure");
  --b.Holds;
  dll = nullptr;
}

int32_t FFMpegDllHolds() {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> guard(b.Lock);
  return b.Dll != nullptr ? b.Holds : 0;
}

void FinalizeFFMpegDll() {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> guard(b.Lock);
  if (b.Dll == nullptr || b.Holds > 1) return;
  delete b.Dll;
  b.Dll = nullptr;
  b.Holds = 0;
}

std::string GetCodecName(int32_t codec) { return platform::GetCodecName(codec); }

// --- opening --------------------------------------------------------------------------------------

TMediaRecord* TFFMpegDll::OpenMedia(const std::u16string& fileName, TStream* stream) {
  if (stream == nullptr) return nullptr;
  stream->SetPosition(0);
  TMediaRecord* media = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(OpenLock());
    TFloatEnvGuard fpu;
    media = mApi.OpenMediaFile(WideToUTF8(fileName).c_str(), stream, &StreamCallbackTable());
  }
  return AfterOpen(media);
}

TMediaRecord* TFFMpegDll::OpenMediaFileByName(const std::u16string& fileName) {
  TStream* stream = OpenFileForRead(fileName);
  if (stream == nullptr) return nullptr;
  TMediaRecord* media = nullptr;
  try {
    media = OpenMedia(fileName, stream);
  } catch (const Exception&) {
    media = nullptr;
  }
  if (media == nullptr) {
    stream->Free();
    return nullptr;
  }
  VideoDataOf(media)->Stream = stream;
  return media;
}

void TFFMpegDll::CloseMedia(TMediaRecord* media) {
  if (media == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(OpenLock());
  TVideoDataEx* data = VideoDataOf(media);
  media->UserData = nullptr;
  std::free(media->AudioBuffer);
  media->AudioBuffer = nullptr;
  // The library is closed before the stream it reads goes.
  mApi.CloseMediaFile(media);
  delete data;
}

// Repairs after opening:
// 1. A media without video and without audio is closed: nil.
// 2. A height of 1088 is 1080; the audio buffer is the program's (none yet); the container kind
//    comes from the format name.
// 3. The frame rate is taken as reported above 100 frames per second (but for MPEG-2), for the
//    MS-MPEG-4 and MS-Video-1 codecs (but for MPEG-2), for MPEG-4 in AVI and for H.264 in MPEG-TS
//    with a tick rate of 50 or more. Otherwise the two NTSC rates stand; a tick rate that gives one
//    of them sets it exactly; in MPEG program and transport streams and FLV the tick rate (per
//    frame) up to 130 replaces it.
// 4. The frame count follows from the duration. 5. A negative start time (none included) is 0.
TMediaRecord* TFFMpegDll::AfterOpen(TMediaRecord* media) {
  if (media == nullptr) return nullptr;
  if (media->VideoStream == -1 && media->HasAudio == 0) {
    std::lock_guard<std::recursive_mutex> guard(OpenLock());
    mApi.CloseMediaFile(media);
    return nullptr;
  }
  if (media->Height == 1088) media->Height = 1080;
  media->AudioBuffer = nullptr;
  auto* data = new TVideoDataEx();
  media->UserData = data;
  data->ContainerKind = ContainerKindOf(ReadFormatName(media));

  const int32_t codec = media->VideoCodec;
  const double rate = media->FrameRateDen != 0 ? double(media->FrameRateNum) / media->FrameRateDen : 0.0;
  const bool hasReal = media->RealFrameRateDen > 0;
  const double real = hasReal ? double(media->RealFrameRateNum) / media->RealFrameRateDen : 0.0;
  const bool asReported = (rate > 100 && codec != kCodecMpeg2) ||
                          ((codec == 15 || codec == 16 || codec == 17 || codec == kCodecMsVideo1)) ||
                          (data->ContainerKind == kContainerAvi && codec == kCodecMpeg4) ||
                          (data->ContainerKind == kContainerMpegTs && real >= 50 && codec == kCodecH264);
  if (!asReported && !NearRate(rate, kFilm) && !NearRate(rate, kNtsc)) {
    bool set = false;
    if (hasReal) {
      double perFrame = real;
      if (media->TicksPerFrame > 0) perFrame /= media->TicksPerFrame;
      if (NearRate(perFrame, kFilm)) {
        media->FrameRateNum = 24000;
        media->FrameRateDen = 1001;
        set = true;
      } else if (NearRate(perFrame, kNtsc)) {
        media->FrameRateNum = 30000;
        media->FrameRateDen = 1001;
        set = true;
      }
    }
    const uint8_t kind = data->ContainerKind;
    if (!set && (kind == kContainerMpeg || kind == kContainerFlv || kind == kContainerMpegTs) && hasReal &&
        real <= 130) {
      media->FrameRateNum = media->RealFrameRateNum;
      media->FrameRateDen = media->RealFrameRateDen;
      if (media->TicksPerFrame > 0) media->FrameRateDen *= media->TicksPerFrame;
    }
  }
  if (media->FrameRateDen > 0)
    media->FrameCount = static_cast<int64_t>(
        std::nearbyint(double(media->Duration) / media->FrameRateDen * media->FrameRateNum / 1000000.0));
  if ((media->StartTime >> 32) < 0) media->StartTime = 0;
  return media;
}

std::string TFFMpegDll::ReadFormatName(TMediaRecord* media) {
  const int32_t length = mApi.GetFormatName(media, nullptr, 0, 0);
  if (length < 1) return std::string();
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  mApi.GetFormatName(media, buffer.data(), length + 1, 0);
  return std::string(buffer.data());
}

int32_t TFFMpegDll::ConvertBuffer(TMediaRecord* media, TFrameBuffer* source, TFrameBuffer* target,
                                  int32_t sourceFormat, int32_t targetFormat) {
  TFloatEnvGuard fpu;
  return mApi.ConvertFrame(media, source, target, sourceFormat, targetFormat);
}

// --- frames ---------------------------------------------------------------------------------------

int32_t TFFMpegDll::FrameNumberOf(const TMediaRecord* media, int64_t timeStamp) {
  if (timeStamp == platform::kNoPts || media->TimeBaseDen <= 0 || media->FrameRateDen <= 0) return -1;
  double t = double(timeStamp) / media->TimeBaseDen * media->TimeBaseNum * 1000000.0;
  if (media->StartTime != platform::kNoPts) t -= double(media->StartTime);
  const double n = std::nearbyint(t / 1000000.0 * media->FrameRateNum / media->FrameRateDen);
  if (!(n > -2147483648.0 && n < 2147483647.0)) return -1;
  return static_cast<int32_t>(n);
}

int32_t TFFMpegDll::DecodeNextFrame(TMediaRecord* media, TFrameBuffer* buffer, int32_t flag) {
  return FrameNumberOf(media, mApi.GetNextVideoFrame(media, buffer, flag));
}

int32_t TFFMpegDll::GetCurrentFrameNumber(TMediaRecord* media) {
  return FrameNumberOf(media, mApi.GetCurrentPts(media, media->VideoStream));
}

// Positioning on frame n with the requested mark A and the held number H:
// - A <= n < H (the held frame is the first at or after n): nothing is decoded.
// - n = H: nothing is decoded when this buffer holds it; else one frame is.
// - H < n < H + 30: frames are decoded one by one up to n.
// - Otherwise the decoder is flushed, the file positioned before n, and frames are decoded until
//   one at or after n comes (or the same number comes twice, as at the end).
int32_t TFFMpegDll::DecodeFrame(TMediaRecord* media, int32_t n, TFrameBuffer* buffer, int32_t flag) {
  TVideoDataEx* data = VideoDataOf(media);
  int32_t& requested = data->RequestedFrame;
  int32_t& held = data->HeldFrame;
  const bool holds = data->HeldBuffer == buffer;
  if (holds && requested <= n && n < held) return held;
  if (n == held && (holds || data->HeldBuffer == nullptr)) {
    if (holds) return held;
    requested = n;
    held = DecodeNextFrame(media, buffer, flag);
    data->HeldBuffer = held >= 0 ? buffer : nullptr;
    return held;
  }
  if (holds && held < n && int64_t{n} < int64_t{held} + 30) {
    const int32_t steps = n - held;
    for (int32_t i = 0; i < steps; ++i) {
      held = DecodeNextFrame(media, buffer, flag);
      if (held < 0 || held >= n) break;
    }
    requested = n;
    data->HeldBuffer = held >= 0 ? buffer : nullptr;
    return held;
  }
  mApi.FlushVideo(media);
  Seek(media, true, true, std::max(n, 0));
  requested = n;
  int32_t previous = -2;
  for (;;) {
    held = DecodeNextFrame(media, buffer, flag);
    if (held == previous || held >= requested) break;
    previous = held;
  }
  data->HeldBuffer = held >= 0 ? buffer : nullptr;
  return held;
}

int32_t TFFMpegDll::Seek(TMediaRecord* media, bool video, bool backward, int64_t position) {
  TVideoDataEx* data = VideoDataOf(media);
  const bool addStart = media->StartTime != platform::kNoPts && data->ContainerKind != kContainerMpegTs;
  if (video) {
    if (media->FrameRateNum == 0 || media->TimeBaseNum == 0) return -1;
    double t = double(position) * media->FrameRateDen / media->FrameRateNum * 1000000.0;
    if (addStart) t += double(media->StartTime);
    const double stamp = std::nearbyint(t / 1000000.0 / media->TimeBaseNum * media->TimeBaseDen);
    return mApi.SeekFile(media, media->VideoStream, static_cast<int64_t>(stamp),
                         backward ? platform::kSeekBackward | platform::kSeekStreamTime : platform::kSeekAny);
  }
  int64_t microseconds = position * 1000;
  if (addStart) microseconds += media->StartTime;
  if (media->AudioTimeBaseNum == 0) return -1;
  const int64_t target = static_cast<int64_t>(
      std::nearbyint(double(microseconds) / 1000000.0 / media->AudioTimeBaseNum * media->AudioTimeBaseDen));
  return SeekAudioByMethod(media, target, microseconds);
}

// Every container alike: the library lands before the time and leaves out the samples before it,
// so the sound starts at the time asked for (a seek that only goes forward, or that decodes a
// frame to find out where it landed, starts up to a frame late or loses the start).
int32_t TFFMpegDll::SeekAudioByMethod(TMediaRecord* media, int64_t target, int64_t) {
  return mApi.SeekFile(media, media->AudioStream, target, platform::kSeekBackward | platform::kSeekStreamTime);
}

// Metadata written by the suite's own encoder names the field order; AVI and Matroska count as
// progressive; otherwise up to three frames from the start are looked at.
bool TFFMpegDll::DetectInterlace(TMediaRecord* media, bool& upperFieldFirst) {
  upperFieldFirst = false;
  const std::string tag = media->Metadata != nullptr ? media->Metadata : "";
  if (tag == "Korvell_ITFA") {
    upperFieldFirst = true;
    return true;
  }
  if (tag == "Korvell_ITFB") return true;
  TVideoDataEx* data = VideoDataOf(media);
  if (data->ContainerKind == kContainerAvi || data->ContainerKind == kContainerMatroska) return false;
  TFrameBuffer* buffer = mApi.AllocBuffer(media, media->PixelFormat);
  if (buffer == nullptr) return false;
  media->CurrentFrame = -1;
  mApi.FlushVideo(media);
  Seek(media, true, true, 0);
  bool interlaced = false;
  for (int i = 0; i < 3 && !interlaced; ++i) {
    const int32_t number = DecodeNextFrame(media, buffer, 0);
    if (i == 0) data->FirstFrame = number;
    mApi.GetFrameInfo(buffer);
    upperFieldFirst = buffer->TopFieldFirst != 0;
    interlaced = buffer->Interlaced != 0;
  }
  if (!interlaced) upperFieldFirst = false;
  mApi.FreeBuffer(buffer);
  // The decoder now stands after the frames looked at: the next request positions anew.
  data->HeldBuffer = nullptr;
  data->HeldFrame = -1;
  data->RequestedFrame = 0;
  return interlaced;
}

int32_t TFFMpegDll::GetAspectCode(const TMediaRecord* media) {
  if (media->SampleAspectNum > 0) {
    int32_t num = 0, den = 0;
    const bool exact = platform::ReduceFraction(int64_t{media->Width} * media->SampleAspectNum,
                                                int64_t{media->Height} * media->SampleAspectDen, 1048576, num, den);
    if (exact && num > 0 && den > 0) {
      const double q = double(num) / den;
      if (std::fabs(q - 16.0 / 9.0) < 0.001) return 1;
      if (std::fabs(q - 4.0 / 3.0) < 0.001) return 2;
      return 0;
    }
  }
  switch (media->SampleAspectNum) {
    case 8:
    case 10:
    case 16:
    case 59:
    case 256:
      return 2;
    case 32:
    case 40:
    case 64:
    case 118:
      return 1;
    default:
      return 0;
  }
}

// --- audio ----------------------------------------------------------------------------------------

void TFFMpegDll::ReadAudioInfo(TMediaRecord* media, int32_t number, platform::TAudioInfo& info) {
  info.BitsPerSample = 0;
  mApi.GetAudioInfo(media, number, &info);
  if (info.BitsPerSample == 0) info.BitsPerSample = 16;
}

int32_t TFFMpegDll::OpenAudio(TMediaRecord* media, int32_t number) {
  int32_t result = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(OpenLock());
    result = mApi.OpenAudioStream(media, number);
  }
  if (result > 0) {
    // The start of the file: Seek adds the start time itself.
    SeekAudio(media, 0);
    if (media->AudioBuffer == nullptr)
      media->AudioBuffer = static_cast<uint8_t*>(std::calloc(platform::kAudioBufferSize, 1));
  }
  return result;
}

int32_t TFFMpegDll::SeekAudio(TMediaRecord* media, int64_t ms) {
  mApi.Flush(media);
  return Seek(media, false, true, ms);
}

void TFFMpegDll::CloseAudio(TMediaRecord* media) {
  {
    std::lock_guard<std::recursive_mutex> guard(OpenLock());
    mApi.CloseAudioStream(media);
  }
  std::free(media->AudioBuffer);
  media->AudioBuffer = nullptr;
}

int32_t TFFMpegDll::NextAudioFrame(TMediaRecord* media) {
  if (media->AudioBuffer == nullptr) return 0;
  int32_t bytes = 0;
  if (mApi.GetNextAudioFrame(media, media->AudioBuffer, &bytes) < 0) return 0;
  return bytes;
}

}  // namespace slm
