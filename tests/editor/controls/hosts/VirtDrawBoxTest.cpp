#include "editor/controls/hosts/VirtDrawBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "platform/window/WindowLayer.h"
#include "editor/controls/hosts/HostBoxTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winSurface.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

using test::kPanelBlue;
using test::kPanelRed;

// A box whose class procedure (what the box passes on) records the message numbers.
class TRecordingBox : public TVirtDrawBox {
 public:
  void GetWindowClass(WNDCLASS& wc) override {
    wc.ClassName = u"RecordingDrawBox";
    wc.WndProc = p::MakeWndProc([this](HWND h, p::UINT m, p::WPARAM w, p::LPARAM l) {
      PassedOn.push_back(m);
      return p::DefWindowProc(h, m, w, l);
    });
  }
  bool Passed(p::UINT message) const { return std::count(PassedOn.begin(), PassedOn.end(), message) > 0; }
  std::vector<p::UINT> PassedOn;

 protected:
  ~TRecordingBox() override = default;
};

// A borderless form at (100, 80) of 400 x 300 with a box at (20, 30) in it (200 x 100 when
// sized) holding two panels: A at (10, 10)-(60, 60) and B at (100, 10)-(150, 60).
struct THostedBox {
  TVclForm* Form;
  HWND FormWindow;
  TRecordingBox* Box;
  TTestPanel* A;
  TTestPanel* B;

  explicit THostedBox(bool sized = true) {
    Form = New<TVclForm>();
    Form->SetBorderStyle(0);
    Form->SetBounds(TRect{100, 80, 500, 380});
    Form->Show();
    FormWindow = Form->Handle();
    Box = New<TRecordingBox>();
    A = AddPanel(Box->RootControl(), TRect{10, 10, 60, 60}, kPanelRed);
    B = AddPanel(Box->RootControl(), TRect{100, 10, 150, 60}, kPanelBlue);
    Box->CreateHandle(FormWindow);
    if (sized) Box->SetBounds(TRect{20, 30, 220, 130});
  }
  ~THostedBox() {
    Box->Free();
    Form->Free();
    FreeDeferredControls();
  }
  HWND Window() const { return Box->Handle(); }
  TWinSurface* Surface() const { return Box->RootFrame()->Surface(); }
};

p::LPARAM At(int32_t x, int32_t y) { return p::MakeLParam(x, y); }

// Tab as the keyboard gives it: the key, its character, the key still down meanwhile.
void SendTab(HWND window, bool shift = false) {
  if (shift) p::SetKeyStateDown(p::VK_LSHIFT, true);
  p::SetKeyStateDown(p::VK_TAB, true);
  p::SendMessage(window, p::WM_KEYDOWN, p::VK_TAB, 1);
  p::SendMessage(window, p::WM_CHAR, 9, 1);
  p::SetKeyStateDown(p::VK_TAB, false);
  if (shift) p::SetKeyStateDown(p::VK_LSHIFT, false);
}

class VirtDrawBoxes : public test::NativeToolkitTest {
 protected:
  // Runs the fake clock forward 1 ms at a time, handling what becomes due, until the condition
  // holds or the span passed; the milliseconds it took.
  int32_t RunClockUntil(const std::function<bool()>& condition, int32_t spanMs) {
    int32_t t = 0;
    while (!condition() && t < spanMs) {
      clock.Advance(1);
      ++t;
      Pump();
    }
    return t;
  }
};

TEST_F(VirtDrawBoxes, NothingPaintsBeforeTheFirstNonEmptySize) {
  THostedBox h(false);
  Pump();
  EXPECT_FALSE(h.Box->Ready());
  p::InvalidateRect(h.Window(), nullptr, false);
  EXPECT_EQ(p::SendMessage(h.Window(), p::WM_PAINT, 0, 0), 0);
  Pump();
  EXPECT_EQ(h.Box->Paints, 0);
  EXPECT_FALSE(h.Box->Passed(p::WM_PAINT));  // not passed on either
  EXPECT_EQ(h.A->PaintCount, 0);
  // An empty client area does not size the tree.
  h.Box->SetBounds(TRect{20, 30, 20, 130});
  Pump();
  EXPECT_FALSE(h.Box->Ready());
  EXPECT_EQ(h.Box->RootControl()->Width(), 0);
  EXPECT_EQ(h.Box->Paints, 0);
  h.Box->SetBounds(TRect{20, 30, 220, 130});
  EXPECT_TRUE(h.Box->Ready());
  EXPECT_EQ(h.Box->RootControl()->Width(), 200);
  EXPECT_EQ(h.Box->RootControl()->Height(), 100);
  EXPECT_EQ(h.Box->RootFrame()->Width(), 200);
  EXPECT_GE(h.Box->Paints, 1);  // at the end of the sizing message
  EXPECT_EQ(h.Surface()->PixelAt(20, 20), kPanelRed);
  EXPECT_EQ(h.Surface()->PixelAt(120, 20), kPanelBlue);
  EXPECT_EQ(h.Surface()->PixelAt(5, 5), SysColor32(p::COLOR_BTNFACE));
  EXPECT_EQ(p::SendMessage(h.Window(), p::WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(VirtDrawBoxes, ChangesPostOneRequestAndPaintWhenTheOutermostMessageEnds) {
  THostedBox h;
  Pump();
  const int32_t requests = h.Box->PaintRequests, paints = h.Box->Paints;
  // Outside any message: one WM_USER for any number of changes.
  h.A->Colour = kPanelBlue;
  h.A->Invalidate();
  h.B->Invalidate();
  h.A->InvalidateRect(TRect{0, 0, 5, 5});
  EXPECT_EQ(h.Box->PaintRequests, requests + 1);
  EXPECT_TRUE(h.Box->PaintPending());
  EXPECT_EQ(h.Box->Paints, paints);
  Pump();
  EXPECT_EQ(h.Box->Paints, paints + 1);
  EXPECT_FALSE(h.Box->PaintPending());
  EXPECT_EQ(h.Surface()->PixelAt(20, 20), kPanelBlue);
  // Inside a message: no request; a nested message does not paint, the outer one does at its end.
  int32_t paintsInside = -1;
  h.B->OnMouse = [&](TMouseData*) {
    h.B->Colour = kPanelRed;
    h.B->Invalidate();
    p::SendMessage(h.Window(), p::WM_NULL, 0, 0);
    paintsInside = h.Box->Paints;
  };
  p::SendMessage(h.Window(), p::WM_MOUSEMOVE, 0, At(110, 20));
  EXPECT_EQ(paintsInside, paints + 1);
  EXPECT_EQ(h.Box->Paints, paints + 2);
  EXPECT_EQ(h.Box->PaintRequests, requests + 1);
  EXPECT_EQ(h.Surface()->PixelAt(120, 20), kPanelRed);
  // What WM_PAINT asks for is copied from the surface without painting the controls again.
  const int32_t drawn = h.A->PaintCount;
  p::InvalidateRect(h.Window(), nullptr, false);
  p::UpdateWindow(h.Window());
  EXPECT_EQ(h.Box->Paints, paints + 3);
  EXPECT_EQ(h.A->PaintCount, drawn);
}

TEST_F(VirtDrawBoxes, AFailingPaintIsReportedAsAFrameEngineException) {
  struct TBroken : TTestPanel {
    using TTestPanel::TTestPanel;
    void Paint(TDrawSurface*) override { throw std::runtime_error("broken"); }
  };
  test::CaptureReports reports;
  THostedBox h(false);
  auto* broken = New<TBroken>(h.Box->RootControl()->CreateChildFrame(), kPanelRed);
  broken->SetBounds(TRect{0, 0, 10, 10});
  h.Box->SetBounds(TRect{20, 30, 220, 130});
  Pump();
  const std::vector<std::string> boxes = reports.Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error|Frame Engine Exception"), boxes.end());
  EXPECT_TRUE(p::IsWindow(h.Window()));  // the box goes on
}

TEST_F(VirtDrawBoxes, ClicksReachTheControlUnderThePointAndTheWheelStopsAtTheBox) {
  THostedBox h;
  Pump();
  p::SendMessage(h.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, At(110, 20));
  EXPECT_EQ(p::GetCapture(), h.Window());
  p::SendMessage(h.Window(), p::WM_MOUSEMOVE, p::MK_LBUTTON, At(20, 20));  // still B's
  p::SendMessage(h.Window(), p::WM_LBUTTONUP, 0, At(20, 20));
  EXPECT_EQ(p::GetCapture(), nullptr);
  ASSERT_EQ(h.B->Mouse.size(), 3u);
  EXPECT_EQ(h.B->Mouse[0].Kind, kMouseDown);
  EXPECT_EQ(h.B->Mouse[0].Local, (TPoint{10, 10}));
  EXPECT_EQ(h.B->Mouse[2].Kind, kMouseUp);
  EXPECT_EQ(h.B->Mouse[2].Local, (TPoint{-80, 10}));
  EXPECT_TRUE(h.A->Mouse.empty());
  EXPECT_TRUE(h.Box->Passed(p::WM_LBUTTONDOWN));
  // The wheel's point is on the screen: the box's client starts at (120, 110).
  WheelAccumulator() = 0;
  EXPECT_EQ(p::SendMessage(h.Window(), p::WM_MOUSEWHEEL, p::MakeWParam(0, 120), At(135, 125)), 0);
  ASSERT_FALSE(h.A->Mouse.empty());
  EXPECT_EQ(h.A->Mouse.back().Kind, kMouseWheel);
  EXPECT_EQ(h.A->Mouse.back().Local, (TPoint{5, 5}));
  EXPECT_EQ(h.A->Mouse.back().WheelSteps, 1);
  EXPECT_FALSE(h.Box->Passed(p::WM_MOUSEWHEEL));
  // The cursor over the client is the tree's; over anything else the default handling decides.
  EXPECT_EQ(p::SendMessage(h.Window(), p::WM_SETCURSOR, reinterpret_cast<p::WPARAM>(h.Window()), At(p::HTCLIENT, 0)), 1);
  EXPECT_FALSE(h.Box->Passed(p::WM_SETCURSOR));
  p::SendMessage(h.Window(), p::WM_SETCURSOR, reinterpret_cast<p::WPARAM>(h.Window()), At(p::HTCAPTION, 0));
  EXPECT_TRUE(h.Box->Passed(p::WM_SETCURSOR));
  // A wheel handed over by another window lands at the given client point.
  h.Box->WheelInput(0, 15, 15, -120);
  EXPECT_EQ(h.A->Mouse.back().Kind, kMouseWheel);
  EXPECT_EQ(h.A->Mouse.back().Local, (TPoint{5, 5}));
  EXPECT_EQ(h.A->Mouse.back().WheelSteps, -120);
}

TEST_F(VirtDrawBoxes, CancellingTheModeDuringAPressEndsTheCaptureWithIt) {
  THostedBox h;
  Pump();
  h.B->OnMouse = [&](TMouseData* mouse) {
    if (mouse->Kind == kMouseDown) p::SendMessage(h.Window(), p::WM_CANCELMODE, 0, 0);
  };
  p::SendMessage(h.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, At(110, 20));
  EXPECT_EQ(p::GetCapture(), nullptr);
  EXPECT_FALSE(h.Box->RootFrame()->Mouse()->Captured);
  // Outside a press it changes nothing.
  h.B->OnMouse = nullptr;
  p::SendMessage(h.Window(), p::WM_CANCELMODE, 0, 0);
  p::SendMessage(h.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, At(110, 20));
  EXPECT_EQ(p::GetCapture(), h.Window());
  p::SendMessage(h.Window(), p::WM_LBUTTONUP, 0, At(110, 20));
}

TEST_F(VirtDrawBoxes, AClickThatFreesTheBoxAndItsFormEndsCleanly) {
  TVclForm* form = New<TVclForm>();
  form->SetBorderStyle(0);
  form->SetBounds(TRect{100, 80, 500, 380});
  form->Show();
  TVirtDrawBox* box = New<TVirtDrawBox>();
  TTestPanel* panel = AddPanel(box->RootControl(), TRect{10, 10, 60, 60}, kPanelRed);
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{20, 30, 220, 130});
  Pump();
  HWND window = box->Handle();
  panel->OnMouse = [&](TMouseData* mouse) {
    if (mouse->Kind != kMouseDown) return;
    panel->Colour = kPanelBlue;
    panel->Invalidate();
    box->Free();
    form->Free();
  };
  p::SendMessage(window, p::WM_LBUTTONDOWN, p::MK_LBUTTON, At(20, 20));
  EXPECT_FALSE(p::IsWindow(window));
  EXPECT_EQ(p::GetCapture(), nullptr);
  Pump();
  FreeDeferredControls();
  EXPECT_EQ(DeferredControlCount(), 0);
}

TEST_F(VirtDrawBoxes, TheLastMoveIsSentAgainButNeverFromInsideAMouseDispatch) {
  THostedBox h;
  Pump();
  p::SendMessage(h.Window(), p::WM_MOUSEMOVE, 0, At(20, 25));
  ASSERT_EQ(h.A->Mouse.size(), 1u);
  h.Box->RootControl()->UpdateHover();
  ASSERT_EQ(h.A->Mouse.size(), 2u);
  EXPECT_EQ(h.A->Mouse[1].Kind, kMouseMove);
  EXPECT_EQ(h.A->Mouse[1].Local, (TPoint{10, 15}));
  h.A->OnMouse = [&](TMouseData*) { h.Box->ResendMouseMove(); };
  p::SendMessage(h.Window(), p::WM_MOUSEMOVE, 0, At(30, 25));
  EXPECT_EQ(h.A->Mouse.size(), 3u);
}

TEST_F(VirtDrawBoxes, KeysGoToTheFocusedControlAndHandledKeysStopThere) {
  THostedBox h;
  Pump();
  p::SetFocus(h.Window());
  h.B->SetFocus();
  h.B->HandleKeys = true;
  p::SendMessage(h.Window(), p::WM_KEYDOWN, 'K', 1);
  p::SendMessage(h.Window(), p::WM_CHAR, 'k', 1);  // its key was taken: no character follows
  EXPECT_EQ(h.B->Keys, (std::vector<uint16_t>{'K'}));
  h.B->HandleKeys = false;
  p::SendMessage(h.Window(), p::WM_KEYDOWN, 'M', 1);
  p::SendMessage(h.Window(), p::WM_CHAR, 'm', 1);
  EXPECT_EQ(h.B->Keys, (std::vector<uint16_t>{'K', 'M', 'm'}));
  EXPECT_TRUE(h.A->Keys.empty());
}

TEST_F(VirtDrawBoxes, TabEntersTheFirstControlAndLeavesForTheNextWindowedControl) {
  THostedBox h;
  // An empty box, then a plain window that takes Tab, after the first box.
  TVirtDrawBox* empty = New<TVirtDrawBox>();
  empty->CreateHandle(h.FormWindow);
  empty->SetBounds(TRect{240, 30, 300, 130});
  test::MessageRecorder plainClass(u"PlainTabStop");
  HWND plain = p::CreateWindowEx(0, u"PlainTabStop", u"", p::WS_CHILD | p::WS_VISIBLE | p::WS_TABSTOP, 320, 30, 40, 40,
                                 h.FormWindow, 0, nullptr);
  Pump();
  p::SetActiveWindow(h.FormWindow);
  // Tab down while the box gets the focus: the first control; with Shift the last.
  p::SetKeyStateDown(p::VK_TAB, true);
  p::SetFocus(h.Window());
  p::SetKeyStateDown(p::VK_TAB, false);
  EXPECT_TRUE(h.A->Focused());
  SendTab(h.Window());
  EXPECT_TRUE(h.B->Focused());
  // Past the last control the focus goes to the next windowed control, the empty box.
  SendTab(h.Window());
  EXPECT_EQ(p::GetFocus(), empty->Handle());
  EXPECT_FALSE(h.B->Focused());
  EXPECT_EQ(h.Box->RootControl()->FocusedChild(), nullptr);
  EXPECT_TRUE(empty->RootControl()->Focused());
  // A key that moves no focus leaves it where it is.
  p::SendMessage(empty->Handle(), p::WM_KEYDOWN, 'X', 1);
  p::SendMessage(empty->Handle(), p::WM_CHAR, 'x', 1);
  EXPECT_EQ(p::GetFocus(), empty->Handle());
  // Shift+Tab in the empty box goes back and enters at the last control.
  SendTab(empty->Handle(), true);
  EXPECT_EQ(p::GetFocus(), h.Window());
  EXPECT_TRUE(h.B->Focused());
  EXPECT_FALSE(empty->RootControl()->Focused());
  // Forward through the empty box to the plain window.
  SendTab(h.Window());
  SendTab(empty->Handle());
  EXPECT_EQ(p::GetFocus(), plain);
  // Gaining the focus without Tab leaves the tree's own choice.
  p::SetFocus(h.Window());
  EXPECT_TRUE(h.Box->RootControl()->Focused());
  EXPECT_EQ(h.Box->RootControl()->FocusedChild(), nullptr);
  // A control that takes the focus makes its box the focus window.
  p::SetFocus(plain);
  h.A->SetFocus();
  EXPECT_EQ(p::GetFocus(), h.Window());
  empty->Free();
  p::DestroyWindow(plain);
}

TEST_F(VirtDrawBoxes, TabInTheOnlyBoxWithoutControlsKeepsTheFocus) {
  TVclForm* form = New<TVclForm>();
  form->SetBorderStyle(0);
  form->SetBounds(TRect{100, 80, 500, 380});
  form->Show();
  TVirtDrawBox* box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 100, 100});
  p::SetActiveWindow(form->Handle());
  p::SetFocus(box->Handle());
  SendTab(box->Handle());
  SendTab(box->Handle(), true);
  EXPECT_EQ(p::GetFocus(), box->Handle());
  EXPECT_TRUE(box->RootControl()->Focused());
  box->Free();
  form->Free();
}

TEST_F(VirtDrawBoxes, LeavingTheBoxWithoutAMessageGivesAMouseLeaveWithinTheHoverPeriodAndATick) {
  THostedBox h;
  Pump();
  p::SetCursorPosition(TPoint{140, 130});  // client (20, 20): over A
  p::SendMessage(h.Window(), p::WM_MOUSEMOVE, 0, At(20, 20));
  EXPECT_TRUE(h.Box->RootControl()->RefreshRunning());
  RunClockUntil([] { return false; }, 300);
  EXPECT_EQ(h.A->Leaves, 0);  // still inside
  EXPECT_TRUE(h.Box->RootControl()->RefreshRunning());
  // Out of the box, still over the form: no message reaches the box.
  p::SetCursorPosition(TPoint{110, 100});
  const int32_t took = RunClockUntil([&] { return h.A->Leaves > 0; }, 1000);
  EXPECT_EQ(h.A->Leaves, 1);
  EXPECT_LE(took, test::MouseLeaveLimitMs());
  EXPECT_FALSE(h.Box->RootControl()->RefreshRunning());
  // Right of and below the client count as outside too.
  for (const TPoint& outside : {TPoint{320, 130}, TPoint{140, 210}}) {
    p::SetCursorPosition(TPoint{140, 130});
    p::SendMessage(h.Window(), p::WM_MOUSEMOVE, 0, At(20, 20));
    p::SetCursorPosition(outside);
    const int32_t leaves = h.A->Leaves;
    RunClockUntil([&] { return h.A->Leaves > leaves; }, 1000);
    EXPECT_EQ(h.A->Leaves, leaves + 1) << outside.X << "," << outside.Y;
  }
}

TEST_F(VirtDrawBoxes, AHeldButtonKeepsTheControlUntilTheCaptureIsLost) {
  THostedBox h;
  Pump();
  p::SetCursorPosition(TPoint{140, 130});
  p::SendMessage(h.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, At(20, 20));
  ASSERT_EQ(p::GetCapture(), h.Window());
  p::SetCursorPosition(TPoint{10, 10});
  RunClockUntil([] { return false; }, 300);
  EXPECT_EQ(h.A->Leaves, 0);
  EXPECT_TRUE(h.Box->RootControl()->RefreshRunning());
  p::ReleaseCapture();  // taken away by someone else
  const int32_t took = RunClockUntil([&] { return h.A->Leaves > 0; }, 1000);
  EXPECT_EQ(h.A->Leaves, 1);
  EXPECT_LE(took, test::MouseLeaveLimitMs());
  EXPECT_FALSE(h.Box->RootControl()->RefreshRunning());
}

TEST_F(VirtDrawBoxes, AFreedBoxStopsItsHoverTicks) {
  auto* h = new THostedBox();
  Pump();
  p::SendMessage(h->Window(), p::WM_MOUSEMOVE, 0, At(20, 20));
  ASSERT_TRUE(h->Box->RootControl()->RefreshRunning());
  delete h;
  RunClockUntil([] { return false; }, 200);
  TTimeRefreshNotifier* global = GlobalRefreshNotifier();
  EXPECT_TRUE(global == nullptr || global->TimerEvent() == nullptr);
}

TEST_F(VirtDrawBoxes, EventsTellOfEveryNewWindowAndOfTheEnd) {
  THostedBox h;
  TRef<test::TEventRecorder> events = MakeRef<test::TEventRecorder>();
  TVirtDrawBox* box = New<TVirtDrawBox>();
  box->Events()->AddHandlers({kBoxDestroying, kBoxHandleChanged}, events.Get());
  // The keyboard cues' state is read when the window is made and whenever it changes.
  int32_t cueChecks = 0;
  box->RootControl()->OnUIStateChanged = [&] { ++cueChecks; };
  box->CreateHandle(h.FormWindow);
  EXPECT_EQ(events->Codes, std::vector<int32_t>{kBoxHandleChanged});
  EXPECT_GE(cueChecks, 1);
  EXPECT_NE(p::GetWindowLongPtr(box->Handle(), p::GWL_STYLE) & p::WS_TABSTOP, 0);
  const int32_t checks = cueChecks;
  p::SendMessage(box->Handle(), p::WM_UPDATEUISTATE, 0, 0);
  EXPECT_EQ(cueChecks, checks + 1);
  box->SetBounds(TRect{0, 0, 10, 10});
  EXPECT_EQ(events->Codes.size(), 1u);
  box->SetScrollBars(kScrollVert);  // a new window
  EXPECT_EQ(events->Codes, (std::vector<int32_t>{kBoxHandleChanged, kBoxHandleChanged}));
  EXPECT_EQ(events->Senders.back(), box);
  box->Free();
  EXPECT_EQ(events->Codes, (std::vector<int32_t>{kBoxHandleChanged, kBoxHandleChanged, kBoxDestroying}));
}

TEST(FindNextWinControl, WalksTheWindowTreeDepthFirstToTheNextTabStop) {
  p::ResetWindowLayerForTesting();
  test::MessageRecorder windows(u"TabTreeWindow");
  const uint32_t tab = p::WS_CHILD | p::WS_VISIBLE | p::WS_TABSTOP;
  HWND top = windows.Create(nullptr, p::WS_VISIBLE);
  auto child = [&](HWND parent, uint32_t style) {
    return p::CreateWindowEx(0, windows.ClassName(), u"", style, 0, 0, 10, 10, parent, 0, nullptr);
  };
  HWND a = child(top, tab);
  HWND b = child(top, p::WS_CHILD | p::WS_VISIBLE);  // a container, no tab stop
  HWND b1 = child(b, tab);
  HWND b2 = child(b, tab | p::WS_DISABLED);
  HWND c = child(top, p::WS_CHILD | p::WS_TABSTOP);  // hidden
  HWND d = child(top, tab);
  HWND d1 = child(d, tab);
  (void)b2, (void)c;
  struct Case {
    const char* Name;
    HWND Start;
    bool Backwards;
    bool Found;
    HWND Expected;
  };
  const Case cases[] = {
      {"after a: into the container", a, false, false, b1},
      {"after b1: past disabled and hidden", b1, false, false, d},
      {"after d: its child", d, false, false, d1},
      {"after the last", d1, false, false, nullptr},
      {"before d1: its parent comes first", d1, true, false, d},
      {"before d", d, true, false, b1},
      {"before b1", b1, true, false, a},
      {"before the first", a, true, false, nullptr},
      {"no start, from the beginning", nullptr, false, true, a},
      {"no start, from the end", nullptr, true, true, d1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    bool found = k.Found;
    EXPECT_EQ(FindNextWinControl(top, k.Start, k.Backwards, found), k.Expected);
  }
  p::DestroyWindow(top);
}

}  // namespace
}  // namespace slm
