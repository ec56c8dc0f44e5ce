/*
 * Paints flat speed buttons without a theme and works out their geometry. GetStateName packs kind,
 * flags and toggle into a text key, and RenderState reads that same key back through
 * SpeedFlagsFromName, so the words written and the words searched for must stay in step. The
 * drop-down strip has a fixed width at the right edge, and the content rectangle, the margins, the
 * drawing and the part mask have to agree on it.
 */
#include "toolkit/painters/kvThemedSpeedButtonTheme.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

namespace slm {

TSpeedButtonThemeHook SpeedButtonThemeHook = &AllocSpeedButtonTheme;
TSpeedButtonTheme* AllocSpeedButtonTheme(TControlStyles* styles) { return New<TSpeedButtonTheme>(styles); }

// Disabled wins outright and drops the other flags, so a disabled button that is also toggled is
// drawn flat. Otherwise the flags add up: a name with both Hot and Checked gives 2 + 8 = 10.
uint8_t SpeedFlagsFromName(const std::u16string& name) {
  if (NameHas(name, u"Disabled")) return kSpeedDisabled;
  uint8_t flags = 0;
  if (NameHas(name, u"Pressed") && !NameHas(name, u"Normal")) flags |= kSpeedPressed;
  if (NameHas(name, u"Hot")) flags |= kSpeedHot;
  if (NameHas(name, u"Checked")) flags |= kSpeedDown;
  return flags;
}

int32_t TSpeedButtonTheme::MarginX() const { return static_cast<int32_t>(6 * Styles->ScaleX); }
int32_t TSpeedButtonTheme::MarginY() const { return static_cast<int32_t>(4 * Styles->ScaleY); }

// Flags 8 (down) look pushed, 10 (down and hot) do not, and 14 (pressed as well) do again.
// RenderState applies the same rule for its sunken edges, so caption and frame move together.
bool TSpeedButtonTheme::IsPushedLook(uint8_t flags) {
  return ((flags & kSpeedDown) && !(flags & kSpeedHot)) || (flags & kSpeedPressed);
}

void TSpeedButtonTheme::GetMinSize(uint8_t kind, TDrawFrame* frame, TPoint& size) {
  SLM_ASSERT(kind <= kSpeedWithDropDown, "TSpeedButtonTheme.GetMinSize: unknown part kind");
  SLM_ASSERT(frame != nullptr, "TSpeedButtonTheme.GetMinSize: no frame");
  size = TPoint{kSpeedMinWidth + (kind == kSpeedWithDropDown ? kSpeedDropDownWidth : 0), kSpeedMinHeight};
}

// At scale 1 a 60 x 22 button with a drop-down gives {6, 4, 54, 18}, then a right edge of 39 after
// the strip; a pushed look shifts the whole to {7, 5, 40, 19} without changing its size.
void TSpeedButtonTheme::GetContentRect(uint8_t kind, uint8_t flags, TRect& rect, const TPoint& size) {
  rect = TRect{MarginX(), MarginY(), size.X - MarginX(), size.Y - MarginY()};
  if (kind == kSpeedWithDropDown) rect.Right -= kSpeedDropDownWidth;
  if (IsPushedLook(flags)) rect = OffsetRectBy(rect, 1, 1);
}

// The reverse of GetContentRect: at scale 1 a 33 x 14 content with a drop-down needs 33 + 12 + 15
// = 60 by 14 + 8 = 22.
void TSpeedButtonTheme::AddMargins(uint8_t kind, const TPoint& content, TPoint& size) {
  size.X = content.X + 2 * MarginX() + (kind == kSpeedWithDropDown ? kSpeedDropDownWidth : 0);
  size.Y = content.Y + 2 * MarginY();
}

// The toggled state comes from the down argument; the kSpeedDown bit in flags is not read here.
void TSpeedButtonTheme::GetStateName(uint8_t kind, uint8_t flags, std::u16string& name, bool down) {
  name = kind == kSpeedWithDropDown ? u"DropDownButton|" : u"SpeedButton|";
  if (down) name += u"Checked|";
  // The flag words are those of check boxes: hot is 2, pressed 4 (pressed while hot).
  uint8_t box = 0;
  if (flags & kSpeedDisabled) box |= kBoxDisabled;
  if (flags & kSpeedHot) box |= kBoxHot;
  if (flags & kSpeedPressed) box |= kBoxPressed;
  name += BoxStateWord(box);
}

bool TSpeedButtonTheme::GetTransitionTime(uint8_t, uint8_t, uint8_t, bool, bool, uint32_t& ms) {
  // The classic look changes at once, without a fade.
  ms = 0;
  return false;
}

TImage* TSpeedButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  const uint8_t flags = SpeedFlagsFromName(name);
  const bool hot = flags & kSpeedHot, pressed = flags & kSpeedPressed, down = flags & kSpeedDown;
  const bool sunken = (hot && pressed) || (!hot && (pressed || down));
  // A toggled button under the mouse is neither sunken nor raised, so both edges keep the face
  // colour.
  const bool raised = hot && !pressed && !down;
  TControlStyles* s = Styles;
  TArgbColor topLeft = s->FaceColor, bottomRight = s->FaceColor;
  if (sunken) {
    topLeft = s->ShadowColor;
    bottomRight = s->HighlightEdgeColor;
  } else if (raised) {
    topLeft = s->HighlightEdgeColor;
    bottomRight = s->ShadowColor;
  }
  const TRect clip{0, 0, size.X, size.Y};
  auto part = [&](const TRect& r) {
    DrawBevelFrame(bitmap.Get(), r, topLeft, bottomRight, clip);
    FillRectClipped(bitmap.Get(), TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, clip, s->FaceColor);
  };
  TRect rest = clip;
  if (NameHas(name, u"DropDownButton")) {
    const TRect strip{size.X - kSpeedDropDownWidth, 0, size.X, size.Y};
    part(strip);
    const TArgbColor colour =
        (flags & kSpeedDisabled) ? s->ShadowColor : RGB24ToColor32(255, s->DefaultFont.TextColor);
    if (TImage* glyph = ArrowGlyph(7, 4, colour, 0)) {
      const int32_t push = sunken ? 1 : 0;
      // In a strip 15 wide and 22 high the 7 x 4 arrow starts 4 pixels in and 9 down, one more
      // each way when sunken.
      const int32_t x = strip.Left + (kSpeedDropDownWidth - 7) / 2 + push, y = (size.Y - 4) / 2 + push;
      BlendDirect32Onto24(bitmap.Get(), GetImageDirectBitmap(glyph), TRect{x, y, x + 7, y + 4}, TPoint{0, 0});
    }
    // The main part ends where the strip begins, so each gets a complete frame of its own.
    rest.Right = strip.Left;
  }
  part(rest);
  return BitmapToImage(bitmap.Detach());
}

TImage* TSpeedButtonTheme::RenderPartMask(uint8_t kind, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, size.X, size.Y}, 1);
  // Must follow the full fill, which would otherwise overwrite the 2s.
  if (kind == kSpeedWithDropDown) bitmap->FillRect(TRect{size.X - kSpeedDropDownWidth, 0, size.X, size.Y}, 2);
  return BitmapToImage(bitmap.Detach());
}

}  // namespace slm
