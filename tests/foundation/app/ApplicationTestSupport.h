// Helpers of the application tests: a fixture owning a TVCLApplication on the test's main
// thread, data objects that record their release, and handlers made of callables.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "foundation/app/kvEventList.h"
#include "foundation/app/vclApplication.h"

namespace slm::test {

// A data object that counts its disposal.
class TProbe : public TRefObject {
 public:
  explicit TProbe(std::atomic<int>* disposed = nullptr, int worker = 0, int seq = 0)
      : Worker(worker), Seq(seq), mDisposed(disposed) {}
  void Dispose() override {
    if (mDisposed) mDisposed->fetch_add(1);
    TRefObject::Dispose();
  }
  int Worker;
  int Seq;
  std::atomic<int> Value{0};

 private:
  std::atomic<int>* mDisposed;
};

// A plain object (not reference counted): released by delete.
class TPlainProbe : public TObject {
 public:
  explicit TPlainProbe(std::atomic<int>* deleted) : mDeleted(deleted) {}
  ~TPlainProbe() override { mDeleted->fetch_add(1); }

 private:
  std::atomic<int>* mDeleted;
};

// An event handler running a callable; Method() is its (code, object) pair.
struct TFnHandler {
  std::function<void(TObject* sender, int32_t id, void* param)> Fn;
  void On(TObject* sender, int32_t id, void* param) { Fn(sender, id, param); }
  TEventMethod Method() { return EventMethod<&TFnHandler::On>(this); }
};

// A thread-safe journal of strings.
class TJournal {
 public:
  void Add(std::string s) {
    std::lock_guard<std::mutex> l(mLock);
    mLines.push_back(std::move(s));
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(mLock);
    return mLines;
  }

 private:
  std::mutex mLock;
  std::vector<std::string> mLines;
};

// Handles messages of the calling thread until done() holds or timeoutMs passed.
template <class Pred>
bool PumpUntil(TVCLApplication* app, Pred done, int timeoutMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Waiting in real time: a test's fake clock may stand still, and a message wait measured by
    // it would never end when what the test waits for is no message (a file, another process).
    if (!platform::WaitMessage(0)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    app->ProcessMessages();
  }
  return true;
}

// Waits (without handling messages) until done() holds or timeoutMs passed.
template <class Pred>
bool WaitUntil(Pred done, int timeoutMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Removes quit messages of the calling thread that no loop took (Terminate without Run).
inline void DropQuitMessages() {
  platform::TMsg msg;
  while (platform::PeekMessage(msg, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE)) {
  }
}

// One application per test, created on the test's (main) thread.
class ApplicationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    ASSERT_TRUE(platform::IsMainThread());
    DropQuitMessages();
    app = CreateVCLApplication(true, true);
    app->SetTitle(u"Photavia");
  }
  void TearDown() override {
    if (!app->Finalised()) app->Shutdown();
    app->Free();
    DropQuitMessages();
    EXPECT_EQ(GetApplication(), nullptr);
  }
  // A new event identifier with the handler registered.
  int32_t Register(TFnHandler& handler) { return app->AddNewHandler(handler.Method()); }

  TVCLApplication* app = nullptr;
};

}  // namespace slm::test
