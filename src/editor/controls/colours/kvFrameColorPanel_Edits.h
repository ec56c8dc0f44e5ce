// The numeric side of the colour dialog. TColorComponentEdit is one component row: a caption, an
// integer spin edit and a slider that follow each other. TFrameColorPanel_Edits shows one colour
// as red, green, blue, hue, saturation and brightness rows, a hexadecimal field and, when asked, an
// alpha field; editing any of them rewrites the others and fires the panel's change (code 1).
// Setting values from code fires nothing. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;
class TFrameEdit;
class TFrameMediaTracker;
class TSpinEditHelper;

class TColorComponentEdit : public TFrameControl {
 public:
  // Range 0..255, the edit showing 255.
  explicit TColorComponentEdit(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // The edit's.
  int32_t GetPreferredHeight(int32_t width) override;

  void SetCaption(const std::u16string& text);
  // The smaller bound is the minimum; the slider follows, the value stays.
  void SetRange(double a, double b);
  // Shows trunc(x) and moves the slider, without a change.
  void SetValue(double x);
  // 0 or less: the caption's width plus the margin.
  void SetLabelWidth(int32_t pixels);
  double Value() const { return mValue; }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  int32_t LabelWidth() const { return mLabelWidth; }

  TFrameCaption* Caption = nullptr;
  TFrameEdit* Edit = nullptr;
  TSpinEditHelper* Spin = nullptr;
  TFrameMediaTracker* Slider = nullptr;
  int32_t UpdateCount = 0;

 protected:
  ~TColorComponentEdit() override = default;

 private:
  void Layout();
  // The slider at the value's place, without answering its change.
  void MoveSlider();

  std::u16string mText;
  double mValue = 0;
  double mMin = 0;
  double mMax = 255;
  int32_t mLabelWidth = 0;
};

// Rows of TFrameColorPanel_Edits::Rows.
constexpr int32_t kEditRowRed = 0;
constexpr int32_t kEditRowGreen = 1;
constexpr int32_t kEditRowBlue = 2;
constexpr int32_t kEditRowHue = 3;
constexpr int32_t kEditRowSaturation = 4;
constexpr int32_t kEditRowBrightness = 5;

class TFrameColorPanel_Edits : public TFrameControl {
 public:
  // Black, alpha 255, the alpha field hidden.
  explicit TFrameColorPanel_Edits(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // The colour's red, green and blue with the alpha field's alpha; every row and the hex field follow.
  void SetColor(TArgbColor colour);
  // Value and saturation 0..1, hue in degrees (negative for none); the RGB side follows.
  void SetHSV(double value, double saturation, double hue);
  void GetHSV(double& hue, double& saturation, double& value) const;
  void GetRGB(TRgbColor& colour) const;
  // Clamped to 0..255.
  void SetAlpha(int32_t alpha);
  // The alpha field's integer value.
  int32_t GetAlpha() const;
  void ShowAlpha(bool show);
  bool AlphaShown() const;
  void SetMargin(int32_t pixels);
  int32_t Margin() const { return mMargin; }
  // Nothing to translate: the captions are the same in every language.
  void Localise() {}
  TArgbColor Color() const { return mColor; }

  TColorComponentEdit* Rows[6] = {};
  TFrameEdit* Hex = nullptr;
  TFrameCaption* HexCaption = nullptr;
  TFrameEdit* Alpha = nullptr;
  TFrameCaption* AlphaCaption = nullptr;
  int32_t UpdateCount = 0;

 protected:
  ~TFrameColorPanel_Edits() override = default;

 private:
  void Layout();
  void RgbRowChanged(int32_t row);
  void HsvRowsChanged();
  void HexChanged();
  void HexLeft();
  // Rewrites the rows of one side from mColor.
  void ShowRgbRows();
  void ShowHsvRows();
  void ShowHex();

  TArgbColor mColor = 0xFF000000u;
  int32_t mMargin = 10;
  std::u16string mHexText;
  std::u16string mAlphaText;
};

}  // namespace slm
