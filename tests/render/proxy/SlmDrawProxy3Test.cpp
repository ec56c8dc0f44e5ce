#include "render/proxy/SlmDrawProxy3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/FastDIB.h"
#include "render/RenderTestSupport.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/gl/DXDev3D.h"
#include "render/proxy/winProxyConfig.h"

namespace slm {
namespace {

using test::PixelAt;

TRef<TSysBitmap> Rgb24(int32_t width, int32_t height) {
  return TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(width, height, FormatR8G8B8));
}

// Row y of a 24-bit bitmap filled with the byte value of the row's tag.
TRef<TSysBitmap> TaggedRows(const std::vector<uint8_t>& tags) {
  TRef<TSysBitmap> b = Rgb24(2, int32_t(tags.size()));
  for (size_t y = 0; y < tags.size(); ++y) std::memset(b->ScanLine(int32_t(y)), tags[y], 6);
  return b;
}

TEST(ProxyFields, WeavingPlacesTheFieldsByOrder) {
  TRef<TSysBitmap> first = TaggedRows({10, 11, 12, 13}), second = TaggedRows({20, 21, 22, 23});
  struct Case {
    bool Order;
    std::vector<uint8_t> Lines;  // from the top
  };
  // Order 0: the second field on the top line and every second line below it; the row-table
  // entries 2 and 0 (second and fourth line) from the first field.
  const Case cases[] = {{false, {20, 11, 22, 13}}, {true, {10, 21, 12, 23}}};
  for (const Case& c : cases) {
    TRef<TDibBitmap> out = TRef<TDibBitmap>::Adopt(CreateDibBitmap(2, 4, 24));
    WeaveFields(out.Get(), first.Get(), second.Get(), c.Order);
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(out->ScanLine(y)[0], c.Lines[size_t(y)]) << c.Order << " line " << y;
    if (!c.Order) {
      EXPECT_EQ(out->Dib()->ScanLine(2)[0], 11);
      EXPECT_EQ(out->Dib()->ScanLine(0)[0], 13);
      EXPECT_EQ(out->Dib()->ScanLine(3)[0], 20);
    }
  }
  TRef<TSysBitmap> small = Rgb24(2, 2);
  EXPECT_THROW(WeaveFields(first.Get(), small.Get(), second.Get(), false), Exception);
  TRef<TSysBitmap> wide = test::NewBitmap(2, 4);
  EXPECT_THROW(WeaveFields(first.Get(), wide.Get(), second.Get(), false), Exception);
}

TEST(ProxyFields, LinesBlendWithTheLineBelowFromTheTopDown) {
  TRef<TSysBitmap> b = TaggedRows({10, 21, 40, 80});
  BlendLinesDown(b.Get(), false);
  const uint8_t once[] = {15, 30, 60, 80};
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(b->ScanLine(y)[3], once[y]) << y;
  BlendLinesDown(b.Get(), true);
  const uint8_t twice[] = {33, 57, 75, 80};
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(b->ScanLine(y)[3], twice[y]) << y;

  TRef<TSysBitmap> rgb = Rgb24(4, 4);
  EXPECT_FALSE(FillRect32(rgb.Get(), TRect{0, 0, 2, 2}, 0xFFFFFFFFu));
  EXPECT_EQ(rgb->ScanLine(0)[0], 0);
  TRef<TSysBitmap> argb = test::NewBitmap(4, 4);
  EXPECT_TRUE(FillRect32(argb.Get(), TRect{1, 0, 3, 2}, 0xFF102030u));
  EXPECT_EQ(PixelAt(argb.Get(), 1, 1), 0xFF102030u);
  EXPECT_EQ(PixelAt(argb.Get(), 1, 2), 0u);
  EXPECT_EQ(SelectShader(true, true, true), "blended_weave");
  EXPECT_EQ(SelectShader(true, false, true), "weave");
  EXPECT_EQ(SelectShader(false, true, true), "line_blend");
  EXPECT_EQ(SelectShader(false, false, true), "video_levels");
  EXPECT_EQ(SelectShader(false, false, false), "copy");
}

// A wrapper that renders through the CPU fields.
class TCpuWrapper : public T3DWrapper {
 public:
  bool HasRenderTargets() override { return false; }

 protected:
  ~TCpuWrapper() override = default;
};

// Shows one of two field pictures; the proxy's root item.
class TFieldRoot : public TProxyRootItem {
 public:
  bool SetSlides(TObject* const*, int32_t count, TObject*) override { return count > 0; }
  void Draw(TDeviceDrawer* drawer) override {
    TImageDrawParams p;
    p.Smoothing = 0;
    drawer->DrawImage(Field, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  }
  TImage* Field = nullptr;

 protected:
  ~TFieldRoot() override = default;
};

constexpr int32_t kProxyWidth = 64, kProxyHeight = 48;

// Renders one output frame (two fields when interlaced) through a proxy over the wrapper.
// The proxy takes the wrapper over; renderTargets tells which path it took.
TRef<TSysBitmap> RenderThroughProxy(TDeviceWrapper* wrapper, bool interlaced, bool blend, bool order, TImage* first,
                                    TImage* second, bool& renderTargets) {
  InstallRenderServices();
  const TProxyRootItemCreator previous = ProxyRootItemCreator;
  ProxyRootItemCreator = []() -> TProxyRootItem* { return New<TFieldRoot>(); };
  TRef<TDrawProxy> proxy = MakeRef<TDrawProxy>(wrapper);
  ProxyRootItemCreator = previous;
  const TRect rect{0, 0, kProxyWidth, kProxyHeight};
  EXPECT_TRUE(proxy->NeedsReopen(nullptr, rect, false, TPoint{kProxyWidth, kProxyHeight}));
  EXPECT_TRUE(proxy->OpenDevice(nullptr, rect, false, TPoint{kProxyWidth, kProxyHeight}));
  EXPECT_FALSE(proxy->NeedsReopen(nullptr, rect, false, TPoint{kProxyWidth, kProxyHeight}));
  wrapper->Setup(TPoint{kProxyWidth, kProxyHeight}, interlaced, blend, order, false);
  renderTargets = wrapper->RenderTargetsOk;
  proxy->SetOffscreen(true);
  TRef<TSysBitmap> out = Rgb24(kProxyWidth, kProxyHeight);
  wrapper->Bitmap = out.Get();
  auto* root = static_cast<TFieldRoot*>(proxy->RootItem);
  TObject* slide = root;
  wrapper->FieldPass = interlaced ? 1 : 0;
  root->Field = first;
  EXPECT_TRUE(proxy->RenderSlides(&slide, 1, nullptr));
  if (interlaced) {
    wrapper->FieldPass = 2;
    root->Field = second;
    EXPECT_TRUE(proxy->RenderSlides(&slide, 1, nullptr));
  }
  EXPECT_FALSE(proxy->RenderSlides(&slide, 0, nullptr));
  return out;
}

// The GPU weave and line blend give what the CPU path gives on the same two fields: the woven
// lines exactly; blended lines within one step, the GPU rounding the mean where the CPU truncates.
TEST(DrawProxy, GpuWeaveAndLineBlendEqualTheCpuPath) {
  TRef<TSysBitmap> f1 = test::PatternBitmap(kProxyWidth, kProxyHeight, 31, true);
  TRef<TSysBitmap> f2 = test::PatternBitmap(kProxyWidth, kProxyHeight, 32, true);
  TRef<TImage> i1 = test::PictureOf(f1.Get()), i2 = test::PictureOf(f2.Get());
  struct Case {
    const char* Name;
    bool Interlaced, Blend, Order;
  };
  const Case cases[] = {{"weave, second field on top", true, false, false},
                        {"weave, first field on top", true, false, true},
                        {"blended weave", true, true, false},
                        {"line blend", false, true, false},
                        {"copy", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    bool gpuTargets = false, cpuTargets = true;
    TRef<TSysBitmap> drawn =
        RenderThroughProxy(New<T3DWrapper>(), c.Interlaced, c.Blend, c.Order, i1.Get(), i2.Get(), gpuTargets);
    EXPECT_TRUE(gpuTargets);
    TRef<TSysBitmap> cpuDrawn =
        RenderThroughProxy(New<TCpuWrapper>(), c.Interlaced, c.Blend, c.Order, i1.Get(), i2.Get(), cpuTargets);
    EXPECT_FALSE(cpuTargets);
    // The reference from the fields themselves.
    TRef<TSysBitmap> a = Rgb24(kProxyWidth, kProxyHeight), b = Rgb24(kProxyWidth, kProxyHeight);
    a->CopyFrom(f1.Get());
    b->CopyFrom(f2.Get());
    TRef<TSysBitmap> want = Rgb24(kProxyWidth, kProxyHeight);
    if (c.Interlaced) {
      if (c.Blend) {
        BlendLinesDown(a.Get(), false);
        BlendLinesDown(b.Get(), false);
      }
      WeaveFields(want.Get(), a.Get(), b.Get(), c.Order);
    } else {
      if (c.Blend) BlendLinesDown(a.Get(), false);
      want->CopyFrom(a.Get());
    }
    const int tolerance = c.Blend ? 1 : 0;
    for (TSysBitmap* got : {drawn.Get(), cpuDrawn.Get()}) {
      int worst = 0;
      for (int32_t y = 0; y < kProxyHeight; ++y)
        for (int32_t x = 0; x < kProxyWidth * 3; ++x)
          worst = std::max(worst, std::abs(int(got->ScanLine(y)[x]) - int(want->ScanLine(y)[x])));
      EXPECT_LE(worst, tolerance) << (got == drawn.Get() ? "GPU" : "CPU");
    }
  }
}

TEST(DrawProxy, OnScreenRenderingIgnoresTheBitmap) {
  EXPECT_NE(DrawProxyCreator, nullptr);
  test::OffscreenDrawer probe(8, 8);  // installs the services
  ASSERT_EQ(DrawProxyCreator, &CreateDrawProxy);
  TRef<TDrawProxy> proxy = TRef<TDrawProxy>::Adopt(DrawProxyCreator());
  ASSERT_TRUE(proxy->OpenDevice(nullptr, TRect{0, 0, 32, 32}, false, TPoint{32, 32}));
  proxy->Wrapper->Setup(TPoint{32, 32}, false, false, false, false);
  EXPECT_EQ(proxy->GetViewportRect(), (TRect{0, 0, 32, 32}));
  proxy->SetViewport(TRect{4, 4, 20, 20});
  EXPECT_EQ(proxy->GetViewportRect(), (TRect{4, 4, 20, 20}));
  TRef<test::TCallbackItem> item = test::Item([](TDeviceDrawer* d) { d->Clear(0xFF00FF00u, false); });
  // No bitmap and no root item are needed on screen.
  EXPECT_TRUE(proxy->Wrapper->Render(item.Get()));
  proxy->SetOffscreen(true);
  EXPECT_THROW(proxy->Wrapper->Render(item.Get()), Exception);
  TObject* none = nullptr;
  EXPECT_FALSE(proxy->RenderSlides(&none, 1, nullptr));
}

// Attached to a device: tells when the device is freed.
class TGoneMark : public TRefObject {
 public:
  explicit TGoneMark(std::shared_ptr<std::atomic<bool>> gone) : mGone(std::move(gone)) {}
  void Dispose() override {
    mGone->store(true);
    TRefObject::Dispose();
  }

 protected:
  ~TGoneMark() override = default;

 private:
  std::shared_ptr<std::atomic<bool>> mGone;
};

struct DrawerThreadsProxy : test::ApplicationFixture {};

// With windows, the device of another thread is made on the main thread, under the device lock. A
// proxy of that thread that opens anew meanwhile leaves the old device alone until the main thread
// is done with it.
TEST_F(DrawerThreadsProxy, ReopeningLeavesTheOldDeviceToTheMainThreadUntilItIsMade) {
  InstallRenderServices();
  TRef<TDrawProxy> proxy = TRef<TDrawProxy>::Adopt(CreateDrawProxy());
  bool opened = true;
  std::thread([&] { opened = proxy->OpenDevice(nullptr, TRect{0, 0, 64, 48}, false, TPoint{64, 48}); }).join();
  EXPECT_FALSE(opened) << "the main thread makes it";
  TDrawDevice* first = proxy->Device;
  ASSERT_NE(first, nullptr);
  auto gone = std::make_shared<std::atomic<bool>>(false);
  first->Attach(New<TGoneMark>(gone));
  std::atomic<bool> reopened{false};
  std::thread reopener;
  {
    // What the main thread holds while it makes the device.
    TDeviceLockGuard making;
    reopener = std::thread([&] {
      proxy->OpenDevice(nullptr, TRect{0, 0, 32, 32}, false, TPoint{32, 32});
      reopened = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!gone->load() && !reopened && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_FALSE(gone->load()) << "freed while the main thread was making it";
    if (!gone->load()) EXPECT_EQ(first->Bounds(), (TRect{0, 0, 64, 48}));
  }
  ASSERT_TRUE(test::PumpUntil(app, [&] { return reopened.load(); }));
  reopener.join();
  EXPECT_TRUE(gone->load()) << "freed once the main thread was done";
  ASSERT_NE(proxy->Device, nullptr);
  EXPECT_EQ(proxy->Device->Bounds(), (TRect{0, 0, 32, 32}));
  proxy.Reset();
}

}  // namespace
}  // namespace slm
