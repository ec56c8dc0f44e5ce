// Helpers of the frame-tree tests: plain panels and captions that paint and record what reaches
// them, a recorder of control events, a root frame standing alone (screen origin given by the
// test), and a fixture with the application, the timers and the native toolkit installed.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvTimer2.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm::test {

struct TMouseRecord {
  uint8_t Kind;
  int32_t Button;
  TPoint Local;
  int32_t WheelSteps;
};

// A control that fills itself with its colour and records mouse and key input.
class TTestPanel : public TFrameControl {
 public:
  TTestPanel(TDrawFrame* frame, TArgbColor colour) : TFrameControl(frame), Colour(colour) { SetTabStop(true); }
  void Paint(TDrawSurface* surface) override {
    ++PaintCount;
    surface->FillRect(TRect{0, 0, mWidth, mHeight}, Colour);
  }
  int32_t HitTestMouse(TMouseData* mouse) override { return Transparent ? 0 : TFrameControl::HitTestMouse(mouse); }
  void MouseEvent(TMouseData* mouse) override {
    Mouse.push_back({mouse->Kind, mouse->Button, mouse->LocalPt, mouse->WheelSteps});
    if (CursorKind) mouse->Cursor = CursorKind;
    if (OnMouse) OnMouse(mouse);
    TFrameControl::MouseEvent(mouse);
  }
  void MouseLeave() override {
    ++Leaves;
    TFrameControl::MouseLeave();
  }
  void KeyEvent(TKeyboardData* key) override {
    Keys.push_back(key->Key);
    if (HandleKeys) key->Handled = true;
    TFrameControl::KeyEvent(key);
  }
  uint8_t FocusKinds() override { return Kinds; }

  TArgbColor Colour;
  int32_t PaintCount = 0;
  std::vector<TMouseRecord> Mouse;
  int32_t Leaves = 0;
  std::vector<uint16_t> Keys;
  bool HandleKeys = false;
  bool Transparent = false;
  uint8_t Kinds = 3;
  int32_t CursorKind = 0;
  std::function<void(TMouseData*)> OnMouse;

 protected:
  ~TTestPanel() override = default;
};

// A control that draws one line of text in the tree's default font.
class TTestCaption : public TFrameControl {
 public:
  TTestCaption(TDrawFrame* frame, std::u16string text, TRgbColor colour)
      : TFrameControl(frame), Text(std::move(text)), Colour(colour) {}
  void Paint(TDrawSurface* surface) override {
    TFontParams font;
    GetFont(font);
    font.TextColor = Colour;
    font.BackMode = kFontBackTransparent;
    TTextElement* element = Frame()->CreateTextElement(font, 0, Text);
    surface->DrawTextElement(element, TPoint{0, 0}, TRect{0, 0, mWidth, mHeight});
    element->Free();
  }
  std::u16string Text;
  TRgbColor Colour;

 protected:
  ~TTestCaption() override = default;
};

inline TTestPanel* AddPanel(TFrameControl* parent, const TRect& bounds, TArgbColor colour) {
  auto* panel = New<TTestPanel>(parent->CreateChildFrame(), colour);
  panel->SetBounds(bounds);
  return panel;
}

// Records the codes (and the sender) of the events it subscribed to.
class TEventRecorder : public TEventHandler {
 public:
  TEventRecorder() = default;
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    Codes.push_back(code);
    Senders.push_back(sender);
    if (OnEvent) OnEvent(sender, code, param);
  }
  void Follow(TFrameControl* control, const std::vector<int32_t>& codes) { control->Events()->AddHandlers(codes, this); }
  std::vector<int32_t> Codes;
  std::vector<TObject*> Senders;
  std::function<void(TObject*, int32_t, void*)> OnEvent;

 protected:
  ~TEventRecorder() override = default;
};

// A keyboard record whose keys are never down.
class TKeyRecord : public TKeyboardData {
 public:
  TKeyRecord(uint8_t kind, uint16_t key, uint8_t modifiers) {
    Kind = kind;
    Key = key;
    Modifiers = modifiers;
  }
  void GetKeyStates(uint16_t, int32_t count, bool* flags) override {
    for (int32_t i = 0; i < count; ++i) flags[i] = false;
  }

 protected:
  ~TKeyRecord() override = default;
};

inline bool SendKey(TRootControl* root, uint8_t kind, uint16_t key, uint8_t modifiers = 0) {
  TRef<TKeyRecord> k = MakeRef<TKeyRecord>(kind, key, modifiers);
  root->DispatchKey(k.Get());
  return k->Handled;
}

// A root frame with a root control, standing alone: its screen origin is Origin.
struct TStandaloneTree {
  TRootFrame* Frame;
  TRootControl* Root;
  TPoint Origin;

  explicit TStandaloneTree(int32_t width = 200, int32_t height = 100) {
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [this](TRootFrame*, TPoint& p) { p = Origin; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, width, height);
    Root->SetSize(width, height);
  }
  ~TStandaloneTree() {
    Root->Free();
    FreeDeferredControls();
  }
  TWinSurface* Surface() const { return Frame->Surface(); }
};

// The application, the window timers, a fake clock and the native toolkit, for one test.
class NativeToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    previousTimer = RegisterWinTimer();
    app = CreateVCLApplication(true, true);
    InstallToolkitTextServices();
    InstallNativeToolkit();
  }
  void TearDown() override {
    if (app == nullptr) return;  // SetUp stopped before it made anything
    FinalizeNativeToolkit();
    FreeSharedMultiTimer();
    if (!app->Finalised()) app->Shutdown();
    app->Free();
    SetTimerCreator(previousTimer);
  }
  // Handles everything that is due now.
  void Pump() { app->ProcessMessages(); }

  FakeClock clock;
  TVCLApplication* app = nullptr;
  TTimerCreator previousTimer = nullptr;
};

// Where a control lies in its parent.
inline TRect BoundsOf(TFrameControl* control) {
  TRect r;
  control->GetBoundsRect(r);
  return r;
}

// Where a control lies on the screen, and the middle of a rectangle: where a user's click lands.
inline TRect ScreenRectOf(TFrameControl* control) {
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  return TRect{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
}
inline TPoint CentreOf(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

}  // namespace slm::test
