// Shadows of slide objects: the "Shadow: " name that describes one, the generator that makes its
// picture (the source picture's alpha, or a rectangle with a gradient, blurred and coloured), and
// TShadow, the shadow an object keeps and draws behind itself.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/generated/DropShadow2.h"

namespace slm {

class TDeviceDrawer;
class TFileAccessor;
class TImage;
class TShadowProducer;

inline constexpr char16_t kShadowNamePrefix[] = u"Shadow: ";
// The source of a rectangle shadow.
inline constexpr char16_t kNoShadowSource[] = u"N\\A";

struct TShadowParams {
  std::u16string Source;  // the picture whose alpha casts the shadow, or "N\A"
  TFloatRect Rect;        // the part of the source shown, in pixels of the mip level
  float MarginX = 0;      // an extra border around the rectangle
  float MarginY = 0;
  int32_t FillAlpha = 255;  // alpha of the margin area
  float Size = 0;           // the blur size
  int32_t SpreadIndex = 0;  // tone-curve preset of the blurred alpha (0 none, 1..9)
  uint8_t StartAlpha = 255;
  uint8_t EndAlpha = 255;
  uint8_t GradientKind = 8;  // 8: solid
  int32_t MipLevel = 0;
  uint8_t Is3D = 0;            // the offset lies in the object's plane
  uint8_t AnimatedSource = 0;  // sprite pictures cast a rectangle shadow
};

// "Shadow: " rect left:top:right:bottom:margin x:margin y:fill alpha:size:spread index:gradient
// kind:start alpha:end alpha:mip level:source. The 3D and animated bytes are not part of it.
void BuildShadowName(const TShadowParams& params, std::u16string& name);
// Fields that are no number give 0, except 255 for the fill alpha and 8 for the gradient kind.
void ParseShadowName(const std::u16string& name, TShadowParams& params);

// Halves width and height (counting, the factor doubling) while their product exceeds 700000, then
// while either exceeds 10000. Returns the factor.
double ReduceShadowSize(double& width, double& height, int32_t& count);
// A rectangle shadow made at about 40000 pixels: right, bottom and margins scaled and rounded. The
// rectangle must start at 0,0 (assertion).
void NormalizeShadowParams(TShadowParams& params);
// Fills a black "A8R8G8B8" bitmap with the gradient kind (0..8) from start to end alpha.
void FillShadowGradient(TBitmap* bitmap, uint8_t kind, uint8_t startAlpha, uint8_t endAlpha, const TStopCheck& stop);

class TShadowGenerator : public TRefObject {
 public:
  explicit TShadowGenerator(TStopCheck stop = {});
  void Dispose() override;
  // The shadow picture of a description (the caller holds it); the source is loaded through the
  // accessor (its missing-picture image when it cannot be).
  TImage* Make(const TShadowParams& params, TFileAccessor* accessor);

 protected:
  ~TShadowGenerator() override = default;

 private:
  TShadowProducer* mProducer;
  TStopCheck mStop;
};

class TShadow : public TRefObject {
 public:
  TShadow() = default;
  void Dispose() override;

  // Normalises a copy when this shadow is normalised, then compares (size within 0.001).
  bool SameParams(const TShadowParams& params) const;
  void SetParams(const TShadowParams& params) { Params = params; }
  // Draws the picture tinted with the colour at the opacity, offset by distance percent of the
  // reference size at the angle (degrees), behind an object placed by frame and axes.
  void Draw(TDeviceDrawer* drawer, const TAffineFrame3D& frame, TRgbColor colour, float opacity, double angle,
            float distance, const TVec3& axisY, const TVec3& axisX, const TFloatPoint& anchor);
  void Preload(TDeviceDrawer* drawer);
  void ReleaseDeviceData(TDeviceDrawer* drawer);

  TShadowParams Params;  // without the source name
  uint8_t Normalized = 0;
  TImage* Picture = nullptr;  // owned
  float ReferenceSize = 0;

 protected:
  ~TShadow() override = default;
};

// A new shadow (the caller holds it) whose picture the accessor loads under the "Shadow: " name of
// the params: the source is the name when the picture is "A8R8G8B8", the name is not empty and the
// source is not animated, else "N\A"; the size in the name is multiplied by the factor.
TShadow* ShadowForPicture(TImage* picture, const std::u16string& sourceName, const TShadowParams& params,
                          TFileAccessor* accessor, double sizeFactor);
// A rectangle shadow of normalised params, its size scaled by sqrt(width x height) / 400 in the name.
TShadow* ShadowForRectangle(const TShadowParams& params, TFileAccessor* accessor);

}  // namespace slm
