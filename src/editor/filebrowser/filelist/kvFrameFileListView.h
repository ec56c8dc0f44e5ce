// TFrameFileListView: the file list's thumbnail view. Its cells hold slide tiles named by the
// entries' paths (a folder's path ends with a separator). Dragging selected files out carries
// their paths under the file-list format with a picture of up to five thumbnails stacked corner
// to corner; selected folders are left out and a drag of folders only never starts. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "editor/filebrowser/lists/kvListView3View.h"

namespace slm {

class TFrameFileListView : public kvlistview3::TFrameListView {
 public:
  explicit TFrameFileListView(TDrawFrame* frame);
  void Dispose() override;

  // Only when a selected cell holds a file.
  void StartDrag(kvlistview3::TMouseDataListView* press) override;
  // The selected files, in cell order; answers the data's item count.
  int32_t FillDragData(TDragDropData* data) override;
  // The pictures of the selected files stacked, the one pressed on (else the first file) on top
  // and placed over its cell's picture.
  void PrepareDragImage(TDragDropData* data, kvlistview3::TMouseDataListView* press) override;
  void DoDragOver(TFrameControl* target, TDragDropData* data, TMouseData* mouse, int32_t accept) override;
  void DoDragDrop(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled) override;
  void SetSelected(int32_t index, bool selected) override;

  // The tile of a cell; nil outside the cells.
  kvlistview3::TFrameSlideItem* Tile(int32_t index) const;
  // The cell shows a file (not a folder nor "..").
  bool IsFileCell(int32_t index) const;
  // The first selected file cell, -1 when none.
  int32_t FirstSelectedFile() const;

  // A cell's selection changed (clicks, keys, the rubber band, SelectAll).
  std::function<void(int32_t index, bool selected)> OnSelectedChanged;
  // Every pointer move of a drag out of the view, and once at its end (dropped or cancelled).
  std::function<void()> OnDragMove;
  std::function<void()> OnDragEnded;

 protected:
  ~TFrameFileListView() override = default;
};

}  // namespace slm
