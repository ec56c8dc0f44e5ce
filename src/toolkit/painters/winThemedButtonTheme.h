// TWinXPButtonTheme: the visual-styles form of the push-button painter. Every operation first asks
// whether visual styles are in use and otherwise runs the classic one, so the look follows the
// system without new painters. Installed in place of the classic creator at start-up.
#pragma once
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

class TWinXPButtonTheme : public TButtonTheme {
 public:
  explicit TWinXPButtonTheme(TControlStyles* styles) : TButtonTheme(styles) {}
  void GetContentRect(uint8_t bits, const TPoint& size, TRect& rect) override;
  void GetStateName(uint8_t bits, std::u16string& name) override;
  bool GetTransitionTime(uint8_t oldBits, uint8_t newBits, uint32_t& ms) override;
  TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) override;
  TImage* RenderBackground(const TPoint& size, TPoint& offset) override;

 protected:
  ~TWinXPButtonTheme() override = default;
};

TButtonTheme* AllocWinXPButtonTheme(TControlStyles* styles);
// Puts the visual-styles creator into ButtonThemeHook.
void InstallWinXPButtonTheme();

// The part of a state name drawn into a 32-bit bitmap of the size, transparent where the theme
// leaves it, the styles' face colour standing for transparent pixels (the caller's reference).
TImage* RenderThemePart(TControlStyles* styles, uint8_t element, int32_t part, int32_t state, const TPoint& size);

}  // namespace slm
