// Voice recording: a capture that runs from the recorder's creation (so level meters move before
// recording), and while recording a writer thread that writes the captured blocks to a WAV file
// or encodes them to MP3. Recording pauses and resumes into the same file.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TStringList;
class TDSRecorderThread;

using TRecordGuid = std::array<uint8_t, 16>;

// The capture devices; the default device has no GUID.
class TRecordDeviceList : public TRefObject {
 public:
  TRecordDeviceList();
  std::vector<std::u16string> GetNames() const;
  int32_t GetCount() const { return int32_t(mDevices.size()); }
  // nil for the default device or an index out of range.
  const TRecordGuid* GetGuid(int32_t index) const;

 protected:
  ~TRecordDeviceList() override = default;

 private:
  struct TEntry {
    std::u16string Description;
    std::optional<TRecordGuid> Guid;
  };
  std::vector<TEntry> mDevices;
};

// (capture thread, left peak, right peak), peaks 0 .. 32768; called on the capture thread.
using TRecordLevels = std::function<void(TDSRecorderThread* sender, int32_t left, int32_t right)>;

// A writer: takes queued capture data and writes it until stopped, then writes what is still
// queued and closes the file.
class TRecThread {
 public:
  TRecThread(const std::u16string& fileName, const TWaveFormatEx& format, int32_t bitRate);
  virtual ~TRecThread();
  void Start();
  // Sets the stop flag and waits for the thread.
  void StopAndWait();
  void Queue(const uint8_t* bytes, int32_t count);
  // The writer could not make its file or its encoder, or failed while writing.
  bool Failed() const { return mFailed; }

 protected:
  virtual void Body() = 0;
  // Waits up to 10 ms for data or the stop; moves what is pending into out. False once stopped
  // and nothing is left.
  bool TakePending(std::vector<uint8_t>& out);

  std::u16string mFileName;
  TWaveFormatEx mFormat;
  int32_t mBitRate;
  std::atomic<bool> mFailed{false};

 private:
  std::thread mThread;
  std::mutex mLock;
  std::condition_variable mWake;
  std::vector<uint8_t> mPending;
  bool mStop = false;
};

class TWavRecThread : public TRecThread {
 public:
  using TRecThread::TRecThread;

 protected:
  void Body() override;
};

class TMp3RecThread : public TRecThread {
 public:
  using TRecThread::TRecThread;
  // The encoder's channel mode for a format and bit rate.
  static int32_t ModeFor(const TWaveFormatEx& format, int32_t bitRate);

 protected:
  void Body() override;
};

class TDSRecorderThread {
 public:
  TDSRecorderThread(std::optional<TRecordGuid> device, const TWaveFormatEx* format, TRecordLevels levels);
  // Stops the capture and any writer, and waits for the thread.
  ~TDSRecorderThread();
  void Start();

  void StartWriter(const std::u16string& fileName, bool mp3);
  // False when the writer that ended had failed.
  bool StopWriter();
  bool HasWriter();
  void SetBitRate(int32_t bitRate);
  bool IsPaused();
  void SetPaused(bool paused);
  double RecordedMs();
  // False until the capture is running; true for good once it ended on a failure.
  bool CaptureFailed() const { return mCaptureFailed; }

 private:
  void Execute();

  std::optional<TRecordGuid> mDevice;
  const TWaveFormatEx* mFormat;
  TRecordLevels mLevels;
  int32_t mBitRate = 0;
  std::unique_ptr<TRecThread> mWriter;
  std::mutex mCaptureLock;
  bool mPaused = false;
  double mRecordedMs = 0.0;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mCaptureFailed{false};
  std::thread mThread;
};

class TDSRecorder : public TRefObject {
 public:
  // format nil: mono 44100 Hz 16-bit PCM. Starts the capture.
  TDSRecorder(const TRecordGuid* device, const TWaveFormatEx* format, TRecordLevels levels);
  void Dispose() override;

  void Restart();
  void SetDevice(const TRecordGuid* device);
  void SetFormat(const TWaveFormatEx& format);
  void SetBitrate(int32_t bitsPerSecond);
  void StartRecording(const std::u16string& fileName, bool mp3);
  // False when the writer failed (no file, no encoder, a write error).
  bool StopRecording();
  bool IsRecording();
  int32_t GetRecordedMs();
  bool IsPaused();
  void SetPaused(bool paused);
  const TWaveFormatEx& Format() const { return mFormat; }

 protected:
  ~TDSRecorder() override = default;

 private:
  std::optional<TRecordGuid> mDevice;
  std::unique_ptr<TDSRecorderThread> mThread;
  TWaveFormatEx mFormat;
  int32_t mBitRate = 0;
  TRecordLevels mLevels;
};

}  // namespace slm
