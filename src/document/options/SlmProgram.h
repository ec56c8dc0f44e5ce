// The program-settings object: an option store over the user's settings document "nvo.ini", the
// folders and file names the editor uses, the product and version texts, the language documents
// and the bridges through which library code reaches settings and language texts.
//
// Folders here: the program's shipped, read-only data lies in "data" beside the program (the
// shared data folder: buttons, dialogs, themes, effects, language files, "Settings.ini"). The
// file "Settings.ini" names the two data folders; one in the user's configuration folder
// ($XDG_CONFIG_HOME/slidemill) takes the place of the shipped one. The shipped file names
// $XDG_CONFIG_HOME/slidemill as the per-user data folder (settings, toolbars, recovery copies) and
// $XDG_DATA_HOME/slidemill as the all-users data folder (style packs, added language files).
// Paths use "/".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"

namespace slm {

// Where a program-settings object looks; DefaultProgramFolders() gives the running program's.
struct TSlmProgramFolders {
  std::u16string ProgramFolder;  // without trailing "/"
  std::u16string DataFolder;     // the shipped data, without trailing "/"
  std::u16string UserConfigFolder;  // a "Settings.ini" here wins over the shipped one
};
TSlmProgramFolders DefaultProgramFolders();

class TSlmProgram : public TIniOptionsStore {
 public:
  // An empty Config or ConfigCommon in "Settings.ini" (or no such file) is an assertion failure.
  explicit TSlmProgram(const TSlmProgramFolders& folders);
  void Dispose() override;

  TIniFile* GetIniFile() const { return mDocument; }
  // Writes the colour cache into section "ColorCache" and saves the document (safely) to the
  // settings file; false when it cannot be written.
  bool SaveSettings();
  // Made on the first call (with trailing "/") and created again when missing.
  std::u16string GetTempFolder();
  std::u16string GetVersionText(bool withRelease) const;
  void LoadLanguage(const std::string& name);

  // Version and product texts.
  std::u16string MajorVersion = u"9";
  std::u16string Version;
  std::u16string Release;
  std::u16string Beta;
  std::u16string ProductName = u"Photavia";
  std::u16string ShortProductText;
  std::u16string FullProductText;

  // Folders and files (see the header comment).
  std::u16string ProgramFolder;
  std::u16string ParentFolder;        // with trailing "/"
  std::u16string CommonFolder;        // with trailing "/"
  std::u16string SharedDataFolder;
  std::u16string ButtonsFolder;
  std::u16string ButtonsFolderSlash;
  std::u16string DialogsFolder;       // with trailing "/"
  std::u16string ThemesFolder;
  std::u16string EffectsFolder;
  std::u16string SampleProject;
  std::u16string MacBundle;
  std::u16string ExeCompressor;
  std::u16string WmaDecoder;
  std::u16string OggDecoder;
  std::u16string AllUsersFolder;
  std::u16string UserFolder;
  bool FirstStart = false;
  std::u16string DocumentsFolder;     // with trailing "/"
  std::u16string SettingsFile;
  std::u16string ShadowPresetsFile;
  std::u16string ToolbarFile;
  std::u16string DefaultToolbarFile;
  // The tool items' definitions shipped beside the program ("toolbarconf.ini").
  std::u16string ToolbarConfFile;
  std::u16string EditorToolbarFile;
  std::u16string DefaultProject;
  std::vector<std::u16string> StylePacks;
  std::u16string VideoTestCacheFolder;
  std::u16string PreviewProject;
  std::u16string RecoveryFolder;

  // Kept by the main window.
  std::u16string OpenProjectFile;
  std::u16string CurrentProjectFolder;  // with trailing "/", empty without a project file
  std::u16string NavBarFolder;
  bool PauseMode = false;
  // The project options dialog's last page (0 = Main) while the program runs; never saved.
  int32_t ProjectOptionsPage = 0;
  bool LanguageDetected = false;
  int32_t ViewMode = 0;
  bool SuspendDurations = false;
  std::vector<std::u16string> RecentProjects;
  // (0, file name, total, ordinal); called once more with empty arguments at the end.
  std::function<void(int32_t zero, const std::u16string& fileName, int32_t total, int32_t ordinal)> Progress;

  // The folders searched for language files, in order.
  std::vector<std::u16string> LanguageFolders() const;

 protected:
  ~TSlmProgram() override = default;

 private:
  std::u16string mTempFolder;
};

// The process-wide object, made on first use and freed when the program ends.
TSlmProgram* GetSlmProgram();
// Replaces the process-wide object (tests; null frees it). Takes over the reference.
void SetSlmProgram(TSlmProgram* program);

// Reads "Settings.ini": Params/ConfigCommon and Params/Config, each expanded; false when the file
// cannot be read.
bool ReadAppDataFolders(std::u16string& allUsers, std::u16string& user, const std::u16string& settingsIni);
// The first "%localappdata%" (any case) becomes the local application-data folder, without
// trailing "/".
std::u16string ExpandLocalAppData(const std::u16string& text);

// Offered the settings of an earlier installed version on the first start (per-user folder,
// version without release, beta version text); empty until the importer installs itself.
extern std::function<void(const std::u16string& userFolder, const std::u16string& version,
                          const std::u16string& betaVersion)>
    ImportEarlierSettingsHook;

}  // namespace slm
