#include "foundation/desktop/kvTaskManager.h"

#include <mutex>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
std::mutex gTaskManagerLock;
TTaskManager* gTaskManager = nullptr;
}  // namespace

// --- TExecuter ---------------------------------------------------------------------------------

TExecuter::TExecuter(TAppPostBox* postBox, int32_t messageId)
    : mPostBox(postBox), mMessageId(messageId), mQueue(New<TList>()) {
  mPostBox->AddRef();
  Start(false, [this] { Run(); });
}

void TExecuter::Dispose() {
  if (mQueue) {
    ReleaseListItemsDetached(mQueue);
    FreeAndNil(mQueue);
  }
  FreeAndNil(mPostBox);
  TActiveMonitor::Dispose();
}

void TExecuter::Enqueue(TTask* task) {
  Enter();
  mQueue->Add(task);
  Leave();
}

int32_t TExecuter::QueueCount() {
  Enter();
  int32_t n = mQueue->Count();
  Leave();
  return n;
}

TTask* TExecuter::TakeTask() {
  Enter();
  TTask* task = nullptr;
  try {
    while (mQueue->Count() == 0 && !Terminated()) Wait();
    if (!Terminated()) task = static_cast<TTask*>(mQueue->Extract(0));
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  return task;
}

void TExecuter::Run() {
  for (;;) {
    TTask* task = TakeTask();
    if (!task) return;
    try {
      task->Execute();
    } catch (const std::exception& e) {
      // Assertions have reported themselves; anything else is reported here. The task is still
      // announced so that the queue goes on.
      ShowException(&e, nullptr);
    } catch (...) {
    }
    // Waits until the main thread has handled it; the task's reference goes with it.
    mPostBox->Send(mMessageId, task);
  }
}

// --- TTaskManager ------------------------------------------------------------------------------

TTaskManager::TTaskManager(TAppPostman* postman) : mEvents(New<TEvents>(this, 16)) {
  if (!postman) postman = AppPostman();
  SLM_ASSERT(postman != nullptr, "Assertion failure");
  mPostBox = postman->CreatePostBox([this](int32_t id, TObject*& object) { TaskDone(id, object); });
}

void TTaskManager::Dispose() {
  FreeAndNil(mEvents);
  if (mExecuter) {
    mExecuter->Terminate();
    FreeAndNil(mExecuter);
  }
  if (mPostBox) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  TRefObject::Dispose();
}

int32_t TTaskManager::NewTaskId() { return mTaskIdCounter.fetch_add(1, std::memory_order_acq_rel) + 1; }

void TTaskManager::AddTask(int32_t eventId, TTask* task) {
  SLM_ASSERT(task != nullptr, "Assertion failure");
  if (!mExecuter) mExecuter = New<TExecuter>(mPostBox, 0);
  task->SetEventId(eventId);
  mExecuter->Enqueue(task);
}

void TTaskManager::AddHandler(int32_t eventId, TEventHandler* handler) {
  if (mEvents) mEvents->AddHandler(eventId, handler);
}

void TTaskManager::TaskDone(int32_t, TObject*& object) {
  // Taken from the message, so that the task is released here on the main thread, where its
  // subscribers may have left it holding main-thread objects.
  TRef<TTask> held;
  auto* task = dynamic_cast<TTask*>(object);
  if (task) {
    held = TRef<TTask>::Adopt(task);
    object = nullptr;
  }
  if (task && mEvents) mEvents->Fire(task->EventId(), task);
  // Subscribers may have queued more work; otherwise the worker ends until the next task.
  if (mExecuter) {
    mExecuter->Enter();
    bool idle = mExecuter->QueueCount() == 0;
    if (idle) mExecuter->Terminate();
    mExecuter->Leave();
    if (idle) FreeAndNil(mExecuter);
  }
}

// --- the instance ------------------------------------------------------------------------------

TTaskManager* TaskManager() {
  std::lock_guard<std::mutex> lock(gTaskManagerLock);
  if (!gTaskManager) gTaskManager = New<TTaskManager>();
  return gTaskManager;
}

void FinalizeTaskManager() {
  TTaskManager* manager;
  {
    std::lock_guard<std::mutex> lock(gTaskManagerLock);
    manager = gTaskManager;
    gTaskManager = nullptr;
  }
  Free(manager);
}

}  // namespace slm
