/*
 * Exercises the application object from event delivery to its end: posting and sending across
 * threads, the drain in Shutdown, the busy objects that hold Shutdown open, and the rules for
 * creating and destroying the single application. Handlers record what they see on the main thread
 * while workers produce events, and the checks follow once the workers are joined. Posted data is
 * freed after its handler has run, whereas sent data is returned untouched to a caller that was
 * blocked meanwhile. Shutdown has to precede Free, and the last test lets it run into its time
 * limit in a child process.
 */
#include "foundation/app/winApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/TestSupport.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winAppEventList.h"
#include "foundation/app/winWndAPI.h"

namespace slm {
namespace {

using test::ApplicationFixture;
using test::PumpUntil;
using test::TFnHandler;
using test::TJournal;
using test::TPlainProbe;
using test::TProbe;
using test::WaitUntil;

using ApplicationPostSend = ApplicationFixture;

// Counts the queue messages that were sent on their way.
class TNotifyCountingWndAPI : public TWndAPI {
 public:
  std::atomic<int> Notified{0};
  bool SendNotifyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override {
    bool ok = TWndAPI::SendNotifyMessage(window, msg, wParam, lParam);
    // Counting comes after the base call, so a test that reads 1 knows the message has already
    // been passed on, not merely that the sender is about to do it.
    Notified.fetch_add(1);
    return ok;
  }

 protected:
  ~TNotifyCountingWndAPI() override = default;
};
using ApplicationShutdown = ApplicationFixture;
using ApplicationBusy = ApplicationFixture;

TEST_F(ApplicationPostSend, WorkersPostInOrderHandledOnceOnTheMainThreadDataFreedAfter) {
  constexpr int kWorkers = 4;
  constexpr int kEach = 250;
  std::atomic<int> disposed{0};
  int handled = 0;
  int lastSeq[kWorkers];
  // With -1 as the start, the first event of each worker, Seq 0, satisfies the order check.
  for (int& s : lastSeq) s = -1;
  bool orderKept = true, dataFreedInTime = true, onMainThread = true;
  TFnHandler handler;
  handler.Fn = [&](TObject* sender, int32_t, void* param) {
    auto* probe = static_cast<TProbe*>(static_cast<TObject*>(param));
    onMainThread = onMainThread && platform::IsMainThread() && sender == app->Queue();
    // The data of every earlier event is gone before the next handler runs.
    dataFreedInTime = dataFreedInTime && disposed.load() == handled;
    // Order is promised per worker only. Events of different workers may interleave, so each
    // worker has its own last number.
    orderKept = orderKept && probe->Seq == lastSeq[probe->Worker] + 1;
    lastSeq[probe->Worker] = probe->Seq;
    // The last of the 1000 events ends the loop. If one were lost, Run would not return and the
    // test would hang instead of failing.
    if (++handled == kWorkers * kEach) app->Terminate();
  };
  int32_t id = Register(handler);
  int endEvents = 0;
  TFnHandler end;
  end.Fn = [&](TObject* sender, int32_t, void* param) {
    EXPECT_EQ(sender, app);
    EXPECT_EQ(param, nullptr);
    EXPECT_FALSE(app->Finalised());  // before Shutdown
    ++endEvents;
  };
  // Id 0 carries the application's own end event, which arrives with the application as sender and
  // no data. It must fire once, while handlers can still use an application that is not finalised.
  app->AddHandler(0, end.Method());

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) app->Post(id, New<TProbe>(&disposed, w, i));
    });
  // Run includes the shutdown: the application is finalised when it returns, without a separate
  // call in this test.
  app->Run();
  for (auto& t : workers) t.join();

  EXPECT_EQ(handled, kWorkers * kEach);
  EXPECT_TRUE(orderKept);
  EXPECT_TRUE(dataFreedInTime);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(disposed.load(), kWorkers * kEach);
  EXPECT_EQ(endEvents, 1);
  EXPECT_TRUE(app->Terminated());
  EXPECT_TRUE(app->Finalised());
}

TEST_F(ApplicationPostSend, PlainDataObjectsAreDeleted) {
  std::atomic<int> deleted{0};
  int seen = 0;
  TFnHandler handler;
  // The handler adds 1 only if the object is still alive during the call, so a seen count of 1
  // proves that deletion came afterwards.
  handler.Fn = [&](TObject*, int32_t, void*) { seen += deleted.load() == 0; };
  int32_t id = Register(handler);
  // This object is created with plain new rather than New, so the queue has to dispose of it by
  // deleting it and not by releasing a reference.
  app->Post(id, new TPlainProbe(&deleted));
  ASSERT_TRUE(PumpUntil(app, [&] { return deleted.load() == 1; }));
  EXPECT_EQ(seen, 1);
  app->Post(id, nullptr);  // no data at all is fine too
  ASSERT_TRUE(PumpUntil(app, [&] { return app->Queue()->Count() == 0; }));
}

TEST_F(ApplicationPostSend, SendOnTheMainThreadDispatchesBeforeReturningAndKeepsTheData) {
  std::atomic<int> disposed{0};
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void* param) { static_cast<TProbe*>(static_cast<TObject*>(param))->Value = 42; };
  int32_t id = Register(handler);
  TProbe* probe = New<TProbe>(&disposed);
  app->Send(id, probe);
  // Nothing pumps messages between Send and this check, so the value can only come from a direct
  // dispatch inside Send. A sender on the main thread could not wait for itself.
  EXPECT_EQ(probe->Value.load(), 42);
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_EQ(disposed.load(), 0);
  EXPECT_EQ(app->Queue()->Count(), 0);
  probe->Free();
}

TEST_F(ApplicationPostSend, SendFromWorkersWaitsForTheMainThread) {
  constexpr int kWorkers = 3;
  constexpr int kEach = 100;
  std::atomic<int> disposed{0};
  std::atomic<int> handled{0};
  std::atomic<bool> wrongThread{false};
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void* param) {
    if (!platform::IsMainThread()) wrongThread = true;
    auto* probe = static_cast<TProbe*>(static_cast<TObject*>(param));
    // The answer depends on the event: probe 5 must come back with 1005. A Send that returned on
    // the strength of another event's completion would be noticed.
    probe->Value = probe->Seq + 1000;
    handled.fetch_add(1);
  };
  int32_t id = Register(handler);
  std::atomic<int> returnedHandled{0}, dataKept{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        TProbe* probe = New<TProbe>(&disposed, w, i);
        app->Send(id, probe);
        // Handled before Send came back, and the data is still ours.
        if (probe->Value.load() == i + 1000) returnedHandled.fetch_add(1);
        if (probe->RefCount() == 1) dataKept.fetch_add(1);
        probe->Free();
      }
    });
  // The workers are blocked in Send until the main thread handles their events, so it must pump
  // before joining them.
  ASSERT_TRUE(PumpUntil(app, [&] { return handled.load() == kWorkers * kEach; }));
  // When the last event has been handled, its worker may still be on the way out of Send. The
  // worker counters are final only after the joins.
  for (auto& t : workers) t.join();
  EXPECT_FALSE(wrongThread.load());
  EXPECT_EQ(returnedHandled.load(), kWorkers * kEach);
  EXPECT_EQ(dataKept.load(), kWorkers * kEach);
  EXPECT_EQ(disposed.load(), kWorkers * kEach);
}

TEST_F(ApplicationPostSend, SentEventsGoAheadOfPostedOnes) {
  TJournal journal;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void* param) {
    // The posted events carry no data and the sent one does, which is how the journal tells them
    // apart.
    journal.Add(param ? "S" : "P");
  };
  int32_t id = Register(handler);
  app->Post(id, nullptr);
  app->Post(id, nullptr);
  std::atomic<int> disposed{0};
  TProbe* probe = New<TProbe>(&disposed);
  TNotifyCountingWndAPI* api = New<TNotifyCountingWndAPI>();
  // The counting API goes in after the two posts, so the count of 1 awaited below can stem only
  // from the send.
  TWndAPI* previous = SetWndAPI(api);
  std::thread sender([&] { app->Send(id, probe); });
  // Nothing is handled until the sent message is on its way too.
  ASSERT_TRUE(WaitUntil([&] { return api->Notified.load() == 1; }));
  ASSERT_TRUE(PumpUntil(app, [&] { return journal.Lines().size() == 3; }));
  sender.join();
  // The swap back waits for the join because the sender may still be executing inside the counting
  // API, which is freed here.
  SetWndAPI(previous)->Free();
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"S", "P", "P"}));
  probe->Free();
}

TEST_F(ApplicationShutdown, WithoutBusyObjectsDrainsOnceAndRefusesLaterEvents) {
  std::atomic<int> disposed{0};
  int handled = 0;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  int32_t id = Register(handler);
  // Posted events nobody pumped are still handled by the shutdown drain.
  for (int i = 0; i < 3; ++i) app->Post(id, New<TProbe>(&disposed));
  app->Shutdown();
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(disposed.load(), 3);
  EXPECT_TRUE(app->Finalised());
  EXPECT_TRUE(app->Queue()->Closed());

  // Afterwards: posted data is freed at once, Send returns without dispatch, data untouched.
  app->Post(id, New<TProbe>(&disposed));
  // The count rises from 3 to 4 without any pumping, so a closed queue disposes of posted data
  // within Post itself.
  EXPECT_EQ(disposed.load(), 4);
  TProbe* kept = New<TProbe>(&disposed);
  app->Send(id, kept);
  EXPECT_EQ(kept->RefCount(), 1);
  kept->Free();
  app->ProcessMessages();
  EXPECT_EQ(handled, 3);
}

TEST_F(ApplicationShutdown, BusyObjectKeepsDrainingUntilRemoved) {
  std::atomic<int> handled{0};
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { handled.fetch_add(1); };
  int32_t id = Register(handler);
  TObject busy;
  // The busy object must outlive its registration. It is a local here, which works because the
  // worker removes it and is joined before the test ends.
  app->AddBusyObject(&busy);
  EXPECT_EQ(app->BusyCount(), 1);
  std::atomic<bool> removed{false};
  std::chrono::steady_clock::time_point removedAt;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      app->Post(id, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Let the drain catch up with the posts, then go idle before the object leaves.
    WaitUntil([&] { return handled.load() == 20; });
    // The pause is longer than one 100 ms wait, so Shutdown has to go through at least one idle
    // round without giving up while the object is registered.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The time is taken before the removal and read by the main thread only after the join, so
    // this plain variable needs no lock.
    removedAt = std::chrono::steady_clock::now();
    removed = true;
    app->RemoveBusyObject(&busy);
  });
  app->Shutdown();
  // Taken before the join, so the measured span ends with Shutdown and does not include waiting
  // for the worker to finish.
  auto returnedAt = std::chrono::steady_clock::now();
  worker.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(handled.load(), 20);
  EXPECT_EQ(app->BusyCount(), 0);
  // One wait of 100 ms at most after the removal, nowhere near the 30 s limit.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - removedAt).count(), 5000);
}

TEST_F(ApplicationShutdown, SendFromAWorkerDuringShutdownIsDispatchedByTheDrain) {
  std::atomic<int> disposed{0};
  std::atomic<bool> onMain{false};
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void* param) {
    onMain = platform::IsMainThread();
    static_cast<TProbe*>(static_cast<TObject*>(param))->Value = 7;
  };
  int32_t id = Register(handler);
  TObject busy;
  // Registering before the worker starts keeps Shutdown open through the worker's 50 ms delay.
  // Without it the queue could already be closed, and Send would return with no dispatch.
  app->AddBusyObject(&busy);
  TProbe* probe = New<TProbe>(&disposed);
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app->Send(id, probe);  // the main thread is in Shutdown by now and pumps no messages
    // The removal must follow the Send. The other way round, Shutdown could finish first and the
    // value would not be set.
    app->RemoveBusyObject(&busy);
  });
  app->Shutdown();
  worker.join();
  EXPECT_TRUE(onMain.load());
  EXPECT_EQ(probe->Value.load(), 7);
  EXPECT_EQ(disposed.load(), 0);
  probe->Free();
}

TEST_F(ApplicationShutdown, SendFromAHandlerDuringTheDrainDoesNotWaitForItself) {
  int inner = 0;
  TFnHandler innerHandler;
  innerHandler.Fn = [&](TObject*, int32_t, void*) { ++inner; };
  int32_t innerId = Register(innerHandler);
  TFnHandler outer;
  // This runs on the main thread in the middle of the drain. Queueing the event and waiting would
  // block the very thread that has to handle it.
  outer.Fn = [&](TObject*, int32_t, void*) { app->Send(innerId, nullptr); };
  int32_t outerId = Register(outer);
  app->Post(outerId, nullptr);
  // The application-window hook is gone during the drain: the send is dispatched directly.
  app->Shutdown();
  EXPECT_EQ(inner, 1);
}

TEST_F(ApplicationShutdown, HandlerExceptionsDuringTheDrainAreReportedAndTheRestRuns) {
  int after = 0;
  TFnHandler failing;
  failing.Fn = [&](TObject*, int32_t, void*) { throw Exception("Drain broke"); };
  TFnHandler counting;
  counting.Fn = [&](TObject*, int32_t, void*) { ++after; };
  int32_t bad = Register(failing);
  int32_t good = Register(counting);
  std::atomic<int> disposed{0};
  // The failing event is queued ahead of the good one, so the good one runs only if the drain
  // carries on after the exception.
  app->Post(bad, New<TProbe>(&disposed));
  app->Post(good, nullptr);
  test::CaptureReports reports;
  app->Shutdown();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(disposed.load(), 1);  // the failed event's data is freed all the same
  EXPECT_TRUE(app->Finalised());
  // The report holds the exception's text with a full stop added, and there is exactly one box:
  // the failure does not spoil the event after it.
  EXPECT_EQ(reports.Boxes(), (std::vector<std::string>{"Photavia|Drain broke."}));
}

TEST_F(ApplicationBusy, RemovingWhatIsNotRegisteredIsAnAssertion) {
  TObject a, b;
  test::CaptureReports reports;
  EXPECT_THROW(app->RemoveBusyObject(&a), EAbort);  // no list at all
  app->AddBusyObject(&a);
  EXPECT_THROW(app->RemoveBusyObject(&b), EAbort);  // not in the list
  app->AddBusyObject(&a);  // identity: registered twice, removed twice
  app->RemoveBusyObject(&a);
  // Two registrations of the same object count as 2, so one removal leaves 1 and the object still
  // holds Shutdown open.
  EXPECT_EQ(app->BusyCount(), 1);
  app->RemoveBusyObject(&a);
  EXPECT_EQ(app->BusyCount(), 0);
  // Only the two refused removals report. The valid ones that follow add no box, which also shows
  // that a refused removal leaves the list usable.
  ASSERT_EQ(reports.Boxes().size(), 2u);
  for (const auto& box : reports.Boxes()) {
    EXPECT_NE(box.find("'Assertion failure'"), std::string::npos) << box;
    EXPECT_NE(box.find("winApplication.cpp"), std::string::npos) << box;
  }
}

TEST(ApplicationLifetime, DisposingWithoutShutdownIsReported) {
  auto* app = CreateVCLApplication(false, true);
  EXPECT_EQ(GetWinApplication(), app);
  {
    test::CaptureReports reports;
    // Freeing without Shutdown reports the omission but does not throw. The object still goes
    // away, and the three global getters must all return null afterwards.
    app->Free();
    ASSERT_EQ(reports.Boxes().size(), 1u);
    EXPECT_NE(reports.Boxes()[0].find("'Application MUST be finalesed before destroy!'"), std::string::npos);
  }
  EXPECT_EQ(GetApplication(), nullptr);
  EXPECT_EQ(GetWinApplication(), nullptr);
  EXPECT_EQ(GetVCLApplication(), nullptr);
}

TEST(ApplicationLifetime, SecondApplicationIsRefusedAndLeavesTheFirstWorking) {
  auto* app = CreateVCLApplication(false, true);
  {
    test::CaptureReports reports;
    // The second construction has to fail before it replaces the global application, since the
    // getter must go on returning the first one.
    EXPECT_THROW(New<TVCLApplication>(), EAbort);
  }
  EXPECT_EQ(GetVCLApplication(), app);
  int handled = 0;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  // Handling a fresh event shows that the refused construction left the first application's queue
  // and window messages in working order.
  app->Post(app->AddNewHandler(handler.Method()), nullptr);
  ASSERT_TRUE(PumpUntil(app, [&] { return handled == 1; }));
  app->Shutdown();
  app->Free();
}

// The shutdown clock runs 10 s per reading, so the 30 s limit passes after three waits.
uint32_t FastClock() {
  static std::atomic<uint32_t> now{0};
  // The fetch_add returns the old value, so adding 10000 again makes the readings 10000, 20000,
  // 30000 and so on.
  return now.fetch_add(10000) + 10000;
}

TEST(ApplicationShutdownDeathTest, BusyObjectNeverRemovedEndsTheProcessWithTheExitCode) {
  // The threadsafe style runs the test binary anew for the child, so the child does not inherit a
  // copy of a process that may already have had other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, so the replaced clock and the application created there do not
  // affect the parent. The process must end inside Shutdown with the exit code set before it, 7,
  // and stderr must match the pattern. Coming back from Shutdown fails the test.
  EXPECT_EXIT(
      {
        SetShutdownClock(&FastClock);
        auto* app = CreateVCLApplication(true, true);
        TObject busy;
        app->AddBusyObject(&busy);
        SetExitCode(7);
        app->Shutdown();
        std::fprintf(stderr, "Shutdown returned\n");
      },
      ::testing::ExitedWithCode(7), "Asseertion with message: 'Assertion failure' \\(winApplication.cpp");
}

}  // namespace
}  // namespace slm
