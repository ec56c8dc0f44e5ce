// TWinXPFrameScrollBarTheme: the scroll bar through the visual-styles "scrollbar" class, with fades
// between states; the classic drawing on every call while visual styles are off.
#pragma once
#include "toolkit/painters/winThemes2.h"
#include "toolkit/scrolling/win9xFrameScrollBarTheme.h"

namespace slm {

class TWinXPFrameScrollBarTheme : public TWin9xFrameScrollBarTheme {
 public:
  explicit TWinXPFrameScrollBarTheme(TControlStyles* styles) : TWin9xFrameScrollBarTheme(styles) {}
  bool GetTransitionTime(uint8_t part, uint8_t oldState, uint8_t newState, uint32_t& ms) override;
  TImage* RenderPart(const std::u16string& name, const TPoint& size, TPoint& offset) override;

 protected:
  ~TWinXPFrameScrollBarTheme() override = default;
};

// The "scrollbar" class part and state of a part in a state (a disabled thumb is drawn as the
// lower track); focused names take the hover states on systems that have them.
TThemePartRef ThemedElementOf(uint8_t part, uint8_t state, uint8_t orientation, bool hoverStates);
// The fade of a state change while visual styles are on.
uint32_t ScrollBarFadeMs(uint8_t oldState, uint8_t newState);

TFrameScrollBarTheme* AllocWinXPFrameScrollBarTheme(TControlStyles* styles);

}  // namespace slm
