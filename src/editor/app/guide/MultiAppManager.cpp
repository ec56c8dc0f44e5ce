#include "editor/app/guide/MultiAppManager.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace p = platform;

namespace {

// A process mutex or event cannot be waited on together with the stop signal: the listener looks
// at the stop flag between slices of its waits on them.
constexpr int32_t kChannelStopSliceMs = 100;
// How long the opener of the message block waits for a creator that has not sized it yet.
constexpr auto kChannelBlockPatience = std::chrono::milliseconds(2000);

int32_t ReadChannelLength(const void* block) {
  const auto* b = static_cast<const uint8_t*>(block);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void WriteChannelLength(void* block, int32_t length) {
  auto* b = static_cast<uint8_t*>(block);
  const auto v = static_cast<uint32_t>(length);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

// The first instance makes the block, the others open it; the two race when several start at once.
bool CreateOrOpenChannelBlock(p::TSharedMemory& block, const std::string& name) {
  const auto giveUp = std::chrono::steady_clock::now() + kChannelBlockPatience;
  do {
    if (block.Create(name, TMultiAppManager::kBlockSize) || block.Open(name, TMultiAppManager::kBlockSize))
      return true;
  } while (p::IsValidSharedName(name) && std::chrono::steady_clock::now() < giveUp);
  return false;
}

}  // namespace

TMultiAppManager::TMultiAppManager(const std::string& channelName) : mName(channelName) {
  SLM_ASSERT(mSend.Create(mName + "_send_event", false, false), "The channel's send event cannot be made");
  SLM_ASSERT(CreateOrOpenChannelBlock(mBlock, mName + "_mmap"), "The channel's message block cannot be mapped");
  SLM_ASSERT(mReady.Create(mName + "_server_ready", false, false), "The channel's server-ready event cannot be made");
  if (!Start()) {
    LogWrite("TMultiAppManager: the listener of " + mName + " did not start");
    return;
  }
  std::unique_lock<std::mutex> lock(mLock);
  mChanged.wait_for(lock, std::chrono::milliseconds(kDecisionWaitMs), [this] { return mDecided; });
}

void TMultiAppManager::Dispose() {
  Stop();
  // A listener that did not end keeps its objects (and TThread keeps this object for it).
  if (WaitForTimeout(kEndWaitMs)) CloseObjects();
  TThread::Dispose();
}

void TMultiAppManager::Stop() { Terminate(); }

void TMultiAppManager::Terminate() {
  TThread::Terminate();
  {
    std::lock_guard<std::mutex> lock(mLock);
    mStopSignalled = true;
  }
  mChanged.notify_all();
}

void TMultiAppManager::AttachWindow(HWND window, p::UINT message) {
  {
    std::lock_guard<std::mutex> lock(mLock);
    mWindow = window;
    mMessage = message;
  }
  mChanged.notify_all();
}

bool TMultiAppManager::SendToServer(std::string_view message, int32_t waitMs) {
  if (message.size() > static_cast<size_t>(kMaxMessage) || !mBlock.IsOpen()) return false;
  if (!mReady.Wait(waitMs)) return false;
  auto* block = static_cast<uint8_t*>(mBlock.Memory());
  std::memcpy(block + 4, message.data(), message.size());
  WriteChannelLength(block, static_cast<int32_t>(message.size()));
  return mSend.Set();
}

void TMultiAppManager::Decide() {
  {
    std::lock_guard<std::mutex> lock(mLock);
    mDecided = true;
  }
  mChanged.notify_all();
}

void TMultiAppManager::CloseObjects() {
  mReady.Close();
  mSend.Close();
  mBlock.Close();
}

void TMultiAppManager::Execute() {
  // The listener's own: a process mutex is let go by the thread that holds it.
  p::TProcessMutex mutex;
  bool held = false;
  try {
    if (!mutex.Create(mName + "_server_mutex")) {
      LogWrite("TMultiAppManager: the server mutex of " + mName + " cannot be made");
      Decide();
      return;
    }
    p::TLockResult taken = mutex.Lock(kServerTryMs);
    if (taken == p::TLockResult::TimedOut) {
      // Another instance serves; this one waits to follow it.
      Decide();
      while (taken == p::TLockResult::TimedOut && !Terminated()) taken = mutex.Lock(kChannelStopSliceMs);
    }
    held = taken == p::TLockResult::Acquired || taken == p::TLockResult::Abandoned;
    if (!held) {
      if (taken == p::TLockResult::Failed) LogWrite("TMultiAppManager: the server mutex of " + mName + " failed");
      Decide();
      return;
    }
    if (Terminated()) {
      Decide();
      return;
    }
    mServer.store(true, std::memory_order_release);
    Decide();
    Serve();
  } catch (const std::exception& e) {
    // The serving ends; the mutex is still let go below.
    LogWrite(std::string("TMultiAppManager: the listener ended: ") + e.what());
  }
  mReady.Reset();
  if (held) mutex.Unlock();
  mutex.Close();
}

void TMultiAppManager::Serve() {
  while (!Terminated()) {
    if (!mSend.Wait(0)) {
      mReady.Set();
      if (!WaitForSend()) break;
    }
    if (Terminated()) break;
    HWND window = nullptr;
    p::UINT message = 0;
    if (!WaitForWindow(window, message)) break;
    const auto* block = static_cast<const uint8_t*>(mBlock.Memory());
    const int32_t length = ReadChannelLength(block);
    if (length <= 0) continue;
    if (length > kMaxMessage) {
      LogWrite("TMultiAppManager: a message of " + std::to_string(length) + " bytes on " + mName + " is ignored");
      continue;
    }
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    std::memcpy(bytes.get(), block + 4, static_cast<size_t>(length));
    if (p::PostMessage(window, message, reinterpret_cast<p::WPARAM>(bytes.get()), length)) bytes.release();
  }
}

bool TMultiAppManager::WaitForSend() {
  while (!Terminated())
    if (mSend.Wait(kChannelStopSliceMs)) return true;
  return false;
}

bool TMultiAppManager::WaitForWindow(HWND& window, p::UINT& message) {
  std::unique_lock<std::mutex> lock(mLock);
  mChanged.wait(lock, [this] { return mStopSignalled || mWindow != nullptr; });
  if (mStopSignalled) return false;
  window = mWindow;
  message = mMessage;
  return true;
}

}  // namespace slm
