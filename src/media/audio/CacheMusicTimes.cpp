/*
 * Keeps measured durations of audio files in one data file that several processes share, and hands
 * an entry out as long as the audio file still has the stamp it had when measured. A query stamps
 * the file, takes the lock, measures when the entry is missing or outdated, notes the use and lets
 * go. mDepth counts nested Lock calls, so the first one opens the lock file and reads the data and
 * the last Unlock writes it back. Refresh needs the lock file open, and Use needs the items that
 * an earlier Lock made. One process-wide instance sits behind a mutex that also guards the folder
 * it is made with.
 */
#include "media/audio/CacheMusicTimes.h"

#include <cerrno>
#include <charconv>
#include <exception>
#include <mutex>

#include "foundation/app/SysLock.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"

namespace slm {

namespace {

// Prune removes nothing while there are fewer items than this.
constexpr size_t kPruneCount = 170;

// The third number is always written as 0. Stamps are compared as text, so any change to this
// layout makes every stored entry look outdated and be measured again.
std::u16string StampText(const TSystemTime& t) {
  const int values[] = {t.wYear, t.wMonth, 0, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  std::string s;
  for (int v : values) {
    if (!s.empty()) s += ',';
    s += std::to_string(v);
  }
  return UTF8ToWide(s);
}

// year, month, day of a stamp; false when it is not eight numbers.
bool StampDate(const std::u16string& stamp, int& y, int& m, int& d) {
  const std::string s = WideToUTF8(stamp);
  int v[8] = {};
  const char* p = s.data();
  const char* end = s.data() + s.size();
  for (int i = 0; i < 8; ++i) {
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc()) return false;
    p = next;
    if (i < 7) {
      if (p == end || *p != ',') return false;
      ++p;
    }
  }
  // Text left over after the eighth number also fails. The month range matters to DaysInMonth,
  // which uses it as an array index.
  if (p != end || v[1] < 1 || v[1] > 12 || v[3] < 1 || v[3] > 31) return false;
  y = v[0], m = v[1], d = v[3];
  return true;
}

// m must be 1 to 12. February 2024 gives 29, February 1900 gives 28 (divisible by 100 but not by
// 400).
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// The same day of the following month has been reached (a day that month lacks: its last day).
bool MonthPassed(const std::u16string& lastUse, const TSystemTime& now) {
  int y = 0, m = 0, d = 0;
  // An unreadable stamp counts as not passed, so its item is kept.
  if (!StampDate(lastUse, y, m, d)) return false;
  int ny = y, nm = m + 1;
  if (nm > 12) nm = 1, ++ny;
  const int nd = std::min(d, DaysInMonth(ny, nm));
  // Packing the dates as yyyymmdd lets one integer comparison order them. A last use on 31 January
  // 2023 gives 20230228, one on 15 December 2023 gives 20240115.
  const long target = long(ny) * 10000 + nm * 100 + nd;
  const long today = long(now.wYear) * 10000 + now.wMonth * 100 + now.wDay;
  return today >= target;
}

// Lowers ASCII letters only; other letters keep their case. Names put into mUsed and names looked
// up in it must both go through here.
std::u16string Lower(const std::u16string& s) {
  std::u16string r = s;
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return r;
}

std::mutex gSingletonLock;
TMusicTimesCache* gCache = nullptr;
std::u16string gFolder;

}  // namespace

TMusicTimesCache::TMusicTimesCache(const std::u16string& folder) : mFolder(folder) {
  if (!mFolder.empty() && mFolder.back() != u'/') mFolder += u'/';
}

TMusicTimesCache::~TMusicTimesCache() = default;

void TMusicTimesCache::Dispose() {
  // Only CloseCache saves, so disposing between Lock and Unlock drops changes not yet written.
  FreeAndNil(mLockFile);
  mMeasure.reset();
  mItems = nullptr;
  TRefObject::Dispose();
}

// A folder gives an empty stamp just like a missing file, so neither ever counts as valid.
std::u16string TMusicTimesCache::FileStamp(const std::u16string& fileName) {
  TFileParams params;
  if (!GetFileParams(fileName, params) || params.Folder) return std::u16string();
  return StampText(params.Written);
}

void TMusicTimesCache::Lock() {
  if (++mDepth != 1) return;
  try {
    OpenCache();
  } catch (...) {
    // Not locked: the next Lock tries again.
    --mDepth;
    throw;
  }
}

// The count is taken into a local so that the assertion and the test see the same value.
void TMusicTimesCache::Unlock() {
  const int32_t depth = --mDepth;
  SLM_ASSERT(depth >= 0, "Assertion failure");
  if (depth == 0) CloseCache();
}

void TMusicTimesCache::OpenCache() {
  if (mLockFile != nullptr) return;
  SLM_ASSERT(!mFolder.empty(), "Assertion failure");
  // Another editor holds the lock file while it works: wait for it.
  while (mLockFile == nullptr) {
    try {
      // Share mode 0 is what makes the open handle exclusive; OPEN_ALWAYS creates the file on the
      // first run.
      mLockFile = TFileStream::CreateOpen(LockPath(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    } catch (const EFileOpenError& e) {
      // Only a lock file held by someone passes in time; one that cannot be opened never will.
      if (e.ErrorCode != EBUSY) throw;
      SysSleep(100);
    }
  }
  if (!mItems) mItems = MakeRef<TMusicTimeItems>();
  TFileParams params;
  if (GetFileParams(DataPath(), params)) {
    // mSeenStamp and mSeenSize describe the data file as this object last left it. If both still
    // match, the items in memory are current and the read is skipped. They start as empty text and
    // -1, so the first open always loads.
    const std::u16string stamp = StampText(params.Written);
    // Stamp and size together: a rewrite within one stamp tick changes the size as a rule.
    if (stamp != mSeenStamp || params.Size != mSeenSize) {
      TRef<TMemoryStream> data = MakeRef<TMemoryStream>();
      std::string bytes;
      if (LoadStreamFromFile(DataPath(), data.Get())) {
        bytes.resize(size_t(data->GetSize()));
        data->SetPosition(0);
        if (!bytes.empty()) data->ReadBuf(bytes.data(), int32_t(bytes.size()));
      }
      mItems->LoadFromBytes(bytes);
    }
  } else {
    // With no data file there is something to write even if nothing gets measured, so the closing
    // saves and creates it.
    mModified = true;
  }
  mUsed.clear();
}

void TMusicTimesCache::CloseCache() {
  if (mLockFile == nullptr) return;
  // The measuring object remembers durations by name, so it must not outlive the bracket: a file
  // changed later would get its old duration.
  mMeasure.reset();
  if (mModified) {
    Prune();
    Save();
  }
  // Taken after the save and before the lock file is released, so the object's own write does not
  // cause a reload while another process's later write does.
  TFileParams params;
  if (GetFileParams(DataPath(), params)) {
    mSeenStamp = StampText(params.Written);
    mSeenSize = params.Size;
  }
  FreeAndNil(mLockFile);
  mModified = false;
}

void TMusicTimesCache::Prune() {
  if (size_t(mItems->Count()) < kPruneCount) return;
  const TSystemTime now = GetLocalSystemTime();
  // Names returns a copy, so removing items inside the loop does not disturb it.
  for (const std::u16string& name : mItems->Names()) {
    TMusicTimeItem* item = mItems->Find(name);
    // Kept are items without a last use and those used since the lock was taken. The latter check
    // ignores ASCII case, so an item whose name differs only in case is kept too.
    if (item == nullptr || item->LastUse.empty() || mUsed.count(Lower(name)) != 0) continue;
    if (MonthPassed(item->LastUse, now)) mItems->Remove(name);
  }
}

// Must run while the lock file is held, since it replaces the file other processes read. If the
// first write fails, an existing file is deleted and the write tried once more.
void TMusicTimesCache::Save() {
  const std::string bytes = mItems->SaveToBytes();
  TRef<TMemoryStream> data = MakeRef<TMemoryStream>();
  data->WriteBuf(bytes.data(), int32_t(bytes.size()));
  if (!SaveStreamToFile(data.Get(), DataPath())) {
    TFileParams params;
    if (GetFileParams(DataPath(), params)) {
      try {
        ForceDeleteFile(DataPath());
      } catch (const std::exception&) {
        // a file that cannot be deleted is written over below or stays as it was
      }
    }
    SaveStreamToFile(data.Get(), DataPath());
  }
}

bool TMusicTimesCache::IsValid(const std::u16string& fileName) {
  TMusicTimeItem* item = mItems ? mItems->Find(fileName) : nullptr;
  if (item == nullptr) return false;
  const std::u16string stamp = FileStamp(fileName);
  // The empty test matters: an entry measured while its file had no stamp would otherwise equal a
  // file that is missing now.
  return !stamp.empty() && stamp == item->ModifiedStamp;
}

void TMusicTimesCache::Refresh(const std::u16string& fileName) {
  SLM_ASSERT(mLockFile != nullptr, "Assertion failure");
  // Made once per bracket and shared by its later measurements, so the plug-ins are located at
  // most once in it.
  if (!mMeasure) mMeasure = std::make_unique<TGetMusicDuration>();
  TMusicTimeItem* item = mItems->Get(fileName);
  item->Duration = mMeasure->GetDuration(fileName);
  item->ModifiedStamp = FileStamp(fileName);
  mModified = true;
}

// Stamps the use in memory without setting mModified, so the new time alone does not cause a save.
// The name in mUsed protects the item from Prune in this bracket.
int32_t TMusicTimesCache::Use(const std::u16string& fileName) {
  TMusicTimeItem* item = mItems->Get(fileName);
  item->LastUse = StampText(GetLocalSystemTime());
  mUsed.insert(Lower(fileName));
  return item->Duration;
}

int32_t TMusicTimesCache::GetDuration(const std::u16string& fileName) {
  if (FileStamp(fileName).empty()) return 0;
  try {
    Lock();
  } catch (const std::exception&) {
    // No folder to keep durations in (missing or not writable): the file is measured all the same.
    return GetMusicDurationMs(fileName);
  }
  // Unlocks on the normal return and also when measuring throws, so the depth stays balanced.
  struct TUnlock {
    TMusicTimesCache* Cache;
    ~TUnlock() { Cache->Unlock(); }
  } unlock{this};
  if (!IsValid(fileName)) Refresh(fileName);
  return Use(fileName);
}

TMusicTimesCache* GetMusicTimesCache() {
  std::lock_guard<std::mutex> lock(gSingletonLock);
  if (gCache == nullptr) gCache = New<TMusicTimesCache>(gFolder);
  return gCache;
}

// Read only when the cache is made: a cache that already exists keeps its old folder until it is
// finalized and made anew.
void SetMusicTimesFolder(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(gSingletonLock);
  gFolder = folder;
}

int32_t GetCachedMusicDuration(const std::u16string& fileName) { return GetMusicTimesCache()->GetDuration(fileName); }

void FinalizeMusicTimesCache() {
  std::lock_guard<std::mutex> lock(gSingletonLock);
  FreeAndNil(gCache);
}

}  // namespace slm
