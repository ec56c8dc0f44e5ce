/*
 * Helpers around the system's message font, the active form and bitmap formats. TextWidthA
 * measures in the font that SetSystemMessageFont fills in, and GetActiveFormHandle builds on
 * GetActiveForm. CopyDibFormat stands alone and carries over size, depth and colour table, but no
 * pixels.
 */
#include "toolkit/system/vclExtCommon.h"

#include <algorithm>

#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "platform/text/PlatformText.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

bool SetSystemMessageFont(TFontParams& font) {
  const p::TPlatformGuiFont message = p::PlatformSystemGuiFont();
  // Without a system font name the caller's font stays untouched, and TextWidthA answers 0.
  if (message.Name.empty()) return false;
  font.Name = message.Name.substr(0, 31);
  font.Size = static_cast<float>(message.Points);
  font.Style = 0;
  return true;
}

int32_t TextWidthA(const std::string& text, bool bold) {
  if (text.empty()) return 0;
  TFontParams font;
  if (!SetSystemMessageFont(font)) return 0;
  if (bold) font.Style = kFontBold;
  const std::u16string wide = CodePageToWide(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<int>(text.size()) - 1, 0, static_cast<int>(text.size()), 0);
  TTextRunMetrics metrics;
  MeasureTextRun(font, wide, 1, static_cast<int32_t>(wide.size()), metrics);
  return metrics.Width;
}

TVclForm* GetActiveForm() {
  const HWND active = p::GetActiveWindow();
  if (!active) return nullptr;
  for (int32_t i = 0; i < ScreenFormCount(); ++i) {
    TVclForm* form = ScreenForm(i);
    // HandleAllocated is asked first, so a form without a window is skipped before its Handle is
    // read.
    if (form->WinController()->HandleAllocated() && form->Handle() == active) return form;
  }
  return nullptr;
}

HWND GetActiveFormHandle() {
  TVclForm* form = GetActiveForm();
  return form ? form->Handle() : nullptr;
}

void CopyDibFormat(TFastDIB* dest, TFastDIB* source) {
  if (!dest || !source) return;
  if (dest->Width() != source->Width() || dest->Height() != source->Height() ||
      dest->BitCount() != source->BitCount())
    dest->SetSize(source->Width(), source->Height(), source->BitCount());
  const int32_t bits = source->BitCount();
  // Only depths of 1 to 8 bits go on to the colour table.
  if (bits <= 0 || bits > 8) return;
  const uint32_t used = source->Info().Header.ClrUsed;
  const int32_t full = 1 << bits;
  // Zero means a full table, and a larger count is capped to it: at 4 bits, 0 or 20 gives 16,
  // while 10 stays 10.
  const int32_t count = used == 0 || used > static_cast<uint32_t>(full) ? full : static_cast<int32_t>(used);
  std::copy_n(source->Info().Colors, count, dest->Info().Colors);
  dest->Info().Header.ClrUsed = source->Info().Header.ClrUsed;
}

}  // namespace slm
