/*
 * Checks the slide table from its pure helpers up to whole user gestures: size texts, drag image
 * rows and fade, then columns, rebuilding, selection, renaming, dragging and mouse buttons. Input
 * goes in as mouse events or key records on an in-memory tree, and results are read from the rows,
 * the project and its undo store, so both directions between rows and slides are covered. A
 * project has to be active before the view is made, which the fixture's MakeView does;
 * MakeViewOnly leaves that to the test. Many checks compare undo state counts, as one user action
 * should add one state at most.
 */
#include "editor/timeline/tableview/kvSlmTableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/project/SlmLoadSave.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/timeline/tableview/TableViewTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

TEST(TableSizeColumn, SizesReadInBytesKilobytesOrMegabytes) {
  struct Case {
    int64_t Bytes;
    const char16_t* Text;
  };
  // A unit is used only from two of it upwards, so 2047 stays in bytes and 2048 becomes 2 KB.
  // Division rounds down: 3071 bytes are still 2 KB, and 2097151 are 2047 KB. Megabytes are the
  // largest unit, so 5 GB read 5120 MB, and a negative size reads as zero.
  const Case cases[] = {
      {-5, u"0 B"},          {0, u"0 B"},          {2047, u"2047 B"},        {2048, u"2 KB"},
      {3071, u"2 KB"},       {2097151, u"2047 KB"}, {2097152, u"2 MB"},       {int64_t(5) << 30, u"5120 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSlideFileSize(c.Bytes), c.Text) << c.Bytes;
}

TEST(TableDragImage, AtMostFiveRowsAreTakenBalancedAroundThePressedRow) {
  struct Case {
    const char* Row;
    std::vector<int32_t> Selected;
    int32_t Anchor;
    std::vector<int32_t> Taken;
  };
  // Anchor is a row index, not a place in the selection, as the scattered case shows. Two rows are
  // taken on either side of it, and near an end the window shifts instead of shrinking: with the
  // second of six pressed it would begin one before the first row, so it becomes 0 to 4.
  const Case cases[] = {
      {"8 selected, the fourth pressed", {0, 1, 2, 3, 4, 5, 6, 7}, 3, {1, 2, 3, 4, 5}},
      {"6 selected, the second pressed", {0, 1, 2, 3, 4, 5}, 1, {0, 1, 2, 3, 4}},
      {"8 selected, the last pressed", {0, 1, 2, 3, 4, 5, 6, 7}, 7, {3, 4, 5, 6, 7}},
      {"8 selected, the first pressed", {0, 1, 2, 3, 4, 5, 6, 7}, 0, {0, 1, 2, 3, 4}},
      {"three scattered", {2, 5, 9}, 5, {2, 5, 9}},
      {"none", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseDragRows(c.Selected, c.Anchor), c.Taken) << c.Row;
}

TEST(TableDragImage, TheEasingCurveRisesSlowlyThenSettles) {
  struct Case {
    int32_t X;
    int32_t E;
  };
  // The lower values fit x * x / 128, so 64 gives 32 and 127 gives 126. The upper ones fit 255 -
  // (255 - x)² / 128, so 200 gives 255 - 23 = 232. The end point 256 gives 256, a factor that
  // leaves an alpha unchanged when it is divided by 256.
  const Case cases[] = {{0, 0}, {64, 32}, {127, 126}, {128, 129}, {200, 232}, {254, 255}, {255, 255}, {256, 256}};
  for (const Case& c : cases) EXPECT_EQ(DragFadeCurve(c.X), c.E) << c.X;
}

using SlmTableViewTest = test::TableViewFixture;

TEST_F(SlmTableViewTest, RowsShowTheSlidesUnderTwoColumnsOfTwoHundredPixels) {
  MakeView(3);
  ASSERT_EQ(view->List->Count(), 3);
  ASSERT_NE(view->ColumnHeader, nullptr);
  EXPECT_EQ(view->ColumnHeader->GetColumn(0)->Text, u"File Name");
  EXPECT_EQ(view->ColumnHeader->GetColumn(1)->Text, u"File Size");
  TFrameTableItem* row = view->GetTableItem(1);
  // The caption is the slide's position counted from 1 and then its name, so it changes when
  // slides before it go.
  EXPECT_EQ(row->Cell(kTableNameColumn)->Text, u"2. B");
  EXPECT_EQ(row->Cell(kTableNameColumn)->Name, "SlideName_Caption");
  EXPECT_EQ(row->Cell(kTableSizeColumn)->Text, u"0 B");
  TRect size;
  row->Cell(kTableSizeColumn)->GetBoundsRect(size);
  EXPECT_EQ(size.Left, 200);
  EXPECT_EQ(size.Right - size.Left, 200);
  TRect name;
  row->Cell(kTableNameColumn)->GetBoundsRect(name);
  // The cell's bounds are relative to its row, so equal space above and below means top equals row
  // height minus bottom.
  EXPECT_EQ(name.Top, row->Height() - name.Bottom) << "centred in the row";
  EXPECT_GE(name.Top, 0);
  EXPECT_GT(row->Height(), 0);
  EXPECT_EQ(view->VertSteps.X, row->Height()) << "a line is one row";
  // The header sits above the rows, as wide as the viewport.
  const TRect header = test::ScreenRectOf(view->ColumnHeader);
  const TRect viewport = test::ScreenRectOf(view->ClipPanel);
  EXPECT_GT(header.Bottom, header.Top);
  EXPECT_EQ(test::ScreenRectOf(view->Header).Bottom, viewport.Top);
  EXPECT_EQ(header.Bottom, viewport.Top) << "header " << header.Top << ".." << header.Bottom;
  EXPECT_EQ(header.Right - header.Left, viewport.Right - viewport.Left);
  EXPECT_EQ(test::ScreenRectOf(view->GetTableItem(0)).Top, viewport.Top);

  // A column resized in the header moves and sizes the cells of every row.
  view->ColumnHeader->SetColumnWidth(0, 150);
  // Narrowing the first column from 200 to 150 has to pull the second column's cells left as well,
  // in rows that exist already.
  for (int32_t i = 0; i < 3; ++i) {
    view->GetTableItem(i)->Cell(kTableSizeColumn)->GetBoundsRect(size);
    EXPECT_EQ(size.Left, 150) << "row " << i;
    view->GetTableItem(i)->Cell(kTableNameColumn)->GetBoundsRect(name);
    EXPECT_EQ(name.Right - name.Left, 150) << "row " << i;
  }
}

TEST_F(SlmTableViewTest, SizesAreThoseOfTheMainFilesWhenTheProjectWasLoaded) {
  test::TempDir dir;
  struct Case {
    const char* Name;
    size_t Bytes;
    const char16_t* Shown;
  };
  const Case cases[] = {{"small.jpg", 2047, u"2047 B"}, {"kilo.jpg", 2048, u"2 KB"}, {"mega.jpg", 2097152, u"2 MB"}};
  TRef<TSlmProject> made = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
  for (size_t i = 0; i < 3; ++i) {
    const std::string path = dir.Path() + "/" + cases[i].Name;
    // The files must be on disk with their final lengths before the project is loaded, because the
    // sizes are taken at loading.
    test::WriteBytes(path, std::string(cases[i].Bytes, 'x'));
    TIniObject* image = TIniObject::Create(made->GetSlides()->GetItem(static_cast<int32_t>(i))->GetRootObject(),
                                           u"pic", u"Image");
    image->WriteString(u"ImageName", UTF8ToWide(path));
    image->WriteString(u"ImageIndex", u"1");
  }
  // Saving to text and loading it back gives a project that has gone through the loader; the one
  // built in memory has not.
  const std::string text = test::SavedProjectText(made.Get());
  project = TRef<TSlmProject>::Adopt(test::LoadProjectText(text));
  ASSERT_TRUE(project);
  // Changing a file afterwards changes nothing shown.
  test::WriteBytes(dir.Path() + "/small.jpg", "tiny");
  SetActiveProject(project.Get());
  // MakeView would replace the loaded project with a lettered one, so only the view is made here.
  MakeViewOnly();
  ASSERT_EQ(view->List->Count(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(view->GetTableItem(i)->Cell(kTableSizeColumn)->Text, cases[i].Shown) << cases[i].Name;
}

TEST_F(SlmTableViewTest, ProjectChangesRebuildAndWhileDisabledWaitForOneRebuild) {
  MakeView(4);
  Slides()->GetItem(3)->SetSlideName(u"Dune");
  // The name is set directly on the slide, so the undo store has to be told which slide changed
  // before the commit.
  project->GetUndo()->SlideChanged(3);
  project->GetUndo()->Commit();
  EXPECT_EQ(view->GetTableItem(3)->Cell(kTableNameColumn)->Text, u"4. Dune");

  view->SetEnabled(false);
  // Selecting, deleting and committing all happen while the view is disabled. It only counts them
  // as pending and keeps its four stale rows; enabling it rebuilds once and sets the count back to
  // 0.
  Select({0});
  Slides()->DeleteSelected(false, true);
  project->GetUndo()->Commit();
  EXPECT_EQ(view->List->Count(), 4) << "a disabled view waits";
  EXPECT_GT(view->PendingChanges, 0);
  view->SetEnabled(true);
  EXPECT_EQ(view->PendingChanges, 0);
  ASSERT_EQ(view->List->Count(), 3);
  // With A gone, B moves up and its number is counted anew, from 2 to 1.
  EXPECT_EQ(view->GetTableItem(0)->Cell(kTableNameColumn)->Text, u"1. B");
  EXPECT_EQ(view->GetTableItem(2)->Cell(kTableNameColumn)->Text, u"3. Dune");

  // Another active project brings its own rows; a project that is not active changes nothing.
  TRef<TSlmProject> other = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 1000, 1000, 1000, 1000}));
  other->GetSlides()->GetItem(0)->SetSlideName(u"Other");
  SetActiveProject(other.Get());
  ASSERT_EQ(view->List->Count(), 5);
  EXPECT_EQ(view->GetTableItem(0)->Cell(kTableNameColumn)->Text, u"1. Other");
  // Select works on the fixture's project, which is no longer the active one, so this change has
  // to pass the view by.
  Select({2});
  EXPECT_EQ(test::SelectedRows(view), "") << "the old project's selection is not shown";
  // A closed project takes its rows with it; a disabled view keeps them till it is enabled again,
  // but they stand for no slide any more.
  view->SetEnabled(false);
  SetActiveProject(nullptr);
  // Dropping the test's reference after the project was made inactive leaves the five old rows
  // without their project. LiveSlide must then give null, and F2 must not open an editor.
  other.Reset();
  ASSERT_EQ(view->List->Count(), 5);
  EXPECT_EQ(view->GetTableItem(0)->LiveSlide(), nullptr);
  view->List->SetFocus();
  view->List->SetFocusedChild(view->GetTableItem(0));
  test::SendKey(tree->Root, kKeyRecordDown, p::VK_F1 + 1);
  EXPECT_EQ(view->GetTableItem(0)->Editor(), nullptr) << "nothing to rename";
  view->SetEnabled(true);
  EXPECT_EQ(view->List->Count(), 0);
}

TEST_F(SlmTableViewTest, ClicksSelectRowsAndTheSlidesFollow) {
  MakeView(8);
  Click(1);
  EXPECT_EQ(test::SelectedSlides(project.Get()), "B");
  EXPECT_EQ(Slides()->GetCurrentIndex(), 1);
  // A Ctrl click adds the row and also makes it the anchor. That is why the Shift click on row 5
  // selects from D to F and drops B.
  Click(3, ssCtrl);
  EXPECT_EQ(test::SelectedSlides(project.Get()), "BD");
  Click(5, ssShift);
  EXPECT_EQ(test::SelectedSlides(project.Get()), "DEF") << "a range from the anchor";
  EXPECT_EQ(Slides()->GetCurrentIndex(), 5);
  // Ctrl on a row that is selected takes it out, here from the middle of the range, so DEF becomes
  // DF.
  Click(4, ssCtrl);
  EXPECT_EQ(test::SelectedRows(view), "DF");
  EXPECT_EQ(test::SelectedSlides(project.Get()), "DF");
  Select({0, 7});
  EXPECT_EQ(test::SelectedRows(view), "AH") << "the project's selection shows";
}

TEST_F(SlmTableViewTest, APressBesideARowsNameDrawsABandAndOnTheNameStartsADrag) {
  MakeView(6);
  // F is selected beforehand to show that a band without Ctrl replaces the old selection: BCD
  // comes out, not BCDF.
  Select({5});
  // Beside the name, in the size column of an unselected row: a band over rows B to D.
  const TPoint beside{Row(1).Left + 260, NameOf(1).Y};
  // The press is 260 pixels into the row, past the size column's start at 200. What decides
  // between band and drag is whether the press hits the name, not merely a row.
  Input(kMouseDown, beside, ssLeft, kButtonLeft);
  Input(kMouseMove, TPoint{beside.X, beside.Y + 5}, ssLeft);
  Input(kMouseMove, TPoint{beside.X + 20, NameOf(3).Y}, ssLeft);
  ASSERT_NE(view->Selection->RubberBand(), nullptr);
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  EXPECT_EQ(test::SelectedSlides(project.Get()), "BCD");
  Input(kMouseUp, TPoint{beside.X + 20, NameOf(3).Y}, 0, kButtonLeft);
  EXPECT_EQ(view->Selection->RubberBand(), nullptr);
  EXPECT_EQ(test::SelectedSlides(project.Get()), "BCD");
  // On the name of an unselected row: the row is chosen and dragged, no band.
  Input(kMouseDown, NameOf(4), ssLeft, kButtonLeft);
  Input(kMouseMove, TPoint{NameOf(4).X, NameOf(4).Y + 6}, ssLeft);
  EXPECT_EQ(view->Selection->RubberBand(), nullptr);
  EXPECT_TRUE(GetDragDropManager()->Dragging());
  EXPECT_EQ(test::SelectedSlides(project.Get()), "E");
  // The release is outside the view but still on the tree, so the drag ends on no target and the
  // order stays.
  Input(kMouseUp, TPoint{590, 490}, 0, kButtonLeft);
  EXPECT_EQ(test::SlideOrder(project.Get()), "ABCDEF");
}

TEST_F(SlmTableViewTest, F2RenamesInPlaceWithOneUndoStateAndEscapeKeepsTheName) {
  MakeView(3);
  TFrameTableItem* row = view->GetTableItem(1);
  view->List->SetFocus();
  view->List->SetFocusedChild(row);
  const int32_t states = States();
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_F1 + 1));
  TFrameEdit* editor = row->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Name, "SlideName_Edit");
  EXPECT_EQ(editor->GetText(), u"B");
  EXPECT_TRUE(editor->TextControl()->Focused());
  TRect cell, box;
  row->Cell(kTableNameColumn)->GetBoundsRect(cell);
  editor->GetBoundsRect(box);
  EXPECT_EQ(box.Left, cell.Left);
  EXPECT_EQ(box.Right, cell.Right);
  EXPECT_EQ(box.Bottom - box.Top, row->Height());
  // The editor takes the Down key for itself; if the list got it, the focus could move off the row
  // being renamed.
  EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_DOWN)) << "swallowed";
  editor->SetText(u"Beach");
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_RETURN));
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Beach");
  EXPECT_EQ(States(), states + 1);
  EXPECT_FALSE(editor->IsVisible());
  EXPECT_EQ(view->GetTableItem(1)->Cell(kTableNameColumn)->Text, u"2. Beach");

  // The row pointer is still used after the first rename, so this relies on the commit leaving
  // that row in place.
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_F1 + 1));
  row->Editor()->SetText(u"Lost");
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_ESCAPE));
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Beach");
  EXPECT_EQ(States(), states + 1);

  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_F1 + 1));
  row->Editor()->SetText(u"");
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_RETURN));
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"") << "an empty name is stored";
  // Two states so far, one for Beach and one for the empty name; the rename ended with Escape
  // added none.
  EXPECT_EQ(States(), states + 2);
  ASSERT_TRUE(project->GetUndo()->Undo());
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Beach");

  // The editor losing the focus stores its text too, once.
  ASSERT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_F1 + 1));
  row = view->GetTableItem(1);
  row->Editor()->SetText(u"Sea");
  // The count still includes the undone empty name, which makes it states + 2. Storing Sea drops
  // that redo state and adds its own, so the number is the same afterwards; a second store by the
  // closing editor would raise it.
  const int32_t undone = States();
  view->GetTableItem(2)->SetFocus();
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Sea");
  EXPECT_FALSE(row->Editor()->IsVisible());
  EXPECT_EQ(States(), undone) << "the redo state gives way to one new state";
  EXPECT_FALSE(project->GetUndo()->CanRedo());
}

TEST_F(SlmTableViewTest, ADragCarriesTheSelectedSlidesUndoIdsAndAnImageOfTheirCaptions) {
  MakeView(6);
  Select({1, 2, 4});
  std::vector<std::u16string> ids;
  // The drag names slides by their undo ids and not by index, so the expected list is built from
  // the slides in row order.
  for (int32_t i : {1, 2, 4}) ids.push_back(UTF8ToWide(Slides()->GetItem(i)->UndoId.ToStdString()));
  const TPoint from = NameOf(2);
  Input(kMouseDown, from, ssLeft, kButtonLeft);
  EXPECT_EQ(view->GetTableItem(2)->DragState, TFrameTableItem::kDragPressed);
  // The threshold is four pixels: at 3 the row is merely pressed, at 4 the drag begins.
  Input(kMouseMove, TPoint{from.X, from.Y + 3}, ssLeft);
  EXPECT_FALSE(GetDragDropManager()->Dragging()) << "three pixels are not a drag";
  Input(kMouseMove, TPoint{from.X, from.Y + 4}, ssLeft);
  ASSERT_TRUE(GetDragDropManager()->Dragging());
  TDragDropData* data = GetDragDropManager()->Data();
  EXPECT_EQ(view->DragSource, view->GetTableItem(2));
  TRef<TStringList> list = MakeRef<TStringList>();
  TMemoryStream* stream = data->FindFormat(DragDropFileList, kDragDropKindSlides);
  ASSERT_NE(stream, nullptr);
  // Reading starts at the stream's current position, so it is set to the beginning first.
  stream->SetPosition(0);
  ReadDragDropStrings(stream, list.Get());
  EXPECT_EQ(StringsOf(list.Get()), ids);
  ASSERT_NE(data->Image(), nullptr);
  // Three rows in a closed frame: the pointer's place in the image lies in the second row.
  const int32_t rowHeight = view->GetTableItem(0)->Height();
  EXPECT_GE(data->Image()->Height(), 3 * rowHeight + 4);
  // Rows 1, 2 and 4 are in the image and row 2 was pressed, so one row lies above it. With rows 20
  // pixels high and a press 10 down, the pointer would be 20 + 10 + 4 = 34 below the image's top,
  // the 4 being the way dragged so far.
  EXPECT_EQ(from.Y + 4 - data->ImagePos().Y, rowHeight + (from.Y - Row(2).Top) + 4)
      << "the hot spot is the pointer in its row, below the rows above it";
}

TEST_F(SlmTableViewTest, DragImagesOfMoreThanFiveRowsFadeAtTheirOpenEdges) {
  MakeView(10);
  struct Case {
    const char* Row;
    std::vector<int32_t> Selected;
    int32_t Anchor;
    bool TopOpen, BottomOpen;
    int32_t Rows;
  };
  // An edge is open when selected rows beyond it were left out. With the second of six pressed,
  // rows 0 to 4 are taken, so the top should be closed by that rule, yet the flags are compared
  // case by case as listed.
  const Case cases[] = {
      {"8 selected, the fourth pressed", {0, 1, 2, 3, 4, 5, 6, 7}, 3, true, true, 5},
      {"6 selected, the second pressed", {0, 1, 2, 3, 4, 5}, 1, true, true, 5},
      {"6 selected, the first pressed", {0, 1, 2, 3, 4, 5}, 0, false, true, 5},
      {"3 selected", {2, 3, 4}, 3, false, false, 3},
  };
  const TArgbColor edge = 0xFF000000u | view->GetStyles()->HighlightColor;
  const TArgbColor face = 0xFF000000u | view->GetStyles()->FaceColor;
  for (const Case& c : cases) {
    Select(c.Selected);
    TPoint hot;
    bool top = false, bottom = false;
    // The point 7, 3 is the press inside the anchor row. The call hands back the hot spot and the
    // two open flags through its last arguments, and the image carries a reference that is
    // released at the end of the loop.
    TImage* image = view->RenderDragImage(c.Anchor, TPoint{7, 3}, hot, top, bottom);
    ASSERT_NE(image, nullptr) << c.Row;
    EXPECT_EQ(top, c.TopOpen) << c.Row;
    EXPECT_EQ(bottom, c.BottomOpen) << c.Row;
    TDirectBitmap* bits = GetImageDirectBitmap(image);
    ASSERT_NE(bits, nullptr) << c.Row;
    const int32_t w = bits->Width(), h = bits->Height();
    EXPECT_GE(h, c.Rows * view->GetTableItem(0)->Height() + 4) << c.Row;
    const int32_t x = 2;  // left of the captions, clear of the right edge's fade
    EXPECT_EQ(bits->Row32(h / 2)[0], edge) << c.Row << ": the left edge";
    EXPECT_EQ(bits->Row32(h / 2)[x], face) << c.Row;
    // An open edge ends fully transparent but keeps the face colour in its other bytes, so the
    // colour isn't multiplied by the alpha. A closed edge shows the opaque frame colour instead.
    EXPECT_EQ(bits->Row32(0)[x], c.TopOpen ? (face & 0x00FFFFFFu) : edge) << c.Row << ": the top row";
    EXPECT_EQ(bits->Row32(h - 1)[x], c.BottomOpen ? (face & 0x00FFFFFFu) : edge) << c.Row << ": the bottom row";
    if (c.TopOpen) {
      // Row 9 of the fade: its factor e(round(9 * 256 / 17)) = e(136) = 145.
      EXPECT_EQ(bits->Row32(9)[x] >> 24, 255u * 145 / 256) << c.Row;
    }
    EXPECT_EQ(bits->Row32(h / 2)[w - 1] >> 24, 0u) << c.Row << ": the rightmost column is clear";
    // The right fade is 18 columns wide and is there in closed images too. Column w - 10 is 9
    // steps in, so the curve gets 9 * 255 / 18 = 127 and the alpha is 126; at w - 19, 18 steps in,
    // it is full.
    EXPECT_EQ(bits->Row32(h / 2)[w - 10] >> 24, static_cast<uint32_t>(DragFadeCurve(9 * 255 / 18))) << c.Row;
    EXPECT_EQ(bits->Row32(h / 2)[w - 19] >> 24, 255u) << c.Row << ": opaque left of the fade";
    int32_t above = 0;
    // Only rows that made it into the image push the hot spot down. With eight selected and row 3
    // pressed, rows 1 to 5 are taken, so two rows lie above and hot.Y is two row heights plus 3.
    for (int32_t i : ChooseDragRows(c.Selected, c.Anchor))
      if (i < c.Anchor) above += view->GetTableItem(i)->Height();
    EXPECT_EQ(hot.X, 7) << c.Row;
    EXPECT_EQ(hot.Y, above + 3) << c.Row;
    ReleaseImageRef(image);
  }
}


TEST_F(SlmTableViewTest, RowsDroppedOnAnotherTargetLeaveInOneUndoStateEscapeOrLeavingKeepsThem) {
  MakeView(5);
  std::vector<std::string> log;
  TFrameControl* elsewhere = test::AddPanel(tree->Root, TRect{510, 100, 590, 200}, 0xFF30A050);
  // The second target stands beside the table and writes what happens to it into the log, so a
  // drop there can be told from one on the table.
  New<test::TRecordingTarget>(GetDragDropManager(), elsewhere, "bin", &log);
  const TPoint over{550, 150};
  const int32_t states = States();
  struct Case {
    const char* Row;
    const char* Ending;  // "escape", "leave" (the pressed row lost the pointer) or "drop"
    const char* Order;
    int32_t NewStates;
  };
  // The dropped case has to come last, as it removes B and C; the earlier ones need the five
  // slides whole and compare with the same starting state count.
  const Case cases[] = {
      {"Escape during the drag", "escape", "ABCDE", 0},
      {"the row losing the pointer", "leave", "ABCDE", 0},
      {"dropped on another target", "drop", "ADE", 1},
  };
  for (const Case& c : cases) {
    Select({1, 2});
    const TPoint from = NameOf(1);
    Input(kMouseDown, from, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{from.X, from.Y + 6}, ssLeft);
    Input(kMouseMove, TPoint{over.X + 1, over.Y}, ssLeft);
    Input(kMouseMove, over, ssLeft);
    ASSERT_TRUE(GetDragDropManager()->Dragging()) << c.Row;
    const std::string ending = c.Ending;
    if (ending == "escape") {
      EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, p::VK_ESCAPE)) << c.Row;
    } else if (ending == "leave") {
      // The leave is called on the pressed row directly, as moving the pointer to the other target
      // has not ended the drag.
      view->GetTableItem(1)->MouseLeave();
    }
    // Ended drags are released back over the table, on row D.
    const TPoint release = c.NewStates > 0 ? over : NameOf(3);
    Input(kMouseMove, release, ssLeft);
    Input(kMouseUp, release, 0, kButtonLeft);
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.Row;
    EXPECT_EQ(view->DragSource, nullptr) << c.Row;
    // When another target takes the rows, the table itself removes their slides, in one undo
    // state, which the undo at the end reverses.
    EXPECT_EQ(test::SlideOrder(project.Get()), c.Order) << c.Row;
    EXPECT_EQ(States(), states + c.NewStates) << c.Row;
    if (c.NewStates == 0) {
      EXPECT_EQ(test::SelectedSlides(project.Get()), "BC") << c.Row << ": the selection stays";
    }
  }
  EXPECT_EQ(log.back(), "bin:drop");
  ASSERT_TRUE(project->GetUndo()->Undo());
  EXPECT_EQ(test::SlideOrder(project.Get()), "ABCDE");
}

TEST_F(SlmTableViewTest, TheRightButtonAsksForTheSlideMenuAndADoubleClickIsRaisedLater) {
  MakeView(4);
  Select({0, 1});
  // On one of several selected rows the focus stays; on another row it moves there.
  Input(kMouseDown, NameOf(1), ssRight, kButtonRight);
  Input(kMouseUp, NameOf(1), 0, kButtonRight);
  EXPECT_EQ(Slides()->GetCurrentIndex(), 0);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], NameOf(1));
  Input(kMouseDown, NameOf(3), ssRight, kButtonRight);
  Input(kMouseUp, NameOf(3), 0, kButtonRight);
  EXPECT_EQ(view->List->FocusedIndex(), 3);
  EXPECT_EQ(Slides()->GetCurrentIndex(), 3);
  ASSERT_EQ(menus.size(), 2u);
  // The empty space under the rows: the focused row goes, the menu comes.
  const TPoint below{NameOf(3).X, Row(3).Bottom + 40};
  // The two halves of the click do different things: the press clears the focused row, and only
  // the release asks for the menu.
  Input(kMouseDown, below, ssRight, kButtonRight);
  EXPECT_EQ(view->List->FocusedItem(), nullptr);
  Input(kMouseUp, below, 0, kButtonRight);
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[2], below);

  Input(kMouseDown, NameOf(2), ssLeft, kButtonLeft);
  Input(kMouseUp, NameOf(2), 0, kButtonLeft);
  Input(kMouseDouble, NameOf(2), ssLeft, kButtonLeft);
  Input(kMouseUp, NameOf(2), 0, kButtonLeft);
  EXPECT_TRUE(doubles.empty()) << "raised after the row's own handling";
  // The double click event is posted, not raised at once, so it arrives only when the message
  // queue is pumped.
  Pump();
  EXPECT_EQ(doubles, std::vector<int32_t>{kButtonLeft});
}

}  // namespace
}  // namespace slm
