// The program settings behind the colour dialog's recent colours, in a user folder of the test's
// own: the process's settings bridge lives with the object.
#pragma once
#include "document/options/SlmProgram.h"
#include "foundation/core/SysObj2.h"
#include "support/FileTestSupport.h"

namespace slm::test {

struct TProgramSettings {
  TProgramSettings() {
    folders.UserConfigFolder = config.WPath();
    WriteBytes(config / "Settings.ini", "[Params]\r\nConfigCommon=" + config.Path() + "/common\r\nConfig=" +
                                            config.Path() + "/user\r\n");
    program = MakeRef<TSlmProgram>(folders);
  }
  void Reload() { program = MakeRef<TSlmProgram>(folders); }

  TempDir config;
  TSlmProgramFolders folders = DefaultProgramFolders();
  TRef<TSlmProgram> program;
};

}  // namespace slm::test
