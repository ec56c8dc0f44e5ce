/*
 * Checks the layer drawn over a running show: the logo, the navigation bar and the dialogs. Each
 * test writes option keys into a show, builds the overlay from them with Make and reads its
 * records or draws it. Time comes from a clock variable that the tests advance by hand, and fades
 * move on only when Update is called afterwards. Most tests inspect the records directly; one
 * renders on an offscreen device and compares pixels.
 */
#include "engine/overlay/SlmThirdSlide3.h"

#include <gtest/gtest.h>

#include "engine/loading/kvSlmSlideUtils3.h"
#include "engine/overlay/MouseMoveDetection.h"
#include "engine/overlay/OverlayTestSupport.h"
#include "engine/overlay/SlmNavigationPanel3.h"
#include "engine/show/SlmRootItem.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "render/drawer/DrawerTestSupport.h"

namespace slm {
namespace {

// A show of 1000 x 500 in a window of the same size; the overlay on a clock the test sets.
class ShowOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    test::PrepareBarServices();
    SetScreenDpi(96, 96);
    ASSERT_TRUE(test::WriteClassicTextures(dir));
  }
  // Opens the show anew with the given keys, so a test can build several overlays with different
  // options. The overlay gets plain pointers and callbacks into the fixture; test bodies hold it
  // in a local variable, so it is gone before the fixture's members are.
  TRef<TThirdSlide> Make(const std::string& mainKeys) {
    show.Open({1000}, {}, mainKeys);
    TShowOverlayParams p;
    p.Accessor = show.Accessor.Get();
    p.Document = show.Document.Get();
    p.ShowArea = TRect{0, 0, 1000, 500};
    p.ShowLength = 60000;
    p.Volume = 0.5;
    p.ShowSize = TPoint{1000, 500};
    p.WindowSize = TPoint{1000, 500};
    p.VideoOutput = videoOutput;
    p.IsPlaying = [] { return true; };
    p.Root = root.Get();
    // Reads the variable at each call, so changing now moves the overlay's time without any
    // waiting.
    p.Clock = [this] { return now; };
    return TRef<TThirdSlide>::Adopt(CreateThirdSlide(p));
  }
  std::string Path(const std::string& name) { return dir / name; }
  // A navigation bar over the classic definition, with the pause button.
  std::string BarKeys() {
    // The definition is written before the keys that name it are used. The keys start with the
    // opt_fcp line, which one test cuts off at the first newline, and end with a newline so that
    // further keys can be appended.
    test::WriteBytes(dir / "NavBar.ini", test::ClassicBarIni());
    return "opt_fcp=1\nopt_nav_inifile=" + Path("NavBar.ini") + "\nopt_newnavbuttons_count=1\nopt_newnavbutton1=pause\n";
  }

  test::TempDir dir;
  test::TShowRig show;
  TRef<TRootItem> root = MakeRef<TRootItem>(true);
  // The clock starts far from the show time of 0 that is passed to Update, which keeps the two
  // time lines distinguishable.
  uint32_t now = 50000;
  bool videoOutput = false;
};

// An offset of 10 moves the logo by 10% of half the frame: 50 of 500 pixels across and 25 of 250
// down. At position 7 the corner (900, 450) thus becomes (850, 425). Position 0 is centred
// vertically, so its offset only acts across. A position outside the known ones falls back to the
// centre.
TEST_F(ShowOverlay, PlacesTheLogoByItsPositionAndOffset) {
  ASSERT_TRUE(test::DrawPng(Path("logo.png"), 100, 50, {"fill red rectangle 0,0 99,49"}));
  struct Case {
    int32_t Position;
    int32_t Offset;
    TRect Box;  // a 100 x 50 logo (10% of 500 high)
  };
  const Case cases[] = {{4, 0, {450, 225, 550, 275}},  {7, 0, {900, 450, 1000, 500}}, {7, 10, {850, 425, 950, 475}},
                        {5, 0, {0, 0, 100, 50}},      {0, 10, {50, 225, 150, 275}},  {1, 0, {450, 0, 550, 50}},
                        {99, 0, {450, 225, 550, 275}}};
  for (const Case& c : cases) {
    TRef<TThirdSlide> overlay = Make("opt_logo=1\nopt_logo_fn=" + Path("logo.png") + "\nopt_logo_pos=" +
                                     std::to_string(c.Position) + "\nopt_logo_offset=" + std::to_string(c.Offset) +
                                     "\nopt_logo_opacity=60");
    ASSERT_EQ(overlay->LogoIndex, 0) << c.Position;
    const TOverlayImageRecord& logo = overlay->Records[0];
    EXPECT_EQ(logo.Position.X, c.Box.Left) << c.Position << "/" << c.Offset;
    EXPECT_EQ(logo.Position.Y, c.Box.Top) << c.Position << "/" << c.Offset;
    // The axes hold the scale per picture pixel, so multiplying by the picture's size gives the
    // size on screen.
    EXPECT_FLOAT_EQ(logo.AxisX.X * logo.Image->Width(), float(c.Box.Right - c.Box.Left)) << c.Position;
    EXPECT_FLOAT_EQ(logo.AxisY.Y * logo.Image->Height(), float(c.Box.Bottom - c.Box.Top)) << c.Position;
    EXPECT_EQ(logo.Params.Opacity, 60);
  }
}

// The logo is shown 100 wide. A picture of 200 reaches twice that and is reduced to 100 before the
// upload, while one of 150 stays as it is and is scaled by 100 / 150 when drawn.
TEST_F(ShowOverlay, ReducesALogoTwiceItsSizeBeforeUploading) {
  struct Case {
    int32_t Width, Height;
    int32_t Uploaded;  // the width of the picture drawn
  };
  const Case cases[] = {{200, 100, 100}, {150, 75, 150}, {800, 400, 100}, {100, 50, 100}};
  for (const Case& c : cases) {
    const std::string name = "logo" + std::to_string(c.Width) + ".png";
    // The rectangle is larger than any of the pictures, so it fills each one whatever its size.
    ASSERT_TRUE(test::DrawPng(Path(name), c.Width, c.Height, {"fill blue rectangle 0,0 9999,9999"}));
    TRef<TThirdSlide> overlay = Make("opt_logo=1\nopt_logo_fn=" + Path(name));
    // Fatal, since the next line takes the first record.
    ASSERT_EQ(overlay->Records.size(), 1u) << c.Width;
    const TOverlayImageRecord& logo = overlay->Records[0];
    EXPECT_EQ(logo.Image->Width(), c.Uploaded) << c.Width;
    EXPECT_FLOAT_EQ(logo.AxisX.X * logo.Image->Width(), 100.0f) << "always shown 100 wide; " << c.Width;
  }
}

TEST_F(ShowOverlay, LeavesOutALogoThatIsNotThere) {
  struct Case {
    const char* Keys;
  };
  const Case cases[] = {{"opt_logo=1\nopt_logo_fn="}, {"opt_logo=0\nopt_logo_fn=/nowhere/logo.png"},
                        {"opt_logo=1\nopt_logo_fn=/nowhere/logo.png"}};
  for (const Case& c : cases) {
    TRef<TThirdSlide> overlay = Make(c.Keys);
    // A logo that is switched off, unnamed or unreadable must leave no record and an index of -1,
    // and creating the overlay must still succeed.
    EXPECT_TRUE(overlay->Records.empty()) << c.Keys;
    EXPECT_EQ(overlay->LogoIndex, -1) << c.Keys;
  }
}

// The bar waits 3 s after the last movement, fades out over 1000 ms and fades in over 500 ms. A
// fade starts at the Update that notices it is due: the wait is over after 4000, the step at 4001
// starts the fade, and 4501 shows 50. A movement there turns the fade round from its present
// value, so 125 ms later it stands at 50 + 25 = 75.
TEST_F(ShowOverlay, HidesTheBarAfterATimeWithoutMovement) {
  TRef<TThirdSlide> overlay =
      Make(BarKeys() + "opt_hidenavbar=1\nopt_nav_hideinterval=3\nopt_nav_hidefadeout=1000\nopt_nav_fadein=500\n");
  ASSERT_NE(overlay->Panel, nullptr);
  ASSERT_GE(overlay->BarIndex, 0) << WideToUTF8(overlay->Panel->LoadError);
  auto opacity = [&] { return overlay->Records[static_cast<size_t>(overlay->BarIndex)].Params.Opacity; };
  TSlmActionInfo action;
  TSlmObject* hit = nullptr;
  // The height of 10 keeps the pointer off the bar, so only the movement counts, not hovering.
  auto moveTo = [&](int32_t x) { overlay->MouseEvent(0, x, 10, 0, 0, action, hit); };
  struct Step {
    uint32_t At;
    int32_t MoveX;  // -1: no movement
    float Opacity;
  };
  // Hidden at the start; the mouse moves at 1000 and 4500 (away from the bar in the centre).
  const Step steps[] = {{0, -1, 0},      {1000, 10, 0},  {1000, -1, 0},  {1250, -1, 50},  {1500, -1, 100},
                        {3999, -1, 100}, {4000, -1, 100}, {4001, -1, 100}, {4501, -1, 50}, {4501, 30, 50},
                        {4626, -1, 75},  {5000, -1, 100}, {8500, -1, 100}, {9000, -1, 50}, {9500, -1, 0}};
  moveTo(0);  // the detector's first point is only recorded
  for (const Step& s : steps) {
    now = 50000 + s.At;
    // The movement comes before Update so that the same step already takes it into account.
    if (s.MoveX >= 0) moveTo(s.MoveX);
    overlay->Update(s.At);
    EXPECT_NEAR(opacity(), s.Opacity, 0.01) << "at " << s.At;
  }
}

TEST_F(ShowOverlay, WithoutAutoHideTheBarStaysVisible) {
  TRef<TThirdSlide> overlay = Make(BarKeys());
  ASSERT_GE(overlay->BarIndex, 0);
  // 100 seconds without movement would have hidden the bar if hiding were switched on.
  now += 100000;
  overlay->Update(100);
  EXPECT_EQ(overlay->Records[static_cast<size_t>(overlay->BarIndex)].Params.Opacity, 100);
  EXPECT_EQ(overlay->GetPointerArea(), 0) << "idle from the start";
  // The bar (52 x 22, one button) sits in the centre of the window at 10% of its height: 118 x 50
  // at (441, 225); the pause face lies at (14..33, 1..20) of the bar.
  TSlmActionInfo action;
  TSlmObject* hit = nullptr;
  // The bar is enlarged 118 / 52 times, so (475, 244) is about (15, 8) in its own pixels, inside
  // the pause face.
  EXPECT_TRUE(overlay->MouseEvent(0, 475, 244, 0, 0, action, hit));
  EXPECT_EQ(action.Kind, kActionOverBar);
  EXPECT_EQ(overlay->GetPointerArea(), 2);
  // The fifth argument is the kind of event: 0 for a move, 1 for a press, 2 for a release. Kind 3
  // is ignored and 4 is refused with an exception. The press is needed first, since the action
  // comes with the release.
  overlay->MouseEvent(0, 475, 244, 1, 1, action, hit);
  EXPECT_TRUE(overlay->MouseEvent(0, 475, 244, 1, 2, action, hit));
  EXPECT_EQ(action.Kind, kActionPause);
  EXPECT_FALSE(overlay->MouseEvent(0, 20, 20, 0, 0, action, hit));
  EXPECT_EQ(overlay->GetPointerArea(), 1) << "moved lately, away from the bar";
  EXPECT_FALSE(overlay->MouseEvent(0, 20, 20, 0, 3, action, hit)) << "kind 3 goes nowhere";
  EXPECT_ANY_THROW(overlay->MouseEvent(0, 20, 20, 0, 4, action, hit));
}

TEST_F(ShowOverlay, NoBarForVideoOutputOrWithoutTheOption) {
  const std::string keys = BarKeys();
  struct Case {
    const char* Name;
    std::string Keys;
    bool VideoOutput;
    bool Panel;
  };
  const Case cases[] = {{"bar", keys, false, true},
                        {"option off", "opt_fcp=0\n" + keys.substr(keys.find('\n') + 1), false, false},
                        {"video output", keys, true, false}};
  for (const Case& c : cases) {
    // Make copies this flag into the parameters, so it has to be set before the call.
    videoOutput = c.VideoOutput;
    TRef<TThirdSlide> overlay = Make(c.Keys);
    EXPECT_EQ(overlay->Panel != nullptr, c.Panel) << c.Name;
  }
}

TEST_F(ShowOverlay, ACapturedFrameLeavesTheBarOut) {
  ASSERT_TRUE(test::DrawPng(Path("logo.png"), 100, 50, {"fill red rectangle 0,0 99,49"}));
  TRef<TThirdSlide> overlay = Make(BarKeys() + "opt_logo=1\nopt_logo_fn=" + Path("logo.png") + "\n");
  ASSERT_EQ(overlay->LogoIndex, 0);
  // Records are drawn in order, so the bar at index 1 lies above the logo at 0.
  ASSERT_EQ(overlay->BarIndex, 1);
  // Draws one frame and keeps only the first word of each recorded call, which leaves the order of
  // calls without their coordinates, plus the number of pictures drawn.
  auto frame = [&](bool capturing) {
    auto drawer = MakeRef<test::TOverlayDrawer>();
    overlay->Capturing = capturing;
    overlay->Draw(drawer.Get());
    std::string calls;
    for (const std::string& call : drawer->Calls) calls += call.substr(0, call.find(' ')) + ";";
    return std::make_pair(calls, drawer->Images.size());
  };
  const auto shown = frame(false);
  EXPECT_EQ(shown.second, 2u);
  EXPECT_EQ(shown.first.find("DrawImage;ClearRect;"), 0u) << "the logo, then the hider below the bar: " << shown.first;
  // Ten characters are the length of "DrawImage;", so this checks that the bar is the last thing
  // drawn.
  EXPECT_EQ(shown.first.substr(shown.first.size() - 10), "DrawImage;") << shown.first;
  const auto captured = frame(true);
  EXPECT_EQ(captured.second, 1u) << "only the logo";
  EXPECT_EQ(captured.first.find("DrawImage;ClearRect;"), 0u) << "the hider after all pictures: " << captured.first;
  EXPECT_EQ(overlay->ContentChanged, 0);
}

TEST_F(ShowOverlay, ShowingADialogASecondTimeClosesIt) {
  TRef<TThirdSlide> overlay = Make("opt_customdialogscount=1\ncustom_dialog1=Intro\n");
  // The dialog is named Intro; the key in its section is what makes it the help dialog, so both
  // names lead to it.
  show.Document->FindOrAddSection(u"dialog_1_")->WriteString(u"help", u"1");
  auto drawer = MakeRef<test::TOverlayDrawer>();
  overlay->ShowDialog(show.Producer->GetDialog(u"help"));
  ASSERT_EQ(overlay->Dialogs.size(), 1u);
  EXPECT_TRUE(overlay->HasModalDialog());
  // Fading in over 200 ms once drawn.
  overlay->Draw(drawer.Get());
  // The first Update after the drawing only marks the start. Time is a percentage of the fade, so
  // 100 of 200 ms give 50.
  overlay->Update(0);
  EXPECT_EQ(overlay->GetTopDialog()->Time, 0);
  now += 100;
  overlay->Update(0);
  EXPECT_FLOAT_EQ(overlay->GetTopDialog()->Time, 50);
  now += 100;
  overlay->Update(0);
  EXPECT_FLOAT_EQ(overlay->GetTopDialog()->Time, 100);
  // The second showing starts the fade-out; a dialog shown meanwhile is dropped.
  overlay->ShowDialog(show.Producer->GetDialog(u"help"));
  EXPECT_TRUE(overlay->FadingOut);
  overlay->ShowDialog(show.Producer->GetDialog(u"Intro"));
  EXPECT_EQ(overlay->Dialogs.size(), 1u);
  overlay->Update(0);
  now += 200;
  overlay->Update(0);
  EXPECT_FLOAT_EQ(overlay->GetTopDialog()->Time, 0);
  // The fade-out reaches 0 in one Update and the dialog is removed in the next, so both calls are
  // needed.
  overlay->Update(0);
  EXPECT_TRUE(overlay->Dialogs.empty());
  EXPECT_FALSE(overlay->HasModalDialog());
  EXPECT_ANY_THROW(overlay->RemoveDialog(-1)) << "no dialog to remove";
}

// A and C are modal, B is not because of DialogPause=0. Closing removes A at once, lets C fade out
// as the last modal one and leaves B alone.
TEST_F(ShowOverlay, ClosingModalDialogsKeepsOnlyTheLastToFadeOut) {
  TRef<TThirdSlide> overlay = Make("opt_customdialogscount=3\ncustom_dialog1=A\ncustom_dialog2=B\ncustom_dialog3=C\n");
  show.Document->FindOrAddSection(u"dialog_1_");
  show.Document->FindOrAddSection(u"dialog_2_")->WriteString(u"DialogPause", u"0");
  show.Document->FindOrAddSection(u"dialog_3_");
  for (const char16_t* name : {u"A", u"B", u"C"}) overlay->ShowDialog(show.Producer->GetDialog(name));
  ASSERT_EQ(overlay->Dialogs.size(), 3u);
  overlay->CloseModalDialogs();
  ASSERT_EQ(overlay->Dialogs.size(), 2u);
  int32_t index = -1;
  EXPECT_EQ(overlay->FindDialog(u"A", index), nullptr);
  EXPECT_NE(overlay->FindDialog(u"B", index), nullptr);
  // This lookup must stay the last one, because the comparison with FadedIndex below uses the
  // index it writes.
  EXPECT_NE(overlay->FindDialog(u"C", index), nullptr);
  EXPECT_TRUE(overlay->FadingOut);
  EXPECT_EQ(overlay->FadedIndex, index) << "C fades out";
}

TEST_F(ShowOverlay, TheDeviceDrawsTheLogoAndTheBarWhereTheyArePlaced) {
  ASSERT_TRUE(test::DrawPng(Path("logo.png"), 100, 50, {"fill lime rectangle 0,0 99,49"}));
  TRef<TThirdSlide> overlay = Make(BarKeys() + "opt_logo=1\nopt_logo_pos=7\nopt_logo_fn=" + Path("logo.png") + "\n");
  ASSERT_GE(overlay->BarIndex, 0);
  test::OffscreenDrawer device(1000, 500);
  // Without a working device the pixel checks below would mean nothing, so the test stops here.
  ASSERT_TRUE(device.Drawer->IsReady());
  struct Case {
    bool Capturing;
    uint32_t Bar;  // inside the pause face: the bar (118 x 50 at 441, 225) shows its 52 x 22 pixels
  };
  for (const Case c : {Case{false, 0xFFFF0000u}, Case{true, 0xFF000000u}}) {
    overlay->Capturing = c.Capturing;
    TRef<TSysBitmap> frame = device.Render(overlay.Get());
    EXPECT_LE(test::ChannelDistance(test::PixelAt(frame.Get(), 950, 475), 0xFF00FF00u), 2) << "the logo, bottom right";
    EXPECT_LE(test::ChannelDistance(test::PixelAt(frame.Get(), 895, 475), 0xFF000000u), 2) << "left of the logo";
    // The point (495, 250) is about (24, 11) in the bar's own pixels, well inside the red face.
    // While capturing, the black background shows there instead. The distance of 2 allows for
    // rounding in blending and scaling.
    EXPECT_LE(test::ChannelDistance(test::PixelAt(frame.Get(), 495, 250), c.Bar), 2) << c.Capturing;
    EXPECT_LE(test::ChannelDistance(test::PixelAt(frame.Get(), 446, 250), 0xFF000000u), 2) << "a transparent cell";
  }
}

// A plain TEST under its own suite name, as GoogleTest does not allow TEST and TEST_F to share
// one. It needs neither the fixture's pictures nor its tools.
TEST(ShowOverlayCreation, NeedsAFileAccessor) {
  TShowOverlayParams p;
  EXPECT_ANY_THROW(TRef<TThirdSlide>::Adopt(CreateThirdSlide(p)));
}

}  // namespace
}  // namespace slm
