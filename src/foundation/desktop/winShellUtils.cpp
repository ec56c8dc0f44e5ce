/*
 * Answers shell-style questions about slash-separated paths by asking the file system. Path text
 * is cut into names and joined again by two small helpers; FindChildByName matches one name in one
 * folder, ResolvePath repeats that down a whole path, and TShellFolder::CreateFromPath turns the
 * outcome into linked nodes. A node stores its own name and a counted reference to its parent, so
 * full paths are rebuilt by walking up the chain. In the lookup functions an empty folder string
 * stands for the root.
 */
#include "foundation/desktop/winShellUtils.h"

#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

bool Exists(const std::u16string& path) { return FileAPI->GetAttributes(path) != -1; }

// The names of a path, without empty ones (so "/a//b/" has the names "a" and "b").
std::vector<std::u16string> SplitNames(const std::u16string& path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  // The bound includes size() so that the last name can end at the end of the text; start then
  // becomes size() + 1 and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Takes the names from first up to but not including last, without a leading slash; first == last
// gives an empty string.
std::u16string JoinNames(const std::vector<std::u16string>& names, size_t first, size_t last) {
  std::u16string s;
  for (size_t i = first; i < last; ++i) {
    if (!s.empty()) s += u'/';
    s += names[i];
  }
  return s;
}

std::u16string FolderOrRoot(const std::u16string& folder) { return folder.empty() ? std::u16string(u"/") : folder; }

std::u16string ExistingFolder(const std::u16string& path) { return DirectoryExistsW(path) ? path : std::u16string(); }

}  // namespace

std::u16string SpecialFolderPath(int32_t csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return ExistingFolder(GetXdgUserFolder(TXdgUserDir::Desktop));
    case CSIDL_PERSONAL: return ExistingFolder(GetDocumentsFolder(false, false));
    case CSIDL_MYMUSIC: return ExistingFolder(GetXdgUserFolder(TXdgUserDir::Music));
    case CSIDL_MYVIDEO: return ExistingFolder(GetXdgUserFolder(TXdgUserDir::Videos));
    case CSIDL_MYPICTURES: return ExistingFolder(GetXdgUserFolder(TXdgUserDir::Pictures));
    case CSIDL_TEMPLATES: return ExistingFolder(GetXdgUserFolder(TXdgUserDir::Templates));
    case CSIDL_APPDATA: return ExistingFolder(GetAppDataFolder(2, false));
    case CSIDL_LOCAL_APPDATA: return ExistingFolder(GetAppDataFolder(1, false));
    case CSIDL_COMMON_APPDATA: return ExistingFolder(GetAppDataFolder(0, false));
    case CSIDL_WINDOWS: return ExistingFolder(GetWindowsFolder(false));
    case CSIDL_PROFILE: return ExistingFolder(GetHomeFolder());
    case CSIDL_COMMON_DOCUMENTS: return ExistingFolder(GetDocumentsFolder(true, false));
    default: return {};
  }
}

std::u16string GetShellDisplayName(const std::u16string& path, uint32_t flags) {
  if (path.empty() || !Exists(path)) return {};
  if ((flags & SHGDN_FORPARSING) != 0 && (flags & SHGDN_INFOLDER) == 0) return path;
  std::vector<std::u16string> names = SplitNames(path);
  // A path such as "/" has no names to take the last of, so the root is answered separately.
  if (names.empty()) return PathRootLength(path) > 0 ? std::u16string(u"/") : path;
  return names.back();
}

bool FindChildByName(const std::u16string& folder, const std::u16string& name, std::u16string& childName) {
  childName.clear();
  // "." and ".." would pass the Exists test below without being children, and a slash would reach
  // into a deeper folder.
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos) return false;
  const std::u16string base = FolderOrRoot(folder);
  if (Exists(JoinPathW(base, name))) {
    childName = name;
    return true;
  }
  TFindData data;
  TSearchHandle h = FileAPI->FindFirst(JoinPathW(base, u"*"), data);
  if (h == kNoSearchHandle) return false;
  bool found = false;
  do {
    // In a do-while loop, continue still runs the FindNext condition, so skipping an entry moves
    // on to the next one.
    if (data.Name == u"." || data.Name == u"..") continue;
    // The smallest match is kept, so the answer does not depend on the order of enumeration: for
    // "ReadMe" with both "readme" and "README" present, "README" wins because 'R' sorts before
    // 'r'.
    if (SameFileNameW(data.Name, name) && (!found || data.Name < childName)) {
      childName = data.Name;
      found = true;
    }
  } while (FileAPI->FindNext(h, data));
  FileAPI->FindClose(h);
  return found;
}

bool ResolvePath(const std::u16string& folder, const std::u16string& path, std::u16string& resolved) {
  resolved.clear();
  std::vector<std::u16string> names = SplitNames(path);
  if (names.empty()) return Exists(FolderOrRoot(folder));
  std::u16string current = FolderOrRoot(folder);
  // One test of the whole path saves the walk when the spelling is already right. It also accepts
  // a ".." that leads somewhere, which the walk below refuses.
  if (Exists(JoinPathW(current, JoinNames(names, 0, names.size())))) {
    resolved = JoinNames(names, 0, names.size());
    return true;
  }
  std::vector<std::u16string> found;
  for (const std::u16string& name : names) {
    std::u16string child;
    // Names found so far are held in a local list, so a failure halfway leaves resolved empty.
    if (!FindChildByName(current, name, child)) return false;
    found.push_back(child);
    current = JoinPathW(current, child);
  }
  resolved = JoinNames(found, 0, found.size());
  return true;
}

// --- TShellFolder ------------------------------------------------------------------------------

TShellFolder::TShellFolder(TShellFolder* parent, const std::u16string& relativePath) {
  std::vector<std::u16string> names = SplitNames(relativePath);
  // For "a/b/c" this node keeps "c" and makes a parent from "a/b", which in turn makes one from
  // "a"; that last node shares the given parent and so adds a reference to it.
  if (names.size() < 2) {
    mParent = parent;
    slm::AddRef(mParent);
    if (!names.empty()) mRelativeId = names[0];
  } else {
    mRelativeId = names.back();
    mParent = New<TShellFolder>(parent, JoinNames(names, 0, names.size() - 1));
  }
  // Path() reads mParent and mRelativeId, so both must be set by now.
  const std::u16string path = Path();
  mIsFolder = DirectoryExistsW(path);
  mParsingName = mRelativeId.empty() ? path : mRelativeId;
  mDisplayName = mParsingName;
}

TShellFolder* TShellFolder::CreateFromPath(TShellFolder* parent, const std::u16string& path) {
  std::u16string resolved;
  if (!ResolvePath(parent ? parent->Path() : std::u16string(), path, resolved))
    SLM_FAIL("TShellFolder.CreateFromPath: can't resolve path");
  return New<TShellFolder>(parent, resolved);
}

void TShellFolder::Dispose() {
  FreeAndNil(mParent);
  TRefObject::Dispose();
}

std::u16string TShellFolder::Path() const {
  const std::u16string base = mParent ? mParent->Path() : std::u16string(u"/");
  return mRelativeId.empty() ? base : JoinPathW(base, mRelativeId);
}

}  // namespace slm
