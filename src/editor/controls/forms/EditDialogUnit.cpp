/*
 * Builds a small modal form with a label, an edit and two buttons, and ends it through the modal
 * result. Both buttons share one click handler, which copies the tag registered with the button
 * into ModalResult. Each activation passes through FireFormEvent to FormActivate, which renews the
 * captions and selects the text, so the owner has to fill in the edit before the form is shown.
 */
#include "editor/controls/forms/EditDialogUnit.h"

#include <string>

#include "editor/controls/forms/ExplorerTreeMac.h"
#include "foundation/app/kvEvents.h"
#include "foundation/locale/kvLanguageBridge.h"
#include "platform/base/PlatformSystem.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {

namespace {

// A click on a button sets the form's modal result to the button's tag.
class TModalResultClicks : public TEventHandler {
 public:
  explicit TModalResultClicks(TVclForm* form) : mForm(form) {}
  // The tag is the value given to AddTaggedHandler, mrOk or mrCancel here.
  void HandleEvent(TObject*, int32_t tag, void*) override { mForm->ModalResult = tag; }

 protected:
  ~TModalResultClicks() override = default;

 private:
  TVclForm* mForm;
};

// The dialog text of the language, or the text there is when the language has none.
std::u16string EditDialogText(const char* key, const std::u16string& current) {
  if (LanguageBridge == nullptr) return current;
  std::string text;
  LanguageBridge->GetDialogText(key, text);
  return text.empty() ? current : platform::SystemTextToWide(text);
}

}  // namespace

TEditDialog::TEditDialog() : TClassicDialog("EditDialog") {
  SetCaption(u"EditDialog");
  SetBorderStyle(kFormBorderDialog);
  SetClientSize(TPoint{kEditDialogClientWidth, kEditDialogClientHeight});
  TRootControl* root = RootControl();
  Label1 = CreateFrameCaption(root->CreateChildFrame());
  Label1->Name = "Label1";
  // The height is asked for at the label's own width, 333 - 12 = 321.
  Label1->SetBounds(TRect{12, 13, 333, 13 + Label1->GetPreferredHeight(321)});
  Edit1 = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  Edit1->Name = "Edit1";
  Edit1->SetBounds(TRect{12, 33, 333, 54});
  OkButton = AddDesignedButton(root, u"OK", TRect{177, 64, 252, 89});
  OkButton->Name = "OkButton";
  OkButton->SetDefault(true);
  CancelButton = AddDesignedButton(root, u"Cancel", TRect{258, 64, 333, 89});
  CancelButton->Name = "CancelButton";
  CancelButton->SetCancel(true);
  mButtonClicks = New<TModalResultClicks>(this);
  OkButton->Events()->AddTaggedHandler(kCtlClick, mrOk, mButtonClicks);
  CancelButton->Events()->AddTaggedHandler(kCtlClick, mrCancel, mButtonClicks);
}

void TEditDialog::Dispose() {
  // The constructor made this handler, and it is freed before the base class disposes of the form
  // it points to.
  FreeAndNil(mButtonClicks);
  TClassicDialog::Dispose();
}

void TEditDialog::FireFormEvent(uint8_t kind) {
  TClassicDialog::FireFormEvent(kind);
  if (kind == kFormActive) FormActivate();
}

void TEditDialog::Localize() {
  // The fallback is the designed caption and not the one now shown, so changing to a language
  // without the text does not keep the previous language's word.
  OkButton->Caption()->SetCaption(EditDialogText("Ok", u"OK"));
  CancelButton->Caption()->SetCaption(EditDialogText("Cancel", u"Cancel"));
}

void TEditDialog::FormActivate() {
  Localize();
  Edit1->TextControl()->SetFocus();
  Edit1->TextControl()->SelectAll();
}

}  // namespace slm
