// The player: plays the show packed at its own end, in a ".slmshow" file or in a project named on
// the command line, in a window or full screen, as long as the show or the user does not close it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "SlmVersion.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winApplication.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowLayer.h"
#include "player/app/winApplication.h"
#include "player/main/MainUnit.h"
#include "player/startup/SlmViewerProgram.h"
#include "player/startup/SlmViewerStartup.h"
#include "player/system/kvImageLib.h"
#include "player/system/kvScreenSaver.h"
#include "player/system/kxFileLog.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("SlmViewer5 %s\n", SLM_VERSION_TEXT);
    return 0;
  }
  slm::TKvApplication* app = slm::StartViewerProgram();
  if (app == nullptr) return 0;

  slm::TMainForm* form = nullptr;
  try {
    form = slm::New<slm::TMainForm>();
  } catch (const std::exception& e) {  // no show, no window: the loop ends at once
    slm::LogWrite(std::string("Exception at MainForm.Create (") + e.what() + ")");
    slm::platform::ShowMessageBox("Slideshow Error", std::string("Can`t Load Show\r") + e.what(),
                                  slm::platform::TMessageBoxIcon::Warning);
    slm::SetExitCode(1);
    form = nullptr;
    app->Terminate();
  }
  app->Run();
  if (form != nullptr && form->StartupMode) {
    if (slm::HWND window = slm::GetReturnWindowArgument()) slm::platform::SetForegroundWindow(window);
  }
  if (form != nullptr) {
    try {
      form->ReleaseShow();
      form->Free();
    } catch (const std::exception& e) {  // the player ends anyway
      slm::LogWrite(std::string("Exception at MainForm.Free (") + e.what() + ")");
    }
  }
  slm::FinalizeShowLocators();
  slm::FinalizeScreenSaver();
  slm::FinalizeImageLibraries();
  slm::WriteStopBanner(slm::GetLog());
  return slm::GetExitCode();
}
