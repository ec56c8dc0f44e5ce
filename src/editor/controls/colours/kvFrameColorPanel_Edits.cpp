/*
 * Keeps several editors of one colour in step, so that a user's edit in one field is carried to
 * the others. A row turns an event from its edit or slider into a new value and a change event.
 * The panel catches that, rebuilds mColor from the field that was touched and rewrites the fields
 * that did not cause the change. Alpha is held by its own field, from which SetColor reads it.
 * Both controls count their own writes in UpdateCount, and while it is above zero the events that
 * come back are not acted on.
 */
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/colours/kvColorUtils.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvByteString.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

// Counts a code update, so that the events it raises are not taken for the user's.
class TCodeUpdate {
 public:
  // A count rather than a flag, because guards nest: SetColor holds one while ShowHex takes a
  // second, and the end of the inner one must not reopen event handling for the outer.
  explicit TCodeUpdate(int32_t& count) : mCount(count) { ++mCount; }
  ~TCodeUpdate() { --mCount; }
  TCodeUpdate(const TCodeUpdate&) = delete;
  TCodeUpdate& operator=(const TCodeUpdate&) = delete;

 private:
  int32_t& mCount;
};

// Cuts toward zero instead of rounding, so 59.9 is shown as 59.
std::u16string TruncText(double x) { return Int64ToStrW(static_cast<int64_t>(std::trunc(x))); }

// The colour's six hexadecimal digits.
std::u16string HexDigits(TArgbColor colour) {
  // The text starts with a # that the field does not show, hence the begin() + 1.
  const std::string text = ColorToText(colour, 1, false).ToStdString();
  return std::u16string(text.begin() + 1, text.end());
}

bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// True when the edit's text differs from the last one seen, which it then becomes.
bool TakeNewText(TFrameEdit* edit, std::u16string& last) {
  if (edit->GetText() == last) return false;
  last = edit->GetText();
  return true;
}

// Rounds first and clamps after: 254.6 gives 255 and 300 gives 255. The bounds are long because
// lround returns long and clamp needs one type.
uint8_t Channel(double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); }

}  // namespace

// --- component row ------------------------------------------------------------------------------

TColorComponentEdit::TColorComponentEdit(TDrawFrame* frame) : TFrameControl(frame) {
  Caption = CreateFrameCaption(CreateChildFrame());
  Edit = CreateFrameEdit(CreateChildFrame(), GlobalDefaultStyles());
  Edit->SetText(u"255");
  Spin = GetSpinEditHelper(Edit);
  Spin->SetMode(0);
  Spin->Decimals = 0;
  Spin->LiveNormalise = true;
  Spin->SetRange(mMin, mMax);
  Slider = CreateFrameMediaTracker(CreateChildFrame(), GlobalDefaultStyles(), 1.0, 1.0);
  // The value is read back from the spin helper, so that it agrees with the text set above. The
  // handlers are attached last, after mText has its starting text, so nothing done here is
  // answered as an edit.
  mValue = Spin->GetFloat();
  MoveSlider();
  mText = Edit->GetText();
  Edit->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, this);
  Slider->Events()->AddHandler(kCtlChange, this);
}

void TColorComponentEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The edit also reports moves of its caret and selection: only a new text counts.
  const bool newText = sender == Edit && code == kCtlChange && TakeNewText(Edit, mText);
  // The text was recorded above even while code is writing. Otherwise a later caret move would
  // find a text it had not seen and pass it off as the user's edit.
  if (UpdateCount <= 0 && (sender == Edit || sender == Slider)) {
    if (newText) {
      mValue = Spin->GetFloat();
      MoveSlider();
      Change(nullptr);
    } else if (sender == Slider && code == kCtlChange) {
      {
        // The guard covers only the text write and has ended by the time Change runs. At position
        // 0.5 of 0..255 the edit gets 127, cut from 127.5, and the value is then read back from
        // the edit so that both agree.
        TCodeUpdate guard(UpdateCount);
        Edit->SetText(TruncText(mMin + (mMax - mMin) * Slider->Position));
      }
      mValue = Spin->GetFloat();
      Change(nullptr);
    } else if (sender == Edit && code == kCtlFocusChanged && Edit->Focused()) {
      Edit->TextControl()->SelectAll();
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TColorComponentEdit::SetCaption(const std::u16string& text) {
  Caption->SetCaption(text);
  Layout();
}

void TColorComponentEdit::SetRange(double a, double b) {
  // mValue is not clamped here; only the slider's place is. A value of 255 in a range of 0..100
  // puts the slider at its far end.
  mMin = std::min(a, b);
  mMax = std::max(a, b);
  Spin->SetRange(mMin, mMax);
  MoveSlider();
}

void TColorComponentEdit::SetValue(double x) {
  // mValue keeps the fraction that the edit does not show: 50.5 reads 50 in the edit, but Value()
  // still returns 50.5. Without the guard the edit's change event would read the cut number back
  // into mValue.
  TCodeUpdate guard(UpdateCount);
  mValue = x;
  Edit->SetText(TruncText(x));
  MoveSlider();
}

void TColorComponentEdit::SetLabelWidth(int32_t pixels) {
  mLabelWidth = pixels;
  Layout();
}

void TColorComponentEdit::MoveSlider() {
  TCodeUpdate guard(UpdateCount);
  // Equal bounds would divide by zero, so the slider then stands at its far end. Otherwise 90 in
  // 0..360 gives 0.25.
  const double position = mMax == mMin ? 1.0 : std::clamp((mValue - mMin) / (mMax - mMin), 0.0, 1.0);
  Slider->SetPosition(static_cast<float>(position));
}

void TColorComponentEdit::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

int32_t TColorComponentEdit::GetPreferredHeight(int32_t) {
  return Edit->GetPreferredHeight(ScaleDown(50));
}

void TColorComponentEdit::Layout() {
  const int32_t margin = ScaleDown(10);
  const int32_t editWidth = ScaleDown(50);
  const int32_t captionWidth = Caption->GetPreferredWidth();
  // x is the edit's left edge, and the caption ends one margin before it. Rows given the same
  // label width therefore have their edits in one column and their captions flush right.
  const int32_t x = mLabelWidth > 0 ? mLabelWidth : margin + captionWidth;
  const int32_t editHeight = Edit->GetPreferredHeight(editWidth);
  Edit->SetBounds(TRect{x, 0, x + editWidth, editHeight});
  const int32_t captionHeight = Caption->GetPreferredHeight(captionWidth);
  const int32_t captionTop = (editHeight - captionHeight) / 2;
  Caption->SetBounds(TRect{x - margin - captionWidth, captionTop, x - margin, captionTop + captionHeight});
  const int32_t sliderLeft = x + editWidth + margin;
  int32_t sliderHeight = Slider->GetPreferredHeight(std::max(mWidth - sliderLeft, 0));
  // A preferred height of 0 is taken as no preference, and the slider fills the row's height.
  if (sliderHeight == 0) sliderHeight = mHeight;
  const int32_t sliderTop = (mHeight - sliderHeight) / 2;
  // In a row too narrow for the slider the right edge stops at sliderLeft, which gives an empty
  // rectangle and not an inverted one.
  Slider->SetBounds(TRect{sliderLeft, sliderTop, std::max(mWidth, sliderLeft), sliderTop + sliderHeight});
}

// --- panel --------------------------------------------------------------------------------------

namespace {

// One row's settings. The minimum is 0 for every row, and a null Name leaves the control's name as
// it is.
struct TRowDef {
  const char16_t* Caption;
  double Max;
  const char* Name;
};

// The order must match the kEditRow constants, since the index picks the colour component. The
// first B: is blue, the second brightness.
const TRowDef kRows[6] = {{u"R:", 255, nullptr}, {u"G:", 255, nullptr}, {u"B:", 255, nullptr},
                           {u"H:", 360, "edit_hue"}, {u"S:", 100, nullptr}, {u"B:", 100, nullptr}};

// A caption that always shows its whole text.
TFrameCaption* MakeFieldCaption(TFrameControl* parent, const char16_t* text) {
  TFrameCaption* caption = CreateFrameCaption(parent->CreateChildFrame());
  caption->Truncate = false;
  caption->MouseTransparent = true;
  caption->SetCaption(text);
  return caption;
}

}  // namespace

TFrameColorPanel_Edits::TFrameColorPanel_Edits(TDrawFrame* frame) : TFrameControl(frame) {
  mMargin = ScaleDown(10);
  for (int32_t i = 0; i < 6; ++i) {
    Rows[i] = New<TColorComponentEdit>(CreateChildFrame());
    Rows[i]->SetCaption(kRows[i].Caption);
    Rows[i]->SetRange(0, kRows[i].Max);
    if (kRows[i].Name) Rows[i]->Name = kRows[i].Name;
    Rows[i]->Events()->AddHandler(kCtlChange, this);
  }
  Hex = CreateFrameEdit(CreateChildFrame(), GlobalDefaultStyles());
  Hex->SetText(u"FFFFFF");
  HexCaption = MakeFieldCaption(this, u"#:");
  Hex->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, this);

  Alpha = CreateFrameEdit(CreateChildFrame(), GlobalDefaultStyles());
  Alpha->SetText(u"255");
  TSpinEditHelper* spin = GetSpinEditHelper(Alpha);
  spin->SetMode(0);
  spin->SetRange(0, 255);
  spin->Decimals = 0;
  spin->StepSize = 1;
  spin->LiveNormalise = true;
  AlphaCaption = MakeFieldCaption(this, u"A:");
  TFloatEditHelper* scrub = AttachFloatEditToCaption(Alpha, AlphaCaption, 0, 0, true);
  scrub->SetRange(kFloatRangeSlider | kFloatRangeClamp, 0, 255);
  scrub->Default = 255;
  // Scrubbing writes whole numbers, which the integer spin edit reads.
  scrub->Decimals = 0;
  scrub->SetValue(255);
  Alpha->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, this);
  // The starting texts are recorded, so that a first caret move is not mistaken for an edit.
  mHexText = Hex->GetText();
  mAlphaText = Alpha->GetText();

  // SetColor takes alpha from the Alpha field and not from its argument, so the field and its spin
  // helper must be set up before this call.
  SetColor(0xFF000000u);
  ShowAlpha(false);
}

void TFrameColorPanel_Edits::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The fields also report moves of their caret and selection: only a new text counts.
  const bool newHex = sender == Hex && code == kCtlChange && TakeNewText(Hex, mHexText);
  const bool newAlpha = sender == Alpha && code == kCtlChange && TakeNewText(Alpha, mAlphaText);
  // Texts written by code have been recorded above although their events stop here. The guard
  // below stays up through Change, so field events raised while listeners run are not answered
  // either.
  if (UpdateCount <= 0) {
    TCodeUpdate guard(UpdateCount);
    const auto row = std::find(std::begin(Rows), std::end(Rows), sender);
    if (row != std::end(Rows) && code == kCtlChange) {
      const int32_t index = static_cast<int32_t>(row - std::begin(Rows));
      // Rows up to blue hold the RGB side; hue, saturation and brightness come after it.
      if (index <= kEditRowBlue) RgbRowChanged(index);
      else HsvRowsChanged();
      Change(nullptr);
    } else if (newHex) {
      HexChanged();
      Change(nullptr);
    } else if (sender == Hex && code == kCtlFocusChanged && !Hex->Focused()) {
      // The hex text is tidied only once the field is left, because rewriting it during typing
      // would disturb the caret and half-typed digits.
      HexLeft();
    } else if (newAlpha) {
      // The rows and the hex field show no alpha, so none of them needs rewriting.
      mColor = SetColor32Alpha(mColor, GetAlpha());
      Change(nullptr);
    } else if (sender == Alpha && code == kCtlFocusChanged && Alpha->Focused()) {
      Alpha->TextControl()->SelectAll();
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorPanel_Edits::RgbRowChanged(int32_t row) {
  // Red, green and blue sit at bits 16, 8 and 0. With green set to 128, 0xFF102030 has its middle
  // byte cleared and becomes 0xFF108030. The RGB rows are left alone, as the user is working in
  // one of them.
  const int32_t shift = 16 - 8 * row;
  mColor = (mColor & ~(0xFFu << shift)) | uint32_t{Channel(Rows[row]->Value())} << shift;
  ShowHsvRows();
  ShowHex();
}

void TFrameColorPanel_Edits::HsvRowsChanged() {
  // Saturation and brightness are percentages in the rows and fractions for the conversion, so 50
  // becomes 0.5. The HSV rows are not recomputed from the result: at saturation 0 the colour is a
  // grey without a hue, and the hue row would lose the user's setting.
  TRgbColor rgb;
  HSV2RGB(Rows[kEditRowHue]->Value(), std::clamp(Rows[kEditRowSaturation]->Value() / 100, 0.0, 1.0),
          std::clamp(Rows[kEditRowBrightness]->Value() / 100, 0.0, 1.0), rgb);
  mColor = RGB24ToColor32(AlphaOf(mColor), rgb);
  ShowRgbRows();
  ShowHex();
}

void TFrameColorPanel_Edits::HexChanged() {
  const TArgbColor parsed = TextToColor(u"#" + Hex->GetText());
  // The hex field has no alpha digits, so the top byte is kept from the old colour.
  mColor = (mColor & 0xFF000000u) | Color32RGB(parsed);
  ShowRgbRows();
  ShowHsvRows();
}

void TFrameColorPanel_Edits::HexLeft() {
  // Parses the text and writes it out again; a difference other than letter case means it was not
  // in full form, and the field is then rewritten from mColor. So ff8000 stays as typed. No change
  // is fired, since HexChanged has already taken the colour.
  const std::u16string typed = u"#" + Hex->GetText();
  const std::string written = ColorToText(TextToColor(typed), 1, false).ToStdString();
  if (!SameTextIgnoringCase(typed, std::u16string(written.begin(), written.end()))) ShowHex();
}

void TFrameColorPanel_Edits::ShowRgbRows() {
  Rows[kEditRowRed]->SetValue(RedOf(mColor));
  Rows[kEditRowGreen]->SetValue(GreenOf(mColor));
  Rows[kEditRowBlue]->SetValue(BlueOf(mColor));
}

void TFrameColorPanel_Edits::ShowHsvRows() {
  double hue = 0, saturation = 0, value = 0;
  RGB2HSV(mColor, hue, saturation, value);
  // A colour without a hue comes back negative, which lies outside the row's range, so 0 is shown.
  Rows[kEditRowHue]->SetValue(hue < 0 ? 0 : hue);
  Rows[kEditRowSaturation]->SetValue(saturation * 100);
  Rows[kEditRowBrightness]->SetValue(value * 100);
}

void TFrameColorPanel_Edits::ShowHex() {
  TCodeUpdate guard(UpdateCount);
  Hex->SetText(HexDigits(mColor));
}

void TFrameColorPanel_Edits::SetColor(TArgbColor colour) {
  TCodeUpdate guard(UpdateCount);
  // The argument's alpha is dropped: with 255 in the alpha field, 0x00336699 is stored as
  // 0xFF336699. The cast to unsigned comes before the shift, because 128 or more shifted by 24
  // does not fit a signed int.
  mColor = Color32RGB(colour) | static_cast<TArgbColor>(GetAlpha()) << 24;
  ShowHex();
  ShowRgbRows();
  ShowHsvRows();
}

// The parameters run value, saturation, hue, the reverse of GetHSV. The rows are filled first
// because HsvRowsChanged computes mColor from them.
void TFrameColorPanel_Edits::SetHSV(double value, double saturation, double hue) {
  TCodeUpdate guard(UpdateCount);
  Rows[kEditRowBrightness]->SetValue(value * 100);
  Rows[kEditRowSaturation]->SetValue(saturation * 100);
  Rows[kEditRowHue]->SetValue(hue < 0 ? 0 : hue);
  HsvRowsChanged();
}

void TFrameColorPanel_Edits::GetHSV(double& hue, double& saturation, double& value) const {
  // Read from the rows and not worked out from mColor, so a hue chosen for a grey survives and
  // fractions are not lost to 8-bit channels.
  hue = Rows[kEditRowHue]->Value();
  saturation = Rows[kEditRowSaturation]->Value() / 100;
  value = Rows[kEditRowBrightness]->Value() / 100;
}

void TFrameColorPanel_Edits::GetRGB(TRgbColor& colour) const { colour = Color32ToRGB24(mColor); }

void TFrameColorPanel_Edits::SetAlpha(int32_t alpha) {
  TCodeUpdate guard(UpdateCount);
  // Clamped before both uses, so that the field and mColor hold the same alpha.
  alpha = std::clamp(alpha, 0, 255);
  Alpha->SetText(IntToStrW(alpha));
  mColor = SetColor32Alpha(mColor, alpha);
}

int32_t TFrameColorPanel_Edits::GetAlpha() const { return GetSpinEditHelper(Alpha)->GetInt(); }

void TFrameColorPanel_Edits::ShowAlpha(bool show) {
  // Hiding the field does not reset it; SetColor goes on using its alpha.
  Alpha->SetVisible(show);
  AlphaCaption->SetVisible(show);
}

bool TFrameColorPanel_Edits::AlphaShown() const { return Alpha->IsVisible(); }

void TFrameColorPanel_Edits::SetMargin(int32_t pixels) {
  mMargin = pixels;
  Layout();
}

void TFrameColorPanel_Edits::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

// Seven lines, the six rows and the hex line, with the gaps that Layout adds: half a margin on
// top, one after each row, one more after each group of three, and half at the bottom. With a line
// of 23 and a margin of 10 that is 161 + 90 = 251.
int32_t TFrameColorPanel_Edits::GetPreferredHeight(int32_t) { return 7 * ScaleDown(23) + 9 * mMargin; }

void TFrameColorPanel_Edits::Layout() {
  const int32_t m = mMargin;
  int32_t labelWidth = 0;
  // The widest caption is found before any row is placed, because all rows share it.
  for (TColorComponentEdit* row : Rows) labelWidth = std::max(labelWidth, row->Caption->GetPreferredWidth());
  int32_t y = m / 2;
  for (int32_t i = 0; i < 6; ++i) {
    TColorComponentEdit* row = Rows[i];
    row->SetLabelWidth(labelWidth);
    const int32_t width = mWidth - 2 * m;
    row->SetBounds(TRect{m, y, m + width, y + row->GetPreferredHeight(width)});
    y += row->Height() + m;
    if (i == 2 || i == 5) y += m;
  }
  const int32_t fieldWidth = ScaleDown(75);
  // Rows start at m and their edits at labelWidth inside them, so this puts the hex field in line
  // with the edits above.
  const int32_t hexX = labelWidth + m;
  const int32_t fieldHeight = Hex->GetPreferredHeight(fieldWidth);
  Hex->SetBounds(TRect{hexX, y, hexX + fieldWidth, y + fieldHeight});
  auto placeCaption = [&](TFrameCaption* caption, int32_t right) {
    const int32_t w = caption->GetPreferredWidth();
    const int32_t h = caption->GetPreferredHeight(w);
    const int32_t top = y + (fieldHeight - h) / 2;
    caption->SetBounds(TRect{right - w, top, right, top + h});
  };
  placeCaption(HexCaption, hexX - m);
  const int32_t alphaCaptionX = hexX + fieldWidth + 2 * m;
  const int32_t alphaX = alphaCaptionX + AlphaCaption->GetPreferredWidth() + m;
  // The alpha field shrinks to what is left before the right margin, and to 0 if nothing is. With
  // a width of 200, a margin of 10 and alphaX at 150 it gets 40.
  const int32_t alphaWidth = std::max(0, std::min(fieldWidth, mWidth - m - alphaX));
  placeCaption(AlphaCaption, alphaX - m);
  Alpha->SetBounds(TRect{alphaX, y, alphaX + alphaWidth, y + Alpha->GetPreferredHeight(alphaWidth)});
}

}  // namespace slm
