/*
 * Turns font parameters into platform fonts, measures runs of text with them, and draws text into
 * new images or straight into a DIB. Measuring goes through a TTextDC: SelectFont puts a font in
 * it, GetTextRunWidth and GetDcFontMetrics read that font, and GetTextExtentInfo joins their
 * results. RenderText sizes its bitmap with GetTextBounds, which rests on the same measurements,
 * so a change to the widths also moves the edges of rendered images. DrawDibText stands apart: it
 * opens its font from the DIB's own record and blends pixel by pixel. Text positions are 1-based
 * throughout the measuring functions.
 */
#include "toolkit/text/winFontUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text/PlatformText.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/geometry/kvRectUtils.h"
#include "imaging/text/kvTextElement.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

using platform::TPlatformFont;

namespace {

// Every mode other than kFontBackOpaque counts as transparent, so an unknown value never paints a
// background.
bool IsTransparent(const TFontParams& params) { return params.BackMode != kFontBackOpaque; }

}  // namespace

void GetScreenDpi(int32_t& horizontal, int32_t& vertical) {
  horizontal = platform::PlatformScreenDpi();
  vertical = platform::PlatformScreenDpi();
}

TFontHandle CreateFontHandle(const std::u16string& faceName, int32_t dpi, uint8_t style, float size) {
  platform::TPlatformFontRequest request;
  // Face names hold at most 31 characters; a longer one (from a document) is cut as the system cuts it.
  request.Family = faceName.substr(0, 31);
  // The system takes the negative height as the em height in whole pixels.
  request.PixelSize = std::nearbyint(static_cast<double>(dpi) * size / 72.0);
  // Only the low four style bits reach the platform request.
  request.Style = style & 15;
  return TPlatformFont::Open(request);
}

TFontHandle CreateGdiFont(const TFontParams& params) {
  int32_t h = 0, v = 0;
  GetScreenDpi(h, v);
  return CreateFontHandle(params.Name, v, params.Style, params.Size);
}

// Font and SelectedParams are set together so that the parameters always describe the selected
// font. The font can be null if it could not be opened, which is why the measuring functions test
// it.
void SelectFont(TTextDC& dc, const TFontParams& params) {
  dc.Font = CreateGdiFont(params);
  dc.SelectedParams = params;
}

// A DC without a font gets the system GUI font on first use. The choice stays in the DC, so later
// calls measure with the same font. Callers must still check for null, since opening that font can
// fail too.
TFontHandle DcFont(TTextDC& dc) {
  if (!dc.Font) {
    TFontParams gui;
    GetSystemGuiFont(gui);
    SelectFont(dc, gui);
  }
  return dc.Font;
}

void LogFontToFontParams(const TLogFont& font, int32_t dpi, TFontParams& params) {
  params.Name = font.FaceName.substr(0, 32);
  // The height is expected as a negative em height, so the sign is turned: -11 at 96 DPI gives 11
  // * 72 / 96 = 8.25 points. A DPI of zero or less gives size 0 instead of a division by zero.
  params.Size = dpi > 0 ? static_cast<float>(-font.Height) * 72.0f / static_cast<float>(dpi) : 0.0f;
  uint8_t style = 0;
  if (font.Weight >= 700) style |= kFontBold;
  if (font.Italic) style |= kFontItalic;
  if (font.Underline) style |= kFontUnderline;
  if (font.StrikeOut) style |= kFontStrikeOut;
  params.Style = style;
}

void GetSystemGuiFont(TFontParams& params) {
  const platform::TPlatformGuiFont gui = platform::PlatformSystemGuiFont();
  if (!gui.Name.empty()) {
    // The system gives its font in pixels at the screen's DPI; the points come back at the same DPI.
    const int32_t dpi = platform::PlatformScreenDpi();
    // The size goes through a whole pixel height and back, so the points returned match a whole
    // number of pixels at the screen's DPI. The height is stored negative because
    // LogFontToFontParams turns the sign.
    TLogFont lf;
    lf.FaceName = gui.Name.substr(0, 31);
    lf.Height = -static_cast<int32_t>(std::lround(platform::PlatformPointsToPixels(gui.Points, dpi)));
    lf.Weight = (gui.Style & kFontBold) ? 700 : 400;
    lf.Italic = (gui.Style & kFontItalic) ? 1 : 0;
    LogFontToFontParams(lf, dpi, params);
  } else {
    // Used when the platform names no GUI font; 8.25 points is 11 pixels at 96 DPI.
    params.Name = u"Tahoma";
    params.Size = 8.25f;
    params.Style = 0;
  }
  // Button text on button face, opaque.
  params.TextColor = TRgbColor{0, 0, 0};
  params.BackColor = TRgbColor{0xF0, 0xF0, 0xF0};
  params.BackMode = kFontBackOpaque;
}

// All three widths stay 0 when there is no font or the font lacks the character, so such a
// character adds no overhang to a run's width.
void GetCharABCW(TTextDC& dc, char16_t ch, TCharABC& abc) {
  abc = {};
  TFontHandle font = DcFont(dc);
  if (!font || !font->HasChar(ch)) return;
  const platform::TPlatformABC r = font->CharABC(ch);
  abc.A = r.A;
  abc.B = r.B;
  abc.C = r.C;
}

void GetDcFontMetrics(TTextDC& dc, TFontMetrics& metrics) {
  metrics = {};
  TFontHandle font = DcFont(dc);
  if (!font) return;
  const platform::TPlatformTextMetrics& tm = font->TextMetrics();
  metrics.Ascent = tm.Ascent;
  metrics.Descent = tm.Descent;
  metrics.Height = tm.Height;
}

// Works in a DC of its own, so no caller's font selection is disturbed.
void GetFontMetricsOf(const TFontParams& params, TFontMetrics& metrics) {
  TTextDC dc;
  SelectFont(dc, params);
  GetDcFontMetrics(dc, metrics);
}

int32_t GetTextRunWidth(TTextDC& dc, const std::u16string& text, int32_t start, int32_t count,
                        int32_t& a, int32_t& c) {
  a = 0;
  c = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  // Cuts the count at the end of the text: with length 5 and start 4, a count of 10 becomes 2. A
  // start past the end leaves zero or less and ends at the next test, before the piece is formed.
  if (start > 0) count = std::min(count, length - start + 1);
  if (start <= 0 || count <= 0) return 0;
  TFontHandle font = DcFont(dc);
  if (!font) return 0;
  const std::u16string_view piece(text.data() + start - 1, static_cast<size_t>(count));
  int32_t width = font->TextExtent(piece);
  TCharABC first, last;
  GetCharABCW(dc, piece.front(), first);
  GetCharABCW(dc, piece.back(), last);
  a = first.A;
  c = last.C;
  // A negative A or C means ink reaching beyond the advance, so the width grows by it: an extent
  // of 50 with A = -2 and C = -1 gives 53. Positive values are blank space already inside the
  // extent.
  if (a < 0) width -= a;
  if (c < 0) width -= c;
  return width;
}

void GetTextExtentInfo(TTextDC& dc, const std::u16string& text, int32_t start, int32_t count,
                       TTextRunMetrics& metrics) {
  metrics = {};
  metrics.Width = GetTextRunWidth(dc, text, start, count, metrics.A, metrics.C);
  // The width without the side bearings: a width of 50 with A = 1 and C = 2 leaves 47.
  metrics.InnerWidth = metrics.Width - metrics.A - metrics.C;
  TFontMetrics fm;
  GetDcFontMetrics(dc, fm);
  metrics.Ascent = fm.Ascent;
  metrics.Descent = fm.Descent;
  metrics.Height = fm.Height;
}

void MeasureTextRun(const TFontParams& params, const std::u16string& text, int32_t start,
                    int32_t count, TTextRunMetrics& metrics) {
  TTextDC dc;
  SelectFont(dc, params);
  GetTextExtentInfo(dc, text, start, count, metrics);
}

void ApplyTextColors(TTextDC& dc, const TFontParams& params) {
  dc.TextColor = params.TextColor;
  dc.Transparent = IsTransparent(params);
  // For transparent text the DC keeps its earlier background colour.
  if (!dc.Transparent) dc.BackColor = params.BackColor;
}

bool ColorsNear(int32_t threshold, TRgbColor a, TRgbColor b) {
  return std::abs(a.R - b.R) < threshold || std::abs(a.G - b.G) < threshold ||
         std::abs(a.B - b.B) < threshold;
}

// Appends to the list without clearing it, so rectangles already there remain; RectListToRegion
// below starts from an empty result instead.
bool RegionToRectList(const TRectList& region, const TRect& bounds, TRectList& list) {
  (void)bounds;
  if (region.Count <= 0) return false;
  // Bounded by both Count and the size of Items, as the two are held separately and Count may be
  // the larger.
  for (int32_t i = 0; i < region.Count && i < static_cast<int32_t>(region.Items.size()); ++i)
    RectListAdd(list, region.Items[static_cast<size_t>(i)]);
  return true;
}

bool RectListToRegion(const TRectList& list, const TRect& bounds, TRectList& region) {
  (void)bounds;
  // The region is emptied before the list is read, so the two must not be the same object.
  ClearRectList(region);
  if (list.Count <= 0) return false;
  for (int32_t i = 0; i < list.Count && i < static_cast<int32_t>(list.Items.size()); ++i)
    RectListAddDisjoint(region, list.Items[static_cast<size_t>(i)]);
  return region.Count > 0;
}

// --- TWinFontUtils ------------------------------------------------------------------------------

void TWinFontUtils::GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) {
  metrics = {};
  TFontMetrics fm;
  GetFontMetricsOf(font, fm);
  metrics.Ascent = fm.Ascent;
  metrics.Descent = fm.Descent;
  metrics.Height = fm.Height;
}

// Both results stay 0 when the font cannot be opened or has no outline metrics.
void TWinFontUtils::GetUnderline(const TFontParams& font, int32_t& position, int32_t& size) {
  position = 0;
  size = 0;
  TFontHandle handle = CreateGdiFont(font);
  platform::TPlatformOutlineMetrics om;
  if (!handle || !handle->OutlineMetrics(om)) return;
  position = om.UnderscorePosition;
  size = om.UnderscoreSize;
}

int32_t TWinFontUtils::MeasureTextEx(const TFontParams& font, const std::u16string& text,
                                     int32_t& left, int32_t& right, int32_t start, int32_t count) {
  TTextDC dc;
  SelectFont(dc, font);
  return GetTextRunWidth(dc, text, start, count, left, right);
}

void TWinFontUtils::GetTextBounds(const TFontParams& font, const std::u16string& text,
                                  int32_t start, int32_t count, TRect& rect) {
  TTextRunMetrics m;
  MeasureTextRun(font, text, start, count, m);
  rect = {};
  rect.Top = 0;
  rect.Bottom = m.Height;
  // A background or a line runs over the side bearings too, while plain transparent text needs
  // only its ink. With A = 1, C = 2 and an inner width of 47, the box spans 0 to 50 in the first
  // case and 1 to 48 in the second.
  if (!IsTransparent(font) || (font.Style & (kFontUnderline | kFontStrikeOut)) != 0) {
    rect.Left = std::min(m.A, 0);
    rect.Right = m.A + m.InnerWidth + std::max(m.C, 0);
  } else {
    rect.Left = m.A;
    rect.Right = m.A + m.InnerWidth;
  }
  // One extra column on the right in both cases, so 1 to 48 becomes 1 to 49.
  rect.Right += 1;
  if (font.Style & kFontUnderline) {
    int32_t position = 0, size = 0;
    GetUnderline(font, position, size);
    // The position is measured upwards from the baseline, so a negative one lies below it. Ascent
    // 12, position -2 and size 1 put the line's lower edge at 15, which extends a box of height
    // 14.
    rect.Bottom = std::max(rect.Bottom, m.Ascent - position + size);
  }
}

// Returns null when there is nothing to draw or no font. The offset receives the box's top left
// corner relative to the text origin; add it to the drawing position to place the image where the
// text belongs.
TImage* TWinFontUtils::RenderText(const TFontParams& font, const std::u16string& text,
                                  int32_t start, int32_t count, TPoint& offset) {
  offset = {};
  const int32_t length = static_cast<int32_t>(text.size());
  // A start below 1 is raised here because GetTextRunWidth would answer 0 for it.
  start = std::max(start, 1);
  count = std::min(count, length - start + 1);
  if (count <= 0) return nullptr;
  TFontHandle handle = CreateGdiFont(font);
  if (!handle) return nullptr;
  TRect box;
  GetTextBounds(font, text, start, count, box);
  const int32_t width = box.Right - box.Left;
  const int32_t height = box.Bottom - box.Top;
  if (width <= 0 || height <= 0) return nullptr;

  // Coverage straight from the rasterizer: no colour key and no alpha recovery needed.
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // One byte per pixel with a pitch equal to the width, so rows have no padding; the copy loop
  // below relies on this.
  platform::TPlatformCoverageTarget target{coverage.data(), width, height, width};
  const platform::TPlatformPlacement placed =
      handle->Place(std::u16string_view(text.data() + start - 1, static_cast<size_t>(count)));
  // The origin is shifted by the box's corner: with Left = -2 the text starts at x = 2, and its
  // overhang lands in column 0.
  handle->RenderGlyphs(target, static_cast<float>(-box.Left), static_cast<float>(-box.Top),
                       placed.Glyphs, placed.Advances, placed.Offsets);

  const bool transparent = IsTransparent(font);
  TDirectBitmap* bitmap =
      New<TDirectBitmap>(width, height, transparent ? FormatA8R8G8B8 : FormatR8G8B8);
  const TRgbColor fg = font.TextColor;
  const TRgbColor bg = font.BackColor;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* cov = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (transparent) {
      // Coverage becomes the alpha and the colour is not multiplied by it: pure red at coverage
      // 128 gives 0x80FF0000. Uncovered pixels are zero in all four bytes.
      uint32_t* row = bitmap->Row32(y);
      for (int32_t x = 0; x < width; ++x)
        row[x] = cov[x] ? (static_cast<uint32_t>(cov[x]) << 24) | (uint32_t(fg.R) << 16) |
                              (uint32_t(fg.G) << 8) | fg.B
                        : 0u;
    } else {
      TRgbColor* row = bitmap->Row24(y);
      for (int32_t x = 0; x < width; ++x) {
        const int32_t c = cov[x];
        // Adding 127 rounds to the nearest value. Coverage 0 returns the background exactly and
        // 255 the text colour; black on 240 at coverage 128 gives 120.
        auto mix = [c](uint8_t f, uint8_t b) {
          return static_cast<uint8_t>((b * (255 - c) + f * c + 127) / 255);
        };
        row[x] = TRgbColor{mix(fg.B, bg.B), mix(fg.G, bg.G), mix(fg.R, bg.R)};
      }
    }
  }
  // Without the hook nothing takes the bitmap over, so it is freed here.
  if (!ImageFromBitmap) {
    bitmap->Free();
    return nullptr;
  }
  TImage* image = ImageFromBitmap(bitmap, true, std::u16string());
  offset = TPoint{box.Left, box.Top};
  return image;
}

// --- DIB text-out ----------------------------------------------------------------------------

namespace {

// The em height of a face name at a height as a font record gives it.
double DibFontPixels(const std::u16string& face, int32_t height, uint8_t style) {
  // A negative height is the em height itself, so -16 gives 16 pixels; zero selects a default of
  // 16.
  if (height < 0) return -double(height);
  if (height == 0) return 16;
  // A cell height: the em is the part of it that the face's ascent and descent leave.
  const TFontHandle probe = platform::TPlatformFont::Open({face, double(height), style});
  if (!probe) return height;
  const platform::TPlatformTextMetrics& m = probe->TextMetrics();
  const int32_t cell = m.Ascent + m.Descent;
  // Scales the em so that the cell fits the height: if an em of 20 has a cell of 24, a height of
  // 20 gives 20 * 20 / 24, about 16.7.
  return cell > 0 ? double(height) * height / cell : height;
}

}  // namespace

void DrawDibText(TFastDIB* dib, int32_t x, int32_t y, const std::string& text) {
  if (dib == nullptr || text.empty() || dib->Bits() == nullptr) return;
  const TDibFont& f = dib->Font();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::u16string wide = CodePageToWide(bytes, static_cast<int>(text.size()) - 1, 0, static_cast<int>(text.size()), AnsiCodePage());
  const std::u16string face = CodePageToWide(reinterpret_cast<const uint8_t*>(f.FaceName.data()),
                                             static_cast<int>(f.FaceName.size()) - 1, 0,
                                             static_cast<int>(f.FaceName.size()), AnsiCodePage());
  uint8_t style = 0;
  // Bold starts at weight 600 here, but at 700 in LogFontToFontParams.
  if (f.Weight >= 600) style |= platform::kPlatformStyleBold;
  if (f.Italic) style |= platform::kPlatformStyleItalic;
  if (f.Underline) style |= platform::kPlatformStyleUnderline;
  if (f.StrikeOut) style |= platform::kPlatformStyleStrikeOut;
  const TFontHandle font =
      platform::TPlatformFont::Open({face.empty() ? u"Tahoma" : face, DibFontPixels(face, f.Height, style), style});
  if (!font) return;
  const int32_t height = dib->Height();
  // Pixels in picture coordinates (row 0 at the top); colours with blue in the low byte.
  auto blend = [&](int32_t px, int32_t py, uint32_t colour, uint32_t coverage) {
    // Clips each pixel, so text may lie partly or wholly outside the picture.
    if (px < 0 || py < 0 || px >= dib->Width() || py >= height || coverage == 0) return;
    // Rows are addressed from the bottom: in a picture 100 high, py 0 is row 99.
    const int32_t row = height - 1 - py;
    const uint32_t old = dib->GetPixel(row, px);
    // The top byte of the old pixel is kept; only the three colour bytes are mixed.
    uint32_t mixed = old & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t a = (old >> shift) & 255, b = (colour >> shift) & 255;
      mixed |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    dib->SetPixel(row, px, mixed);
  };
  const TColorRef ref = dib->TextColor();
  // Swaps the outer bytes, since the text colour has red in its low byte: 0x0000FF becomes
  // 0xFF0000.
  const uint32_t colour = ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
  // The white cell must be filled before the glyphs are blended, or it would cover them.
  if (!dib->Transparent()) {
    const int32_t width = font->TextExtent(wide);
    const platform::TPlatformTextMetrics& m = font->TextMetrics();
    for (int32_t py = y; py < y + m.Ascent + m.Descent; ++py)
      for (int32_t px = x; px < x + width; ++px) blend(px, py, 0xFFFFFFu, 255);
  }
  // The ink has its own offset from the text position, so glyphs may reach outside the filled
  // cell.
  const platform::TPlatformCoverageImage ink = font->RenderText(wide);
  for (int32_t iy = 0; iy < ink.Height; ++iy)
    for (int32_t ix = 0; ix < ink.Width; ++ix)
      blend(x + ink.Left + ix, y + ink.Top + iy, colour, ink.Alpha[size_t(iy) * size_t(ink.Width) + size_t(ix)]);
}

}  // namespace slm
