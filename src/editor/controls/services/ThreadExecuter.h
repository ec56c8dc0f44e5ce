// Background tasks of the editor's objects: a TThreadExecuter runs one task at a time on a worker
// thread of its own and hands each finished task back to the main thread, where its OnComplete may
// queue the next task for the same thread. Finished threads are reaped without blocking the main
// thread.
//
// The worker reaches the main thread through the application window (messages 2258 task done,
// sent and answered; 2259 detach; 2260 reap, posted). There is no COM here: workers initialise
// nothing.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"

namespace slm {

class TThreadExecuter;
class TThreadParams;

constexpr uint32_t kThreadTaskDoneMessage = 2258;
constexpr uint32_t kThreadDetachMessage = 2259;
constexpr uint32_t kThreadReapMessage = 2260;

// A task: runs on the worker with the task object.
using TThreadTask = std::function<void(TObject* taskObject)>;
// Runs on the main thread when a task has finished; the task object is freed after it returns.
using TThreadCompleteEvent = std::function<void(TThreadExecuter* sender, TObject* taskObject)>;

// Owned by the object it works for. Main thread only.
class TThreadExecuter {
 public:
  TThreadExecuter() = default;
  // A task still running completes on its thread; its object is freed, OnComplete is not called.
  ~TThreadExecuter();
  TThreadExecuter(const TThreadExecuter&) = delete;
  TThreadExecuter& operator=(const TThreadExecuter&) = delete;

  void SetOnComplete(TThreadCompleteEvent onComplete) { mOnComplete = std::move(onComplete); }
  // Runs the task with the object (which passes to the executer: a TRefObject loses one
  // reference once done, another object is deleted). Inside OnComplete the task follows on the
  // same thread; otherwise a new thread starts. While a task runs this is the assertion "Error :
  // TThreadExecuter.Perform: Try to add the secondary task to thread." and the object stays the
  // caller's.
  void Perform(TObject* taskObject, TThreadTask task);
  // A task is running (or queued inside OnComplete).
  bool IsBusy() const;
  // A priority of the system's scale (THREAD_PRIORITY_NORMAL at first): applied to a running
  // thread at once, else to the next thread.
  void SetPriority(int32_t priority);
  int32_t Priority() const { return mPriority; }

 private:
  friend class TThreadParams;
  TThreadParams* mParams = nullptr;
  TThreadCompleteEvent mOnComplete;
  int32_t mPriority = 0;
};

// Parameter blocks alive: threads working, completing or finishing, not yet handed to the reaper.
// The main window waits while it is above 0 before it closes.
int32_t ThreadExecuterCount();
// Blocks handed to the reaper whose threads had not ended yet.
int32_t ThreadsAwaitingReap();
// Workers left running by FinalizeThreadExecuter that have not ended yet.
int32_t DetachedThreadExecuterCount();

// The unit's start, on the main thread: the thread destroyer, made now for the application's
// window (false without one: then the first task makes it).
bool StartThreadExecuter();
// The destroyer exists.
bool ThreadDestroyerMade();

// The unit's end, on the main thread: stops the reaper and frees what it held; then every worker
// still alive is signalled (it ends after its current task, without reporting it), and all are
// waited for together up to limitMs, handling messages sent to the main thread meanwhile. A worker
// still running then is logged and left to end on its own (never killed); it frees its block
// when it ends. Returns the number left running.
uint32_t FinalizeThreadExecuter(uint32_t limitMs = 5000);

}  // namespace slm
