/*
 * Lets the user pick a colour in RGB, HSV or HSL: a ring on a square field picks two components
 * and arrows on a strip pick the third. A colour set from outside becomes three fractions, which
 * ShowTriple spreads over field, strip, arrows and ring without reporting a change. A drag goes
 * the other way: ring or arrows fire a change, the page updates the other part and fires its own
 * change, after which PickedColor or PickedHSV gives the result. The ring's place is kept in
 * palette pixels, so the page needs its size before a colour is set.
 */
#include "editor/controls/colours/kvFrameColorPage.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/colours/kvColorUtils.h"
#include "foundation/core/kxRounding.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvStdBevel.h"

namespace slm {

namespace {

constexpr double kPageMargin = 10;
constexpr double kBevelInset = 2;
constexpr double kFieldSide = 128;
constexpr double kStripWidth = 20;
// The arrows stand this far beyond the strip's sides.
constexpr int32_t kArrowGap = 3;

// Drops the fraction. Lengths are scaled one by one, in the preferred sizes as in the layout, so
// the sums agree: at scale 1.4 four insets make 4 * 2 = 8, not the 11 that scaling 8 would give.
int32_t Scaled(double length, double scale) { return static_cast<int32_t>(length * scale); }

// Raises a page's update count for the lifetime of the guard.
struct TUpdateGuard {
  // A count instead of a flag lets guards nest; changes are reported again when the last guard is
  // gone.
  explicit TUpdateGuard(int32_t& count) : Count(count) { ++Count; }
  ~TUpdateGuard() { --Count; }
  int32_t& Count;
};

}  // namespace

// --- caret ---------------------------------------------------------------------------------------

TFrameColorBoxCaret::TFrameColorBoxCaret(TDrawFrame* frame, TFrameColorPalette* palette, TFrameControl* fieldBevel)
    : TFrameControl(frame), mPalette(palette), mFieldBevel(fieldBevel) {
  mPicture = LoadImageFile(u"RES:COLORRINGCARET.png");
  mPalette->Events()->AddHandlers({kCtlAfterResize, kCtlMouse}, this);
  if (mFieldBevel != nullptr) mFieldBevel->Events()->AddHandler(kCtlMouse, this);
  FitToPalette();
}

void TFrameColorBoxCaret::Dispose() {
  ReleaseImageRef(mPicture);
  TFrameControl::Dispose();
}

// The caret covers the palette and the ring's overhang on every side, so that a ring on the edge
// is drawn whole.
int32_t TFrameColorBoxCaret::Pad() const {
  // Without a picture the ring counts as 9 by 9, as in RingRect, which gives 9 / 2 + 1 = 5.
  return (mPicture ? std::max(mPicture->Width(), mPicture->Height()) : 9) / 2 + 1;
}

// The negative position puts the palette's pixel (0, 0) at (pad, pad) of the caret. RingRect adds
// the same pad, so the two must change together.
void TFrameColorBoxCaret::FitToPalette() {
  const int32_t pad = Pad();
  TFrameControl::SetPosition(-pad, -pad);
  SetSize(mPalette->Width() + 2 * pad, mPalette->Height() + 2 * pad);
}

// From palette pixels to the caret's own coordinates. A 9 by 9 ring with pad 5 at point (0, 0)
// gets left and top 0 + 5 - 4 = 1 and so stays inside the caret.
TRect TFrameColorBoxCaret::RingRect(const TPoint& point) const {
  const int32_t w = mPicture ? mPicture->Width() : 9;
  const int32_t h = mPicture ? mPicture->Height() : 9;
  const int32_t pad = Pad();
  const int32_t left = point.X + pad - w / 2, top = point.Y + pad - h / 2;
  return TRect{left, top, left + w, top + h};
}

void TFrameColorBoxCaret::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == mPalette)
    FitToPalette();
  else if (code == kCtlMouse && (sender == mPalette || sender == mFieldBevel))
    TrackMouse(sender, static_cast<TMouseData*>(param));
  TFrameControl::HandleEvent(sender, code, param);
}

// An uncaptured left press starts the drag and moves the ring at once; the release of any button
// ends it.
void TFrameColorBoxCaret::TrackMouse(TObject* sender, TMouseData* mouse) {
  if (mouse == nullptr) return;
  bool move = false;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
    mDragging = true;
    move = true;
  } else if (mouse->Kind == kMouseUp) {
    mDragging = false;
  } else if (mouse->Kind == kMouseMove && mDragging) {
    move = true;
  }
  if (!move) return;
  TPoint from, to;
  // LocalPt counts from the sender, which may be the border, so the difference of both screen
  // origins is added. A press 2 pixels outside the palette's corner becomes (-2, -2) and is
  // clamped to (0, 0). The upper limit is the full width, not width - 1, so that PickedFractions
  // can reach 1.
  static_cast<TFrameControl*>(sender)->ClientToScreen(0, 0, from);
  mPalette->ClientToScreen(0, 0, to);
  const int32_t x = mouse->LocalPt.X + from.X - to.X;
  const int32_t y = mouse->LocalPt.Y + from.Y - to.Y;
  SetPoint(TPoint{std::clamp(x, 0, mPalette->Width()), std::clamp(y, 0, mPalette->Height())});
}

void TFrameColorBoxCaret::SetPoint(const TPoint& point) {
  if (point.X == mPoint.X && point.Y == mPoint.Y) return;
  // The old ring's rectangle comes from mPoint, so it must be invalidated before the point is
  // replaced. Change comes last, when handlers can read the new point.
  InvalidateRect(RingRect(mPoint));
  mPoint = point;
  InvalidateRect(RingRect(mPoint));
  Change(nullptr);
}

void TFrameColorBoxCaret::Paint(TDrawSurface* surface) {
  if (mPicture == nullptr) return;
  const TRect ring = RingRect(mPoint);
  surface->DrawBitmap(mPicture, TRect{0, 0, mWidth, mHeight}, ring.Left, ring.Top);
}

// --- arrow markers -------------------------------------------------------------------------------

TFrameSLMColorBar::TFrameSLMColorBar(TDrawFrame* frame) : TFrameColorBar(frame) {
  mArrow = LoadImageFile(u"RES:COLORBARARROW.png");
  SetOrientation(kBarAlongY);
  if (mArrow != nullptr) SetOffset(TPoint{mArrow->Width() + kArrowGap, mArrow->Height() / 2});
}

void TFrameSLMColorBar::Dispose() {
  ReleaseImageRef(mArrow);
  TFrameColorBar::Dispose();
}

// One picture serves both sides of the strip: the arrow is copied to the left edge and its half of
// the marker mirrored to the right.
TImage* TFrameSLMColorBar::MakeMarkerImage(const TPoint& size) {
  if (mArrow == nullptr || size.X <= 0 || size.Y <= 0) return TFrameColorBar::MakeMarkerImage(size);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, size.X, size.Y}, 0);
  // Negative when the arrow is taller than the marker: height 9 in 5 rows gives -2, so the copy
  // starts at source row 2 and fills all 5 rows.
  const int32_t top = (size.Y - mArrow->Height()) / 2;
  bitmap->CopyRect(TRect{0, std::max(top, 0), std::min(mArrow->Width(), size.X), std::min(top + mArrow->Height(), size.Y)},
                   mArrow->GetBitmap(), TPoint{0, std::max(-top, 0)});
  for (int32_t y = 0; y < size.Y; ++y) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < size.X / 2; ++x) row[size.X - 1 - x] = row[x];
  }
  return ImageFromBitmap(bitmap.Detach(), true, std::u16string());
}

// --- page ----------------------------------------------------------------------------------------

TFrameColorPage::TFrameColorPage(TDrawFrame* frame, uint8_t fixedComponent, uint8_t model)
    : TFrameControl(frame), mModel(model), mFixedComponent(fixedComponent) {
  mFieldBevel = CreateBevel(CreateChildFrame(), kBevelAllSides);
  mFieldBevel->Frame()->SetClipped(true);
  // A press on the field's border reaches the caret too.
  mFieldBevel->MouseTransparent = false;
  mStripBevel = CreateBevel(CreateChildFrame(), kBevelAllSides);

  mStrip = New<TFrameColorLineEx>(mStripBevel->CreateChildFrame());
  mStrip->SetVertical(true);
  mStrip->SetModel(model);
  mStrip->SetChangedColor(fixedComponent);

  mPalette = New<TFrameColorPalette>(mFieldBevel->CreateChildFrame());
  // The caret fits itself to the palette in its constructor; AfterResize brings the real size.
  mPalette->SetSize(1, 1);
  mPalette->SetModel(model);
  mPalette->SetFixedComponent(fixedComponent);
  // At lightness 0 the whole HSL field would be black, so that page starts at half.
  mPalette->SetFixedValue(model == kColorModelHSL && fixedComponent == kComponentLightness ? 0.5 : 0);

  mCaret = New<TFrameColorBoxCaret>(mPalette->CreateChildFrame(), mPalette, mFieldBevel);
  mCaret->Events()->AddHandler(kCtlChange, this);

  mBar = New<TFrameSLMColorBar>(mStrip->CreateChildFrame());
  // Set before the handler is added, so the start position is not reported as a change.
  mBar->SetPosition(mPalette->FixedValue());
  mBar->Events()->AddHandler(kCtlChange, this);
}

int32_t TFrameColorPage::GetPreferredWidth() {
  const double s = GetStyles()->ScaleX;
  return Scaled(kFieldSide, s) + Scaled(kStripWidth, s) + 4 * Scaled(kBevelInset, s) + 6 * Scaled(kPageMargin, s);
}

// At scale 1 the preferred width is 128 + 20 + 8 + 60 = 216, which gives a height of 216 - 20 - 20
// - 4 = 172.
int32_t TFrameColorPage::GetPreferredHeight(int32_t width) {
  const double s = GetStyles()->ScaleX;
  return width - Scaled(kStripWidth, s) - 2 * Scaled(kPageMargin, s) - 2 * Scaled(kBevelInset, s);
}

void TFrameColorPage::ConstrainSize(int32_t& width, int32_t& height) {
  width = std::max(width, GetPreferredWidth());
  height = std::max(height, GetPreferredHeight(width));
}

void TFrameColorPage::AfterResize() {
  const double s = GetStyles()->ScaleX;
  const int32_t m = Scaled(kPageMargin, s), b = Scaled(kBevelInset, s);
  if (TDrawFrame* frame = Frame()) {
    frame->SetClipRect(TRect{0, 0, mWidth, mHeight});
    frame->SetClipped(true);
  }
  // The square takes the smaller of what width and height allow. At 216 by 172 both give 152, the
  // palette gets 148, and the strip runs from 10 + 152 + 15 = 177 to 201. The lower limit leaves
  // the palette at least one pixel.
  const int32_t side = std::max(std::min(GetPreferredHeight(mWidth) - 2 * m, mHeight - 2 * m), 2 * b + 1);
  mFieldBevel->SetBounds(TRect{m, m, m + side, m + side});
  mFieldBevel->Frame()->SetClipRect(TRect{0, 0, side, side});
  mPalette->SetBounds(TRect{b, b, side - b, side - b});
  const int32_t stripLeft = m + side + (3 * m) / 2;
  const int32_t stripWidth = Scaled(kStripWidth, s) + 2 * b;
  mStripBevel->SetBounds(TRect{stripLeft, m, stripLeft + stripWidth, m + side});
  mStrip->SetBounds(TRect{b, b, stripWidth - b, side - b});
  TFrameControl::AfterResize();
}

// Takes fractions in the model's component order; the two that are not fixed keep their order as x
// and y. Pure green on an HSV hue page is (1/3, 1, 1): the bar's position becomes 2/3 and the ring
// goes to (w - 1, 0), the top right corner, since y grows upwards.
void TFrameColorPage::ShowTriple(const double t[3]) {
  double f = 0, x = 0, y = 0;
  switch (mFixedComponent) {
    case kComponentRed: f = t[0], x = t[1], y = t[2]; break;
    case kComponentGreen: f = t[1], x = t[0], y = t[2]; break;
    case kComponentBlue: f = t[2], x = t[0], y = t[1]; break;
    case kComponentHue: f = t[0], x = t[1], y = t[2]; break;
    case kComponentSaturation: f = t[1], x = t[0], y = t[2]; break;
    default: f = t[2], x = t[0], y = t[1]; break;
  }
  // Moving the bar and the ring fires their changes; the guard keeps HandleEvent from passing them
  // on as the user's.
  TUpdateGuard guard(UpdateCount);
  mPalette->SetFixedValue(f);
  // The hue strip shows every hue fully saturated at full value; the others the caret's colour.
  const bool hueFixed = mFixedComponent == kComponentHue;
  mStrip->SetValueA(hueFixed ? 1 : x);
  mStrip->SetValueB(hueFixed ? 1 : y);
  mBar->SetPosition(1 - f);
  const int32_t w = mPalette->Width(), h = mPalette->Height();
  mCaret->SetPoint(TPoint{RoundHalfEven(x * (w - 1)), RoundHalfEven((1 - y) * (h - 1))});
}

void TFrameColorPage::SetColor(TArgbColor colour) {
  double t[3];
  if (mModel == kColorModelRGB) {
    t[0] = RedOf(colour) / 255.0, t[1] = GreenOf(colour) / 255.0, t[2] = BlueOf(colour) / 255.0;
  } else {
    double hue = 0;
    if (mModel == kColorModelHSV)
      RGB2HSV(colour, hue, t[1], t[2]);
    else
      RGB2HSL(colour, hue, t[1], t[2]);
    // A negative hue counts as none and is shown as 0.
    t[0] = hue < 0 ? 0 : hue / 360;
  }
  ShowTriple(t);
}

// An HSV page takes the numbers directly, because a trip through RGB would lose the hue of a grey
// and also the saturation of black.
void TFrameColorPage::SetHSV(double hue, double saturation, double value) {
  if (mModel != kColorModelHSV) {
    TRgbColor colour;
    HSV2RGB(hue, saturation, value, colour);
    SetColor(RGB24ToColor32(255, colour));
    return;
  }
  const double t[3] = {hue < 0 ? 0 : hue / 360, saturation, value};
  ShowTriple(t);
}

// On a palette of 100 by 100 the point (25, 25) gives x = 0.25 and y = 0.75. The lower limit of 1
// avoids a division by zero on an empty palette.
void TFrameColorPage::PickedFractions(double& x, double& y, double& fixed) {
  const int32_t w = std::max(mPalette->Width(), 1), h = std::max(mPalette->Height(), 1);
  x = static_cast<double>(mCaret->Point().X) / w;
  y = 1 - static_cast<double>(mCaret->Point().Y) / h;
  const double position = mBar->Position();
  // Position 0 would give hue 1, a full turn and the same red as 0, so it is read as 0.
  fixed = mFixedComponent == kComponentHue && position == 0 ? 0 : 1 - position;
}

// The result is opaque, as the page has no alpha; opaque black stands in when PaletteColorAt
// fails.
TArgbColor TFrameColorPage::PickedColor() {
  double x, y, f, hue, saturation, value;
  PickedFractions(x, y, f);
  TRgbColor colour;
  if (!PaletteColorAt(mModel, mFixedComponent, colour, x, y, f, hue, saturation, value)) return 0xFF000000u;
  return RGB24ToColor32(255, colour);
}

void TFrameColorPage::PickedHSV(double& hue, double& saturation, double& value) {
  double x, y, f;
  PickedFractions(x, y, f);
  TRgbColor colour;
  // Set before the call, whose result is not checked; SetHSV shows a hue of -1 as 0.
  hue = -1, saturation = 0, value = 0;
  PaletteColorAt(mModel, mFixedComponent, colour, x, y, f, hue, saturation, value);
}

void TFrameColorPage::SetColorManaged(bool managed) {
  mColorManaged = managed;
  mPalette->SetColorManaged(managed);
  mStrip->SetColorManaged(managed);
}

void TFrameColorPage::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && UpdateCount <= 0 && (sender == mBar || sender == mCaret)) {
    if (sender == mBar) {
      const double position = mBar->Position();
      // Same rule as in PickedFractions, so the field shows the fixed value that PickedColor
      // reads.
      mPalette->SetFixedValue(mFixedComponent == kComponentHue && position <= 0 ? 0 : 1 - position);
    } else if (mFixedComponent != kComponentHue) {
      double x, y, f;
      PickedFractions(x, y, f);
      // Changes the new strip values may set off in the bar stay unreported; the one Change below
      // stands for the whole move.
      TUpdateGuard guard(UpdateCount);
      mStrip->SetValueA(x);
      mStrip->SetValueB(y);
    }
    Change(nullptr);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
