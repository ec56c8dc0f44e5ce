/*
 * Computes the colour field and the colour strip pixel by pixel in software and lays a draggable
 * marker over a strip. A setter stores its parameter, Rebuild makes a new picture and drops the
 * colour-managed copy derived from it, and then a change fires, so listeners find the new picture
 * in place. Paint draws the kept picture or, when managed, a copy made on first need. The bar
 * knows no colours: it turns the mouse into a position relative to its parent and reports it.
 * Model and component must fit together before a rebuild, because the colour calculation asserts
 * on a mismatched pair.
 */
#include "editor/controls/colours/kvFrameColorPalette.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/colours/kvColorUtils.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

constexpr int32_t kPaletteMinSide = 128;
constexpr double kLineLength = 128;
constexpr double kLineThickness = 20;
constexpr double kPaletteHitMargin = 5;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Rounds to the nearest byte, so 0.5 gives 127.5 and then 128. The clamp comes before the cast
// because converting an out-of-range double to uint8_t is undefined.
uint8_t ByteOf(double fraction) { return static_cast<uint8_t>(std::clamp(std::nearbyint(fraction * 255), 0.0, 255.0)); }
// A hue from a fraction: -1 below 0, 360 from 1 on (both mean red or no hue to the arithmetic).
double HueOf(double fraction) { return fraction < 0 ? -1 : fraction >= 1 ? 360 : fraction * 360; }

// The colour of a model's triple: (red, green, blue) fractions for RGB, else (hue in degrees,
// saturation, value or lightness).
TRgbColor ModelColor(uint8_t model, double a, double b, double c) {
  TRgbColor colour;
  if (model == kColorModelRGB)
    colour = MakeRGB24(ByteOf(a), ByteOf(b), ByteOf(c));
  else if (model == kColorModelHSV)
    HSV2RGB(a, b, c, colour);
  else
    HSL2RGB(a, b, c, colour);
  return colour;
}

// The model's triple of a palette point; the fixed value is already prepared.
void PaletteTriple(uint8_t fixedComponent, double v, double x, double y, double t[3]) {
  // The free components take x and y in model order: with green fixed, x is red and y is blue. RGB
  // fractions pass through unclamped here, since ModelColor clamps them when it makes bytes. In
  // the last two cases x goes to HueOf unclamped, so that a negative x still yields -1.
  switch (fixedComponent) {
    case kComponentRed: t[0] = v, t[1] = x, t[2] = y; break;
    case kComponentGreen: t[0] = x, t[1] = v, t[2] = y; break;
    case kComponentBlue: t[0] = x, t[1] = y, t[2] = v; break;
    case kComponentHue: t[0] = v, t[1] = Clamp01(x), t[2] = Clamp01(y); break;
    case kComponentSaturation: t[0] = HueOf(x), t[1] = v, t[2] = Clamp01(y); break;
    default: t[0] = HueOf(x), t[1] = Clamp01(y), t[2] = v; break;  // value or lightness
  }
}

// Brings the fixed value into the form PaletteTriple stores. RGB values snap to a byte step, so
// 0.5 becomes 128 / 255 and ModelColor gets 128 back from it. A hue leaves here in degrees, the
// rest as a fraction 0..1.
double PrepareFixed(uint8_t component, double v) {
  if (component <= kComponentBlue) return ByteOf(v) / 255.0;
  if (component == kComponentHue) return HueOf(v);
  return Clamp01(v);
}

TImage* WrapBitmap(TDirectBitmap* bitmap) {
  // ImageFromBitmap is a hook that another unit has to install, so it is checked before the call.
  // Callers detach their own reference first and hand the bitmap over.
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  return ImageFromBitmap(bitmap, true, std::u16string());
}

// A 24-bit copy of the image in the display's colours; the image itself (a new reference) when no
// transform is needed.
TImage* ManagedCopy(TImage* image) {
  TColorTransform* transform = CreateColorTransform(nullptr, nullptr);
  if (transform == nullptr) {
    // The extra reference lets the caller release the result in the same way whether it is a new
    // copy or the image itself.
    image->AddRef();
    return image;
  }
  auto copy = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(image->Width(), image->Height(), FormatR8G8B8));
  // The transform works on this copy, so the unmanaged picture stays intact and managing can be
  // switched off again without a rebuild.
  copy->CopyFrom(image->GetBitmap());
  {
    // The inner block ends the wrapper's life before the copy is detached and handed to the new
    // image.
    auto view = TRef<TSysDirectWrapper>::Adopt(New<TSysDirectWrapper>(copy.Get(), false));
    transform->Transform(view.Get());
  }
  transform->Free();
  return WrapBitmap(copy.Detach());
}

void DrawPicture(TDrawSurface* surface, TImage* image, int32_t width, int32_t height) {
  if (image != nullptr) surface->DrawBitmap(image, TRect{0, 0, width, height}, 0, 0);
}

}  // namespace

bool ComponentFitsModel(uint8_t model, uint8_t component) {
  switch (model) {
    case kColorModelRGB: return component <= kComponentBlue;
    case kColorModelHSV: return component >= kComponentHue && component <= kComponentValue;
    case kColorModelHSL:
      return component == kComponentHue || component == kComponentSaturation || component == kComponentLightness;
    default: return false;
  }
}

// Prepares the fixed value once and then evaluates the model for each pixel. The bitmap sits in a
// TRef until it is finished, so leaving early by an exception releases it.
TImage* AllocPaletteImage(const TPoint& size, uint8_t model, uint8_t fixedComponent, double fixedValue) {
  SLM_ASSERT(fixedComponent != 3 && fixedComponent <= kComponentLightness, " >> AllocPaletteImage:  << ");
  SLM_ASSERT(ComponentFitsModel(model, fixedComponent), " >> AllocPaletteImage: A Fixed Parameter is Incorrect << ");
  SLM_ASSERT(size.X > 0 && size.Y > 0, " >> AllocPaletteImage: empty size << ");
  const double v = PrepareFixed(fixedComponent, fixedValue);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  for (int32_t i = 0; i < size.Y; ++i) {
    // Row 0 is the full value and lower rows fall off: with 128 rows the last one is 1 - 127 / 128
    // = 1 / 128, so zero itself is not drawn.
    const double y = 1 - static_cast<double>(i) / size.Y;
    uint32_t* row = bitmap->Row32(i);
    for (int32_t j = 0; j < size.X; ++j) {
      double t[3];
      PaletteTriple(fixedComponent, v, static_cast<double>(j) / size.X, y, t);
      row[j] = RGB24ToColor32(255, ModelColor(model, t[0], t[1], t[2]));
    }
  }
  return WrapBitmap(bitmap.Detach());
}

bool PaletteColorAt(uint8_t model, uint8_t fixedComponent, TRgbColor& colour, double x, double y,
                    double fixedValue, double& hue, double& saturation, double& value) {
  if (!ComponentFitsModel(model, fixedComponent)) return false;
  double t[3];
  const double v = PrepareFixed(fixedComponent, fixedValue);
  // RGB fractions are clamped up front. The other components go in raw because PaletteTriple
  // clamps those that need it and has to see a negative x to produce the hue -1.
  if (fixedComponent <= kComponentBlue) {
    PaletteTriple(fixedComponent, v, Clamp01(x), Clamp01(y), t);
  } else {
    PaletteTriple(fixedComponent, v, x, y, t);
  }
  colour = ModelColor(model, t[0], t[1], t[2]);
  // An HSV triple is returned as it stands. With value fixed at 0 and x = 0.5 the colour is black,
  // yet hue 180 and the saturation survive; deriving them from the black colour would lose both.
  // The RGB and HSL models have no such triple and are converted from the rounded colour.
  if (model == kColorModelHSV) {
    hue = t[0], saturation = t[1], value = t[2];
  } else {
    RGB2HSV(RGB24ToColor32(0, colour), hue, saturation, value);
  }
  return true;
}

// --- palette -------------------------------------------------------------------------------------

TFrameColorPalette::TFrameColorPalette(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameColorPalette::Dispose() {
  ReleaseImageRef(mImage);
  ReleaseImageRef(mManagedImage);
  TFrameControl::Dispose();
}

// Sides only grow: 200 x 100 becomes 200 x 200, while 200 x 300 keeps its greater height.
void TFrameColorPalette::ConstrainSize(int32_t& width, int32_t& height) {
  width = std::max(width, kPaletteMinSide);
  height = std::max(height, width);
}

void TFrameColorPalette::AfterResize() {
  // A resize to the same size keeps the picture, which saves recomputing each pixel.
  if (mImage == nullptr || mImage->Width() != mWidth || mImage->Height() != mHeight) Rebuild();
  TFrameControl::AfterResize();
}

// Without an area nothing is touched and an earlier picture stays. Otherwise both pictures go,
// since the managed one is derived from the other and would show old colours.
void TFrameColorPalette::Rebuild() {
  if (mWidth <= 0 || mHeight <= 0) return;
  ReleaseImageRef(mImage);
  ReleaseImageRef(mManagedImage);
  mImage = AllocPaletteImage(TPoint{mWidth, mHeight}, mModel, mFixedComponent, mFixedValue);
  Invalidate();
}

// Without a transform both fields hold the same image, each with its own reference, so releasing
// both in Rebuild or Dispose balances.
TImage* TFrameColorPalette::ManagedImage() {
  if (mManagedImage == nullptr && mImage != nullptr) mManagedImage = ManagedCopy(mImage);
  return mManagedImage;
}

void TFrameColorPalette::Paint(TDrawSurface* surface) {
  DrawPicture(surface, mColorManaged ? ManagedImage() : mImage, mWidth, mHeight);
}

int32_t TFrameColorPalette::PtInControl(int32_t x, int32_t y) {
  // The margin is truncated after scaling: 5 at scale 1.5 is 7 pixels. The horizontal scale serves
  // both directions.
  const int32_t margin = static_cast<int32_t>(kPaletteHitMargin * GetStyles()->ScaleX);
  return (x >= -margin && x < mWidth + margin && y >= -margin && y < mHeight + margin) ? 1 : 0;
}

// The component is corrected before Rebuild, because AllocPaletteImage asserts on a pair that does
// not fit. To go from RGB to a fixed hue, set the model first and the component afterwards; in the
// other order SetFixedComponent refuses hue.
void TFrameColorPalette::SetModel(uint8_t model) {
  if (model == mModel || model > kColorModelHSL) return;
  mModel = model;
  if (!ComponentFitsModel(model, mFixedComponent))
    mFixedComponent = model == kColorModelHSV   ? kComponentValue
                      : model == kColorModelHSL ? kComponentLightness
                                                : kComponentBlue;
  Rebuild();
  Change(nullptr);
}

void TFrameColorPalette::SetFixedComponent(uint8_t component) {
  if (component == mFixedComponent || !ComponentFitsModel(mModel, component)) return;
  mFixedComponent = component;
  Rebuild();
  Change(nullptr);
}

void TFrameColorPalette::SetFixedValue(double value) {
  if (value == mFixedValue) return;
  mFixedValue = value;
  Rebuild();
  Change(this);
}

// Toggling needs a repaint only: the plain picture stays valid and the managed copy is made by
// Paint if it is missing.
void TFrameColorPalette::SetColorManaged(bool managed) {
  if (managed == mColorManaged) return;
  mColorManaged = managed;
  Invalidate();
}

// --- colour line ---------------------------------------------------------------------------------

TFrameColorLineEx::TFrameColorLineEx(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameColorLineEx::Dispose() {
  ReleaseImageRef(mImage);
  ReleaseImageRef(mManagedImage);
  TFrameControl::Dispose();
}

int32_t TFrameColorLineEx::GetPreferredWidth() {
  const double scale = GetStyles()->ScaleX;
  return static_cast<int32_t>((mVertical ? kLineThickness : kLineLength) * scale);
}

int32_t TFrameColorLineEx::GetPreferredHeight(int32_t) {
  const double scale = GetStyles()->ScaleY;
  return static_cast<int32_t>((mVertical ? kLineLength : kLineThickness) * scale);
}

void TFrameColorLineEx::AfterResize() {
  if (mImage == nullptr || mImage->Width() != mWidth || mImage->Height() != mHeight) Rebuild();
  TFrameControl::AfterResize();
}

// Values A and B are the two components that stay constant, in model order. With saturation
// changing, A is the hue fraction and B the value or lightness: in HSV, A = 0.5, B = 1 and c =
// 0.25 give hue 180, saturation 0.25 and value 1. The RGB cases return before the assertion, which
// therefore deals with hue models alone.
TRgbColor TFrameColorLineEx::ColorAtFraction(double c) {
  const double a = mValueA, b = mValueB;
  switch (mChangedColor) {
    case kComponentRed: return ModelColor(kColorModelRGB, c, a, b);
    case kComponentGreen: return ModelColor(kColorModelRGB, a, c, b);
    case kComponentBlue: return ModelColor(kColorModelRGB, a, b, c);
    default: break;
  }
  SLM_ASSERT(ComponentFitsModel(mModel, mChangedColor) && mModel != kColorModelRGB,
             " >> TFrameColorLineEx.GetRGB: ChangedColor has Incorrect Value << ");
  // A changing hue at c = 1 is red again, not a full circle's 360.
  auto hueOf = [](double f) { return f < 0 ? -1 : f >= 1 ? 0 : f * 360; };
  if (mChangedColor == kComponentHue) return ModelColor(mModel, hueOf(c), Clamp01(a), Clamp01(b));
  if (mChangedColor == kComponentSaturation) return ModelColor(mModel, hueOf(a), Clamp01(c), Clamp01(b));
  return ModelColor(mModel, hueOf(a), Clamp01(b), Clamp01(c));
}

void TFrameColorLineEx::GetRGB(int32_t x, int32_t y, TRgbColor& colour) {
  // A vertical line has its full value at the top: with a height of 128, y = 0 gives 1 and y = 127
  // gives 1 / 128. The division needs a control with an area, which Rebuild checks before it calls
  // this.
  const double c = mVertical ? 1 - static_cast<double>(y) / mHeight : static_cast<double>(x) / mWidth;
  colour = ColorAtFraction(c);
}

void TFrameColorLineEx::Rebuild() {
  ReleaseImageRef(mManagedImage);
  // Unlike the palette, a line without an area gives up its picture, so Image returns null then.
  if (mWidth <= 0 || mHeight <= 0) {
    ReleaseImageRef(mImage);
    return;
  }
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(mWidth, mHeight, FormatA8R8G8B8));
  // The colour varies along one direction. A vertical line computes one colour per row and fills
  // the row; a horizontal one computes the first row and copies it to the others.
  if (mVertical) {
    for (int32_t i = 0; i < mHeight; ++i) {
      TRgbColor colour;
      GetRGB(0, i, colour);
      std::fill_n(bitmap->Row32(i), mWidth, RGB24ToColor32(255, colour));
    }
  } else {
    uint32_t* first = bitmap->Row32(0);
    for (int32_t j = 0; j < mWidth; ++j) {
      TRgbColor colour;
      GetRGB(j, 0, colour);
      first[j] = RGB24ToColor32(255, colour);
    }
    for (int32_t i = 1; i < mHeight; ++i) std::copy_n(first, mWidth, bitmap->Row32(i));
  }
  ReleaseImageRef(mImage);
  mImage = WrapBitmap(bitmap.Detach());
  Invalidate();
}

// The value setters call this even for an equal value, so each call costs a rebuild and fires a
// change. Setting A and then B fires once while the old B is still in place.
void TFrameColorLineEx::Changed() {
  Rebuild();
  Change(nullptr);
}

TImage* TFrameColorLineEx::ManagedImage() {
  if (mManagedImage == nullptr && mImage != nullptr) mManagedImage = ManagedCopy(mImage);
  return mManagedImage;
}

void TFrameColorLineEx::Paint(TDrawSurface* surface) {
  DrawPicture(surface, mColorManaged ? ManagedImage() : mImage, mWidth, mHeight);
}

void TFrameColorLineEx::SetModel(uint8_t model) {
  if (model > kColorModelHSL) return;
  mModel = model;
  // Has to precede Changed, whose rebuild would otherwise hit the assertion in ColorAtFraction.
  if (!ComponentFitsModel(model, mChangedColor))
    mChangedColor = model == kColorModelRGB ? kComponentRed : kComponentHue;
  Changed();
}

void TFrameColorLineEx::SetChangedColor(uint8_t component) {
  if (component == mChangedColor || !ComponentFitsModel(mModel, component)) return;
  mChangedColor = component;
  Changed();
}

void TFrameColorLineEx::SetValueA(double value) {
  mValueA = value;
  Changed();
}

void TFrameColorLineEx::SetValueB(double value) {
  mValueB = value;
  Changed();
}

void TFrameColorLineEx::SetVertical(bool vertical) {
  mVertical = vertical;
  Changed();
}

void TFrameColorLineEx::SetColorManaged(bool managed) {
  if (managed == mColorManaged) return;
  mColorManaged = managed;
  Invalidate();
}

// --- colour bar ----------------------------------------------------------------------------------

TFrameColorBar::TFrameColorBar(TDrawFrame* frame) : TFrameControl(frame) {
  if (TFrameControl* parent = Parent()) {
    parent->Events()->AddHandler(kCtlAfterResize, this);
    FitToParent();
  }
}

void TFrameColorBar::Dispose() {
  ReleaseImageRef(mMarkerImage);
  TFrameControl::Dispose();
}

void TFrameColorBar::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == Parent()) FitToParent();
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorBar::FitToParent() {
  TFrameControl* parent = Parent();
  if (parent == nullptr) return;
  // The bar reaches beyond its parent by the offset on both sides, leaving room for a marker at
  // either end: a 20 x 128 parent with offset (6, 8) gives 32 x 144.
  SetSize(parent->Width() + 2 * mOffset.X, parent->Height() + 2 * mOffset.Y);
}

void TFrameColorBar::AfterResize() {
  // The marker is a square as wide as the bar's short direction, so a new size makes the kept
  // picture unfit; Paint makes another.
  ReleaseImageRef(mMarkerImage);
  TFrameControl::AfterResize();
}

void TFrameColorBar::SetOffset(const TPoint& offset) {
  const TPoint clamped{std::max(offset.X, 0), std::max(offset.Y, 0)};
  if (clamped.X == mOffset.X && clamped.Y == mOffset.Y) return;
  mOffset = clamped;
  // The qualified call is needed because SetPosition(double) in this class hides the inherited one
  // that moves the control.
  TFrameControl::SetPosition(-clamped.X, -clamped.Y);
  FitToParent();
  Invalidate();
}

void TFrameColorBar::SetOrientation(uint8_t orientation) {
  if (orientation == mOrientation) return;
  mOrientation = orientation;
  ReleaseImageRef(mMarkerImage);
  Invalidate();
}

// Stores the value unclamped and fires even when it is equal. MouseEvent keeps its own positions
// within 0..1; other callers must do so themselves.
void TFrameColorBar::SetPosition(double position) {
  mPosition = position;
  Change(nullptr);
  Invalidate();
}

TImage* TFrameColorBar::MakeMarkerImage(const TPoint& size) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, size.X, size.Y}, 0);
  bitmap->FillRect(TRect{0, size.Y / 2, size.X, size.Y / 2 + 1}, 0xFF000000u);
  return WrapBitmap(bitmap.Detach());
}

// The position counts along the parent, not along the larger bar, and the offset is added
// afterwards. For a bar 32 wide along y, with parent height 128, offset 8 and position 0.5, the
// centre is 64 + 8 = 72 and the marker spans 56 to 88.
TRect TFrameColorBar::MarkerRect() {
  TFrameControl* parent = Parent();
  if (mOrientation == kBarAlongX) {
    const int32_t side = mHeight;
    const int32_t centre = static_cast<int32_t>(mPosition * (parent ? parent->Width() : 0)) + mOffset.X;
    return TRect{centre - side / 2, 0, centre - side / 2 + side, side};
  }
  const int32_t side = mWidth;
  const int32_t centre = static_cast<int32_t>(mPosition * (parent ? parent->Height() : 0)) + mOffset.Y;
  return TRect{0, centre - side / 2, side, centre - side / 2 + side};
}

void TFrameColorBar::Paint(TDrawSurface* surface) {
  const TRect marker = MarkerRect();
  if (IsEmptyRect(marker)) return;
  // Moving the marker does not change its size, so one picture serves for all positions.
  if (mMarkerImage == nullptr) mMarkerImage = MakeMarkerImage(TPoint{marker.Right - marker.Left, marker.Bottom - marker.Top});
  if (mMarkerImage != nullptr) surface->DrawBitmap(mMarkerImage, TRect{0, 0, mWidth, mHeight}, marker.Left, marker.Top);
}

void TFrameColorBar::MouseEvent(TMouseData* mouse) {
  const bool pressed = mouse->Kind == kMouseDown && mouse->Button == kButtonLeft;
  // A captured drag counts wherever the pointer is, so the marker keeps following beyond the ends
  // of the bar.
  const bool dragging = mouse->Captured && mouse->CapturedButton == kButtonLeft;
  TFrameControl* parent = Parent();
  if ((pressed || dragging) && parent != nullptr) {
    if (mOrientation == kBarAlongX) {
      const int32_t extent = parent->Width();
      const int32_t x = std::clamp(mouse->LocalPt.X - mOffset.X, 0, std::max(extent, 0));
      if (extent > 0) SetPosition(static_cast<double>(x) / extent);
    } else {
      const int32_t extent = parent->Height();
      // Both ends are included, so 1 can be reached: with offset 8 and extent 128, y = 40 gives
      // 0.25 and y = 200 gives 1. The inner max keeps the upper bound from falling below 0, which
      // std::clamp does not allow. Position 0 is the top, where a vertical TFrameColorLineEx has
      // fraction 1, so the two run in opposite directions.
      const int32_t y = std::clamp(mouse->LocalPt.Y - mOffset.Y, 0, std::max(extent, 0));
      if (extent > 0) SetPosition(static_cast<double>(y) / extent);
    }
  }
  TFrameControl::MouseEvent(mouse);
}

}  // namespace slm
