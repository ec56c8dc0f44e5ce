/*
 * Checks the window layer by driving it as a program would and comparing what comes back. A
 * MessageRecorder supplies the window class and logs the messages its windows receive, and a test
 * can give it a reaction that answers a message (returning true) or lets it go on (returning
 * false). The checks then compare that log, the contents of the message queue and the layer's own
 * queries with an expected order. The layer's state is shared between tests, so the fixture resets
 * it around each one. Worker threads stage the cross-thread cases, a FakeClock drives most timer
 * cases, and recording hosts take the place of the native side.
 */
#include "platform/window/WindowLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/WindowTestSupport.h"
#include "platform/text/PlatformText.h"

namespace slm::platform {
namespace {

using test::FakeClock;
using test::MessageRecorder;
using test::WaitUntil;

// The reset runs on both sides of a test because a failed ASSERT returns from the body at once and
// skips the clean-up at its end. TearDown runs after the body's locals have been destroyed, so
// handlers and hooks that captured them by reference must not be called from then on.
class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWindowLayerForTesting(); }
  void TearDown() override { ResetWindowLayerForTesting(); }

  // Handles messages on this thread until the condition holds (false after the limit).
  static bool PumpUntil(const std::function<bool()>& condition, int limitMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      TMsg msg;
      if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(msg);
      else
        WaitMessage(20);
    }
    return true;
  }
};

// The texts of exceptions that window and timer procedures raise go to seen.
void RecordMessageExceptions(std::vector<std::string>& seen) {
  // An exception_ptr gives no access to what it holds, so the exception is thrown again here just
  // to read its text. Types not derived from std::exception would leave the handler. The handler
  // keeps a reference to seen, which therefore has to outlive the messages handled after this
  // call.
  SetMessageExceptionHandler([&seen](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      seen.push_back(x.what());
    }
  });
}

// Reduces the log to its message numbers, so that one vector comparison checks the order and also
// that no other message came in between.
std::vector<UINT> Numbers(const std::vector<test::RecordedMessage>& ms) {
  std::vector<UINT> out;
  for (auto& m : ms) out.push_back(m.Message);
  return out;
}

TEST_F(WindowLayerTest, ClassesAreUniqueByNameIgnoringCaseAndStayWhileWindowsExist) {
  MessageRecorder rec(u"Recorder");
  // A class atom is at least 0xC000; 0 is the answer of a registration that failed, as the two
  // further down show.
  ASSERT_GE(rec.Atom(), 0xC000);
  WNDCLASS dup;
  dup.ClassName = u"RECORDER";
  // The duplicate gets a working procedure, so the name, which differs only in case, is the one
  // thing left that can make its registration fail. The next class is the opposite case: a free
  // name but no procedure.
  dup.WndProc = MakeWndProc(&DefWindowProc);
  EXPECT_EQ(RegisterClass(dup), 0);
  WNDCLASS noProc;
  noProc.ClassName = u"NoProc";
  EXPECT_EQ(RegisterClass(noProc), 0);
  EXPECT_EQ(CreateWindowEx(0, u"Missing", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, 0, nullptr), nullptr);

  HWND h = rec.Create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetClassName(h), u"Recorder");
  // A class with a live window cannot be unregistered. Once the window is destroyed the same call
  // succeeds, once only, and finds the class although the name is written in another case than at
  // registration.
  EXPECT_FALSE(UnregisterClass(u"recorder"));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClass(u"recorder"));
  EXPECT_FALSE(UnregisterClass(u"recorder"));
}

TEST_F(WindowLayerTest, CreationSendsNcCreateAndCreateWithTheRecord) {
  MessageRecorder rec(u"Recorder");
  int tag = 7;
  void* seenParam = nullptr;
  std::u16string seenName;
  // This reaction only looks: it returns false, so creation goes on as usual. The values are taken
  // out while WM_CREATE is being handled, because the record l points to belongs to that message.
  rec.SetReaction([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
    if (m == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
      seenParam = cs->CreateParams;
      seenName = cs->Name;
    }
    return false;
  });
  // HWND_MESSAGE as the parent makes a message-only window, for which GetParent still answers
  // null. The 5 comes back as GWL_ID, and &tag has to reach WM_CREATE as the same pointer.
  HWND h = CreateWindowEx(0, u"Recorder", u"Title", 0, 1, 2, 30, 40, HWND_MESSAGE, 5, &tag);
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(Numbers(rec.Messages()), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(seenParam, &tag);
  EXPECT_EQ(seenName, u"Title");
  EXPECT_EQ(GetWindowText(h), u"Title");
  EXPECT_EQ(GetWindowLongPtr(h, GWL_ID), 5);
  EXPECT_EQ(GetWindowThreadId(h), GetCurrentThreadId());
  EXPECT_EQ(GetParent(h), nullptr);

  // WM_CREATE answering -1 fails the creation and leaves no window.
  rec.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    // Returning true makes r the answer of the message, so WM_CREATE is answered with -1 while
    // WM_NCCREATE still passes as before.
    if (m != WM_CREATE) return false;
    r = -1;
    return true;
  });
  // Drops what the first window logged, so the list below starts with the messages of the window
  // whose creation fails.
  rec.Clear();
  EXPECT_EQ(rec.Create(), nullptr);
  auto numbers = Numbers(rec.Messages());
  // The failed window still gets WM_DESTROY and WM_NCDESTROY, so a procedure that set something up
  // in WM_NCCREATE has its usual place to release it. Create returned null, so the dead handle can
  // only be read from the log.
  EXPECT_EQ(numbers, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(rec.Messages().front().Window));
}

TEST_F(WindowLayerTest, DestroySendsDestroyParentsFirstAndNcDestroyChildrenFirst) {
  MessageRecorder rec(u"Recorder");
  // The tree is top with the children a and b, and a with the child a1. Two levels and two
  // branches are needed to tell a depth-first walk from one that goes level by level.
  HWND top = rec.Create(nullptr, WS_OVERLAPPED);
  HWND a = rec.Create(top, WS_CHILD);
  HWND a1 = rec.Create(a, WS_CHILD);
  HWND b = rec.Create(top, WS_CHILD);
  ASSERT_TRUE(top && a && a1 && b);
  EXPECT_EQ(GetParent(a1), a);
  EXPECT_TRUE(IsChild(top, a1));
  EXPECT_FALSE(IsChild(a, b));
  std::vector<bool> aliveDuringDestroy;
  rec.SetReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_DESTROY) aliveDuringDestroy.push_back(IsWindow(h));
    return false;
  });
  rec.Clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<HWND> destroyOrder, ncOrder;
  for (auto& m : rec.Of(WM_DESTROY)) destroyOrder.push_back(m.Window);
  for (auto& m : rec.Of(WM_NCDESTROY)) ncOrder.push_back(m.Window);
  // Destruction makes two passes. WM_DESTROY goes down the tree, parent before child and a's
  // branch before b: top, a, a1, b. WM_NCDESTROY then runs in exactly the reverse order, so a
  // window gets its last message after its children have had theirs.
  EXPECT_EQ(destroyOrder, (std::vector<HWND>{top, a, a1, b}));
  EXPECT_EQ(ncOrder, (std::vector<HWND>{b, a1, a, top}));
  // During the first pass the windows still count as existing, so a WM_DESTROY handler can use its
  // own handle. The handles are invalid once DestroyWindow has returned, and destroying top again
  // is refused.
  EXPECT_EQ(aliveDuringDestroy, (std::vector<bool>{true, true, true, true}));
  for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(top));
  // A child needs a parent.
  EXPECT_EQ(rec.Create(nullptr, WS_CHILD), nullptr);
}

TEST_F(WindowLayerTest, DestroyFromAnotherThreadIsRefused) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // Starts as true so that the false below can only come from the call. The join before the check
  // makes it correct to read this plain bool from the test's thread.
  bool result = true;
  std::thread([&] { result = DestroyWindow(h); }).join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowLayerTest, WindowLongsTextAndProcedures) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // SetWindowLongPtr answers the value it replaces, here the initial 0. An index the layer does
  // not know and a null window both read as 0, so a 0 alone does not tell a stored zero from an
  // error.
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(GetWindowLongPtr(h, 12345), 0);
  EXPECT_EQ(GetWindowLongPtr(nullptr, GWL_STYLE), 0);

  // SetWindowText goes through WM_SETTEXT, so a procedure can refuse it.
  EXPECT_TRUE(SetWindowText(h, u"caption"));
  EXPECT_EQ(GetWindowText(h), u"caption");
  char16_t buffer[4];
  // The count of 4 includes the terminating zero: three characters of "caption" fit, and the
  // answer 3 leaves the zero out. WM_GETTEXTLENGTH reports the full 7, so a caller has to add one
  // for its buffer.
  EXPECT_EQ(SendMessage(h, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"cap");
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 7);
  // Answering 0 and returning true keeps WM_SETTEXT from the default handling that stores the
  // text. SetWindowText then reports failure and the old caption stays.
  rec.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_SETTEXT) return false;
    r = 0;
    return true;
  });
  EXPECT_FALSE(SetWindowText(h, u"refused"));
  EXPECT_EQ(GetWindowText(h), u"caption");

  WNDPROC original = GetWindowProc(h);
  int calls = 0;
  // The replacement passes each message on to the procedure it displaced. One WM_USER therefore
  // has to show up twice, once in calls and once in the recorder; without CallWindowProc the
  // recorder would see nothing.
  WNDPROC mine = MakeWndProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ++calls;
    return CallWindowProc(original, w, m, wp, lp);
  });
  EXPECT_EQ(SetWindowProc(h, mine), original);
  EXPECT_EQ(GetWindowProc(h), mine);
  // Answers null instead of the previous procedure and leaves mine installed, which the count of
  // calls after the next message confirms.
  EXPECT_EQ(SetWindowProc(h, nullptr), nullptr);  // refused
  SendMessage(h, WM_USER, 0, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rec.Of(WM_USER).size(), 1u);
}

TEST_F(WindowLayerTest, PostedMessagesKeepOrderAndFiltersSelect) {
  MessageRecorder rec(u"Recorder");
  HWND top = rec.Create(nullptr, 0);
  HWND child = rec.Create(top, WS_CHILD);
  HWND other = rec.Create();
  // WParam numbers the messages 1 to 4 in posting order, so the checks below can tell them apart
  // without looking at the window.
  ASSERT_TRUE(PostMessage(other, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessage(child, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessage(nullptr, WM_APP, 3, 0));  // a thread message
  ASSERT_TRUE(PostMessage(top, WM_USER + 3, 4, 0));
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));

  TMsg msg;
  // Window filter: the window and its children.
  ASSERT_TRUE(PeekMessage(msg, top, 0, 0, PM_NOREMOVE));
  // With top as the filter, message 1 is skipped because it belongs to other, and the child's
  // message 2 comes before top's own 4 because it was posted first. PM_NOREMOVE leaves it queued,
  // so it turns up again at the end.
  EXPECT_EQ(msg.WParam, 2u);
  ASSERT_TRUE(PeekMessage(msg, kThreadMessagesOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.WParam, 3u);
  // Range filter.
  ASSERT_TRUE(PeekMessage(msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  // Taken from behind messages 1 and 2, which stay where they are. A filter picks from the queue
  // without disturbing the order of what it passes over.
  EXPECT_EQ(msg.WParam, 4u);
  // The rest in posting order.
  std::vector<WPARAM> order;
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) order.push_back(msg.WParam);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
}

TEST_F(WindowLayerTest, QuitEndsGetMessageAfterPostedMessages) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  PostMessage(h, WM_USER, 0, 0);
  // The quit request waits until the posted messages have been taken. WM_USER comes first, then
  // GetMessage answers false with WM_QUIT and the exit code 3 in WParam. The request is used up by
  // that, so the next peek finds nothing.
  PostQuitMessage(3);
  TMsg msg;
  ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.Message, WM_USER);
  EXPECT_FALSE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.Message, WM_QUIT);
  EXPECT_EQ(msg.WParam, 3u);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowLayerTest, SendMessageOnTheSameThreadCallsDirectly) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // Doubles WParam, so the 42 for 21 shows that the answer comes from the procedure and not from a
  // default.
  rec.SetReaction([](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
    if (m != WM_USER) return false;
    r = static_cast<LRESULT>(w * 2);
    return true;
  });
  EXPECT_EQ(SendMessage(h, WM_USER, 21, 0), 42);
  EXPECT_TRUE(SendNotifyMessage(h, WM_USER, 1, 0));
  // Both calls are already logged although this thread never looked at its queue: on the owner's
  // thread SendNotifyMessage runs the procedure directly, just as SendMessage does.
  EXPECT_EQ(rec.Of(WM_USER).size(), 2u);
  EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0), 0);
  EXPECT_FALSE(SendNotifyMessage(nullptr, WM_USER, 0, 0));
}

TEST_F(WindowLayerTest, PostFromAWorkerWakesTheOwnerAndRunsThere) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  std::thread worker([h] {
    // Gives this thread time to block in GetMessage first, so that the post has to wake it. If the
    // post comes earlier the test still holds, but it then only checks retrieval.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(h, WM_USER, 9, 0);
  });
  TMsg msg;
  ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
  worker.join();
  EXPECT_EQ(msg.Message, WM_USER);
  DispatchMessage(msg);
  // The record appears only after DispatchMessage. Its thread is the one that owns the window, not
  // the worker that posted the message.
  ASSERT_EQ(rec.Of(WM_USER).size(), 1u);
  EXPECT_EQ(rec.Of(WM_USER)[0].Thread, GetCurrentThreadId());
}

TEST_F(WindowLayerTest, CrossThreadSendWaitsForTheOwnerAndGoesAheadOfPosts) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  rec.SetReaction([](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
    if (m != WM_USER + 1) return false;
    r = static_cast<LRESULT>(w + 100);
    return true;
  });
  PostMessage(h, WM_USER, 0, 0);  // already waiting when the send comes
  std::atomic<bool> returned{false};
  LRESULT result = 0;
  std::thread worker([&] {
    result = SendMessage(h, WM_USER + 1, 5, 0);
    returned = true;
  });
  // Nothing runs the procedure until this thread looks at its queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The pause gives the worker time to enter SendMessage. A slow worker only makes this check
  // weaker, since returned is then still false anyway.
  EXPECT_FALSE(returned.load());
  // Looking at the queue is what runs a sent message, inside PeekMessage itself. PM_NOREMOVE keeps
  // the posted WM_USER in place, so the peek can be repeated until the send has been recorded.
  ASSERT_TRUE(WaitUntil([&] {
    TMsg probe;
    return PeekMessage(probe, nullptr, 0, 0, PM_NOREMOVE) && !rec.Of(WM_USER + 1).empty();
  }));
  // Comes before result is read: result is a plain LRESULT written by the worker, and the join
  // orders that write before the check.
  worker.join();
  EXPECT_EQ(result, 105);
  // The sent message was handled before the posted one was even taken.
  auto numbers = Numbers(rec.Messages());
  // WM_USER was peeked at but not dispatched, so it is not in the log; the sent message is the
  // latest entry while the posted one still waits in the queue.
  EXPECT_EQ(numbers.back(), WM_USER + 1);
  TMsg msg;
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.Message, WM_USER);
}

TEST_F(WindowLayerTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  MessageRecorder rec(u"Recorder");
  HWND mainWindow = rec.Create();
  std::promise<HWND> workerWindow;
  std::atomic<bool> stop{false};
  std::atomic<LRESULT> workerResult{0};
  std::atomic<bool> workerSent{false};
  std::thread worker([&] {
    // Made on the worker so that the worker owns it. The handle is passed on before the worker
    // sends, because the main thread needs it for its own send in the other direction.
    HWND w = rec.Create();
    workerWindow.set_value(w);
    // Sends to the main thread, which is itself blocked sending here.
    workerResult = SendMessage(mainWindow, WM_USER + 2, 0, 0);
    workerSent = true;
    while (!stop) {
      TMsg msg;
      if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
      // The limit matters: setting stop does not wake this wait, so the loop looks at the flag
      // again after at most about 10 ms without messages.
      WaitMessage(10);
    }
    // Has to happen here, since a window can only be destroyed by the thread that owns it.
    DestroyWindow(w);
  });
  HWND w = workerWindow.get_future().get();
  // Set before this thread next looks at its queue or sends. The worker's WM_USER + 2 may already
  // be waiting by now, but it is not run until then, so it cannot miss the answer 2.
  rec.SetReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_USER + 2 && h == mainWindow) r = 2;
    else if (m == WM_USER + 3 && h == w) r = 3;
    else return false;
    return true;
  });
  // Both threads may be inside SendMessage at this point. Each can only return if the other
  // handles incoming sends while it waits for its own answer; a plain wait would block both for
  // good.
  EXPECT_EQ(SendMessage(w, WM_USER + 3, 0, 0), 3);
  // Our send may complete before the worker's reached us: keep handling sends until it has its
  // answer, as a thread that others send to must.
  while (!workerSent) {
    TMsg msg;
    if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
    WaitMessage(10);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(workerResult, 2);
}

TEST_F(WindowLayerTest, SendNotifyToAnotherThreadDoesNotWait) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  bool ok = false;
  // The join returns although the owner has not looked at its queue, which a SendMessage from that
  // thread would not allow. The message is still pending then, as the empty log shows.
  std::thread([&] { ok = SendNotifyMessage(h, WM_USER, 0, 0); }).join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(rec.Of(WM_USER).empty());
  TMsg msg;
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));  // handled inside, not returned
  EXPECT_EQ(rec.Of(WM_USER).size(), 1u);
}

TEST_F(WindowLayerTest, WindowsOfAnEndedThreadAreGoneAndItsSendersResume) {
  MessageRecorder rec(u"Recorder");
  std::promise<HWND> made;
  std::promise<void> quit;
  std::thread worker([&] {
    made.set_value(rec.Create());
    // The worker owns a window but does not serve it, so a message sent to that window can be
    // neither handled nor answered as long as the thread lives.
    quit.get_future().wait();  // never looks at its queue
  });
  HWND w = made.get_future().get();
  std::atomic<bool> returned{false};
  // Starts at -1 so that the 0 expected later is known to come from the abandoned send.
  LRESULT result = -1;
  std::thread sender([&] {
    result = SendMessage(w, WM_USER, 0, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(returned.load());
  // Lets the worker end with its window undestroyed and a send still pending. The end of the
  // thread has to do both jobs: remove the window and release the sender with the answer 0.
  // Otherwise sender.join() below would hang.
  quit.set_value();
  worker.join();
  sender.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(IsWindow(w));
  // With the owner gone the handle is simply invalid, so a later send answers 0 at once instead of
  // waiting for a thread that will not come back.
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(WindowLayerTest, PostThreadMessageReachesTheThreadQueue) {
  std::promise<uint32_t> id;
  std::atomic<UINT> got{0};
  std::thread worker([&] {
    TMsg msg;
    // The thread's identifier is handed out only after this peek. In the other order the main
    // thread could post before the queue exists, the post would fail, and the worker would wait in
    // GetMessage for good.
    PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    id.set_value(GetCurrentThreadId());
    if (GetMessage(msg, nullptr, 0, 0)) got = msg.Message;
  });
  uint32_t tid = id.get_future().get();
  EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 5, 0, 0));
  worker.join();
  EXPECT_EQ(got.load(), WM_APP + 5);
  EXPECT_FALSE(PostThreadMessage(tid, WM_APP, 0, 0));  // that queue has gone
}

TEST_F(WindowLayerTest, WaitMessageTimesOutOrReturnsWhenSomethingCame) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitMessage(40));
  // Allows 5 ms less than the 40 asked for, so that differences in timer rounding do not fail the
  // test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  std::thread worker([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(h, WM_USER, 0, 0);
  });
  // The 5000 is only an upper limit; the posted message ends the wait after about 20 ms, and the
  // answer true tells this apart from the time-out above.
  EXPECT_TRUE(WaitMessage(5000));
  worker.join();
}

TEST_F(WindowLayerTest, TimersComeWhenTheQueueIsEmptyAndCoalesce) {
  // The layer's timers follow this clock, so the periods below pass without sleeping and a check
  // can sit exactly one millisecond before a timer is due.
  FakeClock clock;
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // A window timer keeps the identifier it was given. 0 is the answer for failure, here for a
  // handle that names no window.
  EXPECT_EQ(SetTimer(h, 77, 100), 77u);
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x7777), 1, 100), 0u);
  TMsg msg;
  clock.Advance(99);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(1);
  // A posted message goes first.
  PostMessage(h, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.Message, WM_USER);
  // Peeking without removal leaves the timer due.
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, 0));
  EXPECT_EQ(msg.Message, WM_TIMER);
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.Message, WM_TIMER);
  EXPECT_EQ(msg.Window, h);
  EXPECT_EQ(msg.WParam, 77u);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  // Three and a half periods late: one message, and the next period keeps the phase.
  clock.Advance(350);
  // The clock stands at 450. The periods that ended at 200, 300 and 400 arrive as one message, and
  // the next is due at 500, not at 550. That is why 499 still gives nothing and 500 does.
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.Message, WM_TIMER);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(49);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(1);
  // The message range applies to timers as well: a filter for WM_TIMER alone finds the one that is
  // due.
  EXPECT_TRUE(PeekMessage(msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Setting the timer again restarts it; killing it stops it.
  clock.Advance(60);
  SetTimer(h, 77, 100);
  clock.Advance(60);
  // The clock is at 620. The old period would have ended at 600, but setting the timer again at
  // 560 moved it to 660.
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(40);
  // At 660 the timer is due but its message has not been taken yet. Killing it now drops that
  // message too, and a second kill finds no timer.
  EXPECT_TRUE(KillTimer(h, 77));
  EXPECT_FALSE(KillTimer(h, 77));
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  // Dispatching WM_TIMER calls the procedure; a destroyed window takes its timers along.
  SetTimer(h, 1, 10);
  clock.Advance(10);
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessage(msg);
  // Only this message was dispatched. The earlier ones were taken from the queue and left there,
  // so they never reached the window's log.
  EXPECT_EQ(rec.Of(WM_TIMER).size(), 1u);
  clock.Advance(10);
  DestroyWindow(h);
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowLayerTest, ThreadTimersGetFreshIdentifiersAndIntervalsAreClamped) {
  FakeClock clock;
  uintptr_t a = SetTimer(nullptr, 0, 0);  // clamped to 10 ms
  // With no window and identifier 0 the layer picks the identifiers, and two running timers must
  // not share one. At 10 ms only the first is due, which is what the check on WParam relies on.
  uintptr_t b = SetTimer(nullptr, 0, 20);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  clock.Advance(10);
  TMsg msg;
  ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.Window, nullptr);
  EXPECT_EQ(msg.WParam, a);
  EXPECT_TRUE(KillTimer(nullptr, a));
  EXPECT_TRUE(KillTimer(nullptr, b));
}

// A thread timer's message has no window procedure: its timer procedure is the only way it
// reaches code, through the message loop's DispatchMessage.
TEST_F(WindowLayerTest, DispatchingATimerMessageCallsItsTimerProcedure) {
  FakeClock clock;
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  std::vector<std::pair<HWND, uintptr_t>> calls;
  // Records the call before it throws, so the second call counts although it fails. The clock does
  // not move during dispatch, so the time passed in can be compared with GetTickCount exactly.
  auto proc = [&](HWND window, UINT message, uintptr_t id, uint32_t time) {
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(time, GetTickCount());
    calls.emplace_back(window, id);
    if (calls.size() == 2) throw std::runtime_error("timer");
  };
  std::vector<std::string> seen;
  RecordMessageExceptions(seen);
  uintptr_t thread = SetTimer(nullptr, 0, 30, proc);
  ASSERT_NE(thread, 0u);
  EXPECT_EQ(SetTimer(h, 5, 30, proc), 5u);
  clock.Advance(30);
  TMsg msg;
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_EQ(DispatchMessage(msg), 0);
  ASSERT_EQ(calls.size(), 2u);
  // Both timers are due at the same moment and come in the order they were set: first the thread
  // timer with a null window, then the window timer with its own handle and identifier.
  EXPECT_EQ(calls[0], std::make_pair(HWND{nullptr}, thread));
  EXPECT_EQ(calls[1], std::make_pair(h, uintptr_t{5}));
  EXPECT_EQ(seen, std::vector<std::string>{"timer"});  // a procedure that raises is reported
  EXPECT_TRUE(rec.Of(WM_TIMER).empty());  // the procedure takes the window procedure's place
  // Setting the window timer again without a procedure gives its messages back to the window.
  SetTimer(h, 5, 30);
  clock.Advance(30);
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
  // Both timers are due again at 60. The thread timer still has its procedure and makes the third
  // call, which does not throw; the window timer lost its procedure and goes to the recorder
  // instead.
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(rec.Of(WM_TIMER).size(), 1u);
  KillTimer(nullptr, thread);
  KillTimer(h, 5);
}

// Runs on the real clock: GetMessage has to end its wait by itself when the timer falls due, with
// no message posted to wake it. The lower limit of 25 ms leaves room for rounding below the 30.
TEST_F(WindowLayerTest, GetMessageWakesForATimerInRealTime) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  SetTimer(h, 1, 30);
  auto start = std::chrono::steady_clock::now();
  TMsg msg;
  ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
  EXPECT_EQ(msg.Message, WM_TIMER);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  KillTimer(h, 1);
}

TEST_F(WindowLayerTest, AProcedureThatRaisesGoesToTheExceptionHandler) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  rec.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT&) -> bool {
    if (m == WM_USER) throw std::runtime_error("boom");
    return false;
  });
  std::vector<std::string> seen;
  RecordMessageExceptions(seen);
  PostMessage(h, WM_USER, 0, 0);
  PostMessage(h, WM_USER + 1, 0, 0);
  TMsg msg;
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_EQ(DispatchMessage(msg), 0);
  // Sending takes the same route as dispatching: the exception goes to the handler and the caller
  // gets 0. That accounts for the second "boom", the first being the posted message.
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"boom", "boom"}));
  EXPECT_EQ(rec.Of(WM_USER + 1).size(), 1u);  // the loop went on
}

TEST_F(WindowLayerTest, WindowHooksRunNewestFirstAndCanHandle) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  std::vector<int> order;
  // Sets r for each message but claims only WM_USER. The hook's answer 11 counts there because it
  // returns true; for WM_USER + 1 it returns false and the window procedure runs after all.
  uintptr_t first = AddWindowHook(h, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    order.push_back(1);
    r = 11;
    return m == WM_USER;
  });
  uintptr_t second = AddWindowHook(h, [&](HWND, UINT, WPARAM, LPARAM, LRESULT&) {
    order.push_back(2);
    return false;
  });
  ASSERT_NE(first, 0u);
  EXPECT_EQ(AddWindowHook(nullptr, [](HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }), 0u);
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 11);
  // The hook added last runs first, and its false lets the older one have its turn. This is
  // checked before the next send, which would append to order again.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(rec.Of(WM_USER).empty());
  SendMessage(h, WM_USER + 1, 0, 0);
  EXPECT_EQ(rec.Of(WM_USER + 1).size(), 1u);
  EXPECT_TRUE(RemoveWindowHook(h, first));
  EXPECT_FALSE(RemoveWindowHook(h, first));
  EXPECT_TRUE(RemoveWindowHook(h, second));
  SendMessage(h, WM_USER, 0, 0);
  EXPECT_EQ(rec.Of(WM_USER).size(), 1u);
}

TEST_F(WindowLayerTest, KeyboardHookSeesKeysBeforeTheQueueAndCanDropThem) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  std::vector<uint32_t> seen;
  // Returning true drops the key. The hook gets the code from the key record, so it sees VK_LSHIFT
  // where the queued message carries the general VK_SHIFT.
  SetKeyboardHook([&](UINT message, const KBDLLHOOKSTRUCT& key) {
    seen.push_back(key.VkCode);
    return message == WM_KEYDOWN && key.VkCode == 'Q';
  });
  KBDLLHOOKSTRUCT key;
  key.VkCode = VK_LSHIFT;
  EXPECT_TRUE(PostKeyMessage(h, WM_KEYDOWN, VK_SHIFT, 1, key));
  // A negative value means the key is down, as the top bit of the 16-bit result is the sign. One
  // press of the left key sets both the general and the left code.
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_LSHIFT), 0);
  key.VkCode = 'Q';
  EXPECT_FALSE(PostKeyMessage(h, WM_KEYDOWN, 'Q', 1, key));
  EXPECT_GE(GetAsyncKeyState('Q'), 0);  // a dropped key leaves the key state alone
  key.VkCode = VK_LSHIFT;
  EXPECT_TRUE(PostKeyMessage(h, WM_KEYUP, VK_SHIFT, 1, key));
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{VK_LSHIFT, 'Q', VK_LSHIFT}));
  TMsg msg;
  std::vector<UINT> queued;
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) queued.push_back(msg.Message);
  // Only the Shift press and release were queued. The dropped Q left no message behind, in line
  // with PostKeyMessage answering false for it.
  EXPECT_EQ(queued, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(WindowLayerTest, KeyStateFollowsTheMessageBeingHandledWhileTheAsyncStateIsLive) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // A key pressed and released before the thread looks: both messages wait in the queue.
  KBDLLHOOKSTRUCT key;
  key.VkCode = VK_LSHIFT;
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYDOWN, VK_SHIFT, 1, key));
  key.VkCode = VK_TAB;
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYDOWN, VK_TAB, 1, key));
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYUP, VK_TAB, 1, key));
  key.VkCode = VK_LSHIFT;
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYUP, VK_SHIFT, 1, key));
  // Tab's release has already been posted, so the live state shows it up although this thread has
  // not taken even its key-down.
  EXPECT_GE(GetAsyncKeyState(VK_TAB), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "nothing taken yet";
  struct Case {
    UINT Message;
    WPARAM Key;
    bool TabDown, ShiftDown, LeftShiftDown;
  };
  // Each row gives the key state just after its message has been taken, in posting order. The live
  // state reads "up" all along, so a state that followed the keyboard instead of the queue would
  // fail the first row on Shift.
  const Case cases[] = {
      {WM_KEYDOWN, VK_SHIFT, false, true, true},
      {WM_KEYDOWN, VK_TAB, true, true, true},
      {WM_KEYUP, VK_TAB, false, true, true},
      {WM_KEYUP, VK_SHIFT, false, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TMsg msg;
    ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, 0)) << "row " << i;
    // Before a message is removed, the state is still that of the row before. In row 2 Tab's
    // release is already in sight, yet Tab reads as down from row 1. The guard keeps row 0 from
    // looking at a row before the first.
    EXPECT_EQ(GetKeyState(VK_TAB) < 0, i > 1 && cases[i - 1].TabDown) << "peeking changes nothing, row " << i;
    ASSERT_TRUE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) << "row " << i;
    EXPECT_EQ(msg.Message, c.Message) << "row " << i;
    EXPECT_EQ(msg.WParam, c.Key) << "row " << i;
    EXPECT_EQ(GetKeyState(VK_TAB) < 0, c.TabDown) << "row " << i;
    EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, c.ShiftDown) << "row " << i;
    EXPECT_EQ(GetKeyState(VK_LSHIFT) < 0, c.LeftShiftDown) << "row " << i;
    uint8_t table[256];
    // The table has to agree with GetKeyState: it holds one byte for each of the 256 key codes,
    // with the top bit set while the key is down.
    GetKeyboardState(table);
    EXPECT_EQ((table[VK_TAB] & 0x80) != 0, c.TabDown) << "row " << i;
    EXPECT_GE(GetAsyncKeyState(VK_TAB), 0) << "row " << i;
  }
}

TEST_F(WindowLayerTest, TheCharacterOfAKeyComesBeforeItsQueuedReleaseAndSeesTheKeyDown) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  KBDLLHOOKSTRUCT key;
  key.VkCode = VK_TAB;
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYDOWN, VK_TAB, 1, key));
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYUP, VK_TAB, 1, key));
  std::vector<std::pair<UINT, bool>> seen;  // message, Tab down while it is handled
  TMsg msg;
  while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    seen.emplace_back(msg.Message, GetKeyState(VK_TAB) < 0);
    // The release is already queued behind the key-down, so the WM_CHAR made here has to go in
    // front of it. Added at the end it would come after WM_KEYUP, when Tab no longer reads as
    // down. For the other two messages this call adds nothing.
    TranslateMessage(msg);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, bool>>{{WM_KEYDOWN, true}, {WM_CHAR, true}, {WM_KEYUP, false}}));
}

TEST_F(WindowLayerTest, KeyMessagesNobodyTakesLeaveNoKeyDown) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  KBDLLHOOKSTRUCT key;
  key.VkCode = 'K';
  ASSERT_TRUE(PostKeyMessage(h, WM_KEYDOWN, 'K', 1, key));
  // The key-down is queued but not taken, so the thread's key state does not show it yet.
  EXPECT_GE(GetKeyState('K'), 0);
  DestroyWindow(h);  // its queued key-down goes with it
  EXPECT_LT(GetKeyState('K'), 0) << "the press is known once its message is gone";
  // The post fails because there is no window to take it, but the release still counts. Otherwise
  // K, left down by the discarded message, would stay down.
  EXPECT_FALSE(PostKeyMessage(nullptr, WM_KEYUP, 'K', 1, key));
  EXPECT_GE(GetKeyState('K'), 0) << "a key with no window to go to changes the state at once";
  EXPECT_GE(GetAsyncKeyState('K'), 0);
}

TEST_F(WindowLayerTest, KeyStateTogglesOnEachPress) {
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
  SetKeyStateDown(VK_CAPITAL, true);
  // The top bit says the key is down and the lowest bit that it is toggled on. The mask is needed
  // because the result is a signed 16-bit value, which turns negative when the top bit is set.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 0x8001, 0x8001);
  SetKeyStateDown(VK_CAPITAL, true);  // auto-repeat does not toggle again
  SetKeyStateDown(VK_CAPITAL, false);
  // Two downs in a row count as one press, so the toggle is on after the release. Had the repeat
  // toggled too, this would be 0.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  SetKeyStateDown(VK_CAPITAL, true);
  SetKeyStateDown(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
  // Key codes run from 0 to 255; the values on either side read as up and untoggled.
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(WindowLayerTest, TranslateMessageMakesCharactersTheKeyboardDoesNotType) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // One key message and the character message expected from it. With Ctrl held, C makes character
  // 3, its place in the alphabet; without Ctrl it makes none. Enter arriving as WM_SYSKEYDOWN
  // makes WM_SYSCHAR instead of WM_CHAR.
  struct Case {
    UINT Message;
    UINT Key;
    bool Ctrl;
    UINT CharMessage;  // 0: none
    WPARAM Char;
  };
  const Case cases[] = {
      {WM_KEYDOWN, VK_RETURN, false, WM_CHAR, 13}, {WM_KEYDOWN, VK_BACK, false, WM_CHAR, 8},
      {WM_KEYDOWN, VK_TAB, false, WM_CHAR, 9},     {WM_KEYDOWN, VK_ESCAPE, false, WM_CHAR, 27},
      {WM_KEYDOWN, 'C', true, WM_CHAR, 3},         {WM_KEYDOWN, 'C', false, 0, 0},
      {WM_SYSKEYDOWN, VK_RETURN, false, WM_SYSCHAR, 13}, {WM_KEYUP, VK_RETURN, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The key message itself does not say whether Ctrl is held; TranslateMessage has to find that
    // in the key state, so it is set for each row, including back to up.
    SetKeyStateDown(VK_CONTROL, c.Ctrl);
    TMsg key;
    key.Window = h;
    key.Message = c.Message;
    key.WParam = c.Key;
    key.LParam = 0x001C0001;
    // The answer says that the message was a key press, not that a character came of it: C without
    // Ctrl gives true and yet queues nothing.
    EXPECT_EQ(TranslateMessage(key), c.Message != WM_KEYUP);
    TMsg msg;
    bool got = PeekMessage(msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(got, c.CharMessage != 0) << c.Key;
    if (got) {
      EXPECT_EQ(msg.Message, c.CharMessage);
      EXPECT_EQ(msg.WParam, c.Char);
      EXPECT_EQ(msg.LParam, 0x001C0001);
    }
  }
  SetKeyStateDown(VK_CONTROL, false);
}

TEST_F(WindowLayerTest, RegisteredMessagesAreSharedByNameIgnoringCase) {
  UINT a = RegisterWindowMessage(u"SomeName");
  UINT b = RegisterWindowMessage(u"SOMENAME");
  UINT c = RegisterWindowMessage(u"Other");
  // Identifiers start at kFirstRegisteredMessage, and 0 means that no message was registered, as
  // for the empty name below. Two spellings that differ only in case have to give the same number,
  // or senders and receivers would miss each other.
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(WindowLayerTest, ClipboardViewersAreToldAndTheNextViewerIsNone) {
  MessageRecorder rec(u"Recorder");
  HWND h = rec.Create();
  // The answer is the next viewer in the chain. It is null here, so a viewer has nobody to pass
  // the notice on to.
  EXPECT_EQ(SetClipboardViewer(h), nullptr);
  NotifyClipboardChanged();
  EXPECT_EQ(rec.Of(WM_DRAWCLIPBOARD).size(), 1u);
  EXPECT_TRUE(ChangeClipboardChain(h, nullptr));
  EXPECT_FALSE(ChangeClipboardChain(h, nullptr));
  NotifyClipboardChanged();
  // Still one: after ChangeClipboardChain took the window out, the second notice no longer reaches
  // it. Taking it out twice is refused.
  EXPECT_EQ(rec.Of(WM_DRAWCLIPBOARD).size(), 1u);
}

TEST_F(WindowLayerTest, CaptureAndFocusTellTheWindowsConcerned) {
  MessageRecorder rec(u"Recorder");
  HWND a = rec.Create();
  HWND b = rec.Create();
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  // The window that loses the capture is told, so there is one message for a when b takes over and
  // none for the first SetCapture, which took it from nobody.
  ASSERT_EQ(rec.Of(WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(rec.Of(WM_CAPTURECHANGED)[0].Window, a);
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(rec.Of(WM_KILLFOCUS).size(), 1u);
  EXPECT_EQ(rec.Of(WM_KILLFOCUS)[0].Window, a);
  EXPECT_EQ(rec.Of(WM_SETFOCUS).size(), 2u);
  DestroyWindow(b);
  // Destroying the window that has the focus leaves the focus nowhere; it does not go back to a,
  // which had it before.
  EXPECT_EQ(GetFocus(), nullptr);
}

// Disabling tells the window once per change; input is refused to a disabled window and to
// everything it owns or contains.
TEST_F(WindowLayerTest, DisabledWindowsAndWhatTheyOwnTakeNoInput) {
  MessageRecorder rec(u"Recorder");
  HWND owner = rec.Create(nullptr, WS_POPUP);
  HWND owned = rec.Create(owner, WS_POPUP);
  HWND child = rec.Create(owner, WS_CHILD);
  HWND other = rec.Create(nullptr, WS_POPUP);
  HWND messageOnly = rec.Create();
  // EnableWindow answers whether the window was disabled before the call: false the first time,
  // true the second. The second call changes nothing, so WM_ENABLE is counted once.
  EXPECT_FALSE(EnableWindow(owner, false));
  EXPECT_TRUE(EnableWindow(owner, false));
  ASSERT_EQ(rec.Of(WM_ENABLE).size(), 1u);
  EXPECT_EQ(rec.Of(WM_ENABLE)[0].WParam, 0u);
  struct Case {
    const char* Name;
    HWND Window;
    bool Enabled;
    bool TakesInput;
  };
  // The owned window and the child keep their own enabled state, so IsWindowEnabled is true for
  // them. WindowTakesInput also looks at what is above them and finds the disabled owner.
  const Case cases[] = {
      {"owner", owner, false, false},
      {"owned", owned, true, false},
      {"child", child, true, false},
      {"other", other, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWindowEnabled(c.Window), c.Enabled) << c.Name;
    EXPECT_EQ(WindowTakesInput(c.Window), c.TakesInput) << c.Name;
  }
  EXPECT_TRUE(EnableWindow(owner, true));
  EXPECT_EQ(rec.Of(WM_ENABLE).size(), 2u);
  EXPECT_TRUE(WindowTakesInput(child));
  EXPECT_FALSE(IsWindowEnabled(nullptr));
  EXPECT_FALSE(WindowTakesInput(nullptr));
  // Top-level windows of this thread in creation order: no children, no message-only windows.
  EXPECT_EQ(ThreadTopLevelWindows(), (std::vector<HWND>{owner, owned, other}));
  // The list is kept per thread: a new thread has no windows, whatever this one has open.
  std::thread([] { EXPECT_TRUE(ThreadTopLevelWindows().empty()); }).join();
  EXPECT_TRUE(IsWindow(messageOnly));
}

// Writes most notices as short texts into one log, so a single comparison checks their order,
// their values and that no extra notice came.
class RecordingHost : public INativeWindowHost {
 public:
  void WindowCreated(HWND w, const CREATESTRUCT& cs) override {
    Log.push_back("created " + std::to_string(cs.Cx) + "x" + std::to_string(cs.Cy));
    Window = w;
  }
  // The " late" marks a notice that arrives when the handle is no longer valid. The expected log
  // has plain "destroyed", so the host must be told while it can still ask about the window.
  void WindowDestroyed(HWND w) override { Log.push_back(std::string("destroyed") + (IsWindow(w) ? "" : " late")); }
  void WindowShown(HWND, int command, bool visible) override {
    Log.push_back("shown " + std::to_string(command) + (visible ? " visible" : " hidden"));
  }
  void WindowMoved(HWND, const TRect& r) override {
    Log.push_back("moved " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
                  "," + std::to_string(r.Bottom));
  }
  void WindowTextChanged(HWND, const std::u16string& text) override {
    Log.push_back("text " + std::string(text.begin(), text.end()));
  }
  std::vector<std::string> Log;
  HWND Window = nullptr;
};

TEST_F(WindowLayerTest, TheNativeHostFollowsWindowsThatAreNotMessageOnly) {
  MessageRecorder rec(u"Recorder");
  RecordingHost host;
  EXPECT_EQ(SetNativeWindowHost(&host), nullptr);
  HWND hidden = rec.Create();  // message-only: not the host's business
  SetWindowText(hidden, u"x");
  DestroyWindow(hidden);
  EXPECT_TRUE(host.Log.empty());
  HWND h = CreateWindowEx(0, u"Recorder", u"", WS_VISIBLE, 10, 20, 300, 200, nullptr, 0, nullptr);
  EXPECT_EQ(host.Window, h);
  SetWindowText(h, u"Title");
  MoveWindow(h, 5, 6, 300, 200, true);
  ShowWindow(h, SW_HIDE);
  DestroyWindow(h);
  // The texts carry the numbers passed on. WS_VISIBLE at creation counts as a show with command 5,
  // SW_HIDE is command 0, and the move is told as edges: 5 + 300 = 305 and 6 + 200 = 206. The
  // empty title at creation gives no text notice.
  EXPECT_EQ(host.Log, (std::vector<std::string>{"created 300x200", "shown 5 visible", "text Title", "moved 5,6,305,206",
                                                "shown 0 hidden", "destroyed"}));
  // Setting a host answers the one it replaces. It is taken out here because host is a local and
  // must not be called after the test body ends.
  EXPECT_EQ(SetNativeWindowHost(nullptr), &host);
}

// A dialog's owner reaches the native side once per change and only for top-level windows; the
// relation ends with the owner, and it leaves input and destruction alone.
TEST_F(WindowLayerTest, TheModalOwnerIsTheNativeSidesOnly) {
  MessageRecorder rec(u"Recorder");
  struct THost : RecordingHost {
    void ModalForChanged(HWND window, HWND owner) override { Changes.push_back({window, owner}); }
    std::vector<std::pair<HWND, HWND>> Changes;
  } host;
  SetNativeWindowHost(&host);
  HWND owner = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 300, 200, nullptr, 0, nullptr);
  HWND dialog = CreateWindowEx(0, u"Recorder", u"", WS_POPUP, 0, 0, 100, 50, nullptr, 0, nullptr);
  HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD, 0, 0, 10, 10, owner, 0, nullptr);
  struct Case {
    const char* Name;
    HWND Window, Owner;
    HWND Expected;  // GetModalFor afterwards
    size_t Changes;  // host notices so far
  };
  // The rows build on each other, so the count stays at 1 after the first. A repeated owner is no
  // change, a child window and a window as its own owner are refused, and an invalid owner leaves
  // the earlier relation in place.
  const Case cases[] = {
      {"a dialog", dialog, owner, owner, 1},
      {"the same again", dialog, owner, owner, 1},
      {"a child window", child, owner, nullptr, 1},
      {"its own owner", owner, owner, nullptr, 1},
      {"an invalid owner", dialog, reinterpret_cast<HWND>(0x7777), owner, 1},
  };
  for (const Case& c : cases) {
    SetModalFor(c.Window, c.Owner);
    EXPECT_EQ(GetModalFor(c.Window), c.Expected) << c.Name;
    EXPECT_EQ(host.Changes.size(), c.Changes) << c.Name;
  }
  EnableWindow(owner, false);
  // A window created with an owner would be blocked here. The modal relation is only passed on to
  // the native side, so the dialog keeps its input while its owner is disabled.
  EXPECT_TRUE(WindowTakesInput(dialog)) << "a disabled owner blocks its dialog";
  SetModalFor(dialog, nullptr);
  EXPECT_EQ(GetModalFor(dialog), nullptr);
  ASSERT_EQ(host.Changes.size(), 2u);
  EXPECT_EQ(host.Changes[1], (std::pair<HWND, HWND>{dialog, nullptr}));
  SetModalFor(dialog, owner);
  // The relation is set once more so that the end of the owner has something to clear. The child
  // goes with the owner, but the dialog stays and its modal owner reads as null.
  DestroyWindow(owner);
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog went with its owner";
  EXPECT_EQ(GetModalFor(dialog), nullptr);
  DestroyWindow(dialog);
  SetNativeWindowHost(nullptr);
}

// The native side has only top-level windows: a child's composition point is told in its
// top-level window's client area, and no point leaves the last one in place.
TEST_F(WindowLayerTest, CompositionPointsReachTheNativeSideInTheTopLevelWindow) {
  MessageRecorder rec(u"Recorder");
  struct THost : RecordingHost {
    void CompositionPointChanged(HWND window, const TPoint& client) override { Points.emplace_back(window, client); }
    std::vector<std::pair<HWND, TPoint>> Points;
  } host;
  SetNativeWindowHost(&host);
  HWND top = CreateWindowEx(0, u"Recorder", u"", WS_POPUP, 100, 100, 400, 300, nullptr, 0, nullptr);
  HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100, top, 0, nullptr);
  HWND grandchild = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 1, 2, 50, 50, child, 0, nullptr);
  struct Case {
    const char* Name;
    HWND Window;
    TPoint Point;
    bool Result;
    size_t Count;  // points told so far
    TPoint Told;   // the last one, in the top-level window
  };
  // Each step up adds the window's position in its parent. For the child, (5,6) becomes (20+5,
  // 30+6) = (25,36); for the grandchild, (0,0) becomes (20+1, 30+2) = (21,32). "No point" succeeds
  // without a notice and an invalid window fails, so the count stays at 3.
  const Case cases[] = {
      {"the top-level window", top, {5, 6}, true, 1, {5, 6}},
      {"a child", child, {5, 6}, true, 2, {25, 36}},
      {"a child's child", grandchild, {0, 0}, true, 3, {21, 32}},
      {"no point", child, {kNoCompositionPoint, kNoCompositionPoint}, true, 3, {21, 32}},
      {"an invalid window", reinterpret_cast<HWND>(0x7777), {1, 1}, false, 3, {21, 32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetCompositionPoint(c.Window, c.Point), c.Result) << c.Name;
    ASSERT_EQ(host.Points.size(), c.Count) << c.Name;
    EXPECT_EQ(host.Points.back().first, top) << c.Name;
    EXPECT_EQ(host.Points.back().second, c.Told) << c.Name;
  }
  DestroyWindow(top);
  SetNativeWindowHost(nullptr);
}

TEST_F(WindowLayerTest, ShowStatesKeepTheRestoredRectangle) {
  MessageRecorder rec(u"Recorder");
  HWND h = CreateWindowEx(0, u"Recorder", u"", 0, 10, 20, 300, 200, nullptr, 0, nullptr);
  HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD, 5, 6, 10, 10, h, 0, nullptr);
  TRect r;
  ASSERT_TRUE(GetWindowRect(child, r));
  // The child sits at (5,6) in a window at (10,20), so its screen rectangle starts at (15,26) and
  // ends 10 further each way. The screen point (16,27) is therefore (1,1) inside it.
  EXPECT_EQ(r, (TRect{15, 26, 25, 36}));
  TPoint p{16, 27};
  ScreenToClient(child, p);
  EXPECT_EQ(p, (TPoint{1, 1}));
  // ShowWindow answers whether the window was visible before the call, not whether it worked. A
  // minimised window still counts as visible, so the restore below answers true.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWMINIMIZED));
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(h, wp));
  EXPECT_EQ(wp.ShowCmd, static_cast<uint32_t>(SW_SHOWMINIMIZED));
  // The placement keeps the rectangle from before minimising, with the edges 10 + 300 and 20 +
  // 200. SW_RESTORE brings the window back to exactly this.
  EXPECT_EQ(wp.NormalPosition, (TRect{10, 20, 310, 220}));
  EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
  GetWindowRect(h, r);
  EXPECT_EQ(r, (TRect{10, 20, 310, 220}));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  // One for the first show and one for the hide. Restoring sends none, because a minimised window
  // was visible already.
  EXPECT_EQ(rec.Of(WM_SHOWWINDOW).size(), 2u);
  rec.Clear();
  MoveWindow(h, 0, 0, 50, 60, true);
  ASSERT_EQ(rec.Of(WM_SIZE).size(), 1u);
  // MoveWindow changed both position and size, so WM_SIZE and WM_MOVE come once each. Repeating it
  // with the same rectangle sends no further WM_SIZE.
  EXPECT_EQ(rec.Of(WM_SIZE)[0].LParam, MakeLParam(50, 60));
  EXPECT_EQ(rec.Of(WM_MOVE).size(), 1u);
  MoveWindow(h, 0, 0, 50, 60, true);
  EXPECT_EQ(rec.Of(WM_SIZE).size(), 1u);
}

TEST_F(WindowLayerTest, InvalidationPostsOnePaintAndBeginPaintTakesTheArea) {
  MessageRecorder rec(u"Recorder");
  HWND h = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 100, 50, nullptr, 0, nullptr);
  const TRect a{10, 10, 20, 20}, away{200, 0, 300, 10}, b{15, 15, 30, 30};
  InvalidateRect(h, &a, false);
  InvalidateRect(h, &away, false);  // outside the client area: nothing
  InvalidateRect(h, &b, false);
  std::vector<TRect> update;
  ASSERT_TRUE(GetUpdateRects(h, update));
  // The two areas are kept apart although they overlap between 15 and 20. The one starting at 200
  // lies outside the client width of 100 and leaves no trace.
  EXPECT_EQ(update, (std::vector<TRect>{a, b}));
  int paints = 0;
  TMsg msg;
  // Each turn peeks twice, first without removal and then with it. The WM_PAINT must survive the
  // first peek and be gone after the second; several invalidations still make only one.
  while (PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE) && PeekMessage(msg, nullptr, 0, 0, PM_REMOVE))
    paints += msg.Message == WM_PAINT;
  EXPECT_EQ(paints, 1);
  PAINTSTRUCT ps;
  ASSERT_TRUE(BeginPaint(h, ps));
  EXPECT_EQ(ps.Rects, (std::vector<TRect>{a, b}));
  // Paint is the smallest rectangle around the listed areas: from a's corner (10,10) to b's corner
  // (30,30). Rects keeps the exact parts, and BeginPaint leaves nothing of them behind for the
  // next paint.
  EXPECT_EQ(ps.Paint, (TRect{10, 10, 30, 30}));
  EndPaint(h, ps);
  GetUpdateRects(h, update);
  EXPECT_TRUE(update.empty());
  // A paint already served is not handed to the window again.
  rec.Clear();
  DispatchMessage(msg);
  EXPECT_TRUE(rec.Of(WM_PAINT).empty());
  // UpdateWindow paints at once, and only when there is something to paint.
  UpdateWindow(h);
  EXPECT_TRUE(rec.Of(WM_PAINT).empty());
  // A null rectangle stands for the whole client area. UpdateWindow then calls the window
  // procedure directly, so WM_PAINT is in the log without a turn of the message loop.
  InvalidateRect(h, nullptr, false);
  UpdateWindow(h);
  EXPECT_EQ(rec.Of(WM_PAINT).size(), 1u);
  GetUpdateRects(h, update);
  EXPECT_TRUE(update.empty());  // the default handling validated it
  EXPECT_FALSE(InvalidateRect(nullptr, nullptr, false));
}

TEST_F(WindowLayerTest, ActivationMovesActivateMessagesAndTheFocus) {
  MessageRecorder rec(u"Recorder");
  HWND a = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  HWND b = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_EQ(SetActiveWindow(b), a);
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  struct Case {
    HWND Window;
    UINT Message;
    WPARAM WParam;
  };
  // On a change the old window is told it is inactive before the new one is told it is active, and
  // the focus moves only after both. A handler of WM_ACTIVATE thus still finds the focus where it
  // was.
  const Case expected[] = {{a, WM_ACTIVATE, WA_ACTIVE}, {a, WM_SETFOCUS, 0},       {a, WM_ACTIVATE, WA_INACTIVE},
                           {b, WM_ACTIVATE, WA_ACTIVE}, {a, WM_KILLFOCUS, 0}, {b, WM_SETFOCUS, 0}};
  std::vector<test::RecordedMessage> seen;
  for (auto& m : rec.Messages())
    if (m.Message == WM_ACTIVATE || m.Message == WM_SETFOCUS || m.Message == WM_KILLFOCUS) seen.push_back(m);
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Window, expected[i].Window) << i;
    EXPECT_EQ(seen[i].Message, expected[i].Message) << i;
    // WParam is compared for the activation rows only; the 0 in the focus rows is a filler and is
    // not checked.
    if (expected[i].Message == WM_ACTIVATE) {
      EXPECT_EQ(seen[i].WParam, expected[i].WParam) << i;
    }
  }
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(SetForegroundWindow(b));
}

TEST_F(WindowLayerTest, StyleChangesGoThroughTheWindowFirst) {
  MessageRecorder rec(u"Recorder");
  HWND h = CreateWindowEx(0, u"Recorder", u"", WS_CAPTION, 0, 0, 10, 10, nullptr, 0, nullptr);
  rec.SetReaction([](HWND, UINT m, WPARAM w, LPARAM l, LRESULT&) {
    // GWL_STYLE is negative and travels in an unsigned WPARAM, so it is cast back to a signed int
    // before the comparison. The record behind l can be changed: what is left in StyleNew is what
    // the window gets.
    if (m == WM_STYLECHANGING && static_cast<int>(static_cast<intptr_t>(w)) == GWL_STYLE)
      reinterpret_cast<STYLESTRUCT*>(l)->StyleNew &= ~WS_MAXIMIZEBOX;
    return false;
  });
  // The answer is the old style. The new one lacks WS_MAXIMIZEBOX because the reaction took it
  // out, and WM_STYLECHANGED follows once the change is made.
  EXPECT_EQ(static_cast<uint32_t>(SetWindowLongPtr(h, GWL_STYLE, WS_CAPTION | WS_MAXIMIZEBOX | WS_SYSMENU)), WS_CAPTION);
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE)), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(rec.Of(WM_STYLECHANGING).size(), 1u);
  EXPECT_EQ(rec.Of(WM_STYLECHANGED).size(), 1u);
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowLongPtr(h, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_TOPMOST));
  // A frame change reports the position even when nothing moved.
  rec.Clear();
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  EXPECT_EQ(rec.Of(WM_WINDOWPOSCHANGED).size(), 1u);
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The count stays at 1: without SWP_FRAMECHANGED, a call that neither moves nor resizes has
  // nothing to report.
  EXPECT_EQ(rec.Of(WM_WINDOWPOSCHANGED).size(), 1u);
  // The window covers 0 to 10 both ways, so (5,5) is inside and (15,5) is outside.
  EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MakeLParam(5, 5)), HTCLIENT);
  EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MakeLParam(15, 5)), HTNOWHERE);
}

TEST_F(WindowLayerTest, KeyboardCuesFollowTheUIState) {
  MessageRecorder rec(u"Recorder");
  HWND h = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  struct Case {
    UINT Action, Flags;
    LRESULT State;
  };
  // The rows run on one window and build on each other. The state is a sum of bits, 1 for hidden
  // focus marks and 2 for hidden accelerator marks: 3, then 2 after clearing the first, 3 again,
  // and 0. The last row uses an action that does not exist and must leave the 0 alone.
  const Case cases[] = {{UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL, 3},
                        {UIS_CLEAR, UISF_HIDEFOCUS, 2},
                        {UIS_SET, UISF_HIDEFOCUS, 3},
                        {UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL, 0},
                        {7, UISF_HIDEFOCUS, 0}};
  EXPECT_EQ(SendMessage(h, WM_QUERYUISTATE, 0, 0), 0);
  for (const Case& c : cases) {
    SendMessage(h, WM_CHANGEUISTATE, MakeWParam(c.Action, c.Flags), 0);
    EXPECT_EQ(SendMessage(h, WM_QUERYUISTATE, 0, 0), c.State) << c.Action;
  }
  EXPECT_EQ(rec.Of(WM_UPDATEUISTATE).size(), 4u);  // the unknown action changed nothing
}

// Adds the painting side to the recorded notices. These go into lists of their own, so a test can
// check one kind without the others in between.
class PaintingHost : public RecordingHost {
 public:
  bool Present(HWND, const TPixelRows& pixels, const std::vector<TRect>& rects) override {
    Presented = rects;
    // Copies the one byte it needs, because the rows belong to the caller and are only borrowed
    // for the call.
    FirstPixel = pixels.Rows[0][0];
    return true;
  }
  void OutputAreaChanged(HWND, uintptr_t key, const TRect* rect, uint32_t colour) override {
    // A null rectangle means that the area is removed. It is stored as four times -1, which a real
    // area in these tests does not use, so the two can be told apart later.
    Areas.push_back({key, rect ? *rect : TRect{-1, -1, -1, -1}, colour});
  }
  void CursorChanged(uintptr_t cursor) override { Cursors.push_back(cursor); }
  void CaptureChanged(HWND window) override { Captures.push_back(window); }
  void StyleChanged(HWND, uint32_t style, uint32_t exStyle) override { Styles.emplace_back(style, exStyle); }
  bool OpacityChanged(HWND, uint8_t alpha) override {
    Opacities.push_back(alpha);
    return true;
  }
  struct TArea {
    uintptr_t Key;
    TRect Rect;
    uint32_t Colour;
  };
  std::vector<TRect> Presented;
  uint8_t FirstPixel = 0;
  std::vector<TArea> Areas;
  std::vector<uintptr_t> Cursors;
  std::vector<HWND> Captures;
  std::vector<uint8_t> Opacities;
  std::vector<std::pair<uint32_t, uint32_t>> Styles;
};

TEST_F(WindowLayerTest, PicturesCursorsCaptureOpacityAndStylesReachTheNativeHost) {
  MessageRecorder rec(u"Recorder");
  PaintingHost host;
  SetNativeWindowHost(&host);
  HWND h = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  HWND hidden = rec.Create();
  // One pixel of three bytes, in a picture one row high and one pixel wide. The 7 is what the host
  // has to see as its first byte.
  const uint8_t row[3] = {7, 8, 9};
  const uint8_t* rows[1] = {row};
  TPixelRows pixels{rows, 1, 1};
  EXPECT_TRUE(PresentWindowPixels(h, pixels, {TRect{0, 0, 1, 1}}));
  EXPECT_EQ(host.FirstPixel, 7);
  EXPECT_FALSE(PresentWindowPixels(hidden, pixels, {TRect{0, 0, 1, 1}}));  // message-only
  const TRect area{1, 2, 3, 4};
  SetWindowOutputArea(h, 5, &area, 0xFF00FF00);
  // The same key with no rectangle takes the area away again; the host hears of both calls in
  // order.
  SetWindowOutputArea(h, 5, nullptr, 0);
  ASSERT_EQ(host.Areas.size(), 2u);
  EXPECT_EQ(host.Areas[0].Rect, area);
  EXPECT_EQ(host.Areas[1].Rect, (TRect{-1, -1, -1, -1}));
  // Cursors: standard ones are their numbers, pixel cursors keep their pixels.
  EXPECT_EQ(LoadCursor(IDC_HAND), IDC_HAND);
  EXPECT_EQ(LoadCursor(12345), 0u);
  const uint32_t argb[2] = {0xFF000000, 0};
  HCURSOR c = CreateCursorFromPixels(2, 1, argb, 1, 0);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(CreateCursorFromPixels(0, 1, argb, 0, 0), 0u);
  // The arrow is showing before anyone sets a cursor, so hiding it is a change the host hears of.
  EXPECT_EQ(GetCursor(), IDC_ARROW);
  EXPECT_EQ(SetCursor(0), IDC_ARROW);
  EXPECT_EQ(SetCursor(c), 0u);
  EXPECT_EQ(SetCursor(c), c);
  // Two notices for three calls: hiding the arrow and showing c. Setting c a second time changes
  // nothing and is not passed on.
  EXPECT_EQ(host.Cursors, (std::vector<uintptr_t>{0, c}));
  int32_t w = 0, hgt = 0;
  TPoint hot;
  std::vector<uint32_t> back;
  ASSERT_TRUE(GetCursorPixels(c, w, hgt, hot, back));
  EXPECT_EQ(back, (std::vector<uint32_t>{0xFF000000, 0}));
  EXPECT_EQ(hot, (TPoint{1, 0}));
  EXPECT_TRUE(DestroyCursor(c));
  // Destroying the cursor that is showing leaves none, not the arrow from before.
  EXPECT_EQ(GetCursor(), 0u);
  EXPECT_FALSE(GetCursorPixels(IDC_ARROW, w, hgt, hot, back));
  SetCapture(h);
  ReleaseCapture();
  EXPECT_EQ(host.Captures, (std::vector<HWND>{h, nullptr}));
  // Opacity needs a layered window; dropping the style makes it opaque again.
  EXPECT_FALSE(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA));
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_TRUE(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA));
  EXPECT_FALSE(SetLayeredWindowAttributes(h, 0x00FF00, 128, 0x1));  // colour keys are not served
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  SetWindowLongPtr(h, GWL_EXSTYLE, 0);
  // Only two values reach the host. The refused calls tell it nothing, and neither does adding
  // WS_EX_TOOLWINDOW while the window stays layered; dropping WS_EX_LAYERED sends 255, fully
  // opaque.
  EXPECT_EQ(host.Opacities, (std::vector<uint8_t>{128, 255}));
  // Style changes reach the host with both styles as they now stand, and only when something changed.
  host.Styles.clear();
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOPMOST);
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOPMOST);
  SetWindowLongPtr(h, GWL_STYLE, WS_CAPTION | WS_THICKFRAME);
  const std::vector<std::pair<uint32_t, uint32_t>> styles{{0, WS_EX_TOPMOST}, {WS_CAPTION | WS_THICKFRAME, WS_EX_TOPMOST}};
  EXPECT_EQ(host.Styles, styles);
  SetNativeWindowHost(nullptr);
}

TEST_F(WindowLayerTest, SystemColoursHaveClassicDefaultsAndChangesAreAnnounced) {
  MessageRecorder rec(u"Recorder");
  HWND top = CreateWindowEx(0, u"Recorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD, 0, 0, 5, 5, top, 0, nullptr);
  HWND message = rec.Create();
  struct Case {
    int Index;
    uint32_t Colour;
  };
  // Colours are written as blue, green, red from the high byte down, so 0xE1FFFF is a light
  // yellow. The last two rows lie on either side of the valid indexes and give 0.
  const Case cases[] = {{COLOR_WINDOW, 0xFFFFFF}, {COLOR_WINDOWTEXT, 0x000000}, {COLOR_BTNSHADOW, 0x808080},
                        {COLOR_BTNHIGHLIGHT, 0xFFFFFF}, {COLOR_INFOBK, 0xE1FFFF}, {-1, 0}, {31, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetSysColor(c.Index), c.Colour) << c.Index;
  // The index 99 is ignored without spoiling the valid entry next to it.
  SetSysColors({{COLOR_WINDOW, 0x123456}, {99, 1}});
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x123456u);
  std::vector<HWND> told;
  for (auto& m : rec.Of(WM_SYSCOLORCHANGE)) told.push_back(m.Window);
  // Both lists are sorted because the order in which windows are told is not what is being
  // checked. The comparison still fails if a window is told twice, or if the child, which is not
  // on the expected list, is told.
  std::sort(told.begin(), told.end());
  std::vector<HWND> expected{top, message};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(told, expected);
  (void)child;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  SetWorkArea(TRect{0, 0, 1920, 1050});
  // The screen metrics follow the work area, so the height becomes 1050.
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1050);
  // Called in mid-test on purpose: it shows that the reset the fixture relies on brings back the
  // default colours and the work area of 1024 by 768.
  ResetWindowLayerForTesting();
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
  EXPECT_EQ(GetWorkArea(), (TRect{0, 0, 1024, 768}));
}

// A DPI-aware program: the sizes of scroll bars and windows follow the screen's DPI, as its fonts do.
TEST_F(WindowLayerTest, ControlMetricsGrowWithTheScreensDpi) {
  struct Case {
    int Dpi;
    int32_t Size;
  };
  // The sizes are 16 at 96 dpi, scaled by dpi / 96: 16 * 120 / 96 = 20, and 32 at 192.
  const Case cases[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
  for (const Case& c : cases) {
    SetPlatformScreenDpi(c.Dpi);
    for (int index : {SM_CXVSCROLL, SM_CYVSCROLL, SM_CXHSCROLL, SM_CYHSCROLL, SM_CYVTHUMB, SM_CXHTHUMB})
      EXPECT_EQ(GetSystemMetrics(index), c.Size) << c.Dpi << " dpi, metric " << index;
    // The smallest window grows alike.
    EXPECT_EQ(GetSystemMetrics(SM_CXMINTRACK), c.Size * 136 / 16) << c.Dpi << " dpi";
  }
  SetPlatformScreenDpi(0);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1) << "a line stays a line";
}

}  // namespace
}  // namespace slm::platform
