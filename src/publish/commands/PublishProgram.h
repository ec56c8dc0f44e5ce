// Publishing the current project as a program, a screen saver, a program zip or a Mac bundle: the
// main window's commands check the project, ask for the output (remembered in the project), and
// run the builders with the window disabled and a progress window over it.
//
// Programs are executables without an extension; a screen saver is the same file named ".scr".
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TForm1;
class TFormServices;
class TGetProjFiles;

// The publish kinds.
constexpr int32_t kPublishProgram = 0;
constexpr int32_t kPublishZip = 1;
constexpr int32_t kPublishScreenSaver = 3;
constexpr int32_t kPublishMac = 4;

// The whole command for the kind.
void PublishProgram(TForm1* form, int32_t kind);
// False, after telling why where there is something to tell, when the project cannot be published:
// no slides, no temporary folder, missing files. files receives what the project uses.
bool CheckProjectBeforePublish(TForm1* form, int32_t kind, TRef<TGetProjFiles>& files);
// The save dialog of the kinds 0, 1 and 3, proposing the last output or the safe project name;
// empty when cancelled.
std::u16string AskPublishFileName(TFormServices* services, int32_t kind, const std::u16string& projectName,
                                  const std::u16string& projectFile, const std::u16string& lastOutput);
// The Mac target dialog, set up as the command wants it; empty when cancelled.
std::u16string ChooseMacTarget(TFormServices* services, const std::u16string& projectName,
                               const std::u16string& lastTarget, const std::u16string& lastProgram,
                               const std::u16string& projectFile);

// The save dialog (filter, default extension, initial folder, proposed name): true with the chosen
// name. The toolkit's save dialog while empty.
extern std::function<bool(TFormServices* services, const std::u16string& filter, const std::u16string& extension,
                          const std::u16string& initialFolder, std::u16string& fileName)>
    PublishSaveDialogHook;
// What the Mac target dialog is given, and the dialog itself: true with the target path (a folder,
// or a file ending in ".zip"). Nothing is published for the Mac while it is empty.
struct TMacTargetRequest {
  std::u16string Caption;
  std::u16string DefaultFolder;
  std::u16string InitialTarget;
  bool AskBeforeOverwrite = true;
  std::u16string FolderImage;  // program resources of the list's two pictures
  std::u16string ZipImage;
};
extern std::function<bool(TFormServices* owner, const TMacTargetRequest& request, std::u16string& target)>
    MacTargetDialogHook;

// Installs the menu commands: "Makeexecutablepicture1Click" and "CreateAs1Click" (program),
// "SafeExecutablefileforInternet1Click" (zip), "CreateScreenSaver2Click" (screen saver) and
// "CreateExectubableMac" (Mac).
void InstallPublishProgramCommands();

}  // namespace slm
