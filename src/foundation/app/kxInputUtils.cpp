/*
 * Turns Windows key, mouse and wheel messages into handler calls with shift state, position and a
 * button, action, key or step count. Each translator returns false for a message it does not cover
 * and true for one it has consumed, even when no handler is set. Key translation carries its state
 * between messages in the caller's TKeyState, while wheel translation keeps its remainder in one
 * accumulator shared by all windows.
 */
#include "foundation/app/kxInputUtils.h"

#include "platform/window/WindowLayer.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace p = platform;

namespace {
// GetKeyState sets the top bit of its 16-bit result for a held key, which makes the value
// negative.
bool Down(UINT vk) { return p::GetKeyState(static_cast<int>(vk)) < 0; }

TShiftState CmdState() { return (Down(p::VK_LWIN) || Down(p::VK_RWIN)) ? ssCmd : 0; }

// Coordinates must keep their sign, since a point can lie left of or above the origin: 0xFFF6 is
// -10, not 65526.
int16_t Signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }
}  // namespace

UINT WheelRollMessage() {
  static const UINT message = p::RegisterWindowMessage(u"MSWHEEL_ROLLMSG");
  return message;
}

int32_t& WheelAccumulator() {
  static int32_t accumulator = 0;
  return accumulator;
}

// The message's flags cover Shift, Ctrl and the buttons; Alt and the Windows keys are not among
// them and are asked from the keyboard state.
TShiftState MouseShiftState(WPARAM flags) {
  TShiftState s = 0;
  if (flags & p::MK_SHIFT) s |= ssShift;
  if (flags & p::MK_CONTROL) s |= ssCtrl;
  if (flags & p::MK_LBUTTON) s |= ssLeft;
  if (flags & p::MK_RBUTTON) s |= ssRight;
  if (flags & p::MK_MBUTTON) s |= ssMiddle;
  if (Down(p::VK_MENU)) s |= ssAlt;
  return s | CmdState();
}

TShiftState KeyShiftState(LPARAM second) {
  TShiftState s = CmdState();
  if (Down(p::VK_SHIFT)) s |= ssShift;
  if (Down(p::VK_CONTROL)) s |= ssCtrl;
  if (static_cast<uint32_t>(second) & p::KF_ALTDOWN_BIT) s |= ssAlt;
  return s;
}

// Codes below 256 are read as one byte of the ANSI code page; with code page 1252, 0x80 becomes
// U+20AC. If the conversion yields nothing, the code is used unchanged.
char16_t CharToWide(uint32_t code) {
  if (code >= 256) return static_cast<char16_t>(code);
  uint8_t byte = static_cast<uint8_t>(code);
  std::u16string w = CodePageToWide(&byte, 0, 0, 1, AnsiCodePage());
  return w.empty() ? static_cast<char16_t>(code) : w[0];
}

bool TranslateKeyMessage(HWND, TMessage& message, TKeyState& keyState, bool unicodeWindow,
                         const TKeyHandler& handler) {
  switch (message.Msg) {
    case p::WM_KEYDOWN:
    case p::WM_SYSKEYDOWN:
    case p::WM_KEYUP:
    case p::WM_SYSKEYUP: {
      bool down = message.Msg == p::WM_KEYDOWN || message.Msg == p::WM_SYSKEYDOWN;
      uint16_t key = static_cast<uint16_t>(message.WParam);
      if (handler) handler(KeyShiftState(message.LParam), key, down ? kKeyDown : kKeyUp);
      keyState.LastKind = static_cast<uint8_t>(down ? kKeyDown : kKeyUp);
      // Tested after the handler call. A key-down whose key is 0 here makes the character messages
      // that follow it be swallowed.
      keyState.KeyAlive = key != 0;
      return true;
    }
    case p::WM_CHAR:
    case p::WM_SYSCHAR: {
      uint32_t second = static_cast<uint32_t>(message.LParam);
      // The character Windows makes when Alt is released after a numeric-keypad code.
      if ((second & 0x80000000u) && ((second >> 16) & 0xFF) == 0x38) return true;
      uint32_t first = static_cast<uint32_t>(message.WParam);
      // A Unicode window can get a character in the high word with 0xFF in the low word:
      // 0x044F00FF stands for U+044F. Such a character is delivered even after a dead key-down.
      bool packed = unicodeWindow && (first & 0xFFFF) == 0xFF && (first >> 16) != 0;
      // Returns without touching keyState, so further characters of the same key-down are dropped
      // as well.
      if (keyState.LastKind == kKeyDown && !keyState.KeyAlive && !packed) return true;
      uint16_t ch;
      if (unicodeWindow)
        ch = static_cast<uint16_t>(packed ? (first >> 16) & 0xFFFF : first & 0xFFFF);
      else
        ch = CharToWide(first & 0xFFFF);
      if (handler) handler(KeyShiftState(message.LParam), ch, kKeyChar);
      keyState.LastKind = kKeyChar;
      keyState.KeyAlive = ch != 0;
      return true;
    }
    default: return false;
  }
}

bool TranslateMouseMessage(HWND, TMessage& message, const TMouseHandler& handler) {
  int32_t button, action;
  switch (message.Msg) {
    case p::WM_MOUSEMOVE: button = 0, action = 0; break;
    case p::WM_LBUTTONDOWN: button = 1, action = 1; break;
    case p::WM_LBUTTONUP: button = 1, action = 2; break;
    case p::WM_LBUTTONDBLCLK: button = 1, action = 3; break;
    case p::WM_RBUTTONDOWN: button = 4, action = 1; break;
    case p::WM_RBUTTONUP: button = 4, action = 2; break;
    case p::WM_RBUTTONDBLCLK: button = 4, action = 3; break;
    case p::WM_MBUTTONDOWN: button = 5, action = 1; break;
    case p::WM_MBUTTONUP: button = 5, action = 2; break;
    case p::WM_MBUTTONDBLCLK: button = 5, action = 3; break;
    default: return false;
  }
  if (!handler) return true;
  TShiftState shift = MouseShiftState(message.WParam);
  uint32_t l = static_cast<uint32_t>(message.LParam);
  int16_t x = Signed16(l), y = Signed16(l >> 16);
  // Windows sends the double-click message in place of the second button-down. The handler first
  // gets a plain press, action 1, and then the double click, action 3, so presses and releases
  // stay paired.
  if (action == 3) handler(shift, x, y, button, 1);
  handler(shift, x, y, button, action);
  return true;
}

bool TranslateWheelMessage(HWND window, TMessage& message, const TWheelHandler& handler) {
  if (message.Msg != p::WM_MOUSEWHEEL && message.Msg != WheelRollMessage()) return false;
  uint32_t l = static_cast<uint32_t>(message.LParam);
  TPoint pt{Signed16(l), Signed16(l >> 16)};
  // Wheel messages carry screen coordinates, unlike the other mouse messages. Without a window the
  // point stays in screen coordinates.
  if (window != nullptr) p::ScreenToClient(window, pt);
  int32_t& acc = WheelAccumulator();
  // Small turns add up until a whole step of WHEEL_DELTA, 120, is reached. Three turns of 50 give
  // 50, 100 and 150: the third reports one step and leaves 30. Division truncates toward zero, so
  // -130 gives step -1 and leaves -10.
  acc += Signed16(static_cast<uint32_t>(message.WParam) >> 16);
  if (acc >= p::WHEEL_DELTA || acc <= -p::WHEEL_DELTA) {
    int32_t steps = acc / p::WHEEL_DELTA;
    // The steps are taken off before the handler runs, so a wheel message handled inside it does
    // not count them again.
    acc -= steps * p::WHEEL_DELTA;
    if (handler) handler(MouseShiftState(message.WParam & 0xFFFF), pt.X, pt.Y, steps);
  }
  return true;
}

}  // namespace slm
