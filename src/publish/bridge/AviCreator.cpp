/*
 * Writes a show as an AVI file, or serves its frames on request to another process through a
 * mapped file and two events. WriteAvi runs on its caller's thread and asks OnFrame for each
 * picture, unless the codec is the frame-server one, where it stores references instead.
 * StartFrameServer makes the mapping and a thread running Serve, which waits on the message event,
 * answers in the mapping and signals the driver; StopFrameServer ends it. Both paths take size and
 * rate from mVideo.
 */
#include "publish/bridge/AviCreator.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformSystem.h"
#include "publish/bridge/AviFileWriter.h"
#include "publish/bridge/BridgeBytes.h"

namespace slm {

using namespace bridgebytes;

std::string AviMessageEventName(int32_t id) { return "SLM_MESSAGE_EVENT" + std::to_string(id); }
std::string AviDriverEventName(int32_t id) { return "SLM_DRIVER_EVENT" + std::to_string(id); }
std::string AviDataMappingName(int32_t id) { return "SLM_DATA_MAPPING_FILE" + std::to_string(id); }
std::u16string AviDataFileName(int32_t id) { return GetTempRoot() + u"data" + UTF8ToWide(std::to_string(id)) + u".map"; }
// 24-bit rows are padded to a multiple of 4 bytes, at most 3 bytes more, which the spare pixel per
// row covers. For 320 x 240 this gives 321 x 240 x 3 + 8 = 231128, where the rows need 230400 and
// the reply's head 8.
int64_t AviDataFileBytes(int32_t width, int32_t height) { return (int64_t(width) + 1) * height * 3 + 8; }

TFileMapping::TFileMapping(const std::u16string& fileName, const std::string& name, int64_t size) : mName(name) {
  if (size > 0 && !mFile.CreateNew(SysPath(fileName), size_t(size)))
    LogWrite(u"TFileMapping: the data file cannot be made: " + fileName);
}

// --- the creator --------------------------------------------------------------------------------

TAviCreator::TAviCreator() {
  ReserveId();
  mMessageEvent.Create(AviMessageEventName(mId), true, false);
}

TAviCreator::~TAviCreator() {
  // The thread uses the event, so it ends first. The mutex goes last: while it is held, no other
  // creator takes this identifier and its names.
  if (Serving()) StopFrameServer();
  mMessageEvent.Close();
  mIdMutex.Close();
}

void TAviCreator::ReserveId() {
  // Another creator (in any process) holds the mutex of its identifier for its lifetime.
  int32_t last = 0;
  for (;;) {
    // Half the 32-bit millisecond clock fits a non-negative int32_t. Clock 2000 and 2001 both give
    // 1000, so a second try in that time takes last + 1 = 1001 instead of repeating a taken
    // number.
    int32_t id = int32_t(uint32_t(platform::MonotonicMs()) / 2);
    if (id == 0) id = 1;
    if (id <= last) id = last + 1;
    last = id;
    if (mIdMutex.Create(std::to_string(id)) && mIdMutex.Creator()) {
      mId = id;
      return;
    }
    mIdMutex.Close();
  }
}

bool TAviCreator::LoadOptions(const std::u16string& fileName, int32_t& flags) {
  if (!FileExistsW(fileName)) return false;
  flags = 0;
  // Both loads run before the && so that each can add its own flag even when the other failed.
  const bool audio = mAudio.Load(fileName, flags);
  const bool video = mVideo.Load(fileName, flags);
  return audio && video;
}

void TAviCreator::SetDuration(int32_t end, int32_t start) {
  mLength = end - start;
  mStart = start;
}

void TAviCreator::SetVideoFormat(int32_t width, int32_t height, uint8_t optionByte, int32_t rate) {
  if (width > 0 && width <= kMaxAviFrameSide) mVideo.SetWidth(width);
  if (height > 0 && height <= kMaxAviFrameSide) mVideo.SetHeight(height);
  if (rate > 0) mVideo.SetRate(rate);
  if (optionByte != 0) mVideo.SetOptionByte(optionByte);
}

int32_t TAviCreator::ServedFrameCount() const {
  // nearbyint rounds halves to even in the default mode: rate 25000 and 2500 ms make 62.5, served
  // as 62 frames.
  return int32_t(std::nearbyint(double(mVideo.Rate()) * (double(mLength) / 1000) / 1000));
}

int32_t TAviCreator::WriteAvi(const std::u16string& fileName) {
  if (!OnFrame) return kAviDone;
  // A return before Finish destroys this writer and with it the temporary file, so the checks
  // below leave the target as it was.
  TAviFileWriter writer;
  try {
    writer.Create(fileName);
  } catch (const EFileError&) {
    return FileExistsW(fileName) ? kAviNotDeletable : kAviNotOpened;
  } catch (const EStreamError&) {
    return FileExistsW(fileName) ? kAviNotDeletable : kAviNotOpened;
  }
  // No sound list: a length of 0 ends at 0.
  const int32_t end = mLength == 0 ? 0 : mStart + mLength;
  const TAviCompressOptions& c = mVideo.Compression();
  const double rate = mVideo.Rate();
  if (c.Type != kStreamTypeVideo) return kAviNoStream;
  if (!mVideo.CodecAvailable()) return kAviNoCompressor;
  if (mVideo.BitsPerPixel() != 24 || mVideo.Width() < 1 || mVideo.Height() < 1) return kAviBadFormat;
  TAviStreamHeader header;
  header.Type = kStreamTypeVideo;
  header.Handler = c.Handler;
  header.Scale = 1000;
  header.Rate = uint32_t(mVideo.Rate());
  // The rate counts frames per 1000 s and the end is in ms, hence two divisions by 1000: an end of
  // 2000 at rate 25000 gives 50. A negative end is raised to 0.
  header.Length = uint32_t(std::max(0.0, std::nearbyint(end / 1000.0 * rate / 1000)));
  header.Quality = c.Quality;
  header.Width = mVideo.Width();
  header.Height = mVideo.Height();
  writer.SetStream(header, mVideo.Header());

  TRef<TFastDIB> bitmap = MakeRef<TFastDIB>();
  mVideo.SizeBitmap(bitmap.Get());
  const int64_t frames = int64_t(std::max(0.0, std::nearbyint(rate / 1000 * end / 1000)));
  const bool references = mVideo.IsFrameServerCodec();
  std::vector<uint8_t> blank;
  bool written = true;
  for (int64_t i = 0; i < frames && written; ++i) {
    if (references) {
      uint8_t reference[8];
      WriteInt32(reference, int32_t(i));
      WriteInt32(reference + 4, mId);
      written = writer.WriteSample(reference, 8);
      continue;
    }
    // Taken before the callback, which may resize the bitmap.
    const int32_t expected = bitmap->ImageSize();
    OnFrame(bitmap.Get(), int32_t(i));
    if (bitmap->Width() == mVideo.Width() && bitmap->Height() == mVideo.Height() && bitmap->BitCount() == 24 &&
        bitmap->ImageSize() == expected) {
      // The drawing may leave the floating-point state as it likes; the write is plain integer work.
      std::fenv_t environment;
      std::feholdexcept(&environment);
      written = writer.WriteSample(bitmap->Bits(), uint32_t(expected));
      std::fesetenv(&environment);
    } else {
      // A callback that changed the bitmap's size still gives a frame of the stream's size.
      blank.assign(size_t(expected), 0);
      written = writer.WriteSample(blank.data(), uint32_t(expected));
      mVideo.SizeBitmap(bitmap.Get());
    }
  }
  if (!written || !writer.Finish()) {
    LogWrite(u"TAviCreator.WriteAvi: the file could not be written: " + fileName);
    return kAviNotOpened;
  }
  return kAviDone;
}

bool TAviCreator::StartFrameServer() {
  mBitmap = MakeRef<TFastDIB>();
  mVideo.SizeBitmap(mBitmap.Get());
  // The mapping must exist before the thread starts, as Serve takes its view once, on entry.
  mMapping = std::make_unique<TFileMapping>(AviDataFileName(mId), AviDataMappingName(mId),
                                            AviDataFileBytes(mVideo.Width(), mVideo.Height()));
  if (mMapping->View() == nullptr) {
    mMapping.reset();
    mBitmap.Reset();
    return false;
  }
  mStop.store(false, std::memory_order_release);
  if (!mThread.joinable()) mThread = std::thread([this] { Serve(); });
  return true;
}

void TAviCreator::StopFrameServer() {
  if (mThread.joinable()) {
    // The flag is set before the event, so the woken thread sees it. The join must come before the
    // mapping is dropped, because Serve still writes its closing 1 there, and the event is reset
    // so that the next server does not wake at once.
    mStop.store(true, std::memory_order_release);
    mMessageEvent.Set();
    mThread.join();
    mMessageEvent.Reset();
  }
  mMapping.reset();
  mBitmap.Reset();
}

void TAviCreator::Serve() {
  uint8_t* data = mMapping->View();
  platform::TProcessEvent driver;
  for (;;) {
    mMessageEvent.Wait(-1);
    // Reset before the request is read: a signal that comes during the answer then stays set and
    // wakes the next Wait.
    mMessageEvent.Reset();
    const int32_t command = ReadInt32(data);
    // The driver may make its event after this thread started, so opening is tried on each wake-up
    // until it succeeds.
    if (!driver.IsOpen()) driver.Open(AviDriverEventName(mId));
    if (mStop.load(std::memory_order_acquire)) break;
    // Without the driver's event nobody would hear the answer.
    if (!driver.IsOpen()) {
      mWakeUps.fetch_add(1, std::memory_order_acq_rel);
      continue;
    }
    if (command == kDriverCloses) {
      driver.Close();
      mWakeUps.fetch_add(1, std::memory_order_acq_rel);
      continue;
    }
    if (command == kDriverAsksFormat) {
      WriteInt32(data, mVideo.Width());
      WriteInt32(data + 4, mVideo.Height());
      WriteInt32(data + 8, mVideo.Rate());
      WriteInt32(data + 12, 1000);
      WriteInt32(data + 16, ServedFrameCount());
    } else {
      AnswerFrame(command);
    }
    mWakeUps.fetch_add(1, std::memory_order_acq_rel);
    driver.Set();
  }
  WriteInt32(data, 1);
}

// Runs on the server thread, so OnFrame is called there and not on the thread that started the
// server.
void TAviCreator::AnswerFrame(int32_t frame) {
  uint8_t* data = mMapping->View();
  if (OnFrame) OnFrame(mBitmap.Get(), frame);
  const int64_t bytes = mBitmap->Bits() ? mBitmap->ImageSize() : 0;
  WriteInt32(data, 0);
  // A bitmap the drawing made larger than the file was sized for is not sent.
  if (bytes <= 0 || bytes + 8 > mMapping->Size()) {
    WriteInt32(data + 4, 0);
    return;
  }
  WriteInt32(data + 4, int32_t(bytes));
  std::memcpy(data + 8, mBitmap->Bits(), size_t(bytes));
}

}  // namespace slm
