#include "foundation/desktop/winUserFolders.h"

#include <fstream>
#include <mutex>

#include "platform/base/PlatformSystem.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/desktop/kvIconUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/desktop/winShellNotification.h"

namespace slm {

namespace {

constexpr const char* kDrives = "drives";
constexpr const char* kLinks = "links";
constexpr const char* kLibraries = "librarys";

TWin32UserFolder* FolderAt(TList* list, int32_t i) { return static_cast<TWin32UserFolder*>(list->GetItem(i)); }

// Index of the folder with exactly this path, or -1. Paths here are case-sensitive: two folders
// whose paths differ only in case are two folders.
int32_t IndexOfPath(TList* list, const std::u16string& path) {
  for (int32_t i = 0; i < list->Count(); ++i)
    if (FolderAt(list, i)->Path == path) return i;
  return -1;
}

int CompareFolderPaths(TObject* a, TObject* b) {
  const std::u16string& pa = static_cast<TWin32UserFolder*>(a)->Path;
  const std::u16string& pb = static_cast<TWin32UserFolder*>(b)->Path;
  const int r = CompareStrW(pa, pb, true);
  return r != 0 ? r : CompareStrW(pa, pb, false);
}

// The local path of a "file:" address (empty host or "localhost"), percent escapes decoded; empty
// for any other address.
std::string LocalPathOfUri(const std::string& uri) {
  static const std::string kScheme = "file://";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
  std::string rest = uri.substr(kScheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigitValue(rest[i + 1]) >= 0 && HexDigitValue(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(HexDigitValue(rest[i + 1]) * 16 + HexDigitValue(rest[i + 2]));
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

std::u16string LastName(const std::u16string& path) {
  std::u16string name = ExtractFileNameW(path);
  return name.empty() ? path : name;
}

// --- the creator -------------------------------------------------------------------------------

std::mutex gCreatorLock;
TCreateUserFolderList gPrevious = nullptr;
TWin32UserFolderList* gLists[3] = {nullptr, nullptr, nullptr};

TUserFolderList* Win32UserFolderCreator(const std::string& kind) {
  int index = kind == kDrives ? 0 : kind == kLinks ? 1 : kind == kLibraries ? 2 : -1;
  if (index < 0) {
    TCreateUserFolderList previous;
    {
      std::lock_guard<std::mutex> lock(gCreatorLock);
      previous = gPrevious;
    }
    return previous ? previous(kind) : nullptr;
  }
  std::lock_guard<std::mutex> lock(gCreatorLock);
  if (!gLists[index])
    gLists[index] = index == 0 ? New<TWin32DrivesList>() : New<TWin32UserFolderList>(kind);
  return gLists[index];
}

}  // namespace

// --- TWin32UserFolder --------------------------------------------------------------------------

TImage* TWin32UserFolder::GetIcon(int32_t size) {
  if (IconLocation.empty()) return nullptr;
  return LoadIconImage(IconLocation, 1, size, size);
}

// --- TShellEventHandler ------------------------------------------------------------------------

void TShellEventHandler::HandleEvent(TObject* sender, int32_t tag, void* param) {
  if (mList) mList->HandleEvent(sender, tag, param);
}

// --- TExtractFolderShellTask -------------------------------------------------------------------

TExtractFolderShellTask::TExtractFolderShellTask(std::string kind) : mKind(std::move(kind)), mResult(New<TList>()) {
  if (mKind == kDrives) {
    try {
      mDriveManager = GetDriveManager();
    } catch (const EAbort&) {
      // No drive manager installed (reported): the list stays empty.
    }
  }
}

void TExtractFolderShellTask::Dispose() {
  if (mResult) {
    ReleaseListItemsDetached(mResult);
    FreeAndNil(mResult);
  }
  FreeAndNil(mDriveManager);
  TTask::Dispose();
}

void TExtractFolderShellTask::AddItem(const std::u16string& path, const std::u16string& displayName) {
  std::u16string location;
  GetIconLocation(path, location);
  mResult->Add(New<TWin32UserFolder>(path, displayName, location));
}

void TExtractFolderShellTask::AddDrives() {
  if (!mDriveManager) return;
  TRef<TDrives> drives = TRef<TDrives>::Adopt(mDriveManager->GetDrives());
  if (!drives) return;
  for (int32_t i = 0; i < drives->Count(); ++i) {
    TDrive* drive = drives->Items(i);
    if (drive->Root().empty()) continue;
    AddItem(drive->Root(), drive->Label().empty() ? LastName(drive->Root()) : drive->Label());
  }
}

void TExtractFolderShellTask::AddLinks() {
  const std::u16string config = GetXdgBaseFolder(TXdgBaseDir::ConfigHome);
  if (config.empty()) return;
  std::ifstream in(SysPath(JoinPathW(config, u"gtk-3.0/bookmarks")), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    const std::string path8 = LocalPathOfUri(line.substr(0, blank));
    if (path8.empty()) continue;
    const std::u16string path = platform::SystemTextToWide(path8);
    // A bookmark whose folder is gone is left out, as a link whose target cannot be resolved.
    if (!DirectoryExistsW(path)) continue;
    std::u16string name = blank == std::string::npos ? std::u16string() : platform::SystemTextToWide(line.substr(blank + 1));
    AddItem(path, name.empty() ? LastName(path) : name);
  }
}

void TExtractFolderShellTask::AddLibraries() {
  for (TXdgUserDir dir : {TXdgUserDir::Documents, TXdgUserDir::Videos, TXdgUserDir::Pictures, TXdgUserDir::Music}) {
    const std::u16string path = GetXdgUserFolder(dir);
    if (!path.empty() && DirectoryExistsW(path)) AddItem(path, LastName(path));
  }
}

void TExtractFolderShellTask::Execute() {
  if (mKind == kDrives) AddDrives();
  else if (mKind == kLinks) AddLinks();
  else if (mKind == kLibraries) AddLibraries();
}

// --- TWin32UserFolderList ----------------------------------------------------------------------

TWin32UserFolderList::TWin32UserFolderList(std::string kind) : mFolders(New<TList>()), mKind(std::move(kind)) {
  mEventId = TaskManager()->NewTaskId();
  mHandler = New<TShellEventHandler>(this);
  TaskManager()->AddHandler(mEventId, mHandler);
  Refresh();
}

void TWin32UserFolderList::Dispose() {
  FreeAndNil(mHandler);
  if (mFolders) {
    ReleaseListItemsDetached(mFolders);
    FreeAndNil(mFolders);
  }
  TUserFolderList::Dispose();
}

TUserFolder* TWin32UserFolderList::Items(int32_t index) {
  return index >= 0 && index < mFolders->Count() ? FolderAt(mFolders, index) : nullptr;
}

int32_t TWin32UserFolderList::Count() { return mFolders->Count(); }

void TWin32UserFolderList::Refresh() { TaskManager()->AddTask(mEventId, New<TExtractFolderShellTask>(mKind)); }

void TWin32UserFolderList::HandleEvent(TObject* sender, int32_t, void* param) {
  if (sender == nullptr || sender != static_cast<TObject*>(TaskManager())) return;
  auto* task = dynamic_cast<TExtractFolderShellTask*>(static_cast<TObject*>(param));
  if (task && task->Result()) Merge(task->Result());
}

void TWin32UserFolderList::Merge(TList* result) {
  // Folders still present keep their object and take the new display name; the others go.
  for (int32_t i = mFolders->Count() - 1; i >= 0; --i) {
    TWin32UserFolder* folder = FolderAt(mFolders, i);
    const int32_t j = IndexOfPath(result, folder->Path);
    if (j < 0) {
      mFolders->Delete(i);
      folder->Free();
    } else {
      folder->DisplayName = FolderAt(result, j)->DisplayName;
    }
  }
  for (int32_t j = 0; j < result->Count(); ++j) {
    TWin32UserFolder* folder = FolderAt(result, j);
    if (IndexOfPath(mFolders, folder->Path) >= 0) continue;
    result->SetItem(j, nullptr);
    mFolders->Add(folder);
  }
  result->Pack();
  result->FreeItems();
  result->Clear();
  mFolders->Sort(&CompareFolderPaths);
  NotifyChanged();
}

// --- TWin32DrivesList --------------------------------------------------------------------------

TWin32DrivesList::TWin32DrivesList() : TWin32UserFolderList(kDrives) {
  DriveChangeNotifier()->Events()->AddHandler(1, Handler());
}

void TWin32DrivesList::HandleEvent(TObject* sender, int32_t tag, void* param) {
  TWin32UserFolderList::HandleEvent(sender, tag, param);
  if (sender != nullptr && sender == static_cast<TObject*>(DriveChangeNotifier())) Refresh();
}

// --- start-up and end --------------------------------------------------------------------------

TCreateUserFolderList RegisterWin32UserFolders() {
  std::lock_guard<std::mutex> lock(gCreatorLock);
  TCreateUserFolderList current = CreateUserFolderListHook.load(std::memory_order_acquire);
  if (current == &Win32UserFolderCreator) return current;
  gPrevious = current;
  CreateUserFolderListHook.store(&Win32UserFolderCreator, std::memory_order_release);
  return current;
}

void FinalizeWin32UserFolders() {
  TWin32UserFolderList* lists[3];
  {
    std::lock_guard<std::mutex> lock(gCreatorLock);
    if (CreateUserFolderListHook.load(std::memory_order_acquire) == &Win32UserFolderCreator) {
      CreateUserFolderListHook.store(gPrevious, std::memory_order_release);
      gPrevious = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
      lists[i] = gLists[i];
      gLists[i] = nullptr;
    }
  }
  for (TWin32UserFolderList* list : lists) Free(list);
}

namespace {
// The unit's start-up, whenever the unit is part of the program: programs get the "drives",
// "links" and "librarys" lists without installing anything themselves.
[[maybe_unused]] const TCreateUserFolderList gStartUpUserFolderCreator = RegisterWin32UserFolders();
}  // namespace

}  // namespace slm
