/*
 * Checks panels and images by painting and hit-testing them in a standalone tree. A test allocates
 * its control in a child frame of the root, changes it through its setters, then compares fields,
 * hit results or surface pixels. Painted first redraws what is dirty, so each pixel check also
 * shows that the change before it was invalidated. Both fixtures rest on ControlsTest, which
 * installs the themed controls for a test and puts the hooks back afterwards.
 */
#include "toolkit/controls/kvCommFrameControls.h"

#include <gtest/gtest.h>

#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

using test::Mouse;
using test::Painted;
using test::TStandaloneTree;

// An image of w x h filled with the colour, with its left half transparent when asked.
TImage* MakeImage(int32_t w, int32_t h, TArgbColor colour, bool leftHalfClear = false) {
  auto* b = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  b->FillRect(TRect{0, 0, w, h}, colour);
  // The right edge is exclusive, so a width of 20 clears x 0 to 9 and leaves 10 to 19 in the
  // colour. The fill replaces the alpha too, which the hit tests depend on.
  if (leftHalfClear) b->FillRect(TRect{0, 0, w / 2, h}, 0);
  return ImageFromBitmap(b, true, u"");
}

class Panels : public test::ControlsTest {};

TEST_F(Panels, FillWithTheStylesFaceUntilMadeTransparent) {
  TStandaloneTree tree(60, 40);
  // The black panel goes in first and lies behind the tested one, so a transparent panel shows a
  // known colour.
  test::AddPanel(tree.Root, TRect{0, 0, 60, 40}, 0xFF000000u);
  TFramePanel* panel = AllocFramePanel(tree.Root->CreateChildFrame(), nullptr);
  panel->SetBounds(TRect{10, 10, 50, 30});
  EXPECT_EQ(panel->Brush, Styles()->GetFaceBrush());
  EXPECT_EQ(Painted(tree, 20, 20), Styles()->FaceColor | 0xFF000000u);
  panel->SetColor(0xFF204060u);
  EXPECT_EQ(panel->GetColor(), 0xFF204060u);
  EXPECT_EQ(Painted(tree, 20, 20), 0xFF204060u);
  // Colour 0 drops the brush altogether instead of painting with a clear one, and the black panel
  // shows through again.
  panel->SetColor(0);
  EXPECT_EQ(panel->Brush, nullptr);
  EXPECT_EQ(Painted(tree, 20, 20), 0xFF000000u);
  // A transparent panel invalidates only its caption.
  panel->SetCaption(u"Hi");
  // Painting first clears the dirt left by SetCaption, so the rectangle read below comes from
  // Invalidate alone.
  tree.Frame->BuildInvalidRegion();
  panel->Invalidate();
  EXPECT_EQ(panel->DirtyRect(), panel->CaptionRect());
  // Two empty rectangles would also compare equal, so the caption must be shown to have an area.
  EXPECT_FALSE(IsEmptyRect(panel->CaptionRect()));
}

TEST_F(Panels, PlaceTheCaptionByAlignment) {
  TStandaloneTree tree(200, 60);
  TFramePanel* panel = AllocFramePanel(tree.Root->CreateChildFrame(), nullptr);
  panel->SetBounds(TRect{0, 0, 150, 40});
  panel->SetCaption(u"Caption");
  // Text width depends on the font in use, so the expected positions are derived from the measured
  // value.
  const int32_t w = panel->CaptionText->GetTextWidth();
  TTextFontMetrics metrics;
  panel->CaptionText->GetFontMetrics(metrics);
  struct Case {
    uint8_t Alignment;
    int32_t X;
  };
  // With a text width of 50, for example, the three positions are 0, 100 and 50.
  const Case cases[] = {{kPanelCaptionLeft, 0}, {kPanelCaptionRight, 150 - w}, {kPanelCaptionCentre, (150 - w) / 2}};
  for (const Case& c : cases) {
    panel->SetCaptionAlignment(c.Alignment);
    EXPECT_EQ(panel->CaptionX, c.X) << int(c.Alignment);
    EXPECT_EQ(panel->CaptionY, (40 - metrics.Height) / 2);
    // The baseline counts from the top of the panel: with a height of 16 and an ascent of 13,
    // CaptionY is 12 and the baseline 25.
    EXPECT_EQ(panel->Baseline, metrics.Ascent + panel->CaptionY);
  }
  EXPECT_EQ(panel->GetPreferredWidth(), w);
  // At half the text width, right alignment would work out as w / 2 - w, a negative start; it is
  // held at 0 so the beginning of the text stays visible.
  panel->SetSize(w / 2, 40);
  panel->SetCaptionAlignment(kPanelCaptionRight);
  EXPECT_EQ(panel->CaptionX, 0) << "never negative";
}

TEST_F(Panels, DisabledCaptionsTakeTheShadowColour) {
  TStandaloneTree tree(100, 40);
  TFramePanel* panel = AllocFramePanel(tree.Root->CreateChildFrame(), nullptr);
  panel->SetBounds(TRect{0, 0, 100, 40});
  panel->SetCaption(u"Text");
  panel->SetEnabled(false);
  TFontParams font;
  panel->GetFont(font);
  // Font colours have no alpha, hence the conversion. The font answered by GetFont and the caption
  // text already built must both change.
  EXPECT_EQ(font.TextColor, Color32ToRGB24(Styles()->ShadowColor));
  EXPECT_EQ(panel->CaptionText->FontParams().TextColor, Color32ToRGB24(Styles()->ShadowColor));
  panel->SetEnabled(true);
  panel->GetFont(font);
  EXPECT_EQ(font.TextColor, Styles()->DefaultFont.TextColor);
}

TEST_F(Panels, MouseModesDecideHitsAndClicks) {
  TStandaloneTree tree(100, 40);
  TFramePanel* panel = AllocFramePanel(tree.Root->CreateChildFrame(), nullptr);
  panel->SetBounds(TRect{0, 0, 100, 40});
  test::TEventRecorder* recorder = New<test::TEventRecorder>();
  recorder->Follow(panel, {kCtlClick});
  struct Case {
    uint8_t Mode;
    int32_t Hit;
    size_t Clicks;
  };
  // Mode 0 lets the mouse through, mode 1 takes the hit but sends no click, and mode 2 does both.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    panel->MouseMode = c.Mode;
    recorder->Codes.clear();
    EXPECT_EQ(panel->PtInControl(5, 5), c.Hit) << int(c.Mode);
    Mouse(tree, kMouseDown, 5, 5, kButtonLeft);
    Mouse(tree, kMouseUp, 5, 5, kButtonLeft);
    EXPECT_EQ(recorder->Codes.size(), c.Clicks) << int(c.Mode);
  }
  recorder->Free();
}

class Images : public test::ControlsTest {};

TEST_F(Images, HitTestByAlpha) {
  TStandaloneTree tree(100, 40);
  TFrameImage* image = AllocFrameImage(tree.Root->CreateChildFrame());
  image->SetImage(MakeImage(20, 10, 0xFFFF0000u, true), true, kImageSizeToImage, 255);
  EXPECT_EQ(image->Width(), 20);
  struct Case {
    const char* Name;
    int32_t HitAlpha;
    TArgbColor Background;
    int32_t X, Y, Hit;
  };
  // A point hits when the alpha of the pixel or of the background reaches HitAlpha. 256 is above
  // the largest alpha, 255, so nothing hits; 0 accepts even a clear pixel; a background alpha of
  // 0x80, or 128, fails against 200.
  const Case cases[] = {
      {"default never hits", 256, 0, 15, 5, 0},
      {"opaque pixel", 1, 0, 15, 5, 1},
      {"clear pixel", 1, 0, 5, 5, 0},
      {"plain rectangle", 0, 0, 5, 5, 1},
      {"outside the image", 1, 0, 25, 5, 0},
      {"opaque background", 1, 0xFF00FF00u, 5, 5, 1},
      {"background below the threshold", 200, 0x8000FF00u, 5, 5, 0},
  };
  for (const Case& c : cases) {
    image->HitAlpha = c.HitAlpha;
    image->SetBackground(c.Background);
    EXPECT_EQ(image->PtInControl(c.X, c.Y), c.Hit) << c.Name;
  }
}

TEST_F(Images, DisabledImagesDrawAtHalfAlpha) {
  TStandaloneTree tree(40, 20);
  test::AddPanel(tree.Root, TRect{0, 0, 40, 20}, 0xFF000000u);
  TFrameImage* image = AllocFrameImage(tree.Root->CreateChildFrame());
  image->SetImage(MakeImage(10, 10, 0xFFFFFFFFu), true, kImageSizeToImage, 255);
  EXPECT_GE(Painted(tree, 5, 5) & 0xFF, 254u);
  image->SetEnabled(false);
  const TArgbColor half = Painted(tree, 5, 5);
  // White over black makes the blue channel equal to the alpha used, so half alpha reads as about
  // 127.
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 2);
  ASSERT_NE(image->DisabledImage, nullptr);
  EXPECT_EQ(test::ImagePixel(image->DisabledImage, 3, 3) >> 24, 127u);
  // The draw value fades the drawing as well.
  image->SetEnabled(true);
  image->SetImage(image->Image, false, kImageKeepSize, 64);
  EXPECT_NEAR(static_cast<int>(Painted(tree, 5, 5) & 0xFF), 64, 2);
}

TEST_F(Images, SizeModesAndTransforms) {
  TStandaloneTree tree(100, 100);
  test::AddPanel(tree.Root, TRect{0, 0, 100, 100}, 0xFF000000u);
  TFrameImage* image = AllocFrameImage(tree.Root->CreateChildFrame());
  image->SetImage(MakeImage(10, 10, 0xFF00FF00u), true, kImageSizeToImage, 255);
  // No image with size-to-image shrinks the control to nothing, so it needs a new size before the
  // keep-size case.
  image->SetImage(nullptr, false, kImageSizeToImage, 255);
  EXPECT_EQ(image->Width(), 0);
  EXPECT_EQ(image->Height(), 0);
  image->SetSize(60, 60);
  image->SetImage(MakeImage(10, 10, 0xFF00FF00u), true, kImageKeepSize, 255);
  EXPECT_EQ(image->Width(), 60);
  // Doubled about the image's centre: 5,5 stays, the image covers 0..20 less 5.
  image->SetScaleTransform(0.5f, 0.5f, 2);
  EXPECT_EQ(image->TransformState, 1);
  // The edges lie 5 from the centre and move out to 10, which gives 5 - 10 = -5 and 5 + 10 = 15.
  EXPECT_EQ(image->ImageRect(), (TRect{-5, -5, 15, 15}));
  // The way back halves the distance from the centre: (13 - 5) / 2 + 5 = 9.
  const TFloatPoint p = image->ControlToImage(13, 13);
  EXPECT_FLOAT_EQ(p.X, 9);
  EXPECT_EQ(Painted(tree, 12, 12), 0xFF00FF00u);
  // 17 is past the scaled image's edge at 15 but still inside the 60-pixel control, so drawing and
  // hits follow the image and not the control's bounds.
  EXPECT_EQ(Painted(tree, 17, 17), 0xFF000000u);
  image->HitAlpha = 1;
  EXPECT_EQ(image->PtInControl(13, 13), 1);
  EXPECT_EQ(image->PtInControl(17, 17), 0);
  // A flat transform draws and hits nothing.
  image->SetTransform(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{1, 0});
  EXPECT_EQ(image->TransformState, -1);
  EXPECT_EQ(Painted(tree, 3, 3), 0xFF000000u);
  EXPECT_EQ(image->PtInControl(3, 3), 0);
  // Size mode 2 keeps the transform for the new image.
  image->SetScaleTransform(0, 0, 1);
  // The scale of 1 set just before replaces the flat transform, which this size mode would
  // otherwise carry over to the new image.
  image->SetImage(MakeImage(4, 4, 0xFF0000FFu), true, kImageKeepTransform, 255);
  EXPECT_EQ(image->ImageRect(), (TRect{0, 0, 4, 4}));
}

}  // namespace
}  // namespace slm
