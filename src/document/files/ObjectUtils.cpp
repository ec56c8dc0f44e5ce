/*
 * Walks the object tree of a project's document to read and rewrite the file names it holds, and
 * answers the questions publishing asks about those objects. TObjectFilesScanner hands a tree to
 * TSlmFileScanner, whose callback lands in VisitFile; flags raised around a scan decide whether a
 * name is resolved, renamed or listed. ResolveProjectFile is the lookup behind all relocation and
 * also reads gRelocationBase, which is filled only while RelocateProjectFiles runs. The conversion
 * functions share VideoTarget, so a video with a clip is changed in "Tracks" and not in the object
 * itself. Text keys are found only once SlideTextKeysHook has been filled.
 */
#include "document/files/ObjectUtils.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/cache/RotationsLib2.h"
#include "media/tasks/kvConvertMonitor.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "engine/loading/kvSlmSlideUtils3.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

// The monitor is fetched on each call, not when this variable is initialized. An empty function is
// allowed: ApplyFinishedConversions then leaves the waiting videos as they are.
std::function<bool(const std::u16string&, std::u16string&)> ConvertedFileLookup =
    [](const std::u16string& input, std::u16string& output) { return GetConvertMonitor()->GetConvertedFile(input, output); };

TSlideTextKeysHook SlideTextKeysHook;

namespace {

// The file being relocated, while RelocateProjectFiles runs.
std::u16string gRelocationBase;

// On success callers go on with found, not with the path they asked for, so the spelling the
// search produced is what reaches the document.
bool FileThere(const std::u16string& path, std::u16string& found) {
  if (path.empty()) return false;
  return FindExistingPathW(path, found) && FileExistsW(found);
}

// path below base when it lies there ("a/b.jpg"), else the climbing form; drive-letter paths of one
// drive compare as paths from its root.
std::u16string RelativeToFolder(const std::u16string& base, const std::u16string& path) {
  // For example, base "C:/old/show" and path "c:/old/show/pics/a.jpg" lose their drive letters and
  // give "pics/a.jpg".
  std::u16string b = base, p = path;
  if (HasDriveLetterW(b) && HasDriveLetterW(p)) {
    // No relative path leads from one drive to another. The path comes back unchanged, which
    // ResolveProjectFile takes as "no relative form".
    if (!SameTextW(b.substr(0, 2), p.substr(0, 2))) return p;
    b = b.substr(2);
    p = p.substr(2);
  }
  if (PathRootLength(b) == 0 || PathRootLength(p) == 0) return p;
  // The trailing separator makes the last part of the base count as a folder; without it that part
  // would be read as a file name and the result would start one level too high.
  return ExtractRelativePathW(IncludeTrailingBackslashW(b), p);
}

bool IsConvertibleName(const std::u16string& path) {
  const std::u16string ext = LowerCaseW(ExtractFileExtW(path));
  return ext == u".png" || (ext == u".bmp" && GetSlmProgram()->GetBool(u":Main:sav_compressbmp:1"));
}

// The object of class Root of a section, without making one.
TIniObject* FindRootObject(TIniList* section) {
  // A null section is accepted, so callers can pass on the result of a lookup. Only direct
  // children are looked at, and the first match wins.
  if (section == nullptr) return nullptr;
  for (TIniObject* child = section->FirstObject(); child != nullptr; child = section->NextObject(child))
    if (IsObjectOfClass(child, u"Root")) return child;
  return nullptr;
}

bool IsTemplateProject(TSlmProject* project) { return project != nullptr && project->GetBool(u"::IsTemplate:0"); }

// Replaces a stored value when the resolver found another file for it.
void ResolveKey(TIniItem* item, bool searchAlways) {
  // Both sides are compared lower-cased and with "/" separators, so a value that differs from the
  // result only in case or slashes is not rewritten: "Pics\A.jpg" stays when "pics/a.jpg" is
  // found. An empty value is never searched for.
  if (item == nullptr || item->GetRawValue().IsEmpty()) return;
  const std::u16string stored = item->GetValue();
  const std::u16string resolved = ResolveProjectFile(stored, searchAlways);
  if (LowerCaseW(resolved) != LowerCaseW(NormalizeSlashes(stored))) item->SetValue(resolved);
}

// The target of a video object: its clip when it has one in the project's Tracks, else itself.
TIniList* VideoTarget(TIniObject* video, TIniList* clips, bool& isClip) {
  // A ClipGUID that matches no clip falls back to the video object, and isClip is then false
  // although the key is filled. Callers must go by isClip, not by the key.
  const std::u16string clipGuid = KeyText(video, u"ClipGUID");
  TIniObject* clip = clipGuid.empty() ? nullptr : FindVideoClipByGuid(clips, clipGuid);
  isClip = clip != nullptr;
  return isClip ? static_cast<TIniList*>(clip) : video;
}

void TakeConvertedFile(TIniList* target, const std::u16string& file) {
  // The old name has to be read before FileName is overwritten, because the last step compares
  // with it: the section is renamed along with the file only while it still carries the old file's
  // base name. Any other name is kept.
  const std::u16string old = KeyText(target, u"FileName");
  target->WriteString(u"FileName", file);
  target->WriteString(u"WaitForConvert", u"0");
  if (SameTextW(target->GetName(), FileBaseName(old))) target->SetName(FileBaseName(file));
}

void ForEachSlideRoot(TSlmProject* project, const std::function<void(TIniObject* root)>& visit) {
  TSlides* slides = project->GetSlides();
  for (int32_t i = 0; i < slides->GetCount(); ++i)
    if (TIniObject* root = FindRootObject(slides->GetItem(i)->GetSection())) visit(root);
}

// The offset of a keyframe's origin under a slide's times.
double OriginOffset(const std::u16string& origin, const TSlideEffectTimes& times) {
  // With NextEffectBegin 7000 and NextEffectDuration 2000, "SlideEnd" gives 9000. An empty or
  // unknown origin counts from the slide's begin, offset 0. The cast makes the sum a double, so it
  // cannot overflow an int32_t.
  if (SameTextW(origin, u"PrevEffectEnd")) return times.PrevEffectEnd;
  if (SameTextW(origin, u"NextEffectBegin")) return times.NextEffectBegin;
  if (SameTextW(origin, u"SlideEnd")) return static_cast<double>(times.NextEffectBegin) + times.NextEffectDuration;
  return 0;
}

void AppendAll(std::vector<std::u16string>& list, const std::vector<std::u16string>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

// The comparison is exact, so a caller that wants case ignored must fold the name first, as
// CollectFontNames does. Empty names are dropped, and the order of first adding is kept.
void AddOnce(std::vector<std::u16string>& list, const std::u16string& name) {
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// --- TObjectFilesScanner ---------------------------------------------------------------------------

TObjectFilesScanner::TObjectFilesScanner(TIniList* clips, TIniList* renames)
    : mScanner(New<TSlmFileScanner>()), mClips(clips), mRenames(renames) {
  // The callback captures this, so the scanner object must not be copied or moved; the deleted
  // copy operations ensure that. mScanner belongs to this object and is freed in the destructor.
  mScanner->Callback = [this](TSlmFileScanner*, TIniObject* node, std::u16string& name, bool& changed, bool loadFromDisk,
                              bool) { VisitFile(node, name, changed, loadFromDisk); };
}

TObjectFilesScanner::~TObjectFilesScanner() { slm::Free(mScanner); }

void TObjectFilesScanner::VisitFile(TIniObject* node, std::u16string& name, bool& changed, bool loadFromDisk) {
  // This comes before every mode, so references loaded from disk are also neither renamed nor
  // listed by CollectFiles.
  if (loadFromDisk) return;
  if (mRelocate) {
    const std::u16string resolved = ResolveProjectFile(name, SearchAlways);
    if (LowerCaseW(resolved) != LowerCaseW(NormalizeSlashes(name))) {
      name = resolved;
      changed = true;
    }
  } else if (mRenames != nullptr) {
    // The table is asked with the name exactly as stored, before any slash conversion, and only
    // when the scan is not relocating.
    if (TIniItem* rename = mRenames->FindKey(name)) {
      name = rename->GetValue();
      changed = true;
    }
  }
  // Listing comes after renaming, so with a rename table the list holds the new names.
  if (!mCollect) return;
  if (AtlasFlag && IsObjectOfClass(node, u"Image") && KeyText(node, u"AnimEnable") == u"1" &&
      LowerCaseW(ExtractFileExtW(name)) == u".gif") {
    // The extension is replaced, not appended to: "pics/Cat.GIF" is listed as
    // "pics/Cat.gif|framesatlas". Whoever opens the file has to cut the name at "|" first.
    mCollected.push_back(ChangeFileExtW(name, u".gif|framesatlas"));
  } else {
    mCollected.push_back(name);
  }
}

void TObjectFilesScanner::Relocate(TIniList* node) {
  // The flag is up only during the scan, so the same scanner can relocate and collect in turn
  // without the modes mixing.
  mRelocate = true;
  mScanner->Scan(node, mClips);
  mRelocate = false;
}

std::vector<std::u16string> TObjectFilesScanner::CollectFiles(TIniList* node) {
  // The previous call moved the list out, which leaves the member in an unspecified state;
  // clearing it gives a defined empty start.
  mCollected.clear();
  mCollect = true;
  mScanner->Scan(node, mClips);
  mCollect = false;
  return std::move(mCollected);
}

bool TObjectFilesScanner::ReplaceMain(TIniList* node, int32_t mode, const std::u16string& newFile, int32_t duration,
                                      std::u16string& identifier) {
  // The mode picks what happens beyond the file swap, which every matching object gets. Modes 0
  // and 1 report the object's GUID, mode 2 reports nothing, and mode 3 also updates a video's clip
  // and reports the clip's GUID. If several objects match, the last one sets identifier; if none
  // does, it keeps the caller's value and the result is false.
  bool found = false;
  FindObjectsByImageIndex(node, -1, [&](TIniObject* object) {
    found = true;
    ReplaceObjectFile(object, newFile, nullptr, true);
    if (mode == 0 || mode == 1) {
      identifier = KeyText(object, u"GUID");
    } else if (mode == 3) {
      const std::u16string clipGuid = KeyText(object, u"ClipGUID");
      if (IsObjectOfClass(object, u"Video") && !clipGuid.empty()) {
        SLM_ASSERT(mClips != nullptr, "A clip is replaced without a clip list");
        // The duration and the new file are written to the shared clip, so every video naming this
        // clip is affected. When the GUID matches no clip, identifier is left as it was.
        if (TIniObject* clip = FindVideoClipByGuid(mClips, clipGuid)) {
          WriteInteger(clip->FindOrAddKey(u"Duration"), duration);
          clip->WriteString(u"FileName", newFile);
          identifier = KeyText(clip, u"ClipGUID");
        }
      } else {
        identifier = KeyText(object, u"GUID");
      }
    }
  });
  return found;
}

bool TObjectFilesScanner::ReplaceMainPicture(TIniList* node, const std::u16string& newFile, const std::u16string&,
                                             std::u16string& identifier) {
  return ReplaceMain(node, 0, newFile, 0, identifier);
}

bool TObjectFilesScanner::ReplaceMainClip(TIniList* node, const std::u16string& newFile, const std::u16string&,
                                          int32_t duration, std::u16string& identifier) {
  return ReplaceMain(node, 3, newFile, duration, identifier);
}

bool TObjectFilesScanner::ReplaceMainFile(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile,
                                          std::u16string& identifier, int32_t duration) {
  return ReplaceMainPicture(node, newFile, oldFile, identifier) ||
         ReplaceMainClip(node, newFile, oldFile, duration, identifier);
}

void TObjectFilesScanner::ReplaceMainVideo(TIniList* node, const std::u16string& newFile, const std::u16string&,
                                           int32_t duration, std::u16string& identifier) {
  ReplaceMain(node, 1, newFile, duration, identifier);
}

void TObjectFilesScanner::ReplaceMainOnly(TIniList* node, const std::u16string& newFile, const std::u16string&) {
  // Mode 2 never writes the identifier; the variable only fills the parameter.
  std::u16string unused;
  ReplaceMain(node, 2, newFile, 0, unused);
}

// --- the resolver -----------------------------------------------------------------------------------

std::u16string NormalizeSlashes(const std::u16string& path) { return DocumentPathW(path); }

std::u16string ExpandedFileName(const std::u16string& stored) { return NormalizeSlashes(ExpandedPath(stored)); }

std::u16string ResolveProjectFile(const std::u16string& path, bool searchAlways) {
  const std::u16string p = NormalizeSlashes(path);
  std::u16string found;
  if (p.empty()) return p;
  // With searchAlways this shortcut is skipped, so a copy near the project wins over a file that
  // still exists at the stored path. That path gets its turn after the candidates.
  if (!searchAlways && FileThere(p, found)) return found;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string name = ExtractFileNameW(p);
  const std::u16string projectFolder = ExtractFilePathW(program->OpenProjectFile, true);
  std::vector<std::u16string> candidates;
  // Example: the project was saved in "D:/old/show", is now opened from "E:/new", and refers to
  // "D:/old/show/pics/a.jpg". The candidates are "E:/new/a.jpg", then "E:/new/pics/a.jpg". The
  // flat name comes first, so a file of that name directly beside the project hides the one in the
  // sub-folder.
  if (!projectFolder.empty()) {
    candidates.push_back(projectFolder + name);
    if (!program->CurrentProjectFolder.empty()) {
      const std::u16string relative = RelativeToFolder(program->CurrentProjectFolder, p);
      // An unchanged path means there is no relative form; putting the project folder in front of
      // a full path would name nothing useful.
      if (relative != p) candidates.push_back(projectFolder + relative);
    }
  }
  if (!gRelocationBase.empty()) candidates.push_back(ExtractFilePathW(NormalizeSlashes(gRelocationBase), true) + name);
  for (const std::u16string& candidate : candidates)
    if (FileThere(candidate, found)) return found;
  // This matters for searchAlways; otherwise the same test has already failed above.
  if (FileThere(p, found)) return found;
  if (IsConvertibleName(p)) {
    // The suffix goes after the whole name, extension included: "a.png" is looked for as
    // "a.png_slmconv_.kvgfx".
    const std::u16string twin = p + u"_slmconv_.kvgfx";
    if (FileThere(twin, found)) return found;
    if (!projectFolder.empty() && FileThere(projectFolder + ExtractFileNameW(twin), found)) return found;
  }
  // Returning the normalized input lets ResolveKey and VisitFile see that nothing was found: it
  // equals their own normalized value, so they leave the stored name untouched.
  return p;
}

void RelocateProjectFiles(const std::u16string& projectFile, TIniFile* document) {
  if (document == nullptr) return;
  gRelocationBase = projectFile;
  // The destructor clears the base on every way out, exceptions included. Left set, it would make
  // later, unrelated ResolveProjectFile calls search this project's folder too.
  struct TClearBase {
    ~TClearBase() { gRelocationBase.clear(); }
  } clear;
  TObjectFilesScanner scanner(document->FindSection(u"Tracks"), nullptr);
  // The template question goes to the active project, since only a document is given here; without
  // an active project it is answered with false. It affects the objects' references only, as the
  // two background keys below pass false.
  scanner.SearchAlways = IsTemplateProject(GetActiveProject());
  for (int32_t i = 0; i < GetCount(document->Sections()); ++i) {
    TIniSection* section = document->Sections()->GetSection(i);
    ResolveKey(section->FindKey(u"bfn"), false);
    ResolveKey(section->FindKey(u"opt_bfn"), false);
    if (TIniObject* root = FindRootObject(section)) scanner.Relocate(root);
  }
}

void ResolveProjectFiles(TSlmProject* project) {
  TIniFile* document = project->GetIniFile();
  const bool searchAlways = IsTemplateProject(project);
  TObjectFilesScanner scanner(document->FindSection(u"Tracks"), nullptr);
  scanner.SearchAlways = searchAlways;
  for (int32_t i = 0; i < GetCount(document->Sections()); ++i) {
    TIniSection* section = document->Sections()->GetSection(i);
    // Unlike in RelocateProjectFiles, these keys follow the template rule too, so a template's
    // backgrounds, icon and logo are also looked for near the project first.
    for (const char16_t* key : {u"bfn", u"opt_bfn", u"opt_iconfn1", u"opt_logo_fn"})
      ResolveKey(section->FindKey(key), searchAlways);
    if (TIniObject* root = FindRootObject(section)) scanner.Relocate(root);
  }
  // The music is not reached through the Root objects scanned above, so it needs a scan of its
  // own.
  scanner.Relocate(project->GetMusicObject());
}

void RenewSlideObjectGuids(TSlide* slide) {
  SLM_ASSERT(slide != nullptr, "RenewSlideObjectGuids without a slide");
  RenewObjectGuids(slide->GetRootObject());
  slide->SetLinkedAudio(u"");
}

// --- conversions ----------------------------------------------------------------------------------------

void MarkWaitingConversions(TSlmProject* project, const std::vector<std::u16string>& guids) {
  std::set<std::u16string> wanted;
  // GUIDs are folded here and again at the lookup, so upper and lower case do not matter.
  for (const std::u16string& guid : guids) wanted.insert(FoldCaseAllW(guid));
  TIniList* clips = FindSection(project->GetIniFile(), u"Tracks");
  ForEachSlideRoot(project, [&](TIniObject* root) {
    WalkObjects(root, false, [&](TIniObject* object) {
      if (!IsObjectOfClass(object, u"Video")) return;
      bool isClip = false;
      TIniList* target = VideoTarget(object, clips, isClip);
      // The object's own GUID is used when its clip cannot be found, so the key always belongs to
      // the target that gets the mark.
      const std::u16string key = isClip ? KeyText(object, u"ClipGUID") : KeyText(object, u"GUID");
      if (wanted.count(FoldCaseAllW(key)) != 0) target->WriteString(u"WaitForConvert", u"1");
    });
  });
}

void ApplyFinishedConversions(TSlmProject* project, TIniList* node) {
  TIniList* clips = FindSection(project->GetIniFile(), u"Tracks");
  WalkObjects(node, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Video")) return;
    bool isClip = false;
    TIniList* target = VideoTarget(object, clips, isClip);
    // Videos sharing a clip lead to the same target. The first one handled sets WaitForConvert to
    // "0", so the others stop here and the file is taken once.
    if (KeyText(target, u"WaitForConvert") != u"1") return;
    std::u16string converted;
    // A conversion that has not finished leaves the target waiting, so the function can be called
    // again later.
    if (ConvertedFileLookup && ConvertedFileLookup(KeyText(target, u"FileName"), converted))
      TakeConvertedFile(target, converted);
  });
}

bool ReplaceConvertedVideo(TSlmProject* project, TIniList* node, const std::u16string& oldFile,
                           const std::u16string& newFile, bool any, bool& clipUsed) {
  clipUsed = false;
  bool changed = false;
  TIniList* clips = FindSection(project->GetIniFile(), u"Tracks");
  WalkObjects(node, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Video")) return;
    bool isClip = false;
    TIniList* target = VideoTarget(object, clips, isClip);
    // The stored text is compared as it is, so oldFile must have the document's spelling,
    // including slashes and case.
    if (KeyText(target, u"FileName") != oldFile) return;
    if (!any && KeyText(target, u"WaitForConvert") != u"1") return;
    TakeConvertedFile(target, newFile);
    // The flag is accumulated, so a later video without a clip does not hide that a clip was
    // changed before it.
    clipUsed = clipUsed || isClip;
    changed = true;
  });
  return changed;
}

std::u16string FindLastNumberedVideoGuid(TIniList* node) {
  std::u16string guid;
  WalkObjects(node, false, [&](TIniObject* object) {
    // The walk does not stop at a hit; each numbered video overwrites the one before. If the last
    // one has no GUID, the result is empty even when earlier ones had one.
    if (IsObjectOfClass(object, u"Video") && !KeyText(object, u"ImageIndex").empty()) guid = KeyText(object, u"GUID");
  });
  return guid;
}

// --- keyframe times -----------------------------------------------------------------------------------

void ScaleKeyPointTimes(TIniList* node, const TSlideEffectTimes& oldTimes, const TSlideEffectTimes& newTimes,
                        double factor) {
  if (node == nullptr) return;
  constexpr double kSame = 0.00001;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsObjectOfClass(child, u"KeyPoint")) {
      // The moment is first made absolute. Take old times PrevEffectEnd 1000 and NextEffectBegin
      // 7000, new times 2000 and 14000, and factor 2. A keyframe 500 after PrevEffectEnd is at
      // 1500, scales to 3000, meets no new anchor and is stored as 3000 from SlideBegin. One at 0
      // from NextEffectBegin scales to 14000 and stays tied to NextEffectBegin.
      const double moment = ReadFloat(child->FindKey(u"Time"), 0) + OriginOffset(KeyText(child, u"Origin"), oldTimes);
      const double scaled = factor * moment;
      // A keyframe on an anchor needs Time 0, so that is written first; only the SlideBegin case
      // replaces it.
      child->WriteString(u"Time", u"0");
      // The tolerance absorbs the rounding error of the multiplication. The order decides ties:
      // when the transitions meet, PrevEffectEnd wins over NextEffectBegin, and with a next-effect
      // duration of 0 NextEffectBegin wins over SlideEnd.
      if (std::fabs(scaled - newTimes.PrevEffectEnd) < kSame) {
        child->WriteString(u"Origin", u"PrevEffectEnd");
      } else if (std::fabs(scaled - newTimes.NextEffectBegin) < kSame) {
        child->WriteString(u"Origin", u"NextEffectBegin");
      } else if (std::fabs(scaled - newTimes.NextEffectBegin - newTimes.NextEffectDuration) < kSame) {
        child->WriteString(u"Origin", u"SlideEnd");
      } else {
        child->WriteString(u"Origin", u"SlideBegin");
        // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        WriteInteger(child->FindOrAddKey(u"Time"), RoundHalfEven(scaled));
      }
      // Nothing below a keyframe is scaled, and the keyframe itself gets no DeltaTime keys.
      continue;
    }
    for (const char16_t* key : {u"DeltaTime1", u"DeltaTime2"}) {
      // The keys are made when missing, so after the call every object visited here has both, with
      // 0 where there was no value.
      TIniItem* item = child->FindOrAddKey(key);
      WriteInteger(item, RoundHalfEven(factor * ReadFloat(item, 0)));
    }
    ScaleKeyPointTimes(child, oldTimes, newTimes, factor);
  }
}

// --- clip owners ----------------------------------------------------------------------------------------

TIniList* TCBWrapper::GetSection(const std::u16string& name) {
  // "slide3" gives the third slide, item 2 of the list. "Slide0" and a number too large to convert
  // both end as 0 and give null. Bare "Slide" and "Slide1a" are ordinary names. A slide name never
  // creates a section, unlike the other names, so callers must expect null.
  if (name.size() > 5 && SameTextW(name.substr(0, 5), u"Slide") &&
      std::all_of(name.begin() + 5, name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    const int32_t number = StrToIntDefW(name.substr(5), 0);
    TSlide* slide = number >= 1 ? mProject->GetSlides()->GetItem(number - 1) : nullptr;
    return slide != nullptr ? slide->GetSection() : nullptr;
  }
  return mProject->GetIniFile()->FindOrAddSection(name);
}

bool UpdateProjectVideoMasters(TSlmProject* project) {
  auto wrapper = MakeRef<TCBWrapper>(project);
  const bool changed = UpdateVideoClipMasters([&](const std::u16string& name) { return wrapper->GetSection(name); });
  // The undo store hears of "Tracks" only after a real change.
  if (changed) project->GetUndo()->SectionChanged(u"Tracks");
  return changed;
}

// --- show preparation -----------------------------------------------------------------------------

std::vector<std::u16string> CollectFontNames(TSlmProject* project) {
  std::vector<std::u16string> names;
  ForEachSlideRoot(project, [&](TIniObject* root) {
    WalkObjects(root, false, [&](TIniObject* object) {
      if (TIniItem* font = object->FindKey(u"FontName")) AddOnce(names, LowerCaseW(font->GetValue()));
    });
  });
  return names;
}

void WriteRotationStates(TIniFile* document, TSlmProject* project) {
  SLM_ASSERT(document != nullptr, "WriteRotationStates without a document");
  std::set<std::u16string> met;
  ForEachSlideRoot(project, [&](TIniObject* root) {
    WalkObjects(root, false, [&](TIniObject* object) {
      if (!IsObjectOfClass(object, u"Image")) return;
      const std::u16string name = KeyText(object, u"ImageName");
      // The lower-cased set makes each picture be read once however many objects show it; the key
      // written keeps the spelling met first.
      if (name.empty() || !met.insert(LowerCaseW(name)).second) return;
      int32_t stored = 1;
      // Macros are expanded only to open the file. The key below uses the name as stored in the
      // objects.
      const int32_t rotation = ReadRotationAngle(ExpandedFileName(name), stored);
      // The section is made with the first entry, so a show with no such picture gets no
      // "RotationState" from here.
      if (rotation != 1)
        WriteInteger(document->FindOrAddSection(u"RotationState")->FindOrAddKey(u";\"" + name + u"\""), rotation);
    });
  });
}

void InstallShowTextKeys() {
  SlideTextKeysHook = [](TSlmSlideHost* host, TIniList* main, TIniList* section, int32_t index, TIniList* times,
                         std::vector<std::u16string>& keys) {
    CollectRuntimeTextKeys(host, main, section, index, times, keys);
  };
}

TTextToExeHelper::TTextToExeHelper(int32_t slideCount) : SlideCount(slideCount) {
  // Only the texts' names are asked for: no show size, camera or sections matter.
  Host = TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(CreateFileAccessor(), true, GetSlmProgram()->ButtonsFolderSlash,
                                                       StandaloneHostCallbacks(640, 480)));
  Host->SlidesCount = slideCount;
  Host->ScreenWidth = 640;
  Host->ScreenHeight = 480;
}

void TTextToExeHelper::Dispose() {
  // The host is let go at disposal, before the base class does its part, and not left to the
  // destructor.
  Host.Reset();
  TRefObject::Dispose();
}

void TTextToExeHelper::CollectKeys(TIniList* main, TIniList* section, int32_t index, TIniList* times,
                                   std::vector<std::u16string>& keys) {
  // Without an installed hook the keys stay as they are, and CollectShowTextKeys returns an empty
  // list.
  if (SlideTextKeysHook) SlideTextKeysHook(Host.Get(), main, section, index, times, keys);
}

std::vector<std::u16string> CollectShowTextKeys(TIniFile* document) {
  std::vector<std::u16string> keys;
  if (document == nullptr) return keys;
  TIniList* main = document->FindSection(u"Main");
  TIniList* times = document->FindSection(u"Times");
  const std::vector<std::u16string> variants = CollectCustomEffectVariants(document);
  // With no count stored, one slide is assumed. Section names count from 1 while the index handed
  // on counts from 0, and numbers without a section are skipped.
  auto helper = MakeRef<TTextToExeHelper>(ReadInteger(FindKey(times, u"opt_slidescount"), 1));
  for (int32_t i = 1; i <= helper->SlideCount; ++i)
    if (TIniList* section = document->FindSection(u"Slide" + IntToStrW(i)))
      helper->CollectKeys(main, section, i - 1, times, keys);
  const int32_t dialogs = ReadInteger(FindKey(main, u"opt_customdialogscount"), 0);
  // Index 0 stands for the help dialog, so it is asked for even when the count is 0. A count of 2
  // gives "dialog_help", "dialog_1_" and "dialog_2_".
  for (int32_t j = 0; j <= dialogs; ++j) {
    const std::u16string name = j == 0 ? std::u16string(u"dialog_help") : u"dialog_" + IntToStrW(j) + u"_";
    if (TIniList* section = document->FindSection(name)) helper->CollectKeys(main, section, -1, times, keys);
  }
  // The custom transitions' slides are the project's own effect sections.
  for (const std::u16string& variant : variants)
    if (TIniList* section = FindEffectSection(document, variant)) helper->CollectKeys(main, section, 0, nullptr, keys);
  return keys;
}

std::vector<std::u16string> CollectCustomEffectVariants(TIniFile* document) {
  std::vector<std::u16string> values;
  TIniObject* effects = LibraryEffects(document);
  if (effects != nullptr)
    for (TIniObject* effect = effects->FirstObject(); effect != nullptr; effect = effects->NextObject(effect))
      if (IsObjectOfClass(effect, u"custom") &&
          (TSLMPrjEffectManager::CheckState(effect) != 0 || IsLocalEffect(effect)))
        AppendAll(values, EffectVariantValues(effect));
  // The second pass is needed because a slide may name a custom effect that is neither checked nor
  // local. An effect that meets both conditions has its values added twice.
  const int32_t count = ReadInteger(FindKey(FindSection(document, u"Times"), u"opt_slidescount"), 0);
  for (int32_t i = 1; i <= count; ++i) {
    TIniObject* reference = FindOrAddEffectObject(FindSection(document, u"Slide" + IntToStrW(i)), false);
    TIniObject* effect = FindLibraryEffect(document, KeyText(reference, u"ref"));
    if (reference != nullptr && effect != nullptr && IsObjectOfClass(effect, u"custom"))
      AppendAll(values, EffectVariantValues(effect));
  }
  return values;
}

void CollectEffectSectionFiles(TIniList* section, std::vector<std::u16string>& list, bool includeMissing, bool atlas) {
  if (section == nullptr) return;
  // The document is reached through the section's parent, so the section must sit directly in a
  // document for its videos' clips to be found.
  auto* document = dynamic_cast<TIniFile*>(section->Parent());
  TObjectFilesScanner scanner(FindSection(document, u"Tracks"), nullptr);
  scanner.AtlasFlag = atlas;
  std::vector<std::u16string> files = scanner.CollectFiles(section);
  // The scan covers objects only, so the section's own background is added by hand. An empty bfn
  // is dropped later by AddOnce.
  if (KeyText(section, u"bstyle") == u"2" && KeyText(section, u"CustomEffBg") == u"0") files.push_back(KeyText(section, u"bfn"));
  for (const std::u16string& file : files) {
    std::u16string found;
    // The part before "|" is used only to test the disk; the name is listed with its suffix.
    // Without a "|" the whole name is tested.
    const std::u16string part = file.substr(0, file.find(u'|'));
    if (includeMissing || FileThere(ExpandedFileName(part), found)) AddOnce(list, file);
  }
}

std::vector<std::u16string> CollectEffectFiles(TIniFile* document, bool atlas) {
  std::vector<std::u16string> list;
  // Missing files are included, so the result does not depend on the disk. One list runs through
  // all calls, which removes files shared by several variants and those of repeated variants.
  for (const std::u16string& variant : CollectCustomEffectVariants(document))
    CollectEffectSectionFiles(FindEffectSection(document, variant), list, true, atlas);
  return list;
}

bool ShowUsesVideo(TSlmProject* project) {
  TIniFile* document = project->GetIniFile();
  // The search ends at the first hit: slides, then music, then custom transitions.
  for (int32_t i = 1; i <= project->GetSlides()->GetCount(); ++i)
    if (UsesVideoClip(document->FindSection(u"Slide" + IntToStrW(i)), u"")) return true;
  if (TIniObject* music = FindMusicObject(document->FindSection(u"Main")))
    for (TIniObject* track = music->FirstObject(); track != nullptr; track = music->NextObject(track)) {
      if (!IsObjectOfClass(track, u"TMusicTrack")) continue;
      // Music is nested two deep, tracks holding items, and an item is judged by its stored file
      // name alone.
      for (TIniObject* item = track->FirstObject(); item != nullptr; item = track->NextObject(item))
        if (IsObjectOfClass(item, u"TMusicItem") && IsVideoFileName(KeyText(item, u"FileName"))) return true;
    }
  for (const std::u16string& variant : CollectCustomEffectVariants(document))
    if (UsesVideoClip(FindEffectSection(document, variant), u"")) return true;
  return false;
}

}  // namespace slm
