/*
 * Ties together a project's document, slides, undo store, effects and resources, and keeps track
 * of which project is active. Option reads and writes pass through ReadValue and WriteValue, which
 * compute some values instead of storing them. A change reaches UndoChanged from the undo store,
 * then the recovery copy, and then NotifyProjectChange, which refreshes the path macros of the
 * active project before listeners hear of it. The active project, handlers, event table and
 * installed macros are shared by all projects and have no lock.
 */
#include "document/project/SlmProject.h"

#include <algorithm>
#include <cmath>

#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "document/undo/SlmUndo.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

// May be empty; the list is then only recorded for PathModifiersInForce.
std::function<void(const std::vector<TPathModifierCandidate>&)> SetPathModifiersHook;

namespace {

// A borrowed pointer. Dispose clears it when the active project goes, so that it does not point to
// a dead one.
TSlmProject* gActiveProject = nullptr;
// Handlers enter on construction and leave in Dispose, so they are called in the order in which
// they were made.
std::vector<TProjectHandler*> gProjectHandlers;

// Main thread only; made on first use, released when the program ends.
struct TProjectEventTable {
  TEvents* Events = New<TEvents>(nullptr, 16);
  ~TProjectEventTable() { FreeAndNil(Events); }
};

TProjectEventTable& EventTable() {
  static TProjectEventTable table;
  return table;
}

// The integer of at most the first 255 bytes.
int32_t LeadingInteger(const TByteString& value) { return value.ToInt(0, 255); }

// "a-b" as a / b; 0 when it is no such pair or b is 0. False when the text holds no two numbers.
bool RatioOf(const std::u16string& text, double& ratio) {
  size_t dash = text.find(u'-');
  ratio = 0;
  if (dash == std::u16string::npos) return false;
  int32_t a = 0, b = 0;
  std::u16string left = text.substr(0, dash), right = text.substr(dash + 1);
  // INT32_MIN marks text that is no number. "16-9" gives about 1.7778, "5-0" gives 0 and still
  // counts as a pair, and "Custom" has already failed for want of a dash.
  a = StrToIntDefW(left, INT32_MIN);
  b = StrToIntDefW(right, INT32_MIN);
  if (a == INT32_MIN || b == INT32_MIN) return false;
  ratio = b == 0 ? 0 : static_cast<double>(a) / b;
  return true;
}

}  // namespace

// This is a program option, so one setting decides how durations are shown for every project.
bool FullDurationMode() { return GetSlmProgram()->GetBool(u":Main:sav_showfullslideduration:0"); }

// --- TSlmProject --------------------------------------------------------------------------------------

TSlmProject::TSlmProject() {
  mDocument = New<TIniFile>();
  InstanceId = NewGuidText();
  mSlides = New<TSlides>(this);
  // SetUndo hands back the store it replaces for the caller to free. The dumb store is installed
  // here so that a new project has one from the start.
  slm::Free(SetUndo(New<TDumbUndo>()));
  mEffects = New<TSLMPrjEffectManager>(this);
  // The folder is worked out at each request, so resources follow the project when FileName
  // changes.
  mResources = New<TSLMResourceManager>([this] { return GetResourceFolder(true); });
}

void TSlmProject::Dispose() {
  // The slides go first, while the document and undo store they work with still exist. Taking out
  // the store also cuts its call-back, so no late change reaches a project that is partly gone.
  // The base class is disposed of last.
  FreeAndNil(mSlides);
  slm::Free(SetUndo(nullptr));
  FreeAndNil(mDocument);
  FreeAndNil(mEffects);
  FreeAndNil(mResources);
  if (gActiveProject == this) gActiveProject = nullptr;
  TIniOptionsStore::Dispose();
}

// Takes over the caller's reference to the new store and returns the old one, which the caller
// must free. Null takes the store out.
TAbstractSlmUndo* TSlmProject::SetUndo(TAbstractSlmUndo* store) {
  if (store == mUndo && store != nullptr) {
    // The caller's reference to the installed store is not needed twice.
    store->Free();
    return nullptr;
  }
  TAbstractSlmUndo* previous = mUndo;
  // Detached before it is handed back, so an old store that its new owner keeps for a while cannot
  // report into this project.
  if (previous != nullptr) previous->OnChange = nullptr;
  mUndo = store;
  if (store != nullptr)
    store->OnChange = [this](TAbstractSlmUndo* s, bool modified) { UndoChanged(s, modified); };
  return previous;
}

void TSlmProject::UndoChanged(TAbstractSlmUndo* store, bool modified) {
  // The current slide is marked as selected again after each change. The index may name no slide,
  // hence the null test.
  if (mSlides->GetCount() > 0)
    if (TSlide* current = mSlides->GetItem(mSlides->GetCurrentIndex())) current->SetSelected(true);
  if (modified) ++ModificationCount;
  SLM_ASSERT(store == mUndo, "The undo call-back comes from a store that is not installed");
  if (OnChange) OnChange(this, modified);
  // Only the edited project has a recovery copy, and only once it differs from what was opened:
  // preview projects and the first state of a project never replace it.
  if (TSlmRecoveryProject* recovery = GetRecoveryProject())
    if (gActiveProject == this && store->GetCurrentState() > 0) recovery->Write(mDocument, false);
  // The constructor installs the undo store before it makes the effects, so a call that early
  // finds none.
  if (mEffects != nullptr && !Restoring) mEffects->ClearCache();
  // Sent for every report of the store, also when modified is false; only ModificationCount tells
  // the two apart.
  NotifyProjectChange(this, kProjectModified, nullptr);
}

void TSlmProject::ReadDocumentValue(const std::u16string& section, const std::u16string& key, TByteString& value) {
  TIniOptionsStore::ReadValue(section, key, value);
}

void TSlmProject::ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) {
  // An empty section stands for "Main", which is what paths such as "::opt_scr_width:1920" rely
  // on.
  if (section.empty()) {
    ReadValue(u"Main", key, value);
    return;
  }
  // Cleared first, so an unknown key of "virt" reads as empty and not as the caller's old content.
  value.Clear();
  if (section == u"virt") {
    if (key == u"virtdefduration") {
      // With a slide duration of 5000 and a transition of 2000 this reads 7000 in full duration
      // mode and 5000 otherwise.
      value = IntToByteString(FullDurationMode() ? GetDefaultFullDuration() : GetDefaultDuration());
    } else if (key == u"screenmodevirt") {
      // One number stands for three options. Full screen gives 0, or 1 with a fixed size; a window
      // gives 2, or 3 when opt_withoutborder is set. WriteValue holds the reverse of this table.
      int32_t mode;
      if (GetInt(u"::opt_scr_full:1") == 1) mode = GetBool(u"::opt_scr_fullfixedsize:0") ? 1 : 0;
      else mode = GetInt(u"::opt_withoutborder:0") != 0 ? 3 : 2;
      value = IntToByteString(mode);
    }
    return;
  }
  ReadDocumentValue(section, key, value);
  if (key == u"opt_bcolorStyle") {
    // The stored number is one higher than the one callers see: a stored 3 reads as 2, and
    // WriteValue adds the 1 again. An empty value stays empty, so a missing key can still be told
    // from a number.
    if (!value.IsEmpty()) value = IntToByteString(LeadingInteger(value) - 1);
  } else if (key == u"AspectRatio") {
    const int32_t w = GetInt(u"::opt_scr_width:1920");
    const int32_t h = GetInt(u"::opt_scr_height:1080");
    const double screen = h == 0 ? 0 : static_cast<double>(w) / h;
    if (value.IsEmpty()) {
      // 1920 by 1080 gives 1.7778 and matches "16-9". "Custom" is no pair, so RatioOf fails for it
      // and it is taken when nothing before it fits; it must stay last. A height of 0 gives ratio
      // 0 and ends there too.
      for (const char16_t* candidate : {u"5-4", u"4-3", u"3-2", u"16-10", u"16-9", u"Custom"}) {
        double ratio = 0;
        if (!RatioOf(candidate, ratio) || std::fabs(ratio - screen) < 0.000001) {
          value = WideToByteString(candidate);
          break;
        }
      }
    } else if (value.CompareWide(u"Custom") != 0) {
      double ratio = 0;
      RatioOf(value.ToWide(), ratio);
      // A stored name that no longer fits the size reads as "Custom": "4-3" is 1.3333, but 1920 by
      // 1080 is 1.7778. The stored key is not changed by this.
      if (std::fabs(ratio - screen) >= 0.000001) value = WideToByteString(u"Custom");
    }
  }
}

void TSlmProject::WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) {
  if (section.empty()) {
    WriteValue(u"Main", key, value);
    return;
  }
  if (section == u"virt") {
    const int32_t n = value.ToInt();
    if (key == u"virtdefduration") {
      if (n <= 0) return;
      // The reverse of the reading: in full duration mode 7000 with a transition of 2000 stores
      // 5000. A full duration shorter than the transition, such as 1500, would go negative and is
      // stored as 2.
      int32_t stored = FullDurationMode() ? std::max(2, n - GetDefaultTransitionDuration()) : n;
      SetInt(u"::DefDuration:5000", stored);
    } else if (key == u"screenmodevirt") {
      SetInt(u"::opt_scr_fullfixedsize:0", n == 1 ? 1 : 0);
      // Mode 0 leaves opt_withoutborder as it was, because reading ignores that option while
      // opt_scr_full is 1.
      switch (n) {
        case 0: SetInt(u"::opt_scr_full:1", 1); break;
        case 1: SetInt(u"::opt_scr_full:1", 1); SetInt(u"::opt_withoutborder:0", 0); break;
        case 2: SetInt(u"::opt_scr_full:1", 0); SetInt(u"::opt_withoutborder:0", 0); break;
        case 3: SetInt(u"::opt_scr_full:1", 0); SetInt(u"::opt_withoutborder:0", 1); break;
        default: break;
      }
    }
    return;
  }
  if (key == u"opt_bcolorStyle") {
    TIniOptionsStore::WriteValue(section, key, IntToByteString(LeadingInteger(value) + 1));
    return;
  }
  TIniOptionsStore::WriteValue(section, key, value);
}

int32_t TSlmProject::GetDefaultDuration() { return GetInt(u"::DefDuration:5000"); }

int32_t TSlmProject::GetDefaultTransitionDuration() { return mEffects->GetDefaultTime(); }

int32_t TSlmProject::GetDefaultFullDuration() { return GetDefaultDuration() + GetDefaultTransitionDuration(); }

bool TSlmProject::HasCheckedEffects() { return mEffects->AnyEffectChecked(); }

int32_t TSlmProject::GetTotalDuration() {
  int32_t count = mSlides->GetCount();
  if (count == 0) return 0;
  // The end of the last slide is the end of the show, and WriteProjectTimes stores it as the last
  // time.
  TSlide* last = mSlides->GetItem(count - 1);
  return last->GetStartTime() + last->GetDuration();
}

std::u16string TSlmProject::GetResourceFolder(bool recompute) {
  if (recompute) return UpdateResourceFolder();
  return mResourceFolder;
}

std::u16string TSlmProject::UpdateResourceFolder() {
  if (!FileName.empty()) {
    // The folder stands beside the project file and bears its name: "show.slm" has
    // "show.resources".
    mResourceFolder = ChangeFileExtW(FileName, u".resources");
  } else {
    // A project without a file name gets one temporary folder, made at the first request and used
    // again afterwards, so resources gathered before the first save stay together.
    if (mTempResourceFolder.empty()) mTempResourceFolder = CreateTempFolder(false);
    mResourceFolder = mTempResourceFolder;
  }
  return mResourceFolder;
}

TIniObject* TSlmProject::GetMusicObject() {
  TIniSection* main = mDocument->FindOrAddSection(u"Main");
  if (TIniObject* music = FindMusicObject(main)) return music;
  return TIniObject::Create(main, u"Music", u"Music");
}

TIniSection* TSlmProject::GetTracksSection() { return mDocument->FindOrAddSection(u"Tracks"); }

void TSlmProject::CollectEffectResources() {
  TIniObject* effects = mEffects->GetEffectsNode();
  for (TIniObject* effect = effects->FirstObject(); effect != nullptr; effect = effects->NextObject(effect)) {
    // An effect's name becomes a folder: one that would leave the resource folder gets none.
    const std::u16string name = effect->GetName();
    // A skipped effect remains in the document with its paths as they are; only its files are not
    // gathered.
    if (!IsContainedPath(name) || name.find(u'/') != std::u16string::npos) continue;
    mResources->ProcessEffectFiles(mDocument, effect, kResourceCopy | kResourceRewrite, u"%effects%/" + name);
  }
}

// --- free routines ---------------------------------------------------------------------------------

TIniList* ResolveProjectObjectRoot(TSlmProject* project, const std::u16string& name) {
  if (project == nullptr) return nullptr;
  if (name == u"Tracks") return project->GetTracksSection();
  // "Slide3" leads to the slide at index 2. "Slide" alone is too short, and "Slide0" or "Slidex"
  // gives a number below 1, so all three end in null. "Tracks" must match exactly, while "Slide"
  // may be in any case.
  if (name.size() <= 5 || !SameTextW(name.substr(0, 5), u"Slide")) return nullptr;
  int32_t n = StrToIntDefW(name.substr(5), 0);
  TSlide* slide = n >= 1 ? project->GetSlides()->GetItem(n - 1) : nullptr;
  return slide != nullptr ? slide->GetRootObject() : nullptr;
}

// The caller keeps the last known size in width and height. They are updated only when true is
// returned, so the next call compares with the new size.
bool CheckShowSizeChanged(TSlmProject* project, int32_t& width, int32_t& height) {
  int32_t w = project->GetInt(u"::opt_scr_width:1920");
  int32_t h = project->GetInt(u"::opt_scr_height:1080");
  if (w == width && h == height) return false;
  width = w;
  height = h;
  return true;
}

int32_t FindOptionValueIndex(TOptionsStore* store, const std::u16string& path, const std::vector<std::u16string>& texts,
                             bool ignoreCase, int32_t def) {
  std::u16string value = store->GetString(path);
  for (size_t i = 0; i < texts.size(); ++i)
    if (ignoreCase ? SameTextW(texts[i], value) : texts[i] == value) return static_cast<int32_t>(i);
  return def;
}

std::vector<std::u16string> ReadMainStringList(TOptionsStore* store, const std::u16string& prefix,
                                               const std::u16string& countKey) {
  TByteString raw;
  store->ReadValue(u"Main", countKey, raw);
  // A missing or negative count gives an empty list.
  int32_t count = std::max(0, raw.ToInt());
  std::vector<std::u16string> list;
  for (int32_t i = 1; i <= count; ++i) {
    store->ReadValue(u"Main", prefix + IntToStrW(i), raw);
    // A missing entry is added as an empty string, so the later ones keep their positions.
    list.push_back(raw.ToWide());
  }
  return list;
}

void WriteMainStringList(TOptionsStore* store, const std::u16string& prefix, const std::u16string& countKey,
                         const std::vector<std::u16string>& list) {
  // Entries are numbered from 1 and the count tells the reader where to stop. After writing a
  // shorter list, keys above the count may remain in the store, but ReadMainStringList does not
  // reach them.
  store->WriteValue(u"Main", countKey, IntToByteString(static_cast<int32_t>(list.size())));
  for (size_t i = 0; i < list.size(); ++i)
    store->WriteValue(u"Main", prefix + IntToStrW(static_cast<int32_t>(i + 1)), WideToByteString(list[i]));
}

// The index starts at 0 and the names at 1: index 0 gives "dialog_1_".
std::u16string GetDialogSectionName(int32_t index) { return u"dialog_" + IntToStrW(index + 1) + u"_"; }

// --- active project and events -------------------------------------------------------------------------

TSlmProject* GetActiveProject() { return gActiveProject; }

TSlmProject* SetActiveProject(TSlmProject* project) {
  TSlmProject* previous = gActiveProject;
  // Set before the event goes out, so listeners that ask for the active project get the new one.
  // With null passed, the path macros stay those of the closed project, since only an active
  // sender refreshes them.
  gActiveProject = project;
  // With none left active the closed project sends the change (events need a sender), so that views
  // which kept it let go of it.
  NotifyProjectChange(project != nullptr ? project : previous, kProjectActiveChanged, previous);
  return previous;
}

TEvents* ProjectEvents() { return EventTable().Events; }

void NotifyProjectChange(TOptionsStore* store, int32_t kind, void* data) {
  // Done before the event is sent, so listeners expand paths with the folders now valid. Projects
  // that are not active, such as previews, leave the macros alone.
  if ((kind == kProjectActiveChanged || kind == kProjectModified) && store != nullptr && store == gActiveProject)
    UpdatePathModifiers(gActiveProject);
  if (store != nullptr) ProjectEvents()->FireFrom(store, kind, data);
}

TProjectHandler::TProjectHandler(TMethod method) : Method(std::move(method)) { gProjectHandlers.push_back(this); }

void TProjectHandler::Dispose() {
  gProjectHandlers.erase(std::remove(gProjectHandlers.begin(), gProjectHandlers.end(), this), gProjectHandlers.end());
  TRefObject::Dispose();
}

void CallProjectHandlers(TSlides* slides, int32_t index, int32_t previous) {
  // Works on a copy because a handler may create another one during the call, which would disturb
  // a loop over the list itself. The newcomer is called from the next time on.
  std::vector<TProjectHandler*> handlers = gProjectHandlers;
  for (TProjectHandler* handler : handlers)
    if (handler->Method) handler->Method(slides, index, previous);
}

// --- path macros ---------------------------------------------------------------------------------------

namespace {

void AddProgramCandidates(std::vector<TPathModifierCandidate>& list, bool styles) {
  TSlmProgram* program = GetSlmProgram();
  std::u16string documents = program->DocumentsFolder;
  if (styles) {
    list.push_back({u"%styles%", IncludeTrailingBackslashW(program->ThemesFolder), false});
    std::u16string folder = program->GetString(u":Main:SlideStylesFolder:");
    // The names are joined without a separator, so DocumentsFolder has to end with one. The
    // option, when set, replaces this default folder.
    if (folder.empty()) folder = documents + u"Slide Styles";
    list.push_back({u"%styles%", IncludeTrailingBackslashW(folder), true});
  } else {
    list.push_back({u"%effects%", IncludeTrailingBackslashW(program->EffectsFolder), false});
    std::u16string folder = program->GetString(u":Main:EffectsFolder:");
    if (folder.empty()) folder = documents + u"Transitions";
    list.push_back({u"%effects%", IncludeTrailingBackslashW(folder), true});
  }
}

void AddStylePacks(std::vector<TPathModifierCandidate>& list) {
  // A pack whose folder does not exist is left out. The test runs on each update, so a pack that
  // appears later is then picked up.
  for (const std::u16string& pack : GetSlmProgram()->StylePacks)
    if (DirectoryExistsW(pack)) list.push_back({u"%styles%", IncludeTrailingBackslashW(pack), false});
}

std::vector<TPathModifierCandidate>& InstalledModifiers() {
  static std::vector<TPathModifierCandidate> list;
  return list;
}

void Install(const std::vector<TPathModifierCandidate>& list) {
  // Recorded before the hook is called, so a hook that asks PathModifiersInForce sees the new
  // list.
  InstalledModifiers() = list;
  if (SetPathModifiersHook) SetPathModifiersHook(list);
}

}  // namespace

const std::vector<TPathModifierCandidate>& PathModifiersInForce() { return InstalledModifiers(); }

std::vector<TPathModifierCandidate> UpdatePathModifiers(TSlmProject* project) {
  std::vector<TPathModifierCandidate> list;
  AddProgramCandidates(list, true);
  // Works the folder out again, so a project just saved under a new name gets its new folder, and
  // one without a name gets its temporary folder here.
  std::u16string resources = IncludeTrailingBackslashW(project->GetResourceFolder(true));
  list.push_back({u"%styles%", resources + u"Styles/", false});
  AddStylePacks(list);
  AddProgramCandidates(list, false);
  list.push_back({u"%effects%", resources + u"Transitions/", false});
  Install(list);
  std::u16string effects = ExpandedPath(u"%effects%");
  // An answer equal to the macro means that nothing replaced it, and creating it would make a
  // folder with the literal name "%effects%".
  if (effects != u"%effects%" && !effects.empty()) ForceDirectoriesW(effects);
  return list;
}

std::vector<TPathModifierCandidate> UpdatePathModifiersForDocument(TIniFile* document, const std::u16string& fileName) {
  std::vector<TPathModifierCandidate> list;
  AddProgramCandidates(list, true);
  AddStylePacks(list);
  AddProgramCandidates(list, false);
  std::u16string resources = ReadString(FindSection(document, u"Main"), u"OverlapResourcePath", u"");
  // OverlapResourcePath, which SaveProjectFile writes when it is given one, takes precedence.
  // Without it the folder beside the file is used, "show.slm" giving "show.resources"; with
  // neither, no resource folders are listed.
  if (resources.empty() && !fileName.empty()) resources = ChangeFileExtW(fileName, u".resources");
  if (!resources.empty()) {
    resources = IncludeTrailingBackslashW(DocumentPathW(resources));
    list.push_back({u"%styles%", resources + u"Styles/", false});
    list.push_back({u"%effects%", resources + u"Transitions/", false});
  }
  // Replaces the list of the active project too. That one returns with the active project's next
  // change, when NotifyProjectChange calls UpdatePathModifiers.
  Install(list);
  return list;
}

}  // namespace slm
