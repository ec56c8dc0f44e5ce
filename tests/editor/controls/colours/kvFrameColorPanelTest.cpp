/*
 * Tests the colour swatch, which lays a colour face over a checkerboard, and the two things that
 * hold swatches: a registry and a list of recent colours. Pixels and bounds are read back from the
 * controls, and recorders collect the click, change and destroying events. The last part sets a
 * display profile around its test and checks that only the colour shown on the face is converted,
 * not the one the swatch stores.
 */
#include "editor/controls/colours/kvFrameColorPanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {
namespace {

class ColorSwatches : public test::NativeToolkitTest {};

// The colour of an image pixel, opaque.
TArgbColor PixelOf(TImage* image, int32_t x, int32_t y) {
  // The four bytes come as blue, green, red, alpha; the alpha read is dropped and 0xFF put in its
  // place, so 40 C0 20 becomes 0xFF20C040. A missing level gives 0, which no opaque expected
  // colour can equal.
  TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
  if (level == nullptr) return 0;
  uint8_t pixel[4] = {0, 0, 0, 0};
  level->GetPixels(pixel, 4, 0, x, y, 1);
  return 0xFF000000u | TArgbColor{pixel[2]} << 16 | TArgbColor{pixel[1]} << 8 | pixel[0];
}

TEST_F(ColorSwatches, TheCheckerboardAlternatesButtonFaceAndWhiteByCell) {
  TRef<TImage> checker = TRef<TImage>::Adopt(MakeCheckerImage(20, 12, 4));
  ASSERT_EQ(checker->Width(), 20);
  ASSERT_EQ(checker->Height(), 12);
  const TArgbColor face = 0xFF000000u | SysColor32(platform::COLOR_BTNFACE), white = 0xFFFFFFFFu;
  struct Case {
    int32_t x, y;
    TArgbColor expected;
  };
  // A cell is white when its column and row numbers add up to an even number: 19, 11 lies in cell
  // 4, 2 and is white, 12, 11 in cell 3, 2 and is button face.
  const Case cases[] = {{0, 0, white},  {3, 3, white},   {4, 0, face},    {0, 4, face},
                        {4, 4, white}, {19, 11, white}, {16, 11, white}, {12, 11, face}};
  for (const Case& c : cases) EXPECT_EQ(PixelOf(checker.Get(), c.x, c.y), c.expected) << "at " << c.x << "," << c.y;
}

TEST_F(ColorSwatches, SmallSwatchesShowFourPixelSquaresLargerOnesEight) {
  test::TStandaloneTree tree(200, 100);
  struct Case {
    int32_t width, height, cell;
  };
  // The shorter side decides: 40 x 20 still gets squares of 4, while 24 x 24 gets 8.
  const Case cases[] = {{20, 30, 4}, {40, 30, 8}, {40, 20, 4}, {24, 24, 8}};
  for (const Case& c : cases) {
    auto* swatch = New<TFrameColorPanel>(tree.Root->CreateChildFrame(), nullptr);
    swatch->SetBounds(TRect{0, 0, c.width, c.height});
    TImage* checker = swatch->Checker->Image;
    ASSERT_NE(checker, nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(checker->Width(), c.width);
    // The first square ends at the cell size.
    EXPECT_EQ(PixelOf(checker, c.cell - 1, 0), 0xFFFFFFFFu) << c.width << "x" << c.height;
    EXPECT_NE(PixelOf(checker, c.cell, 0), 0xFFFFFFFFu) << c.width << "x" << c.height;
    EXPECT_EQ(swatch->Face->Width(), c.width);
    swatch->Free();
  }
}

TEST_F(ColorSwatches, AClickOnTheFaceIsTheSwatchsClickUnlessItIgnoresTheMouse) {
  test::TStandaloneTree tree(200, 100);
  auto* swatch = New<TFrameColorPanel>(tree.Root->CreateChildFrame(), nullptr);
  swatch->SetBounds(TRect{10, 10, 40, 40});
  swatch->SetColor(0x80FF0000u);
  EXPECT_EQ(swatch->Color(), 0x80FF0000u);
  EXPECT_EQ(swatch->Face->GetColor(), 0x80FF0000u);
  TRef<test::TEventRecorder> recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(swatch, {kCtlClick});
  // A click is a press and a release at the same point; the swatch starts at 10, 10, so screen 20,
  // 20 is local 10, 10. The face gets the message only if its hit test takes it.
  auto press = [&] {
    for (uint8_t kind : {kMouseDown, kMouseUp}) {
      TRef<TMouseData> m = MakeRef<TMouseData>();
      m->Kind = kind;
      m->Button = kButtonLeft;
      m->ScreenPt = TPoint{20, 20};
      m->LocalPt = TPoint{10, 10};
      if (swatch->Face->HitTestMouse(m.Get()) != 0) swatch->Face->DispatchMouse(m.Get());
    }
  };
  press();
  EXPECT_EQ(recorder->Codes, (std::vector<int32_t>{kCtlClick}));
  swatch->SetNoMouse(true);
  press();
  EXPECT_EQ(recorder->Codes.size(), 1u);
  swatch->Free();
}

TEST_F(ColorSwatches, FreeingTheRegistryDetachesItsSwatchesAndFreedSwatchesLeaveIt) {
  test::TStandaloneTree tree(200, 100);
  TFrameColorPanelReg* registry = New<TFrameColorPanelReg>();
  auto* a = New<TFrameColorPanel>(tree.Root->CreateChildFrame(), registry);
  auto* b = New<TFrameColorPanel>(tree.Root->CreateChildFrame(), registry);
  EXPECT_EQ(registry->Panels, (std::vector<TFrameColorPanel*>{a, b}));
  a->Free();
  EXPECT_EQ(registry->Panels, (std::vector<TFrameColorPanel*>{b}));
  // The registry pointer is not used after this. The swatch outlives the registry, so its own
  // pointer has to be cleared or the next SetColor would reach a dead object.
  registry->Release();
  EXPECT_EQ(b->Registry, nullptr);
  b->SetColor(0xFF123456u);  // no registry to ask
  EXPECT_EQ(b->Face->GetColor(), 0xFF123456u);
}

TEST_F(ColorSwatches, ASeventeenthColourFreesTheOldestAndTheNewestIsLeftAndSelected) {
  test::TStandaloneTree tree(400, 100);
  auto* list = New<TFrameColorList>(tree.Root->CreateChildFrame());
  list->SetBounds(TRect{0, 0, 344, 24});
  TRef<test::TEventRecorder> gone = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  for (uint32_t i = 1; i <= 16; ++i) list->AddColor(0xFF000000u | i);
  // New colours go to the front, so the back item is the first one added, 0xFF000001. It has to be
  // followed before the seventeenth colour pushes it out.
  gone->Follow(list->Items.back(), {kCtlDestroying});
  list->AddColor(0xFF000011u);
  ASSERT_EQ(list->Items.size(), 16u);
  EXPECT_EQ(gone->Codes, (std::vector<int32_t>{kCtlDestroying})) << "the oldest swatch must be freed";
  EXPECT_EQ(list->Items.front()->Color(), 0xFF000011u);
  EXPECT_EQ(list->Items.back()->Color(), 0xFF000002u);
  EXPECT_EQ(list->Selected, 0);
  EXPECT_EQ(list->SelectedColor(), 0xFF000011u);
  // Slots: b = 2, l = (344 - 4 - 30) / 16 = 19.375; item m at b + round(l m) + m b, inside the
  // inner panel that starts b in.
  struct Case {
    size_t m;
    int32_t x, width;
  };
  // Item 1 starts at 2 + round(19.375) + 2 = 23 and item 2 at 2 + round(38.75) + 4 = 45. A width
  // is the difference of two rounded edges, so item 1 gets 39 - 19 = 20 while its neighbours get
  // 19, and rounding errors do not add up along the list.
  const Case cases[] = {{0, 2, 19}, {1, 23, 20}, {2, 45, 19}, {15, 323, 19}};
  for (const Case& c : cases) {
    TRect r;
    list->Items[c.m]->GetBoundsRect(r);
    EXPECT_EQ(r.Left + 2, c.x) << "item " << c.m;
    EXPECT_EQ(r.Right - r.Left, c.width) << "item " << c.m;
    EXPECT_EQ(r.Bottom - r.Top, 20) << "item " << c.m;
  }
  // A click on an item selects it and reports.
  TRef<test::TEventRecorder> changes = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  changes->Follow(list, {kCtlChange});
  // Counting back from 0xFF000011 at index 0, index 3 holds 0xFF00000E.
  list->Items[3]->Notify(kCtlClick, nullptr);
  EXPECT_EQ(list->Selected, 3);
  EXPECT_EQ(list->SelectedColor(), 0xFF00000Eu);
  EXPECT_EQ(changes->Codes.size(), 1u);
  list->Clear();
  EXPECT_EQ(list->SelectedColor(), 0u);
  list->Free();
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The display shows another profile than sRGB for one test.
class ManagedSwatches : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    // The profile is set after the base set-up and reset before the base tear-down, so it applies
    // to the test body alone.
    SetDisplayColorProfile(AdobeRGBProfile, false);
  }
  void TearDown() override {
    SetDisplayColorProfile(nullptr, false);
    test::NativeToolkitTest::TearDown();
  }
};

TEST_F(ManagedSwatches, ARegistryThatManagesColoursShowsThemInTheDisplayProfileKeepingAlpha) {
  test::TStandaloneTree tree(400, 100);
  auto* list = New<TFrameColorList>(tree.Root->CreateChildFrame());
  list->SetBounds(TRect{0, 0, 344, 24});
  list->AddColor(0x8020C040u);
  TFrameColorPanel* swatch = list->Items.front();
  EXPECT_EQ(swatch->Face->GetColor(), 0x8020C040u);
  list->SetColorManaged(true);
  const TRgbColor inProfile = ColorToProfile(AdobeRGBProfile, 0xFF20C040u);
  // The colour is converted as an opaque one and the original alpha, 0x80, is put back on top. The
  // check after this guards the test itself: if the profile left the colour alone, an unconverted
  // face would pass too.
  const TArgbColor expected = 0x80000000u | TArgbColor{inProfile.R} << 16 | TArgbColor{inProfile.G} << 8 | inProfile.B;
  ASSERT_NE(expected, 0x8020C040u) << "the profile must change this colour";
  EXPECT_EQ(swatch->Face->GetColor(), expected);
  EXPECT_EQ(swatch->Color(), 0x8020C040u) << "the swatch keeps the colour it was given";
  list->SetColorManaged(false);
  EXPECT_EQ(swatch->Face->GetColor(), 0x8020C040u);
  list->Free();
}

}  // namespace
}  // namespace slm
