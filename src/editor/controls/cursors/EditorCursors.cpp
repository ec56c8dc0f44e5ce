/*
 * Translates sort keys to and from their stored names, and turns picture resources into numbered
 * mouse cursors. Registration loads a picture, makes a cursor from it with its hot spot and
 * assigns the cursor's number, stopping at the first step that fails.
 */
#include "editor/controls/cursors/EditorCursors.h"

#include <exception>
#include <iterator>

#include "imaging/pixels/kvImage.h"
#include "toolkit/native/winMouseCursor.h"

namespace slm {

namespace {

// The position in this table is the key's value, so the order must match the kSortKey constants.
const char16_t* const kSortKeyNames[] = {u"Name", u"Ext", u"Size", u"ModifiedDate"};

TImage* LoadCursorPicture(const char* resource) {
  // Characters are widened one by one below, which suits plain ASCII resource names.
  const std::string name = std::string("RES:") + resource + ".png";
  try {
    return LoadImageFile(std::u16string(name.begin(), name.end()));
  } catch (const std::exception&) {
    // A load that throws becomes null, which RegisterCursors treats as the end of the
    // registration.
    return nullptr;
  }
}

}  // namespace

const TEditorCursor kEditorCursors[16] = {
    {"SLM_CURSOR_1", 7708, {4, 4}},
    {"SLM_CURSOR_2", 7702, {7, 4}},
    {"SLM_CURSOR_3", 7704, {7, 7}},
    {"SLM_CURSOR_4", 7706, {4, 7}},
    {"SLM_CURSOR_5", 7701, {7, 1}},
    {"SLM_CURSOR_6", 7703, {6, 7}},
    {"SLM_CURSOR_8", 7705, {7, 6}},
    {"SLM_CURSOR_7", 7707, {1, 7}},
    {"SLM_CURSOR_3DTop", 7709, {7, 10}},
    {"SLM_CURSOR_3DBottom", 7710, {7, 6}},
    {"SLM_CURSOR_3DLeft", 7711, {12, 7}},
    {"SLM_CURSOR_3DRight", 7712, {6, 7}},
    {"SLM_CURSOR_3DTopLeft", 7713, {11, 10}},
    {"SLM_CURSOR_3DBottomLeft", 7714, {11, 7}},
    {"SLM_CURSOR_3DTopRight", 7715, {7, 10}},
    {"SLM_CURSOR_3DBottomRight", 7716, {7, 7}},
};

int32_t SortKeyFromName(const std::u16string& name) {
  for (int32_t key = 0; key < static_cast<int32_t>(std::size(kSortKeyNames)); ++key)
    if (name == kSortKeyNames[key]) return key;
  return kSortKeyName;
}

std::u16string SortKeyName(int32_t key) {
  if (key < 0 || key >= static_cast<int32_t>(std::size(kSortKeyNames))) key = kSortKeyName;
  return kSortKeyNames[key];
}

size_t RegisterCursors(const TEditorCursor* cursors, size_t count) {
  size_t registered = 0;
  for (; registered < count; ++registered) {
    const TEditorCursor& cursor = cursors[registered];
    TImage* picture = LoadCursorPicture(cursor.Resource);
    if (picture == nullptr) break;
    const int32_t kind = CursorFromImage(picture, cursor.HotSpot);
    // The picture serves just to make the cursor and is freed even when that failed.
    picture->Free();
    // If the third entry fails here, registered is still 2, the count of cursors already assigned.
    if (kind == 0 || !AssignCursorNumber(cursor.Number, kind)) break;
  }
  return registered;
}

size_t RegisterEditorCursors() { return RegisterCursors(kEditorCursors, std::size(kEditorCursors)); }

}  // namespace slm
