/*
 * Runs a capture thread that reads sound in fixed blocks and hands them to a writer thread while a
 * recording is on. A block goes from the capture ring to the level meter callback and, unless
 * paused, through the writer's queue to its body, which writes WAV data or encodes MP3. One lock
 * guards the writer, the pause flag, the bit rate and the recorded time; each writer has its own
 * lock for its queue. Ending or replacing the capture thread also ends its writer, so changing the
 * device or format finishes a running recording.
 */
#include "media/recording/DSRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/soundtrack/winLameDll.h"
#include "platform/audio/SoundCapture.h"

namespace slm {

namespace {

// The ring has to be a whole number of blocks: 40960 / 8192 = 5, so read offsets wrap exactly to
// 0.
constexpr uint32_t kCaptureBytes = 40960;
constexpr uint32_t kCaptureBlock = 8192;
constexpr uint32_t kWaitMs = 500;

// The SDL name of the device with that GUID (empty: the default device).
std::string DeviceName(const std::optional<TRecordGuid>& guid) {
  if (!guid) return std::string();
  for (const platform::TCaptureDevice& d : platform::EnumerateCaptureDevices())
    if (d.Guid && *d.Guid == *guid) return d.Name;
  // A GUID that matches no present device ends the same way as having no GUID, without an error.
  return std::string();
}

// The largest magnitude per channel, on the 16-bit scale (8-bit samples are widened).
void Peaks(const uint8_t* data, uint32_t bytes, const TWaveFormatEx& f, int32_t& left, int32_t& right) {
  left = right = 0;
  // Samples of two channels are interleaved, so odd indexes go to the right peak. With any other
  // channel count everything goes to the left and right stays 0.
  const int channels = std::max<int>(1, f.Channels);
  if (f.BitsPerSample == 8) {
    for (uint32_t i = 0; i < bytes; ++i) {
      // 8-bit samples are unsigned around 128: 0 becomes 32768 and 255 becomes 32512.
      const int32_t v = std::abs((int32_t(data[i]) - 128) * 256);
      int32_t& peak = (channels == 2 && i % 2 == 1) ? right : left;
      peak = std::max(peak, v);
    }
  } else {
    const uint32_t n = bytes / 2;
    for (uint32_t i = 0; i < n; ++i) {
      int16_t s;
      std::memcpy(&s, data + 2 * i, 2);
      int32_t& peak = (channels == 2 && i % 2 == 1) ? right : left;
      // Widening before abs matters, since the magnitude of -32768 does not fit 16 bits.
      peak = std::max(peak, std::abs(int32_t(s)));
    }
  }
}

}  // namespace

// --- devices -----------------------------------------------------------------------------------

TRecordDeviceList::TRecordDeviceList() {
  for (const platform::TCaptureDevice& d : platform::EnumerateCaptureDevices())
    mDevices.push_back({UTF8ToWide(d.Description), d.Guid});
}

// The names keep the order of mDevices, so a position in this result is a valid index for GetGuid.
std::vector<std::u16string> TRecordDeviceList::GetNames() const {
  std::vector<std::u16string> names;
  for (const TEntry& e : mDevices) names.push_back(e.Description);
  return names;
}

const TRecordGuid* TRecordDeviceList::GetGuid(int32_t index) const {
  if (index < 0 || index >= GetCount() || !mDevices[size_t(index)].Guid) return nullptr;
  // The pointer refers into the list itself and is valid only while the list lives.
  return &*mDevices[size_t(index)].Guid;
}

// --- writers -----------------------------------------------------------------------------------

TRecThread::TRecThread(const std::u16string& fileName, const TWaveFormatEx& format, int32_t bitRate)
    : mFileName(fileName), mFormat(format), mBitRate(bitRate) {}

TRecThread::~TRecThread() { StopAndWait(); }

void TRecThread::Start() {
  mThread = std::thread([this] {
    // An exception leaving a thread function would terminate the process, so a write or open error
    // becomes the failure flag here.
    try {
      Body();
    } catch (const std::exception&) {
      mFailed = true;
    }
  });
}

void TRecThread::StopAndWait() {
  {
    // Setting the flag under the lock keeps the writer from missing the wake between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(mLock);
    mStop = true;
  }
  mWake.notify_all();
  // A thread never started or already joined is not joinable, so repeated calls do nothing more.
  if (mThread.joinable()) mThread.join();
}

void TRecThread::Queue(const uint8_t* bytes, int32_t count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // The bytes are copied, so the capture thread can reuse its block at once.
    mPending.insert(mPending.end(), bytes, bytes + count);
  }
  mWake.notify_all();
}

bool TRecThread::TakePending(std::vector<uint8_t>& out) {
  std::unique_lock<std::mutex> lock(mLock);
  mWake.wait_for(lock, std::chrono::milliseconds(10), [&] { return mStop || !mPending.empty(); });
  out.clear();
  // Swapping keeps the lock short however much is queued. After a stop with 8192 bytes pending,
  // this call returns true with them and the next returns false; a plain timeout returns true with
  // nothing.
  out.swap(mPending);
  // What was queued before the stop is still written.
  return !(mStop && out.empty());
}

void TWavRecThread::Body() {
  TRef<TSafeFileStream> file = MakeRef<TSafeFileStream>(mFileName);
  // RIFF, the 18-byte format record, then the data; both sizes are fixed at the end.
  uint8_t header[46] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18};
  // The format record fills bytes 20 to 37, so the first write is 38 bytes and the data chunk's
  // header brings the total to 46.
  std::memcpy(header + 20, &mFormat, sizeof(TWaveFormatEx));
  file->WriteBuf(header, 38);
  const uint8_t data[8] = {'d', 'a', 't', 'a', 0, 0, 0, 0};
  file->WriteBuf(data, 8);
  std::vector<uint8_t> pending;
  int64_t bytes = 0;
  while (TakePending(pending)) {
    if (pending.empty()) continue;
    file->WriteBuf(pending.data(), int32_t(pending.size()));
    bytes += int64_t(pending.size());
  }
  // RIFF chunks are padded to an even length. The pad counts in the file size but not in the data
  // size: 3 data bytes give a 50-byte file, data size 3 and RIFF size 42.
  if (bytes % 2 != 0) {
    const uint8_t pad = 0;
    file->WriteBuf(&pad, 1);
  }
  const int64_t end = file->GetSize();
  // The data size sits after the 38 header bytes and the 4-letter chunk name; the RIFF size at 4
  // excludes its own first 8 bytes.
  file->SetPosition(42);
  file->WriteCardinal(uint32_t(bytes));
  file->SetPosition(4);
  file->WriteCardinal(uint32_t(end - 8));
  file->Commit();
}

int32_t TMp3RecThread::ModeFor(const TWaveFormatEx& format, int32_t bitRate) {
  if (format.Channels == 1) return BE_MP3_MODE_MONO;
  // The division drops the remainder, so 128999 still counts as 128 and gives joint stereo.
  return bitRate / 1000 <= 128 ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_STEREO;
}

void TMp3RecThread::Body() {
  TRef<TSafeFileStream> file = MakeRef<TSafeFileStream>(mFileName);
  TLameDll lame{std::u16string()};
  const TBeConfig config = MakeBeConfig(mFormat.SamplesPerSec, ModeFor(mFormat, mBitRate), mBitRate);
  uint32_t samples = 0, bufferSize = 0;
  TBeStream handle = nullptr;
  // The width is tested first, so the encoder is not opened for samples that are not 16-bit.
  if (mFormat.BitsPerSample != 16 || lame.beInitStream(&config, &samples, &bufferSize, &handle) != 0) {
    mFailed = true;  // no encoder for this: the file is not made
    return;
  }
  std::vector<uint8_t> output(bufferSize);
  std::vector<uint8_t> pending;
  bool ok = true;
  while (ok && TakePending(pending)) {
    // The step is in bytes, while samples counts 16-bit values. If samples were 2304, a batch of
    // 8192 bytes would go out as 2304 and then 1792 values. A single odd byte at the end is left
    // out.
    for (size_t at = 0; ok && at + 1 < pending.size(); at += size_t(samples) * 2) {
      const uint32_t piece = uint32_t(std::min<size_t>(size_t(samples) * 2, pending.size() - at)) / 2;
      std::vector<int16_t> pcm(piece);
      std::memcpy(pcm.data(), pending.data() + at, size_t(piece) * 2);
      uint32_t written = 0;
      ok = lame.beEncodeChunk(handle, piece, pcm.data(), output.data(), &written) == 0;
      if (ok && written > 0) file->WriteBuf(output.data(), int32_t(written));
    }
  }
  // Ending the stream yields the data the encoder still holds, so it has to come before the close.
  uint32_t written = 0;
  if (ok && lame.beDeinitStream(handle, output.data(), &written) == 0 && written > 0)
    file->WriteBuf(output.data(), int32_t(written));
  lame.beCloseStream(handle);
  // Leaving before Commit keeps an incomplete encoding from being put in place as the finished
  // file.
  if (!ok) {
    mFailed = true;
    return;
  }
  file->Commit();
}

// --- the capture thread ------------------------------------------------------------------------

TDSRecorderThread::TDSRecorderThread(std::optional<TRecordGuid> device, const TWaveFormatEx* format,
                                     TRecordLevels levels)
    : mDevice(device), mFormat(format), mLevels(std::move(levels)) {}

TDSRecorderThread::~TDSRecorderThread() {
  // The loop tests this flag between waits, so with no sound arriving the join can take about
  // kWaitMs. Joining here also keeps the members alive until the thread has ended.
  mStop = true;
  if (mThread.joinable()) mThread.join();
}

void TDSRecorderThread::Start() { mThread = std::thread([this] { Execute(); }); }

void TDSRecorderThread::Execute() {
  const TWaveFormatEx& f = *mFormat;
  platform::TSoundFormat format;
  format.Rate = int32_t(f.SamplesPerSec);
  format.Channels = f.Channels;
  format.Bits = f.BitsPerSample;
  std::vector<uint32_t> positions;
  // Each notification lies on the last byte of a block: 8191, 16383 and so on to 40959.
  for (uint32_t i = 0; i < kCaptureBytes / kCaptureBlock; ++i) positions.push_back(i * kCaptureBlock + kCaptureBlock - 1);
  std::unique_ptr<platform::TCaptureBuffer> buffer =
      f.FormatTag == WAVE_FORMAT_PCM ? platform::CreateCaptureBuffer(DeviceName(mDevice), format, kCaptureBytes, positions)
                                     : nullptr;
  if (buffer == nullptr || !buffer->Start()) {
    mCaptureFailed = true;
    // A writer may have been attached before the capture failed; it is ended here, as no data will
    // come.
    StopWriter();
    return;
  }
  std::vector<uint8_t> block(kCaptureBlock);
  uint32_t readOffset = 0;
  while (!mStop) {
    if (!buffer->WaitNotification(kWaitMs)) continue;
    const bool read = buffer->Read(readOffset, block.data(), kCaptureBlock);
    // The offset moves on even when the read failed, to stay in step with the notifications; after
    // 32768 it returns to 0.
    readOffset = (readOffset + kCaptureBlock) % kCaptureBytes;
    if (!read) continue;
    {
      std::lock_guard<std::mutex> lock(mCaptureLock);
      // While paused, blocks are dropped and the time stands still, but the levels below are still
      // reported.
      if (!mPaused && mWriter != nullptr) {
        mWriter->Queue(block.data(), int32_t(kCaptureBlock));
        // At mono 44100 Hz 16-bit, 88200 bytes a second, a block adds about 92.9 ms. The sum is
        // kept as a double so the fractions are not lost.
        if (f.AvgBytesPerSec > 0) mRecordedMs += kCaptureBlock * 1000.0 / f.AvgBytesPerSec;
      }
    }
    // The callback runs outside the lock, so it may call methods that take it. It must not destroy
    // or restart this thread, which would then join itself.
    if (mLevels) {
      int32_t left = 0, right = 0;
      Peaks(block.data(), kCaptureBlock, f, left, right);
      mLevels(this, left, right);
    }
  }
  StopWriter();
  buffer->Stop();
}

void TDSRecorderThread::StartWriter(const std::u16string& fileName, bool mp3) {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  mPaused = false;
  mRecordedMs = 0.0;
  // With a writer already there, its file goes on, though the pause and the time have been reset.
  // The bit rate is read only when a writer is made, so a later change does not reach a running
  // one.
  if (mWriter != nullptr) return;
  if (mp3)
    mWriter = std::make_unique<TMp3RecThread>(fileName, *mFormat, mBitRate);
  else
    mWriter = std::make_unique<TWavRecThread>(fileName, *mFormat, mBitRate);
  mWriter->Start();
}

bool TDSRecorderThread::StopWriter() {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  if (mWriter == nullptr) return true;
  // The lock is held while the writer drains its queue, so the capture loop cannot queue to it
  // meanwhile. The writer never takes this lock, so the wait cannot deadlock. Failure is read
  // after the join because the last writes can fail too.
  mWriter->StopAndWait();
  const bool ok = !mWriter->Failed();
  mWriter.reset();
  return ok;
}

bool TDSRecorderThread::HasWriter() {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  return mWriter != nullptr;
}

void TDSRecorderThread::SetBitRate(int32_t bitRate) {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  mBitRate = bitRate;
}

bool TDSRecorderThread::IsPaused() {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  return mPaused;
}

void TDSRecorderThread::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  mPaused = paused;
}

double TDSRecorderThread::RecordedMs() {
  std::lock_guard<std::mutex> lock(mCaptureLock);
  return mRecordedMs;
}

// --- the recorder ------------------------------------------------------------------------------

TDSRecorder::TDSRecorder(const TRecordGuid* device, const TWaveFormatEx* format, TRecordLevels levels)
    : mFormat(format != nullptr ? *format : PcmWaveFormat(1, 44100, 16)), mLevels(std::move(levels)) {
  if (device != nullptr) mDevice = *device;
  Restart();
}

void TDSRecorder::Dispose() {
  // The capture thread reads mFormat through a pointer, so it has to end before this object goes
  // away.
  mThread.reset();
  TRefObject::Dispose();
}

void TDSRecorder::Restart() {
  // Without this reset the new thread object would be built while the old one still ran; now the
  // old capture has ended before another starts.
  mThread.reset();
  mThread = std::make_unique<TDSRecorderThread>(mDevice, &mFormat, mLevels);
  mThread->Start();
}

void TDSRecorder::SetDevice(const TRecordGuid* device) {
  mDevice = device != nullptr ? std::optional<TRecordGuid>(*device) : std::nullopt;
  Restart();
}

void TDSRecorder::SetFormat(const TWaveFormatEx& format) {
  // The old thread reads the format until it has ended.
  mThread.reset();
  mFormat = format;
  Restart();
}

void TDSRecorder::SetBitrate(int32_t bitsPerSecond) {
  mBitRate = bitsPerSecond;
  if (mThread) mThread->SetBitRate(bitsPerSecond);
}

void TDSRecorder::StartRecording(const std::u16string& fileName, bool mp3) {
  if (mThread) mThread->StartWriter(fileName, mp3);
}

bool TDSRecorder::StopRecording() {
  if (!mThread) return true;
  const bool ok = mThread->StopWriter();
  // Clearing the pause lets the next recording begin unpaused.
  mThread->SetPaused(false);
  return ok;
}

bool TDSRecorder::IsRecording() { return mThread && mThread->HasWriter(); }

int32_t TDSRecorder::GetRecordedMs() { return mThread ? int32_t(std::nearbyint(mThread->RecordedMs())) : 0; }

bool TDSRecorder::IsPaused() { return mThread && mThread->IsPaused(); }

void TDSRecorder::SetPaused(bool paused) {
  if (mThread) mThread->SetPaused(paused);
}

}  // namespace slm
