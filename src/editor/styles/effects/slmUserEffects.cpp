/*
 * Keeps the content of custom transitions in one source document per transition, apart from the
 * library document that lists them. The manager turns a transition's name into a folder; the
 * transition derives its file path from that folder, loads the document on the first section
 * request and holds it until Rename or Dispose. Callers edit sections of that one document in
 * memory, and Save writes it to the source file. References skip the source document and go
 * through the inherited code or their definition.
 */
#include "editor/styles/effects/slmUserEffects.h"

#include "document/convert/OpenSlmProject.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

// An empty folder stays empty: turning it into "/" would make an unset base folder look like the
// file system root.
std::u16string WithSlash(const std::u16string& folder) {
  return folder.empty() || folder.back() == u'/' ? folder : folder + u'/';
}

// DeleteEffect needs this form because on POSIX systems a path ending in "/" names the target of a
// link, not the link itself. A lone "/" is kept.
std::u16string WithoutSlash(const std::u16string& folder) {
  return folder.size() > 1 && folder.back() == u'/' ? folder.substr(0, folder.size() - 1) : folder;
}

// The empty base folder makes GetBaseFolder fall back to the folder of the user effects path.
TSLMEffectManager* NewUserManager(TIniFile* document) { return New<TSLMUserEffectManager>(document, u""); }

TSLMEffectManager* NewUserManagerIn(TIniFile* document, const std::u16string& folder) {
  return New<TSLMUserEffectManager>(document, folder);
}

}  // namespace

// --- manager -------------------------------------------------------------------------------------

TSLMUserEffectManager::TSLMUserEffectManager(TIniFile* document, const std::u16string& baseFolder)
    : TSLMEffectManager(document, -1, -1), BaseFolder(WithSlash(baseFolder)) {}

TEffectProp* TSLMUserEffectManager::CreateEffectProp(TIniObject* node) { return New<TUserEffectProp>(node, this); }

bool TSLMUserEffectManager::DeleteEffect(TEffectProp* effect) {
  if (effect == nullptr) return false;
  // The inherited deletion may drop the last reference to the handle.
  const std::u16string name = effect->GetName();
  if (!TSLMEffectManager::DeleteEffect(effect)) return false;
  const std::u16string folder = WithoutSlash(GetResourcePath(name));
  // The check on the name is vital: GetResourcePath answers an empty name with the base folder
  // itself, so going on would delete the whole library's files. An empty folder means the name was
  // no plain folder name.
  if (name.empty() || folder.empty()) return true;
  const int32_t attributes = FileAPI->GetAttributes(folder);
  // -1 means nothing exists at the path, as for a transition never saved, and a plain file there
  // is left alone. A failed removal is only logged, since the definition is already gone from the
  // library.
  if (attributes != -1 && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 &&
      !DeleteFolderTree(folder))
    LogWrite(u"TSLMUserEffectManager: DeleteEffect could not remove " + folder);
  return true;
}

std::u16string TSLMUserEffectManager::GetBaseFolder() {
  if (!BaseFolder.empty() && DirectoryExistsW(BaseFolder)) return BaseFolder;
  const std::u16string folder = ExtractFilePathW(GetUserEffectsPath(), true);
  // An unexpanded macro would name a folder relative to wherever the program runs.
  return !folder.empty() && folder.front() == u'/' ? WithSlash(folder) : std::u16string();
}

// With the base "/fx/", the name "fade" gives "/fx/fade/", an empty name gives "/fx/" and "../x"
// gives an empty string.
std::u16string TSLMUserEffectManager::GetResourcePath(const std::u16string& name) {
  const std::u16string base = GetBaseFolder();
  if (base.empty() || name.empty()) return base;
  // The name becomes a folder: only a plain name stays inside the library's folder.
  return IsPlainFileName(name) ? base + GetResourceName(name) : std::u16string();
}

std::u16string TSLMUserEffectManager::GetResourceName(const std::u16string& name) {
  return name.empty() ? std::u16string() : name + u"/";
}

// --- transitions ---------------------------------------------------------------------------------

TUserEffectProp::TUserEffectProp(TIniObject* node, TSLMUserEffectManager* manager)
    : TEffectProp(node, manager), mUserManager(manager) {}

void TUserEffectProp::Dispose() {
  mSourceDocument.Reset();
  TEffectProp::Dispose();
}

// A transition without a manager counts as read-only, so nothing is created or written for it.
bool TUserEffectProp::ReadOnlyLibrary() const { return mUserManager == nullptr || mUserManager->ReadOnly; }

const std::u16string& TUserEffectProp::SourcePath() {
  // A flag of its own marks the path as computed, because an empty path is a valid result too.
  if (!mSourcePathKnown) {
    mSourcePathKnown = true;
    const std::u16string name = GetName();
    const std::u16string folder = mUserManager != nullptr && !name.empty() ? mUserManager->GetResourcePath(name) : u"";
    mSourcePath = folder.empty() ? std::u16string() : folder + name + u".effsrc";
  }
  return mSourcePath;
}

// Yields a document in every case: the file's, or a new one built in memory when the file is
// absent or unreadable. The new one reaches the disk only through Save.
TIniFile* TUserEffectProp::LoadSourceDocument() {
  if (mSourceDocument) return mSourceDocument.Get();
  const std::u16string& path = SourcePath();
  if (!path.empty() && FileExistsW(path)) {
    TSlmProgram* program = GetSlmProgram();
    bool converted = false;
    bool newer = false;
    try {
      mSourceDocument = TRef<TIniFile>::Adopt(OpenProjectFile(path, program->ButtonsFolderSlash,
                                                              program->Version + program->Release, false, converted,
                                                              newer, true));
    } catch (const Exception& e) {
      LogWrite("TUserEffectProp: " + std::string(e.what()));
    }
    if (mSourceDocument) return mSourceDocument.Get();
    LogWrite(u"TUserEffectProp: the transition source " + path + u" cannot be read; it is left as it is");
    // Blocks Save from here on, so the new document built below can't overwrite the file that
    // failed to load.
    mSourceUnreadable = true;
  } else if (!path.empty() && !ReadOnlyLibrary()) {
    ForceDirectoriesW(ExtractFilePathW(path, false));
  }
  mSourceDocument = MakeRef<TIniFile>();
  // Only the "Main" section is taken from this temporary project; its slide is dropped with it
  // when the function ends.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewEffectSourceProject(nullptr, GetTime()));
  if (TIniSection* main = project->GetIniFile()->FindSection(u"Main"))
    mSourceDocument->FindOrAddSection(u"Main")->Assign(main);
  // A library written before its transitions had files of their own keeps their variants in its
  // document: they become the new source's, so nothing of them is lost.
  TIniFile* library = mUserManager != nullptr ? mUserManager->GetIniFile() : nullptr;
  for (int32_t v = 0; library != nullptr && v < GetVariantCount(); ++v) {
    TIniItem* item = GetVariantItem(v);
    if (item == nullptr) continue;
    const std::u16string name = u"effect_" + item->GetValue();
    if (TIniSection* kept = library->FindSection(name)) mSourceDocument->FindOrAddSection(name)->Assign(kept);
  }
  return mSourceDocument.Get();
}

TIniSection* TUserEffectProp::GetSection(const std::u16string& name, bool create) {
  if (IsReference()) return TEffectProp::GetSection(name, create);
  TIniFile* document = LoadSourceDocument();
  const std::u16string section = u"effect_" + name;
  // On a read-only library the create request is ignored, so callers can get nil even when they
  // ask for creation. The name "2" is looked up as "effect_2".
  return create && !ReadOnlyLibrary() ? document->FindOrAddSection(section) : document->FindSection(section);
}

TIniSection* TUserEffectProp::GetVariantSection(int32_t variant, bool create) {
  if (IsReference()) return TEffectProp::GetVariantSection(variant, create);
  TIniItem* item = GetVariantItem(variant);
  return item != nullptr ? GetSection(item->GetValue(), create) : nullptr;
}

int32_t TUserEffectProp::GetTime() {
  if (!IsReference())
    if (TIniItem* own = Node()->FindKey(u"time")) return StrToIntDefW(own->GetValue(), 0);
  return TEffectProp::GetTime();
}

void TUserEffectProp::Save() {
  if (IsReference()) {
    if (TEffectProp* definition = Referenced()) definition->Save();
    return;
  }
  if (!mSourceDocument || ReadOnlyLibrary() || mSourceUnreadable) return;
  const std::u16string& path = SourcePath();
  if (path.empty()) return;
  const std::u16string folder = ExtractFilePathW(path, false);
  if (!FileExistsW(path)) ForceDirectoriesW(folder);
  // Must come before SaveToFile, so that what it rewrites in the document is part of the written
  // file.
  ProcessEffectFilesInFolder(mSourceDocument.Get(), Node(), kResourceCopy | kResourceRewrite, folder);
  if (!mSourceDocument->SaveToFile(path)) {
    LogWrite(u"TUserEffectProp: the transition source " + path + u" could not be written");
    return;
  }
  // Reached only after a successful write, so the node never takes the version of a document that
  // failed to save.
  const std::u16string version = mSourceDocument->ReadString(u"Main", u"minorversion", u"");
  if (!version.empty()) Node()->WriteString(u"minorversion", version);
}

void TUserEffectProp::Rename(const std::u16string& name, const std::u16string& cls) {
  TEffectProp::Rename(name, cls);
  // The path, document and unreadable flag all belong to the old name and must go together; a flag
  // left set would block Save for the new file. Edits not saved before the rename are dropped with
  // the document.
  mSourcePath.clear();
  mSourcePathKnown = false;
  mSourceDocument.Reset();
  mSourceUnreadable = false;
}

// --- the source project --------------------------------------------------------------------------

void ScaleKeyPointTimes(TIniList* list, int32_t offsetMs, double factor) {
  if (list == nullptr) return;
  for (TIniObject* child = list->FirstObject(); child != nullptr; child = list->NextObject(child)) {
    if (!SameTextW(child->GetValue(), u"KeyPoint")) {
      ScaleKeyPointTimes(child, offsetMs, factor);
      continue;
    }
    const std::u16string origin = child->ReadString(u"Origin", u"");
    const double time = ReadFloat(child->FindKey(u"Time"), 0);
    // With factor 0.5 a Time of 5 becomes 2.5 and is stored as 2, as halves round to the even
    // number. Origins other than the two handled here keep their times.
    if (SameTextW(origin, u"SlideBegin")) {
      WriteInteger(child->FindOrAddKey(u"Time"), RoundHalfEven(time * factor));
    } else if (SameTextW(origin, u"PrevEffectEnd")) {
      // With offset 500, Time 250 and factor 2 the new Time is 1500. As the origin changes too, a
      // second pass won't add the offset again.
      child->WriteString(u"Origin", u"SlideBegin");
      WriteInteger(child->FindOrAddKey(u"Time"), RoundHalfEven((offsetMs + time) * factor));
    }
  }
}

TSlmProject* NewEffectSourceProject(TIniList* section, int32_t durationMs) {
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  SetNewProjectDefaults(project.Get(), false);
  if (section != nullptr) {
    const int32_t time = ReadInteger(section->FindKey(u"CustomEffTime"), 0);
    // Scaling comes before the section is assigned to the slide, so the slide gets the new times.
    // The cast avoids integer division: 3000 over 2000 must give 1.5, not 1. The test above 0 also
    // prevents a division by zero.
    if (time > 0) ScaleKeyPointTimes(section, 0, static_cast<double>(durationMs) / time);
  }
  TSlide* slide = project->GetSlides()->AddSlide();
  if (section != nullptr) slide->GetSection()->Assign(section);
  else FillDefaultCustomVariant(slide->GetSection());
  slide->SetDuration(durationMs);
  // Comes last so that the first undo state already holds the slide's content and duration.
  InstallSlmUndo(project.Get());
  return project.Detach();
}

// --- start-up ------------------------------------------------------------------------------------

void StartUserEffectsUnit() {
  StartProgramUnit(
      "slmUserEffects", {"CreateUserEffectManager", "CreateUserEffectManagerIn"},
      [] {
        CreateUserEffectManager = NewUserManager;
        CreateUserEffectManagerIn = NewUserManagerIn;
      },
      [] {
        // Cleared at shutdown so that no creator remains set once the unit has ended.
        CreateUserEffectManager = nullptr;
        CreateUserEffectManagerIn = nullptr;
      });
}

}  // namespace slm
