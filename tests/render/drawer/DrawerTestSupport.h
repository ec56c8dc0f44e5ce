// Helpers of the drawer tests: a drawer opened off screen on the real OpenGL device, items that
// draw through a callback, and pictures made from bitmaps.
#pragma once
#include <functional>

#include "imaging/pixels/kvImage.h"
#include "render/RenderTestSupport.h"
#include "render/drawer/DrawManager3D2.h"

namespace slm::test {

// Draws through a callback, with a blur of its own.
class TCallbackItem : public TDrawItem {
 public:
  explicit TCallbackItem(std::function<void(TDeviceDrawer*)> draw, float blur = 0)
      : mDraw(std::move(draw)), mBlur(blur) {}
  void Draw(TDeviceDrawer* drawer) override { mDraw(drawer); }
  float GetBlur() override { return mBlur; }

 protected:
  ~TCallbackItem() override = default;

 private:
  std::function<void(TDeviceDrawer*)> mDraw;
  float mBlur;
};

inline TRef<TCallbackItem> Item(std::function<void(TDeviceDrawer*)> draw, float blur = 0) {
  return MakeRef<TCallbackItem>(std::move(draw), blur);
}

// A picture over a copy of the bitmap.
inline TRef<TImage> PictureOf(TSysBitmap* bitmap) {
  TSysBitmap* copy = CreateDirectSysBitmap(bitmap->Width(), bitmap->Height(), bitmap->PixelFormat());
  copy->CopyFrom(bitmap);
  return TRef<TImage>::Adopt(ImageFromBitmap(copy, true, u"picture"));
}

// A drawer open on an off-screen device of the size, rendering without presenting.
class OffscreenDrawer {
 public:
  OffscreenDrawer(int32_t width, int32_t height) {
    InstallRenderServices();
    Device = MakeRef<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, width, height}, TPoint{0, 0}, false);
    Drawer = MakeRef<T3DDrawer>();
    Drawer->Open(Device.Get());
    Drawer->Offscreen = 1;
  }
  ~OffscreenDrawer() {
    if (Drawer->IsReady()) Drawer->Close();
    Drawer.Reset();
    Device.Reset();
  }
  // One frame of the item over a background, read back ("A8R8G8B8").
  TRef<TSysBitmap> Render(TDrawItem* item, uint32_t background = 0xFF000000u) {
    TRef<TCallbackItem> frame = Item([&](TDeviceDrawer* d) {
      d->Clear(background, false);
      d->DrawItem(item);
    });
    EXPECT_TRUE(Drawer->DrawItem(frame.Get()));
    TRef<TSysBitmap> out = NewBitmap(Drawer->OutputRect.Right, Drawer->OutputRect.Bottom);
    EXPECT_TRUE(Drawer->CaptureToBitmap(out.Get()));
    return out;
  }
  TRef<TSysBitmap> Render(std::function<void(TDeviceDrawer*)> draw, uint32_t background = 0xFF000000u) {
    TRef<TCallbackItem> item = Item(std::move(draw));
    return Render(item.Get(), background);
  }

  TRef<TDrawDevice> Device;
  TRef<T3DDrawer> Drawer;
};

}  // namespace slm::test
