/*
 * Request queues "id|folder" strings, Execute takes them one at a time on the worker, and
 * ListRequest turns each into a sorted list for the post box. While the worker runs, the queue and
 * the settings are touched only under the monitor, and the disk is read outside it. The root and
 * the post box are read without the lock, so they must stay unchanged until the worker has ended.
 */
#include "editor/filebrowser/background/kvAsyncFileBrowser.h"

#include <exception>

#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {

namespace {

constexpr uint16_t kReadOnlyOrSystem = 0x0005;

}  // namespace

// --- TFileInfoEx ------------------------------------------------------------------------------------

void TFileInfoEx::SetPath(const std::u16string& path) {
  Path = path;
  if (!CheckSubfolders) return;
  // Assumed until the callback meets a folder, so a probe that throws before that also leaves it
  // true.
  NoSubfolders = true;
  try {
    std::u16string folder = path;
    SetTrailingBackslash(folder, true);
    // The first subfolder answers the question: the rest of a large folder is never read.
    EnumFolder(nullptr, folder, u"*.*", [this](void*, int32_t, const TFileParams& params, bool& stop) {
      if (params.Folder) {
        NoSubfolders = false;
        stop = true;
      }
      return false;
    });
  } catch (const std::exception&) {
    // A file, or a folder that cannot be read, keeps what was set.
  }
}

void TFileInfoEx::SetDisplayName(const std::u16string& name) {
  DisplayName = name;
  HasDisplayName = true;
}

// --- TThreadFileList --------------------------------------------------------------------------------

void TThreadFileList::Dispose() {
  FreeItems();
  TList::Dispose();
}

// Both items are cast and read without a nil check, so a list must be packed before it is sorted.
int CompareListedEntries(TObject* a, TObject* b) {
  const auto* x = static_cast<const TFileInfoEx*>(a);
  const auto* y = static_cast<const TFileInfoEx*>(b);
  if (x->Params.Folder != y->Params.Folder) return x->Params.Folder ? -1 : 1;
  if (x->Params.Folder) {
    const int byDisplay = CompareNamesNatural(x->GetDisplayName(), y->GetDisplayName());
    if (byDisplay != 0) return byDisplay;
  }
  return CompareNamesNatural(x->Params.Name, y->Params.Name);
}

// --- TAsyncFileBrowser ------------------------------------------------------------------------------

TAsyncFileBrowser::TAsyncFileBrowser(const std::u16string& root, TPostBoxHandler handler) : mRoot(root) {
  SetTrailingBackslash(mRoot, !mRoot.empty());
  if (TAppPostman* postman = AppPostman()) mPostBox = postman->CreatePostBox(std::move(handler));
  // Started last, because the worker reads mRoot and mPostBox without the lock and needs both in
  // place.
  Start(false, [this] { Execute(); });
}

void TAsyncFileBrowser::Dispose() {
  mQueue.clear();
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  TActiveMonitor::Dispose();
}

void TAsyncFileBrowser::Request(TObject*, const std::string& id, const std::string& folder, bool urgent) {
  TLocked<TMonitor> lock(this);
  // The first "|" separates the parts, so an id must not contain one. Urgent requests C and then
  // D, added to A, B, are served as D, C, A, B.
  std::string request = id + "|" + folder;
  if (urgent)
    mQueue.push_front(std::move(request));
  else
    mQueue.push_back(std::move(request));
}

void TAsyncFileBrowser::SetCheckSubfolders(bool value) {
  TLocked<TMonitor> lock(this);
  mCheckSubfolders = value;
}

void TAsyncFileBrowser::SetFoldersOnly(bool value) {
  TLocked<TMonitor> lock(this);
  mFoldersOnly = value;
}

bool TAsyncFileBrowser::SetIconSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return false;
  TLocked<TMonitor> lock(this);
  mIconSize = TPoint{width, height};
  return true;
}

TPoint TAsyncFileBrowser::IconSize() {
  TLocked<TMonitor> lock(this);
  return mIconSize;
}

void TAsyncFileBrowser::Execute() {
  while (!Terminated()) {
    std::string request;
    bool taken = false;
    Enter();
    while (!Terminated()) {
      if (!mQueue.empty()) {
        request = std::move(mQueue.front());
        mQueue.pop_front();
        taken = true;
        break;
      }
      // Waits with the monitor held and inside a loop, so the queue and the termination flag are
      // tested again after each wake.
      Wait();
    }
    Leave();
    if (taken && !Terminated()) ListRequest(request);
  }
}

void TAsyncFileBrowser::ListRequest(const std::string& request) {
  bool checkSubfolders = false, foldersOnly = false;
  {
    TLocked<TMonitor> lock(this);
    checkSubfolders = mCheckSubfolders;
    foldersOnly = mFoldersOnly;
  }
  // "7|Photos" gives id "7" and relative folder "Photos". Without a bar the whole text is the id
  // and the root itself is listed.
  const size_t bar = request.find('|');
  const std::u16string id = UTF8ToWide(request.substr(0, bar));
  const std::u16string relative = bar == std::string::npos ? std::u16string() : UTF8ToWide(request.substr(bar + 1));
  std::u16string folder = mRoot + relative;
  SetTrailingBackslash(folder, true);
  if (!DirectoryExistsW(folder)) return;
  try {
    TRef<TThreadFileList> list = MakeRef<TThreadFileList>(mRoot, relative, id);
    ListFolder(folder, list.Get());
    for (int32_t i = 0; i < list->Count(); ++i) {
      // The raw entry's reference moves out and its slot is cleared. An entry that is filtered out
      // or fails therefore leaves nil behind, never a TFileInfo that later code would read as a
      // TFileInfoEx.
      TRef<TFileInfo> found = TRef<TFileInfo>::Adopt(static_cast<TFileInfo*>(list->GetItem(i)));
      list->SetItem(i, nullptr);
      if (!found || (foldersOnly && !found->Params.Folder)) continue;
      try {
        TRef<TFileInfoEx> entry = MakeRef<TFileInfoEx>();
        entry->CheckSubfolders = checkSubfolders;
        entry->Params = found->Params;
        const std::u16string path = folder + found->Params.Name;
        if (found->Params.Folder) {
          entry->IconLocation = FolderIconLocation(path);
        } else {
          const std::u16string ext = FileInfoExtension(found.Get());
          // Programs and screen savers carry icons of their own, so they are located by path;
          // other files share their extension's icon.
          entry->IconLocation =
              SameTextW(ext, u".exe") || SameTextW(ext, u".scr") ? PathIconLocation(path) : ExtensionIconLocation(ext);
        }
        entry->SetPath(path);
        std::u16string name;
        // Windows marks folders with custom settings as read-only or system, so the text is looked
        // up for those alone.
        if (found->Params.Folder && (found->Params.Attributes & kReadOnlyOrSystem) != 0 && FolderInfoText(path, name))
          entry->SetDisplayName(name);
        list->SetItem(i, entry.Detach());
      } catch (const std::exception&) {
        // The entry is dropped; the rest of the folder is still shown.
      }
    }
    // Removes the cleared slots, which the comparison could not read.
    list->Pack();
    list->Sort(&CompareListedEntries);
    if (Terminated() || mPostBox == nullptr) return;
    mPostBox->Post(kFolderListedCode, list.Detach());
  } catch (const std::exception&) {
    // A folder that vanished or cannot be read gets no answer; the next request is served.
  }
}

}  // namespace slm
