// The video options dialog of HD video, AVI video and video for mobile devices: the kind's presets
// or a custom size, frame rate, quality or bit rate and audio, pan and scan, the output file, and
// Preview, which encodes the first seconds into a temporary file while the dialog stays open.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "publish/dialogs/SlmVideoOptionsForm.h"

namespace slm {

class TSlmEncoderOptionsFrame : public TVideoOptionsForm {
 public:
  TSlmEncoderOptionsFrame(TFrameControl* host, bool fitToHost) : TVideoOptionsForm(host, fitToHost) {}

 protected:
  ~TSlmEncoderOptionsFrame() override = default;
};

// The dialog of the kind (0 HD, 1 AVI, 2 mobile) over the owner, 600 x 460 design pixels, for the
// project copy; the output folder is the edited project's (empty for one never saved).
void ShowEncoderOptions(TFormServices* owner, int32_t kind, const std::u16string& projectFile,
                        const std::u16string& outputFolder);
TVideoOptionsForm* CreateEncoderOptionsFrame(TRootControl* root);

}  // namespace slm
