// The drop-target side of the slide list: TDragDropHelper_SlideView decides whether a drag can drop
// on the list, shows where the dragged slides or files would land and hands the drop to the list's
// drop action. The feedback is a gap (the items after the insertion point slide aside by a few
// pixels) with TFrameDragDropCaret, a dashed vertical line, standing in it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TVirtualListView;

// The list's drop action (data, mouse record) and its accept test (data, mouse record -> accept
// code, 0 refuses).
using TSlideListDropAction = std::function<void(TDragDropData* data, TMouseData* mouse)>;
using TSlideListAcceptTest = std::function<int32_t(TDragDropData* data, TMouseData* mouse)>;

// The dashes of the caret's line for a height: (top, bottom) rows, 3-pixel dashes with 2-pixel
// gaps; the first is ((height mod 5) div 2) + 1 longer and the last runs to the bottom when fewer
// than 8 rows remain.
std::vector<std::pair<int32_t, int32_t>> DragDropCaretDashes(int32_t height);

// 1 pixel wide and an item high, in the gap between two item frames; it follows their slide aside.
class TFrameDragDropCaret : public TFrameControl {
 public:
  explicit TFrameDragDropCaret(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  // The selection frames before and after the gap (either may be nil; watched, not owned) and the
  // caret's base point in its parent. The caret stands at the base point moved by half the sum of
  // the two frames' offsets from their home positions.
  void SetNeighbours(TFrameControl* before, TFrameControl* after, const TPoint& point);
  TFrameControl* Before() const { return mNeighbours[0]; }
  TFrameControl* After() const { return mNeighbours[1]; }
  const TPoint& BasePoint() const { return mBase; }

 protected:
  ~TFrameDragDropCaret() override = default;

 private:
  void Watch(TFrameControl* frame, bool watch);
  void Follow();

  TFrameControl* mNeighbours[2] = {nullptr, nullptr};
  TPoint mBase;
};

class TDragDropHelper_SlideView : public TDragDropHelper {
 public:
  TDragDropHelper_SlideView(TDragDropManager* manager, TVirtualListView* list);
  void Dispose() override;

  // The accept test's code; false when none is set.
  bool CanAccept(TDragDropData* data, TMouseData* mouse) override;
  // Gap and caret at the insertion index; 1 while the point is inside the list, else 0 (and the
  // feedback goes).
  int32_t DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) override;
  // Removes the feedback; unless cancelled the drop action runs.
  void DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) override;

  // On: items slide aside by 4 pixels over 200 ms; off: the caret alone, nothing moves.
  void SetAnimated(bool animated);
  // Every item home (animated where it shows), the caret freed.
  void RemoveFeedback();

  TVirtualListView* List() const;
  TFrameDragDropCaret* Caret() const { return mCaret; }
  // The insertion index the feedback shows, -1 for none.
  int32_t GapIndex() const { return mGapIndex; }

  TSlideListDropAction DropAction;
  TSlideListAcceptTest AcceptTest;
  int32_t GapWidth = 4;
  int32_t AnimationTime = 200;

 protected:
  ~TDragDropHelper_SlideView() override = default;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

 private:
  void ShowGap(int32_t index);
  void PlaceCaret(int32_t index);
  void FreeCaret();

  TFrameDragDropCaret* mCaret = nullptr;
  int32_t mGapIndex = -1;
};

// The list's slide-list drop helper (made on the first call, then reused) with both callbacks set.
// The list's tags hold it.
TDragDropHelper_SlideView* AttachSlideListDropHelper(TVirtualListView* list, TDragDropManager* manager,
                                                     TSlideListDropAction dropAction,
                                                     TSlideListAcceptTest acceptTest);

}  // namespace slm
