/*
 * Supplies three shared folder lists, chosen by kind, through a creator function that is put in
 * front of the one already installed. A list queues a task that collects folders into its own
 * result list; when the task manager reports the task, the list's handler passes the event on and
 * Merge moves what is new into the list. The drives list uses the same handler for drive changes
 * and answers them with another task. gCreatorLock guards the saved creator and the three list
 * slots. Registration runs at static initialization, and FinalizeWin32UserFolders undoes it.
 */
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
#include "foundation/desktop/winShellFolders.h"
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
  // Paths that tie in the first comparison are separated by the second, with the flag reversed, so
  // they still get a fixed order.
  const int r = CompareStrW(pa, pb, true);
  return r != 0 ? r : CompareStrW(pa, pb, false);
}

std::u16string LastName(const std::u16string& path) {
  std::u16string name = ExtractFileNameW(path);
  // Falls back to the whole path when there is no last name, so that a drive at the root still has
  // something to show.
  return name.empty() ? path : name;
}

// --- the creator -------------------------------------------------------------------------------

std::mutex gCreatorLock;
// Read and written only under gCreatorLock, as are the list slots below.
TCreateUserFolderList gPrevious = nullptr;
// Slot 0 is drives, 1 links and 2 librarys, matching the index worked out in
// Win32UserFolderCreator.
TWin32UserFolderList* gLists[3] = {nullptr, nullptr, nullptr};

TUserFolderList* Win32UserFolderCreator(const std::string& kind) {
  int index = kind == kDrives ? 0 : kind == kLinks ? 1 : kind == kLibraries ? 2 : -1;
  if (index < 0) {
    TCreateUserFolderList previous;
    {
      // The lock covers only the read. The previous creator runs after it is released, because
      // std::mutex is not recursive and that code might come back here.
      std::lock_guard<std::mutex> lock(gCreatorLock);
      previous = gPrevious;
    }
    return previous ? previous(kind) : nullptr;
  }
  std::lock_guard<std::mutex> lock(gCreatorLock);
  if (!gLists[index])
    gLists[index] = index == 0 ? New<TWin32DrivesList>() : New<TWin32UserFolderList>(kind);
  // No reference is added for the caller; the list belongs to its slot until
  // FinalizeWin32UserFolders takes it out.
  return gLists[index];
}

}  // namespace

// --- TWin32UserFolder --------------------------------------------------------------------------

TImage* TWin32UserFolder::GetIcon(int32_t size) {
  if (IconLocation.empty()) return nullptr;
  return LoadIconImageHook(IconLocation, 1, size, size);
}

// --- TShellEventHandler ------------------------------------------------------------------------

void TShellEventHandler::HandleEvent(TObject* sender, int32_t tag, void* param) {
  if (mList) mList->HandleEvent(sender, tag, param);
}

// --- TExtractFolderShellTask -------------------------------------------------------------------

TExtractFolderShellTask::TExtractFolderShellTask(std::string kind) : mKind(std::move(kind)), mResult(New<TList>()) {
  if (mKind == kDrives) {
    try {
      // Taken at construction so that Execute, which runs on the worker, only uses a pointer it
      // already has.
      mDriveManager = GetDriveManager();
    } catch (const EAbort&) {
      // No drive manager installed (reported): the list stays empty.
    }
  }
}

void TExtractFolderShellTask::Dispose() {
  if (mResult) {
    // After a merge the list is empty; this releases the folders of a task whose result was not
    // merged.
    ReleaseListItemsDetached(mResult);
    FreeAndNil(mResult);
  }
  FreeAndNil(mDriveManager);
  TTask::Dispose();
}

void TExtractFolderShellTask::AddItem(const std::u16string& path, const std::u16string& displayName) {
  std::u16string location;
  // If no location is filled in, it stays empty, and GetIcon then returns null for the folder.
  GetIconLocation(path, location);
  auto* folder = New<TWin32UserFolder>(path, displayName, location);
  folder->Kind = platform::SystemTextToWide(mKind);
  mResult->Add(folder);
}

void TExtractFolderShellTask::AddDrives() {
  if (!mDriveManager) return;
  // Adopt takes over the reference that GetDrives returns, so the drives are released on every way
  // out.
  TRef<TDrives> drives = TRef<TDrives>::Adopt(mDriveManager->GetDrives());
  if (!drives) return;
  for (int32_t i = 0; i < drives->Count(); ++i) {
    TDrive* drive = drives->Items(i);
    // The path is a folder's identity in Merge, so a drive without a root cannot be listed.
    if (drive->Root().empty()) continue;
    AddItem(drive->Root(), drive->Label().empty() ? LastName(drive->Root()) : drive->Label());
  }
}

void TExtractFolderShellTask::AddLinks() {
  EnumKnownFolderItems(TKnownFolder::Links,
                       [this](const std::u16string& path, const std::u16string& name, bool&) { AddItem(path, name); });
}

void TExtractFolderShellTask::AddLibraries() {
  for (TKnownFolder folder : {TKnownFolder::Documents, TKnownFolder::Videos, TKnownFolder::Pictures, TKnownFolder::Music}) {
    std::u16string path, name;
    // A folder that cannot be named is left out and the rest are still tried. The order here does
    // not show, since Merge sorts by path.
    if (GetKnownFolderNames(folder, path, name) == S_OK) AddItem(path, name);
  }
}

void TExtractFolderShellTask::Execute() {
  // An unknown kind matches nothing and leaves the result empty.
  if (mKind == kDrives) AddDrives();
  else if (mKind == kLinks) AddLinks();
  else if (mKind == kLibraries) AddLibraries();
}

// --- TWin32UserFolderList ----------------------------------------------------------------------

TWin32UserFolderList::TWin32UserFolderList(std::string kind) : mFolders(New<TList>()), mKind(std::move(kind)) {
  // The event id and handler must be in place before Refresh, which queues its task under that id;
  // otherwise the result could arrive with nobody listening.
  mEventId = TaskManager()->NewTaskId();
  mHandler = New<TShellEventHandler>(this);
  TaskManager()->AddHandler(mEventId, mHandler);
  Refresh();
}

void TWin32UserFolderList::Dispose() {
  // The handler goes first because it holds a plain pointer to this list, and an event reaching
  // Merge needs mFolders.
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

// Returns at once; the old contents stay visible until the task's result is merged.
void TWin32UserFolderList::Refresh() { TaskManager()->AddTask(mEventId, New<TExtractFolderShellTask>(mKind)); }

void TWin32UserFolderList::HandleEvent(TObject* sender, int32_t, void* param) {
  // The sender is checked before param is cast, because only the task manager's events carry a
  // task there. Drive changes arrive through the same handler and stop here.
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
      // Going from the end down, a deletion does not shift the entries still to be visited. The
      // folder leaves the list before it is freed.
      mFolders->Delete(i);
      folder->Free();
    } else {
      folder->DisplayName = FolderAt(result, j)->DisplayName;
    }
  }
  for (int32_t j = 0; j < result->Count(); ++j) {
    TWin32UserFolder* folder = FolderAt(result, j);
    // With A and B in the list and B and C in the result, A was dropped above, B is skipped here
    // and C moves over. A path that the result holds twice is added once, since its second entry
    // finds the first already in mFolders.
    if (IndexOfPath(mFolders, folder->Path) >= 0) continue;
    // Emptying the slot hands the folder over without shifting the indexes. IndexOfPath reads each
    // entry's Path, so it must not be run on result from here on.
    result->SetItem(j, nullptr);
    mFolders->Add(folder);
  }
  // Pack removes the emptied slots, FreeItems drops the folders that were not taken, and Clear
  // leaves the task's Dispose nothing to release a second time.
  result->Pack();
  result->FreeItems();
  result->Clear();
  // Sorted before the notification, so listeners see the finished order.
  mFolders->Sort(&CompareFolderPaths);
  NotifyChanged();
}

// --- TWin32DrivesList --------------------------------------------------------------------------

TWin32DrivesList::TWin32DrivesList() : TWin32UserFolderList(kDrives) {
  // The base constructor has already made the handler and queued the first listing, so Handler()
  // is valid here.
  DriveChangeNotifier()->Events()->AddHandler(1, Handler());
}

void TWin32DrivesList::HandleEvent(TObject* sender, int32_t tag, void* param) {
  // The base handles task results and ignores other senders, so one event leads either to a merge
  // or to a refresh.
  TWin32UserFolderList::HandleEvent(sender, tag, param);
  if (sender != nullptr && sender == static_cast<TObject*>(DriveChangeNotifier())) Refresh();
}

// --- start-up and end --------------------------------------------------------------------------

TCreateUserFolderList RegisterWin32UserFolders() {
  std::lock_guard<std::mutex> lock(gCreatorLock);
  TCreateUserFolderList current = CreateUserFolderListHook.load(std::memory_order_acquire);
  // Saving this creator as its own predecessor would make it call itself without end for other
  // kinds.
  if (current == &Win32UserFolderCreator) return current;
  gPrevious = current;
  CreateUserFolderListHook.store(&Win32UserFolderCreator, std::memory_order_release);
  return current;
}

void FinalizeWin32UserFolders() {
  TWin32UserFolderList* lists[3];
  {
    std::lock_guard<std::mutex> lock(gCreatorLock);
    // If another creator has been installed since, the hook is left alone and gPrevious kept,
    // because that creator may still pass kinds on to this one.
    if (CreateUserFolderListHook.load(std::memory_order_acquire) == &Win32UserFolderCreator) {
      CreateUserFolderListHook.store(gPrevious, std::memory_order_release);
      gPrevious = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
      // Emptying the slots under the lock means that a later request makes a new list and does not
      // get one that is being freed.
      lists[i] = gLists[i];
      gLists[i] = nullptr;
    }
  }
  // Freed outside the lock, because disposing of a list runs code that should not hold up or
  // re-enter the creator.
  for (TWin32UserFolderList* list : lists) Free(list);
}

namespace {
// The unit's start-up, whenever the unit is part of the program: programs get the "drives",
// "links" and "librarys" lists without installing anything themselves.
[[maybe_unused]] const TCreateUserFolderList gStartUpUserFolderCreator = RegisterWin32UserFolders();
}  // namespace

}  // namespace slm
