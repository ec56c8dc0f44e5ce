// The slide table: the slide panel's third view, one row per slide of the active project under a
// column header ("File Name", "File Size"). Rows follow the project (rebuilt on its changes, or once
// when the view is enabled again after changes while disabled) and write the selection and the
// current slide back. Click, Ctrl, Shift and a rubber band select; F2 renames in place; rows
// dragged past a small threshold start a drag of the selected slides' undo identifiers with an
// image of their captions. Every edit commits one undo state. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

class TDirectBitmap;
class TDragDropData;
class TFrameEdit;
class TFrameHeader;
class TImage;
class TSLMTableView;
class TSlide;
class TSlideEventsCaller;
class TSlidePanelEvents;
class TSlmProject;

// The header's columns.
constexpr int32_t kTableColumnWidth = 200;
constexpr int32_t kTableNameColumn = 0;
constexpr int32_t kTableSizeColumn = 1;
// The most rows a drag image shows, and how many of them lie at or before the pressed row.
constexpr int32_t kTableDragRows = 5;
constexpr int32_t kTableDragRowsBefore = 3;
// Pixels of fading at the right edge and at open top and bottom edges of a drag image.
constexpr int32_t kTableDragFade = 18;

// The size column's text: below 2048 bytes the count and " B", below 2 MiB whole KiB and " KB",
// else whole MiB and " MB"; a negative size counts as 0.
std::u16string FormatSlideFileSize(int64_t bytes);

// The rows (sorted indexes) a drag image shows around the anchor: up to three at or before it, the
// rest after it, the other side filling up when one side has fewer.
std::vector<int32_t> ChooseDragRows(const std::vector<int32_t>& selected, int32_t anchor);
// The easing curve of the image's fades, 0..255 for 0..255 (x above 254 stays x).
int32_t DragFadeCurve(int32_t x);
// The fades of a drag image of 32-bit ARGB pixels: the right edge always, the top and bottom edges
// when open.
void FadeDragImage(TDirectBitmap* image, bool topOpen, bool bottomOpen);

class TFrameTableItem : public TFrameListItem {
 public:
  enum : int32_t { kDragNone = 0, kDragPressed = 1, kDragging = 2 };

  // A row of the view's list at the index.
  TFrameTableItem(TSLMTableView* view, int32_t index);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void KeyEvent(TKeyboardData* key) override;
  // The cells follow the row's height.
  void AfterResize() override;
  // The header's width, and the tallest cell between the list's margins.
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  // The slide takes the row's selection unless the view is copying the project's.
  void SetSelected(bool value) override;

  // Shows the slide (nil is an assertion); the cells are made again when the slide's undo
  // counter or its index changed since, and their texts follow the slide always.
  void Update(TSlide* slide);
  // Each cell at its column's x and width, centred vertically.
  void LayoutCells();
  // Stores the name and commits it.
  void SetSlideName(const std::u16string& text);
  // Opens the name editor over the name cell, filled with the slide's name.
  void StartRename();
  // Hides and disables the editor; the row's focused child is cleared.
  void CloseEditor(TFrameEdit* editor);
  TFrameEdit* Editor() const { return mEditor; }
  TFrameCaption* Cell(int32_t column) const;
  // The slide while it is the active project's slide at the row's index, else nil: a project
  // that stopped being active tells no view, so rows may outlive its slides.
  TSlide* LiveSlide() const;

  TSLMTableView* View;
  TFrameHeader* Header;
  std::vector<TFrameControl*> Cells;
  TSlide* Slide = nullptr;
  int32_t UndoStamp = -1;
  int32_t DragState = kDragNone;
  TRef<TMouseData> PressMouse;
  bool PressOnSelection = false;

 protected:
  ~TFrameTableItem() override = default;

 private:
  void MakeCells();
  void CellTexts();
  void EditorKey(TKeyboardData* key);
  void CancelDrag();
  TFrameEdit* mEditor = nullptr;
  int32_t mStamped = -1;  // the index the cells were made for
  bool mClosing = false;
};

// The rubber band of the table: a left press on empty space or on a row that does not start a
// drag; the band selects as the list box's band does, after the press's modifiers.
class TMouseSelectionHelper : public TMouseListBoxHelper {
 public:
  explicit TMouseSelectionHelper(TSLMTableView* view);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TSLMTableView* View() const { return mView; }

 protected:
  ~TMouseSelectionHelper() override = default;

 private:
  void Watch(TFrameControl* row);
  TSLMTableView* mView;
};

class TSLMTableView : public TFrameListBox {
 public:
  // The events record must be given (assertion); the view follows the active project.
  TSLMTableView(TDrawFrame* frame, TSlidePanelEvents* events);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void EnabledChanged() override;

  // Rows for the active project's slides, then its selection and current slide.
  void Rebuild();
  void SyncSelection();
  void SyncCurrent();
  // The row whose rectangle holds the screen point, or nil.
  TFrameTableItem* ItemAtPoint(const TPoint& screen);
  // Marks the slide changed and commits an undo state.
  void CommitSlideChange(int32_t index);
  // Starts the drag of the selected slides from the row.
  void StartRowDrag(TFrameTableItem* row, TMouseData* mouse);
  TFrameTableItem* GetTableItem(int32_t index) const;
  // The drag image for the selected rows with the mouse over the anchor row (-1: none), and the
  // hot spot (the mouse's place in the image). The caller's reference; nil without rows.
  TImage* RenderDragImage(int32_t anchor, const TPoint& inAnchor, TPoint& hotSpot, bool& topOpen,
                          bool& bottomOpen);
  // The ends of a drag of rows.
  void DropEnded(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled);
  // The slides take the rows' selection (the view's own selection events suspended meanwhile).
  void WriteSelection();
  TSlmProject* Project() const;

  TSlideEventsCaller* EventsCaller = nullptr;
  TFrameHeader* ColumnHeader = nullptr;
  int32_t SyncDepth = 0;
  int32_t PendingChanges = 0;
  TFrameTableItem* DragSource = nullptr;
  TMouseSelectionHelper* Selection = nullptr;

 protected:
  ~TSLMTableView() override = default;

 private:
  void ProjectEvent(TObject* sender, int32_t kind, void* param);
  void ListChanged();
  void FocusedRowChanged();
  void ViewportMouse(TMouseData* mouse);
  void UpdateSteps();
  // Suspends the view's own subscription to the selection event of the project meanwhile.
  template <class F>
  void WithoutSelectionEvents(F body);
  bool mSubscribed = false;
};

}  // namespace slm
