#include "editor/app/program/SlmProgramBlock.h"

#include <exception>
#include <string>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/program/SlmProgramModes.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "engine/effects/SlmSlideEffect.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/winWavConverters.h"
#include "platform/base/PlatformMessageBox.h"
#include "render/gl/DXDev3D.h"
#include "toolkit/text/winTextVectorizer.h"

namespace slm {

namespace {

void ShowNoHardwareBox() {
  // The settings object loads the language files the text comes from.
  GetSlmProgram();
  platform::ShowMessageBox("Photavia", WideToUTF8(GetLangText(u"Messages", u"NoHW", u"")),
                           platform::TMessageBoxIcon::Error);
}

}  // namespace

TProgramBlockEnd RunProgramBlock(const std::vector<std::u16string>& tokens) {
  const TProgramModeChoice choice = ChooseProgramMode(tokens);
  // Before the 3D check: the downloader runs on machines without 3D.
  if (choice.Mode == TProgramMode::Downloader) {
    RunProgramModeHook(choice);
    return TProgramBlockEnd::Plain;
  }
  if (!IsDirect3DHardwareAvailable()) {
    LogWrite("Photavia: no 3D device, the program ends");
    ShowNoHardwareBox();
    return TProgramBlockEnd::Plain;
  }
  SetPresentationMode(1);
  TVCLApplication* app = GetVCLApplication();
  if (app == nullptr) app = CreateVCLApplication(true, true);
  app->SetTitle(u"Photavia");
  // The timer resolution needs no raising here: the program's timers keep milliseconds.
  try {
    switch (choice.Mode) {
      case TProgramMode::Bridge:
        SlideEffectBridgeMode = true;
        RunProgramModeHook(choice);
        break;
      case TProgramMode::Encoder:
        SetEncoderProcess(true);
        RunProgramModeHook(choice);
        break;
      case TProgramMode::FrameServer:
        RunProgramModeHook(choice);
        app->SetShowMainForm(false);
        break;
      case TProgramMode::MainWindow: {
        TForm1* form = nullptr;
        app->CreateForm(form, [] {
          TForm1::InstallMainWindowCommands();
          TForm1* made = New<TForm1>();
          made->FormCreate();
          made->ListenForConversions();
          made->ListenForFirstShow();
          return made;
        });
        break;
      }
      case TProgramMode::Downloader:
        break;
    }
  } catch (const std::exception& e) {
    // A mode that cannot make its window says why; the process then ends as after its window.
    LogWrite(std::string("Photavia: the mode did not start: ") + e.what());
    app->HandleException(nullptr, e);
  }
  // A mode that made no window has no loop to run.
  if (app->MainForm() != nullptr) app->Run();
  return TProgramBlockEnd::Watched;
}

int32_t EndProgramBlock(TProgramBlockEnd end, std::chrono::milliseconds limit) {
  if (end == TProgramBlockEnd::Watched) StartExitWatchdog(limit);
  EndProgramUnits();
  ClearSlmLngConsts();
  return 0;
}

}  // namespace slm
