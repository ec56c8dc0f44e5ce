// TCheckBoxTheme: the classic painter of check boxes (vector glyphs in the system colours). Also
// the geometry and state words shared with the radio-button painter: where the box and the caption
// go, the box side (13 pixels at 96 DPI, growing with the device), and the word of the flags.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

// Check and radio flags.
constexpr uint8_t kBoxDisabled = 1;
constexpr uint8_t kBoxHot = 2;
constexpr uint8_t kBoxPressed = 4;

constexpr int32_t kBoxCaptionGap = 4;
constexpr int32_t kBoxCaptionMargin = 2;
constexpr int32_t kBoxMinSide = 13;

// Shared by the check-box and radio-button painters.
void GetBoxControlSize(TControlStyles* styles, TDrawFrame* frame, const TPoint& captionSize, TPoint& size);
void GetBoxCaptionRect(TControlStyles* styles, TDrawFrame* frame, const TPoint& controlSize, TRect& rect,
                       int32_t captionWidth, bool boxRight);
void GetBoxRect(TControlStyles* styles, TDrawFrame* frame, const TPoint& controlSize, TRect& rect, bool boxRight);
// "Disabled", "Pressed" (pressed while hot), "Hot" or "Normal".
const char16_t* BoxStateWord(uint8_t flags);
// The visual-styles fade of a check or radio change (kinds compared first).
bool BoxTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms);
// The focus marker around a caption rectangle widened by one pixel on each side.
void DrawBoxFocus(TControlStyles* styles, TDrawSurface* surface, const TRect& captionRect);

class TCheckBoxTheme : public TFrameControlTheme {
 public:
  explicit TCheckBoxTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual void GetSize(TDrawFrame* frame, const TPoint& captionSize, TPoint& size) {
    GetBoxControlSize(Styles, frame, captionSize, size);
  }
  virtual void GetCaptionRect(TDrawFrame* frame, const TPoint& controlSize, TRect& rect, int32_t captionWidth,
                              bool boxRight) {
    GetBoxCaptionRect(Styles, frame, controlSize, rect, captionWidth, boxRight);
  }
  virtual void GetBoxRect(TDrawFrame* frame, const TPoint& controlSize, TRect& rect, bool boxRight) {
    slm::GetBoxRect(Styles, frame, controlSize, rect, boxRight);
  }
  virtual bool GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms);
  virtual void GetStateName(uint8_t kind, uint8_t flags, std::u16string& name);
  // The box image (the caller's reference; nil for an empty size).
  virtual TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset);
  virtual TImage* RenderBackground(const TPoint& size, TPoint& offset);
  virtual bool DrawFocus(TDrawSurface* surface, const TRect& captionRect);

 protected:
  ~TCheckBoxTheme() override = default;
};

// The check kind a state name names: 2 checked, 1 grayed, else 0.
uint8_t CheckKindFromName(const std::u16string& name);

using TCheckBoxThemeHook = TCheckBoxTheme* (*)(TControlStyles* styles);
extern TCheckBoxThemeHook CheckBoxThemeHook;
TCheckBoxTheme* AllocCheckBoxTheme(TControlStyles* styles);

}  // namespace slm
