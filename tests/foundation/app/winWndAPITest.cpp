/*
 * Exercises the window API wrapper and window subclassing on windows of a test class. That class's
 * procedure writes "base:" and the message number to a journal, and TSub objects write their own
 * name before passing a message down, so the order of entries shows the path a message took. The
 * fixture notes the number of subclass records at the start, and a test must bring it back to that
 * number by its end. Message boxes are answered by a default or an installed handler, and the
 * waits of GetMessage go to a recording backend, so nothing needs a user or real time.
 */
#include "foundation/app/winWndAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/PlatformMessageBox.h"
#include "platform/WindowTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/winExtCommon.h"

namespace slm {
namespace {

namespace p = platform;

// A window class whose procedure journals the messages it sees.
class WndAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    api = WndAPI();
    p::WNDCLASS existing;
    // The class is not unregistered in TearDown, so it is registered only if an earlier test has
    // not done so.
    if (!p::GetClassInfo(u"WndAPITest", existing)) {
      p::WNDCLASS wc;
      wc.ClassName = u"WndAPITest";
      wc.WndProc = p::MakeWndProc([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The procedure outlives the fixture that registered it. It captures nothing and finds the
        // current journal through the static pointer, which is null between tests.
        if (Journal() != nullptr) Journal()->push_back("base:" + std::to_string(m));
        return DefaultWindowProc(h, m, w, l);
      });
      ASSERT_NE(api->RegisterClass(wc), 0);
    }
    Journal() = &journal;
    records = SubclassRecordCount();
  }
  void TearDown() override {
    // The journal vector dies with the fixture, so the pointer is cleared first; a window still
    // alive would otherwise write into freed memory.
    Journal() = nullptr;
    EXPECT_EQ(SubclassRecordCount(), records);
  }
  // Returns a reference to the pointer, so that SetUp and TearDown can assign through the call.
  static std::vector<std::string>*& Journal() {
    static std::vector<std::string>* journal = nullptr;
    return journal;
  }

  // The rectangle holds edges, while the create parameters want a size: the default {10, 20, 110,
  // 70} gives a window of 100 by 50 at 10, 20.
  HWND Create(uint32_t style = 0, HWND parent = nullptr, TRect r = {10, 20, 110, 70}) {
    TWndCreateParams cp;
    cp.ClassName = u"WndAPITest";
    cp.Style = style;
    cp.Left = r.Left;
    cp.Top = r.Top;
    cp.Width = r.Right - r.Left;
    cp.Height = r.Bottom - r.Top;
    cp.Parent = parent;
    return api->CreateWindow(cp, nullptr);
  }

  TWndAPI* api = nullptr;
  std::vector<std::string> journal;
  int32_t records = 0;
};

// A subclassing object: journals, then passes the message on.
struct TSub {
  std::string Name;
  std::vector<std::string>* Journal;
  // The procedure that was in place before this object, as returned by SubclassWindow. It must be
  // set before messages arrive, because Proc passes them on to it.
  WNDPROC Previous;
  LRESULT Proc(TWndProcArgs& a) {
    Journal->push_back(Name + ":" + std::to_string(a.Msg));
    return WndAPI()->CallWindowProc(Previous, a.Window, a.Msg, a.WParam, a.LParam);
  }
  // Binds Proc to this object's address, so the object must stay where it is while it subclasses a
  // window. A fresh result serves for undoing: UnsubclassWindow matches it with the one given to
  // SubclassWindow.
  TWndMethod Method() { return WndMethod<&TSub::Proc>(this); }
};

TEST_F(WndAPITest, TextBuffers) {
  // Empty text has no buffer at all, and a null buffer reads back as empty text whatever length is
  // given.
  EXPECT_EQ(api->TextToBuffer(u""), nullptr);
  char16_t* b = api->TextToBuffer(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[3], 0);
  // A length of -1 reads up to the terminator; 2 takes just two units.
  EXPECT_EQ(api->BufferToText(b, -1), u"abc");
  EXPECT_EQ(api->BufferToText(b, 2), u"ab");
  api->FreeTextBuffer(b);
  EXPECT_EQ(api->BufferToText(nullptr, 5), u"");
  EXPECT_EQ(api->AllocTextBuffer(0), nullptr);
}

TEST_F(WndAPITest, ShowWindowStateByIndexDirectOrThroughThePlacement) {
  struct Case {
    int32_t State;
    bool Visible, Minimized, Maximized;
  };
  // The state is an index of its own and not a Windows SW_ code: here 1 maximizes and 3 shows the
  // window normally, while SW_ has these two the other way round.
  const Case cases[] = {
      {0, false, false, false}, {1, true, false, true},  {2, true, true, false},  {3, true, false, false},
      {4, true, false, false},  {5, true, false, false}, {6, true, false, true},  {7, true, true, false},
      {8, true, true, false},   {9, true, false, false}, {10, true, false, false}, {11, true, false, false},
  };
  // Both routes must end in the same state, and a new window for each run keeps one case from
  // affecting the next.
  for (bool direct : {true, false})
    for (const auto& c : cases) {
      HWND h = Create();
      api->ShowWindowState(h, c.State, direct);
      EXPECT_EQ(p::IsWindowVisible(h), c.Visible) << c.State << " direct " << direct;
      EXPECT_EQ(p::IsIconic(h), c.Minimized) << c.State << " direct " << direct;
      EXPECT_EQ(p::IsZoomed(h), c.Maximized) << c.State << " direct " << direct;
      api->DestroyWindow(h);
    }
  HWND h = Create();
  api->ShowWindowState(h, 12, true);  // not a state: nothing happens
  api->ShowWindowState(h, -1, false);
  EXPECT_FALSE(p::IsWindowVisible(h));
  api->DestroyWindow(h);
}

TEST_F(WndAPITest, WindowBoundsOfMinimizedAndChildWindows) {
  HWND top = Create(0, nullptr, {10, 20, 110, 70});
  HWND child = Create(p::WS_CHILD, top, {5, 6, 25, 16});
  TRect r;
  api->GetWindowBounds(top, r);
  EXPECT_EQ(r, (TRect{10, 20, 110, 70}));
  api->GetWindowBounds(child, r);
  // A child's bounds are relative to its parent's client area, so the parent's position of 10, 20
  // does not show up in them.
  EXPECT_EQ(r, (TRect{5, 6, 25, 16}));
  api->ShowWindowState(top, 2, true);  // minimize
  api->GetWindowBounds(top, r);
  // A minimized window still reports the bounds it will be restored to.
  EXPECT_EQ(r, (TRect{10, 20, 110, 70}));
  api->GetWindowBounds(nullptr, r);
  // r still held the bounds of top, so this shows that a null window empties the rectangle instead
  // of leaving it alone.
  EXPECT_EQ(r, TRect{});
  // Destroying the parent destroys the child with it.
  api->DestroyWindow(top);
}

TEST_F(WndAPITest, WindowLongsAndText) {
  HWND h = Create();
  api->SetWindowText(h, u"Photavia");
  EXPECT_EQ(api->GetWindowText(h), u"Photavia");
  // Returns the value it replaces, which is 0 in a new window.
  EXPECT_EQ(api->SetWindowLong(h, p::GWLP_USERDATA, 99), 0);
  EXPECT_EQ(api->GetWindowLong(h, p::GWLP_USERDATA), 99);
  EXPECT_GE(api->RegisterWindowMessage(u"WndAPITestMessage"), p::kFirstRegisteredMessage);
  api->DestroyWindow(h);
}

TEST_F(WndAPITest, SubclassingTwiceAndUndoingInReverseRestoresTheFirstProcedure) {
  HWND h = Create();
  WNDPROC original = api->GetWindowProc(h);
  TSub a{"a", &journal, nullptr}, b{"b", &journal, nullptr};
  a.Previous = SubclassWindow(api, h, a.Method());
  b.Previous = SubclassWindow(api, h, b.Method());
  // Drops whatever was logged while the window was created and subclassed, so that only the
  // message sent next is compared.
  journal.clear();
  EXPECT_EQ(a.Previous, original);
  EXPECT_EQ(SubclassRecordCount(), records + 2);
  api->SendMessage(h, p::WM_USER, 0, 0);
  // 1024 is WM_USER. The procedure installed last sees the message first.
  EXPECT_EQ(journal, (std::vector<std::string>{"b:1024", "a:1024", "base:1024"}));
  // b is on top, so it goes first. Each undo then finds its own procedure installed in the window
  // and can simply put back the one it replaced.
  UnsubclassWindow(api, h, b.Previous, b.Method());
  UnsubclassWindow(api, h, a.Previous, a.Method());
  EXPECT_EQ(api->GetWindowProc(h), original);
  EXPECT_EQ(SubclassRecordCount(), records);
  journal.clear();
  api->SendMessage(h, p::WM_USER, 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"base:1024"}));
  api->DestroyWindow(h);
}

TEST_F(WndAPITest, UndoingTheLowerOfTwoLeavesAForwarderThatGoesWithTheWindow) {
  HWND h = Create();
  TSub a{"a", &journal, nullptr}, b{"b", &journal, nullptr};
  a.Previous = SubclassWindow(api, h, a.Method());
  b.Previous = SubclassWindow(api, h, b.Method());
  // a is not on top: the window calls b, and b.Previous still leads to a's procedure. That
  // procedure has to keep working, so the record stays and only forwards.
  UnsubclassWindow(api, h, a.Previous, a.Method());
  journal.clear();
  EXPECT_EQ(SubclassRecordCount(), records + 2);  // the released record stays
  api->SendMessage(h, p::WM_USER, 0, 0);
  // a is no longer called, the procedure below it still is.
  EXPECT_EQ(journal, (std::vector<std::string>{"b:1024", "base:1024"}));
  UnsubclassWindow(api, h, b.Previous, b.Method());
  // b was on top, so its record goes at once and the window is left with a's forwarder.
  EXPECT_EQ(SubclassRecordCount(), records + 1);
  journal.clear();
  api->DestroyWindow(h);
  // The forwarder removed itself on WM_DESTROY and still passed WM_NCDESTROY on.
  EXPECT_EQ(SubclassRecordCount(), records);
  // 2 is WM_DESTROY and 130 is WM_NCDESTROY. Neither a nor b appears, since both were undone
  // before.
  EXPECT_EQ(journal, (std::vector<std::string>{"base:2", "base:130"}));
}

TEST_F(WndAPITest, SubclassingAsserts) {
  // Collects the assertion reports, so that they can be counted below.
  test::CaptureReports reports;
  HWND h = Create();
  TSub a{"a", &journal, nullptr};
  EXPECT_THROW(UnsubclassWindow(api, h, nullptr, a.Method()), EAbort);  // never subclassed
  EXPECT_THROW(SubclassWindow(api, reinterpret_cast<HWND>(0x5), a.Method()), EAbort);
  bool threw = false;
  // A window can be subclassed only from the thread it belongs to. The exception is caught inside
  // the thread function because one that leaves it would end the program.
  std::thread([&] {
    try {
      SubclassWindow(api, h, a.Method());
    } catch (const EAbort&) {
      threw = true;
    }
  }).join();
  EXPECT_TRUE(threw);
  // One box for each of the three refused calls. None of them leaves a record behind, or the count
  // in TearDown would differ.
  EXPECT_EQ(reports.Boxes().size(), 3u);
  api->DestroyWindow(h);
}

TEST_F(WndAPITest, SubclassedWindowDestroyedKeepsItsRecordUntilUnsubclassed) {
  HWND h = Create();
  TSub a{"a", &journal, nullptr};
  a.Previous = SubclassWindow(api, h, a.Method());
  api->DestroyWindow(h);
  // Unlike a forwarder, a record whose object has not been released survives its window, and the
  // owner still has to undo it.
  EXPECT_EQ(SubclassRecordCount(), records + 1);
  UnsubclassWindow(api, h, a.Previous, a.Method());  // the window has gone: just forgotten
  EXPECT_EQ(SubclassRecordCount(), records);
}

TEST_F(WndAPITest, MessageBoxShowsAndAnswersWithTheDefaultButton) {
  test::CaptureReports reports;
  EXPECT_EQ(api->MessageBox(nullptr, u"Text", u"Caption", p::MB_OK | p::MB_ICONERROR), p::IDOK);
  EXPECT_EQ(api->MessageBox(nullptr, u"Sure?", u"Q", p::MB_YESNO), p::IDYES);
  // With 0x100 the second button is the default: No for yes/no, Cancel for OK/cancel.
  EXPECT_EQ(api->MessageBox(nullptr, u"Sure?", u"Q", p::MB_YESNO | 0x100), p::IDNO);
  EXPECT_EQ(api->MessageBox(nullptr, u"Sure?", u"Q", p::MB_OKCANCEL | 0x100), p::IDCANCEL);
  ASSERT_EQ(reports.Boxes().size(), 4u);
  EXPECT_EQ(reports.Boxes()[0], "Caption|Text");
}

TEST_F(WndAPITest, AnInstalledBoxAnswersForTheUser) {
  // The box the toolkit installs answers; the callers get that answer, not the default.
  std::vector<p::TMessageBoxRequest> asked;
  int32_t answer = 0;
  // The handler refers to asked and answer, which are locals of this test, so the previous handler
  // has to be back before they go out of scope.
  p::MessageBoxHandler previous = p::SetMessageBoxHandler([&](const p::TMessageBoxRequest& box) {
    asked.push_back(box);
    return answer;
  });
  struct Case {
    UINT flags;
    int32_t given;     // what the box answers (0: none)
    int32_t expected;  // what the caller receives
  };
  const Case cases[] = {
      {p::MB_YESNO | p::MB_ICONQUESTION, p::IDNO, p::IDNO},
      {0x0003, p::IDCANCEL, p::IDCANCEL},  // yes, no, cancel
      {p::MB_OKCANCEL | 0x100, p::IDOK, p::IDOK},
      {p::MB_YESNO | 0x100, 0, p::IDNO},  // no answer: the default button
      {p::MB_OK, 0, p::IDOK},
  };
  for (const Case& c : cases) {
    answer = c.given;
    EXPECT_EQ(api->MessageBox(nullptr, u"Save changes to \u00AB\u65E5\u00BB?", u"Photavia", c.flags), c.expected)
        << std::hex << c.flags;
    // The narrow-text function must reach the same handler and give the same answer.
    EXPECT_EQ(ShowMessageBoxA(nullptr, "Sure?", "Q", c.flags), c.expected) << std::hex << c.flags;
  }
  p::SetMessageBoxHandler(std::move(previous));
  // Five cases, each asked once through either function.
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_EQ(asked[0].Caption, "Photavia");
  // The handler receives UTF-8: the two quotation marks take two bytes each and the character
  // between them three.
  EXPECT_EQ(asked[0].Text, "Save changes to \xC2\xAB\xE6\x97\xA5\xC2\xBB?");
  // The question icon reaches the handler as Information.
  EXPECT_EQ(asked[0].Icon, p::TMessageBoxIcon::Information);
  EXPECT_EQ(asked[0].Flags, static_cast<uint32_t>(p::MB_YESNO | p::MB_ICONQUESTION));
}

TEST_F(WndAPITest, UtilityClassesUseTheDefaultProcedure) {
  p::WNDCLASS wc;
  wc.ClassName = u"WndAPIUtility";
  wc.WndProc = DefaultWindowProcObject();
  p::WNDCLASS existing;
  if (!p::GetClassInfo(wc.ClassName, existing)) {
    ASSERT_NE(api->RegisterClass(wc), 0);
  }
  TWndCreateParams cp;
  cp.ClassName = u"WndAPIUtility";
  cp.WindowName = u"util";
  // A message-only window: it has no place on the screen but still receives messages.
  cp.Parent = p::HWND_MESSAGE;
  HWND h = api->CreateWindow(cp, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api->GetWindowText(h), u"util");
  api->SendMessage(h, p::WM_CLOSE, 0, 0);  // the default closes by destroying
  EXPECT_FALSE(p::IsWindow(h));
  // A class can be unregistered only when none of its windows is left, so this follows the close.
  EXPECT_TRUE(api->UnregisterClass(u"WndAPIUtility", nullptr));
}

// An event backend that records how long each wait may last and, on its first wait, posts the
// message the waiting GetMessage is after (so that no test ever blocks).
class TRecordingBackend : public p::IEventBackend {
 public:
  explicit TRecordingBackend(HWND target) : mTarget(target) {}
  void Wait(int32_t timeoutMs) override {
    Waits.push_back(timeoutMs);
    // With a null target the message goes to the calling thread's own queue, which is what a
    // filter for thread messages needs.
    p::PostMessage(mTarget, p::WM_USER + 1, 0, 0);
  }
  void Wake() override {}
  void Pump() override {}
  // The timeouts in order of the calls, in milliseconds; -1 is a wait without limit.
  std::vector<int32_t> Waits;

 private:
  HWND mTarget;
};

TEST_F(WndAPITest, GetMessageWaitsOnlyForTimersItsFilterTakes) {
  test::FakeClock clock;
  HWND a = Create();
  HWND b = Create();
  struct Case {
    const char* name;
    HWND timerWindow;  // the timer's window (null: a thread timer)
    uint32_t elapsed;  // of the timer's 50 ms
    HWND filter;
    UINT first, last;
    int32_t firstWait;  // of the wait before the posted message arrives
  };
  // A timer may shorten the wait only if the filter would take its WM_TIMER. The fourth row from
  // these two sides: 50 ms with 20 elapsed leaves 30 for the filter's own window, while the same
  // timer on another window leaves the wait unlimited.
  const Case cases[] = {
      {"due timer of another window", b, 60, a, 0, 0, -1},
      {"due timer outside the range", a, 60, a, p::WM_USER, p::WM_USER + 10, -1},
      {"due window timer, thread messages only", a, 60, p::kThreadMessagesOnly, 0, 0, -1},
      {"due thread timer, a window's messages", nullptr, 60, a, 0, 0, -1},
      {"timer of the filter's window not yet due", a, 20, a, 0, 0, 30},
      {"timer of another window not yet due", b, 20, a, 0, 0, -1},
  };
  for (const Case& c : cases) {
    // The message the first wait posts is one the filter takes.
    auto backend = std::make_shared<TRecordingBackend>(c.filter == p::kThreadMessagesOnly ? nullptr : a);
    p::SetEventBackend(backend);
    // For a null window SetTimer ignores the given id and returns one of its own, so KillTimer
    // below uses the returned id.
    uintptr_t id = p::SetTimer(c.timerWindow, 1, 50);
    ASSERT_NE(id, 0u) << c.name;
    clock.Advance(c.elapsed);
    p::TMsg msg;
    EXPECT_TRUE(api->GetMessage(msg, c.filter, c.first, c.last)) << c.name;
    // The backend is put back before the checks, so a failing one does not leave it installed.
    p::SetEventBackend(nullptr);
    p::KillTimer(c.timerWindow, id);
    // The message comes from the first wait: a spinning loop would have waited 0 ms again and again.
    EXPECT_EQ(msg.Message, p::WM_USER + 1) << c.name;
    ASSERT_FALSE(backend->Waits.empty()) << c.name;
    // Only the first wait is compared, as that is the one made before any message was posted.
    EXPECT_EQ(backend->Waits[0], c.firstWait) << c.name;
    // Whatever the first wait posted and this filter left is taken away.
    while (p::PeekMessage(msg, nullptr, 0, 0, p::PM_REMOVE)) {
    }
  }
  // A due timer the filter takes comes at once, without a wait.
  auto backend = std::make_shared<TRecordingBackend>(a);
  p::SetEventBackend(backend);
  p::SetTimer(a, 2, 50);
  clock.Advance(60);
  p::TMsg msg;
  EXPECT_TRUE(api->GetMessage(msg, a, 0, 0));
  p::SetEventBackend(nullptr);
  EXPECT_EQ(msg.Message, p::WM_TIMER);
  // WParam carries the id given to SetTimer.
  EXPECT_EQ(msg.WParam, 2u);
  EXPECT_TRUE(backend->Waits.empty());
  p::KillTimer(a, 2);
  api->DestroyWindow(a);
  api->DestroyWindow(b);
}

}  // namespace
}  // namespace slm
