/*
 * Runs the process that downloads the user guide: the command-line tokens choose the mode, the
 * channel decides whether this process may go on, and the download window then runs as the main
 * form of the message loop. The functions share one piece of state, the channel pointer, which is
 * made by the first successful switch check and released before the process exits.
 */
#include "editor/app/guide/UserGuideDownloadMode.h"

#include <cstdio>
#include <cstdlib>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/guide/DownloadHelpDialog.h"
#include "editor/app/guide/MultiAppManager.h"
#include "editor/app/program/SlmProgramModes.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/vclApplication.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

std::function<void()> EndUserGuideProcessHook;

namespace {

TMultiAppManager* gUserGuideChannel = nullptr;

}  // namespace

std::string UserGuideIndexAddress() {
  const std::u16string host = GetSlmProgram()->GetString(u":Main:sav_download_host:download.slidemill.example.org");
  return "https://" + WideToUTF8(host) + "/files/slidemill/user-guides/userguide.ini";
}

std::u16string OnlineHelpAddress() {
  const std::u16string host = GetSlmProgram()->GetString(u":Main:sav_website_host:slidemill.example.org");
  return u"https://" + host + u"/slidemill/help";
}

TMultiAppManager* UserGuideChannel() { return gUserGuideChannel; }

// The pointer is null afterwards, so the next HasUserGuideSwitch makes a new channel.
void ReleaseUserGuideChannel() { FreeAndNil(gUserGuideChannel); }

void EndUserGuideProcess() {
  if (EndUserGuideProcessHook) {
    EndUserGuideProcessHook();
    return;
  }
  // The listener lets the server mutex go and the named objects close: nothing stays behind.
  ReleaseUserGuideChannel();
  LogWrite("Photavia: the user-guide downloader ends");
  std::fflush(nullptr);
  // _Exit runs no static destructors or atexit handlers and need not flush open streams, hence the
  // fflush(nullptr) before it.
  std::_Exit(0);
}

bool HasUserGuideSwitch(const std::vector<std::u16string>& tokens) {
  if (ChooseProgramMode(tokens).Mode != TProgramMode::Downloader) return false;
  // A repeated check keeps the existing channel: a second one in this process would find the
  // server mutex held by the first one's listener and report another downloader.
  if (!gUserGuideChannel) gUserGuideChannel = New<TMultiAppManager>(kUserGuideChannelName);
  if (!gUserGuideChannel->IsServer()) {
    LogWrite("Photavia: another user-guide downloader runs");
    EndUserGuideProcess();
    return false;
  }
  if (!GetVCLApplication()) CreateVCLApplication(false, true);
  HideApplicationTaskbarButton();
  return true;
}

bool RunUserGuideDownloadMode(const std::vector<std::u16string>& tokens) {
  if (!HasUserGuideSwitch(tokens)) return false;
  // The settings object loads the language files the window's texts come from.
  TSlmProgram* program = GetSlmProgram();
  // The switch check above makes the application when there is none, so it has to run before this
  // line.
  TVCLApplication* app = GetVCLApplication();
  TDownloadHelpForm* form = nullptr;
  app->CreateForm(form, [program] {
    TDownloadHelpForm* made = New<TDownloadHelpForm>();
    made->IndexAddress = UserGuideIndexAddress();
    made->Section = program->Version;
    made->Key = UTF8ToWide(CurrentLanguageName());
    made->OnDone = [help = OnlineHelpAddress()](int32_t result) { OnUserGuideDownloadDone(result, help); };
    made->EndProcess = &EndUserGuideProcess;
    return made;
  });
  app->Run();
  return true;
}

void OnUserGuideDownloadDone(int32_t result, const std::u16string& helpAddress) {
  LogWrite("Photavia: the user-guide download ended with " + std::to_string(result));
  if (result != kGuideOpened) ShellOpenFile(u"", helpAddress, u"");
}

void InstallUserGuideDownloadMode() {
  // The hook's own argument is ignored; the tokens are read when the hook runs, not when it is
  // installed.
  RunUserGuideDownloadModeHook = [](const std::u16string&) { RunUserGuideDownloadMode(CommandLineTokens()); };
}

void FinalizeUserGuideDownloadMode() {
  // The hook is emptied first, so that no call through it can make a new channel after the
  // release.
  RunUserGuideDownloadModeHook = nullptr;
  ReleaseUserGuideChannel();
}

}  // namespace slm
