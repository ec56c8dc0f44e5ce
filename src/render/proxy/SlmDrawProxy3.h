// Off-line rendering of a show into bitmaps (the video renderer hands them to the encoder): the
// draw proxy opens a drawer on a device of its own, renders the slides of a show time through a
// device wrapper, and the CPU helpers that weave two fields of an interlaced frame and blend lines
// against flicker when no render targets are available.
//
// Rows of a bitmap here are counted from the top; the row table of a DIB counts from the bottom
// (entry h - 1 - y is line y), which is how the field placement below is stated.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm {

class T3DDrawer;
class TDrawDevice;
class TSysBitmap;

// The root item a proxy renders: it takes the slides of one show time and says whether there is
// anything to show. The show engine fills the creator at start-up.
class TProxyRootItem : public TDrawItem {
 public:
  virtual bool SetSlides(TObject* const* containers, int32_t count, TObject* overlay) = 0;

 protected:
  ~TProxyRootItem() override = default;
};
using TProxyRootItemCreator = TProxyRootItem* (*)();
extern TProxyRootItemCreator ProxyRootItemCreator;

class TDeviceWrapper : public TRefObject {
 public:
  TDeviceWrapper();
  void Dispose() override;
  // Stores the frame size, interlacing, blending and field order.
  virtual void Setup(const TPoint& frameSize, bool interlaced, bool blend, bool fieldOrder, bool videoLevels);
  virtual bool HasRenderTargets() = 0;
  // One frame or one field of the item; true on success.
  virtual bool Render(TDrawItem* item) = 0;

  bool RenderTargetsOk = false;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  bool Interlaced = false;
  bool Blend = false;
  bool FieldOrder = false;
  T3DDrawer* Drawer;               // owned
  TSysBitmap* Bitmap = nullptr;    // the caller's output of the next Render; not held
  uint8_t FieldPass = 0;           // 0 progressive, 1 first field, 2 second field
  // Off screen with render targets: the output stays in the back buffer for the caller to read
  // back later, the bitmap untouched.
  bool DeferCapture = false;

 protected:
  ~TDeviceWrapper() override = default;
};

class TDrawProxy : public TRefObject {
 public:
  // Takes the wrapper over; makes the root item through the creator (nil without one).
  explicit TDrawProxy(TDeviceWrapper* wrapper);
  void Dispose() override;

  // False only when the drawer is ready and everything equals what the device was opened with.
  bool NeedsReopen(HWND window, const TRect& rect, bool fullScreen, const TPoint& frameSize) const;
  // A new device for the window; false (nothing stored) when the drawer cannot open on it.
  bool OpenDevice(HWND window, const TRect& rect, bool fullScreen, const TPoint& frameSize);
  void CloseDevice();
  void SetViewport(const TRect& rect) { Viewport = rect; }
  TRect GetViewportRect() const;
  void SetOffscreen(bool value);
  // The slides of one show time through the root item; false when the drawer is not ready or
  // there is nothing to show.
  bool RenderSlides(TObject* const* containers, int32_t count, TObject* overlay);

  TDeviceWrapper* Wrapper;
  TRect DeviceRect;
  TRect Viewport;
  TProxyRootItem* RootItem = nullptr;  // owned
  TDrawDevice* Device = nullptr;       // owned
  bool FullScreen = false;
  TPoint FrameSize;
  HWND Window = nullptr;

 protected:
  ~TDrawProxy() override = default;

 private:
  void FreeDevice();
};

// The proxy creator: filled by the Direct3D wrapper's unit at start-up; nil until then.
using TDrawProxyCreator = TDrawProxy* (*)();
extern TDrawProxyCreator DrawProxyCreator;

// The byte-wise mean (sum shr 1) of two rows of count bytes into the first.
void AverageRow24(uint8_t* target, const uint8_t* other, int32_t count);
// Two 24-bit fields of the destination's size (assertion failures otherwise) woven line by line:
// with field order 0 the second field holds the top line and every second line below it, with any
// other order the first field does.
void WeaveFields(TSysBitmap* destination, TSysBitmap* first, TSysBitmap* second, bool fieldOrder);
// Every line but the bottom one becomes the mean of itself and the line below it (twice: again).
void BlendLinesDown(TSysBitmap* bitmap, bool twice);
// False unless the bitmap is 32-bit; otherwise fills the rectangle (rows from the top).
bool FillRect32(TSysBitmap* bitmap, const TRect& rect, uint32_t colour);

}  // namespace slm
