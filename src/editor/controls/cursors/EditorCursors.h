// The file list's sort keys by name (how the settings store the sort mode) and the editor's own
// cursors, shown by number once registered. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

constexpr int32_t kSortKeyName = 0;
constexpr int32_t kSortKeyExt = 1;
constexpr int32_t kSortKeySize = 2;
constexpr int32_t kSortKeyModifiedDate = 3;

// The key whose name equals the text exactly (case counts); any other text gives kSortKeyName.
int32_t SortKeyFromName(const std::u16string& name);
// The key's name; keys out of range give the name of kSortKeyName.
std::u16string SortKeyName(int32_t key);

// One of the editor's cursors: its picture among the program's resources, the number controls show
// it by and its hot spot.
struct TEditorCursor {
  const char* Resource;
  int32_t Number;
  TPoint HotSpot;
};

// The sixteen editor cursors 7701 .. 7716, in the order they are registered.
extern const TEditorCursor kEditorCursors[16];

// Registers the cursors in order; the first that cannot be loaded or made ends the registration
// without a message, keeping those registered before it. The number registered.
size_t RegisterCursors(const TEditorCursor* cursors, size_t count);
// Registers kEditorCursors; the editor's main window calls it once while it is being made.
size_t RegisterEditorCursors();

}  // namespace slm
