/*
 * Supplies the plain look of list items: font colours, background fill and row height, taken from
 * the control styles. Font and background test the same enabled and focused conditions, so text
 * and fill colours stay matched and must be changed together.
 */
#include "toolkit/lists/kvFrameListTheme.h"

#include "imaging/text/kvTextElement.h"

namespace slm {

// GetListTheme reads this pointer at each call, so a replacement allocator counts only for later
// lookups.
TAllocListThemeHook AllocListTheme = &AllocPlainListTheme;

TListTheme* AllocPlainListTheme(TControlStyles* styles) { return New<TListTheme>(styles); }

TListTheme* GetListTheme(TDrawFrame* frame) { return FindControlTheme<TListTheme>(GetFrameStyles(frame), AllocListTheme); }

TListTheme::TListTheme(TControlStyles* styles) : TFrameControlTheme(styles), BorderColor(styles->FrameColor) {}

// True means the font was changed. Being disabled wins over the focus, and kItemSelected alone
// changes nothing.
bool TListTheme::GetItemFont(bool listActive, bool itemEnabled, TFontParams& font, uint8_t itemState) {
  if (!itemEnabled) {
    font.TextColor = Color32ToRGB24(Styles->ShadowColor);
    return true;
  }
  if (!(itemState & kItemFocused)) return false;
  const TFontParams& source = listActive ? Styles->SelectionFont : Styles->WindowFont;
  font.TextColor = source.TextColor;
  font.BackColor = source.BackColor;
  font.BackMode = source.BackMode;
  return true;
}

void TListTheme::DrawItemBackground(bool listActive, bool itemEnabled, const TRect& rect, TDrawSurface* canvas,
                                    uint8_t nextState, uint8_t prevState, uint8_t ownState) {
  (void)nextState;
  (void)prevState;
  if (!itemEnabled || !(ownState & kItemFocused)) return;
  canvas->FillRect(rect, listActive ? Styles->HighlightColor : Styles->LightColor);
}

int32_t TListTheme::GetItemHeight(TDrawFrame* frame) {
  TTextFontMetrics metrics;
  frame->GetFontMetrics(Styles->DefaultFont, metrics);
  // A font height of 16 with margins of 2 and 2 gives 20.
  return metrics.Height + Margins.Top + Margins.Bottom;
}

}  // namespace slm
