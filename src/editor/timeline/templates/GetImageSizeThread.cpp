/*
 * Measures the pixel size and duration of a media file on a background worker and reports them
 * through a callback. One probe runs at a time; the newest name asked for is remembered, and a
 * finished probe for an older name is dropped and followed by one for the newest.
 */
#include "editor/timeline/templates/GetImageSizeThread.h"

#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/video/kvVideoSource.h"

namespace slm {

namespace {

// One probe: the file, and what the worker found.
class TImageSizeRequest : public TObject {
 public:
  explicit TImageSizeRequest(std::u16string fileName) : FileName(std::move(fileName)) {}
  std::u16string FileName;
  TMediaFileSize Result;
};

// THREAD_PRIORITY_NORMAL and the step below it.
constexpr int32_t kPriorityStep = 1;

}  // namespace

TMediaFileSize MeasureMediaFile(const std::u16string& fileName) {
  TMediaFileSize size;
  try {
    if (!FileExistsW(fileName)) return size;
    if (IsVideoFileName(fileName)) {
      TVideoParams params;
      GetVideoFileParams(fileName, params);
      size.Width = static_cast<uint16_t>(params.Width);
      size.Height = static_cast<uint16_t>(params.Height);
      size.DurationMs = VideoDurationMs(params);
    } else {
      uint16_t width = 0, height = 0;
      GetImageFileSize(fileName, width, height);
      size.Width = width;
      size.Height = height;
      if (IsAudioFileName(fileName)) size.DurationMs = GetAudioDurationMs(fileName);
    }
    // Set last, so a failure part way leaves Valid false even if some sizes are already filled in.
    size.Valid = true;
  } catch (const std::exception&) {
    // A file that cannot be read reports nothing.
  }
  return size;
}

TGetImageSizeThread::TGetImageSizeThread() = default;

TGetImageSizeThread::~TGetImageSizeThread() {
  // Must precede the reset: a completion arriving during the teardown then returns at once.
  mDestroyed = true;
  mExecuter.reset();
}

void TGetImageSizeThread::Request(const std::u16string& fileName) {
  // Recorded before the guards, so a request refused because a probe is running is still picked up
  // by Completed.
  mLastAsked = fileName;
  if (mDestroyed || MainWindowClosing() || mInFlight || (mExecuter && mExecuter->IsBusy())) return;
  mInFlight = true;
  if (!mExecuter) {
    mExecuter = std::make_unique<TThreadExecuter>();
    mExecuter->SetPriority(mExecuter->Priority() - kPriorityStep);
    mExecuter->SetOnComplete([this](TThreadExecuter* sender, TObject* task) { Completed(sender, task); });
  }
  // The worker gets its own copy of Measure and touches only the request, not this object.
  mExecuter->Perform(new TImageSizeRequest(fileName), [measure = Measure](TObject* task) {
    auto* request = static_cast<TImageSizeRequest*>(task);
    if (measure) request->Result = measure(request->FileName);
  });
}

void TGetImageSizeThread::Completed(TThreadExecuter*, TObject* task) {
  if (mDestroyed) return;
  // Cleared before the retry below, which Request would otherwise refuse.
  mInFlight = false;
  auto* request = static_cast<TImageSizeRequest*>(task);
  // If A is running when B and then C are asked for, A's result is discarded, C is measured next
  // and B never is.
  if (request->FileName != mLastAsked) {
    Request(mLastAsked);
    return;
  }
  if (request->Result.Valid && OnImageSize)
    OnImageSize(this, request->Result.Width, request->Result.Height, request->Result.DurationMs,
                WideToUTF8(request->FileName));
}

}  // namespace slm
