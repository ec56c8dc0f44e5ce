// The slide table as a drop target, on the real drag and drop manager: rows dragged within it,
// files dragged from another control, the gap and the caret while a drag hovers.
#include "editor/timeline/tableview/kvDragDropTableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "editor/timeline/tableview/TableViewTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Adds a drag that doesn't come from the table itself, so the tests can tell moved rows apart from
// added files. The fixture's tree, view and recorded events are used as they are; MakeView has to
// run first, as StartFileDrag puts its panel on the tree that MakeView creates.
class TableDropTest : public test::TableViewFixture {
 protected:
  // A drag of the file names from a panel beside the table, started as a user starts it.
  void StartFileDrag(std::vector<std::u16string> names) {
    // The panel stands at x 510 to 590, clear of the view, which ends at x 500. The drag therefore
    // begins outside the table and enters it only when a test moves the pointer there.
    auto* source = New<test::TDragSourcePanel>(tree->Root->CreateChildFrame(), std::move(names));
    source->SetBounds(TRect{510, 0, 590, 80});
    Input(kMouseDown, TPoint{520, 10}, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{530, 10}, ssLeft);
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(GetDragDropManager()->Dragging());
  }
};

TEST_F(TableDropTest, RowsTwoAndThreeDroppedBetweenSixAndSevenLandThereInOneUndoState) {
  MakeView(8);
  Select({1, 2});
  view->SyncSelection();
  const std::string before = test::SavedProjectText(project.Get());
  const int32_t states = States();
  const TRect six = Row(5);
  // The lower half of row index 5 means an insertion at index 6, counted while B and C are still
  // in their old places. Taking those two out first shifts it to 4, hence the order A D E F B C G
  // H and the current index 4 below.
  DragRow(1, TPoint{six.Left + 40, six.Bottom - 2});
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  EXPECT_EQ(test::SlideOrder(project.Get()), "ADEFBCGH");
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(test::SelectedSlides(project.Get()), "BC") << "the moved rows stay selected";
  EXPECT_EQ(Slides()->GetCurrentIndex(), 4);
  EXPECT_EQ(test::SelectedRows(view), "BC");
  EXPECT_EQ(view->GetTableItem(4)->Cell(kTableNameColumn)->Text, u"5. B");
  ASSERT_TRUE(project->GetUndo()->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before) << "undo restores the project byte for byte";
}

// A drop that would leave the order as it is must not add an undo state. The caret object exists
// during such a hover but stays hidden, which tells the user that nothing would move.
TEST_F(TableDropTest, ABlockDroppedOnItselfOrOnNothingCommitsNothing) {
  MakeView(5);
  const int32_t states = States();
  struct Case {
    const char* Row;
    std::vector<int32_t> Selected;
    int32_t Pressed;
    int32_t Over;  // the row whose lower half takes the drop; -1: far outside the table
  };
  // In the first case the lower half of row 2 means index 3, directly behind the dragged row; in
  // the second the lower half of row 0 means index 1, where the block 1 and 2 already begins. Both
  // positions give back the old order.
  const Case cases[] = {
      {"the only selected row on its own lower half", {2}, 2, 2},
      {"a block just above itself", {1, 2}, 2, 0},
      {"a block dropped on nothing", {1, 2}, 1, -1},
  };
  for (const Case& c : cases) {
    Select(c.Selected);
    const TPoint from = NameOf(c.Pressed);
    // The point 590, 490 is beyond the view's 500 by 400 pixels but still on the 600 by 500 tree,
    // so the input arrives and meets no table.
    const TPoint to = c.Over < 0 ? TPoint{590, 490} : TPoint{from.X, Row(c.Over).Bottom - 2};
    Input(kMouseDown, from, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{from.X + 5, from.Y}, ssLeft);
    Input(kMouseMove, TPoint{to.X + 1, to.Y}, ssLeft);
    Input(kMouseMove, to, ssLeft);
    auto* helper = view->ClipPanel->FindTag<TDragDropHelper_TableView>();
    ASSERT_NE(helper, nullptr);
    if (c.Over >= 0) {
      ASSERT_NE(helper->Caret(), nullptr) << c.Row;
      EXPECT_FALSE(helper->Caret()->IsVisible()) << c.Row << ": the caret stays hidden";
    }
    Input(kMouseUp, to, 0, kButtonLeft);
    EXPECT_EQ(test::SlideOrder(project.Get()), "ABCDE") << c.Row;
    EXPECT_EQ(States(), states) << c.Row;
    EXPECT_EQ(helper->Caret(), nullptr) << c.Row;
  }
}

// Under the last row there is no row to take halves of, so the drop index is the row count: 4 for
// rows 0 to 3.
TEST_F(TableDropTest, FilesDroppedBelowTheLastRowAreAddedAtTheEnd) {
  MakeView(4);
  ASSERT_NO_FATAL_FAILURE(StartFileDrag(std::vector<std::u16string>{u"/pics/one.jpg", u"/pics/two.png"}));
  const TRect last = Row(3);
  const TPoint below{last.Left + 30, last.Bottom + 30};
  Input(kMouseMove, TPoint{below.X, below.Y + 1}, ssLeft);
  Input(kMouseMove, below, ssLeft);
  auto* helper = view->ClipPanel->FindTag<TDragDropHelper_TableView>();
  ASSERT_NE(helper->Caret(), nullptr);
  EXPECT_TRUE(helper->Caret()->IsVisible());
  EXPECT_EQ(test::ScreenRectOf(helper->Caret()).Left, test::ScreenRectOf(view->ClipPanel).Left);
  Input(kMouseUp, below, 0, kButtonLeft);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Time, -1);
  EXPECT_EQ(added[0].Index, 4);
  EXPECT_EQ(added[0].Files, (std::vector<std::u16string>{u"/pics/one.jpg", u"/pics/two.png"}));
  EXPECT_EQ(helper->Caret(), nullptr);
}

TEST_F(TableDropTest, ADragLeavingTheTableStopsItsScrolling) {
  // Forty rows make the content taller than the viewport, which is checked below; with nothing to
  // scroll the test would prove nothing.
  MakeView(40);
  ASSERT_NO_FATAL_FAILURE(StartFileDrag(std::vector<std::u16string>{u"/a.jpg"}));
  const TRect viewport = test::ScreenRectOf(view->ClipPanel);
  ASSERT_GT(view->Content->Height(), viewport.Bottom - viewport.Top);
  Input(kMouseMove, TPoint{viewport.Left + 50, viewport.Bottom - 3}, ssLeft);
  Input(kMouseMove, TPoint{viewport.Left + 51, viewport.Bottom - 3}, ssLeft);
  // The scrolling runs as a move helper on the view. The same pointer is asked again after the
  // drag has left, so the helper has to be stopped then, not freed.
  TMoveHelper* scroll = FindMoveHelper(view);
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->Running()) << "near the bottom edge the table scrolls";
  // Out of the table, under and beside it, as far as the target goes.
  Input(kMouseMove, TPoint{550, 450}, ssLeft);
  EXPECT_FALSE(scroll->Running()) << "a table the drag has left stays where it is";
  Input(kMouseUp, TPoint{550, 450}, 0, kButtonLeft);
}

TEST_F(TableDropTest, ATableFreedUnderAHoveringDragLeavesTheDragToEndElsewhere) {
  MakeView(4);
  ASSERT_NO_FATAL_FAILURE(StartFileDrag(std::vector<std::u16string>{u"/a.jpg"}));
  Input(kMouseMove, NameOf(1), ssLeft);
  Input(kMouseMove, TPoint{NameOf(1).X + 1, NameOf(1).Y}, ssLeft);
  // The caret shows that the drag is hovering over the table at the moment it is freed, so the
  // drop target goes while it is in use.
  ASSERT_NE(view->ClipPanel->FindTag<TDragDropHelper_TableView>()->Caret(), nullptr);
  view->Free();
  view = nullptr;
  // Free may only queue the controls, so the queue is emptied before the pointer moves again. The
  // next moves go to 100, 100, where the table stood.
  FreeDeferredControls();
  Input(kMouseMove, TPoint{100, 100}, ssLeft);
  Input(kMouseUp, TPoint{100, 100}, 0, kButtonLeft);
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(test::SlideOrder(project.Get()), "ABCD");
}

TEST_F(TableDropTest, HoveringOpensAGapAtTheDropPositionWithTheCaretInIt) {
  MakeView(6);
  ASSERT_NO_FATAL_FAILURE(StartFileDrag(std::vector<std::u16string>{u"/a.jpg"}));
  const int32_t h = view->GetTableItem(0)->Height();
  const TRect two = Row(2);
  Input(kMouseMove, TPoint{two.Left + 31, two.Top + 2}, ssLeft);
  Input(kMouseMove, TPoint{two.Left + 30, two.Top + 2}, ssLeft);  // upper half of row 3: before it
  auto* helper = view->ClipPanel->FindTag<TDragDropHelper_TableView>();
  EXPECT_EQ(TDragDropHelper_TableView::DropIndex(view->List, TPoint{two.Left + 30, two.Top + 2}), 2);
  for (int32_t i = 0; i < 6; ++i) {
    TMoveHelper* move = FindMoveHelper(view->List->GetItem(i));
    // The clock isn't advanced here, so the rows have hardly left their places; the test reads
    // where each is heading. A row without a move helper counts as standing at i * h. Rows 0 and 1
    // stay, rows 2 to 5 head for i * h plus the gap.
    const int32_t target = move ? move->Target.Y : i * h;
    EXPECT_EQ(target, i * h + (i >= 2 ? kTableDropGap : 0)) << "row " << i;
  }
  ASSERT_NE(helper->Caret(), nullptr);
  EXPECT_EQ(helper->Caret()->Before, view->List->GetItem(1));
  EXPECT_EQ(helper->Caret()->After, view->List->GetItem(2));
  // Leaving the table slides every row home and frees the caret.
  Input(kMouseMove, TPoint{550, 450}, ssLeft);
  EXPECT_EQ(helper->Caret(), nullptr);
  for (int32_t i = 0; i < 6; ++i) {
    TPoint at;
    view->List->GetItem(i)->GetPosition(at);
    TMoveHelper* move = FindMoveHelper(view->List->GetItem(i));
    // Only a running helper's target counts on the way home. A row that never moved, or has
    // arrived, is judged by its actual position.
    EXPECT_EQ(move && move->Running() ? move->Target.Y : at.Y, i * h) << "row " << i;
  }
  Input(kMouseUp, TPoint{550, 450}, 0, kButtonLeft);
}

TEST_F(TableDropTest, TheDropTargetIsAttachedOnceAndTheCaretFollowsItsRows) {
  MakeView(3);
  // MakeView has attached the target already, so this is the second call for the same view, and it
  // must not register another helper.
  AttachTableDropTarget(view, GetDragDropManager());
  int32_t helpers = 0;
  for (TDragDropHelper* h : GetDragDropManager()->Helpers()) helpers += h->Control() == view->ClipPanel ? 1 : 0;
  EXPECT_EQ(helpers, 1);
  auto* caret = New<TDragDropCaret>(view->ClipPanel->CreateChildFrame());
  caret->SetSize(view->ClipPanel->Width(), 1);
  const TRect viewport = test::ScreenRectOf(view->ClipPanel);
  caret->SetRows(view->List->GetItem(0), view->List->GetItem(1), TPoint{viewport.Left, 0});
  const int32_t h = view->GetTableItem(0)->Height();
  EXPECT_EQ(test::ScreenRectOf(caret).Top, viewport.Top + h);
  EXPECT_EQ(test::ScreenRectOf(caret).Left, viewport.Left);
  // Row 0 ends at h and row 1 now begins at h + 10, so the caret between them stands at h + 5.
  view->List->GetItem(1)->SetPosition(0, h + 10);  // a row sliding down takes the caret halfway
  EXPECT_EQ(test::ScreenRectOf(caret).Top, viewport.Top + h + 5);
  // The caret points at its rows without keeping them alive. When the upper one is freed it must
  // forget that pointer and fall back to the top of the row that is left.
  view->List->GetItem(0)->Free();
  FreeDeferredControls();
  EXPECT_EQ(caret->Before, nullptr);
  EXPECT_EQ(test::ScreenRectOf(caret).Top, test::ScreenRectOf(caret->After).Top);
  caret->Free();
}

}  // namespace
}  // namespace slm
