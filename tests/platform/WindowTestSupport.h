// Helpers of the window-layer tests: a fake clock, a window class that records its messages, waiting
// with a limit and the message pump of the X11 tests.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowLayer.h"

namespace slm::test {

// Replaces the platform clock while alive; starts at the real clock's value and moves only when
// told to.
class FakeClock {
 public:
  FakeClock() {
    Now().store(platform::MonotonicMs());
    mPrevious = platform::SetMonotonicClockHook(&Read);
  }
  ~FakeClock() { platform::SetMonotonicClockHook(mPrevious); }
  void Advance(uint64_t ms) { Now() += ms; }
  uint64_t Value() const { return Now().load(); }

 private:
  static std::atomic<uint64_t>& Now() {
    static std::atomic<uint64_t> now{0};
    return now;
  }
  static uint64_t Read() { return Now().load(); }
  platform::MonotonicClockHook mPrevious = nullptr;
};

struct RecordedMessage {
  HWND Window;
  platform::UINT Message;
  platform::WPARAM WParam;
  platform::LPARAM LParam;
  uint32_t Thread;
};

// A window class whose procedure records every message (thread-safe) and can run a reaction.
class MessageRecorder {
 public:
  using Reaction = std::function<bool(HWND, platform::UINT, platform::WPARAM, platform::LPARAM, platform::LRESULT&)>;

  explicit MessageRecorder(std::u16string className, uint32_t classStyle = 0) : mClass(std::move(className)) {
    platform::WNDCLASS wc;
    wc.ClassName = mClass;
    wc.Style = classStyle;
    wc.WndProc = platform::MakeWndProc([this](HWND h, platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
      Reaction r;
      {
        std::lock_guard lock(mLock);
        mMessages.push_back({h, m, w, l, platform::GetCurrentThreadId()});
        r = mReaction;
      }
      platform::LRESULT result = 0;
      if (r && r(h, m, w, l, result)) return result;
      return platform::DefWindowProc(h, m, w, l);
    });
    mAtom = platform::RegisterClass(wc);
  }

  const std::u16string& ClassName() const { return mClass; }
  platform::ATOM Atom() const { return mAtom; }
  void SetReaction(Reaction r) {
    std::lock_guard lock(mLock);
    mReaction = std::move(r);
  }
  HWND Create(HWND parent = platform::HWND_MESSAGE, uint32_t style = 0, const std::u16string& name = u"") {
    return platform::CreateWindowEx(0, mClass, name, style, 0, 0, 100, 50, parent, 0, nullptr);
  }
  std::vector<RecordedMessage> Messages() {
    std::lock_guard lock(mLock);
    return mMessages;
  }
  // Messages of one number, in order.
  std::vector<RecordedMessage> Of(platform::UINT message) {
    std::vector<RecordedMessage> out;
    for (auto& m : Messages())
      if (m.Message == message) out.push_back(m);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mLock);
    mMessages.clear();
  }

 private:
  std::u16string mClass;
  platform::ATOM mAtom = 0;
  std::mutex mLock;
  std::vector<RecordedMessage> mMessages;
  Reaction mReaction;
};

// Polls the condition until it holds or the limit passes.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The message loop the X session helpers pump: every queued message translated and dispatched.
struct TMessagePump {
  void ProcessMessages() {
    using namespace slm::platform;
    TMsg msg;
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(msg);
      DispatchMessage(msg);
    }
  }
};

}  // namespace slm::test
