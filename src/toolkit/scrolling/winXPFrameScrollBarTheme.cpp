/*
 * Draws scroll bar parts through the visual styles and times the fade between two states. A state
 * name is parsed into part, state and orientation, mapped to a theme part and state number, and
 * handed to RenderThemePart. Both overrides ask ThemesEnabled on every call and otherwise use the
 * classic painter, so switching styles needs no new painter object.
 */
#include "toolkit/scrolling/winXPFrameScrollBarTheme.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "toolkit/painters/winThemedButtonTheme.h"

namespace slm {

TFrameScrollBarTheme* AllocWinXPFrameScrollBarTheme(TControlStyles* styles) {
  return New<TWinXPFrameScrollBarTheme>(styles);
}

namespace {

// "scrollbar" class parts.
constexpr int32_t kSbpArrowBtn = 1, kSbpThumbBtnHorz = 2, kSbpThumbBtnVert = 3, kSbpLowerTrackHorz = 4,
                  kSbpUpperTrackHorz = 5, kSbpLowerTrackVert = 6, kSbpUpperTrackVert = 7, kSbpSizeBox = 10;
// Arrow states come in runs of four (normal, hot, pressed, disabled): up, down, left, right; the
// hover states 17..20 follow in the same order.
constexpr int32_t kArrowUp = 0, kArrowDown = 1, kArrowLeft = 2, kArrowRight = 3;
// Thumbs and tracks: normal, hot, pressed, disabled, hover.
constexpr int32_t kPartHover = 5;

// Disabled wins over pressed and pressed over hot: hot and pressed together (6) give 2. The
// bar-active bit alone gives 0, the normal image.
int32_t StateIndex(uint8_t state) {
  if (state & kSbDisabled) return 3;
  if (state & kSbPressed) return 2;
  if (state & kSbHot) return 1;
  return 0;
}

}  // namespace

// A press or release fades fastest; otherwise a newly set bit selects the short fade and merely
// clearing bits the long one. Normal to hot (0 to 2) takes 100 ms, hot to normal 500, and hot to
// hot and pressed (2 to 6) 50.
uint32_t ScrollBarFadeMs(uint8_t oldState, uint8_t newState) {
  if ((oldState ^ newState) & kSbPressed) return 50;
  return (newState & ~oldState) ? 100 : 500;
}

TThemePartRef ThemedElementOf(uint8_t part, uint8_t state, uint8_t orientation, bool hoverStates) {
  SLM_ASSERT(orientation <= kSbVertical, "ThemedElementOf: unknown orientation");
  SLM_ASSERT(part <= kSbSizeBox, "ThemedElementOf: unknown part");
  const bool horz = orientation == kSbHorizontal;
  // Hover needs the bar-active bit alone; with any other bit set the ordinary states apply.
  const bool hover = hoverStates && part != kSbSizeBox && state == kSbBarActive;
  TThemePartRef ref{kThemeScrollBar, 0, 0};
  if (part == kSbThumb && (state & kSbDisabled)) part = kSbLowerTrack;
  switch (part) {
    case kSbFirstButton:
    case kSbSecondButton: {
      const int32_t dir = part == kSbFirstButton ? (horz ? kArrowLeft : kArrowUp) : (horz ? kArrowRight : kArrowDown);
      ref.Part = kSbpArrowBtn;
      // A pressed right button gives 3 * 4 + 2 + 1 = 15; its hover state is 17 + 3 = 20.
      ref.State = hover ? 17 + dir : dir * 4 + StateIndex(state) + 1;
      return ref;
    }
    case kSbThumb: ref.Part = horz ? kSbpThumbBtnHorz : kSbpThumbBtnVert; break;
    case kSbUpperTrack: ref.Part = horz ? kSbpUpperTrackHorz : kSbpUpperTrackVert; break;
    case kSbLowerTrack: ref.Part = horz ? kSbpLowerTrackHorz : kSbpLowerTrackVert; break;
    default:
      ref.Part = kSbpSizeBox;
      ref.State = horz ? 1 : 2;
      return ref;
  }
  ref.State = hover ? kPartHover : StateIndex(state) + 1;
  return ref;
}

bool TWinXPFrameScrollBarTheme::GetTransitionTime(uint8_t part, uint8_t oldState, uint8_t newState, uint32_t& ms) {
  if (!ThemesEnabled()) return TWin9xFrameScrollBarTheme::GetTransitionTime(part, oldState, newState, ms);
  ms = ScrollBarFadeMs(oldState, newState);
  return true;
}

TImage* TWinXPFrameScrollBarTheme::RenderPart(const std::u16string& name, const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TWin9xFrameScrollBarTheme::RenderPart(name, size, offset);
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  if (name.empty() || (name[0] != u'H' && name[0] != u'V')) return nullptr;
  uint8_t orientation = 0, part = 0, state = 0;
  ParseStateName(name, orientation, part, state);
  const int32_t version = static_cast<int32_t>(GetWindowsVersion());
  const TThemePartRef ref = ThemedElementOf(part, state, orientation, version >= 10 && version <= 13);
  return RenderThemePart(Styles, ref.Element, ref.Part, ref.State, size);
}

}  // namespace slm
