#include "toolkit/native/kvDrawDevice.h"

#include <algorithm>

#include "foundation/core/kvLists.h"

namespace slm {

TOffscreenDeviceCreator OffscreenDeviceCreator = nullptr;

TOffscreenDevice* CreateOffscreenDevice() { return OffscreenDeviceCreator ? OffscreenDeviceCreator() : nullptr; }

TDrawDevice::TDrawDevice(HWND window) : Window(window), Attached(New<TList>()) {}

void TDrawDevice::Dispose() {
  if (Attached) {
    Attached->FreeItems();
    FreeAndNil(Attached);
  }
  for (TDeviceRenderer* r : Renderers) r->Device = nullptr;
  Renderers.clear();
  TRefObject::Dispose();
}

void TDrawDevice::SetBounds(const TRect& bounds, const TPoint& origin, bool fullScreen) {
  auto empty = [](const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; };
  const bool sameRect = bounds == Bounds || (empty(bounds) && empty(Bounds));
  if (sameRect && origin == Origin && fullScreen == FullScreen) return;
  Bounds = bounds;
  Origin = origin;
  FullScreen = fullScreen;
  std::vector<TDeviceRenderer*> renderers = Renderers;
  for (TDeviceRenderer* r : renderers) r->UpdateBounds();
}

TRect TDrawDevice::GetScreenRect() const {
  return {Origin.X, Origin.Y, Origin.X + (Bounds.Right - Bounds.Left), Origin.Y + (Bounds.Bottom - Bounds.Top)};
}

void TDrawDevice::AddRenderer(TDeviceRenderer* renderer) {
  if (!renderer) return;
  renderer->Device = this;
  Renderers.push_back(renderer);
}

void TDrawDevice::RemoveRenderer(TDeviceRenderer* renderer) {
  std::erase(Renderers, renderer);
  if (renderer && renderer->Device == this) renderer->Device = nullptr;
}

}  // namespace slm
