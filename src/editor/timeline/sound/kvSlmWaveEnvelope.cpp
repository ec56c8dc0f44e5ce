/*
 * Lets the user shape a sound's volume curve and fades with the mouse, and converts the curve from
 * and to text. SetScale, UpdateBand and UpdateTiming derive the pixel mapping and the visible
 * band. Paint draws the curve into cached tile images, so changing anything drawn into a tile
 * means dropping the tiles. HitTest leaves the index, position and grab offset in members that
 * MouseEvent reads for the press or move that follows. A drag counts its edits in mChanges, and
 * EndDrag reports them together through OnChange.
 */
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/text/kvTextElement.h"

namespace slm {

namespace {

constexpr int32_t kTileWidth = 128;
constexpr int32_t kBandMargin = 4;  // the band reaches 4 pixels left and right of the control
constexpr int32_t kBandAbove = 5;   // and 5 above and below it
// How far past its limit a dragged point must be pulled before it merges with its neighbour
// instead of stopping there.
constexpr int32_t kJoinPixels = 32;
// Within this distance of unity gain a dragged level snaps to it.
constexpr int32_t kSnapPixels = 3;
constexpr int32_t kHandCursor = 4;
constexpr TArgbColor kUnityLineColour = 0x40000000u;
constexpr TArgbColor kFadeBarColour = 0x80000000u;
constexpr TArgbColor kHintBorderColour = 0x40000000u;
// Point times count 1/44100 s, so one millisecond is 44.1 of them.
constexpr double kUnitsPerMs = 44.1;

int32_t RoundEnv(double value) { return static_cast<int32_t>(std::lround(value)); }

// Rounds toward minus infinity where the plain division rounds toward zero: -1 / 128 gives -1, not
// 0.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Widens char by char, which is right only for ASCII text.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Pads with zeros on the left, so 7 at width 3 becomes "007"; a longer number is not cut.
std::string Digits(int64_t value, int32_t width) {
  std::string s = std::to_string(value);
  if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Both fade handles: a square with a bar along its top and its left (fade-in) or right side;
// made once per size for the program's run. A plain array: kept images stay reachable at exit.
struct THandleImages {
  // 0 marks a slot that has not been used yet.
  int32_t Size = 0;
  TImage* Images[2] = {};
};
constexpr int32_t kHandleSizes = 8;
THandleImages gHandleImages[kHandleSizes];

TImage* WrapEnvBitmap(TDirectBitmap* bitmap) {
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  return ImageFromBitmap(bitmap, true, std::u16string());
}

TDirectBitmap* ClearBitmap(int32_t width, int32_t height) {
  // The formats have to exist before FormatA8R8G8B8 is read below.
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0);
  return bitmap;
}

// The colour moved part way toward opaque black.
TArgbColor MixTowardBlack(TArgbColor colour, int32_t part) {
  // part runs from 0 to 256. With 80, a channel of 255 becomes 255 * 176 >> 8 = 175, while an
  // alpha of 255 stays 255.
  auto mix = [part](uint32_t c, uint32_t to) { return static_cast<uint32_t>((int32_t(c) * (256 - part) + int32_t(to) * part) >> 8); };
  return (mix(colour >> 24, 255) << 24) | (mix((colour >> 16) & 255, 0) << 16) | (mix((colour >> 8) & 255, 0) << 8) |
         mix(colour & 255, 0);
}

}  // namespace

// --- texts ---------------------------------------------------------------------------------------

std::u16string EnvelopeLongTime(int64_t ms) {
  // The sign is taken off first, because division and remainder would otherwise carry it into each
  // field. 61005 gives "1:01.005" and -1500 gives "-0:01.500".
  const std::string sign = ms < 0 ? "-" : "";
  ms = std::llabs(ms);
  return Ascii(sign + std::to_string(ms / 60000) + ":" + Digits(ms / 1000 % 60, 2) + "." + Digits(ms % 1000, 3));
}

std::u16string EnvelopeShortTime(int64_t ms) {
  const std::string sign = ms < 0 ? "-" : "";
  ms = std::llabs(ms);
  // Minutes appear only when there are some: 2500 gives "2.500".
  const int64_t minutes = ms / 60000;
  const std::string seconds = std::to_string(ms / 1000 % 60) + "." + Digits(ms % 1000, 3);
  return Ascii(sign + (minutes > 0 ? std::to_string(minutes) + ":" : "") + seconds);
}

std::u16string EnvelopeGainText(double gain, bool db) {
  if (!db) return Ascii(std::to_string(RoundEnv(gain * 100)) + "%");
  // Gains this close to 1 get a fixed text, so rounding noise shows no sign.
  if (std::fabs(gain - 1) < 0.0001) return u" 0.0 dB";
  // The logarithm has no finite value at 0; the negated test catches NaN as well.
  if (!(gain > 0)) return u"-inf dB";
  char buffer[32];
  // A gain of 2 gives "+6.021 dB", 0.5 gives "-6.021 dB". to_chars writes a decimal point whatever
  // the locale.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, 20 * std::log10(gain), std::chars_format::fixed, 3);
  std::string value(buffer, r.ptr);
  if (value[0] != '-') value.insert(0, "+");
  return Ascii(value + " dB");
}

// --- TPointHint ----------------------------------------------------------------------------------

TPointHint::TPointHint(TDrawFrame* frame, TControlStyles* styles) : TFramePanel(frame, styles) {
  MouseMode = 0;
  TControlStyles* s = GetStyles();
  // Without styles a fixed pale yellow stands in for the hint colour.
  SetColor(s != nullptr ? s->InfoColor : 0xFFFFFFE1u);
}

void TPointHint::Dispose() {
  if (!Released()) {
    ReleaseRef(mFirst);
    ReleaseRef(mSecond);
  }
  TFramePanel::Dispose();
}

void TPointHint::SetTexts(const std::u16string& first, const std::u16string& second) {
  // Equal texts keep the elements and the size. The test of mFirst makes a call build them when an
  // earlier one had no frame to do it with.
  if (first == FirstText && second == SecondText && mFirst != nullptr) return;
  FirstText = first;
  SecondText = second;
  ReleaseRef(mFirst);
  ReleaseRef(mSecond);
  if (!Frame()) return;
  TFontParams font;
  GetFont(font);
  font.BackMode = kFontBackIgnored;
  mFirst = Frame()->CreateTextElement(font, 0, first);
  font.TextColor = kSecondColour;
  mSecond = Frame()->CreateTextElement(font, 0, second);
  TTextFontMetrics metrics;
  mFirst->GetFontMetrics(metrics);
  // The extra 6 and 4 are the margins on both sides of the text; Paint starts the text at half of
  // each, so the two places must change together.
  SetSize(mFirst->GetTextWidth() + mSecond->GetTextWidth() + Scale(6), metrics.Height + Scale(4));
  Invalidate();
}

void TPointHint::Paint(TDrawSurface* surface) {
  TFramePanel::Paint(surface);
  const TRect client{0, 0, mWidth, mHeight};
  // Both elements are made and released together, so testing one is enough.
  if (mFirst != nullptr) {
    const TPoint at{Scale(3), Scale(2)};
    surface->DrawTextElement(mFirst, at, client);
    surface->DrawTextElement(mSecond, TPoint{at.X + mFirst->GetTextWidth(), at.Y}, client);
  }
  surface->FillRect(TRect{0, 0, mWidth, 1}, kHintBorderColour);
  surface->FillRect(TRect{0, mHeight - 1, mWidth, mHeight}, kHintBorderColour);
  // The side lines leave out the top and bottom rows, since the translucent colour would darken
  // the corners if painted twice.
  surface->FillRect(TRect{0, 1, 1, mHeight - 1}, kHintBorderColour);
  surface->FillRect(TRect{mWidth - 1, 1, mWidth, mHeight - 1}, kHintBorderColour);
}

// --- TWaveEnvelope -------------------------------------------------------------------------------

TWaveEnvelope::TWaveEnvelope(TDrawFrame* frame) : TFrameControl(frame), mPoints(MakeRef<TGraphPointList>()) {
  // Line width and marker radius are scaled once, here; the handle sizes ask for the factor each
  // time.
  const double factor = ScaleFactor();
  mPoints->LineWidth = static_cast<float>(mPoints->LineWidth * factor);
  mPoints->PointRadius = static_cast<float>(mPoints->PointRadius * factor);
}

void TWaveEnvelope::Dispose() {
  if (!Released()) {
    DropTiles();
    mTiles.clear();
    // The hint lives in a child frame of the parent, not of this control, so it is freed here
    // unless it has already been released.
    if (mHint != nullptr && !mHint->Released()) mHint->Free();
    mHint = nullptr;
    ReleaseImageRef(mHover);
    mPoints.Reset();
    Params.Reset();
  }
  TFrameControl::Dispose();
}

double TWaveEnvelope::ScaleFactor() {
  TControlStyles* styles = GetStyles();
  return styles != nullptr && styles->ScaleX > 0 ? styles->ScaleX : 1.0;
}

// At least one pixel, so that the handle bitmap is never empty. At factor 1.5 the square is 9
// pixels and its bar 3.
int32_t TWaveEnvelope::HandleSize() { return std::max(RoundEnv(6 * ScaleFactor()), 1); }
int32_t TWaveEnvelope::HandleBar() { return std::max(RoundEnv(2 * ScaleFactor()), 1); }

// Level 0 lies on the control's bottom row. Paint uses the same row as base inside the tiles, so
// hit testing and picture agree.
TFloatPoint TWaveEnvelope::PointPixel(int32_t index) const { return mPoints->GetPixel(index, mOffsetPx, mHeight - 1); }

void TWaveEnvelope::SetColors(TArgbColor point, TArgbColor line, TArgbColor shading) {
  mPoints->PointColour = point;
  mPoints->LineColour = line;
  mPoints->FillColour = shading;
  // The colours are drawn into the tiles. The hover disc needs nothing here, as HoverImage
  // compares the line colour itself.
  DropTiles();
  Invalidate();
}

// Reads "time:level" pairs parted by commas and multiplies each level by the factor:
// "0:40000,44100:20000" with 0.5 gives (0, 20000) and (44100, 10000). Points read before a
// malformed pair are kept.
void TWaveEnvelope::LoadText(const std::string& text, double factor) {
  if (mPoints->Count() > 0) {
    DropTiles();
    mPoints->Clear();
  }
  if (!text.empty()) {
    mHighest = kUnity;
    // Only the digits 0 to 9 are read: a sign or anything else ends the list.
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
      int32_t time = 0, level = 0;
      auto r = std::from_chars(at, end, time);
      // from_chars accepts a minus, hence the test for it. A number too large for 32 bits ends the
      // list too, and the end is checked before the colon is looked at.
      if (r.ec != std::errc() || *at == '-' || *at == '+' || r.ptr == end || *r.ptr != ':') break;
      at = r.ptr + 1;
      if (at == end || *at == '-' || *at == '+') break;
      r = std::from_chars(at, end, level);
      if (r.ec != std::errc()) break;
      const int32_t scaled = RoundEnv(factor * level);
      mPoints->Add(time, scaled);
      mHighest = std::max(mHighest, scaled);
      at = r.ptr;
      if (at == end) break;
      if (*at != ',') break;
      ++at;
    }
  } else {
    // A single point stands for a constant level, because the line runs level on both sides of it.
    const int32_t level = RoundEnv(factor * kUnity);
    mPoints->Add(kEmptyTime, level);
    mHighest = std::max(level, kUnity);
  }
  // Nothing is drawn above MaxValue, so Paint needs no more headroom than that.
  mHighest = std::min(mHighest, mPoints->MaxValue);
  Invalidate();
  // Loading is not an edit, so it must not be reported at the end of a drag.
  mChanges = 0;
}

// Gives either a text with factor 1, or, when all points lie before time 0, an empty text with the
// first point's gain as factor. An empty list gives factor 1 and no text.
void TWaveEnvelope::SaveText(double& factor, std::string& text) {
  factor = 1;
  text.clear();
  const int32_t n = mPoints->Count();
  if (n == 0) return;
  factor = mPoints->Point(0).Value / double(kUnity);
  int32_t first = 0;
  while (first < n && mPoints->Point(first).X < 0) ++first;
  for (int32_t i = first; i < n; ++i) {
    const TGraphPoint& p = mPoints->Point(i);
    if (i > first) {
      const TGraphPoint& before = mPoints->Point(i - 1);
      // A point at its predecessor's time and within one pixel of its height adds nothing and is
      // left out. This also removes the duplicates DragPoint makes when it joins two points. With
      // mYs 0.001, levels 20000 and 20900 count as the same.
      if (p.X == before.X && RoundEnv(std::abs(p.Value - before.Value) * mYs) <= 1) continue;
      text += ',';
    }
    text += std::to_string(p.X) + ":" + std::to_string(p.Value);
  }
  if (!text.empty()) factor = 1;
}

// The ring keeps its length; Paint draws the emptied tiles again when it next needs them.
void TWaveEnvelope::DropTiles() {
  for (TEnvItem& item : mTiles) ReleaseImageRef(item.Image);
}

void TWaveEnvelope::SetScale(double scale) {
  // scale is pixels per millisecond: at 0.1, one second of 44100 units is 100 pixels wide.
  const double xs = scale / kUnitsPerMs;
  // kMaxLevel lands on row 1 and level 0 on the last row: for a height of 50, rows 1 and 49.
  const double ys = (mHeight - 2) / double(kMaxLevel);
  if (xs != mXs || ys != mYs) DropTiles();
  mScale = scale;
  mXs = xs;
  mYs = ys;
  mPoints->ScaleX = xs;
  mPoints->ScaleY = ys;
  const int32_t oldLeft = mBandLeft;
  // The new scales are stored before this point, as the drag step at the end converts the mouse
  // position with them.
  UpdateBand();
  UpdateTiming();
  UpdateHandles(scale);
  // While the timeline scrolls under a drag, the dragged object stays under the mouse: the mouse
  // kept its place on the screen, the editor moved.
  if (mBandLeft != oldLeft && mDragState != 0) {
    const TPoint own = AbsolutePos();
    // With the mouse at 500 on the screen and the editor's left edge moved from 100 to 80, the
    // local x goes from 400 to 420.
    const TPoint at{mLastAbs.X - own.X, mLastAbs.Y - own.Y};
    if (mDragState == 1) DragPoint(at.X, at.Y);
    else DragHandle(at.X);
  }
}

TPoint TWaveEnvelope::AbsolutePos() const {
  TPoint own;
  if (Frame() != nullptr) Frame()->GetAbsolutePos(own);
  return own;
}

// Finds the part of the control, margins included, that the scroll box shows, and fits the tile
// ring to it. Tile k starts at pixel k * 128 - 4 of the control.
void TWaveEnvelope::UpdateBand() {
  int32_t left = -kBandMargin, right = mWidth + kBandMargin;
  if (ScrollBox != nullptr && ScrollBox->Frame() != nullptr && Frame() != nullptr) {
    TPoint box;
    ScrollBox->Frame()->GetAbsolutePos(box);
    const TPoint own = AbsolutePos();
    left = std::max(left, box.X - own.X);
    right = std::min(right, box.X + ScrollBox->Width() - own.X);
  }
  mBandLeft = left;
  mBandWidth = right - left;
  // Nothing is in view, so no tile is kept.
  if (mBandWidth <= 0) {
    DropTiles();
    mTiles.clear();
    return;
  }
  const int32_t first = FloorDiv(left + kBandMargin, kTileWidth);
  const int32_t last = FloorDiv(left + mBandWidth - 1 + kBandMargin, kTileWidth);
  // The ring size depends on the band's width alone, so scrolling at a constant width reuses the
  // ring. A band from -4 with width 308 needs tiles 0 to 2 and gets 4 slots.
  const int32_t size = FloorDiv(mBandWidth - 2 + kBandMargin, kTileWidth) + 2;
  SLM_ASSERT(size >= last - first + 1, "TWaveEnvelope: tile ring too small");
  if (size == static_cast<int32_t>(mTiles.size())) {
    for (int32_t k = first; k <= last; ++k) {
      // Tile k lives in slot k modulo size, so the neighbouring tiles of one band never share a
      // slot. A tile that left the view stays until its slot is needed.
      TEnvItem& item = mTiles[static_cast<size_t>(((k % size) + size) % size)];
      if (item.Image != nullptr && item.Tile != k) ReleaseImageRef(item.Image);
    }
    return;
  }
  TEnvItemArray ring(static_cast<size_t>(size));
  for (TEnvItem& item : mTiles) {
    if (item.Image != nullptr && item.Tile >= first && item.Tile <= last) {
      ring[static_cast<size_t>(((item.Tile % size) + size) % size)] = item;
      // The image now belongs to the new ring; clearing it here keeps the release below from
      // taking it away.
      item.Image = nullptr;
    }
    ReleaseImageRef(item.Image);
  }
  mTiles = std::move(ring);
}

// Asks the owner for scale, start and offset; without a handler these are 1, 0 and 0. An offset of
// 500 ms at scale 0.1 moves the curve 50 pixels to the left.
double TWaveEnvelope::UpdateTiming() {
  double scale = 1;
  int32_t start = 0, offset = 0;
  if (OnTiming) scale = OnTiming(this, start, offset);
  mStartMs = start;
  mOffsetMs = offset;
  const int32_t offsetPx = RoundEnv(offset * scale);
  // Offset and clip bounds are drawn into the tiles, so a change of either makes them stale, as
  // does a new control width.
  if (offsetPx != mOffsetPx || mPoints->ClipLeft != offsetPx || mPoints->ClipRight != offsetPx + mWidth) {
    mOffsetPx = offsetPx;
    mPoints->ClipLeft = offsetPx;
    mPoints->ClipRight = offsetPx + mWidth;
    DropTiles();
  }
  return scale;
}

void TWaveEnvelope::UpdateHandles(double scale) {
  // Without a width the upper clamp bound would fall below 0, which std::clamp does not allow.
  if (mWidth <= 0) return;
  mFadeInX = std::clamp(RoundEnv(FadeIn * scale), 0, mWidth - 1);
  // Measured back from the last pixel: width 300, scale 0.1 and a fade of 1000 ms give 199, and no
  // fade gives 299.
  mFadeOutX = std::clamp(mWidth - RoundEnv(scale * FadeOut) - 1, 0, mWidth - 1);
}

void TWaveEnvelope::RecomputeHighest() {
  // Starting at unity keeps the result from falling below it, even for a quiet curve.
  int32_t highest = kUnity;
  for (int32_t i = 0; i < mPoints->Count(); ++i) highest = std::max(highest, mPoints->Point(i).Value);
  mHighest = std::min(highest, mPoints->MaxValue);
}

void TWaveEnvelope::Invalidate() {
  // Larger than the control, because markers and handles reach over its edges.
  InvalidateRect(TRect{-kBandMargin, -kBandAbove, mWidth + kBandMargin, mHeight + kBandAbove});
}

TImage* TWaveEnvelope::HandleImage(bool fadeOut) {
  const int32_t size = HandleSize(), bar = HandleBar();
  THandleImages* found = nullptr;
  // Slots fill from the front, so the first one with Size 0 means the wanted size has not been
  // made yet.
  for (THandleImages& h : gHandleImages)
    if (h.Size == size || h.Size == 0) {
      found = &h;
      break;
    }
  if (found == nullptr) {
    // More scales than a session sees: the last slot is made anew.
    found = &gHandleImages[kHandleSizes - 1];
    for (TImage*& image : found->Images) ReleaseImageRef(image);
  }
  found->Size = size;
  TImage*& image = found->Images[fadeOut ? 1 : 0];
  if (image == nullptr) {
    TDirectBitmap* bitmap = ClearBitmap(size, size);
    bitmap->FillRect(TRect{0, 0, size, bar}, 0xFF000000u);
    if (fadeOut) bitmap->FillRect(TRect{size - bar, 0, size, size}, 0xFF000000u);
    else bitmap->FillRect(TRect{0, 0, bar, size}, 0xFF000000u);
    image = WrapEnvBitmap(bitmap);
  }
  return image;
}

TImage* TWaveEnvelope::HoverImage() {
  // The cached disc is good as long as the line keeps its colour.
  if (mHover != nullptr && mHoverColour == mPoints->LineColour) return mHover;
  ReleaseImageRef(mHover);
  mHoverColour = mPoints->LineColour;
  const double factor = ScaleFactor();
  // One pixel more than the disc's diameter of 6 leaves room for its smoothed edge.
  const auto size = static_cast<int32_t>(std::ceil(7 * factor));
  auto helper = MakeRef<TRasterHelper>();
  helper->BeginPaint(ClearBitmap(size, size));
  helper->Color = MixTowardBlack(mHoverColour, 80);
  TPath disc;
  const float r = static_cast<float>(3 * factor);
  AddEllipseToPath(disc, size / 2.0f, size / 2.0f, r, r);
  helper->DrawPath(disc, false);
  mHover = WrapEnvBitmap(helper->EndPaint());
  return mHover;
}

void TWaveEnvelope::Paint(TDrawSurface* surface) {
  const TRect band{-kBandMargin, -kBandAbove, mWidth + kBandMargin, mHeight + kBandAbove};
  surface->FillRect(TRect{0, mHeight / 2, mWidth, mHeight / 2 + 1}, kUnityLineColour);

  // This may drop the tiles, so it has to run before any of them is drawn.
  const double scale = UpdateTiming();
  UpdateHandles(scale);

  surface->FillRect(TRect{0, 0, mFadeInX, 2}, kFadeBarColour);
  surface->FillRect(TRect{mFadeOutX, 0, mWidth, 2}, kFadeBarColour);
  const int32_t size = HandleSize(), bar = HandleBar();
  // Each handle is placed so that its upright bar touches the fade's end: left of mFadeInX here,
  // from mFadeOutX rightwards for the other.
  surface->DrawBitmap(HandleImage(false), band, mFadeInX - bar, -bar);
  surface->DrawBitmap(HandleImage(true), band, mFadeOutX + bar - size, -bar);

  const auto ringSize = static_cast<int32_t>(mTiles.size());
  if (ringSize > 0 && mBandWidth > 0) {
    // Headroom for levels drawn above the control. Tile height and position both depend on it, so
    // a new mHighest needs the tiles dropped, or old ones would appear at the wrong height. The
    // product is formed in 64 bits to avoid overflow.
    const int32_t extra = std::max(0, int32_t((int64_t(mHighest) - kMaxLevel) * mHeight / kMaxLevel)) + kBandAbove;
    const int32_t first = FloorDiv(mBandLeft + kBandMargin, kTileWidth);
    const int32_t last = FloorDiv(mBandLeft + mBandWidth - 1 + kBandMargin, kTileWidth);
    for (int32_t k = first; k <= last; ++k) {
      TEnvItem& item = mTiles[static_cast<size_t>(((k % ringSize) + ringSize) % ringSize)];
      const int32_t tileStart = k * kTileWidth - kBandMargin;
      // The slot is empty or still holds another tile of the ring.
      if (item.Image == nullptr || item.Tile != k) {
        ReleaseImageRef(item.Image);
        TDirectBitmap* bitmap = ClearBitmap(kTileWidth, extra + mHeight + kBandAbove);
        // The offset turns graph pixels into tile pixels. Tile 1 starts at 124; with mOffsetPx 50,
        // graph pixel 200 falls on 26 in the tile and so on 150 in the control.
        mPoints->Draw(bitmap, 0, mPoints->Count() - 1, extra + mHeight - 1, tileStart + mOffsetPx);
        item.Image = WrapEnvBitmap(bitmap);
        item.Tile = k;
      }
      surface->DrawBitmap(item.Image, band, tileStart, -extra);
    }
  }
  // Drawn last, so the disc lies on top of the curve.
  if (mHoverShown) {
    TImage* hover = HoverImage();
    const int32_t half = hover->Width() / 2;
    surface->DrawBitmap(hover, band, mHoverPos.X - half, mHoverPos.Y - half);
  }
}

// --- hit testing ---------------------------------------------------------------------------------

int32_t TWaveEnvelope::HitTestMouse(TMouseData* mouse) {
  // Without OnClipMouse this control has no use for the wheel, so it reports no hit.
  if (mouse->Kind == kMouseWheel && !OnClipMouse) return 0;
  return HitTest(mouse->LocalPt.X, mouse->LocalPt.Y);
}

// Points come before segments and segments before fade handles. The loop does not stop at a hit,
// so of overlapping points the last in the list is taken. Besides the code it sets mHitIndex with
// mHitGrab or mHitParam, valid until the next test.
int32_t TWaveEnvelope::HitTest(int32_t x, int32_t y) {
  if (x < -kBandMargin || x >= mWidth + kBandMargin || y < -kBandAbove || y >= mHeight + kBandAbove) return kEnvHitNone;
  const double mx = x + 0.5, my = y + 0.5;
  const double r = mPoints->PointRadius;
  int32_t result = kEnvHitNone;
  bool pointHit = false;
  const int32_t n = mPoints->Count();
  TFloatPoint previous{};
  for (int32_t i = 0; i < n; ++i) {
    const TFloatPoint p = PointPixel(i);
    const double dx = p.X - x, dy = p.Y - y;
    // The reach is the root of 2 times (r + 1): about 5.7 pixels for a radius of 3.
    if ((dx - 0.5) * (dx - 0.5) + (dy - 0.5) * (dy - 0.5) <= 2 * (r + 1) * (r + 1)) {
      result = kEnvHitPoint;
      pointHit = true;
      mHitIndex = i;
      mHitGrab = {static_cast<float>(dx), static_cast<float>(dy)};
    } else if (!pointHit) {
      // The level run before the first point counts as segment -1, starting at the left margin.
      const TFloatPoint a = i == 0 ? TFloatPoint{float(-kBandMargin), p.Y} : previous;
      const double vx = p.X - a.X, vy = p.Y - a.Y;
      const double length2 = vx * vx + vy * vy;
      // Points lying on each other form a segment without length, which would divide by zero
      // below.
      if (length2 > 0) {
        // t is the mouse's projection onto the segment, 0 at its start and 1 at its end; the cross
        // product gives the distance from the line.
        const double t = ((mx - a.X) * vx + (my - a.Y) * vy) / length2;
        const double distance = std::fabs((mx - a.X) * vy - (my - a.Y) * vx) / std::sqrt(length2);
        if (t >= 0 && t <= 1 && distance <= r + 2) {
          result = kEnvHitSegment;
          mHitIndex = i - 1;
          mHitParam = t;
        }
      }
    }
    previous = p;
  }
  // The level run after the last point has no end point in the list, so it is tested here as
  // segment n - 1.
  if (result == kEnvHitNone && n > 0) {
    const TFloatPoint p = PointPixel(n - 1);
    const double right = mWidth + kBandMargin;
    if (mx >= p.X && mx <= right && std::fabs(my - p.Y) <= r + 1 && right > p.X) {
      result = kEnvHitSegment;
      mHitIndex = n - 1;
      mHitParam = (mx - p.X) / (right - p.X);
    }
  }
  if (result == kEnvHitNone) {
    const int32_t size = HandleSize(), bar = HandleBar();
    const TRect fadeOut{mFadeOutX + bar - size - 1, -bar, mFadeOutX + bar, -bar + size + 1};
    const TRect fadeIn{mFadeInX - bar, -bar, mFadeInX - bar + size + 1, -bar + size + 1};
    // Where the two handles overlap, the fade-out wins.
    if (PointInRect(fadeOut, x, y)) {
      result = kEnvHitFadeOut;
      mHitGrab = {static_cast<float>(mFadeOutX - x), 0};
    } else if (PointInRect(fadeIn, x, y)) {
      result = kEnvHitFadeIn;
      mHitGrab = {static_cast<float>(mFadeInX - x), 0};
    }
  }
  return result;
}

void TWaveEnvelope::SegmentPoint(int32_t segment, double t, int32_t& time, int32_t& level) const {
  const int32_t n = mPoints->Count();
  double t0, l0, t1, l1;
  if (segment < 0) {
    t0 = (-kBandMargin + mOffsetPx) / mXs;
    // Levels are clamped because the line under the mouse is drawn clamped.
    l0 = mPoints->ClampValue(mPoints->Point(0).Value);
  } else {
    t0 = mPoints->Point(segment).X;
    l0 = mPoints->ClampValue(mPoints->Point(segment).Value);
  }
  if (segment + 1 < n) {
    t1 = mPoints->Point(segment + 1).X;
    l1 = mPoints->ClampValue(mPoints->Point(segment + 1).Value);
  } else {
    t1 = (mWidth + kBandMargin + mOffsetPx) / mXs;
    l1 = l0;
  }
  time = RoundEnv(t0 + (t1 - t0) * t);
  level = RoundEnv(l0 + (l1 - l0) * t);
}

// --- mouse ---------------------------------------------------------------------------------------

void TWaveEnvelope::PausePlayback() {
  // Remembered so that EndDrag resumes only playback that was stopped here; a plain toggle would
  // start a stopped show.
  mWasPlaying = EventsCaller != nullptr && EventsCaller->IsPlaying();
  if (mWasPlaying) EventsCaller->TogglePlayback();
}

void TWaveEnvelope::ReportPosition(int32_t x) {
  if (!OnPosition) return;
  if (ScrollBox != nullptr && ScrollBox->Frame() != nullptr && Frame() != nullptr) {
    TPoint box, own;
    ScrollBox->Frame()->GetAbsolutePos(box);
    Frame()->GetAbsolutePos(own);
    // From control to scroll box coordinates: x 50 with the control at 80 and the box at 100
    // becomes 30.
    x += own.X - box.X;
  }
  OnPosition(this, x);
}

void TWaveEnvelope::RunChange() {
  if (OnChange) OnChange(this);
  // Cleared once reported, so the same edits are not reported again at the drag's end.
  mChanges = 0;
}

void TWaveEnvelope::MouseEvent(TMouseData* mouse) {
  // Kept in a member because SetScale can also call DragPoint, when no mouse event is at hand.
  mShift = mouse->Modifiers();
  const int32_t x = mouse->LocalPt.X, y = mouse->LocalPt.Y;
  const int32_t hit = mouse->HitCode;
  if (mouse->Kind == kMouseMove || mouse->Kind == kMouseDown) {
    const TPoint own = AbsolutePos();
    // The screen position lets SetScale find the mouse again after the editor has moved.
    mLastAbs = {own.X + x, own.Y + y};
  }
  switch (mouse->Kind) {
    case kMouseMove:
      // A release that never reached us (the button came up elsewhere) ends the drag here.
      if (mDragState != 0 && !mouse->Captured && (mouse->Shift & ssLeft) == 0) EndDrag();
      if (mDragState == 1) {
        ReportPosition(x);
        DragPoint(x, y);
        mouse->Cursor = kHandCursor;
      } else if (mDragState == 2) {
        ReportPosition(x);
        DragHandle(x);
        mouse->Cursor = kHandCursor;
      } else {
        if (hit == kEnvHitSegment) ShowHover(mHitIndex, mHitParam);
        else HideHover();
        if (hit == kEnvHitPoint) ShowHint(mHitIndex);
        else if (hit == kEnvHitFadeIn) ShowHint(-1);
        else if (hit == kEnvHitFadeOut) ShowHint(-2);
        else ShowHint(-3);
        if (hit == kEnvHitPoint || hit == kEnvHitFadeIn || hit == kEnvHitFadeOut) mouse->Cursor = kHandCursor;
      }
      return;
    case kMouseDown:
    case kMouseDouble:
      if (mouse->Button == kButtonLeft) {
        mPressPos = mLastPos = {x, y};
        if (hit == kEnvHitPoint) {
          HideHover();
          mDragState = 1;
          mDragIndex = mHitIndex;
          mGrab = mHitGrab;
          mouse->Cursor = kHandCursor;
          PausePlayback();
        } else if (hit == kEnvHitSegment) {
          HideHover();
          // Without a scale there is no time under the mouse.
          if (!OnChange || !(mXs > 0)) return;
          int32_t time = 0, level = 0;
          SegmentPoint(mHitIndex, mHitParam, time, level);
          // The new point goes behind the segment's start; on segment -1 that is index 0.
          int32_t index = mHitIndex + 1;
          mPoints->Insert(index, time, level);
          bool removed = false;
          // A point before time 0 only carries a constant level and is dropped once there is a
          // real one. The index moves down with each deletion: a lone point at -1 and a click
          // after it leave the new point at index 0.
          while (mPoints->Count() > 0 && mPoints->Point(0).X < 0) {
            if (index == 0) removed = true;
            mPoints->Delete(0);
            --index;
          }
          DropTiles();
          Invalidate();
          // The new point itself lay before time 0 and is gone. No drag starts, so the change is
          // reported at once.
          if (removed) {
            mPoints->Unsorted = true;
            mPoints->Sort();
            RunChange();
            return;
          }
          mDragState = 1;
          mDragIndex = index;
          const TFloatPoint p = PointPixel(index);
          // HitTest found a segment, so the grab offset is computed here from the new point's
          // pixel.
          mGrab = {static_cast<float>(p.X - x), static_cast<float>(p.Y - y)};
          ShowHint(index);
          RecomputeHighest();
          // Counted now, so a click without any movement is still reported on release.
          ++mChanges;
          mouse->Cursor = kHandCursor;
          PausePlayback();
        } else if (hit == kEnvHitFadeIn || hit == kEnvHitFadeOut) {
          mDragState = 2;
          // -1 and -2 stand for the fade handles, in DragHandle as in ShowHint.
          mDragIndex = hit == kEnvHitFadeIn ? -1 : -2;
          mGrab = mHitGrab;
          mouse->Cursor = kHandCursor;
          PausePlayback();
        }
      } else if (mouse->Button == kButtonRight && hit == kEnvHitPoint && OnChange) {
        // The only point is moved instead of deleted, which keeps the list filled and preserves
        // its level.
        if (mPoints->Count() == 1) mPoints->SetPoint(0, kDeletedTime, mPoints->Point(0).Value);
        else mPoints->Delete(mHitIndex);
        ShowHint(-3);
        DropTiles();
        RecomputeHighest();
        Invalidate();
        RunChange();
      }
      return;
    case kMouseUp:
      if (mouse->Button == kButtonLeft && mDragState != 0) EndDrag();
      return;
    case kMouseWheel:
      if (OnClipMouse) OnClipMouse(this, mouse);
      return;
    default:
      return;
  }
}

void TWaveEnvelope::EndDrag() {
  // Cleared before the callback runs, so a SetScale called from there does not go on dragging.
  mDragState = 0;
  if (mChanges > 0) RunChange();
  if (mWasPlaying && EventsCaller != nullptr && !EventsCaller->IsPlaying()) EventsCaller->TogglePlayback();
  mWasPlaying = false;
}

void TWaveEnvelope::MouseLeave() {
  HideHover();
  ShowHint(-3);
  TFrameControl::MouseLeave();
}

void TWaveEnvelope::DragPoint(int32_t x, int32_t y) {
  mLastPos = {x, y};
  const int32_t index = mDragIndex;
  const int32_t n = mPoints->Count();
  // The list may have been reloaded with fewer points during the drag, and both scales are
  // divisors below.
  if (index < 0 || index >= n || !(mXs > 0) || !(mYs > 0)) return;
  // Shift holds the point to the axis with the larger movement since the press: from (100, 50) to
  // (130, 55), y stays 50.
  if ((mShift & ssShift) != 0) {
    if (std::abs(y - mPressPos.Y) < std::abs(x - mPressPos.X)) y = mPressPos.Y;
    else x = mPressPos.X;
  }
  HideHover();
  // The inverse of PointPixel, limited to the valid levels.
  int32_t f = std::clamp(RoundEnv((mHeight - y - 1 - mGrab.Y) / mYs), 0, mPoints->MaxValue);
  // The snap distance is in pixels, so it is converted: with mYs 0.0005 it covers 6000 levels.
  if (std::abs(kUnity - f) <= RoundEnv(kSnapPixels / mYs)) f = kUnity;
  int32_t m = RoundEnv((x + mGrab.X + mOffsetPx) / mXs);

  // A joined point takes over its neighbour's time and level but keeps its own entry, so pulling
  // it back separates the two again.
  bool joined = false;
  int32_t lower = RoundEnv(mOffsetPx / mXs);
  if (index > 0) lower = std::max(lower, mPoints->Point(index - 1).X);
  if (m < lower) {
    // Up to 32 pixels past the limit the point just stops there. With mXs 0.002 and lower 10000, a
    // time of 2000 is 16 pixels past and held, while -8000 is 36 pixels past and joins.
    if ((double(lower) - m) * mXs >= kJoinPixels) {
      joined = true;
      if (index > 0) {
        m = mPoints->Point(index - 1).X;
        f = mPoints->Point(index - 1).Value;
      } else if (n > 1) {
        m = mPoints->Point(index + 1).X;
        f = mPoints->Point(index + 1).Value;
      } else {
        // A lone point has no neighbour to join; a time before 0 turns it into a constant level,
        // which SaveText writes as the factor.
        m = std::min(m, -1);
      }
    } else {
      m = lower;
    }
  }
  // A joined point already has its final time and must not be limited again.
  if (!joined) {
    int32_t upper = RoundEnv((mOffsetPx + mWidth) / mXs);
    if (index + 1 < n) upper = std::min(upper, mPoints->Point(index + 1).X);
    if (m > upper) {
      if ((double(m) - upper) * mXs >= kJoinPixels) {
        joined = true;
        if (index + 1 < n) {
          m = mPoints->Point(index + 1).X;
          f = mPoints->Point(index + 1).Value;
        } else if (n > 1) {
          m = mPoints->Point(index - 1).X;
          f = mPoints->Point(index - 1).Value;
        } else {
          // A lone point pushed off the right end becomes the constant level, as off the left.
          m = -1;
        }
      } else {
        m = upper;
      }
    }
  }
  if (joined) ShowHint(-3);
  if (!mPoints->SetPoint(index, m, f)) return;
  // Comes after SetPoint, because the hint reads the stored point.
  if (!joined) ShowHint(index);
  RecomputeHighest();
  DropTiles();
  Invalidate();
  ++mChanges;
}

void TWaveEnvelope::DragHandle(int32_t x) {
  mLastPos.X = x;
  if (!(mScale > 0)) return;
  if (mDragIndex == -1) {
    // The fade-in handle may not pass the fade-out handle; the grab offset keeps it from jumping
    // to the mouse.
    const int32_t hx = std::clamp(RoundEnv(mGrab.X) + x, 0, std::max(mFadeOutX, 0));
    const int32_t ms = RoundEnv(hx / mScale);
    mFadeInX = hx;
    // Small moves may round to the same millisecond; they shift the handle but do not count as an
    // edit.
    if (ms != FadeIn) {
      FadeIn = ms;
      ++mChanges;
    }
    ShowHint(-1);
  } else {
    int32_t hx = RoundEnv(mGrab.X) + x;
    if (hx < mFadeInX) hx = mFadeInX;
    if (hx > mWidth - 1) hx = mWidth - 1;
    // The inverse of UpdateHandles: width 300, handle at 199 and scale 0.1 give 1000 ms.
    const int32_t ms = RoundEnv((mWidth - hx - 1) / mScale);
    mFadeOutX = hx;
    if (ms != FadeOut) {
      FadeOut = ms;
      ++mChanges;
    }
    ShowHint(-2);
  }
  Invalidate();
}

void TWaveEnvelope::ShowHover(int32_t segment, double t) {
  if (mPoints->Count() == 0 || !(mXs > 0)) return;
  int32_t time = 0, level = 0;
  SegmentPoint(segment, t, time, level);
  // The position goes through the rounded time and level, so the disc shows just where a click
  // would put the point.
  const TPoint at{RoundEnv(time * mXs - mOffsetPx), RoundEnv((mHeight - 1) - mPoints->ClampValue(level) * mYs)};
  if (mHoverShown && at.X == mHoverPos.X && at.Y == mHoverPos.Y) return;
  mHoverShown = true;
  mHoverPos = at;
  Invalidate();
}

void TWaveEnvelope::HideHover() {
  if (!mHoverShown) return;
  mHoverShown = false;
  Invalidate();
}

void TWaveEnvelope::ShowHint(int32_t index) {
  const int32_t n = mPoints->Count();
  // -1 asks for the fade-in hint and -2 for the fade-out hint; another index outside the list,
  // such as -3, hides it.
  const bool shown = (index >= 0 && index < n) || index == -1 || index == -2;
  if (!shown) {
    if (mHint != nullptr) mHint->SetVisible(false);
    return;
  }
  if (mHint == nullptr) {
    if (Parent() == nullptr) return;
    mHint = New<TPointHint>(Parent()->CreateChildFrame(), nullptr);
  }
  const bool db = Params && Params->DbMode;
  TFloatPoint at;
  if (index >= 0) {
    const TGraphPoint& p = mPoints->Point(index);
    // Sound time becomes show time: x 88200 is 2000 ms, which with start 5000 and offset 500 shows
    // as "0:06.500".
    const int64_t ms = std::llround(p.X / kUnitsPerMs) + mStartMs - mOffsetMs;
    mHint->SetTexts(EnvelopeLongTime(ms) + (db ? u" " : u" - "), EnvelopeGainText(p.Value / double(kUnity), db));
    at = PointPixel(index);
  } else {
    const std::u16string label = index == -1 ? (Params ? Params->FadeInLabel : u"Fade In")
                                             : (Params ? Params->FadeOutLabel : u"Fade Out");
    mHint->SetTexts(label + u" - ", EnvelopeShortTime(index == -1 ? FadeIn : FadeOut));
    at = {static_cast<float>(index == -1 ? mFadeInX : mFadeOutX), 0};
  }
  TPoint own;
  GetPosition(own);
  // The hint sits in the parent, so this control's position is added. The texts are set earlier
  // because they decide its height.
  mHint->SetPosition(own.X + RoundEnv(at.X) + 5, own.Y + RoundEnv(at.Y) - mHint->Height() - 3);
  mHint->SetVisible(true);
}

}  // namespace slm
