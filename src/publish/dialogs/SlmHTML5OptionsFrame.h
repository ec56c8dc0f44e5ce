// The HTML5 video options dialog: the video's preset and quality level or a custom size, quality
// and audio, the frame rate, pan and scan, the player's size on the page, whether it shows its
// controls, starts by itself and loops, and the output file. OK starts the encoder process, which
// writes the page beside the video. Main thread only.
#pragma once
#include <string>

#include "publish/dialogs/SlmVideoOptionsForm.h"

namespace slm {

class THTML5OptionsFrame : public TVideoOptionsForm {
 public:
  THTML5OptionsFrame(TFrameControl* host, bool fitToHost) : TVideoOptionsForm(host, fitToHost) {}

 protected:
  ~THTML5OptionsFrame() override = default;
};

// The dialog over the owner, 600 x 550 design pixels, for the project copy and the edited project's
// folder.
void ShowHTML5Options(TFormServices* owner, const std::u16string& projectFile, const std::u16string& outputFolder);
TVideoOptionsForm* CreateHTML5OptionsFrame(TRootControl* root);

}  // namespace slm
