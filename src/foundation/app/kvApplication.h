// TApplication: the one application object of the process, an event registry whose events can be
// handed to the application's thread. The window-bound application (winApplication) fills it in.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "foundation/app/kvEventList.h"

namespace slm {

class TApplicationHold;

class TApplication : public TPostEventList {
 public:
  // 4096 handler buckets, identifiers from 2 on (0 is the end of the message loop). A second
  // application object is an assertion.
  TApplication();
  void Dispose() override;

  // Drains posted events while busy objects exist, then refuses further events.
  virtual void Shutdown() = 0;
  virtual bool Terminated() = 0;
  virtual std::u16string GetTitle() = 0;
  virtual void SetTitle(const std::u16string& title) = 0;
  virtual void Initialize() = 0;
  // The message loop; dispatches event 0 when it ends, then shuts down.
  virtual void Run() = 0;
  virtual void Terminate() = 0;
  // Objects registered here keep Shutdown draining; compared by identity.
  virtual void AddBusyObject(TObject* object) = 0;
  virtual void RemoveBusyObject(TObject* object) = 0;

  // An object whose lifetime ends with the application's (freed by Dispose); replacing it frees
  // the previous one.
  TObject* OwnedObject() const { return mOwnedObject; }
  void SetOwnedObject(TObject* object);

  // A number no other application object of the process has had: an application made again at
  // the same address is told apart by it.
  uint64_t Serial() const { return mSerial; }
  // True on the thread that made the application, the one its events are handled on.
  bool OnMainThread() const { return std::this_thread::get_id() == mMainThread; }

 protected:
  ~TApplication() override;
  // Stops handing the application out (GetApplication and HoldApplication give null from here
  // on), then waits until every hold has been let go. Descendants call it before they free what
  // Post and Send use, after releasing anything a hold may wait for (their event queue).
  void Withdraw();

 private:
  friend class TApplicationHold;
  friend TApplicationHold HoldApplication();

  TObject* mOwnedObject = nullptr;
  const uint64_t mSerial;
  const std::thread::id mMainThread = std::this_thread::get_id();
  int32_t mHolds = 0;  // under the unit's lock
};

// The process's application object, or null before it is created and after it is disposed.
// Safe to read from any thread; a thread other than the main thread that calls into it holds it
// (HoldApplication), so that it is not disposed meanwhile.
TApplication* GetApplication();

// Keeps the application from being disposed while it lives (Dispose waits for it): for calls
// from other threads (Post, Send). Empty when there is no application or it is going.
class TApplicationHold {
 public:
  TApplicationHold() = default;
  TApplicationHold(TApplicationHold&& other) noexcept : mApp(std::exchange(other.mApp, nullptr)) {}
  TApplicationHold& operator=(TApplicationHold&&) = delete;
  TApplicationHold(const TApplicationHold&) = delete;
  ~TApplicationHold();

  TApplication* Get() const { return mApp; }
  TApplication* operator->() const { return mApp; }
  explicit operator bool() const { return mApp != nullptr; }

 private:
  friend TApplicationHold HoldApplication();
  explicit TApplicationHold(TApplication* app) : mApp(app) {}
  TApplication* mApp = nullptr;
};

TApplicationHold HoldApplication();

}  // namespace slm
