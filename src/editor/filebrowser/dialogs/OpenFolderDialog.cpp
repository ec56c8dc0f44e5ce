/*
 * Fills a TOpenDialog in folder mode from the caller's Folder and Title, runs it, and takes its
 * FileName as the new Folder when a choice was made.
 */
#include "editor/filebrowser/dialogs/OpenFolderDialog.h"

#include "editor/filebrowser/dialogs/kvFileDialog.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

bool TOpenFolderDialog::Execute(TFormServices* owner) {
  if (Folder.empty() || !DirectoryExistsW(Folder)) Folder = u"/";
  TRef<TOpenDialog> dialog = MakeRef<TOpenDialog>(owner);
  dialog->Options = 0;
  dialog->FolderMode = true;
  dialog->InitialDir = Folder;
  dialog->Title = Title;
  if (!dialog->Execute() || dialog->FileName.empty()) return false;
  Folder = dialog->FileName;
  return true;
}

}  // namespace slm
