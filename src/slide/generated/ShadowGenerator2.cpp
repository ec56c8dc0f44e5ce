/*
 * Turns a shadow description into a picture name and back, renders the picture such a name
 * describes, and draws it behind an object. ShadowForPicture and ShadowForRectangle write the name
 * and load it through the accessor; the slide host parses it and has TShadowGenerator render it.
 * Rendering sees nothing but the name, so a setting that changes the pixels has to be in it. Make
 * and Draw both shrink the size with ReduceShadowSize, and Draw needs the same factor to scale the
 * picture back up.
 */
#include "slide/generated/ShadowGenerator2.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kxShadowProducer2.h"

namespace slm {

namespace {

int32_t RoundSide(double v) { return static_cast<int32_t>(std::nearbyint(std::clamp(v, 0.0, 1e9))); }

// A value from a name that is no finite number, or out of any sensible range, becomes 0.
float SaneFloat(double v) { return std::isfinite(v) && std::fabs(v) <= 1e7 ? static_cast<float>(v) : 0.0f; }

float PlaneLength(const TVec3& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

}  // namespace

// ParseShadowName reads these fields by position, so their order here must match its indexes 0 to
// 13.
void BuildShadowName(const TShadowParams& p, std::u16string& name) {
  const std::u16string s = u":";
  name = std::u16string(kShadowNamePrefix) + FloatToStrW(2, p.Rect.Left) + s + FloatToStrW(2, p.Rect.Top) + s +
         FloatToStrW(2, p.Rect.Right) + s + FloatToStrW(2, p.Rect.Bottom) + s + FloatToStrW(2, p.MarginX) + s +
         FloatToStrW(2, p.MarginY) + s + IntToStrW(p.FillAlpha) + s + FloatToStrW(16, p.Size) + s +
         IntToStrW(p.SpreadIndex) + s + IntToStrW(p.GradientKind) + s + IntToStrW(p.StartAlpha) + s +
         IntToStrW(p.EndAlpha) + s + IntToStrW(p.MipLevel) + s + p.Source;
}

void ParseShadowName(const std::u16string& name, TShadowParams& p) {
  const std::vector<std::u16string> f = SplitNameFields(name, 8, 14);
  auto number = [&](size_t i, double def) {
    double v = 0;
    return i < f.size() && ParseNameNumber(f[i], v) ? v : def;
  };
  auto byte = [&](size_t i, int def) { return static_cast<uint8_t>(std::clamp<double>(number(i, def), 0, 255)); };
  p.Rect = TFloatRect{SaneFloat(number(0, 0)), SaneFloat(number(1, 0)), SaneFloat(number(2, 0)), SaneFloat(number(3, 0))};
  p.MarginX = SaneFloat(number(4, 0));
  p.MarginY = SaneFloat(number(5, 0));
  p.FillAlpha = byte(6, 255);
  p.Size = SaneFloat(number(7, 0));
  p.SpreadIndex = static_cast<int32_t>(std::clamp<double>(number(8, 0), 0, 9));
  p.GradientKind = byte(9, 8);
  p.StartAlpha = byte(10, 0);
  p.EndAlpha = byte(11, 0);
  // Make shifts the picture's sides by this level, so it has to stay below the 32 bits of an
  // int32_t.
  p.MipLevel = static_cast<int32_t>(std::clamp<double>(number(12, 0), 0, 30));
  p.Source = f.size() > 13 ? f[13] : std::u16string();
}

// The sizes stay unrounded, so size times factor gives the starting size back. 2000 x 1000 exceeds
// the area limit and becomes 1000 x 500 with factor 2; 20000 x 10 passes it but is too wide and
// becomes 10000 x 5. Both sizes must be finite, as halving infinity never ends.
double ReduceShadowSize(double& width, double& height, int32_t& count) {
  double factor = 1;
  count = 0;
  while (width * height > 700000) {
    width /= 2;
    height /= 2;
    ++count;
    factor *= 2;
  }
  while (width > 10000 || height > 10000) {
    width /= 2;
    height /= 2;
    ++count;
    factor *= 2;
  }
  return factor;
}

// Rectangles of like proportions can end up with the same numbers and share a picture name:
// without margins, 100 x 100 and 400 x 400 both become 200 x 200. For 400 x 200 the factor is
// 0.7071 and the result 283 x 141.
void NormalizeShadowParams(TShadowParams& p) {
  SLM_ASSERT(p.Rect.Left == 0 && p.Rect.Top == 0, "Assertion failure");
  const double area = (double(p.Rect.Right) + 2.0 * p.MarginX) * (double(p.Rect.Bottom) + 2.0 * p.MarginY);
  // The negated test also catches NaN; such params are left as they are.
  if (!(area > 0) || !std::isfinite(area)) return;
  const double a = std::sqrt(40000 / area);
  p.Rect.Right = static_cast<float>(std::nearbyint(p.Rect.Right * a));
  p.Rect.Bottom = static_cast<float>(std::nearbyint(p.Rect.Bottom * a));
  p.MarginX = static_cast<float>(std::nearbyint(p.MarginX * a));
  p.MarginY = static_cast<float>(std::nearbyint(p.MarginY * a));
}

// The kind turns a pixel's position into a share of the way from start to end alpha. Kinds 0 to 3
// run diagonally, starting at the first pixel of the last row, the last pixel of that row, the
// last pixel of row 0, and 0,0. Kinds 4 and 5 run along y, 6 and 7 along x. With kind 6, width 4
// and alphas 0 to 255 the columns get 0, 63, 127 and 191.
void FillShadowGradient(TBitmap* bitmap, uint8_t kind, uint8_t startAlpha, uint8_t endAlpha, const TStopCheck& stop) {
  auto* target = dynamic_cast<TSysBitmap*>(bitmap);
  SLM_ASSERT(target != nullptr && target->BytesPerPixel() == 4, "Assertion failure");
  const int64_t w = target->Width(), h = target->Height(), s = startAlpha, d = int64_t(endAlpha) - startAlpha;
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = target->ScanLine32(static_cast<int32_t>(y));
    for (int64_t x = 0; x < w; ++x) {
      // Kinds outside 0 to 7, such as the solid 8, keep the start alpha.
      int64_t a = s;
      switch (kind) {
        case 0: a = s + d * (x + h - y - 1) / (w + h); break;
        case 1: a = s + (w + h - x - y - 2) * d / (w + h); break;
        case 2: a = s + (w + y - x - 1) * d / (w + h); break;
        case 3: a = s + d * (x + y) / (w + h); break;
        case 4: a = s + d * (h - y - 1) / h; break;
        case 5: a = s + d * y / h; break;
        case 6: a = s + x * d / w; break;
        case 7: a = s + (w - x - 1) * d / w; break;
        default: break;
      }
      row[x] = static_cast<uint32_t>(std::clamp<int64_t>(a, 0, 255)) << 24;
    }
    if (stop && stop()) break;
  }
}

// --- the generator -------------------------------------------------------------------------------

TShadowGenerator::TShadowGenerator(TStopCheck stop) : mProducer(New<TShadowProducer>(stop)), mStop(std::move(stop)) {}

void TShadowGenerator::Dispose() {
  FreeAndNil(mProducer);
  TRefObject::Dispose();
}

// Paints the unblurred shape into a canvas of the reduced size, from the source picture, a solid
// rectangle or a gradient, then has the producer blur it. A negative width, height or margin
// counts as 0.
TImage* TShadowGenerator::Make(const TShadowParams& params, TFileAccessor* accessor) {
  const double rw = std::max(0.0f, params.Rect.Right - params.Rect.Left);
  const double rh = std::max(0.0f, params.Rect.Bottom - params.Rect.Top);
  const double mx = std::max(0.0f, params.MarginX), my = std::max(0.0f, params.MarginY);
  double w = rw + 2 * mx, h = rh + 2 * my;
  int32_t count = 0;
  const double c = ReduceShadowSize(w, h, count);
  const int32_t bw = std::max(1, RoundSide(w)), bh = std::max(1, RoundSide(h));

  auto canvas = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(bw, bh, FormatA8R8G8B8));
  canvas->FillRect(TRect{0, 0, bw, bh}, static_cast<uint32_t>(std::clamp(params.FillAlpha, 0, 255)) << 24);
  const bool margin = mx > 0 || my > 0;
  // The canvas without its margins: 1800 x 900 with margins of 100 is 2000 x 1100, halves once to
  // 1000 x 550, and leaves 50, 50, 950, 500.
  const TRect inner{RoundSide(mx / c), RoundSide(my / c), RoundSide(w - mx / c), RoundSide(h - my / c)};

  if (params.Source != kNoShadowSource && !params.Source.empty()) {
    auto picture = TRef<TImage>::Adopt(accessor->LoadImage(params.Source));
    TSysBitmap* level = nullptr;
    if (picture) {
      // Steps back to a level where both sides still have a pixel: 64 x 16 asked for level 5 gives
      // level 4, which is 4 x 1.
      int32_t mip = std::clamp(params.MipLevel, 0, 30);
      while (mip > 0 && ((picture->Width() >> mip) < 1 || (picture->Height() >> mip) < 1)) --mip;
      level = dynamic_cast<TSysBitmap*>(picture->Store()->GetMipLevel(mip, FormatA8R8G8B8, TSysBitmap::Class()));
    }
    const TRect cropRect{RoundSide(params.Rect.Left), RoundSide(params.Rect.Top), RoundSide(params.Rect.Right),
                         RoundSide(params.Rect.Bottom)};
    // A crop that has no area or starts beyond the level copies nothing, and the canvas keeps its
    // plain fill.
    const bool overlaps = level != nullptr && cropRect.Left < level->Width() && cropRect.Top < level->Height() &&
                          cropRect.Right > cropRect.Left && cropRect.Bottom > cropRect.Top;
    if (overlaps) {
      level->AddRef();
      auto crop = TRef<TSysBitmap>::Adopt(New<TCropBitmap>(cropRect, level, true));
      TRef<TSysBitmap> target = canvas;
      if (margin)
        target = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(std::max(1, RoundSide(rw / c)),
                                                               std::max(1, RoundSide(rh / c)), FormatA8R8G8B8));
      if (count == 0) {
        target->CopyRect(TRect{0, 0, target->Width(), target->Height()}, crop.Get(), TPoint{0, 0});
      } else {
        TRef<TSysBitmap> from = crop;
        // Halves once per step. The last step writes into the target, whose size is rounded from
        // the reduced rectangle and need not equal the shifted crop size.
        for (int32_t i = 1; i <= count; ++i) {
          TRef<TSysBitmap> to = target;
          if (i < count)
            to = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(std::max(1, crop->Width() >> i),
                                                               std::max(1, crop->Height() >> i), FormatA8R8G8B8));
          Downsample32(from.Get(), to.Get());
          from = to;
        }
      }
      if (margin) canvas->CopyRect(inner, target.Get(), TPoint{0, 0});
    }
  } else if (params.StartAlpha == 255 && params.EndAlpha == 255) {
    canvas->FillRect(margin ? inner : TRect{0, 0, bw, bh}, 0xFF000000u);
  } else {
    // Covers the margins too, replacing the fill alpha there.
    FillShadowGradient(canvas.Get(), params.GradientKind, params.StartAlpha, params.EndAlpha, mStop);
  }

  std::u16string name;
  BuildShadowName(params, name);
  auto source = TRef<TImage>::Adopt(ImageFromBitmap(canvas.Detach(), true, name));
  // The canvas is smaller by c, so the blur shrinks with it: size 8 at a factor of 2 becomes 4.
  mProducer->Size = params.Size / c;
  // White, because Draw tints the picture; the colour is therefore not part of the name.
  mProducer->Color = 0xFFFFFFFFu;
  mProducer->GetCurves().Reset();
  mProducer->GetCurves().LoadPreset(std::clamp(params.SpreadIndex, 0, kCurvePresetCount - 1));
  return mProducer->Make(source.Get());
}

// --- the object's shadow --------------------------------------------------------------------------

void TShadow::Dispose() {
  FreeAndNil(Picture);
  TRefObject::Dispose();
}

// Source and Is3D are not compared. A rectangle that does not start at 0,0 is compared as given,
// since normalising it would fail the assertion.
bool TShadow::SameParams(const TShadowParams& params) const {
  TShadowParams p = params;
  if (Normalized && p.Rect.Left == 0 && p.Rect.Top == 0) NormalizeShadowParams(p);
  const TShadowParams& k = Params;
  return p.Rect == k.Rect && p.MarginX == k.MarginX && p.MarginY == k.MarginY && p.FillAlpha == k.FillAlpha &&
         p.SpreadIndex == k.SpreadIndex && p.StartAlpha == k.StartAlpha && p.EndAlpha == k.EndAlpha &&
         p.GradientKind == k.GradientKind && p.MipLevel == k.MipLevel && p.AnimatedSource == k.AnimatedSource &&
         std::fabs(p.Size - k.Size) < 0.001f;
}

// Brings the axes to the length of one source pixel, then corrects origin, axes and anchor for the
// mip level, the size reduction and the border the blur adds.
void TShadow::Draw(TDeviceDrawer* drawer, const TAffineFrame3D& frame, TRgbColor colour, float opacity, double angle,
                   float distance, const TVec3& axisY, const TVec3& axisX, const TFloatPoint& anchor) {
  if (!(opacity > 0) || Picture == nullptr || drawer == nullptr) return;
  TImageDrawParams params;
  params.Opacity = opacity;
  params.Tinted = 1;
  params.TintColor = colour;
  const double k = std::ldexp(1.0, std::clamp(Params.MipLevel, 0, 30));
  double w = (double(Params.Rect.Right) - Params.Rect.Left) + 2.0 * Params.MarginX;
  double h = (double(Params.Rect.Bottom) - Params.Rect.Top) + 2.0 * Params.MarginY;
  TVec3 ax = axisX, ay = axisY;
  // A normalised shadow's axes span the whole object, margins included, so they are divided down
  // to one pixel.
  if (Normalized && w > 0 && h > 0) {
    ax = ScaleVec3(ax, static_cast<float>(1 / w));
    ay = ScaleVec3(ay, static_cast<float>(1 / h));
  }
  // The offset follows the mean scale of both axes: lengths 2 and 0.5 give 1, so distance 5 with a
  // reference size of 200 moves the shadow by 10.
  const double d = std::sqrt(double(PlaneLength(ax)) * PlaneLength(ay)) * distance * ReferenceSize / 100;
  const double radians = angle * M_PI / 180;
  TVec3 origin = frame.Origin;
  if (Params.Is3D) {
    // Along the object's own axes, the same distance as on the screen.
    origin = Vec3Combine3(origin, NormalizeVec3(ax), NormalizeVec3(ay), 1, static_cast<float>(std::cos(radians) * d),
                          static_cast<float>(std::sin(radians) * d));
  } else {
    origin.X += static_cast<float>(std::cos(radians) * d);
    origin.Y += static_cast<float>(std::sin(radians) * d);
  }
  int32_t count = 0;
  // From here w and h are in pixels of the reduced canvas, as in Make.
  const double c = ReduceShadowSize(w, h, count);
  const double back = c * k;
  // Centres the picture on the object: if it is 120 wide for a canvas of 100, the origin moves
  // back by 10 picture pixels.
  origin = Vec3Combine3(origin, ax, ay, 1, static_cast<float>(-(Picture->Width() - w) / 2 * back),
                        static_cast<float>(-(Picture->Height() - h) / 2 * back));
  const TVec3 sx = ScaleVec3(ax, static_cast<float>(back)), sy = ScaleVec3(ay, static_cast<float>(back));
  const TFloatPoint a{static_cast<float>(anchor.X / c / k), static_cast<float>(anchor.Y / c / k)};
  // The offset of a vast object's shadow can lie beyond any number, and so beyond any view.
  if (!IsFiniteVec3(origin) || !IsFiniteVec3(sx) || !IsFiniteVec3(sy) || !IsFiniteFloatPoint(a)) return;
  drawer->DrawImage(Picture, origin, a, sx, sy, params);
}

void TShadow::Preload(TDeviceDrawer* drawer) {
  if (Picture != nullptr && drawer != nullptr) drawer->PrepareImage(Picture, TImageDrawParams());
}

void TShadow::ReleaseDeviceData(TDeviceDrawer* drawer) {
  if (Picture != nullptr && drawer != nullptr) drawer->ReleaseImage(Picture);
}

TShadow* ShadowForPicture(TImage* picture, const std::u16string& sourceName, const TShadowParams& params,
                          TFileAccessor* accessor, double sizeFactor) {
  auto shadow = MakeRef<TShadow>();
  TShadowParams named = params;
  const bool alpha = picture != nullptr && picture->PixelFormat() == FormatA8R8G8B8;
  named.Source = alpha && !sourceName.empty() && !params.AnimatedSource ? sourceName : kNoShadowSource;
  named.Size = static_cast<float>(params.Size * sizeFactor);
  std::u16string name;
  BuildShadowName(named, name);
  shadow->Picture = accessor->LoadImage(name);
  // Keeps the size without the factor, so that SameParams can compare it with what a caller passes
  // later.
  shadow->Params = params;
  shadow->Params.Source.clear();
  return shadow.Detach();
}

TShadow* ShadowForRectangle(const TShadowParams& params, TFileAccessor* accessor) {
  auto shadow = MakeRef<TShadow>();
  TShadowParams normal = params;
  NormalizeShadowParams(normal);
  TShadowParams named = normal;
  named.Source = kNoShadowSource;
  const double area = double(normal.Rect.Right - normal.Rect.Left) * double(normal.Rect.Bottom - normal.Rect.Top);
  // The blur shrinks with the rectangle: 283 x 141 gives sqrt(39903) / 400, about 0.5, so a size
  // of 10 is named as about 5.
  named.Size = static_cast<float>(params.Size * std::sqrt(std::max(0.0, area)) / 400);
  std::u16string name;
  BuildShadowName(named, name);
  shadow->Picture = accessor->LoadImage(name);
  shadow->Params = normal;
  shadow->Params.Source.clear();
  // Tells Draw to rescale the axes and SameParams to normalise before comparing.
  shadow->Normalized = 1;
  return shadow.Detach();
}

}  // namespace slm
