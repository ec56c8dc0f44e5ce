// The project backup: the open project and every file it uses packed into one zip, so that it can
// be moved to another computer and opened from the unpacked folder. The zip holds at its root a copy
// of the project marked as a template (which finds its media beside itself) and every media file by
// its bare name, and the project's resource folder under its own name. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TCacheConvertor;
class TFormServices;
class TSlmProject;

// What the backup asks of its surroundings; empty members take the program's own.
struct TBackupEnvironment {
  // The program setting "OnlyLatinForBackup"; -1 reads it from the program settings.
  int32_t OnlyLatin = -1;
  // A message box (text, caption, buttons, icon kind): the index of the button pressed, cancelIndex
  // when it was closed otherwise.
  std::function<int32_t(const std::u16string& text, const std::u16string& caption,
                        const std::vector<std::u16string>& buttons, uint8_t icon, int32_t cancelIndex)>
      MessageBox;
  // The zip's name from a save dialog with these settings; false when cancelled.
  std::function<bool(const std::u16string& filter, const std::u16string& folder, std::u16string& fileName)> AskZipFile;
};

// The whole backup runs in the constructor: the zip file asked for, the checks, the project copy,
// the zip. Each check that fails ends it before anything is written; a zip that cannot be written
// completely is not left behind and the user is told why.
class TSlmBackupProject : public TRefObject {
 public:
  TSlmBackupProject(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter,
                    const TBackupEnvironment& environment = {});

  // How the run ended, for the callers that report it: the zip written (its path in ZipFile).
  bool Written = false;
  std::u16string ZipFile;

 protected:
  ~TSlmBackupProject() override = default;

 private:
  void Run(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter);
  int32_t Message(const std::u16string& text, const std::vector<std::u16string>& buttons, uint8_t icon,
                  int32_t cancelIndex);

  TBackupEnvironment mEnvironment;
  TFormServices* mOwner = nullptr;
};

// Runs a backup of the project over the owner; always true.
bool BackupProjectToZip(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter);

// The main window's backup command: its menu item runs the window's own checks (a project never
// saved is saved first), whose hook then backs the project up with the window's settings.
void InstallBackupCommand();

// The proposed zip name: the project name with each character that file names forbid made a
// blank, "_", the date ("Mar5-2024") and "_", the time ("9-05-07").
std::u16string BackupZipName(const std::u16string& projectName, const std::u16string& date, const std::u16string& time);

// The backup's own message texts.
std::u16string EqualFileNamesText(const std::u16string& path);

}  // namespace slm
