/*
 * Maps the frame engine's cursor kinds to platform cursor handles and sets them. A registered kind
 * is an index into one shared table plus kFirstRegisteredCursor; plain handles, image cursors and
 * named cursors are all appended there, and entries leave only when ClearCursors empties the
 * table. Names and assigned numbers are two maps beside the entries, both leading to a registered
 * kind. SetCursorKind resolves through CursorHandleOfKind, and InstallCursorHooks hands the name
 * and image loaders to the form layer.
 */
#include "toolkit/native/winMouseCursor.h"

#include <map>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

namespace {

struct TCursorEntry {
  uintptr_t Handle = 0;
  bool Owned = false;
  bool Made = false;  // made here from pixels (named cursors too): destroyed by ClearCursors
};

struct TCursorTable {
  std::vector<TCursorEntry> Entries;
  std::map<std::u16string, int32_t> Names;
  std::map<int32_t, int32_t> Numbers;  // number -> registered kind
};

// The table is created on first use and never deleted, so no destructor runs for it at exit; the
// cursors made here are released by ClearCursors alone.
TCursorTable& Table() {
  static auto* t = new TCursorTable;
  if (t->Entries.capacity() == 0) t->Entries.reserve(16);
  return *t;
}

int32_t Append(uintptr_t handle, bool owned, bool made = false) {
  auto& t = Table();
  t.Entries.push_back({handle, owned, made});
  // The size is read after the push: the first entry gives 1000 + 1 - 1 = 1000, the third 1002.
  return kFirstRegisteredCursor + static_cast<int32_t>(t.Entries.size()) - 1;
}

}  // namespace

// A handle already in the table keeps its kind, so registering it again adds nothing. A new one is
// entered as neither owned nor made, and ClearCursors leaves it alive.
int32_t RegisterCursorHandle(uintptr_t cursor) {
  auto& t = Table();
  for (size_t i = 0; i < t.Entries.size(); ++i)
    if (t.Entries[i].Handle == cursor) return kFirstRegisteredCursor + static_cast<int32_t>(i);
  return Append(cursor, false);
}

int32_t CursorFromImage(TImage* image, const TPoint& hotSpot) {
  if (!image || image->Width() <= 0 || image->Height() <= 0) return 0;
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  if (!bitmap) return 0;
  // The bitmap stays the image's.
  const int32_t w = bitmap->Width();
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(bitmap->Height()));
  const bool alpha = bitmap->PixelFormat()->BytesPerPixel() == 4;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < w; ++x)
      argb[static_cast<size_t>(y * w + x)] = alpha ? bitmap->Row32(y)[x] : RGB24ToColor32(255, bitmap->Row24(y)[x]);
  uintptr_t h = platform::CreateCursorFromPixels(image->Width(), image->Height(), argb.data(), hotSpot.X, hotSpot.Y);
  // A zero handle is not appended, so 0 can only mean failure: kinds start at 1000.
  return h ? Append(h, true, true) : 0;
}

// Only successes are cached; a name that failed to load is tried again on the next call.
int32_t CursorFromName(const std::u16string& name) {
  auto& t = Table();
  auto it = t.Names.find(name);
  if (it != t.Names.end()) return it->second;
  if (name.empty() || (name.size() > 1 && name[0] == u'@')) return 0;
  TImage* image = nullptr;
  try {
    image = LoadImageFile(name);
  } catch (const std::exception&) {
    image = nullptr;
  }
  if (!image) return 0;
  int32_t kind = CursorFromImage(image, TPoint{});
  image->Free();
  if (kind != 0) {
    // A named cursor stays as long as the table; it counts as not owned by its kind.
    t.Entries[static_cast<size_t>(kind - kFirstRegisteredCursor)].Owned = false;
    t.Names[name] = kind;
  }
  return kind;
}

// The kind must index an existing entry. Assigning a number again replaces its earlier kind.
bool AssignCursorNumber(int32_t number, int32_t kind) {
  auto& t = Table();
  if (number < kFirstRegisteredCursor || kind < kFirstRegisteredCursor ||
      static_cast<size_t>(kind - kFirstRegisteredCursor) >= t.Entries.size())
    return false;
  t.Numbers[number] = kind;
  return true;
}

uintptr_t CursorHandleOfKind(int32_t kind) {
  switch (kind) {
    case -1: return 0;
    case 1: return platform::IDC_SIZEWE;
    case 2: return platform::IDC_SIZENS;
    case 3: return platform::IDC_IBEAM;
    case 4: return platform::IDC_HAND;
    case 5: return platform::IDC_CROSS;
    case 6: return platform::IDC_SIZENESW;
    case 7: return platform::IDC_SIZENWSE;
    case 8: return platform::IDC_SIZEALL;
    default: break;
  }
  if (kind >= kFirstRegisteredCursor) {
    auto& t = Table();
    // A number given to a cursor wins over the running kind that happens to equal it.
    if (auto n = t.Numbers.find(kind); n != t.Numbers.end()) kind = n->second;
    // With number 1005 assigned to kind 1001 the index is 1 here, even when an entry 5 exists.
    size_t i = static_cast<size_t>(kind - kFirstRegisteredCursor);
    if (i < t.Entries.size() && t.Entries[i].Handle) return t.Entries[i].Handle;
  }
  return platform::IDC_ARROW;
}

bool SetCursorKind(int32_t kind) {
  if (kind == -1) return true;
  uintptr_t h = CursorHandleOfKind(kind);
  if (platform::GetCursor() == h) return true;
  platform::SetCursor(h);
  return true;
}

// Kinds handed out earlier go stale: they give the arrow until new registrations fill the same
// indexes again.
void ClearCursors() {
  auto& t = Table();
  for (auto& e : t.Entries)
    if (e.Owned || e.Made) platform::DestroyCursor(e.Handle);
  t.Entries.clear();
  t.Names.clear();
  t.Numbers.clear();
}

void InstallCursorHooks() {
  CursorFromNameHook = &CursorFromName;
  CursorFromImageHook = &CursorFromImage;
}

}  // namespace slm
