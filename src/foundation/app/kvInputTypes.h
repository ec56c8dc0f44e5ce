// Shift states, key names and shortcut texts ("Ctrl+PgUp") as menu and toolbar definitions
// write them. Key codes are Windows virtual-key numbers. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Keyboard modifiers in the low four bits, mouse buttons in bits 4 to 6.
using TShiftState = uint8_t;
constexpr TShiftState ssCmd = 0x01;  // a Windows key
constexpr TShiftState ssShift = 0x02;
constexpr TShiftState ssAlt = 0x04;
constexpr TShiftState ssCtrl = 0x08;
constexpr TShiftState ssLeft = 0x10;
constexpr TShiftState ssRight = 0x20;
constexpr TShiftState ssMiddle = 0x40;

struct TShortCut {
  uint16_t KeyCode = 0;
  uint8_t Modifiers = 0;      // ssCmd, ssShift, ssAlt, ssCtrl
  uint8_t ModifierMask = 15;  // always 15
};

inline TShiftState ShiftStateKeys(TShiftState state) { return state & 0x0F; }
inline TShiftState ShiftStateButtons(TShiftState state) { return state & 0x70; }

// The key code of a name, short name (both case-insensitive) or "#" number; 0 when unknown.
uint16_t KeyCodeFromName(const std::u16string& text);
// "Ctrl+", "Alt+", "Shift+" and "Cmd+" (case-sensitive, in any order) before a key name. False for
// an empty text, an unknown modifier or an unknown key; the shortcut then holds what was read.
bool ParseShortCutText(const std::u16string& text, TShortCut& shortcut);

// The names the table holds for a code (the matching forms: "PageUp", "PgUp"); empty when none.
std::u16string KeyNameOf(uint16_t keyCode);
std::u16string KeyShortNameOf(uint16_t keyCode);
// Files a name (an upper-case literal such as "PAGE_UP") and a short name for a code, replacing
// the names the code had. A code outside 1..255 or an empty name is an assertion.
void RegisterKeyName(int32_t keyCode, const std::u16string& name, const std::u16string& shortName);
// The matching form of a name literal: the first character as given, the rest case-folded, except
// that the first "_" is dropped and the character after it keeps its case ("PAGE_UP" -> "PageUp").
std::u16string KeyNameMatchingForm(const std::u16string& literal);

}  // namespace slm
