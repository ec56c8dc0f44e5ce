/*
 * Opens the shared video options dialog for the HTML5 kind, handing it a factory that creates this
 * form on the host's root.
 */
#include "publish/dialogs/SlmHTML5OptionsFrame.h"

namespace slm {

TVideoOptionsForm* CreateHTML5OptionsFrame(TRootControl* root) {
  return CreateFormComponent<THTML5OptionsFrame>(root, true, true);
}

void ShowHTML5Options(TFormServices* owner, const std::u16string& projectFile, const std::u16string& outputFolder) {
  RunVideoOptionsDialog(owner, CreateHTML5OptionsFrame, kVideoHtml5, projectFile, outputFolder, 600, 550);
}

}  // namespace slm
