/*
 * Checks the popup shadow service: once installed, it is the hook that popups use, and its result
 * is a larger bitmap whose extra border equals the margin reported by a drop shadow object of the
 * same size. The picture is a flat translucent block, so size, centre and edges can be checked by
 * simple arithmetic.
 */
#include "slide/files/SlideImagingServices.h"

#include <gtest/gtest.h>

#include "imaging/pixels/kvBitmap.h"
#include "slide/generated/DropShadow2.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

TEST(PopupShadow, TheBlurSurroundsThePictureEvenlyAndKeepsItsInk) {
  TPopupShadowHook previous = PopupShadowHook;
  InstallSlideImagingServices();
  EXPECT_EQ(PopupShadowHook, &SlidePopupShadow);
  // The hook is a global, so it is put back before the first ASSERT could end the test early.
  PopupShadowHook = previous;

  auto source = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(60, 30, FormatA8R8G8B8));
  source->FillRect(TRect{0, 0, 60, 30}, 0xA0000000);
  TRef<TDropShadow> reference = MakeRef<TDropShadow>();
  reference->SetSize(4.0);
  const int32_t margin = reference->Margin();
  auto shadow = TRef<TDirectBitmap>::Adopt(SlidePopupShadow(source.Get(), 4.0));
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->Width(), 60 + 2 * margin);
  EXPECT_EQ(shadow->Height(), 30 + 2 * margin);
  const auto alphaAt = [&](int32_t x, int32_t y) { return static_cast<int32_t>(shadow->Row32(y)[x] >> 24); };
  EXPECT_EQ(shadow->Row32(margin + 15)[margin + 30] & 0x00FFFFFFu, 0u);  // black
  // 0xA0 is 160: this far from the edges the blur must leave the fill's alpha as it was.
  EXPECT_NEAR(alphaAt(margin + 30, margin + 15), 160, 4);
  EXPECT_EQ(alphaAt(0, 0), 0);
  // Soft at the edge, and the same on opposite sides.
  const int32_t left = alphaAt(margin, margin + 15), right = alphaAt(margin + 59, margin + 15);
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 160);
  EXPECT_NEAR(left, right, 2);
  EXPECT_EQ(SlidePopupShadow(nullptr, 4.0), nullptr);
}

}  // namespace
}  // namespace slm
