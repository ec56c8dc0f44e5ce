/*
 * Loads whole slides from ini text and checks what follows: start times and lengths, the
 * background, the drawing order, mouse actions, and background pictures fitted to the screen and
 * its colour profile. A host with a fixed screen size takes the place of a running show. A slide
 * gets its ini sections from Load and is brought to a time by Update; then it is asked directly or
 * drawn on a recording drawer, whose calls and records the tests compare.
 */
#include "slide/objects/kvSlmSlide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/colour/kvColorProfile.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

class Slides : public ::testing::Test {
 protected:
  void SetUp() override {
    mPrevious = test::InstallRecordingCreator();
    mAccessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    mHost = TRef<TSlmSlideHost>::Adopt(
        New<TSlmSlideHost>(mAccessor.Get(), false, u"", StandaloneHostCallbacks(800, 600)));
    mHost->ScreenWidth = 800;
    mHost->ScreenHeight = 600;
  }
  void TearDown() override { InstallSlmObjectCreator(mPrevious); }

  // prev and next are the lengths of the effect into this slide and of the one after it. A
  // document without the slide's section still works, as an empty one is added. The ini stays in
  // mIni, so a test can load a second slide from it.
  TRef<TSlmSlide> Load(const std::string& document, int32_t index, double prev = 500, double next = 1000,
                       bool dialog = false) {
    mIni = TRef<TIniFile>::Adopt(test::LoadIniText(document));
    auto slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(mHost.Get(), 0));
    slide->Load(mIni->FindSection(u"Main"), mIni->FindOrAddSection(u"Slide" + IntToStrW(index)),
                mIni->FindSection(u"Times"), false, index, prev, next, dialog);
    return slide;
  }

  TSlmObjectCreator mPrevious = nullptr;
  TRef<TFileAccessor> mAccessor;
  TRef<TSlmSlideHost> mHost;
  TRef<TIniFile> mIni;
};

// opt_synchposN is the start of slide N in ms. The 777 at index 0 has no effect: slide 0 is
// expected to start at 0.
const char* kTimes = "[Times]\nopt_slidescount=3\nopt_synchpos0=777\nopt_synchpos1=4000\nopt_synchpos2=9000\n"
                     "opt_synchpos3=15000\n";

// The previous effect ends 500 ms after the slide's start, and the slide itself 1000 ms after the
// next start: slide 1 gives 4000 + 500 = 4500 and 9000 + 1000 = 10000. Slide 3 is the last and
// takes its own start, 15000, as the next one; the indices 4 and -1 give 0.
TEST_F(Slides, TimeOriginsFollowTheTimesSection) {
  struct Case {
    int32_t Index;
    double Begin, NextBegin;
  };
  const Case cases[] = {{0, 0, 4000}, {1, 4000, 9000}, {2, 9000, 15000}, {3, 15000, 15000}, {4, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    auto slide = Load(kTimes, c.Index);
    EXPECT_EQ(slide->GetOriginTime(kOriginSlideBegin), c.Begin) << c.Index;
    EXPECT_EQ(slide->GetOriginTime(kOriginNextEffectBegin), c.NextBegin) << c.Index;
    EXPECT_EQ(slide->GetOriginTime(kOriginPrevEffectEnd), c.Begin + 500) << c.Index;
    EXPECT_EQ(slide->GetOriginTime(kOriginSlideEnd), c.NextBegin + 1000) << c.Index;
    EXPECT_ANY_THROW(slide->GetOriginTime(4));
  }
  // A missing next start gives the slide's own start.
  auto slide = Load("[Times]\nopt_slidescount=3\nopt_synchpos1=2500.4\n", 1);
  EXPECT_EQ(slide->GetOriginTime(kOriginNextEffectBegin), 2500);
}

TEST_F(Slides, StartsAndLengthsBeyondTheIntRangeAreClamped) {
  constexpr double kMax = 2147483647, kMin = -2147483648.0;
  struct Case {
    const char* Starts;  // opt_synchpos1 and opt_synchpos2
    double NextDuration;
    double Begin, NextBegin;
    // Length is the next start less the own start plus the next effect, 4000 - 1000 + 500 = 3500,
    // held within the int range. The starts are clamped first, so 1e15 and 1e16 both become
    // 2147483647 and the length is 0. From -2147483648 to 0 is one more than an int holds and
    // gives INT32_MAX.
    int32_t Length, NextLength;
  };
  const Case cases[] = {
      {"1000,4000", 500, 1000, 4000, 3500, 500},
      {"0,3000000000", 1000, 0, kMax, INT32_MAX, 1000},
      {"-5000000000,0", 0, kMin, 0, INT32_MAX, 0},
      {"1e15,1e16", 0, kMax, kMax, 0, 0},
      {"0,-3000000000", 0, 0, kMin, INT32_MIN, 0},
      {"1000,4000", 3e9, 1000, 4000, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    const std::string starts = c.Starts;
    const size_t comma = starts.find(',');
    auto slide = Load("[Times]\nopt_slidescount=2\nopt_synchpos1=" + starts.substr(0, comma) +
                          "\nopt_synchpos2=" + starts.substr(comma + 1) + "\n",
                      1, 500, c.NextDuration);
    EXPECT_EQ(slide->GetOriginTime(kOriginSlideBegin), c.Begin) << c.Starts;
    EXPECT_EQ(slide->GetOriginTime(kOriginNextEffectBegin), c.NextBegin) << c.Starts;
    EXPECT_EQ(slide->Props->Timing.Length, c.Length) << c.Starts << " next " << c.NextDuration;
    EXPECT_EQ(slide->Props->Timing.NextEffectLength, c.NextLength) << c.Starts << " next " << c.NextDuration;
  }
}

TEST_F(Slides, APictureSizeNoSingleHoldsReadsAsTheDefault) {
  // 1e39 is beyond the largest single, about 3.4e38, and falls back to 100 with either sign; 50
  // shows that a size in range is kept.
  for (const char* size : {"50", "1e39", "-1e39"}) {
    auto slide = Load(std::string(kTimes) + "[Slide1]\nbstyle=2\nbfn=a.png\nbsize=" + size + "\n", 1);
    EXPECT_EQ(slide->Background.PictureSize, size[0] == '5' ? 50 : 100) << size;
  }
}

TEST_F(Slides, DesignTimesBeyondTheIntRangeSaturate) {
  // A design of 2147483647 + 1 ms saturates instead of wrapping to a negative length: a keyframe at
  // the design's end stays after the slide's start (the factor 6000 / 2^31 is so small that it
  // counts as 1).
  auto slide = Load(std::string(kTimes) +
                        "[Slide1]\nScaleMode=1\nScaleTimes=2147483647,0,1\nobject Container:Root\n  object A:Image\n"
                        "    object K:KeyPoint\n      Origin=SlideEnd\n      Time=0\n    end\n  end\nend\n",
                    1);
  ASSERT_EQ(slide->GetChildCount(), 1);
  ASSERT_EQ(slide->GetChild(0)->Props->KeyFrames.size(), 1u);
  // The keyframe at SlideEnd lies at the design's end, here held at INT32_MAX. The 6000 in the
  // factor is slide 1's own length, 9000 - 4000 + 1000.
  EXPECT_EQ(slide->GetChild(0)->Props->KeyFrames[0]->Time, INT32_MAX);
}

// A design length of zero offers no factor to scale by, since it would be the divisor, so the
// keyframe keeps its 1200 ms.
TEST_F(Slides, DesignTimesOfZeroLoadWithoutScaling) {
  auto slide = Load(std::string(kTimes) +
                        "[Slide1]\nScaleMode=1\nScaleTimes=0,0,0\nobject Container:Root\n  object A:Image\n"
                        "    object K:KeyPoint\n      Time=1200\n    end\n  end\nend\n",
                    1);
  ASSERT_EQ(slide->GetChildCount(), 1);
  ASSERT_EQ(slide->GetChild(0)->Props->KeyFrames.size(), 1u);
  EXPECT_EQ(slide->GetChild(0)->Props->KeyFrames[0]->Time, 1200);
}

TEST_F(Slides, BackgroundsComeFromTheSlideOrTheMainSection) {
  struct Case {
    const char* Document;
    // Not the number in the ini: bstyle=2, a picture, loads as 3, and bstyle=3 follows
    // bcolorstyle, where 1 gives 2 and 2 gives 1. A bstyle of 0, or none, hands over to the opt_
    // keys of [Main], whose plain colour loads as 0.
    uint8_t Style;
    // The fields run blue, green, red, so #102030 is {0x30, 0x20, 0x10}. A plain colour fills
    // both; a second colour that is not given is black.
    TRgbColor Color1, Color2;
  };
  const Case cases[] = {
      {"[Main]\nopt_bstyle=1\nopt_bcolor=#102030\n[Slide1]\nbstyle=0\nbcolor=#FFFFFF\n", 0, {0x30, 0x20, 0x10},
       {0x30, 0x20, 0x10}},
      {"[Main]\nopt_bstyle=1\nopt_bcolor=#102030\n[Slide1]\nbstyle=3\nbcolorstyle=1\nbcolor1=#FF0000\n"
       "bcolor2=#0000FF\n",
       2, {0, 0, 0xFF}, {0xFF, 0, 0}},
      {"[Main]\nopt_bstyle=3\nopt_bcolorstyle=2\nopt_bcolor1=#00FF00\n[Slide1]\n", 1, {0, 0xFF, 0}, {0, 0, 0}},
      {"[Slide1]\nbstyle=2\nbfn=pic.jpg\nbsize=50\n", 3, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto slide = Load(c.Document, 1);
    EXPECT_EQ(slide->Background.Style, c.Style) << c.Document;
    EXPECT_EQ(slide->Background.Color1, c.Color1) << c.Document;
    EXPECT_EQ(slide->Background.Color2, c.Color2) << c.Document;
  }
  auto slide = Load(cases[3].Document, 1);
  EXPECT_EQ(slide->Background.Picture, u"pic.jpg");
  EXPECT_EQ(slide->Background.PictureSize, 50);
}

TEST_F(Slides, DrawsTheBackgroundThenTheChildren) {
  auto slide = Load(std::string(kTimes) +
                        "[Slide1]\nbstyle=1\nbcolor=#FF0000\nobject Container:Root\n  object A:Image\n  end\n"
                        "  object S:Splitter\n  end\n  object B:Image\n  end\nend\n",
                    1);
  // Child 1 is S. The effect pass looks for this flag to find where its part of the children
  // begins.
  slide->GetChild(1)->IsSplitter = true;
  slide->ScreenPos = TFloatPoint{400, 300};  // the producer centres the slide on the screen
  slide->Update(true, 5000);
  auto drawer = MakeRef<test::TRecordingDrawer>();
  drawer->DrawItem(slide.Get());
  ASSERT_GE(drawer->Calls.size(), 4u);
  // The third call, after DrawItem and BeginScene, is the background box. It reaches 2 pixels
  // beyond the slide on each side, hence -2, 800 + 4 and 600 + 4. rfind at position 0 compares
  // just the start of the call, as the colour follows these numbers.
  EXPECT_EQ(drawer->Calls[2].rfind("DrawBox -2.000000,-2.000000 804.000000,0.000000 0.000000,604.000000", 0), 0u)
      << drawer->Calls[2];
  // In the effect pass a marked slide draws only what follows the splitter, and no background; a
  // mark alone, or the pass alone, draws the whole slide.
  struct Case {
    uint8_t Mark;
    bool Pass;
    bool Whole;
  };
  const Case cases[] = {{1, true, false}, {1, false, true}, {0, true, true}};
  for (const Case& c : cases) {
    drawer->Calls.clear();
    slide->EffectPart = c.Mark;
    drawer->EffectPass = c.Pass;
    drawer->DrawItem(slide.Get());
    const std::vector<std::string> effect = {"DrawItem Slide1", "BeginScene", "DrawItem B", "Content B", "EndScene"};
    // A whole drawing is told by A, which stands before the splitter. The effect pass is compared
    // call by call, so a background box or S itself would fail it.
    if (c.Whole) EXPECT_NE(std::find(drawer->Calls.begin(), drawer->Calls.end(), "DrawItem A"), drawer->Calls.end())
        << int(c.Mark) << c.Pass;
    else EXPECT_EQ(drawer->Calls, effect) << int(c.Mark) << c.Pass;
  }
}

TEST_F(Slides, ACustomEffectsNeighboursLieBetweenTheBackgroundAndTheChildren) {
  auto slide = Load(std::string(kTimes) +
                        "[Slide1]\nbstyle=1\nbcolor=#FF0000\nobject Container:Root\n  object Own:Image\n  end\nend\n"
                        "[Slide2]\nobject Container:Root\n  object Near:Image\n  end\nend\n",
                    1);
  auto other = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(mHost.Get(), 0));
  other->Load(mIni->FindSection(u"Main"), mIni->FindSection(u"Slide2"), mIni->FindSection(u"Times"), false, 2, 0, 0,
              false);
  for (TSlmSlide* s : {slide.Get(), other.Get()}) {
    s->ScreenPos = TFloatPoint{400, 300};
    s->Update(true, 5000);
  }
  // The objects of the first slide go to FirstObjects, those of the second argument to
  // SecondObjects. Near is then drawn within this slide, above its background and beneath Own.
  slide->SetNeighbourObjects(other.Get(), nullptr);
  // Colours as they end a recorded DrawBox: alpha, red, green and blue in one decimal number.
  // 0xFFFF0000 is opaque red; 0x400000FF is blue with alpha 64, from 255 - round(0.75 x 255) = 255
  // - 191. At a fade of 0 the alpha would be 0, and no box is expected.
  const std::string own = std::to_string(0xFFFF0000u), blended = std::to_string(0x400000FFu);
  struct Case {
    float Fade;
    std::vector<std::string> Order;  // the calls of interest, in order
  };
  // The other background is blended over this one by the fade (255 - round((1 - fade) x 255)).
  const Case cases[] = {{0.25f, {own, "DrawItem Near", blended, "DrawItem Own"}},
                        {0, {own, "DrawItem Near", "DrawItem Own"}}};
  for (const Case& c : cases) {
    slide->SetOtherBackground(0, u"", 100, TRgbColor{255, 0, 0}, TRgbColor{255, 0, 0}, c.Fade);
    auto drawer = MakeRef<test::TRecordingDrawer>();
    drawer->DrawItem(slide.Get());
    std::vector<std::string> order;
    for (const std::string& call : drawer->Calls) {
      // The call must end in the colour. Its size is tested first because the unsigned subtraction
      // would wrap round for a shorter call.
      for (const std::string& wanted : {own, blended})
        if (call.rfind("DrawBox", 0) == 0 && call.size() > wanted.size() &&
            call.compare(call.size() - wanted.size(), wanted.size(), wanted) == 0)
          order.push_back(wanted);
      if (call == "DrawItem Near" || call == "DrawItem Own") order.push_back(call);
    }
    EXPECT_EQ(order, c.Order) << c.Fade;
  }
  // A nil slide keeps the list.
  slide->SetNeighbourObjects(nullptr, nullptr);
  EXPECT_EQ(slide->FirstObjects.size(), 1u);
  EXPECT_TRUE(slide->SecondObjects.empty());
}

TEST_F(Slides, PerspectiveFollowsTheCamera) {
  auto slide = Load(kTimes, 1);
  slide->Update(true, 4000);
  // The tangent of 30 degrees is about 0.577. The document sets no camera, so this is the default,
  // and Update works it out before anything is drawn.
  EXPECT_NEAR(slide->PerspectiveFactor, std::tan(30 * M_PI / 180), 1e-6);
  EXPECT_TRUE(slide->ResolutionPrepared);
}

TEST_F(Slides, ClicksPressAndReturnTheActionOfTheObjectUnderThePoint) {
  auto slide = Load(std::string(kTimes) +
                        "[Slide1]\nobject Container:Root\n  object A:Image\n    W=800\n    H=600\n"
                        "    Action=gotoslide(3)\n  end\n  object B:Image\n    W=800\n    H=600\n"
                        "    TranspForClick=1\n  end\nend\n",
                    1);
  slide->Update(true, 5000);
  TSlmActionInfo action;
  // In the fifth argument 1 is a press and 2 a release. The press marks the object and yields no
  // action yet; the release over the same object clears the mark and returns the action.
  TSlmObject* hit = slide->HandleMouse(0, 400, 300, 1, 1, action, true);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->NodeName.ToStdString(), "A");  // B lets the click through
  EXPECT_TRUE(hit->Pressed);
  EXPECT_EQ(action.Kind, kActionNone);
  hit = slide->HandleMouse(16, 400, 300, 1, 2, action, true);
  EXPECT_EQ(action.Kind, kActionGotoSlide);
  EXPECT_FALSE(hit->Pressed);
  // Other modifier keys, or no processing, find nothing.
  EXPECT_EQ(slide->HandleMouse(2, 400, 300, 1, 1, action, true), nullptr);
  EXPECT_EQ(slide->HandleMouse(0, 400, 300, 1, 1, action, false), nullptr);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// A slide filling a screen of the given size whose background is the picture, prepared on a
// recording drawer.
struct TBackgroundSlide {
  // Load gets no [Main] and no [Times], so the slide starts at 0, the time Update is given. The
  // screen size is set and the slide centred and updated before Preload, which reduces the picture
  // toward the size it is shown at.
  TBackgroundSlide(const std::string& picture, int32_t width, int32_t height)
      : Accessor(TRef<TFileAccessor>::Adopt(CreateFileAccessor())),
        Host(TRef<TSlmSlideHost>::Adopt(
            New<TSlmSlideHost>(Accessor.Get(), false, u"", StandaloneHostCallbacks(width, height)))),
        Ini(TRef<TIniFile>::Adopt(test::LoadIniText("[Slide1]\nbstyle=2\nbfn=" + picture + "\n"))),
        Drawer(MakeRef<test::TRecordingDrawer>()) {
    Host->ScreenWidth = width;
    Host->ScreenHeight = height;
    Slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(Host.Get(), 0));
    Slide->Load(nullptr, Ini->FindSection(u"Slide1"), nullptr, false, 1, 0, 0, false);
    Slide->ScreenPos = TFloatPoint{width / 2.0f, height / 2.0f};
    Slide->Update(true, 0);
    Slide->Preload(Drawer.Get());
  }
  // Members are built in this order and destroyed in reverse, so the accessor is there before the
  // host made with it, and the slide goes before both.
  TRef<TFileAccessor> Accessor;
  TRef<TSlmSlideHost> Host;
  TRef<TIniFile> Ini;
  TRef<TSlmSlide> Slide;  // made once the host knows its screen
  TRef<test::TRecordingDrawer> Drawer;
};

TEST(SlideBackgrounds, PicturesAreHalvedTowardTheirDisplaySize) {
  test::InstallTextServices();
  test::TempDir dir;
  test::WriteBmp(dir / "bg.bmp", 400, 300, TRgbColor{.B = 50, .G = 100, .R = 150});
  // The picture must cover 90 x 70: of 90 / 400 = 0.225 and 70 / 300 = 0.233 the larger counts.
  // Halving stops at the last size that still covers the result: 200 x 150, then 100 x 75, but not
  // 50 x 37.
  TBackgroundSlide rig(dir / "bg.bmp", 90, 70);
  TSlmSlide* slide = rig.Slide.Get();
  test::TRecordingDrawer* drawer = rig.Drawer.Get();
  // Shown 93.3 x 70 (the height decides): 400 x 300 halves twice, to 100 x 75; once more would
  // no longer cover it.
  ASSERT_FALSE(drawer->Calls.empty());
  EXPECT_EQ(drawer->Calls[0], "PrepareImage");
  ASSERT_NE(slide->BackgroundImage(), nullptr);
  EXPECT_EQ(slide->BackgroundImage()->Size(), (TPoint{100, 75}));
  drawer->Calls.clear();
  drawer->DrawItem(slide);
  EXPECT_GE(std::count(drawer->Calls.begin(), drawer->Calls.end(), std::string("DrawImage")), 1);
}

// A background that cannot be read shows its message picture once, at its own size, in the middle
// of the slide: never stretched over it.
TEST(SlideBackgrounds, AnUnreadablePictureShowsItsMessageAtItsOwnSize) {
  test::InstallTextServices();
  // /dev/zero can be opened and read without end but holds no picture, so loading has to give up
  // by itself.
  TBackgroundSlide rig("/dev/zero", 1920, 1080);
  TImage* picture = rig.Slide->BackgroundImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->Params().Placeholder);
  // The message must be clearly narrower than the screen, or a stretched picture could not be told
  // from one at its own size.
  EXPECT_LT(picture->Width(), 1920 / 2);
  rig.Drawer->Items.clear();
  rig.Drawer->DrawItem(rig.Slide.Get());
  std::vector<test::TDrawRecord> images;
  for (const test::TDrawRecord& r : rig.Drawer->Items)
    if (r.Kind == "Image") images.push_back(r);
  ASSERT_EQ(images.size(), 1u);
  // One screen pixel per picture pixel, in the middle.
  EXPECT_NEAR(images[0].AxisX.X, 1, 0.01);
  EXPECT_NEAR(images[0].AxisY.Y, 1, 0.01);
  EXPECT_NEAR(images[0].Position.X, 960, 1);
  EXPECT_NEAR(images[0].Position.Y, 540, 1);
}

// A JPEG background is decoded straight at the reduced scale, never at full size: its pixels are
// those of djpeg's scaled decode.
TEST(SlideBackgrounds, JpegPicturesDecodeStraightAtTheirReducedScale) {
  SLM_REQUIRE(test::HaveTools({"djpeg", "convert"}), "libjpeg-turbo tools or ImageMagick missing");
  test::InstallTextServices();
  test::TempDir dir;
  const std::string photo = dir / "bg.jpg";
  bool made = false;
  test::RunOutput({"convert", "-size", "400x300", "-seed", "7", "plasma:tomato-steelblue", "-quality", "90", photo}, &made);
  ASSERT_TRUE(made);
  bool decoded = false;
  // A quarter is what two halvings give, 400 x 300 to 100 x 75. djpeg scales inside the decoder,
  // and a full decode shrunk afterwards would give other pixels, so a match shows which way was
  // taken.
  const std::string ppm = test::RunOutput({"djpeg", "-scale", "1/4", "-ppm", photo}, &decoded);
  ASSERT_TRUE(decoded);
  const std::string header = "P6\n100 75\n255\n";
  ASSERT_EQ(ppm.compare(0, header.size(), header), 0) << ppm.substr(0, 16);
  TBackgroundSlide rig(photo, 90, 70);
  TSlmSlide* slide = rig.Slide.Get();
  ASSERT_NE(slide->BackgroundImage(), nullptr);
  ASSERT_EQ(slide->BackgroundImage()->Size(), (TPoint{100, 75}));
  auto* bitmap = dynamic_cast<TSysBitmap*>(slide->BackgroundImage()->GetBitmap());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->PixelFormat(), FormatR8G8B8);
  int worst = 0;
  for (int32_t y = 0; y < 75; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const TRgbColor got = bitmap->ScanLine24(y)[x];
      // Behind the header a P6 file holds rows without padding, three bytes a pixel in the order
      // red, green, blue: pixel 5 of row 2 starts at (2 x 100 + 5) x 3 = 615. The size check above
      // keeps the bitmap reads within bounds.
      const auto* want = reinterpret_cast<const uint8_t*>(ppm.data()) + header.size() + (y * 100 + x) * 3;
      worst = std::max({worst, std::abs(got.R - want[0]), std::abs(got.G - want[1]), std::abs(got.B - want[2])});
    }
  EXPECT_LE(worst, 1);
}

// An sRGB level as a display in the AdobeRGB-compatible profile shows it, worked out from the two
// colour spaces' published matrices (both white points D65) and transfer curves: linearise, through
// XYZ into the display's linear RGB, clip, encode with gamma 563/256.
TRgbColor SrgbOnAdobeDisplay(int r, int g, int b) {
  const double toXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                              {0.2126729, 0.7151522, 0.0721750},
                              {0.0193339, 0.1191920, 0.9503041}};
  const double toAdobe[3][3] = {{2.0413690, -0.5649464, -0.3446944},
                                {-0.9692660, 1.8760108, 0.0415560},
                                {0.0134474, -0.1183897, 1.0154096}};
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double rgb[3] = {linear(r), linear(g), linear(b)};
  double xyz[3], out[3];
  for (int i = 0; i < 3; ++i) xyz[i] = toXyz[i][0] * rgb[0] + toXyz[i][1] * rgb[1] + toXyz[i][2] * rgb[2];
  for (int i = 0; i < 3; ++i) {
    // Clipping comes before the power, because pow of a negative base with a fractional exponent
    // is not a number, and values can fall slightly outside 0 to 1. Pure sRGB green, for example,
    // ends as about 144, 255, 60 in red, green and blue.
    const double v = std::clamp(toAdobe[i][0] * xyz[0] + toAdobe[i][1] * xyz[1] + toAdobe[i][2] * xyz[2], 0.0, 1.0);
    out[i] = std::round(std::pow(v, 256.0 / 563.0) * 255);
  }
  return TRgbColor{.B = uint8_t(out[2]), .G = uint8_t(out[1]), .R = uint8_t(out[0])};
}

TEST(SlideBackgrounds, PicturesAreGradedIntoTheDisplayProfile) {
  const std::string adobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  SLM_REQUIRE(std::filesystem::exists(adobe), "icc-profiles-free is not installed");
  test::InstallTextServices();
  // The fake tables note how they were filled and how many are alive. The hooks are global, so the
  // previous ones are kept and put back at the end.
  const TColorGradeTableHooks previous = SetColorGradeTableHooks(test::FakeTableHooks());
  test::TempDir dir;
  test::WriteBmp(dir / "bg.bmp", 40, 30, TRgbColor{.B = 50, .G = 100, .R = 150});
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto host = TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(accessor.Get(), false, u"", StandaloneHostCallbacks(90, 70)));
  host->ScreenWidth = 90;
  host->ScreenHeight = 70;
  const std::string bytes = test::ReadBytes(adobe);
  host->DisplayProfile = CreateColorProfile(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()), u"AdobeRGB display");
  auto ini = TRef<TIniFile>::Adopt(test::LoadIniText("[Slide1]\nbstyle=2\nbfn=" + (dir / "bg.bmp") + "\n"));
  {
    auto slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(host.Get(), 0));
    slide->Load(nullptr, ini->FindSection(u"Slide1"), nullptr, false, 1, 0, 0, false);
    slide->Update(true, 0);
    auto drawer = MakeRef<test::TRecordingDrawer>();
    drawer->DrawItem(slide.Get());
    TSysBitmap* lookup = slide->BackgroundLutBitmap;
    ASSERT_NE(lookup, nullptr);
    // The lookup is 32 squares of 32 x 32 stacked on one another: red runs along a row, green down
    // a square, and blue picks the square.
    ASSERT_EQ(lookup->Width(), 32);
    ASSERT_EQ(lookup->Height(), 1024);
    // Cube corners, greys and mixed colours of the identity lookup (level c x 8 + c div 4).
    const int cubes[][3] = {{0, 0, 0},  {31, 31, 31}, {31, 0, 0},  {0, 31, 0},   {0, 0, 31},
                            {16, 16, 16}, {8, 20, 28}, {25, 5, 12}, {31, 31, 0}, {3, 30, 17}};
    for (const auto& c : cubes) {
      // The colour 8, 20, 28 lies in row 28 x 32 + 20 = 916, column 8. Index 31 stands for the
      // level 31 x 8 + 31 / 4 = 248 + 7 = 255, so the cube reaches full white.
      const TRgbColor got = lookup->ScanLine24(c[2] * 32 + c[1])[c[0]];
      const TRgbColor want = SrgbOnAdobeDisplay(c[0] * 8 + c[0] / 4, c[1] * 8 + c[1] / 4, c[2] * 8 + c[2] / 4);
      EXPECT_NEAR(got.R, want.R, 3) << c[0] << "," << c[1] << "," << c[2];
      EXPECT_NEAR(got.G, want.G, 3) << c[0] << "," << c[1] << "," << c[2];
      EXPECT_NEAR(got.B, want.B, 3) << c[0] << "," << c[1] << "," << c[2];
    }
    // Every tile draws through one colour cube filled once from that lookup.
    int drawn = 0;
    for (const test::TDrawRecord& r : drawer->Items) {
      if (r.Kind != "Image") continue;
      ++drawn;
      ASSERT_NE(r.Image.GradeTable1, nullptr);
      EXPECT_EQ(r.Image.GradeTable1, r.Image.GradeTable2);
      EXPECT_EQ(r.Image.GradeMode, 1);
      EXPECT_TRUE(test::Table(r.Image.GradeTable1)->Mixing);
      EXPECT_EQ(test::Table(r.Image.GradeTable1)->Lookup, lookup);
      EXPECT_EQ(test::Table(r.Image.GradeTable1)->Fills, 1);
    }
    EXPECT_GE(drawn, 1);
  }
  // Without colour management there is no lookup and no grade.
  host->ColorManagement = false;
  {
    auto slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(host.Get(), 0));
    slide->Load(nullptr, ini->FindSection(u"Slide1"), nullptr, false, 1, 0, 0, false);
    slide->Update(true, 0);
    auto drawer = MakeRef<test::TRecordingDrawer>();
    drawer->DrawItem(slide.Get());
    EXPECT_EQ(slide->BackgroundLutBitmap, nullptr);
    for (const test::TDrawRecord& r : drawer->Items) EXPECT_EQ(r.Image.GradeMode, 0);
  }
  // The slides of both blocks are gone by now, so a count above 0 would mean a table that was not
  // freed. The previous hooks return after this, when no fake table is left to be freed through
  // them.
  EXPECT_EQ(test::gLiveTables, 0);
  SetColorGradeTableHooks(previous);
}

}  // namespace
}  // namespace slm
