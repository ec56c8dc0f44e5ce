/*
 * Drives an application object through its message loop, window, reports and forms on the test's
 * own thread. Handlers are registered for event ids, and Post and Send bring those events to the
 * loop, also from workers. Ending the loop raises event 0 and then shuts the application down,
 * after which it counts as finalised. Message boxes are captured or answered by a handler instead
 * of being shown, and settings replaced for a test are put back before its local objects go.
 */
#include "foundation/app/vclApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/TestSupport.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/winAppEventList.h"
#include "foundation/app/winHooks.h"
#include "platform/base/PlatformMessageBox.h"

namespace slm {
namespace {

namespace p = platform;
using test::ApplicationFixture;
using test::PumpUntil;
using test::TFnHandler;
using test::TProbe;

using ApplicationLoop = ApplicationFixture;
using ApplicationWindow = ApplicationFixture;
using ApplicationReports = ApplicationFixture;

TEST_F(ApplicationLoop, TerminateFromAWorkerEndsRunThenEventZeroThenShutdown) {
  std::vector<std::string> order;
  TFnHandler end;
  // Event 0 must arrive while the application is still usable, so the handler records a different
  // word if the shutdown came first.
  end.Fn = [&](TObject*, int32_t, void*) { order.push_back(app->Finalised() ? "end-after" : "end"); };
  app->AddHandler(0, end.Method());
  TFnHandler work;
  work.Fn = [&](TObject*, int32_t, void*) { order.push_back("work"); };
  int32_t id = Register(work);
  EXPECT_FALSE(app->Terminated());
  std::thread worker([&] {
    app->Send(id, nullptr);  // handled inside Run
    app->Terminate();
  });
  app->Run();
  // Joined only after Run, because the worker's Send needs the loop to handle its event; joining
  // earlier would block both sides.
  worker.join();
  EXPECT_EQ(order, (std::vector<std::string>{"work", "end"}));
  EXPECT_TRUE(app->Terminated());
  EXPECT_TRUE(app->Finalised());
}

TEST_F(ApplicationLoop, QuitSeenByProcessMessagesStaysForTheLoop) {
  int handled = 0;
  TFnHandler work;
  work.Fn = [&](TObject*, int32_t, void*) { ++handled; };
  int32_t id = Register(work);
  app->Post(id, nullptr);
  // Posted after the work event, so a single ProcessMessages call handles the event and then meets
  // the quit message. It must keep that message, or the later Run would not return.
  p::PostQuitMessage(3);  // not through Terminate: the loop learns it from the message
  app->ProcessMessages();
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(app->Terminated());
  app->Run();  // returns at once on the kept quit message
  EXPECT_TRUE(app->Finalised());
}

TEST_F(ApplicationLoop, EventZeroHandlerThatRaisesStillShutsDown) {
  TFnHandler end;
  end.Fn = [&](TObject*, int32_t, void*) { throw Exception("End failed"); };
  app->AddHandler(0, end.Method());
  app->Terminate();
  test::CaptureReports reports;
  app->Run();
  EXPECT_TRUE(app->Finalised());
  // The exception is reported as title and text separated by a bar, with a period added, and does
  // not stop the shutdown.
  EXPECT_EQ(reports.Boxes(), (std::vector<std::string>{"Photavia|End failed."}));
}

TEST_F(ApplicationWindow, MessageHooksOfTheApplicationWindow) {
  struct THook {
    std::vector<std::string> seen;
    void On(HWND, TMessage& m, bool& handled) {
      seen.push_back(std::to_string(m.Msg) + ":" + std::to_string(m.WParam));
      // The hook's result becomes the return value of SendMessage, as the 99 below shows.
      m.Result = 99;
      handled = true;
    }
  } hook;
  const UINT first = HookManager()->AllocMessage();
  const UINT second = HookManager()->AllocMessage();
  app->AddMessageHooks({first, second}, MsgHookMethod<&THook::On>(&hook));
  p::PostMessage(app->Handle(), first, 1, 0);
  EXPECT_EQ(p::SendMessage(app->Handle(), second, 2, 0), 99);
  app->ProcessMessages();
  // The second message comes first: a sent message is handled during the call, while the posted
  // one waits for ProcessMessages.
  EXPECT_EQ(hook.seen, (std::vector<std::string>{std::to_string(second) + ":2", std::to_string(first) + ":1"}));
  // The hooks hold a pointer to the local object, so they must be removed before it goes out of
  // scope. After that a sent message gives 0 and nothing more is recorded.
  app->RemoveMessageHooks({first, second}, MsgHookMethod<&THook::On>(&hook));
  p::PostMessage(app->Handle(), first, 3, 0);
  EXPECT_EQ(p::SendMessage(app->Handle(), second, 4, 0), 0);
  app->ProcessMessages();
  EXPECT_EQ(hook.seen.size(), 2u);
}

TEST_F(ApplicationWindow, HiddenWindowTitleAndTaskbarStyle) {
  HWND h = app->Handle();
  ASSERT_TRUE(p::IsWindow(h));
  EXPECT_FALSE(p::IsWindowVisible(h));
  EXPECT_TRUE(p::IsMainThread());
  EXPECT_EQ(p::GetWindowThreadId(h), p::GetCurrentThreadId());
  // The fixture asked for the hidden taskbar button.
  intptr_t ex = p::GetWindowLongPtr(h, p::GWL_EXSTYLE);
  EXPECT_EQ(ex & p::WS_EX_APPWINDOW, 0);
  EXPECT_NE(ex & p::WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(StartupShowCommand(), p::SW_HIDE);
  EXPECT_EQ(app->GetTitle(), u"Photavia");
  // The emoji lies outside the 16-bit range and takes two code units, so this also shows that
  // surrogate pairs survive the round trip.
  app->SetTitle(u"Sh\u00F6w \U0001F600");
  EXPECT_EQ(app->GetTitle(), u"Sh\u00F6w \U0001F600");
  EXPECT_EQ(p::GetWindowText(h), u"Sh\u00F6w \U0001F600");
  // Closing the application window does not destroy it.
  p::SendMessage(h, p::WM_CLOSE, 0, 0);
  EXPECT_TRUE(p::IsWindow(h));
}

TEST_F(ApplicationWindow, ClipboardNotifierJoinsAndLeaves) {
  std::vector<TObject*> senders;
  app->SetClipboardNotifier([&](TObject* sender) { senders.push_back(sender); });
  // Replaces the callback without joining the notification a second time, so one clipboard change
  // leads to one call.
  app->SetClipboardNotifier([&](TObject* sender) { senders.push_back(sender); });  // joins once
  p::NotifyClipboardChanged();
  // The change reaches the callback through the message queue, not inside the notify call.
  app->ProcessMessages();
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], app);
  // Passing null leaves the notification; freeing the application while still joined is reported
  // as an error, as the next test shows.
  app->SetClipboardNotifier(nullptr);
  p::NotifyClipboardChanged();
  app->ProcessMessages();
  EXPECT_EQ(senders.size(), 1u);
}

// Uses no fixture because it creates and frees its own application. The notifier is left in place
// on purpose, and the report must not keep the application from being disposed.
TEST(ApplicationLifetime, DisposingWithAClipboardNotifierIsReported) {
  auto* app = CreateVCLApplication(false, true);
  app->SetClipboardNotifier([](TObject*) {});
  app->Shutdown();
  test::CaptureReports reports;
  app->Free();
  ASSERT_EQ(reports.Boxes().size(), 1u);
  EXPECT_NE(reports.Boxes()[0].find("'Remove clipboard notifier before destroy'"), std::string::npos);
  EXPECT_EQ(GetApplication(), nullptr);
}

// The last character decides, not the last byte: the final case ends in a two-byte letter and
// still gets its period. Text ending in punctuation stays as it is, and so does an empty message.
TEST_F(ApplicationReports, ExceptionMessagesGetAPeriodAfterLettersAndDigits) {
  struct Case {
    std::string message;
    std::string shown;
  } cases[] = {
      {"File not found", "File not found."},
      {"Value 5", "Value 5."},
      {"Stop!", "Stop!"},
      {"Bad (x)", "Bad (x)"},
      {"Done.", "Done."},
      {"Dash-", "Dash-"},
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F."},
  };
  for (const Case& c : cases) {
    test::CaptureReports reports;
    app->HandleException(app, Exception(c.message));
    EXPECT_EQ(reports.Boxes(), (std::vector<std::string>{"Photavia|" + c.shown})) << c.message;
  }
}

TEST_F(ApplicationReports, HandlerExceptionsInTheLoopAreShownAndTheLoopGoesOn) {
  std::atomic<int> disposed{0};
  TFnHandler failing;
  failing.Fn = [&](TObject*, int32_t, void*) { throw std::runtime_error("Broken"); };
  TFnHandler aborting;
  aborting.Fn = [&](TObject*, int32_t, void*) { throw EAbort("quiet"); };
  int after = 0;
  TFnHandler counting;
  counting.Fn = [&](TObject*, int32_t, void*) {
    // Ends the loop from the last event, so Run returns only if it went on past both failing
    // handlers.
    if (++after == 1) app->Terminate();
  };
  int32_t bad = Register(failing), quiet = Register(aborting), good = Register(counting);
  std::thread worker([&] {
    app->Post(bad, New<TProbe>(&disposed));
    app->Post(quiet, New<TProbe>(&disposed));
    app->Post(good, nullptr);
  });
  test::CaptureReports reports;
  // Unlike Send, Post does not wait for a handler, so the worker can finish before the loop runs.
  worker.join();
  app->Run();
  EXPECT_EQ(after, 1);
  // Both posted objects are disposed even though their handlers threw. The EAbort shows no box,
  // which leaves one report.
  EXPECT_EQ(disposed.load(), 2);
  EXPECT_EQ(reports.Boxes(), (std::vector<std::string>{"Photavia|Broken."}));
}

TEST_F(ApplicationReports, MessageBoxAnswersWithTheDefaultButton) {
  test::CaptureReports reports;
  // The answer is the first button of the set: Yes for a yes/no box and OK for a plain one.
  EXPECT_EQ(app->MessageBox(u"Save changes?", u"Photavia", p::MB_YESNO | p::MB_ICONQUESTION), p::IDYES);
  EXPECT_EQ(app->MessageBox(u"Done", u"Photavia", p::MB_OK), p::IDOK);
  EXPECT_EQ(reports.Boxes(), (std::vector<std::string>{"Photavia|Save changes?", "Photavia|Done"}));
}

// Plain top-level windows standing in for the task's forms.
struct TTaskWindows {
  TTaskWindows() {
    p::WNDCLASS wc;
    wc.ClassName = u"TaskWindowTest";
    wc.WndProc = p::MakeWndProc([this](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
      // WParam is nonzero when the window is being enabled and zero when it is being disabled.
      if (m == p::WM_ENABLE) EnableMessages.push_back(wp != 0);
      return p::DefWindowProc(w, m, wp, lp);
    });
    p::RegisterClass(wc);
    for (HWND& w : Shown) {
      w = p::CreateWindowEx(0, wc.ClassName, u"", p::WS_POPUP, 0, 0, 100, 100, nullptr, 0, nullptr);
      p::ShowWindow(w, p::SW_SHOW);
    }
    Hidden = p::CreateWindowEx(0, wc.ClassName, u"", p::WS_POPUP, 0, 0, 100, 100, nullptr, 0, nullptr);
  }
  // The windows go before their class, and before this object, which their window procedure points
  // to.
  ~TTaskWindows() {
    for (HWND w : Shown) p::DestroyWindow(w);
    p::DestroyWindow(Hidden);
    p::UnregisterClass(u"TaskWindowTest");
  }
  // Two separate questions: while the box is open not even one shown window may be enabled, and
  // afterwards both must be.
  bool AnyEnabled() const { return p::IsWindowEnabled(Shown[0]) || p::IsWindowEnabled(Shown[1]); }
  bool AllEnabled() const { return p::IsWindowEnabled(Shown[0]) && p::IsWindowEnabled(Shown[1]); }
  HWND Shown[2] = {};
  HWND Hidden = nullptr;
  std::vector<bool> EnableMessages;
};

// The box runs with the task's visible windows disabled and belongs to the active window; the
// windows, the active window and the focus come back afterwards, also when the box raises.
TEST_F(ApplicationReports, MessageBoxDisablesTheTaskWindowsAndGivesBackActivationAndFocus) {
  TTaskWindows task;
  struct Case {
    const char* Name;
    bool Raises;
    uint8_t BiDi;
    bool RtlFlag;
  };
  const Case cases[] = {
      {"answered", false, kBiDiLeftToRight, false},
      {"raising", true, kBiDiLeftToRight, false},
      {"right to left", false, kBiDiRightToLeft, true},
  };
  for (const Case& c : cases) {
    // Activation and focus are given to different windows, so mixing up the two when restoring
    // them would show.
    p::SetActiveWindow(task.Shown[1]);
    p::SetFocus(task.Shown[0]);
    app->SetBiDiMode(c.BiDi);
    p::TMessageBoxRequest seen;
    bool disabledMeanwhile = false;
    // Stands in for the box itself: it records the request and the window states at that moment,
    // then takes activation and focus away so that there is something to restore.
    p::MessageBoxHandler previous = p::SetMessageBoxHandler([&](const p::TMessageBoxRequest& request) -> int32_t {
      seen = request;
      disabledMeanwhile = !task.AnyEnabled();
      // The box moves activation and focus to itself.
      p::SetActiveWindow(task.Hidden);
      p::SetFocus(task.Hidden);
      if (c.Raises) throw std::runtime_error("box failed");
      return p::IDNO;
    });
    if (c.Raises) {
      EXPECT_THROW(app->MessageBox(u"Save?", u"Photavia", p::MB_YESNO), std::runtime_error) << c.Name;
    } else {
      EXPECT_EQ(app->MessageBox(u"Save?", u"Photavia", p::MB_YESNO), p::IDNO) << c.Name;
    }
    // The handler refers to locals of this loop pass, so it has to be replaced before they go.
    p::SetMessageBoxHandler(previous);
    EXPECT_TRUE(disabledMeanwhile) << c.Name;
    EXPECT_TRUE(p::IsWindowEnabled(task.Hidden)) << c.Name << ": hidden windows stay as they are";
    EXPECT_EQ(seen.Owner, task.Shown[1]) << c.Name;
    EXPECT_EQ(seen.Text, "Save?") << c.Name;
    // The caller passes only MB_YESNO, so the reading-order flag must come from the application's
    // BiDi mode.
    EXPECT_EQ((seen.Flags & p::MB_RTLREADING) != 0, c.RtlFlag) << c.Name;
    EXPECT_TRUE(task.AllEnabled()) << c.Name;
    EXPECT_EQ(p::GetActiveWindow(), task.Shown[1]) << c.Name;
    EXPECT_EQ(p::GetFocus(), task.Shown[0]) << c.Name;
  }
  // Each run disabled and enabled each shown window once.
  EXPECT_EQ(task.EnableMessages.size(), 2u * 2u * 3u);
}

// A form layer that records what the application asks of it.
class TRecordingForms : public IApplicationForms {
 public:
  void ShowForm(TRefObject* form) override { Shown.push_back(form); }
  void HideAllForms() override { ++Hides; }
  std::vector<TRefObject*> Shown;
  int Hides = 0;
};

TEST_F(ApplicationLoop, CreateFormKeepsFormsRunShowsTheMainFormAndShutdownHidesThem) {
  TRecordingForms forms;
  // The form layer is a local object, so the previous one is installed again at the end of the
  // test.
  IApplicationForms* previous = SetApplicationForms(&forms);
  struct Case {
    const char* Name;
    bool ShowMain;
    size_t Shown;
  };
  const Case cases[] = {{"shown", true, 1}, {"not shown", false, 0}};
  for (const Case& c : cases) {
    forms.Shown.clear();
    forms.Hides = 0;
    std::atomic<int> disposed{0};
    TProbe* first = nullptr;
    TProbe* second = nullptr;
    // The first form created becomes the main form; the second one is kept but does not replace
    // it.
    app->CreateForm(first, [&] { return New<TProbe>(&disposed); });
    app->CreateForm(second, [&] { return New<TProbe>(&disposed); });
    EXPECT_EQ(app->MainForm(), first) << c.Name;
    EXPECT_TRUE(app->ShowMainForm()) << c.Name;
    app->SetShowMainForm(c.ShowMain);
    // Queued before Run, so the loop ends by itself, yet the main form is still shown first if
    // that is asked for.
    p::PostQuitMessage(0);
    app->Run();
    EXPECT_EQ(forms.Shown.size(), c.Shown) << c.Name;
    if (c.Shown) {
      EXPECT_EQ(forms.Shown.front(), first) << c.Name;
    }
    // The shutdown at the end of Run hides the forms once, whether or not the main form was shown,
    // and disposes none of them.
    EXPECT_EQ(forms.Hides, 1) << c.Name;
    EXPECT_EQ(disposed.load(), 0) << c.Name << ": the application keeps its forms";
    // The forms go with the application.
    app->Free();
    EXPECT_EQ(disposed.load(), 2) << c.Name;
    // Each case uses up an application, so the fixture's pointer gets a new one for the next case
    // and for what follows the loop.
    app = CreateVCLApplication(true, true);
  }
  SetApplicationForms(previous);
}

}  // namespace
}  // namespace slm
