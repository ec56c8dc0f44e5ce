/*
 * Finds or builds the wave map of a sound file and keeps the maps in a folder on disk. GetLocator
 * hands out one locator per file version, ready at once when its map exists; otherwise SetRequest
 * names the locator that the worker thread in Execute should build next. There is a single
 * request: replacing it cancels the running scan through ScanProgress. Progress and completion
 * travel through a post box to the two callbacks. The monitor guards the request, the current work
 * and the locator table. While nothing is requested, the worker deletes maps that have not been
 * used for long.
 */
#include "media/waves/kvWaveCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/WaveMapper.h"

namespace slm {

namespace {

// Until the clean-up is over, the worker gives a request up to 500 ms, in steps of 10 ms, to
// arrive before each clean-up step. The index file is retried at the same pace.
constexpr int32_t kIdleStepMs = 10;
constexpr int32_t kIdleWaitMs = 500;
constexpr int32_t kIndexRetryMs = 10;
constexpr int32_t kIndexWaitMs = 500;

std::u16string Hex(uint32_t value, int digits) {
  char buffer[16];
  if (digits > 0)
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  else
    std::snprintf(buffer, sizeof buffer, "%X", value);
  return UTF8ToWide(buffer);
}

std::u16string HexSize(int64_t size) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(size));
  return UTF8ToWide(buffer);
}

std::u16string Digits(int32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
  return UTF8ToWide(buffer);
}

// "[" and "]" cannot stand in a section name.
std::u16string ToSectionName(std::u16string name) {
  std::replace(name.begin(), name.end(), u'[', u'{');
  std::replace(name.begin(), name.end(), u']', u'}');
  return name;
}

std::u16string FromSectionName(std::u16string name) {
  std::replace(name.begin(), name.end(), u'{', u'[');
  std::replace(name.begin(), name.end(), u'}', u']');
  return name;
}

bool SameParams(const TWaveLocator& locator, bool exists, const TFileParams& params) {
  // Made for a missing file: taken whatever the file is now, unless it failed for being missing
  // and the file has come since.
  if (!locator.Exists) return !(exists && locator.Failed);
  if (!exists) return false;
  const TSystemTime& a = locator.Params.Written;
  const TSystemTime& b = params.Written;
  // Size and write time must agree to the millisecond; any difference makes GetLocator create a
  // new locator with another map path.
  return locator.Params.Size == params.Size && a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
         a.wMilliseconds == b.wMilliseconds;
}

// The folder is the cache's own: inside it, reached without a link.
bool InsideCache(const std::u16string& cacheFolder, const std::u16string& path) {
  const std::u16string relative = ExtractRelativePathW(cacheFolder, path);
  // An unchanged path shares no root with the cache, an empty one is the cache folder itself, and
  // a leading ".." leads out of it. None of these may be deleted.
  if (relative == path || relative.empty() || relative.rfind(u"..", 0) == 0 || relative[0] == u'/') return false;
  std::u16string target;
  bool junction = false;
  // Every folder from the path up to the cache is checked, since a link at any step would lead the
  // deletion elsewhere.
  for (std::u16string at = ExcludeTrailingBackslashW(path); at.size() > cacheFolder.size(); at = ExtractFilePathW(at, false))
    if (ReadReparseTarget(at, target, junction)) return false;
  return true;
}

}  // namespace

std::u16string WaveCacheFolder() {
  std::u16string folder = u"%LOCALAPPDATA%\\Korvell-WaveCache\\";
  ExpandPathMacros(folder, true);
  std::replace(folder.begin(), folder.end(), u'\\', u'/');
  return folder;
}

void CreateWaveCache(TWaveCache*& cache, const std::u16string& folder) {
  // The second test, under the lock, catches a cache that another thread made meanwhile. When the
  // lock is not obtained, cache stays null and callers must allow for that.
  if (cache != nullptr || !EnterMonitorsLock()) return;
  if (cache == nullptr) cache = New<TWaveCache>(folder);
  LeaveMonitorsLock();
}

// --- locator ------------------------------------------------------------------------------------

TWaveLocator::TWaveLocator(const std::u16string& fileName, const TFileParams& params, bool exists,
                           const std::u16string& mapPath)
    : FileName(fileName), Params(params), Exists(exists), MapPath(mapPath) {}

TWaveLocator::~TWaveLocator() = default;

void TWaveLocator::Dispose() {
  mMappers.clear();
  FreeAndNil(mMap);
  TRefObject::Dispose();
}

// The file stays open without shared deletion, so while the locator holds it, a clean-up in any
// process fails to delete the map.
bool TWaveLocator::OpenMap() {
  if (mMap != nullptr) return true;
  if (!FileExistsW(MapPath)) return false;
  try {
    mMap = TFileStream::CreateOpen(MapPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  } catch (const std::exception&) {
    mMap = nullptr;
  }
  return mMap != nullptr;
}

void TWaveLocator::Close() {
  Ready = false;
  Failed = false;
  FreeAndNil(mMap);
}

// --- cache --------------------------------------------------------------------------------------

std::u16string TWaveCache::MapPathOf(const std::u16string& cacheFolder, const std::u16string& fileName,
                                     const TFileParams& params) {
  // The folder name joins a hash of the path with the file size, and the map's name joins a 16-bit
  // fold of the path with the write time, so a changed file gets a new path and never meets its
  // old map. The fold XORs byte pairs: "abc" gives 6162 ^ 6300 = 0262. The folder is created here,
  // even if no map follows.
  const std::string utf8 = WideToUTF8(fileName);
  const std::u16string folder =
      IncludeTrailingBackslashW(cacheFolder) + Hex(ElfHash(utf8) % 9973, 4) + HexSize(params.Size);
  SLM_ASSERT(ForceDirectoriesW(folder), "Error .WMC Cahce folder");
  uint16_t x = 0;
  for (size_t i = 0; i < utf8.size(); i += 2) {
    const auto high = static_cast<uint8_t>(utf8[i]);
    const uint8_t low = i + 1 < utf8.size() ? static_cast<uint8_t>(utf8[i + 1]) : 0;
    x ^= static_cast<uint16_t>(high << 8 | low);
  }
  const TSystemTime& t = params.Written;
  return folder + u"/" + Hex(x, 4) + Digits(t.wDay, 2) + Digits(t.wMonth, 2) + Digits(t.wYear, 4) +
         Digits(t.wHour, 2) + Digits(t.wMinute, 2) + Digits(t.wSecond, 2) + Digits(t.wMilliseconds, 3) + u".WMC";
}

TWaveCache::TWaveCache(const std::u16string& folder)
    : mFolder(IncludeTrailingBackslashW(folder)), mIndexPath(IncludeTrailingBackslashW(folder) + u"temp_folders.ini") {
  if (DirectoryExistsW(mFolder) && FileExistsW(mIndexPath))
    ClearRegisteredFolders();
  else
    SLM_ASSERT(ForceDirectoriesW(mFolder), "Error: Can`t Create Global Wave Cache Folder");
  if (TAppPostman* postman = AppPostman()) {
    mPostBox = postman->CreatePostBox([this](int32_t id, TObject*& object) {
      auto* locator = static_cast<TWaveLocator*>(object);
      if (OnWaveProgress) OnWaveProgress(this, locator);
      // A finished event calls OnWaveProgress first and then OnWaveFinished.
      if (id == kEventFinished && OnWaveFinished) OnWaveFinished(this, locator);
    });
  }
  // The thread starts last, because Execute uses the folder and the post box set up above.
  Start(false, [this] { Execute(); });
}

void TWaveCache::Dispose() {
  // Closing the post box first keeps late events from reaching a cache that is being taken apart.
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  Enter();
  FreeAndNil(mRequest);
  Leave();
  mLocators.clear();
  mIndex.clear();
  TActiveMonitor::Dispose();
}

TWaveLocator* TWaveCache::CreateLocator(const std::u16string& fileName, const TFileParams& params, bool exists,
                                        const std::u16string& mapPath) {
  return New<TWaveLocator>(fileName, params, exists, mapPath);
}

// A folder counts as a missing file. The result carries no reference of its own: the table holds
// one, and since entries are not removed before Dispose, the pointer and the positions in mIndex
// stay valid until then.
TWaveLocator* TWaveCache::GetLocator(const std::u16string& fileName) {
  TFileParams params;
  const bool exists = GetFileParams(fileName, params) && !params.Folder;
  if (!exists) params = TFileParams();
  Enter();
  TWaveLocator* result = nullptr;
  try {
    const std::string key = WideToUTF8(fileName);
    const auto found = mIndex.find(key);
    if (found != mIndex.end() && SameParams(*mLocators[found->second], exists, params)) {
      result = mLocators[found->second].Get();
    } else {
      TRef<TWaveLocator> locator =
          TRef<TWaveLocator>::Adopt(CreateLocator(fileName, params, exists, MapPathOf(mFolder, fileName, params)));
      locator->Ready = locator->OpenMap();
      mLocators.push_back(locator);
      mIndex[key] = mLocators.size() - 1;  // an older locator stays in the table
      result = locator.Get();
    }
  } catch (...) {
    Leave();  // the monitor is left on every path
    throw;
  }
  Leave();
  return result;
}

// The request holds its own reference. A change is also the cancel signal for a running scan,
// which compares mRequest with mWork at each report; null withdraws the request without naming
// another.
void TWaveCache::SetRequest(TWaveLocator* locator) {
  Enter();
  if (locator != mRequest) {
    if (locator != nullptr) locator->AddRef();
    FreeAndNil(mRequest);
    mRequest = locator;
  }
  Leave();
}

TWaveLocator* TWaveCache::GetRequest() {
  Enter();
  TWaveLocator* r = mRequest;
  Leave();
  return r;
}

// The added reference keeps the locator alive until the event is delivered. Without a post box
// nothing is sent.
void TWaveCache::Post(int32_t event, TWaveLocator* locator) {
  if (mPostBox == nullptr) return;
  locator->AddRef();
  mPostBox->Post(event, locator);
}

// Called on the worker thread from inside BuildMap. The scan goes on only while its locator is
// still the request and the thread is not ending; Failed then tells BuildWaveMap to discard the
// result. An unchanged value is not posted again.
void TWaveCache::ScanProgress(void* data, int32_t, int32_t value, bool& cancel) {
  auto* cache = static_cast<TWaveCache*>(data);
  cache->Enter();
  TWaveLocator* work = cache->mWork;
  cancel = cache->mRequest != work || cache->Terminated();
  if (cancel) {
    if (work != nullptr) work->Failed = true;
  } else if (work != nullptr && value != work->Progress) {
    work->Progress = value;
    cache->Post(kEventProgress, work);
  }
  cache->Leave();
}

void TWaveCache::BuildWaveMap(TWaveLocator* locator) {
  if (locator->IsDone()) return;
  if (!FileExistsW(locator->FileName)) {
    // Done, so that it is reported and the tracks waiting behind it get their turn.
    locator->Failed = true;
    return;
  }
  bool ready = false;
  try {
    TLog* log = GetLog();
    log->StartNamedTimer("Extract Waveform");
    const int32_t duration = GetAudioDurationMs(locator->FileName);
    locator->Duration = duration;
    // The file is wrapped as a composite of one part starting at 0, so BuildMap gets a text
    // description instead of a path.
    auto description = MakeRef<TCompositeParams>();
    description->Duration = duration;
    description->Add(locator->FileName, 0)->Duration = duration;
    log->WriteNamedTimer("Extract Waveform", u"Get Duration \"" + locator->FileName + u"\" ", u" ms.");
    // The idle clean-up removes empty folders, this map's among them when its locator was made
    // before the clean-up ran.
    const std::u16string folder = ExtractFilePathW(locator->MapPath, true);
    ForceDirectoriesW(folder);
    // The scan writes under a unique name in the map's own folder, so the final name appears only
    // with a complete map behind it.
    const std::u16string temp = folder + GUIDToStrW(NewGUID());
    const bool built = TWaveMapper::BuildMap(description->ToText(), temp, &TWaveCache::ScanProgress, this);
    // A map that has appeared under the final name meanwhile is kept and this copy is deleted;
    // OpenMap below then opens whichever is there.
    if (!built || locator->Failed || FileExistsW(locator->MapPath) || !FileMove(temp, locator->MapPath)) {
      try {
        ForceDeleteFile(temp);
      } catch (const std::exception&) {
        // A temporary file that cannot go now goes with its folder's clean-up.
      }
    }
    ready = locator->OpenMap();
    log->WriteNamedTimer("Extract Waveform", u"Total \"" + locator->FileName + u"\" ", u" ms.");
  } catch (const std::exception&) {
    ready = false;
  }
  // Exactly one of the two flags is set here, so a cancelled scan with no map on disk ends as
  // failed until Execute closes it.
  locator->Ready = ready;
  locator->Failed = !ready;
}

std::vector<std::u16string> TWaveCache::ListOldWmcFiles(int32_t limitDay) {
  std::vector<std::u16string> old;
  try {
    std::vector<std::u16string> folders;
    EnumFolder(nullptr, mFolder, u"*", [&](void*, int32_t, const TFileParams& p, bool&) {
      if (p.Folder) folders.push_back(mFolder + p.Name);
      return true;
    });
    // Folders without a map are removed along the way, and maps last accessed before limitDay are
    // collected. If listing fails midway, the empty result means that no map is deleted in this
    // run.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      int32_t maps = 0;
      EnumFolder(nullptr, *it, u"*.WMC", [&](void*, int32_t, const TFileParams& p, bool&) {
        if (p.Folder) return false;
        ++maps;
        if (SystemDateToDays(p.Accessed) < limitDay) old.push_back(*it + u"/" + p.Name);
        return true;
      });
      if (maps == 0) RemoveFolder(*it);  // fails, and stays, unless empty
    }
  } catch (const std::exception&) {
    return {};
  }
  return old;
}

// Three states lead from listing old maps through deleting them, one per round, to idling. A
// request is looked for before each round, so clean-up delays it by one step at most. Only the
// idle state waits without a limit.
void TWaveCache::Execute() {
  enum { kCleanupNotStarted, kDeleting, kIdle } state = kCleanupNotStarted;
  std::vector<std::u16string> old;
  while (!Terminated()) {
    Enter();
    if (state == kIdle) {
      while (!Terminated() && mRequest == nullptr) Wait();
    } else {
      for (int32_t waited = 0; waited < kIdleWaitMs && !Terminated() && mRequest == nullptr; waited += kIdleStepMs)
        SleepUnlocked(kIdleStepMs);
    }
    // Request and mWork are taken under one lock, so ScanProgress never compares against a stale
    // job. The shared reference holds the locator even if the request is replaced during the
    // build.
    TRef<TWaveLocator> work = TRef<TWaveLocator>::Share(mRequest);
    mWork = work.Get();
    Leave();
    if (Terminated()) break;
    if (!work) {
      if (state == kCleanupNotStarted) {
        const int32_t today = SystemDateToDays(GetLocalSystemTime());
        old = ListOldWmcFiles(today - kKeepDays);
        state = old.empty() ? kIdle : kDeleting;
      } else if (state == kDeleting) {
        try {
          ForceDeleteFile(old.back());
        } catch (const std::exception&) {
          // A map in use by another editor stays for the next clean-up.
        }
        old.pop_back();
        if (old.empty()) state = kIdle;
      }
      continue;
    }
    BuildWaveMap(work.Get());
    Enter();
    if (mRequest != work.Get()) work->Close();  // built again when asked again
    Leave();
    // A build whose request was replaced has just been closed, so it is not reported as finished.
    if (work->IsDone()) Post(kEventFinished, work.Get());
    Enter();
    // The finished event may already have led to the next SetRequest; clearing without this test
    // would lose that request.
    if (mRequest == work.Get()) FreeAndNil(mRequest);
    mWork = nullptr;
    Leave();
  }
}

// Lists the registered folders first and then edits the index once per folder, so the index file
// is not held during the deletions. A folder that cannot be deleted stays registered for the next
// start.
void TWaveCache::ClearRegisteredFolders() {
  std::vector<std::u16string> names;
  EditFolderIndex(std::u16string(), true, &names);
  for (const std::u16string& name : names) {
    if (!DirectoryExistsW(name)) {
      EditFolderIndex(name, false, nullptr);
      continue;
    }
    // Only what lies inside the cache is ours to delete; the index is shared and anyone can edit it.
    if (!InsideCache(mFolder, name)) {
      EditFolderIndex(name, false, nullptr);
      continue;
    }
    // The lock file lies beside the folder, not in it: "a/b" has "a/block".
    const std::u16string lock = ExcludeTrailingBackslashW(name) + u"lock";
    try {
      if (FileExistsW(lock)) ForceDeleteFile(lock);
    } catch (const std::exception&) {
      // Still held by a running editor: the folder stays registered.
    }
    if (FileExistsW(lock) || !DeleteFolderTree(name)) continue;
    EditFolderIndex(name, false, nullptr);
  }
}

void TWaveCache::EditFolderIndex(const std::u16string& name, bool add, std::vector<std::u16string>* names) {
  TRef<TFileStream> file;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIndexWaitMs);
  while (true) {
    try {
      // Write access with shared reading alone shuts out a second writer, so reading, changing and
      // saving form one step between processes. Others retry until the deadline, after which the
      // assertion fails.
      file = TRef<TFileStream>::Adopt(TFileStream::CreateOpen(mIndexPath, GENERIC_READ | GENERIC_WRITE,
                                                              FILE_SHARE_READ, OPEN_ALWAYS));
      break;
    } catch (const std::exception&) {
      SLM_ASSERT(std::chrono::steady_clock::now() < deadline, "Error: Global Wave Ini File Open Error");
      std::this_thread::sleep_for(std::chrono::milliseconds(kIndexRetryMs));
    }
  }
  auto document = MakeRef<TIniFile>();
  file->SetPosition(0);
  document->LoadFromStream(file.Get());
  if (names != nullptr) {
    names->clear();
    for (int32_t i = 0; i < document->Sections()->Count(); ++i)
      names->push_back(FromSectionName(document->Sections()->GetSection(i)->GetName()));
  }
  // An empty name only lists the sections; the file is not rewritten then, nor when the section is
  // already as wanted.
  if (name.empty()) return;
  const std::u16string section = ToSectionName(name);
  TIniSection* present = document->FindSection(section);
  bool changed = false;
  if (add && present == nullptr) {
    document->FindOrAddSection(section);
    changed = true;
  } else if (!add && present != nullptr) {
    present->Detach();
    present->Free();
    changed = true;
  }
  if (!changed) return;
  file->SetPosition(0);
  document->SaveToStream(file.Get(), true);
  // A shorter document would otherwise leave the tail of the old one behind it.
  file->SetSize(file->GetPosition());
}

}  // namespace slm
