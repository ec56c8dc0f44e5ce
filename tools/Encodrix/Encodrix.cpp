// The encoding program: "Encodrix -encodrix <17 fields>" (see EncodrixCommandLine.h) encodes the
// frames and sound an editor's encoder process serves into a video file.
//
// It opens the editor's control block, creates a frame block and a sound block, names them in the
// control block, takes frames and sound parts from their slots in order, reports progress and
// elapsed time, and sets the finished byte once the file is complete. A stop command, the closed
// byte, a peer that ended inside a lock, the end of the editor's process or SIGTERM end it early;
// then the servers are told to stop (stop word -1) and no output file is left behind.
//
// Exit codes: 0 complete or stopped; 2 a wrong command line; 3 the control block cannot be used;
// 4 the encoding failed. Why it failed is written to the standard error and, behind the control
// block's header, for the editor to show.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "EncodrixWriter.h"

extern "C" {
#include <libavutil/log.h>
}
#include "foundation/text/kvUTF8.h"
#include "platform/ipc/SharedObjects.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/encoder/SlmEncodrix.h"
#include "publish/encoder/SlmWaveServer.h"
#include "publish/encoder/SysSharedMonitor.h"
#include "publish/video/SlmFrameServer2.h"

namespace {

using namespace slm;
using namespace slm::encodrix;

constexpr int kExitDone = 0;
constexpr int kExitCommandLine = 2;
constexpr int kExitControlBlock = 3;
constexpr int kExitFailed = 4;

// How long a wait for a slot may last before the control block is looked at again.
constexpr uint32_t kPollMs = 100;

volatile sig_atomic_t gTerminated = 0;

void OnTerminate(int) { gTerminated = 1; }

int32_t ReadInt(const uint8_t* block, int32_t offset) {
  int32_t value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

void WriteInt(uint8_t* block, int32_t offset, int32_t value) { std::memcpy(block + offset, &value, sizeof value); }

// Parts of 1024 sample frames that cover the first frames of video.
int64_t PartsFor(int64_t frames, int32_t fps) {
  int32_t num = 0, den = 1;
  EncodrixFrameRate(fps, num, den);
  const int64_t samples = (frames * den * waveblock::kSampleRate + num - 1) / num;
  return (samples + kSoundPartFrames - 1) / kSoundPartFrames;
}

enum class TPeer { Serving, Stopped, Gone };

class TSession {
 public:
  explicit TSession(const TEncodrixParams& params) : mParams(params) {}

  int Run();

 private:
  bool OpenControl();
  bool CreateBlocks(std::string& error);
  void Announce();
  TPeer Look(double progress);
  // Takes the next frame or sound part when a slot holds it; False on a failed encoding.
  bool TakeFrame(bool& took, std::string& error);
  bool TakeSound(bool& took, std::string& error);
  // Waits until the block changes (or the poll time ends), unless its slot is already there.
  void AwaitSlot(TSharedMonitor* monitor, int32_t numbers, int32_t slots, int64_t wanted);
  void StopServers();
  void Fail(const std::string& error);
  int32_t ElapsedMs() const;

  TEncodrixParams mParams;
  TRef<TSharedMonitor> mControl;
  TRef<TSharedMonitor> mFrames;
  TRef<TSharedMonitor> mSound;
  TEncodrixWriter mWriter;
  int64_t mFrameCount = 0;
  int64_t mPartCount = 0;
  int64_t mFramesTaken = 0;
  int64_t mPartsTaken = 0;
  pid_t mEditor = ::getppid();
  std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

int32_t TSession::ElapsedMs() const {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart).count();
  return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

bool TSession::OpenControl() {
  if (!platform::IsValidSharedName(WideToUTF8(mParams.ControlName))) {
    std::fprintf(stderr, "Encodrix: \"%s\" is not the name of a control block\n", WideToUTF8(mParams.ControlName).c_str());
    return false;
  }
  // The size on the command line must cover the header before anything in the block is touched;
  // the parser made sure of that, and opening fails when the block is smaller than it says.
  mControl = MakeRef<TSharedMonitor>();
  if (!mControl->Open(mParams.ControlSize, mParams.ControlName)) {
    std::fprintf(stderr, "Encodrix: the control block \"%s\" of %d bytes cannot be opened\n",
                 WideToUTF8(mParams.ControlName).c_str(), mParams.ControlSize);
    return false;
  }
  return true;
}

void TSession::Fail(const std::string& error) {
  std::fprintf(stderr, "Encodrix: %s\n", error.c_str());
  if (!mControl || mControl->Size() < ffblock::kErrorText + ffblock::kErrorTextSize) return;
  mControl->Enter();
  uint8_t* block = mControl->Memory();
  const size_t length = std::min<size_t>(error.size(), ffblock::kErrorTextSize - 1);
  std::memcpy(block + ffblock::kErrorText, error.data(), length);
  block[ffblock::kErrorText + length] = 0;
  mControl->Leave();
}

bool TSession::CreateBlocks(std::string& error) {
  const int64_t frameSize =
      frameblock::kPixels + int64_t{frameblock::kSlots} * mParams.Width * mParams.Height * 3;
  if (frameSize > INT32_MAX) {
    error = "frames of " + std::to_string(mParams.Width) + " x " + std::to_string(mParams.Height) +
            " do not fit a frame block";
    return false;
  }
  mFrameCount = EncodrixFrameCount(mParams.LengthMs, mParams.Fps);
  // The sound covers the show's length, not the last frame's end.
  mPartCount = 0;
  if (mParams.Sound) {
    const int64_t samples = (static_cast<int64_t>(mParams.LengthMs) * waveblock::kSampleRate + 500) / 1000;
    mPartCount = std::max<int64_t>(1, (samples + kSoundPartFrames - 1) / kSoundPartFrames);
  }
  mFrames = MakeRef<TSharedMonitor>();
  mSound = MakeRef<TSharedMonitor>();
  if (!mFrames->Open(static_cast<int32_t>(frameSize), u"") || !mSound->Open(waveblock::kBlockSize, u"")) {
    error = "the frame and sound blocks cannot be created";
    return false;
  }
  // The headers are complete before the blocks are named: a server that opens a block finds them.
  mFrames->Enter();
  uint8_t* f = mFrames->Memory();
  WriteInt(f, frameblock::kStop, 0);
  WriteInt(f, frameblock::kWidth, mParams.Width);
  WriteInt(f, frameblock::kHeight, mParams.Height);
  WriteInt(f, frameblock::kFrameCount, static_cast<int32_t>(mFrameCount));
  for (int32_t i = 0; i < frameblock::kSlots; ++i) WriteInt(f, frameblock::kSlotNumbers + 4 * i, -1);
  mFrames->Leave();
  mSound->Enter();
  uint8_t* s = mSound->Memory();
  WriteInt(s, waveblock::kStop, 0);
  WriteInt(s, waveblock::kPartCount, static_cast<int32_t>(mPartCount));
  for (int32_t i = 0; i < waveblock::kSlotCount; ++i) WriteInt(s, waveblock::kSlots + 4 * i, -1);
  mSound->Leave();
  return true;
}

void TSession::Announce() {
  const std::string video = WideToUTF8(mFrames->Name());
  const std::string sound = WideToUTF8(mSound->Name());
  mControl->Enter();
  uint8_t* c = mControl->Memory();
  std::memset(c + ffblock::kVideoName, 0, ffblock::kVideoNameSize);
  std::memset(c + ffblock::kSoundName, 0, ffblock::kSoundNameSize);
  std::memcpy(c + ffblock::kVideoName, video.data(), std::min<size_t>(video.size(), ffblock::kVideoNameSize - 1));
  std::memcpy(c + ffblock::kSoundName, sound.data(), std::min<size_t>(sound.size(), ffblock::kSoundNameSize - 1));
  WriteInt(c, ffblock::kVideoSize, mFrames->Size());
  WriteInt(c, ffblock::kSoundSize, mSound->Size());
  mControl->Leave();
}

TPeer TSession::Look(double progress) {
  if (gTerminated != 0) return TPeer::Stopped;
  if (::getppid() != mEditor) return TPeer::Gone;
  mControl->Enter();
  uint8_t* c = mControl->Memory();
  const bool gone = mControl->MainAbandoned() || c[ffblock::kClosed] != 0;
  const bool stop = c[ffblock::kCommand] == ffblock::kCommandStop;
  std::memcpy(c + ffblock::kProgress, &progress, sizeof progress);
  WriteInt(c, ffblock::kElapsed, ElapsedMs());
  mControl->Leave();
  if (gone || mFrames->MainAbandoned() || mSound->MainAbandoned()) return TPeer::Gone;
  return stop ? TPeer::Stopped : TPeer::Serving;
}

void TSession::AwaitSlot(TSharedMonitor* monitor, int32_t numbers, int32_t slots, int64_t wanted) {
  monitor->Enter();
  const uint8_t* b = monitor->Memory();
  bool there = monitor->MainAbandoned();
  for (int32_t i = 0; i < slots && !there; ++i) there = ReadInt(b, numbers + 4 * i) == wanted;
  if (!there) monitor->Wait(kPollMs);
  monitor->Leave();
}

bool TSession::TakeFrame(bool& took, std::string& error) {
  took = false;
  mFrames->Enter();
  uint8_t* b = mFrames->Memory();
  int32_t slot = -1;
  for (int32_t i = 0; i < frameblock::kSlots && slot < 0; ++i) {
    if (ReadInt(b, frameblock::kSlotNumbers + 4 * i) == mFramesTaken) slot = i;
  }
  mFrames->Leave();
  if (slot < 0) return true;
  // The slot is ours until it is numbered -1 again: its pixels are read outside the lock.
  const int64_t frameBytes = int64_t{mParams.Width} * mParams.Height * 3;
  const bool ok = mWriter.WriteFrame(b + frameblock::kPixels + slot * frameBytes, mParams.Width * 3, error);
  mFrames->Enter();
  WriteInt(b, frameblock::kSlotNumbers + 4 * slot, -1);
  mFrames->Leave();
  ++mFramesTaken;
  took = true;
  return ok;
}

bool TSession::TakeSound(bool& took, std::string& error) {
  took = false;
  mSound->Enter();
  uint8_t* b = mSound->Memory();
  int32_t slot = -1;
  for (int32_t i = 0; i < waveblock::kSlotCount && slot < 0; ++i) {
    if (ReadInt(b, waveblock::kSlots + 4 * i) == mPartsTaken) slot = i;
  }
  mSound->Leave();
  if (slot < 0) return true;
  const bool ok = mWriter.WriteSound(
      reinterpret_cast<const int16_t*>(b + waveblock::kData + slot * waveblock::kPartSize),
      kSoundPartFrames, error);
  mSound->Enter();
  WriteInt(b, waveblock::kSlots + 4 * slot, -1);
  mSound->Leave();
  ++mPartsTaken;
  took = true;
  return ok;
}

void TSession::StopServers() {
  for (TSharedMonitor* block : {mFrames.Get(), mSound.Get()}) {
    if (block == nullptr || block->Memory() == nullptr) continue;
    block->Enter();
    WriteInt(block->Memory(), 0, -1);  // the stop word of both blocks
    block->Leave();
  }
}

int TSession::Run() {
  if (!OpenControl()) return kExitControlBlock;
  std::string error;
  if (!mWriter.Open(mParams, error) || !CreateBlocks(error)) {
    Fail(error);
    mWriter.Discard();
    return kExitFailed;
  }
  Announce();

  bool ok = true;
  TPeer peer = TPeer::Serving;
  while (ok && (mFramesTaken < mFrameCount || mPartsTaken < mPartCount)) {
    peer = Look(100.0 * mFramesTaken / mFrameCount);
    if (peer != TPeer::Serving) break;
    bool progressed = false, took = false;
    if (mFramesTaken < mFrameCount) {
      ok = TakeFrame(took, error);
      progressed = took;
    }
    // Sound up to a second ahead of the pictures; the rest waits in the sound server's slots.
    const int64_t behind = mFramesTaken < mFrameCount ? std::min(mPartCount, PartsFor(mFramesTaken, mParams.Fps))
                                                      : mPartCount;
    const int64_t ahead = std::min(mPartCount, PartsFor(mFramesTaken + mParams.Fps, mParams.Fps));
    const int64_t wanted = std::max(behind, ahead);
    while (ok && mPartsTaken < wanted) {
      ok = TakeSound(took, error);
      if (!took) break;
      progressed = true;
    }
    if (!ok || progressed) continue;
    if (mPartsTaken < behind)
      AwaitSlot(mSound.Get(), waveblock::kSlots, waveblock::kSlotCount, mPartsTaken);
    else
      AwaitSlot(mFrames.Get(), frameblock::kSlotNumbers, frameblock::kSlots, mFramesTaken);
  }
  if (ok && peer == TPeer::Serving) ok = mWriter.Finish(error);
  StopServers();
  if (!ok) {
    Fail(error);
    mWriter.Discard();
    return kExitFailed;
  }
  if (peer != TPeer::Serving) {
    mWriter.Discard();
    return kExitDone;
  }
  mControl->Enter();
  uint8_t* c = mControl->Memory();
  const double done = 100.0;
  std::memcpy(c + ffblock::kProgress, &done, sizeof done);
  WriteInt(c, ffblock::kElapsed, ElapsedMs());
  c[ffblock::kFinished] = 1;
  mControl->Leave();
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "-encodrix") != 0) {
    std::fprintf(stderr, "usage: Encodrix -encodrix <17 fields separated by |>\n");
    return kExitCommandLine;
  }
  TEncodrixParams params;
  std::string error;
  if (!ParseEncodrixFields(UTF8ToWide(argv[2]), params, error)) {
    std::fprintf(stderr, "Encodrix: %s\n", error.c_str());
    return kExitCommandLine;
  }
  // Errors reach the standard error; the encoders' chatter does not.
  av_log_set_level(AV_LOG_ERROR);
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  TSession session(params);
  return session.Run();
}
