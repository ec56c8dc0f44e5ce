// TDrawManager: draws a list of slides (and an optional overlay) through a 3D drawer into a
// device, optionally reading the frame back into a bitmap. The thumbnail renderer draws off screen
// through it; the main window may draw its own views the same way.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"

namespace slm {

class T3DDrawer;
class TDeviceDrawer;
class TDrawDevice;
class TDrawItem;
class TRootItem;
class TSysBitmap;

class TDrawManager : public TRefObject {
 public:
  static constexpr int32_t kModeReadBack = 1;

  // Makes the root item and the drawer (no device until SetDevice).
  TDrawManager();
  // Closes an open drawer, then frees the drawer and the root item.
  void Dispose() override;

  // Takes the device's rectangle and, unless a fixed target was set, its target rectangle, and
  // binds the drawer to the device (opening it anew when the device changed).
  void SetDevice(TDrawDevice* device);
  bool IsOpen();
  // Closes an open drawer and calls ClosingHook with it.
  void Close();
  // Fixes the target rectangle: later devices no longer set it.
  void SetTargetRect(const TRect& rect);
  // The render width and height (both asserted positive).
  TPoint GetSize() const;
  // The centre of the device rectangle at depth -(its height): the eye of the slides drawn.
  TVec3 GetCentre() const;
  // Draws slides 0..last in order, then the overlay (may be nil). In read-back mode with a bitmap
  // the result is that of copying the frame into it; otherwise success.
  virtual bool Draw(TDrawItem* const* slides, int32_t last, TDrawItem* overlay);

  T3DDrawer* Drawer() const { return mDrawer; }
  TRootItem* Root() const { return mRoot; }

  int32_t Mode = 0;
  TSysBitmap* Bitmap = nullptr;  // the read-back target; not held
  float UnsharpAmount = 0;       // passed to the root item

 protected:
  ~TDrawManager() override = default;
  // Runs with the drawer when the manager closes; nothing here.
  virtual void ClosingHook(TDeviceDrawer*) {}

 private:
  TRootItem* mRoot = nullptr;
  T3DDrawer* mDrawer = nullptr;
  TDrawDevice* mDevice = nullptr;  // not held
  TRect mDeviceRect;
  TRect mTargetRect;
  bool mFixedTarget = false;
};

}  // namespace slm
