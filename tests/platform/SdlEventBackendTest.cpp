/*
 * Feeds hand-made SDL events to the SDL event backend and compares the Windows-style messages that
 * come out with what Windows would give. The fixture binds an SDL window id to a window of the
 * layer, its push helpers fill SDL's queue, and pumping with PeekMessage turns those events into
 * messages. Two views are compared: messages taken from the queue, and messages the window
 * procedure saw, kept by the recorder. SDL's queue, its modifier state and the window layer are
 * shared by the whole process, so tests let go of what they hold and the fixture resets the layer
 * around each one. The program's entry point starts SDL's video first, or runs itself again under
 * a virtual X server.
 */
#include "platform/sdl/SdlEventBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowTestSupport.h"

namespace slm::platform {
namespace {

using test::MessageRecorder;

// No SDL_CreateWindow call here returns this number. Pushed events carry it, and the binding made
// in SetUp leads them to the fixture's window, so most tests need no native window.
constexpr uint32_t kSdlWindowId = 4242;

// Each test gets a reset window layer, a newly installed backend and one top-level window. The
// push helpers only queue events; nothing is translated until the test pumps messages.
class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // By the time a test runs, main has already made this call once, so StartSdlVideo has to
    // accept being called again.
    ASSERT_TRUE(StartSdlVideo()) << SDL_GetError();
  }

  void SetUp() override {
    ResetWindowLayerForTesting();
    backend = InstallSdlEventBackend();
    ASSERT_NE(backend, nullptr);
    // Events left by an earlier test or by SDL's own start would otherwise come out of the first
    // Drain and upset the exact message counts.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The recorder comes before the window because the window is created with the recorder's class
    // name. CS_DBLCLKS is the class style that lets a second click arrive as a double-click
    // message.
    recorder = std::make_unique<MessageRecorder>(u"SdlRecorder", CS_DBLCLKS);
    // The position matters to later tests: with its corner at (100, 50), a point (x, y) in the
    // window is (x + 100, y + 50) on the screen.
    window = CreateWindowEx(0, u"SdlRecorder", u"", 0, 100, 50, 640, 480, nullptr, 0, nullptr);
    BindSdlWindow(kSdlWindowId, window);
  }

  void TearDown() override {
    UnbindSdlWindow(kSdlWindowId);
    SetEventBackend(nullptr);
    ResetWindowLayerForTesting();
  }

  // Everything queued now, in order.
  std::vector<TMsg> Drain() {
    // Messages are removed but not dispatched, so a queued message does not reach the window
    // procedure here. What the recorder holds after a Drain was sent directly while the queue was
    // pumped.
    std::vector<TMsg> out;
    // A null window and a 0 to 0 range mean no filter, so messages for child windows and other
    // top-level windows are returned too.
    TMsg msg;
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
  }

  // The modifiers travel inside the event, as they stood when the key moved, apart from SDL's live
  // state. A failed ASSERT in this and the other helpers leaves only the helper; the calling test
  // goes on.
  static void PushKey(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = kSdlWindowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    // SDL_PushEvent returns 1 when the event was queued, 0 when an event filter dropped it and a
    // negative number on error.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  static void PushText(const char* utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kSdlWindowId;
    // The event was zeroed and at most size minus one bytes are copied, so the text stays
    // terminated; longer text is cut.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  static void PushButton(bool down, uint8_t button, int x, int y, uint8_t clicks) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = kSdlWindowId;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // The click count is what tells a double click: 2 on a press stands for the second click of a
    // pair.
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  static void PushMotion(int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = kSdlWindowId;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  static void PushWheel(float y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kSdlWindowId;
    // SDL keeps whole and fractional steps side by side. The cast drops the fraction, so 0.5 would
    // give y = 0 with preciseY = 0.5. No pointer position is set here, so a wheel message has to
    // use the last one known.
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseY = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // Shared ownership keeps the backend object alive after TearDown takes it out of the window
  // layer, until the fixture itself is destroyed.
  std::shared_ptr<TSdlEventBackend> backend;
  std::unique_ptr<MessageRecorder> recorder;
  HWND window = nullptr;
};

// These are plain table lookups that need no window or backend, hence no fixture. A Latin letter
// is taken from the layout's symbol; for other keys the physical position decides, so shortcuts
// stay usable on layouts without Latin letters.
TEST(SdlKeyTable, VirtualKeysFollowLayoutForLettersAndPositionForTheRest) {
  struct Case {
    SDL_Keycode Sym;
    SDL_Scancode Scan;
    UINT Vk;
  };
  // Shift and Alt keep their side here (VK_LSHIFT, VK_RMENU), while both Enter keys share
  // VK_RETURN. An unknown key gives 0.
  const Case cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_a, SDL_SCANCODE_Q, 'A'},             // an AZERTY "A" sits where US has Q
      {0x0444, SDL_SCANCODE_A, 'A'},             // a Cyrillic layout: the key's position
      {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},     // the AZERTY digit row
      {SDLK_F5, SDL_SCANCODE_F5, VK_F1 + 4},
      {SDLK_F24, SDL_SCANCODE_F24, VK_F24},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, VK_OEM_1},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_LSHIFT},
      {SDLK_RALT, SDL_SCANCODE_RALT, VK_RMENU},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyOfSdlKey(c.Sym, c.Scan), c.Vk) << c.Scan;
  // Folding turns a sided modifier into its common code and leaves other codes as they are.
  EXPECT_EQ(GenericVirtualKey(VK_RCONTROL), VK_CONTROL);
  EXPECT_EQ(GenericVirtualKey('A'), static_cast<UINT>('A'));
  // Starting from true proves that the call for left Alt writes false itself. The call for the
  // right arrow must then set it back to true, so neither result can be a leftover.
  bool extended = true;
  EXPECT_EQ(ScanCodeOfSdlScancode(SDL_SCANCODE_LALT, extended), 0x38u);
  EXPECT_FALSE(extended);
  EXPECT_EQ(ScanCodeOfSdlScancode(SDL_SCANCODE_RIGHT, extended), 0x4Du);
  EXPECT_TRUE(extended);
}

// Checks the bit layout of a key message's LParam: repeat count in the low word, scan code in bits
// 16 to 23, extended flag in bit 24, previous state in bit 30 and release in bit 31.
TEST_F(SdlBackendTest, KeysBecomeKeyMessagesWithWindowsParameters) {
  PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);
  PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM, true);
  PushKey(false, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);
  PushKey(true, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NUM);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[0].Window, window);
  EXPECT_EQ(ms[0].Message, WM_KEYDOWN);
  EXPECT_EQ(ms[0].WParam, static_cast<WPARAM>('A'));
  // Scan code 0x1E shifted left by 16, plus a repeat count of 1, gives 0x001E0001.
  EXPECT_EQ(static_cast<uint32_t>(ms[0].LParam), 0x001E0001u);
  EXPECT_EQ(static_cast<uint32_t>(ms[1].LParam), 0x401E0001u);  // repeat: previously down
  EXPECT_EQ(ms[2].Message, WM_KEYUP);
  // A release sets both top bits, since the key was down before and is now going up: 0x80000000 +
  // 0x40000000 + 0x001E0001.
  EXPECT_EQ(static_cast<uint32_t>(ms[2].LParam), 0xC01E0001u);
  EXPECT_EQ(ms[3].WParam, static_cast<WPARAM>(VK_RIGHT));
  EXPECT_EQ(static_cast<uint32_t>(ms[3].LParam), 0x014D0001u);  // extended key
}

// Alt held without Ctrl turns key messages into their system form. The queued message carries the
// generic VK_MENU rather than the left or right code.
TEST_F(SdlBackendTest, AltMakesSystemKeysAndModifiersFoldIntoGenericCodes) {
  PushKey(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT | KMOD_NUM);
  PushKey(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_NUM);
  // The modifiers in this event no longer hold Alt, yet letting go of Alt must still come as a
  // system key message.
  PushKey(false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NUM);
  // F10 is a system key on Windows even with no Alt held.
  PushKey(true, SDLK_F10, SDL_SCANCODE_F10, KMOD_NUM);
  PushKey(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL | KMOD_NUM);  // AltGr is no system key
  // With Num Lock off the keypad's 7 acts as Home, which is why the other key events in this test
  // carry KMOD_NUM.
  PushKey(true, SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE);                      // Num Lock off
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 6u);
  EXPECT_EQ(ms[0].Message, WM_SYSKEYDOWN);
  EXPECT_EQ(ms[0].WParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(ms[1].Message, WM_SYSKEYDOWN);
  EXPECT_TRUE(static_cast<uint32_t>(ms[1].LParam) & KF_ALTDOWN_BIT);
  EXPECT_EQ(ms[2].Message, WM_SYSKEYUP);
  EXPECT_EQ(ms[3].Message, WM_SYSKEYDOWN);
  EXPECT_EQ(ms[4].Message, WM_KEYDOWN);
  EXPECT_EQ(ms[5].WParam, static_cast<WPARAM>(VK_HOME));
}

// Text arrives as UTF-8 and leaves as UTF-16 code units, one WM_CHAR each. The emoji U+1F600 lies
// above 0xFFFF, so it takes two messages, 0xD83D and 0xDE00.
TEST_F(SdlBackendTest, TextBecomesCharactersAndDroppedKeysDropTheirText) {
  PushKey(true, SDLK_e, SDL_SCANCODE_E, KMOD_NUM);
  PushText("\xC3\xA9\xF0\x9F\x98\x80");  // é and an emoji (a surrogate pair)
  std::vector<TMsg> ms = Drain();
  std::vector<WPARAM> chars;
  for (auto& m : ms)
    if (m.Message == WM_CHAR) chars.push_back(m.WParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9, 0xD83D, 0xDE00}));

  std::vector<UINT> hooked;
  // Returning true drops the key. SDL still queues the text that belongs to it as a separate
  // event, so the backend has to drop that too, but only for that key: the W that follows keeps
  // its character.
  SetKeyboardHook([&](UINT message, const KBDLLHOOKSTRUCT& key) {
    hooked.push_back(message);
    return key.VkCode == 'Q';
  });
  PushKey(true, SDLK_q, SDL_SCANCODE_Q, KMOD_NUM);
  PushText("q");
  PushKey(true, SDLK_w, SDL_SCANCODE_W, KMOD_NUM);
  PushText("w");
  ms = Drain();
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].WParam, static_cast<WPARAM>('W'));
  EXPECT_EQ(ms[1].Message, WM_CHAR);
  EXPECT_EQ(ms[1].WParam, static_cast<WPARAM>('w'));
  // The hook is called for the two key presses and not for the text events.
  EXPECT_EQ(hooked, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN}));
  // The hook refers to a vector local to this test, so it must not stay installed after it.
  SetKeyboardHook(nullptr);
}

// Text typed with Alt (and without Ctrl) comes as system characters that carry Alt in their
// context bit, as the key messages do; with Ctrl too (AltGr) it is plain text.
TEST_F(SdlBackendTest, TextTypedWithAltComesAsSystemCharactersMarkedWithAlt) {
  struct Case {
    const char* Name;
    uint16_t Mod;
    UINT Message;
    bool AltBit;
  };
  const Case cases[] = {
      {"plain", KMOD_NUM, WM_CHAR, false},
      {"Alt", KMOD_LALT | KMOD_NUM, WM_SYSCHAR, true},
      {"AltGr", KMOD_LALT | KMOD_LCTRL | KMOD_NUM, WM_CHAR, false},
  };
  for (const Case& c : cases) {
    // An SDL text event has no modifier field, so the backend can only learn of Alt from
    // elsewhere. The test therefore sets SDL's live state before pushing the text.
    SDL_SetModState(static_cast<SDL_Keymod>(c.Mod));
    PushText("e");
    const std::vector<TMsg> ms = Drain();
    ASSERT_EQ(ms.size(), 1u) << c.Name;
    EXPECT_EQ(ms[0].Message, c.Message) << c.Name;
    EXPECT_EQ(ms[0].WParam, static_cast<WPARAM>('e')) << c.Name;
    EXPECT_EQ((static_cast<uint32_t>(ms[0].LParam) & KF_ALTDOWN_BIT) != 0, c.AltBit) << c.Name;
  }
  // The modifier state belongs to the whole process and would leak into later tests.
  SDL_SetModState(KMOD_NONE);
}

// SDL names only the native window. Within it the key goes to the focus window if that is the
// bound window or a child of it; focus in an unrelated top-level window is ignored and the bound
// window gets the key.
TEST_F(SdlBackendTest, KeysGoToTheFocusWindowInsideTheBoundWindow) {
  HWND child = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD, 0, 0, 10, 10, window, 0, nullptr);
  HWND stranger = CreateWindowEx(0, u"SdlRecorder", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
  SetFocus(child);
  PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Window, child);
  SetFocus(stranger);
  PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);
  ms = Drain();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Window, window);
}

TEST_F(SdlBackendTest, MouseEventsBecomeMouseMessages) {
  PushMotion(12, 34);
  PushButton(true, SDL_BUTTON_LEFT, 12, 34, 1);
  PushButton(false, SDL_BUTTON_LEFT, 12, 34, 1);
  // The left button is pressed again and not released before the right one goes down, so the right
  // button's message must show both buttons as held.
  PushButton(true, SDL_BUTTON_LEFT, 12, 34, 2);
  PushButton(true, SDL_BUTTON_RIGHT, 12, 34, 1);
  PushWheel(-1.0f);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 6u);
  EXPECT_EQ(ms[0].Message, WM_MOUSEMOVE);
  EXPECT_EQ(ms[0].LParam, MakeLParam(12, 34));
  EXPECT_EQ(ms[0].Pt, (TPoint{112, 84}));  // screen: the window sits at (100, 50)
  EXPECT_EQ(ms[1].Message, WM_LBUTTONDOWN);
  EXPECT_EQ(ms[1].WParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(ms[2].Message, WM_LBUTTONUP);
  EXPECT_EQ(ms[2].WParam & MK_LBUTTON, 0u);
  EXPECT_EQ(ms[3].Message, WM_LBUTTONDBLCLK);
  EXPECT_EQ(ms[4].Message, WM_RBUTTONDOWN);
  EXPECT_EQ(ms[4].WParam & (MK_LBUTTON | MK_RBUTTON), MK_LBUTTON | MK_RBUTTON);
  EXPECT_EQ(ms[5].Message, WM_MOUSEWHEEL);
  // One wheel step is 120 units in the signed high word, so a step of -1 gives -120.
  EXPECT_EQ(static_cast<int16_t>(HiWord(ms[5].WParam)), -120);
  // The wheel event was pushed without a position, so this is the last motion point (12, 34) moved
  // to the screen: (112, 84). Unlike other mouse messages, a wheel message carries screen
  // coordinates.
  EXPECT_EQ(ms[5].LParam, MakeLParam(112, 84));
  // Both buttons are still down at this point; letting them go keeps the held state out of what
  // follows.
  PushButton(false, SDL_BUTTON_LEFT, 0, 0, 1);
  PushButton(false, SDL_BUTTON_RIGHT, 0, 0, 1);
  Drain();
}

// A mouse message carries the modifiers of the key events before it in SDL's queue, in its flags
// and in GetKeyState while handled, whatever SDL's live state says by the time the queue is read;
// a key after it is not seen by it, and the button reads as held while its press is handled.
TEST_F(SdlBackendTest, MouseMessagesCarryTheModifiersOfTheKeyEventsBeforeThem) {
  struct Seen {
    UINT Message;
    WPARAM Flags;
    bool Shift, Control, LeftButton;
  };
  std::vector<Seen> seen;
  // The reaction runs inside the window procedure, the moment at which GetKeyState must match the
  // message. It returns false so that normal handling goes on.
  recorder->SetReaction([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    // Only the low word is kept as flags, because a wheel message has its distance in the high
    // word. GetKeyState gives a negative number while a key is down.
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEWHEEL)
      seen.push_back(
          {m, w & 0xFFFF, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_LBUTTON) < 0});
    return false;
  });
  const auto click = [] {
    PushButton(true, SDL_BUTTON_LEFT, 10, 10, 1);
    PushButton(false, SDL_BUTTON_LEFT, 10, 10, 1);
  };
  struct Case {
    const char* Name;
    std::function<void()> Push;
    uint16_t LiveMod;  // SDL's state once it has read the queue
    std::vector<UINT> Messages;
    bool Shift, Control;
    std::function<void()> Earlier = nullptr;  // events handled in a pump before
  };
  // In the first case the queue holds Shift down, press, release, Shift up, while SDL's live state
  // already says no modifiers. Both click messages must still show Shift. The cases with a key
  // after the mouse event check the opposite: live state says held, the message must not.
  const Case cases[] = {
      {"Shift held over a click, let go before the queue is read",
       [&] {
         PushKey(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
         click();
         PushKey(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE);
       },
       KMOD_NONE, {WM_LBUTTONDOWN, WM_LBUTTONUP}, true, false},
      {"both held over a click",
       [&] {
         PushKey(true, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT);
         PushKey(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_RSHIFT | KMOD_LCTRL);
         click();
         PushKey(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_RSHIFT);
         PushKey(false, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_NONE);
       },
       KMOD_NONE, {WM_LBUTTONDOWN, WM_LBUTTONUP}, true, true},
      {"Shift pressed in an earlier pump, let go after the click",
       [&] {
         click();
         PushKey(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE);
       },
       KMOD_NONE, {WM_LBUTTONDOWN, WM_LBUTTONUP}, true, false,
       [&] { PushKey(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT); }},
      {"Ctrl pressed after a click and still held", [&] {
         click();
         PushKey(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
       },
       KMOD_LCTRL, {WM_LBUTTONDOWN, WM_LBUTTONUP}, false, false},
      {"Shift held over the wheel",
       [&] {
         PushKey(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
         PushWheel(1.0f);
         PushKey(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE);
       },
       KMOD_NONE, {WM_MOUSEWHEEL}, true, false},
      {"Shift pressed after the wheel and still held", [&] {
         PushWheel(1.0f);
         PushKey(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
       },
       KMOD_LSHIFT, {WM_MOUSEWHEEL}, false, false},
  };
  for (const Case& c : cases) {
    // This key press is handled in a pump of its own, so the backend has to remember it between
    // pumps.
    if (c.Earlier) {
      c.Earlier();
      Drain();
    }
    seen.clear();
    c.Push();
    // Set after pushing and before pumping, this plays the part of SDL having already read the
    // whole queue.
    SDL_SetModState(static_cast<SDL_Keymod>(c.LiveMod));
    // Each message is dispatched before the next is fetched. Draining first would move the key
    // state past the later key events before the reaction could look at it.
    TMsg msg;
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
    ASSERT_EQ(seen.size(), c.Messages.size()) << c.Name;
    for (size_t i = 0; i < seen.size(); ++i) {
      const Seen& s = seen[i];
      const std::string where = std::string(c.Name) + ", message " + std::to_string(i);
      EXPECT_EQ(s.Message, c.Messages[i]) << where;
      EXPECT_EQ((s.Flags & MK_SHIFT) != 0, c.Shift) << where;
      EXPECT_EQ((s.Flags & MK_CONTROL) != 0, c.Control) << where;
      EXPECT_EQ(s.Shift, c.Shift) << where;
      EXPECT_EQ(s.Control, c.Control) << where;
      // The wheel cases press no button, so the button state is checked for clicks alone: down
      // during the press, up during the release.
      if (s.Message != WM_MOUSEWHEEL) {
        EXPECT_EQ(s.LeftButton, s.Message == WM_LBUTTONDOWN) << where;
      }
    }
    // Keys still held are let go before the next case.
    if (c.LiveMod & KMOD_LCTRL) PushKey(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE);
    if (c.LiveMod & KMOD_LSHIFT) PushKey(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE);
    SDL_SetModState(KMOD_NONE);
    Drain();
    // A modifier still held here would make the next case start wrong, so the state is checked
    // after every case.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << c.Name;
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << c.Name;
  }
}

// A captured mouse is translated through the screen: (210, 60) in the bound window is (310, 110)
// on the screen, and minus the other window's corner (300, 100) that leaves (10, 10).
TEST_F(SdlBackendTest, CaptureTakesTheMouseInItsOwnCoordinates) {
  HWND other = CreateWindowEx(0, u"SdlRecorder", u"", 0, 300, 100, 50, 50, nullptr, 0, nullptr);
  SetCapture(other);
  PushButton(true, SDL_BUTTON_MIDDLE, 210, 60, 1);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Window, other);
  EXPECT_EQ(ms[0].Message, WM_MBUTTONDOWN);
  EXPECT_EQ(ms[0].LParam, MakeLParam(10, 10));
  ReleaseCapture();
  PushButton(false, SDL_BUTTON_MIDDLE, 0, 0, 1);
  Drain();
}

TEST_F(SdlBackendTest, MouseGoesToTheDeepestChildUnderThePointerInItsCoordinates) {
  // Child positions add up: the button's corner is at (100 + 50, 100 + 50) = (150, 150) in the
  // top-level window, so a press at (170, 170) reaches it as (20, 20).
  HWND panel = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 100, 100, 200, 100, window, 0, nullptr);
  HWND button = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 50, 50, 50, 30, panel, 0, nullptr);
  // A disabled child is passed over in the search, and its parent gets the mouse in the parent's
  // own coordinates.
  CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 400, 0, 100, 100, window, 0, nullptr);
  SetActiveWindow(window);
  Drain();  // the children's first paints
  struct Case {
    TPoint At;  // in the top-level window
    HWND Target;
    TPoint Client;
  };
  const Case cases[] = {
      {{150, 120}, panel, {50, 20}},
      {{170, 170}, button, {20, 20}},
      {{450, 50}, window, {450, 50}},  // over a disabled child
      {{10, 10}, window, {10, 10}},
  };
  for (const Case& c : cases) {
    PushButton(true, SDL_BUTTON_LEFT, c.At.X, c.At.Y, 1);
    PushButton(false, SDL_BUTTON_LEFT, c.At.X, c.At.Y, 1);
    auto ms = Drain();
    ASSERT_EQ(ms.size(), 2u) << c.At.X << "," << c.At.Y;
    for (const TMsg& m : ms) {
      EXPECT_EQ(m.Window, c.Target) << c.At.X << "," << c.At.Y;
      EXPECT_EQ(m.LParam, MakeLParam(c.Client.X, c.Client.Y)) << c.At.X << "," << c.At.Y;
    }
  }
  // The cursor is asked of the child under the pointer, which lets its parents answer first.
  recorder->Clear();
  PushMotion(170, 170);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Window, button);
  const auto cursor = recorder->Of(WM_SETCURSOR);
  ASSERT_EQ(cursor.size(), 3u);
  EXPECT_EQ(cursor[0].Window, button);
  EXPECT_EQ(cursor[1].Window, panel);
  EXPECT_EQ(cursor[2].Window, window);
  // The question climbs from window to window, but WParam keeps naming the child under the
  // pointer.
  for (const auto& m : cursor) {
    EXPECT_EQ(m.WParam, reinterpret_cast<WPARAM>(button));
    EXPECT_EQ(LoWord(static_cast<uintptr_t>(m.LParam)), HTCLIENT);
  }
  // The capture goes first, wherever the pointer is.
  SetCapture(button);
  PushButton(true, SDL_BUTTON_LEFT, 10, 10, 1);
  PushButton(false, SDL_BUTTON_LEFT, 10, 10, 1);
  ms = Drain();
  ReleaseCapture();
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].Window, button);
  // Capture allows points outside the window, so coordinates may be negative: 10 - 150 = -140.
  // They must survive the packing into 16-bit halves.
  EXPECT_EQ(ms[0].LParam, MakeLParam(-140, -140));
}

// The child's answer to WM_MOUSEACTIVATE decides two separate things: whether the top-level window
// becomes active and whether the press is delivered or eaten. The four answers cover each
// combination.
TEST_F(SdlBackendTest, APressOnAChildAsksItToActivateAndTheChildTakesTheFocusItself) {
  HWND child = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 100, 100, 200, 100, window, 0, nullptr);
  // The reaction reads this variable by reference, so each case changes the answer just by
  // assigning to it.
  LRESULT answer = MA_NOACTIVATEANDEAT;
  recorder->SetReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (h != child) return false;
    if (m == WM_MOUSEACTIVATE) {
      r = answer;
      return true;
    }
    if (m == WM_LBUTTONDOWN) SetFocus(child);  // as a control that takes the focus does
    return false;
  });
  struct Case {
    LRESULT Answer;
    bool Clicks;     // the press reaches the child
    bool Activates;  // the top-level window becomes active
  };
  Drain();  // the child's first paint
  const Case cases[] = {
      {MA_NOACTIVATEANDEAT, false, false},
      {MA_NOACTIVATE, true, false},
      {MA_ACTIVATEANDEAT, false, true},
      {MA_ACTIVATE, true, true},
  };
  for (const Case& c : cases) {
    // Active window and focus are cleared so that a case cannot pass on what the one before it
    // left.
    SetActiveWindow(nullptr);
    SetFocus(nullptr);
    recorder->Clear();
    answer = c.Answer;
    PushButton(true, SDL_BUTTON_LEFT, 150, 120, 1);
    auto ms = Drain();
    // The question was already sent while pumping, but the child takes the focus only when the
    // press itself is dispatched. An eaten press never gets that far.
    for (const TMsg& m : ms) DispatchMessage(m);
    const auto asked = recorder->Of(WM_MOUSEACTIVATE);
    ASSERT_FALSE(asked.empty()) << c.Answer;
    EXPECT_EQ(asked[0].Window, child);
    EXPECT_EQ(asked[0].WParam, reinterpret_cast<WPARAM>(window));
    // The low word holds the hit-test code and the high word the mouse message that caused the
    // question.
    EXPECT_EQ(asked[0].LParam, MakeLParam(HTCLIENT, static_cast<int32_t>(WM_LBUTTONDOWN)));
    EXPECT_EQ(ms.size(), c.Clicks ? 1u : 0u) << c.Answer;
    EXPECT_EQ(GetActiveWindow(), c.Activates ? window : nullptr) << c.Answer;
    // Activation gives the focus to the top-level window, and a delivered press then moves it on
    // to the child. With neither, the focus stays empty.
    EXPECT_EQ(GetFocus(), c.Clicks ? child : c.Activates ? window : nullptr) << c.Answer;
    PushButton(false, SDL_BUTTON_LEFT, 150, 120, 1);
    Drain();
  }
  // The focus child takes the keys; the previous focus heard it go.
  EXPECT_EQ(recorder->Of(WM_KILLFOCUS).back().Window, window);
  // The recorder was last cleared at the start of the MA_ACTIVATE case, so these final entries
  // show the focus passing from the window to the child.
  EXPECT_EQ(recorder->Of(WM_SETFOCUS).back().Window, child);
  PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);
  auto ms = Drain();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Window, child);
}

TEST_F(SdlBackendTest, TheWheelGoesToTheFocusAndClimbsWhileWindowsPassItOn) {
  HWND panel = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 300, window, 0, nullptr);
  HWND field = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, panel, 0, nullptr);
  HWND other = CreateWindowEx(0, u"SdlRecorder", u"", WS_CHILD | WS_VISIBLE, 400, 0, 100, 100, window, 0, nullptr);
  // The panel keeps the wheel (as a scrolling box does).
  recorder->SetReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (h != panel || m != WM_MOUSEWHEEL) return false;
    r = 0;
    return true;
  });
  SetFocus(field);
  Drain();  // the children's first paints
  PushMotion(450, 50);  // over another child: the wheel still goes to the focus
  PushWheel(1.0f);
  // Clearing before the pump leaves just this motion and this wheel step, with the messages they
  // lead to, in the record.
  recorder->Clear();
  for (const TMsg& m : Drain()) DispatchMessage(m);
  const auto wheel = recorder->Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].Window, field);
  EXPECT_EQ(wheel[1].Window, panel);  // and no further
  EXPECT_EQ(static_cast<int16_t>(HiWord(wheel[0].WParam)), 120);
  // The pointer at (450, 50) in the window is (550, 100) on the screen.
  EXPECT_EQ(wheel[0].LParam, MakeLParam(550, 100));  // screen coordinates, as the system gives them
  EXPECT_TRUE(recorder->Of(WM_MOUSEMOVE).back().Window == other);
}

// The two events take different roads: the clipboard notice is sent straight to the viewer and
// shows up in the recorder, while the close request is queued and is the one message Drain
// returns.
TEST_F(SdlBackendTest, ClipboardUpdatesReachViewersAndCloseBecomesWmClose) {
  SetClipboardViewer(window);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_CLIPBOARDUPDATE;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = kSdlWindowId;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  auto ms = Drain();
  EXPECT_EQ(recorder->Of(WM_DRAWCLIPBOARD).size(), 1u);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Message, WM_CLOSE);
}

// A disabled window (under a modal run) gets no keys, text, clicks, wheel or close; enabled again
// it gets them all.
TEST_F(SdlBackendTest, ADisabledWindowTakesNoInput) {
  auto pushAll = [] {
    PushKey(true, SDLK_a, SDL_SCANCODE_A, 0);
    PushText("a");
    PushKey(false, SDLK_a, SDL_SCANCODE_A, 0);
    PushButton(true, SDL_BUTTON_LEFT, 5, 5, 1);
    PushButton(false, SDL_BUTTON_LEFT, 5, 5, 1);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kSdlWindowId;
    e.wheel.y = 1;
    e.wheel.preciseY = 1.0f;
    SDL_PushEvent(&e);
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = kSdlWindowId;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
  };
  EnableWindow(window, false);
  pushAll();
  EXPECT_TRUE(Drain().empty());
  // The press and release produced no messages, yet the button state must still follow them, or
  // the button would read as held once the window is enabled.
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0) << "the button is up again";
  EnableWindow(window, true);
  pushAll();
  std::vector<UINT> numbers;
  for (const TMsg& m : Drain()) numbers.push_back(m.Message);
  // The order must match the order of pushing, with the character between its key's press and
  // release.
  EXPECT_EQ(numbers, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL,
                                        WM_CLOSE}));
}

// The hook sees events before the backend looks for a window, so it is also called for an id that
// is not bound. Returning true consumes the event; an unbound id yields no message either way.
TEST_F(SdlBackendTest, EventsOfUnboundWindowsAndTheHookConsumeNothingElse) {
  std::vector<uint32_t> seen;
  backend->SetEventHook([&](const SDL_Event& e) {
    seen.push_back(e.type);
    return e.type == SDL_KEYUP;
  });
  PushKey(false, SDLK_a, SDL_SCANCODE_A, KMOD_NUM);  // consumed by the hook
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = 999;  // not bound
  SDL_PushEvent(&e);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(seen, (std::vector<uint32_t>{SDL_KEYUP, SDL_MOUSEMOTION}));
  backend->SetEventHook(nullptr);
  UnbindSdlWindow(kSdlWindowId);
  EXPECT_EQ(WindowOfSdlWindow(kSdlWindowId), nullptr);
  BindSdlWindow(kSdlWindowId, window);
  EXPECT_EQ(SdlWindowOfWindow(window), kSdlWindowId);
  // Destroying a window must also remove its binding, or later SDL events would lead to a dead
  // window.
  DestroyWindow(window);
  EXPECT_EQ(WindowOfSdlWindow(kSdlWindowId), nullptr);
}

// While this thread sleeps inside SDL's wait, a post from another thread has to interrupt it.
// Three rounds check that waking works again after it has been used.
TEST_F(SdlBackendTest, APostFromAWorkerWakesTheSdlLoop) {
  for (int round = 0; round < 3; ++round) {
    std::thread worker([this, round] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      PostMessage(window, WM_USER, static_cast<WPARAM>(round), 0);
    });
    auto start = std::chrono::steady_clock::now();
    TMsg msg;
    ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
    worker.join();
    EXPECT_EQ(msg.Message, WM_USER);
    EXPECT_EQ(msg.WParam, static_cast<WPARAM>(round));
    // The worker posts after about 20 ms; the wide limit leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  // A worker's send is handled by the SDL loop too.
  recorder->SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_USER + 1) return false;
    r = 5;
    return true;
  });
  LRESULT result = 0;
  // SendMessage blocks the worker until this thread has handled the message, so joining before
  // pumping would lock both threads.
  std::thread sender([&] { result = SendMessage(window, WM_USER + 1, 0, 0); });
  ASSERT_TRUE(test::WaitUntil([&] {
    WaitMessage(10);
    TMsg probe;
    // Peeking lets sent messages be handled even though nothing is removed from the queue. The
    // wait before it is capped at 10 ms so that the condition is looked at again soon.
    PeekMessage(probe, nullptr, 0, 0, PM_NOREMOVE);
    return !recorder->Of(WM_USER + 1).empty();
  }));
  sender.join();
  EXPECT_EQ(result, 5);
}

// How often the calling thread has gone to sleep so far (the system's count, not the backend's).
long ThreadSleeps() {
  rusage usage{};
  // The voluntary context switches counted here go up when the thread blocks. RUSAGE_THREAD, which
  // is particular to Linux, leaves out other threads, so a worker's yielding does not count.
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// An idle loop sleeps until something comes: waiting out a timeout, a timer or a worker's post
// costs a sleep or two, not one per millisecond. A real SDL window is there, so that under X the
// connection is watched as in a program.
TEST_F(SdlBackendTest, AnIdleLoopSleepsUntilATimerOrAPostWakesIt) {
  SDL_Window* native = SDL_CreateWindow("idle", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(native, nullptr) << SDL_GetError();
  BindSdlWindow(SDL_GetWindowID(native), window);
  // Creating the native window may queue events, and these would wake the first case, which
  // expects silence.
  Drain();
  struct Case {
    const char* Name;
    std::function<void()> Run;
  };
  // The worker spins on this flag so that its post comes close to the start of the wait and not
  // while the thread is still being created.
  std::atomic<bool> waiting{false};
  const Case cases[] = {
      {"nothing for 40 ms", [] { EXPECT_FALSE(WaitMessage(40)); }},
      {"a timer due in 30 ms",
       [&] {
         // Other messages may come before the timer's, so the loop reads on until WM_TIMER. The
         // timer is then removed so that it cannot wake the next case.
         SetTimer(window, 7, 30);
         TMsg msg;
         do ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
         while (msg.Message != WM_TIMER);
         KillTimer(window, 7);
       }},
      {"a worker's post",
       [&] {
         std::thread worker([&] {
           while (!waiting.load()) std::this_thread::yield();
           PostMessage(window, WM_USER, 0, 0);
         });
         TMsg msg;
         waiting = true;
         do ASSERT_TRUE(GetMessage(msg, nullptr, 0, 0));
         while (msg.Message != WM_USER);
         worker.join();
       }},
  };
  for (const Case& c : cases) {
    const long sleeps = ThreadSleeps();
    const int64_t wakeups = backend->Wakeups();
    c.Run();
    // The limits leave room for a stray sleep, such as joining the worker. Waking once per
    // millisecond would give about 40 in the first case and fail clearly.
    EXPECT_LE(ThreadSleeps() - sleeps, 3) << c.Name;
    EXPECT_LE(backend->Wakeups() - wakeups, 2) << c.Name;
  }
  UnbindSdlWindow(SDL_GetWindowID(native));
  SDL_DestroyWindow(native);
}

TEST_F(SdlBackendTest, WindowEventsMoveSizeActivateAndRepaintTheWindow) {
  auto pushWindowEvent = [](uint8_t event, int32_t a, int32_t b) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = kSdlWindowId;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  struct Case {
    const char* Name;
    uint8_t Event;
    int32_t A, B;
    TRect Rect;
    HWND Active;
  };
  // The cases build on each other and must stay in this order. The size change makes the 640 by
  // 480 window 800 by 600, so its right edge is 100 + 800 = 900; the move then keeps that size,
  // giving 10 + 800 = 810.
  const Case cases[] = {
      {"resized by the user", SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, {100, 50, 900, 650}, nullptr},
      {"moved by the user", SDL_WINDOWEVENT_MOVED, 10, 20, {10, 20, 810, 620}, nullptr},
      {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, {10, 20, 810, 620}, window},
      {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, {10, 20, 810, 620}, nullptr},
  };
  for (const Case& c : cases) {
    pushWindowEvent(c.Event, c.A, c.B);
    Drain();
    TRect r;
    GetWindowRect(window, r);
    EXPECT_EQ(r, c.Rect) << c.Name;
    EXPECT_EQ(GetActiveWindow(), c.Active) << c.Name;
  }
  // The recorder is not cleared in this test, so these are totals: one position change each for
  // the resize and the move, one activation message each for gaining and losing the focus.
  EXPECT_EQ(recorder->Of(WM_WINDOWPOSCHANGED).size(), 2u);
  EXPECT_EQ(recorder->Of(WM_ACTIVATE).size(), 2u);
  EXPECT_EQ(recorder->Of(WM_KILLFOCUS).size(), 1u);
  // Without a window host the exposed window repaints all of itself.
  pushWindowEvent(SDL_WINDOWEVENT_EXPOSED, 0, 0);
  bool paint = false;
  for (const TMsg& m : Drain()) paint |= m.Message == WM_PAINT && m.Window == window;
  EXPECT_TRUE(paint);
}

TEST_F(SdlBackendTest, RealSdlWindowsDeliverTheirEvents) {
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  // Where SDL can create no window the test is skipped and does not fail.
  if (w == nullptr) GTEST_SKIP() << "no SDL window: " << SDL_GetError();
  uint32_t id = SDL_GetWindowID(w);
  BindSdlWindow(id, window);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_z;
  e.key.keysym.scancode = SDL_SCANCODE_Z;
  e.key.keysym.mod = KMOD_NUM;
  SDL_PushEvent(&e);
  bool seen = false;
  // A real window may bring messages of its own, so the test looks for the one it wants instead of
  // counting.
  for (const TMsg& m : Drain()) seen |= m.Message == WM_KEYDOWN && m.WParam == 'Z' && m.Window == window;
  EXPECT_TRUE(seen);
  UnbindSdlWindow(id);
  SDL_DestroyWindow(w);
}

}  // namespace
}  // namespace slm::platform


// Without a display the offscreen driver is used; when SDL cannot start at all and there is no X
// server, the tests run again under xvfb-run.
int main(int argc, char** argv) {
  bool listing = false;
  // Comparing 18 characters matches the flag with or without a value after it. Listing tests must
  // work without a display, so it neither starts SDL nor runs the program again.
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  // The order of the conditions matters: SDL is started only when not listing. The marker variable
  // is set before the second run, so a failure under xvfb-run cannot start yet another one.
  if (!listing && !slm::platform::StartSdlVideo() && std::getenv("SLM_UNDER_XVFB") == nullptr &&
      std::getenv("DISPLAY") == nullptr) {
    ::setenv("SLM_UNDER_XVFB", "1", 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // The new command line is xvfb-run -a, which picks a free server number, followed by this
    // program's own arguments, so test filters are kept.
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    // execvp needs a null pointer at the end of the list.
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    // execvp returns only when it fails, for example when xvfb-run is not installed. The tests
    // then run in this process, and the fixture reports SDL's error.
    std::perror("xvfb-run");
  }
  ::testing::InitGoogleTest(&argc, argv);
  // SDL stays up to the end: the window host keeps the OpenGL library loaded for the process, and
  // SDL_Quit would drop SDL's hold on it without unloading it.
  return RUN_ALL_TESTS();
}
