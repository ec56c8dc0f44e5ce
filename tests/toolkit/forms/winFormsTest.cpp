/*
 * Checks the form layer from its pure functions up to live windows. The first tests map border
 * kinds, cursor kinds and session codes to their results without a form. The others create a
 * TKvForm with the window controller, get its native window through Handle() or Show(), and send
 * messages or change properties to see both directions of the link: form to window and window back
 * to form. Small listener structs record the events raised. Forms that free themselves, or are
 * freed in the middle of a test, are held by plain pointers instead of TRef.
 */
#include "toolkit/forms/winForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/app/kxInputUtils.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::NativeToolkitTest;

struct TFormCodes {
  // Codes are kept in order of arrival across all followed events, so a test can compare the whole
  // sequence and notice extra or missing ones.
  std::vector<int32_t> Codes;
  void On(TObject*, int32_t code, void*) { Codes.push_back(code); }
  // Registers the same method once for each code. The handlers keep a pointer to this object, so
  // it must not be moved afterwards.
  void Follow(TKvForm* form, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes) form->Events()->AddHandler(c, EventMethod<&TFormCodes::On>(this));
  }
};

TEST(WinForms, BorderKindsGiveTheirWindowStyles) {
  struct Case {
    uint8_t Kind;
    uint8_t Icons;
    uint8_t State;
    bool Top, Visible;
    uint32_t Style, ExStyle;
  };
  // The part that the expected styles of kinds 1, 2 and 3 have in common.
  constexpr uint32_t kSizeable = 0x06C40000;
  // The rows vary icons and state along with the kind. Kind 2 with icons 1 and state 2 gets the
  // system menu and the maximized bit but no boxes; kind 3 with icons 6 lacks the system menu and
  // therefore gets no boxes either. Kind 5 is offered icons 15 and keeps the system menu, the
  // minimize box and the context help, but no maximize box.
  const Case cases[] = {
      {0, 7, 0, false, false, p::WS_POPUP, p::WS_EX_CONTROLPARENT},
      {1, 7, 0, false, true, kSizeable | p::WS_VISIBLE | p::WS_SYSMENU | p::WS_MINIMIZEBOX | p::WS_MAXIMIZEBOX,
       p::WS_EX_WINDOWEDGE | p::WS_EX_CONTROLPARENT},
      {2, 1, 2, true, false, kSizeable | p::WS_MAXIMIZE | p::WS_SYSMENU,
       p::WS_EX_WINDOWEDGE | p::WS_EX_TOOLWINDOW | p::WS_EX_CONTROLPARENT | p::WS_EX_TOPMOST},
      {3, 6, 1, false, false, kSizeable | p::WS_MINIMIZE, p::WS_EX_WINDOWEDGE | p::WS_EX_TOOLWINDOW | p::WS_EX_CONTROLPARENT},
      {4, 15, 0, false, false, p::WS_POPUP | p::WS_BORDER, p::WS_EX_WINDOWEDGE | p::WS_EX_CONTROLPARENT},
      {5, 15, 0, false, false, p::WS_CAPTION | p::WS_SYSMENU | p::WS_MINIMIZEBOX,
       p::WS_EX_WINDOWEDGE | p::WS_EX_CONTROLPARENT | p::WS_EX_CONTEXTHELP},
      {6, 7, 0, false, false, p::WS_CAPTION | p::WS_SYSMENU, p::WS_EX_WINDOWEDGE | p::WS_EX_CONTROLPARENT},
  };
  for (const Case& c : cases) {
    uint32_t ex = 0, style = 0;
    // The icons go through the filter first, as a form would do it, because not every border can
    // show each icon. Both style words are results, with the extended one passed first.
    WindowStylesForBorder(c.State, c.Kind, FilterBorderIcons(c.Kind, c.Icons), ex, style, c.Top, c.Visible);
    EXPECT_EQ(style, c.Style) << int(c.Kind);
    EXPECT_EQ(ex, c.ExStyle) << int(c.Kind);
  }
  uint32_t ex = 0, style = 0;
  // Kind 7 is one past the last valid kind and must abort instead of giving some default style.
  EXPECT_THROW(WindowStylesForBorder(0, 7, 0, ex, style, false, false), EAbort);
}

TEST(WinForms, FormCursorKindsMapToStandardCursors) {
  struct Case {
    int32_t Kind;
    uintptr_t Cursor;
  };
  // Kind -1 means no cursor at all, which is 0. Kinds 5, -14 and -24 give the arrow just as kind 0
  // does.
  const Case cases[] = {{0, p::IDC_ARROW},     {-1, 0},           {-4, p::IDC_IBEAM}, {-9, p::IDC_SIZEWE},
                        {-11, p::IDC_WAIT},    {-21, p::IDC_HAND}, {-22, p::IDC_SIZEALL}, {-24, p::IDC_ARROW},
                        {5, p::IDC_ARROW},     {-18, p::IDC_NO},  {-14, p::IDC_ARROW}};
  for (const Case& c : cases) {
    SetCursorByKind(c.Kind);
    EXPECT_EQ(p::GetCursor(), c.Cursor) << c.Kind;
  }
}

TEST(WinForms, TheSessionIsNeverReportedLockedWithoutNotifications) {
  EXPECT_FALSE(IsSessionLocked());
  EXPECT_FALSE(SessionManager()->Registered());
  // Codes are fed in by hand, as nothing is registered to deliver them: 7 turns the locked state
  // on and 8 turns it off again.
  SessionManager()->SessionChange(7);
  EXPECT_TRUE(IsSessionLocked());
  SessionManager()->SessionChange(8);
  EXPECT_FALSE(IsSessionLocked());
  FinalizeWinForms();
}

using WinFormController = NativeToolkitTest;

// The position follows from the size: (1024 - 765) / 2 = 129 rounded down for the left edge, (768
// - 586) / 2 = 91 for the top.
TEST_F(WinFormController, DefaultBoundsAreCentredInTheWorkArea) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  // (1024 - 4) x 3 / 4 = 765; (768 - 4 + 18) x 3 / 4 = 586.
  EXPECT_EQ(form->Bounds(), (TRect{129, 91, 129 + 765, 91 + 586}));
}

// A window that a modal dialog disabled keeps taking no input when its form changes border, stay
// on top or state meanwhile (a show laying out its window while a dialog runs).
TEST_F(WinFormController, RestylingKeepsADisabledWindowDisabled) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  form->Show();
  const HWND h = form->Controller()->Handle();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* Name;
    std::function<void()> Change;
  };
  const Case cases[] = {
      {"border none", [&] { form->SetBorderStyle(0); }},
      {"border sizeable", [&] { form->SetBorderStyle(1); }},
      {"stay on top", [&] { form->SetStayOnTop(true); }},
      {"border icons", [&] { form->SetBorderIcons(kIconSystemMenu); }},
  };
  // Each change is made once with the window disabled and once with it enabled, and neither pass
  // may alter that state. Testing only the disabled pass would miss code that disables the window
  // itself.
  for (const Case& c : cases) {
    p::EnableWindow(h, false);
    c.Change();
    // The restyle has to happen in place. A recreated window would make h stale, and the enabled
    // check would then say nothing about the form's window.
    ASSERT_EQ(form->Controller()->Handle(), h) << c.Name;
    EXPECT_FALSE(p::IsWindowEnabled(h)) << c.Name;
    p::EnableWindow(h, true);
    c.Change();
    EXPECT_TRUE(p::IsWindowEnabled(h)) << c.Name;
  }
}

TEST_F(WinFormController, TheWindowReportsItsChangesBackToTheForm) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  TFormCodes codes;
  // A property's change event has the code of the property plus one.
  codes.Follow(form.Get(), {kFormCaption + 1, kFormVisible + 1, kFormPosition + 1, kFormSize + 1});
  form->SetCaption(u"before");  // no window yet: recorded
  form->SetBounds(TRect{50, 60, 350, 260});
  // One SetBounds call raises two events here because both the position and the size differ from
  // the default bounds.
  EXPECT_EQ(codes.Codes, (std::vector<int32_t>{3, 8, 7}));
  codes.Codes.clear();
  form->Show();
  HWND h = static_cast<TWinFormController*>(form->Controller())->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(p::GetWindowText(h), u"before");
  EXPECT_TRUE(form->Visible());
  // Creating the window applies the recorded caption and bounds, but these are no changes to the
  // form: only the visibility may be reported.
  EXPECT_EQ(codes.Codes, (std::vector<int32_t>{kFormVisible + 1}));
  codes.Codes.clear();
  form->SetCaption(u"after");
  // The left edge goes from 50 to 70 and the height from 200 to 240, so position and size are both
  // reported again, each once, although the window also sends its own messages about the move.
  form->SetBounds(TRect{70, 60, 370, 300});
  EXPECT_EQ(form->Caption(), u"after");
  EXPECT_EQ(form->Bounds(), (TRect{70, 60, 370, 300}));
  EXPECT_EQ(codes.Codes, (std::vector<int32_t>{kFormCaption + 1, kFormPosition + 1, kFormSize + 1}));
  // A move made by the system (the user dragging) reaches the form too.
  p::MoveWindow(h, 10, 10, 300, 240, true);
  EXPECT_EQ(form->Bounds(), (TRect{10, 10, 310, 250}));
  form->SetVisible(false);
  EXPECT_FALSE(p::IsWindowVisible(h));
  EXPECT_FALSE(form->Visible());
}

TEST_F(WinFormController, ManagedStyleBitsCannotBeChangedFromOutside) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  form->SetBorderStyle(6);
  HWND h = form->Controller()->Handle();
  const intptr_t style = p::GetWindowLongPtr(h, p::GWL_STYLE);
  EXPECT_EQ(style & p::WS_MAXIMIZEBOX, 0);
  // One write tries two bits. The maximize box belongs to the bits the controller manages and is
  // taken out again; the disabled bit has to pass, since enabling and disabling a window works
  // through it.
  p::SetWindowLongPtr(h, p::GWL_STYLE, style | p::WS_MAXIMIZEBOX | p::WS_DISABLED);
  EXPECT_EQ(p::GetWindowLongPtr(h, p::GWL_STYLE) & p::WS_MAXIMIZEBOX, 0);
  EXPECT_NE(p::GetWindowLongPtr(h, p::GWL_STYLE) & p::WS_DISABLED, 0);  // outside the mask
  // The controller itself restyles, and the event for the border kind fires once more.
  TFormCodes codes;
  codes.Follow(form.Get(), {kFormBorderKind + 1});
  form->SetBorderStyle(1);
  EXPECT_NE(p::GetWindowLongPtr(h, p::GWL_STYLE) & p::WS_THICKFRAME, 0);
  // A single SetBorderStyle call on a form with a window gives two events, so a handler of this
  // code must bear being called twice for one change.
  EXPECT_EQ(codes.Codes, (std::vector<int32_t>{kFormBorderKind + 1, kFormBorderKind + 1}));
}

TEST_F(WinFormController, AFixedDialogRefusesTheSizeCommand) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  form->SetBorderStyle(3);
  HWND h = form->Controller()->Handle();
  EXPECT_EQ(p::SendMessage(h, p::WM_SYSCOMMAND, p::SC_SIZE, 0), 0);
  // The result has 1 in its high word and 0 in its low word, the two parts in which WM_MENUCHAR is
  // answered.
  EXPECT_EQ(p::SendMessage(h, p::WM_MENUCHAR, 'x', 0), 0x10000);
}

TEST_F(WinFormController, AutoCaptureHoldsUntilTheLastButtonIsReleased) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  HWND h = form->Controller()->Handle();
  p::SendMessage(h, p::WM_LBUTTONDOWN, p::MK_LBUTTON, p::MakeLParam(5, 5));
  EXPECT_EQ(p::GetCapture(), h);
  // The second button joins a capture that the first one started. Its release still carries
  // MK_LBUTTON, as the left button is down, so the capture stays; the left release carries 0 and
  // ends it.
  p::SendMessage(h, p::WM_RBUTTONDOWN, p::MK_LBUTTON | p::MK_RBUTTON, p::MakeLParam(5, 5));
  p::SendMessage(h, p::WM_RBUTTONUP, p::MK_LBUTTON, p::MakeLParam(5, 5));
  EXPECT_EQ(p::GetCapture(), h);
  p::SendMessage(h, p::WM_LBUTTONUP, 0, p::MakeLParam(5, 5));
  EXPECT_EQ(p::GetCapture(), nullptr);
}

TEST_F(WinFormController, WheelDeltasAddUpToWholeSteps) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  HWND h = form->Controller()->Handle();
  struct TSteps {
    std::vector<int32_t> Steps;
    // The event's parameter is the wheel data, whose Steps already counts whole steps and not raw
    // deltas.
    void On(TObject*, int32_t, void* p) { Steps.push_back(static_cast<TMouseWheelData*>(p)->Steps); }
  } steps;
  form->Events()->AddHandler(kFormWheelInput, EventMethod<&TSteps::On>(&steps));
  // The accumulator is shared state outside the form, so a remainder from earlier input would
  // shift the sums below.
  WheelAccumulator() = 0;
  // A step is 120 units. The first 60 is only stored and raises no event; the second makes 60 + 60
  // = 120 and gives one step.
  p::SendMessage(h, p::WM_MOUSEWHEEL, p::MakeWParam(0, 60), 0);
  EXPECT_TRUE(steps.Steps.empty());
  p::SendMessage(h, p::WM_MOUSEWHEEL, p::MakeWParam(0, 60), 0);
  EXPECT_EQ(steps.Steps, (std::vector<int32_t>{1}));
}

TEST_F(WinFormController, CloseAnswersDecideWhatHappens) {
  // Replaces the question asked on closing with a settable answer, so one form can be taken
  // through several outcomes: 0 keeps it, 1 hides it, 3 minimizes it and 2 frees it.
  struct TAnswering : TKvForm {
    explicit TAnswering(uint8_t a) : TKvForm(&CreateWinFormController), Answer(a) {}
    void CloseQuery(uint8_t& answer) override { answer = Answer; }
    uint8_t Answer;
  };
  {
    // Held by a plain pointer, since a form may free itself on closing. With the answers used in
    // this block it survives, so it is freed by hand at the end.
    TAnswering* keep = New<TAnswering>(0);
    keep->Show();
    keep->Close();
    EXPECT_TRUE(keep->Visible());
    keep->Answer = 1;
    keep->Close();
    EXPECT_FALSE(keep->Visible());
    keep->Answer = 3;
    keep->Show();
    keep->Close();
    EXPECT_EQ(keep->WindowState(), kWindowMinimized);
    keep->Free();
  }
  {
    // With a window the form goes when the posted close message arrives.
    TAnswering* closing = New<TAnswering>(2);
    bool destroyed = false;
    struct TFlag {
      // Points to a variable outside the form, which can still be read once the form is gone.
      bool* F;
      void On(TObject*, int32_t, void*) { *F = true; }
    } flag{&destroyed};
    closing->Events()->AddHandler(kFormDestroying, EventMethod<&TFlag::On>(&flag));
    HWND h = closing->Controller()->Handle();
    p::SendMessage(h, p::WM_CLOSE, 0, 0);
    // The sent WM_CLOSE returns with the form intact, so code still running on its behalf can use
    // it. The free waits for the message loop.
    EXPECT_FALSE(destroyed);
    Pump();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(p::IsWindow(h));
  }
}

// A procedure installed over the form's (a shadow, a hook of another unit) still sees the window
// go when the form is freed, while the freed controller no longer gets anything.
TEST_F(WinFormController, AProcedureOverTheFormsSeesTheWindowDestroyedWhenTheFormGoes) {
  TKvForm* form = New<TKvForm>(&CreateWinFormController);
  form->Show();
  const HWND h = form->Controller()->Handle();
  ASSERT_NE(h, nullptr);
  std::vector<p::UINT> seen;
  // Must be read before the new procedure is installed; read afterwards it would be that
  // procedure, and the call would go round in circles.
  const p::WNDPROC below = p::GetWindowProc(h);
  const p::WNDPROC over = p::MakeWndProc([&](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) {
    seen.push_back(m);
    return p::CallWindowProc(below, w, m, wp, lp);
  });
  p::SetWindowProc(h, over);
  p::MoveWindow(h, 20, 30, 300, 200, true);
  // The bounds are the new origin plus the size, 20 + 300 = 320 and 30 + 200 = 230. They can reach
  // the form only if the chained call gets to its procedure.
  EXPECT_EQ(form->Bounds(), (TRect{20, 30, 320, 230})) << "the form's procedure below was skipped";
  form->Free();
  EXPECT_FALSE(p::IsWindow(h));
  EXPECT_NE(std::find(seen.begin(), seen.end(), p::WM_DESTROY), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), p::WM_NCDESTROY), seen.end());
}

TEST_F(WinFormController, OperationsThatNeedAWindowAssertWithoutOne) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&CreateWinFormController);
  // Asking for the controller creates no window yet; the first Handle() call does that. Until then
  // actions abort, while the two queries simply answer false.
  TFormController* c = form->Controller();
  EXPECT_THROW(c->Activate(), EAbort);
  EXPECT_THROW(c->SetCapture(), EAbort);
  EXPECT_THROW(c->ReleaseCapture(), EAbort);
  EXPECT_THROW(c->InvalidateAll(), EAbort);
  EXPECT_FALSE(c->HasCapture());
  EXPECT_FALSE(c->IsActive());
  c->Handle();
  c->Activate();
  EXPECT_TRUE(c->IsActive());
  EXPECT_TRUE(form->Active());
}

}  // namespace
}  // namespace slm
