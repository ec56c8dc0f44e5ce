// The editor: starts its libraries' units, then the program block chooses the process's mode from
// the command line (the main window unless a switch asks for another) and runs it; the units end
// when the mode is done, under the exit watchdog. The log goes to the error output.
#include <cstdio>
#include <cstring>

#include "SlmVersion.h"
#include "editor/app/program/SlmProgramBlock.h"
#include "foundation/app/kxCommandLine.h"
#include "publish/startup/PhotaviaStartup.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("Photavia %s\n", SLM_VERSION_TEXT);
    return 0;
  }
  slm::StartPhotaviaProgram();
  const slm::TProgramBlockEnd end = slm::RunProgramBlock(slm::CommandLineTokens());
  return slm::EndProgramBlock(end);
}
