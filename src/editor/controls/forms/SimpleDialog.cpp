#include "editor/controls/forms/SimpleDialog.h"

#include "editor/controls/forms/ExplorerTreeMac.h"

namespace slm {

TClassicDialog::TClassicDialog(std::string name) : mName(std::move(name)) {}

void TClassicDialog::Dispose() {
  SaveFormPlacement(mName, this);
  TVclForm::Dispose();
}

void TClassicDialog::InitDefaults() { OpenMaximized = false; }

void TClassicDialog::LoadPlacement() {
  InitDefaults();
  LoadFormPlacement(mName, this, OpenMaximized ? kWindowMaximized : kWindowNormal, true);
}

}  // namespace slm
