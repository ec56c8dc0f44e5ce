// The editor: starts its libraries' units, then the program block chooses the process's mode from
// the command line (the main window unless a switch asks for another) and runs it; the units end
// when the mode is done, under the exit watchdog. The log goes to the error output.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SlmVersion.h"
#include "editor/app/program/SlmProgramBlock.h"
#include "editor/app/program/SlmProgramModes.h"
#include "foundation/app/kxCommandLine.h"
#include "publish/startup/PhotaviaStartup.h"
#include "publish/video/SlmEncoderString.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("Photavia %s\n", SLM_VERSION_TEXT);
    return 0;
  }
  slm::StartPhotaviaProgram();
  const std::vector<std::u16string>& tokens = slm::CommandLineTokens();
  // A caller that got the encoder string wrong learns it here, not from a box nobody sees.
  if (const slm::TProgramModeChoice choice = slm::ChooseProgramMode(tokens); choice.Mode == slm::TProgramMode::Encoder) {
    if (const std::string problem = slm::EncoderStringProblem(tokens.size() > 2, choice.Argument); !problem.empty()) {
      std::fprintf(stderr, "Photavia: %s\n", problem.c_str());
      std::fflush(stderr);
      slm::EndProgramBlock(slm::TProgramBlockEnd::Plain);
      return 2;
    }
  }
  const slm::TProgramBlockEnd end = slm::RunProgramBlock(tokens);
  return slm::EndProgramBlock(end);
}
