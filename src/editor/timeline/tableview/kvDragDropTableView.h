// The slide table as a drop target: rows dragged from the table move to the drop position in one
// undo state, file lists from the file browser or the slide panel become new slides there. While
// a drag hovers, the rows from the drop position on slide down to open a gap and a dashed caret
// marks it; a drop where nothing would move is refused. Main thread only.
#pragma once
#include <cstdint>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"

namespace slm {

class TFrameList;
class TFrameListItem;
class TSLMTableView;

// Pixels of the gap opened at the drop position, and how long the rows take to slide.
constexpr int32_t kTableDropGap = 5;
constexpr int32_t kTableSlideMs = 100;

// The dashed line of a drop position: 3 pixels drawn, 2 left out, opaque black, through the middle
// of the control along its length.
class TDragDropCaret : public TFrameControl {
 public:
  explicit TDragDropCaret(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  void SetHorizontal(bool flag);
  // The rows on both sides of the gap (either may be nil) and a screen offset added to the place.
  void SetRows(TFrameControl* before, TFrameControl* after, const TPoint& offset);
  // Between the rows: the midpoint of Before's bottom-right and After's top-left screen corners.
  void Place();

  bool Horizontal = true;
  TFrameControl* Before = nullptr;
  TFrameControl* After = nullptr;
  TPoint Offset;

 protected:
  ~TDragDropCaret() override = default;

 private:
  void Follow(TFrameControl* row);
  void Unfollow(TFrameControl* row);
};

class TDragDropHelper_TableView : public TDragDropHelper {
 public:
  // Attached to the view's viewport.
  TDragDropHelper_TableView(TDragDropManager* manager, TSLMTableView* view);
  void Dispose() override;

  bool CanAccept(TDragDropData* data, TMouseData* mouse) override;
  int32_t DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) override;
  void DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) override;

  // The view (nil is an assertion).
  TSLMTableView* View() const;
  // Where a drop at the screen point lands: the row under it, one further in its lower half; the
  // row count below the rows.
  static int32_t DropIndex(TFrameList* list, const TPoint& screen);
  // False for the view's own rows dropped into or at the edges of their single block.
  bool AllowDrop(TDragDropData* data, int32_t index) const;
  // Opens the gap at the drop position (every row goes home when refused).
  void ShowGap(TDragDropData* data, const TPoint& screen);
  TDragDropCaret* Caret() const { return mCaret; }

 protected:
  ~TDragDropHelper_TableView() override = default;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

 private:
  void MoveRows(int32_t index);
  void DropFiles(TDragDropData* data, int32_t index);
  void RowsHome();
  void FreeCaret();
  TSLMTableView* mView;
  TDragDropCaret* mCaret = nullptr;
  TRef<TMouseData> mLast;
};

// Makes the view a drop target of the manager, once.
void AttachTableDropTarget(TSLMTableView* view, TDragDropManager* manager);

}  // namespace slm
