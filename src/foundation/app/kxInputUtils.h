// Keyboard, mouse and wheel messages turned into calls of handler methods with the library's
// shift state, so that windowless controls never see message parameters. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/app/kvInputTypes.h"
#include "foundation/app/winHooks.h"

namespace slm {

// Key handler kinds.
constexpr int32_t kKeyUp = 0;
constexpr int32_t kKeyDown = 1;
constexpr int32_t kKeyChar = 2;

// (shift state, key: setting it to 0 consumes the key, kind).
using TKeyHandler = std::function<void(TShiftState shift, uint16_t& key, int32_t kind)>;
// Buttons: 0 none, 1 left, 4 right, 5 middle. Actions: 0 move, 1 down, 2 up, 3 double-click.
using TMouseHandler = std::function<void(TShiftState shift, int16_t x, int16_t y, int32_t button, int32_t action)>;
// steps: signed count of 120-unit notches; x and y in client coordinates.
using TWheelHandler = std::function<void(TShiftState shift, int32_t x, int32_t y, int32_t steps)>;

// Kept by the caller per window: the kind of the last key event and whether its key survived.
struct TKeyState {
  uint8_t LastKind = 0;
  uint8_t KeyAlive = 0;
};

// From the MK_ flags of a mouse message, with Alt and the Windows keys from the key state.
TShiftState MouseShiftState(WPARAM flags);
// Of a key message: Shift, Ctrl and the Windows keys from the key state, Alt from bit 29.
TShiftState KeyShiftState(LPARAM second);
// True for WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP, WM_CHAR and WM_SYSCHAR (handled here).
bool TranslateKeyMessage(HWND window, TMessage& message, TKeyState& keyState, bool unicodeWindow,
                         const TKeyHandler& handler);
bool TranslateMouseMessage(HWND window, TMessage& message, const TMouseHandler& handler);
// WM_MOUSEWHEEL and the registered "MSWHEEL_ROLLMSG"; true for every wheel message.
bool TranslateWheelMessage(HWND window, TMessage& message, const TWheelHandler& handler);
// A code of 256 or more unchanged; a smaller one as one byte of the keyboard's code page.
char16_t CharToWide(uint32_t code);
// The number registered for "MSWHEEL_ROLLMSG" (registered on first use).
UINT WheelRollMessage();
// The shared wheel accumulator (tests reset it).
int32_t& WheelAccumulator();

}  // namespace slm
