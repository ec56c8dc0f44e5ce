/*
 * Shows the active project's slides as rows with a name and a size column, and writes selection,
 * current slide and renames back to the project. Rebuild fits the rows to the slides, then
 * SyncSelection and SyncCurrent copy the project's state into them; WriteSelection and
 * FocusedRowChanged go the other way. SyncDepth and the lifted selection subscription keep each
 * direction from answering the other. A mouse press belongs either to the row, which may start a
 * drag, or to the rubber band. A drag runs from the row through StartRowDrag to DropEnded, which
 * removes slides that another target took.
 */
#include "editor/timeline/tableview/kvSlmTableView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

namespace p = platform;

namespace {

constexpr int32_t kDragThreshold = 3;
constexpr int32_t kDragImageLeft = 5;
constexpr int32_t kDragImageRight = 23;
constexpr int32_t kDragImageTop = 2;
constexpr int32_t kDragImageBottom = 2;
constexpr uint16_t kKeyF2 = p::VK_F1 + 1;

// Holds a counter raised for a scope, also on exceptions.
class TDepth {
 public:
  // A counter and not a flag, because Rebuild holds it while SyncSelection and SyncCurrent raise
  // it again; their end must not end the outer scope.
  explicit TDepth(int32_t& depth) : mDepth(depth) { ++mDepth; }
  ~TDepth() { --mDepth; }
  // A copy would lower the counter a second time.
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

 private:
  int32_t& mDepth;
};

// A press made while another button is held does not count.
bool IsLeftOnlyPress(const TMouseData* mouse) {
  return mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && (mouse->Buttons() & ~ssLeft) == 0;
}

TSlides* SlidesOf(TSlmProject* project) { return project ? project->GetSlides() : nullptr; }

uint32_t WithAlpha(uint32_t pixel, int32_t alpha) {
  // Only the top byte is replaced. The clamp keeps a value above 255 from spilling out of it.
  return (pixel & 0x00FFFFFFu) | (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24);
}

}  // namespace

// Negative sizes count as 0. Each unit starts at two of itself and the shift rounds down: 2047
// gives "2047 B", 2048 gives "2 KB", 3071 still "2 KB", and 2097152 gives "2 MB".
std::u16string FormatSlideFileSize(int64_t bytes) {
  bytes = std::max<int64_t>(bytes, 0);
  std::string text;
  if (bytes < 2048) text = std::to_string(bytes) + " B";
  else if (bytes < 2097152) text = std::to_string(bytes >> 10) + " KB";
  else text = std::to_string(bytes >> 20) + " MB";
  return UTF8ToWide(text);
}

// Picks a connected stretch of the selection around the anchor, at most kTableDragRows long. The
// input must be in ascending order for the binary search; an anchor that is selected itself counts
// among the rows before the split.
std::vector<int32_t> ChooseDragRows(const std::vector<int32_t>& selected, int32_t anchor) {
  const auto split = std::upper_bound(selected.begin(), selected.end(), anchor);
  const auto before = static_cast<int32_t>(split - selected.begin());
  const auto after = static_cast<int32_t>(selected.end() - split);
  int32_t takeBefore = std::min(kTableDragRowsBefore, before);
  const int32_t takeAfter = std::min(kTableDragRows - takeBefore, after);
  // Room that the rows after the anchor could not fill goes back to those before it. With the
  // anchor on the last selected row, the stretch is the last kTableDragRows rows, or all of them
  // if there are fewer.
  takeBefore = std::min(before, kTableDragRows - takeAfter);
  return std::vector<int32_t>(split - takeBefore, split + takeAfter);
}

// A soft S-shaped ramp made of two parabolas: 0 stays 0, 64 gives 32, 128 gives 129, 192 gives 224
// and 254 gives 255. Larger values pass unchanged, so 256 stays 256, which FadeDragImage needs as
// its factor for "no change".
int32_t DragFadeCurve(int32_t x) {
  if (x < 128) return x * x / 128;
  if (x <= 254) return 255 - (255 - x) * (255 - x) / 128;
  return x;
}

// Works in place on the alpha of 32-bit pixels. The right edge is faded in every image, the top
// and bottom only where the caller says that the selection goes on.
void FadeDragImage(TDirectBitmap* image, bool topOpen, bool bottomOpen) {
  const int32_t w = image->Width();
  const int32_t h = image->Height();
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = image->Row32(y);
    for (int32_t j = 0; j < kTableDragFade && j < w; ++j) {
      // Counting runs inwards from the right edge: the outermost column becomes fully transparent
      // and the pixels grow more opaque from there.
      uint32_t& px = row[w - 1 - j];
      px = WithAlpha(px, DragFadeCurve(j * AlphaOf(px) / kTableDragFade));
    }
  }
  auto fadeRow = [&](int32_t y, int32_t i) {
    // Step 0 gives factor 0 and the last step gives 256, which leaves the alpha as it was. The
    // factor multiplies what the right-hand fade left, so both fades add up in the corners.
    const int32_t factor = DragFadeCurve(static_cast<int32_t>(std::lround(i * 256.0 / (kTableDragFade - 1))));
    uint32_t* row = image->Row32(y);
    for (int32_t x = 0; x < w; ++x) row[x] = WithAlpha(row[x], AlphaOf(row[x]) * factor / 256);
  };
  // The limit by height keeps a low image inside its rows; its top and bottom fades may then
  // overlap.
  for (int32_t i = 0; i < kTableDragFade && i < h; ++i) {
    if (topOpen) fadeRow(i, i);
    if (bottomOpen) fadeRow(h - 1 - i, i);
  }
}

// --- rows ----------------------------------------------------------------------------------------

TFrameTableItem::TFrameTableItem(TSLMTableView* view, int32_t index)
    : TFrameListItem(view->List, index), View(view), Header(view->ColumnHeader), PressMouse(MakeRef<TMouseData>()) {
  // A change of the columns reaches each row this way; HandleEvent then makes missing cells, frees
  // surplus ones and lays them out.
  if (Header) Header->Events()->AddHandler(kCtlChange, this);
}

void TFrameTableItem::Dispose() {
  // The view holds this row as a plain pointer, which KeyEvent reads on Escape, so it must not
  // outlive the row.
  if (View && View->DragSource == this) View->DragSource = nullptr;
  TFrameListItem::Dispose();
}

// Null for a column out of range, a cell that was destroyed or one that is not a caption, so
// callers test the result.
TFrameCaption* TFrameTableItem::Cell(int32_t column) const {
  if (column < 0 || column >= static_cast<int32_t>(Cells.size())) return nullptr;
  return dynamic_cast<TFrameCaption*>(Cells[static_cast<size_t>(column)]);
}

void TFrameTableItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Header && code == kCtlChange) {
    MakeCells();
    LayoutCells();
  } else if (code == kCtlDestroying) {
    // The slot is emptied and not removed, which keeps the other cells at their column index;
    // MakeCells fills it again.
    for (TFrameControl*& cell : Cells)
      if (cell == sender) cell = nullptr;
    if (sender == Header) Header = nullptr;
    if (mEditor && (sender == mEditor || sender == mEditor->TextControl())) mEditor = nullptr;
  } else if (mEditor && sender == mEditor->TextControl()) {
    if (code == kCtlKey && param) EditorKey(static_cast<TKeyboardData*>(param));
    else if (code == kCtlFocusChanged && !mEditor->TextControl()->Focused() && !mClosing) {
      // Losing the focus stores the text just as Return does. While CloseEditor hides the editor,
      // mClosing keeps this branch out.
      TFrameEdit* editor = mEditor;
      SetSlideName(editor->GetText());
      CloseEditor(editor);
    }
  } else if (code == kCtlChange && sender != this && std::find(Cells.begin(), Cells.end(), sender) != Cells.end()) {
    // A changed caption can change the cell's preferred height, and with it its centred place.
    LayoutCells();
  }
  TFrameListItem::HandleEvent(sender, code, param);
}

void TFrameTableItem::MakeCells() {
  const int32_t count = Header ? Header->Count() : 0;
  while (static_cast<int32_t>(Cells.size()) > count) {
    // Freeing the cell sends its destroying event, which empties this slot, so the slot is removed
    // only afterwards.
    if (TFrameControl* cell = Cells.back()) cell->Free();
    Cells.pop_back();
  }
  for (int32_t column = 0; column < count; ++column) {
    // Existing cells are kept; only emptied slots and new columns get a caption. Without a header
    // the count is 0 and the loop above has removed all cells.
    if (column < static_cast<int32_t>(Cells.size()) && Cells[static_cast<size_t>(column)]) continue;
    TFrameCaption* cell = CreateFrameCaption(CreateChildFrame());
    if (column == kTableNameColumn) cell->Name = "SlideName_Caption";
    cell->Events()->AddHandler(kCtlDestroying, this);
    if (column < static_cast<int32_t>(Cells.size())) Cells[static_cast<size_t>(column)] = cell;
    else Cells.push_back(cell);
  }
}

void TFrameTableItem::CellTexts() {
  if (!Slide) return;
  if (TFrameCaption* name = Cell(kTableNameColumn)) name->SetCaption(Slide->GetCaption(Index));
  if (TFrameCaption* size = Cell(kTableSizeColumn)) size->SetCaption(FormatSlideFileSize(Slide->MainFileSize));
}

void TFrameTableItem::Update(TSlide* slide) {
  SLM_ASSERT(slide != nullptr, " >> TFrameTableItem.Update: ASlide = nil << ");
  Slide = slide;
  const int32_t stamp = slide->GetInt(u"::UndoID:0");
  // Cells are only checked again when the slide's stamp or the row's index changed, or when there
  // are none yet. Texts and layout are renewed on each call.
  if (stamp != UndoStamp || mStamped != Index || Cells.empty()) {
    UndoStamp = stamp;
    mStamped = Index;
    MakeCells();
  }
  // The name follows renames that leave the undo counter as it was.
  CellTexts();
  LayoutCells();
}

void TFrameTableItem::LayoutCells() {
  int32_t x = 0;
  for (int32_t column = 0; column < static_cast<int32_t>(Cells.size()); ++column) {
    TFrameControl* cell = Cells[static_cast<size_t>(column)];
    const int32_t width = Header ? Header->GetColumnWidth(column) : kTableColumnWidth;
    // The header's position is used where it has the column; otherwise the cell follows the
    // previous one.
    if (Header && Header->GetColumn(column)) x = Header->ColumnsWidth(column);
    if (cell) {
      const int32_t height = cell->GetPreferredHeight(width);
      // Cells are centred vertically: 16 high in a row of 30 runs from 7 to 23.
      cell->SetBounds(TRect{x, (mHeight - height) / 2, x + width, (mHeight - height) / 2 + height});
    }
    x += width;
  }
}

void TFrameTableItem::AfterResize() {
  TFrameListItem::AfterResize();
  LayoutCells();
}

int32_t TFrameTableItem::GetPreferredWidth() { return Header ? Header->ColumnsWidth(Header->Count()) : 0; }

// The tallest cell plus the vertical margins. The given width has no influence, because the
// columns fix the width of each cell.
int32_t TFrameTableItem::GetPreferredHeight(int32_t width) {
  (void)width;
  int32_t height = 0;
  for (int32_t column = 0; column < static_cast<int32_t>(Cells.size()); ++column)
    if (TFrameControl* cell = Cells[static_cast<size_t>(column)])
      height = std::max(height, cell->GetPreferredHeight(Header ? Header->GetColumnWidth(column) : kTableColumnWidth));
  TMargins m;
  GetMargins(m);
  return height + MarginsVert(m);
}

// The stored slide pointer may be out of date between a change of the project and the next
// Rebuild. It is therefore only compared with the slide now at this index, never followed, and
// null comes back when they differ. Whatever writes to the slide asks here first.
TSlide* TFrameTableItem::LiveSlide() const {
  TSlmProject* project = View ? View->Project() : nullptr;
  TSlides* slides = project ? project->GetSlides() : nullptr;
  return slides && Index >= 0 && Index < slides->GetCount() && slides->GetItem(Index) == Slide ? Slide : nullptr;
}

void TFrameTableItem::SetSelected(bool value) {
  const bool changed = value != Selected;
  TFrameListItem::SetSelected(value);
  // Writes the selection of the whole list, not just this row's, and only for a real change made
  // outside a sync. Without the SyncDepth test, copying the project's selection into the rows
  // would write it straight back half finished.
  if (changed && View && View->SyncDepth == 0 && LiveSlide()) View->WriteSelection();
}

void TFrameTableItem::SetSlideName(const std::u16string& text) {
  TSlide* slide = LiveSlide();
  if (!slide) return;
  slide->SetSlideName(text);
  // The name is set first, so the state that the commit records contains it.
  View->CommitSlideChange(Index);
}

void TFrameTableItem::StartRename() {
  TSlide* slide = LiveSlide();
  if (!slide) return;
  if (TFrameEdit* old = mEditor) {
    // An editor closed earlier is only hidden and still a child, so it is freed here. Clearing the
    // member first makes HandleEvent ignore its last events, which could otherwise store its old
    // text.
    mEditor = nullptr;
    old->Free();
  }
  TFrameEdit* editor = CreateFrameEdit(CreateChildFrame(), GetStyles());
  editor->Name = "SlideName_Edit";
  editor->SetAutoHeight(false);
  TRect cell{0, 0, kTableColumnWidth, mHeight};
  if (TFrameControl* name = Cell(kTableNameColumn)) {
    TRect r;
    name->GetBoundsRect(r);
    // The editor takes the name column's left and right edges but the full height of the row.
    cell = TRect{r.Left, 0, r.Right, mHeight};
  }
  editor->SetBounds(cell);
  editor->SetText(slide->GetCaption(-1));
  editor->Events()->AddHandler(kCtlDestroying, this);
  editor->TextControl()->Events()->AddHandlers({kCtlKey, kCtlFocusChanged, kCtlDestroying}, this);
  // Set before the focus moves, since HandleEvent recognises the text control's events through
  // this member.
  mEditor = editor;
  editor->TextControl()->SetFocus();
}

// Return stores and closes, Escape closes without storing. Up and Down are marked as handled and
// do nothing more.
void TFrameTableItem::EditorKey(TKeyboardData* key) {
  if (key->Kind != kKeyRecordDown || !mEditor) return;
  switch (key->Key) {
    case p::VK_RETURN: {
      key->Handled = true;
      TFrameEdit* editor = mEditor;
      SetSlideName(editor->GetText());
      CloseEditor(editor);
      break;
    }
    case p::VK_ESCAPE:
      key->Handled = true;
      CloseEditor(mEditor);
      break;
    case p::VK_UP:
    case p::VK_DOWN:
      key->Handled = true;
      break;
    default:
      break;
  }
}

// The editor is hidden and not freed, because this runs inside events of its own text control. It
// stays in mEditor until the next StartRename frees it.
void TFrameTableItem::CloseEditor(TFrameEdit* editor) {
  if (!editor) return;
  // Hiding moves the focus away, which must not store the text a second time.
  mClosing = true;
  // The flag is reset on the way out even when hiding throws; otherwise a later loss of focus
  // would no longer store the text.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{mClosing};
  editor->SetVisible(false);
  editor->SetEnabled(false);
  SetFocusedChild(nullptr);
}

void TFrameTableItem::CancelDrag() {
  const bool dragging = DragState == kDragging;
  // The state is cleared before the drag is cancelled, so anything called from there finds the row
  // at rest. A row that was only pressed just forgets the press.
  DragState = kDragNone;
  // The release that follows keeps the selection the drag carried.
  if (dragging) PressedOnSelected = false;
  if (dragging && View) {
    CancelFrameDrag(View);
    View->DragSource = nullptr;
  }
}

void TFrameTableItem::MouseEvent(TMouseData* mouse) {
  if (IsLeftOnlyPress(mouse)) {
    bool onText = false;
    if (TFrameControl* name = Cell(kTableNameColumn)) {
      TRect r;
      name->GetBoundsRect(r);
      onText = mouse->LocalPt.X < r.Left + name->GetPreferredWidth() && mouse->LocalPt.Y >= 0 &&
               mouse->LocalPt.Y < mHeight;
    }
    // Must be worked out before the inherited handler runs, as that may select the row and make
    // Selected true for any press. The name's text counts as a handle even on an unselected row:
    // with the cell at 0 and text 80 wide, x 79 can start a drag, while x 80 starts a rubber band.
    PressOnSelection = Selected || onText;
  }
  // After a drag the release must not narrow the selection to this row before the drop reads it.
  if (mouse->Kind == kMouseUp && DragState == kDragging) PressedOnSelected = false;
  TFrameListItem::MouseEvent(mouse);
  TSlideEventsCaller* caller = View ? View->EventsCaller : nullptr;
  switch (mouse->Kind) {
    case kMouseDown:
      DragState = kDragNone;
      if (mouse->Button == kButtonLeft && PressOnSelection) {
        DragState = kDragPressed;
        PressMouse->Assign(mouse);
      } else if (mouse->Button == kButtonRight && caller && List) {
        int32_t selected = 0;
        for (int32_t i = 0; i < List->Count(); ++i) selected += List->GetItem(i)->Selected ? 1 : 0;
        // A right press on one of several selected rows keeps them all for the menu that opens on
        // release. In any other case the focus moves to this row first, so the menu applies to it.
        if (!(Selected && selected > 1)) {
          View->SetFocus();
          List->SetFocusedChild(this);
        }
      }
      break;
    case kMouseMove:
      // A movement of exactly 3 pixels is still a click; 4 on either axis start the drag. Screen
      // positions are compared, so scrolling under a still pointer does not count.
      if (DragState == kDragPressed && caller &&
          (std::abs(mouse->ScreenPt.X - PressMouse->ScreenPt.X) > kDragThreshold ||
           std::abs(mouse->ScreenPt.Y - PressMouse->ScreenPt.Y) > kDragThreshold)) {
        // Set before the drag starts, so the row already counts as dragging to code that
        // StartRowDrag calls.
        DragState = kDragging;
        View->StartRowDrag(this, mouse);
      }
      break;
    case kMouseUp:
      DragState = kDragNone;
      if (mouse->Button == kButtonRight && caller) caller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
      break;
    case kMouseDouble:
      DragState = kDragNone;
      if (caller) caller->SlideDblClick(mouse->Button, true);
      break;
    default:
      break;
  }
}

void TFrameTableItem::MouseLeave() {
  TFrameListItem::MouseLeave();
  if (DragState != kDragNone) CancelDrag();
}

void TFrameTableItem::KeyEvent(TKeyboardData* key) {
  if (key->Kind == kKeyRecordDown) {
    // The pressed row of a drag keeps the focus where it was: any row's Escape ends the drag.
    TFrameTableItem* source = View ? View->DragSource : nullptr;
    if (key->Key == p::VK_ESCAPE && source && source->DragState == kDragging) {
      key->Handled = true;
      source->CancelDrag();
      return;
    }
    if (key->Key == kKeyF2 && (key->Modifiers & 0x0F) == 0) {
      key->Handled = true;
      StartRename();
      return;
    }
  }
  TFrameListItem::KeyEvent(key);
}

// --- rubber band ---------------------------------------------------------------------------------

TMouseSelectionHelper::TMouseSelectionHelper(TSLMTableView* view) : TMouseListBoxHelper(view), mView(view) {
  // Rows that exist now are watched at once, later ones when the list reports them as added.
  view->List->Events()->AddHandler(kCtlChildAdded, this);
  for (int32_t i = 0; i < view->List->Count(); ++i) Watch(view->List->GetItem(i));
}

void TMouseSelectionHelper::Watch(TFrameControl* row) {
  if (dynamic_cast<TFrameTableItem*>(row)) row->Events()->AddHandler(kCtlMouse, this);
}

void TMouseSelectionHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Box() && sender == Box()->List && code == kCtlChildAdded && param) {
    Watch(static_cast<TFrameControl*>(param));
  } else if (Box() && code == kCtlMouse && param) {
    auto* row = dynamic_cast<TFrameTableItem*>(sender);
    auto* mouse = static_cast<TMouseData*>(param);
    // A press that may start a row drag is the row's; the rest draw a band as on empty space.
    if (row && row->List == Box()->List && !(mouse->Kind == kMouseDown && row->PressOnSelection) &&
        row->DragState == TFrameTableItem::kDragNone)
      DoMouse(Box()->ClipPanel, mouse);
  }
  TMouseListBoxHelper::HandleEvent(sender, code, param);
}

// --- the view ------------------------------------------------------------------------------------

TSLMTableView::TSLMTableView(TDrawFrame* frame, TSlidePanelEvents* events) : TFrameListBox(frame, nullptr) {
  SLM_ASSERT(events != nullptr, " >> TSLMTableView.Create: Events = nil << ");
  EventsCaller = New<TSlideEventsCaller>(this, events);
  TagList()->Add(EventsCaller);  // the tags hold the new reference
  ClipPanel->MouseMode = 1;
  ClipPanel->Events()->AddHandler(kCtlMouse, this);
  List->MultiSelect = true;
  List->SetTabStop(true);
  SetAutoScrollBars(false);
  SetScrollBars(kScrollHorz | kScrollVert);
  // The header has to exist before Rebuild, because each row takes it from the view when it is
  // constructed.
  ColumnHeader = AllocFrameHeader(TopPanel()->CreateChildFrame(), GetStyles());
  // Rows find their captions by column index, so the order of these two calls must agree with
  // kTableNameColumn and kTableSizeColumn.
  ColumnHeader->AddColumn(kTableColumnWidth)->SetCaption(u"File Name");
  ColumnHeader->AddColumn(kTableColumnWidth)->SetCaption(u"File Size");
  ColumnHeader->Events()->AddHandler(kCtlChange, this);
  Rebuild();
  ProjectEvents()->AddHandlers({kProjectActiveChanged, kProjectModified, kProjectSlideSelection, kProjectCurrentSlide},
                               this);
  mSubscribed = true;
  Selection = New<TMouseSelectionHelper>(this);
  // The base constructor cannot reach this override, so the header and the scroll steps get their
  // first values here.
  TSLMTableView::AfterResize();
}

void TSLMTableView::Dispose() {
  if (!mReleased) {
    ProjectEvents()->DetachHandler(this);
    // Keeps WithoutSelectionEvents from subscribing the view again while it is going away.
    mSubscribed = false;
  }
  TFrameListBox::Dispose();
}

TSlmProject* TSLMTableView::Project() const { return GetActiveProject(); }

template <class F>
void TSLMTableView::WithoutSelectionEvents(F body) {
  // Remembers whether the handler was really removed. A nested call removes nothing and so adds
  // nothing back, which leaves the outer scope undisturbed; the destructor restores the
  // subscription also when the body throws.
  const bool subscribed = mSubscribed && ProjectEvents()->RemoveHandler(kProjectSlideSelection, this);
  struct TResubscribe {
    TSLMTableView* View;
    bool Again;
    ~TResubscribe() {
      if (Again) ProjectEvents()->AddHandler(kProjectSlideSelection, View);
    }
  } again{this, subscribed};
  body();
}

void TSLMTableView::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Project events end here and do not reach the inherited handler.
  if (auto* project = dynamic_cast<TSlmProject*>(sender)) {
    ProjectEvent(project, code, param);
    return;
  }
  TFrameListBox::HandleEvent(sender, code, param);
  // Changes of the list made by a sync are not the user's and must not be written to the project.
  if (sender == List && SyncDepth == 0) {
    if (code == kCtlChange) ListChanged();
    else if (code == kCtlFocusedChildChanged) FocusedRowChanged();
  } else if (sender == ClipPanel && code == kCtlMouse && param) {
    ViewportMouse(static_cast<TMouseData*>(param));
  } else if (sender == ColumnHeader && code == kCtlChange) {
    FitList();
  }
}

void TSLMTableView::ProjectEvent(TObject* sender, int32_t kind, void* param) {
  // Tested before the sender is compared with the active project, since this event is about which
  // project that is. A disabled view only notes it: the count starts again at 1, as older changes
  // no longer matter.
  if (kind == kProjectActiveChanged) {
    if (IsEnabled()) Rebuild();
    else PendingChanges = 1;
    return;
  }
  // Skips other projects and changes that come up while the rows are being filled.
  if (sender != Project() || SyncDepth > 0) return;
  if (!IsEnabled()) {
    ++PendingChanges;
    return;
  }
  if (kind == kProjectModified) Rebuild();
  else if (kind == kProjectCurrentSlide) SyncCurrent();
  else if (kind == kProjectSlideSelection && param) SyncSelection();
}

void TSLMTableView::EnabledChanged() {
  TFrameListBox::EnabledChanged();
  // However many changes piled up while the view was disabled, one rebuild covers them.
  if (IsEnabled() && PendingChanges > 0) Rebuild();
}

// Rows are reused by index and not made anew: with 5 rows and 3 slides, rows 0 to 2 are updated
// and rows 4 and 3 are freed, from the end so that the remaining indexes hold. SyncDepth is raised
// throughout, so clearing the rows' selection does not clear that of the slides.
void TSLMTableView::Rebuild() {
  TDepth sync(SyncDepth);
  PendingChanges = 0;
  TSlides* slides = SlidesOf(Project());
  const int32_t count = slides ? slides->GetCount() : 0;
  List->BeginUpdate();
  try {
    for (int32_t i = 0; i < count; ++i) {
      TFrameTableItem* row = GetTableItem(i);
      while (!row && List->Count() <= i) row = New<TFrameTableItem>(this, List->Count());
      if (!row) row = GetTableItem(i);
      // An entry of the list that is not a table row is left alone.
      if (!row) continue;
      row->Update(slides->GetItem(i));
      // A reused row may still carry the selection of the slide it showed before; SyncSelection
      // sets the right one below.
      row->SetSelected(false);
    }
    while (List->Count() > count) List->GetItem(List->Count() - 1)->Free();
  } catch (...) {
    // The update lock must be given back before the exception goes on, or the list would stay
    // locked.
    List->EndUpdate();
    throw;
  }
  List->EndUpdate();
  SyncSelection();
  SyncCurrent();
}

// The rows take over the project's selection; without a project all of them are deselected. The
// raised depth keeps SetSelected from writing back after each row.
void TSLMTableView::SyncSelection() {
  TDepth sync(SyncDepth);
  TSlides* slides = SlidesOf(Project());
  for (int32_t i = 0; i < List->Count(); ++i) {
    TSlide* slide = slides ? slides->GetItem(i) : nullptr;
    List->GetItem(i)->SetSelected(slide && slide->IsSelected());
  }
}

void TSLMTableView::SyncCurrent() {
  TDepth sync(SyncDepth);
  TSlides* slides = SlidesOf(Project());
  const int32_t current = slides ? slides->GetCurrentIndex() : -1;
  // Without a project, or with an index that has no row yet, the focus stays where it is.
  if (TFrameListItem* row = current >= 0 && current < List->Count() ? List->GetItem(current) : nullptr) {
    // Only the focus moves: the selection is the project's.
    const int32_t mode = List->SelectMode;
    List->SelectMode = kSelectFocusOnly;
    List->SetFocusedChild(row);
    List->SelectMode = mode;
    List->Anchor = row;
  }
  FitList();
}

void TSLMTableView::WriteSelection() {
  TSlides* slides = SlidesOf(Project());
  if (!slides) return;
  // With the subscription in place, the first changed slide could call SyncSelection, which would
  // overwrite the rows not yet written with the project's old selection. The loop stops at the
  // shorter of the two lists, as their counts may differ until the next Rebuild.
  WithoutSelectionEvents([&] {
    for (int32_t i = 0; i < List->Count() && i < slides->GetCount(); ++i)
      slides->GetItem(i)->SetSelected(List->GetItem(i)->Selected);
  });
}

void TSLMTableView::ListChanged() {
  WriteSelection();
  UpdateSteps();
}

void TSLMTableView::FocusedRowChanged() {
  TSlides* slides = SlidesOf(Project());
  TFrameListItem* row = List->FocusedItem();
  // A row beyond the last slide has nothing to make current, which can happen until Rebuild has
  // removed it.
  if (!slides || !row || row->Index >= slides->GetCount()) return;
  WithoutSelectionEvents([&] { slides->SetCurrentIndex(row->Index, row->Selected); });
  // Choosing the current slide may have narrowed the slides' selection; the rows' is the user's.
  WriteSelection();
}

void TSLMTableView::ViewportMouse(TMouseData* mouse) {
  if (mouse->Button != kButtonRight) return;
  // A right press on empty space takes the focus from the rows before the menu opens on release.
  if (mouse->Kind == kMouseDown) List->SetFocusedChild(nullptr);
  else if (mouse->Kind == kMouseUp && EventsCaller) EventsCaller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
}

void TSLMTableView::UpdateSteps() {
  if (!ClipPanel) return;
  // One line is the height of the first row and one page the height of the viewport: 20 and 300
  // give steps of 20 and 300. An empty list keeps its line step, and neither step falls below 1.
  const int32_t line = List->Count() > 0 ? List->GetItem(0)->Height() : VertSteps.X;
  SetVertSteps(TPoint{std::max(line, 1), std::max(ClipPanel->Height(), 1)});
}

void TSLMTableView::AfterResize() {
  TFrameListBox::AfterResize();
  if (ColumnHeader && ClipPanel && Header) {
    ColumnHeader->SetSize(ClipPanel->Width(), ColumnHeader->Height());
    Header->SetSize(ColumnHeader->Width(), ColumnHeader->Height());
  }
  UpdateSteps();
}

TFrameTableItem* TSLMTableView::GetTableItem(int32_t index) const {
  if (!List || index < 0 || index >= List->Count()) return nullptr;
  return dynamic_cast<TFrameTableItem*>(List->GetItem(index));
}

// Each row converts the point itself, so scrolling and shifted rows are taken into account. The
// right and bottom edges belong to the next row; a point on no visible row gives null.
TFrameTableItem* TSLMTableView::ItemAtPoint(const TPoint& screen) {
  for (int32_t i = 0; i < List->Count(); ++i) {
    TFrameListItem* row = List->GetItem(i);
    TPoint local;
    ScreenToControl(row, screen, local);
    if (row->IsVisible() && local.X >= 0 && local.Y >= 0 && local.X < row->Width() && local.Y < row->Height())
      return dynamic_cast<TFrameTableItem*>(row);
  }
  return nullptr;
}

void TSLMTableView::CommitSlideChange(int32_t index) {
  TSlmProject* project = Project();
  TAbstractSlmUndo* undo = project ? project->GetUndo() : nullptr;
  if (!undo || index < 0 || index >= project->GetSlides()->GetCount()) return;
  // The undo is told which slide changed before the commit closes the state. Without an undo or
  // with an index out of range nothing is recorded.
  undo->SlideChanged(index);
  undo->Commit();
}

// Draws the captions of the chosen rows one below the other and reports in hotSpot where the
// pointer lies in that picture. Sizes are collected in a first pass, because the image needs its
// full width and height before anything is drawn. Null comes back when no row is selected;
// otherwise the caller has to release the image.
TImage* TSLMTableView::RenderDragImage(int32_t anchor, const TPoint& inAnchor, TPoint& hotSpot, bool& topOpen,
                                       bool& bottomOpen) {
  hotSpot = TPoint{0, 0};
  topOpen = bottomOpen = false;
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < List->Count(); ++i)
    if (List->GetItem(i)->Selected) selected.push_back(i);
  const std::vector<int32_t> taken = ChooseDragRows(selected, anchor);
  if (taken.empty()) return nullptr;
  if (selected.size() > static_cast<size_t>(kTableDragRows)) {
    // Counts the selected rows up to and including the anchor. If the anchor is the first of them,
    // the count is 1 and the top stays closed; if it is the last, nothing follows and the bottom
    // stays closed.
    const auto atOrBefore = std::upper_bound(selected.begin(), selected.end(), anchor) - selected.begin();
    topOpen = atOrBefore > 1;
    bottomOpen = static_cast<int64_t>(selected.size()) - atOrBefore > 1;
  }
  TFontParams font;
  List->GetFont(font);
  TControlStyles* styles = GetStyles();
  std::vector<TRef<TDirectBitmap>> bitmaps;
  std::vector<int32_t> heights;
  int32_t width = 0;
  int32_t height = kDragImageTop + kDragImageBottom;
  for (int32_t index : taken) {
    TFrameTableItem* row = GetTableItem(index);
    TSlide* slide = row ? row->LiveSlide() : nullptr;
    // A row without a live slide gets an empty caption but keeps its place and height.
    const std::u16string caption = slide ? slide->GetCaption(index) : std::u16string();
    bitmaps.push_back(TRef<TDirectBitmap>::Adopt(RenderTextBitmap(EventsCaller, font, caption)));
    const TDirectBitmap* bitmap = bitmaps.back().Get();
    const int32_t rowHeight = std::max(row ? row->Height() : 0, bitmap ? bitmap->Height() : 0);
    heights.push_back(rowHeight);
    if (bitmap) width = std::max(width, bitmap->Width());
    // Adds up the rows above the anchor; the pointer's place inside the anchor row comes on top at
    // the end. With rows 20 high, two of them above the anchor and the pointer 7 down in it, Y
    // becomes 47.
    if (index < anchor) hotSpot.Y += rowHeight;
    height += rowHeight;
  }
  // Captions start 5 pixels from the left and leave 23 free on the right: the widest at 100 gives
  // an image of 128.
  width += kDragImageLeft + kDragImageRight;
  const TArgbColor face = 0xFF000000u | styles->FaceColor;
  auto image = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, std::max(height, 1), FormatA8R8G8B8));
  image->FillRect(TRect{0, 0, width, height}, face);
  int32_t y = kDragImageTop;
  for (size_t k = 0; k < taken.size(); ++k) {
    if (TDirectBitmap* bitmap = bitmaps[k].Get()) {
      // The caption is drawn opaque on the face colour, as the row would show it.
      auto opaque = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(bitmap->Width(), bitmap->Height(), FormatA8R8G8B8));
      opaque->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()}, face);
      for (int32_t by = 0; by < bitmap->Height(); ++by) {
        std::vector<uint32_t> source(static_cast<size_t>(bitmap->Width()));
        bitmap->GetPixels32(source.data(), bitmap->Width(), 0, 0, by, bitmap->Width());
        uint32_t* target = opaque->Row32(by);
        for (int32_t bx = 0; bx < bitmap->Width(); ++bx) {
          const uint32_t s = source[static_cast<size_t>(bx)];
          const uint32_t a = s >> 24;
          uint32_t out = 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t sc = (s >> shift) & 0xFF;
            const uint32_t bc = (face >> shift) & 0xFF;
            // Ordinary alpha mixing for each colour byte, where adding 127 rounds to the nearest
            // value. 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255, which is 150.
            // Alpha 0 leaves the face colour.
            out |= ((sc * a + bc * (255 - a) + 127) / 255) << shift;
          }
          target[bx] = out;
        }
      }
      // The taller of row and caption set the height, so the caption fits and is centred: 16 in 20
      // starts 2 pixels down.
      const int32_t top = y + (heights[k] - bitmap->Height()) / 2;
      image->CopyRect(TRect{kDragImageLeft, top, kDragImageLeft + bitmap->Width(), top + bitmap->Height()}, opaque.Get(),
                      TPoint{0, 0});
    }
    y += heights[k];
  }
  const TArgbColor edge = 0xFF000000u | styles->HighlightColor;
  image->FillRect(TRect{0, 0, 1, height}, edge);
  image->FillRect(TRect{width - 1, 0, width, height}, edge);
  // An open side gets no border line, since it fades out instead.
  if (!topOpen) image->FillRect(TRect{0, 0, width, 1}, edge);
  if (!bottomOpen) image->FillRect(TRect{0, height - 1, width, height}, edge);
  // Comes last, so that the border lines fade together with the captions.
  FadeDragImage(image.Get(), topOpen, bottomOpen);
  if (GetTableItem(anchor)) {
    hotSpot.X += inAnchor.X;
    hotSpot.Y += inAnchor.Y;
  }
  return ImageFromBitmap(image.Detach(), true, u"");
}

void TSLMTableView::StartRowDrag(TFrameTableItem* row, TMouseData* mouse) {
  if (!row || !EventsCaller) return;
  // Set before the drag starts; DropEnded clears it, and until then Escape on any row finds the
  // dragging row through it.
  DragSource = row;
  TDragDropData* data = StartFrameDragEx(this, row, mouse, nullptr,
                                         [this](TFrameControl* target, TDragDropData* d, TMouseData* m, bool cancelled) {
                                           DropEnded(target, d, m, cancelled);
                                         });
  // Without drag data there is nothing to fill or to show.
  if (!data) return;
  TSlides* slides = SlidesOf(Project());
  // The ids of the selected slides travel in row order. The table's own drop target only looks for
  // the presence of this list and moves the selected rows.
  TRef<TStringList> ids = MakeRef<TStringList>();
  for (int32_t i = 0; i < List->Count(); ++i) {
    TSlide* slide = slides ? slides->GetItem(i) : nullptr;
    if (slide && List->GetItem(i)->Selected) ids->Add(UTF8ToWide(slide->UndoId.ToStdString()));
  }
  WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindSlides), ids.Get());
  // The pointer has moved since the press and may be over another row by now, so the row is looked
  // up again. If there is none, the focused row is used, and then index 0.
  TFrameTableItem* anchor = ItemAtPoint(mouse->ScreenPt);
  if (!anchor) anchor = dynamic_cast<TFrameTableItem*>(List->FocusedItem());
  const int32_t anchorIndex = anchor ? anchor->Index : 0;
  TPoint inAnchor;
  if (anchor) ScreenToControl(anchor, mouse->ScreenPt, inAnchor);
  TPoint hotSpot;
  bool topOpen = false, bottomOpen = false;
  TImage* image = RenderDragImage(anchorIndex, inAnchor, hotSpot, topOpen, bottomOpen);
  if (image) {
    // The second argument is the image's top-left corner on the screen: a pointer at (300, 200)
    // with a hot spot of (40, 47) puts it at (260, 153).
    data->SetDragImage(image, TPoint{mouse->ScreenPt.X - hotSpot.X, mouse->ScreenPt.Y - hotSpot.Y});
    // Gives back the reference that RenderDragImage returned.
    ReleaseImageRef(image);
  }
}

void TSLMTableView::DropEnded(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled) {
  (void)data;
  (void)mouse;
  DragSource = nullptr;
  // Only a drop another target took moves the slides away; a drop on nothing keeps them.
  if (cancelled || !target || target == ClipPanel) return;
  TSlmProject* project = Project();
  TSlides* slides = SlidesOf(project);
  if (!slides) return;
  // The rows decide what was dragged, so their selection is written to the slides before the
  // selected ones are deleted.
  WriteSelection();
  if (slides->GetSelectedCount() == 0) return;
  slides->DeleteSelected(false, true);
  // The deletion is committed before the rows are rebuilt from the slides that remain.
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->Commit();
  Rebuild();
}

}  // namespace slm
