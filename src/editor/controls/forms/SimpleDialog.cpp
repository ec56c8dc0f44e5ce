/*
 * Ties a dialog's life to its settings section: LoadPlacement reads the section named by mName and
 * Dispose writes the same one back, even for a dialog that was never placed.
 */
#include "editor/controls/forms/SimpleDialog.h"

#include "editor/controls/forms/ExplorerTreeMac.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

TClassicDialog::TClassicDialog(std::string name) : mName(std::move(name)) {}

void TClassicDialog::Dispose() {
  SaveFormPlacement(mName, this);
  TVclForm::Dispose();
}

void TClassicDialog::InitDefaults() { OpenMaximized = false; }

void TClassicDialog::LoadPlacement() {
  // InitDefaults is virtual and comes first, because the OpenMaximized it leaves behind picks the
  // default state on the next line.
  InitDefaults();
  LoadFormPlacement(mName, this, OpenMaximized ? kWindowMaximized : kWindowNormal, true);
}

TFrameButton* AddDesignedButton(TRootControl* root, const std::u16string& caption, const TRect& bounds) {
  TFrameButton* button = AllocFrameButton(root->CreateChildFrame(), nullptr);
  button->Caption()->SetCaption(caption);
  button->SetWidthFlags(0);
  button->SetHeightFlags(0);
  button->SetBounds(bounds);
  return button;
}

}  // namespace slm
