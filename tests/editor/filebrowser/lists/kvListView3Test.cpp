#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/filebrowser/lists/kvListView3.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::kvlistview3 {
namespace {

class ListHelpers : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(600, 400);
  }
  void TearDown() override {
    tree.reset();
    test::ControlsTest::TearDown();
  }
  // Refresh ticks until the clock has moved on by ms.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 5) {
      clock.Advance(5);
      Pump();
    }
  }
  std::unique_ptr<test::TStandaloneTree> tree;
};

TEST_F(ListHelpers, MoveRunsLinearlyToTheTargetAndShowsTheControl) {
  TAnimationList running;
  test::TTestPanel* panel = test::AddPanel(tree->Root, TRect{0, 0, 50, 50}, 0xFF808080);
  panel->SetVisible(false);
  TMoveHelper* move = GetListMoveHelper(panel, &running);
  EXPECT_EQ(GetListMoveHelper(panel, &running), move) << "found again";
  EXPECT_EQ(FindListMoveHelper(panel), move);
  EXPECT_FALSE(move->IsVisible());
  test::TEventRecorder* changes = New<test::TEventRecorder>();
  changes->Follow(move, {kCtlChange});
  move->MoveTo(TPoint{200, -100}, 200);
  EXPECT_TRUE(move->Running());
  EXPECT_EQ(running, (TAnimationList{move}));
  struct Case {
    int32_t At;
    TPoint Expected;
  };
  // Start plus the way times the elapsed share, rounded, per axis; the last step lands on the target.
  const Case cases[] = {{50, {50, -25}}, {100, {100, -50}}, {150, {150, -75}}, {200, {200, -100}}};
  int32_t now = 0;
  for (const Case& c : cases) {
    Run(c.At - now);
    now = c.At;
    TPoint at;
    panel->GetPosition(at);
    // Ticks come at the refresh period: the position lags the clock by at most one period.
    EXPECT_NEAR(at.X, c.Expected.X, 17) << c.At;
    EXPECT_NEAR(at.Y, c.Expected.Y, 9) << c.At;
    EXPECT_NEAR(at.X, -2 * at.Y, 1) << "both axes move together, each rounded";
  }
  Run(40);
  TPoint at;
  panel->GetPosition(at);
  EXPECT_EQ(at, (TPoint{200, -100}));
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_FALSE(move->Running());
  EXPECT_TRUE(running.empty());
  EXPECT_EQ(changes->Codes, (std::vector<int32_t>{kCtlChange, kCtlChange})) << "start and stop";
  changes->Free();

  // Already at the target: done at once, nothing runs.
  move->MoveTo(TPoint{200, -100}, 300);
  EXPECT_FALSE(move->Running());
  // A disabled control waits.
  move->MoveTo(TPoint{0, 0}, 100);
  panel->SetEnabled(false);
  Run(200);
  panel->GetPosition(at);
  EXPECT_EQ(at, (TPoint{200, -100}));
  panel->SetEnabled(true);
  Run(20);
  panel->GetPosition(at);
  EXPECT_EQ(at, (TPoint{0, 0}));
}

TEST_F(ListHelpers, MoveHelperBelongsToTheControlItMoves) {
  test::TTestPanel* a = test::AddPanel(tree->Root, TRect{0, 0, 50, 50}, 0xFF808080);
  test::TTestPanel* b = test::AddPanel(tree->Root, TRect{0, 0, 50, 50}, 0xFF808080);
  TDrawFrame* frame = b->CreateChildFrame();
  try {
    New<TMoveHelper>(frame, a, nullptr);
    ADD_FAILURE() << "a helper on another control's frame";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("AControl Should be Owner of TMoveHelper"), std::string::npos) << e.what();
  }
  EXPECT_EQ(frame->Handler(), nullptr) << "the refused frame stays free";
  // Without a list the helper keeps none; each helper has a name of its own.
  TMoveHelper* m1 = GetListMoveHelper(a, nullptr);
  TMoveHelper* m2 = GetListMoveHelper(b, nullptr);
  EXPECT_NE(m1->Name, m2->Name);
  EXPECT_EQ(m1->Name.size(), 38u) << m1->Name;
  EXPECT_EQ(m1->PtInControl(0, 0), 0);
}

TEST_F(ListHelpers, ScrollHelperMovesBothBarsAndAppliesALastStepWhenFreed) {
  TFrameScrollBar* horz = CreateHorzScrollBar(tree->Root->CreateChildFrame(), Styles());
  TFrameScrollBar* vert = CreateVertScrollBar(tree->Root->CreateChildFrame(), Styles());
  horz->SetParams(0.2f, 0.5f);
  vert->SetParams(0.8f, 0.25f);
  TAnimationList running;
  auto* helper = New<TScrollHelper>(tree->Root->CreateChildFrame(), horz, vert, &running);
  helper->StartScroll(1.0f, 0.0f, 100);
  EXPECT_EQ(running.size(), 1u);
  Run(50);
  EXPECT_NEAR(horz->Position, 0.6f, 0.09f);
  EXPECT_NEAR(vert->Position, 0.4f, 0.09f);
  EXPECT_NEAR(horz->Position - 0.2f, 0.8f - vert->Position, 1e-5f) << "both bars by the same share";
  EXPECT_EQ(horz->PageSize, 0.5f) << "the page stays";
  Run(60);
  EXPECT_EQ(horz->Position, 1.0f);
  EXPECT_EQ(vert->Position, 0.0f);
  EXPECT_TRUE(running.empty());

  // Zero duration: at once. A bar whose page is whole does not move.
  vert->SetParams(0.5f, 1.0f);
  helper->StartScroll(0.5f, 0.0f, 0);
  EXPECT_EQ(horz->Position, 0.5f);
  EXPECT_EQ(vert->Position, 0.5f);
  EXPECT_FALSE(helper->Running());

  // A bar destroyed while the helper runs is forgotten; freeing it runs one last step.
  helper->StartScroll(0.0f, 0.0f, 100);
  vert->Free();
  EXPECT_EQ(helper->VertBar(), nullptr);
  clock.Advance(50);
  helper->Free();
  EXPECT_NEAR(horz->Position, 0.25f, 1e-5f);
  EXPECT_TRUE(running.empty());
}

TEST_F(ListHelpers, TransparentControlsLeaveTheMouseToWhatLiesBelow) {
  test::TTestPanel* below = test::AddPanel(tree->Root, TRect{0, 0, 100, 100}, 0xFF808080);
  auto* glass = New<TFrameTransparentControl>(tree->Root->CreateChildFrame());
  glass->SetBounds(TRect{0, 0, 100, 100});
  test::Mouse(*tree, kMouseDown, 50, 50, kButtonLeft);
  test::Mouse(*tree, kMouseUp, 50, 50, kButtonLeft);
  EXPECT_EQ(below->Mouse.size(), 2u);
}

}  // namespace
}  // namespace slm::kvlistview3
