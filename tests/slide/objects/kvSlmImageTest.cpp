/*
 * Checks how the image objects of a slide read their keys, where their picture lands, and which
 * sprite cell, mip level, shadow and colour grade reach the drawer. Image() builds the text of a
 * node, F.Load() parses it and brings the slide to a time in milliseconds, and F.Update() moves it
 * on from there. F.Draw() then returns a recording drawer, whose records are picked by kind with
 * Of() and compared with worked out numbers. The layout numbers rest on a view of 800 x 600. Tests
 * that swap the colour grade hooks put the former ones back at their end.
 */
#include "slide/objects/kvSlmImage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "slide/filters/kvSlmObjectFilters.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

using test::FakeTableHooks;
using test::Table;

class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBmp(F.File("wide.bmp"), 200, 100, TRgbColor{10, 20, 30});
    test::WriteBmp(F.File("big.bmp"), 1600, 800, TRgbColor{10, 20, 30});
    test::WriteBmp(F.File("atlas.bmp"), 408, 204, TRgbColor{10, 20, 30});
  }
  // An Image node showing a file of the folder with extra keys.
  std::string Image(const std::string& name, const std::string& file, const std::string& keys = "",
                    const std::string& kind = "Image") {
    // The keys are pasted in front of the closing line as they are, so they must bring their own
    // indentation and end with a line break; otherwise "end" would run into the last key. Nested
    // nodes such as keyframes can be passed the same way.
    return "  object " + name + ":" + kind + "\n    ImageName=" + F.File(file) + "\n" + keys + "  end\n";
  }
  // The cast gives null for an object of another class as well as for a null from Find, so a null
  // here does not tell which of the two happened.
  TSlmImage* Get(const std::string& name) { return dynamic_cast<TSlmImage*>(F.Find(name)); }

  test::TSlideFixture F;
};

TEST_F(Images, KeysLoadWithTheirDefaults) {
  // C spells NEAREST in capitals and still expects kFilteringNearest: the filter names are matched
  // without regard to case.
  F.Load(Image("A", "wide.bmp") +
         Image("B", "wide.bmp",
               "    Antialiased=0\n    Filtering=bilinear\n    MipLodBias=1.5\n    EnableCrop=1\n    CropRect=1,2,3\n"
               "    ImageIndex=4\n    BorderColor=#FF0000\n") +
         Image("C", "wide.bmp", "    Filtering=NEAREST\n    CropRect=10,0,10,0\n    EnableCrop=1\n"));
  struct Case {
    const char* Name;
    bool Antialiased;
    uint8_t Filtering;
    float Bias;
    TFloatRect Crop;
    int32_t ImageIndex;
  };
  const Case cases[] = {
      {"A", true, kFilteringDefault, 0, {0, 0, 0, 0}, kNoImageIndex},
      {"B", false, kFilteringBilinear, 1.5f, {0, 0, 0, 0}, 4},  // three numbers keep the default crop
      {"C", true, kFilteringNearest, 0, {10, 0, 10, 0}, kNoImageIndex},
  };
  for (const Case& c : cases) {
    TSlmImage* image = Get(c.Name);
    ASSERT_NE(image, nullptr) << c.Name;
    EXPECT_EQ(image->Antialiased, c.Antialiased) << c.Name;
    EXPECT_EQ(image->Filtering, c.Filtering) << c.Name;
    EXPECT_EQ(image->MipLodBias, c.Bias) << c.Name;
    EXPECT_TRUE(image->Border.Crop == c.Crop) << c.Name;
    EXPECT_EQ(image->ImageIndex, c.ImageIndex) << c.Name;
  }
  // The six digits carry no alpha, so the colour comes back opaque: 0xFF in the top byte, then red
  // 0xFF, green 0 and blue 0.
  EXPECT_EQ(Get("B")->Border.BorderColor, 0xFFFF0000u);
  // A new object (not loaded) has the bias the drawer prefers.
  auto state = TRef<TSlmObjectProps>::Adopt(New<TSlmObjectProps>());
  TSlmImage* fresh = CreateSlmObject<TSlmImage>(F.Slide.Get(), state.Get());
  // Object A above was loaded without the MipLodBias key and got 0, so the two defaults differ: a
  // missing key in a document means 0, and just an object made without loading starts at -0.5.
  EXPECT_EQ(fresh->MipLodBias, -0.5f);
  // -1 means that no level has been prepared on a drawer yet, so nothing limits the choice of the
  // mip level.
  EXPECT_EQ(fresh->MinMipLevel, -1);
}

TEST_F(Images, PlacesAndDrawsThePictureWithFrameBorderAndCrop) {
  struct Case {
    const char* Keys;
    TFloatRect Source;
    TFloatPoint Size;      // outer size in picture pixels
    TFloatPoint Anchor;
    float Scale;           // the fit of the outer size into 800 x 600
    float BorderWidth;     // of the border drawn when it is on
  };
  // The scale is the smaller of 800 / width and 600 / height of the outer size. The plain picture
  // gives min(4, 6) = 4. A crop of 10 percent on the left and right takes 20 pixels from each
  // side, leaving 160 and min(5, 6) = 5. A border of 10 adds 20 to both sides, so 220 x 120 gives
  // 800 / 220. Aspect 1 cuts the middle 100 x 100 out of the picture, and min(8, 6) = 6.
  const Case cases[] = {
      {"", {0, 0, 200, 100}, {200, 100}, {100, 50}, 4, 0},
      {"    EnableCrop=1\n    CropRect=10,0,10,0\n", {20, 0, 180, 100}, {160, 100}, {100, 50}, 5, 0},
      {"    EnableBorder=1\n    BorderWidth=10\n", {0, 0, 200, 100}, {220, 120}, {100, 50}, 800.f / 220, 10},
      {"    EnableAspect=1\n    Aspect=1\n", {50, 0, 150, 100}, {100, 100}, {100, 50}, 6, 0},
      // A damaged file's border width below 0 is no border, never a negative size.
      {"    EnableBorder=1\n    BorderWidth=-2147483648\n", {0, 0, 200, 100}, {200, 100}, {100, 50}, 4, 0},
  };
  for (const Case& c : cases) {
    F.Load(Image("A", "wide.bmp", c.Keys), 100);
    auto drawer = F.Draw();
    const auto images = drawer->Of("Image");
    ASSERT_EQ(images.size(), 1u) << c.Keys;
    const test::TDrawRecord& r = images[0];
    EXPECT_EQ(r.Item, "A");
    EXPECT_TRUE(r.Image.SourceRect == c.Source) << c.Keys;
    EXPECT_NEAR(r.Origin.X, c.Anchor.X, 1e-3) << c.Keys;
    EXPECT_NEAR(r.Origin.Y, c.Anchor.Y, 1e-3) << c.Keys;
    EXPECT_NEAR(r.AxisX.X, c.Scale, 1e-4) << c.Keys;
    EXPECT_NEAR(r.AxisY.Y, c.Scale, 1e-4) << c.Keys;
    EXPECT_EQ(r.AxisX.Y, 0);
    EXPECT_EQ(r.Image.Opacity, 100);
    EXPECT_EQ(r.Image.Antialiased, 1);
    EXPECT_EQ(r.Image.Tinted, 0);
    EXPECT_EQ(r.Image.GradeMode, 0);
    TSlmImage* image = Get("A");
    EXPECT_EQ(image->Size.X, c.Size.X) << c.Keys;
    EXPECT_EQ(image->Size.Y, c.Size.Y) << c.Keys;
    // The picture's centre (the content's middle) sits on the object's origin, the slide's corner.
    const double midU = (c.Source.Left + c.Source.Right) / 2, midV = (c.Source.Top + c.Source.Bottom) / 2;
    // A picture point u lands at Position + AxisX * (u - Origin), so this maps the middle of the
    // source rectangle and expects it at 0. It would still hold if the anchor were moved off the
    // middle, as long as Position moved with it.
    EXPECT_NEAR(r.Position.X + r.AxisX.X * (midU - r.Origin.X), 0, 1e-3) << c.Keys;
    EXPECT_NEAR(r.Position.Y + r.AxisY.Y * (midV - r.Origin.Y), 0, 1e-3) << c.Keys;
    const auto borders = drawer->Of("Border");
    // The row with the negative width counts as bordered too: one border record is expected for
    // it, with width 0 and the 200 x 100 size of the bare picture.
    const bool bordered = std::string(c.Keys).find("EnableBorder=1") != std::string::npos;
    ASSERT_EQ(borders.size(), bordered ? 1u : 0u) << c.Keys;
    if (bordered) {
      EXPECT_EQ(borders[0].BorderWidths.X, c.BorderWidth);
      EXPECT_EQ(borders[0].BorderSize.X, c.Size.X);
      EXPECT_EQ(borders[0].Colour, 0xFFFFFFFFu);
      // The border is anchored in the middle of the outer size, 110 for a width of 220, while the
      // picture inside keeps its own anchor at 100.
      EXPECT_EQ(borders[0].Origin.X, c.Size.X / 2);
    }
  }
}

// An object whose picture cannot be read shows the message picture whole, at its own size, in the
// middle of its box: scaled up to the box, its text would be a blur.
TEST_F(Images, AnUnreadablePictureShowsItsMessageAtItsOwnSize) {
  // The text services must be in place before loading: the message picture contains text, and it
  // already exists when Load returns.
  test::InstallTextServices();
  // The path exists but yields zero bytes without end, which is no picture format; this is not the
  // case of a missing file.
  F.Load("  object A:Image\n    ImageName=/dev/zero\n  end\n", 100);
  TSlmImage* image = Get("A");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->Picture, nullptr);
  ASSERT_TRUE(image->Picture->Params().Placeholder);
  const float pw = static_cast<float>(image->Picture->Width()), ph = static_cast<float>(image->Picture->Height());
  auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 1u);
  const test::TDrawRecord& r = images[0];
  EXPECT_TRUE(r.Image.SourceRect == (TFloatRect{0, 0, pw, ph}));
  // Axes of length 1 mean one picture pixel per view unit, where an ordinary picture would be
  // enlarged to fill the view.
  EXPECT_NEAR(r.AxisX.X, 1, 1e-4);
  EXPECT_NEAR(r.AxisY.Y, 1, 1e-4);
  // Its middle on the box's middle, the object's origin at the slide's corner.
  EXPECT_NEAR(r.Position.X + r.AxisX.X * (pw / 2 - r.Origin.X), 0, 1e-3);
  EXPECT_NEAR(r.Position.Y + r.AxisY.Y * (ph / 2 - r.Origin.Y), 0, 1e-3);
}

TEST_F(Images, OpacityBlurAndHiddenObjects) {
  F.Load(Image("A", "wide.bmp",
               "    object K:KeyPoint\n      Time=0\n      Opacity=40\n      Blur=0.5\n    end\n") +
         Image("B", "wide.bmp", "    object K:KeyPoint\n      Time=0\n      Opacity=0\n    end\n"));
  auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 1u);  // B is fully transparent
  EXPECT_EQ(images[0].Item, "A");
  EXPECT_EQ(images[0].Image.Opacity, 40);
  // The blur of a keyframe is a share of the view's 800 side, so 0.5 reaches the drawer as 400.
  EXPECT_NEAR(images[0].Blur, 0.5 * 800, 1e-3);
}

TEST_F(Images, SpriteFramesFollowTheIntervalsAndRepetitions) {
  const std::string grid = "    AnimEnable=1\n    AnimColumns=2\n    AnimRows=2\n    AnimCount=4\n"
                           "    AnimInterval=100,100,100,100\n";
  F.Load(Image("Twice", "atlas.bmp", grid + "    AnimRepCount=2\n", "AniImage") +
         Image("Loop", "atlas.bmp", grid, "AniImage") +
         Image("Late", "atlas.bmp", grid + "    AnimOffset=1000\n", "AniImage") +
         Image("Single", "atlas.bmp", "    AnimEnable=1\n    AnimCount=4\n    AnimInterval=100\n", "AniImage"));
  struct Case {
    double Time;
    int32_t Twice, Loop, Late;
  };
  // A pass lasts 4 x 100 = 400 ms, and a frame still shows at the exact moment its interval ends.
  // At 850 the two passes of Twice are over and it stays on frame 3, while Loop is 50 ms into its
  // third pass. At 5000 Loop is 200 ms into a pass, the very end of frame 1, and Late has run 4000
  // ms, ten full passes, so it is still on frame 3. Before its offset of 1000 Late shows frame 0.
  const Case cases[] = {{0, 0, 0, 0},     {150, 1, 1, 0},   {350, 3, 3, 0},   {450, 0, 0, 0},
                        {850, 3, 0, 0},   {5000, 3, 1, 3},  {1150, 3, 3, 1}};
  for (const Case& c : cases) {
    F.Update(c.Time);
    EXPECT_EQ(Get("Twice")->CurrentSpriteFrame(), c.Twice) << c.Time;
    EXPECT_EQ(Get("Loop")->CurrentSpriteFrame(), c.Loop) << c.Time;
    EXPECT_EQ(Get("Late")->CurrentSpriteFrame(), c.Late) << c.Time;
    EXPECT_EQ(Get("Single")->CurrentSpriteFrame(), 0) << c.Time;  // a 1 x 1 grid is not animated
  }
  // The cell of frame 1 (column 1, row 0) past the atlas's one-pixel margins; the cell size is the
  // object's size.
  F.Update(150);
  TSlmImage* loop = Get("Loop");
  EXPECT_EQ(loop->Size.X, 204);
  EXPECT_EQ(loop->Size.Y, 102);
  auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 4u);
  const test::TDrawRecord& r = images[1];
  EXPECT_EQ(r.Item, "Loop");
  // A cell has a margin of one pixel on each side, so column c starts at c * 204 + 2c + 1. For
  // column 1 that is 204 + 3 = 207, and for row 0 the top is 1.
  EXPECT_TRUE(r.Image.SourceRect == (TFloatRect{204 + 3, 1, 408 + 3, 102 + 1}));
  EXPECT_EQ(r.Image.Tiled, 1);
  EXPECT_EQ(r.Image.TileColumns, 2);
  EXPECT_EQ(r.Image.TileRows, 2);
  // No Antialiased key is given, yet the tiled picture is drawn without antialiasing, unlike the
  // plain pictures above.
  EXPECT_EQ(r.Image.Antialiased, 0);
  // The anchor is the middle of the cell in atlas pixels: its left edge 207 plus half of its width
  // 204.
  EXPECT_EQ(r.Origin.X, 207 + 102);
  EXPECT_EQ(loop->CurrentFrame, 1);
  // A new frame is a change even when nothing else moved.
  F.Update(250);
  // CacheState takes the present state as the one to compare with, which clears the change. The
  // step from 250 to 350 then moves nothing but the sprite frame, from 2 to 3.
  loop->CacheState(false);
  EXPECT_FALSE(loop->IsChanged());
  F.Update(350);
  EXPECT_TRUE(loop->IsChanged());
}

TEST_F(Images, SpriteGridsBelowOneOrBeyondTheIntRangeAreValidated) {
  // atlas.bmp is 408 x 204; a side below 1 counts as 1, each side at most 1 << 20.
  struct Case {
    const char* Columns;
    const char* Rows;
    bool Animated;
    double Width, Height;  // the object's size: one cell, or the picture
  };
  // The sides are bounded one by one before they are multiplied. -2 x -3 would otherwise give a
  // product of 6 and look animated, but counts as 1 x 1. 65536 x 65536 is 2^32, which is 0 in 32
  // bits, and must still be animated. With sides of at most 2^20 the product stays within 2^40.
  const Case cases[] = {
      {"2", "2", true, 204, 102},
      {"-2", "-3", false, 408, 204},
      {"-2", "3", true, 408, 68},
      {"0", "4", true, 408, 51},
      {"65536", "65536", true, 408.0 / 65536, 204.0 / 65536},
      {"70000", "70000", true, 408.0 / 70000, 204.0 / 70000},
      {"5000000", "1", true, 408.0 / (1 << 20), 204},
      {"-2147483648", "2147483647", true, 408, 204.0 / (1 << 20)},
  };
  for (const Case& c : cases) {
    const std::string keys = std::string("    AnimEnable=1\n    AnimColumns=") + c.Columns +
                             "\n    AnimRows=" + c.Rows + "\n    AnimCount=4\n    AnimInterval=100\n";
    // One interval is listed for four frames. At 150 ms frame 1 must show, so the frame after the
    // listed one needs a duration of its own as well.
    F.Load(Image("A", "atlas.bmp", keys, "AniImage"), 150);
    TSlmImage* image = Get("A");
    const std::string row = std::string(c.Columns) + " x " + c.Rows;
    ASSERT_NE(image, nullptr) << row;
    EXPECT_EQ(image->IsAnimated(), c.Animated) << row;
    EXPECT_GE(image->Animation.Columns, 1) << row;
    EXPECT_GE(image->Animation.Rows, 1) << row;
    // The tolerance is relative because the smallest cells are about 0.0004 wide; a fixed
    // tolerance of 0.001 would accept a size of 0.
    EXPECT_NEAR(image->Size.X, c.Width, 1e-6 * c.Width) << row;
    EXPECT_NEAR(image->Size.Y, c.Height, 1e-6 * c.Height) << row;
    EXPECT_EQ(image->CurrentSpriteFrame(), c.Animated ? 1 : 0) << row;
    // The drawn cell lies inside the atlas.
    auto drawer = F.Draw();
    const auto images = drawer->Of("Image");
    ASSERT_EQ(images.size(), 1u) << row;
    const TFloatRect& r = images[0].Image.SourceRect;
    // The margins shift the edges of frame 1 by up to 3 pixels, as in the 2 x 2 sheet above, and
    // the bound leaves room for 8. The strict comparisons at the end reject a cell that has shrunk
    // to nothing.
    EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= 408 + 2 * 4 && r.Bottom <= 204 + 2 * 4 && r.Left < r.Right &&
                r.Top < r.Bottom)
        << row;
  }
}

// The sprite frame as the intervals are summed one by one from the start: frame i of a pass shows
// until the sum reaches the time; after AnimRepCount passes the last frame stays.
int32_t WalkedFrame(const std::vector<int32_t>& intervals, int32_t repetitions, double t) {
  const int32_t n = static_cast<int32_t>(intervals.size());
  int32_t i = 0, pass = 1;
  // At least one interval is needed, since the first is read unasked. The intervals are whole
  // numbers and a double holds those exactly up to 2^53, so the sum gathers no rounding error even
  // over 100 hours (3.6e8 ms).
  double sum = intervals[0];
  // The comparison is strict, so with a first interval of 40 the time 40 still shows frame 0 and
  // 40.1 shows frame 1. With repetitions of 0 the loop ends only if the intervals add up to more
  // than 0.
  while (sum < t) {
    if (i + 1 >= n) {
      // Example: 40,250,7,1000 lasts 1297 ms, and three passes last 3891. At 3892 the walk has
      // used up the third pass and returns the last frame, 3.
      if (repetitions > 0 && pass >= repetitions) return n - 1;
      i = 0;
      ++pass;
    } else {
      ++i;
    }
    sum += intervals[static_cast<size_t>(i)];
  }
  return i;
}

TEST_F(Images, SpriteFramesMatchTheIntervalWalkAtAnyTime) {
  struct Sheet {
    const char* Name;
    const char* Intervals;
    int32_t Repetitions;
    double Offset;
  };
  const Sheet sheets[] = {
      {"Even", "100,100,100,100", 0, 0},  {"Uneven", "40,250,7,1000", 0, 0},
      {"Thrice", "40,250,7,1000", 3, 0},  {"Late", "33,66,99,132", 0, 1234.5},
      {"Short", "50,1,9,40", 0, 0},       {"OnceLate", "100,100,100,100", 1, 500},
  };
  std::string objects;
  for (const Sheet& s : sheets)
    objects += Image(s.Name, "atlas.bmp",
                     std::string("    AnimEnable=1\n    AnimColumns=2\n    AnimRows=2\n    AnimCount=4\n") +
                         "    AnimInterval=" + s.Intervals + "\n    AnimRepCount=" + std::to_string(s.Repetitions) +
                         "\n    AnimOffset=" + std::to_string(s.Offset) + "\n",
                     "AniImage");
  F.Load(objects);
  constexpr double kHundredHours = 100.0 * 3600 * 1000;
  // The times sit on and just beside the edges of 40,250,7,1000: the sums are 40, 290, 297 and
  // 1297, and 3891 ends the third pass. The values around 100 hours show errors that would build
  // up over many passes.
  const double times[] = {0,    0.5,  1,     39.9, 40,     40.1,   289.999, 290,  297,   1297, 1297.01,
                          1500, 3891, 3892,  4000, 5000.5, 123456, 1e6,     3.6e6, kHundredHours - 0.5,
                          kHundredHours, kHundredHours + 150, kHundredHours + 1297.25};
  for (const double t : times) {
    F.Update(t);
    for (const Sheet& s : sheets) {
      TSlmImage* image = Get(s.Name);
      // The walk uses the time the object itself holds, not t, so both sides work from the same
      // number. Before the offset the local time is 0, which gives frame 0.
      const double local = std::max(0.0, image->Props->CurrentTime - s.Offset);
      EXPECT_EQ(image->CurrentSpriteFrame(), WalkedFrame(image->Animation.Intervals, s.Repetitions, local))
          << s.Name << " at " << t;
    }
  }
  // 100 hours in: 900000 passes of 400 ms of the even sheet have ended on its last frame.
  F.Update(kHundredHours);
  // 3.6e8 / 400 divides without a remainder, so this time is the edge between two passes, where
  // the frame that is ending still counts.
  EXPECT_EQ(Get("Even")->CurrentSpriteFrame(), 3);
  F.Update(kHundredHours + 150);
  EXPECT_EQ(Get("Even")->CurrentSpriteFrame(), 1);
  EXPECT_EQ(Get("Thrice")->CurrentSpriteFrame(), 3);
}

// Numbers no single holds read as the key's default; percentages of opacity mean no more than 100
// and no less than 0, so nothing the drawer is given overflows.
TEST_F(Images, NumbersBeyondWhatTheKeysMeanReadAsDefaultsOrBounds) {
  F.Load(Image("Huge", "wide.bmp",
               "    BorderWidth=1e39\n    Aspect=-1e39\n    MipLodBias=1e39\n    ShadowOpacity=3.4e38\n"
               "    ShadowDistance=-1e39\n    object K:KeyPoint\n      Time=0\n      Opacity=3.4e38\n    end\n") +
         Image("Below", "wide.bmp",
               "    ShadowOpacity=-5\n    object K:KeyPoint\n      Time=0\n      Opacity=-50\n    end\n") +
         Image("Plain", "wide.bmp",
               "    ShadowOpacity=40\n    object K:KeyPoint\n      Time=0\n      Opacity=60\n    end\n"));
  struct Case {
    const char* Name;
    float BorderWidth, Aspect, Bias, ShadowOpacity, ShadowDistance, Opacity;
  };
  // The largest float is about 3.403e38. 1e39 lies beyond it and gives the default, such as 1.5
  // for the border width, while 3.4e38 still fits, is read as a number and is then cut to 100.
  const Case cases[] = {
      {"Huge", 1.5f, 0, 0, 100, 1.5f, 100},
      {"Below", 1.5f, 0, 0, 0, 1.5f, 0},
      {"Plain", 1.5f, 0, 0, 40, 1.5f, 60},
  };
  for (const Case& c : cases) {
    TSlmImage* image = Get(c.Name);
    ASSERT_NE(image, nullptr) << c.Name;
    EXPECT_EQ(image->Border.BorderWidth, c.BorderWidth) << c.Name;
    EXPECT_EQ(image->Border.Aspect, c.Aspect) << c.Name;
    EXPECT_EQ(image->MipLodBias, c.Bias) << c.Name;
    EXPECT_EQ(image->ShadowOpacity, c.ShadowOpacity) << c.Name;
    EXPECT_EQ(image->ShadowDistance, c.ShadowDistance) << c.Name;
    // The keyframe itself may hold a value beyond 100; the bound shows in what GetOpacity returns,
    // so this is the value to read for drawing.
    EXPECT_EQ(image->GetOpacity(), c.Opacity) << c.Name;
  }
}

TEST_F(Images, PictureNames) {
  F.Load(Image("A", "wide.bmp"));
  TSlmImage* image = Get("A");
  struct Case {
    const char* Name;
    bool Animated, Mask;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {"a.gif", true, false, u"a.gif|framesatlas"},
      {"a.GIF", true, false, u"a.GIF"},  // the extension is compared exactly
      {"a.gif", false, false, u"a.gif"},
      {"m.png", false, true, u"Mask: m.png"},
  };
  for (const Case& c : cases) {
    // The fields are written directly, past SetImageName, so the loaded picture stays where it is
    // and just the building of the name is tested.
    image->ImageName = UTF8ToWide(c.Name);
    image->Animation.Enabled = c.Animated;
    image->RestoreAlpha = c.Mask;
    EXPECT_EQ(image->PictureName(), c.Expected) << c.Name;
  }
  image->RestoreAlpha = false;
  // An effect buffer index takes the place of the file name: the name is made from the index and
  // the view size. On an effect slide the slide's own buffer is named instead, unless AlwaysUpdate
  // is set, which outranks IsEffectSlide.
  image->EffectBufferIndex = 3;
  EXPECT_EQ(image->PictureName(), u"EffectResource3, 800, 600");
  F.Slide->IsEffectSlide = true;
  EXPECT_EQ(image->PictureName(), u"SlideEffectBuffer3, 800, 600");
  F.Slide->AlwaysUpdate = true;  // the editor always shows the resource
  EXPECT_EQ(image->PictureName(), u"EffectResource3, 800, 600");
}

TEST_F(Images, ChangingTheNameKeepsTheOldPictureUntilTheNewOneLoads) {
  F.Load(Image("A", "wide.bmp"));
  TSlmImage* image = Get("A");
  TImage* first = image->Picture;
  ASSERT_NE(first, nullptr);
  // Cleared so that the counts below come from SetImageName alone. Setting the same name again
  // must not count as a change.
  image->ContentChanged = 0;
  image->SetImageName(image->ImageName);
  EXPECT_EQ(image->ContentChanged, 0);
  image->SetImageName(UTF8ToWide(F.File("big.bmp")));
  EXPECT_EQ(image->Picture, nullptr);
  // The picture moves from Picture to OldPicture, so until LoadContent has run, code that uses
  // Picture must be ready for null.
  EXPECT_EQ(image->OldPicture, first);
  EXPECT_EQ(image->ContentChanged, 1);
  image->LoadContent();
  EXPECT_EQ(image->OldPicture, nullptr);
  EXPECT_EQ(image->PictureWidth, 1600);
  EXPECT_EQ(image->Size.X, 1600);
}

TEST_F(Images, MipLevelFollowsTheLargestDisplaySize) {
  F.Load(Image("A", "big.bmp"));
  TSlmImage* image = Get("A");
  struct Case {
    double DetailScale;
    float MaxWidth, MaxHeight;
    int32_t MinMip;
    int32_t Level;
  };
  // Level n of the 1600 x 800 picture measures 1600 >> n by 800 >> n, and the coarsest one still
  // larger than the display size is taken. For 400 x 200, level 2 is equal but not larger, so
  // level 1 is chosen; for 399 x 199 level 2 is larger and will do. In the last row the display
  // size asks for level 0, but MinMipLevel raises it to 2.
  const Case cases[] = {
      {1, 400, 200, -1, 1},   // 800 x 400 is the last level larger than 400 x 200
      {1, 399, 199, -1, 2},
      {1, 1600, 800, -1, 0},
      {100, 100, 50, -1, 0},  // the editor's detail scale keeps full size
      {1, 0, 0, -1, 0},       // no display size yet
      {1, 1600, 800, 2, 2},   // never finer than the level prepared on the drawer
  };
  for (const Case& c : cases) {
    F.Host->DetailScale = c.DetailScale;
    image->MaxDisplayWidth = c.MaxWidth;
    image->MaxDisplayHeight = c.MaxHeight;
    image->MinMipLevel = c.MinMip;
    image->UpdatePlacement(false);
    EXPECT_EQ(image->MipLevel, c.Level) << c.MaxWidth << " " << c.DetailScale;
  }
}

TEST_F(Images, PreloadPreparesThePictureAndReleaseFreesIt) {
  F.Load(Image("A", "big.bmp"));
  TSlmImage* image = Get("A");
  image->MaxDisplayWidth = 400;
  image->MaxDisplayHeight = 200;
  image->UpdatePlacement(false);
  auto drawer = MakeRef<test::TRecordingDrawer>();
  image->Preload(drawer.Get());
  const auto prepared = drawer->Of("Prepare");
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].Picture, image->Picture);
  EXPECT_EQ(prepared[0].Image.MipLevel, 1u);
  // Preload notes the level it handed to the drawer. Later placements must not go below it,
  // because the finer level 0 was not prepared.
  EXPECT_EQ(image->MinMipLevel, 1);
  image->ReleaseDeviceData(drawer.Get());
  ASSERT_EQ(drawer->Of("Release").size(), 1u);
  EXPECT_EQ(drawer->Of("Release")[0].Picture, image->Picture);
  // A drawer that is not ready gets nothing.
  auto idle = MakeRef<test::TRecordingDrawer>();
  idle->Ready = false;
  image->Preload(idle.Get());
  EXPECT_TRUE(idle->Items.empty());
}

TEST_F(Images, TheShadowIsDrawnFirstInItsColour) {
  F.Load(Image("A", "wide.bmp", "    ShadowEnable=1\n    ShadowColor=#102030\n    ShadowOpacity=50\n"), 100);
  TSlmImage* image = Get("A");
  ASSERT_NE(image->ShadowObject, nullptr);
  auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].Picture, image->ShadowObject->Picture);
  EXPECT_EQ(images[0].Image.Tinted, 1);
  EXPECT_EQ(images[0].Image.TintColor, MakeRGB24(0x10, 0x20, 0x30));
  EXPECT_EQ(images[0].Image.Opacity, 50);
  EXPECT_EQ(images[1].Picture, image->Picture);
  // The reference size is the geometric mean of the picture's sides, sqrt(200 * 100), about 141.4.
  EXPECT_NEAR(image->ShadowObject->ReferenceSize, std::sqrt(200.0 * 100), 1e-3);
  // The same parameters keep the shadow.
  TShadow* shadow = image->ShadowObject;
  image->UpdatePlacement(false);
  // Comparing the addresses shows that a placement with unchanged parameters builds no new shadow.
  EXPECT_EQ(image->ShadowObject, shadow);
}

TEST_F(Images, ColourGradesBlendTheKeyframesFilterChains) {
  // The hooks are global, so the former ones are kept and put back once the tables made through
  // the fake ones are gone.
  const TColorGradeTableHooks previous = SetColorGradeTableHooks(FakeTableHooks());
  const std::string keyframes =
      "    object K1:KeyPoint\n      Time=0\n      object Levels:Filter\n        Min=10\n      end\n    end\n"
      "    object K2:KeyPoint\n      Time=1000\n      object Colorization:Filter\n        Amount=50\n      end\n"
      "    end\n";
  const std::string channelOnly =
      "    object K1:KeyPoint\n      Time=0\n    end\n"
      "    object K2:KeyPoint\n      Time=1000\n      object Levels:Filter\n        Min=10\n      end\n    end\n";
  F.Load(Image("Mixed", "wide.bmp", keyframes) + Image("Channel", "wide.bmp", channelOnly) +
             Image("Plain", "wide.bmp", "    object K1:KeyPoint\n      Time=0\n    end\n"),
         250);
  auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 3u);
  struct Case {
    size_t Index;
    uint8_t Mode;
    bool Mixing;
  };
  // At 250 of 1000 ms the mix is 0.25. Mixed has a Colorization at its second keyframe, which
  // makes the grade mode 1, and table 1 is a mixing one although its own keyframe has just Levels.
  // Channel has nothing but Levels and gets mode 2. Plain has no filter and gets no tables.
  const Case cases[] = {{0, 1, true}, {1, 2, false}, {2, 0, false}};
  for (const Case& c : cases) {
    const TImageDrawParams& p = images[c.Index].Image;
    EXPECT_EQ(p.GradeMode, c.Mode) << images[c.Index].Item;
    if (c.Mode == 0) {
      EXPECT_EQ(p.GradeTable1, nullptr);
      continue;
    }
    EXPECT_NEAR(p.GradeMix, 0.25, 1e-6) << images[c.Index].Item;
    ASSERT_NE(p.GradeTable1, nullptr);
    ASSERT_NE(p.GradeTable2, nullptr);
    EXPECT_NE(p.GradeTable1, p.GradeTable2);
    EXPECT_EQ(Table(p.GradeTable1)->Mixing, c.Mixing);
    EXPECT_EQ(Table(p.GradeTable1)->Fills, 1);
  }
  // The keyframe without filters grades with the identity.
  EXPECT_EQ(Table(images[1].Image.GradeTable1)->Chain, nullptr);
  EXPECT_NE(Table(images[1].Image.GradeTable2)->Chain, nullptr);

  // A moved fraction is a change; the same frame again fills nothing new.
  TSlmImage* mixed = Get("Mixed");
  EXPECT_FALSE(mixed->IsGradeChanged());
  F.Update(500);
  EXPECT_TRUE(mixed->IsGradeChanged());
  drawer = F.Draw();
  EXPECT_NEAR(drawer->Of("Image")[0].Image.GradeMix, 0.5, 1e-6);
  // Moving from 250 to 500 changes just the mix between the same two keyframes, so the tables are
  // used again and the fill count stays at 1.
  EXPECT_EQ(Table(drawer->Of("Image")[0].Image.GradeTable1)->Fills, 1);
  // A changed filter revision fills the table again.
  TObjectFilter* levels = mixed->Props->KeyFrames[0]->Filters;
  // A result above 0 means that the new text was taken. The change happens inside the filter, with
  // the keyframe and the time as they were, so the table has to notice it by itself.
  ASSERT_EQ(levels->SetParamText(0, u"20") > 0, true);
  drawer = F.Draw();
  EXPECT_EQ(Table(drawer->Of("Image")[0].Image.GradeTable1)->Fills, 2);
  // Dropping the slide must free its tables while the fake hooks are still installed, so that the
  // hooks that made a table also destroy it.
  F.Slide = nullptr;
  EXPECT_EQ(test::gLiveTables, 0);
  SetColorGradeTableHooks(previous);
}

TEST_F(Images, WithoutTableHooksObjectsDrawUngraded) {
  // Empty hooks mean that no table can be made. The keyframe still has a filter, and the object
  // must be drawn all the same, with grade mode 0.
  const TColorGradeTableHooks previous = SetColorGradeTableHooks(TColorGradeTableHooks());
  F.Load(Image("A", "wide.bmp",
               "    object K1:KeyPoint\n      Time=0\n      object Levels:Filter\n        Min=10\n      end\n    end\n"));
  auto drawer = F.Draw();
  ASSERT_EQ(drawer->Of("Image").size(), 1u);
  EXPECT_EQ(drawer->Of("Image")[0].Image.GradeMode, 0);
  SetColorGradeTableHooks(previous);
}

TEST_F(Images, TheMarkedPictureIsTheSlidesMainPicture) {
  F.Load("  object Box1:Box\n    Size=10,10\n" + Image("Inner", "big.bmp", "    ImageIndex=0\n") + "  end\n" +
         Image("Other", "wide.bmp"));
  std::u16string name;
  TPoint size;
  // The marked object lies inside a box, so the search has to go below the top level. The size
  // returned is that of the picture, 1600 x 800, not that of the 10 x 10 box around it.
  EXPECT_EQ(FindMainImage(F.Slide.Get(), name, size), F.Find("Inner"));
  EXPECT_EQ(name, UTF8ToWide(F.File("big.bmp")));
  EXPECT_EQ(size.X, 1600);
  EXPECT_EQ(size.Y, 800);
}

}  // namespace
}  // namespace slm
