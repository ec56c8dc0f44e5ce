// The colour cell of option lists: a colour button whose value is the colour's text in one of
// three forms. The toolkit declares its creator; InstallOptionsColorProp fills it at start-up.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

class TColorDlgHelper;
class TFrameButton;

// Text forms of the value (ColorToText kinds).
constexpr uint8_t kColorTextDecimal = 0;
constexpr uint8_t kColorTextHex = 1;
constexpr uint8_t kColorTextRGB = 2;

class TOptionsProp_Color : public TOptionsProp {
 public:
  explicit TOptionsProp_Color(TDrawFrame* frame);
  // Empty while the button shows no colour (then the text last written); else the colour's text.
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  // "Color_INT", "Color_HEX" or "Color_RGB" picks the form (another word keeps it); a second
  // field "usealpha" keeps the alpha.
  void Setup(const std::u16string& text) override;
  bool HasValue() override { return true; }

  TFrameButton* Button() const;

  TColorDlgHelper* Helper = nullptr;
  std::u16string LastText;
  uint8_t Format = kColorTextHex;

 protected:
  ~TOptionsProp_Color() override = default;
};

TOptionsProp* AllocOptionsColorProp(TDrawFrame* frame);
// Makes AllocColorProp build this cell.
void InstallOptionsColorProp();

}  // namespace slm
