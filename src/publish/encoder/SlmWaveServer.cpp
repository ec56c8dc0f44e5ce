/*
 * Feeds mixed sound to another process through twenty slots in shared memory. The constructor
 * starts a worker that finds a free slot, fills it outside the lock, then publishes the part's
 * number under the lock, so a numbered slot holds finished data. Once it runs out of parts or is
 * told to stop, it waits for the stop word and posts a notice that becomes OnFinished. Stopping
 * writes that word and joins the worker, which must happen before the things it uses are released.
 */
#include "publish/encoder/SlmWaveServer.h"

#include <cstring>
#include <exception>
#include <string>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "publish/video/SlmFrameServer2.h"

namespace slm {

using namespace waveblock;

namespace {

constexpr int32_t kFinishedCode = 0;
constexpr int32_t kFreeSlot = -1;
constexpr int32_t kStopWord = -1;

// The frame server's hold on a sound server: releasing it stops the server (whose worker keeps the
// server alive while it runs).
class TWaveServerHold : public TRefObject {
 public:
  explicit TWaveServerHold(TRef<TWaveServer> server) : Server(std::move(server)) {}
  void Dispose() override {
    if (Server.Get() != nullptr) {
      // Cleared before stopping, because the callback carries a bare pointer to this hold, which
      // is about to go.
      Server->OnFinished = nullptr;
      Server->Stop();
      Server.Reset();
    }
    TRefObject::Dispose();
  }
  TRef<TWaveServer> Server;

 protected:
  ~TWaveServerHold() override = default;
};

}  // namespace

TWaveServer::TWaveServer(TRef<TSharedMonitor> monitor, TRef<TIniFile> document)
    : mMonitor(std::move(monitor)), mDocument(std::move(document)) {
  SLM_ASSERT(mMonitor.Get() != nullptr, "Assertion failure");
  mBlock = mMonitor->Memory();
  // The slots lie at fixed places: a smaller block would have them outside the mapping.
  mBlockFits = mBlock != nullptr && mMonitor->Size() >= kBlockSize;
  mSource = MakeRef<TWaveSlmSource>(kSampleRate);
  if (mDocument.Get() != nullptr && mSource->Load(mDocument.Get())) {
    mSource->Mixer()->StartRender();
    mHasSound = true;
  }
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t code, TObject*&) {
      if (code == kFinishedCode) NotifyFinished();
    });
  Start(false, [this] { Run(); });
}

TWaveServer::~TWaveServer() = default;

int32_t TWaveServer::ReadBlockInt(int32_t offset) const {
  int32_t value;
  std::memcpy(&value, mBlock + offset, sizeof value);
  return value;
}

void TWaveServer::WriteBlockInt(int32_t offset, int32_t value) { std::memcpy(mBlock + offset, &value, sizeof value); }

void TWaveServer::Stop() {
  if (mMonitor.Get() != nullptr && mBlock != nullptr && mMonitor->Size() >= static_cast<int32_t>(sizeof(int32_t))) {
    // Entering also sets the monitor's event, so a worker waiting for a free slot wakes and sees
    // the stop word.
    mMonitor->Enter();
    WriteBlockInt(kStop, kStopWord);
    mMonitor->Leave();
  }
  WaitFor();
}

void TWaveServer::Dispose() {
  // The worker reads the source and posts to the box until it ends, so it is joined before they
  // go.
  Stop();
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  mSource.Reset();
  mMonitor.Reset();
  mBlock = nullptr;
  mDocument.Reset();
  TActiveMonitor::Dispose();
}

int32_t TWaveServer::FindFreeSlot() {
  for (;;) {
    if (mMonitor->MainAbandoned() || ReadBlockInt(kStop) != 0) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
      if (ReadBlockInt(kSlots + i * 4) == kFreeSlot) return i;
    // Wait gives the lock up, so the peer can free a slot, and returns with it held; stop word and
    // slots are then read afresh.
    mMonitor->Wait(kMonitorInfinite);
  }
}

void TWaveServer::Run() {
  if (mBlockFits) {
    bool mixing = mHasSound;
    int32_t n = 0;
    for (;;) {
      mMonitor->Enter();
      const int32_t count = ReadBlockInt(kPartCount);
      mPartCount.store(count, std::memory_order_release);
      const int32_t slot = n < count ? FindFreeSlot() : -1;
      mMonitor->Leave();
      if (slot < 0) break;
      LogWrite("TWaveServer.Loop, ReadWavePart #" + std::to_string(n));
      // Slot 3 starts at byte 88 + 3 x 4096 = 12376. The slot still reads as free while it is
      // filled without the lock, which works because this worker alone fills slots.
      uint8_t* data = mBlock + kData + slot * kPartSize;
      int32_t read = 0;
      if (mixing) {
        try {
          read = mSource->Read(data, 0, kPartSize);
        } catch (const std::exception& e) {
          // A sound that fails to decode midway goes on as silence: the video still gets made.
          LogWrite(std::string("TWaveServer: the mix failed, silence follows: ") + e.what());
          mixing = false;
        }
      }
      // Whole parts always: what the mixer does not give is silence.
      if (read < kPartSize) std::memset(data + read, 0, static_cast<size_t>(kPartSize - read));
      mMonitor->Enter();
      WriteBlockInt(kSlots + slot * 4, n);
      mMonitor->Leave();
      mNext.store(++n, std::memory_order_release);
    }
    // Even after the last part the worker stays until a stop or the peer's end, so the finish
    // notice does not go out while parts may still be unread.
    mMonitor->Enter();
    while (!mMonitor->MainAbandoned() && ReadBlockInt(kStop) == 0) mMonitor->Wait(kMonitorInfinite);
    mMonitor->Leave();
  } else {
    LogWrite("TWaveServer: the sound block is smaller than its slots, nothing is served");
  }
  if (mPostBox != nullptr) mPostBox->Post(kFinishedCode, nullptr);
}

void TWaveServer::NotifyFinished() {
  // With 100 parts asked for and a stop after 40, 40 < 100 makes it incomplete. A block that is
  // too small leaves both counts at 0, so it needs its own test.
  const bool incomplete = !mBlockFits || PartsServed() < mPartCount.load(std::memory_order_acquire);
  if (OnFinished) OnFinished(this, incomplete);
}

void InstallSoundServer() {
  SoundServerStarter = [](TSharedMonitor* monitor, TIniFile* document,
                          std::function<void(TObject*, bool)> finished) -> TRefObject* {
    TRef<TWaveServer> server =
        MakeRef<TWaveServer>(TRef<TSharedMonitor>::Adopt(monitor), TRef<TIniFile>::Adopt(document));
    TRef<TWaveServerHold> hold = MakeRef<TWaveServerHold>(server);
    TWaveServerHold* holder = hold.Get();
    // The holder is a bare pointer because a counted one would close a cycle from hold to server
    // to callback.
    server->OnFinished = [finished, holder](TWaveServer*, bool incomplete) {
      if (finished) finished(holder, incomplete);
    };
    return hold.Detach();
  };
}

}  // namespace slm
