#include "publish/startup/PublishStartup.h"

#include "editor/app/guide/UserGuideDownloadMode.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/program/SlmProgramModes.h"
#include "editor/app/projectoptions/SlmNavBarFrame.h"
#include "foundation/app/kxUnitStartup.h"
#include "publish/backup/SlmBackupProject.h"
#include "publish/bridge/SlmVideoOutput.h"
#include "publish/commands/PublishProgram.h"
#include "publish/commands/PublishVideo.h"
#include "publish/dialogs/OpenMacExeDialog.h"
#include "publish/dialogs/SlmChooseDisplayFrame.h"
#include "publish/dialogs/SlmSynchActionsFrame.h"
#include "publish/encoder/SlmWaveServer.h"
#include "publish/menu/PublishVideoPopup.h"
#include "publish/preview/FullPreview.h"
#include "publish/preview/vclSlmPreview.h"
#include "publish/video/SlmFrameEncoder.h"
#include "publish/video/SlmFrameServer2.h"
#include "publish/welcome/UnitWelcome.h"

namespace slm {

namespace {

// The window's Shift Points command asks for its amount in the time shift dialog.
struct TShiftDialogForWindow {
  std::function<void(TForm1* form)> Next;
  void operator()(TForm1* form) const {
    form->AskShiftAmountHook = [form] { return ShowShiftPointsDialog(form->Services(), 0); };
    if (Next) Next(form);
  }
};

}  // namespace

void StartPublishUnits() {
  // Each publishing unit that fills a hook of a lower library starts here, in link order.
  StartProgramUnit("SlmChooseDisplayFrame", {"ShowSizeOnMonitorHook"}, [] { ShowSizeOnMonitorHook = &GetShowSizeOnMonitor; },
                   [] { ShowSizeOnMonitorHook = nullptr; });
  StartProgramUnit("PublishProgram", {"the program, screen saver, zip and Mac publishing commands"},
                   [] { InstallPublishProgramCommands(); });
  // The backup's menu command reaches the window's own checks, then the zip.
  StartProgramUnit("SlmBackupProject", {"the CreateBackupBtn1Click command"}, [] { InstallBackupCommand(); },
                   [] { InstallMenuCommand("CreateBackupBtn1Click", {}); });
  // The tool item "publish" opens the video pop-up.
  StartProgramUnit("PublishVideoPopup", {"PublishPopupHook", "PublishPopupSizeHook"},
                   [] { InstallPublishVideoPopup(); }, [] { FinalizePublishVideoPopup(); });
  // The Mac publishing command asks for its target in the Mac target dialog.
  StartProgramUnit("OpenMacExeDialog", {"MacTargetDialogHook"}, [] { InstallMacTargetDialog(); },
                   [] { FinalizeMacTargetDialog(); });
  StartProgramUnit("SlmSynchActionsFrame", {"the Shift Points command's amount"}, [] {
    if (!MainWindowCreatedHook.target<TShiftDialogForWindow>())
      MainWindowCreatedHook = TShiftDialogForWindow{MainWindowCreatedHook};
  });
  StartProgramUnit("FullPreview", {"the full preview's commands"}, [] { InstallFullPreview(); });
  StartProgramUnit("vclSlmPreview", {"the slide preview and picture view"}, [] { InstallPreviewWindows(); });
  StartProgramUnit("UnitWelcome", {"the welcome window and About dialog"}, [] { InstallHelpWindows(); });
  // The video items of the menus and of the tool bar's video pop-up.
  StartProgramUnit("PublishVideo", {"the video publishing commands"}, [] { InstallPublishVideoCommands(); });
  // "-frameserver" serves a frame block in a process of its own.
  StartProgramUnit("SlmFrameServer2", {"StartFrameServerHook"}, [] { InstallFrameServerMode(); },
                   [] {
                     StartFrameServerHook = nullptr;
                     ReleaseServerWindows();
                   });
  // The frame server starts the sound server beside it when the show has sound.
  StartProgramUnit("SlmWaveServer", {"SoundServerStarter"}, [] { InstallSoundServer(); },
                   [] { SoundServerStarter = nullptr; });
  // "-encoder" shows the progress window of one encoding.
  StartProgramUnit("SlmFrameEncoder", {"RunEncoderModeHook"}, [] { InstallEncoderMode(); },
                   [] {
                     RunEncoderModeHook = nullptr;
                     EncodingControlFactory = nullptr;
                   });
  // "-bridge" serves the video-making program from a hidden window.
  StartProgramUnit("SlmVideoOutput", {"RunBridgeModeHook"}, [] { InstallBridgeMode(); },
                   [] { RunBridgeModeHook = nullptr; });
  // "-dwnldhlp" fetches the user guide.
  StartProgramUnit("UserGuideDownloadMode", {"RunUserGuideDownloadModeHook"}, [] { InstallUserGuideDownloadMode(); },
                   [] { FinalizeUserGuideDownloadMode(); });
}

}  // namespace slm
