/*
 * Carries the main window's undo and redo, the modified flag, auto-save, the settings dialog with
 * its after-effects, and the launch of outside programs and addresses. The modified flag ties
 * these together: a restored undo state sets it through MarkModified, while the auto-save tick and
 * the hand-over to the outside program read it through IsModified. Many steps first try a
 * replaceable function, such as MessageDlg, SaveCommand or RunOutsideProgram, and use the built-in
 * way only when that is empty. Accepted settings take effect through ShowProgramSettings, which
 * restarts the timer and updates the colour profile.
 */
#include <algorithm>
#include <cmath>

#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/desktop/winExec.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"

namespace slm {

namespace {


std::u16string UndoText(const char16_t* section, const char16_t* key) { return GetLangText(section, key, u""); }

}  // namespace

// --- what this concern reaches outside the window ------------------------------------------------

int32_t TForm1::AskSaveQuestion(bool withDontSave) {
  TSlmProject* project = GetProject();
  const std::u16string name = project != nullptr ? project->GetString(u"::projectname:Project1") : u"";
  std::vector<std::u16string> buttons{UndoText(u"Common", u"BtnSave")};
  if (withDontSave) buttons.push_back(UndoText(u"Common", u"BtnDoNotSave"));
  buttons.push_back(UndoText(u"Common", u"BtnCancel"));
  const std::u16string text = u"\"" + name + u"\"\r" + UndoText(u"Messages", u"SaveQuestion");
  // Save is button 0 in both forms and Cancel is the last one: index 2 with the "do not save"
  // button, 1 without it. Callers therefore test for 0 and need not know which form was shown.
  const int32_t cancel = static_cast<int32_t>(buttons.size()) - 1;
  const std::u16string caption = GetSlmProgram()->ProductName;
  if (MessageDlg) return MessageDlg(text, caption, buttons, kDlgIconQuestion, 0, cancel);
  return FrameMessageDlg(Services(), text, caption, buttons, GetDialogIconImage(kDlgIconQuestion), 0, cancel);
}

namespace {

// The first element of args is the program and the rest are its arguments. A runner, when set,
// replaces the real start completely and its result is returned.
bool StartProgram(const std::function<bool(const std::vector<std::u16string>&)>& runner,
                  const std::vector<std::u16string>& args) {
  if (runner) return runner(args);
  return RunProgramArgs(args, false);
}

}  // namespace

// A StopPreviewPlayback function takes over the whole job; without one the pane is only paused,
// and a window with no pane is left as it is.
void TForm1::StopPreviewPane() {
  if (StopPreviewPlayback) {
    StopPreviewPlayback();
    return;
  }
  if (TFrameSlmPreview* pane = Preview()) pane->SetPaused(true);
}

// The flag lives in the shared program state, not in the window, so code without access to this
// form sees the same value.
bool TForm1::IsModified() { return EditorProgramState().Modified; }

// --- undo ----------------------------------------------------------------------------------------

void TForm1::Undo1Click(TObject* /*sender*/) {
  // Playback halts before the store acts, so the preview is not running while another project
  // state is put in place. Without a project or a store that is all that happens.
  StopPreviewPane();
  if (TSlmProject* project = GetProject())
    if (TAbstractSlmUndo* store = project->GetUndo()) store->Undo();
}

void TForm1::Redo1Click(TObject* /*sender*/) {
  StopPreviewPane();
  if (TSlmProject* project = GetProject())
    if (TAbstractSlmUndo* store = project->GetUndo()) store->Redo();
}

// Gives the current project an undo store that reports each restored state to UndoRestored. The
// callback captures this window, so the store must not call it once the window is gone.
void TForm1::CreateNewUndoSystem() {
  TSlmProject* project = GetProject();
  if (project == nullptr) return;
  // The project as loaded is the first state: nothing to undo right after opening.
  InstallSlmUndo(project, [this](TSlmUndo* /*store*/, int32_t /*state*/) { UndoRestored(); });
}

// Rebuilds the slide list from the restored project before the commands that describe it run. A
// restored state counts as a change, so undoing back to the first state still goes through
// MarkModified and does not clear the flag.
void TForm1::UndoRestored() {
  TSlmProject* project = GetProject();
  const bool hasSlides = project != nullptr && project->GetSlides()->GetCount() > 0;
  CurList_Clear();
  CurList_AddAll();
  MarkModified();
  // These two commands are skipped when the restored state holds no slides; the menu states are
  // refreshed either way, since they must follow an emptied list too.
  if (hasSlides) RunMainCommand(this, "UpdateSelectionInfo");
  if (hasSlides) RunMainCommand(this, "Show_IndOfSlide");
  RunMainCommand(this, "UpdateSlideMenuStates");
}

// --- modified state ------------------------------------------------------------------------------

void TForm1::MarkModified() {
  // While mTracking is off, changes leave both the flag and the save button alone. ClearModified
  // has no such condition and works at any time.
  if (!mTracking) return;
  EditorProgramState().Modified = true;
  if (SaveProjectItemHook) SaveProjectItemHook(true);
}

void TForm1::ClearModified() {
  EditorProgramState().Modified = false;
  if (SaveProjectItemHook) SaveProjectItemHook(false);
}

// --- auto-save -----------------------------------------------------------------------------------

void TForm1::RestartAutoSaveTimer() {
  TCustomTimer* timer = TimerAutoSave();
  if (timer == nullptr) return;
  const TAutoSaveTimerSetting autoSave = AutoSaveTimerSetting(GetSlmProgram());
  // The timer is off while its interval and handler are replaced, and the setting alone decides
  // whether it starts again. That makes the method fit to be called after each settings change.
  timer->SetEnabled(false);
  timer->SetInterval(autoSave.Interval);
  timer->SetOnTimer([this](TObject* sender) { TimerAutoSaveTimer(sender); });
  timer->SetEnabled(autoSave.Enabled);
}

void TForm1::TimerAutoSaveTimer(TObject* /*sender*/) {
  TSlmProject* project = GetProject();
  // A tick that meets one of these conditions is dropped, not queued; the project stays modified
  // and a later tick tries again.
  if (project == nullptr || !IsModified() || Busy) return;
  if (project->GetBool(u"::IsTemplate:0")) return;
  TSlmProgram* program = GetSlmProgram();
  if (!program->GetBool(u":Main:sav_autosave:0")) return;
  // IsActiveWindow, when set, answers in place of the form's own Active; an inactive window does
  // not auto-save.
  if (!(IsActiveWindow ? IsActiveWindow() : Active())) return;
  TCustomTimer* timer = TimerAutoSave();
  const bool wasEnabled = timer != nullptr && timer->GetEnabled();
  // Stopped during the save, so that a save that outlasts the interval cannot be entered a second
  // time by the next tick.
  if (timer != nullptr) timer->SetEnabled(false);
  // A project with no file name of its own is compared by the program's open project file instead.
  const std::u16string& file = !project->FileName.empty() ? project->FileName : program->OpenProjectFile;
  // The shipped sample stays as it ships.
  const bool sample = !file.empty() && !program->SampleProject.empty() && SameTextW(file, program->SampleProject);
  if (!sample) SaveCommand ? SaveCommand() : SaveProject();
  if (timer != nullptr) timer->SetEnabled(wasEnabled || program->GetBool(u":Main:sav_autosave:0"));
}

// --- program settings ----------------------------------------------------------------------------

void TForm1::ShowProgramSettings() {
  TSlmProgram* program = GetSlmProgram();
  // 1. The timeline's track heights as the dialog shows them.
  TSlmTimeline* timeline = SlidePanel() != nullptr ? SlidePanel()->Timeline() : nullptr;
  // Heights are stored as whole percentages, so a factor of 1.25 becomes 125. A factor of zero or
  // less is not written and leaves the stored value standing.
  if (timeline != nullptr) {
    if (timeline->SlideHeightFactor > 0)
      program->SetInt(u":Main:sav_timeline_trackslideheight2:100", static_cast<int32_t>(std::lround(timeline->SlideHeightFactor * 100)));
    if (timeline->SoundHeightFactor > 0)
      program->SetInt(u":Main:sav_timeline_trackaudioheight2:100", static_cast<int32_t>(std::lround(timeline->SoundHeightFactor * 100)));
  }
  if (StoreTimelineSettingsHook) StoreTimelineSettingsHook();
  // 2-6.
  bool toolbarsChanged = false;
  // The built-in dialog is installed on the first call only; a hook set before that stays in
  // charge.
  if (!ProgramSettingsDialogHook)
    ProgramSettingsDialogHook = [this](int32_t page, bool& changed) { return RunPreferencesDialog(page, changed); };
  const bool ok = ProgramSettingsDialogHook && ProgramSettingsDialogHook(SettingsStartPage, toolbarsChanged);
  if (ok) PerformColorManagementUpdate(true);
  // A dialog that was not accepted can still report changed tool bars through toolbarsChanged, and
  // then only the bars are reloaded.
  if (!ok && toolbarsChanged && ReloadToolbarsHook) ReloadToolbarsHook();
  // 7-8.
  if (ok) {
    RestartAutoSaveTimer();
    ApplyTimelineLook();
    if (TNewSlidePanel* panel = SlidePanel())
      panel->SetSlideHint(2, program->GetBool(u":Main:sav_showfullslideduration:0")
                                 ? GetLangText(u"SlideList", u"HintEditFullDuration", u"")
                                 : GetLangText(u"SlideList", u"HintEditDuration", u""));
    // The path macros follow the folders the dialog may have changed.
    if (TSlmProject* project = GetProject()) UpdatePathModifiers(project);
    if (ApplyProgramSettingsHook) ApplyProgramSettingsHook();
  }
  // Runs whatever the dialog's outcome was.
  RunMainCommand(this, "UpdateWindowCaption");
}

void TForm1::ProgramSettings1Click(TObject* /*sender*/) { ShowProgramSettings(); }

void TForm1::Managetemplates1Click(TObject* /*sender*/) {
  // Must be set before the call, because ShowProgramSettings passes it to the dialog as the page
  // to open.
  SettingsStartPage = 6;
  ShowProgramSettings();
}

// Brings the colour switch and the output profile in line with the settings and returns whether
// either changed. With refresh off the caller gets that answer but nothing is redrawn.
bool TForm1::PerformColorManagementUpdate(bool refresh) {
  TSlmProgram* program = GetSlmProgram();
  TShowColorState& state = ShowColorState();
  bool changed = false;
  const bool enabled = program->GetBool(u":Main:sav_colormanagement_enabled:1");
  // The state stores the opposite of the setting, so equal values mean it is out of date: enabled
  // true with ColorManagementSwitchedOff true turns the latter to false and counts as a change.
  if (state.ColorManagementSwitchedOff == enabled) {
    state.ColorManagementSwitchedOff = !enabled;
    changed = true;
  }
  // The key names the chosen profile and is compared with the one in use. It stays empty, with a
  // null profile, when colour management is disabled.
  std::u16string key;
  TColorProfile* profile = nullptr;  // a new reference
  if (enabled) {
    EnsureColorProfiles();
    const int32_t mode = program->GetInt(u":Main:sav_colormanagement_mode:0");
    static const char16_t* const kBuiltIn[] = {u"sRGB", u"AdobeRGB", u"VozadIRE"};
    // Modes 0 to 2 index the table above, 3 takes the file named in the settings, and any other
    // value takes the display's profile.
    if (mode >= 0 && mode <= 2) {
      key = kBuiltIn[mode];
      profile = BuiltInColorProfile(key);
    } else {
      std::u16string file = mode == 3 ? program->GetString(u":Main:sav_colormanagement_profile") : DisplayProfileName();
      if (!file.empty() && ResolveColorProfilePath(file)) profile = LoadIccProfileFile(file);
      if (profile != nullptr) {
        // The prefix keeps a file apart from the built-in names. The fallback below uses the plain
        // sRGB key, so going from mode 0 to a file that does not load is no change.
        key = u"file:" + file;
      } else {
        // A profile that does not load, or a display that reports none: sRGB.
        key = u"sRGB";
        profile = BuiltInColorProfile(key);
      }
    }
  }
  if (key != mOutputProfileKey) {
    mOutputProfileKey = key;
    SetDisplayColorProfile(profile, true);
    changed = true;
  } else {
    // The same profile is already in use, so the reference obtained above is given back here
    // instead of being passed on.
    slm::Free(profile);
  }
  if (changed && refresh) {
    // Project listeners, slide thumbnails and file list thumbnails each hold pictures made with
    // the earlier colours, so each is told separately.
    if (TSlmProject* project = GetProject()) NotifyProjectChange(project, kProjectModified, nullptr);
    if (TNewSlidePanel* panel = SlidePanel()) panel->RefreshThumbnails();
    if (TFrameFileTreeHelper* tree = FileTree())
      if (TFrameFileListHelper* list = tree->FileList())
        for (int32_t i = 0; i < list->ItemCount(); ++i) list->ReloadThumb(i);
  }
  return changed;
}

// --- outside programs ----------------------------------------------------------------------------

void TForm1::OpenInReelsmith() {
  StopPreviewPane();
  const TEditorProgramState& state = EditorProgramState();
  // With no program path known, the message names the place expected for it and says whether the
  // player file exists, then nothing is started.
  if (state.ReelsmithProgram.empty()) {
    const std::u16string& player = state.PlayerPath;
    const std::u16string text = UndoText(u"Video", u"7") + u"\r\rFile not found:\r" +
                                JoinPathW(state.ReelsmithFolder, u"Reelsmith") + u"\r\r" +
                                (FileExistsW(player) ? u"File of PreviewFN exists:" : u"File of PreviewFN does not exist:") +
                                u"\r" + player;
    const std::u16string caption = UndoText(u"Messages", u"Caption_Info");
    if (MessageDlg)
      MessageDlg(text, caption, {}, kDlgIconInformation, 0, 0);
    else
      FrameMessageDlg(Services(), text, caption, {}, GetDialogIconImage(kDlgIconInformation), 0, 0);
    return;
  }
  TSlmProject* project = GetProject();
  // The other program gets a path, not the open project, so changes have to be on disk first. A
  // save that reports failure ends the launch.
  if (IsModified()) {
    if (AskSaveQuestion(true) != 0) return;
    if (!(SaveCommand ? SaveCommand() : SaveProject())) return;
  }
  std::u16string file = project != nullptr ? project->FileName : u"";
  if (file.empty()) file = GetSlmProgram()->OpenProjectFile;
  // The project file goes as one argument of its own, whatever characters its name holds.
  std::vector<std::u16string> args{state.ReelsmithProgram};
  // If the file or its folder is missing, the program is still started, only without the "-add"
  // pair.
  if (!file.empty() && FileExistsW(file) && DirectoryExistsW(ExtractFilePathW(file, false))) {
    args.push_back(u"-add");
    args.push_back(file);
  }
  StartProgram(RunOutsideProgram, args);
}

void TForm1::CreateDVDdisc1Click(TObject* /*sender*/) { OpenInReelsmith(); }

void TForm1::CreateBackupBtn1Click(TObject* /*sender*/) {
  TSlmProject* project = GetProject();
  if (project == nullptr) return;
  // A backup needs a project file, so the question offers no way on without saving; cancelling it
  // or a failed save ends here.
  if (project->FileName.empty()) {
    if (AskSaveQuestion(false) != 0) return;
    if (!(SaveCommand ? SaveCommand() : SaveProject())) return;
  }
  if (BackupProjectHook) BackupProjectHook();
}

namespace {

// The opener, when set, gets the address and the shell is not used.
void OpenAddress(const std::function<void(const std::u16string&)>& opener, const std::u16string& address) {
  if (opener) {
    opener(address);
    return;
  }
  ShellOpenFile(u"", address, u"");
}

}  // namespace

void TForm1::Whatsnew1Click(TObject* /*sender*/) {
  // An address in the settings takes precedence; the built-in one serves only when that is empty.
  // Index1Click follows the same rule.
  const std::u16string address = GetSlmProgram()->GetString(u":Main:sav_whatsnew_url");
  OpenAddress(OpenThroughShell, address.empty() ? kWhatsNewAddress : address);
}

void TForm1::Index1Click(TObject* /*sender*/) {
  const std::u16string address = GetSlmProgram()->GetString(u":Main:sav_help_url");
  OpenAddress(OpenThroughShell, address.empty() ? kHelpAddress : address);
}

TIniFile* TForm1::ShowMissingFiles(const std::vector<std::u16string>& files, bool allowReplace) {
  // With nothing missing, no dialog opens and the caller gets null, so callers must be ready for
  // it.
  if (files.empty()) return nullptr;
  return ShowMissingFilesDialog(files, allowReplace);
}

}  // namespace slm
