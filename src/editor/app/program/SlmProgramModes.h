// The editor's process modes: which one a command line asks for, and the hooks through which the
// modes other than the main window run. Those modes are built by later units; until one fills its
// hook, the mode says on the error output that it is missing and the process ends normally.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace slm {

enum class TProgramMode { Downloader, Bridge, Encoder, FrameServer, MainWindow };

struct TProgramModeChoice {
  TProgramMode Mode = TProgramMode::MainWindow;
  // What the mode receives: the second argument for the encoder and the frame server, else empty.
  std::u16string Argument;
};

// The mode of a command line (token 0 the program): "-dwnldhlp" in any case as any argument; else
// the first argument compared exactly with "-bridge", "-encoder" and "-frameserver", in that order;
// else the main window (which reads a project file argument itself).
TProgramModeChoice ChooseProgramMode(const std::vector<std::u16string>& tokens);

// The modes' entries, empty until the units that build them fill them. Each runs on the main
// thread before the message loop; the downloader ends the process itself.
using TProgramModeHook = std::function<void(const std::u16string& argument)>;
extern TProgramModeHook RunUserGuideDownloadModeHook;
extern TProgramModeHook RunBridgeModeHook;
extern TProgramModeHook RunEncoderModeHook;
extern TProgramModeHook StartFrameServerHook;

// The hook of a mode other than the main window (null for the main window).
TProgramModeHook* ProgramModeHook(TProgramMode mode);
// The mode's switch as written on the command line ("-encoder"); empty for the main window.
const char* ProgramModeSwitch(TProgramMode mode);

// Runs the mode through its hook; without one writes "Photavia: the <switch> mode is not
// available in this build" on the error output. True when a hook ran.
bool RunProgramModeHook(const TProgramModeChoice& choice);

}  // namespace slm
