// TSpeedButtonTheme: the classic painter of speed buttons (flat, raised on hover, sunken when
// pressed or down), optionally with a drop-down part at the right; and the part mask that tells
// the two parts apart under the mouse.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

// Speed-button flags.
constexpr uint8_t kSpeedDisabled = 1;
constexpr uint8_t kSpeedHot = 2;       // hot or pressed
constexpr uint8_t kSpeedPressed = 4;   // pressed while hot
constexpr uint8_t kSpeedDown = 8;      // toggled
// Part kinds.
constexpr uint8_t kSpeedPlain = 0;
constexpr uint8_t kSpeedWithDropDown = 1;

constexpr int32_t kSpeedMinWidth = 23;
constexpr int32_t kSpeedMinHeight = 22;
constexpr int32_t kSpeedDropDownWidth = 15;

class TSpeedButtonTheme : public TFrameControlTheme {
 public:
  explicit TSpeedButtonTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  // Whether the caption moves 1 pixel right and down.
  virtual bool IsPushedLook(uint8_t flags);
  virtual void GetMinSize(uint8_t kind, TDrawFrame* frame, TPoint& size);
  virtual void GetContentRect(uint8_t kind, uint8_t flags, TRect& rect, const TPoint& size);
  virtual void AddMargins(uint8_t kind, const TPoint& content, TPoint& size);
  virtual void GetStateName(uint8_t kind, uint8_t flags, std::u16string& name, bool down);
  virtual bool GetTransitionTime(uint8_t kind, uint8_t oldFlags, uint8_t newFlags, bool oldDown, bool newDown,
                                 uint32_t& ms);
  // The caller's reference; nil for an empty size.
  virtual TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset);
  // Pixels hold 1 over the button part and 2 over the drop-down part.
  virtual TImage* RenderPartMask(uint8_t kind, const TPoint& size, TPoint& offset);

  int32_t MarginX() const;
  int32_t MarginY() const;

 protected:
  ~TSpeedButtonTheme() override = default;
};

// The flags a state name stands for ("Disabled" alone; else pressed, hot, down).
uint8_t SpeedFlagsFromName(const std::u16string& name);

using TSpeedButtonThemeHook = TSpeedButtonTheme* (*)(TControlStyles* styles);
extern TSpeedButtonThemeHook SpeedButtonThemeHook;
TSpeedButtonTheme* AllocSpeedButtonTheme(TControlStyles* styles);

}  // namespace slm
