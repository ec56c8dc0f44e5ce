// TOpenFolderDialog: picks a file-system folder with the editor's folder dialog, starting at a
// given folder (the file-system root when it does not exist). Main thread only.
#pragma once
#include <string>

namespace slm {

class TFormServices;

class TOpenFolderDialog {
 public:
  explicit TOpenFolderDialog(bool newStyle) : NewStyle(newStyle) {}

  // True when a folder was chosen; Folder then holds it. Otherwise Folder stays as it was, save
  // that a missing one became the root.
  bool Execute(TFormServices* owner);

  bool NewStyle;
  std::u16string Folder;  // in: where to start; out: the choice
  std::u16string Title;
};

}  // namespace slm
