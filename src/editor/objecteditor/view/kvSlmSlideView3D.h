// The objects editor's 3D slide view: one slide of the project drawn live through the 3D drawer at
// a zoom, with the editing aids over it (grey bands outside the slide, outlines and handles of the
// selected objects, the focused object's centre mark, the grid, the title-safe frame and the rubber
// band), and the geometry the editor asks of it: the object under a view point, where a slide point
// lies in the view and back. Main thread only.
//
// View pixels are device pixels of the view's draw device; slide points are points of the slide's
// screen plane as the projection from the view's eye gives them (the units hit tests and drags work
// in). The slide is a runtime slide built by the view's host item from the document sections the
// editor hands out, so every change written into the document shows after ReloadSlide.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/timing/SlmEditorGrid.h"
#include "foundation/app/kvEvents.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "slide/draw/kvDrawManager2.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class T3DDrawer;
class T3DEngine;
class TFrameDrawDevice;
class TImage;
class TIniList;
class TSlideView3D;
class TSlmObject;
class TSlmObjectProps;
class TSlmSlide;
class TSlmSlideHost;
class TVertexBuffer;

// The layer of controls drawn over the view registers itself here (SetOverlay); the view paints it
// at the end of every frame. It hears the view's and its device control's events as a handler.
class TSlideViewOverlay : public TEventHandler {
 public:
  // Work waiting for the next frame (an animation, a changed control).
  virtual bool IsBusy() = 0;
  // Paints inside the view's frame; full when the whole view was drawn anew.
  virtual void Paint(TDeviceDrawer* drawer, bool full) = 0;

 protected:
  ~TSlideViewOverlay() override = default;
};

// The item the drawer draws for the view: the open slide with the editing aids around it.
class THostItem : public TDrawItem {
 public:
  static constexpr int32_t kCheckerSize = 160;

  explicit THostItem(TSlideView3D* view);
  // Closes the slide, releases the checkerboard.
  void Dispose() override;
  // Passed on to the open slide.
  void FrameDone(TDeviceDrawer* drawer) override;
  void Draw(TDeviceDrawer* drawer) override;

  // A new slide host and slide for the slide index, loaded at the show time.
  void OpenSlide(int32_t slideIndex, int32_t slideCount, double time, const TEditorSlideTimes& timing);
  // The slide loaded anew from the document sections and updated at the time.
  void ReloadSlide(double time);
  void CloseSlide();
  // Effect-resource pictures 1 and 2 (the caller holds the result); nil for other numbers.
  TImage* GetPicture(int32_t number);
  // The slide's after-background callback: grey around the slide, then the view's projection again.
  void DrawSurroundings(TSlmSlide* slide, TDeviceDrawer* drawer);
  // Forgets the last view rectangle: the next draw recomputes the placement.
  void ForgetViewRect() { LastViewRect = TRect{}; }

  TSlideView3D* View;
  TSlmSlideHost* Host = nullptr;  // owned
  TSlmSlide* Slide = nullptr;     // owned
  int32_t SlideIndex = -1;
  TRect LastViewRect;
  TImage* Checkerboard = nullptr;  // owned
  TPoint ShowSize;
  float Zoom = 0;  // below 0.0001: fit to the view
  TFloatPoint Pan;
  TFloatRect ViewParamRect;
  TFloatPoint ScaledSize;
  TRect SlideRect;
  std::vector<TSlmObject*> Outlined;  // not held
  int32_t FocusIndex = -1;
  TIniList* MainSection = nullptr;
  TIniList* SlideSection = nullptr;
  TIniList* TimesSection = nullptr;
  TVertexBuffer* Lines = nullptr;  // owned; made on first use
  TRect LastScreenRect;
  int32_t FrameCounter = 0;

 protected:
  ~THostItem() override = default;

 private:
  void DrawAids(T3DDrawer* drawer, const TRect& view);
  void QueueOutlines(const TRect& view);
  void QueueGrid(const TRect& view);
  void DrawHandles(T3DDrawer* drawer);
  void QueueBox(float left, float top, float right, float bottom, TArgbColor colour);
  void QueueSegment(const TFloatPoint& a, const TFloatPoint& b, TArgbColor colour);
  void QueueHandle(const TFloatPoint& point, int32_t radius);
};

class TSlideView3D : public TFormComponent {
 public:
  // (section name, view) -> the live section, or nil.
  using TSectionCallback = std::function<TIniList*(const std::u16string& name, TSlideView3D* view)>;

  static constexpr TArgbColor kBackgroundColor = 0xFF808080u;
  static constexpr TArgbColor kBandColor = 0xAA808080u;
  static constexpr TArgbColor kOutlineColor = 0xFFA0DC00u;
  static constexpr TArgbColor kHandleCentreColor = 0xFF000000u;
  static constexpr TArgbColor kSafeFrameColor = 0xE464648Cu;

  TSlideView3D(TFrameControl* host, bool fitToHost);
  // Releases the centre mark, the overlay, the host item, the drawer and the device control.
  void Dispose() override;
  // The engine, the draw-device control (named "DrawDevice"), the host item, the default grid
  // (hidden) and the refresh ticks.
  void CreateContent() override;
  // On a refresh tick a changed open slide (video, text arriving) is drawn again.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The device control covers the view; the drawer is made on the first non-empty size.
  void AfterResize() override;
  // The view repaints only through Redraw.
  void Invalidate() override {}
  void DeviceRepaint();

  // Draws at once unless locked; a full redraw recomputes the geometry.
  void Redraw(bool full);
  int32_t AdjustLock(int32_t delta);
  // Down by one; at 0 a pending change is drawn.
  int32_t Unlock();
  // Draws what is pending now; the previous count, to be restored with AdjustLock.
  int32_t SuspendLocks();

  TSlmSlide* GetSlide() const;
  // False (nothing written) without the device control.
  bool GetViewRect(TRect& rect) const;
  // The middle of the view rectangle, one view height in front of it.
  void GetEyePoint(TVec3& eye) const;
  // The zoom, or the fit scale with a border of 16 show pixels (at least 0.05).
  float GetScale() const;

  void SetGrid(const TEditorGridSettings& options, bool visible);
  void SetShowSize(int32_t width, int32_t height);
  void SetZoom(float zoom, float panX, float panY);
  void SetMargins(const TRect& margins);
  void SetPreview(bool on);
  void SetSafeFrame(bool on);
  void SetSharpenAmount(float amount);
  void SetOutlineInvisibleOnly(bool on) { OutlineInvisibleOnly = on; }
  // The registered overlay (held; nil removes it).
  void SetOverlay(TSlideViewOverlay* overlay);

  void OpenSlide(int32_t slideIndex, int32_t slideCount, double localTime, double baseTime,
                 const TEditorSlideTimes& timing);
  void ReloadSlide(int32_t slideCount, const TEditorSlideTimes& timing, double localTime);
  void CloseSlide();
  void SetTime(double localTime);

  // A point of the slide's 3D space in view pixels.
  void SlideToView(const TVec3& point, TFloatPoint& result) const;
  // A point of the slide's screen plane in view pixels.
  TFloatPoint ScreenPlaneToView(const TFloatPoint& point) const;
  // False when the scale is too small to invert.
  bool ViewToSlide(TFloatPoint& result, float x, float y) const;
  // The state of the object under the view point, or nil: objects under a mask stencil and plain
  // clickable objects are searched apart and the two hits weighed by their order in the tree.
  TSlmObjectProps* ObjectAt(float x, float y);
  TSlmObject* FindObject(const std::u16string& name) const;
  TSlmObjectProps* FindObjectProps(const std::u16string& name) const;
  // The slide's objects named in the selection, in tree order; a focus index out of range is -1.
  void SetOutlined(const std::vector<TSlmObjectProps*>& selection, int32_t focusIndex);
  // Outlines the named object alone; false (nothing outlined) when it is not found.
  bool OutlineSingle(const std::u16string& name, bool focused);
  int32_t OutlinedCount() const;
  void SetRubberBand(const TRect& rect);
  // An ancestor (not the object itself) is a mask stencil.
  static bool IsUnderMaskStencil(TSlmObjectProps* state);

  T3DEngine* Engine = nullptr;  // the process's engine, not held
  TFrameDrawDevice* DeviceControl = nullptr;  // a child control (the tree owns it)
  T3DDrawer* Drawer = nullptr;  // owned
  THostItem* HostItem = nullptr;  // owned
  int32_t CallbackDepth = 0;
  int32_t LockCount = 0;
  bool FullPending = false;
  bool SceneChanged = false;
  TRect Margins;
  TPoint ViewOrigin;
  double BaseTime = 0;
  double LocalTime = 0;
  float SharpenAmount = 0;
  bool Preview = false;
  TEditorGridSettings Grid;
  bool GridVisible = false;
  bool SafeFrame = false;
  TEditorSlideTimes Timing;
  std::u16string FolderPath;
  TSectionCallback SectionCallback;
  TImage* CentreMark = nullptr;  // one reference
  bool OutlineInvisibleOnly = false;
  TSlideViewOverlay* Overlay = nullptr;  // one reference
  uint8_t HitTestMode = 0;
  TRect RubberBand;

 protected:
  ~TSlideView3D() override = default;

 private:
  friend class THostItem;
  // Geometry step of a full draw: the view origin and the drawer's view parameters.
  void ComputeOrigin(const TRect& view);
};

// Objects without content of their own to see: splitters, view ports, masks, clear objects and
// solid boxes of alpha 0.
bool HasNoVisibleContent(TSlmObject* object);

// value held to 5 .. 10000, written with up to two decimals after a "," and no trailing zeros:
// 150 gives "150", 12.5 gives "12,5".
std::u16string FormatScalePercent(double value);
// A typed zoom: one trailing "%" dropped, the first "," read as the decimal point. No number, or
// a value below 0.00001, gives 0; otherwise the value held to 5 .. 10000.
double ParseScalePercent(const std::u16string& text);

}  // namespace slm
