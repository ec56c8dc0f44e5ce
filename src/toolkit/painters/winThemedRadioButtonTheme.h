// TWinRadioButtonTheme: the visual-styles radio-button painter; classic whenever visual styles are off.
#pragma once
#include "toolkit/painters/kvThemedRadioButtonTheme.h"

namespace slm {

// Replaces only the timing and the state drawing of the classic radio-button painter; geometry,
// state names, background and focus are inherited, so the names its RenderState reads are the ones
// the base class writes.
class TWinRadioButtonTheme : public TRadioButtonTheme {
 public:
  explicit TWinRadioButtonTheme(TControlStyles* styles) : TRadioButtonTheme(styles) {}
  bool GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms) override;
  TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) override;

 protected:
  ~TWinRadioButtonTheme() override = default;
};

TRadioButtonTheme* AllocWinRadioButtonTheme(TControlStyles* styles);
void InstallWinRadioButtonTheme();

}  // namespace slm
