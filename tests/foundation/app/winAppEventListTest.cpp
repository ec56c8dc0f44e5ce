/*
 * Tests the application's event queue where normal delivery breaks down: window messages that fail
 * to go out, a close while a sender still waits, a drain that runs ahead of its window messages,
 * and post boxes fed by several threads. The fixture tests register a handler, queue events from
 * the test thread or from workers, and let the main thread run them by pumping, draining or
 * shutting down. Disposal counters and reference counts show ownership: posted data belongs to the
 * queue, while data given to the application's Send stays with the caller.
 */
#include "foundation/app/winAppEventList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/TestSupport.h"
#include "platform/window/WindowLayer.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winHooks.h"
#include "foundation/app/winWndAPI.h"

namespace slm {
namespace {

namespace p = platform;
using test::ApplicationFixture;
using test::PumpUntil;
using test::TFnHandler;
using test::TProbe;
using test::WaitUntil;

using ApplicationQueue = ApplicationFixture;

// A window API whose posting and notifying can be made to fail.
class TFailingWndAPI : public TWndAPI {
 public:
  // Both flags start off and are read on every call, so a test can register its handler with
  // working messages and switch the failure on just before the call it examines.
  std::atomic<bool> FailPost{false};
  std::atomic<bool> FailNotify{false};
  bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override {
    return FailPost ? false : TWndAPI::PostMessage(window, msg, wParam, lParam);
  }
  bool SendNotifyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override {
    return FailNotify ? false : TWndAPI::SendNotifyMessage(window, msg, wParam, lParam);
  }

 protected:
  ~TFailingWndAPI() override = default;
};

// Installs the failing API for one test.
class TFailingApiScope {
 public:
  // SetWndAPI hands back the API it replaces. The destructor relies on that twice: it reinstalls
  // the saved one and frees what comes back, which is Api as long as nobody else swapped in
  // between.
  TFailingApiScope() : Api(New<TFailingWndAPI>()) { mPrevious = SetWndAPI(Api); }
  ~TFailingApiScope() { SetWndAPI(mPrevious)->Free(); }
  TFailingWndAPI* Api;

 private:
  TWndAPI* mPrevious;
};

TEST(ApplicationQueueMessage, IsTheFirstPrivateMessageNumber) {
  EXPECT_EQ(AppQueueMessage(), 5121u);
  // Asking twice must not allocate twice. The number is also taken from the global hook manager's
  // own range, so the next allocation there has to be higher.
  EXPECT_EQ(AppQueueMessage(), 5121u);
  EXPECT_GT(HookManager()->AllocMessage(), 5121u);
}

TEST_F(ApplicationQueue, FailedPostWaitsForTheShutdownDrain) {
  TFailingApiScope scope;
  std::atomic<int> disposed{0};
  int handled = 0;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  int32_t id = Register(handler);
  scope.Api->FailPost = true;
  app->Post(id, New<TProbe>(&disposed));
  app->ProcessMessages();
  EXPECT_EQ(handled, 0);
  // The event is queued although its window message was never posted, so pumping has nothing that
  // leads to it. Only the shutdown drain, which works from the queue itself, reaches it.
  EXPECT_EQ(app->Queue()->Count(), 1);
  app->Shutdown();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(disposed.load(), 1);
}

TEST_F(ApplicationQueue, FailedNotifyIsAnAssertionAndLeavesNothingQueued) {
  TFailingApiScope scope;
  std::atomic<int> disposed{0};
  int handled = 0;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  int32_t id = Register(handler);
  scope.Api->FailNotify = true;
  TProbe* probe = New<TProbe>(&disposed);
  {
    test::CaptureReports reports;
    // The event must be taken out of the queue again before the exception leaves Send, because the
    // caller goes on owning the probe and may free it at once.
    EXPECT_THROW(app->Send(id, probe), EAbort);
    ASSERT_EQ(reports.Boxes().size(), 1u);
    EXPECT_NE(reports.Boxes()[0].find("'Assertion failure' (winAppEventList.cpp"), std::string::npos);
  }
  // The caller keeps its data, and no dispatch with cleared data follows later.
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_EQ(app->Queue()->Count(), 0);
  // A leftover event would be dispatched by this drain, so the handler count staying at 0 confirms
  // that the removal was complete.
  app->Shutdown();
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(disposed.load(), 0);
  probe->Free();
}

TEST_F(ApplicationQueue, CloseReleasesASenderWaitingInTheQueue) {
  int handled = 0;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  int32_t id = Register(handler);
  std::atomic<int> disposed{0};
  TProbe* probe = New<TProbe>(&disposed);
  app->Post(id, New<TProbe>(&disposed));
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    app->Send(id, probe);
    returned = true;
  });
  // This waits without pumping, so both the posted and the sent event are still unhandled when the
  // queue closes.
  ASSERT_TRUE(WaitUntil([&] { return app->Queue()->Count() == 2; }));
  // The send arrived after the last drain: closing must not leave its sender waiting.
  app->Queue()->Close();
  // The join is part of the check: it would hang if closing did not wake the sender.
  sender.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(disposed.load(), 1);  // the posted data, not the sent one
  EXPECT_EQ(probe->RefCount(), 1);
  probe->Free();
  app->ProcessMessages();  // the stale queue messages find nothing and do nothing
  EXPECT_EQ(handled, 0);
  app->Shutdown();
}

TEST_F(ApplicationQueue, DrainHandlesItemsWhoseMessagesArePendingAndSentOnesFirst) {
  std::vector<int> order;
  TFnHandler handler;
  handler.Fn = [&](TObject*, int32_t, void* param) {
    // The parameter is a TObject pointer passed as void, so it must be cast back to TObject first
    // and only then to the probe type.
    order.push_back(static_cast<TProbe*>(static_cast<TObject*>(param))->Seq);
  };
  int32_t id = Register(handler);
  app->Post(id, New<TProbe>(nullptr, 0, 1));
  app->Post(id, New<TProbe>(nullptr, 0, 2));
  TProbe* sent = New<TProbe>(nullptr, 0, 3);
  std::thread sender([&] { app->Send(id, sent); });
  ASSERT_TRUE(WaitUntil([&] { return app->Queue()->Count() == 3; }));
  app->Queue()->DrainAll();
  sender.join();
  // Probe 3 was queued last but sent, so it overtakes the posted probes 1 and 2, which keep their
  // own order.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
  sent->Free();
  // Their window messages come later and are reported as unknown items.
  test::CaptureReports reports;
  app->ProcessMessages();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(reports.Boxes().size(), 3u);
}

// Post boxes over the real application: workers post and send through boxes, handlers run on the
// main thread in each worker's order.
TEST_F(ApplicationQueue, PostBoxesHandOverToTheMainThread) {
  constexpr int kWorkers = 4;
  constexpr int kEach = 200;
  TAppPostman* postman = New<TAppPostman>();
  std::atomic<int> disposed{0};
  // These plain variables need no lock because the callback and the pumping condition both run on
  // the main thread. The workers touch only the atomics.
  int received = 0, sentHandled = 0;
  int last[kWorkers];
  // Starting at -1 lets the first probe, with Seq 0, pass the check for last + 1.
  for (int& l : last) l = -1;
  bool ordered = true, mainOnly = true;
  TAppPostBox* box = postman->CreatePostBox([&](int32_t messageId, TObject*& object) {
    mainOnly = mainOnly && p::IsMainThread();
    auto* probe = static_cast<TProbe*>(object);
    if (messageId == 1) {
      ordered = ordered && probe->Seq == last[probe->Worker] + 1;
      last[probe->Worker] = probe->Seq;
      ++received;
    } else {
      probe->Value = 1;
      ++sentHandled;
    }
  });
  std::atomic<int> sendsSeen{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(box->Post(1, New<TProbe>(&disposed, w, i)));
        if (i % 50 == 0) {
          TProbe* probe = New<TProbe>(&disposed, w, i);
          // Send through a box uses up one reference, unlike the application's Send. The count
          // goes from 1 to 2 here, the box drops one, and the Free below drops the last.
          probe->AddRef();  // keep it past the send to look at it
          if (box->Send(2, probe) && probe->Value.load() == 1) sendsSeen.fetch_add(1);
          probe->Free();
        }
      }
    });
  // Pumping has to come before the joins: every worker sends at i = 0 and blocks there until the
  // main thread handles it. Sends happen at 0, 50, 100 and 150, hence 4 per worker.
  ASSERT_TRUE(PumpUntil(app, [&] { return received == kWorkers * kEach && sentHandled == kWorkers * 4; }));
  for (auto& t : workers) t.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(mainOnly);
  EXPECT_EQ(sendsSeen.load(), kWorkers * 4);
  // 4 * 200 posted probes and 4 * 4 sent ones make 816 disposals, so nothing leaks and nothing is
  // freed twice.
  EXPECT_EQ(disposed.load(), kWorkers * kEach + kWorkers * 4);
  EXPECT_EQ(postman->PendingCount(), 0);
  box->Close();
  box->Free();
  postman->Free();
}

}  // namespace
}  // namespace slm
