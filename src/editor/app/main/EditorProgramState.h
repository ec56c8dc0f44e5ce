// The editor's process-wide program state beside the settings object: the paths the window finds at
// creation, the hint switches, the button styles and the state of the current selection that the
// commands and status texts read. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace slm {

struct TEditorProgramState {
  // The player beside the editor, and the stub the published programs start from (the player when
  // the stub file is missing).
  std::u16string PlayerPath;
  std::u16string StubPath;
  // The video-making program's folder and program (empty when it is not installed).
  std::u16string ReelsmithFolder;
  std::u16string ReelsmithProgram;
  std::u16string DefaultButtonStyle;
  std::u16string ButtonStyle;
  // The sub-folders of the shipped buttons folder.
  std::vector<std::u16string> ButtonStyles;
  bool Modified = false;
  bool SaveNotCancelled = true;
  bool MultiSlide = false;
  int32_t SelectedSlides = 0;
  int32_t SlideOptionsPage = 0;
  int32_t SlideOptionsCount = 0;
  // Design 54 pixels scaled to the screen.
  int32_t ToolbarHeight = 54;
  bool MenuHints = true;
  bool ButtonHints = true;
  bool ObjectHints = false;
  // How long a hint stays up.
  int32_t HintHidePauseMs = 0;
  // The clipboard holds slides ("Paste slide" is enabled).
  bool PasteSlidesEnabled = false;
  // The progress window of the program settings' report is shown.
  bool ProgressShown = false;
  // The item chosen in the file panel.
  bool FolderSelected = false;
  std::u16string SelectedFolder;
  std::u16string SelectedName;
  int64_t SelectedSize = 0;
  // The show size the slide style command gave its dialog last (-1 before the first).
  int32_t StyleShowWidth = -1;
  int32_t StyleShowHeight = -1;
  // The status bar's items by name ("mediasize", "mediafilesize", "mediafilename", ...).
  std::map<std::u16string, std::u16string> StatusItems;
};

TEditorProgramState& EditorProgramState();
// Back to a fresh state (tests, and the window's creation for the fields it resets).
void ResetEditorProgramState();

}  // namespace slm
