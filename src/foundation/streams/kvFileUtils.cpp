/*
 * Cleans file names, resolves relative paths, cuts "%" tokens out of a text, and compares a
 * folder's listing with the one kept from the last look. The path functions work on text; only the
 * choice of base folder asks the system. In the snapshot, Refresh drives everything: it lists,
 * filters by Accept, pairs old and new entries by KeyOf, lets Changed decide which object stays,
 * and calls EntryAdded and EntryRemoved before the list is altered. Until that last step the old
 * entries stay in place, so an exception from listing or from a callback can be undone.
 */
#include "foundation/streams/kvFileUtils.h"

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kvLists.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

const TCharSet& InvalidFileNameChars() {
  static const TCharSet set = [] {
    TCharSet s = TCharSet::Of("*|\\:\"<>?/");
    s.IncludeRange(0, 31);
    return s;
  }();
  return set;
}

}  // namespace

int32_t ReplaceInvalidFileNameChars(std::u16string& name, char16_t replacement) {
  const TCharSet& invalid = InvalidFileNameChars();
  // Checked before anything is replaced: a forbidden replacement would leave the name as unusable
  // as before.
  SLM_ASSERT(!invalid.Contains(replacement), "Assertion failure");
  int32_t count = 0;
  for (char16_t& c : name) {
    if (!invalid.Contains(c)) continue;
    // Control codes become a blank whatever the replacement is: with "_", a tab and a "?" in one
    // name turn into a blank and "_", and the count is 2.
    c = c < 32 ? u' ' : replacement;
    ++count;
  }
  return count;
}

bool IsDriveRoot(const std::u16string& path) { return path == u"/"; }

void SetTrailingBackslash(std::u16string& path, bool wanted) {
  // Removing the slash of "/" would leave an empty path, which no longer names the root.
  if (path.empty() || path == u"/") return;
  bool has = path.back() == u'/';
  if (wanted && !has) path += u'/';
  else if (!wanted && has) path.pop_back();
}

// Works on the text alone and does not look at the disk. Base "/a/b/" with "../c" first loses its
// slash, climbs to "/a" and gives "/a/c".
std::u16string ExpandPathFrom(const std::u16string& base, const std::u16string& path) {
  if (!ExtractPathRootW(path).empty()) return path;
  std::u16string folder = base;
  SetTrailingBackslash(folder, false);
  size_t p = 0;
  while (path.compare(p, 3, u"../") == 0) {
    p += 3;
    // At the top the "../" is still consumed but climbs no further, so surplus ones are dropped
    // instead of reaching the joined path.
    if (folder == u"/" || folder.empty()) continue;
    // ExtractFilePathW keeps the root "/" and gives '' for a folder without a parent.
    folder = ExtractFilePathW(folder, false);
  }
  if (p < path.size() && path[p] == u'/') ++p;
  if (p >= path.size()) return folder;
  return JoinPathW(folder, path.substr(p));
}

std::u16string ExpandProgramRelativePath(const std::u16string& path) { return ExpandPathFrom(ProgramFolder(), path); }

std::u16string ExpandRelativePath(const std::u16string& path, bool fromProgram) {
  return ExpandPathFrom(fromProgram ? ProgramFolder() : GetCurrentDirW(true), path);
}

// To walk through all tokens, call again with the position it leaves. For "a%b%c" from 1 the token
// is "%b%" and the position becomes 5, the "c", so a closing sign never opens the next token.
bool NextPercentToken(const std::u16string& text, int32_t& position, std::u16string& token, bool foldCase) {
  token.clear();
  size_t from = position < 1 ? 0 : static_cast<size_t>(position - 1);
  size_t open = from < text.size() ? text.find(u'%', from) : std::u16string::npos;
  // Without an opening sign the second search must be skipped: npos + 1 wraps to 0 and would
  // search from the beginning.
  size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
  if (close == std::u16string::npos) {
    position = static_cast<int32_t>(text.size()) + 1;
    return false;
  }
  token = text.substr(open, close - open + 1);
  if (foldCase) token = FoldCaseW(token, 1, static_cast<int>(token.size()));
  position = static_cast<int32_t>(close) + 2;
  return true;
}

// --- TFolderSnapshot -------------------------------------------------------------------------------

namespace {

int CompareByName(const std::u16string& a, const std::u16string& b) { return a < b ? -1 : (a == b ? 0 : 1); }

// The list sorts through a plain function; data carries the snapshot, so that a descendant's
// CompareEntries is the one used.
int CompareSnapshotEntries(void* data, TObject* a, TObject* b) {
  return static_cast<TFolderSnapshot*>(data)->CompareEntries(static_cast<TFileInfo*>(a), static_cast<TFileInfo*>(b));
}

}  // namespace

TFolderSnapshot::TFolderSnapshot() : mEntries(New<TList>()) {}

void TFolderSnapshot::Dispose() {
  if (mEntries != nullptr) {
    ReleaseListItemsDetached(mEntries);
    FreeAndNil(mEntries);
  }
  TRefObject::Dispose();
}

void TFolderSnapshot::KeyOf(const std::u16string& name, std::string& key) { key = WideToUTF8(LowerCaseW(name)); }

bool TFolderSnapshot::Accept(TFileInfo*) { return true; }

// Times are not compared: an entry with a new time but the same name and size keeps its old
// object.
bool TFolderSnapshot::Changed(TFileInfo* oldEntry, TFileInfo* newEntry) {
  return oldEntry->Params.Name != newEntry->Params.Name || oldEntry->Params.Size != newEntry->Params.Size;
}

void TFolderSnapshot::EntryAdded(TFileInfo*) {}

void TFolderSnapshot::EntryRemoved(TFileInfo*) {}

int TFolderSnapshot::CompareEntries(TFileInfo* a, TFileInfo* b) {
  int r = CompareSystemTime(a->Params.Created, b->Params.Created);
  if (r != 0) return r;
  if (a->Index != b->Index) return a->Index < b->Index ? -1 : 1;
  return CompareByName(a->Params.Name, b->Params.Name);
}

bool TFolderSnapshot::Refresh(const std::u16string& folder) {
  const int32_t oldCount = mEntries->Count();
  if (DirectoryExistsW(folder)) {
    // The listing is appended behind the old entries, so a failure is undone by taking entries off
    // the end until the old count is reached.
    try {
      ListFolder(folder, mEntries);
    } catch (...) {
      while (mEntries->Count() > oldCount) slm::Free(static_cast<TFileInfo*>(mEntries->Extract(mEntries->Count() - 1)));
      throw;
    }
  }
  // Only the new tail is sorted, and both bounds are inclusive. The old entries keep the order of
  // their own refresh.
  if (mEntries->Count() - oldCount > 1) mEntries->SortRange(oldCount, mEntries->Count() - 1, CompareSnapshotEntries, this);

  std::vector<TFileInfo*> old(static_cast<size_t>(oldCount));
  std::vector<TFileInfo*> fresh;
  for (int32_t i = 0; i < oldCount; ++i) old[i] = static_cast<TFileInfo*>(mEntries->GetItem(i));
  for (int32_t i = oldCount; i < mEntries->Count(); ++i) fresh.push_back(static_cast<TFileInfo*>(mEntries->GetItem(i)));
  // The list holds the old snapshot until the new one is complete; the fresh entries belong to
  // this call until they are placed.
  mEntries->SetCount(oldCount);

  bool result = false;
  std::vector<TFileInfo*> next;
  std::vector<bool> oldUsed(old.size(), false);
  std::vector<TFileInfo*> replaced;
  size_t done = 0;
  try {
    std::vector<bool> accepted(fresh.size(), false);
    std::vector<std::string> keys(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      accepted[i] = Accept(fresh[i]);
      if (accepted[i]) KeyOf(fresh[i]->Params.Name, keys[i]);
    }
    // A multimap, because names that differ only in case share one key.
    std::multimap<std::string, size_t> oldByKey;
    for (size_t i = 0; i < old.size(); ++i) {
      std::string key;
      KeyOf(old[i]->Params.Name, key);
      oldByKey.emplace(key, i);
    }
    // An entry of the same name (with case) is the best match; names that differ only in case
    // are distinct files here and must not take each other's entries.
    std::vector<int64_t> match(fresh.size(), -1);
    // The first pass pairs equal names, the second takes what is left under the same key. So "A"
    // and "a" each find their own entry, while a lone "Readme" now listed as "README" still finds
    // its old entry and replaces it without being reported as removed and added.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < fresh.size(); ++i) {
        if (!accepted[i] || match[i] >= 0) continue;
        auto range = oldByKey.equal_range(keys[i]);
        for (auto it = range.first; it != range.second; ++it) {
          size_t o = it->second;
          if (oldUsed[o] || (pass == 0 && old[o]->Params.Name != fresh[i]->Params.Name)) continue;
          oldUsed[o] = true;
          match[i] = static_cast<int64_t>(o);
          break;
        }
      }
    }
    // done moves on only when an entry is fully dealt with; the handler below relies on it to free
    // each fresh entry exactly once.
    for (; done < fresh.size(); ++done) {
      TFileInfo* entry = fresh[done];
      if (!accepted[done]) {
        entry->Free();
        continue;
      }
      if (match[done] < 0) {
        // Placed before the callback runs: if EntryAdded raises, the handler finds the entry in
        // next and frees it there.
        next.push_back(entry);
        EntryAdded(entry);
        result = true;
        continue;
      }
      TFileInfo* previous = old[static_cast<size_t>(match[done])];
      if (Changed(previous, entry)) {
        next.push_back(entry);
        // Old entries are only collected here and freed at the very end, since a later exception
        // must still find the old snapshot whole.
        replaced.push_back(previous);
      } else {
        next.push_back(previous);
        entry->Free();
      }
    }
    // Old entries without a partner are gone. That includes those whose new listing Accept
    // refused, and every old entry when the folder is missing.
    for (size_t i = 0; i < old.size(); ++i) {
      if (oldUsed[i]) continue;
      EntryRemoved(old[i]);
      replaced.push_back(old[i]);
      result = true;
    }
  } catch (...) {
    // The snapshot stays as it was: the fresh entries go, placed or not.
    for (size_t i = done; i < fresh.size(); ++i)
      if (std::find(next.begin(), next.end(), fresh[i]) == next.end()) fresh[i]->Free();
    // next mixes fresh objects with kept old ones; the old ones still belong to the list and must
    // not be freed here.
    for (TFileInfo* entry : next)
      if (std::find(old.begin(), old.end(), entry) == old.end()) entry->Free();
    throw;
  }
  // From here the new state takes over; the replaced objects are freed only once the list no
  // longer refers to them.
  mEntries->Clear();
  for (TFileInfo* entry : next) mEntries->Add(entry);
  for (TFileInfo* entry : replaced) entry->Free();
  return result;
}

int32_t TFolderSnapshot::Count() const { return mEntries->Count(); }

TFileInfo* TFolderSnapshot::GetItem(int32_t index) const {
  if (index < 0 || index >= mEntries->Count()) return nullptr;
  return static_cast<TFileInfo*>(mEntries->GetItem(index));
}

}  // namespace slm
