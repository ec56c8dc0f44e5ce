/*
 * Checks three things that meet in gradient popups: how a colour is worked out between stops, how
 * a gradient panel picks its pixel format and caches its painted strip, and how a form fades in.
 * The colour test is plain arithmetic, while the others run on the toolkit fixture. The fade tests
 * replace the global alpha hook with a recorder before the form is shown, then step the fixture's
 * clock and call Pump, so each alpha is tied to a known elapsed time.
 */
#include "toolkit/popups/kvFrameGradientPanels.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Channels are interpolated one by one and halves round up: at 0.25, midway between the first two
// stops, alpha is (255 + 128) / 2 = 191.5, giving 0xC0, and red is 127.5, giving 0x80. An empty
// stop list yields 0, transparent black.
TEST(GradientColours, StopsInterpolateAndHoldOutsideTheirRange) {
  const std::vector<TGradientStop> stops = {{0.0f, 0xFF000000}, {0.5f, 0x80FF0000}, {1.0f, 0xFF0000FF}};
  struct Case {
    const char* name;
    float position;
    TArgbColor expected;
  };
  const Case cases[] = {
      {"before the first", -1.0f, 0xFF000000}, {"at the first", 0.0f, 0xFF000000},
      {"halfway to the second", 0.25f, 0xC0800000}, {"at the second", 0.5f, 0x80FF0000},
      {"after the last", 2.0f, 0xFF0000FF},
  };
  for (const Case& c : cases) EXPECT_EQ(GradientColorAt(stops, c.position), c.expected) << c.name;
  EXPECT_EQ(GradientColorAt({}, 0.5f), 0u);
}

class GradientPanels : public test::NativeToolkitTest {};

TEST_F(GradientPanels, OneTranslucentStopPaintsWithAlphaAndOpaqueStopsDoNot) {
  test::TStandaloneTree tree(64, 40);
  TGradientPanel* panel = CreateGradientPanel(tree.Root->CreateChildFrame(), "BkGround");
  panel->SetBounds(TRect{0, 0, 64, 40});
  EXPECT_EQ(panel->Name, "BkGround");
  // The defaults run from transparent black.
  EXPECT_EQ(panel->PixelFormat(), FormatA8R8G8B8);
  const TGradientStop opaque[] = {{0.0f, 0xFF101010}, {1.0f, 0xFFF0F0F0}};
  // The second argument is the index of the last stop, not a count, so 1 takes in both stops of
  // the array.
  panel->SetGradient(opaque, 1);
  EXPECT_EQ(panel->PixelFormat(), FormatR8G8B8);
  tree.Root->Frame()->PaintHandler(tree.Surface());
  panel->Paint(tree.Surface());
  ASSERT_NE(panel->Cache(), nullptr);
  // Vertical: a strip 128 wide and as high as the panel, dark at the top, light at the bottom.
  EXPECT_EQ(panel->Cache()->Width(), 128);
  EXPECT_EQ(panel->Cache()->Height(), 40);
  EXPECT_FALSE(panel->Cache()->PixelFormat()->HasAlpha());
  const TGradientStop translucent[] = {{0.0f, 0xFF101010}, {1.0f, 0x80F0F0F0}};
  panel->SetGradient(translucent, 1);
  // A new gradient drops the cached strip at once and the next Paint builds another, so a pointer
  // from Cache() must not be held across SetGradient.
  EXPECT_EQ(panel->Cache(), nullptr);
  panel->Direction = kGradientHorizontal;
  panel->Paint(tree.Surface());
  ASSERT_NE(panel->Cache(), nullptr);
  EXPECT_TRUE(panel->Cache()->PixelFormat()->HasAlpha());
  EXPECT_EQ(panel->Cache()->Width(), 64);
  EXPECT_EQ(panel->Cache()->Height(), 128);
  // Column 63 is the last of 64 and reaches the final stop's alpha, 0x80 = 128; column 0 has the
  // first stop's 255.
  EXPECT_EQ(GetImagePixelAlpha(panel->Cache(), 63, 5), 128);
  EXPECT_EQ(GetImagePixelAlpha(panel->Cache(), 0, 5), 255);
}

TEST_F(GradientPanels, AMouseTransparentPanelIsNeverHit) {
  test::TStandaloneTree tree(64, 40);
  TGradientPanel* panel = CreateGradientPanel(tree.Root->CreateChildFrame(), "g");
  panel->SetBounds(TRect{0, 0, 64, 40});
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  mouse->LocalPt = TPoint{5, 5};
  // The same point is tested before and after the flag is set, so the zero comes from the flag and
  // not from a miss.
  EXPECT_NE(panel->HitTestMouse(mouse.Get()), 0);
  panel->MouseTransparent = true;
  EXPECT_EQ(panel->HitTestMouse(mouse.Get()), 0);
}

// Records the alphas the fade sets; a window that can be translucent, or one that cannot.
std::vector<int32_t> gAlphas;
TFrameFormAlphaHook gRealAlpha = nullptr;
bool RecordAlpha(TFrameForm*, uint8_t alpha) {
  gAlphas.push_back(alpha);
  return true;
}
bool NoLayeredWindows(TFrameForm*, uint8_t alpha) {
  gAlphas.push_back(alpha);
  return false;
}

// Restores the hook when the scope ends, also when an ASSERT leaves the test early. The old hook
// is kept in one global, so only one swap may be alive at a time.
struct TAlphaHookSwap {
  explicit TAlphaHookSwap(TFrameFormAlphaHook hook) {
    gAlphas.clear();
    gRealAlpha = FrameFormAlphaHook;
    FrameFormAlphaHook = hook;
  }
  ~TAlphaHookSwap() { FrameFormAlphaHook = gRealAlpha; }
};

TEST_F(GradientPanels, AFadeRisesWithTheClockAndEndsOpaque) {
  TAlphaHookSwap swap(&RecordAlpha);
  TFrameForm* form = CreateFrameFormHook(PlainFormStyle());
  auto* handler = New<TFormHandler>(form);
  ASSERT_TRUE(ShowFormFaded(form, 75));
  EXPECT_TRUE(form->IsVisible());
  ASSERT_NE(form->RootControl()->Events()->Tags(), nullptr);
  // The running animator is the single entry in the root control's tag list.
  EXPECT_EQ(form->RootControl()->Events()->Tags()->Count(), 1);
  clock.Advance(30);
  Pump();
  clock.Advance(60);
  Pump();
  ASSERT_GE(gAlphas.size(), 3u);
  EXPECT_EQ(gAlphas.front(), 0);
  // After 30 of 75 ms the alpha is 30 * 255 / 75 = 102. The second step brings the clock to 90 ms,
  // past the end, where the value stops at 255.
  EXPECT_EQ(gAlphas[1], 30 * 255 / 75);
  EXPECT_EQ(gAlphas.back(), 255);
  // The animator is gone from the tag list and no further tick sets an alpha.
  EXPECT_EQ(form->RootControl()->Events()->Tags()->Count(), 0);
  const size_t settled = gAlphas.size();
  clock.Advance(50);
  Pump();
  EXPECT_EQ(gAlphas.size(), settled);
  handler->Free();
}

TEST_F(GradientPanels, AFormGoneMidFadeStopsTheAnimator) {
  TAlphaHookSwap swap(&RecordAlpha);
  TFrameForm* form = CreateFrameFormHook(PlainFormStyle());
  auto* handler = New<TFormHandler>(form);
  ASSERT_TRUE(ShowFormFaded(form, 75));
  handler->Free();
  // Carries out the postponed frees before the clock moves, so a tick that still reached the form
  // would touch a freed object.
  FreeDeferredControls();
  const size_t before = gAlphas.size();
  clock.Advance(100);
  Pump();
  EXPECT_EQ(gAlphas.size(), before);
}

TEST_F(GradientPanels, WithoutLayeredWindowsTheFormShowsAtOnce) {
  TAlphaHookSwap swap(&NoLayeredWindows);
  struct Case {
    int32_t duration;
    bool result;
  };
  // A duration of zero or less asks for no fade, so showing at once counts as success; 75 asks for
  // one the hook refuses, hence false. The form is visible in each case.
  const Case cases[] = {{75, false}, {0, true}, {-5, true}};
  for (const Case& c : cases) {
    TFrameForm* form = CreateFrameFormHook(PlainFormStyle());
    auto* handler = New<TFormHandler>(form);
    EXPECT_EQ(ShowFormFaded(form, c.duration), c.result) << c.duration;
    EXPECT_TRUE(form->IsVisible()) << c.duration;
    EXPECT_EQ(form->RootControl()->Events()->Tags(), nullptr) << c.duration;
    handler->Free();
  }
}

}  // namespace
}  // namespace slm
