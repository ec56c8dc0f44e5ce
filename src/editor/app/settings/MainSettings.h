// The main window's program settings as one record: every key the window reads from the user's
// settings document "nvo.ini" at creation and writes back when it is destroyed, with the defaults
// a fresh document gives. ReadMainSettings and WriteMainSettings convert between the document and
// the record without touching a window, so the window's own code only copies the record into its
// panels and back.
//
// Sizes marked "scaled" are design pixels at 96 dpi, scaled to the screen's dpi.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/filebrowser/filelist/kvFileListEntries.h"

namespace slm {

class TIniFile;
class TSlmProgram;

// An RGBA colour as the grid keeps it (stored as "red,green,blue,alpha").
struct TGridColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 255;
  bool operator==(const TGridColor&) const = default;
};

// What the defaults depend on: the screen, and the folders that stand in for the user's.
struct TMainSettingsEnv {
  int32_t ScreenWidth = 1920;
  int32_t Dpi = 96;
  std::u16string DocumentsFolder;  // the user's documents folder, with trailing "/"
  std::u16string PicturesFolder;   // the user's pictures folder, without trailing "/"
  std::u16string HomeFolder;       // the user's home folder, without trailing "/"
};
// The running program's screen (width of the primary display, ScreenPixelsPerInch) and folders.
TMainSettingsEnv CurrentMainSettingsEnv();

// The defaults below are those of a 1920-pixel-wide screen at 96 dpi; ReadMainSettings sets the
// scaled ones from its environment. A field added here also joins TakeDocumentChanges' list.
struct TMainSettings {
  // ---- section "Options"
  std::u16string LastProject;        // "opt_lastop": the project open at the last exit
  int32_t SynchVPixel = 3;           // 0 reads as 3
  int32_t SynchFormWidth = -1;       // -1: the synchronisation window's own width
  std::vector<std::u16string> FavouriteFonts;  // "FavFonts", at most 5 written
  std::u16string CurrentLanguage;    // written only (the language loaded at start)
  bool LanguageDetected = true;      // written only

  // ---- section "Main"
  std::u16string FileListFolder;     // the file panel's folder (default: see ReadMainSettings)
  int32_t EditorPage = 0;
  std::u16string EditorScale = u"100";
  bool EditorAutoScale = true;
  bool EditorOrigSizePercents = false;
  bool EditorBorderCanvasPixels = false;
  std::u16string DialogPath;         // empty reads as the documents folder
  bool ShowHintMenu = true;
  int32_t TextCommentPreviewBg = 16777215;
  int32_t SlideListItemsView = 1;    // always 1 at start
  std::u16string DefTemplate;
  std::u16string TemplatesFolder;
  std::u16string SlideStylesFolder;  // default: documents + "Photavia/Slide Styles"
  std::u16string UserEffectsFolder;  // "EffectsFolder"; default: documents + "Photavia/Transitions"
  bool OnlyLatinForBackup = true;
  bool LockAllTracks = false;
  bool TimelineKeyPoints = true;
  bool ScaleKeyframesInEditor = false;
  bool ScaleKeyframesOnPureTime = false;
  std::u16string Import1Dir;
  bool UseExif = true;
  bool UseManualRotations = true;
  bool LockZoomAxis = true;
  bool LockMaskSize = true;
  bool PreviewsOnFolders = true;
  bool NewPauseMode = true;
  double TimelineScale = 0.02;
  double TimelineSlideTrackHeight = 0;  // the timeline's; kept as stored without one
  double TimelineAudioTrackHeight = 0;
  bool TimelineShowTimePoints = true;
  int32_t CurrentScreenWidth = 0;    // "sav_currentScrWidth", written only
  std::u16string StylesExportPath;
  std::array<int32_t, 3> FileViewSections{127, 60, 100};
  std::array<int32_t, 2> SlideViewSections{234, 60};
  int32_t FileViewAndTree = 690;     // scaled; 500 on screens up to 1600 pixels wide
  int32_t TreeViewWidth = 200;       // scaled; 0 reads as (screen width - 12) / 5 - 9
  double FileViewItemScale = 80;     // the file list's zoom
  std::vector<int32_t> FileViewColumns{200, 100, 100};  // scaled; "FileViewColumn1".. and the count
  int32_t SlideViewHeight = 180;     // scaled
  int32_t TimelineHeight = 250;      // scaled
  bool ShowTree = true;
  bool ShowTreeTablet = false;
  std::u16string SaveBackupInitDir;  // default: the home folder
  double GridCell = 50;
  TGridColor GridColor{0, 255, 255, 255};
  TGridColor GridColor2{255, 128, 64, 255};
  double GridOffsetX = 0;            // stored as whole numbers
  double GridOffsetY = 0;
  bool GridMagnetism = true;
  bool GridSizeInPixels = true;
  int32_t GridHorCellNumber = 10;
  int32_t GridVertCellNumber = 10;
  std::u16string CustomEffectPath;
  TFileSortKey SortMode = TFileSortKey::Name;
  bool ReverseOrder = false;
  std::u16string SavedToolbarsPath;
  std::u16string MusicInitDir;
  std::u16string SoundInitDir;
  int32_t FormSlideOpenedPage = 0;   // missing keeps the value the record holds
  int32_t AdvPropLeft = -1;
  int32_t AdvPropTop = -1;
  int32_t AdvPropTextCommentLeft = -1;
  int32_t AdvPropTextCommentTop = -1;

  // ---- section "MainForm" (the window placement itself goes through the form placement)
  int32_t CustSynchWidth = 0;

  // ---- section "FileViewAndSlideView"
  bool FileViewTable = true;         // "FileView_Mode": 1 thumbnails, anything else the table
  int32_t FileViewItemWidth = 134;
  int32_t SlideViewItemWidth = 118;
  int32_t SlideViewItemHeight = 156;
  int32_t FullScrSlideItemSize = 184;  // scaled
  int32_t SlideViewTableHeight = 118;
  bool SlideViewShowText = true;     // read only
  bool TimelineLayout = false;       // "Layout": the timeline view, else the slide-list view
  bool MainLayoutTimeline = false;   // "MainLayout": a stored timeline reads as the slide list
  bool TableViewOfSlideList = false;
  int32_t FullScreenItemWidth = 0;
  int32_t FullScreenItemHeight = 0;
  bool FullScreenShowText = true;
  int32_t FileViewHorizontal = 1;
  int32_t SlideViewHorizontal = 1;

  // ---- section "RecentProjects"
  int32_t RecentLimit = 10;
  std::vector<std::u16string> RecentProjects;  // most recent first

  bool operator==(const TMainSettings&) const = default;
};

// Reads every key of the record from the document (missing keys and values of the wrong form give
// the defaults; numbers kept as text read a malformed text as 0). The recent list keeps only
// entries naming existing files; "FileListFolder" falls back to DefaultFileListFolder when it
// names no existing folder.
void ReadMainSettings(TIniFile* ini, TMainSettings& settings, const TMainSettingsEnv& env);
// Writes every key the window stores at exit, section by section: "Options", "Main",
// "FileViewAndSlideView", "MainForm", "RecentProjects". Floating-point values take the document's
// form (up to 16 decimals, no trailing zeros). The window's placement is written in its turn by
// writePlacement, when given.
void WriteMainSettings(TIniFile* ini, const TMainSettings& settings,
                       const std::function<void()>& writePlacement = nullptr);

// Other units change some of these values through their option paths while the program runs,
// others through the record. Before writing, each value the record still holds as it was read
// (asRead) takes the document's current value (document, read again); values changed in the
// record stay.
void TakeDocumentChanges(TMainSettings& record, const TMainSettings& asRead, const TMainSettings& document);

// Runs write, then has the program write its settings document to disk, also when write raised
// (the exception goes on to the caller afterwards).
void WriteAndSaveSettings(TSlmProgram* program, const std::function<void()>& write);

// The file panel's first folder when none is stored: the user's pictures folder when it exists,
// else the home folder ("/" without one).
std::u16string DefaultFileListFolder(const TMainSettingsEnv& env);
// "TreeView_Width": 200 scaled when missing; a stored 0 gives (screen width - 12) / 5 - 9.
int32_t ReadTreeViewWidth(TIniFile* ini, const TMainSettingsEnv& env);
// "Name", "Ext", "Size", "ModifiedDate" (exact); anything else is Name.
TFileSortKey SortKeyFromText(const std::u16string& text);
std::u16string SortKeyText(TFileSortKey key);

}  // namespace slm
