/*
 * Drives the player's application object on the main thread: its hidden window, message loop,
 * hooks and the reporting of handlers that throw. The fixture makes one application for each test,
 * because GetApplication and GetKvApplication expose a single current one. Tests queue work first
 * and then call Run, which returns after termination with the application already finalised, so
 * TearDown calls Shutdown only where that has not happened. Leftover quit messages are dropped
 * before and after a test, as they would end the next test's loop early.
 */
#include "player/app/winApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/winHooks.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// An event handler running a callable.
struct TFnHandler {
  std::function<void(TObject* sender, int32_t id, void* param)> Fn;
  void On(TObject* sender, int32_t id, void* param) { Fn(sender, id, param); }
  // The method is bound to this object's address, so the handler must neither move nor go away
  // while the application can still call it.
  TEventMethod Method() { return EventMethod<&TFnHandler::On>(this); }
};

// Reports go to a box (the windowed program's way) while it lives, so that tests can see them.
struct TWindowedReports {
  // The old flag is saved before the body changes it. The destructor's body restores it before the
  // member Reports is destroyed, so the capture covers the whole windowed phase.
  TWindowedReports() : mWasConsole(IsConsoleApp()) { SetConsoleApp(false); }
  ~TWindowedReports() { SetConsoleApp(mWasConsole); }
  bool mWasConsole;
  test::CaptureReports Reports;
};

void DropQuitMessages() {
  p::TMsg msg;
  // WM_QUIT is both ends of the filter, so other queued messages stay where they are; the loop
  // repeats until no quit message is left.
  while (p::PeekMessage(msg, nullptr, p::WM_QUIT, p::WM_QUIT, p::PM_REMOVE)) {
  }
}

class KvApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    ASSERT_TRUE(p::IsMainThread());
    DropQuitMessages();
    app = CreateKvApplication();
  }
  void TearDown() override {
    if (!app->Finalised()) app->Shutdown();
    app->Free();
    DropQuitMessages();
    EXPECT_EQ(GetApplication(), nullptr);
    EXPECT_EQ(GetKvApplication(), nullptr);
  }
  TKvApplication* app = nullptr;
};

TEST_F(KvApplication, TheHiddenWindowIsMadeOnceAndGoesAtShutdown) {
  EXPECT_EQ(GetKvApplication(), app);
  HWND h = app->Handle();
  ASSERT_TRUE(p::IsWindow(h));
  EXPECT_FALSE(p::IsWindowVisible(h));
  EXPECT_EQ(p::GetClassName(h), u"TKvApplication");
  EXPECT_EQ(p::GetWindowLongPtr(h, p::GWL_EXSTYLE) & p::WS_EX_TOOLWINDOW, p::WS_EX_TOOLWINDOW);
  const intptr_t style = p::GetWindowLongPtr(h, p::GWL_STYLE);
  EXPECT_EQ(style & p::WS_OVERLAPPEDWINDOW, p::WS_OVERLAPPEDWINDOW);
  app->Initialize();
  EXPECT_EQ(app->Handle(), h);
  app->SetTitle(u"Sh\u00F6w \U0001F600");
  EXPECT_EQ(app->GetTitle(), u"Sh\u00F6w \U0001F600");
  EXPECT_EQ(p::GetWindowText(h), u"Sh\u00F6w \U0001F600");
  // Shutdown takes the window class away together with the window, so a later application can
  // register the same class name again.
  app->Shutdown();
  EXPECT_FALSE(p::IsWindow(h));
  EXPECT_EQ(app->Handle(), nullptr);
  p::WNDCLASS wc;
  EXPECT_FALSE(p::GetClassInfo(u"TKvApplication", wc));
  EXPECT_TRUE(app->Finalised());
}

TEST_F(KvApplication, ASecondApplicationIsRefused) {
  test::CaptureReports reports;
  EXPECT_THROW(New<TKvApplication>(), EAbort);
  EXPECT_EQ(GetKvApplication(), app);
}

TEST_F(KvApplication, TerminateFromAnyThreadEndsRunWithEventZeroThenShutdown) {
  for (bool fromWorker : {true, false}) {
    // The first round uses the fixture's application; the second makes its own, since a round ends
    // by freeing the one it ran.
    if (!app) app = CreateKvApplication();
    std::vector<std::string> order;
    TFnHandler end;
    end.Fn = [&](TObject* sender, int32_t, void*) {
      order.push_back(sender == app && !app->Finalised() ? "end" : "end-wrong");
    };
    app->AddHandler(0, end.Method());
    TFnHandler work;
    work.Fn = [&](TObject*, int32_t, void*) {
      order.push_back("work");
      if (!fromWorker) app->Terminate();
    };
    const int32_t id = app->AddNewHandler(work.Method());
    // In the worker round Terminate follows Send on the same thread, and in the other round the
    // handler itself terminates. Both must give "work" before "end".
    std::thread worker([&] {
      app->Send(id, nullptr);  // handled inside Run
      if (fromWorker) app->Terminate();
    });
    EXPECT_FALSE(app->Terminated());
    app->Run();
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"work", "end"})) << fromWorker;
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(app->Finalised());
    app->Free();
    app = nullptr;
    DropQuitMessages();
  }
  // The last round left app null, and TearDown dereferences it.
  app = CreateKvApplication();
}

TEST_F(KvApplication, AQuitTakenByProcessMessagesEndsALaterRunAtOnce) {
  int handled = 0;
  TFnHandler work;
  work.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  const int32_t id = app->AddNewHandler(work.Method());
  app->Post(id, nullptr);
  p::PostQuitMessage(0);
  // This call handles the posted event and also takes the quit message, which only sets Terminated
  // here; the later Run has to remember it.
  app->ProcessMessages();
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(app->Terminated());
  // Run neither waits for nor dispatches another message: it ends the loop at once.
  struct TCounter {
    int count = 0;
    void On(HWND, TMessage&, bool& done) { ++count, done = true; }
  } counter;
  const UINT msg = HookManager()->AllocMessage();
  app->AddMessageHooks({msg}, MsgHookMethod<&TCounter::On>(&counter));
  p::PostMessage(app->Handle(), msg, 0, 0);
  app->Run();
  EXPECT_EQ(counter.count, 0);
  EXPECT_TRUE(app->Finalised());
  app->RemoveMessageHooks({msg}, MsgHookMethod<&TCounter::On>(&counter));
}

TEST_F(KvApplication, HooksOfTheHiddenWindowAndRaisingHandlers) {
  struct THook {
    std::vector<std::string> seen;
    void On(HWND, TMessage& m, bool& handled) {
      seen.push_back(std::to_string(m.WParam));
      if (m.WParam == 2) throw std::runtime_error("Broken");
      m.Result = 99;
      handled = true;
    }
    void After(HWND, TMessage& m) { seen.push_back("after " + std::to_string(m.Result)); }
  } hook;
  const UINT msg = HookManager()->AllocMessage();
  app->AddMessageHooks({msg}, MsgHookMethod<&THook::On>(&hook));
  // The after hook is registered under the base class pointer, and its removal below uses the same
  // cast so that both name the same key.
  HookManager()->AddAfterMessageHook(static_cast<TApplication*>(app), AfterMsgHookMethod<&THook::After>(&hook));
  TWindowedReports windowed;
  const test::CaptureReports& reports = windowed.Reports;
  EXPECT_EQ(p::SendMessage(app->Handle(), msg, 1, 0), 99);
  // A raising hook is reported; the message then gets the default handling.
  EXPECT_EQ(p::SendMessage(app->Handle(), msg, 2, 0), 0);
  // Parameter 1 is recorded, gets the result 99 and counts as handled. Parameter 2 is recorded but
  // throws before both assignments, so the default result 0 stands; the after hook runs in either
  // case.
  EXPECT_EQ(hook.seen, (std::vector<std::string>{"1", "after 99", "2", "after 0"}));
  ASSERT_EQ(reports.Boxes().size(), 1u);
  EXPECT_NE(reports.Boxes()[0].find("runtime_error"), std::string::npos);
  HookManager()->RemoveAfterMessageHook(static_cast<TApplication*>(app), AfterMsgHookMethod<&THook::After>(&hook));
  app->RemoveMessageHooks({msg}, MsgHookMethod<&THook::On>(&hook));
}

TEST_F(KvApplication, HandlerExceptionsInTheLoopAreReportedAndTheLoopGoesOn) {
  TFnHandler failing;
  failing.Fn = [&](TObject*, int32_t, void*) { throw std::runtime_error("Broken"); };
  int after = 0;
  TFnHandler counting;
  counting.Fn = [&](TObject*, int32_t, void*) {
    ++after;
    app->Terminate();
  };
  const int32_t bad = app->AddNewHandler(failing.Method());
  const int32_t good = app->AddNewHandler(counting.Method());
  // The failing event is queued first and only the second one terminates, so Run can return only
  // if the loop survived the exception.
  app->Post(bad, nullptr);
  app->Post(good, nullptr);
  TWindowedReports windowed;
  const test::CaptureReports& reports = windowed.Reports;
  app->Run();
  EXPECT_EQ(after, 1);
  ASSERT_EQ(reports.Boxes().size(), 1u);
  EXPECT_NE(reports.Boxes()[0].find("runtime_error"), std::string::npos);
}

}  // namespace
}  // namespace slm
