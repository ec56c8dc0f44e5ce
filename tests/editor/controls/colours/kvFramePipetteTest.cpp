/*
 * Runs a screen colour picker against a virtual X screen whose pixels the tests paint themselves,
 * so the colour expected at a point is known. Mouse records carrying screen coordinates go
 * straight to the pipette, which reads the pixel, stores it in Picked and reports a change. The
 * recorder's handler logs the colour and the visibility of a listed control at that moment, which
 * is how the tests see whether sampling came before hiding. Other tests cover the list's upkeep,
 * the eyedropper picture and the conversion from a display profile.
 */
#include "editor/controls/colours/kvFramePipette.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvThemedBevel.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
// Last: Xlib's macros.
#include "support/XRootTestSupport.h"

namespace slm {
namespace {

// The three channels differ within both colours, so swapped channels would show up in a
// comparison.
constexpr unsigned long kLeftColour = 0x2050A0;
constexpr unsigned long kRightColour = 0xC08010;

// A 64 x 64 screen of the test's own, its left half one colour and its right half another, and a
// pipette with two listed controls on a tree standing alone.
class Pipette : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
    // DISPLAY has to name the virtual screen before the first sample, or the pipette would look at
    // another one.
    display = std::make_unique<test::ScopedEnv>("DISPLAY", xvfb.Display());
    ASSERT_TRUE(test::FillRoot(xvfb.Display(), {{0, 0, 32, 64, kLeftColour}, {32, 0, 32, 64, kRightColour}}));

    tree = std::make_unique<test::TStandaloneTree>(200, 100);
    pipette = New<TFramePipette>(tree->Root->CreateChildFrame());
    pipette->SetBounds(TRect{0, 0, 24, 24});
    caret = test::AddPanel(tree->Root, TRect{50, 0, 60, 10}, 0xFF000000);
    marker = test::AddPanel(tree->Root, TRect{70, 0, 80, 10}, 0xFF000000);
    pipette->AddHideControl(caret);
    pipette->AddHideControl(marker);
    recorder = New<test::TEventRecorder>();
    // The handler runs inside the report, so it catches the caret's visibility at the time of the
    // sample; looking after the press would find it hidden. The null check serves the test that
    // frees the caret.
    recorder->OnEvent = [this](TObject*, int32_t code, void*) {
      if (code == kCtlChange) samples.push_back({pipette->Picked, caret != nullptr && caret->IsVisible()});
    };
    recorder->Follow(pipette, {kCtlChange});
  }
  void TearDown() override {
    // The null checks matter: a failed ASSERT in SetUp still leads here with the later pointers
    // unset, and one test frees the pipette itself.
    if (pipette) pipette->Free();
    tree.reset();
    if (recorder) recorder->Release();
    test::NativeToolkitTest::TearDown();
  }

  // Hands the pipette a mouse record directly; the caller states whether the mouse is captured, as
  // no real window takes the capture here.
  void Mouse(uint8_t kind, const TPoint& screen, bool captured = false) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = kind == kMouseMove ? 0 : kButtonLeft;
    m->ScreenPt = screen;
    m->Captured = captured;
    m->CapturedButton = captured ? kButtonLeft : 0;
    pipette->DispatchMouse(m.Get());
  }

  struct TSample {
    TArgbColor Picked;
    bool ListedVisible;
  };

  // Declared before the DISPLAY override, so it is destroyed after it and the variable never
  // outlives its server.
  test::TXvfb xvfb{24, "64x64"};
  std::unique_ptr<test::ScopedEnv> display;
  std::unique_ptr<test::TStandaloneTree> tree;
  TFramePipette* pipette = nullptr;
  test::TTestPanel* caret = nullptr;
  test::TTestPanel* marker = nullptr;
  test::TEventRecorder* recorder = nullptr;
  std::vector<TSample> samples;
};

TEST_F(Pipette, APressSamplesBeforeHidingTheListAndADragSamplesUntilRelease) {
  Mouse(kMouseDown, TPoint{5, 5});
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].Picked, kLeftColour);
  EXPECT_TRUE(samples[0].ListedVisible) << "the first sample must see the listed controls";
  EXPECT_FALSE(caret->IsVisible());
  EXPECT_FALSE(marker->IsVisible());

  Mouse(kMouseMove, TPoint{40, 20}, true);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].Picked, kRightColour);
  EXPECT_FALSE(samples[1].ListedVisible);
  // Off the screen nothing is read.
  Mouse(kMouseMove, TPoint{100, 20}, true);
  // A point outside the 64 x 64 screen still gives a report, with 0 as its colour.
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[2].Picked, 0u);
  // A move without the capture is no drag.
  Mouse(kMouseMove, TPoint{5, 5});
  EXPECT_EQ(samples.size(), 3u);

  // Release takes no sample of its own; it ends the drag and shows the listed controls again.
  Mouse(kMouseUp, TPoint{5, 5});
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_TRUE(caret->IsVisible());
  EXPECT_TRUE(marker->IsVisible());
}

TEST_F(Pipette, FreeingThePipetteShowsTheHiddenControlsAgain) {
  Mouse(kMouseDown, TPoint{5, 5});
  ASSERT_FALSE(caret->IsVisible());
  pipette->Free();
  // Cleared so that TearDown does not free it a second time.
  pipette = nullptr;
  FreeDeferredControls();
  EXPECT_TRUE(caret->IsVisible());
  EXPECT_TRUE(marker->IsVisible());
}

TEST_F(Pipette, ADestroyedOrRemovedControlLeavesTheList) {
  caret->Free();
  caret = nullptr;
  FreeDeferredControls();
  EXPECT_EQ(pipette->HideList, (std::vector<TFrameControl*>{marker}));
  pipette->RemoveHideControl(marker);
  EXPECT_TRUE(pipette->HideList.empty());
  // The list is empty by now, so a press has nothing to hide and the marker stays visible.
  Mouse(kMouseDown, TPoint{5, 5});
  EXPECT_TRUE(marker->IsVisible());
}

TEST_F(Pipette, WithoutAScreenThePipettePicksZeroAndStillReports) {
  Mouse(kMouseDown, TPoint{5, 5});
  // A real colour is picked first, so the 0 below proves that a failed read overwrites Picked
  // instead of leaving the old value.
  ASSERT_EQ(samples.back().Picked, kLeftColour);
  test::ScopedEnv none("DISPLAY", "");
  pipette->Sample(TPoint{5, 5});
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples.back().Picked, 0u);
}

TEST_F(Pipette, ThePictureIsASixteenPixelEyedropperWithItsTipAtTheBottomLeft) {
  TImage* picture = pipette->Picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 16);
  EXPECT_EQ(picture->Height(), 16);
  // The tip is drawn, the opposite corner is clear.
  EXPECT_EQ(GetImagePixelAlpha(picture, 0, 15), 255);
  EXPECT_EQ(GetImagePixelAlpha(picture, 0, 0), 0);
}

TEST_F(Pipette, TheEyedropperShowsThroughThePaintedBevel) {
  const TAllocFrameBevelHook saved = AllocFrameBevel;
  // The hook is global and is swapped just while this pipette is created; the fixture's own was
  // made before the swap.
  AllocFrameBevel = &CreateThemedBevel;
  test::TStandaloneTree own(40, 40);
  auto* themed = New<TFramePipette>(own.Root->CreateChildFrame());
  AllocFrameBevel = saved;
  themed->SetBounds(TRect{0, 0, 24, 24});
  own.Frame->BuildInvalidRegion();
  // The picture lies centred: its tip pixel (0, 15) at (4, 19), dark grey (blending may round a
  // level), not the bevel's window fill.
  const uint32_t tip = own.Surface()->PixelAt(4, 19);
  // Checks the three channels one by one, each allowed 0x1E to 0x22.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((tip >> shift) & 0xFF), 0x20, 2) << std::hex << tip;
}

TEST_F(Pipette, AManagedPipetteGivesTheDisplaysColourInSRGB) {
  // A muted colour, inside both gamuts, so that the way back is exact within rounding.
  constexpr unsigned long kMuted = 0x807060;
  ASSERT_TRUE(test::FillRoot(xvfb.Display(), {{0, 50, 8, 8, kMuted}}));
  SetDisplayColorProfile(AdobeRGBProfile, false);
  pipette->ColorManaged = true;
  // Lies inside the 8 x 8 patch painted at (0, 50).
  pipette->Sample(TPoint{2, 52});
  SetDisplayColorProfile(nullptr, false);
  ASSERT_EQ(samples.size(), 1u);
  const TArgbColor picked = samples[0].Picked;
  EXPECT_NE(picked, kMuted);
  // Shown on the display again, the sRGB colour is what the screen holds.
  const TRgbColor back = ColorToProfile(AdobeRGBProfile, 0xFF000000u | picked);
  // Two conversions in 8 bits can each round, hence the tolerance of 2 on a channel.
  EXPECT_NEAR(back.R, (kMuted >> 16) & 0xFF, 2);
  EXPECT_NEAR(back.G, (kMuted >> 8) & 0xFF, 2);
  EXPECT_NEAR(back.B, kMuted & 0xFF, 2);
  // On an sRGB display nothing is converted.
  pipette->Sample(TPoint{2, 52});
  // ColorManaged is still true here; with the profile taken away the pixel comes through
  // unchanged.
  EXPECT_EQ(samples.back().Picked, kMuted);
}

}  // namespace
}  // namespace slm
