// The shell roots a user starts browsing from, listed on a worker: TShellFolderRootEnum2 posts the
// places of one kind ("drives", "links", "librarys") to a handler on the main thread, one folder at
// a time and then an end mark. Also the shell functions the user-folder lists share: known folders
// (the XDG user folders, the mounted drives, the desktop's bookmarks), link resolution and
// special-folder names.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/app/kvMonitors.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TAppPostBox;
class TUserFolder;

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

// The known folders that have a counterpart here.
enum class TKnownFolder {
  ComputerFolder,  // items: the mounted drives
  Links,           // items: the desktop's bookmarked folders
  Documents,
  Videos,
  Pictures,
  Music,
};

// The folder's path (no trailing "/") and display name. S_OK; E_FILE_NOT_FOUND when the folder is
// switched off or missing; E_NOTIMPL for a known folder that is no single folder.
HRESULT GetKnownFolderNames(TKnownFolder folder, std::u16string& path, std::u16string& name);

// Called per item with its path and display name; setting stop ends the enumeration.
using TKnownFolderItemCallback = std::function<void(const std::u16string& path, const std::u16string& name, bool& stop)>;
// The items of a known folder, in order. Items that are not existing folders are skipped; a link
// (a symbolic link) is replaced by its target, and skipped when that does not resolve. S_OK, or
// E_NOTIMPL for a known folder without items.
HRESULT EnumKnownFolderItems(TKnownFolder folder, const TKnownFolderItemCallback& callback);

// The existing file or folder a symbolic link finally names (an absolute path); a path that is no
// link gives itself. Never asks the user. S_OK, else E_FAIL with target cleared.
HRESULT ResolveShortcutTarget(HWND window, const std::u16string& linkFile, std::u16string& target);

// The special folder's path and display name (SpecialFolderPath, GetShellDisplayName). S_OK, or
// E_FAIL when the folder has none here or does not exist.
HRESULT GetSpecialFolderNames(int32_t csidl, std::u16string& path, std::u16string& name);

// Runs on the main thread for each root (code, folder) in the order found, and once with null as
// the end mark. A handler that keeps the folder clears the slot; otherwise it is released after.
using TShellRootHandler = std::function<void(int32_t code, TUserFolder*& folder)>;

class TShellFolderRootEnum2 : public TActiveMonitor {
 public:
  // Makes the post box to the handler (no box without a postman: nothing arrives).
  TShellFolderRootEnum2(int32_t code, TShellRootHandler handler);
  // Closes and releases the post box: roots still in flight are released unseen. Owners terminate
  // the enumerator first.
  void Dispose() override;
  // Also closes the post box: from here on nothing reaches the handler, whoever releases the
  // enumerator last (the worker may, after its owner is gone).
  void Terminate() override;
  // Starts the worker on Execute, outside the monitor; false when it cannot start.
  bool StartEnum();
  // On the worker: enumerates. The base only posts the end mark.
  virtual void Execute();
  // Clears stop and posts (code, folder); the folder leaves the caller.
  void PostFolder(TUserFolder* folder, bool& stop);

  int32_t Code() const { return mCode; }

 protected:
  ~TShellFolderRootEnum2() override = default;
  void PostEnd();

 private:
  int32_t mCode;
  TAppPostBox* mBox = nullptr;
};

// The enumerator of one kind: its roots with a trailing "/", their kind, and the end mark.
class TWinShellFolderRootEnum2 : public TShellFolderRootEnum2 {
 public:
  TWinShellFolderRootEnum2(std::string kind, int32_t code, TShellRootHandler handler)
      : TShellFolderRootEnum2(code, std::move(handler)), mKind(std::move(kind)) {}
  void Execute() override;
  // Makes the folder (path + "/", name, kind) and posts it.
  void AddRoot(const std::u16string& path, const std::u16string& name, bool& stop);

  const std::string& Kind() const { return mKind; }

 protected:
  ~TWinShellFolderRootEnum2() override = default;

 private:
  std::string mKind;
};

// The factory hook: a started enumerator of a kind (the caller holds the reference), or null when
// no unit serves it (the default).
using TCreateShellRootEnum = TShellFolderRootEnum2* (*)(const std::string& kind, int32_t code,
                                                        TShellRootHandler handler);
extern std::atomic<TCreateShellRootEnum> CreateShellRootEnumHook;
TShellFolderRootEnum2* CreateShellRootEnum(const std::string& kind, int32_t code, TShellRootHandler handler);

// The unit's start-up (run when the program starts): installs the creator of
// TWinShellFolderRootEnum2. Returns the one it replaced.
TCreateShellRootEnum RegisterWinShellFolders();

}  // namespace slm
