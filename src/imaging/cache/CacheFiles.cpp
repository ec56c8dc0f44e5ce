/*
 * Keeps converted files in one folder and finds them again through an INI index. A look-up in
 * GetCachedFile takes the lock if needed, checks the recorded entry against the source's date
 * stamp, converts again when it is stale and notes the time of use. The lock then stays held, so
 * that several look-ups share one period, until Unlock trims the folder, saves the index and lets
 * go. The index in memory is kept between periods and read again only when the file on disk has
 * changed identity. Paths handed out during a period are remembered and spared by the trimming at
 * its end.
 */
#include "imaging/cache/CacheFiles.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/cache/SlmFileDate.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/locale/kvTime.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

TCacheHook CacheHook = nullptr;

namespace {

void CallHook(TFilesCache* cache, TCacheHookPoint point) {
  if (CacheHook != nullptr) CacheHook(cache, point);
}

std::u16string NowStamp() {
  std::u16string text;
  SystemTimeToString(GetLocalSystemTime(), text);
  return text;
}

// The stamp text of a date with all eight fields zero; IsEntryValid never accepts it as a match,
// even if the index holds the same text.
bool IsZeroStamp(const std::u16string& text) { return text == u"0,0,0,0,0,0,0,0"; }

bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct TListedFile {
  std::u16string Path;
  int64_t Size = 0;
};

// The files of a mask; an error of the listing keeps what was listed so far.
std::vector<TListedFile> ListFiles(const std::u16string& folder, const std::u16string& mask) {
  std::vector<TListedFile> files;
  TFindData data;
  TSearchHandle search = kNoSearchHandle;
  try {
    search = FileAPI->FindFirst(JoinPathW(folder, mask), data);
    if (search == kNoSearchHandle) return files;
    do {
      if ((data.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        files.push_back(TListedFile{JoinPathW(folder, data.Name), data.Size});
    } while (FileAPI->FindNext(search, data));
  } catch (...) {
  }
  // Reached after a normal end and after an exception alike, so the search handle is closed in
  // both cases.
  if (search != kNoSearchHandle) FileAPI->FindClose(search);
  return files;
}

// A safe write follows a symbolic link to its file; inside the cache folder the link itself is
// replaced instead, so nothing outside the folder is ever written.
void RemoveLinkBeforeWriting(const std::u16string& path) {
  if (platform::IsSymbolicLink(SysPath(path))) FileAPI->DeleteFile(path);
}

// Orders stamps that are no date before every date (they count as old).
bool AccessedBefore(const std::u16string& a, const std::u16string& b) {
  TSystemTime ta, tb;
  const bool va = TryStringToSystemTime(a, ta), vb = TryStringToSystemTime(b, tb);
  // If just one stamp is a date, the other one sorts first. If neither is, the two count as equal,
  // which keeps the strict weak ordering that std::stable_sort requires.
  if (va != vb) return !va;
  return va && CompareSystemTime(ta, tb) < 0;
}

}  // namespace

// --- TFilesCache -----------------------------------------------------------------------------------

TFilesCache::TFilesCache(const std::u16string& folder) {
  // A folder of a single character, such as the root "/", keeps its separator; otherwise the path
  // would become empty.
  mFolder = folder.size() > 1 ? ExcludeTrailingBackslashW(folder) : folder;
  mLockPath = JoinPathW(mFolder, kCacheLockName);
  mIndexPath = JoinPathW(mFolder, kCacheIndexName);
  mUsed = New<TStringList>();
  mUsed->SetSorted(true);
}

void TFilesCache::Dispose() {
  // Unlocking must come before the two lists are freed, because Trim and SaveIndex still work with
  // them. A failure is reported and not passed on, so that the rest of the disposal runs.
  try {
    Unlock();
  } catch (const std::exception& e) {
    SLM_REPORT_FAILURE(std::string("TFilesCache.Dispose: ") + e.what());
    ReleaseLockFile();
  }
  FreeAndNil(mIndex);
  FreeAndNil(mUsed);
  TRefObject::Dispose();
}

TMemoryStream* TFilesCache::Convert(const std::u16string&) {
  SLM_FAIL("Convert method in TFilesCache is not overrided.");
}

std::u16string TFilesCache::FilePart(const std::u16string& name) {
  const size_t bar = name.find(u'|');
  return bar == std::u16string::npos ? name : name.substr(0, bar);
}

// Guards the deletions that follow paths from the index, whose text could name any file. For the
// folder "/c", "/c/sub/x.kvgfx" fails because its folder differs. The final comparison accepts
// only the exact spelling that JoinPathW produces.
bool TFilesCache::IsOwnCacheFile(const std::u16string& path) const {
  const std::u16string name = ExtractFileNameW(path);
  return !name.empty() && name != u"." && name != u".." && ExtractFilePathW(path, false) == mFolder &&
         EndsWith(name, mExtension) && path == JoinPathW(mFolder, name);
}

TIniSection* TFilesCache::MainSection(bool create) {
  if (mIndex == nullptr) {
    if (!create) return nullptr;
    mIndex = New<TIniFile>();
    // A new document has no items, so pointers the map may hold from before must not be used.
    mKeysValid = false;
  }
  return create ? mIndex->FindOrAddSection(kCacheSection) : mIndex->FindSection(kCacheSection);
}

// mKeys holds plain pointers to items owned by the document, so both must change together: loading
// clears mKeysValid, WriteIndexValue adds to the map and RemoveIndexKey erases from it. Code that
// alters the section in another way must reset mKeysValid.
TIniItem* TFilesCache::FindExactKey(const std::u16string& escaped) {
  if (!mKeysValid) {
    // The document's own look-ups ignore case; two names differing in case are two files here.
    mKeys.clear();
    if (TIniSection* section = MainSection(false))
      for (int32_t i = 0; i < section->Count(); ++i) {
        TIniItem* item = section->Items(i);
        // If the section holds the same key twice, the later item wins.
        if (item != nullptr && item->IsKey()) mKeys[item->GetName()] = item;
      }
    mKeysValid = true;
  }
  auto it = mKeys.find(escaped);
  return it == mKeys.end() ? nullptr : it->second;
}

std::u16string TFilesCache::ReadIndexValue(const std::u16string& key) {
  TIniItem* item = FindExactKey(EscapedCacheKey(key));
  // A missing key and an empty value look the same to callers; both mean that nothing is recorded.
  return item == nullptr ? std::u16string() : UnescapedCacheKey(item->GetValue());
}

void TFilesCache::WriteIndexValue(const std::u16string& key, const std::u16string& value) {
  // This comes before the look-up because it may create the document and so invalidate the map.
  TIniSection* section = MainSection(true);
  const std::u16string escaped = EscapedCacheKey(key);
  TIniItem* item = FindExactKey(escaped);
  if (item == nullptr) {
    item = New<TIniItem>();
    item->SetName(escaped);
    if (section->Add(item) < 0) {
      // A refused item was not taken over by the section, so it is freed here and the value stays
      // unrecorded.
      item->Free();
      return;
    }
    mKeys[escaped] = item;
  }
  item->SetValue(EscapedCacheKey(value));
}

void TFilesCache::RemoveIndexKey(const std::u16string& key) {
  const std::u16string escaped = EscapedCacheKey(key);
  TIniItem* item = FindExactKey(escaped);
  if (item == nullptr) return;
  // The map entry goes first, so that it never points to a freed item.
  mKeys.erase(escaped);
  if (item->Detach()) item->Free();
}

void TFilesCache::GetCachedFile(const std::u16string& name, std::u16string& cachePath) {
  cachePath.clear();
  const std::u16string expanded = ExpandedPath(name);
  SLM_ASSERT(!mExtension.empty() && !mInfix.empty() && mSoftLimit != 0 && mHardLimit != 0, "Assertion failure");
  // A lock taken here is not given back on success; the caller ends the period with Unlock, or
  // Dispose does.
  const bool lockedHere = !mLocked;
  if (lockedHere) Lock();
  try {
    const std::u16string filePart = FilePart(expanded);
    if (!IsEntryValid(expanded, filePart)) MakeEntry(expanded, filePart);
    const std::u16string value = ReadIndexValue(expanded);
    if (!value.empty()) {
      cachePath = value;
      // The "?" at the end sets stamp keys apart from source names; Trim relies on it when it
      // collects the names.
      WriteIndexValue(expanded + u"_LastAccess?", NowStamp());
      const std::u16string lower = LowerCaseW(value);
      // Lower-cased to match the look-up in Trim, which will not delete a path on this list during
      // the current period.
      if (mUsed->IndexOf(lower) < 0) mUsed->Add(lower);
    }
  } catch (...) {
    // Whatever went wrong, the cache is not left locked; entries already made stay recorded.
    if (mLocked) {
      // This also ends a period that the caller began with Lock, so a later Unlock does nothing.
      // Trim is skipped on this way out.
      SaveIndex();
      ReleaseLockFile();
    }
    throw;
  }
}

// Has side effects when it says no: a stale cache file is deleted on the spot, and mModified makes
// Trim look for entries whose files are gone. The ownership test comes first, so a path outside
// the folder is rejected without being deleted.
bool TFilesCache::IsEntryValid(const std::u16string& name, const std::u16string& filePart) {
  const std::u16string value = ReadIndexValue(name);
  if (value.empty() || !IsOwnCacheFile(value) || !FileExistsW(value)) return false;
  std::u16string current;
  GetFileDateText(filePart, current);
  // A damaged or unreadable stamp counts as stale.
  if (!IsZeroStamp(current) && ReadIndexValue(filePart + u"_Date?") == current) return true;
  ForceDeleteFile(value);
  mModified = true;
  return false;
}

void TFilesCache::MakeEntry(const std::u16string& name, const std::u16string& filePart) {
  // For "/p/a.png", infix "_slmconv_" and extension ".kvgfx" the first choice is
  // "a.png_slmconv_.kvgfx", then "a.png_slmconv_0.kvgfx", "a.png_slmconv_1.kvgfx" and so on.
  // Pictures of the same name from different folders therefore get separate files. A symbolic link
  // counts as taken even when no attributes can be read through it.
  const std::u16string base = JoinPathW(mFolder, ExtractFileNameW(filePart) + mInfix);
  std::u16string path = base + mExtension;
  for (int32_t k = 0; FileAPI->GetAttributes(path) != -1 || platform::IsSymbolicLink(SysPath(path)); ++k)
    path = base + IntToStrW(k) + mExtension;
  // The stamp is taken before the conversion: a source changed meanwhile then counts as stale.
  std::u16string stamp;
  GetFileDateText(filePart, stamp);
  auto converted = TRef<TMemoryStream>::Adopt(Convert(name));
  // Without a converted stream no file is created and no key is written.
  if (!converted) return;
  {
    RemoveLinkBeforeWriting(path);
    auto file = MakeRef<TSafeFileStream>(path, FILE_SHARE_READ);
    const int64_t size = converted->GetSize();
    // Two writes let the hook run with the file incomplete; a size of 5 is split into 2 and 3. The
    // second part is the remainder, so odd sizes lose nothing.
    const int32_t half = static_cast<int32_t>(size / 2);
    const uint8_t* data = converted->Memory();
    if (file->WriteBuf(data, half) != half) throw EStreamWriteError();
    CallHook(this, TCacheHookPoint::ConvertedFileHalfWritten);
    const int32_t rest = static_cast<int32_t>(size - half);
    if (file->WriteBuf(data + half, rest) != rest) throw EStreamWriteError();
    file->Commit();
  }
  // The keys follow the commit, so a conversion or write that throws leaves no entry naming a file
  // that was not finished.
  WriteIndexValue(name, path);
  WriteIndexValue(filePart + u"_Date?", stamp);
  CallHook(this, TCacheHookPoint::EntryMade);
}

void TFilesCache::AcquireLockFile() {
  if (!mLockFile.Acquire(SysPath(mLockPath))) throw EFileOpenError(mLockPath);
  // Set only after the lock file is really held, since Unlock and the error paths act on this
  // flag.
  mLocked = true;
}

void TFilesCache::ReleaseLockFile() {
  mLockFile.Release(true);
  mLocked = false;
}

void TFilesCache::RemoveStaleTemporaryFiles() {
  // Only processes holding the lock write here, so a temporary file seen now was left by one that
  // ended in the middle of a write.
  for (const TListedFile& file : ListFiles(mFolder, u"*.tmp"))
    if (IsSiblingTempName(ExtractFileNameW(file.Path))) FileAPI->DeleteFile(file.Path);
}

void TFilesCache::Lock() {
  SLM_ASSERT(!mLocked, "Attempt to lock already locked cache.");
  // The lock file lies inside the folder, so the folder has to exist first.
  ForceDirectoriesW(mFolder);
  AcquireLockFile();
  try {
    RemoveStaleTemporaryFiles();
    // Makes sure that mIndex exists, both for the load below and for a folder that has no index
    // file yet.
    MainSection(true);
    // Two saves within one time-stamp tick look alike by their stamps; a save is a new file.
    const std::string indexPath = SysPath(mIndexPath);
    const platform::TFileIdentity onDisk = platform::FileIdentity(indexPath);
    // With no index file, an unchanged one or a symbolic link, the document in memory is kept as
    // it is.
    if (onDisk.Exists && onDisk != mIndexIdentity && !platform::IsSymbolicLink(indexPath)) {
      mIndex->LoadFromFile(mIndexPath);
      mKeysValid = false;
      mIndexIdentity = onDisk;
    }
    // Protection lasts for one period only: paths handed out before the previous Unlock may be
    // trimmed again unless they are looked up anew.
    mUsed->Clear();
    mModified = false;
  } catch (...) {
    ReleaseLockFile();
    throw;
  }
}

void TFilesCache::SaveIndex() {
  if (mIndex == nullptr) return;
  // Not reported: the document stays in memory and is saved again at the next unlock.
  try {
    RemoveLinkBeforeWriting(mIndexPath);
    auto file = MakeRef<TSafeFileStream>(mIndexPath, FILE_SHARE_READ);
    // Leaving without Commit keeps the previous index file in place.
    if (!mIndex->SaveToStream(file.Get(), true)) return;
    CallHook(this, TCacheHookPoint::IndexWritten);
    file->Commit();
    // Remembering the identity of the file just saved lets the next Lock skip reading back what is
    // already in memory. After a failed save the old identity stays.
    mIndexIdentity = platform::FileIdentity(SysPath(mIndexPath));
    TSystemTime stamp;
    if (GetFileDate(mIndexPath, stamp)) mIndexStamp = stamp;
  } catch (const std::exception&) {
  }
}

void TFilesCache::Unlock() {
  if (!mLocked) return;
  std::exception_ptr failure;
  try {
    Trim();
  } catch (...) {
    // A failure in Trim is held back until the index is saved and the lock released, and only then
    // passed on.
    failure = std::current_exception();
  }
  SaveIndex();
  ReleaseLockFile();
  if (failure) std::rethrow_exception(failure);
}

// Works in two passes. Above the soft limit it deletes entries that have not been used for long;
// if the total is still above the hard limit, it deletes by age until the total fits. Afterwards
// the index drops entries whose files are gone. The total comes from one listing at the start and
// is reduced with each deletion.
void TFilesCache::Trim() {
  std::vector<TListedFile> files = ListFiles(mFolder, u"*" + mExtension);
  int64_t total = 0;
  for (const TListedFile& f : files) total += f.Size;
  auto sizeOf = [&](const std::u16string& path) -> int64_t {
    for (const TListedFile& f : files)
      if (f.Path == path) return f.Size;
    // A path missing from the listing was not counted in the total, so nothing may be subtracted
    // for it.
    return 0;
  };

  std::vector<std::u16string> names;
  if (mIndex != nullptr) {
    if (TIniSection* section = MainSection(false)) {
      for (int32_t i = 0; i < section->Count(); ++i) {
        TIniItem* item = section->Items(i);
        if (item == nullptr || !item->IsKey()) continue;
        const std::u16string key = UnescapedCacheKey(item->GetName());
        if (!key.empty() && key.back() != u'?') names.push_back(key);
      }
    }
  }

  auto isUsed = [&](const std::u16string& path) { return mUsed->IndexOf(LowerCaseW(path)) >= 0; };

  if (total > mSoftLimit) {
    // This pass does not stop at the soft limit; every entry that is old enough, unused in this
    // period and inside the folder goes. Entries without an access stamp are left to the second
    // pass.
    for (const std::u16string& name : names) {
      const std::u16string access = ReadIndexValue(name + u"_LastAccess?");
      if (access.empty()) continue;
      TSystemTime when;
      // A stamp that is no date counts as old.
      const bool old = !TryStringToSystemTime(access, when) || IsMonthOld(when);
      if (!old) continue;
      const std::u16string path = ReadIndexValue(name);
      if (path.empty() || isUsed(path) || !IsOwnCacheFile(path)) continue;
      if (ForceDeleteFile(path)) {
        total -= sizeOf(path);
        mModified = true;
      }
    }
  }

  if (total > mHardLimit) {
    // Oldest last access first; files no entry names, or without a stamp, before all others; among
    // equals, from the end of the listing back.
    std::unordered_map<std::u16string, std::u16string> accessOf;
    for (const std::u16string& name : names) {
      const std::u16string path = ReadIndexValue(name);
      if (!path.empty()) accessOf[path] = ReadIndexValue(name + u"_LastAccess?");
    }
    std::vector<const TListedFile*> order;
    // The reversed listing together with the stable sort gives the order among files with equal
    // stamps.
    for (auto it = files.rbegin(); it != files.rend(); ++it) order.push_back(&*it);
    auto accessTime = [&](const TListedFile* f) {
      auto it = accessOf.find(f->Path);
      return it == accessOf.end() ? std::u16string() : it->second;
    };
    std::stable_sort(order.begin(), order.end(), [&](const TListedFile* a, const TListedFile* b) {
      return AccessedBefore(accessTime(a), accessTime(b));
    });
    for (const TListedFile* f : order) {
      // With a limit of 190,000,000, a total of 200,000,000 and files of 6, 5 and 4 million in
      // this order, the first two go (194, then 189 million) and the third stays.
      if (total <= mHardLimit) break;
      // The listing still contains files deleted by the first pass; skipping them keeps their
      // sizes from being subtracted twice.
      if (isUsed(f->Path) || !FileExistsW(f->Path)) continue;
      if (ForceDeleteFile(f->Path)) {
        total -= f->Size;
        mModified = true;
      }
    }
  }

  if (mModified) {
    // Walks the copied names and not the section, because RemoveIndexKey takes items out of the
    // section on the way.
    for (const std::u16string& name : names) {
      const std::u16string path = ReadIndexValue(name);
      if (path.empty() || FileExistsW(path)) continue;
      RemoveIndexKey(name);
      RemoveIndexKey(name + u"_LastAccess?");
      RemoveIndexKey(FilePart(name) + u"_Date?");
    }
  }
}

}  // namespace slm
