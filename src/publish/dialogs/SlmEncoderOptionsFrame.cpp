/*
 * Opens the shared video options dialog for the HD, AVI and mobile kinds, handing it a factory
 * that creates this form.
 */
#include "publish/dialogs/SlmEncoderOptionsFrame.h"

namespace slm {

TVideoOptionsForm* CreateEncoderOptionsFrame(TRootControl* root) {
  return CreateFormComponent<TSlmEncoderOptionsFrame>(root, true, true);
}

void ShowEncoderOptions(TFormServices* owner, int32_t kind, const std::u16string& projectFile,
                        const std::u16string& outputFolder) {
  // A kind outside the HD to mobile range opens as HD.
  if (kind < kVideoHD || kind > kVideoMobile) kind = kVideoHD;
  RunVideoOptionsDialog(owner, CreateEncoderOptionsFrame, kind, projectFile, outputFolder, 600, 460);
}

}  // namespace slm
