// TAviCreator: writes an AVI file of a show for the video-making program and serves its frames to
// the codec driver of the frame-server handler "SLMV" (which is outside the editor: only the
// creator's side of the channel is here).
//
// Channel, named after the creator's identifier (decimal): the message event "SLM_MESSAGE_EVENT"
// + id (manual reset, made by the creator), the driver event "SLM_DRIVER_EVENT" + id (made by the
// driver), and the data file "data" + id + ".map" in the user's temporary root (mode 0700), made
// new (never an existing file) when serving starts, of (width + 1) x height x 3 + 8 bytes, which
// both sides map: the driver reaches the mapping "SLM_DATA_MAPPING_FILE" + id through that file.
// 32-bit little-endian integers in it: the driver writes a request at 0 (-1 it closes, -2 the
// format, n >= 0 frame n) and signals the message event; the creator answers (format: width,
// height, rate, 1000, frame count; frame: 0, byte count, then the bottom-up rows) and signals the
// driver event. A reply that would not fit the file has the byte count 0. When serving stops, 1 is
// written at 0.
//
// In frame-server mode each frame of the AVI is an 8-byte reference: the frame number, then the
// creator's identifier.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "imaging/pixels/FastDIB.h"
#include "platform/ipc/MappedFiles.h"
#include "platform/ipc/SharedObjects.h"
#include "publish/bridge/AudioOptions.h"
#include "publish/bridge/VideoOptions.h"

namespace slm {

// Result codes of WriteAvi.
enum TAviResult : int32_t {
  kAviDone = 0,
  kAviNotDeletable = 1,  // the existing file cannot be replaced
  kAviNotOpened = 2,     // the file cannot be made, or writing it failed
  kAviNoStream = 3,
  kAviNoCompressor = 4,
  kAviBadFormat = 5,
};

// Requests of the driver.
constexpr int32_t kDriverCloses = -1;
constexpr int32_t kDriverAsksFormat = -2;

std::string AviMessageEventName(int32_t id);
std::string AviDriverEventName(int32_t id);
std::string AviDataMappingName(int32_t id);
// The data file of a creator: the temporary root + "data" + id + ".map".
std::u16string AviDataFileName(int32_t id);
// (width + 1) x height x 3 + 8.
int64_t AviDataFileBytes(int32_t width, int32_t height);

// The data mapping: a read-write mapping of a whole file made new for it; a file that exists
// already, or anything else failing, leaves no view and no file of its making. The file goes with
// the mapping.
class TFileMapping {
 public:
  TFileMapping(const std::u16string& fileName, const std::string& name, int64_t size);
  uint8_t* View() const { return mFile.View(); }
  int64_t Size() const { return int64_t(mFile.Size()); }
  const std::string& Name() const { return mName; }

 private:
  platform::TMappedFile mFile;
  std::string mName;
};

class TAviCreator {
 public:
  // (bitmap, frame number): draws the frame into the bitmap.
  using TFrameCallback = std::function<void(TFastDIB* bitmap, int32_t frame)>;

  // Reserves an identifier and makes the message event; options at their defaults.
  TAviCreator();
  // Stops the server when it runs, then gives up the event and the identifier.
  ~TAviCreator();
  TAviCreator(const TAviCreator&) = delete;
  TAviCreator& operator=(const TAviCreator&) = delete;

  // False (flags untouched) when the file does not exist; else the flags are 0 and then tell
  // which settings were reset (kAudioOptionsReset, kVideoOptionsReset); true when both loaded.
  bool LoadOptions(const std::u16string& fileName, int32_t& flags);
  // Length = end - start, both in ms.
  void SetDuration(int32_t end, int32_t start);
  // Each of width, height and rate (frames per 1000 s) is set when above 0, the option byte when
  // not 0. Sides above 16384 are not taken.
  void SetVideoFormat(int32_t width, int32_t height, uint8_t optionByte, int32_t rate);
  void SetNoSound(bool on) { mAudio.SoundOff = on; }
  // Writes the AVI (only when a frame callback is set; otherwise 0 and nothing).
  int32_t WriteAvi(const std::u16string& fileName);
  // Makes the data file and starts the server thread; false when the file cannot be made.
  bool StartFrameServer();
  // Wakes the thread and waits for it, then drops the mapping and deletes the data file. The
  // callback must not be waiting for this thread's caller meanwhile: the owner releases it first.
  void StopFrameServer();

  int32_t Id() const { return mId; }
  bool Serving() const { return mThread.joinable(); }
  TVideoOptions& Video() { return mVideo; }
  TAudioOptions& Audio() { return mAudio; }
  int32_t Start() const { return mStart; }
  int32_t Length() const { return mLength; }
  // round(rate x (length / 1000) / 1000), the format reply's frame count.
  int32_t ServedFrameCount() const;
  // Wake-ups of the server thread handled so far, answered or not.
  int64_t WakeUps() const { return mWakeUps.load(std::memory_order_acquire); }

  TFrameCallback OnFrame;

 private:
  void ReserveId();
  void Serve();
  void AnswerFrame(int32_t frame);

  int32_t mId = 0;
  platform::TProcessMutex mIdMutex;
  platform::TProcessEvent mMessageEvent;
  TVideoOptions mVideo;
  TAudioOptions mAudio;
  int32_t mStart = 0;
  int32_t mLength = 0;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::atomic<int64_t> mWakeUps{0};
  std::unique_ptr<TFileMapping> mMapping;
  TRef<TFastDIB> mBitmap;
};

}  // namespace slm
