/*
 * Carries the program's settings between the ini file, the window's record mSettings and the live
 * objects that use them. Loading reads the ini file into the record, keeps a copy of it as the
 * baseline mSettingsAsRead, and hands the values to the program, the editor state and the rotation
 * flags. Saving goes the other way: it reads the ini file again, merges that with the record
 * against the baseline, collects the live values on top and writes the result. Loading therefore
 * has to come first, as it supplies the baseline for the first save.
 */
#include "editor/app/main/Unit1.h"

#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/settings/MainSettingsHooks.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/controls/pickers/kvFontCombo.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

// Called once the program holds the loaded recent list; while it is empty, loading goes on without
// it.
std::function<void(TForm1* form)> BuildRecentProjectsMenuHook;

namespace {

std::vector<std::u16string> FavouriteFontNames() {
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < FontFavourites()->GetCount(); ++i) names.push_back(FontFavourites()->GetString(i));
  return names;
}

}  // namespace

void TForm1::Load_ProgramSettings() {
  TSlmProgram* program = GetSlmProgram();
  TEditorProgramState& state = EditorProgramState();
  // A missing "FormSlide_OpenedPage" keeps the page the program state holds.
  mSettings.FormSlideOpenedPage = state.SlideOptionsPage;
  ReadMainSettings(program->GetIniFile(), mSettings, CurrentMainSettingsEnv());
  // Taken before the favourite fonts below replace a field, so the baseline holds just what was
  // read.
  mSettingsAsRead = mSettings;

  LoadFavouriteFonts(program, FontFavourites());
  mSettings.FavouriteFonts = FavouriteFontNames();
  state.MenuHints = mSettings.ShowHintMenu;
  state.SlideOptionsPage = mSettings.FormSlideOpenedPage;
  program->PauseMode = mSettings.NewPauseMode;
  // View mode 1 is the timeline. Collecting tests for exactly 1, so any other mode is stored as
  // false.
  program->ViewMode = mSettings.TimelineLayout ? 1 : 0;
  program->RecentProjects = mSettings.RecentProjects;
  UseExif = mSettings.UseExif;
  UseManualRotations = mSettings.UseManualRotations;
  if (TFileAccessor* accessor = SharedFileAccessor()) accessor->SetBaseFolder(mSettings.DialogPath);

  // Has to follow the assignment of RecentProjects above, since the menus are filled from the
  // program's list and not from the record.
  if (BuildRecentProjectsMenuHook) BuildRecentProjectsMenuHook(this);
  PerformColorManagementUpdate(false);
}

// The reverse of loading: each value comes from the object that owns it while the program runs.
void TForm1::CollectProgramSettings() {
  TSlmProgram* program = GetSlmProgram();
  TEditorProgramState& state = EditorProgramState();
  TMainSettings& s = mSettings;

  s.LastProject = program->OpenProjectFile;
  s.FavouriteFonts = FavouriteFontNames();
  s.CurrentLanguage = UTF8ToWide(CurrentLanguageName());
  s.LanguageDetected = program->LanguageDetected;
  s.ShowHintMenu = state.MenuHints;
  s.FormSlideOpenedPage = state.SlideOptionsPage;
  s.NewPauseMode = program->PauseMode;
  s.TimelineLayout = program->ViewMode == 1;
  s.RecentProjects = program->RecentProjects;
  s.UseExif = UseExif;
  s.UseManualRotations = UseManualRotations;
  s.CurrentScreenWidth = CurrentMainSettingsEnv().ScreenWidth;

  // The live controls, where the window has them; the record keeps its values otherwise.
  if (mPanelLeft != nullptr) s.FileViewAndTree = mPanelLeft->Width();
  if (mFileTree != nullptr) {
    s.TreeViewWidth = static_cast<int32_t>(std::lround(mFileTree->TreeWidth()));
    if (TFrameFileListHelper* list = mFileTree->FileList()) {
      // A list without a folder keeps the stored one, so the last known folder is not lost.
      if (!list->CurrentFolder().empty()) s.FileListFolder = list->CurrentFolder();
      s.FileViewItemScale = list->Zoom();
      // Cleared first, or the widths would pile up with every save.
      s.FileViewColumns.clear();
      for (int32_t i = 0; i < list->ColumnCount(); ++i) s.FileViewColumns.push_back(list->GetColumnWidth(i));
      s.FileViewTable = list->ViewMode() != kFileViewThumbnails;
      s.SortMode = list->Entries().SortKey();
      s.ReverseOrder = !list->Entries().SortAscending();
    }
  }
  if (mSlidePanel != nullptr) {
    if (TSlmTimeline* timeline = mSlidePanel->Timeline()) {
      s.TimelineScale = timeline->Scale;
      s.TimelineSlideTrackHeight = timeline->SlideHeightFactor;
      s.TimelineAudioTrackHeight = timeline->SoundHeightFactor;
    }
    TSLMTableView* table = mSlidePanel->TableView();
    if (table != nullptr && table->ColumnHeader != nullptr) {
      // The record is given two widths at most; with a single column the second keeps its stored
      // value.
      for (int32_t i = 0; i < 2 && i < table->ColumnHeader->Count(); ++i)
        s.SlideViewSections[i] = table->ColumnHeader->GetColumnWidth(i);
    }
  }
  if (mTimelineToolbar != nullptr) s.TimelineShowTimePoints = mTimelineToolbar->IsTimePointsChecked();
}

// The order inside matters. The ini file is read before it is overwritten, the live values are
// collected after the merge so that they win for the fields they cover, and the baseline is
// renewed last, to match what was written.
void TForm1::Save_ProgramSettings() {
  TSlmProgram* program = GetSlmProgram();
  WriteAndSaveSettings(program, [&] {
    TMainSettings document = mSettingsAsRead;
    ReadMainSettings(program->GetIniFile(), document, CurrentMainSettingsEnv());
    TakeDocumentChanges(mSettings, mSettingsAsRead, document);
    CollectProgramSettings();
    WriteMainSettings(program->GetIniFile(), mSettings, [this] { SaveFormPlacement("MainForm", this); });
    mSettingsAsRead = mSettings;
  });
}

}  // namespace slm
