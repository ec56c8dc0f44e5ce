/*
 * Lists root folders (mounted drives, desktop bookmarks, the user's media and document folders)
 * and hands them one at a time to a handler. CreateShellRootEnum calls the creator held in an
 * atomic hook, which this unit fills at start-up; that creator builds an enumerator and starts it.
 * The enumerator's Execute picks a source by its kind string, wraps each path and name in a folder
 * object and posts it through a post box, then posts null as the end mark. The free functions
 * underneath report through HRESULT and can be used without an enumerator.
 */
#include "foundation/desktop/winShellFolders.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "foundation/app/kvAppPostman.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvIconUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winShellUtils.h"
#include "foundation/desktop/winUserFolders.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformSystem.h"

namespace slm {

// Constant-initialized, so it already holds null before any start-up initializer runs and a
// creator registered there is not overwritten later.
std::atomic<TCreateShellRootEnum> CreateShellRootEnumHook{nullptr};

namespace {

// The local path of a "file:" address (empty host or "localhost"), percent escapes decoded; empty
// for any other address.
std::string LocalPathOfUri(const std::string& uri) {
  static const std::string kScheme = "file://";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
  std::string rest = uri.substr(kScheme.size());
  // Only the prefix is removed here; the next test rejects what is left unless it starts with a
  // slash, so "localhostx/a" gives "x/a" and is refused.
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Both digits must exist: "/a%20b" becomes "/a b", while a cut-off "%2" at the end is copied
    // as it stands. The decoded values are raw bytes, so a multi-byte character is put together
    // from several escapes.
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigitValue(rest[i + 1]) >= 0 && HexDigitValue(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(HexDigitValue(rest[i + 1]) * 16 + HexDigitValue(rest[i + 2]));
      // A zero byte would end the path early once it is passed on as a C string, so the whole
      // address is refused.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

std::u16string ItemName(const std::u16string& path) {
  std::u16string name = GetShellDisplayName(path, SHGDN_NORMAL);
  return name.empty() ? path : name;
}

bool IsSymbolicLink(const std::u16string& path) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and never report a link.
  return ::lstat(SysPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

HRESULT EnumDrives(const TKnownFolderItemCallback& callback) {
  TDriveManager* manager = nullptr;
  try {
    manager = GetDriveManager();
  } catch (const EAbort&) {
    // No drive manager installed (reported): there are no drives.
    return S_OK;
  }
  TRef<TDriveManager> hold = TRef<TDriveManager>::Adopt(manager);
  TRef<TDrives> drives = TRef<TDrives>::Adopt(manager ? manager->GetDrives() : nullptr);
  if (!drives) return S_OK;
  bool stop = false;
  for (int32_t i = 0; i < drives->Count() && !stop; ++i) {
    TDrive* drive = drives->Items(i);
    // Drives without a root folder that exists now are left out.
    if (drive->Root().empty() || !DirectoryExistsW(drive->Root())) continue;
    callback(drive->Root(), drive->Label().empty() ? ItemName(drive->Root()) : drive->Label(), stop);
  }
  return S_OK;
}

// $XDG_CONFIG_HOME/gtk-3.0/bookmarks: one "file:" address per line, then optionally a blank and
// the label.
HRESULT EnumBookmarks(const TKnownFolderItemCallback& callback) {
  const std::u16string config = GetXdgBaseFolder(TXdgBaseDir::ConfigHome);
  if (config.empty()) return S_OK;
  std::ifstream in(SysPath(JoinPathW(config, u"gtk-3.0/bookmarks")), std::ios::binary);
  std::string line;
  bool stop = false;
  while (!stop && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    const std::string path8 = LocalPathOfUri(line.substr(0, blank));
    if (path8.empty()) continue;
    std::u16string path = platform::SystemTextToWide(path8);
    // A bookmark whose folder is gone is no item of the file system.
    if (!DirectoryExistsW(path)) continue;
    std::u16string name =
        blank == std::string::npos ? std::u16string() : platform::SystemTextToWide(line.substr(blank + 1));
    // The name is settled before a link is resolved, so an unlabelled bookmark is named after the
    // link and not after its target.
    if (name.empty()) name = ItemName(path);
    if (IsSymbolicLink(path)) {
      std::u16string target;
      if (ResolveShortcutTarget(nullptr, path, target) != S_OK) continue;
      path = target;
    }
    callback(path, name, stop);
  }
  return S_OK;
}

}  // namespace

// Both outputs are empty unless S_OK is returned. A folder that is configured but missing on disk
// counts as not found.
HRESULT GetKnownFolderNames(TKnownFolder folder, std::u16string& path, std::u16string& name) {
  path.clear();
  name.clear();
  TXdgUserDir dir;
  switch (folder) {
    case TKnownFolder::Documents:
      dir = TXdgUserDir::Documents;
      break;
    case TKnownFolder::Videos:
      dir = TXdgUserDir::Videos;
      break;
    case TKnownFolder::Pictures:
      dir = TXdgUserDir::Pictures;
      break;
    case TKnownFolder::Music:
      dir = TXdgUserDir::Music;
      break;
    default:
      return E_NOTIMPL;
  }
  const std::u16string found = GetXdgUserFolder(dir);
  if (found.empty() || !DirectoryExistsW(found)) return E_FILE_NOT_FOUND;
  path = found;
  name = ItemName(found);
  return S_OK;
}

HRESULT EnumKnownFolderItems(TKnownFolder folder, const TKnownFolderItemCallback& callback) {
  switch (folder) {
    case TKnownFolder::ComputerFolder:
      return EnumDrives(callback);
    case TKnownFolder::Links:
      return EnumBookmarks(callback);
    default:
      return E_NOTIMPL;
  }
}

// Resolves the links in all parts of the path, not just the last, and fails when a part does not
// exist, as with a dangling link. The target is cleared first, so it must not be the same string
// as linkFile.
HRESULT ResolveShortcutTarget(HWND /*window*/, const std::u16string& linkFile, std::u16string& target) {
  target.clear();
  if (linkFile.empty()) return E_FAIL;
  char* resolved = ::realpath(SysPath(linkFile).c_str(), nullptr);
  if (!resolved) return E_FAIL;
  target = platform::SystemTextToWide(resolved);
  // With a null buffer realpath allocates the result by malloc, so it is released with free.
  std::free(resolved);
  return S_OK;
}

// Gives both strings or neither: a path without a display name also fails.
HRESULT GetSpecialFolderNames(int32_t csidl, std::u16string& path, std::u16string& name) {
  path = SpecialFolderPath(csidl);
  name = path.empty() ? std::u16string() : GetShellDisplayName(path, SHGDN_NORMAL);
  if (path.empty() || name.empty()) {
    path.clear();
    name.clear();
    return E_FAIL;
  }
  return S_OK;
}

// --- TShellFolderRootEnum2 ---------------------------------------------------------------------

TShellFolderRootEnum2::TShellFolderRootEnum2(int32_t code, TShellRootHandler handler) : mCode(code) {
  // Without a postman there is no box; the other methods test mBox for that.
  if (TAppPostman* postman = AppPostman())
    mBox = postman->CreatePostBox([handler = std::move(handler)](int32_t id, TObject*& object) {
      auto* folder = static_cast<TUserFolder*>(object);
      if (handler) handler(id, folder);
      // Written back so that a change the handler makes to the pointer reaches the box.
      object = folder;
    });
}

void TShellFolderRootEnum2::Dispose() {
  if (mBox) {
    mBox->Close();
    FreeAndNil(mBox);
  }
  TActiveMonitor::Dispose();
}

void TShellFolderRootEnum2::Terminate() {
  TActiveMonitor::Terminate();
  if (mBox) mBox->Close();
}

bool TShellFolderRootEnum2::StartEnum() {
  // The callable captures this, so the object has to outlive the run.
  return Start(false, [this] { Execute(); });
}

void TShellFolderRootEnum2::Execute() { PostEnd(); }

// Passes the folder on: to the box, or to GiveBackObject when there is none, so the caller must
// not use it afterwards. Since stop is always set to false, the loops over drives and bookmarks
// run to their end.
void TShellFolderRootEnum2::PostFolder(TUserFolder* folder, bool& stop) {
  stop = false;
  if (mBox)
    mBox->Post(mCode, folder);
  else
    GiveBackObject(folder);
}

void TShellFolderRootEnum2::PostEnd() {
  // Null can serve as the end mark because AddRoot posts only newly created folders.
  if (mBox) mBox->Post(mCode, nullptr);
}

void TWinShellFolderRootEnum2::AddRoot(const std::u16string& path, const std::u16string& name, bool& stop) {
  std::u16string location;
  GetIconLocation(path, location);
  auto* folder = New<TWin32UserFolder>(IncludeTrailingBackslashW(path), name, location);
  folder->Kind = platform::SystemTextToWide(mKind);
  PostFolder(folder, stop);
}

// Results of the listing calls are ignored, so a failed listing or an unknown kind still reaches
// PostEnd and the handler sees an end.
void TWinShellFolderRootEnum2::Execute() {
  auto add = [this](const std::u16string& path, const std::u16string& name, bool& stop) { AddRoot(path, name, stop); };
  if (mKind == "drives") {
    EnumKnownFolderItems(TKnownFolder::ComputerFolder, add);
  } else if (mKind == "links") {
    EnumKnownFolderItems(TKnownFolder::Links, add);
  } else if (mKind == "librarys") {
    for (TKnownFolder folder : {TKnownFolder::Documents, TKnownFolder::Videos, TKnownFolder::Pictures, TKnownFolder::Music}) {
      std::u16string path, name;
      bool stop = false;
      if (GetKnownFolderNames(folder, path, name) == S_OK) AddRoot(path, name, stop);
    }
  }
  PostEnd();
}

// --- the hook ----------------------------------------------------------------------------------

TShellFolderRootEnum2* CreateShellRootEnum(const std::string& kind, int32_t code, TShellRootHandler handler) {
  // Loaded once, so the null test and the call use the same pointer even if the hook is exchanged
  // in between. With no creator the result is null and the handler is not called.
  const TCreateShellRootEnum create = CreateShellRootEnumHook.load(std::memory_order_acquire);
  return create ? create(kind, code, std::move(handler)) : nullptr;
}

namespace {

TShellFolderRootEnum2* WinCreateShellRootEnum(const std::string& kind, int32_t code, TShellRootHandler handler) {
  TRef<TWinShellFolderRootEnum2> created = MakeRef<TWinShellFolderRootEnum2>(kind, code, std::move(handler));
  created->StartEnum();
  // Until here the TRef holds the object, which covers an exception from StartEnum; Detach then
  // hands the reference to the caller.
  return created.Detach();
}

[[maybe_unused]] const TCreateShellRootEnum gPreviousRootEnumCreator = RegisterWinShellFolders();

}  // namespace

TCreateShellRootEnum RegisterWinShellFolders() {
  // The exchange swaps and returns the former creator in one step, so a caller can put it back.
  return CreateShellRootEnumHook.exchange(&WinCreateShellRootEnum, std::memory_order_acq_rel);
}

}  // namespace slm
