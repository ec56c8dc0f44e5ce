/*
 * Checks a scroll box whose content panel sits inside a clip panel, with bars that come and go.
 * Size and position flow both ways: resizing or moving the content recomputes the bars, and
 * setting a bar's position moves the content, which lies at minus the offset. Automatic mode
 * chooses the bars from the content's size, while manual mode shows the ones asked for. Expected
 * sizes are built from the system's bar thickness and not from fixed numbers.
 */
#include "toolkit/scrolling/kvFrameScrollBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/scrolling/kvThemedFrameScrollBar.h"

namespace slm {
namespace {

using test::Mouse;
using test::TStandaloneTree;

class FrameScrollBox : public test::ControlsTest {
 protected:
  // A box at (5, 5) of the given size.
  TFrameScrollBox* Box(TStandaloneTree& tree, int32_t w, int32_t h) {
    TFrameScrollBox* box = CreateFrameScrollBox(tree.Frame, "box");
    box->SetPosition(5, 5);
    box->SetSize(w, h);
    return box;
  }
  int32_t HThick() { return ToolkitMetrics().HorzArrow.Y; }
  int32_t VThick() { return ToolkitMetrics().VertArrow.X; }
  static TRect Bounds(TFrameControl* c) {
    TRect r;
    c->GetBoundsRect(r);
    return r;
  }
};

// One bar can call for the other, since each takes space from the visible area. A 200 by 300
// content is too tall for 100, so the vertical bar appears and leaves 200 - v of width, which is
// now too narrow for 200. A 300 wide content of height 100 - h + 1 misses by one pixel in the same
// way once the horizontal bar is in.
TEST_F(FrameScrollBox, AutomaticModeShowsTheBarsTheContentNeeds) {
  TStandaloneTree tree(400, 300);
  const int32_t h = HThick(), v = VThick();
  struct Case {
    const char* Name;
    int32_t ContentW, ContentH;
    uint8_t Bars;
  };
  // The box is 200 x 100.
  const Case cases[] = {
      {"smaller than the box", 100, 50, 0},
      {"exactly the box", 200, 100, 0},
      {"wider only", 300, 50, kScrollHorz},
      {"taller only, narrow enough", 200 - v, 150, kScrollVert},
      {"as wide but taller: the vertical bar needs a horizontal one", 200, 300, kScrollHorz | kScrollVert},
      {"wider, and the horizontal bar hides its bottom", 300, 100 - h + 1, kScrollHorz | kScrollVert},
      {"wider, fits above the horizontal bar", 300, 100 - h, kScrollHorz},
      {"taller, one pixel too wide beside the bar", 200 - v + 1, 150, kScrollHorz | kScrollVert},
  };
  for (const Case& c : cases) {
    TFrameScrollBox* box = Box(tree, 200, 100);
    box->Content->SetSize(c.ContentW, c.ContentH);
    EXPECT_EQ(box->ScrollBars, c.Bars) << c.Name;
    EXPECT_EQ(box->HorzBar != nullptr, (c.Bars & kScrollHorz) != 0) << c.Name;
    EXPECT_EQ(box->VertBar != nullptr, (c.Bars & kScrollVert) != 0) << c.Name;
    const int32_t hb = (c.Bars & kScrollHorz) ? h : 0, vb = (c.Bars & kScrollVert) ? v : 0;
    EXPECT_EQ(box->ClipPanel->Width(), 200 - vb) << c.Name;
    EXPECT_EQ(box->ClipPanel->Height(), 100 - hb) << c.Name;
    if (box->VertBar) {
      EXPECT_EQ(box->VertBar->Kind, 2) << c.Name;
      const TRect r = Bounds(box->VertBar);
      EXPECT_EQ(r.Left, 200 - v) << c.Name;
      EXPECT_EQ(r.Top, 0) << c.Name;
      // Where both bars show, each stops short of the other and the corner between them stays
      // free.
      EXPECT_EQ(r.Bottom, 100 - hb) << c.Name;
      EXPECT_EQ(r.Right - r.Left, v) << c.Name;
    }
    if (box->HorzBar) {
      EXPECT_EQ(box->HorzBar->Kind, 3) << c.Name;
      const TRect r = Bounds(box->HorzBar);
      EXPECT_EQ(r.Left, 0) << c.Name;
      EXPECT_EQ(r.Top, 100 - h) << c.Name;
      EXPECT_EQ(r.Right, 200 - vb) << c.Name;
      EXPECT_EQ(r.Bottom - r.Top, h) << c.Name;
    }
    // Back to small: the bars go again.
    box->Content->SetSize(10, 10);
    EXPECT_EQ(box->ScrollBars, 0) << c.Name;
    EXPECT_EQ(box->HorzBar, nullptr) << c.Name;
    EXPECT_EQ(box->VertBar, nullptr) << c.Name;
    EXPECT_EQ(box->ClipPanel->Width(), 200) << c.Name;
    box->Free();
  }
}

TEST_F(FrameScrollBox, BarsAreNeverShorterThan48) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 60, 30);
  box->Content->SetSize(20, 200);
  ASSERT_NE(box->VertBar, nullptr);
  // The box is just 30 high, so a bar of 48 reaches past its bottom edge; the minimum wins over
  // the box. At a width of 60 the horizontal bar simply fits the box, and at 30 it is held at 48
  // again.
  EXPECT_EQ(box->VertBar->Height(), kMinScrollBarLength);
  box->Content->SetSize(200, 10);
  ASSERT_NE(box->HorzBar, nullptr);
  ASSERT_EQ(box->VertBar, nullptr);
  EXPECT_EQ(box->HorzBar->Width(), 60);
  box->SetSize(30, 60);
  EXPECT_EQ(box->HorzBar->Width(), kMinScrollBarLength);
}

TEST_F(FrameScrollBox, BarsFollowTheContentAndMoveIt) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  box->Content->SetSize(150, 900);  // vertical bar only: range 800
  TFrameScrollBar* bar = box->VertBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(box->HorzBar, nullptr);
  struct Step {
    const char* Name;
    std::function<void()> Act;
    int32_t Offset;
    float Position, PageSize, LineStep, PageStep;
    bool Enabled;
  };
  // The steps run in order on one box. The offset is the position times the range, rounded: 0.3337
  // * 800 = 266.96 gives 267. Moving the content to -100 gives 100 / 800 = 0.125. Line and page
  // steps are pixels divided by the range: 20 and 50 are 0.1 and 0.25 of 200, and 0.2 and 0.5 once
  // the taller box leaves a range of 100.
  const Step steps[] = {
      {"made", [] {}, 0, 0, 100.f / 900, 0.01f, 0.08f, true},
      {"bar to the middle", [&] { bar->SetParams(0.5f, bar->PageSize); }, 400, 0.5f, 100.f / 900, 0.01f, 0.08f, true},
      {"bar to a fraction", [&] { bar->SetParams(0.3337f, bar->PageSize); }, 267, 0.3337f, 100.f / 900, 0.01f, 0.08f,
       true},
      {"content moved by its owner", [&] { box->Content->SetPosition(0, -100); }, 100, 0.125f, 100.f / 900, 0.01f,
       0.08f, true},
      {"content moved past the end", [&] { box->Content->SetPosition(0, -5000); }, 800, 1, 100.f / 900, 0.01f, 0.08f,
       true},
      {"content shrinks below the offset", [&] { box->Content->SetSize(150, 300); }, 200, 1, 100.f / 300, 0.04f, 0.32f,
       true},
      {"steps changed", [&] { box->SetVertSteps(TPoint{20, 50}); }, 200, 1, 100.f / 300, 0.1f, 0.25f, true},
      {"box grows", [&] { box->SetSize(200, 200); }, 100, 1, 200.f / 300, 0.2f, 0.5f, true},
  };
  for (const Step& s : steps) {
    s.Act();
    // The lambdas hold this pointer, so the bar must be the same object after each step; a rebuilt
    // one would leave them with a dangling pointer.
    ASSERT_EQ(box->VertBar, bar) << s.Name;
    EXPECT_EQ(box->VertOffset(), s.Offset) << s.Name;
    TPoint p;
    box->Content->GetPosition(p);
    EXPECT_EQ(p.Y, -s.Offset) << s.Name;
    EXPECT_NEAR(bar->Position, s.Position, 1e-4) << s.Name;
    EXPECT_NEAR(bar->PageSize, s.PageSize, 1e-5) << s.Name;
    EXPECT_NEAR(bar->LineStep, s.LineStep, 1e-6) << s.Name;
    EXPECT_NEAR(bar->PageStep, s.PageStep, 1e-6) << s.Name;
    EXPECT_EQ(bar->IsEnabled(), s.Enabled) << s.Name;
  }
  // Smaller than the box: the bar goes and the content returns to the start.
  box->Content->SetSize(150, 50);
  EXPECT_EQ(box->VertBar, nullptr);
  EXPECT_EQ(box->VertOffset(), 0);
}

TEST_F(FrameScrollBox, HorizontalBarMovesTheContentInX) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  box->Content->SetSize(600, 50);
  ASSERT_NE(box->HorzBar, nullptr);
  // X is the line step and Y the page step in pixels. The range is 600 - 200 = 400, so 4 and 40
  // become 0.01 and 0.1, and a position of 0.25 below moves the content by 100.
  box->SetHorzSteps(TPoint{4, 40});
  EXPECT_NEAR(box->HorzBar->LineStep, 0.01f, 1e-6);
  EXPECT_NEAR(box->HorzBar->PageStep, 0.1f, 1e-6);
  box->HorzBar->SetParams(0.25f, box->HorzBar->PageSize);
  EXPECT_EQ(box->HorzOffset(), 100);
  EXPECT_EQ(box->VertOffset(), 0);
  EXPECT_NEAR(box->HorzBar->PageSize, 200.f / 600, 1e-5);
}

TEST_F(FrameScrollBox, ZeroRangeDisablesTheBarAndKeepsItsParams) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  box->SetAutoScrollBars(false);
  box->SetScrollBars(kScrollVert);
  // In manual mode the bar appears because it was asked for, before the test has given the content
  // a size, and it takes its width from the clip panel.
  ASSERT_NE(box->VertBar, nullptr);
  EXPECT_EQ(box->ClipPanel->Width(), 200 - VThick());
  box->Content->SetSize(100, 300);
  box->VertBar->SetParams(0.5f, box->VertBar->PageSize);
  EXPECT_EQ(box->VertOffset(), 100);
  box->Content->SetSize(100, 100);  // as high as the visible area
  ASSERT_NE(box->VertBar, nullptr);  // manual mode keeps it
  EXPECT_FALSE(box->VertBar->IsEnabled());
  EXPECT_EQ(box->VertOffset(), 0);
  // With content and visible area both 100 high the range is 0, so no position can be worked out
  // from the offset. The bar is disabled and keeps 0.5 and 100 / 300 from before, although the
  // offset itself is 0.
  EXPECT_FLOAT_EQ(box->VertBar->Position, 0.5f);
  EXPECT_NEAR(box->VertBar->PageSize, 100.f / 300, 1e-6);
  // An empty content: disabled too.
  box->Content->SetSize(0, 0);
  EXPECT_FALSE(box->VertBar->IsEnabled());
  // Manual bits are ignored in automatic mode, and automatic mode decides again at once.
  box->SetAutoScrollBars(true);
  EXPECT_EQ(box->VertBar, nullptr);
  box->SetScrollBars(kScrollHorz);
  EXPECT_EQ(box->HorzBar, nullptr);
}

TEST_F(FrameScrollBox, ChildrenLandInTheContentAndTheBoxIsNeverHit) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  TFramePanel* child = CreateFramePanel(box->CreateChildFrame(), nullptr);
  EXPECT_EQ(child->Parent(), box->Content);
  child->SetBounds(TRect{0, 0, 50, 20});
  box->Content->SetSize(150, 50);
  int32_t hit = 0;
  TPoint local;
  EXPECT_EQ(tree.Root->ControlAt(5 + 10, 5 + 10, hit, local), child);
  // This point is inside the 200 by 100 box but below the 50 high content and off the child, so
  // only the box's own panels lie there, and they must let the pointer through.
  TFrameControl* empty = tree.Root->ControlAt(5 + 100, 5 + 80, hit, local);
  EXPECT_NE(empty, box);
  EXPECT_NE(empty, box->ClipPanel);
  EXPECT_NE(empty, box->Content);
}

TEST_F(FrameScrollBox, MouseOnABarReachesTheBoxSubscribers) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  box->Content->SetSize(150, 900);
  ASSERT_NE(box->VertBar, nullptr);
  auto* rec = New<test::TEventRecorder>();
  rec->Follow(box, {kCtlMouse});
  const TRect r = Bounds(box->VertBar);
  Mouse(tree, kMouseMove, 5 + r.Left + 2, 5 + 50);
  ASSERT_FALSE(rec->Senders.empty());
  // The recorder follows the box, not the bar, so the event shows up only if the box passes it on
  // with itself as sender.
  EXPECT_EQ(rec->Senders.back(), box);
  rec->Free();
}

TEST_F(FrameScrollBox, ContentChangesAndManualBarsFireChange) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  int changes = 0;
  auto* rec = New<test::TEventRecorder>();
  rec->OnEvent = [&](TObject*, int32_t, void*) { ++changes; };
  rec->Follow(box, {kCtlChange});
  struct Step {
    const char* Name;
    std::function<void()> Act;
    bool Changed;
  };
  const Step steps[] = {
      {"content resized", [&] { box->Content->SetSize(100, 500); }, true},
      {"content moved", [&] { box->Content->SetPosition(0, -10); }, true},
      {"auto bars turned off", [&] { box->SetAutoScrollBars(false); }, false},
      {"manual bars set", [&] { box->SetScrollBars(kScrollHorz | kScrollVert); }, true},
      {"the same bars again", [&] { box->SetScrollBars(kScrollHorz | kScrollVert); }, false},
  };
  for (const Step& s : steps) {
    changes = 0;
    s.Act();
    EXPECT_EQ(changes > 0, s.Changed) << s.Name;
  }
  EXPECT_NE(box->HorzBar, nullptr);
  rec->Free();
}

TEST_F(FrameScrollBox, HeaderSitsAboveTheScrolledAreaAsWideAsIt) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  TTopPanel* header = box->TopPanel();
  EXPECT_EQ(box->TopPanel(), header);
  EXPECT_EQ(header->Parent(), box);
  header->SetSize(999, 20);
  // The width asked for is ignored in favour of the scrolled area's, while the height of 20 is
  // kept and taken from the clip panel, leaving 80.
  EXPECT_EQ(header->Width(), 200);
  EXPECT_EQ(box->ClipPanel->Height(), 80);
  EXPECT_EQ(Bounds(box->ClipPanel).Top, 20);
  // Content that fits below the box top but not below the header needs the bar.
  box->Content->SetSize(100, 90);
  ASSERT_NE(box->VertBar, nullptr);
  EXPECT_EQ(header->Width(), 200 - VThick());
  // The vertical bar runs the full 100 beside the header, but its page size uses the 80 left under
  // it, against a content of 90.
  EXPECT_EQ(box->VertBar->Height(), 100);
  EXPECT_NEAR(box->VertBar->PageSize, 80.f / 90, 1e-5);
  // Children of the box still go to the content, not the header.
  TFramePanel* child = CreateFramePanel(box->CreateChildFrame(), nullptr);
  EXPECT_EQ(child->Parent(), box->Content);
}

TEST_F(FrameScrollBox, FreeingTheBoxFreesItsBarsAndPanels) {
  TStandaloneTree tree(400, 300);
  TFrameScrollBox* box = Box(tree, 200, 100);
  box->TopPanel()->SetSize(0, 10);
  box->Content->SetSize(500, 500);
  ASSERT_NE(box->HorzBar, nullptr);
  box->Free();
  // Part of the freeing may be deferred, so the deferred controls are flushed before the root is
  // checked for leftover children.
  FreeDeferredControls();
  EXPECT_EQ(tree.Root->FirstChild(), nullptr);
}

}  // namespace
}  // namespace slm
