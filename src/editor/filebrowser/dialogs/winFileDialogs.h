// The editor's file and folder dialogs behind the toolkit's dialog hooks: the open, save and
// folder wrappers run a TOpenDialog or TSaveDialog owned by the wrapper's services.
// InstallFileDialogs fills the hooks at start-up. Main thread only.
#pragma once
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

class TWinOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;

 protected:
  ~TWinOpenDialog() override = default;
  // An open dialog with no change of folder and sizing, and several files where allowed.
  bool Run(TObject* owner) override;
};

class TWinSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  ~TWinSaveDialog() override = default;
  // A save dialog asking before it replaces a file exactly when the flag says so; an error gives
  // false.
  bool Run(TObject* owner) override;
};

class TWinFolderDialog : public TFrameFormFolderDialog {
 public:
  using TFrameFormFolderDialog::TFrameFormFolderDialog;

 protected:
  ~TWinFolderDialog() override = default;
  // An open dialog in folder mode starting at Folder; an error gives false.
  bool Run(TObject* owner) override;
};

// Makes the three dialogs the toolkit's; FinalizeFileDialogs empties the hooks again.
void InstallFileDialogs();
void FinalizeFileDialogs();

}  // namespace slm
