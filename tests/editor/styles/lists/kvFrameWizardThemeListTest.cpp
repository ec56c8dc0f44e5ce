// The theme list and the preview pane in a frame tree of their own: tabs carrying data, dividers,
// deleting, the right-button click; the pane's looping, its position bar held and released, and a
// click into the picture, with the viewer's engine made without a drawer.
#include "editor/styles/lists/kvFrameWizardThemeList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/controls/tabs/kvFrameScrollPanel.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "engine/show/kvSlmDrawController.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Drives the tab column and the preview pane directly, without a window: a 400 x 300 frame tree
// holds the control under test, and hand-made mouse records go straight into MouseEvent of a tab,
// the scroll panel, the position bar or the picture. The tab pictures are installed before the
// tree is built and finalized after it is gone, so no tab outlives them. ViewerPanelTest builds on
// this fixture and adds the pane, whose viewer gets a drawer hook returning null before a test
// creates the engine.
class ThemeListTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    InstallFrameTabPictures();
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
  }
  void TearDown() override {
    tree.reset();
    FinalizeFrameTabPictures();
    NativeToolkitTest::TearDown();
  }
  // Aims at the middle of the control's screen rectangle, so a press on the position bar asks for
  // half of the show.
  TRef<TMouseData> Mouse(uint8_t kind, int32_t button, uint8_t shift, TFrameControl* over) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    m->Shift = shift;
    m->ScreenPt = test::CentreOf(test::ScreenRectOf(over));
    return m;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  test::TViewerDeviceInstall devices;
};

// Counts its own end.
struct TCounted : TObject {
  // Keeps a reference to the test's own counter, so the counter must still exist when the tab's
  // data is destroyed.
  explicit TCounted(int& gone) : Gone(gone) {}
  ~TCounted() override { ++Gone; }
  int& Gone;
};

TEST_F(ThemeListTest, TabsCarryTheirDataAndDividersGoWhereAsked) {
  auto* list = New<TFrameWizardThemeList>(tree->Root->CreateChildFrame());
  list->SetBounds(TRect{0, 0, 180, 300});
  int gone = 0;
  // The result is the index the new entry got; -1 appends. After the six calls the column reads
  // Album, divider, Travel, Birthday, divider, divider, so index 2 below is Travel.
  EXPECT_EQ(list->AddTab(u"Travel", new TCounted(gone), -1), 0);
  EXPECT_EQ(list->AddTab(u"Birthday", new TCounted(gone), -1), 1);
  EXPECT_EQ(list->AddTab(u"Album", new TCounted(gone), 0), 0) << "inserted in front";
  EXPECT_EQ(list->AddDivider(-1), 3);
  EXPECT_EQ(list->AddDivider(99), 4) << "past the end appends";
  EXPECT_EQ(list->AddDivider(1), 1);
  TFrameTabList* tabs = list->GetTabList();
  ASSERT_EQ(tabs->GetTabCount(), 6);
  EXPECT_EQ(tabs->Name, "TabList");
  EXPECT_EQ(tabs->GetTab(0)->Name, "Album");
  EXPECT_FALSE(tabs->GetTab(1)->IsSelectable());
  EXPECT_NE(TFrameWizardThemeList::TabData(tabs->GetTab(2)), nullptr);
  EXPECT_EQ(TFrameWizardThemeList::TabData(tabs->GetTab(1)), nullptr);
  // The first tab's height is the column's wheel step.
  EXPECT_EQ(list->ListHelper->ScrollPanel()->WheelStep(), tabs->GetTab(0)->Height());
  // The scroll panel's margin is added to the tabs' width for the preferred width and taken off
  // the 180 given for the real one.
  EXPECT_EQ(list->GetPreferredWidth(), tabs->GetPreferredWidth() + list->ListHelper->ScrollPanel()->GetScaledMargin());
  EXPECT_EQ(tabs->Width(), 180 - list->ListHelper->ScrollPanel()->GetScaledMargin());

  tabs->SetFocusedChild(tabs->GetTab(2));
  EXPECT_EQ(list->DeleteTab(6), -1);
  EXPECT_EQ(tabs->GetTabCount(), 6) << "an index past the last tab changes nothing";
  // Travel goes and Birthday moves from 3 to 2, so the result is also the place of the tab that
  // takes the focus.
  EXPECT_EQ(list->DeleteTab(2), 2);
  EXPECT_EQ(gone, 1) << "the tab's data went with it";
  EXPECT_EQ(tabs->GetActiveTab(), tabs->GetTab(2)) << "the next tab took the focus";
  // The tree is freed here and not left to TearDown, because the data of Album and Birthday still
  // counts into a local variable that is gone once the test body returns. One deleted tab and
  // these two make 3.
  tree.reset();
  EXPECT_EQ(gone, 3);
}

TEST_F(ThemeListTest, ARightButtonReleaseOnTheColumnIsAClick) {
  auto* list = New<TFrameWizardThemeList>(tree->Root->CreateChildFrame());
  list->SetBounds(TRect{0, 0, 180, 300});
  list->AddTab(u"Travel", nullptr, -1);
  int clicks = 0;
  list->OnClick = [&](TFrameWizardThemeList* sender) {
    EXPECT_EQ(sender, list);
    ++clicks;
  };
  TFrameTab* tab = list->GetTabList()->GetTab(0);
  TFrameScrollPanel* panel = list->ListHelper->ScrollPanel();
  // The tab is chosen on the press and OnClick waits for the release, so a click handler finds the
  // tab already active.
  tab->MouseEvent(Mouse(kMouseDown, kButtonRight, 0x20, tab).Get());
  EXPECT_EQ(clicks, 0) << "the press is no click";
  EXPECT_EQ(list->GetTabList()->GetActiveTab(), tab) << "the press chose the tab";
  tab->MouseEvent(Mouse(kMouseUp, kButtonRight, 0, tab).Get());
  EXPECT_EQ(clicks, 1);
  panel->MouseEvent(Mouse(kMouseUp, kButtonRight, 0, panel).Get());
  EXPECT_EQ(clicks, 2) << "below the tabs too";
  panel->MouseEvent(Mouse(kMouseUp, kButtonRight, 0x10, panel).Get());
  panel->MouseEvent(Mouse(kMouseUp, kButtonLeft, 0, panel).Get());
  EXPECT_EQ(clicks, 2) << "not with a button still held, nor for the left button";
}

class ViewerPanelTest : public ThemeListTest {
 protected:
  void SetUp() override {
    ThemeListTest::SetUp();
    pane = New<TFrameSLMViewerPanel>(tree->Root->CreateChildFrame());
    pane->SetBounds(TRect{0, 0, 400, 300});
    NoDrawer();
  }
  void NoDrawer() {
    // GetViewer makes a viewer if there is none, as after FreeViewer, so it has to come before
    // Viewer is used directly. The hooks belong to that one viewer and must be set again for the
    // next.
    pane->GetViewer()->DrawerHooks = TShowDrawerHooks{};
    pane->Viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
  }
  TFrameSLMViewerPanel* pane = nullptr;
};

TEST_F(ViewerPanelTest, TheBarSitsUnderThePictureAndFollowsThePlayAroundTheLoop) {
  EXPECT_EQ(test::BoundsOf(pane->Tracker), (TRect{0, 292, 400, 300}));
  EXPECT_EQ(test::BoundsOf(pane->Viewer), (TRect{0, 0, 400, 292}));
  pane->Viewer->CreateEngine();
  pane->Viewer->ShowLength = 6000;
  pane->Viewer->SetPaused(false);
  // The bar shows the share of the show that has passed: 1500 / 6000 = 0.25.
  pane->OnViewerPosition(pane->Viewer, 1500);
  EXPECT_DOUBLE_EQ(pane->Tracker->Position(), 0.25);
  EXPECT_EQ(pane->Position, 1500);
  // At the end it starts again from the beginning.
  pane->Viewer->SetPaused(true);
  // Paused beforehand so that the restart has something to change: reaching 6000 of 6000 puts the
  // position back to 0 and takes the pause off.
  pane->OnViewerPosition(pane->Viewer, 6000);
  EXPECT_EQ(pane->Position, 0);
  EXPECT_DOUBLE_EQ(pane->Tracker->Position(), 0);
  EXPECT_FALSE(pane->Viewer->Paused) << "the loop plays";
  // A show of no length: the bar full, no loop.
  pane->Viewer->ShowLength = 0;
  pane->Viewer->SetPaused(true);
  // With a length of 0 there is nothing to divide by; the bar goes to 1, and the pause set above
  // stays because no restart takes place.
  pane->OnViewerPosition(pane->Viewer, 0);
  EXPECT_DOUBLE_EQ(pane->Tracker->Position(), 1);
  EXPECT_TRUE(pane->Viewer->Paused);
}

TEST_F(ViewerPanelTest, HoldingTheBarPausesAndLettingGoRestoresTheState) {
  // Without an engine nothing reacts.
  pane->Tracker->MouseEvent(Mouse(kMouseDown, kButtonLeft, ssLeft, pane->Tracker).Get());
  EXPECT_TRUE(pane->Viewer->Paused);
  pane->Tracker->MouseEvent(Mouse(kMouseUp, kButtonLeft, 0, pane->Tracker).Get());

  pane->Viewer->CreateEngine();
  pane->Viewer->ShowLength = 6000;
  struct Case {
    const char* row;
    bool playing;
  };
  for (const Case& c : {Case{"a playing show", true}, Case{"a paused show", false}}) {
    pane->Viewer->SetPaused(!c.playing);
    pane->Tracker->MouseEvent(Mouse(kMouseDown, kButtonLeft, ssLeft, pane->Tracker).Get());
    EXPECT_TRUE(pane->Viewer->Paused) << c.row << ": held";
    EXPECT_DOUBLE_EQ(pane->Tracker->Position(), 0.5) << c.row;
    pane->Tracker->MouseEvent(Mouse(kMouseUp, kButtonLeft, 0, pane->Tracker).Get());
    // Letting go brings back the state from before the press, so a show that was already paused
    // does not start to play.
    EXPECT_EQ(pane->Viewer->Paused, !c.playing) << c.row << ": released";
  }
}

TEST_F(ViewerPanelTest, AClickIntoThePictureTogglesPlaying) {
  pane->Viewer->CreateEngine();
  TFrameControl* picture = pane->Viewer->DeviceControl;
  ASSERT_NE(picture, nullptr);
  pane->Viewer->SetPaused(false);
  picture->MouseEvent(Mouse(kMouseDown, kButtonLeft, ssLeft, picture).Get());
  EXPECT_TRUE(pane->Viewer->Paused);
  EXPECT_TRUE(pane->WasPaused);
  // The toggle happens on the left press, so this release and the right press leave the pause as
  // it was.
  picture->MouseEvent(Mouse(kMouseUp, kButtonLeft, 0, picture).Get());
  picture->MouseEvent(Mouse(kMouseDown, kButtonRight, 0x20, picture).Get());
  EXPECT_TRUE(pane->Viewer->Paused) << "only the left button";
  picture->MouseEvent(Mouse(kMouseDown, kButtonLeft, ssLeft, picture).Get());
  EXPECT_FALSE(pane->Viewer->Paused);

  // Freed and made again: the new viewer's picture is heard too.
  EXPECT_TRUE(pane->FreeViewer());
  EXPECT_FALSE(pane->FreeViewer());
  // Without a viewer there is nothing to lay out; Relayout reports false until NoDrawer has had a
  // new one made.
  EXPECT_FALSE(pane->Relayout());
  NoDrawer();
  EXPECT_TRUE(pane->Relayout());
  pane->Viewer->CreateEngine();
  // The picture is fetched again because the pointer taken earlier belonged to the viewer that was
  // freed.
  picture = pane->Viewer->DeviceControl;
  pane->Viewer->SetPaused(false);
  picture->MouseEvent(Mouse(kMouseDown, kButtonLeft, ssLeft, picture).Get());
  EXPECT_TRUE(pane->Viewer->Paused);
}

}  // namespace
}  // namespace slm
