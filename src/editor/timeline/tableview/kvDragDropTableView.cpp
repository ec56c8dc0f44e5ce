/*
 * Turns a drag over the slide table's viewport into a drop index, shows that index with shifted
 * rows and a caret, and carries out the drop as a reorder or as new slides. DropIndex is the one
 * calculation behind the gap, the caret and the drop itself, so all three agree on the place.
 * Entering subscribes to moves of the scrolled content and creates the caret; leaving or dropping
 * undoes both. The caret follows its two neighbouring rows through their events, so it stays
 * between them while they slide.
 */
#include "editor/timeline/tableview/kvDragDropTableView.h"

#include <algorithm>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"

namespace slm {

namespace {

constexpr int32_t kDashOn = 3;
constexpr int32_t kDashPeriod = 5;
constexpr TArgbColor kCaretColour = 0xFF000000u;

TPoint ScreenCorner(TFrameControl* control, bool bottomRight) {
  TPoint at;
  control->ClientToScreen(bottomRight ? control->Width() : 0, bottomRight ? control->Height() : 0, at);
  return at;
}

// Matches on the kind alone, whatever format the item carries.
bool HasListOfKind(TDragDropData* data, uint8_t kind) {
  for (int32_t i = 0; i < data->Count(); ++i)
    if (data->Item(i).Kind == kind) return true;
  return false;
}

}  // namespace

// --- caret ---------------------------------------------------------------------------------------

TDragDropCaret::TDragDropCaret(TDrawFrame* frame) : TFrameControl(frame) {}

void TDragDropCaret::Dispose() {
  if (!mReleased) {
    Unfollow(Before);
    Unfollow(After);
    Before = After = nullptr;
  }
  TFrameControl::Dispose();
}

// A move of the row places the caret again, and its destruction clears the pointer held here.
void TDragDropCaret::Follow(TFrameControl* row) {
  if (row) row->Events()->AddHandlers({kCtlAfterMove, kCtlDestroying}, this);
}

// A row that still stands on either side keeps its subscription, so SetRows stores the new pair
// before it calls this for the old one.
void TDragDropCaret::Unfollow(TFrameControl* row) {
  if (row && row != Before && row != After) row->Events()->DetachHandler(this);
}

void TDragDropCaret::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender && (sender == Before || sender == After)) {
    // The dying row is forgotten before Place runs, since Place reads the corners of the rows it
    // still holds. Both sides are tested because one row may be set on both.
    if (code == kCtlDestroying) {
      if (sender == Before) Before = nullptr;
      if (sender == After) After = nullptr;
      Place();
    } else if (code == kCtlAfterMove) {
      Place();
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TDragDropCaret::SetHorizontal(bool flag) {
  if (flag == Horizontal) return;
  Horizontal = flag;
  Place();
}

// Only rows that join the pair are subscribed and only rows that left it are detached. Going from
// rows 1 and 2 to rows 2 and 3 detaches row 1, leaves row 2 alone and subscribes row 3, so no row
// is subscribed twice.
void TDragDropCaret::SetRows(TFrameControl* before, TFrameControl* after, const TPoint& offset) {
  TFrameControl* oldBefore = Before;
  TFrameControl* oldAfter = After;
  Before = before;
  After = after;
  Unfollow(oldBefore);
  Unfollow(oldAfter);
  if (before != oldBefore && before != oldAfter) Follow(before);
  if (after != oldBefore && after != oldAfter && after != before) Follow(after);
  Offset = offset;
  Place();
}

void TDragDropCaret::Place() {
  TPoint mid;
  // With Before ending at screen y 120 and After starting at 125, the middle is 122. At either end
  // of the list only one row exists and its own corner is used.
  if (Before && After) {
    const TPoint a = ScreenCorner(Before, true);
    const TPoint b = ScreenCorner(After, false);
    mid = TPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
  } else if (Before) {
    mid = ScreenCorner(Before, true);
  } else if (After) {
    mid = ScreenCorner(After, false);
  }
  // Across the line the rows decide the place; along it only the offset counts, so a horizontal
  // caret ignores how wide or how far scrolled the rows are.
  const TPoint screen = Horizontal ? TPoint{Offset.X, Offset.Y + mid.Y} : TPoint{Offset.X + mid.X, Offset.Y};
  TPoint local = screen;
  if (TFrameControl* parent = Parent()) ScreenToControl(parent, screen, local);
  SetPosition(local.X, local.Y);
}

void TDragDropCaret::Paint(TDrawSurface* surface) {
  if (Horizontal) {
    const int32_t y = mHeight / 2;
    // The last dash is cut at the edge: a width of 12 gives dashes at 0 to 3, 5 to 8 and 10 to 12.
    for (int32_t x = 0; x < mWidth; x += kDashPeriod)
      surface->FillRect(TRect{x, y, std::min(x + kDashOn, mWidth), y + 1}, kCaretColour);
  } else {
    const int32_t x = mWidth / 2;
    for (int32_t y = 0; y < mHeight; y += kDashPeriod)
      surface->FillRect(TRect{x, y, x + 1, std::min(y + kDashOn, mHeight)}, kCaretColour);
  }
}

// --- drop target ---------------------------------------------------------------------------------

TDragDropHelper_TableView::TDragDropHelper_TableView(TDragDropManager* manager, TSLMTableView* view)
    : TDragDropHelper(manager, view ? view->ClipPanel : nullptr), mView(view), mLast(MakeRef<TMouseData>()) {}

void TDragDropHelper_TableView::Dispose() {
  // A viewport that is going takes the caret with it; the subscriptions go with the handler.
  if (Control()) FreeCaret();
  mCaret = nullptr;
  // With mView cleared, HandleEvent ignores any later move of the content.
  mView = nullptr;
  TDragDropHelper::Dispose();
}

TSLMTableView* TDragDropHelper_TableView::View() const {
  SLM_ASSERT(mView != nullptr && Control() != nullptr,
             " >> TDragDropHelper_TableView.TableView: fControl is not TSLMTableView << ");
  return mView;
}

// Tops are summed from the heights of visible rows and not read from the rows' positions. Read
// positions would include the gap, so opening it could change the index that opened it.
int32_t TDragDropHelper_TableView::DropIndex(TFrameList* list, const TPoint& screen) {
  TFrameListItem* row = FrameListItemAt(list, screen, false);
  if (!row) return list->Count();
  // The rows stack from the list's top in order, whatever a gap has moved them to.
  int32_t top = 0;
  for (int32_t i = 0; i < row->Index; ++i)
    if (list->GetItem(i)->IsVisible()) top += list->GetItem(i)->Height();
  TPoint local;
  ScreenToControl(list, screen, local);
  // With rows 20 high, row 2 starts at 40: a pointer at 49 gives index 2 and one at 50 gives index
  // 3.
  return row->Index + (local.Y - top >= row->Height() / 2 ? 1 : 0);
}

// Data from elsewhere, or without a slide list, is allowed at any index. For the view's own rows
// the answer depends on how many separate runs the selection has.
bool TDragDropHelper_TableView::AllowDrop(TDragDropData* data, int32_t index) const {
  TSLMTableView* view = View();
  if (!data || data->Source() != view || data->IndexOfFormat(DragDropFileList, kDragDropKindSlides) < 0) return true;
  // Only a drop inside a single selected block or at its edges leaves every row where it is.
  TFrameList* list = view->List;
  int32_t blocks = 0, first = -1, last = -1;
  for (int32_t i = 0; i < list->Count(); ++i) {
    if (!list->GetItem(i)->Selected) continue;
    // A run starts at a selected row whose predecessor is not selected. Rows 1, 2 and 5 make two
    // runs.
    if (i == 0 || !list->GetItem(i - 1)->Selected) ++blocks;
    if (first < 0) first = i;
    last = i;
  }
  // With rows 2 to 4 selected, indexes 2 to 5 are refused, while 1 and 6 are allowed. With several
  // runs any index is allowed, because the drop gathers them into one block.
  return blocks != 1 || index < first || index > last + 1;
}

// The variable y adds up the resting places of the rows, so it must grow for rows that go home as
// well. With rows 20 high and index 2, row 2 slides from 40 to 45 and row 3 from 60 to 65.
void TDragDropHelper_TableView::ShowGap(TDragDropData* data, const TPoint& screen) {
  TFrameList* list = View()->List;
  const int32_t index = DropIndex(list, screen);
  const bool allowed = AllowDrop(data, index);
  int32_t y = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TFrameListItem* row = list->GetItem(i);
    if (!allowed || i < index) {
      // A row without a move helper has nothing to return from and is left alone.
      if (TMoveHelper* helper = FindMoveHelper(row)) helper->GoHome(kTableSlideMs);
    } else {
      // The gap enters the sum once, which shifts all later rows by the same amount.
      if (i == index) y += kTableDropGap;
      TPoint at;
      row->GetPosition(at);
      MoveFrameListItem(row, row, TPoint{at.X, y}, kTableSlideMs);
    }
    if (row->IsVisible()) y += row->Height();
  }
}

// A drop that would move nothing is still accepted here; DragOver then hides the caret and
// DragDrop does nothing with it. The right and bottom edges are outside.
bool TDragDropHelper_TableView::CanAccept(TDragDropData* data, TMouseData* mouse) {
  if (!data || !mouse || !Control()) return false;
  if (!HasListOfKind(data, kDragDropKindFiles) && !HasListOfKind(data, kDragDropKindSlides)) return false;
  TPoint local;
  ScreenToControl(Control(), mouse->ScreenPt, local);
  return local.X >= 0 && local.Y >= 0 && local.X < Control()->Width() && local.Y < Control()->Height();
}

int32_t TDragDropHelper_TableView::DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) {
  TSLMTableView* view = View();
  mLast->Assign(mouse);
  ShowGap(data, mouse->ScreenPt);
  switch (state) {
    case kDragEnter:
      view->Content->Events()->AddHandler(kCtlAfterMove, this);
      // A caret left from an earlier enter is used again. A new one stays hidden until the first
      // move gives it rows.
      if (!mCaret) {
        mCaret = New<TDragDropCaret>(view->ClipPanel->CreateChildFrame());
        mCaret->Name = "DropCaret";
        mCaret->SetHorizontal(true);
        mCaret->SetSize(view->ClipPanel->Width(), 1);
        mCaret->SetVisible(false);
      }
      break;
    case kDragMoveOver:
      if (mCaret) {
        // ShowGap has already started to shift the rows, but DropIndex does not depend on that and
        // gives the same index again.
        const int32_t index = DropIndex(view->List, mouse->ScreenPt);
        TPoint left;
        view->ClipPanel->ClientToScreen(0, 0, left);
        // Index 0 has no row before it and an index equal to the count has none after it, so one
        // side is then null. The offset puts the caret at the viewport's left edge.
        mCaret->SetRows(index > 0 ? view->List->GetItem(index - 1) : nullptr,
                        index < view->List->Count() ? view->List->GetItem(index) : nullptr, TPoint{left.X, 0});
        mCaret->SetVisible(AllowDrop(data, index));
      }
      break;
    case kDragLeave:
      view->Content->Events()->RemoveHandler(kCtlAfterMove, this);
      FreeCaret();
      break;
    default:
      break;
  }
  // A pointer that left beyond an edge would scroll a table it no longer hovers to its end.
  if (state == kDragLeave) ScrollListBox_Stop(view);
  else ScrollListBox_Start(mouse->ScreenPt, view);
  return 1;
}

// The handler is detached and the caret freed before the slides change, because the rebuild that
// follows moves and frees rows that the caret holds. Scrolling stops and the rows go home for a
// cancelled or refused drop too.
void TDragDropHelper_TableView::DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) {
  TSLMTableView* view = View();
  const int32_t index = DropIndex(view->List, mouse->ScreenPt);
  view->Content->Events()->DetachHandler(this);
  FreeCaret();
  if (!cancelled && AllowDrop(data, index) && view->EventsCaller) {
    // The slide list is looked for first, so data that carries both kinds moves rows and adds no
    // files.
    if (data->IndexOfFormat(DragDropFileList, kDragDropKindSlides) >= 0) MoveRows(index);
    else if (data->IndexOfFormat(DragDropFileList, kDragDropKindFiles) >= 0) DropFiles(data, index);
  }
  ScrollListBox_Stop(view);
  RowsHome();
}

void TDragDropHelper_TableView::MoveRows(int32_t index) {
  TSLMTableView* view = View();
  TSlmProject* project = view->Project();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (!slides) return;
  // The rows' selection is what moves.
  for (int32_t i = 0; i < view->List->Count() && i < slides->GetCount(); ++i)
    slides->GetItem(i)->SetSelected(view->List->GetItem(i)->Selected);
  // An index equal to the slide count is kept and means the end of the list.
  index = std::clamp(index, 0, slides->GetCount());
  // Nothing moved, so no undo state is made and the rows are not rebuilt.
  if (slides->MoveSelected(index) == 0) return;
  // The new current slide keeps the moved block selected.
  slides->SetCurrentIndex(index, false);
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->Commit();
  view->Rebuild();
}

void TDragDropHelper_TableView::DropFiles(TDragDropData* data, int32_t index) {
  TMemoryStream* stream = data->FindFormat(DragDropFileList, kDragDropKindFiles);
  if (!stream) return;
  // Reading has to begin at the start, wherever writing or an earlier read left the position.
  stream->SetPosition(0);
  TRef<TStringList> names = MakeRef<TStringList>();
  if (ReadDragDropStrings(stream, names.Get()) <= 0) return;
  std::vector<std::u16string> files;
  for (int32_t i = 0; i < names->Count(); ++i) files.push_back(names->GetString(i));
  View()->EventsCaller->DropFiles(-1, index, files);
}

void TDragDropHelper_TableView::RowsHome() {
  TFrameList* list = View()->List;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (TMoveHelper* helper = FindMoveHelper(list->GetItem(i))) helper->GoHome(kTableSlideMs);
}

void TDragDropHelper_TableView::FreeCaret() {
  if (TDragDropCaret* caret = mCaret) {
    // The member is cleared first, so code that runs while the caret is freed finds none.
    mCaret = nullptr;
    caret->Free();
  }
}

void TDragDropHelper_TableView::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mView && sender == mView->Content && code == kCtlAfterMove) {
    // The rows scrolled under a still pointer: the drop position is found again.
    mView->Content->Events()->RemoveHandler(kCtlAfterMove, this);
    mView->ClipPanel->UpdateHover();
    if (mView) mView->Content->Events()->AddHandler(kCtlAfterMove, this);
  }
  TDragDropHelper::HandleEvent(sender, code, param);
}

// A helper already tagged on the view or on its viewport leaves everything as it is, so calling
// this twice adds no second target.
void AttachTableDropTarget(TSLMTableView* view, TDragDropManager* manager) {
  if (!view || !view->ClipPanel) return;
  if (view->FindTag<TDragDropHelper>() || view->ClipPanel->FindTag<TDragDropHelper>()) return;
  // The viewport's tags hold the helper from now on.
  New<TDragDropHelper_TableView>(manager, view);
}

}  // namespace slm
