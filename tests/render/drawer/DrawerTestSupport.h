// Helpers of the drawer tests: a drawer opened off screen on the real OpenGL device, items that
// draw through a callback, and pictures made from bitmaps.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/text/kvUTF8.h"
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

// Compares the frame with the reference tests/data/<folder>/<name>.png (2 levels of tolerance, alpha
// not compared); with SLM_UPDATE_RENDER_REFERENCES=1 writes the frame as the reference instead
// (through ImageMagick; look at it before committing).
inline void ExpectFrameMatches(TSysBitmap* frame, const std::string& name, const std::string& folder = "render") {
  const std::string path = std::string(SLM_TEST_DATA_DIR) + "/" + folder + "/" + name + ".png";
  const char* update = std::getenv("SLM_UPDATE_RENDER_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string raw = path + ".bgra";
    {
      std::ofstream out(raw, std::ios::binary);
      for (int32_t y = 0; y < frame->Height(); ++y)
        out.write(reinterpret_cast<const char*>(frame->ScanLine(y)), frame->Width() * 4);
    }
    const std::string command = "convert -size " + std::to_string(frame->Width()) + "x" +
                                std::to_string(frame->Height()) + " -depth 8 bgra:'" + raw + "' -alpha off png24:'" +
                                path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(raw);
    return;
  }
  auto reference = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(path)));
  ASSERT_TRUE(reference) << "no reference " << path << " (SLM_UPDATE_RENDER_REFERENCES=1 writes it)";
  ASSERT_EQ(reference->Size(), frame->Size()) << name;
  TRef<TSysBitmap> expected = NewBitmap(frame->Width(), frame->Height());
  expected->CopyFrom(reference->GetBitmap());
  EXPECT_TRUE(SamePixels(frame, [&](int32_t x, int32_t y) { return PixelAt(expected.Get(), x, y); }, 2, false))
      << name;
}

}  // namespace slm::test
