/*
 * Lets the toolkit's file requests be answered by the toolkit-level open and save dialogs. Each
 * Run copies the wrapper's fields into a freshly made dialog, executes it and copies the choice
 * back only on success, so a cancelled dialog leaves the caller's values as they were. The
 * installed hooks create one wrapper per request, and clearing them stops further requests from
 * reaching these classes.
 */
#include "editor/filebrowser/dialogs/winFileDialogs.h"

#include <exception>

#include "editor/filebrowser/dialogs/kvFileDialog.h"

namespace slm {

bool TWinOpenDialog::Run(TObject*) {
  TRef<TOpenDialog> dialog = MakeRef<TOpenDialog>(Services);
  dialog->Options = kfdNoChangeDir | kfdEnableSizing | ((Flags & kOpenSeveralFiles) ? kfdAllowMultiSelect : 0);
  dialog->FileName = FileName;
  dialog->InitialDir = InitialDir;
  dialog->Filter = Filter;
  dialog->FilterIndex = FilterIndex;
  if (!dialog->Execute()) return false;
  Files = dialog->Files;
  return true;
}

bool TWinSaveDialog::Run(TObject*) {
  try {
    TRef<TSaveDialog> dialog = MakeRef<TSaveDialog>(Services);
    dialog->Options = (Flags & kSaveOverwritePrompt) ? kfdOverwritePrompt : 0;
    dialog->FileName = FileName;
    dialog->InitialDir = InitialDir;
    dialog->Filter = Filter;
    dialog->FilterIndex = FilterIndex;
    dialog->DefaultExt = DefaultExt;
    if (!dialog->Execute()) return false;
    FileName = dialog->FileName;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TWinFolderDialog::Run(TObject*) {
  try {
    TRef<TOpenDialog> dialog = MakeRef<TOpenDialog>(Services);
    dialog->Options = 0;
    dialog->FolderMode = true;
    dialog->InitialDir = Folder;
    if (!dialog->Execute()) return false;
    // In folder mode the chosen folder comes back through FileName, not through a separate field.
    Folder = dialog->FileName;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void InstallFileDialogs() {
  OpenFileDialogHook = [](TFormServices* services, TObject* owner) {
    // Detach gives up the local reference, so the wrapper outlives this lambda and the caller
    // receives it.
    return MakeRef<TWinOpenDialog>(services, owner).Detach();
  };
  SaveFileDialogHook = [](TFormServices* services, TObject* owner) {
    return MakeRef<TWinSaveDialog>(services, owner).Detach();
  };
  FolderDialogHook = [](TFormServices* services, TObject* owner) {
    return MakeRef<TWinFolderDialog>(services, owner).Detach();
  };
}

void FinalizeFileDialogs() {
  OpenFileDialogHook = nullptr;
  SaveFileDialogHook = nullptr;
  FolderDialogHook = nullptr;
}

}  // namespace slm
