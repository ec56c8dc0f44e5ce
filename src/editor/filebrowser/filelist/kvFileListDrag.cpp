/*
 * Builds the two things a drag from the file list carries: the path list written into the drag
 * data, and a translucent stack of thumbnails. ComposeStackedDragImage reports the stack offset
 * that StackedDragImagePosition needs, so the picture is composed before it is placed.
 */
#include "editor/filebrowser/filelist/kvFileListDrag.h"

#include <algorithm>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvStrings.h"
#include "imaging/geometry/SysImageUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

int32_t FillFileListDragData(TDragDropData* data, const std::vector<std::u16string>& paths) {
  TRef<TStringList> files = MakeRef<TStringList>();
  for (const std::u16string& path : paths)
    if (!DirectoryExistsW(path)) files->Add(path);
  // Checked before AddFormat, so a selection of folders leaves the drag data without an empty
  // format.
  if (files->GetCount() == 0) return 0;
  return WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), files.Get());
}

TDirectBitmap* ComposeStackedDragImage(TImage* top, const std::vector<TImage*>& others, int32_t& stackOffset) {
  stackOffset = 0;
  if (!top || top->Width() <= 0 || top->Height() <= 0) return nullptr;
  const int32_t w = top->Width();
  const int32_t h = top->Height();
  const int32_t n = static_cast<int32_t>(others.size()) + 1;
  const int32_t f = std::min(n, kDragStackMax);
  stackOffset = kDragStackStep * (f - 1);
  auto* bitmap = New<TDirectBitmap>(w + stackOffset, h + stackOffset, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, w + stackOffset, h + stackOffset}, 0);
  auto draw = [&](TImage* image, int32_t at) {
    // A skipped picture still uses up its step, so the later ones keep their places.
    if (!image || image->Width() <= 0 || image->Height() <= 0) return;
    DrawImageRect32(bitmap, image, TRect{at, at, at + w, at + h}, true, TRect{0, 0, image->Width(), image->Height()});
  };
  if (n > 1) {
    // Spread the f - 1 drawn pictures evenly over the others, the first always among them.
    int32_t k = 0;
    for (int32_t j = 0; j < n - 1 && k < f - 1; ++j) {
      // With 10 others, n is 11 and f is 5: k = 0..3 picks j = 0, 2, 5 and 7, drawn at 0, 5, 10
      // and 15, and top lands at 20.
      if ((n - 1) * k / (f - 1) != j) continue;
      draw(others[static_cast<size_t>(j)], kDragStackStep * k);
      ++k;
    }
  }
  draw(top, stackOffset);
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      // Opaque 255 becomes 255 * 5 >> 3 = 159; the colour bits stay as they are.
      const uint32_t alpha = ((row[x] >> 24) * 5) >> 3;
      row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  return bitmap;
}

TPoint StackedDragImagePosition(const TPoint& pointer, const TPoint& offsetInPicture, int32_t stackOffset) {
  // Pointer 100, offset 30 and stack offset 20 give 50, so the top picture starts at 70, which is
  // 100 - 30.
  return TPoint{pointer.X - offsetInPicture.X - stackOffset, pointer.Y - offsetInPicture.Y - stackOffset};
}

}  // namespace slm
