/*
 * Builds small control trees and checks a strip of equal-width tabs and a pair of arrow buttons by
 * geometry, mouse input and painted pixels. Many strip tests start from TThreeTabs, whose edges at
 * x = 3, 101, 199 and 297 explain the hits, captions and pixels expected there. The button tests
 * advance a clock by hand, because a click is reported only after a delay. Where a test changes
 * the global scale, it does so before it builds the tree.
 */
#include "editor/controls/tabs/kvFrameLiteTabs.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "editor/controls/buttons/StylesScaleTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/layout/kvCommFrameIcons.h"

namespace slm {
namespace {

using LiteTabsTest = test::ControlsTest;
using LeftRightButtonTest = test::ControlsTest;

constexpr TArgbColor kWhite = 0xFFFFFFFFu;
constexpr TArgbColor kActive = 0xFF80C080u;

// Three tabs "One", "Two", "Three" in a 301 x 24 strip on white.
struct TThreeTabs {
  // Initialised before the constructor body runs, which needs Tree.Root. Tabs is a plain pointer
  // into this tree and is valid only while the tree lives.
  test::TStandaloneTree Tree{400, 60};
  TFrameLiteTabs* Tabs;

  TThreeTabs() {
    test::AddPanel(Tree.Root, TRect{0, 0, 400, 60}, kWhite);
    Tabs = CreateFrameLiteTabs(Tree.Root->CreateChildFrame());
    Tabs->SetBounds(TRect{0, 0, 301, 24});
    for (const char16_t* text : {u"One", u"Two", u"Three"}) Tabs->AddTab()->SetCaption(text);
    Tabs->ActiveColor = kActive;
  }
  TArgbColor At(int32_t x, int32_t y) { return test::Painted(Tree, x, y) | 0xFF000000u; }
};

// The first edge is the margin (3 times the scale, truncated), the last is the width less the
// margin less 1, and the inner ones round down. Width 301 gives 3 and 297, so each tab takes 294 /
// 3 = 98. Width 200 gives 3 and 196 with the middle edge at 3 + 193 / 2 = 99. At 150 % the margin
// is 4 and the next edge 4 + 292 / 3 = 101.
TEST_F(LiteTabsTest, EdgesSplitTheWidthBetweenTheMargins) {
  struct Case {
    const char* Name;
    double Scale;
    int32_t Width;
    int32_t Tabs;
    std::vector<int32_t> Edges;
  };
  const Case cases[] = {
      {"three in 301 at 100 %", 1.0, 301, 3, {3, 101, 199, 297}},
      {"two in 200 at 100 %", 1.0, 200, 2, {3, 99, 196}},
      {"one in 50 at 100 %", 1.0, 50, 1, {3, 46}},
      {"three in 301 at 150 %", 1.5, 301, 3, {4, 101, 198, 296}},
  };
  for (const Case& c : cases) {
    // Set before the strip is created, and declared first so that the scale outlives the tree.
    test::StylesScaleScope scale(c.Scale);
    test::TStandaloneTree tree(400, 60);
    TFrameLiteTabs* tabs = CreateFrameLiteTabs(tree.Root->CreateChildFrame());
    tabs->SetBounds(TRect{0, 0, c.Width, 24});
    for (int32_t i = 0; i < c.Tabs; ++i) tabs->AddTab();
    for (int32_t i = 0; i <= c.Tabs; ++i) EXPECT_EQ(tabs->TabEdge(i), c.Edges[static_cast<size_t>(i)]) << c.Name << ", edge " << i;
  }
}

// The answer is the tab's index plus 1, and 0 means no tab. An x exactly on an edge belongs to
// neither neighbour: 100 gives 1, 101 gives 0 and 102 gives 2.
TEST_F(LiteTabsTest, PointTestAnswersTheTabInsideItsOpenSpan) {
  TThreeTabs strip;
  struct Case {
    int32_t X, Y, Hit;
  };
  const Case cases[] = {
      {2, 10, 0},   {3, 10, 0},   {4, 10, 1},  {100, 10, 1}, {101, 10, 0}, {102, 10, 2}, {198, 23, 2},
      {199, 10, 0}, {200, 0, 3},  {296, 10, 3}, {297, 10, 0}, {299, 10, 0}, {150, 24, 0}, {150, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strip.Tabs->PtInControl(c.X, c.Y), c.Hit) << "at (" << c.X << ", " << c.Y << ")";
}

TEST_F(LiteTabsTest, LeftPressActivatesTheTabUnderItButNotOnAnEdge) {
  TThreeTabs strip;
  TRef<test::TEventRecorder> changes = MakeRef<test::TEventRecorder>();
  changes->Follow(strip.Tabs, {kCtlChange});
  // Exactly on the edge between the first and the second tab.
  test::Mouse(strip.Tree, kMouseDown, 101, 10, kButtonLeft);
  test::Mouse(strip.Tree, kMouseUp, 101, 10, kButtonLeft);
  EXPECT_EQ(strip.Tabs->ActiveTab(), 0);
  EXPECT_TRUE(changes->Codes.empty());
  // The right button does not switch either.
  test::Mouse(strip.Tree, kMouseDown, 150, 10, kButtonRight);
  test::Mouse(strip.Tree, kMouseUp, 150, 10, kButtonRight);
  EXPECT_EQ(strip.Tabs->ActiveTab(), 0);
  test::Mouse(strip.Tree, kMouseDown, 250, 10, kButtonLeft);
  test::Mouse(strip.Tree, kMouseUp, 250, 10, kButtonLeft);
  EXPECT_EQ(strip.Tabs->ActiveTab(), 2);
  EXPECT_EQ(changes->Codes.size(), 1u);
  // Again on the active tab: no change.
  test::Mouse(strip.Tree, kMouseDown, 260, 10, kButtonLeft);
  test::Mouse(strip.Tree, kMouseUp, 260, 10, kButtonLeft);
  EXPECT_EQ(changes->Codes.size(), 1u);
}

// HoverIndex counts from 0 and uses -1 for none, unlike PtInControl. The last point, y = 40, is
// inside the 60-pixel tree but below the strip.
TEST_F(LiteTabsTest, HoverFollowsTheMouseAndClearsWhenItLeaves) {
  TThreeTabs strip;
  test::Mouse(strip.Tree, kMouseMove, 150, 10);
  EXPECT_EQ(strip.Tabs->HoverIndex(), 1);
  test::Mouse(strip.Tree, kMouseMove, 20, 10);
  EXPECT_EQ(strip.Tabs->HoverIndex(), 0);
  test::Mouse(strip.Tree, kMouseMove, 150, 40);
  EXPECT_EQ(strip.Tabs->HoverIndex(), -1);
}

TEST_F(LiteTabsTest, ActiveCaptionSitsOnePixelHigherAndCentredInItsTab) {
  TThreeTabs strip;
  auto top = [&](int32_t i) { return test::BoundsOf(strip.Tabs->GetTab(i)).Top; };
  const int32_t height = strip.Tabs->GetTab(0)->Height();
  ASSERT_GT(height, 0);
  EXPECT_EQ(top(0), (24 - height) / 2);
  EXPECT_EQ(top(1), (24 - height) / 2 + 1);
  EXPECT_EQ(top(2), (24 - height) / 2 + 1);
  strip.Tabs->SetActiveTab(1);
  EXPECT_EQ(top(0), top(1) + 1);
  EXPECT_EQ(top(2), top(1) + 1);
  // Centred: x = a + (c - a - w - 1) / 2 + 1 with the caption's own width.
  for (int32_t i = 0; i < 3; ++i) {
    TFrameCaption* caption = strip.Tabs->GetTab(i);
    const int32_t a = strip.Tabs->TabEdge(i), c = strip.Tabs->TabEdge(i + 1);
    EXPECT_EQ(caption->Width(), caption->GetPreferredWidth()) << "tab " << i;
    EXPECT_EQ(test::BoundsOf(caption).Left, a + (c - a - caption->Width() - 1) / 2 + 1) << "tab " << i;
  }
  // A narrow strip cuts the captions to the tab less the spacing.
  strip.Tabs->SetSize(61, 24);
  EXPECT_EQ(strip.Tabs->GetTab(2)->Width(), std::min(strip.Tabs->GetTab(2)->GetPreferredWidth(), 18 - 8 - 1));
}

// The active first tab draws its own lines at x = 3 and x = 101, so the one separator stands at
// 199, between the two inactive tabs.
TEST_F(LiteTabsTest, PaintsTheActiveTabOpenAndSeparatorsBetweenTheOthers) {
  TThreeTabs strip;
  struct Case {
    const char* Name;
    int32_t X, Y;
    TArgbColor Colour;
  };
  const Case cases[] = {
      {"margin", 1, 12, kWhite},
      {"bottom line in the margin", 1, 23, kLiteTabLineColor},
      {"active tab's left edge", 3, 0, kLiteTabLineColor},
      {"active tab's left edge, bottom", 3, 23, kLiteTabLineColor},
      {"active tab's top row", 10, 0, kLiteTabLineColor},
      {"active tab's face", 10, 12, kActive},
      {"active tab open over the bottom line", 10, 23, kActive},
      {"active tab's right edge", 101, 12, kLiteTabLineColor},
      {"other tab's face", 110, 12, kWhite},
      {"other tab's top row", 110, 0, kWhite},
      {"other tab's bottom line", 110, 23, kLiteTabLineColor},
      {"separator's transparent top", 199, 0, kWhite},
      {"separator's foot", 199, 23, kLiteTabLineColor},
      {"no separator after the last tab", 297, 12, kWhite},
  };
  for (const Case& c : cases) EXPECT_EQ(strip.At(c.X, c.Y), c.Colour) << c.Name;
  // The separator darkens downwards.
  EXPECT_LT(strip.At(199, 20) & 0xFF, strip.At(199, 5) & 0xFF);
  // The lowest byte is blue. It starts at 255 on white and falls as the line colour covers more,
  // so a smaller value is a darker pixel.
  EXPECT_LT(strip.At(199, 5) & 0xFF, 0xFFu);

  // A hovered tab gets the hover gradient over all but the bottom line.
  test::Mouse(strip.Tree, kMouseMove, 110, 10);
  ASSERT_EQ(strip.Tabs->HoverIndex(), 1);
  EXPECT_EQ(strip.At(110, 0), kWhite);
  EXPECT_TRUE(test::NearColour(strip.At(110, 22), 0xFFC0E7FDu)) << std::hex << strip.At(110, 22);
  EXPECT_EQ(strip.At(110, 23), kLiteTabLineColor);
  EXPECT_TRUE(test::NearColour(strip.At(190, 22), 0xFFC0E7FDu)) << std::hex << strip.At(190, 22);
  EXPECT_EQ(strip.At(250, 22), kWhite);

  // New colours make the pictures again.
  strip.Tabs->LineColor = 0xFF000080u;
  strip.Tabs->HoverColor = 0xFF008000u;
  strip.Tabs->Invalidate();
  EXPECT_EQ(strip.At(199, 23), 0xFF000080u);
  // Row 20 of 24 has the weight 20 * 256 / 23 = 222 of 256: about 33 (0x21) of white remains, and
  // blue becomes 111 + 33 = 144 (0x90). In the hovered tab row 22 has the weight 244, which leaves
  // about 11 (0x0B) of white and makes green 122 + 11 = 133 (0x85).
  EXPECT_TRUE(test::NearColour(strip.At(199, 20), 0xFF212190u)) << std::hex << strip.At(199, 20);
  EXPECT_TRUE(test::NearColour(strip.At(110, 22), 0xFF0B850Bu)) << std::hex << strip.At(110, 22);
}

// A strip without tabs still answers 0 as its active tab, so ActiveTab() does not prove that
// GetTab() will return one.
TEST_F(LiteTabsTest, ActiveColourIsTheStylesBlendOfFaceAndWindow) {
  test::TStandaloneTree tree(100, 40);
  TFrameLiteTabs* tabs = CreateFrameLiteTabs(tree.Root->CreateChildFrame());
  EXPECT_EQ(tabs->ActiveColor, GlobalDefaultStyles()->SoftFaceColor);
  EXPECT_EQ(tabs->BackgroundColor, 0u);
  EXPECT_EQ(tabs->ActiveTab(), 0);
  EXPECT_EQ(tabs->HoverIndex(), -1);
  EXPECT_EQ(tabs->GetTab(0), nullptr);
}

// Row r of n has the weight r * 256 / (n - 1), applied to alpha and colour alike because the
// pixels are premultiplied, and the results are cut down. Row 1 of 5 gives 255 * 64 / 256 = 63
// (0x3F) and 174 * 64 / 256 = 43 (0x2B); the last row gets the exact colour. A width of 0 yields
// null instead of an image.
TEST(LiteTabGradient, RowsFadeFromTransparentToTheColour) {
  TRef<TImage> image = TRef<TImage>::Adopt(MakeLiteTabGradient(2, 5, kLiteTabLineColor));
  ASSERT_NE(image.Get(), nullptr);
  ASSERT_TRUE(image->PixelFormat()->Premultiplied());
  TBitmap* bitmap = image->GetBitmap();
  // Weights 0, 64, 128, 192, 256 of 256 on 0xFF and 0xAE.
  const TArgbColor rows[] = {0x00000000u, 0x3F2B2B2Bu, 0x7F575757u, 0xBF828282u, 0xFFAEAEAEu};
  for (int32_t r = 0; r < 5; ++r) {
    uint32_t pixels[2] = {};
    bitmap->GetPixels32(pixels, 2, 0, 0, r, 2);
    EXPECT_EQ(pixels[0], rows[r]) << "row " << r;
    EXPECT_EQ(pixels[1], rows[r]) << "row " << r;
  }
  EXPECT_EQ(MakeLiteTabGradient(0, 5, kLiteTabLineColor), nullptr);
}

// --- left/right button ---------------------------------------------------------------------------

TEST_F(LeftRightButtonTest, TwoButtonsShareABorderColumnAndShowArrows) {
  struct Case {
    double Scale;
    int32_t Side;
    int32_t Glyph;
  };
  const Case cases[] = {{1.0, 23, 5}, {1.5, 34, 8}, {2.0, 46, 10}};
  for (const Case& c : cases) {
    test::StylesScaleScope scale(c.Scale);
    FinalizeCommFrameIcons();  // the arrows are kept at the scale of their first request
    test::TStandaloneTree tree(200, 100);
    TFrameLeftRightButton* pair = CreateFrameLeftRightButton(tree.Root->CreateChildFrame());
    EXPECT_EQ(test::BoundsOf(pair->LeftButton()), (TRect{0, 0, c.Side, c.Side})) << c.Scale;
    EXPECT_EQ(test::BoundsOf(pair->RightButton()), (TRect{c.Side - 1, 0, 2 * c.Side - 1, c.Side})) << c.Scale;
    EXPECT_EQ(pair->Width(), 2 * c.Side - 1) << c.Scale;
    EXPECT_EQ(pair->Height(), c.Side) << c.Scale;
    for (TFrameSpeedButton* button : {pair->LeftButton(), pair->RightButton()}) {
      EXPECT_FALSE(button->GetTabStop()) << c.Scale;
      EXPECT_FALSE(button->AutoWidth) << c.Scale;
      EXPECT_FALSE(button->AutoHeight) << c.Scale;
      TFrameCaption* caption = button->CaptionControl();
      EXPECT_FALSE(caption->Truncate) << c.Scale;
      auto* arrow = dynamic_cast<TFrameImage*>(caption->FirstChild());
      ASSERT_NE(arrow, nullptr) << c.Scale;
      EXPECT_EQ(arrow->Image->Width(), c.Glyph) << c.Scale;
      EXPECT_EQ(arrow->Image->Height(), 2 * c.Glyph - 1) << c.Scale;
    }
  }
  // Drops the arrows made at 200 %, which a later test would otherwise be given.
  FinalizeCommFrameIcons();
}

class LeftRightReport : public LeftRightButtonTest {
 protected:
  void SetUp() override {
    LeftRightButtonTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(200, 100);
    pair = CreateFrameLeftRightButton(tree->Root->CreateChildFrame());
    recorder = MakeRef<test::TEventRecorder>();
    // The pending button is read inside the handler, because it is null again once the report is
    // over.
    recorder->OnEvent = [this](TObject*, int32_t, void*) { reported.push_back(pair->PendingButton()); };
    recorder->Follow(pair, {kCtlClick});
  }
  void TearDown() override {
    // The recorder is let go while the pair it follows still exists.
    recorder = nullptr;
    tree.reset();
    LeftRightButtonTest::TearDown();
  }
  // One refresh tick after the clock moved on.
  void TickAfter(uint64_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree->Root->RefreshNotifier())) n->Tick();
  }
  int32_t Listening() {
    TRefreshNotifier* n = tree->Root->RefreshNotifier();
    return n ? n->RegistrationCount() : 0;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameLeftRightButton* pair = nullptr;
  TRef<test::TEventRecorder> recorder;
  std::vector<TFrameSpeedButton*> reported;
};

// The click at 30 ms neither replaces the first one nor restarts its delay, and it is not kept for
// later. The delay must be exceeded: the tick at 50 ms reports nothing, the one at 51 ms does.
TEST_F(LeftRightReport, TwoQuickClicksGiveOneReportNamingTheFirstButton) {
  pair->LeftButton()->Click();
  EXPECT_EQ(pair->PendingButton(), pair->LeftButton());
  EXPECT_EQ(Listening(), 1);
  TickAfter(30);
  pair->RightButton()->Click();  // while one is pending: ignored
  TickAfter(20);                 // 50 ms: not yet
  EXPECT_TRUE(reported.empty());
  TickAfter(1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], pair->LeftButton());
  EXPECT_EQ(pair->PendingButton(), nullptr);
  EXPECT_EQ(Listening(), 0);
  TickAfter(100);
  EXPECT_EQ(reported.size(), 1u);
  // The next press is reported on its own.
  pair->RightButton()->Click();
  TickAfter(51);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1], pair->RightButton());
}

TEST_F(LeftRightReport, PendingButtonIsClearedWhenTheHandlerRaises) {
  recorder->OnEvent = [](TObject*, int32_t, void*) { throw std::runtime_error("handler failed"); };
  pair->RightButton()->Click();
  clock.Advance(60);
  // Called directly instead of through the notifier, so the exception reaches this check straight
  // from the pair.
  EXPECT_THROW(pair->RefreshTick(), std::runtime_error);
  EXPECT_EQ(pair->PendingButton(), nullptr);
  EXPECT_EQ(Listening(), 0);
  // A button left pending would make the pair ignore later clicks, so an ordinary click has to be
  // reported again after the failure.
  recorder->OnEvent = [this](TObject*, int32_t, void*) { reported.push_back(pair->PendingButton()); };
  pair->LeftButton()->Click();
  TickAfter(51);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], pair->LeftButton());
}

}  // namespace
}  // namespace slm
