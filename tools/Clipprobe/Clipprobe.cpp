// The video decoding test: "Clipprobe <file>" exits with 8 when the video of the file decodes,
// with 0 when it does not (2 for a wrong command line). It decodes the first frames, then the last
// second to the end, with the decoders reporting damage they would otherwise conceal; a file
// whose frames end well before its announced end counts as damaged (a cut-off copy).
#include <cstdint>

#include "platform/base/PlatformDebug.h"
#include "platform/video/VideoLibrary.h"

namespace {

using namespace slm::platform;

constexpr int kDecodable = 8;
constexpr int kFirstFrames = 25;
// Frames decoded from the last second on; a file longer than that is not held against it.
constexpr int kLastFrames = 400;
constexpr int64_t kEndTolerance = 500000;  // microseconds

// Decodes frames and watches the decoders' errors. Frames that follow a seek may miss their
// references until the next key frame: errors before the first clean frame are forgiven.
struct TProbe {
  const TVideoLibraryExports& Api;
  TMediaFile* Media;
  TFrameBuffer* Buffer;
  int64_t LastStamp = kNoPts;
  bool Ended = false;
  bool Clean = false;    // a frame came without a new error
  bool Damaged = false;  // an error came after a clean frame

  void Restart() {
    LastStamp = kNoPts;
    Ended = Clean = false;
  }

  void Decode(int count) {
    int32_t errors = VideoDecodeErrors(Media);
    for (int i = 0; i < count && !Damaged; ++i) {
      const int64_t stamp = Api.GetNextVideoFrame(Media, Buffer, 0);
      const int32_t now = VideoDecodeErrors(Media);
      if (now != errors && Clean) Damaged = true;
      if (stamp == kNoPts) {
        Ended = true;
        break;
      }
      if (now == errors) Clean = true;
      errors = now;
      LastStamp = stamp;
    }
  }
};

bool Probe(const TVideoLibraryExports& api, TMediaFile* media) {
  if (media->VideoStream < 0 || media->TimeBaseDen <= 0) return false;
  TFrameBuffer* buffer = api.AllocBuffer(media, media->PixelFormat);
  if (buffer == nullptr) return false;
  TProbe probe{api, media, buffer};
  probe.Decode(kFirstFrames);
  bool ok = probe.Clean && !probe.Damaged;
  const int64_t start = media->StartTime == kNoPts ? 0 : media->StartTime;
  if (ok && media->Duration > 1000000) {
    const int64_t end = start + media->Duration;
    if (api.SeekFile(media, -1, end - 1000000, kSeekBackward) >= 0) {
      api.FlushVideo(media);
      probe.Restart();
      probe.Decode(kLastFrames);
      ok = !probe.Damaged;
      if (ok && probe.Ended && probe.LastStamp != kNoPts && media->FrameRateNum > 0) {
        const double seconds = double(probe.LastStamp) * media->TimeBaseNum / media->TimeBaseDen;
        const double frame = double(media->FrameRateDen) / media->FrameRateNum;
        ok = (seconds + frame) * 1000000.0 >= double(end - kEndTolerance);
      }
    }
  }
  api.FreeBuffer(buffer);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SetVideoDecoderStrict(true);
  // The answer is the exit code; what the decoders say about damage goes nowhere.
  SetDebugSink([](const std::string&) {});
  const TVideoLibraryExports& api = VideoLibraryExports();
  TMediaFile* media = api.OpenMediaFile2(argv[1]);
  if (media == nullptr) return 0;
  const bool ok = Probe(api, media);
  api.CloseMediaFile(media);
  return ok ? kDecodable : 0;
}
