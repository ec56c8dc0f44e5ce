// TWinXPSpeedButtonTheme: the visual-styles speed-button painter (tool-bar parts); classic
// whenever visual styles are off.
#pragma once
#include "toolkit/painters/kvThemedSpeedButtonTheme.h"

namespace slm {

// Overrides three virtual methods of TSpeedButtonTheme and adds no fields of its own, so the
// styles pointer given to the constructor goes straight on to the base.
class TWinXPSpeedButtonTheme : public TSpeedButtonTheme {
 public:
  explicit TWinXPSpeedButtonTheme(TControlStyles* styles) : TSpeedButtonTheme(styles) {}
  bool IsPushedLook(uint8_t flags) override;
  bool GetTransitionTime(uint8_t kind, uint8_t oldFlags, uint8_t newFlags, bool oldDown, bool newDown,
                         uint32_t& ms) override;
  TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) override;

 protected:
  // Protected, so outside code can neither delete an instance directly nor create one on the
  // stack.
  ~TWinXPSpeedButtonTheme() override = default;
};

TSpeedButtonTheme* AllocWinXPSpeedButtonTheme(TControlStyles* styles);
void InstallWinXPSpeedButtonTheme();

}  // namespace slm
