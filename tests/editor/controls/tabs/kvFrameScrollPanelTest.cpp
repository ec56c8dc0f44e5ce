#include "editor/controls/tabs/kvFrameScrollPanel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using ScrollPanelTest = test::NativeToolkitTest;

// A panel of 200 x height at (10, 20) of a tree at screen (100, 50), holding one block of
// 150 x contentHeight.
struct TScrollPanelWithBlock {
  test::TStandaloneTree tree{400, 600};
  TFrameScrollPanel* panel;
  test::TTestPanel* block;

  TScrollPanelWithBlock(int32_t height, int32_t contentHeight) {
    tree.Origin = {100, 50};
    panel = CreateFrameScrollPanel(tree.Root->CreateChildFrame());
    panel->SetBounds(TRect{10, 20, 210, 20 + height});
    block = test::AddPanel(panel, TRect{0, 0, 150, contentHeight}, 0xFF3060A0);
  }
  int32_t ContentTop() const { return test::BoundsOf(panel->Content()).Top; }
  TRef<TMouseData> Wheel(int32_t steps, int32_t x = 50, int32_t y = 50) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    panel->ClientToScreen(x, y, m->ScreenPt);
    return m;
  }
};

TEST_F(ScrollPanelTest, ChildrenGoIntoAContainerThatFitsThem) {
  TScrollPanelWithBlock p(100, 60);
  TFrameContainer* content = p.panel->Content();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(p.block->Parent(), content);
  EXPECT_EQ(test::BoundsOf(content), (TRect{0, 0, 150, 60}));
  auto* second = test::AddPanel(p.panel, TRect{20, 70, 60, 90}, 0xFF000000);
  EXPECT_EQ(test::BoundsOf(content), (TRect{0, 0, 150, 90}));
  // The union's size: its offset from the origin is not added.
  p.block->SetBounds(TRect{30, 40, 100, 50});
  EXPECT_EQ(test::BoundsOf(content), (TRect{0, 0, 80, 50}));
  second->Free();
  EXPECT_EQ(test::BoundsOf(content), (TRect{0, 0, 70, 10}));
  p.block->Free();
  EXPECT_EQ(test::BoundsOf(content), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(p.panel->GetScaledMargin(), 10);
}

TEST_F(ScrollPanelTest, ShortContentShowsNoBarAndIgnoresTheWheel) {
  TScrollPanelWithBlock p(100, 60);
  EXPECT_FALSE(p.panel->NeedsScroll());
  EXPECT_EQ(p.panel->ScrollBar(), nullptr);
  EXPECT_FALSE(p.panel->HandleWheel(p.Wheel(-1).Get()));
  EXPECT_EQ(p.ContentTop(), 0);
  // Taller content makes the bar; shorter again hides and disables it and puts the content back.
  p.block->SetSize(150, 400);
  ASSERT_NE(p.panel->ScrollBar(), nullptr);
  EXPECT_TRUE(p.panel->ScrollBar()->IsVisible());
  EXPECT_TRUE(p.panel->HandleWheel(p.Wheel(-1).Get()));
  EXPECT_LT(p.ContentTop(), 0);
  p.block->SetSize(150, 50);
  EXPECT_FALSE(p.panel->ScrollBar()->IsVisible());
  EXPECT_FALSE(p.panel->ScrollBar()->IsEnabled());
  EXPECT_EQ(p.panel->ScrollBar()->Page(), 1);
  EXPECT_FALSE(p.panel->HandleWheel(p.Wheel(-1).Get()));
  p.panel->SetSize(200, 90);
  EXPECT_EQ(p.ContentTop(), 0);
}

TEST_F(ScrollPanelTest, BarSitsRightOfTheContentAndMeasuresThePage) {
  TScrollPanelWithBlock p(100, 400);
  TFrameVTabScrollBar* bar = p.panel->ScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(p.panel->Content()->Width(), 150);
  p.panel->SetSize(200, 100);  // a resize gives the content the panel's width less the margin
  p.panel->SetSize(200, 101);
  p.panel->SetSize(200, 100);
  EXPECT_EQ(p.panel->Content()->Width(), 190);
  EXPECT_EQ(test::BoundsOf(bar), (TRect{190, 0, 200, 100}));
  EXPECT_DOUBLE_EQ(bar->Page(), 0.25);
  EXPECT_DOUBLE_EQ(bar->Position(), 0);
  EXPECT_DOUBLE_EQ(bar->PageStep(), 0.25 / 0.75);
  // The thumb covers the bar; its rectangle is a quarter of it.
  EXPECT_EQ(test::BoundsOf(p.panel->Thumb()), (TRect{0, 0, 10, 100}));
  EXPECT_EQ(p.panel->Thumb()->ThumbRect(), (TRect{0, 0, 10, 25}));
  bar->SetPageAndPosition(0.25, 1);
  EXPECT_EQ(p.ContentTop(), -300);
  EXPECT_EQ(p.panel->Thumb()->ThumbRect(), (TRect{0, 75, 10, 100}));
  // Content clipped to the visible rows.
  EXPECT_TRUE(p.panel->Content()->Frame()->Clipped());
  EXPECT_EQ(p.panel->Content()->Frame()->ClipRect(), (TRect{0, 300, 190, 400}));
}

TEST_F(ScrollPanelTest, FractionsAreClampedOrReset) {
  struct Case {
    const char* row;
    double page, position;
    double expectPage, expectPosition;
  };
  const Case cases[] = {
      {"inside", 0.5, 0.25, 0.5, 0.25},
      {"position below 0", 0.5, -0.5, 0.5, 0},
      {"position above 1", 0.5, 1.5, 0.5, 1},
      {"page above 1 resets both", 1.5, 0.5, 1, 0},
      {"negative page resets both", -0.1, 0.5, 1, 0},
      {"page not a number resets both", std::nan(""), 0.5, 1, 0},
      {"page 0", 0, 0.75, 0, 0.75},
  };
  test::TStandaloneTree tree;
  auto* bar = New<TFrameVTabScrollBar>(tree.Root->CreateChildFrame());
  auto* changes = New<test::TEventRecorder>();
  changes->Follow(bar, {kCtlChange});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const size_t before = changes->Codes.size();
    bar->SetPageAndPosition(c.page, c.position);
    EXPECT_DOUBLE_EQ(bar->Page(), c.expectPage);
    EXPECT_DOUBLE_EQ(bar->Position(), c.expectPosition);
    EXPECT_EQ(changes->Codes.size(), before + 1);
  }
  bar->SetPageStep(2);
  EXPECT_DOUBLE_EQ(bar->PageStep(), 1);
  bar->SetPageStep(-1);
  EXPECT_DOUBLE_EQ(bar->PageStep(), 0);
  changes->Free();
}

TEST_F(ScrollPanelTest, WheelMovesOneStepPerRecord) {
  struct Case {
    const char* row;
    int32_t wheelStep;
    int32_t steps;
    int32_t x, y;  // in the panel
    double start;
    double expected;
  };
  // Content 400 in a panel of 100: page 0.25, page step 1/3, 300 pixels of travel.
  const Case cases[] = {
      {"towards the user: down a tenth of a page step", 0, -1, 50, 50, 0, 0.1 / 3},
      {"away: up", 0, 1, 50, 50, 0.5, 0.5 - 0.1 / 3},
      {"zero counts as towards the user", 0, 0, 50, 50, 0, 0.1 / 3},
      {"the size of the delta does not count", 0, -5, 50, 50, 0, 0.1 / 3},
      {"a wheel step in pixels", 34, -1, 50, 50, 0, 34.0 / 300},
      {"clamped at the top", 34, 3, 50, 50, 0.05, 0},
      {"clamped at the bottom", 0, -1, 50, 50, 1, 1},
      {"outside the panel: nothing", 0, -1, 250, 50, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TScrollPanelWithBlock p(100, 400);
    p.panel->SetWheelStep(c.wheelStep);
    p.panel->ScrollBar()->SetPageAndPosition(0.25, c.start);
    // Owners forward the wheel records of their controls.
    p.block->Events()->AddHandler(kCtlMouse, p.panel);
    p.block->MouseEvent(p.Wheel(c.steps, c.x, c.y).Get());
    EXPECT_NEAR(p.panel->ScrollBar()->Position(), c.expected, 1e-12);
    EXPECT_EQ(p.ContentTop(), -static_cast<int32_t>(std::nearbyint(300 * c.expected)));
  }
}

TEST_F(ScrollPanelTest, GrowingThePanelPullsTheContentDown) {
  TScrollPanelWithBlock p(100, 400);
  p.panel->ScrollBar()->SetPageAndPosition(0.25, 1);
  EXPECT_EQ(p.ContentTop(), -300);
  p.panel->SetSize(200, 250);
  EXPECT_EQ(p.ContentTop(), -150);
  EXPECT_DOUBLE_EQ(p.panel->ScrollBar()->Position(), 1);
  EXPECT_DOUBLE_EQ(p.panel->ScrollBar()->Page(), 250.0 / 400);
  EXPECT_EQ(test::BoundsOf(p.panel->ScrollBar()).Bottom, 250);
  p.panel->SetSize(200, 500);
  EXPECT_EQ(p.ContentTop(), 0);
  EXPECT_FALSE(p.panel->ScrollBar()->IsVisible());
}

TEST_F(ScrollPanelTest, ScrollIntoViewBringsAScreenRectangleIn) {
  struct Case {
    const char* row;
    double start;  // position before
    TRect rect;    // in content coordinates
    int32_t top;   // content top after
  };
  // Content 400 in a panel of 100 (300 of travel).
  const Case cases[] = {
      {"visible: nothing", 0.5, TRect{0, 160, 100, 190}, -150},
      {"above: moves down by the amount", 0.5, TRect{0, 120, 100, 140}, -120},
      {"below: moves up by the overshoot", 0.5, TRect{0, 240, 100, 270}, -170},
      {"past the end: clamped", 0.5, TRect{0, 380, 100, 420}, -300},
      {"the first row", 1, TRect{0, 0, 100, 34}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TScrollPanelWithBlock p(100, 400);
    p.panel->ScrollBar()->SetPageAndPosition(0.25, c.start);
    TPoint origin;
    p.panel->Content()->ClientToScreen(0, 0, origin);
    p.panel->ScrollIntoView(OffsetRectBy(c.rect, origin.X, origin.Y));
    EXPECT_EQ(p.ContentTop(), c.top);
    EXPECT_NEAR(p.panel->ScrollBar()->Position(), -c.top / 300.0, 1e-12);
  }
}

TEST_F(ScrollPanelTest, ThumbClicksPageAndDragsAndOtherButtonsGoBack) {
  TScrollPanelWithBlock p(100, 400);
  TFrameVTabScrollBar* bar = p.panel->ScrollBar();
  TVerticalScroll* thumb = p.panel->Thumb();
  auto mouse = [&](uint8_t kind, int32_t button, int32_t y) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    thumb->ClientToScreen(5, y, m->ScreenPt);
    thumb->MouseEvent(m.Get());
  };
  // A right click before any drag goes back to 0.
  bar->SetPageAndPosition(0.25, 0.5);
  mouse(kMouseDown, kButtonRight, 50);
  EXPECT_DOUBLE_EQ(bar->Position(), 0);
  EXPECT_TRUE(thumb->Hover());
  // Below the thumb: a page down; above it: a page up.
  mouse(kMouseDown, kButtonLeft, 90);
  EXPECT_DOUBLE_EQ(bar->Position(), 1.0 / 3);
  mouse(kMouseUp, kButtonLeft, 90);
  mouse(kMouseDown, kButtonLeft, 90);
  EXPECT_DOUBLE_EQ(bar->Position(), 2.0 / 3);
  EXPECT_EQ(thumb->ThumbRect(), (TRect{0, 50, 10, 75}));
  mouse(kMouseDown, kButtonLeft, 10);
  EXPECT_DOUBLE_EQ(bar->Position(), 1.0 / 3);
  // On the thumb (rows 25..49): a drag over 75 rows of track.
  mouse(kMouseDown, kButtonLeft, 30);
  EXPECT_TRUE(thumb->Dragging());
  mouse(kMouseMove, 0, 45);
  EXPECT_DOUBLE_EQ(bar->Position(), 1.0 / 3 + 15.0 / 75);
  EXPECT_EQ(p.ContentTop(), -static_cast<int32_t>(std::nearbyint(300 * (1.0 / 3 + 15.0 / 75))));
  // A right click during the drag returns to where it started.
  mouse(kMouseDown, kButtonRight, 45);
  EXPECT_FALSE(thumb->Dragging());
  EXPECT_DOUBLE_EQ(bar->Position(), 1.0 / 3);
  mouse(kMouseMove, 0, 90);
  EXPECT_DOUBLE_EQ(bar->Position(), 1.0 / 3);
  thumb->MouseLeave();
  EXPECT_FALSE(thumb->Hover());
}

TEST_F(ScrollPanelTest, ThumbColourFadesOverThreeHundredMillisecondsAndTurnsBack) {
  TScrollPanelWithBlock p(100, 400);
  TVerticalScroll* thumb = p.panel->Thumb();
  const TArgbColor shadow = GlobalDefaultStyles()->ShadowColor;
  EXPECT_EQ(thumb->HoverColor, shadow);
  EXPECT_EQ(thumb->NormalColor, (shadow & 0x00FFFFFFu) | 0x40000000u);
  // Alpha 64 -> 255 when hovered; the colour channels stay.
  auto alpha = [&] { return static_cast<int32_t>(thumb->CurrentColor() >> 24); };
  auto fadeAt = [](double t, int32_t from, int32_t to) {
    return from + static_cast<int32_t>(std::nearbyint(t * (to - from)));
  };
  EXPECT_EQ(alpha(), 64);
  thumb->SetHover(true);
  EXPECT_TRUE(thumb->Fading());
  struct Step {
    const char* row;
    int32_t advance;
    bool hover;     // set before reading (a change turns the fade)
    int32_t alpha;
  };
  const Step steps[] = {
      {"start", 0, true, 64},
      {"a third", 100, true, fadeAt(100 / 300.0, 64, 255)},
      {"half", 50, true, fadeAt(150 / 300.0, 64, 255)},
      {"turned back half way: the same colour", 0, false, fadeAt(150 / 300.0, 255, 64)},
      {"100 ms back", 100, false, fadeAt(250 / 300.0, 255, 64)},
      {"150 ms back: the normal colour", 50, false, 64},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    clock.Advance(s.advance);
    thumb->SetHover(s.hover);
    EXPECT_EQ(alpha(), s.alpha);
    EXPECT_EQ(thumb->CurrentColor() & 0x00FFFFFFu, shadow & 0x00FFFFFFu);
  }
  // Painting at the end stops the fade and the refresh timer.
  p.tree.Frame->BuildInvalidRegion();
  EXPECT_FALSE(thumb->Fading());
  EXPECT_EQ(alpha(), 64);
  clock.Advance(1000);
  thumb->SetHover(true);
  EXPECT_EQ(alpha(), 64);
  clock.Advance(300);
  EXPECT_EQ(alpha(), 255);
}

TEST_F(ScrollPanelTest, PaintsColourPictureAndThumb) {
  TScrollPanelWithBlock p(100, 400);
  p.panel->SetColor(0xFF204060);
  p.block->SetBounds(TRect{20, 0, 150, 400});
  p.tree.Frame->BuildInvalidRegion();
  auto at = [&](int32_t x, int32_t y) { return p.tree.Surface()->PixelAt(10 + x, 20 + y) | 0xFF000000; };
  EXPECT_EQ(at(5, 50), 0xFF204060u);
  EXPECT_EQ(at(60, 50), 0xFF3060A0u);
  // Below the panel nothing of the content shows.
  EXPECT_NE(at(60, 101), 0xFF3060A0u);
  // The thumb: a translucent shadow colour over the background at the content's right edge (the
  // content is as wide as its children's union, 130).
  const int32_t thumbX = test::BoundsOf(p.panel->ScrollBar()).Left + 5;
  EXPECT_EQ(thumbX, 130 + 5);
  EXPECT_NE(at(thumbX, 10), 0xFF204060u);
  // Below the thumb the background: the content is clipped to its own width.
  EXPECT_EQ(at(thumbX, 60), 0xFF204060u);
}

// A picture of w x h in one opaque colour.
TImage* SolidPicture(int32_t w, int32_t h, TArgbColor colour) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, colour);
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

TEST_F(ScrollPanelTest, PicturePaintsFromTheCornerAndOwnedOnesAreReleased) {
  test::TStandaloneTree tree(300, 200);
  TFrameScrollPanel* panel = CreateFrameScrollPanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 200, 100});
  panel->SetColor(0xFF204060);
  auto owned = TRef<TImage>::Adopt(SolidPicture(30, 10, 0xFFE0A000));
  auto borrowed = TRef<TImage>::Adopt(SolidPicture(40, 10, 0xFF00A0E0));
  owned->AddRef();  // the reference the panel takes over
  panel->SetPicture(owned.Get(), true);
  EXPECT_EQ(owned->RefCount(), 2);
  tree.Frame->BuildInvalidRegion();
  EXPECT_EQ(tree.Surface()->PixelAt(29, 5) | 0xFF000000, 0xFFE0A000u);
  EXPECT_EQ(tree.Surface()->PixelAt(30, 5) | 0xFF000000, 0xFF204060u);
  EXPECT_EQ(tree.Surface()->PixelAt(10, 50) | 0xFF000000, 0xFF204060u);
  // Setting the same picture again keeps the reference; another one releases it.
  panel->SetPicture(owned.Get(), true);
  EXPECT_EQ(owned->RefCount(), 2);
  panel->SetPicture(borrowed.Get(), false);
  EXPECT_EQ(owned->RefCount(), 1);
  EXPECT_EQ(borrowed->RefCount(), 1);
  tree.Frame->BuildInvalidRegion();
  EXPECT_EQ(tree.Surface()->PixelAt(35, 5) | 0xFF000000, 0xFF00A0E0u);
  // A borrowed picture stays with its owner when replaced or when the panel goes.
  borrowed->AddRef();
  panel->SetPicture(borrowed.Get(), true);
  panel->Free();
  FreeDeferredControls();
  EXPECT_EQ(borrowed->RefCount(), 1);
}

TEST_F(ScrollPanelTest, PanelClearedByTheTreeBuildsItsPartsAgain) {
  TScrollPanelWithBlock p(100, 400);
  ASSERT_NE(p.panel->ScrollBar(), nullptr);
  p.panel->DestroyChildren();
  EXPECT_EQ(p.panel->Content(), nullptr);
  EXPECT_EQ(p.panel->ScrollBar(), nullptr);
  EXPECT_EQ(p.panel->Thumb(), nullptr);
  EXPECT_FALSE(p.panel->HandleWheel(p.Wheel(-1).Get()));
  p.panel->SetSize(200, 120);
  auto* block = test::AddPanel(p.panel, TRect{0, 0, 150, 300}, 0xFF000000);
  EXPECT_EQ(block->Parent(), p.panel->Content());
  ASSERT_NE(p.panel->ScrollBar(), nullptr);
  EXPECT_DOUBLE_EQ(p.panel->ScrollBar()->Page(), 120.0 / 300);
  EXPECT_TRUE(p.panel->HandleWheel(p.Wheel(-1).Get()));
}

}  // namespace
}  // namespace slm
