// The preview windows' place in the main window: the slide panel asks whether the preview pane
// plays and toggles it; the slide preview command opens the slide preview window; Space opens the
// picture view (ViewSelectedPicture). Main thread only.
#pragma once

namespace slm {

class TForm1;

// True when the window's preview pane exists and plays.
bool IsPreviewPlaying(TForm1* form);
// Pauses a playing pane and starts a paused one.
void TogglePreviewPlay(TForm1* form);

// Fills the window's seams as each window is created. Idempotent.
void InstallPreviewWindows();

}  // namespace slm
