// TAsyncFileBrowser: lists folders on a worker thread, one request at a time, and posts each
// finished listing (TThreadFileList of TFileInfoEx, folders first in natural order) to a handler
// on the main thread. A missing or unreadable folder gets no answer.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "foundation/app/kvAppPostman.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/winDiskUtils.h"

namespace slm {

// The code of a posted listing.
constexpr int32_t kFolderListedCode = 356;

// One listed entry with what the views need without asking the disk again.
class TFileInfoEx : public TRefObject {
 public:
  // Stores the path; with CheckSubfolders set, probes the entry for a subfolder (errors ignored).
  void SetPath(const std::u16string& path);
  void SetDisplayName(const std::u16string& name);
  // The display name when set, else the file name.
  const std::u16string& GetDisplayName() const { return HasDisplayName ? DisplayName : Params.Name; }

  bool NoSubfolders = false;  // the probe ran and found no subfolder
  std::u16string Path;
  bool CheckSubfolders = false;
  std::u16string DisplayName;
  bool HasDisplayName = false;
  TFileParams Params;
  std::u16string IconLocation;

 protected:
  ~TFileInfoEx() override = default;
};

// The answer to one request: TFileInfoEx items, owned.
class TThreadFileList : public TList {
 public:
  TThreadFileList(std::u16string root, std::u16string relativePath, std::u16string requestId)
      : Root(std::move(root)), RelativePath(std::move(relativePath)), RequestId(std::move(requestId)) {}
  void Dispose() override;
  TFileInfoEx* Entry(int32_t index) const { return static_cast<TFileInfoEx*>(GetItem(index)); }

  std::u16string Root;
  std::u16string RelativePath;  // the request's folder, unchanged
  std::u16string RequestId;

 protected:
  ~TThreadFileList() override = default;
};

// Folders before files; folders by display name, then file name; files by file name; all natural.
int CompareListedEntries(TObject* a, TObject* b);

class TAsyncFileBrowser : public TActiveMonitor {
 public:
  // An empty root stays empty, another gets a trailing "/". The handler runs on the main thread
  // with kFolderListedCode and the TThreadFileList; clearing the variable keeps the list.
  TAsyncFileBrowser(const std::u16string& root, TPostBoxHandler handler);
  // The owner terminates (and waits for) the browser first; results still in flight are dropped.
  void Dispose() override;

  // id and folder are UTF-8; the folder is relative to the root. Urgent requests go first.
  void Request(TObject* requester, const std::string& id, const std::string& folder, bool urgent);
  void SetCheckSubfolders(bool value);
  void SetFoldersOnly(bool value);
  // False (nothing changed) unless both sides are at least 1.
  bool SetIconSize(int32_t width, int32_t height);
  TPoint IconSize();
  const std::u16string& Root() const { return mRoot; }

 protected:
  ~TAsyncFileBrowser() override = default;

 private:
  void Execute();
  void ListRequest(const std::string& request);

  TAppPostBox* mPostBox = nullptr;
  std::deque<std::string> mQueue;  // under the monitor: id "|" folder
  std::u16string mRoot;
  TPoint mIconSize{16, 16};
  bool mCheckSubfolders = true;
  bool mFoldersOnly = true;
};

}  // namespace slm
