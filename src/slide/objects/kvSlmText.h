// TSlmText: lines of text on a slide. The text is rasterised into a picture described by a
// "Text: " name, so text pictures pass through the picture cache like any picture. The object
// expands text macros first, rasterises at the largest size the text reaches on screen, aligns the
// raster to the pixel grid, keeps three colours for the pointer states, and can show a pre-rendered
// picture instead (Rasterize). The first child text of a button is its caption.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/kvByteString.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/files/JpegExif.h"
#include "slide/files/IPTCData.h"
#include "slide/objects/kvSlmImage.h"

namespace slm {

class TMTParser;
class TTextBitmapStore;
class TSlmButton;

constexpr uint8_t kColorStateNormal = 0;
constexpr uint8_t kColorStateHover = 1;
constexpr uint8_t kColorStateClick = 2;

class TSlmText : public TSlmImage {
 public:
  using TSlmImage::TSlmImage;
  void Dispose() override;

  bool UpdatePlacement(bool recursive) override;
  // The base test; live text also needs the point inside one of the glyph line rectangles.
  bool HitTest(const TFloatPoint& screen, float& x, float& y) override;
  void DrawContent(TDeviceDrawer* drawer) override;
  void Load(TSlmObjectProps* state, bool existed) override;
  // The lines from the Text key, then Load; children are not loaded.
  void Reload(TSlmObjectProps* state, bool existed) override;
  bool SetTime(bool recursive, double ms) override;
  void InitDefaults() override;
  void LoadContent() override;
  // A caption's opacity is also scaled by its button's.
  float GetContentOpacity() override;

  void SetColor(TRgbColor colour);
  void SetHoverColor(TRgbColor colour);
  void SetClickColor(TRgbColor colour);
  void SetFontName(const std::u16string& name);
  void SetFontStyle(uint8_t style);
  void SetTextAlign(uint8_t align);
  void SetLineSpacing(int32_t spacing);
  void SetColorState(uint8_t state);
  void SetRasterize(bool on);
  // Turning it on clears it on every other text of the tree first.
  void SetIsComment(bool on);
  // 0 when IsEmpty.
  int32_t GetLineCount() const;
  void SetLineCount(int32_t count);
  void SetLine(int32_t index, const std::u16string& text);
  void KeepScale() { KeepScaleOnce = true; }
  bool IsButtonCaption() const;
  // The text becomes its parent button's caption.
  void BindToButton();
  // The macro callback: the slide's and the main picture's facts.
  bool ResolveMacro(const std::u16string& macro, std::u16string& value);
  // Rasterises the expanded lines (synchronously, or through the host's background producer).
  void RasterizeText();
  // Takes a text picture made for a "Text: " name (the object holds it afterwards).
  void ApplyTextPicture(TImage* picture, const std::u16string& name);
  // The size at raster scale 1 of the current lines (measured when not known).
  TFloatPoint MeasuredSize();
  // The "VectTxt2: " name of the outlines that drawing the current lines asks the file accessor
  // for: what a published show carries for this text.
  std::u16string VectorTextKey();

  TTextBitmapStore* TextStore = nullptr;  // owned
  std::u16string TextStoreName;
  TTextParams TextParams;
  std::vector<std::u16string> Lines;
  std::vector<std::u16string> ExpandedLines;
  TMTParser* MacroParser = nullptr;  // owned
  TExif Exif;
  TIPTCData Iptc;
  bool TextChanged = true;
  bool IsEmpty = false;
  bool IsComment = false;
  double LastTime = 0;
  TRgbColor TextColor{255, 255, 255};
  TRgbColor HoverColor{255, 255, 255};
  TRgbColor ClickColor{255, 255, 255};
  TRgbColor DisplayColor{255, 255, 255};
  TRgbColor DisplayHoverColor{255, 255, 255};
  TRgbColor DisplayClickColor{255, 255, 255};
  std::u16string FontName = u"Arial";
  uint8_t FontStyle = 0;
  uint8_t TextAlign = 1;
  int32_t LineSpacing = 0;
  uint8_t ColorState = kColorStateNormal;
  bool Rasterize = false;
  bool KeepScaleOnce = false;
  TFloatPoint RasterSize;
  TFloatRect TextRect;
  TFloatPoint TextOffset;
  TFloatPoint TextOrigin;
  float RasterScale = 1;
  float LineHeight = 0;
  TByteString TextBytes;
  std::u16string RasterizedGUID;

 protected:
  ~TSlmText() override = default;
  bool HasGeneratedPicture() override { return !Rasterize; }
  double ShadowSizeFactor() override;
  bool GetTint(TRgbColor& colour) override;
  bool ShadowEnabledByDefault() override;
  void ResolutionForced() override { TextChanged = true; }

 private:
  bool AllColorsEqual() const { return TextColor == HoverColor && TextColor == ClickColor; }
  void ColorChanged(bool wereEqual);
  TSlmButton* ParentButton() const;
  void ExpandLines();
  // The "Text: " name of the expanded lines with the parameters.
  std::u16string TextName(const TTextParams& params) const;
  // The parameters a measurement names the lines with: the object's font, style, alignment and
  // line spacing.
  TTextParams MeasureParams() const;
  void TextPictureArrived(TImage* picture, TShadow* shadow, const std::u16string& name);
  // The largest Scale over the keyframes that animate it (the current one when none does).
  double LargestScale(TSlmObject* object) const;
  void LoadPrerendered();
  // Reads the main picture's EXIF and IPTC data.
  bool ReadMainPictureData(std::u16string& fileName, TPoint& size);
};

// Every text of the tree below the object (the object included).
void CollectTexts(TSlmObject* object, std::vector<TSlmText*>& texts);

}  // namespace slm
