/*
 * Turns the selected thumbnail tiles into a file drag and reports selection changes and drag
 * progress to the owner through callbacks. StartDrag lets a drag begin only when a selected cell
 * is a file; FillDragData collects the paths and PrepareDragImage builds the picture, both picking
 * cells with IsFileCell. That test rests on the tile's key alone, so folder keys must keep their
 * final separator.
 */
#include "editor/filebrowser/filelist/kvFrameFileListView.h"

#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/filelist/kvFileListDrag.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

using kvlistview3::TFrameSlideItem;
using kvlistview3::TMouseDataListView;

TFrameFileListView::TFrameFileListView(TDrawFrame* frame) : TFrameListView(frame) {}

void TFrameFileListView::Dispose() {
  if (!Released()) {
    // The owner may be half gone: nothing reaches it from the view's own clean-up.
    OnSelectedChanged = nullptr;
    OnDragMove = nullptr;
    OnDragEnded = nullptr;
  }
  TFrameListView::Dispose();
}

TFrameSlideItem* TFrameFileListView::Tile(int32_t index) const {
  kvlistview3::TListViewItem* item = Items(index);
  return item ? dynamic_cast<TFrameSlideItem*>(item->Content()) : nullptr;
}

bool TFrameFileListView::IsFileCell(int32_t index) const {
  TFrameSlideItem* tile = Tile(index);
  if (!tile || tile->Key().empty()) return false;
  const char16_t last = tile->Key().back();
  return last != u'/' && last != u'\\';
}

int32_t TFrameFileListView::FirstSelectedFile() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (IsSelected(i) && IsFileCell(i)) return i;
  return -1;
}

void TFrameFileListView::SetSelected(int32_t index, bool selected) {
  // The state is read before and after the base call, so selecting a cell that is already selected
  // raises nothing.
  const bool was = IsSelected(index);
  TFrameListView::SetSelected(index, selected);
  if (was != IsSelected(index) && OnSelectedChanged) OnSelectedChanged(index, selected);
}

void TFrameFileListView::StartDrag(TMouseDataListView* press) {
  if (FirstSelectedFile() < 0) return;
  TFrameListView::StartDrag(press);
}

int32_t TFrameFileListView::FillDragData(TDragDropData* data) {
  std::vector<std::u16string> paths;
  for (int32_t i = 0; i < Count(); ++i)
    if (IsSelected(i) && IsFileCell(i)) paths.push_back(Tile(i)->Key());
  if (FillFileListDragData(data, paths) == 0) return 0;
  return data->Count();
}

void TFrameFileListView::PrepareDragImage(TDragDropData* data, TMouseDataListView* press) {
  int32_t top = press ? IndexOf(ItemAt(press->ScreenPt, false)) : -1;
  // Without a press, or with one on a folder or outside the cells, the first selected file goes on
  // top. When there is none, Tile(-1) is nil and no picture is set.
  if (top < 0 || !IsFileCell(top)) top = FirstSelectedFile();
  TFrameSlideItem* topTile = Tile(top);
  if (!topTile || !topTile->Picture()) return;
  std::vector<TImage*> others;
  for (int32_t i = 0; i < Count(); ++i)
    if (i != top && IsSelected(i) && IsFileCell(i)) others.push_back(Tile(i)->Picture());
  int32_t stackOffset = 0;
  TRef<TDirectBitmap> bitmap =
      TRef<TDirectBitmap>::Adopt(ComposeStackedDragImage(topTile->Picture(), others, stackOffset));
  if (!bitmap) return;
  // Detach empties bitmap, so nothing below may use it.
  TRef<TImage> image = TRef<TImage>::Adopt(ImageFromBitmap(bitmap.Detach(), true, u""));
  if (!image) return;
  const TRect picture = topTile->FittedPictureRect();
  TPoint pictureOnScreen;
  topTile->ClientToScreen(picture.Left, picture.Top, pictureOnScreen);
  const TPoint pointer = press ? press->ScreenPt : pictureOnScreen;
  // The pointer's offset inside the picture: a picture at 300, 200 on screen and a pointer at 340,
  // 230 give 40, 30. Without a press both points are the same and the offset is 0, 0.
  const TPoint inPicture{pointer.X - pictureOnScreen.X, pointer.Y - pictureOnScreen.Y};
  data->SetDragImage(image.Get(), StackedDragImagePosition(pointer, inPicture, stackOffset));
}

void TFrameFileListView::DoDragOver(TFrameControl*, TDragDropData*, TMouseData*, int32_t) {
  if (OnDragMove) OnDragMove();
}

// The cancelled flag is not read: a drop and a cancel both end the drag for the owner.
void TFrameFileListView::DoDragDrop(TFrameControl*, TDragDropData*, TMouseData*, bool) {
  if (OnDragEnded) OnDragEnded();
}

}  // namespace slm
