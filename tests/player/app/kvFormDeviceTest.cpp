#include "player/app/kvFormDevice.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/app/kvEventList.h"
#include "foundation/core/kxExceptions.h"
#include "support/TestSupport.h"
#include "toolkit/forms/NoWindowController.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

// A controller without a window whose client area sits 4 right and 22 down of the form's corner.
TFormController* MakeFramedController(TKvForm* form) {
  return New<test::TNoWindowController>(form, TRect{100, 50, 740, 530}, TRect{4, 22, 4, 4});
}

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
