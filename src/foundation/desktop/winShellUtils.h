// The shell namespace over paths: special folders by their CSIDL numbers, display names, resolving
// a path name by name (exactly, else ignoring case), and TShellFolder, a node of the namespace
// with its chain of parents.
//
// The namespace's root is the file system's root "/"; an item is named by its name in its folder,
// and a chain of items is a path. Item-id lists have no counterpart: wherever one would be passed,
// a path relative to the folder is.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

// Special folders (the system's CSIDL numbers) that have a counterpart here; the others name none.
constexpr int32_t CSIDL_DESKTOP = 0x0000;           // the XDG desktop folder
constexpr int32_t CSIDL_PERSONAL = 0x0005;          // documents
constexpr int32_t CSIDL_MYMUSIC = 0x000D;
constexpr int32_t CSIDL_MYVIDEO = 0x000E;
constexpr int32_t CSIDL_DESKTOPDIRECTORY = 0x0010;  // the XDG desktop folder
constexpr int32_t CSIDL_DRIVES = 0x0011;            // the computer: no folder of its own
constexpr int32_t CSIDL_TEMPLATES = 0x0015;
constexpr int32_t CSIDL_APPDATA = 0x001A;           // roaming: the XDG configuration home
constexpr int32_t CSIDL_LOCAL_APPDATA = 0x001C;     // the XDG data home
constexpr int32_t CSIDL_COMMON_APPDATA = 0x0023;    // the first XDG data folder
constexpr int32_t CSIDL_WINDOWS = 0x0024;
constexpr int32_t CSIDL_MYPICTURES = 0x0027;
constexpr int32_t CSIDL_PROFILE = 0x0028;           // the home folder
constexpr int32_t CSIDL_COMMON_DOCUMENTS = 0x002E;  // the XDG public folder

// Display-name flags.
constexpr uint32_t SHGDN_NORMAL = 0;
constexpr uint32_t SHGDN_INFOLDER = 0x1;
constexpr uint32_t SHGDN_FORPARSING = 0x8000;

// The special folder's path (no trailing "/"); empty when it has none or it does not exist.
std::u16string SpecialFolderPath(int32_t csidl);
// A name of an existing path: with SHGDN_FORPARSING and without SHGDN_INFOLDER the path itself,
// otherwise its last name ("/" for the root). Empty when the path does not exist.
std::u16string GetShellDisplayName(const std::u16string& path, uint32_t flags);

// The child of the folder (empty: the root) that the name means: the entry of that exact name,
// else the first (in code-unit order) whose name is the same ignoring case. False when none is.
bool FindChildByName(const std::u16string& folder, const std::u16string& name, std::u16string& childName);
// The path relative to the folder (empty: the root) with each name as it exists, found name by name
// with FindChildByName; the path as given when it exists as written. False when some name is not
// found.
bool ResolvePath(const std::u16string& folder, const std::u16string& path, std::u16string& resolved);

class TShellFolder : public TRefObject {
 public:
  // The node for a path relative to parent (to the root when there is none). A path of several
  // names builds the chain of parents, one node per name; no name at all is the parent's folder
  // itself (the root without a parent).
  TShellFolder(TShellFolder* parent, const std::u16string& relativePath);
  // The node for a path resolved below parent with ResolvePath; an unresolvable path is an
  // assertion. The caller holds the reference.
  static TShellFolder* CreateFromPath(TShellFolder* parent, const std::u16string& path);
  // Releases the parent.
  void Dispose() override;

  // The parent node, with one reference held; null for a child of the root.
  TShellFolder* Parent() const { return mParent; }
  // The node's own name within its parent; empty for the root.
  const std::u16string& RelativeId() const { return mRelativeId; }
  // The node is a folder (checked when it was made).
  bool IsFolder() const { return mIsFolder; }
  const std::u16string& ParsingName() const { return mParsingName; }
  const std::u16string& DisplayName() const { return mDisplayName; }
  // The full path of the node.
  std::u16string Path() const;

 protected:
  ~TShellFolder() override = default;

 private:
  TShellFolder* mParent = nullptr;
  std::u16string mRelativeId;
  bool mIsFolder = false;
  std::u16string mParsingName;
  std::u16string mDisplayName;
};

}  // namespace slm
