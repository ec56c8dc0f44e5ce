// TWinCheckBoxTheme: the visual-styles check-box painter; classic whenever visual styles are off.
#pragma once
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

namespace slm {

class TWinCheckBoxTheme : public TCheckBoxTheme {
 public:
  explicit TWinCheckBoxTheme(TControlStyles* styles) : TCheckBoxTheme(styles) {}
  bool GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms) override;
  TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) override;

 protected:
  ~TWinCheckBoxTheme() override = default;
};

TCheckBoxTheme* AllocWinCheckBoxTheme(TControlStyles* styles);
void InstallWinCheckBoxTheme();

}  // namespace slm
