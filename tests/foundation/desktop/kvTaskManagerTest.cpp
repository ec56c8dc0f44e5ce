/*
 * Checks TTaskManager, which executes queued tasks on a worker thread and announces them on the
 * main thread. A test adds a task under an event id; the worker runs it, and the handler for that
 * id then gets the finished task as param before it is disposed. Announcements are delivered while
 * the application pumps its messages, so a test has to call PumpUntil and cannot simply sleep. The
 * tasks count their disposals in a shared atomic, which lets the tests check that the expected
 * number was released.
 */
#include "foundation/desktop/kvTaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

using test::ApplicationFixture;
using test::PumpUntil;

// A task running a callable; counts its disposals.
class TFnTask : public TTask {
 public:
  // work may be empty; the task then just passes through the queue. disposed is kept as a pointer,
  // so the counter has to outlive the task.
  TFnTask(std::function<void()> work, std::atomic<int>* disposed) : mWork(std::move(work)), mDisposed(disposed) {}
  void Execute() override {
    // Recorded before the work runs, so the thread is known even when the work throws.
    Thread = std::this_thread::get_id();
    if (mWork) mWork();
  }
  void Dispose() override {
    // Counted before the base Dispose, after which the object's members may be gone.
    if (mDisposed) mDisposed->fetch_add(1);
    TTask::Dispose();
  }
  std::thread::id Thread;

 protected:
  // The protected destructor keeps tasks off the stack and away from a plain delete; they are made
  // with New and go through Dispose.
  ~TFnTask() override = default;

 private:
  std::function<void()> mWork;
  std::atomic<int>* mDisposed;
};

class TFnEventHandler : public TEventHandler {
 public:
  explicit TFnEventHandler(std::function<void(TObject*, int32_t, void*)> fn) : mFn(std::move(fn)) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override { mFn(sender, tag, param); }

 protected:
  ~TFnEventHandler() override = default;

 private:
  std::function<void(TObject*, int32_t, void*)> mFn;
};

class TaskManagerTest : public ApplicationFixture {
 protected:
  void SetUp() override {
    ApplicationFixture::SetUp();
    // A postman of its own: the global one remembers the first application it served.
    postman = New<TAppPostman>();
    manager = New<TTaskManager>(postman);
  }
  void TearDown() override {
    // Let a running worker hand its task over before the manager goes.
    if (manager) PumpUntil(app, [&] { return !manager->Busy(); }, 5000);
    // The manager was built on the postman and goes before it, and worker threads get up to five
    // seconds to end in between. The manager is already null when a test has disposed of it
    // itself, and the handler is null when nothing was subscribed.
    FreeAndNil(manager);
    FreeAndNil(handler);
    WaitForActiveMonitors(5000);
    FreeAndNil(postman);
    ApplicationFixture::TearDown();
  }
  // One handler object serves the whole test and forwards to dispatch. A second call would add its
  // event id but replace the callable for the ids subscribed earlier as well.
  void Subscribe(int32_t eventId, std::function<void(TObject*, int32_t, void*)> fn) {
    if (!handler) handler = New<TFnEventHandler>([this](TObject* s, int32_t t, void* p) { dispatch(s, t, p); });
    manager->AddHandler(eventId, handler);
    dispatch = std::move(fn);
  }

  TAppPostman* postman = nullptr;
  TTaskManager* manager = nullptr;
  TFnEventHandler* handler = nullptr;
  std::function<void(TObject*, int32_t, void*)> dispatch;
  std::atomic<int> disposed{0};
};

TEST_F(TaskManagerTest, TasksRunInOrderOnAWorkerEachAnnouncedOnTheMainThreadBeforeTheNext) {
  test::TJournal journal;
  std::atomic<bool> firstAnnounced{false};
  std::atomic<bool> secondStartedEarly{false};
  const int32_t id = manager->NewTaskId();
  int announced = 0;
  std::thread::id announcedOn;
  Subscribe(id, [&](TObject* sender, int32_t tag, void* param) {
    EXPECT_EQ(sender, manager);
    EXPECT_EQ(tag, id);
    // The pointer became a void* as a TObject, so it has to go back to TObject first and from
    // there down to the task type. A direct cast would be wrong if the base part sat at another
    // offset.
    auto* task = static_cast<TFnTask*>(static_cast<TObject*>(param));
    EXPECT_NE(task->Thread, std::this_thread::get_id()) << "executed on the worker";
    announcedOn = std::this_thread::get_id();
    journal.Add("announced " + std::to_string(++announced));
    // The worker waits for this handler: the second task cannot have started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Set after the sleep, so a worker that did not wait for the handler would find it still false
    // and raise secondStartedEarly.
    firstAnnounced = true;
  });
  manager->AddTask(id, New<TFnTask>([&] { journal.Add("run 1"); }, &disposed));
  manager->AddTask(id, New<TFnTask>(
                           [&] {
                             if (!firstAnnounced) secondStartedEarly = true;
                             journal.Add("run 2");
                           },
                           &disposed));
  // No race here: a task has to be announced on this thread before the queue moves on, and this
  // thread has not pumped yet.
  EXPECT_TRUE(manager->Busy());
  ASSERT_TRUE(PumpUntil(app, [&] { return announced == 2; }));
  EXPECT_FALSE(secondStartedEarly);
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"run 1", "announced 1", "run 2", "announced 2"}));
  EXPECT_EQ(announcedOn, std::this_thread::get_id());
  EXPECT_EQ(disposed.load(), 2) << "each task is released after its announcement";
  EXPECT_FALSE(manager->Busy()) << "the worker ends with the queue";
}

TEST_F(TaskManagerTest, AWorkerIsMadeAgainForTasksAddedLaterAndFromHandlers) {
  const int32_t id = manager->NewTaskId();
  int announced = 0;
  Subscribe(id, [&](TObject*, int32_t, void*) {
    // The first announcement queues a follow-up: the worker must not end under it.
    if (++announced == 1) manager->AddTask(id, New<TFnTask>(nullptr, &disposed));
  });
  manager->AddTask(id, New<TFnTask>(nullptr, &disposed));
  // Waiting for Busy to turn false as well ensures that the worker has ended, so the task added
  // next really needs a new one.
  ASSERT_TRUE(PumpUntil(app, [&] { return announced == 2 && !manager->Busy(); }));
  manager->AddTask(id, New<TFnTask>(nullptr, &disposed));
  EXPECT_TRUE(manager->Busy());
  ASSERT_TRUE(PumpUntil(app, [&] { return announced == 3 && !manager->Busy(); }));
  EXPECT_EQ(disposed.load(), 3);
}

TEST_F(TaskManagerTest, AFailingTaskIsStillAnnouncedAndTheQueueGoesOn) {
  test::CaptureReports reports;
  const int32_t id = manager->NewTaskId();
  int announced = 0;
  Subscribe(id, [&](TObject*, int32_t, void*) { ++announced; });
  manager->AddTask(id, New<TFnTask>([] { SLM_FAIL("task failed"); }, &disposed));
  std::atomic<bool> secondRan{false};
  manager->AddTask(id, New<TFnTask>([&] { secondRan = true; }, &disposed));
  ASSERT_TRUE(PumpUntil(app, [&] { return announced == 2; }));
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(disposed.load(), 2);
}

TEST_F(TaskManagerTest, TaskIdsCountFromOneAndTasksCarryTheirEvent) {
  EXPECT_EQ(manager->NewTaskId(), 1);
  EXPECT_EQ(manager->NewTaskId(), 2);
  const int32_t other = manager->NewTaskId();
  int announcedOther = 0;
  Subscribe(other, [&](TObject*, int32_t tag, void* param) {
    EXPECT_EQ(static_cast<TTask*>(static_cast<TObject*>(param))->EventId(), other);
    EXPECT_EQ(tag, other);
    ++announcedOther;
  });
  manager->AddTask(1, New<TFnTask>(nullptr, &disposed));  // nobody listens to 1
  manager->AddTask(other, New<TFnTask>(nullptr, &disposed));
  // Waits for disposals and not for announcements, since no handler could count the task under id
  // 1. It is released all the same.
  ASSERT_TRUE(PumpUntil(app, [&] { return disposed == 2; }));
  EXPECT_EQ(announcedOther, 1);
}

TEST_F(TaskManagerTest, DisposingReleasesTasksThatNeverRan) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  const int32_t id = manager->NewTaskId();
  manager->AddTask(id, New<TFnTask>(
                           [&] {
                             started = true;
                             while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           },
                           &disposed));
  // With the blocked task these three make the 4 disposals awaited at the end. Running one of them
  // fails the test.
  for (int i = 0; i < 3; ++i) manager->AddTask(id, New<TFnTask>([] { ADD_FAILURE() << "ran after disposal"; }, &disposed));
  // The worker must be inside the blocking task before the manager goes; otherwise that task too
  // might count as one that never ran.
  ASSERT_TRUE(test::WaitUntil([&] { return started.load(); }));
  // Disposing must not wait for the running task: release is set on the next line, so a waiting
  // call would hang here.
  FreeAndNil(manager);
  release = true;
  // The running task still reaches the main thread, where the closed box drops it.
  ASSERT_TRUE(PumpUntil(app, [&] { return disposed == 4; }));
  EXPECT_EQ(WaitForActiveMonitors(5000), 0);
}

TEST(TaskManagerInstance, OneSharedInstanceUntilFinalized) {
  TTaskManager* a = TaskManager();
  EXPECT_EQ(TaskManager(), a);
  FinalizeTaskManager();
  TTaskManager* b = TaskManager();
  // The new pointer is not compared with a, because the second object may be given the same memory
  // as the first.
  EXPECT_NE(b, nullptr);
  FinalizeTaskManager();
}

}  // namespace
}  // namespace slm
