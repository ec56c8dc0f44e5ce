/*
 * Gathers the names of the files a project document refers to and finds out which do not exist.
 * Collect walks slides, dialogs, effects, music, main options, nav bar and button themes,
 * appending to AllFiles through Add, then derives UniqueFiles and MissingFiles from it. A map
 * document can replace names on the way, and MappedValue stores the replacement in the document
 * itself. CollectProjectFiles runs this on a document built from a project, while the writers at
 * the end add cached file names and path modifiers to a show document.
 */
#include "document/files/GetProjFiles.h"

#include <algorithm>
#include <set>

#include "document/files/ObjectUtils.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/cache/CacheConvertor.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "slide/objects/kvSlmSlide.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

namespace {

// Cuts at the first bar: "a.jpg|3" gives "a.jpg". Without a bar find returns npos, and substr then
// keeps the whole name.
std::u16string FilePart(const std::u16string& name) { return name.substr(0, name.find(u'|')); }

// A name from a document that stays inside its folder: one part, no "." or "..".
bool IsPlainFolderName(const std::u16string& name) {
  return IsContainedPath(name) && name.find(u'/') == std::u16string::npos && name.find(u'\\') == std::u16string::npos;
}

// Walks the object tree depth first. A KeyPoint is passed over with everything below it, and lower
// case makes "Aqua" and "aqua" one entry of the set.
void GatherThemes(TIniList* node, std::set<std::u16string>& themes) {
  if (node == nullptr) return;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsObjectOfClass(child, u"KeyPoint")) continue;
    if (TIniItem* theme = child->FindKey(u"Theme")) themes.insert(LowerCaseW(theme->GetValue()));
    GatherThemes(child, themes);
  }
}

std::vector<std::u16string> FilesOfFolder(const std::u16string& folder) {
  std::vector<std::u16string> names;
  try {
    EnumFolder(nullptr, folder, u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      if (!params.Folder) names.push_back(params.Name);
      return true;
    });
  } catch (const EFolderError&) {
    // A folder that fails halfway counts as empty, so callers do not get a partial list.
    names.clear();
  }
  return names;
}

}  // namespace

// --- TGetProjFiles ----------------------------------------------------------------------------------

void TGetProjFiles::Add(const std::u16string& name) {
  if (!name.empty()) AllFiles.push_back(name);
}

std::u16string TGetProjFiles::MappedValue(TIniList* section, const std::u16string& key) {
  TIniItem* item = FindKey(section, key);
  std::u16string value = GetValue(item);
  if (mFileMap != nullptr && !value.empty())
    if (TIniItem* mapped = mFileMap->FindKey(value)) {
      value = mapped->GetValue();
      // Writing the mapped name back changes the caller's document, so later reads of the key see
      // the new name.
      item->SetValue(value);
    }
  return value;
}

void TGetProjFiles::CollectSlide(TIniList* slide, TIniList* main, TIniList* clips) {
  if (slide == nullptr) return;
  if (KeyText(slide, u"bstyle") == u"2") {
    const std::u16string background = MappedValue(slide, u"bfn");
    // The show's own background is left to Collect, which adds it once after the slides; 1 is
    // assumed when opt_bstyle is absent.
    const bool shared = ReadInteger(FindKey(main, u"opt_bstyle"), 1) == 2 && KeyText(main, u"opt_bfn") == background;
    if (!shared) Add(background);
  }
  TObjectFilesScanner scanner(clips, mFileMap);
  scanner.AtlasFlag = FrameAtlas;
  for (const std::u16string& name : scanner.CollectFiles(FindOrCreateRootObject(slide))) Add(name);
}

void TGetProjFiles::CollectButtonThemes(TIniFile* document) {
  std::set<std::u16string> themes;
  const int32_t slides = ReadInteger(FindKey(document->FindSection(u"Times"), u"opt_slidescount"), 1);
  for (int32_t i = 1; i <= slides; ++i) GatherThemes(document->FindSection(u"Slide" + IntToStrW(i)), themes);
  GatherThemes(document->FindSection(u"dialog_help"), themes);
  GatherThemes(document->FindSection(u"dialog_startup"), themes);
  const int32_t dialogs = ReadInteger(FindKey(document->FindSection(u"Main"), u"opt_customdialogscount"), 0);
  for (int32_t j = 1; j <= dialogs; ++j) GatherThemes(document->FindSection(u"dialog_" + IntToStrW(j) + u"_"), themes);
  const std::u16string buttons = GetSlmProgram()->ButtonsFolder;
  std::vector<std::u16string> folders;
  // A theme name from a document never names a folder outside the buttons folder.
  for (const std::u16string& theme : themes)
    if (IsPlainFolderName(theme)) folders.push_back(buttons + u"/" + theme);
  // The first missing theme folder brings in "aqua" as a fallback, unless it is listed already;
  // once is enough, hence the break. With only "glass" listed and its folder missing, the list
  // becomes glass, aqua, and the loop below passes over glass.
  for (size_t i = 0; i < folders.size(); ++i) {
    if (DirectoryExistsW(folders[i])) continue;
    const std::u16string aqua = buttons + u"/aqua";
    if (std::find(folders.begin(), folders.end(), aqua) == folders.end()) folders.push_back(aqua);
    break;
  }
  for (const std::u16string& folder : folders)
    if (DirectoryExistsW(folder))
      for (const std::u16string& name : FilesOfFolder(folder)) Add(folder + u"/" + name);
}

void TGetProjFiles::Collect(bool withExtras, TIniFile* document, TIniFile* mapDocument) {
  mDocument = document;
  mFileMap = FindSection(mapDocument, u"Files");
  // The lists start empty, so one object can be used for several documents in turn.
  AllFiles.clear();
  MissingFiles.clear();
  if (document == nullptr) {
    UniqueFiles.clear();
    mFileMap = nullptr;
    return;
  }
  TIniSection* main = document->FindSection(u"Main");
  TIniSection* clips = document->FindSection(u"Tracks");
  const int32_t slides = ReadInteger(FindKey(document->FindSection(u"Times"), u"opt_slidescount"), 1);
  const int32_t dialogs = ReadInteger(FindKey(main, u"opt_customdialogscount"), 0);
  for (int32_t i = 1; i <= slides; ++i) CollectSlide(document->FindSection(u"Slide" + IntToStrW(i)), main, clips);
  for (int32_t j = 1; j <= dialogs; ++j)
    CollectSlide(document->FindSection(u"dialog_" + IntToStrW(j) + u"_"), main, clips);
  if (withExtras)
    for (const std::u16string& name : CollectEffectFiles(document, FrameAtlas)) Add(name);
  {
    TObjectFilesScanner scanner(clips, mFileMap);
    for (const std::u16string& name : scanner.CollectFiles(FindMusicObject(main))) Add(name);
  }
  if (ReadInteger(FindKey(main, u"opt_bstyle"), 1) == 2) Add(MappedValue(main, u"opt_bfn"));
  if (KeyText(main, u"opt_useicon") == u"1") Add(MappedValue(main, u"opt_iconfn1"));
  if (KeyText(main, u"opt_logo") == u"1") Add(MappedValue(main, u"opt_logo_fn"));
  if (KeyText(main, u"opt_fcp") == u"1") {
    std::u16string schema = KeyText(main, u"opt_nav_schema");
    if (schema.empty()) schema = u"Video style";
    const std::u16string folder = GetSlmProgram()->NavBarFolder + u"/" + schema + u".zt/";
    Add(folder + u"NavBar.ini");
    // NavBar.ini itself is added either way; the files it names are relative to its folder and
    // come only with the extras.
    if (withExtras) {
      std::vector<std::u16string> files;
      ListNavBarFiles(folder + u"NavBar.ini", files);
      for (const std::u16string& name : files) Add(folder + name);
    }
  }
  if (withExtras) CollectButtonThemes(document);

  // Keeps the first of equal names in the order found: a, b, a becomes a, b. The comparison is
  // exact, so names that differ in case or after the bar stay apart.
  UniqueFiles.clear();
  std::set<std::u16string> seen;
  for (const std::u16string& name : AllFiles)
    if (seen.insert(name).second) UniqueFiles.push_back(name);
  for (const std::u16string& name : UniqueFiles) {
    const std::u16string part = FilePart(name);
    std::u16string found;
    const std::u16string path = ExpandedFileName(part);
    // Both tests must hold, so a path that is found but is not a file counts as missing. The name
    // is stored unexpanded, without the part from the bar on.
    if (!(FindExistingPathW(path, found) && FileExistsW(found))) MissingFiles.push_back(part);
  }
  // The map section belongs to the caller's document, which may be gone after this call.
  mFileMap = nullptr;
}

// --- free routines ------------------------------------------------------------------------------------

TGetProjFiles* CollectProjectFiles(TSlmProject* project, TCacheConvertor*, bool withExtras, bool frameAtlas) {
  auto document = MakeRef<TIniFile>();
  BuildProjectIni(document.Get(), project->FileName, u"Save", project, 0);
  TRef<TGetProjFiles> files = MakeRef<TGetProjFiles>(document.Get());
  // Has to come before Collect, which passes the flag on to CollectEffectFiles and to the scanners
  // of slides and dialogs.
  files->FrameAtlas = frameAtlas;
  files->Collect(withExtras, document.Get(), nullptr);
  files->ForgetDocument();  // the document dies here; the lists stay
  return files.Detach();
}

void ListNavBarFiles(const std::u16string& navBarFile, std::vector<std::u16string>& list) {
  if (!FileExistsW(navBarFile)) return;
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromFile(navBarFile)) return;
  for (int32_t s = 0; s < GetCount(document->Sections()); ++s) {
    TIniSection* section = document->Sections()->GetSection(s);
    for (int32_t i = 0; i < section->Count(); ++i) {
      TIniItem* item = section->Items(i);
      if (!item->IsKey() || dynamic_cast<TIniList*>(item) != nullptr) continue;
      if (item->GetName().find(u"flnm_") == std::u16string::npos) continue;
      const std::u16string value = item->GetValue();
      // The file name is what follows the first "=": "x=button.png" gives "button.png", and a
      // value without "=" is taken whole.
      const size_t equals = value.find(u'=');
      list.push_back(equals == std::u16string::npos ? value : value.substr(equals + 1));
    }
  }
}

// A theme is a subfolder of the buttons folder, so plain files there are left out; a failed
// listing gives no names at all.
std::vector<std::u16string> ListButtonThemes() {
  std::vector<std::u16string> names;
  try {
    EnumFolder(nullptr, GetSlmProgram()->ButtonsFolder, u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      if (params.Folder) names.push_back(params.Name);
      return true;
    });
  } catch (const EFolderError&) {
    names.clear();
  }
  return names;
}

void WriteFileMap(const std::vector<std::u16string>& files, TIniFile* showDocument, TCacheConvertor* converter) {
  if (files.empty() || showDocument == nullptr || converter == nullptr) return;
  const bool bmp = GetSlmProgram()->GetBool(u":Main:sav_compressbmp:1");
  // Chosen in a pass of their own so that progress can report the total from the first file on.
  std::vector<std::u16string> convertible;
  for (const std::u16string& file : files)
    if (IsConvertibleToCache(ExpandedFileName(file), bmp)) convertible.push_back(file);
  const auto& progress = GetSlmProgram()->Progress;
  for (size_t i = 0; i < convertible.size(); ++i) {
    const std::u16string& file = convertible[i];
    if (progress) progress(0, file, static_cast<int32_t>(convertible.size()), static_cast<int32_t>(i + 1));
    std::u16string converted;
    converter->GetCachedFile(ExpandedFileName(file), converted);
    // For a file a.bmp the key is ;"a.bmp" with the quotes and the leading semicolon, and the
    // value is the converted name in quotes.
    showDocument->FindOrAddSection(u"FileMap")->WriteString(u";\"" + file + u"\"", u"\"" + converted + u"\"");
  }
  // Zero of zero with an empty name tells the end apart from the calls above, whose total is at
  // least 1.
  if (progress) progress(0, u"", 0, 0);
}

void WritePathModifiers(TIniFile* showDocument) {
  if (showDocument == nullptr) return;
  TIniSection* section = showDocument->FindOrAddSection(u"PathModifiers");
  const std::vector<TPathModifierCandidate>& list = PathModifiersInForce();
  for (size_t i = 0; i < list.size(); ++i) {
    // Numbering starts at 0 while Count holds the number of entries: two entries give Env0, Env1
    // and a Count of 2.
    const std::u16string n = IntToStrW(static_cast<int32_t>(i));
    section->WriteString(u"Env" + n, list[i].Macro);
    section->WriteString(u"Path" + n, list[i].Folder);
    section->WriteString(u"Def" + n, list[i].UseWhenMissing ? u"1" : u"0");
  }
  WriteInteger(section->FindOrAddKey(u"Count"), static_cast<int32_t>(list.size()));
}

}  // namespace slm
