// TButtonTheme: the classic painter of push buttons. It turns state bits or a state name into a
// ready image of the whole button and tells the minimum size, the caption margins and whether a
// change of state fades (never, classically). The painter keeps no state besides its styles.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

// Push-button state bits.
constexpr uint8_t kButtonDisabled = 1;
constexpr uint8_t kButtonDefaulted = 2;
constexpr uint8_t kButtonFocused = 4;
constexpr uint8_t kButtonHot = 8;
constexpr uint8_t kButtonPressed = 16;
constexpr uint8_t kButtonPulse = 32;

constexpr int32_t kButtonMarginX = 9;
constexpr int32_t kButtonMarginY = 6;
constexpr double kButtonWidthFactor = 3.8125;

class TButtonTheme : public TFrameControlTheme {
 public:
  explicit TButtonTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual uint8_t StateFromName(const std::u16string& name);
  // From the styles' button font measured on the frame (which must exist).
  virtual void GetMinSize(TDrawFrame* frame, TPoint& size);
  virtual void GetContentRect(uint8_t bits, const TPoint& size, TRect& rect);
  virtual int32_t AddHorzMargins(int32_t width) { return width + 2 * kButtonMarginX; }
  virtual int32_t AddVertMargins(int32_t height) { return height + 2 * kButtonMarginY; }
  virtual void GetStateName(uint8_t bits, std::u16string& name);
  // Whether the change fades, and over how long.
  virtual bool GetTransitionTime(uint8_t oldBits, uint8_t newBits, uint32_t& ms);
  // The image of the whole button (the caller's reference; nil for an empty size), drawn at offset.
  virtual TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset);
  // An image whose alpha is the hit area, or nil for the plain rectangle.
  virtual TImage* RenderBackground(const TPoint& size, TPoint& offset);

 protected:
  ~TButtonTheme() override = default;
};

// Whether the text contains the word.
bool NameHas(const std::u16string& name, const char16_t* word);
// A new R8G8B8 or A8R8G8B8 bitmap wrapped as an image (the caller's reference).
TImage* BitmapToImage(TDirectBitmap* bitmap);
// The styles' dotted focus pattern along the rectangle's one-pixel outline.
void DrawFocusPattern(TDirectBitmap* bitmap, TControlStyles* styles, const TRect& rect);

using TButtonThemeHook = TButtonTheme* (*)(TControlStyles* styles);
extern TButtonThemeHook ButtonThemeHook;
TButtonTheme* AllocButtonTheme(TControlStyles* styles);

}  // namespace slm
