/*
 * Turns the command line into a process mode and runs that mode through a hook that can be filled
 * elsewhere. ChooseProgramMode yields the mode and its argument, and RunProgramModeHook looks up
 * the matching hook and calls it. The hooks are globals that start empty, so they must be filled
 * before the mode runs.
 */
#include "editor/app/program/SlmProgramModes.h"

#include <cstdio>
#include <string>


namespace slm {

TProgramModeHook RunUserGuideDownloadModeHook;
TProgramModeHook RunBridgeModeHook;
TProgramModeHook RunEncoderModeHook;
TProgramModeHook StartFrameServerHook;

namespace {

// Only A to Z change, so the result does not depend on the locale.
std::u16string LowerAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

}  // namespace

TProgramModeChoice ChooseProgramMode(const std::vector<std::u16string>& tokens) {
  TProgramModeChoice choice;
  // This scan comes before the positional switches, so "-bridge -DWNLDHLP" still chooses the
  // downloader.
  for (size_t i = 1; i < tokens.size(); ++i)
    if (LowerAscii(tokens[i]) == u"-dwnldhlp") {
      choice.Mode = TProgramMode::Downloader;
      return choice;
    }
  const std::u16string first = tokens.size() > 1 ? tokens[1] : std::u16string();
  const std::u16string second = tokens.size() > 2 ? tokens[2] : std::u16string();
  // No case folding here: "-Bridge" falls through to the main window.
  if (first == u"-bridge") {
    choice.Mode = TProgramMode::Bridge;
  } else if (first == u"-encoder") {
    choice.Mode = TProgramMode::Encoder;
    choice.Argument = second;
  } else if (first == u"-frameserver") {
    choice.Mode = TProgramMode::FrameServer;
    choice.Argument = second;
  }
  return choice;
}

TProgramModeHook* ProgramModeHook(TProgramMode mode) {
  switch (mode) {
    case TProgramMode::Downloader: return &RunUserGuideDownloadModeHook;
    case TProgramMode::Bridge: return &RunBridgeModeHook;
    case TProgramMode::Encoder: return &RunEncoderModeHook;
    case TProgramMode::FrameServer: return &StartFrameServerHook;
    case TProgramMode::MainWindow: break;
  }
  return nullptr;
}

const char* ProgramModeSwitch(TProgramMode mode) {
  switch (mode) {
    case TProgramMode::Downloader: return "-dwnldhlp";
    case TProgramMode::Bridge: return "-bridge";
    case TProgramMode::Encoder: return "-encoder";
    case TProgramMode::FrameServer: return "-frameserver";
    case TProgramMode::MainWindow: break;
  }
  return "";
}

bool RunProgramModeHook(const TProgramModeChoice& choice) {
  TProgramModeHook* hook = ProgramModeHook(choice.Mode);
  // Both checks matter: the main window has no hook pointer, and calling an empty std::function
  // would throw.
  if (hook != nullptr && *hook) {
    (*hook)(choice.Argument);
    return true;
  }
  const std::string line =
      std::string("Photavia: the ") + ProgramModeSwitch(choice.Mode) + " mode is not available in this build\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace slm
