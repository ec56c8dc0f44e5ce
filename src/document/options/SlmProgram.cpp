/*
 * Builds and owns the program object, which works out the folders and file names, holds the
 * settings document and connects library code to settings and language texts. Construction runs in
 * a fixed order: the data folders are read from Settings.ini, the bridges are installed, a first
 * start may import older data, and only then are the settings and the final language loaded.
 * Library code reaches the object through global bridges that carry its pointer, so Dispose has to
 * take them down. One object is in force at a time, created on first demand or put in place by
 * SetSlmProgram.
 */
#include "document/options/SlmProgram.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/options/kvIniBridge.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/LocalizeUtils.h"
#include "foundation/locale/kvLanguageBridge.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kvTextScanner2.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

std::function<void(const std::u16string&, const std::u16string&, const std::u16string&)> ImportEarlierSettingsHook;

namespace {

TSlmProgram* gProgram = nullptr;

// Frees the program object at process exit. The global is cleared first, so Dispose sees null and
// releases the language documents too.
struct TProgramFinalizer {
  ~TProgramFinalizer() {
    TSlmProgram* program = std::exchange(gProgram, nullptr);
    slm::Free(program);
  }
} gProgramFinalizer;

// The bridge speaks UTF-8 and the settings document UTF-16, so names, default and result are
// converted here. The data pointer is the program object stored as ReadData.
void BridgeRead(void* data, const std::string& section, const std::string& key, std::string& text,
                const std::string& def) {
  auto* program = static_cast<TSlmProgram*>(data);
  text = WideToUTF8(program->GetIniFile()->ReadString(UTF8ToWide(section), UTF8ToWide(key), UTF8ToWide(def)));
}

void BridgeWrite(void* data, const std::string& section, const std::string& key, const std::string& text) {
  auto* program = static_cast<TSlmProgram*>(data);
  program->GetIniFile()->WriteString(UTF8ToWide(section), UTF8ToWide(key), UTF8ToWide(text));
}

void BridgeFileName(void* data, int32_t kind, std::u16string& fileName) {
  // Other kinds leave the caller's file name as it was.
  if (kind == 0) fileName = static_cast<TSlmProgram*>(data)->ShadowPresetsFile;
}

// A text found in neither language document comes back as "NoString".
void LanguageLookup(TObject*, const std::string& section, const std::string& key, std::string& text) {
  text = WideToUTF8(GetLangText(UTF8ToWide(section), UTF8ToWide(key), u"NoString"));
}

// Settings paths may be written with "\"; a trailing separator goes unless the path is a root.
std::u16string SettingsFolder(const std::u16string& value) {
  std::u16string path = value;
  ExpandPathMacros(path, false);
  path = DocumentPathW(path);
  // The length test keeps a drive root such as "C:/", which has three characters, from losing its
  // separator.
  if (path.size() > 3 && path.back() == u'/') path.pop_back();
  return path;
}

}  // namespace

TSlmProgramFolders DefaultProgramFolders() {
  TSlmProgramFolders folders;
  folders.ProgramFolder = ExcludeTrailingBackslashW(ProgramFolder());
  folders.DataFolder = folders.ProgramFolder + u"/data";
  std::u16string config = GetXdgBaseFolder(TXdgBaseDir::ConfigHome);
  // Without a configuration folder this stays empty, and the constructor then uses the
  // Settings.ini of the data folder.
  if (!config.empty()) folders.UserConfigFolder = config + u"/slidemill";
  return folders;
}

std::u16string ExpandLocalAppData(const std::u16string& text) {
  static const std::u16string kMacro = u"%localappdata%";
  std::u16string lower = LowerCaseW(text);
  // The search runs on a lower-case copy so that the macro matches in any case, and the position
  // found is applied to the original text. Only the first occurrence is replaced.
  size_t at = lower.find(kMacro);
  if (at == std::u16string::npos) return text;
  std::u16string result = text;
  result.replace(at, kMacro.size(), GetAppDataFolder(1, false));
  return result;
}

bool ReadAppDataFolders(std::u16string& allUsers, std::u16string& user, const std::u16string& settingsIni) {
  auto ini = MakeRef<TIniFile>();
  // When the file is missing or cannot be loaded, both output folders are left untouched.
  if (!FileExistsW(settingsIni) || !ini->LoadFromFile(settingsIni)) return false;
  allUsers = SettingsFolder(ExpandLocalAppData(ini->ReadString(u"Params", u"ConfigCommon", u"")));
  user = SettingsFolder(ExpandLocalAppData(ini->ReadString(u"Params", u"Config", u"")));
  return true;
}

// Sets up paths, bridges, settings and language in one pass. Many steps depend on earlier ones, so
// check what a step reads before moving it.
TSlmProgram::TSlmProgram(const TSlmProgramFolders& folders) {
  // Version and product texts.
  Version = MajorVersion.find(u'.') == std::u16string::npos ? MajorVersion + u".0" : MajorVersion;
  Release = u"1";
  ShortProductText = ProductName + u" " + MajorVersion;
  FullProductText = ProductName + u" " + Version + Release + (Beta.empty() ? u"" : u" " + Beta);

  // Names formed from the program's folder.
  ProgramFolder = folders.ProgramFolder;
  ParentFolder = ExtractFilePathW(ProgramFolder, true);
  CommonFolder = ParentFolder + u"Common/";
  SharedDataFolder = folders.DataFolder;
  ButtonsFolder = SharedDataFolder + u"/Buttons";
  ButtonsFolderSlash = ButtonsFolder + u"/";
  DialogsFolder = SharedDataFolder + u"/Dialogs/";
  SampleProject = SharedDataFolder + u"/Examples/Sample Project/Wedding-Demo.slm";
  MacBundle = SharedDataFolder + u"/Orchardview.app";
  ExeCompressor = SharedDataFolder + u"/Components/UPX/upx.exe";
  PreviewProject = GetTempFolder() + u"PreviewSlmProject.slm";

  std::u16string settingsIni = folders.UserConfigFolder + u"/Settings.ini";
  // A Settings.ini in the user's configuration folder takes precedence over the one shipped with
  // the shared data.
  if (folders.UserConfigFolder.empty() || !FileExistsW(settingsIni)) settingsIni = SharedDataFolder + u"/Settings.ini";
  // The result is not tested here; the assertion that follows checks the two folders themselves.
  ReadAppDataFolders(AllUsersFolder, UserFolder, settingsIni);
  SLM_ASSERT(!AllUsersFolder.empty() && !UserFolder.empty(), "No data folders in " + WideToUTF8(settingsIni));
  // Must come before the folders are created: once UserFolder exists, a first start can no longer
  // be recognised.
  FirstStart = !DirectoryExistsW(UserFolder);
  ForceDirectoriesW(AllUsersFolder);
  ForceDirectoriesW(UserFolder);

  DocumentsFolder = GetDocumentsFolder(false, true) + u"Photavia/";
  VideoTestCacheFolder = UserFolder + u"/ClipprobeCache";
  SettingsFile = UserFolder + u"/nvo.ini";
  ShadowPresetsFile = UserFolder + u"/nvo_shadows.ini";
  ToolbarFile = UserFolder + u"/Toolbar.ini";
  DefaultToolbarFile = ProgramFolder + u"/toolbar-default.ini";
  ToolbarConfFile = ProgramFolder + u"/toolbarconf.ini";
  EditorToolbarFile = ProgramFolder + u"/toolbar-editor-default.ini";
  DefaultProject = UserFolder + u"/DefaultProject.slm";
  RecoveryFolder = UserFolder + u"/RecoveredProjects";

  // Created empty ahead of the bridges, which read and write through the program's settings
  // document. Its file is loaded further down, after a possible import.
  mDocument = New<TIniFile>();
  WmaDecoder = CommonFolder + u"wma.dll";
  OggDecoder = CommonFolder + u"ogg.dll";

  // The bridges: library code reaches the language and these settings through them.
  if (LanguageBridge == nullptr) LanguageBridge = New<TLanguageBridge>(&LanguageLookup, this);
  if (!LanguageHook) {
    // Captures nothing, so the hook does not depend on this object's lifetime.
    LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                      const std::u16string& def) { text = GetLangText(section, key, def); };
  }
  // Unlike the language bridge, this one is always replaced, so settings calls from library code
  // go to the newest program object.
  delete IniBridge;
  IniBridge = new TIniBridgeColor();
  IniBridge->Read = &BridgeRead;
  IniBridge->ReadData = this;
  IniBridge->Write = &BridgeWrite;
  IniBridge->WriteData = this;
  IniBridge->FileName = &BridgeFileName;
  IniBridge->FileNameData = this;

  if (FirstStart) {
    // A language is loaded before the import hook runs so that texts the hook shows can be
    // translated. It is provisional, as the settings read afterwards decide the final one.
    LoadLanguage(DetectUILanguage());
    if (ImportEarlierSettingsHook)
      ImportEarlierSettingsHook(UserFolder, GetVersionText(false), Beta.empty() ? u"" : Version + u" Beta");
  }

  // Has to follow the import, so that a settings file taken over from an earlier version is the
  // one read.
  mDocument->LoadFromFile(SettingsFile);
  // The count comes from a file, so it is limited to 0 to 4096 before it sizes the colour list; a
  // negative value would otherwise become a huge size.
  int32_t count = std::clamp(mDocument->ReadInteger(u"ColorCache", u"Count", 0), 0, 4096);
  IniBridge->Colors.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i)
    IniBridge->Colors[static_cast<size_t>(i)] = mDocument->ReadInteger(u"ColorCache", u"Color" + IntToStrW(i), 0);

  ThemesFolder = SharedDataFolder + u"/Themes";
  EffectsFolder = SharedDataFolder + u"/Effects";
  auto packs = MakeRef<TStringList>();
  // A missing list file simply leaves StylePacks without entries from it.
  if (LoadTextFileLines(AllUsersFolder + u"/StylePacks/StylePacks.txt", packs.Get()))
    for (int32_t i = 0; i < packs->GetCount(); ++i) StylePacks.push_back(packs->GetString(i));

  std::string language = WideToUTF8(mDocument->ReadString(u"Options", u"CurrentLanguage", u""));
  // The stored language counts only when the settings carry the mark "1"; otherwise the system's
  // language is detected again. A marked but empty name ends up as English in
  // LoadLanguageDocuments.
  if (mDocument->ReadString(u"Options", u"Language_Detected", u"") != u"1") language = DetectUILanguage();
  LanguageDetected = true;
  LoadLanguage(language);
}

void TSlmProgram::Dispose() {
  // The language documents are the process's: they go with the program object in force.
  if (gProgram == this || gProgram == nullptr) FreeLanguageDocuments();
  if (LanguageBridge != nullptr && LanguageBridge->UserData() == this) FreeAndNil(LanguageBridge);
  // A newer program object may already have installed its own bridge; the pointer comparison keeps
  // this one from deleting it.
  if (IniBridge != nullptr && IniBridge->ReadData == this) {
    delete IniBridge;
    IniBridge = nullptr;
  }
  FreeAndNil(mDocument);
  TIniOptionsStore::Dispose();
}

bool TSlmProgram::SaveSettings() {
  // The colours live in the bridge while the program runs and reach the document only here.
  // Entries beyond a shrunken count may remain in the file, but loading stops at Count.
  if (IniBridge != nullptr) {
    const std::vector<int32_t>& colors = IniBridge->Colors;
    mDocument->WriteInteger(u"ColorCache", u"Count", static_cast<int32_t>(colors.size()));
    for (size_t i = 0; i < colors.size(); ++i)
      mDocument->WriteInteger(u"ColorCache", u"Color" + IntToStrW(static_cast<int32_t>(i)), colors[i]);
  }
  return mDocument->SaveToFile(SettingsFile);
}

std::u16string TSlmProgram::GetTempFolder() {
  // The folder is made on first use and its name kept. If it is deleted meanwhile, the same path
  // is created again, so PreviewProject, formed in the constructor, still points into it.
  if (mTempFolder.empty()) mTempFolder = CreateTempFolder(true);
  if (!DirectoryExistsW(mTempFolder)) ForceDirectoriesW(mTempFolder);
  return mTempFolder;
}

std::u16string TSlmProgram::GetVersionText(bool withRelease) const {
  std::u16string text = Version;
  if (withRelease) text += Release;
  if (!Beta.empty()) text += u" " + Beta;
  return text;
}

// The order matters: a language file in the all-users folder overrides the one of the same name in
// the shared data.
std::vector<std::u16string> TSlmProgram::LanguageFolders() const { return {AllUsersFolder, SharedDataFolder}; }

void TSlmProgram::LoadLanguage(const std::string& name) { LoadLanguageDocuments(name, LanguageFolders()); }

TSlmProgram* GetSlmProgram() {
  // The global is assigned only after the constructor has returned, so code run during
  // construction still sees no program object.
  if (gProgram == nullptr) gProgram = New<TSlmProgram>(DefaultProgramFolders());
  return gProgram;
}

// Takes ownership of the new object and frees the old one. The swap comes first, so the old
// object's Dispose finds another program in force and leaves the language documents alone; passing
// null makes it free them. The object already in force must not be passed again, as it would be
// freed while still being the global.
void SetSlmProgram(TSlmProgram* program) {
  TSlmProgram* old = std::exchange(gProgram, program);
  slm::Free(old);
}

}  // namespace slm
