/*
 * Checks how an object travels from a post box through the postman to the application's main
 * thread and on to the box's handler. One fixture uses an application whose queue runs only inside
 * PumpUntil, so a test decides when posted items are handled; the other rides on the editor's
 * application object and its message queue. Probes count their destructions in gProbesGone, which
 * shows when an object was freed on the handled, refused, dropped and kept paths. The tests near
 * the end replace the application while the postman lives on, and dispose of it while a worker is
 * still inside a post.
 */
#include "foundation/app/kvAppPostman.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/winAppEventList.h"
#include "foundation/app/winWndAPI.h"

namespace slm {
namespace {

using test::kHangMs;

// An application whose "main thread" is the test's thread: Post queues, Send from another thread
// queues ahead of posted items and waits, Send on the main thread dispatches at once. Pump
// dispatches queued items on the main thread.
class TTestApplication : public TApplication {
 public:
  // Takes over data in both outcomes: a closed queue gives it back at once, an open one holds it
  // until PumpUntil or CloseQueue frees it.
  void Post(int32_t id, TObject* data) override {
    std::lock_guard<std::mutex> lock(mLock);
    if (mClosed) {
      GiveBackObject(data);
      return;
    }
    mQueue.push_back({id, data, nullptr});
    mChanged.notify_all();
  }

  // Leaves data with the caller on every path. A call from another thread blocks until PumpUntil
  // has dispatched the item or CloseQueue has dropped it, so the main thread must not wait for
  // that thread without pumping.
  void Send(int32_t id, TObject* data) override {
    if (std::this_thread::get_id() == mMain) {
      Dispatch(this, id, data);
      return;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(mLock);
    if (mClosed) return;
    // The address of a local is queued; it stays valid because this call does not return before
    // done is set under mLock. Since sends go to the front, of two waiting sends the later one is
    // dispatched first.
    mQueue.push_front({id, data, &done});
    mChanged.notify_all();
    // New items are announced on the same condition variable, so a wake-up alone does not mean
    // that this item is done.
    mChanged.wait(lock, [&] { return done; });
  }

  // Dispatches queued items until until() holds; false when kHangMs passed first.
  template <class Pred>
  bool PumpUntil(Pred until) {
    // One deadline covers the whole call; it is not renewed by arriving items.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      // The queue is emptied before until() is asked, so more items may be handled than the
      // condition needs. until() runs with mLock held and must not post to or send through this
      // application.
      while (!mQueue.empty()) {
        TItem item = mQueue.front();
        mQueue.pop_front();
        // Dispatch runs unlocked so that handlers can post or send and workers can go on queueing.
        lock.unlock();
        Dispatch(this, item.Id, item.Data);
        lock.lock();
        // A sent item still belongs to its waiting sender, which is only told to go on. A posted
        // item belongs to the queue and is freed here, outside the lock, because freeing it
        // reaches into other objects.
        if (item.Done) {
          *item.Done = true;
          mChanged.notify_all();
        } else {
          lock.unlock();
          GiveBackObject(item.Data);
          lock.lock();
        }
      }
      if (until()) return true;
      // At the deadline the condition gets one last look, so a change that came together with the
      // timeout still counts.
      if (mChanged.wait_until(lock, deadline) == std::cv_status::timeout) return until();
    }
  }

  // Refuses further events and frees the posted ones without dispatching them.
  void CloseQueue() {
    // Waiting senders are released without a dispatch, and their objects stay with them. Posted
    // objects are freed while mLock is held, so their destructors must not come back into Post,
    // Send or PumpUntil.
    std::lock_guard<std::mutex> lock(mLock);
    mClosed = true;
    for (TItem& item : mQueue) {
      if (item.Done) *item.Done = true;
      else GiveBackObject(item.Data);
    }
    mQueue.clear();
    mChanged.notify_all();
  }

  void Shutdown() override {}
  bool Terminated() override { return mTerminated; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void Terminate() override { mTerminated = true; }
  void AddBusyObject(TObject*) override {}
  void RemoveBusyObject(TObject*) override {}

 protected:
  ~TTestApplication() override = default;

 private:
  struct TItem {
    int32_t Id;
    TObject* Data;
    // Null for a posted item, which the queue owns; otherwise it points to the flag of the thread
    // waiting in Send.
    bool* Done;
  };
  // Taken at construction, so the application must be made on the thread that later pumps it.
  std::thread::id mMain = std::this_thread::get_id();
  std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<TItem> mQueue;
  bool mClosed = false;
  std::atomic<bool> mTerminated{false};
};

// Counts its destructions.
std::atomic<int> gProbesGone{0};
class TPostProbe : public TRefObject {
 public:
  explicit TPostProbe(int value = 0) : Value(value) {}
  int Value;

 protected:
  ~TPostProbe() override { ++gProbesGone; }
};

// Has no reference count, so giving it back has to delete it.
class TPlainProbe : public TObject {
 public:
  ~TPlainProbe() override { ++gProbesGone; }
};

// One application, one postman and a box whose handler records what reaches it.
class PostBoxTest : public ::testing::Test {
 protected:
  // Value is -1 when the object that arrived was not a TPostProbe.
  struct Received {
    int32_t Id;
    std::thread::id Thread;
    int Value;
  };

  void SetUp() override {
    gProbesGone = 0;
    App = New<TTestApplication>();
    Postman = New<TAppPostman>();
    Box = Postman->CreatePostBox([this](int32_t id, TObject*& object) {
      auto* probe = dynamic_cast<TPostProbe*>(object);
      std::lock_guard<std::mutex> lock(Lock);
      Got.push_back({id, std::this_thread::get_id(), probe ? probe->Value : -1});
      // The handler gets the pointer by reference: setting it to null keeps the object, and
      // whatever is left in it is freed after the call.
      if (KeepObjects) {
        Kept.push_back(object);
        object = nullptr;
      }
    });
  }

  void TearDown() override {
    FreeAndNil(Box);
    // Asked before CloseQueue could clear leftovers, so the count shows what the test itself left
    // pending. Both pointers may be null here, since a test can free its application early.
    if (Postman) {
      EXPECT_EQ(Postman->PendingCount(), 0);
    }
    FreeAndNil(Postman);
    // Kept objects were taken over from their messages, so the fixture has to give them back
    // itself.
    for (TObject* o : Kept) GiveBackObject(o);
    if (App) {
      App->CloseQueue();
      FreeAndNil(App);
    }
  }

  size_t GotCount() {
    // This lock is separate from the application's mLock, which is why GotCount can be called from
    // a PumpUntil condition.
    std::lock_guard<std::mutex> lock(Lock);
    return Got.size();
  }

  TTestApplication* App = nullptr;
  TAppPostman* Postman = nullptr;
  TAppPostBox* Box = nullptr;
  std::mutex Lock;
  std::vector<Received> Got;
  std::vector<TObject*> Kept;
  bool KeepObjects = false;
  const std::thread::id Main = std::this_thread::get_id();
};

TEST_F(PostBoxTest, PostFromAWorkerIsHandledOnceOnTheMainThreadInOrder) {
  std::atomic<int> accepted{0};
  std::thread worker([&] {
    // Each accepted post adds true as 1, so 2 means that both were taken.
    accepted += Box->Post(7, New<TPostProbe>(1));
    accepted += Box->Post(8, New<TPostProbe>(2));
  });
  // Joining before pumping works only because Post does not wait for the main thread.
  worker.join();
  EXPECT_EQ(accepted.load(), 2);
  EXPECT_EQ(Postman->PendingCount(), 2);
  EXPECT_EQ(GotCount(), 0u) << "nothing runs before the main thread handles it";
  ASSERT_TRUE(App->PumpUntil([&] { return GotCount() == 2; }));
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].Id, 7);
  EXPECT_EQ(Got[0].Value, 1);
  EXPECT_EQ(Got[1].Id, 8);
  EXPECT_EQ(Got[1].Value, 2);
  for (const Received& r : Got) EXPECT_EQ(r.Thread, Main);
  EXPECT_EQ(gProbesGone.load(), 2) << "freed after their handling";
  EXPECT_EQ(Postman->PendingCount(), 0);
  EXPECT_NE(Postman->EventId(), 0);
}

TEST_F(PostBoxTest, HandlerMayKeepTheObject) {
  KeepObjects = true;
  EXPECT_TRUE(Box->Post(1, New<TPostProbe>(5)));
  ASSERT_TRUE(App->PumpUntil([&] { return GotCount() == 1; }));
  // The message is gone by now, but the probe lives on in Kept until TearDown.
  EXPECT_EQ(gProbesGone.load(), 0);
  ASSERT_EQ(Kept.size(), 1u);
  EXPECT_EQ(dynamic_cast<TPostProbe*>(Kept[0])->Value, 5);
}

TEST_F(PostBoxTest, RefusedPostsGiveTheObjectBack) {
  auto* probe = New<TPostProbe>();
  // A second reference keeps the probe readable after the refusal: the count goes from 2 to 1 when
  // Post gives back its own.
  probe->AddRef();
  Box->Close();
  EXPECT_FALSE(Box->Post(1, probe));
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_FALSE(Box->Post(2, new TPlainProbe()));
  // Only the plain object has gone so far; the test still holds the counted one.
  EXPECT_EQ(gProbesGone.load(), 1) << "a plain object is deleted";
  probe->Free();
  // A condition that holds at once still drains the queue first, which shows that neither refused
  // post had been queued.
  EXPECT_TRUE(App->PumpUntil([] { return true; }));
  EXPECT_EQ(GotCount(), 0u);
}

TEST_F(PostBoxTest, ClosedBoxDropsQueuedMessagesWithoutItsHandler) {
  EXPECT_TRUE(Box->Post(1, New<TPostProbe>()));
  Box->Close();
  // The queued item still has to pass through the pump; its handling finds the box closed and
  // frees the probe without a call to the handler.
  ASSERT_TRUE(App->PumpUntil([&] { return Postman->PendingCount() == 0; }));
  EXPECT_EQ(GotCount(), 0u);
  EXPECT_EQ(gProbesGone.load(), 1);
}

TEST_F(PostBoxTest, SendOnTheMainThreadHandlesBeforeItReturns) {
  auto* probe = New<TPostProbe>(3);
  // Send uses up one reference, so the count goes from 2 to 1 and the probe can still be
  // inspected.
  probe->AddRef();
  EXPECT_TRUE(Box->Send(4, probe));
  ASSERT_EQ(GotCount(), 1u);
  EXPECT_EQ(Got[0].Id, 4);
  EXPECT_EQ(Got[0].Value, 3);
  EXPECT_EQ(probe->RefCount(), 1) << "the message's reference was given back";
  probe->Free();
}

TEST_F(PostBoxTest, SendFromAWorkerWaitsForTheMainThread) {
  std::atomic<bool> returned{false};
  std::atomic<bool> result{false};
  std::atomic<bool> returnedBeforeHandling{false};
  std::thread worker([&] {
    result = Box->Send(9, New<TPostProbe>(9));
    returned = true;
  });
  // Pumping comes before the join, because the worker stays inside Send until this thread handles
  // the item. The condition also notes whether Send came back while nothing had been handled.
  ASSERT_TRUE(App->PumpUntil([&] {
    if (GotCount() == 0 && returned) returnedBeforeHandling = true;
    return GotCount() == 1;
  }));
  worker.join();
  EXPECT_FALSE(returnedBeforeHandling.load());
  EXPECT_TRUE(result.load());
  EXPECT_EQ(Got[0].Thread, Main);
  EXPECT_EQ(gProbesGone.load(), 1);
}

TEST_F(PostBoxTest, SendThroughAClosedBoxIsHandledWithoutTheHandler) {
  Box->Close();
  // True tells that the message was dispatched, not that a handler ran: the closed box only frees
  // the object.
  EXPECT_TRUE(Box->Send(1, New<TPostProbe>()));
  EXPECT_EQ(GotCount(), 0u);
  EXPECT_EQ(gProbesGone.load(), 1);
}

TEST_F(PostBoxTest, TerminatedApplicationRefusesPostAndSend) {
  App->Terminate();
  auto* probe = New<TPostProbe>();
  // Three references in all: the refused Send and the refused Post each give one back, so the
  // count goes from 3 to 2 to 1.
  probe->AddRef();
  probe->AddRef();
  EXPECT_FALSE(Box->Send(1, probe));
  EXPECT_EQ(probe->RefCount(), 2);
  EXPECT_FALSE(Box->Post(2, probe));
  EXPECT_EQ(probe->RefCount(), 1);
  probe->Free();
  EXPECT_EQ(GotCount(), 0u);
  EXPECT_EQ(Postman->PendingCount(), 0);
}

TEST_F(PostBoxTest, WithoutApplicationNothingIsDelivered) {
  // The queue is closed before the application goes, and FreeAndNil leaves App null for TearDown
  // to skip.
  App->CloseQueue();
  FreeAndNil(App);
  EXPECT_FALSE(Box->Post(1, New<TPostProbe>()));
  EXPECT_FALSE(Box->Send(2, New<TPostProbe>()));
  EXPECT_EQ(gProbesGone.load(), 2);
}

TEST_F(PostBoxTest, ConcurrentWorkersPostsKeepTheirOwnOrder) {
  // Of its 200 items each worker sends those where i ends in 9, which is 20, and posts the other
  // 180. The box id is the worker's number, so the order can be checked per worker although the
  // four streams mix.
  constexpr int kWorkers = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Sends go ahead of queued posts: they are left out of the order check.
        if (i % 10 == 9) Box->Send(w, New<TPostProbe>(-1));
        else Box->Post(w, New<TPostProbe>(i));
      }
    });
  // Must run before the joins: each worker blocks in its sends until this thread dispatches them.
  ASSERT_TRUE(App->PumpUntil([&] { return GotCount() == size_t(kWorkers * kEach); }));
  for (auto& t : workers) t.join();
  std::map<int32_t, int> last;
  for (const Received& r : Got) {
    // Sent items carry -1 and may overtake posts, so only posted values have to rise.
    if (r.Value < 0) continue;
    auto it = last.find(r.Id);
    if (it != last.end()) {
      EXPECT_LT(it->second, r.Value) << "worker " << r.Id;
    }
    last[r.Id] = r.Value;
  }
  // Four entries show that posts of every worker arrived; otherwise the order check could pass on
  // missing data.
  EXPECT_EQ(last.size(), size_t(kWorkers));
  EXPECT_EQ(gProbesGone.load(), kWorkers * kEach);
}

// Runs outside the fixtures, so there is no application: the post is refused, yet the object is
// still taken and freed.
TEST(PostBoxGlobalTest, GlobalPostmanMakesBoxes) {
  ASSERT_NE(AppPostman(), nullptr);
  TAppPostBox* box = AppPostman()->CreatePostBox([](int32_t, TObject*&) {});
  ASSERT_NE(box, nullptr);
  gProbesGone = 0;
  EXPECT_FALSE(box->Post(1, New<TPostProbe>())) << "no application";
  EXPECT_EQ(gProbesGone.load(), 1);
  box->Free();
}

TEST_F(PostBoxTest, ItemsTheApplicationDropsLeaveThePendingList) {
  EXPECT_TRUE(Box->Post(1, New<TPostProbe>()));
  EXPECT_TRUE(Box->Post(2, New<TPostProbe>()));
  EXPECT_EQ(Postman->PendingCount(), 2);
  // Freeing an undelivered item must also take it off the postman's list, or the postman would
  // keep a pointer to a dead item.
  App->CloseQueue();  // frees the items undelivered
  EXPECT_EQ(Postman->PendingCount(), 0);
  EXPECT_EQ(gProbesGone.load(), 2);
  // The application's Post has no result, so the box cannot tell a closed queue from an open one
  // and reports success. The item is freed within that call, and the postman has to cope with it
  // being gone on return.
  EXPECT_TRUE(Box->Post(3, New<TPostProbe>())) << "the application took it (and freed it at once)";
  EXPECT_EQ(Postman->PendingCount(), 0);
  EXPECT_EQ(gProbesGone.load(), 3);
  EXPECT_EQ(GotCount(), 0u);
}

// With the editor's application object: boxes ride on its Post and Send.
class PostBoxAppTest : public test::ApplicationFixture {
 protected:
  void SetUp() override {
    test::ApplicationFixture::SetUp();
    gProbesGone = 0;
    Postman = New<TAppPostman>();
    Box = Postman->CreatePostBox([this](int32_t id, TObject*& object) {
      auto* probe = dynamic_cast<TPostProbe*>(object);
      Journal.Add(std::to_string(id) + ":" + std::to_string(probe ? probe->Value : -1) +
                  (std::this_thread::get_id() == Main ? "" : " off the main thread"));
      if (OnHandled) OnHandled();
    });
  }
  void TearDown() override {
    // The box and the postman go before the base TearDown, the reverse of the order in SetUp.
    FreeAndNil(Box);
    EXPECT_EQ(Postman->PendingCount(), 0);
    FreeAndNil(Postman);
    test::ApplicationFixture::TearDown();
  }
  size_t Count() { return Journal.Lines().size(); }

  TAppPostman* Postman = nullptr;
  TAppPostBox* Box = nullptr;
  test::TJournal Journal;
  // Runs right after the journal entry, still inside the handling, so a test can act at that very
  // moment.
  std::function<void()> OnHandled;
  const std::thread::id Main = std::this_thread::get_id();
};

TEST_F(PostBoxAppTest, WorkerPostsReachTheMainThreadInOrder) {
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Box->Post(10, New<TPostProbe>(i)));
  });
  worker.join();
  ASSERT_TRUE(test::PumpUntil(app, [&] { return Count() == 3; }));
  EXPECT_EQ(Journal.Lines(), (std::vector<std::string>{"10:1", "10:2", "10:3"}));
  EXPECT_EQ(gProbesGone.load(), 3);
}

TEST_F(PostBoxAppTest, WorkerSendReturnsAfterTheMainThreadHandledIt) {
  std::atomic<bool> returned{false};
  std::atomic<bool> result{false};
  std::thread worker([&] {
    result = Box->Send(11, New<TPostProbe>(4));
    returned = true;
  });
  bool early = false;
  ASSERT_TRUE(test::PumpUntil(app, [&] {
    // An empty journal together with a set flag means that Send returned before its message was
    // handled.
    if (Count() == 0 && returned) early = true;
    return returned.load();
  }));
  worker.join();
  EXPECT_FALSE(early);
  EXPECT_TRUE(result.load());
  EXPECT_EQ(Journal.Lines(), (std::vector<std::string>{"11:4"}));
  EXPECT_EQ(gProbesGone.load(), 1);
}

TEST_F(PostBoxAppTest, ClosingTheBoxReleasesAWorkersSendThatWaitsForTheMainThread) {
  std::atomic<int> result{-1};
  // -1 stands for a Send that has not returned, 0 for a refused one and 1 for a handled one.
  std::thread worker([&] { result = Box->Send(16, New<TPostProbe>(7)) ? 1 : 0; });
  // The main thread does not handle messages here: it closes the box as a window that shuts down
  // its worker would, and then waits for that worker.
  ASSERT_TRUE(test::WaitUntil([&] { return app->Queue()->Count() == 1; }));
  // The main thread is not pumping, so closing the box is the only thing here that can release the
  // worker.
  Box->Close();
  const bool released = test::WaitUntil([&] { return result.load() != -1; });
  EXPECT_TRUE(released) << "the worker still waits for the main thread";
  // Reached only on failure: handling the messages lets the worker out, so that the join does not
  // hang the test run.
  if (!released) test::PumpUntil(app, [&] { return result.load() != -1; });
  worker.join();
  EXPECT_EQ(result.load(), 0) << "not handled";
  // Pumps away what the released send left in the queue; the probe may be freed by then, but its
  // handler must not run.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return app->Queue()->Count() == 0; }));
  EXPECT_EQ(Count(), 0u) << "the handler is gone with the box";
  EXPECT_EQ(gProbesGone.load(), 1);
}

TEST_F(PostBoxAppTest, SendOnTheMainThreadHandlesAtOnce) {
  EXPECT_TRUE(Box->Send(12, New<TPostProbe>(5)));
  EXPECT_EQ(Journal.Lines(), (std::vector<std::string>{"12:5"}));
}

TEST_F(PostBoxAppTest, ShutdownDrainsASendFromAWorker) {
  TObject* busy = New<TRefObject>();
  // The busy object holds Shutdown in its draining loop until the handler has run. Without it
  // Shutdown might finish before the worker's send arrives.
  app->AddBusyObject(busy);
  OnHandled = [&] { app->RemoveBusyObject(busy); };
  std::atomic<bool> result{false};
  std::thread worker([&] { result = Box->Send(13, New<TPostProbe>(6)); });
  app->Shutdown();  // drains until the handler removed the busy object
  worker.join();
  EXPECT_TRUE(result.load());
  EXPECT_EQ(Journal.Lines(), (std::vector<std::string>{"13:6"}));
  // AddBusyObject did not take over the test's reference, so it is given back here.
  GiveBackObject(busy);
}

TEST_F(PostBoxAppTest, AfterTerminateAndShutdownNothingIsDelivered) {
  app->Terminate();
  app->Shutdown();
  EXPECT_FALSE(Box->Post(14, New<TPostProbe>()));
  EXPECT_FALSE(Box->Send(15, New<TPostProbe>()));
  // Refused or not, the object is used up by the call, so both probes are gone.
  EXPECT_EQ(gProbesGone.load(), 2);
  EXPECT_EQ(Count(), 0u);
}

// An editor application that always lives at the same address, as a new application may when
// the old one's memory is handed out again.
alignas(std::max_align_t) unsigned char gSamePlace[4096];

class TSamePlaceApplication : public TVCLApplication {
 public:
  // Each instance gets the same static buffer, so only one may be alive at a time. A class that
  // outgrows the 4096 bytes throws instead of writing past the end.
  static void* operator new(size_t size) {
    if (size > sizeof gSamePlace) throw std::bad_alloc();
    return gSamePlace;
  }
  // The buffer is static, so there is nothing to hand back; the next instance simply reuses it.
  static void operator delete(void*) {}

 protected:
  ~TSamePlaceApplication() override = default;
};

TEST(PostBoxAcrossApplications, AnApplicationMadeAgainAtTheSameAddressHandlesThePosts) {
  ASSERT_EQ(GetApplication(), nullptr);
  test::DropQuitMessages();
  gProbesGone = 0;
  test::TJournal journal;
  // The postman and its box outlive both applications. Anything they remember about the first by
  // its address alone would wrongly seem to fit the second.
  TAppPostman* postman = New<TAppPostman>();
  TAppPostBox* box = postman->CreatePostBox([&](int32_t id, TObject*& object) {
    journal.Add(std::to_string(id) + ":" + std::to_string(dynamic_cast<TPostProbe*>(object)->Value));
  });
  TApplication* first = nullptr;
  // Each round adds one posted and one sent entry. Round 1 brings the journal to 1 and then 2
  // lines with values 10 and 11; round 2 brings it to 3 and then 4 lines with 20 and 21.
  for (int round = 1; round <= 2; ++round) {
    auto* app = New<TSamePlaceApplication>();
    app->Initialize();
    if (round == 1) first = app;
    ASSERT_EQ(static_cast<TApplication*>(app), first) << "the second application is where the first was";
    std::thread worker([&] { EXPECT_TRUE(box->Post(round, New<TPostProbe>(10 * round))); });
    worker.join();
    EXPECT_TRUE(test::PumpUntil(app, [&] { return journal.Lines().size() == size_t(2 * round - 1); }, 5000))
        << "round " << round << ": the post was never handled";
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = box->Send(round, New<TPostProbe>(10 * round + 1)); });
    EXPECT_TRUE(test::PumpUntil(app, [&] { return journal.Lines().size() == size_t(2 * round); }, 5000));
    sender.join();
    EXPECT_TRUE(sent.load()) << "round " << round;
    app->Shutdown();
    app->Free();
    test::DropQuitMessages();
  }
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"1:10", "1:11", "2:20", "2:21"}));
  box->Free();
  EXPECT_EQ(postman->PendingCount(), 0);
  postman->Free();
  EXPECT_EQ(gProbesGone.load(), 4);
}

// Holds a worker's post inside the window layer until the application is being disposed.
class TSlowPostWndAPI : public TWndAPI {
 public:
  // Calls on the main thread pass straight through. A worker's call first reports that it is
  // inside, then waits until disposal has withdrawn the application, and only then does the actual
  // post; the wait is bounded by kHangMs.
  bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (platform::IsMainThread()) return TWndAPI::PostMessage(window, msg, wParam, lParam);
    Entered = true;
    // The disposal withdraws the application before anything else goes.
    EXPECT_TRUE(test::WaitUntil([] { return GetApplication() == nullptr; }, kHangMs));
    // The application is still whole while this call is inside it.
    WholeWhenReleased = GetWinApplication() != nullptr;
    return TWndAPI::PostMessage(window, msg, wParam, lParam);
  }
  std::atomic<bool> Entered{false};
  std::atomic<bool> WholeWhenReleased{false};

 protected:
  ~TSlowPostWndAPI() override = default;
};

TEST(PostBoxAcrossApplications, DisposingWaitsForAWorkerInsidePost) {
  ASSERT_EQ(GetApplication(), nullptr);
  test::DropQuitMessages();
  gProbesGone = 0;
  TVCLApplication* app = CreateVCLApplication(true, true);
  TAppPostman* postman = New<TAppPostman>();
  TAppPostBox* box = postman->CreatePostBox([](int32_t, TObject*&) {});
  auto* api = New<TSlowPostWndAPI>();
  TWndAPI* previous = SetWndAPI(api);
  std::atomic<bool> posted{false};
  // Straight to the postman: a box would hold its own monitor, which the handling needs, meanwhile.
  std::thread worker([&] { posted = postman->PostItem(New<TMessageItem>(7, New<TPostProbe>(7), box)); });
  // Makes sure the worker is already inside PostMessage; otherwise the disposal could finish
  // before the post began and the test would prove nothing.
  ASSERT_TRUE(test::WaitUntil([&] { return api->Entered.load(); }, kHangMs));
  app->Shutdown();
  app->Free();  // waits until the worker has left Post
  worker.join();
  // The post that was under way still succeeds, because the disposal let it finish first.
  EXPECT_TRUE(posted.load());
  EXPECT_TRUE(api->WholeWhenReleased.load());
  // The earlier window layer goes back in before this one is freed, so that no later call reaches
  // a dead object.
  SetWndAPI(previous);
  api->Free();
  box->Free();
  postman->Free();
  // The probe is freed exactly once, although its message was posted to an application already
  // being disposed of.
  EXPECT_EQ(gProbesGone.load(), 1);
  test::DropQuitMessages();
}

}  // namespace
}  // namespace slm
