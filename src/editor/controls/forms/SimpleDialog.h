// TClassicDialog: the base of the editor's classic dialogs, which come back where the user left
// them. The placement is read when the dialog is made (NewClassicDialog) and written when it is
// freed, in the settings section named after the dialog. Main thread only.
#pragma once
#include <string>
#include <utility>

#include "toolkit/forms/vclForms.h"

namespace slm {

class TClassicDialog : public TVclForm {
 public:
  // The name is the dialog's settings section.
  explicit TClassicDialog(std::string name);
  // Stores the placement before the window goes.
  void Dispose() override;
  // Defaults that the placement depends on; OpenMaximized is false.
  virtual void InitDefaults();
  // InitDefaults, then the stored placement (maximised by default when OpenMaximized is set;
  // centred on the primary screen when nothing is stored). NewClassicDialog runs it once the
  // object is whole, so that InitDefaults reaches the derived class.
  void LoadPlacement();

  const std::string& Name() const { return mName; }
  bool OpenMaximized = false;

 protected:
  ~TClassicDialog() override = default;

 private:
  std::string mName;
};

// Makes a classic dialog and places it; the caller holds the one reference.
template <class T, class... Args>
T* NewClassicDialog(Args&&... args) {
  TRef<T> dialog = MakeRef<T>(std::forward<Args>(args)...);
  dialog->LoadPlacement();
  return dialog.Detach();
}

class TFrameButton;
class TRootControl;
struct TRect;

// A push button of a designed dialog at its designed bounds (not the theme's size), on a frame of
// its own under the root.
TFrameButton* AddDesignedButton(TRootControl* root, const std::u16string& caption, const TRect& bounds);

}  // namespace slm
