#include "player/startup/SlmViewerProgram.h"

#include <cstdint>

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

namespace slm {

namespace {

// What the libraries below the player fill in at start-up: pictures, sound, video, the 3D output
// and the toolkit.
void InstallViewerServices() {
  InstallThemedControls();
  InstallCompositeAudio();
  InstallShowAudioTracks();
  InstallShowMusicReader();
  InstallPreviewLoaders();
  InstallFrameSources();
  InstallRotationProcessor();
  InstallSlideImagingServices();
  InstallRenderServices();
  InstallDrawProxyCreator();
  InstallProxyRootItem();
  InstallSlideEffects();
  RegisterWinTimer();
  // After the imaging services: the player's JPEG loader replaces theirs.
  winjpeg::InstallPlayerJpegLoader();
  // No outside library decodes PNG pictures: the empty path registers nothing, and the built-in
  // loader keeps them.
  RegisterImageLibrary(u"", {u".png"});
}

// The windows: SDL's (X11, or the off-screen driver without a display), each with a GL drawable for
// the show's output, and the toolkit's forms over them.
void InstallViewerWindows() {
  platform::InstallSdlEventBackend();
  if (auto host = platform::InstallSdlWindowHost()) host->OpenGLWindows = true;
  InstallToolkitTextServices();
  InstallNativeToolkit();
  InstallVclHostForms();
  InstallMessageBoxForms();
  InstallSlmSelectionTheme();
}

}  // namespace

TKvApplication* StartViewerProgram() {
  InstallErrorHooks();
  InstallPlayerAssertHook();
  // Temporary folders and files of earlier runs that were killed go first.
  SweepTemporaryFiles();

  // A display of fewer than 16 bits per pixel cannot show a show (no display at all runs the
  // off-screen driver).
  const int32_t bits = platform::DisplayBitsPerPixel();
  if (bits > 0 && bits < 16) {
    platform::ShowMessageBox(kViewerErrorCaption, kLowColorDepthMessage, platform::TMessageBoxIcon::Warning);
    return nullptr;
  }

  // "filelog" writes the program's ".log" file anew; "log" the debugger output.
  if (HasSwitch(u"filelog"))
    SetLog(New<TFileLog>(ChangeFileExtW(ProgramFileName(), u".log"), false));
  else if (HasSwitch(u"log"))
    SetLog(New<TStdLog>());
  WriteStartBanner(GetLog());
  InitViewerProgramState();
  ApplyColorProfileSwitches(ProcessCommands());
  InstallViewerServices();
  // The windows' background is black before anything is drawn: the window host clears to black.
  TKvApplication* app = CreateKvApplication();
  InstallViewerWindows();
  InstallStartupHooks();
  InstallScreenSaverHooks();
  app->Initialize();
  return app;
}

}  // namespace slm
