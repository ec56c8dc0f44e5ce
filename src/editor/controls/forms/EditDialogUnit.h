// TEditDialog: the one-line text prompt of the editor (naming a new folder, say). The owner sets
// the caption, the label and the edit text, then runs it modally; OK (or Enter) answers mrOk,
// Cancel (or Esc, or closing the window) mrCancel. Every activation localises the buttons and
// selects the whole text, so typing replaces it. Main thread only.
#pragma once
#include <cstdint>

#include "editor/controls/forms/SimpleDialog.h"

namespace slm {

class TEventHandler;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;

// The designed client size.
constexpr int32_t kEditDialogClientWidth = 345;
constexpr int32_t kEditDialogClientHeight = 97;

class TEditDialog : public TClassicDialog {
 public:
  // The designed form: a dialog border, the label, the edit and the OK and Cancel buttons.
  TEditDialog();
  void Dispose() override;
  // Activation runs FormActivate.
  void FireFormEvent(uint8_t kind) override;
  // The button captions from the language section "CommonDialogs" ("Ok", "Cancel"); a text the
  // language lacks keeps the designed caption.
  virtual void Localize();

  TFrameCaption* Label1 = nullptr;
  TFrameEdit* Edit1 = nullptr;
  TFrameButton* OkButton = nullptr;
  TFrameButton* CancelButton = nullptr;

 protected:
  ~TEditDialog() override = default;

 private:
  void FormActivate();
  TEventHandler* mButtonClicks = nullptr;
};

}  // namespace slm
