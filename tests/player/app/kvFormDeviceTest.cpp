#include "player/app/kvFormDevice.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/app/kvEventList.h"
#include "foundation/core/kxExceptions.h"
#include "support/TestSupport.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

// A controller without a window whose client area sits 4 right and 22 down of the form's corner.
class TFramedController : public TFormController {
 public:
  using TFormController::TFormController;
  void GetDefaultBounds(TRect& rect) override { rect = {100, 50, 740, 530}; }
  bool HasCapture() override { return false; }
  void ClientToScreen(const TPoint& p, TPoint& s) override {
    s = {mForm->Bounds().Left + 4 + p.X, mForm->Bounds().Top + 22 + p.Y};
  }
  void ScreenToClient(const TPoint& p, TPoint& c) override {
    c = {p.X - mForm->Bounds().Left - 4, p.Y - mForm->Bounds().Top - 22};
  }
  bool SetBounds(const TRect&) override { return false; }
  bool SetCaption(const std::u16string&) override { return false; }
  bool SetCursor(int32_t) override { return false; }
  bool SetVisible(bool) override { return false; }
  bool SetUnowned(bool) override { return false; }
  bool SetStayOnTop(bool) override { return false; }
  bool SetWindowState(uint8_t) override { return false; }
  bool SetBorderStyle(uint8_t) override { return false; }
  bool SetBorderIcons(uint8_t) override { return false; }
  void Activate() override {}
  void Close() override {}
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void InvalidateAll() override {}
  void InvalidateRect(const TRect&) override {}
  void GetClientRect(TRect& rect) override {
    const TRect& b = mForm->Bounds();
    rect = {0, 0, b.Right - b.Left - 8, b.Bottom - b.Top - 26};
  }
  void GetNonClientSize(TPoint& size) override { size = {8, 26}; }
  HWND Handle() override { return nullptr; }

 protected:
  ~TFramedController() override = default;
};

TFormController* MakeFramedController(TKvForm* form) { return New<TFramedController>(form); }

// Counts the bounds changes a renderer of the device hears of.
class TCountingRenderer : public TDeviceRenderer {
 public:
  void UpdateBounds() override { ++Updates; }
  int Updates = 0;
};

TEST(KvFormDevice, TheAreaFollowsTheFormsClientAreaOnEverySizeChange) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeFramedController);
  TRef<TKvFormDevice> device = MakeRef<TKvFormDevice>(form.Get());
  TRef<TCountingRenderer> renderer = MakeRef<TCountingRenderer>();
  device->AddRenderer(renderer.Get());
  EXPECT_EQ(device->Form(), form.Get());

  form->SetBounds(TRect{200, 100, 1008, 706});  // moved and resized
  EXPECT_EQ(device->Bounds(), (TRect{0, 0, 800, 580}));
  EXPECT_EQ(device->Origin(), (TPoint{204, 122}));
  EXPECT_FALSE(device->FullScreen());
  EXPECT_EQ(renderer->Updates, 1);

  // A move alone is no size event: the area stays until the next size change.
  form->SetBounds(TRect{300, 100, 1108, 706});
  EXPECT_EQ(device->Origin(), (TPoint{204, 122}));
  form->SetBounds(TRect{300, 100, 1109, 706});
  EXPECT_EQ(device->Bounds(), (TRect{0, 0, 801, 580}));
  EXPECT_EQ(device->Origin(), (TPoint{304, 122}));
  EXPECT_EQ(renderer->Updates, 2);

  // A cursor change is no area change.
  form->SetCursor(-21);
  EXPECT_EQ(renderer->Updates, 2);
  device->RemoveRenderer(renderer.Get());
}

TEST(KvFormDevice, TheDeviceLeavesTheFormWhenItGoes) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&MakeFramedController);
  const int32_t refs = form->RefCount();
  TKvFormDevice* device = New<TKvFormDevice>(form.Get());
  EXPECT_EQ(form->RefCount(), refs + 1);
  device->Free();
  EXPECT_EQ(form->RefCount(), refs);
  // Nothing is left subscribed: a size change after the device went reaches nobody.
  form->SetBounds(TRect{0, 0, 10, 10});
  test::CaptureReports reports;
  EXPECT_THROW(New<TKvFormDevice>(nullptr), EAbort);
}

}  // namespace
}  // namespace slm
