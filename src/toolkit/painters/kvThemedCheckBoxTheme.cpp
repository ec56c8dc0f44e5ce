/*
 * Measures and draws check boxes in the classic look, with free functions for the layout that
 * radio buttons use as well. A state travels as text: GetStateName joins kind and flags into a
 * name, and RenderState reads the kind and the disabled word back to choose the glyph, so both
 * must agree on the words. Hot and pressed reach the name but not the glyph, and no fade is
 * reported.
 */
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

TCheckBoxThemeHook CheckBoxThemeHook = &AllocCheckBoxTheme;
TCheckBoxTheme* AllocCheckBoxTheme(TControlStyles* styles) { return New<TCheckBoxTheme>(styles); }

namespace {

int32_t ButtonLineHeight(TControlStyles* styles, TDrawFrame* frame) {
  TTextFontMetrics metrics;
  frame->GetFontMetrics(styles->DefaultFont, metrics);
  return metrics.Height;
}

}  // namespace

void GetBoxControlSize(TControlStyles* styles, TDrawFrame* frame, const TPoint& captionSize, TPoint& size) {
  const int32_t h = ButtonLineHeight(styles, frame);
  // The line height stands for the box's side here, and the gap and margin match those
  // GetBoxCaptionRect takes off again. With a line height of 16 and a 50 x 14 caption the control
  // is 72 x 16.
  size.X = h + captionSize.X + kBoxCaptionGap + kBoxCaptionMargin;
  size.Y = std::max(captionSize.Y, h);
}

void GetBoxCaptionRect(TControlStyles* styles, TDrawFrame* frame, const TPoint& controlSize, TRect& rect,
                       int32_t captionWidth, bool boxRight) {
  const int32_t h = ButtonLineHeight(styles, frame);
  rect.Top = 0;
  rect.Bottom = controlSize.Y;
  if (!boxRight) {
    rect.Left = h + kBoxCaptionGap;
    // At that 72-pixel width the caption runs from 20 to min(72, 70) = 70, its full 50 pixels; a
    // narrower control shortens it.
    rect.Right = std::min(h + kBoxCaptionGap + captionWidth + kBoxCaptionMargin, controlSize.X - kBoxCaptionMargin);
  } else {
    rect.Right = controlSize.X - h - kBoxCaptionGap;
    rect.Left = std::max(rect.Right - captionWidth - kBoxCaptionMargin, kBoxCaptionMargin);
  }
}

void GetBoxRect(TControlStyles* styles, TDrawFrame* frame, const TPoint& controlSize, TRect& rect, bool boxRight) {
  double scale = 1;
  if (TFrameDevice* device = frame->GetDevice()) scale = device->DpiX / 96.0;
  if (scale < 0.00001) scale = 1;
  TTextFontMetrics metrics;
  frame->GetScaledFontMetrics(styles->DefaultFont, metrics, 96);
  // The font is measured for 96 DPI and scaled once here: at 120 DPI a minimum side of 13 becomes
  // 16.25, drawn as 16.
  const int32_t side = static_cast<int32_t>(std::nearbyint(scale * std::max(metrics.Height - 2, kBoxMinSide)));
  rect.Top = (controlSize.Y - side + 1) / 2;
  rect.Bottom = rect.Top + side;
  rect.Left = boxRight ? controlSize.X - side : 0;
  rect.Right = boxRight ? controlSize.X : side;
}

const char16_t* BoxStateWord(uint8_t flags) {
  if (flags & kBoxDisabled) return u"Disabled";
  // Pressed but not hot, as when the pointer was dragged off, falls through to Hot.
  if ((flags & kBoxPressed) && (flags & kBoxHot)) return u"Pressed";
  if (flags & (kBoxHot | kBoxPressed)) return u"Hot";
  return u"Normal";
}

bool BoxTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms) {
  ms = 0;
  if (oldKind != newKind) {
    ms = 50;
    return true;
  }
  if (oldFlags == newFlags) return false;
  const uint8_t gained = newFlags & ~oldFlags, lost = oldFlags & ~newFlags;
  // Gaining or losing hot alone fades over 500 ms; another flag in the change makes it 50, so
  // going from hot to hot and pressed takes 50.
  ms = (gained != 0 && gained != kBoxHot) ? 50 : 500;
  if (lost != 0 && lost != kBoxHot) ms = 50;
  return true;
}

void DrawBoxFocus(TControlStyles* styles, TDrawSurface* surface, const TRect& captionRect) {
  const TRect r{captionRect.Left - 1, captionRect.Top, captionRect.Right + 1, captionRect.Bottom};
  FocusOutlineHook(surface, r, r, styles->DotPattern);
}

uint8_t CheckKindFromName(const std::u16string& name) {
  if (NameHas(name, u"cbChecked")) return 2;
  if (NameHas(name, u"cbNeutral")) return 1;
  return 0;
}

bool TCheckBoxTheme::GetTransitionTime(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t& ms) {
  ms = 0;
  return false;
}

void TCheckBoxTheme::GetStateName(uint8_t kind, uint8_t flags, std::u16string& name) {
  static const char16_t* const prefixes[3] = {u"cbUnchecked|", u"cbNeutral|", u"cbChecked|"};
  SLM_ASSERT(kind <= 2, "TCheckBoxTheme.GetStateName: unknown kind");
  name = prefixes[kind];
  name += BoxStateWord(flags);
}

TImage* TCheckBoxTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  // Kinds and glyph marks number checked and grayed the other way round: kind 2 takes mark 1, kind
  // 1 takes mark 2.
  static const int32_t marks[3] = {0, 2, 1};  // unchecked none, grayed square, checked mark
  return BitmapToImage(
      CheckBoxGlyphHook(Styles, size.X, size.Y, !NameHas(name, u"Disabled"), marks[CheckKindFromName(name)]));
}

TImage* TCheckBoxTheme::RenderBackground(const TPoint&, TPoint& offset) {
  offset = TPoint{};
  return nullptr;
}

bool TCheckBoxTheme::DrawFocus(TDrawSurface* surface, const TRect& captionRect) {
  DrawBoxFocus(Styles, surface, captionRect);
  return true;
}

}  // namespace slm
