// The user-folder lists of this system: "drives" (the mounted drives of the drive manager),
// "links" (the desktop's bookmarked folders, $XDG_CONFIG_HOME/gtk-3.0/bookmarks) and "librarys"
// (the XDG documents, videos, pictures and music folders that exist). Each list fills itself on the
// task queue's worker and merges the result on the main thread, so kept folders keep their
// identity; the drives list refreshes itself when the drive change notifier reports a change.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"
#include "foundation/desktop/kvTaskManager.h"
#include "foundation/desktop/kvUserFolders.h"

namespace slm {

class TDriveManager;
class TList;
class TWin32UserFolderList;

class TWin32UserFolder : public TUserFolder {
 public:
  TWin32UserFolder(std::u16string path, std::u16string displayName, std::u16string iconLocation)
      : TUserFolder(std::move(path), std::move(displayName)), IconLocation(std::move(iconLocation)) {}
  // None without an icon location, else the icon-image hook's image at size x size.
  TImage* GetIcon(int32_t size) override;

  std::u16string IconLocation;

 protected:
  ~TWin32UserFolder() override = default;
};

// Forwards the events it receives to its list.
class TShellEventHandler : public TEventHandler {
 public:
  explicit TShellEventHandler(TWin32UserFolderList* list) : mList(list) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override;

 protected:
  ~TShellEventHandler() override = default;

 private:
  TWin32UserFolderList* mList;
};

// Lists the folders of a kind on the worker.
class TExtractFolderShellTask : public TTask {
 public:
  // A "drives" task takes the drive manager (on the calling thread, the main thread).
  explicit TExtractFolderShellTask(std::string kind);
  void Dispose() override;
  void Execute() override;

  const std::string& Kind() const { return mKind; }
  // TWin32UserFolder items, owned.
  TList* Result() const { return mResult; }

 protected:
  ~TExtractFolderShellTask() override = default;

 private:
  void AddItem(const std::u16string& path, const std::u16string& displayName);
  void AddDrives();
  void AddLinks();
  void AddLibraries();

  std::string mKind;
  TList* mResult;
  TDriveManager* mDriveManager = nullptr;
};

class TWin32UserFolderList : public TUserFolderList {
 public:
  // Subscribes to its own task event and queues the first refresh.
  explicit TWin32UserFolderList(std::string kind);
  void Dispose() override;
  TUserFolder* Items(int32_t index) override;
  int32_t Count() override;
  // Merges a finished task's result (sender: the task manager); main thread.
  virtual void HandleEvent(TObject* sender, int32_t tag, void* param);
  // Queues a new listing.
  void Refresh();

  const std::string& Kind() const { return mKind; }
  int32_t EventId() const { return mEventId; }

 protected:
  ~TWin32UserFolderList() override = default;
  TShellEventHandler* Handler() const { return mHandler; }

 private:
  void Merge(TList* result);

  TList* mFolders;
  std::string mKind;
  int32_t mEventId = 0;
  TShellEventHandler* mHandler = nullptr;
};

class TWin32DrivesList : public TWin32UserFolderList {
 public:
  // Also listens to the drive change notifier (until the handler goes with the list).
  TWin32DrivesList();
  // Merges task results; a drive change queues a refresh.
  void HandleEvent(TObject* sender, int32_t tag, void* param) override;

 protected:
  ~TWin32DrivesList() override = default;
};

// The unit's start-up: installs the creator that answers "drives", "links" and "librarys" (exact
// names) with one shared list each, made on first request, and passes other kinds to the creator
// it replaced. Idempotent; returns the creator that was there before.
TCreateUserFolderList RegisterWin32UserFolders();
// The unit's end: puts the replaced creator back and frees the three lists. Main thread.
void FinalizeWin32UserFolders();

}  // namespace slm
