/*
 * Paints scroll bar parts in the classic look from the colours of the styles. A state name is
 * parsed back into orientation, part and state bits, which choose between a framed button with an
 * arrow, a bare raised frame and a flat track fill; the bitmap then leaves as an image. Nothing is
 * kept between calls.
 */
#include "toolkit/scrolling/win9xFrameScrollBarTheme.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

TFrameScrollBarTheme* AllocWin9xFrameScrollBarTheme(TControlStyles* styles) {
  return New<TWin9xFrameScrollBarTheme>(styles);
}

void DrawClassicFrame(TControlStyles* s, TDirectBitmap* bitmap, bool pressed) {
  if (pressed) DrawFrame3D(bitmap, s->ShadowColor, s->FaceColor, s->FaceColor, s->FaceColor, s->ShadowColor);
  else DrawFrame3D(bitmap, s->LightColor, s->HighlightEdgeColor, s->FaceColor, s->ShadowColor, s->DarkShadowColor);
}

TImage* TWin9xFrameScrollBarTheme::RenderPart(const std::u16string& name, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  // ParseStateName asserts on a name without an orientation, so such names end here with nil
  // instead.
  if (name.empty() || (name[0] != u'H' && name[0] != u'V')) return nullptr;
  uint8_t orientation = 0, part = 0, state = 0;
  ParseStateName(name, orientation, part, state);
  TControlStyles* s = Styles;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  const TRect all{0, 0, size.X, size.Y};
  const bool pressed = (state & kSbPressed) != 0, disabled = (state & kSbDisabled) != 0;
  auto track = [&] { bitmap->FillRect(all, pressed ? s->WindowFrameColor : AverageColor32(s->FaceColor, s->HighlightEdgeColor)); };
  switch (part) {
    case kSbFirstButton:
    case kSbSecondButton: {
      DrawClassicFrame(s, bitmap.Get(), pressed);
      // Vertical bars use glyphs 0 and 1, horizontal ones 2 and 3, so the second button of a
      // horizontal bar gets 3.
      const int32_t index = orientation == kSbVertical ? (part == kSbFirstButton ? 0 : 1) : (part == kSbFirstButton ? 2 : 3);
      const TArgbColor colour = disabled ? s->ShadowColor : RGB24ToColor32(255, s->DefaultFont.TextColor);
      // The glyph keeps its own margins, so it takes the whole face.
      if (TImage* glyph = ArrowGlyph(size.X, size.Y, colour, index)) {
        // A pressed button shifts its arrow one pixel right and down, so the face seems to sink.
        const int32_t push = pressed ? 1 : 0;
        BlendDirect32Onto24(bitmap.Get(), GetImageDirectBitmap(glyph), TRect{push, push, size.X + push, size.Y + push},
                            TPoint{0, 0});
      }
      break;
    }
    case kSbThumb:
      // A disabled thumb gets the track's fill, so it merges with the tracks around it.
      if (disabled) track();
      else DrawClassicFrame(s, bitmap.Get(), false);
      break;
    case kSbUpperTrack:
    case kSbLowerTrack:
      track();
      break;
    default:
      break;  // the size box stays empty
  }
  return BitmapToImage(bitmap.Detach());
}

}  // namespace slm
