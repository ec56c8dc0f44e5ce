// Tab pages in a frame tree of their own: pages made on request, switched with the tab list's
// focus, the column's layout and background, Ctrl+Tab through the root's key dispatch, scrolling
// of a long column, and the position bar under a preview.
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/tabs/kvFrameScrollPanel.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Builds a tab list helper in a standalone frame tree, with no window. The tree owns the helper
// and its list, so those two pointers are borrowed and end with the tree; the recorder is separate
// and is freed by hand.
class TabPagesTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    InstallFrameTabPictures();
  }
  void TearDown() override {
    // A test that builds nothing leaves the recorder null. The tree goes before the pictures are
    // finalized, since its tabs may still be using them.
    if (recorder) recorder->Free();
    tree.reset();
    FinalizeFrameTabPictures();
    NativeToolkitTest::TearDown();
  }
  // A helper of 600 x 400 whose column follows a layout: 't' tab, 'd' divider.
  TFrameTabListHelper* Build(const std::string& layout, int32_t width = 600, int32_t height = 400) {
    tree = std::make_unique<test::TStandaloneTree>(width, height);
    helper = New<TFrameTabListHelper>(tree->Root->CreateChildFrame());
    helper->SetBounds(TRect{0, 0, width, height});
    list = helper->GetTabList();
    for (char kind : layout) {
      // Appending at the count makes a tab's index equal to its place in the layout string,
      // dividers included: in "tdtt" the tabs are 0, 2 and 3. The caption ends in one character
      // counted up from '0', so index 10 gives ':' and not two digits.
      const int32_t at = list->GetTabCount();
      if (kind == 'd') list->InsertDivider(at);
      else list->InsertTab(at, u"Page " + std::u16string(1, char16_t(u'0' + at)));
    }
    // The recorder starts after the list is filled, so nothing fired while building is in its
    // codes.
    recorder = New<test::TEventRecorder>();
    recorder->Follow(helper, {kTabPageChanged});
    return helper;
  }
  // Walks the sibling chain, so hidden pages are counted as well as the one that shows.
  int32_t PageHostChildren() {
    int32_t n = 0;
    for (TFrameControl* c = helper->PageHost()->FirstChild(); c; c = c->NextSibling()) ++n;
    return n;
  }
  // Gives -1 while no tab is active, which matches no real index.
  int32_t ActiveIndex() { return helper->GetActiveTab() ? helper->GetActiveTab()->GetIndex() : -1; }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameTabListHelper* helper = nullptr;
  TFrameTabList* list = nullptr;
  test::TEventRecorder* recorder = nullptr;
};

TEST_F(TabPagesTest, APageIsMadeOnceForATabAndNeverForADivider) {
  Build("tdtt");
  const TRect host = test::BoundsOf(helper->PageHost());
  EXPECT_EQ(helper->GetPage(1), nullptr) << "a divider has no page";
  // The layout has four entries, so 4 is the first index past the end. Indices out of range give
  // null just as a divider does.
  EXPECT_EQ(helper->GetPage(4), nullptr);
  EXPECT_EQ(helper->GetPage(-1), nullptr);
  EXPECT_EQ(PageHostChildren(), 0) << "asking for no page made one";

  TFramePanel* page = helper->GetPage(2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(test::BoundsOf(page), (TRect{0, 0, host.Right - host.Left, host.Bottom - host.Top}));
  EXPECT_EQ(page->GetColor(), 0u) << "a page has no background of its own";
  EXPECT_FALSE(page->IsVisible()) << "only the active tab's page shows";

  // The helper grows: the same page comes back, sized to the new host.
  helper->SetBounds(TRect{0, 0, 700, 450});
  // The page is given wrong bounds on purpose after the helper has grown. Only GetPage can then
  // put them right, which shows that it sizes an existing page too and not just a new one.
  page->SetBounds(TRect{5, 5, 10, 10});
  EXPECT_EQ(helper->GetPage(2), page);
  // The page is as high as the helper, 450, because the tab column takes its space from the width
  // alone.
  EXPECT_EQ(test::BoundsOf(page), (TRect{0, 0, helper->PageHost()->Width(), 450}));
  EXPECT_EQ(PageHostChildren(), 1);
}

TEST_F(TabPagesTest, TheActiveTabsPageShowsAndEachChangeIsAnnounced) {
  Build("ttdt");
  // Both pages are made before any tab has the focus. The single code expected below also shows
  // that making a page announces nothing.
  TFramePanel* first = helper->GetPage(0);
  TFramePanel* last = helper->GetPage(3);
  list->SetFocusedChild(list->GetTab(0));
  EXPECT_TRUE(first->IsVisible());
  EXPECT_FALSE(last->IsVisible());
  EXPECT_EQ(recorder->Codes, std::vector<int32_t>{kTabPageChanged});

  list->SetFocusedChild(list->GetTab(1));
  TFramePanel* second = helper->GetPage(1);
  EXPECT_FALSE(first->IsVisible()) << "the page of the tab that lost the focus hides";
  EXPECT_TRUE(second->IsVisible()) << "the new active tab's page is made and shown";
  EXPECT_EQ(test::BoundsOf(second), (TRect{0, 0, helper->PageHost()->Width(), 400}));
  EXPECT_EQ(recorder->Codes.size(), 2u);
  // Pages 0, 1 and 3 exist now. Hiding a page keeps it as a child of the host, and entry 2 is a
  // divider.
  EXPECT_EQ(PageHostChildren(), 3);
}

TEST_F(TabPagesTest, CtrlTabStepsThroughTheTabsAndWraps) {
  // The tabs are 0, 2 and 3, with dividers at 1 and 4, so the steps meet a divider both between
  // tabs and at the end.
  Build("tdttd");
  list->SetFocusedChild(list->GetTab(0));
  // The keyboard focus on a control of the first page, as in a dialog.
  auto* field = New<test::TTestPanel>(helper->GetPage(0)->CreateChildFrame(), 0xFF00FF00);
  field->SetBounds(TRect{0, 0, 20, 20});
  tree->Root->SetFocused(true);
  field->SetFocus();
  struct Step {
    uint8_t modifiers;
    int32_t active;
  };
  // Forward from 0 the walk skips divider 1 to 2, goes to 3, then passes divider 4 and wraps to 0.
  // Backward from 0 it wraps to 3, then goes to 2 and over divider 1 to 0.
  const Step steps[] = {{ssCtrl, 2}, {ssCtrl, 3}, {ssCtrl, 0}, {ssCtrl | ssShift, 3}, {ssCtrl | ssShift, 2},
                        {ssCtrl | ssShift, 0}};
  for (const Step& s : steps) {
    // 9 is the tab character; it is sent as a character record to the root, which has to pass it
    // on to the helper.
    EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordChar, 9, s.modifiers)) << "the key was not handled";
    EXPECT_EQ(ActiveIndex(), s.active) << (s.modifiers == ssCtrl ? "Ctrl+Tab" : "Ctrl+Shift+Tab") << " to " << s.active;
  }
  // A plain Tab is the root's focus step, not a page change.
  test::SendKey(tree->Root, kKeyRecordChar, 9, 0);
  EXPECT_EQ(ActiveIndex(), 0);
}

TEST_F(TabPagesTest, TheColumnIsAsWideAsItsTabsOrItsMinimumAndThePagesTakeTheRest) {
  Build("tt");
  TFrameTabPanel* column = helper->TabPanel();
  TFrameScrollPanel* scroll = column->ListHolder()->ScrollPanel();
  const int32_t margin = scroll->GetScaledMargin();
  // With no minimum set, the column is just the list's preferred width plus the margin that the
  // scroll panel keeps beside the list.
  EXPECT_EQ(column->Width(), list->GetPreferredWidth() + margin);
  EXPECT_EQ(column->Height(), 400);

  helper->SetTabPanelWidth(250);
  EXPECT_EQ(column->Width(), 250);
  EXPECT_EQ(list->Width(), 250 - margin) << "the tabs fill the column";
  // The page host starts where the column ends: 250 of the 600 pixels go to the tabs and the other
  // 350 to the pages.
  EXPECT_EQ(test::BoundsOf(helper->PageHost()), (TRect{250, 0, 600, 400}));

  // A long caption makes the column wider than its minimum.
  list->InsertTab(2, u"A page whose caption is far longer than the column is wide");
  EXPECT_EQ(column->Width(), list->GetPreferredWidth() + margin);
  EXPECT_GT(column->Width(), 250);
  EXPECT_EQ(helper->PageHost()->BoundsRect().Left, column->Width());
  // 10 is below what the tabs need, so the column raises the width it is given to its preferred
  // one.
  column->SetSize(10, 400);
  EXPECT_EQ(column->Width(), column->GetPreferredWidth()) << "never narrower than its tabs";
}

TEST_F(TabPagesTest, TheColumnsBackgroundIsRenderedOnlyForANewSize) {
  Build("tt");
  helper->SetTabPanelWidth(200);
  TFrameScrollPanel* scroll = helper->TabPanel()->ListHolder()->ScrollPanel();
  TImage* picture = scroll->Picture();
  ASSERT_NE(picture, nullptr);
  // The picture covers the panel without its margin.
  EXPECT_EQ(picture->Width(), scroll->Width() - scroll->GetScaledMargin());
  EXPECT_EQ(picture->Height(), 400);
  scroll->SetSize(scroll->Width(), scroll->Height());
  // Comparing the pointers shows that the picture was kept, not replaced by an equal one.
  EXPECT_EQ(scroll->Picture(), picture) << "the same size renders nothing";
  helper->SetBounds(TRect{0, 0, 600, 300});
  ASSERT_NE(scroll->Picture(), nullptr);
  // The height tells the new picture from the old one; an address would not, since a new image may
  // be placed where a freed one was.
  EXPECT_EQ(scroll->Picture()->Height(), 300);
}

TEST_F(TabPagesTest, ALongColumnKeepsTheFocusedTabInViewAndScrollsWithTheWheel) {
  Build("tttttttttttt", 600, 150);
  TFrameScrollPanel* scroll = helper->TabPanel()->ListHolder()->ScrollPanel();
  // The list must be higher than the 150 pixels of the helper, or there would be nothing to scroll
  // and the checks below would mean nothing.
  ASSERT_GT(list->Height(), 150);
  // Tab 10 is the last but one of twelve, so there is a row below it that can be brought into
  // view.
  list->SetFocusedChild(list->GetTab(10));
  const TRect tab = test::ScreenRectOf(list->GetTab(10));
  const TRect shown = test::ScreenRectOf(scroll);
  EXPECT_GE(tab.Top, shown.Top);
  // The extra pixel asks for more than the tab itself: at least the first line of the next row
  // must be inside the panel.
  EXPECT_LE(tab.Bottom + 1, shown.Bottom) << "the tab and the row below it show";
  // The content moves inside the panel, so scrolling down makes its top negative and scrolling
  // back up brings it towards 0.
  const int32_t scrolled = test::BoundsOf(scroll->Content()).Top;
  EXPECT_LT(scrolled, 0);

  auto wheel = [&](int32_t steps, uint8_t shift) {
    // The record goes straight to the scroll panel and does not pass through the root's dispatch.
    // The point lies on tab 10, which is in view.
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    m->Shift = shift;
    m->ScreenPt = test::CentreOf(test::ScreenRectOf(list->GetTab(10)));
    scroll->MouseEvent(m.Get());
  };
  wheel(1, ssLeft);
  EXPECT_EQ(test::BoundsOf(scroll->Content()).Top, scrolled) << "a held button stops the wheel";
  wheel(1, 0);
  EXPECT_GT(test::BoundsOf(scroll->Content()).Top, scrolled) << "the wheel up scrolls back";
}

TEST_F(TabPagesTest, FreeingATabFreesItsPageAndTheWholeTreeGoesInAnyOrder) {
  Build("ttt");
  TFramePanel* page = helper->GetPage(1);
  // The fixture's recorder follows the helper's page changes, so the end of the page needs a
  // recorder of its own.
  auto* watch = New<test::TEventRecorder>();
  watch->Follow(page, {kCtlDestroying});
  ASSERT_TRUE(list->RemoveTab(1));
  EXPECT_EQ(watch->Codes, std::vector<int32_t>{kCtlDestroying});
  EXPECT_EQ(PageHostChildren(), 0);
  watch->Free();

  // The page host going first leaves the tags nothing to free; a page asked for again is new.
  helper->GetPage(0);
  helper->GetPage(1);
  // The pages go while their tabs still stand. The tab must forget its page, or GetPage would
  // return a freed one.
  helper->PageHost()->DestroyChildren();
  TFramePanel* again = helper->GetPage(0);
  ASSERT_NE(again, nullptr);
  // Only page 0 was asked for again, so the page of tab 1 is not remade.
  EXPECT_EQ(PageHostChildren(), 1);
  tree.reset();  // under the sanitizers: nothing freed twice
}

TEST(TabTags, AnOwnedDataObjectGoesWithTheTag) {
  // The object reports its own destruction through the flag, so the flag has to outlive it.
  struct TPlain : TObject {
    explicit TPlain(bool& gone) : Gone(gone) {}
    ~TPlain() override { Gone = true; }
    bool& Gone;
  };
  bool gone = false;
  New<TTagData>(new TPlain(gone), true)->Free();
  EXPECT_TRUE(gone);
  gone = false;
  // Without ownership the tag leaves the object alone, and the test has to delete it.
  auto* kept = new TPlain(gone);
  New<TTagData>(kept, false)->Free();
  EXPECT_FALSE(gone);
  delete kept;
  // MakeRef holds one reference and AddRef makes it two. Freeing the tag drops one, and the last
  // is given back by the smart pointer at the end of the scope.
  auto counted = MakeRef<TRefObject>();
  counted->AddRef();
  New<TTagData>(counted.Get(), true)->Free();
  EXPECT_EQ(counted->RefCount(), 1) << "a counted object gives back one reference";
}

TEST_F(TabPagesTest, ThePositionBarClampsFollowsTheLeftButtonAndPaintsItsShare) {
  // The bar needs no tab list, so this test makes its own small tree and leaves the fixture's
  // helper null.
  tree = std::make_unique<test::TStandaloneTree>(200, 20);
  auto* bar = New<TWizardViewerTracker>(tree->Root->CreateChildFrame());
  bar->SetBounds(TRect{0, 0, 200, 8});
  bar->SetBackColor(0xFF101010);
  bar->SetBarColor(0xFFE0E0E0);
  recorder = New<test::TEventRecorder>();
  recorder->Follow(bar, {kCtlChange, kCtlMouse});

  struct Case {
    double set, position;
    int32_t barWidth;
  };
  // Positions are held to 0 through 1 before the width is worked out, so 2 gives the full 200
  // pixels. A share of 0.2525 is 50.5 pixels and gives 50, not 51.
  const Case cases[] = {{-0.5, 0, 0}, {2, 1, 200}, {0.5, 0.5, 100}, {0.2525, 0.2525, 50}};
  for (const Case& c : cases) {
    bar->SetPosition(c.set);
    EXPECT_DOUBLE_EQ(bar->Position(), c.position) << c.set;
    EXPECT_EQ(bar->BarWidth(), c.barWidth) << c.set;
  }
  // The two settings that were clamped are counted too.
  EXPECT_EQ(recorder->Codes.size(), 4u) << "every setting fires a change";

  auto mouse = [&](uint8_t kind, int32_t button, uint8_t shift, int32_t x) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    m->Shift = shift;
    // The bar sits at the tree's origin, so the screen x is also the x within the bar: 50 of 200
    // gives 0.25. The y of 4 is the middle of its 8 pixels.
    m->ScreenPt = TPoint{x, 4};
    bar->MouseEvent(m.Get());
  };
  recorder->Codes.clear();
  mouse(kMouseDown, kButtonLeft, ssLeft, 50);
  EXPECT_DOUBLE_EQ(bar->Position(), 0.25);
  EXPECT_EQ(recorder->Codes, (std::vector<int32_t>{kCtlMouse, kCtlChange})) << "the mouse record first";
  // A move names no button of its own; the held left button is told by the shift state.
  mouse(kMouseMove, 0, ssLeft, 150);
  EXPECT_DOUBLE_EQ(bar->Position(), 0.75);
  mouse(kMouseMove, 0, 0, 20);
  mouse(kMouseDown, kButtonRight, 0, 20);
  EXPECT_DOUBLE_EQ(bar->Position(), 0.75) << "a move without the left button or a right press sets nothing";
  // 400 is twice the width, as when the pointer is dragged off the right end, and the position
  // stops at 1.
  mouse(kMouseMove, 0, ssLeft, 400);
  EXPECT_DOUBLE_EQ(bar->Position(), 1);
  bar->SetSize(0, 8);
  mouse(kMouseDown, kButtonLeft, ssLeft, 0);
  EXPECT_DOUBLE_EQ(bar->Position(), 1) << "without width the press gives 1";

  // Painted: the bar's share of the width, the background behind the rest.
  bar->SetSize(200, 8);
  bar->SetPosition(0.3);
  // The tree has to paint before its surface is read.
  tree->Frame->BuildInvalidRegion();
  const test::Picture picture = test::PictureOfSurface(tree->Surface());
  // Reads row 4 of the picture and masks the alpha off, so that just the colour is compared.
  auto at = [&](int32_t x) { return picture.Pixels[static_cast<size_t>(4 * picture.Width + x)] & 0xFFFFFF; };
  EXPECT_EQ(at(0), 0xE0E0E0u);
  // 0.3 of 200 is 60 pixels, so 59 is the last one of the bar and 60 the first of the background.
  EXPECT_EQ(at(59), 0xE0E0E0u);
  EXPECT_EQ(at(60), 0x101010u);
  EXPECT_EQ(at(199), 0x101010u);
}

}  // namespace
}  // namespace slm
