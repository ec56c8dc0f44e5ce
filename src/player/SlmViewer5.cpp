// The player: plays the show packed at its own end, in a ".slmshow" file or in a project named on
// the command line, in a window or full screen, as long as the show or the user does not close it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "SlmVersion.h"
#include "document/sound/ShowMusicReader.h"
#include "document/sound/SlmAudioParser.h"
#include "engine/effects/SlmSlideEffect.h"
#include "engine/show/SlmRootItem.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "media/playback/CompositeAudio.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/display/PlatformDisplay.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "player/app/winApplication.h"
#include "player/jpeg/winJpegLoader.h"
#include "player/main/MainUnit.h"
#include "player/system/kvImageLib.h"
#include "player/system/kvScreenSaver.h"
#include "player/system/kxFileLog.h"
#include "player/startup/SlmViewerStartup.h"
#include "render/gl/RenderServices.h"
#include "render/proxy/winProxyConfig.h"
#include "slide/files/SlideImagingServices.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace {

// What the libraries below the player fill in at start-up: pictures, sound, video, the 3D output
// and the toolkit.
void InstallServices() {
  slm::InstallThemedControls();
  slm::InstallCompositeAudio();
  slm::InstallShowAudioTracks();
  slm::InstallShowMusicReader();
  slm::InstallPreviewLoaders();
  slm::InstallFrameSources();
  slm::InstallRotationProcessor();
  slm::InstallSlideImagingServices();
  slm::InstallRenderServices();
  slm::InstallDrawProxyCreator();
  slm::InstallProxyRootItem();
  slm::InstallSlideEffects();
  slm::RegisterWinTimer();
  // After the imaging services: the player's JPEG loader replaces theirs.
  slm::winjpeg::InstallPlayerJpegLoader();
  // No outside library decodes PNG pictures: the empty path registers nothing, and the built-in
  // loader keeps them.
  slm::RegisterImageLibrary(u"", {u".png"});
}

// The windows: SDL's (X11, or the off-screen driver without a display), each with a GL drawable for
// the show's output, and the toolkit's forms over them.
void InstallWindows() {
  slm::platform::InstallSdlEventBackend();
  if (auto host = slm::platform::InstallSdlWindowHost()) host->OpenGLWindows = true;
  slm::InstallToolkitTextServices();
  slm::InstallNativeToolkit();
  slm::InstallVclHostForms();
  slm::InstallMessageBoxForms();
  slm::InstallSlmSelectionTheme();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("SlmViewer5 %s\n", SLM_VERSION_TEXT);
    return 0;
  }
  slm::InstallErrorHooks();
  slm::InstallPlayerAssertHook();
  // Temporary folders and files of earlier runs that were killed go first.
  slm::SweepTemporaryFiles();

  // A display of fewer than 16 bits per pixel cannot show a show (no display at all runs the
  // off-screen driver).
  const int32_t bits = slm::platform::DisplayBitsPerPixel();
  if (bits > 0 && bits < 16) {
    slm::platform::ShowMessageBox("Slideshow Error",
                                  "Currently you have 256 or 16 colors display mode.\rSet True color or High color "
                                  "display mode.",
                                  slm::platform::TMessageBoxIcon::Warning);
    return 0;
  }

  // "filelog" writes the program's ".log" file anew; "log" the debugger output.
  if (slm::HasSwitch(u"filelog"))
    slm::SetLog(slm::New<slm::TFileLog>(slm::ChangeFileExtW(slm::ProgramFileName(), u".log"), false));
  else if (slm::HasSwitch(u"log"))
    slm::SetLog(slm::New<slm::TStdLog>());
  slm::WriteStartBanner(slm::GetLog());
  slm::InitViewerProgramState();
  slm::ApplyColorProfileSwitches(slm::ProcessCommands());
  InstallServices();
  // The windows' background is black before anything is drawn: the window host clears to black.
  slm::TKvApplication* app = slm::CreateKvApplication();
  InstallWindows();
  slm::InstallStartupHooks();
  slm::InstallScreenSaverHooks();
  app->Initialize();

  slm::TMainForm* form = nullptr;
  try {
    form = slm::New<slm::TMainForm>();
  } catch (const std::exception& e) {  // no show, no window: the loop ends at once
    slm::LogWrite(std::string("Exception at MainForm.Create (") + e.what() + ")");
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
