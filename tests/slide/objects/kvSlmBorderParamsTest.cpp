/*
 * Checks which part of a picture stays visible after cropping, aspect, zoom and pan, and how wide
 * its border becomes. ComputeFramePlacement returns both through reference parameters, and
 * SameBorderParams compares two parameter sets.
 */
#include "slide/objects/kvSlmBorderParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace slm {
namespace {

TEST(PictureFraming, VisibleRectanglesAndBorders) {
  struct Case {
    const char* Name;
    TBorderParams Params;
    TPoint Content;
    double PixelAspect;
    TFloatRect Visible;
    float Border;
  };
  auto make = [](auto change) {
    TBorderParams p;
    change(p);
    return p;
  };
  // Aspect 1 on 1920 x 1080 leaves 1080 x 1080, centred from 420 to 1500. Zoom 50 halves that to
  // 540, and PanX 100 uses up the free 1380 to the right, so Left is 1380. Crop is in percent: 10
  // of 1000 gives Left 100, 30 of 500 gives Bottom 350. Cropping everything away shows the whole
  // picture, but 99.99995 still leaves one pixel. A NaN pan ends at the left edge, not in the
  // centre.
  const Case cases[] = {
      {"plain", {}, {1920, 1080}, 1, {0, 0, 1920, 1080}, 0},
      {"square", make([](TBorderParams& p) { p.AspectEnabled = 1; p.Aspect = 1; }), {1920, 1080}, 1,
       {420, 0, 1500, 1080}, 0},
      {"zoom and pan", make([](TBorderParams& p) { p.AspectEnabled = 1; p.Aspect = 1; p.Zoom = 50; p.PanX = 100; }),
       {1920, 1080}, 1, {1380, 270, 1920, 810}, 0},
      {"crop all", make([](TBorderParams& p) { p.CropEnabled = 1; p.Crop = {100, 0, 100, 0}; }), {1920, 1080}, 1,
       {0, 0, 1920, 1080}, 0},
      {"crop", make([](TBorderParams& p) { p.CropEnabled = 1; p.Crop = {10, 20, 0, 30}; }), {1000, 500}, 1,
       {100, 100, 1000, 350}, 0},
      {"pixel aspect", {}, {720, 576}, 1.333333, {0, 0, 720, 576}, 0},
      {"wide aspect", make([](TBorderParams& p) { p.AspectEnabled = 1; p.Aspect = 4; }), {400, 400}, 1,
       {0, 150, 400, 250}, 0},
      {"border", make([](TBorderParams& p) { p.BorderEnabled = 1; p.BorderWidth = 10; }), {300, 200}, 1,
       {0, 0, 300, 200}, 20},
      {"zoom out of range", make([](TBorderParams& p) { p.AspectEnabled = 1; p.Zoom = 400; }), {300, 200}, 1,
       {0, 0, 300, 200}, 0},
      {"pan no number", make([](TBorderParams& p) { p.AspectEnabled = 1; p.Zoom = 50; p.PanX = NAN; }), {200, 100}, 1,
       {0, 25, 100, 75}, 0},
      {"no content", {}, {0, 10}, 1, {0, 0, 0, 10}, 0},
      {"thin", make([](TBorderParams& p) { p.CropEnabled = 1; p.Crop = {99.99995f, 0, 0, 0}; }), {100, 10}, 1,
       {99, 0, 100, 10}, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a border that is never written fails.
    float border = -1;
    TFloatRect visible;
    ComputeFramePlacement(c.Params, c.Content, border, visible, c.PixelAspect);
    EXPECT_NEAR(visible.Left, c.Visible.Left, 1e-3) << c.Name;
    EXPECT_NEAR(visible.Top, c.Visible.Top, 1e-3) << c.Name;
    EXPECT_NEAR(visible.Right, c.Visible.Right, 1e-3) << c.Name;
    EXPECT_NEAR(visible.Bottom, c.Visible.Bottom, 1e-3) << c.Name;
    EXPECT_NEAR(border, c.Border, 1e-4) << c.Name;
  }
}

TEST(PictureFraming, SameParamsIgnoresOnlyTheText) {
  TBorderParams a, b;
  b.Text = u"ignored";
  EXPECT_TRUE(SameBorderParams(a, b));
  b.PanY = 1;
  EXPECT_FALSE(SameBorderParams(a, b));
  // Copying a takes back the PanY change, so the colour is the one difference left.
  b = a;
  b.BorderColor = 0xFFFFFFFE;
  EXPECT_FALSE(SameBorderParams(a, b));
}

}  // namespace
}  // namespace slm
