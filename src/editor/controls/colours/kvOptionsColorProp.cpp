/*
 * Binds a colour button to the text value of an option cell. Setup chooses the text form and alpha
 * use, AccessValue translates between the helper's colour and that text, and the installed creator
 * lets option lists build the cell through AllocColorProp.
 */
#include "editor/controls/colours/kvOptionsColorProp.h"

#include "editor/controls/colours/kvFrameColorHelper.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TOptionsProp_Color::TOptionsProp_Color(TDrawFrame* frame) : TOptionsProp(frame) {
  TFrameButton* button = AllocFrameButton(CreateChildFrame(), GlobalDefaultStyles());
  button->SetWidthFlags(0);
  SetControls(button, nullptr);
  Helper = GetColorDlgHelper(button);
}

TFrameButton* TOptionsProp_Color::Button() const { return static_cast<TFrameButton*>(mControl); }

void TOptionsProp_Color::Setup(const std::u16string& text) {
  const std::vector<std::u16string> fields = SplitOptionItems(text, u',');
  // "Color_RGB,usealpha" selects kColorTextRGB and turns alpha on; without fields both settings
  // stay as they were.
  if (fields.empty()) return;
  if (fields[0] == u"Color_INT") Format = kColorTextDecimal;
  else if (fields[0] == u"Color_HEX") Format = kColorTextHex;
  else if (fields[0] == u"Color_RGB") Format = kColorTextRGB;
  if (fields.size() > 1 && fields[1] == u"usealpha") Helper->SetUseAlpha(true);
}

void TOptionsProp_Color::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  // The current value is taken before the write, so a writing call answers the value that newText
  // replaces.
  if (Helper->IsEmpty()) current = LastText;
  else current = ColorToText(Helper->GetColor(), Format, Helper->UseAlpha).ToWide();
  if (!write) return;
  LastText = newText;
  if (newText.empty()) {
    // Empty text clears the button instead of being parsed as a colour.
    Helper->SetEmpty(true);
    return;
  }
  Helper->SetColor(TextToColorDef(WideToUTF8(newText), Helper->DefaultColor));
}

TOptionsProp* AllocOptionsColorProp(TDrawFrame* frame) { return New<TOptionsProp_Color>(frame); }

void InstallOptionsColorProp() { AllocColorProp = &AllocOptionsColorProp; }

}  // namespace slm
