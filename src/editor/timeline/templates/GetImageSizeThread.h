// TGetImageSizeThread: the main window's background probe of a media file's size and duration. It
// measures on one worker at a time and coalesces requests: while one runs, later ones only replace
// the file asked last, which is measured when the running one completes. Results come on the main
// thread. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TThreadExecuter;

// What a probe found: a video's frame size and duration, a picture's size, a sound's duration
// (sizes as 16-bit values). Valid when the file exists and nothing failed before the values were
// stored.
struct TMediaFileSize {
  bool Valid = false;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DurationMs = 0;
};
// The probe itself, on the calling thread; errors give what was stored before them.
TMediaFileSize MeasureMediaFile(const std::u16string& fileName);

class TGetImageSizeThread : public TObject {
 public:
  // (sender, width, height, duration in ms, file name in UTF-8).
  using TImageSizeEvent = std::function<void(TGetImageSizeThread* sender, int32_t width, int32_t height,
                                             int32_t durationMs, const std::string& fileName)>;
  TGetImageSizeThread();
  // A probe still running completes on its thread without a report.
  ~TGetImageSizeThread() override;
  TGetImageSizeThread(const TGetImageSizeThread&) = delete;
  TGetImageSizeThread& operator=(const TGetImageSizeThread&) = delete;

  // Remembers the file as the one asked last and measures it unless a probe is under way (or the
  // main window is closing).
  void Request(const std::u16string& fileName);
  bool InFlight() const { return mInFlight; }

  TImageSizeEvent OnImageSize;
  // The probe run on the worker (MeasureMediaFile unless replaced).
  std::function<TMediaFileSize(const std::u16string& fileName)> Measure = MeasureMediaFile;

 private:
  void Completed(TThreadExecuter* sender, TObject* task);

  std::u16string mLastAsked;
  bool mInFlight = false;
  bool mDestroyed = false;
  std::unique_ptr<TThreadExecuter> mExecuter;
};

}  // namespace slm
