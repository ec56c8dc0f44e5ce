// The slide table in a real X11 window under openbox, driven by xdotool as a user drives it:
// clicks with Ctrl and Shift, rubber bands, renaming with F2 and typing, and rows dragged to a new
// place over a gap with the dashed caret in it. The screenshot of the drag goes to the build tree
// (editor_timeline/).
#include <gtest/gtest.h>

#include <string>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "editor/timeline/tableview/TableViewTestSupport.h"
#include "editor/timeline/tableview/kvDragDropTableView.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

class TableViewInX11Window : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    CancelFrameDrag(nullptr);
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    FinalizeMyListTheme();
    SetActiveProject(nullptr);
    project.Reset();
    FinalizeDragDrop();
    test::ControlsInXWindowTest::TearDown();
  }
  // The session and a form with the table of eight slides "A" to "H", shown where the tree places it.
  ::testing::AssertionResult ShowTable() {
    if (auto started = session.Start("1024x768"); !started) return started;
    if (auto windows = session.StartWindows(); !windows) return windows;
    test::ResetProgram();
    InstallMyListTheme();  // the editor's list look, as the editor installs it
    project = test::ActiveLetterProject(8);
    events = MakeRef<TSlidePanelEvents>();
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill slides");
    form->SetBounds(TRect{100, 100, 560, 500});
    view = New<TSLMTableView>(form->RootControl()->CreateChildFrame(), events.Get());
    view->SetBounds(TRect{10, 10, 450, 380});
    AttachTableDropTarget(view, GetDragDropManager());
    form->Show();
    p::SetActiveWindow(form->Handle());
    if (!PumpUntil([&] { return session.Host()->Presents() > 0; }))
      return ::testing::AssertionFailure() << "the form never showed";
    // The rows are on the screen once the second one's name (not selected) shows dark pixels where the tree
    // puts it.
    const bool shown = PumpUntil([&] {
      const test::Picture name = test::ScreenPicture(test::ScreenRectOf(view->GetTableItem(1)->Cell(0)));
      for (uint32_t px : name.Pixels)
        if ((px & 0xFF) < 0x60) return true;
      return false;
    });
    if (shown) return ::testing::AssertionSuccess();
    test::WritePng(test::ActualPicturePath("editor_timeline", "table_not_shown.png"), test::ScreenPicture(TRect{0, 0, 700, 600}));
    return ::testing::AssertionFailure() << "the rows never showed (table_not_shown.png)";
  }
  TPoint NameOf(int32_t row, int32_t dx = 12) {
    const TRect r = test::ScreenRectOf(view->GetTableItem(row));
    return TPoint{r.Left + dx, (r.Top + r.Bottom) / 2};
  }
  static bool MoveTo(const TPoint& at) { return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)}); }
  bool ClickRow(int32_t row, const std::string& modifier = "") {
    if (!MoveTo(NameOf(row))) return false;
    if (!modifier.empty() && !test::Xdo({"keydown", modifier})) return false;
    const bool clicked = test::Xdo({"click", "1"});
    if (!modifier.empty() && !test::Xdo({"keyup", modifier})) return false;
    return clicked;
  }
  std::string Selected() { return test::SelectedSlides(project.Get()); }

  TRef<TSlmProject> project;
  TRef<TSlidePanelEvents> events;
  TSLMTableView* view = nullptr;
};

TEST_F(TableViewInX11Window, ClicksWithCtrlAndShiftAndRubberBandsSelectAsTheUserMeans) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(ShowTable());

  ASSERT_TRUE(ClickRow(1));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "B"; })) << "selected " << Selected();
  ASSERT_TRUE(ClickRow(3, "ctrl"));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "BD"; })) << "selected " << Selected();
  ASSERT_TRUE(ClickRow(5, "shift"));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "DEF"; })) << "a range from the row clicked last: " << Selected();
  EXPECT_EQ(test::SelectedRows(view), "DEF");
  EXPECT_EQ(project->GetSlides()->GetCurrentIndex(), 5);

  // A band from the empty space under the rows up into row 7 selects G and H only.
  const TRect last = test::ScreenRectOf(view->GetTableItem(7));
  const TPoint empty{last.Left + 300, last.Bottom + 40};
  ASSERT_TRUE(MoveTo(empty));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(MoveTo(TPoint{empty.X - 10, empty.Y - 10}));
  ASSERT_TRUE(MoveTo(TPoint{empty.X - 100, NameOf(6).Y}));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "GH"; })) << "selected " << Selected();
  ASSERT_NE(view->Selection->RubberBand(), nullptr);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return view->Selection->RubberBand() == nullptr; }));
  EXPECT_EQ(Selected(), "GH");

  // With Ctrl held the band flips what it touches: G and H go, F comes. It starts elsewhere, as a
  // press on the first one's spot at once would be a double click.
  const TPoint elsewhere{empty.X - 40, empty.Y + 20};
  ASSERT_TRUE(MoveTo(elsewhere));
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl"}));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(MoveTo(TPoint{elsewhere.X - 10, elsewhere.Y - 10}));
  ASSERT_TRUE(MoveTo(TPoint{elsewhere.X - 100, NameOf(5).Y}));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "F"; }))
      << "selected " << Selected() << ", band state " << view->Selection->State();
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::Xdo({"keyup", "ctrl"}));
  ASSERT_TRUE(PumpUntil([&] { return view->Selection->RubberBand() == nullptr; }));
  EXPECT_EQ(Selected(), "F");
  EXPECT_EQ(test::SelectedRows(view), "F");
}

TEST_F(TableViewInX11Window, F2RenamesTheRowAndTypedTextBecomesTheSlidesName) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(ShowTable());
  const int32_t states = project->GetUndo()->GetStateCount();
  ASSERT_TRUE(ClickRow(2));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "C"; })) << "selected " << Selected();
  TFrameTableItem* row = view->GetTableItem(2);
  ASSERT_TRUE(test::Xdo({"key", "F2"}));
  ASSERT_TRUE(PumpUntil([&] { return row->Editor() && row->Editor()->TextControl()->Focused(); }));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "Beach"}));
  ASSERT_TRUE(PumpUntil([&] { return row->Editor()->GetText() == u"Beach"; }));
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return project->GetSlides()->GetItem(2)->GetSlideName() == u"Beach"; }));
  EXPECT_EQ(project->GetUndo()->GetStateCount(), states + 1);
  EXPECT_FALSE(view->GetTableItem(2)->Editor()->IsVisible());
  EXPECT_EQ(view->GetTableItem(2)->Cell(kTableNameColumn)->Text, u"3. Beach");
  // The name shows on the screen once the editor has gone.
  const TRect cell = test::ScreenRectOf(view->GetTableItem(2)->Cell(kTableNameColumn));
  ASSERT_TRUE(PumpUntil([&] {
    const test::Picture shown = test::ScreenPicture(cell);
    if (shown.Pixels.empty()) return false;
    const uint32_t back = shown.Pixels[static_cast<size_t>(shown.Width - 1)];
    int32_t text = 0;
    for (uint32_t px : shown.Pixels) text += px != back ? 1 : 0;
    return text > 20;
  }));
}

TEST_F(TableViewInX11Window, RowsTwoAndThreeDraggedBetweenSixAndSevenLandThere) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(ShowTable());
  const int32_t states = project->GetUndo()->GetStateCount();
  ASSERT_TRUE(ClickRow(1));
  ASSERT_TRUE(ClickRow(2, "shift"));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == "BC"; })) << "selected " << Selected();

  const int32_t h = view->GetTableItem(0)->Height();
  const TPoint press = NameOf(1);
  ASSERT_TRUE(MoveTo(press));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return view->GetTableItem(1)->DragState == TFrameTableItem::kDragPressed; }));
  ASSERT_TRUE(MoveTo(TPoint{press.X, press.Y + 6}));
  ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->Dragging(); }));
  // In steps, as a hand moves, to the lower half of row 6.
  const TRect six = test::ScreenRectOf(view->GetTableItem(5));
  const TPoint target{press.X, six.Bottom - 3};
  ASSERT_TRUE(MoveTo(TPoint{press.X, press.Y + 2 * h}));
  ASSERT_TRUE(MoveTo(TPoint{press.X, target.Y - 1}));
  ASSERT_TRUE(MoveTo(target));
  auto* helper = view->ClipPanel->FindTag<TDragDropHelper_TableView>();
  ASSERT_NE(helper, nullptr);
  // The rows from 7 on stand 5 pixels lower once their slide has run; the caret is in the gap.
  const TRect seven0 = six;
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(10);  // the rows slide on the fixture's clock
    return helper->Caret() && helper->Caret()->IsVisible() &&
           test::ScreenRectOf(view->GetTableItem(6)).Top == seven0.Bottom + kTableDropGap;
  })) << "caret " << (helper->Caret() ? (helper->Caret()->IsVisible() ? "shown" : "hidden") : "none") << ", row 7 at "
      << test::ScreenRectOf(view->GetTableItem(6)).Top << " for " << seven0.Bottom + kTableDropGap << ", drop index "
      << TDragDropHelper_TableView::DropIndex(view->List, target) << ", target "
      << (GetDragDropManager()->Target() == helper ? "table" : "other");
  const TRect caret = test::ScreenRectOf(helper->Caret());
  EXPECT_EQ(caret.Left, test::ScreenRectOf(view->ClipPanel).Left);
  EXPECT_GE(caret.Top, six.Bottom);
  EXPECT_LT(caret.Top, six.Bottom + kTableDropGap);

  // On the screen: the caret's dashes, three dark pixels and two light ones, in the gap.
  const TRect shotRect = test::ScreenRectOf(view);
  test::Picture shot;
  auto dark = [&](int32_t x, int32_t y) {
    const uint32_t px = shot.Pixels[static_cast<size_t>((y - shotRect.Top) * shot.Width + (x - shotRect.Left))];
    return (px & 0xFFFFFF) == 0;
  };
  const int32_t y = caret.Top + (caret.Bottom - caret.Top) / 2;
  const bool shown = PumpUntil([&] {
    shot = test::ScreenPicture(shotRect);
    if (shot.Pixels.empty()) return false;
    const int32_t x0 = caret.Left + 100;
    const int32_t phase = (x0 - caret.Left) % 5;
    const int32_t start = x0 - phase;
    return dark(start, y) && dark(start + 2, y) && !dark(start + 3, y) && !dark(start + 4, y) && dark(start + 5, y);
  });
  test::WritePng(test::ActualPicturePath("editor_timeline", "table_drag_gap.png"), shot);
  ASSERT_TRUE(shown) << "the screen never showed the dashed caret";

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !GetDragDropManager()->Dragging(); }));
  EXPECT_EQ(test::SlideOrder(project.Get()), "ADEFBCGH");
  EXPECT_EQ(project->GetUndo()->GetStateCount(), states + 1);
  EXPECT_EQ(Selected(), "BC");
  EXPECT_EQ(helper->Caret(), nullptr);
  // Every row slides home: row i stands i rows below the first.
  const int32_t top = test::ScreenRectOf(view->GetTableItem(0)).Top;
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(10);
    for (int32_t i = 0; i < 8; ++i)
      if (test::ScreenRectOf(view->GetTableItem(i)).Top != top + i * h) return false;
    return true;
  }));
  EXPECT_EQ(view->GetTableItem(4)->Cell(kTableNameColumn)->Text, u"5. B");
}

}  // namespace
}  // namespace slm
