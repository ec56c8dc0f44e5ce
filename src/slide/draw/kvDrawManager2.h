// The drawer: the one object through which everything a show puts on the screen is drawn. This
// unit declares the abstract TDeviceDrawer (the rendering library implements it and fills the
// program's drawer at start-up), the base TDrawItem of everything drawn, the empty base of
// transition parameters, the three parameter records callers fill, and the fit helpers.
//
// Placement: a picture pixel (u, v) lands at position + Shift + axisX * (u - origin.x) +
// axisY * (v - origin.y); z = 0 is the picture plane, the eye sits in front of it at negative z.
//
// The outermost DrawItem of any drawer holds one process-wide drawing lock from BeginScene to
// after FrameDone, so frames of different drawers never interleave; nested calls take no lock.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TBitmap;
class TImage;
class TYUVImage;
class TDrawDevice;
class TCustomColorGradeTexture;
class TDeviceDrawer;
class TRenderTargetTexture;

// Anything the drawer can draw.
class TDrawItem : public TRefObject {
 public:
  // Either change flag set.
  virtual bool IsChanged();
  // Positive blurs the item by that amount, negative sharpens; 0 in the base.
  virtual float GetBlur();
  // Called once after every frame in which the item was drawn at the outermost level.
  virtual void FrameDone(TDeviceDrawer* drawer);
  virtual void Draw(TDeviceDrawer* drawer) = 0;

  uint8_t ContentChanged = 0;  // the drawn content must be rebuilt
  uint8_t StateChanged = 0;    // placement, opacity, blur or visibility changed
  uint8_t EffectPart = 0;      // set while a custom slide effect renders the item without its background

  // Differs from that of every other item made in this process, one made later at the same address
  // included: a drawer that keeps what it made of an item knows it by this without holding it.
  uint64_t Identity() const { return mIdentity; }

 protected:
  ~TDrawItem() override = default;

 private:
  uint64_t mIdentity = NewIdentity();
  static uint64_t NewIdentity();
};

// The base of transition parameters; DrawTransition acts only on the slides' own kind.
class TFilterParams : public TRefObject {
 protected:
  ~TFilterParams() override = default;
};

struct TImageDrawParams {
  uint8_t Antialiased = 0;
  uint8_t Premultiplied = 0;
  float Opacity = 100;  // percent
  uint8_t Smoothing = 2;  // 0 nearest texel, else linear
  TFloatRect SourceRect;  // empty: the whole picture (pixels of the mip level)
  uint8_t Tinted = 0;
  TRgbColor TintColor{255, 255, 255};
  uint32_t MipLevel = 0;
  float LodBias = 0;
  uint8_t Tiled = 0;
  int32_t TileColumns = 1;
  int32_t TileRows = 1;
  float GradeMix = 0;  // 0..1 between the two grade tables
  TCustomColorGradeTexture* GradeTable1 = nullptr;
  TCustomColorGradeTexture* GradeTable2 = nullptr;
  uint8_t GradeMode = 0;  // 0 none, 1 three-dimensional table, 2 per-channel curves
};

struct TBoxDrawParams {
  uint8_t AntialiasLeft = 0;
  uint8_t AntialiasTop = 0;
  uint8_t AntialiasRight = 0;
  uint8_t AntialiasBottom = 0;
  uint8_t FillKind = 8;  // 8 solid
  TArgbColor Color1 = 0xFF000000;
  TArgbColor Color2 = 0xFF000000;
  float Width = 1;   // along axis X
  float Height = 1;  // along axis Y
  float Opacity = 100;
};

struct TVideoDrawParams {
  float Opacity = 100;
  uint8_t Antialiased = 0;
  uint8_t Deinterlace = 0;  // 0 off, 1 keep even lines, 2 keep odd lines
  TFloatRect SourceRect;    // pixels of the luminance plane; must not be empty
  uint8_t ChromaKey = 0;
  float KeyU = 0;
  float KeyV = 0;
  float KeyThreshold = 0;
  float GradeMix = 0;
  TCustomColorGradeTexture* GradeTable1 = nullptr;
  TCustomColorGradeTexture* GradeTable2 = nullptr;
  uint8_t RgbGradeMode = 0;
};

class TDeviceDrawer : public TRefObject {
 public:
  virtual void BeginScene() = 0;
  // Ends the frame and presents it.
  virtual bool EndScene() = 0;
  virtual bool IsReady() = 0;
  // Stores Viewport.
  virtual void SetViewport(const TRect& rect);
  // Rendering the two slides of a custom slide effect; false in the base.
  virtual bool IsEffectPass();
  virtual void Open(TDrawDevice* device) = 0;
  virtual void Close() = 0;
  virtual void PrepareImage(TImage* image, const TImageDrawParams& params) = 0;
  virtual void ReleaseImage(TImage* image) = 0;
  virtual void SetFrameSize(const TPoint& size) = 0;
  virtual void ResetRenderStates() = 0;
  virtual void Clear(TArgbColor colour, bool depth) = 0;
  virtual void ClearRect(TArgbColor colour, const TRect& rect) = 0;
  // Stores Shift; ShiftActive when either part is not 0.
  virtual void SetShift(const TFloatPoint& shift);
  // Outermost: takes the drawing lock, BeginScene, the item's Draw when ready, EndScene, the item's
  // FrameDone (also when EndScene raised), and answers EndScene's result. Nested: the item's Draw
  // when ready (true), else false.
  virtual bool DrawItem(TDrawItem* item);
  virtual void DrawTransition(TDrawItem* first, TDrawItem* second, TFilterParams* params) = 0;
  virtual void DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                         const TVec3& axisY, const TImageDrawParams& params) = 0;
  virtual void DrawBox(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                       const TBoxDrawParams& params) = 0;
  virtual void DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin, const TFloatPoint& borderWidths,
                          const TFloatPoint& size, TArgbColor colour, float opacity, bool antialias) = 0;
  virtual TYUVImage* CreateYUVImage(int32_t width, int32_t height, bool rgba) = 0;
  virtual void DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                            const TVec3& axisY, const TVideoDrawParams& params) = 0;
  virtual void FillRect(const TFloatPoint& corner, const TFloatPoint& opposite, TArgbColor colour) = 0;
  virtual void DrawMasked(TDrawItem* mask, TDrawItem* content, TImage* pattern, double opacity) = 0;
  virtual void BeginRenderToTexture() = 0;
  virtual void EndRenderToTexture(float sharpen) = 0;
  virtual bool CaptureToBitmap(TBitmap* bitmap) = 0;
  // A cleared layer that takes the drawing until EndLayer; DrawLayer blends it onto the target at
  // the opacity byte and gives it back. Nil where the drawer has no layers (the drawing then goes
  // to the target directly).
  virtual TRenderTargetTexture* BeginLayer();
  virtual void EndLayer();
  virtual void DrawLayer(TRenderTargetTexture* layer, uint8_t opacity);
  // An "R8G8B8" picture of the output filled by CaptureToBitmap, through the image factory; nil
  // (and no bitmap left behind) when the capture fails.
  virtual TImage* CaptureImage();
  // Stores ViewRect, ViewSize and Eye.
  virtual void SetViewParams(const TFloatRect& viewRect, const TFloatPoint& viewSize, const TVec3& eye,
                             bool fullViewport);

  TRect GetViewportRect() const;
  TFloatRect GetViewRect() const;
  TFloatPoint GetViewSize() const;
  // SetViewParams with the output rectangle, its size and the eye (w/2, h/2, -h).
  void ResetViewParams(bool fullViewport);
  // Clears the bands between the viewport and the output (grown by one pixel) in the opaque colour.
  void FillOutsideView(TArgbColor colour);
  // The parallelogram start, end, end + side - start, side filled through DrawBox in the colour at
  // its own alpha (opacity 100).
  void DrawLine(const TFloatPoint& start, const TFloatPoint& end, const TFloatPoint& side, TArgbColor colour);

  uint8_t ShiftActive = 0;
  TFloatPoint Shift;
  int32_t DrawDepth = 0;
  TFloatRect ViewRect;
  TFloatPoint ViewSize;
  TRect OutputRect;
  TRect Viewport;
  TRect FrameRect;
  TVec3 Eye;
  uint8_t FrameSizeSet = 0;
  uint8_t Offscreen = 0;

 protected:
  ~TDeviceDrawer() override = default;
};

// Sizes are positive; results rounded to the nearest integer, ties to even.
TPoint FitSizeNoEnlarge(const TPoint& size, const TPoint& box);
TPoint FitSizeInside(const TPoint& size, const TPoint& box);
TPoint FitSizeCover(const TPoint& size, const TPoint& box);

// The drawer camera's geometry, shared by the slide objects and the renderer:
// the point where the line from the eye through a point meets the plane z = 0 (a divisor below
// 1e-6 in size counts as 1e-6);
TFloatPoint ProjectToScreenPlane(const TVec3& point, const TVec3& eye);
// the point of a frame's plane (origin, axes 1 and 2) under a screen point (z = 0) seen from the
// eye, in world coordinates. An eye at z = 0 is the assertion "  Camera.Z = 0  "; a near-zero
// divisor counts as 1e-6.
TVec3 IntersectScreenRay(const TFloatPoint& screenPoint, const TAffineFrame3D& frame, const TVec3& eye);

}  // namespace slm
