// What a drag out of the file list carries: the dragged files' paths under the file-list format,
// and in thumbnail mode a picture of up to five thumbnails stacked corner to corner.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

class TDirectBitmap;
class TDragDropData;
class TImage;

// The stacked pictures step by this many pixels (unscaled) and at most this many are drawn.
constexpr int32_t kDragStackStep = 5;
constexpr int32_t kDragStackMax = 5;

// Adds the paths that are not existing folders, in order, as a "DragDrop_FileList" list of kind 1;
// returns the paths written (0 adds nothing).
int32_t FillFileListDragData(TDragDropData* data, const std::vector<std::u16string>& paths);

// The stacked drag picture: others are the other selected file pictures in order, top the one
// under the pointer, drawn last and largest offset. Every picture is drawn W x H (the top
// picture's size); of more than kDragStackMax - 1 others an even spread is drawn. The result is
// 32-bit with alpha at 5/8; nullptr when the top picture has no area. stackOffset receives the
// top picture's offset inside the result.
TDirectBitmap* ComposeStackedDragImage(TImage* top, const std::vector<TImage*>& others, int32_t& stackOffset);

// Where the drag picture goes on screen so that its top picture covers the cell's picture: the
// pointer (screen) minus the pointer's offset inside that picture minus the stack offset.
TPoint StackedDragImagePosition(const TPoint& pointer, const TPoint& offsetInPicture, int32_t stackOffset);

}  // namespace slm
