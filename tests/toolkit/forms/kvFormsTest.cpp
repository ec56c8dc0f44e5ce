/*
 * Tests the form object through a controller that has no window, so bounds, updates and input can
 * be checked as plain values and event codes. A form gets its controller from a creator function,
 * given directly or through a process-wide hook; tests that change the hook save it and put it
 * back. Subscribers on the form's event list either record what fires or alter the data passed to
 * them, which the form then uses. The cursor tests work on the platform layer instead, and those
 * for RefreshCursor log the messages that probe windows receive.
 */
#include "toolkit/forms/kvForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/NoWindowController.h"

namespace slm {
namespace {

using test::TNoWindowController;

// A frame of 4 and a caption of 22.
TFormController* MakeNoWindowController(TKvForm* form) {
  // The second rectangle holds the thickness of each edge, so the top is 4 + 22 = 26. The outer
  // size of 100 by 200 leaves a client area of 92 by 170.
  return New<TNoWindowController>(form, TRect{10, 20, 110, 220}, TRect{4, 26, 4, 4});
}

// Records form events as codes.
struct TFormJournal {
  std::vector<int32_t> Codes;
  void On(TObject*, int32_t code, void*) { Codes.push_back(code); }
  // The handlers are bound to this object's address, so events go to this journal and not to a
  // copy of it.
  void Follow(TKvForm* form, const std::vector<int32_t>& codes) {
    for (int32_t c : codes) form->Events()->AddHandler(c, EventMethod<&TFormJournal::On>(this));
  }
};

TEST(KvForms, TakesTheControllersDefaultBoundsAndCreationValues) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  EXPECT_EQ(form->Bounds(), (TRect{10, 20, 110, 220}));
  EXPECT_EQ(form->BorderKind(), 1);
  EXPECT_EQ(form->BorderIcons(), 7);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->Cursor(), 0);
  // The controller must point back to the form that created it.
  EXPECT_EQ(form->Controller()->Form(), form.Get());
  EXPECT_FALSE(form->Controller()->IsActive());
}

TEST(KvForms, WithoutAControllerHookCreationAsserts) {
  TFormControllerCreator saved = DefaultFormControllerCreator;
  DefaultFormControllerCreator = nullptr;
  // EXPECT_THROW lets the test go on after a failure, so the hook is put back either way and later
  // tests still find it.
  EXPECT_THROW(New<TKvForm>(), EAbort);
  DefaultFormControllerCreator = saved;
  EXPECT_THROW(New<TNoWindowController>(nullptr, TRect{}, TRect{}), EAbort);
}

TEST(KvForms, SetBoundsWithoutWindowFiresResizedBeforeMovedOnlyForWhatChanged) {
  struct Case {
    const char* Name;
    TRect Bounds;
    std::vector<int32_t> Codes;
  };
  // The rows run in order on one form, so each starts from the bounds the row before left behind.
  // The third moves the corner but stays 70 by 60, and so only the move is reported. An empty size
  // is accepted as it is.
  const Case cases[] = {
      {"both change", {0, 0, 50, 60}, {kFormSize + 1, kFormPosition + 1}},
      {"only the size", {0, 0, 70, 60}, {kFormSize + 1}},
      {"only the position", {5, 5, 75, 65}, {kFormPosition + 1}},
      {"nothing", {5, 5, 75, 65}, {}},
      {"an empty size", {5, 5, 5, 5}, {kFormSize + 1}},
  };
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  TFormJournal journal;
  // A change is announced under the number of its update plus one.
  journal.Follow(form.Get(), {kFormSize + 1, kFormPosition + 1});
  for (const Case& c : cases) {
    journal.Codes.clear();
    form->SetBounds(c.Bounds);
    EXPECT_EQ(journal.Codes, c.Codes) << c.Name;
    EXPECT_EQ(form->Bounds(), c.Bounds) << c.Name;
  }
}

TEST(KvForms, SubscribersMayAdjustProposedBounds) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  struct TClamp {
    void On(TObject*, int32_t, void* p) {
      auto* data = static_cast<TAdjustBoundsData*>(p);
      // The data is changed in place before the form takes it over, so a proposed width of 500
      // ends as 100.
      data->Bounds.Right = std::min(data->Bounds.Right, data->Bounds.Left + 100);
    }
  } clamp;
  form->Events()->AddHandler(kFormAdjustBounds, EventMethod<&TClamp::On>(&clamp));
  form->SetBounds(TRect{0, 0, 500, 40});
  EXPECT_EQ(form->Bounds(), (TRect{0, 0, 100, 40}));
}

TEST(KvForms, UpdatesApplyLastToFirstAndFireFirstToLast) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  TFormJournal journal;
  journal.Follow(form.Get(), {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  // Application runs from the end of this list to its start, so the earliest entry for a property
  // has the last word. Unchanged values are dropped from the events.
  const TFormUpdate updates[] = {
      TFormUpdate::Caption(u"one"), TFormUpdate::Bool(kFormVisible, true), TFormUpdate::Caption(u"two"),
      TFormUpdate::Value(kFormWindowState, 2), TFormUpdate::Value(kFormBorderKind, 1),  // unchanged
      TFormUpdate::Plain(kFormActive)};
  form->ApplyFormUpdates(updates, 6);
  // "two" was applied first, then "one" replaced it: both count as changes.
  EXPECT_EQ(form->Caption(), u"one");
  // Read from the front of the list: caption 3, visible 6, caption 3 again, window state 11 and
  // active 1. The border kind was already 1 and fires nothing.
  EXPECT_EQ(journal.Codes, (std::vector<int32_t>{3, 6, 3, 11, 1}));
  EXPECT_TRUE(form->Active());
  EXPECT_EQ(form->WindowState(), 2);
  // An unknown kind asserts, and so does an empty list of updates.
  EXPECT_THROW(form->ApplyFormUpdate(TFormUpdate::Plain(kFormNotAnUpdate)), EAbort);
  EXPECT_THROW(form->ApplyFormUpdate(TFormUpdate::Plain(13)), EAbort);
  EXPECT_THROW(form->ApplyFormUpdates(updates, 0), EAbort);
}

TEST(KvForms, MinimizingAHiddenFormShowsItMinimized) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  form->Minimize();
  EXPECT_EQ(form->WindowState(), kWindowMinimized);
  EXPECT_TRUE(form->Visible());
}

TEST(KvForms, KeyMouseAndWheelInputReachSubscribers) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  struct TInput {
    void Key(TObject*, int32_t, void* p) {
      auto* k = static_cast<TKeybordData*>(p);
      Keys.push_back(k->Key);
      // Zeroing the key marks it as used up. It is recorded before that, so Q still appears in the
      // list of keys.
      if (k->Key == 'Q') k->Key = 0;
    }
    void Mouse(TObject*, int32_t, void* p) {
      auto* m = static_cast<forms::TMouseData*>(p);
      Points.push_back({m->X, m->Y});
    }
    void Wheel(TObject*, int32_t, void* p) { Steps.push_back(static_cast<TMouseWheelData*>(p)->Steps); }
    std::vector<uint16_t> Keys;
    std::vector<TPoint> Points;
    std::vector<int32_t> Steps;
  } input;
  form->Events()->AddHandler(kFormKeyInput, EventMethod<&TInput::Key>(&input));
  form->Events()->AddHandler(kFormMouseInput, EventMethod<&TInput::Mouse>(&input));
  form->Events()->AddHandler(kFormWheelInput, EventMethod<&TInput::Wheel>(&input));
  uint16_t key = 'Q';
  // The subscriber's change must come back both as the result and in the caller's variable.
  EXPECT_EQ(form->KeyInput(0, key, 1), 0);  // a subscriber cleared it
  EXPECT_EQ(key, 0);
  key = 'W';
  EXPECT_EQ(form->KeyInput(2, key, 1), 'W');
  form->MouseInput(0, 3, 4, 1, 1);
  form->WheelInput(0, 5, 6, -1);
  EXPECT_EQ(input.Keys, (std::vector<uint16_t>{'Q', 'W'}));
  EXPECT_EQ(input.Points, (std::vector<TPoint>{{3, 4}}));
  EXPECT_EQ(input.Steps, (std::vector<int32_t>{-1}));
}

TEST(KvForms, ClientSizeKeepsTheNonClientDifference) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeNoWindowController);
  form->SetClientSize(TPoint{200, 100});
  // The frame adds 4 + 4 = 8 to the width and 26 + 4 = 30 to the height, so the outer size is 208
  // by 130 from the unmoved corner at 10,20.
  EXPECT_EQ(form->Bounds(), (TRect{10, 20, 218, 150}));
  TPoint client;
  form->GetClientSize(client);
  EXPECT_EQ(client, (TPoint{200, 100}));
}

TEST(KvForms, CursorBoundsCoverTheVisiblePixelsAroundTheHotSpot) {
  std::vector<uint32_t> pixels(8 * 6, 0);
  // The index is row times width plus column, so the visible pixels are at 2,1 and 5,4. Visibility
  // goes by the alpha byte, not by the colour.
  pixels[1 * 8 + 2] = 0xFF000000;  // black but opaque counts
  pixels[4 * 8 + 5] = 0x80FFFFFF;
  platform::HCURSOR c = platform::CreateCursorFromPixels(8, 6, pixels.data(), 3, 2);
  platform::SetCursor(c);
  TRect r;
  GetCursorBounds(r);
  // Relative to the hot spot at 3,2 the first pixel gives -1,-1. Right and bottom lie one past the
  // last pixel: 5 + 1 - 3 = 3 and 4 + 1 - 2 = 3.
  EXPECT_EQ(r, (TRect{-1, -1, 3, 3}));
  // Also takes the made cursor out of use before it is destroyed below.
  platform::SetCursor(platform::LoadCursor(platform::IDC_ARROW));
  GetCursorBounds(r);
  EXPECT_EQ(r, TRect{});  // no pixels known for a standard cursor
  platform::DestroyCursor(c);
}

TEST(KvForms, TheControllerCreatorIsRegisteredOnce) {
  TFormControllerCreator saved = DefaultFormControllerCreator;
  // Cleared first, because registering over an existing creator asserts.
  DefaultFormControllerCreator = nullptr;
  EXPECT_EQ(SetFormControllerCreator(&MakeNoWindowController), &MakeNoWindowController);
  EXPECT_EQ(DefaultFormControllerCreator, &MakeNoWindowController);
  EXPECT_THROW(SetFormControllerCreator(&MakeNoWindowController), EAbort);
  // The refused second call must leave the first registration in place.
  EXPECT_EQ(DefaultFormControllerCreator, &MakeNoWindowController);
  DefaultFormControllerCreator = saved;
}

TEST(KvForms, RefreshCursorAsksTheWindowUnderThePointerOnly) {
  namespace p = platform;
  // Static, so the window procedure can reach it without a capture; cleared next because it
  // outlives the test body.
  static std::vector<std::string> seen;
  seen.clear();
  p::WNDCLASS wc;
  wc.ClassName = u"KvFormsCursorProbe";
  wc.WndProc = p::MakeWndProc([](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
    if (m == p::WM_NCHITTEST) {
      // The hit test carries the pointer's screen position, x in the low word and y in the high
      // word.
      seen.push_back("hit " + std::to_string(p::LoWord(static_cast<uintptr_t>(lp))) + "," +
                     std::to_string(p::HiWord(static_cast<uintptr_t>(lp))));
      return p::HTCLIENT;
    }
    if (m == p::WM_SETCURSOR) {
      // The low word here is the hit test's answer and wp is the window under the pointer, so the
      // log shows that the first reply was passed on.
      seen.push_back("set " + std::to_string(p::LoWord(static_cast<uintptr_t>(lp))) +
                     (reinterpret_cast<HWND>(wp) == w ? " self" : " other"));
      return 1;
    }
    return p::DefWindowProc(w, m, wp, lp);
  });
  ASSERT_NE(p::RegisterClass(wc), 0);
  HWND w = p::CreateWindowEx(0, wc.ClassName, u"", 0, 100, 50, 200, 100, p::HWND_MESSAGE, 0, nullptr);
  ASSERT_NE(w, nullptr);
  TRect r;
  // The place is read back rather than assumed from the creation values.
  ASSERT_TRUE(p::GetWindowRect(w, r));
  p::SetCursorPosition({r.Left + 5, r.Top + 7});
  TPoint pos;
  ASSERT_TRUE(GetCursorPosition(pos));
  EXPECT_EQ(pos, (TPoint{r.Left + 5, r.Top + 7}));
  RefreshCursor(w);
  EXPECT_EQ(seen, (std::vector<std::string>{"hit " + std::to_string(r.Left + 5) + "," + std::to_string(r.Top + 7),
                                            "set " + std::to_string(p::HTCLIENT) + " self"}));
  // Outside the window, or no window: nothing is asked.
  seen.clear();
  // One past the right edge, which does not belong to the window.
  p::SetCursorPosition({r.Right + 1, r.Top + 7});
  RefreshCursor(w);
  RefreshCursor(nullptr);
  EXPECT_TRUE(seen.empty());
  p::DestroyWindow(w);
  p::UnregisterClass(wc.ClassName);
}

TEST(KvForms, RefreshCursorAsksTheChildUnderThePointer) {
  namespace p = platform;
  static std::vector<std::string> seen;
  seen.clear();
  p::WNDCLASS wc;
  wc.ClassName = u"KvFormsCursorChildProbe";
  wc.WndProc = p::MakeWndProc([](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
    // Whatever is not titled "top" is logged as the child, so the name holds when its text becomes
    // "see-through".
    const std::string name = p::GetWindowText(w) == u"top" ? "top" : "child";
    if (m == p::WM_NCHITTEST) {
      seen.push_back(name + " hit");
      // HTTRANSPARENT tells the system to look at the window beneath, which is why the parent is
      // asked next.
      return p::GetWindowText(w) == u"see-through" ? p::HTTRANSPARENT : p::HTCLIENT;
    }
    if (m == p::WM_SETCURSOR) {
      seen.push_back(name + " set " + std::to_string(p::LoWord(static_cast<uintptr_t>(lp))) +
                     (reinterpret_cast<HWND>(wp) == w ? " self" : " other"));
      return 1;
    }
    return p::DefWindowProc(w, m, wp, lp);
  });
  ASSERT_NE(p::RegisterClass(wc), 0);
  HWND top = p::CreateWindowEx(0, wc.ClassName, u"top", p::WS_VISIBLE, 100, 50, 200, 100, nullptr, 0, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child = p::CreateWindowEx(0, wc.ClassName, u"child", p::WS_CHILD | p::WS_VISIBLE, 20, 10, 50, 40, top, 0, nullptr);
  ASSERT_NE(child, nullptr);
  // In the parent's client coordinates the child covers 20 to 70 across and 10 to 50 down: 25,15
  // is inside it and 120,15 is well to its right.
  TPoint inChild{25, 15}, besideChild{120, 15};
  ASSERT_TRUE(p::ClientToScreen(top, inChild));
  ASSERT_TRUE(p::ClientToScreen(top, besideChild));
  const std::string set = " set " + std::to_string(p::HTCLIENT) + " self";
  struct Case {
    const char* Name;
    TPoint At;
    bool ChildShown;
    const char16_t* ChildText;
    std::vector<std::string> Seen;
  };
  // In the last row the child is asked first but lets the point through, and the cursor message
  // then goes to the parent alone.
  const Case cases[] = {
      {"over the child", inChild, true, u"child", {"child hit", "child" + set}},
      {"beside the child", besideChild, true, u"child", {"top hit", "top" + set}},
      {"over a hidden child", inChild, false, u"child", {"top hit", "top" + set}},
      {"over a child letting the point through", inChild, true, u"see-through", {"child hit", "top hit", "top" + set}},
  };
  for (const Case& c : cases) {
    p::ShowWindow(child, c.ChildShown ? p::SW_SHOW : p::SW_HIDE);
    p::SetWindowText(child, c.ChildText);
    p::SetCursorPosition(c.At);
    // Cleared after the window and pointer are set up, so that messages from those steps do not
    // count.
    seen.clear();
    RefreshCursor(top);
    EXPECT_EQ(seen, c.Seen) << c.Name;
  }
  // Destroying the parent takes the child with it, so the class has no windows left when it is
  // unregistered.
  p::DestroyWindow(top);
  p::UnregisterClass(wc.ClassName);
}

}  // namespace
}  // namespace slm
