// The video frame extractor: one frame source and a worker thread that decodes requested frames
// into a small pool of frame buffers (TYUVImage, usually two), so that the drawing thread takes the
// buffer nearest the wanted frame, draws it and gives it back while the worker decodes the frame
// expected next. Decoding runs outside the extractor's monitor: taking and returning buffers never
// waits for a decode.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/app/kvMonitors.h"
#include "media/video/kvVideoSource.h"

namespace slm {

// Frame marks of a pool entry.
constexpr int32_t kNoVideoFrame = -2;
constexpr int32_t kLostVideoFrame = -2147483647;  // the image's content was lost

// One buffer of the pool: the image, the frame last wanted with it and the frame it holds.
struct TExtractorEntry {
  TYUVImage* Image = nullptr;
  int32_t Wanted = kNoVideoFrame;
  int32_t Held = kNoVideoFrame;
};

// The frame shown at a time: round(ms x frame rate / 1000) (ties to even), within 0 .. frame count
// - 1.
int32_t FrameIndexOfTime(const TVideoParams& params, double ms);

class TSlmVideoExtractor : public TActiveMonitor {
 public:
  // Asserts the source; with takeOwnership the source is released with the extractor. The worker
  // starts at once, one priority step below normal until its first decode.
  TSlmVideoExtractor(TFrameSource* source, bool takeOwnership);
  void Dispose() override;

  // Takes a reference on the image, registers ImageInvalidated as its content-lost notification
  // and pools it holding no frame.
  void AddImage(TYUVImage* image);
  // Marks pooled images whose content was lost; asks for the frame of the time unless a buffer
  // holds it; with wait, returns when the worker has taken the request (or has ended).
  void RequestFrame(bool wait, double ms);
  // Hands out the pooled entry nearest the frame of the time (with that frame as its wanted one)
  // and asks for the frame expected next; true when the entry holds exactly the wanted frame. An
  // empty pool gives no image and false.
  bool TakeFrame(TExtractorEntry& entry, double ms, double displayRate);
  // Puts an entry with an image back into the pool and clears the caller's record.
  void ReturnFrame(TExtractorEntry& entry);
  // The image lost its content: every entry holding it holds no frame, and its frame is asked for.
  void ImageInvalidated(TYUVImage* image);
  // Under the monitor: terminates the worker, releases every pooled image and empties the pool.
  void StopExtractor();

  // round(ms x frame rate / 1000), within 0 .. frame count - 1.
  int32_t FrameOfTime(double ms) const;
  // (frame - 0.5) x 1000 / rate .. (frame + 0.5) x 1000 / rate.
  void FrameTimeRange(int32_t frame, double& from, double& to) const;

  int32_t RequestedFrame();
  int32_t PoolCount();
  bool Finished();
  // Frames the worker asked the source for.
  int32_t Decodes();
  const TVideoParams& Params() const { return mParams; }

 protected:
  ~TSlmVideoExtractor() override = default;

 private:
  void Work();
  // Under the monitor: the index of a pooled entry holding the frame, -1 when none does.
  int32_t FindHeld(int32_t frame) const;
  void ReleasePool();

  TFrameSource* mSource;
  bool mOwnsSource;
  TVideoParams mParams;
  std::vector<TExtractorEntry> mPool;  // room for 4 at first, doubled whenever full
  int32_t mRequest = kNoVideoFrame;
  bool mFinished = false;
  int32_t mDecodes = 0;
};

}  // namespace slm
