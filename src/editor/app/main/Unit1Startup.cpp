/*
 * Carries the main window from its first show to an opened project, then starts its timers. A
 * hooked window message leads to OnForm1Show, which has OpenStartupProject choose between a
 * recovery copy, a project file, a template and an empty project. A recovered project keeps its
 * modified mark and a message is posted for it; otherwise the mark is cleared. Two flags keep the
 * first show to a single run. The rest installs the window's commands and sets or empties the
 * global hooks that lead back to this window.
 */
#include "editor/app/main/Unit1.h"

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/playlist/kvSlmAudioList.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winHooks.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/winFrameForms.h"

namespace slm {

// The number is allocated on the first call and kept in a static, so later calls return the same
// one.
uint32_t TForm1::StartSettledMessage() {
  static const uint32_t message = HookManager()->AllocNamedMessage(u"Photavia.StartSettled");
  return message;
}

// Does nothing while the hook is in place or once the first show has run.
// StopListeningForFirstShow has to name the same controller, message number and method to take the
// hook off again.
void TForm1::ListenForFirstShow() {
  if (mFirstShowListening || mFirstShown) return;
  mFirstShowListening = true;
  HookManager()->AddMessageHooks(WinController(), {kFirstShowMessageNumber},
                                 MsgHookMethod<&TForm1::FirstShowMessage>(this));
}

void TForm1::StopListeningForFirstShow() {
  if (!mFirstShowListening) return;
  mFirstShowListening = false;
  HookManager()->RemoveMessageHooks(WinController(), {kFirstShowMessageNumber},
                                    MsgHookMethod<&TForm1::FirstShowMessage>(this));
}

void TForm1::FirstShowMessage(HWND /*window*/, TMessage& /*message*/, bool& handled) {
  handled = true;
  // The message comes once; the hook goes before the first show runs its loops.
  StopListeningForFirstShow();
  OnForm1Show();
}

void TForm1::OnForm1Show() {
  if (mFirstShown) return;
  // Set before FormShow and the project loading, so a call that comes in while they run returns at
  // once.
  mFirstShown = true;
  FormShow();
  if (Controller() != nullptr) Controller()->InvalidateAll();
  TSlmProgram* program = GetSlmProgram();
  bool recoveryUsed = false;
  OpenStartupProject(recoveryUsed);
  // Comes after the project is opened because a project given on the command line stores its path
  // under this key first, and the hook is then not called.
  if (program->GetString(u":Options:opt_lastop:").empty() && SaveProjectItemHook) SaveProjectItemHook(true);
  if (!recoveryUsed) ClearModified();
  else if (Handle()) platform::PostMessage(Handle(), StartSettledMessage(), 0, 0);
  RestartAutoSaveTimer();
  if (FileTree() != nullptr && mCreated) {
    RunMainCommand(this, "UpdateSelectionInfo");
    if (ShowFilePanelDriveHook) ShowFilePanelDriveHook(this);
    if (TCustomTimer* timer = TimerNotify()) {
      timer->SetInterval(100);
      timer->SetEnabled(true);
    }
  }
}

// Sets recoveryUsed only when a leftover copy was really taken into the current project;
// OnForm1Show then leaves the modified mark alone.
void TForm1::OpenStartupProject(bool& recoveryUsed) {
  recoveryUsed = false;
  TSlmProgram* program = GetSlmProgram();
  TStartupFacts facts = GatherStartupFacts(program, Recovery(), CommandLineToken(1));
  TStartupChoice choice = ChooseStartupProject(facts);
  if (choice.Rule == TStartupRule::Recovery) {
    TRecoveryReport report;
    if (GetProject() != nullptr && RecoverLeftoverProject(Recovery(), GetProject(), report)) {
      // Named and undone as any loaded project; the panels show its new content.
      GetProject()->SetString(u"::projectname:Project1", report.DisplayName);
      CreateNewUndoSystem();
      ProjectEvents()->FireFrom(GetProject(), kProjectReplaced, nullptr);
      MarkModified();
      // Sets the whole caption anew, so the recovery suffix has to be added after it.
      UpdateWindowCaption();
      SetCaption(Caption() + report.CaptionSuffix);
      recoveryUsed = true;
      return;
    }
    // A copy that cannot be recovered stays where it is for the user; it must not keep every later
    // start from opening the project it was asked for.
    LogWrite(u"Start-up: the recovery copy " + choice.File + u" is not offered");
    // With the orphan removed from the facts, the second choice is made from what remains:
    // argument, last project, sample, template or empty project.
    facts.Orphan.clear();
    choice = ChooseStartupProject(facts);
  }
  switch (choice.Rule) {
    case TStartupRule::ProjectArgument:
      // Of the rules handled here, only the command line argument writes its path to this key, and
      // it does so before loading.
      program->SetString(u":Options:opt_lastop:", choice.File);
      LoadProject(choice.File);
      break;
    case TStartupRule::LastProject:
    case TStartupRule::SampleProject:
      LoadProject(choice.File);
      break;
    case TStartupRule::DefaultTemplate:
      if (NewProjectFromTemplate()) {
        // The name is set once the template is open, so it replaces the one the template brought
        // along.
        if (GetProject() != nullptr)
          GetProject()->SetString(u"::projectname:Project1", GetLangText(u"Messages", u"DefaultProjectName", u""));
        RunMainCommand(this, "UpdateWindowCaption");
      }
      break;
    case TStartupRule::Recovery:
    case TStartupRule::EmptyProject:
      break;
  }
}

// True means the hook was called, not that it succeeded. With an empty template path or no hook it
// returns false and the current project is left alone.
bool TForm1::NewProjectFromTemplate() {
  const std::u16string file = GetTemplateProjectPath(GetSlmProgram()->GetString(u":Main:DefTemplate:"));
  if (file.empty() || !OpenTemplateProjectHook) return false;
  OpenTemplateProjectHook(this, file, false);
  return true;
}

// Meant to run once: the slide style and slide options installers each wrap MainCommandHook, so a
// second run would add another layer. The one installed later sees a command first.
void TForm1::InstallMainWindowCommands() {
  InstallSlideCommands();
  InstallProjectFileHooks();
  InstallObjectsEditorCommand();
  InstallSlideStyleCommand();
  InstallProjectOptionsCommand();
  InstallViewCommands();
  InstallCommentAndSoundCommands();
  InstallPointCommands();
  InstallSlideOptionsCommand();
}

void TForm1::FillWindowHooks() {
  // The tool bars' folder button shows the file panel's folder.
  ShowFilePanelDriveHook = [](TForm1* form) {
    if (form == nullptr || form->ToolbarStore() == nullptr || form->FileTree() == nullptr) return;
    if (TFrameControl* drive = form->ToolbarStore()->FindItem(u"drive"))
      if (auto* helper = drive->FindTag<TDriveBtnHelper>())
        helper->SelectFolder(form->FileTree()->FileList()->CurrentFolder());
  };
  // The Music page picks its files with the window's sound chooser.
  ProjectOptionsOpenedHook = [this](TSlmProjectOptionsFrame* dialog) {
    if (dialog == nullptr || dialog->AudioList() == nullptr) return;
    dialog->AudioList()->OnOpenFiles = [this](TFrameAudioList*, bool voice, std::u16string& files,
                                              const std::u16string& current, TFormServices* services) {
      std::vector<std::u16string> chosen;
      // A cancelled choice returns before files is touched, so the caller's list survives.
      if (!ChooseSlideSound(services, voice, current, chosen)) return false;
      files.clear();
      // Names are joined with a bar: a.mp3 and b.mp3 would become a.mp3|b.mp3. The chooser gives
      // one name at most, so no bar appears at present.
      for (const std::u16string& file : chosen) files += (files.empty() ? u"" : u"|") + file;
      return true;
    };
  };
  ProjectOptionsSlideCountHook = [this](TSlmProject*) { RunMainCommand(this, "Show_IndOfSlide"); };
}

// The two project options hooks capture this window, so they must be emptied before it is
// destroyed.
void TForm1::ClearWindowHooks() {
  ShowFilePanelDriveHook = nullptr;
  ProjectOptionsOpenedHook = nullptr;
  ProjectOptionsSlideCountHook = nullptr;
}

}  // namespace slm
