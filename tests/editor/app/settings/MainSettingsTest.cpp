/*
 * Moves the main window's settings between ini text and a TMainSettings record without building a
 * window. Text is parsed into a document and read together with an environment of screen width,
 * dpi and user folders, because defaults depend on these. For the way back, a record is written
 * into an empty document, and the resulting text is parsed again to look at single keys. The tests
 * cover defaults, odd stored values, fallbacks for files and folders that are gone, and the exact
 * text forms written. Folders and project files are created on disk first, since the reader checks
 * that they exist.
 */
#include "editor/app/settings/MainSettings.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/core/SysObj2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::TempDir;

TRef<TIniFile> Document(const std::string& text) { return TRef<TIniFile>::Adopt(test::LoadIniText(text)); }

// Folders of a fresh user: documents, pictures and home inside a temporary folder.
struct TUserFolders {
  // Env holds paths inside Dir, so this object has to live as long as settings are read with its
  // Env: the reader looks for the folders on disk.
  TempDir Dir;
  TMainSettingsEnv Env;
  explicit TUserFolders(bool withPictures = true) {
    std::filesystem::create_directories(Dir / "home/Documents");
    // Without this folder Env.PicturesFolder still names the path, so a fallback past it has to
    // come from looking at the disk, not from an empty setting.
    if (withPictures) std::filesystem::create_directories(Dir / "home/Pictures");
    Env.ScreenWidth = 1920;
    // At 96 dpi the default sizes come out unscaled, for example a tree width of 200; the cases at
    // 120 and 144 dpi are measured against this.
    Env.Dpi = 96;
    Env.HomeFolder = Dir.WPath("home");
    // The documents folder ends in a slash. The default DialogPath keeps that slash, while paths
    // below the folder, such as "Documents/Photavia/Slide Styles", must still come out with a
    // single one.
    Env.DocumentsFolder = Dir.WPath("home/Documents") + u"/";
    Env.PicturesFolder = Dir.WPath("home/Pictures");
  }
};

TMainSettings Read(const std::string& text, const TMainSettingsEnv& env) {
  TRef<TIniFile> ini = Document(text);
  TMainSettings settings;
  ReadMainSettings(ini.Get(), settings, env);
  return settings;
}

// Starts from an empty document, so the text holds nothing but what the writer put there, and a
// key it skips can be noticed as missing.
std::string Written(const TMainSettings& settings) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  WriteMainSettings(ini.Get(), settings);
  return IniText(ini.Get());
}

// The "<missing>" default tells an absent key from one stored with an empty value: opt_lastop is
// expected as "", SlideView_ShowText as "<missing>". The text is parsed again on every call.
std::string ValueIn(const std::string& text, const std::u16string& section, const std::u16string& key) {
  TRef<TIniFile> ini = Document(text);
  return WideToUTF8(ini->ReadString(section, key, u"<missing>"));
}

// One key of the written text and the value it must hold.
struct TStoredCase {
  // Section and Key point at literals, while Value owns its string because some expected paths are
  // put together at run time from the temporary folder.
  const char16_t* Section;
  const char16_t* Key;
  std::string Value;
};

// Taking the table by reference to an array lets N be deduced, so a row added to a table is
// checked without a count to update. EXPECT_EQ lets the loop go on after a mismatch, and the
// message names the section and key.
template <size_t N>
void ExpectStored(const std::string& text, const TStoredCase (&cases)[N]) {
  for (const TStoredCase& c : cases)
    EXPECT_EQ(ValueIn(text, c.Section, c.Key), c.Value) << WideToUTF8(c.Section) << "/" << WideToUTF8(c.Key);
}

TEST(MainSettings, AFreshDocumentReadsDefaultsThatWriteAndReadBackUnchanged) {
  TUserFolders user;
  TMainSettings first = Read("", user.Env);
  std::string text = Written(first);

  // The same environment is used again, so a difference can only come from a value that was lost
  // or changed on its way through the text.
  TMainSettings second = Read(text, user.Env);
  EXPECT_TRUE(first == second);
  // Equal records could still be written differently, so the text is compared as well.
  EXPECT_EQ(Written(second), text);

  // These are the defaults for 1920 pixels at 96 dpi. Grid colours are stored as red, green, blue,
  // alpha, so "0,255,255,255" has no red and full alpha. FileViewAndTree is 690 because the screen
  // is wider than 1600. The "<missing>" row requires that the writer leaves SlideView_ShowText out
  // altogether.
  const TStoredCase cases[] = {
      {u"Options", u"opt_lastop", ""},
      {u"Options", u"SynchVPixel", "3"},
      {u"Options", u"Synch_FormWidth", "-1"},
      {u"Main", u"FileListFolder", user.Dir / "home/Pictures"},
      {u"Main", u"DialogPath", user.Dir / "home/Documents/"},
      {u"Main", u"SlideStylesFolder", user.Dir / "home/Documents/Photavia/Slide Styles"},
      {u"Main", u"EffectsFolder", user.Dir / "home/Documents/Photavia/Transitions"},
      {u"Main", u"SaveBackup_InitDir", user.Dir / "home"},
      {u"Main", u"sav_editorscale", "100"},
      {u"Main", u"sav_textcommentpreviewbg", "16777215"},
      {u"Main", u"sav_timeline_scale", "0.02"},
      {u"Main", u"FileViewAndTree", "690"},
      {u"Main", u"TreeView_Width", "200"},
      {u"Main", u"sav_FileViewItemScale", "80"},
      {u"Main", u"FileViewColumnsCount", "3"},
      {u"Main", u"FileViewColumn1", "200"},
      {u"Main", u"SlideViewHeight", "180"},
      {u"Main", u"TimelineHeight", "250"},
      {u"Main", u"Grid_Cell", "50"},
      {u"Main", u"Grid_Color", "0,255,255,255"},
      {u"Main", u"Grid_Color2", "255,128,64,255"},
      {u"Main", u"Grid_OffsetX", "0"},
      {u"Main", u"SortMode", "Name"},
      {u"Main", u"ReverseOrder", "0"},
      {u"Main", u"UseExif", "1"},
      {u"FileViewAndSlideView", u"FileView_Mode", "2"},
      {u"FileViewAndSlideView", u"FileView_ShowText", "1"},
      {u"FileViewAndSlideView", u"FullScrSlideItemSize", "184"},
      {u"FileViewAndSlideView", u"Layout", "slides"},
      {u"FileViewAndSlideView", u"MainLayout", "slides"},
      {u"FileViewAndSlideView", u"SlideView_ShowText", "<missing>"},
      {u"MainForm", u"CustSynchWidth", "0"},
      {u"RecentProjects", u"RecentLst_Limit", "10"},
      {u"RecentProjects", u"RecentLst_Count", "0"},
  };
  ExpectStored(text, cases);

  // The sections come in the order the window writes them.
  size_t options = text.find("[Options]"), main = text.find("[Main]"), views = text.find("[FileViewAndSlideView]"),
         form = text.find("[MainForm]"), recent = text.find("[RecentProjects]");
  EXPECT_LT(options, main);
  EXPECT_LT(main, views);
  EXPECT_LT(views, form);
  EXPECT_LT(form, recent);
  // npos is the largest size_t, so an earlier section that is absent already fails its comparison
  // with the next one. Only the last section needs a check of its own.
  EXPECT_NE(recent, std::string::npos);
}

TEST(MainSettings, StoredValuesReadByTheirFormAndScreen) {
  // Its environment is the starting point for each row; the folders stay the same while the row
  // sets the screen width and dpi.
  TUserFolders user;
  using Field = std::function<std::string(const TMainSettings&)>;
  // Turns a pointer to a numeric member into a getter that returns text, so int and floating point
  // fields share one table. Default stream formatting prints a whole floating point value without
  // a fraction, which is why a width of 200 is expected as "200".
  auto number = [](auto member) -> Field {
    return [member](const TMainSettings& s) {
      std::ostringstream out;
      out << s.*member;
      return out.str();
    };
  };
  auto flag = [](bool TMainSettings::*member) -> Field {
    return [member](const TMainSettings& s) { return std::string(s.*member ? "true" : "false"); };
  };
  struct Case {
    const char* Name;
    std::string Text;
    int32_t ScreenWidth;
    int32_t Dpi;
    Field Get;
    std::string Expected;
  };
  // Missing sizes scale by dpi / 96 and halves round up: 200 * 144 / 96 = 300, 690 * 120 / 96 =
  // 862.5 gives 863, and 250 * 120 / 96 = 312.5 gives 313. A stored width of 250 stays 250 at 144
  // dpi. A stored tree width of 0 asks for one that follows the screen: 1920 / 5 - 12 = 372 and
  // 1280 / 5 - 12 = 244. An integer key such as Grid_OffsetX reads 12.5 as 0, while Grid_Cell
  // accepts the fraction. Layout ignores case, and a stored MainLayout of timeline is not taken
  // over.
  const Case cases[] = {
      {"tree width missing", "", 1920, 96, number(&TMainSettings::TreeViewWidth), "200"},
      {"tree width 0 on 1920", "[Main]\nTreeView_Width=0\n", 1920, 96, number(&TMainSettings::TreeViewWidth), "372"},
      {"tree width 0 on 1280", "[Main]\nTreeView_Width=0\n", 1280, 96, number(&TMainSettings::TreeViewWidth), "244"},
      {"tree width at 144 dpi", "", 1920, 144, number(&TMainSettings::TreeViewWidth), "300"},
      {"tree width stored", "[Main]\nTreeView_Width=250\n", 1920, 144, number(&TMainSettings::TreeViewWidth), "250"},
      {"left panel on 1600", "", 1600, 96, number(&TMainSettings::FileViewAndTree), "500"},
      {"left panel on 1601", "", 1601, 96, number(&TMainSettings::FileViewAndTree), "690"},
      {"left panel at 120 dpi", "", 1920, 120, number(&TMainSettings::FileViewAndTree), "863"},
      {"timeline height at 120 dpi", "", 1920, 120, number(&TMainSettings::TimelineHeight), "313"},
      {"grid offset whole", "[Main]\nGrid_OffsetX=12\n", 1920, 96, number(&TMainSettings::GridOffsetX), "12"},
      {"grid offset with fraction", "[Main]\nGrid_OffsetX=12.5\n", 1920, 96, number(&TMainSettings::GridOffsetX), "0"},
      {"grid offset negative", "[Main]\nGrid_OffsetY=-4\n", 1920, 96, number(&TMainSettings::GridOffsetY), "-4"},
      {"synch pixels 0", "[Options]\nSynchVPixel=0\n", 1920, 96, number(&TMainSettings::SynchVPixel), "3"},
      {"synch pixels 7", "[Options]\nSynchVPixel=7\n", 1920, 96, number(&TMainSettings::SynchVPixel), "7"},
      {"timeline scale", "[Main]\nsav_timeline_scale=0.125\n", 1920, 96, number(&TMainSettings::TimelineScale), "0.125"},
      {"timeline scale empty", "[Main]\nsav_timeline_scale=\n", 1920, 96, number(&TMainSettings::TimelineScale), "0"},
      {"timeline scale malformed", "[Main]\nsav_timeline_scale=fast\n", 1920, 96, number(&TMainSettings::TimelineScale), "0"},
      {"grid cell malformed", "[Main]\nGrid_Cell=big\n", 1920, 96, number(&TMainSettings::GridCell), "0"},
      {"grid cell with fraction", "[Main]\nGrid_Cell=12.5\n", 1920, 96, number(&TMainSettings::GridCell), "12.5"},
      {"layout TimeLine", "[FileViewAndSlideView]\nLayout=TimeLine\n", 1920, 96, flag(&TMainSettings::TimelineLayout), "true"},
      {"layout horizontal", "[FileViewAndSlideView]\nLayout=horizontal\n", 1920, 96, flag(&TMainSettings::TimelineLayout), "false"},
      {"layout other", "[FileViewAndSlideView]\nLayout=vertical\n", 1920, 96, flag(&TMainSettings::TimelineLayout), "false"},
      {"main layout timeline", "[FileViewAndSlideView]\nLayout=timeline\nMainLayout=timeline\n", 1920, 96,
       flag(&TMainSettings::MainLayoutTimeline), "false"},
      {"file view thumbnails", "[FileViewAndSlideView]\nFileView_Mode=1\n", 1920, 96, flag(&TMainSettings::FileViewTable), "false"},
      {"file view table", "[FileViewAndSlideView]\nFileView_Mode=2\n", 1920, 96, flag(&TMainSettings::FileViewTable), "true"},
      {"file view missing", "", 1920, 96, flag(&TMainSettings::FileViewTable), "true"},
      {"flag stored 0", "[Main]\nUseExif=0\n", 1920, 96, flag(&TMainSettings::UseExif), "false"},
      {"flag not 0 or 1", "[Main]\nUseExif=yes\n", 1920, 96, flag(&TMainSettings::UseExif), "true"},
      {"reverse order", "[Main]\nReverseOrder=1\n", 1920, 96, flag(&TMainSettings::ReverseOrder), "true"},
      {"sort by size", "[Main]\nSortMode=Size\n", 1920, 96,
       [](const TMainSettings& s) { return std::to_string(static_cast<int>(s.SortMode)); }, "2"},
      {"sort by date", "[Main]\nSortMode=ModifiedDate\n", 1920, 96,
       [](const TMainSettings& s) { return std::to_string(static_cast<int>(s.SortMode)); }, "3"},
      {"sort key unknown", "[Main]\nSortMode=Colour\n", 1920, 96,
       [](const TMainSettings& s) { return std::to_string(static_cast<int>(s.SortMode)); }, "0"},
      {"grid colour", "[Main]\nGrid_Color=10,20,30,40\n", 1920, 96,
       [](const TMainSettings& s) {
         // Four different parts, so two channels read in the wrong order would show.
         return std::to_string(s.GridColor.Red) + "," + std::to_string(s.GridColor.Green) + "," +
                std::to_string(s.GridColor.Blue) + "," + std::to_string(s.GridColor.Alpha);
       },
       "10,20,30,40"},
      {"grid colour out of range", "[Main]\nGrid_Color2=300,x,7\n", 1920, 96,
       [](const TMainSettings& s) {
         // Each part is read by itself: 300 comes back as 255, "x" gives 128, the green of the
         // default 255,128,64,255, then 7 is kept and the absent fourth part gives the default
         // alpha 255.
         return std::to_string(s.GridColor2.Red) + "," + std::to_string(s.GridColor2.Green) + "," +
                std::to_string(s.GridColor2.Blue) + "," + std::to_string(s.GridColor2.Alpha);
       },
       "255,128,7,255"},
      {"favourite fonts", "[Options]\nFavFonts=Arial,,Tahoma\n", 1920, 96,
       [](const TMainSettings& s) {
         // The semicolon after each name would make an empty entry visible: had the gap in
         // "Arial,,Tahoma" been kept, the text would be "Arial;;Tahoma;".
         std::string text;
         for (const auto& name : s.FavouriteFonts) text += WideToUTF8(name) + ";";
         return text;
       },
       "Arial;Tahoma;"},
      {"dialog path empty", "[Main]\nDialogPath=\n", 1920, 96,
       [&](const TMainSettings& s) { return std::string(s.DialogPath == user.Env.DocumentsFolder ? "documents" : "other"); },
       "documents"},
  };
  for (const Case& c : cases) {
    // A copy for each row, so one row's screen width and dpi don't carry over into the next.
    TMainSettingsEnv env = user.Env;
    env.ScreenWidth = c.ScreenWidth;
    env.Dpi = c.Dpi;
    EXPECT_EQ(c.Get(Read(c.Text, env)), c.Expected) << c.Name;
  }
}

TEST(MainSettings, FileListFolderFallsBackToPicturesThenHome) {
  TUserFolders withPictures(true);
  TUserFolders withoutPictures(false);
  // The folder has to exist before the reads, or the first row would fall back like the "gone"
  // row.
  std::filesystem::create_directories(withPictures.Dir / "shows");
  struct Case {
    const char* Name;
    // A pointer, so rows can share the two folder sets, each of which owns a temporary folder on
    // disk.
    TUserFolders* User;
    std::string Stored;
    std::u16string Expected;
  };
  // The order tried is the stored folder, then pictures, then home, and each step depends on the
  // folder being there. "C:\Pictures" needs no special treatment here: it names nothing that
  // exists, so it ends at pictures like a deleted folder.
  const Case cases[] = {
      {"stored folder exists", &withPictures, withPictures.Dir / "shows", withPictures.Dir.WPath("shows")},
      {"nothing stored", &withPictures, "", withPictures.Env.PicturesFolder},
      {"stored folder gone", &withPictures, withPictures.Dir / "gone", withPictures.Env.PicturesFolder},
      {"stored folder is a Windows path", &withPictures, "C:\\Pictures", withPictures.Env.PicturesFolder},
      {"no pictures folder", &withoutPictures, "", withoutPictures.Env.HomeFolder},
  };
  for (const Case& c : cases) {
    // The "nothing stored" rows still write the key, with an empty value; the key being absent is
    // covered by the fresh document test.
    TMainSettings s = Read("[Main]\nFileListFolder=" + c.Stored + "\n", c.User->Env);
    EXPECT_EQ(WideToUTF8(s.FileListFolder), WideToUTF8(c.Expected)) << c.Name;
  }
}

TEST(MainSettings, RecentProjectsDropEmptyAndDeletedFilesAndTheShorterListIsWritten) {
  TUserFolders user;
  test::WriteBytes(user.Dir / "a.slm", "[Main]\n");
  test::WriteBytes(user.Dir / "b.slm", "[Main]\n");
  // Entries are numbered from 1. Of the four, number 2 names a file that was never created and
  // number 3 is empty, so a.slm and b.slm remain, in their stored order.
  std::string text = "[RecentProjects]\nRecentLst_Limit=6\nRecentLst_Count=4\nRecentLst1=" + (user.Dir / "a.slm") +
                     "\nRecentLst2=" + (user.Dir / "deleted.slm") + "\nRecentLst3=\nRecentLst4=" + (user.Dir / "b.slm") +
                     "\n";
  TMainSettings s = Read(text, user.Env);
  ASSERT_EQ(s.RecentProjects.size(), 2u);
  EXPECT_EQ(s.RecentProjects[0], user.Dir.WPath("a.slm"));
  EXPECT_EQ(s.RecentProjects[1], user.Dir.WPath("b.slm"));
  // The limit is a setting of its own and does not shrink with the list.
  EXPECT_EQ(s.RecentLimit, 6);

  std::string written = Written(s);
  // The written list is numbered anew without gaps: b.slm moves from RecentLst4 to RecentLst2 and
  // the count falls from 4 to 2.
  EXPECT_EQ(ValueIn(written, u"RecentProjects", u"RecentLst_Count"), "2");
  EXPECT_EQ(ValueIn(written, u"RecentProjects", u"RecentLst1"), user.Dir / "a.slm");
  EXPECT_EQ(ValueIn(written, u"RecentProjects", u"RecentLst2"), user.Dir / "b.slm");

  // A count far beyond the entries stored reads only what is there.
  TMainSettings huge = Read("[RecentProjects]\nRecentLst_Count=2000000000\nRecentLst1=" + (user.Dir / "a.slm") + "\n",
                            user.Env);
  EXPECT_EQ(huge.RecentProjects.size(), 1u);
}

TEST(MainSettings, ValuesTheirControlsKeepSurviveAnExitWithoutTheControls) {
  TUserFolders user;
  const std::string text =
      "[Main]\nsav_FileViewItemScale=120\nsav_timeline_trackslideheight=1.5\nsav_timeline_trackaudioheight=0.75\n"
      "[FileViewAndSlideView]\nFileView_Mode=2\n";
  // Nothing but the record carries these values from reading to writing, so they must pass through
  // it unchanged. A scale of 120 differs from the default 80, so writing the default instead would
  // fail.
  std::string written = Written(Read(text, user.Env));
  EXPECT_EQ(ValueIn(written, u"Main", u"sav_FileViewItemScale"), "120");
  EXPECT_EQ(ValueIn(written, u"Main", u"sav_timeline_trackslideheight"), "1.5");
  EXPECT_EQ(ValueIn(written, u"Main", u"sav_timeline_trackaudioheight"), "0.75");
  EXPECT_EQ(ValueIn(written, u"FileViewAndSlideView", u"FileView_Mode"), "2");
}

TEST(MainSettings, ValuesAreWrittenInTheDocumentsForms) {
  // Built without a read, so the text shows the writer's formatting of the fields set below, with
  // no environment involved.
  TMainSettings s;
  s.TimelineScale = 1.0 / 3.0;
  s.TimelineSlideTrackHeight = 48;
  // In double this sum is 0.30000000000000004. Rounded to 16 significant digits it becomes "0.3",
  // while 1.0 / 3.0 above keeps its 16 threes.
  s.TimelineAudioTrackHeight = 0.1 + 0.2;
  s.FileViewItemScale = 12.5;
  s.GridOffsetX = 12;
  s.GridColor = TGridColor{1, 2, 3, 4};
  // Seven names against an expected "A,B,C,D,E": the writer stores no more than the first five.
  s.FavouriteFonts = {u"A", u"B", u"C", u"D", u"E", u"F", u"G"};
  s.TimelineLayout = true;
  s.FileViewTable = false;
  s.SortMode = TFileSortKey::ModifiedDate;
  // The count is taken from the vector and columns are numbered from 1, so the fourth width, 60,
  // lands in FileViewColumn4.
  s.FileViewColumns = {90, 80, 70, 60};
  s.LastProject.clear();
  std::string text = Written(s);

  const TStoredCase cases[] = {
      {u"Main", u"sav_timeline_scale", "0.3333333333333333"},
      {u"Main", u"sav_timeline_trackslideheight", "48"},
      {u"Main", u"sav_timeline_trackaudioheight", "0.3"},
      {u"Main", u"sav_FileViewItemScale", "12.5"},
      {u"Main", u"Grid_OffsetX", "12"},
      {u"Main", u"Grid_Color", "1,2,3,4"},
      {u"Main", u"SortMode", "ModifiedDate"},
      {u"Main", u"FileViewColumnsCount", "4"},
      {u"Main", u"FileViewColumn4", "60"},
      {u"Options", u"FavFonts", "A,B,C,D,E"},
      {u"Options", u"opt_lastop", ""},
      {u"FileViewAndSlideView", u"Layout", "timeline"},
      {u"FileViewAndSlideView", u"FileView_Mode", "1"},
  };
  ExpectStored(text, cases);
  // Looks at the raw text, which also pins the CRLF line end and that nothing follows the equals
  // sign. Options is the first section, so the start of the text is enough for the failure
  // message.
  EXPECT_NE(text.find("opt_lastop=\r\n"), std::string::npos) << text.substr(0, 60);
}

}  // namespace
}  // namespace slm
