// The shell's icons for the file browser, the folder tree and message boxes: which icon a file,
// file type, folder or drive shows, and the picture of an icon location at a size.
//
// File types go through the desktop's MIME globs to the names of the icon theme; folders, the
// user's places, drives and the message-box kinds have fixed names; icon files (.ico, .cur) and
// programs (.exe, .scr) are their own icon. A theme icon's location is the path of one of its
// pictures in the theme; LoadShellIconImage takes the size of the theme that suits the request.
// The hooks may run on any thread: the tables are read once and the extension cache is locked.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TImage;
struct TMountEntry;

// Where the theme and the MIME tables are read (tests point them at their own copies).
struct TShellIconPaths {
  std::string ThemeFolder = "/usr/share/icons/Adwaita";
  std::string MimeFolder = "/usr/share/mime";
};
// Replaces the paths and forgets every table and cached answer read so far.
void SetShellIconPaths(const TShellIconPaths& paths);

// The MIME type of a file name's extension by the globs ("" when none matches).
std::string MimeTypeOfName(const std::u16string& name);
// The first icon name of a MIME type that the theme has (the type's own icon, then its generic
// one; "" when neither is there).
std::string MimeIconName(const std::string& mimeType);
// The picture of a theme icon nearest the size (not below it when there is a larger one); "" when
// the theme lacks the name.
std::u16string ThemeIconPath(const std::string& name, int32_t size);

// The icon of a mounted file system shown as a drive: removable media, optical discs, network
// shares and fixed disks; "" for mounts that are no drives (/proc, /run, ...).
std::string DriveIconName(const TMountEntry& mount);

// The icon locations (empty when there is none).
std::u16string ShellExtensionIconLocation(const std::u16string& extension);
std::u16string ShellPathIconLocation(const std::u16string& path);
std::u16string ShellFolderIconLocation(const std::u16string& folder);

// The picture of an icon location at width x height, or nil; with stretch the picture has exactly
// that size. The standard locations (message boxes, program, file, folder) map to theme names.
// The caller's reference.
TImage* LoadShellIconImage(const std::u16string& location, bool stretch, int32_t width, int32_t height);

// Fills the icon functions of the list controls and the desktop's icon hooks.
void InstallShellIcons();

}  // namespace slm
