/*
 * Paints a classic push button from the colours in its styles, as nested one-pixel frames around a
 * filled face. State bits become a name in GetStateName, and RenderState picks its look by
 * searching that name for words, so the words used in both places must stay in step. The caption
 * is not drawn here; GetContentRect says where it belongs.
 */
#include "toolkit/painters/kvThemedButtonTheme.h"

#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"

namespace slm {

// Starts at the classic creator; assigning another function changes the painter for callers that
// allocate through the hook.
TButtonThemeHook ButtonThemeHook = &AllocButtonTheme;
TButtonTheme* AllocButtonTheme(TControlStyles* styles) { return New<TButtonTheme>(styles); }

bool NameHas(const std::u16string& name, const char16_t* word) { return name.find(word) != std::u16string::npos; }

TImage* BitmapToImage(TDirectBitmap* bitmap) { return bitmap ? ImageFromBitmap(bitmap, true, u"") : nullptr; }

void DrawFocusPattern(TDirectBitmap* bitmap, TControlStyles* styles, const TRect& rect) {
  if (!styles->DotPattern || IsEmptyRect(rect)) return;
  TileImageFrameDirect(bitmap, rect, styles->DotPattern, TRect{0, 0, bitmap->Width(), bitmap->Height()});
}

// "Disabled" returns at once and drops any focus. Otherwise one look is chosen and focus is added
// to it: "PressedFocused" gives 16 + 4 = 20. A name with none of the words, such as "Invalid",
// gives 0.
uint8_t TButtonTheme::StateFromName(const std::u16string& name) {
  if (NameHas(name, u"Disabled")) return kButtonDisabled;
  uint8_t bits = 0;
  if (NameHas(name, u"Normal")) bits = 0;
  else if (NameHas(name, u"Pressed")) bits = kButtonPressed;
  else if (NameHas(name, u"Defaulted")) bits = kButtonDefaulted;
  else if (NameHas(name, u"Hot")) bits = kButtonHot;
  if (NameHas(name, u"Focused")) bits |= kButtonFocused;
  return bits;
}

void TButtonTheme::GetMinSize(TDrawFrame* frame, TPoint& size) {
  SLM_ASSERT(frame != nullptr, "TButtonTheme.GetMinSize: no frame");
  TTextElement* wg = frame->CreateTextElement(Styles->DefaultFont, 0, u"Wg");
  TTextFontMetrics metrics;
  wg->GetFontMetrics(metrics);
  // A text width of 20 gives 76.25, rounded to 76, plus 18 for the margins: 94.
  size.X = static_cast<int32_t>(std::nearbyint(wg->GetTextWidth() * kButtonWidthFactor)) + 2 * kButtonMarginX;
  size.Y = metrics.Height + 2 * kButtonMarginY;
  // The element serves only for measuring and is released here.
  wg->Free();
}

void TButtonTheme::GetContentRect(uint8_t bits, const TPoint& size, TRect& rect) {
  rect = TRect{kButtonMarginX, kButtonMarginY, size.X - kButtonMarginX, size.Y - kButtonMarginY};
  // The caption moves with the pressed look: for 75 by 23 the rectangle 9, 6, 66, 17 becomes 10,
  // 7, 67, 18.
  if (bits & kButtonPressed) rect = OffsetRectBy(rect, 1, 1);
}

// The order of tests is the precedence: pulse hides everything, disabled hides the rest, and
// pressed beats defaulted, which beats hot. Bits 8 + 16 give "Pressed", 2 + 4 give
// "DefaultedFocused".
void TButtonTheme::GetStateName(uint8_t bits, std::u16string& name) {
  if (bits & kButtonPulse) {
    name = u"Invalid";
    return;
  }
  if (bits & kButtonDisabled) {
    name = u"Disabled";
    return;
  }
  if (bits & kButtonPressed) name = u"Pressed";
  else if (bits & kButtonDefaulted) name = u"Defaulted";
  else if (bits & kButtonHot) name = u"Hot";
  else name = u"Normal";
  if (bits & kButtonFocused) name += u"Focused";
}

bool TButtonTheme::GetTransitionTime(uint8_t, uint8_t, uint32_t& ms) {
  ms = 0;
  return false;
}

// Only "Pressed", "Defaulted" and "Focused" affect the drawing; other names get the plain raised
// look.
TImage* TButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  const TRect clip{0, 0, size.X, size.Y};
  const bool pressed = NameHas(name, u"Pressed"), defaulted = NameHas(name, u"Defaulted");
  TControlStyles* s = Styles;
  TRect r = clip;
  auto shrink = [&r] { r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}; };
  // This extra outer frame pushes the rest in by one pixel, so the face starts 3 pixels in instead
  // of 2.
  if (pressed || defaulted) {
    DrawBevelFrame(bitmap.Get(), r, s->WindowFrameColor, s->WindowFrameColor, clip);
    shrink();
  }
  if (pressed) {
    DrawBevelFrame(bitmap.Get(), r, s->ShadowColor, s->ShadowColor, clip);
    shrink();
    DrawBevelFrame(bitmap.Get(), r, s->FaceColor, s->FaceColor, clip);
  } else {
    DrawBevelFrame(bitmap.Get(), r, s->HighlightEdgeColor, s->DarkShadowColor, clip);
    shrink();
    DrawBevelFrame(bitmap.Get(), r, s->LightColor, s->ShadowColor, clip);
  }
  shrink();
  FillRectClipped(bitmap.Get(), r, clip, s->FaceColor);
  if (NameHas(name, u"Focused")) {
    shrink();
    DrawFocusPattern(bitmap.Get(), s, r);
  }
  // Detach gives up the local reference, so the bitmap passes to the image instead of being
  // released on return.
  return BitmapToImage(bitmap.Detach());
}

// The button fills its whole rectangle, so no alpha mask is needed for hit testing.
TImage* TButtonTheme::RenderBackground(const TPoint&, TPoint& offset) {
  offset = TPoint{};
  return nullptr;
}

}  // namespace slm
