/*
 * Draws a list of items under one root item with a 3D drawer. SetDevice must bind a device before
 * Draw; the target rectangle follows the device until SetTargetRect fixes it, and serves as the
 * viewport. In read-back mode the frame is also copied into Bitmap.
 */
#include "editor/timeline/thumbnails/kvEditorDraw.h"

#include "engine/show/SlmRootItem.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/drawer/DrawManager3D2.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

TDrawManager::TDrawManager() : mRoot(New<TRootItem>(false)), mDrawer(New<T3DDrawer>()) {}

void TDrawManager::Dispose() {
  Close();
  FreeAndNil(mDrawer);
  FreeAndNil(mRoot);
  TRefObject::Dispose();
}

void TDrawManager::SetDevice(TDrawDevice* device) {
  mDeviceRect = device != nullptr ? device->Bounds() : TRect{};
  if (!mFixedTarget) mTargetRect = mDeviceRect;
  // The rectangles above are refreshed even for the same device; the drawer is reopened only for
  // another one or after a Close.
  if (device == mDevice && IsOpen()) return;
  Close();
  mDevice = device;
  if (device != nullptr) mDrawer->Open(device);
}

bool TDrawManager::IsOpen() { return mDrawer->IsReady(); }

void TDrawManager::Close() {
  if (!IsOpen()) return;
  mDrawer->Close();
  ClosingHook(mDrawer);
}

void TDrawManager::SetTargetRect(const TRect& rect) {
  mTargetRect = rect;
  mFixedTarget = true;
}

TPoint TDrawManager::GetSize() const {
  const TPoint size{mTargetRect.Right - mTargetRect.Left, mTargetRect.Bottom - mTargetRect.Top};
  SLM_ASSERT(size.X > 0, "Assertion failure");
  SLM_ASSERT(size.Y > 0, "Assertion failure");
  return size;
}

TVec3 TDrawManager::GetCentre() const {
  const float h = float(mDeviceRect.Bottom - mDeviceRect.Top);
  // A device rectangle of 320 x 180 at the origin gives (160, 90, -180).
  return TVec3{(mDeviceRect.Left + mDeviceRect.Right) / 2.0f, (mDeviceRect.Top + mDeviceRect.Bottom) / 2.0f, -h};
}

bool TDrawManager::Draw(TDrawItem* const* slides, int32_t last, TDrawItem* overlay) {
  // The items are replaced at each call. The index last is included, so -1 leaves just the
  // overlay.
  mRoot->Items.clear();
  for (int32_t i = 0; i <= last; ++i) mRoot->Items.push_back(slides[i]);
  mRoot->Items.push_back(overlay);
  mRoot->Sharpen = UnsharpAmount;
  mDrawer->SetViewport(mTargetRect);
  mDrawer->Offscreen = Mode == kModeReadBack ? 1 : 0;
  const bool drawn = mDrawer->DrawItem(mRoot);
  if (Mode == kModeReadBack && Bitmap != nullptr) return drawn && mDrawer->CaptureToBitmap(Bitmap);
  return true;
}

}  // namespace slm
