/*
 * Keeps a draw device's bounds, its renderers and its attached objects. SetBounds stores the
 * geometry under a lock and then tells the renderers, while the getters hand out copies under the
 * same lock. Renderers are only referred to, whereas attached objects are owned and freed with the
 * device.
 */
#include "toolkit/native/kvDrawDevice.h"

#include <algorithm>

namespace slm {

TOffscreenDeviceCreator OffscreenDeviceCreator = nullptr;

TOffscreenDevice* CreateOffscreenDevice() { return OffscreenDeviceCreator ? OffscreenDeviceCreator() : nullptr; }

void TDeviceRenderer::Dispose() {
  // Leaves the list first, so the device cannot call UpdateBounds on a freed renderer.
  if (Device) Device->RemoveRenderer(this);
  Device = nullptr;
  TRefObject::Dispose();
}

TDrawDevice::TDrawDevice(HWND window) : mWindow(window) {}

void TDrawDevice::Dispose() {
  // Releasing an attached object may detach others or reach back into the list: take them one by
  // one from the end.
  while (!mAttached.empty()) {
    TRefObject* o = mAttached.back();
    mAttached.pop_back();
    o->Free();
  }
  // Renderers may outlive the device, so their back pointers are cleared and they are not freed.
  for (TDeviceRenderer* r : mRenderers) r->Device = nullptr;
  mRenderers.clear();
  TRefObject::Dispose();
}

void TDrawDevice::SetBounds(const TRect& bounds, const TPoint& origin, bool fullScreen) {
  {
    std::lock_guard<std::mutex> lock(mBoundsLock);
    // Two empty rectangles count as equal even when their numbers differ, such as 0, 0, 0, 0 and
    // 5, 5, 5, 9. The lock ends with this block because UpdateBounds may call Bounds(), and
    // std::mutex cannot be locked twice by one thread.
    if (SameDeviceRect(bounds, mBounds) && origin == mOrigin && fullScreen == mFullScreen) return;
    mBounds = bounds;
    mOrigin = origin;
    mFullScreen = fullScreen;
  }
  // A renderer may leave the list while it follows the bounds.
  const std::vector<TDeviceRenderer*> renderers = mRenderers;
  for (TDeviceRenderer* r : renderers)
    if (std::find(mRenderers.begin(), mRenderers.end(), r) != mRenderers.end()) r->UpdateBounds();
}

bool TDrawDevice::IsActive() { return true; }

TRect TDrawDevice::Bounds() const {
  std::lock_guard<std::mutex> lock(mBoundsLock);
  return mBounds;
}

TPoint TDrawDevice::Origin() const {
  std::lock_guard<std::mutex> lock(mBoundsLock);
  return mOrigin;
}

bool TDrawDevice::FullScreen() const {
  std::lock_guard<std::mutex> lock(mBoundsLock);
  return mFullScreen;
}

// Reads the fields under one lock, so origin and size belong together. Origin 100, 50 with bounds
// 10, 10, 210, 110 gives 100, 50, 300, 150.
TRect TDrawDevice::GetScreenRect() const {
  std::lock_guard<std::mutex> lock(mBoundsLock);
  return TRect{mOrigin.X, mOrigin.Y, mOrigin.X + (mBounds.Right - mBounds.Left),
               mOrigin.Y + (mBounds.Bottom - mBounds.Top)};
}

void TDrawDevice::AddRenderer(TDeviceRenderer* renderer) {
  if (!renderer) return;
  renderer->Device = this;
  if (std::find(mRenderers.begin(), mRenderers.end(), renderer) == mRenderers.end()) mRenderers.push_back(renderer);
}

void TDrawDevice::RemoveRenderer(TDeviceRenderer* renderer) {
  // A renderer that outlives the device must not reach back into it when it is freed.
  if (renderer && renderer->Device == this) renderer->Device = nullptr;
  auto it = std::find(mRenderers.begin(), mRenderers.end(), renderer);
  if (it != mRenderers.end()) mRenderers.erase(it);
}

// Duplicates are kept and Dispose frees each entry, so every call must bring its own reference.
void TDrawDevice::Attach(TRefObject* object) {
  if (object) mAttached.push_back(object);
}

bool TDrawDevice::Detach(TRefObject* object) {
  auto it = std::find(mAttached.begin(), mAttached.end(), object);
  if (it == mAttached.end()) return false;
  mAttached.erase(it);
  return true;
}

}  // namespace slm
