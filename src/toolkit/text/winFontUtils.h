// The toolkit's font layer: fonts made from font params, metrics and measured runs with their
// overhangs, the system GUI font, rectangle-list regions, and TWinFontUtils, the font service the
// start-up installs as the process-wide FontUtils.
//
// A TTextDC stands where the system text calls take a device context: the selected font, the text
// colours and, for drawing, a target bitmap. A default TTextDC is the screen: it measures only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/pixels/kvColorTypes.h"
#include "imaging/text/kvFontUtils.h"

namespace slm::platform {
class TPlatformFont;
}

namespace slm {

class TFastDIB;

class TDirectBitmap;
class TImage;
struct TRectList;

using TFontHandle = std::shared_ptr<platform::TPlatformFont>;

struct TFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  friend bool operator==(const TFontMetrics&, const TFontMetrics&) = default;
};

struct TTextRunMetrics {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t A = 0;           // left overhang: the A width of the first character
  int32_t InnerWidth = 0;  // Width - A - C
  int32_t C = 0;           // right overhang: the C width of the last character
  int32_t Ascent = 0;
  int32_t Descent = 0;
};

struct TCharABC {
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
};

// The fields of a logical font that LogFontToFontParams reads.
struct TLogFont {
  int32_t Height = 0;  // negative: em height in pixels
  int32_t Weight = 0;
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  std::u16string FaceName;
};

struct TTextDC {
  TDirectBitmap* Target = nullptr;  // 24- or 32-bit drawing target; null measures only
  TFontHandle Font;                 // the selected font; null selects the default GUI font
  TFontParams SelectedParams;
  TRgbColor TextColor;
  TRgbColor BackColor;
  bool Transparent = true;
};

void GetScreenDpi(int32_t& horizontal, int32_t& vertical);
// A face name longer than 31 characters is cut to 31. Null only when no font is installed.
TFontHandle CreateFontHandle(const std::u16string& faceName, int32_t dpi, uint8_t style, float size);
TFontHandle CreateGdiFont(const TFontParams& params);
// Selects the font of params into the DC (keeps a handle to it).
void SelectFont(TTextDC& dc, const TFontParams& params);
// The selected font, or the GUI font when none is selected; null without fonts.
TFontHandle DcFont(TTextDC& dc);

void LogFontToFontParams(const TLogFont& font, int32_t dpi, TFontParams& params);
void GetSystemGuiFont(TFontParams& params);

// All zeros when the font lacks the character.
void GetCharABCW(TTextDC& dc, char16_t ch, TCharABC& abc);
void GetDcFontMetrics(TTextDC& dc, TFontMetrics& metrics);
void GetFontMetricsOf(const TFontParams& params, TFontMetrics& metrics);
// Width of count characters from 1-based start; negative overhangs widen it. 0 for an empty range.
int32_t GetTextRunWidth(TTextDC& dc, const std::u16string& text, int32_t start, int32_t count,
                        int32_t& a, int32_t& c);
void GetTextExtentInfo(TTextDC& dc, const std::u16string& text, int32_t start, int32_t count,
                       TTextRunMetrics& metrics);
void MeasureTextRun(const TFontParams& params, const std::u16string& text, int32_t start,
                    int32_t count, TTextRunMetrics& metrics);
void ApplyTextColors(TTextDC& dc, const TFontParams& params);
// Some channel of a and b differs by less than threshold.
bool ColorsNear(int32_t threshold, TRgbColor a, TRgbColor b);

// The text-out of a DIB (TFastDIB.TextOut; InstallToolkitTextServices puts it into DibTextOut): the
// 8-bit text (ANSI code page) in the DIB's font and text colour with (x, y) the top-left of the text
// cell, anti-aliased over the pixels; without transparency the cell is first filled with the
// device's default background, white. A height below 0 is the em height in pixels, above 0 the
// cell height, 0 the default GUI size; a weight of 600 or more is bold.
void DrawDibText(TFastDIB* dib, int32_t x, int32_t y, const std::string& text);

// Regions are rectangle lists here. Appends the region's rectangles; false for an empty region.
bool RegionToRectList(const TRectList& region, const TRect& bounds, TRectList& list);
// The region of the list's rectangles (overlaps merged away); false and an empty region for an
// empty list.
bool RectListToRegion(const TRectList& list, const TRect& bounds, TRectList& region);

class TWinFontUtils : public TFontUtils {
 public:
  TWinFontUtils() = default;
  void GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) override;
  void GetUnderline(const TFontParams& font, int32_t& position, int32_t& size) override;
  int32_t MeasureTextEx(const TFontParams& font, const std::u16string& text, int32_t& left,
                        int32_t& right, int32_t start, int32_t count) override;
  TImage* RenderText(const TFontParams& font, const std::u16string& text, int32_t start,
                     int32_t count, TPoint& offset) override;
  // The box RenderText fills, relative to the drawing origin.
  void GetTextBounds(const TFontParams& font, const std::u16string& text, int32_t start,
                     int32_t count, TRect& rect);

 protected:
  ~TWinFontUtils() override = default;
};

}  // namespace slm
