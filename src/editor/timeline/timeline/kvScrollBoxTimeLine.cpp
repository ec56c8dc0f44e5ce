/*
 * Draws a time ruler into the header panel of a track list. The control lives in a child frame of
 * that panel and sets the panel's height from its own font, gap and strip sizes, then takes the
 * panel's bounds. Paint reads the list's horizontal offset and the ruler's own Scale, and runs
 * DrawTickLevel once per step size, from minutes down to single milliseconds. What the one-second
 * pass returns decides how the ten-second marks are drawn and which step gets labels.
 */
#include "editor/timeline/timeline/kvScrollBoxTimeLine.h"

#include <algorithm>
#include <cmath>

#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/text/kvTextElement.h"

namespace slm {

namespace {

constexpr TArgbColor kBlack = 0xFF000000u;

TArgbColor WithAlpha(TArgbColor colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

// n/256 of the way from a to b, per channel.
TRgbColor MixTowards(TRgbColor a, TRgbColor b, int32_t n) {
  // The difference is taken signed so that a channel can also fall; from 0 to 255 with n = 80
  // gives 20400 / 256 = 79.
  auto mix = [n](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (static_cast<int32_t>(y) - x) * n / 256); };
  TRgbColor c;
  c.R = mix(a.R, b.R);
  c.G = mix(a.G, b.G);
  c.B = mix(a.B, b.B);
  return c;
}

std::u16string TwoDigits(int64_t v) {
  std::u16string s;
  s += static_cast<char16_t>(u'0' + v / 10 % 10);
  s += static_cast<char16_t>(u'0' + v % 10);
  return s;
}

std::u16string Number(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// Text of the tick at t, or empty where a coarser step has the label. Step 60000 turns 120000 into
// "2m", step 1000 turns 65000 into "1:05".
std::u16string RulerLabel(int64_t t, int32_t step) {
  if (step >= 60000) return t <= 0 ? u"0" : Number(t / 60000) + u"m";
  if (step >= 1000) {
    if (t % 60000 == 0) return u"";
    return Number(t / 60000) + u":" + TwoDigits(t / 1000 % 60);
  }
  // With step 10, t = 1200 is left to step 100, while 1230 gives "0:01.230".
  if (t % 1000 == 0 || t % (10LL * step) == 0) return u"";
  const int64_t ms = t % 1000;
  return Number(t / 60000) + u":" + TwoDigits(t / 1000 % 60) + u"." + TwoDigits(ms / 10) + Number(ms % 10);
}

TScrollBoxTimeLine::TScrollBoxTimeLine(TFrameTrackList* owner)
    : TStyledControl(owner ? owner->TopPanel()->CreateChildFrame() : nullptr, owner ? owner->GetStyles() : nullptr),
      Owner(owner) {
  // The initializers tolerate a null owner so that this assertion is reached before anything
  // dereferences it.
  SLM_ASSERT(owner != nullptr, "TScrollBoxTimeLine: no owner");
  BackgroundColour = Styles->WindowColor;
  Owner->Events()->AddHandlers({kCtlAfterResize, kCtlChange}, this);
  // The header also narrows and widens alone, when the vertical scroll bar comes or goes.
  Owner->TopPanel()->Events()->AddHandler(kCtlAfterResize, this);
  // Must precede UpdateHeight, which adds the gap to the header's height.
  TopGap = 7;
  UpdateLabelWidths();
  UpdateHeight();
}

// Detaches from both event sources while Owner is still known. Clearing Owner then makes
// UpdateHeight, FollowHeader and HandleEvent return early.
void TScrollBoxTimeLine::Dispose() {
  if (!Released() && Owner) {
    if (!Owner->Released()) {
      Owner->Events()->DetachHandler(this);
      if (Owner->Header && !Owner->Header->Released()) Owner->Header->Events()->DetachHandler(this);
    }
    Owner = nullptr;
  }
  TStyledControl::Dispose();
}

int32_t TScrollBoxTimeLine::MeasureText(const std::u16string& text) {
  if (!Frame()) return 0;
  TFontParams font;
  GetFont(font);
  TTextElement* element = Frame()->CreateTextElement(font, 0, text);
  if (!element) return 0;
  const int32_t width = element->GetTextWidth();
  element->Free();
  return width;
}

// Measures the widest room a label may need, plus 5 pixels; DrawTickLevel compares tick spacing
// with it. The result tells SettingsChanged whether to repaint.
bool TScrollBoxTimeLine::UpdateLabelWidths() {
  const int32_t shortWidth = MeasureText(u"00:00") + 5;
  const int32_t longWidth = MeasureText(u"00:00.000") + 5;
  const bool changed = shortWidth != ShortLabelWidth || longWidth != LongLabelWidth;
  ShortLabelWidth = shortWidth;
  LongLabelWidth = longWidth;
  return changed;
}

void TScrollBoxTimeLine::UpdateHeight() {
  if (!Owner || !Frame()) return;
  TFontParams font;
  GetFont(font);
  TTextFontMetrics metrics;
  Frame()->GetFontMetrics(font, metrics);
  TTopPanel* header = Owner->TopPanel();
  header->SetSize(header->Width(), metrics.Height + TopGap + BottomStripHeight + LabelGap + 18);
  FollowHeader();
}

void TScrollBoxTimeLine::FollowHeader() {
  if (!Owner || !Owner->Header) return;
  SetBounds(TRect{0, 0, Owner->Header->Width(), Owner->Header->Height()});
}

void TScrollBoxTimeLine::SettingsChanged() {
  TStyledControl::SettingsChanged();
  UpdateHeight();
  if (UpdateLabelWidths()) Invalidate();
}

void TScrollBoxTimeLine::HandleEvent(TObject* sender, int32_t code, void* param) {
  TStyledControl::HandleEvent(sender, code, param);
  if (!Owner || (sender != Owner && sender != Owner->Header)) return;
  if (code == kCtlAfterResize) FollowHeader();
  else if (code == kCtlChange) Invalidate();
}

void TScrollBoxTimeLine::SetScale(double pixelsPerMs) {
  if (pixelsPerMs == Scale) return;
  // Stored before Change, so whatever that call reaches reads the new scale.
  Scale = pixelsPerMs;
  Change(nullptr);
  Invalidate();
}

void TScrollBoxTimeLine::SetBottomStrip(int32_t height, TArgbColor colour) {
  height = std::max(height, 0);
  if (height == BottomStripHeight && colour == BottomStripColour) return;
  BottomStripHeight = height;
  BottomStripColour = colour;
  UpdateHeight();
  Invalidate();
}

void TScrollBoxTimeLine::SetTopGap(int32_t pixels) {
  pixels = std::max(pixels, 0);
  if (pixels == TopGap) return;
  TopGap = pixels;
  UpdateHeight();
}

void TScrollBoxTimeLine::DrawLabel(TDrawSurface* surface, TTextElement* element, const std::u16string&,
                                   const TPoint& at, const TRect& clip) {
  surface->DrawTextElement(element, at, clip);
}

// Draws one step's ticks, with labels if a font is given and they fit. Returns 0 when the spacing
// is under 3 pixels or at most one tick is in range, 1 when there are ticks but labels are too
// wide, and 2 when labels fit, even if no font was passed.
int32_t TScrollBoxTimeLine::DrawTickLevel(TDrawSurface* surface, const TFontParams* font, TArgbColor colour,
                                          int32_t bottom, int32_t length, int32_t step, int32_t offset) {
  const double p = step * Scale;
  if (p < 3 || Scale <= 0) return 0;
  const bool fits = step <= 100 ? p >= LongLabelWidth : p >= ShortLabelWidth;
  // Rounds down to a whole step, so a tick just left of the view still contributes its label.
  // Scale 0.1, offset 250 and step 1000 give 2500 / 1000 = 2, a tick at x = -50.
  const int64_t first = static_cast<int64_t>(std::ceil(offset / Scale)) / step;
  const int64_t last = static_cast<int64_t>(std::trunc((offset + mWidth) / Scale)) / step;
  const bool labels = fits && font && font->Size > 0 && Frame() && Frame()->GetDevice();
  const uint32_t alpha = colour >> 24;
  const int32_t axisEnd =
      Owner ? static_cast<int32_t>(RoundTrackPixel(Owner->TotalDuration * Scale)) - offset : mWidth;
  const TRect clip{0, 0, mWidth, mHeight};
  for (int64_t k = first; k <= last; ++k) {
    const int64_t t = k * step;
    // Whole seconds belong to the coarser passes.
    if (step < 1000 && t % 1000 == 0) continue;
    const int32_t x = static_cast<int32_t>(RoundTrackPixel(t * Scale)) - offset;
    // A fully transparent colour draws labels alone, as Paint's second one-second pass does.
    if (alpha > 0) {
      if (p > 5) {
        surface->FillRect(TRect{x, bottom - length, x + 1, bottom}, colour);
      } else {
        // Ticks closer than this would merge into a grey band: spread each over two columns.
        const double u = t * Scale - offset;
        const double whole = std::trunc(u);
        const double part = u - whole;
        const int32_t column = static_cast<int32_t>(whole);
        // The tick's alpha is shared by its fractional position: 128 at u = 12.25 puts 96 in
        // column 12 and 32 in column 13.
        const auto a0 = static_cast<uint32_t>(std::lround(alpha * (1 - part)));
        const auto a1 = static_cast<uint32_t>(std::lround(alpha * part));
        if (a0) surface->FillRect(TRect{column, bottom - length, column + 1, bottom}, WithAlpha(colour, a0));
        if (a1) surface->FillRect(TRect{column + 1, bottom - length, column + 2, bottom}, WithAlpha(colour, a1));
      }
    }
    if (!labels) continue;
    const std::u16string text = RulerLabel(t, step);
    if (text.empty()) continue;
    TTextElement* element = Frame()->CreateTextElement(*font, 0, text);
    if (!element) continue;
    const int32_t w = element->GetTextWidth();
    TTextFontMetrics metrics;
    element->GetFontMetrics(metrics);
    // Labels are centred on their tick, except at time zero, where half the text would fall left
    // of the axis start.
    int32_t left = t <= 0 ? x : x - w / 2;
    // A minute label that would run past the end of the content is pulled back to finish there.
    if (step >= 60000 && left + w > axisEnd) left = axisEnd - w;
    const int32_t top = std::max(bottom - length - metrics.Height - LabelGap, 0);
    DrawLabel(surface, element, text, TPoint{left, top}, clip);
    element->Free();
  }
  if (last - first + 1 <= 1) return 0;
  return fits ? 2 : 1;
}

void TScrollBoxTimeLine::Paint(TDrawSurface* surface) {
  const int32_t strip = std::min(BottomStripHeight, mHeight);
  surface->FillRect(TRect{0, 0, mWidth, mHeight - strip}, BackgroundColour);
  if (strip > 0) surface->FillRect(TRect{0, mHeight - strip, mWidth, mHeight}, BottomStripColour);
  if (Scale == 0) return;
  const int32_t offset = Owner ? Owner->HorzOffset() : 0;
  const int32_t bottom = mHeight;
  TFontParams font;
  GetFont(font);
  SetFontParamsTransparent(font, true);
  // Kept before TextColor is overwritten, since both paler shades are mixed from the original
  // colour.
  const TRgbColor text = font.TextColor;
  const TRgbColor window = Color32ToRGB24(Styles->WindowColor);

  DrawTickLevel(surface, &font, kBlack, bottom, 17, 60000, offset);
  font.TextColor = MixTowards(text, window, 80);
  // Passes no font, because the result is needed first to choose between labelling seconds and
  // labelling ten-second marks.
  const int32_t r = DrawTickLevel(surface, nullptr, WithAlpha(kBlack, 128), bottom, 10, 1000, offset);
  if (r == 2) DrawTickLevel(surface, &font, 0, bottom, 12, 1000, offset);
  if (r == 0) DrawTickLevel(surface, nullptr, WithAlpha(kBlack, 192), bottom, 12, 10000, offset);
  if (r == 2) DrawTickLevel(surface, nullptr, WithAlpha(kBlack, 128), bottom, 12, 10000, offset);
  if (r == 1) DrawTickLevel(surface, &font, WithAlpha(kBlack, 128), bottom, 12, 10000, offset);
  // Second ticks already cover the lower 10 pixels of each ten-second tick; this piece adds a
  // second layer to the 2 pixels above them.
  if (r > 0) DrawTickLevel(surface, nullptr, WithAlpha(kBlack, 128), bottom - 10, 2, 10000, offset);
  font.TextColor = MixTowards(text, window, 120);
  // Steps too dense for the scale return at once: at 0.1 pixels per millisecond only step 100
  // draws, 10 pixels apart.
  for (int32_t step : {1, 10, 100}) DrawTickLevel(surface, &font, WithAlpha(kBlack, 64), bottom, 8, step, offset);
}

}  // namespace slm
