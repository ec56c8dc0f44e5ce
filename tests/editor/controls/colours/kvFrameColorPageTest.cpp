#include "editor/controls/colours/kvFrameColorPage.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "editor/controls/colours/kvColorUtils.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// A left press (or move, or release) given in the sender's coordinates.
TRef<TMouseData> PageMouse(uint8_t kind, int32_t x, int32_t y) {
  auto mouse = MakeRef<TMouseData>();
  mouse->Kind = kind;
  mouse->Button = kind == kMouseMove ? 0 : kButtonLeft;
  mouse->LocalPt = TPoint{x, y};
  return mouse;
}

class ColorPages : public test::NativeToolkitTest {
 protected:
  TFrameColorPage* MakePage(uint8_t fixedComponent) {
    auto* page = New<TFrameColorPage>(tree.Root->CreateChildFrame(), fixedComponent, kColorModelHSV);
    page->SetBounds(TRect{0, 0, 216, 172});
    return page;
  }
  test::TStandaloneTree tree{400, 300};
};

TEST_F(ColorPages, LayoutPlacesTheFieldAndTheStripAtTheirDesignedSizes) {
  TFrameColorPage* page = MakePage(kComponentHue);
  EXPECT_EQ(page->GetPreferredWidth(), 128 + 20 + 8 + 60);
  EXPECT_EQ(page->GetPreferredHeight(216), 216 - 20 - 20 - 4);
  page->SetSize(100, 50);
  EXPECT_EQ(page->Width(), 216);
  EXPECT_EQ(page->Height(), 172);
  // Never lower than the preferred height of its width: 300 - 44.
  page->SetSize(300, 200);
  EXPECT_EQ(page->Height(), 256);
  page->SetSize(300, 400);
  TRect field, palette, stripBevel, strip;
  page->FieldBevel()->GetBoundsRect(field);
  page->Palette()->GetBoundsRect(palette);
  page->StripBevel()->GetBoundsRect(stripBevel);
  page->Strip()->GetBoundsRect(strip);
  // Side: the smaller of 256 - 20 (preferred height of 300, less margins) and 400 - 20.
  EXPECT_EQ(field, (TRect{10, 10, 246, 246}));
  EXPECT_EQ(palette, (TRect{2, 2, 234, 234}));
  EXPECT_EQ(stripBevel, (TRect{261, 10, 285, 246}));
  EXPECT_EQ(strip, (TRect{2, 2, 22, 234}));
  ASSERT_NE(page->Palette()->Image(), nullptr);
  EXPECT_EQ(page->Palette()->Image()->Width(), 232);
  // The arrows stand 11 pixels beside the strip and 4 above and below it.
  TPoint barAt;
  page->Bar()->GetPosition(barAt);
  EXPECT_EQ(barAt, (TPoint{-11, -4}));
  EXPECT_EQ(page->Bar()->Width(), 20 + 22);
  EXPECT_EQ(page->Bar()->Height(), 232 + 8);
}

TEST_F(ColorPages, ColoursPlaceCaretAndBarOnBothPages) {
  TFrameColorPage* hue = MakePage(kComponentHue);
  TFrameColorPage* value = MakePage(kComponentValue);
  const int32_t w = hue->Palette()->Width(), h = hue->Palette()->Height();
  ASSERT_EQ(w, 148);
  struct Case {
    const char* Name;
    TFrameColorPage* Page;
    TArgbColor Colour;
    TPoint Caret;
    double Bar;
  };
  const Case cases[] = {
      {"red on the hue page: top right, bar at the bottom", hue, 0xFFFF0000, {w - 1, 0}, 1.0},
      {"grey on the value page: bottom left", value, 0x808080, {0, h - 1}, 1 - 128 / 255.0},
      {"black on the value page", value, 0x000000, {0, h - 1}, 1.0},
      {"blue on the hue page", hue, 0x0000FF, {w - 1, 0}, 1 / 3.0},
      {"a half-value green on the value page", value, 0x008000, {49, 0}, 1 - 128 / 255.0},
  };
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(hue, {kCtlChange});
  recorder->Follow(value, {kCtlChange});
  for (const Case& c : cases) {
    c.Page->SetColor(c.Colour);
    EXPECT_EQ(c.Page->Caret()->Point(), c.Caret) << c.Name;
    EXPECT_NEAR(c.Page->Bar()->Position(), c.Bar, 1e-12) << c.Name;
  }
  // Showing a colour is no user change.
  EXPECT_TRUE(recorder->Codes.empty());
  // The value page's strip shows the caret's hue and saturation; the hue page's every hue.
  EXPECT_NEAR(value->Strip()->ValueA(), 1 / 3.0, 1e-12);
  EXPECT_EQ(value->Strip()->ValueB(), 1.0);
  EXPECT_EQ(hue->Strip()->ValueA(), 1.0);
  EXPECT_EQ(hue->Strip()->ValueB(), 1.0);
}

TEST_F(ColorPages, PickedColourGivesBackWhatWasShownUpToTheCaretsRounding) {
  TFrameColorPage* pages[2] = {MakePage(kComponentHue), MakePage(kComponentValue)};
  const TArgbColor colours[] = {0xFF0000, 0x336699, 0xC0FFEE, 0x808080, 0x010203, 0xFFFFFF, 0x7F0040};
  for (TFrameColorPage* page : pages)
    for (TArgbColor colour : colours) {
      page->SetColor(colour);
      const TArgbColor picked = page->PickedColor();
      EXPECT_EQ(AlphaOf(picked), 255);
      // One pixel of a 148-pixel field is under 2 levels of a channel at full chroma.
      EXPECT_LE(std::abs(RedOf(picked) - RedOf(colour)), 3) << std::hex << colour << " " << picked;
      EXPECT_LE(std::abs(GreenOf(picked) - GreenOf(colour)), 3) << std::hex << colour << " " << picked;
      EXPECT_LE(std::abs(BlueOf(picked) - BlueOf(colour)), 3) << std::hex << colour << " " << picked;
      double h = 0, s = 0, v = 0;
      page->PickedHSV(h, s, v);
      TRgbColor fromHsv;
      HSV2RGB(h, s, v, fromHsv);
      EXPECT_EQ(RGB24ToColor32(255, fromHsv), picked);
    }
}

TEST_F(ColorPages, MovingTheBarOrTheCaretIsAUserChange) {
  TFrameColorPage* hue = MakePage(kComponentHue);
  TFrameColorPage* value = MakePage(kComponentValue);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(hue, {kCtlChange});
  hue->SetColor(0xFF0000);
  const TArgbColor red = hue->PickedColor();
  // The top of the strip is hue 0 again, the same red as the bottom.
  TRef<TMouseData> press = PageMouse(kMouseDown, 11, 4);
  hue->Bar()->MouseEvent(press.Get());
  EXPECT_EQ(hue->Bar()->Position(), 0.0);
  EXPECT_EQ(hue->Palette()->FixedValue(), 0.0);
  EXPECT_EQ(hue->PickedColor(), red);
  EXPECT_EQ(recorder->Codes.size(), 1u);
  // Halfway down: cyan (the top-right pixel's saturation is 147 / 148).
  press = PageMouse(kMouseDown, 11, 4 + 74);
  hue->Bar()->MouseEvent(press.Get());
  EXPECT_DOUBLE_EQ(hue->Palette()->FixedValue(), 0.5);
  EXPECT_EQ(test::ImagePixel(hue->Palette()->Image(), 147, 0), 0xFF02FFFFu);
  EXPECT_EQ(recorder->Codes.size(), 2u);

  // A press left of the palette, on the field bevel's border, puts the caret at x = 0; a drag
  // follows until the release.
  recorder->Follow(value, {kCtlChange});
  value->SetColor(0x00FF00);
  TRef<TMouseData> border = PageMouse(kMouseDown, 1, 40);
  value->FieldBevel()->MouseEvent(border.Get());
  EXPECT_EQ(value->Caret()->Point(), (TPoint{0, 38}));
  EXPECT_TRUE(value->Caret()->Dragging());
  EXPECT_EQ(recorder->Codes.size(), 3u);
  // The value strip now shows the caret's hue (0) and saturation.
  EXPECT_EQ(value->Strip()->ValueA(), 0.0);
  EXPECT_NEAR(value->Strip()->ValueB(), 1 - 38 / 148.0, 1e-12);
  TRef<TMouseData> drag = PageMouse(kMouseMove, 500, -30);
  drag->Captured = true;
  drag->CapturedButton = kButtonLeft;
  value->Palette()->MouseEvent(drag.Get());
  EXPECT_EQ(value->Caret()->Point(), (TPoint{148, 0}));
  TRef<TMouseData> release = PageMouse(kMouseUp, 30, 30);
  value->Palette()->MouseEvent(release.Get());
  EXPECT_FALSE(value->Caret()->Dragging());
  TRef<TMouseData> move = PageMouse(kMouseMove, 30, 30);
  value->Palette()->MouseEvent(move.Get());
  EXPECT_EQ(value->Caret()->Point(), (TPoint{148, 0}));
  EXPECT_EQ(recorder->Codes.size(), 4u);
}

TEST_F(ColorPages, BuiltInMarkersAreDrawnAtTheirSizesAndMirrored) {
  TFrameColorPage* page = MakePage(kComponentHue);
  ASSERT_NE(page->Caret()->Picture(), nullptr);
  EXPECT_EQ(page->Caret()->Picture()->Width(), 9);
  EXPECT_EQ(page->Caret()->Picture()->Height(), 9);
  // A ring: clear in the centre and corners, opaque on the circle.
  EXPECT_EQ(AlphaOf(test::ImagePixel(page->Caret()->Picture(), 4, 4)), 0);
  EXPECT_EQ(AlphaOf(test::ImagePixel(page->Caret()->Picture(), 0, 0)), 0);
  EXPECT_EQ(AlphaOf(test::ImagePixel(page->Caret()->Picture(), 4, 0)), 255);
  EXPECT_EQ(AlphaOf(test::ImagePixel(page->Caret()->Picture(), 4, 1)), 255);
  ASSERT_NE(page->Bar()->Arrow(), nullptr);
  EXPECT_EQ(page->Bar()->Arrow()->Width(), 8);
  EXPECT_EQ(page->Bar()->Arrow()->Height(), 9);

  TRef<TImage> marker = TRef<TImage>::Adopt(page->Bar()->MakeMarkerImage(TPoint{42, 42}));
  TImage* arrow = page->Bar()->Arrow();
  const int32_t top = (42 - 9) / 2;
  for (int32_t y = 0; y < 42; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      const bool inArrow = x < 8 && y >= top && y < top + 9;
      const uint32_t expected = inArrow ? test::ImagePixel(arrow, x, y - top) : 0u;
      ASSERT_EQ(test::ImagePixel(marker.Get(), x, y), expected) << x << "," << y;
      ASSERT_EQ(test::ImagePixel(marker.Get(), 41 - x, y), expected) << "mirror of " << x << "," << y;
    }
  // Cut to a lower marker, the arrow keeps its middle rows.
  TRef<TImage> low = TRef<TImage>::Adopt(page->Bar()->MakeMarkerImage(TPoint{20, 5}));
  EXPECT_EQ(test::ImagePixel(low.Get(), 7, 2), test::ImagePixel(arrow, 7, 4));
}

}  // namespace
}  // namespace slm
