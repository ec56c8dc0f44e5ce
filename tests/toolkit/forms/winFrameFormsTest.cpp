/*
 * Runs frame forms, windows that hold a tree of frame controls, on a simulated platform. Most
 * tests build a shown window with two coloured panels, send it window messages, and then let
 * Pump() deliver what was posted, such as paint requests and timer ticks. Results are read from
 * pixels of the root surface, from counters in the form and from what the panels recorded. Later
 * tests go through the hooks that create frame forms and give them style, progress and opacity,
 * and through the ways in which form, frame form and handler free one another.
 */
#include "toolkit/forms/winFrameForms.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/app/kvTimer2.h"
#include "imaging/pixels/kvBitmap.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/EditTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/popups/kvFramePopup.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

// Both colours are opaque and differ from each other, so a single pixel tells which panel painted
// it.
constexpr TArgbColor kPanelRed = 0xFFC00000, kPanelBlue = 0xFF0000C0;

// A shown window with a tree of two panels.
struct TWindowed {
  // The form is the one object freed here; the root and the panels go along with it, so none of
  // these pointers may be used after that.
  TWinForm* Form;
  HWND Window;
  TWinRootControl* Root;
  TTestPanel* Left;
  TTestPanel* Right;

  // Border style 0 leaves no frame, so the client area equals the bounds: 420 - 100 = 320 wide and
  // 320 - 80 = 240 high. A client point is the screen point less (100, 80), which the cursor tests
  // rely on.
  explicit TWindowed(const TRect& bounds = {100, 80, 420, 320}) {
    Form = New<TWinForm>();
    Form->SetBorderStyle(0);
    Form->SetBounds(bounds);
    Root = Form->RootControl();
    Left = AddPanel(Root, TRect{10, 10, 110, 110}, kPanelRed);
    Right = AddPanel(Root, TRect{150, 10, 250, 110}, kPanelBlue);
    Form->Show();
    Window = Form->Handle();
  }
  ~TWindowed() {
    // The form goes first because freed controls are only queued for later; emptying the queue
    // afterwards leaves nothing behind for the next test.
    Form->Free();
    FreeDeferredControls();
  }
  p::LPARAM At(int32_t x, int32_t y) const { return p::MakeLParam(x, y); }
};

struct TKeyCounter {
  std::vector<std::pair<uint16_t, int32_t>> Keys;  // key, kind
  // Listens to the form's key event, which stands for input that reached the window's default
  // processing. A kind of 0 is a key release.
  void On(TObject*, int32_t, void* param) {
    auto* k = static_cast<TKeybordData*>(param);
    Keys.emplace_back(k->Key, k->Kind);
  }
};

class WinFrameForms : public test::NativeToolkitTest {};

TEST_F(WinFrameForms, AWindowShowsItsTreeOnceSized) {
  TWindowed w;
  // Sizing and painting finish through posted messages, so nothing can be expected on the surface
  // before this.
  Pump();
  EXPECT_TRUE(w.Form->Sized());
  EXPECT_EQ(w.Root->Width(), 320);
  EXPECT_EQ(w.Root->Height(), 240);
  EXPECT_GE(w.Form->Paints, 1);
  TWinSurface* s = w.Form->RootFrame()->Surface();
  // The point (20, 20) lies in the left panel, which covers 10 to 110, and (200, 50) in the right
  // one, 150 to 250. The point (5, 5) is outside both and shows the window's background.
  EXPECT_EQ(s->PixelAt(20, 20), kPanelRed);
  EXPECT_EQ(s->PixelAt(200, 50), kPanelBlue);
  EXPECT_EQ(s->PixelAt(5, 5), SysColor32(p::COLOR_BTNFACE));
  // Answering 1 claims the erasing as done, so the system does not fill the background before the
  // tree is painted.
  EXPECT_EQ(p::SendMessage(w.Window, p::WM_ERASEBKGND, 0, 0), 1);
  // The retained picture is copied out as it is.
  TRef<TDirectBitmap> copy = MakeRef<TDirectBitmap>(4, 4, FormatR8G8B8);
  TWinFrameForm* ff = New<TWinFrameForm>(w.Form);
  // The 4 x 4 copy starts at (8, 8) of the window. Its pixel (3, 3) is therefore window point (11,
  // 11), just inside the panel that begins at 10, and its pixel (0, 0) is still background.
  EXPECT_TRUE(ff->PaintTo(copy.Get(), 8, 8));
  EXPECT_EQ(RGB24ToColor32(255, copy->Row24(3)[3]), kPanelRed);
  EXPECT_EQ(RGB24ToColor32(255, copy->Row24(0)[0]), SysColor32(p::COLOR_BTNFACE));
  w.Form->AddRef();  // the frame form frees the form; the fixture frees it once more
  ff->Free();
}

TEST_F(WinFrameForms, InvalidationsOutsideMessagesPostOneRequestAndPaintOnce) {
  TWindowed w;
  Pump();
  // Showing the window has already painted it, so the counts are compared with these starting
  // values.
  const int32_t requests = w.Form->PaintRequests, paints = w.Form->Paints;
  w.Left->Colour = kPanelBlue;
  w.Left->Invalidate();
  w.Right->Invalidate();
  w.Left->InvalidateRect(TRect{0, 0, 5, 5});
  // The first invalidation posts the request and the next two join it. The second Pump() further
  // down shows that no request is left over.
  EXPECT_EQ(w.Form->PaintRequests, requests + 1);
  Pump();
  EXPECT_EQ(w.Form->Paints, paints + 1);
  EXPECT_EQ(w.Form->RootFrame()->Surface()->PixelAt(20, 20), kPanelBlue);
  Pump();
  EXPECT_EQ(w.Form->Paints, paints + 1);
}

TEST_F(WinFrameForms, TabAndArrowsMoveTheFocusAndShowTheCues) {
  TWindowed w;
  // Added last, so the order is left, right, third, and going backwards from the left panel leads
  // here.
  TTestPanel* third = AddPanel(w.Root, TRect{260, 10, 300, 50}, kPanelRed);
  Pump();
  // The window needs the input focus before one of its controls can report having it.
  p::SendMessage(w.Window, p::WM_SETFOCUS, 0, 0);
  w.Left->SetFocus();
  EXPECT_TRUE(w.Left->Focused());
  EXPECT_NE(p::SendMessage(w.Window, p::WM_QUERYUISTATE, 0, 0) & p::UISF_HIDEFOCUS, 0u);
  auto* helper = dynamic_cast<TWinFocusHelper*>(FocusHelperHook(w.Left));
  ASSERT_NE(helper, nullptr);
  EXPECT_FALSE(helper->CuesVisible());
  TRef<test::TEventRecorder> cues = MakeRef<test::TEventRecorder>();
  helper->AddHandler(kFocusCuesChanged, cues.Get());
  // A Tab press comes as a key message and a character, and the pair may move the focus only once:
  // to the right panel, not on to the third.
  p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_TAB, 1);
  p::SendMessage(w.Window, p::WM_CHAR, 9, 1);
  EXPECT_TRUE(w.Right->Focused());
  EXPECT_FALSE(w.Left->Focused());
  EXPECT_TRUE(helper->CuesVisible());
  EXPECT_EQ(cues->Codes.size(), 1u);
  p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_LEFT, 1);
  EXPECT_TRUE(w.Left->Focused());
  // The messages do not say that Shift is down; this is read from the key state. The state
  // outlives the window, so it has to be set back.
  p::SetKeyStateDown(p::VK_SHIFT, true);
  p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_SHIFT, 1);
  p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_TAB, 1);
  p::SendMessage(w.Window, p::WM_CHAR, 9, 1);
  p::SetKeyStateDown(p::VK_SHIFT, false);
  EXPECT_TRUE(third->Focused());  // Shift+Tab wraps backwards
  EXPECT_TRUE(helper->CuesVisible());  // they stay
  EXPECT_EQ(cues->Codes.size(), 1u);
  p::SendMessage(w.Window, p::WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(third->Focused());
}

TEST_F(WinFrameForms, AltAloneReachesDefaultProcessingButNotAfterAClick) {
  TWindowed w;
  Pump();
  TKeyCounter keys;
  // Counts only what gets through to default processing, where a lone Alt release would open the
  // window menu.
  w.Form->Events()->AddHandler(kFormKeyInput, EventMethod<&TKeyCounter::On>(&keys));
  auto altUps = [&] {
    int32_t n = 0;
    for (auto& k : keys.Keys) n += (k.first == p::VK_MENU && k.second == 0);
    return n;
  };
  const p::LPARAM alt = static_cast<p::LPARAM>(p::KF_ALTDOWN_BIT | 1);
  p::SendMessage(w.Window, p::WM_SYSKEYDOWN, p::VK_MENU, alt);
  p::SendMessage(w.Window, p::WM_SYSKEYUP, p::VK_MENU, alt | static_cast<p::LPARAM>(p::KF_REPEAT_BIT | p::KF_UP_BIT));
  EXPECT_EQ(altUps(), 1);
  // Same press and release as before but with a click in between, so this Alt was used with the
  // mouse. Its release is held back and the count stays at 1.
  p::SendMessage(w.Window, p::WM_SYSKEYDOWN, p::VK_MENU, alt);
  p::SendMessage(w.Window, p::WM_LBUTTONDOWN, p::MK_LBUTTON, w.At(20, 20));
  p::SendMessage(w.Window, p::WM_LBUTTONUP, 0, w.At(20, 20));
  p::SendMessage(w.Window, p::WM_SYSKEYUP, p::VK_MENU, alt | static_cast<p::LPARAM>(p::KF_REPEAT_BIT | p::KF_UP_BIT));
  EXPECT_EQ(altUps(), 1);
  // A repeated Alt press is swallowed too.
  const size_t before = keys.Keys.size();
  p::SendMessage(w.Window, p::WM_SYSKEYDOWN, p::VK_MENU, alt | static_cast<p::LPARAM>(p::KF_REPEAT_BIT));
  EXPECT_EQ(keys.Keys.size(), before);
}

// Key messages as the window layer posts them: lParam's context bits as Windows sets them.
struct TKeyStep {
  p::UINT Message;
  p::WPARAM Key;
  uint32_t Bits;  // beside the repeat count of 1
};
// The Alt bit marks a key pressed while Alt is down. The extended bit tells the arrow and
// navigation blocks from the keypad, which sends the same key codes without Num Lock.
constexpr uint32_t kAltBit = p::KF_ALTDOWN_BIT, kExtended = p::KF_EXTENDED_BIT;
// Windows sets both bits on a release: the key was down before, and it is now going up.
constexpr uint32_t kRelease = p::KF_REPEAT_BIT | p::KF_UP_BIT;

// Alt held over keys, each pressed and released, then Alt released (with no Alt bit, as the key
// is up by then).
std::vector<TKeyStep> AltChord(std::initializer_list<p::UINT> keys, uint32_t extra = 0) {
  // The extra bits go to the inner keys and not to Alt itself. One key gives four steps: Alt down,
  // key down, key up, Alt up. An empty list gives just the Alt press and release.
  std::vector<TKeyStep> steps = {{p::WM_SYSKEYDOWN, p::VK_MENU, kAltBit}};
  for (p::UINT key : keys) {
    steps.push_back({p::WM_SYSKEYDOWN, key, kAltBit | extra});
    steps.push_back({p::WM_SYSKEYUP, key, kAltBit | extra | kRelease});
  }
  steps.push_back({p::WM_SYSKEYUP, p::VK_MENU, kRelease});
  return steps;
}

void SendSteps(HWND window, const std::vector<TKeyStep>& steps) {
  // The cast through int32_t extends the sign, because the release bit is the top one of the 32
  // and the parameter may be wider.
  for (const TKeyStep& s : steps)
    p::SendMessage(window, s.Message, s.Key, static_cast<p::LPARAM>(static_cast<int32_t>(1u | s.Bits)));
}

// A window with an edit and an edit combo, the controls of a program.
class WinFrameFormKeys : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // Built here and not as a plain member, because the base fixture must be set up before a
    // window can be created.
    w = std::make_unique<TWindowed>();
    edit = CreateFrameEdit(w->Root->CreateChildFrame(), nullptr);
    edit->SetBounds(TRect{10, 120, 200, 144});
    comboEdit = CreateFrameEdit(w->Root->CreateChildFrame(), nullptr);
    comboEdit->SetBounds(TRect{10, 160, 200, 184});
    combo = test::AttachRecordingCombo(w->Root, comboEdit);
    Pump();
    // Without window focus the edits would not receive the keys. The counter is attached last, so
    // it starts after the setup's own messages.
    p::SendMessage(w->Window, p::WM_SETFOCUS, 0, 0);
    w->Form->Events()->AddHandler(kFormKeyInput, EventMethod<&TKeyCounter::On>(&defaults));
  }
  void TearDown() override {
    // The window and its controls must go while the base fixture is still in place. The edit and
    // combo pointers are dead from here on.
    w.reset();
    test::ControlsTest::TearDown();
  }
  std::unique_ptr<TWindowed> w;
  TFrameEdit* edit = nullptr;
  TFrameEdit* comboEdit = nullptr;
  test::TRecordingCombo* combo = nullptr;
  TKeyCounter defaults;  // what reaches the window's default processing
};

// An Alt+keypad code finishes in an edit: the Alt release that ends it reaches the controls,
// though not the window's default processing (it was no Alt pressed alone). Keys of the arrow and
// navigation blocks are no keypad digits, and a character typed with Alt types nothing.
TEST_F(WinFrameFormKeys, AltCodesFinishInAnEditAndAltLettersTypeNothing) {
  struct Case {
    const char* Name;
    std::vector<TKeyStep> Steps;
    const char16_t* Text;
  };
  // Without Num Lock the keypad sends Insert for 0, Down for 2, Page Down for 3, Clear for 5 and
  // Right for 6. So the first row types 0, 2, 3, 3, and 233 is U+00E9; Right and Clear type 65,
  // which is "A". The navigation block row sends such keys with the extended bit, so no code is
  // collected and the text stays empty.
  const Case cases[] = {
      {"Alt+0233, keypad without Num Lock", AltChord({p::VK_INSERT, p::VK_DOWN, p::VK_NEXT, p::VK_NEXT}), u"\u00e9"},
      {"Alt+0233, keypad with Num Lock", AltChord({p::VK_NUMPAD0, p::VK_NUMPAD0 + 2, p::VK_NUMPAD0 + 3, p::VK_NUMPAD0 + 3}),
       u"\u00e9"},
      {"Alt+65", AltChord({p::VK_RIGHT, p::VK_CLEAR}), u"A"},
      {"Alt with Home and Page Down of the navigation block", AltChord({p::VK_HOME, p::VK_NEXT}, kExtended), u""},
      {"Alt+E",
       {{p::WM_SYSKEYDOWN, p::VK_MENU, kAltBit},
        {p::WM_SYSKEYDOWN, 'E', kAltBit},
        {p::WM_SYSCHAR, 'e', kAltBit},
        {p::WM_SYSKEYUP, 'E', kAltBit | kRelease},
        {p::WM_SYSKEYUP, p::VK_MENU, kRelease}},
       u""},
      {"E", {{p::WM_KEYDOWN, 'E', 0}, {p::WM_CHAR, 'e', 0}, {p::WM_KEYUP, 'E', kRelease}}, u"e"},
  };
  for (const Case& c : cases) {
    // Text, focus and counter are reset for each row, as the same edit serves them all.
    edit->SetText(u"");
    edit->TextControl()->SetFocus();
    defaults.Keys.clear();
    SendSteps(w->Window, c.Steps);
    EXPECT_EQ(edit->GetText(), c.Text) << c.Name;
    // Other keys may reach default processing; only an Alt release is forbidden there, as it would
    // open the menu after a finished code.
    for (const auto& k : defaults.Keys) EXPECT_FALSE(k.first == p::VK_MENU && k.second == 0) << c.Name;
  }
}

// Alt+Down opens an edit combo's list (the arrow is no keypad digit 2 of an Alt code); the Alt
// release after it comes marked with Alt, so an open list takes it for no closing key.
TEST_F(WinFrameFormKeys, AltDownOpensAnEditCombo) {
  comboEdit->TextControl()->SetFocus();
  SendSteps(w->Window, AltChord({p::VK_DOWN}, kExtended));
  EXPECT_EQ(combo->Opened, (std::vector<TFrameControl*>{comboEdit}));
  EXPECT_EQ(comboEdit->GetText(), u"");
  ASSERT_FALSE(combo->Unhandled.empty());
  // The combo records the keys nobody handled, and the last of the chord is the Alt release. Its
  // modifiers are what the following check depends on.
  const test::TRecordingCombo::TKey release = combo->Unhandled.back();
  EXPECT_EQ(release.Kind, kKeyRecordUp);
  EXPECT_EQ(release.Key, p::VK_MENU);
  // Rebuilt from the recorded kind, key and modifiers, so the popup's rule judges exactly what the
  // combo received.
  TRef<test::TKeyRecord> record = MakeRef<test::TKeyRecord>(release.Kind, release.Key, release.Modifiers);
  EXPECT_FALSE(IsPopupCloseKey(record.Get(), true));
  // Alt pressed and released alone does close an open list.
  combo->Unhandled.clear();
  // Both chords end with the same Alt release message. Only the modifiers added on the way in tell
  // whether another key was pressed in between, and here none was.
  SendSteps(w->Window, AltChord({}));
  ASSERT_FALSE(combo->Unhandled.empty());
  record = MakeRef<test::TKeyRecord>(combo->Unhandled.back().Kind, combo->Unhandled.back().Key,
                                     combo->Unhandled.back().Modifiers);
  EXPECT_TRUE(IsPopupCloseKey(record.Get(), true));
}

// The clipboard keys work in a window of a program whose toolkit is all it installed.
TEST_F(WinFrameFormKeys, ClipboardKeysWorkWithWhatTheToolkitInstalls) {
  edit->SetText(u"one");
  edit->TextControl()->SetFocus();
  p::SetKeyStateDown(p::VK_CONTROL, true);
  // End comes between copying and pasting so that the text is added behind "one" and does not
  // replace a selection, which gives "oneone".
  SendSteps(w->Window, {{p::WM_KEYDOWN, 'C', 0}, {p::WM_KEYDOWN, p::VK_END, kExtended}, {p::WM_KEYDOWN, 'V', 0}});
  p::SetKeyStateDown(p::VK_CONTROL, false);
  EXPECT_EQ(edit->GetText(), u"oneone");
}

TEST_F(WinFrameForms, HoldingShiftDoesNotFloodTheControls) {
  TWindowed w;
  Pump();
  w.Left->SetFocus();
  // The repeat bit says that the key was already down before this message.
  const p::LPARAM repeat = static_cast<p::LPARAM>(p::KF_REPEAT_BIT | 1);
  p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_SHIFT, 1);
  for (int i = 0; i < 5; ++i) p::SendMessage(w.Window, p::WM_KEYDOWN, p::VK_SHIFT, repeat);
  p::SendMessage(w.Window, p::WM_KEYDOWN, 'A', 1);
  p::SendMessage(w.Window, p::WM_KEYDOWN, 'A', repeat);  // other keys repeat
  // Six Shift messages were sent but only the first arrives. Both presses of A do, because
  // repeating a character key is wanted input.
  EXPECT_EQ(w.Left->Keys, (std::vector<uint16_t>{p::VK_SHIFT, 'A', 'A'}));
}

TEST_F(WinFrameForms, ClicksReachTheControlUnderThePoint) {
  TWindowed w;
  Pump();
  p::SendMessage(w.Window, p::WM_LBUTTONDOWN, p::MK_LBUTTON, w.At(160, 20));
  p::SendMessage(w.Window, p::WM_MOUSEMOVE, p::MK_LBUTTON, w.At(30, 30));  // captured by the right panel
  p::SendMessage(w.Window, p::WM_LBUTTONUP, 0, w.At(30, 30));
  ASSERT_EQ(w.Right->Mouse.size(), 3u);
  // Local points count from the panel's corner at (150, 10): 160 - 150 = 10 and 20 - 10 = 10. The
  // later point (30, 30) gives 30 - 150 = -120, since captured input may lie outside the control.
  EXPECT_EQ(w.Right->Mouse[0].Local, (TPoint{10, 10}));
  EXPECT_EQ(w.Right->Mouse[1].Local, (TPoint{-120, 20}));
  EXPECT_TRUE(w.Left->Mouse.empty());
  EXPECT_EQ(p::GetCapture(), nullptr);
  // A double click arrives as a press followed by the double-click record.
  p::SendMessage(w.Window, p::WM_LBUTTONDBLCLK, p::MK_LBUTTON, w.At(20, 20));
  // Looks at the end of the list, so that other mouse records before the pair do not matter.
  ASSERT_GE(w.Left->Mouse.size(), 2u);
  EXPECT_EQ(w.Left->Mouse[w.Left->Mouse.size() - 2].Kind, kMouseDown);
  EXPECT_EQ(w.Left->Mouse.back().Kind, kMouseDouble);
}

TEST_F(WinFrameForms, LeavingTheWindowSendsAMouseLeaveAtTheNextHoverTick) {
  TWindowed w;
  Pump();
  p::SetCursorPosition(TPoint{120, 100});  // over the left panel (client 20, 20)
  p::SendMessage(w.Window, p::WM_MOUSEMOVE, 0, w.At(20, 20));
  // The first move over the window starts the timer. It then compares the cursor position at each
  // tick, because a fast exit sends the window no message.
  EXPECT_TRUE(w.Form->HoverTimerRunning());
  clock.Advance(kHoverPeriodMs);
  Pump();
  EXPECT_EQ(w.Left->Leaves, 0);  // still inside
  p::SetCursorPosition(TPoint{10, 10});  // left the window quickly, no message followed
  // Advancing the test clock only makes the timer due; Pump() then runs it.
  clock.Advance(kHoverPeriodMs);
  Pump();
  EXPECT_EQ(w.Left->Leaves, 1);
  // Once the leave is sent there is nothing more to watch, and the next move can start the timer
  // again.
  EXPECT_FALSE(w.Form->HoverTimerRunning());
}

TEST_F(WinFrameForms, MinimizingKeepsTheRootSizeAndDoesNotPaint) {
  TWindowed w;
  Pump();
  const int32_t paints = w.Form->Paints;
  // A minimized window has no useful client size. Passing it on would lay out the whole tree for
  // nothing and once more on restoring, so the root keeps 320 x 240.
  p::ShowWindow(w.Window, p::SW_MINIMIZE);
  Pump();
  EXPECT_EQ(w.Root->Width(), 320);
  EXPECT_EQ(w.Root->Height(), 240);
  EXPECT_EQ(w.Form->Paints, paints);
}

TEST_F(WinFrameForms, SizingTheRootSizesTheWindow) {
  TWindowed w;
  Pump();
  // Size normally flows from window to root; this goes the other way. Root, native client area and
  // root frame must all agree afterwards.
  w.Root->SetSize(400, 300);
  TRect client;
  p::GetClientRect(w.Window, client);
  EXPECT_EQ(client, (TRect{0, 0, 400, 300}));
  EXPECT_EQ(w.Form->RootFrame()->Width(), 400);
}

TEST_F(WinFrameForms, AnOverlayIsTransparentToTheMouseAndNeverPaintsForHitTests) {
  TFrameForm* ff = CreateFrameFormHook(OverlayFormStyle());
  auto* wf = dynamic_cast<TWinFrameForm*>(ff);
  // The hook returns the general frame form type; the checked cast proves that the window kind is
  // installed behind it.
  ASSERT_NE(wf, nullptr);
  TWinForm* form = wf->Form();
  EXPECT_TRUE(form->ClickThrough);
  EXPECT_TRUE(form->NoActivate);
  EXPECT_TRUE(form->StayOnTop());
  EXPECT_EQ(form->BorderKind(), 0);
  form->SetBounds(TRect{0, 0, 50, 50});
  ff->SetVisible(true);
  Pump();
  EXPECT_TRUE(ff->IsVisible());
  const int32_t paints = form->Paints;
  // The tree is dirty when the hit test arrives, so a paint made while answering it would raise
  // the counter.
  form->RootControl()->Invalidate();
  EXPECT_EQ(p::SendMessage(form->Handle(), p::WM_NCHITTEST, 0, p::MakeLParam(10, 10)), p::HTTRANSPARENT);
  EXPECT_EQ(form->Paints, paints);
  EXPECT_EQ(p::SendMessage(form->Handle(), p::WM_MOUSEACTIVATE, 0, 0), p::MA_NOACTIVATE);
  // Frees the form as well, so the form pointer may not be used after this.
  ff->Free();
}

TEST_F(WinFrameForms, RefreshTicksRunWithoutPaintingAndStopWhenNobodyListens) {
  TWindowed w;
  Pump();
  int32_t ticks = 0, nestingSeen = 0;
  const int32_t paints = w.Form->Paints;
  TRef<test::TEventRecorder> rec = MakeRef<test::TEventRecorder>();
  rec->OnEvent = [&](TObject*, int32_t code, void*) {
    // Filters by code, as one callback serves all events of the recorder.
    if (code != kCtlRefreshTick) return;
    ++ticks;
    // Records how deep in message handling the tick runs. A panel invalidated at this point must
    // not be painted before the tick has returned.
    nestingSeen = w.Form->Nesting();
    w.Left->Invalidate();  // an animation step
  };
  rec->Follow(w.Left, {kCtlRefreshTick});
  StartRefreshTimer(w.Left);
  // Listeners register on a control, but the timer belongs to the notifier of the root, so one
  // timer serves the tree.
  auto* notifier = dynamic_cast<TWinRefreshNotifier*>(w.Root->RefreshNotifier());
  ASSERT_NE(notifier, nullptr);
  ASSERT_NE(notifier->TimerEvent(), nullptr);
  EXPECT_EQ(notifier->TimerEvent()->Interval, RefreshPeriodForRate(p::GetDisplayRefreshRate()));
  // Exactly one interval, so exactly one tick is due.
  clock.Advance(notifier->TimerEvent()->Interval);
  Pump();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(nestingSeen, 1);  // nothing paints inside the tick
  EXPECT_EQ(w.Form->Paints, paints + 1);  // the posted request paints afterwards, once
  StopRefreshTimer(w.Left);
  // The timer object is gone once the last listener stops, so its pointer has to be read anew each
  // time and never kept.
  EXPECT_EQ(notifier->TimerEvent(), nullptr);
  clock.Advance(100);
  Pump();
  EXPECT_EQ(ticks, 1);
}

TEST_F(WinFrameForms, StylesChooseTheFormsBorderAndFlags) {
  struct Case {
    const char* Name;
    TFormStyle* Style;
    uint8_t Border;
    bool Unowned, Top, NoActivate, ClickThrough;
  };
  // A plain base style matches none of the three known ones and must give the same form as no
  // style at all. It is declared before the table, which stores only its bare pointer.
  TRef<TFormStyle> foreign = MakeRef<TFormStyle>();
  const Case cases[] = {
      {"plain", PlainFormStyle(), 0, true, false, false, false},
      {"popup", PopupFormStyle(), 4, false, true, true, false},
      {"overlay", OverlayFormStyle(), 0, false, true, true, true},
      {"no style", nullptr, 1, true, false, false, false},
      {"a style of another kind", foreign.Get(), 1, true, false, false, false},
  };
  for (const Case& c : cases) {
    auto* ff = static_cast<TWinFrameForm*>(CreateFrameFormHook(c.Style));
    TWinForm* f = ff->Form();
    EXPECT_EQ(f->BorderKind(), c.Border) << c.Name;
    EXPECT_EQ(f->Unowned(), c.Unowned) << c.Name;
    EXPECT_EQ(f->StayOnTop(), c.Top) << c.Name;
    EXPECT_EQ(f->NoActivate, c.NoActivate) << c.Name;
    EXPECT_EQ(f->ClickThrough, c.ClickThrough) << c.Name;
    // The window system is told, so that it never gives such a window the focus.
    const auto ex = static_cast<uint32_t>(p::GetWindowLongPtr(f->Handle(), p::GWL_EXSTYLE));
    EXPECT_EQ((ex & p::WS_EX_NOACTIVATE) != 0, c.NoActivate) << c.Name;
    EXPECT_EQ((ex & p::WS_EX_TRANSPARENT) != 0, c.ClickThrough) << c.Name;
    ff->Free();
  }
}

// A control freed by a handler stays readable while the handler runs, also when the handler sends
// a message to another form, whose handling ends first.
TEST_F(WinFrameForms, ControlsFreedInAMessageGoOnlyWhenTheOutermostMessageEnds) {
  TWindowed outer;
  TWindowed other(TRect{500, 80, 700, 280});
  Pump();
  // Empties the queue, so that the counts below include only what the hook frees.
  FreeDeferredControls();
  constexpr p::UINT kFreeAndSend = p::WM_APP + 21;
  // Starts negative so that the check also fails if the hook never ran.
  int32_t waitingAfterNested = -1;
  // Runs inside the handling of the outer message. Returning false lets that message go on to the
  // form, whose end of handling is what releases the queued panel.
  const uintptr_t hook = p::AddWindowHook(outer.Window, [&](HWND, p::UINT m, p::WPARAM, p::LPARAM, p::LRESULT&) {
    if (m != kFreeAndSend) return false;
    outer.Left->Free();
    // A complete message to the second form begins and ends here, while the outer one is still
    // open. The queue is shared by both forms, so only the outermost level may empty it.
    p::SendMessage(other.Window, p::WM_NULL, 0, 0);
    waitingAfterNested = DeferredControlCount();
    return false;
  });
  p::SendMessage(outer.Window, kFreeAndSend, 0, 0);
  p::RemoveWindowHook(outer.Window, hook);
  EXPECT_GT(waitingAfterNested, 0) << "the nested message freed what the outer handler held";
  EXPECT_EQ(DeferredControlCount(), 0) << "the outer message's end keeps them";
}

TEST_F(WinFrameForms, AFailingPaintIsReportedAsAFrameEngineException) {
  struct TBroken : TTestPanel {
    using TTestPanel::TTestPanel;
    // Throws from the middle of the tree's painting, in which the healthy panels also take part.
    void Paint(TDrawSurface*) override { throw std::runtime_error("broken"); }
  };
  // Set up before the window, so it also outlives it and catches reports from its destruction.
  test::CaptureReports reports;
  TWindowed w;
  auto* broken = New<TBroken>(w.Root->CreateChildFrame(), kPanelRed);
  broken->SetBounds(TRect{0, 0, 10, 10});
  Pump();
  bool reported = false;
  // One matching box is enough, as a panel that keeps failing may be reported more than once.
  for (const std::string& box : reports.Boxes()) reported |= box == "Error|Frame Engine Exception";
  EXPECT_TRUE(reported);
}

TEST_F(WinFrameForms, FrameFormsCloseThroughTheirHandler) {
  // Counts how often it is asked and gives a settable answer, which separates "not asked" from
  // "asked and refused".
  struct THandler : TFormHandler {
    using TFormHandler::TFormHandler;
    void CloseQuery(uint8_t& answer) override {
      ++Asked;
      answer = Answer;
    }
    int32_t Asked = 0;
    uint8_t Answer = kCloseFree;
  };
  TFrameForm* ff = CreateFrameFormHook(nullptr);
  auto* handler = New<THandler>(ff);
  EXPECT_EQ(handler->Content(), ff->RootControl());
  ASSERT_NE(handler->NewContentFrame(), nullptr);
  // A hidden frame form answers "hide" without asking.
  EXPECT_EQ(ff->CloseAnswer(), kCloseHide);
  EXPECT_EQ(handler->Asked, 0);
  handler->Show();
  EXPECT_TRUE(ff->IsVisible());
  handler->Answer = kCloseKeep;
  ff->CloseRequest();
  EXPECT_TRUE(ff->IsVisible());
  EXPECT_EQ(handler->Asked, 1);
  handler->Answer = kCloseHide;
  ff->CloseRequest();
  EXPECT_FALSE(ff->IsVisible());
  handler->Show();
  handler->Answer = kCloseFree;
  // Read beforehand, because the frame form and its form no longer exist after the next Pump().
  HWND window = static_cast<TWinFrameForm*>(ff)->Form()->Handle();
  ff->CloseRequest();
  // The close request itself only posts the message, so the handler is not destroyed while its own
  // answer is being processed.
  Pump();  // the posted close message frees form, frame form and handler
  EXPECT_FALSE(p::IsWindow(window));
}

TEST_F(WinFrameForms, FreeingTheHandlerTakesTheFrameFormAlong) {
  TFrameForm* ff = CreateFrameFormHook(PlainFormStyle());
  auto* handler = New<TFormHandler>(ff);
  HWND window = static_cast<TWinFrameForm*>(ff)->Form()->Handle();
  // Ownership works in this direction too: neither the frame form nor its form may be freed again
  // after this.
  handler->Free();
  EXPECT_FALSE(p::IsWindow(window));
}

TEST_F(WinFrameForms, TheEndOfTheRunHidesVisibleFormsByTheirAnswer) {
  TFrameForm* ff = CreateFrameFormHook(PlainFormStyle());
  auto* wf = static_cast<TWinFrameForm*>(ff);
  wf->Form()->SetBounds(TRect{0, 0, 40, 40});
  ff->SetVisible(true);
  HWND window = wf->Form()->Handle();
  app->Dispatch(app, 0, nullptr);  // what the run loop does when it ends
  // The form was freed by its own answer, so the test does not free it a second time.
  EXPECT_FALSE(p::IsWindow(window));  // a visible form without handler answers "free"
}

TEST_F(WinFrameForms, TaskbarProgressIsKeptByKind) {
  TFrameForm* ff = CreateFrameFormHook(nullptr);
  struct Case {
    int32_t Set;
    int32_t Answer;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  for (const Case& c : cases) {
    // The kind is passed by reference. A value from 1 to 5 is stored; 0 asks, and the stored kind
    // is written back into the same variable.
    int32_t kind = c.Set;
    EXPECT_TRUE(FrameFormProgressHook(ff, kind, 0.5));
    kind = 0;
    EXPECT_TRUE(FrameFormProgressHook(ff, kind, 0));
    EXPECT_EQ(kind, c.Answer) << c.Set;
  }
  int32_t bad = 6;
  // Kind 6 lies beyond the known ones and aborts instead of being stored.
  EXPECT_THROW(FrameFormProgressHook(ff, bad, 0), EAbort);
  // Without a native window there is no opacity and no layered picture: only full opacity succeeds,
  // and a refused opacity leaves the window's style as it was.
  EXPECT_TRUE(FrameFormAlphaHook(ff, 255));
  EXPECT_FALSE(FrameFormAlphaHook(ff, 128));
  EXPECT_EQ(p::GetWindowLongPtr(static_cast<TWinFrameForm*>(ff)->Form()->Handle(), p::GWL_EXSTYLE) & p::WS_EX_LAYERED, 0);
  EXPECT_FALSE(FrameFormImageHook(ff, nullptr));
  ff->Free();
}

TEST_F(WinFrameForms, KeyStatesAreReadOnceAndStopAtTheLastKey) {
  TRef<TWinKeyboardData> k = MakeRef<TWinKeyboardData>();
  p::SetKeyStateDown(p::VK_SHIFT, true);
  bool flags[8] = {};
  // Arguments are the first key, the number of keys and the array to fill. This read also stores
  // the state, which is why the release that follows goes unnoticed until Invalidate().
  k->GetKeyStates(p::VK_SHIFT, 1, flags);
  EXPECT_TRUE(flags[0]);
  p::SetKeyStateDown(p::VK_SHIFT, false);
  EXPECT_TRUE(k->IsKeyDown(p::VK_SHIFT));  // the state read before is kept
  k->Invalidate();
  EXPECT_FALSE(k->IsKeyDown(p::VK_SHIFT));
  // Filled with true so that written entries show up: no key is down, so each one written turns
  // false.
  bool tail[8] = {true, true, true, true, true, true, true, true};
  // Eight keys from 252 would end at 259. Only 252 to 255 exist, which fill entries 0 to 3 and
  // leave entries 4 to 7 untouched.
  k->GetKeyStates(252, 8, tail);
  EXPECT_FALSE(tail[3]);  // key 255 written
  EXPECT_TRUE(tail[4]);   // nothing beyond 255
}

}  // namespace
}  // namespace slm
