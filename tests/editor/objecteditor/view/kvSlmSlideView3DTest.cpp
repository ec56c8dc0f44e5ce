#include "editor/objecteditor/view/kvSlmSlideView3D.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "imaging/pixels/kvImage.h"
#include "render/drawer/DocumentSlide.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

constexpr int32_t kShowWidth = 480, kShowHeight = 270;

// Counts the frames the view paints it into.
class TCountingOverlay : public TSlideViewOverlay {
 public:
  bool IsBusy() override { return Pending; }
  void Paint(TDeviceDrawer*, bool full) override {
    ++Paints;
    if (full) ++FullPaints;
  }
  int Paints = 0;
  int FullPaints = 0;
  bool Pending = false;

 protected:
  ~TCountingOverlay() override = default;
};

// A slide view of the given size in a tree without a window, drawing off screen on the GL drawer,
// with the render tests' document slide (pictures, a blurred frame of boxes, a masked view port)
// as slide 1 of a 480 x 270 show.
struct TViewRig {
  TViewRig(int32_t width, int32_t height) : Tree(width, height), Slide(kShowWidth, kShowHeight) {
    InstallRenderServices();
    TRef<TStringStream> text = MakeRef<TStringStream>("[Main]\nopt_scr_width=480\nopt_scr_height=270\n");
    Main = MakeRef<TIniFile>();
    EXPECT_TRUE(Main->LoadFromStream(text.Get()));
    View = CreateFormComponent<TSlideView3D>(Tree.Root, true, true);
    if (View->Drawer != nullptr) View->Drawer->Offscreen = 1;
    View->SectionCallback = [this](const std::u16string& name, TSlideView3D*) -> TIniList* {
      if (name == u"Main") return Main->FindSection(u"Main");
      if (name == u"Slide1") return Slide.Ini->FindSection(u"Slide0");
      if (name == u"Times") return Slide.Ini->FindSection(u"Times");
      return nullptr;
    };
    View->SetShowSize(kShowWidth, kShowHeight);
  }
  ~TViewRig() {
    Tree.Root->DestroyChildren();
    FreeDeferredControls();
  }
  void Open(double time) { View->OpenSlide(0, 1, time, 0, TEditorSlideTimes{10000, 0, 0}); }
  // The view drawn anew and read back.
  TRef<TSysBitmap> Capture() {
    View->Redraw(true);
    TRef<TSysBitmap> frame = test::NewBitmap(View->Width(), View->Height());
    EXPECT_TRUE(View->Drawer->CaptureToBitmap(frame.Get()));
    return frame;
  }
  // The view point of the middle of an object's outline.
  TFloatPoint Middle(const char16_t* name) {
    TSlmObject* object = View->FindObject(name);
    EXPECT_NE(object, nullptr) << Narrow(name);
    if (object == nullptr) return {};
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, 0);
    TFloatPoint p;
    View->SlideToView(MidVec3(corners[0], corners[2]), p);
    return p;
  }

  test::FakeTimers Timers;
  test::TViewerDeviceInstall Devices;
  test::TStandaloneTree Tree;
  test::TDocumentSlide Slide;
  TRef<TIniFile> Main;
  TSlideView3D* View = nullptr;
};

// At zoom 1 in a view of the show's size, without the aids, the view draws the slide exactly as
// the drawer draws the same document on its own: the render tests' reference frames.
TEST(SlideView3D, AtZoomOneItDrawsTheSlideLikeTheDrawersReferenceFrames) {
  TViewRig rig(kShowWidth, kShowHeight);
  ASSERT_NE(rig.View->Drawer, nullptr);
  ASSERT_TRUE(rig.View->Drawer->IsReady());
  rig.View->SetPreview(true);
  rig.View->SetZoom(1, 0, 0);
  rig.Open(0);
  for (double time : {0.0, 1000.0, 2000.0}) {
    rig.View->SetTime(time);
    TRef<TSysBitmap> frame = rig.Capture();
    test::ExpectFrameMatches(frame.Get(), "DocumentSlide_" + std::to_string(int(time)), "render");
  }
}

// Fitted into a larger view: the grey bands, the outlines of the selected objects, the focused
// object's handles, the grid and the title-safe frame over the slide (reference frames reviewed by
// eye), and the band edges where SlideToView puts the slide's corners.
TEST(SlideView3D, EditingAidsAreDrawnOverTheSlideWhereTheGeometrySaysTheyAre) {
  TViewRig rig(640, 400);
  ASSERT_NE(rig.View->Drawer, nullptr);
  rig.Open(1000);
  TEditorGridSettings grid;
  grid.SizeInPixels = 0;
  grid.HorCellNumber = 12;
  grid.VertCellNumber = 8;
  grid.Color = 0xFFFFFF00u;
  grid.Color2 = 0xFFFF8040u;
  // A red cross of 9 x 9 pixels on clear ground.
  TSysBitmap* cross = CreateDirectSysBitmap(9, 9, FormatA8R8G8B8);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x) cross->ScanLine32(y)[x] = x == 4 || y == 4 ? 0xFFFF0000u : 0;
  TRef<TImage> mark = TRef<TImage>::Adopt(ImageFromBitmap(cross, true, u"centre mark"));
  struct Case {
    const char* Name;
    bool Grid, SafeFrame, Mark, InvisibleOnly;
    std::vector<const char16_t*> Selected;
    int32_t Focus;
    TRect RubberBand;
  };
  const Case cases[] = {
      {"SlideViewOutlines", false, false, false, false, {u"Badge", u"Green", u"View"}, -1, {300, 250, 460, 330}},
      {"SlideViewHandles", false, false, true, false, {u"Badge"}, 0, {}},
      {"SlideViewGridSafeFrame", true, true, false, false, {u"Land"}, 0, {}},
      // Only objects without content of their own keep their outlines (as while dragging).
      {"SlideViewInvisibleOnly", false, false, false, true, {u"Badge", u"View", u"Green"}, -1, {}},
  };
  // The rubber band takes the styles' highlight colour.
  TControlStyles* styles = rig.View->GetStyles();
  ASSERT_NE(styles, nullptr);
  const TArgbColor highlight = styles->HighlightColor;
  styles->HighlightColor = 0xFF3399FFu;
  for (const Case& c : cases) {
    std::vector<TSlmObjectProps*> selection;
    for (const char16_t* name : c.Selected) {
      TSlmObjectProps* props = rig.View->FindObjectProps(name);
      ASSERT_NE(props, nullptr) << Narrow(name);
      props->SetSelected(true);
      selection.push_back(props);
    }
    rig.View->SetOutlined(selection, c.Focus);
    EXPECT_EQ(rig.View->OutlinedCount(), int32_t(c.Selected.size())) << c.Name;
    rig.View->SetGrid(grid, c.Grid);
    rig.View->SetSafeFrame(c.SafeFrame);
    rig.View->SetRubberBand(c.RubberBand);
    rig.View->SetOutlineInvisibleOnly(c.InvisibleOnly);
    AssignRef(rig.View->CentreMark, c.Mark ? mark.Get() : nullptr);
    TRef<TSysBitmap> frame = rig.Capture();
    test::ExpectFrameMatches(frame.Get(), c.Name, "objecteditor");

    // The slide fits with a border: scale min(640 / 512, 400 / 302).
    EXPECT_NEAR(rig.View->GetScale(), 1.25f, 1e-6) << c.Name;
    TVec3 corners[4];
    rig.View->GetSlide()->GetOutlineVertices(corners, 3, 0);
    TFloatPoint topLeft, bottomRight;
    rig.View->SlideToView(corners[0], topLeft);
    rig.View->SlideToView(corners[2], bottomRight);
    EXPECT_NEAR(bottomRight.X - topLeft.X, 600, 0.5) << c.Name;
    // Beside the slide the band (grey over grey), inside it the slide's own colours.
    const int32_t y = int32_t(topLeft.Y + bottomRight.Y) / 2 + 3;
    EXPECT_EQ(test::PixelAt(frame.Get(), int32_t(topLeft.X) - 2, y) & 0xFFFFFF, 0x808080u) << c.Name;
    EXPECT_NE(test::PixelAt(frame.Get(), int32_t(topLeft.X) + 2, y) & 0xFFFFFF, 0x808080u) << c.Name;
    for (TSlmObjectProps* props : selection) props->SetSelected(false);
  }
  styles->HighlightColor = highlight;
}

TEST(SlideView3D, TheFitScaleLeavesABorderAndStaysAboveAMinimum) {
  struct Case {
    int32_t ViewWidth, ViewHeight, ShowWidth, ShowHeight;
    float Zoom;
    float Scale;
  };
  const Case cases[] = {
      {1000, 600, 1920, 1080, 0, 1000.0f / 1952},  // 0.5124; 600 / 1112 is larger
      {40, 20, 1920, 1080, 0, 0.05f},              // a tiny view
      {1000, 600, 1920, 1080, 2.5f, 2.5f},         // a zoom is kept
      {1000, 600, 1920, 1080, 0.00005f, 1000.0f / 1952},
  };
  for (const Case& c : cases) {
    test::FakeTimers timers;
    test::TViewerDeviceInstall devices;
    test::TStandaloneTree tree(c.ViewWidth, c.ViewHeight);
    InstallRenderServices();
    auto* view = CreateFormComponent<TSlideView3D>(tree.Root, true, true);
    view->SetShowSize(c.ShowWidth, c.ShowHeight);
    view->SetZoom(c.Zoom, 0, 0);
    EXPECT_NEAR(view->GetScale(), c.Scale, 1e-6) << c.ViewWidth << " x " << c.ViewHeight << " zoom " << c.Zoom;
    tree.Root->DestroyChildren();
  }
  EXPECT_NEAR(1000.0f / 1952, 0.5124f, 0.0002f);
}

// ViewToSlide undoes SlideToView for points of the slide plane, at any zoom, pan and margins.
TEST(SlideView3D, ViewToSlideUndoesSlideToViewForRandomPoints) {
  TViewRig rig(1000, 600);
  rig.View->SetShowSize(1920, 1080);
  rig.Open(0);
  std::mt19937 random(57);
  std::uniform_real_distribution<float> coordinate(-500, 2500), zoom(0.05f, 4), pan(-0.5f, 0.5f);
  std::uniform_int_distribution<int32_t> margin(0, 40);
  for (int round = 0; round < 8; ++round) {
    rig.View->SetMargins(TRect{margin(random), margin(random), margin(random), margin(random)});
    rig.View->SetZoom(round % 4 == 0 ? 0 : zoom(random), pan(random), pan(random));
    rig.View->Redraw(true);  // the full draw computes the origin
    for (int i = 0; i < 50; ++i) {
      const TVec3 point{coordinate(random), coordinate(random), 0};
      TFloatPoint view, back;
      rig.View->SlideToView(point, view);
      ASSERT_TRUE(rig.View->ViewToSlide(back, view.X, view.Y));
      const float tolerance = 0.02f / std::min(1.0f, rig.View->GetScale()) + 0.01f;
      EXPECT_NEAR(back.X, point.X, tolerance) << round << "/" << i;
      EXPECT_NEAR(back.Y, point.Y, tolerance) << round << "/" << i;
    }
  }
}

// With margins and a zoom and pan, what is drawn lies where SlideToView says: the bands end at the
// projected corners of the slide.
TEST(SlideView3D, ZoomPanAndMarginsMoveTheDrawingWithTheGeometry) {
  TViewRig rig(500, 360);
  rig.Open(0);
  rig.View->SetMargins(TRect{30, 20, 10, 40});
  rig.View->SetZoom(0.6f, 0.1f, -0.05f);
  TRef<TSysBitmap> frame = rig.Capture();
  TVec3 corners[4];
  rig.View->GetSlide()->GetOutlineVertices(corners, 3, 0);
  TFloatPoint topLeft, bottomRight;
  rig.View->SlideToView(corners[0], topLeft);
  rig.View->SlideToView(corners[2], bottomRight);
  EXPECT_NEAR(bottomRight.X - topLeft.X, 480 * 0.6, 0.5);
  const int32_t left = int32_t(std::lround(topLeft.X)), top = int32_t(std::lround(topLeft.Y));
  const int32_t right = int32_t(std::lround(bottomRight.X)), bottom = int32_t(std::lround(bottomRight.Y));
  ASSERT_GT(left, 32);
  ASSERT_LT(right, 488);
  const int32_t y = (top + bottom) / 2;
  const int32_t x = (left + right) / 2;
  auto grey = [&](int32_t px, int32_t py) { return (test::PixelAt(frame.Get(), px, py) & 0xFFFFFF) == 0x808080u; };
  EXPECT_TRUE(grey(left - 2, y));
  EXPECT_FALSE(grey(left + 2, y));
  EXPECT_FALSE(grey(right - 3, y));
  EXPECT_TRUE(grey(right + 1, y));
  EXPECT_TRUE(grey(x, top - 2));
  EXPECT_FALSE(grey(x, top + 2));
  // The margins are left as the drawer found them (the view clears only its own rectangle).
  EXPECT_TRUE(grey(x, bottom + 2));
}

// A click on the window of the mask, which shows the sliding picture behind it: the mask's box is
// found, though the picture lies above it in the tree; plain objects are found as they lie.
TEST(SlideView3D, ObjectAtWeighsMaskShapesAgainstPlainObjectsByTreeOrder) {
  TViewRig rig(kShowWidth, kShowHeight);
  rig.View->SetZoom(1, 0, 0);
  rig.Open(1000);
  rig.Capture();
  struct Case {
    const char16_t* Target;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {u"Window", u"Window"},  // under the stencil; the slider under the content is passed over
      {u"Bar", u"Bar"},
      {u"Blue", u"Blue"},
      {u"Badge", u"Badge"},
  };
  for (const Case& c : cases) {
    const TFloatPoint p = rig.Middle(c.Target);
    TSlmObjectProps* hit = rig.View->ObjectAt(p.X, p.Y);
    ASSERT_NE(hit, nullptr) << Narrow(c.Target);
    EXPECT_EQ(Narrow(hit->Name.ToWide()), Narrow(c.Expected)) << Narrow(c.Target);
    EXPECT_EQ(rig.View->HitTestMode, 0);
  }
  EXPECT_TRUE(TSlideView3D::IsUnderMaskStencil(rig.View->FindObjectProps(u"Window")));
  EXPECT_FALSE(TSlideView3D::IsUnderMaskStencil(rig.View->FindObjectProps(u"Shape")));
  EXPECT_FALSE(TSlideView3D::IsUnderMaskStencil(rig.View->FindObjectProps(u"Slider")));
  // Objects transparent for clicks are passed over.
  const TFloatPoint badge = rig.Middle(u"Badge");
  rig.View->FindObject(u"Badge")->TranspForClick = true;
  TSlmObjectProps* under = rig.View->ObjectAt(badge.X, badge.Y);
  EXPECT_TRUE(under == nullptr || Narrow(under->Name.ToWide()) != "Badge");
  // Far outside the slide nothing is hit; without a slide neither.
  EXPECT_EQ(rig.View->ObjectAt(-5000, -5000), nullptr);
  rig.View->CloseSlide();
  EXPECT_EQ(rig.View->ObjectAt(badge.X, badge.Y), nullptr);
  EXPECT_EQ(rig.View->FindObject(u"Badge"), nullptr);
}

TEST(SlideView3D, OutliningFollowsNamesInTreeOrderAndRedrawsOnlyOnChange) {
  TViewRig rig(320, 200);
  TRef<TCountingOverlay> overlay = MakeRef<TCountingOverlay>();
  rig.View->SetOverlay(overlay.Get());
  rig.Open(0);
  TSlmObjectProps* badge = rig.View->FindObjectProps(u"Badge");
  TSlmObjectProps* land = rig.View->FindObjectProps(u"Land");
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(rig.View->FindObjectProps(u"badge"), nullptr) << "names match exactly";

  int paints = overlay->Paints;
  rig.View->SetOutlined({badge, land}, 1);
  EXPECT_EQ(rig.View->OutlinedCount(), 2);
  EXPECT_EQ(rig.View->HostItem->Outlined[0], rig.View->FindObject(u"Land")) << "tree order, not selection order";
  EXPECT_EQ(rig.View->HostItem->FocusIndex, 1);
  EXPECT_EQ(overlay->Paints, paints + 1);
  rig.View->SetOutlined({land, badge}, 1);
  EXPECT_EQ(overlay->Paints, paints + 1) << "the same list draws nothing";
  rig.View->SetOutlined({badge}, 5);
  EXPECT_EQ(rig.View->HostItem->FocusIndex, -1);

  EXPECT_TRUE(rig.View->OutlineSingle(u"Badge", true));
  EXPECT_EQ(rig.View->HostItem->FocusIndex, 0);
  paints = overlay->Paints;
  EXPECT_TRUE(rig.View->OutlineSingle(u"Badge", true));
  EXPECT_EQ(overlay->Paints, paints);
  EXPECT_FALSE(rig.View->OutlineSingle(u"Nobody", true));
  EXPECT_EQ(rig.View->OutlinedCount(), 0);
  EXPECT_EQ(overlay->Paints, paints + 1);
  EXPECT_FALSE(rig.View->OutlineSingle(u"", false));
  EXPECT_EQ(overlay->Paints, paints + 1) << "an empty list stays empty without a draw";

  // An empty rubber band set twice draws nothing; a changed one draws once.
  paints = overlay->Paints;
  rig.View->SetRubberBand(TRect{});
  rig.View->SetRubberBand(TRect{5, 5, 5, 9});
  EXPECT_EQ(overlay->Paints, paints);
  rig.View->SetRubberBand(TRect{10, 10, 60, 40});
  rig.View->SetRubberBand(TRect{10, 10, 60, 40});
  EXPECT_EQ(overlay->Paints, paints + 1);
}

TEST(SlideView3D, LockedChangesAreDrawnOnceAtTheLastUnlock) {
  TViewRig rig(320, 200);
  TRef<TCountingOverlay> overlay = MakeRef<TCountingOverlay>();
  rig.View->SetOverlay(overlay.Get());
  rig.Open(0);
  const int paints = overlay->Paints;
  rig.View->AdjustLock(1);
  rig.View->AdjustLock(1);
  rig.View->SetTime(500);
  rig.View->SetSafeFrame(true);
  rig.View->SetZoom(0.5f, 0, 0);
  EXPECT_EQ(rig.View->Unlock(), 1);
  EXPECT_EQ(overlay->Paints, paints);
  EXPECT_EQ(rig.View->Unlock(), 0);
  EXPECT_EQ(overlay->Paints, paints + 1);
  EXPECT_EQ(rig.View->Unlock(), 0);
  EXPECT_EQ(overlay->Paints, paints + 1) << "nothing pending";

  // Suspending draws what is pending and hands back the count to restore.
  rig.View->AdjustLock(3);
  rig.View->SetSafeFrame(false);
  EXPECT_EQ(rig.View->SuspendLocks(), 3);
  EXPECT_EQ(overlay->Paints, paints + 2);
  EXPECT_EQ(rig.View->AdjustLock(3), 3);
  rig.View->AdjustLock(-3);

  // A refresh tick draws only a changed slide, and nothing without one.
  const int before = overlay->Paints;
  rig.View->HandleEvent(nullptr, kRefreshEvent, nullptr);
  EXPECT_EQ(overlay->Paints, before);
  rig.View->GetSlide()->ContentChanged = 1;
  rig.View->HandleEvent(nullptr, kRefreshEvent, nullptr);
  EXPECT_EQ(overlay->Paints, before + 1);
  rig.View->CloseSlide();
  rig.View->HandleEvent(nullptr, kRefreshEvent, nullptr);
  EXPECT_EQ(overlay->Paints, before + 1);
}

// Without a section callback no slide opens; geometric questions then answer none.
TEST(SlideView3D, WithoutSectionsNoSlideOpens) {
  TViewRig rig(320, 200);
  rig.Open(0);
  ASSERT_NE(rig.View->GetSlide(), nullptr);
  rig.View->SectionCallback = nullptr;
  rig.Open(0);
  EXPECT_EQ(rig.View->GetSlide(), nullptr);
  EXPECT_EQ(rig.View->ObjectAt(100, 100), nullptr);
  EXPECT_EQ(rig.View->FindObjectProps(u"Badge"), nullptr);
  rig.View->SetTime(700);
  EXPECT_EQ(rig.View->LocalTime, 0);
}

// A grid of 50-pixel cells at scale 0.1 is drawn every 10 pixels (the smallest step), not every 5;
// counted cells below 1 are refused.
TEST(SlideView3D, GridStepsAreAtLeastTenPixels) {
  TViewRig rig(200, 120);
  rig.Open(0);
  rig.View->SetZoom(0.1f, 0, 0);
  TEditorGridSettings grid;
  grid.CellSize = 50;
  grid.SizeInPixels = 1;
  grid.Color = grid.Color2 = 0xFF00FFFFu;
  rig.View->SetGrid(grid, true);
  TRef<TSysBitmap> frame = rig.Capture();
  int lines = 0;
  for (int32_t x = 0; x < 200; ++x)
    if ((test::PixelAt(frame.Get(), x, 3) & 0xFFFFFF) == 0x00FFFFu) ++lines;
  EXPECT_GE(lines, 19);
  EXPECT_LE(lines, 21);

  grid.SizeInPixels = 0;
  grid.HorCellNumber = 0;
  EXPECT_TRUE(test::AssertsWith([&] { rig.View->SetGrid(grid, true); }, "Assertion failure"));
}

// A sharpened view shows the same slide in the same place: only edges change, the bands stay.
TEST(SlideView3D, SharpeningKeepsTheSlideInPlace) {
  TViewRig rig(400, 300);
  rig.Open(1000);
  rig.View->SetMargins(TRect{20, 10, 0, 0});
  TRef<TSysBitmap> plain = rig.Capture();
  rig.View->SetSharpenAmount(0.8f);
  TRef<TSysBitmap> sharp = rig.Capture();
  int64_t total = 0, changed = 0;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      const int d = test::ChannelDistance(test::PixelAt(plain.Get(), x, y), test::PixelAt(sharp.Get(), x, y));
      total += d;
      if (d > 0) ++changed;
    }
  EXPECT_GT(changed, 0) << "sharpening changes edges";
  EXPECT_LT(double(total) / (400 * 300), 4.0) << "but not the picture";
  EXPECT_EQ(test::PixelAt(sharp.Get(), 25, 15) & 0xFFFFFF, 0x808080u);
}

TEST(ScalePercent, ZoomsAreWrittenWithAtMostTwoDecimals) {
  struct Case {
    double Value;
    const char16_t* Text;
  };
  const Case cases[] = {
      {150, u"150"},      {12.5, u"12,5"},    {33.333, u"33,33"},   {4, u"5"},       {100000, u"10000"},
      {10, u"10"},        {51.24, u"51,24"},  {99.999, u"100"},     {5.005, u"5"},   {std::numeric_limits<double>::quiet_NaN(), u"5"},
      {-20, u"5"},        {1000.1, u"1000,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(FormatScalePercent(c.Value)), Narrow(c.Text)) << c.Value;
}

TEST(ScalePercent, TypedZoomsAreReadAndHeldInRange) {
  struct Case {
    const char16_t* Text;
    double Value;
  };
  const Case cases[] = {
      {u"75%", 75},  {u"abc", 0},    {u"1,5", 5},      {u"12,5", 12.5},  {u"12.5%", 12.5}, {u"20000", 10000},
      {u"0", 0},     {u"-5", 0},     {u"", 0},         {u"%", 0},        {u"50%%", 0},     {u"1,5,0", 0},
      {u"33,33", 33.33},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseScalePercent(c.Text), c.Value) << Narrow(c.Text);
  // What is written reads back.
  for (double v : {5.0, 12.5, 33.33, 150.0, 10000.0}) EXPECT_DOUBLE_EQ(ParseScalePercent(FormatScalePercent(v)), v) << v;
}

}  // namespace
}  // namespace slm
