// The helpers of the older 8-bit unit that need the form layer, fonts or DIBs: the system message
// font, text widths in it, the active form, and copying a DIB's format. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TFastDIB;
class TVclForm;

// The system's message font, as it is (no fitting), with no style; font keeps its colours. False
// when the system names no message font.
bool SetSystemMessageFont(TFontParams& font);
// The width in pixels of 8-bit text (the ANSI code page) in the message font, bold when asked; 0
// for empty text or without the font.
int32_t TextWidthA(const std::string& text, bool bold);
// The screen's form whose window is active; nil when the active window is none of them.
TVclForm* GetActiveForm();
// Its window; null without one.
HWND GetActiveFormHandle();
// Gives dest the source's width, height and bit count (resized only when one differs) and, when
// the source has a colour table, its entries. There is one memory mode here, so none is copied.
void CopyDibFormat(TFastDIB* dest, TFastDIB* source);

}  // namespace slm
