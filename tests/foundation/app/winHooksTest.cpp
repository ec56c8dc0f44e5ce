/*
 * Checks the hook manager, which hands out private message numbers and calls registered handlers
 * for window messages, for the stage after a message, and for keyboard input. Message hooks are
 * filed under an owner address, and a dispatch for one owner must not reach another's handlers. A
 * journal shared by the handlers of a test records who ran and in what order, newest first within
 * a list. The tests also cover hooks that disappear during a dispatch and removals that find
 * nothing. Each fixture test has its own manager, so numbering and hook lists start afresh.
 */
#include "foundation/app/winHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// A handler object whose hook methods run a callable and journal their name.
struct THandler {
  // The journal is borrowed and may be null, in which case nothing is recorded. It has to outlive
  // the handler.
  THandler(std::string name, std::vector<std::string>* journal) : Name(std::move(name)), Journal(journal) {}
  std::string Name;
  std::vector<std::string>* Journal = nullptr;
  std::function<void(HWND, TMessage&, bool&)> Fn;

  void On(HWND w, TMessage& m, bool& handled) {
    // The name is written before the callable runs, so the journal shows the calling order even if
    // the callable removes hooks.
    if (Journal) Journal->push_back(Name);
    if (Fn) Fn(w, m, handled);
  }
  void After(HWND, TMessage& m) {
    if (Journal) Journal->push_back(Name + ":after:" + std::to_string(m.Msg));
  }
  void Key(WPARAM first, LPARAM second, bool& handled) {
    // The second parameter carries the address of the key data as an integer, so it is valid only
    // for the duration of the call. The key code is copied into the journal text.
    auto* key = reinterpret_cast<const platform::KBDLLHOOKSTRUCT*>(second);
    if (Journal) Journal->push_back(Name + ":" + std::to_string(first) + ":" + std::to_string(key->VkCode));
    if (Fn) {
      TMessage m;
      // The callable gets a null window and an empty message here. Only the handled flag has any
      // effect on the caller.
      Fn(nullptr, m, handled);
    }
  }
  // The result refers to this object, so the handler must stay alive while it is hooked. Separate
  // calls yield values that compare equal, which is what lets a removal find the hook it was added
  // with.
  TMsgHookMethod Method() { return MsgHookMethod<&THandler::On>(this); }
  TAfterMsgHookMethod AfterMethod() { return AfterMsgHookMethod<&THandler::After>(this); }
  TKbdHookMethod KeyMethod() { return KbdHookMethod<&THandler::Key>(this); }
};

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = New<TPrivateHookManager>(); }
  void TearDown() override { manager->Free(); }

  // Sends one message through the hooks with a null window and returns the flag as the handlers
  // left it. The owner serves only as a key.
  bool Dispatch(const void* owner, UINT msg, WPARAM w = 0) {
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    bool handled = false;
    manager->DispatchMessageHooks(owner, nullptr, handled, m);
    return handled;
  }

  TPrivateHookManager* manager = nullptr;
  std::vector<std::string> journal;
  // Only the addresses count. The two variables give distinct keys, and their values are not used.
  int ownerA = 0, ownerB = 0;  // owner keys
};

TEST_F(HooksTest, PrivateNumbersStartAt5121AndNamesKeepTheirNumber) {
  EXPECT_EQ(manager->AllocMessage(), 5121u);
  EXPECT_EQ(manager->AllocMessage(), 5122u);
  UINT a = manager->AllocNamedMessage(u"Alpha");
  EXPECT_EQ(a, 5123u);
  // Names are matched without regard to case, and a known name uses up no number: Beta gets 5124,
  // directly after Alpha's 5123.
  EXPECT_EQ(manager->AllocNamedMessage(u"alpha"), a);
  EXPECT_EQ(manager->AllocNamedMessage(u"Beta"), 5124u);
  EXPECT_EQ(manager->AllocMessage(), 5125u);
}

TEST_F(HooksTest, AllocMessageIsAtomicAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<std::vector<UINT>> got(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends to its own vector, and the outer vector already has its four entries,
      // so the test itself needs no lock.
      for (int i = 0; i < 1000; ++i) got[t].push_back(manager->AllocMessage());
    });
  for (auto& t : threads) t.join();
  std::vector<bool> seen(4000, false);
  for (auto& v : got)
    for (UINT n : v) {
      // The range checks must stop the test before the number is used as an index. With 4000
      // numbers in a range of 4000 and no duplicates, there can be no gaps either.
      ASSERT_GE(n, 5121u);
      ASSERT_LT(n, 5121u + 4000u);
      EXPECT_FALSE(seen[n - 5121]);
      seen[n - 5121] = true;
    }
}

TEST_F(HooksTest, HandlersOfTheOwnerRunNewestFirstAndAllSeeTheFlag) {
  THandler first{"first", &journal}, second{"second", &journal}, stranger{"stranger", &journal};
  std::vector<bool> flagsSeen;
  first.Fn = [&](HWND, TMessage& m, bool& handled) {
    flagsSeen.push_back(handled);
    m.Result = 7;
  };
  second.Fn = [&](HWND, TMessage&, bool& handled) {
    // This handler was added last and runs first, so it sees the flag still false. Setting it does
    // not end the walk: the older handler runs too, sees true and can still set the result.
    flagsSeen.push_back(handled);
    handled = true;
  };
  manager->AddMessageHooks(&ownerA, {0x1401}, first.Method());
  manager->AddMessageHooks(&ownerA, {0x1401}, second.Method());
  manager->AddMessageHooks(&ownerB, {0x1401}, stranger.Method());
  TMessage m;
  m.Msg = 0x1401;
  bool handled = false;
  manager->DispatchMessageHooks(&ownerA, nullptr, handled, m);
  EXPECT_TRUE(handled);
  EXPECT_EQ(m.Result, 7);
  EXPECT_EQ(journal, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(flagsSeen, (std::vector<bool>{false, true}));
}

TEST_F(HooksTest, SameBucketDifferentNumberIsNotCalled) {
  THandler h{"h", &journal};
  manager->AddMessageHooks(&ownerA, {0x1401}, h.Method());
  // 0x1401 and 0x1501 share their low byte. Landing in the same bucket is not enough, so the full
  // number has to be compared before a handler is called.
  EXPECT_FALSE(Dispatch(&ownerA, 0x1501));
  EXPECT_TRUE(journal.empty());
  Dispatch(&ownerA, 0x1401);
  EXPECT_EQ(journal.size(), 1u);
}

TEST_F(HooksTest, AnyMessageHooksRunBeforeNumberHooksForTheirOwnerOnly) {
  THandler any{"any", &journal}, num{"num", &journal}, other{"other", &journal};
  manager->AddMessageHooks(&ownerA, {10, 20}, num.Method());
  manager->AddAnyMessageHook(&ownerA, any.Method());
  manager->AddAnyMessageHook(&ownerB, other.Method());
  Dispatch(&ownerA, 10);
  Dispatch(&ownerA, 20);
  // No number hook exists for 30, so only the owner's general hook runs, which accounts for the
  // single last entry.
  Dispatch(&ownerA, 30);
  EXPECT_EQ(journal, (std::vector<std::string>{"any", "num", "any", "num", "any"}));
  manager->RemoveAnyMessageHook(&ownerA, any.Method());
  // The numbers are given in a different order from the registration, and the removal must still
  // find both.
  manager->RemoveMessageHooks(&ownerA, {20, 10}, num.Method());
  journal.clear();
  Dispatch(&ownerA, 10);
  EXPECT_TRUE(journal.empty());
}

TEST_F(HooksTest, AHandlerMayRemoveItsOwnHookOrAnotherDuringTheWalk) {
  THandler a{"a", &journal}, b{"b", &journal}, c{"c", &journal};
  // Registered c, b, a: they run a, b, c.
  manager->AddMessageHooks(&ownerA, {5}, c.Method());
  manager->AddMessageHooks(&ownerA, {5}, b.Method());
  manager->AddMessageHooks(&ownerA, {5}, a.Method());
  a.Fn = [&](HWND, TMessage&, bool&) {
    // The walk is standing on this hook while it is removed. It must get from there to c without
    // calling b, which is removed before its turn.
    manager->RemoveMessageHooks(&ownerA, {5}, a.Method());  // itself
    manager->RemoveMessageHooks(&ownerA, {5}, b.Method());  // the next one
  };
  Dispatch(&ownerA, 5);
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
  journal.clear();
  Dispatch(&ownerA, 5);
  EXPECT_EQ(journal, (std::vector<std::string>{"c"}));
}

TEST_F(HooksTest, RemovingAMissingHookReportsAndChangesNothing) {
  test::CaptureReports reports;
  THandler h{"h", &journal}, never{"never", &journal};
  manager->AddMessageHooks(&ownerA, {1}, h.Method());
  try {
    // Number 1 has a hook and 2 has none. The call must fail as a whole, so it may not drop the
    // hook for 1 before discovering that 2 is missing.
    manager->RemoveMessageHooks(&ownerA, {1, 2}, h.Method());
    FAIL() << "no assertion";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("'UnHook error' (winHooks.cpp"), std::string::npos) << e.Message();
  }
  Dispatch(&ownerA, 1);
  EXPECT_EQ(journal.size(), 1u);  // the hook for 1 is still there
  EXPECT_THROW(manager->RemoveMessageHooks(&ownerB, {1}, h.Method()), EAbort);
  EXPECT_THROW(manager->RemoveAnyMessageHook(&ownerA, never.Method()), EAbort);
  EXPECT_THROW(manager->RemoveAfterMessageHook(&ownerA, never.AfterMethod()), EAbort);
  EXPECT_THROW(manager->RemoveKeyboardHook(never.KeyMethod()), EAbort);
  // Every refused removal produces one box: the one in the try block and the four after it. The
  // boxes are in call order, so index 1 is the wrong owner and index 2 the general hook.
  EXPECT_EQ(reports.Boxes().size(), 5u);
  EXPECT_NE(reports.Boxes()[1].find("'UnHook error'"), std::string::npos);
  EXPECT_NE(reports.Boxes()[2].find("'Assertion failure' (winHooks.cpp"), std::string::npos);
}

TEST_F(HooksTest, AfterHooksRunForTheirOwner) {
  THandler h{"h", &journal}, other{"o", &journal};
  manager->AddAfterMessageHook(&ownerA, h.AfterMethod());
  manager->AddAfterMessageHook(&ownerB, other.AfterMethod());
  TMessage m;
  m.Msg = 42;
  manager->DispatchAfterMessageHooks(&ownerA, nullptr, m);
  EXPECT_EQ(journal, (std::vector<std::string>{"h:after:42"}));
  manager->RemoveAfterMessageHook(&ownerA, h.AfterMethod());
  // The second dispatch must add nothing, so the journal stays at the one entry from before the
  // removal.
  manager->DispatchAfterMessageHooks(&ownerA, nullptr, m);
  EXPECT_EQ(journal.size(), 1u);
}

TEST_F(HooksTest, KeyboardHandlersSeeKeysFromTheWindowLayerAndCanStopThem) {
  THandler first{"first", &journal}, second{"second", &journal};
  second.Fn = [](HWND, TMessage&, bool& handled) { handled = true; };
  manager->AddKeyboardHook(first.KeyMethod());
  // Adding the first keyboard handler installs the hook in the window layer, and removing the last
  // one takes it out again, as checked below.
  EXPECT_TRUE(manager->KeyboardHookInstalled());
  platform::WNDCLASS wc;
  wc.ClassName = u"HookKeys";
  wc.WndProc = platform::MakeWndProc(&platform::DefWindowProc);
  platform::RegisterClass(wc);
  HWND w = platform::CreateWindowEx(0, u"HookKeys", u"", 0, 0, 0, 1, 1, platform::HWND_MESSAGE, 0, nullptr);
  platform::KBDLLHOOKSTRUCT key;
  key.VkCode = 'A';
  EXPECT_TRUE(platform::PostKeyMessage(w, platform::WM_KEYDOWN, 'A', 0, key));
  manager->AddKeyboardHook(second.KeyMethod());
  // The newer handler marks the key as handled, so the window layer refuses to post it. The older
  // handler is still called, which is why the journal has two entries for this key.
  EXPECT_FALSE(platform::PostKeyMessage(w, platform::WM_KEYUP, 'A', 0, key));  // dropped
  // 256 and 257 are the key-down and key-up message numbers, and 65 is the code of 'A'. The second
  // handler is absent from the first key because it was added later.
  EXPECT_EQ(journal, (std::vector<std::string>{"first:256:65", "second:257:65", "first:257:65"}));
  manager->RemoveKeyboardHook(second.KeyMethod());
  manager->RemoveKeyboardHook(first.KeyMethod());
  EXPECT_FALSE(manager->KeyboardHookInstalled());
  journal.clear();
  platform::PostKeyMessage(nullptr, platform::WM_KEYDOWN, 'A', 0, key);
  EXPECT_TRUE(journal.empty());
  platform::DestroyWindow(w);
  platform::TMsg msg;
  // The accepted key-down may still be in this thread's message queue. Emptying the queue keeps it
  // from turning up in a later test.
  while (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_REMOVE)) {
  }
}

TEST(HookManagerGlobal, IsOneObjectForTheProcess) {
  THookManager* m = HookManager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(HookManager(), m);
}

}  // namespace
}  // namespace slm
