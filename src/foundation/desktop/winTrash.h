// Moving files and folders to the desktop's trash, in the layout every desktop's trash reads: the
// item goes into <trash>/files/<name> and <trash>/info/<name>.trashinfo records where it came from
// and when, so the file manager can list and restore it.
//
// The trash is the home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when the item lies
// on the same volume; otherwise the volume's own: <top>/.Trash/<uid> when <top>/.Trash is a real
// folder with the sticky bit, else <top>/.Trash-<uid>. The item is renamed into place; it is never
// copied and never deleted, so an item that cannot be renamed there stays where it was.
#pragma once
#include <string>

namespace slm {

struct TTrashResult {
  bool Ok = false;
  std::u16string TrashedAs;  // the item's path inside the trash's files folder
  std::u16string InfoFile;   // its .trashinfo
  std::string Error;         // why not, when not Ok
};

// Moves the file, folder or link (the link itself, never its target) into the trash. A missing
// item, the root, a mount point or the trash itself give an error and change nothing.
TTrashResult MoveToTrash(const std::u16string& path);

// The home trash folder (without a trailing "/"); empty without a home folder.
std::u16string HomeTrashFolder();

}  // namespace slm
