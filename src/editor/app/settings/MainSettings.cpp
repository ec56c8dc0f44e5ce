/*
 * Carries the program's settings between an ini document and a TMainSettings record.
 * ReadMainSettings fills the record, taking its screen-, resolution- and folder-dependent defaults
 * from a TMainSettingsEnv that CurrentMainSettingsEnv can supply, and WriteMainSettings puts the
 * record back under matching section and key names. TakeDocumentChanges sits between the two:
 * given the record, a copy of it as first read and a newer reading of the document, it merges what
 * changed on either side. WriteAndSaveSettings wraps a writing step so that the settings document
 * is saved when the step ends, even by an exception.
 */
#include "editor/app/settings/MainSettings.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmProgram.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"

namespace slm {

namespace {

// The reader and the writer share these section names. Changing one leaves values already stored
// under the old name unread, and their settings fall back to the defaults.
constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kMain[] = u"Main";
constexpr char16_t kMainForm[] = u"MainForm";
constexpr char16_t kViews[] = u"FileViewAndSlideView";
constexpr char16_t kRecent[] = u"RecentProjects";

// The cap applies when writing only: seven names in the record are saved as the first five, while
// reading takes as many as the text holds.
constexpr size_t kMaxFavouriteFonts = 5;

// The position of each text is the numeric value of its TFileSortKey. SortKeyFromText and
// SortKeyText cast between the two, so the order here must follow the enum.
const char16_t* const kSortKeys[] = {u"Name", u"Ext", u"Size", u"ModifiedDate"};

// Design pixels at 96 dpi to the screen's, rounded like ScaleForDpi.
int32_t Scaled(int32_t value, int32_t dpi) {
  // At 96 dpi nothing changes, and an unknown resolution (zero or negative) leaves the value
  // unscaled instead of turning it into 0 or a negative size.
  if (dpi == 96 || dpi <= 0) return value;
  // Halves round away from zero: 250 at 120 dpi is 312.5 and gives 313; 200 at 144 dpi gives 300.
  // The product is formed in double, so it can't overflow an int32_t.
  return static_cast<int32_t>(std::lround(static_cast<double>(value) * dpi / 96.0));
}

// Numbers kept as text: "." as decimal point, an empty or malformed text gives 0.
double ReadNumberText(TIniFile* ini, const std::u16string& section, const std::u16string& key,
                      const std::u16string& def) {
  // The default is text as well and takes the same conversion, so callers must write it with a
  // point. It serves a missing key only: a stored text that can't be parsed gives 0, not the
  // default.
  return WideToByteString(ini->ReadString(section, key, def)).ToFloatDef(0);
}

// Reads a colour stored as four numbers in the order red, green, blue, alpha. A missing key gives
// the whole default, while a bad channel in an existing value is replaced alone: "300,10,20,40"
// with a default red of 0 becomes 0,10,20,40.
TGridColor ReadGridColor(TIniFile* ini, const std::u16string& key, const TGridColor& def) {
  // The item is looked up directly so that a missing section or key shows as a null and can be
  // told from a stored value.
  TIniSection* section = ini->FindSection(kMain);
  TIniItem* item = section != nullptr ? section->FindKey(key) : nullptr;
  if (item == nullptr) return def;
  TCommaList fields;
  item->ReadList(',', fields);
  auto channel = [&](int32_t n, uint8_t fallback) {
    // The number is checked while still an int32_t. Narrowed first, 256 would wrap to 0 and pass
    // as a valid channel.
    int32_t value = fields.GetInt(n, fallback);
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : fallback;
  };
  return TGridColor{channel(0, def.Red), channel(1, def.Green), channel(2, def.Blue), channel(3, def.Alpha)};
}

// The counterpart of ReadGridColor: the channel order here must match the indexes 0 to 3 used
// there.
std::u16string GridColorText(const TGridColor& color) {
  return IntToStrW(color.Red) + u"," + IntToStrW(color.Green) + u"," + IntToStrW(color.Blue) + u"," +
         IntToStrW(color.Alpha);
}

// Empty fields are skipped, so an empty text gives an empty list and doubled commas add no blank
// names. Order and duplicates are kept.
std::vector<std::u16string> SplitNames(const std::u16string& text) {
  std::vector<std::u16string> names;
  TCommaList fields;
  fields.SplitWide(text, ',');
  for (int32_t i = 0; i < fields.Count(); ++i) {
    std::u16string name = fields.GetWide(i);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Joins at most the first limit names, in order, with nothing after the last. Names go in bare, so
// a name must not contain a comma: SplitNames would read it back as two.
std::u16string JoinNames(const std::vector<std::u16string>& names, size_t limit) {
  std::u16string text;
  for (size_t i = 0; i < names.size() && i < limit; ++i) {
    if (i > 0) text += u",";
    text += names[i];
  }
  return text;
}

std::u16string ViewText(bool timeline) { return timeline ? u"timeline" : u"slides"; }

// Every other text counts as not the timeline, including the "slides" that ViewText writes and the
// "horizontal" that ReadMainSettings uses as default.
bool IsTimelineText(const std::u16string& text) { return SameTextW(text, u"timeline"); }

// Writes the settings document when the writing scope ends, also when it ends by an exception.
class TSettingsFileWriter {
 public:
  // The program is borrowed, not owned. It must be non-null and outlive this object, because the
  // destructor uses it.
  explicit TSettingsFileWriter(TSlmProgram* program) : mProgram(program) {}
  // A destructor is noexcept by default, so an exception leaving SaveSettings here would end the
  // process through std::terminate.
  ~TSettingsFileWriter() { mProgram->SaveSettings(); }
  // A copy would save once more when it is destroyed, so copying is ruled out.
  TSettingsFileWriter(const TSettingsFileWriter&) = delete;
  TSettingsFileWriter& operator=(const TSettingsFileWriter&) = delete;

 private:
  TSlmProgram* mProgram;
};

// Each value the record still holds as read takes the document's.
template <class... Members>
void TakeUnchanged(TMainSettings& record, const TMainSettings& asRead, const TMainSettings& document,
                   Members... members) {
  ((record.*members == asRead.*members ? void(record.*members = document.*members) : void()), ...);
}

}  // namespace

// A three-way merge, field by field, into record. A field the record still holds as read takes the
// document's value; a field changed since keeps its own, even if the document changed too. With
// SlideViewHeight read as 180 and now 220 in the document, a record still at 180 becomes 220, but
// one moved to 200 stays at 200.
void TakeDocumentChanges(TMainSettings& record, const TMainSettings& asRead, const TMainSettings& document) {
  using T = TMainSettings;
  // Only fields named in this list are merged, so a new member of TMainSettings has to be added
  // here; otherwise the next write of the record puts its old value over the document's change.
  // Lists such as FileViewColumns and RecentProjects are compared and taken whole: one changed
  // column keeps all of the record's columns.
  TakeUnchanged(record, asRead, document, &T::LastProject, &T::SynchVPixel, &T::SynchFormWidth, &T::FavouriteFonts,
                &T::CurrentLanguage, &T::LanguageDetected, &T::FileListFolder, &T::EditorPage, &T::EditorScale,
                &T::EditorAutoScale, &T::EditorOrigSizePercents, &T::EditorBorderCanvasPixels, &T::DialogPath,
                &T::ShowHintMenu, &T::TextCommentPreviewBg, &T::SlideListItemsView, &T::DefTemplate,
                &T::TemplatesFolder, &T::SlideStylesFolder, &T::UserEffectsFolder, &T::OnlyLatinForBackup,
                &T::LockAllTracks, &T::TimelineKeyPoints, &T::ScaleKeyframesInEditor, &T::ScaleKeyframesOnPureTime,
                &T::Import1Dir, &T::UseExif, &T::UseManualRotations, &T::LockZoomAxis, &T::LockMaskSize,
                &T::PreviewsOnFolders, &T::NewPauseMode, &T::TimelineScale, &T::TimelineSlideTrackHeight,
                &T::TimelineAudioTrackHeight, &T::TimelineShowTimePoints, &T::CurrentScreenWidth, &T::StylesExportPath,
                &T::FileViewSections, &T::SlideViewSections, &T::FileViewAndTree, &T::TreeViewWidth,
                &T::FileViewItemScale, &T::FileViewColumns, &T::SlideViewHeight, &T::TimelineHeight, &T::ShowTree,
                &T::ShowTreeTablet, &T::SaveBackupInitDir, &T::GridCell, &T::GridColor, &T::GridColor2,
                &T::GridOffsetX, &T::GridOffsetY, &T::GridMagnetism, &T::GridSizeInPixels, &T::GridHorCellNumber,
                &T::GridVertCellNumber, &T::CustomEffectPath, &T::SortMode, &T::ReverseOrder, &T::SavedToolbarsPath,
                &T::MusicInitDir, &T::SoundInitDir, &T::FormSlideOpenedPage, &T::AdvPropLeft, &T::AdvPropTop,
                &T::AdvPropTextCommentLeft, &T::AdvPropTextCommentTop, &T::CustSynchWidth, &T::FileViewTable,
                &T::FileViewItemWidth, &T::SlideViewItemWidth, &T::SlideViewItemHeight, &T::FullScrSlideItemSize,
                &T::SlideViewTableHeight, &T::SlideViewShowText, &T::TimelineLayout, &T::MainLayoutTimeline,
                &T::TableViewOfSlideList, &T::FullScreenItemWidth, &T::FullScreenItemHeight, &T::FullScreenShowText,
                &T::FileViewHorizontal, &T::SlideViewHorizontal, &T::RecentLimit, &T::RecentProjects);
}

// If write throws, whatever it had already put into the document is still saved, and the exception
// then goes on to the caller. The function passed must not be empty, since calling an empty
// std::function throws.
void WriteAndSaveSettings(TSlmProgram* program, const std::function<void()>& write) {
  // The object needs its name: an unnamed temporary would be destroyed at the end of this
  // statement and save before write has run.
  TSettingsFileWriter writeAtEnd(program);
  write();
}

// Collects everything ReadMainSettings needs to know about the machine for its defaults. Keeping
// it in a struct lets the reader run with any screen size and folders.
TMainSettingsEnv CurrentMainSettingsEnv() {
  TMainSettingsEnv env;
  int32_t width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  // GetSystemMetrics answers 0 on failure; the width that TMainSettingsEnv starts with then stays.
  if (width > 0) env.ScreenWidth = width;
  env.Dpi = ScreenPixelsPerInch();
  env.DocumentsFolder = GetDocumentsFolder(false, true);
  env.PicturesFolder = GetXdgUserFolder(TXdgUserDir::Pictures);
  env.HomeFolder = GetHomeFolder();
  return env;
}

// The home folder stands in for the system drive's root.
std::u16string SystemRootFolder(const TMainSettingsEnv& env) {
  return env.HomeFolder.empty() ? std::u16string(u"/") : env.HomeFolder;
}

std::u16string DefaultFileListFolder(const TMainSettingsEnv& env) {
  // The user's pictures stand in for the system's wallpaper folders.
  if (!env.PicturesFolder.empty() && DirectoryExistsW(env.PicturesFolder)) return env.PicturesFolder;
  // Reached when the pictures folder is unknown or doesn't exist. This fallback isn't checked for
  // existence itself.
  return SystemRootFolder(env);
}

// A missing key and a stored 0 are different cases. Without the key the width is 200 design pixels
// scaled to the screen; a stored 0 asks for a share of the screen width.
int32_t ReadTreeViewWidth(TIniFile* ini, const TMainSettingsEnv& env) {
  int32_t width = ini->ReadInteger(kMain, u"TreeView_Width", Scaled(200, env.Dpi));
  // Integer arithmetic: a screen 1920 wide gives 1908 / 5 = 381, less 9 = 372.
  return width == 0 ? (env.ScreenWidth - 12) / 5 - 9 : width;
}

// The comparison is exact, letter case included. An unknown or empty text sorts by name.
TFileSortKey SortKeyFromText(const std::u16string& text) {
  for (int32_t i = 0; i < 4; ++i)
    if (text == kSortKeys[i]) return static_cast<TFileSortKey>(i);
  return TFileSortKey::Name;
}

std::u16string SortKeyText(TFileSortKey key) {
  // A value outside the table is written as "Name", so the stored text is one that SortKeyFromText
  // recognises.
  auto index = static_cast<int32_t>(key);
  return kSortKeys[index >= 0 && index < 4 ? index : 0];
}

// Fills the record from the document, with a default for what is missing. CurrentLanguage,
// LanguageDetected and CurrentScreenWidth are not assigned here although WriteMainSettings stores
// them, so the caller has to set them before writing. The result also depends on the disk, as
// stored folders and recent files are checked for existence.
void ReadMainSettings(TIniFile* ini, TMainSettings& s, const TMainSettingsEnv& env) {
  const int32_t dpi = env.Dpi;
  // Folder names are appended to this text below without a separator in between, so it has to end
  // with one.
  const std::u16string documents = env.DocumentsFolder;

  // Options
  s.LastProject = ini->ReadString(kOptions, u"opt_lastop", u"");
  s.SynchVPixel = ini->ReadInteger(kOptions, u"SynchVPixel", 3);
  // A stored 0 is treated like a missing value. Negative numbers pass unchanged.
  if (s.SynchVPixel == 0) s.SynchVPixel = 3;
  s.SynchFormWidth = ini->ReadInteger(kOptions, u"Synch_FormWidth", -1);
  s.FavouriteFonts = SplitNames(ini->ReadString(kOptions, u"FavFonts", u""));

  // Main
  s.FileListFolder = ini->ReadString(kMain, u"FileListFolder", u"");
  // A folder that no longer exists is replaced in the record, so the next write stores the
  // replacement too.
  if (s.FileListFolder.empty() || !DirectoryExistsW(s.FileListFolder)) s.FileListFolder = DefaultFileListFolder(env);
  s.EditorPage = ini->ReadInteger(kMain, u"sav_editorpage", 0);
  s.EditorScale = ini->ReadString(kMain, u"sav_editorscale", u"100");
  s.EditorAutoScale = ini->ReadBool(kMain, u"sav_editorautoscale", true);
  s.EditorOrigSizePercents = ini->ReadBool(kMain, u"sav_editororigsizepercents", false);
  s.EditorBorderCanvasPixels = ini->ReadBool(kMain, u"sav_editorbordercanvaspixels", false);
  s.DialogPath = ini->ReadString(kMain, u"DialogPath", u"");
  // Tested after the read instead of being passed as the default, so that a key present with an
  // empty value gets the documents folder as well.
  if (s.DialogPath.empty()) s.DialogPath = documents;
  s.ShowHintMenu = ini->ReadBool(kMain, u"Show_HintMenu", true);
  s.TextCommentPreviewBg = ini->ReadInteger(kMain, u"sav_textcommentpreviewbg", 16777215);
  // Fixed, whatever the document holds; WriteMainSettings likewise writes a constant 1 under this
  // key.
  s.SlideListItemsView = 1;
  s.DefTemplate = ini->ReadString(kMain, u"DefTemplate", u"");
  s.TemplatesFolder = ini->ReadString(kMain, u"TemplatesFolder", u"");
  s.SlideStylesFolder = ini->ReadString(kMain, u"SlideStylesFolder", documents + u"Photavia/Slide Styles");
  s.UserEffectsFolder = ini->ReadString(kMain, u"EffectsFolder", documents + u"Photavia/Transitions");
  s.OnlyLatinForBackup = ini->ReadBool(kMain, u"OnlyLatinForBackup", true);
  s.LockAllTracks = ini->ReadBool(kMain, u"sav_lockalltracks", false);
  s.TimelineKeyPoints = ini->ReadBool(kMain, u"sav_timeline_keypoints", true);
  s.ScaleKeyframesInEditor = ini->ReadBool(kMain, u"sav_scalekeyframesineditor", false);
  s.ScaleKeyframesOnPureTime = ini->ReadBool(kMain, u"sav_scalekeyframesonpuretime", false);
  s.Import1Dir = ini->ReadString(kMain, u"Import1Dir", u"");
  s.UseExif = ini->ReadBool(kMain, u"UseExif", true);
  s.UseManualRotations = ini->ReadBool(kMain, u"UseManualRotations", true);
  s.LockZoomAxis = ini->ReadBool(kMain, u"sav_lockzoomaxis", true);
  s.LockMaskSize = ini->ReadBool(kMain, u"sav_lockmasksize", true);
  s.PreviewsOnFolders = ini->ReadBool(kMain, u"PreviewsOnFolders", true);
  s.NewPauseMode = ini->ReadBool(kMain, u"sav_newpausemode", true);
  s.TimelineScale = ReadNumberText(ini, kMain, u"sav_timeline_scale", u"0.02");
  // Kept by their controls; read so that an exit without the control writes them back unchanged.
  s.TimelineSlideTrackHeight = ini->ReadFloat(kMain, u"sav_timeline_trackslideheight", 0);
  s.TimelineAudioTrackHeight = ini->ReadFloat(kMain, u"sav_timeline_trackaudioheight", 0);
  s.TimelineShowTimePoints = ini->ReadBool(kMain, u"sav_timeline_showtimepoints", true);
  s.StylesExportPath = ini->ReadString(kMain, u"sav_styles_exportpath", u"");
  // The section keys count from 0, while the file view columns further down count from 1. The
  // writer numbers both the same way.
  const int32_t fileSections[] = {127, 60, 100};
  for (int32_t i = 0; i < 3; ++i)
    s.FileViewSections[i] = ini->ReadInteger(kMain, u"FileView_Section" + IntToStrW(i), fileSections[i]);
  const int32_t slideSections[] = {234, 60};
  for (int32_t i = 0; i < 2; ++i)
    s.SlideViewSections[i] = ini->ReadInteger(kMain, u"SlideView_Section" + IntToStrW(i), slideSections[i]);
  // The step is chosen by the unscaled screen width and scaled afterwards: a screen 1600 wide
  // starts from 500, a wider one from 690, which at 144 dpi becomes 1035.
  s.FileViewAndTree = ini->ReadInteger(kMain, u"FileViewAndTree", Scaled(env.ScreenWidth <= 1600 ? 500 : 690, dpi));
  s.TreeViewWidth = ReadTreeViewWidth(ini, env);
  s.FileViewItemScale = ini->ReadFloat(kMain, u"sav_FileViewItemScale", 80);
  const int32_t columns[] = {200, 100, 100};
  // Sizes the list to exactly three before the loop indexes it, whatever the record held. The
  // stored FileViewColumnsCount is not consulted.
  s.FileViewColumns.assign(3, 0);
  for (int32_t i = 0; i < 3; ++i)
    s.FileViewColumns[i] = ini->ReadInteger(kMain, u"FileViewColumn" + IntToStrW(i + 1), Scaled(columns[i], dpi));
  s.SlideViewHeight = ini->ReadInteger(kMain, u"SlideViewHeight", Scaled(180, dpi));
  s.TimelineHeight = ini->ReadInteger(kMain, u"TimelineHeight", Scaled(250, dpi));
  s.ShowTree = ini->ReadBool(kMain, u"ShowTree", true);
  s.ShowTreeTablet = ini->ReadBool(kMain, u"ShowTreeTablet", false);
  s.SaveBackupInitDir = ini->ReadString(kMain, u"SaveBackup_InitDir", SystemRootFolder(env));
  // Read as text like the timeline scale, so a malformed value gives a cell of 0, not 50.
  s.GridCell = ReadNumberText(ini, kMain, u"Grid_Cell", u"50");
  s.GridColor = ReadGridColor(ini, u"Grid_Color", TGridColor{0, 255, 255, 255});
  s.GridColor2 = ReadGridColor(ini, u"Grid_Color2", TGridColor{255, 128, 64, 255});
  s.GridOffsetX = ini->ReadInteger(kMain, u"Grid_OffsetX", 0);
  s.GridOffsetY = ini->ReadInteger(kMain, u"Grid_OffsetY", 0);
  s.GridMagnetism = ini->ReadBool(kMain, u"Grid_Magnetism", true);
  s.GridSizeInPixels = ini->ReadBool(kMain, u"Grid_SizeInPixels", true);
  s.GridHorCellNumber = ini->ReadInteger(kMain, u"Grid_HorCellNumber", 10);
  s.GridVertCellNumber = ini->ReadInteger(kMain, u"Grid_VertCellNumber", 10);
  s.CustomEffectPath = ini->ReadString(kMain, u"CustomEffectPath", u"");
  s.SortMode = SortKeyFromText(ini->ReadString(kMain, u"SortMode", u"Name"));
  s.ReverseOrder = ini->ReadBool(kMain, u"ReverseOrder", false);
  s.SavedToolbarsPath = ini->ReadString(kMain, u"SavedToolbarsPath", u"");
  s.MusicInitDir = ini->ReadString(kMain, u"slm_MusicInitDir", u"");
  s.SoundInitDir = ini->ReadString(kMain, u"slm_SoundInitDir", u"");
  // The default is the record's own value, so a missing key leaves the field as it was. The caller
  // must therefore pass a record where it is already set.
  s.FormSlideOpenedPage = ini->ReadInteger(kMain, u"FormSlide_OpenedPage", s.FormSlideOpenedPage);
  s.AdvPropLeft = ini->ReadInteger(kMain, u"AdvProp_Left", -1);
  s.AdvPropTop = ini->ReadInteger(kMain, u"AdvProp_Top", -1);
  s.AdvPropTextCommentLeft = ini->ReadInteger(kMain, u"AdvPropTextComment_Left", -1);
  s.AdvPropTextCommentTop = ini->ReadInteger(kMain, u"AdvPropTextComment_Top", -1);

  // MainForm (the placement itself is the form's)
  s.CustSynchWidth = ini->ReadInteger(kMainForm, u"CustSynchWidth", 0);

  // FileViewAndSlideView
  s.FileViewTable = ini->ReadInteger(kViews, u"FileView_Mode", 2) != 1;
  s.FileViewItemWidth = ini->ReadInteger(kViews, u"FileView_ItemWidth", 134);
  s.SlideViewItemWidth = ini->ReadInteger(kViews, u"SlideView_ItemWidth", 118);
  s.SlideViewItemHeight = ini->ReadInteger(kViews, u"SlideView_ItemHeight", 156);
  s.FullScrSlideItemSize = ini->ReadInteger(kViews, u"FullScrSlideItemSize", Scaled(184, dpi));
  s.SlideViewTableHeight = ini->ReadInteger(kViews, u"SlideViewTableHeight", 118);
  s.SlideViewShowText = ini->ReadBool(kViews, u"SlideView_ShowText", true);
  // The default isn't a timeline text, so without this key TimelineLayout is false.
  std::u16string layout = ini->ReadString(kViews, u"Layout", u"horizontal");
  s.TimelineLayout = IsTimelineText(layout);
  // The stored main view is never the timeline: a timeline value reads as the slide list.
  s.MainLayoutTimeline = false;
  s.TableViewOfSlideList = ini->ReadBool(kViews, u"TableViewOfSlideList", false);
  s.FullScreenItemWidth = ini->ReadInteger(kViews, u"FullScreenItemWidth", 0);
  s.FullScreenItemHeight = ini->ReadInteger(kViews, u"FullScreenItemHeight", 0);
  s.FullScreenShowText = ini->ReadBool(kViews, u"FullScreenShowText", true);
  s.FileViewHorizontal = ini->ReadInteger(kViews, u"FileView_HorizontalView", 1);
  s.SlideViewHorizontal = ini->ReadInteger(kViews, u"SlideView_HorizontalView", 1);

  // RecentProjects: empty entries and files gone since are dropped.
  s.RecentLimit = ini->ReadInteger(kRecent, u"RecentLst_Limit", 10);
  int32_t count = ini->ReadInteger(kRecent, u"RecentLst_Count", 0);
  TIniSection* recent = ini->FindSection(kRecent);
  // The stored count can't be trusted to match the entries, so it is held between 0 and the number
  // of items in the section. That number includes the limit and count keys themselves: with three
  // files a count of 900 becomes 5, and the two surplus entries read as empty and are dropped.
  // Without the section the count is 0.
  count = std::clamp(count, 0, recent != nullptr ? recent->Count() : 0);
  // Cleared first, so that reading into a record already filled doesn't append the files a second
  // time.
  s.RecentProjects.clear();
  for (int32_t i = 1; i <= count; ++i) {
    std::u16string file = ini->ReadString(kRecent, u"RecentLst" + IntToStrW(i), u"");
    // Files that remain keep their order and close the gaps, so the next write numbers them afresh
    // from 1. RecentLimit isn't applied here.
    if (!file.empty() && FileExistsW(file)) s.RecentProjects.push_back(file);
  }
}

// Puts the record into the document under the keys ReadMainSettings uses. It doesn't save the
// settings file itself; running it inside WriteAndSaveSettings does that. Keys no longer needed
// aren't removed, so lists that can shrink are stored together with their count.
void WriteMainSettings(TIniFile* ini, const TMainSettings& s, const std::function<void()>& writePlacement) {
  // Options
  ini->WriteString(kOptions, u"opt_lastop", s.LastProject);
  ini->WriteInteger(kOptions, u"SynchVPixel", s.SynchVPixel);
  ini->WriteInteger(kOptions, u"Synch_FormWidth", s.SynchFormWidth);
  // Only the first kMaxFavouriteFonts names are kept, so the order of the list decides which
  // survive.
  ini->WriteString(kOptions, u"FavFonts", JoinNames(s.FavouriteFonts, kMaxFavouriteFonts));
  ini->WriteString(kOptions, u"CurrentLanguage", s.CurrentLanguage);
  ini->WriteBool(kOptions, u"Language_Detected", s.LanguageDetected);

  // Main
  ini->WriteString(kMain, u"FileListFolder", s.FileListFolder);
  ini->WriteInteger(kMain, u"sav_editorpage", s.EditorPage);
  ini->WriteString(kMain, u"sav_editorscale", s.EditorScale);
  ini->WriteBool(kMain, u"sav_editorautoscale", s.EditorAutoScale);
  ini->WriteBool(kMain, u"sav_editororigsizepercents", s.EditorOrigSizePercents);
  ini->WriteBool(kMain, u"sav_editorbordercanvaspixels", s.EditorBorderCanvasPixels);
  ini->WriteString(kMain, u"DialogPath", s.DialogPath);
  ini->WriteBool(kMain, u"Show_HintMenu", s.ShowHintMenu);
  ini->WriteInteger(kMain, u"sav_textcommentpreviewbg", s.TextCommentPreviewBg);
  ini->WriteInteger(kMain, u"SlideListItemsView", 1);
  ini->WriteString(kMain, u"DefTemplate", s.DefTemplate);
  ini->WriteString(kMain, u"TemplatesFolder", s.TemplatesFolder);
  ini->WriteString(kMain, u"SlideStylesFolder", s.SlideStylesFolder);
  ini->WriteString(kMain, u"EffectsFolder", s.UserEffectsFolder);
  ini->WriteBool(kMain, u"OnlyLatinForBackup", s.OnlyLatinForBackup);
  ini->WriteBool(kMain, u"sav_lockalltracks", s.LockAllTracks);
  ini->WriteBool(kMain, u"sav_timeline_keypoints", s.TimelineKeyPoints);
  ini->WriteBool(kMain, u"sav_scalekeyframesineditor", s.ScaleKeyframesInEditor);
  ini->WriteBool(kMain, u"sav_scalekeyframesonpuretime", s.ScaleKeyframesOnPureTime);
  ini->WriteString(kMain, u"Import1Dir", s.Import1Dir);
  ini->WriteBool(kMain, u"UseExif", s.UseExif);
  ini->WriteBool(kMain, u"UseManualRotations", s.UseManualRotations);
  ini->WriteBool(kMain, u"sav_lockzoomaxis", s.LockZoomAxis);
  ini->WriteBool(kMain, u"sav_lockmasksize", s.LockMaskSize);
  ini->WriteBool(kMain, u"PreviewsOnFolders", s.PreviewsOnFolders);
  ini->WriteBool(kMain, u"sav_newpausemode", s.NewPauseMode);
  ini->WriteFloat(kMain, u"sav_timeline_scale", s.TimelineScale);
  ini->WriteFloat(kMain, u"sav_timeline_trackslideheight", s.TimelineSlideTrackHeight);
  ini->WriteFloat(kMain, u"sav_timeline_trackaudioheight", s.TimelineAudioTrackHeight);
  ini->WriteBool(kMain, u"sav_timeline_showtimepoints", s.TimelineShowTimePoints);
  ini->WriteInteger(kMain, u"sav_currentScrWidth", s.CurrentScreenWidth);
  ini->WriteString(kMain, u"sav_styles_exportpath", s.StylesExportPath);
  for (int32_t i = 0; i < 3; ++i) ini->WriteInteger(kMain, u"FileView_Section" + IntToStrW(i), s.FileViewSections[i]);
  for (int32_t i = 0; i < 2; ++i) ini->WriteInteger(kMain, u"SlideView_Section" + IntToStrW(i), s.SlideViewSections[i]);
  ini->WriteInteger(kMain, u"FileViewAndTree", s.FileViewAndTree);
  ini->WriteInteger(kMain, u"TreeView_Width", s.TreeViewWidth);
  ini->WriteFloat(kMain, u"sav_FileViewItemScale", s.FileViewItemScale);
  // The count follows the list, not the three columns the reader expects, so a record with fewer
  // columns is written without reading past its end.
  const auto columnCount = static_cast<int32_t>(s.FileViewColumns.size());
  ini->WriteInteger(kMain, u"FileViewColumnsCount", columnCount);
  for (int32_t i = 0; i < columnCount; ++i)
    ini->WriteInteger(kMain, u"FileViewColumn" + IntToStrW(i + 1), s.FileViewColumns[i]);
  ini->WriteInteger(kMain, u"SlideViewHeight", s.SlideViewHeight);
  ini->WriteInteger(kMain, u"TimelineHeight", s.TimelineHeight);
  ini->WriteBool(kMain, u"ShowTree", s.ShowTree);
  ini->WriteBool(kMain, u"ShowTreeTablet", s.ShowTreeTablet);
  ini->WriteString(kMain, u"SaveBackup_InitDir", s.SaveBackupInitDir);
  ini->WriteFloat(kMain, u"Grid_Cell", s.GridCell);
  ini->WriteString(kMain, u"Grid_Color", GridColorText(s.GridColor));
  ini->WriteString(kMain, u"Grid_Color2", GridColorText(s.GridColor2));
  ini->WriteFloat(kMain, u"Grid_OffsetX", s.GridOffsetX);
  ini->WriteFloat(kMain, u"Grid_OffsetY", s.GridOffsetY);
  ini->WriteBool(kMain, u"Grid_Magnetism", s.GridMagnetism);
  ini->WriteBool(kMain, u"Grid_SizeInPixels", s.GridSizeInPixels);
  ini->WriteInteger(kMain, u"Grid_HorCellNumber", s.GridHorCellNumber);
  ini->WriteInteger(kMain, u"Grid_VertCellNumber", s.GridVertCellNumber);
  ini->WriteString(kMain, u"CustomEffectPath", s.CustomEffectPath);
  ini->WriteString(kMain, u"SortMode", SortKeyText(s.SortMode));
  ini->WriteBool(kMain, u"ReverseOrder", s.ReverseOrder);
  ini->WriteString(kMain, u"SavedToolbarsPath", s.SavedToolbarsPath);
  ini->WriteString(kMain, u"slm_MusicInitDir", s.MusicInitDir);
  ini->WriteString(kMain, u"slm_SoundInitDir", s.SoundInitDir);
  ini->WriteInteger(kMain, u"FormSlide_OpenedPage", s.FormSlideOpenedPage);
  ini->WriteInteger(kMain, u"AdvProp_Left", s.AdvPropLeft);
  ini->WriteInteger(kMain, u"AdvProp_Top", s.AdvPropTop);
  ini->WriteInteger(kMain, u"AdvPropTextComment_Left", s.AdvPropTextCommentLeft);
  ini->WriteInteger(kMain, u"AdvPropTextComment_Top", s.AdvPropTextCommentTop);

  // FileViewAndSlideView
  ini->WriteInteger(kViews, u"FileView_Mode", s.FileViewTable ? 2 : 1);
  ini->WriteInteger(kViews, u"FileView_ItemWidth", s.FileViewItemWidth);
  // No field of the record stands behind this key; it is stored as true each time.
  ini->WriteBool(kViews, u"FileView_ShowText", true);
  ini->WriteInteger(kViews, u"SlideView_ItemWidth", s.SlideViewItemWidth);
  ini->WriteInteger(kViews, u"SlideView_ItemHeight", s.SlideViewItemHeight);
  ini->WriteInteger(kViews, u"FullScrSlideItemSize", s.FullScrSlideItemSize);
  ini->WriteInteger(kViews, u"SlideViewTableHeight", s.SlideViewTableHeight);
  ini->WriteString(kViews, u"Layout", ViewText(s.TimelineLayout));
  // ReadMainSettings doesn't read this key and sets the flag to false, so "slides" is written
  // unless the flag was set after the read.
  ini->WriteString(kViews, u"MainLayout", ViewText(s.MainLayoutTimeline));
  ini->WriteBool(kViews, u"TableViewOfSlideList", s.TableViewOfSlideList);
  ini->WriteInteger(kViews, u"FullScreenItemWidth", s.FullScreenItemWidth);
  ini->WriteInteger(kViews, u"FullScreenItemHeight", s.FullScreenItemHeight);
  ini->WriteBool(kViews, u"FullScreenShowText", s.FullScreenShowText);
  ini->WriteInteger(kViews, u"FileView_HorizontalView", s.FileViewHorizontal);
  ini->WriteInteger(kViews, u"SlideView_HorizontalView", s.SlideViewHorizontal);

  // MainForm
  if (writePlacement) writePlacement();
  // Written after the placement callback, which may be empty and is then skipped. Should the
  // callback store this same key, the record's value wins; should it throw, this value and the
  // recent projects are not written.
  ini->WriteInteger(kMainForm, u"CustSynchWidth", s.CustSynchWidth);

  // RecentProjects
  ini->WriteInteger(kRecent, u"RecentLst_Limit", s.RecentLimit);
  const auto recentCount = static_cast<int32_t>(s.RecentProjects.size());
  // The count is what ends the list for the reader. After shrinking from five files to three, the
  // keys numbered 4 and 5 may still be in the document, but a count of 3 keeps them from being
  // read.
  ini->WriteInteger(kRecent, u"RecentLst_Count", recentCount);
  // Numbered from 1, as the reader's loop expects.
  for (int32_t i = 0; i < recentCount; ++i) ini->WriteString(kRecent, u"RecentLst" + IntToStrW(i + 1), s.RecentProjects[i]);
}

}  // namespace slm
