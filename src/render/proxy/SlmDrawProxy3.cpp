#include "render/proxy/SlmDrawProxy3.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/DXDev3D.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

TProxyRootItemCreator ProxyRootItemCreator = nullptr;
TDrawProxyCreator DrawProxyCreator = nullptr;

TDeviceWrapper::TDeviceWrapper() : Drawer(New<T3DDrawer>()) {}

void TDeviceWrapper::Dispose() {
  FreeAndNil(Drawer);
  TRefObject::Dispose();
}

void TDeviceWrapper::Setup(const TPoint& frameSize, bool interlaced, bool blend, bool fieldOrder, bool /*videoLevels*/) {
  FrameWidth = frameSize.X;
  FrameHeight = frameSize.Y;
  Interlaced = interlaced;
  Blend = blend;
  FieldOrder = fieldOrder;
}

TDrawProxy::TDrawProxy(TDeviceWrapper* wrapper) : Wrapper(wrapper) {
  if (ProxyRootItemCreator) RootItem = ProxyRootItemCreator();
}

void TDrawProxy::Dispose() {
  FreeAndNil(RootItem);
  CloseDevice();
  FreeAndNil(Wrapper);
  FreeDevice();
  TRefObject::Dispose();
}

bool TDrawProxy::NeedsReopen(HWND window, const TRect& rect, bool fullScreen, const TPoint& frameSize) const {
  return !(Wrapper->Drawer->IsReady() && window == Window && SameDeviceRect(rect, DeviceRect) &&
           fullScreen == FullScreen && frameSize == FrameSize);
}

void TDrawProxy::FreeDevice() {
  // The main thread makes the devices of other threads under the device lock: a renderer still
  // waiting for it goes first (it is then never made) and the device after it, both under the lock,
  // so that neither is freed while the main thread is at work on them. The drawer's lock comes
  // first, as when a drawer opens.
  std::lock_guard drawer(DrawerLock());
  TDeviceLockGuard lock;
  if (Wrapper && Wrapper->Drawer->Screen()->Renderer()) Wrapper->Drawer->Close();
  FreeAndNil(Device);
}

bool TDrawProxy::OpenDevice(HWND window, const TRect& rect, bool fullScreen, const TPoint& frameSize) {
  FreeDevice();
  Device = New<TDrawDevice>(window);
  Device->SetBounds(rect, TPoint{0, 0}, fullScreen);
  Wrapper->Drawer->Open(Device);
  if (!Wrapper->Drawer->IsReady()) return false;
  Wrapper->Drawer->SetFrameSize(frameSize);
  Window = window;
  DeviceRect = rect;
  FullScreen = fullScreen;
  FrameSize = frameSize;
  return true;
}

void TDrawProxy::CloseDevice() {
  if (Wrapper && Wrapper->Drawer->IsReady()) Wrapper->Drawer->Close();
}

TRect TDrawProxy::GetViewportRect() const { return IsEmptyRect(Viewport) ? DeviceRect : Viewport; }

void TDrawProxy::SetOffscreen(bool value) { Wrapper->Drawer->Offscreen = value ? 1 : 0; }

bool TDrawProxy::RenderSlides(TObject* const* containers, int32_t count, TObject* overlay) {
  if (!Wrapper->Drawer->IsReady() || !RootItem) return false;
  Wrapper->Drawer->SetViewport(GetViewportRect());
  if (!RootItem->SetSlides(containers, count, overlay)) return false;
  return Wrapper->Render(RootItem);
}

void AverageRow24(uint8_t* target, const uint8_t* other, int32_t count) {
  for (int32_t i = 0; i < count; ++i) target[i] = static_cast<uint8_t>((target[i] + other[i]) >> 1);
}

void WeaveFields(TSysBitmap* destination, TSysBitmap* first, TSysBitmap* second, bool fieldOrder) {
  SLM_ASSERT(first->BytesPerPixel() == 3 && second->BytesPerPixel() == 3 && destination->BytesPerPixel() == 3,
             "WeaveFields: fields must be 24-bit");
  SLM_ASSERT(first->Size() == second->Size() && first->Size() == destination->Size(),
             "WeaveFields: fields of another size");
  const int32_t h = destination->Height();
  const size_t bytes = static_cast<size_t>(destination->Width()) * 3;
  for (int32_t y = 0; y < h; ++y) {
    // Line 0 (the top) and every second line below it come from the second field with order 0.
    const bool topLines = y % 2 == 0;
    TSysBitmap* from = topLines == !fieldOrder ? second : first;
    std::memcpy(destination->ScanLine(y), from->ScanLine(y), bytes);
  }
}

void BlendLinesDown(TSysBitmap* bitmap, bool twice) {
  SLM_ASSERT(bitmap->BytesPerPixel() == 3, "BlendLinesDown: not a 24-bit bitmap");
  const int32_t bytes = bitmap->Width() * 3;
  for (int pass = 0; pass < (twice ? 2 : 1); ++pass)
    // From the top down, so each line's partner below is still unchanged when it is read.
    for (int32_t y = 0; y + 1 < bitmap->Height(); ++y) AverageRow24(bitmap->ScanLine(y), bitmap->ScanLine(y + 1), bytes);
}

bool FillRect32(TSysBitmap* bitmap, const TRect& rect, uint32_t colour) {
  if (!bitmap || bitmap->BytesPerPixel() != 4) return false;
  bitmap->FillRect(rect, colour);
  return true;
}

}  // namespace slm
