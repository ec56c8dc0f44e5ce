// The event queue of worker threads: arrival order, failing handlers, closing with a waiting
// sender, and posts to a closed queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/app/kxThreads2.h"
#include "media/playback/MusicClasses.h"
#include "support/TestSupport.h"

namespace slm::test {

namespace {

// A data object that says when it goes.
class TTracked : public TRefObject {
 public:
  explicit TTracked(std::atomic<int>* gone) : mGone(gone) {}
  void Dispose() override {
    ++*mGone;
    TRefObject::Dispose();
  }

 private:
  std::atomic<int>* mGone;
};

}  // namespace

TEST(ThreadEventList, ProcessesInOrderPastAFailingHandler) {
  TRef<TThreadEventList> list = MakeRef<TThreadEventList>();
  std::vector<int32_t> seen;
  list->OnEvent = [&](TThreadEventList*, int32_t id, bool& handled, TObject*) {
    seen.push_back(id);
    handled = true;
    if (id == 2) throw Exception("handler failed");
  };
  std::atomic<int> gone{0};
  for (int32_t id : {1, 2, 3}) list->Post(id, New<TTracked>(&gone));
  list->ProcessEvents();
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(gone, 3);  // posted data belongs to the queue
  list->Close();
  list->Post(4, New<TTracked>(&gone));
  EXPECT_EQ(gone, 4);  // refused and freed at once
  list->Send(5, nullptr);  // returns at once
  EXPECT_TRUE(list->IsClosed());
}

TEST(ThreadEventList, SendWaitsForDispatchAndClosingReleasesTheSender) {
  TRef<TThreadEventList> list = MakeRef<TThreadEventList>();
  std::atomic<int> gone{0};
  TTracked* data = New<TTracked>(&gone);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    list->Send(7, data);
    sent = true;
  });
  while (list->Pending() == 0) std::this_thread::yield();
  EXPECT_FALSE(sent);
  list->Close();  // the owner stops: the sender is let go
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(gone, 0);  // sent data stays the sender's
  data->Free();
  EXPECT_EQ(gone, 1);

  TRef<TThreadEventList> open = MakeRef<TThreadEventList>();
  int dispatched = 0;
  open->OnEvent = [&](TThreadEventList*, int32_t, bool& handled, TObject*) {
    ++dispatched;
    handled = true;
  };
  std::thread second([&] { open->Send(8, nullptr); });
  while (open->Pending() == 0) std::this_thread::yield();
  open->ProcessEvents();
  second.join();
  EXPECT_EQ(dispatched, 1);
}

}  // namespace slm::test
