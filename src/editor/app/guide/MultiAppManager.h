// TMultiAppManager: lets processes of one program agree on one "server" instance through named
// objects built from a channel name N, and gives the server a one-way message channel from the
// other instances:
// - the server mutex N + "_server_mutex", held by the server's listener thread while it serves;
// - the send event N + "_send_event" and the server-ready event N + "_server_ready", both with
//   automatic reset and not signalled at first;
// - the message block N + "_mmap" of 1024 bytes: the message length L (signed 32-bit,
//   little-endian; L <= 0 is no message), then the L bytes of the message.
// N must be a name the shared objects accept (platform/ipc/SharedObjects.h) and leave room for the
// suffixes.
//
// The listener thread decides within 10 ms whether this instance is the server. One that is not
// keeps waiting and becomes the server when the server ends, also when the server was killed (its
// mutex is then abandoned): only IsServer tells. The server copies each message out of the block
// and posts it to the attached window (none at first) with the attached message number, wParam a
// block of L bytes made by new uint8_t[] that the window's handler owns (delete[]) and lParam L.
// A stored length above 1020 (more than the block holds) is no message either.
//
// A sender waits for the server-ready event, writes the block and signals the send event last;
// the server signals ready again when it waits for the next message.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/app/kxThreads2.h"
#include "platform/ipc/SharedObjects.h"
#include "platform/window/WindowLayer.h"

namespace slm {

class TMultiAppManager final : public TThread {
 public:
  static constexpr int32_t kBlockSize = 1024;
  static constexpr int32_t kMaxMessage = kBlockSize - 4;
  // How long the constructor waits for the listener's decision, and how long the listener tries
  // the server mutex before it reports that another instance serves.
  static constexpr int32_t kDecisionWaitMs = 1000;
  static constexpr int32_t kServerTryMs = 10;

  // Makes (or opens) the send event, the message block and the server-ready event (a failure is
  // an assertion naming this unit), starts the listener and waits up to 1000 ms for its decision;
  // IsServer then tells whether this instance is the server (false when no decision came).
  explicit TMultiAppManager(const std::string& channelName);
  // Stop, then up to TThread::kEndWaitMs for the listener; its named objects close once it has
  // ended. A listener that does not end is logged and left running with its objects.
  void Dispose() override;
  // Sets the stop flag and signals the listener, which then ends (a server lets its mutex go).
  void Stop();
  void Terminate() override;

  bool IsServer() const { return mServer.load(std::memory_order_acquire); }
  const std::string& ChannelName() const { return mName; }

  // The server posts messages to the window from now on; a null window makes it wait again.
  void AttachWindow(HWND window, platform::UINT message);
  // The sender's side: waits up to waitMs (below 0 without limit) for the server to be ready, then
  // writes the message and signals the send event. False for more than 1020 bytes and when no
  // server got ready in time.
  bool SendToServer(std::string_view message, int32_t waitMs);

 protected:
  ~TMultiAppManager() override = default;
  void Execute() override;

 private:
  // The serving loop of the listener, until the stop flag is set.
  void Serve();
  // The listener's waits: true for the awaited object, false once the stop flag is set.
  bool WaitForSend();
  bool WaitForWindow(HWND& window, platform::UINT& message);
  void Decide();
  void CloseObjects();

  const std::string mName;
  platform::TProcessEvent mSend;
  platform::TProcessEvent mReady;
  platform::TSharedMemory mBlock;
  std::atomic<bool> mServer{false};

  // The private events of the manager (stop, attach, decision) under one lock.
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mStopSignalled = false;
  bool mDecided = false;
  HWND mWindow = nullptr;
  platform::UINT mMessage = 0;
};

}  // namespace slm
