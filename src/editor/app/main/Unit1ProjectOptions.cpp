// The main window's project options command: the dialog for the current project from the menu, the
// tool bar, added sound files and the sound pop-up, and the preview's sharpening after it.
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"

namespace slm {

int32_t TForm1::ShowProjectOptions(TFormServices* services, const std::vector<std::u16string>* sounds,
                                   const std::u16string& soundToSelect) {
  TSlmProject* project = GetProject();
  if (project == nullptr) return 0;
  // An edit still being typed belongs to what the dialog shows.
  EndTextEditing();
  StopPreviewPane();
  const bool wasModified = IsModified();
  const int32_t result = ShowOptionsNew(services != nullptr ? services : Services(), project, sounds,
                                       [this](float amount) { SetPreviewSharpening(amount); }, kProjectOptionsCurrent,
                                       soundToSelect);
  if (result == 1) {
    MarkModified();
    RunMainCommand(this, "UpdateSelectionInfo");
  } else if (!wasModified) {
    // Putting the undo state back reports a change; a cancelled dialog changed nothing.
    ClearModified();
  }
  return result;
}

void TForm1::ButtonOptionsClick(TObject* /*sender*/) { ShowProjectOptions(nullptr, nullptr, {}); }

void TForm1::OpenProjectOptionsWithSoundFiles(const std::vector<std::u16string>& sounds) {
  GetSlmProgram()->ProjectOptionsPage = kPageMusic;
  ShowProjectOptions(nullptr, &sounds, {});
}

void TForm1::OpenProjectOptionsAtSound(TObject* /*sender*/, const std::u16string& soundFile) {
  GetSlmProgram()->ProjectOptionsPage = kPageMusic;
  ShowProjectOptions(nullptr, nullptr, soundFile);
}

void TForm1::SetPreviewSharpening(float amount) {
  if (TFrameSlmPreview* preview = Preview()) preview->SetSharpen(amount);
}

void TForm1::InstallProjectOptionsCommand() {
  InstallMenuCommand("ButtonOptionsClick", [](TForm1* form, const TMenuCommand&) { form->ButtonOptionsClick(nullptr); });
  auto previous = MainCommandHook;
  MainCommandHook = [previous](TForm1* form, const std::string& command) {
    if (command == "ButtonOptionsClick" && form != nullptr) {
      form->ButtonOptionsClick(nullptr);
      return true;
    }
    return previous && previous(form, command);
  };
}

}  // namespace slm
