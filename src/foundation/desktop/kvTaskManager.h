// The background task queue: TTaskManager runs TTask objects one at a time, in the order added, on
// one worker (TExecuter), and announces each finished task on the main thread through its events
// before the next task starts. The worker exists only while tasks are queued or running.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/app/kvMonitors.h"

namespace slm {

class TAppPostBox;
class TAppPostman;
class TEventHandler;
class TEvents;
class TList;

class TTask : public TRefObject {
 public:
  TTask() = default;
  // The work; runs on the worker thread and must not touch main-thread objects.
  virtual void Execute() = 0;

  // The event the finished task is announced with (set when it is queued).
  int32_t EventId() const { return mEventId; }
  void SetEventId(int32_t eventId) { mEventId = eventId; }

 protected:
  ~TTask() override = default;

 private:
  int32_t mEventId = 0;
};

// The worker: takes the tasks from its queue, runs each and sends it to the main thread through
// the post box, waiting until it has been handled there.
class TExecuter : public TActiveMonitor {
 public:
  // Takes a reference to the post box and starts the worker.
  TExecuter(TAppPostBox* postBox, int32_t messageId);
  // Releases the tasks still queued, the queue and the post box.
  void Dispose() override;
  // Appends the task under the monitor; the caller's reference passes to the queue.
  void Enqueue(TTask* task);
  int32_t QueueCount();

 protected:
  ~TExecuter() override = default;

 private:
  void Run();
  // The next task under the monitor, waiting while the queue is empty; null once terminated.
  TTask* TakeTask();

  TAppPostBox* mPostBox;
  int32_t mMessageId;
  TList* mQueue;
};

class TTaskManager : public TRefObject {
 public:
  // Finished tasks reach the main thread through a box of the postman (the global one when none is
  // given).
  explicit TTaskManager(TAppPostman* postman = nullptr);
  // Releases the events, ends the worker and closes the post box.
  void Dispose() override;

  // 1, 2, ... (atomic).
  int32_t NewTaskId();
  // Queues the task under the event id, creating the worker when none runs; the caller's reference
  // passes to the queue. Main thread.
  void AddTask(int32_t eventId, TTask* task);
  // Subscribers receive HandleEvent(manager, event id, task) on the main thread; the task is released
  // there after the last of them.
  void AddHandler(int32_t eventId, TEventHandler* handler);
  TEvents* Events() const { return mEvents; }
  // A worker exists (tasks queued or running).
  bool Busy() const { return mExecuter != nullptr; }

 protected:
  ~TTaskManager() override = default;

 private:
  // Main thread: the finished task.
  void TaskDone(int32_t messageId, TObject*& object);

  TAppPostBox* mPostBox = nullptr;
  TExecuter* mExecuter = nullptr;
  TEvents* mEvents = nullptr;
  std::atomic<int32_t> mTaskIdCounter{0};
};

// The one task manager, created on first request.
TTaskManager* TaskManager();
// The unit's end: frees the task manager (a later request makes a new one).
void FinalizeTaskManager();

}  // namespace slm
