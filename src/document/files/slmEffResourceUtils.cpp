/*
 * Copies the style and transition files of a project into its resource folder, points references
 * at the copies and deletes copies no longer referred to. The effect and slide walks pass
 * references to TSLMResourceManager::MapToCache, which names the copy, then pass that name to
 * CopyTarget, which turns it into a path below the folder or refuses it. The manager's two hash
 * lists index the same entries by source and by cache name, so they have to change together. Whole
 * documents are handled without a manager: CollectMacroReferences gathers the references that
 * CopyReferencedResources copies and PruneProjectResources keeps.
 */
#include "document/files/slmEffResourceUtils.h"

#include <algorithm>
#include <set>

#include "document/files/ObjectUtils.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/cache/CacheFilesUtils.h"

namespace slm {

namespace {

const char16_t kStylesMacro[] = u"%styles%";
const char16_t kEffectsMacro[] = u"%effects%";

// The leading path macro of a reference ("%styles%" or "%effects%", in its stored case), and the
// rest after it; false without one.
bool SplitMacro(const std::u16string& reference, std::u16string& macro, std::u16string& rest) {
  // "%styles%/Wood/a.png" splits into "%styles%" and "Wood/a.png". A bare "%styles%" also returns
  // true, with an empty rest, so code that builds a path from the rest has to pass it through
  // IsContainedPath first.
  const std::u16string path = DocumentPathW(reference);
  const size_t slash = path.find(u'/');
  const std::u16string first = path.substr(0, slash);
  if (!SameTextW(first, kStylesMacro) && !SameTextW(first, kEffectsMacro)) return false;
  macro = first;
  rest = slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
  return true;
}

bool HasMacro(const std::u16string& reference) {
  std::u16string macro, rest;
  return SplitMacro(reference, macro, rest);
}

bool IsSinglePart(const std::u16string& name) { return IsContainedPath(name) && name.find(u'/') == std::u16string::npos; }

// An empty side adds no separator, so an empty subfolder puts the name directly into the folder.
std::u16string JoinParts(const std::u16string& left, const std::u16string& right) {
  if (left.empty()) return right;
  if (right.empty()) return left;
  return left.back() == u'/' ? left + right : left + u"/" + right;
}

// The path below folder, when path lies there (compared as file names); false otherwise.
bool RelativeBelow(const std::u16string& folder, const std::u16string& path, std::u16string& rest) {
  // The trailing separator keeps "D:/A" from matching "D:/AB/x.png". The folder itself is not
  // below itself, and an empty folder or a lone "/" matches nothing. The rest is checked too,
  // because a path that begins with the folder can still climb out of it through "..".
  const std::u16string base = IncludeTrailingBackslashW(DocumentPathW(folder));
  const std::u16string full = DocumentPathW(path);
  if (base.size() <= 1 || full.size() <= base.size() || !SameFileNameW(full.substr(0, base.size()), base)) return false;
  rest = full.substr(base.size());
  return IsContainedPath(rest);
}

// Sizes are compared first, so that files of different length are never read into memory. A file
// that cannot be loaded counts as different, which makes FreeName move on to another name instead
// of sharing the copy.
bool SameContent(const std::u16string& a, const std::u16string& b) {
  if (SameFileNameW(a, b)) return true;
  auto left = MakeRef<TMemoryStream>();
  auto right = MakeRef<TMemoryStream>();
  if (GetFileSize64(a) != GetFileSize64(b)) return false;
  if (!LoadStreamFromFile(a, left.Get()) || !LoadStreamFromFile(b, right.Get())) return false;
  return left->GetSize() == right->GetSize() &&
         std::equal(left->Memory(), left->Memory() + left->GetSize(), right->Memory());
}

void CopyInto(const std::u16string& source, const std::u16string& target) {
  // The parent folders have to exist before the copy; Styles and Transitions come into being here,
  // with the first file that needs them.
  ForceDirectoriesW(ExtractFilePathW(target, false));
  CopyOneFile(source, target, true, true, true);
}

// Calls visit for every file reference of the effect's variants.
void ScanVariants(TIniFile* document, TIniObject* effect, const TSlmFileScanner::TCallback& visit) {
  auto scanner = MakeRef<TSlmFileScanner>(visit);
  // A variant without a section of its own is skipped. The visitor may change the name it is given
  // and reports that through its changed argument.
  for (const std::u16string& value : EffectVariantValues(effect))
    if (TIniSection* section = FindEffectSection(document, value)) scanner->ScanObjects(section, nullptr);
}

}  // namespace

bool IsContainedPath(const std::u16string& path) {
  if (path.empty() || path.front() == u'/' || HasDriveLetterW(path)) return false;
  // Checks part by part: "Wood/a.png" passes, while "Wood//a.png", "Wood/" and "Wood/../a.png"
  // fail. Only "/" separates parts, so the callers here pass text that has already gone through
  // DocumentPathW.
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find(u'/', start);
    const std::u16string part = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    if (slash == std::u16string::npos) return true;
    start = slash + 1;
  }
}

// --- THashFileList ----------------------------------------------------------------------------------

uint32_t THashFileList::HashOf(const std::u16string& key) { return ElfHashW(FoldCaseAllW(key)); }

// Names that are equal here must also have equal hashes, or a lookup would search the wrong
// bucket. That is why HashOf folds the case before hashing; change the two together.
bool THashFileList::SameKey(const std::u16string& a, const std::u16string& b) { return SameFileNameW(a, b); }

// --- TSLMResourceManager -------------------------------------------------------------------------------

void TSLMResourceManager::Dispose() {
  // The entries are released while both lists still exist; only then do the lists themselves go.
  ClearCache();
  FreeAndNil(mBySource);
  FreeAndNil(mByCache);
  TRefObject::Dispose();
}

// A provider wins over Folder, so with one set, the folder that LoadCache reads has no effect on
// where copies go.
std::u16string TSLMResourceManager::GetFolder() const { return mProvider ? mProvider() : Folder; }

TResourceCacheData* TSLMResourceManager::FirstEntry(THashFileList* list, const std::u16string& key) const {
  // The lists are created on first use, so a null list means nothing has been mapped yet. If
  // several entries share the key, the first one added is the answer.
  TKeyItem* item = nullptr;
  if (list == nullptr || !list->Find(key, item) || item->Count() == 0) return nullptr;
  return static_cast<TResourceCacheData*>(item->GetItem(0));
}

void TSLMResourceManager::AddEntry(TResourceCacheData* entry) {
  // Both lists are made here together, so code that finds mBySource set may use mByCache without a
  // check. Source and CacheName must be filled in before the call, since they are the keys.
  if (mBySource == nullptr) mBySource = New<THashFileList>();
  if (mByCache == nullptr) mByCache = New<THashFileList>();
  mBySource->GetOrAdd(entry->Source)->Add(entry);
  mByCache->GetOrAdd(entry->CacheName)->Add(entry);
}

void TSLMResourceManager::ClearCache() {
  // Only the by-source list frees the entries; the by-cache list just drops its pointers. Passing
  // true to both would release each entry twice.
  if (mBySource != nullptr) mBySource->Clear(true);
  if (mByCache != nullptr) mByCache->Clear(false);
}

int32_t TSLMResourceManager::GetEntryCount() const {
  // Counts source keys: two entries loaded with the same filename share one key and count once
  // here, while LoadCache counts them both.
  int32_t count = 0;
  if (mBySource != nullptr)
    mBySource->ForEach([&](void*, THashList*, TKeyItem*, bool&) { ++count; }, nullptr);
  return count;
}

std::u16string TSLMResourceManager::CopyTarget(const std::u16string& reference) const {
  std::u16string macro, rest;
  const std::u16string folder = GetFolder();
  if (folder.empty()) return {};
  // With the folder "D:/Show.resources", "%styles%/Wood/a.png" becomes
  // "D:/Show.resources/Styles/Wood/a.png". A rest that is empty or holds ".." gives an empty
  // result, which the callers take as a refusal to copy or rewrite.
  if (SplitMacro(reference, macro, rest)) {
    if (!IsContainedPath(rest)) return {};
    return JoinParts(JoinParts(folder, SameTextW(macro, kStylesMacro) ? u"Styles" : u"Transitions"), rest);
  }
  // A reference without a macro has a copy only if it already names a path below the folder; a
  // file elsewhere on the disk gives an empty result.
  std::u16string below;
  return RelativeBelow(folder, reference, below) ? JoinParts(DocumentPathW(folder), below) : std::u16string();
}

std::u16string TSLMResourceManager::FreeName(const std::u16string& subfolder, const std::u16string& source) {
  const std::u16string base = ExtractFileNameW(DocumentPathW(source));
  const std::u16string extension = ExtractFileExtW(base);
  const std::u16string stem = base.substr(0, base.size() - extension.size());
  const std::u16string sourceFile = ExpandedFileName(source);
  // A macro subfolder keeps the name in macro form, such as "%styles%/Wood/a.png"; otherwise the
  // name is a full path below GetFolder(). MapToCache builds its moved names by the same rule, so
  // the two must stay alike.
  auto join = [&](const std::u16string& name) {
    return HasMacro(subfolder) ? JoinParts(DocumentPathW(subfolder), name)
                               : JoinParts(JoinParts(DocumentPathW(GetFolder()), DocumentPathW(subfolder)), name);
  };
  std::u16string candidate = join(base);
  for (int32_t k = 2;; ++k) {
    // A name is free when no other source maps there and any file already there is this one's copy.
    TResourceCacheData* other = FirstEntry(mByCache, candidate);
    const std::u16string target = CopyTarget(candidate);
    // The lists may know nothing of files left by an earlier session, so the disk is checked as
    // well. An existing file with the same content is shared; one with other content sends "a.png"
    // on to "a (2).png", then "a (3).png".
    const bool taken = (other != nullptr && !SameFileNameW(other->Source, source)) ||
                       (!target.empty() && FileExistsW(target) && FileExistsW(sourceFile) && !SameContent(sourceFile, target));
    if (!taken || k > 10000) return candidate;
    candidate = join(stem + u" (" + IntToStrW(k) + u")" + extension);
  }
}

std::u16string TSLMResourceManager::MapToCache(const std::u16string& source, bool& isNew, const std::u16string& subfolder) {
  isNew = false;
  // The argument may already be a cache name, as when a rewritten reference is walked again.
  // Answering with its entry keeps a copy from being mapped as a new source.
  if (TResourceCacheData* entry = FirstEntry(mByCache, source)) return entry->CacheName;
  if (TResourceCacheData* entry = FirstEntry(mBySource, source)) {
    // A known source keeps its file name, including a number from FreeName, but follows the
    // subfolder asked for now. Its entry then carries the new place.
    const std::u16string name = ExtractFileNameW(DocumentPathW(entry->CacheName));
    const std::u16string moved = HasMacro(subfolder)
                                     ? JoinParts(DocumentPathW(subfolder), name)
                                     : JoinParts(JoinParts(DocumentPathW(GetFolder()), DocumentPathW(subfolder)), name);
    if (!SameFileNameW(moved, entry->CacheName)) {
      entry->CacheName = moved;
      // The former cache name stays in the list as a second key, so a reference still holding it
      // finds the entry and gets the current name.
      mByCache->GetOrAdd(moved)->Add(entry);
    }
    return moved;
  }
  isNew = true;
  auto entry = MakeRef<TResourceCacheData>();
  entry->Source = source;
  entry->Subfolder = subfolder;
  entry->CacheName = FreeName(subfolder, source);
  AddEntry(entry.Get());
  // The name is taken out first, because after Detach the local reference no longer gives access
  // to the entry.
  const std::u16string name = entry->CacheName;
  entry.Detach();  // the by-source list holds it
  return name;
}

int32_t TSLMResourceManager::ProcessEffectFiles(TIniFile* document, TIniObject* effect, int32_t flags,
                                                const std::u16string& subfolder) {
  auto visit = [&](std::u16string& reference, bool& changed) {
    bool isNew = false;
    const std::u16string mapped = MapToCache(reference, isNew, subfolder);
    // The reference already names its copy, so there is nothing to copy or rewrite.
    if (SameFileNameW(DocumentPathW(reference), mapped)) return;
    const std::u16string target = CopyTarget(mapped);
    if (target.empty()) return;  // a name that would lie outside the resource folder
    if ((flags & kResourceCopy) != 0) {
      // The source path comes from the reference as it stands, so copying has to precede the
      // rewrite below. An existing target is left alone: for a new mapping, FreeName has already
      // compared it with the source.
      const std::u16string source = ExpandedFileName(reference);
      if (FileExistsW(source) && !FileExistsW(target)) CopyInto(source, target);
    }
    if ((flags & kResourceRewrite) != 0) {
      reference = mapped;
      changed = true;
    }
  };
  VisitEffectBackground(effect, false, [&](std::u16string& name, bool& changed, bool) { visit(name, changed); });
  ScanVariants(document, effect, [&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool& changed, bool, bool) {
    visit(name, changed);
  });
  return 0;
}

int32_t TSLMResourceManager::LoadCache(TIniFile* document) {
  ClearCache();
  // A document without "folder" falls back to the current resource folder.
  Folder = ReadString(document, u"folder", GetFolder());
  int32_t count = 0;
  if (document == nullptr) return 0;
  for (TIniObject* object = document->FirstObject(); object != nullptr; object = document->NextObject(object)) {
    if (!IsObjectOfClass(object, u"cache")) continue;
    auto entry = MakeRef<TResourceCacheData>();
    // Names are taken as stored, without a check. The walks pass them through CopyTarget before a
    // file is copied or a reference changed, and that is where a path outside the folder is
    // refused.
    entry->Source = ReadString(object, u"filename", u"");
    entry->CacheName = ReadString(object, u"cachename", u"");
    AddEntry(entry.Get());
    entry.Detach();
    ++count;
  }
  return count;
}

int32_t TSLMResourceManager::LoadCacheFile(const std::u16string& fileName) {
  auto document = MakeRef<TIniFile>();
  if (!FileExistsW(fileName) || !document->LoadFromFile(fileName)) {
    ClearCache();
    Folder = GetFolder();
    return 0;
  }
  return LoadCache(document.Get());
}

void TSLMResourceManager::MoveCacheFolder(const std::u16string& oldFolder, const std::u16string& newFolder) {
  if (mBySource == nullptr) return;
  const std::u16string from = IncludeTrailingBackslashW(DocumentPathW(oldFolder));
  const std::u16string to = IncludeTrailingBackslashW(DocumentPathW(newFolder));
  // The entries are collected first because the by-cache list is about to be emptied. The
  // by-source list stays as it is, since sources do not move.
  std::vector<TResourceCacheData*> entries;
  mBySource->ForEach(
      [&](void*, THashList*, TKeyItem* item, bool&) {
        for (int32_t i = 0; i < item->Count(); ++i) entries.push_back(static_cast<TResourceCacheData*>(item->GetItem(i)));
      },
      nullptr);
  // CacheName is the key of this list, so it is rebuilt from the changed names; this also drops
  // former names left by MapToCache. From "D:/Old" to "D:/New", "D:/Old/a.png" becomes
  // "D:/New/a.png", while names in macro form stay unchanged.
  mByCache->Clear(false);
  for (TResourceCacheData* entry : entries) {
    const std::u16string name = DocumentPathW(entry->CacheName);
    if (name.size() >= from.size() && SameFileNameW(name.substr(0, from.size()), from))
      entry->CacheName = to + name.substr(from.size());
    mByCache->GetOrAdd(entry->CacheName)->Add(entry);
  }
}

// --- free operations -------------------------------------------------------------------------------------

void ProcessEffectFilesInFolder(TIniFile* document, TIniObject* effect, int32_t flags, const std::u16string& folder) {
  SLM_ASSERT(!folder.empty(), "ProcessEffectFilesInFolder without a folder");
  // The mappings last for this one call. A later call starts with empty lists and recognises
  // earlier copies by their content, through FreeName.
  auto manager = MakeRef<TSLMResourceManager>();
  manager->Folder = folder;
  manager->ProcessEffectFiles(document, effect, flags, u"");
}

void ReplaceEffectPathPrefix(TIniFile* document, TIniObject* effect, const std::u16string& folder,
                             const std::u16string& macro) {
  auto replace = [&](std::u16string& reference, bool& changed) {
    std::u16string rest;
    if (!RelativeBelow(folder, reference, rest)) return;
    reference = macro + u"/" + rest;
    changed = true;
  };
  // The background is read directly, not through VisitEffectBackground, which would skip missing
  // files and other background styles. Here the text alone decides: with the folder "D:/Lib" and
  // the macro "%styles%", "D:/Lib/Wood/a.png" becomes "%styles%/Wood/a.png".
  if (TIniItem* background = FindKey(effect, u"bfn")) {
    std::u16string value = background->GetValue();
    bool changed = false;
    replace(value, changed);
    if (changed) background->SetValue(value);
  }
  ScanVariants(document, effect, [&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool& changed, bool, bool) {
    replace(name, changed);
  });
}

void VisitEffectBackground(TIniObject* effect, bool loadFromDisk, const TFileVisitor& visitor) {
  if (!visitor || KeyText(effect, u"bstyle") != u"2") return;
  TIniItem* background = FindKey(effect, u"bfn");
  if (background == nullptr) return;
  std::u16string name = ExpandedFileName(background->GetValue());
  if (!FileExistsW(name)) return;
  bool changed = false;
  visitor(name, changed, loadFromDisk);
  // The visitor sees the expanded path, but the item is written only on a change, so an untouched
  // macro reference keeps its stored form.
  if (changed) background->SetValue(name);
}

void ProcessSlideStyleFiles(TIniList* slideSection, int32_t flags, TSLMResourceManager* manager,
                            const std::u16string& subfolder) {
  if (slideSection == nullptr || manager == nullptr) return;
  auto visit = [&](TIniList* node) {
    // The first item found wins: the picture background, then ImageName, then FileName. A node
    // contributes at most one file.
    TIniItem* item = KeyText(node, u"bstyle") == u"2" ? FindKey(node, u"bfn") : nullptr;
    if (item == nullptr) item = FindKey(node, u"ImageName");
    if (item == nullptr) item = FindKey(node, u"FileName");
    if (item == nullptr) return;
    const std::u16string value = item->GetValue();
    std::u16string macro, rest;
    if (!SplitMacro(value, macro, rest)) return;
    const std::u16string expanded = ExpandedFileName(value);
    if (!FileExistsW(expanded)) return;
    std::u16string folder = subfolder;
    if (SameTextW(macro, kStylesMacro)) {
      // A style's files go to its own folder.
      const std::u16string style = rest.substr(0, rest.find(u'/'));
      if (!IsSinglePart(style)) return;
      folder = JoinParts(subfolder, style);
    }
    bool isNew = false;
    // The expanded path is the key, so different spellings that expand to one file share a single
    // copy.
    const std::u16string mapped = manager->MapToCache(expanded, isNew, folder);
    const std::u16string target = manager->CopyTarget(mapped);
    if (target.empty()) return;
    if ((flags & kResourceRewrite) != 0) item->SetValue(mapped);
    if ((flags & kResourceCopy) != 0 && !FileExistsW(target)) CopyInto(expanded, target);
  };
  visit(slideSection);
  ForEachObjectOfClass(slideSection, u"Image", [&](TIniObject* object, bool&) { visit(object); });
}

std::vector<std::u16string> CollectMacroReferences(TIniFile* document) {
  std::vector<std::u16string> list;
  if (document == nullptr) return list;
  auto offer = [&](const std::u16string& reference) {
    // The first spelling met is the one returned, macro included; callers expand it themselves.
    // The walk never sets the changed flag, so the document is only read.
    if (!HasMacro(reference)) return;
    for (const std::u16string& known : list)
      if (SameFileNameW(DocumentPathW(known), DocumentPathW(reference))) return;
    list.push_back(reference);
  };
  TIniSection* clips = document->FindSection(u"Tracks");
  auto scanner = MakeRef<TSlmFileScanner>(
      [&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool&, bool, bool) { offer(name); });
  for (int32_t i = 0; i < GetCount(document->Sections()); ++i) {
    TIniSection* section = document->Sections()->GetSection(i);
    const std::u16string background = KeyText(section, u"bfn");
    if (KeyText(section, u"bstyle") == u"2" && !background.empty() && FileExistsW(ExpandedFileName(background)))
      offer(background);
    scanner->Scan(section, clips);
  }
  return list;
}

void CopyReferencedResources(const std::u16string& resourceFolder, TIniFile* document) {
  if (resourceFolder.empty()) return;
  for (const std::u16string& reference : CollectMacroReferences(document)) {
    std::u16string macro, rest;
    if (!SplitMacro(reference, macro, rest) || !IsContainedPath(rest)) continue;
    // The whole rest is kept, subfolders included, in the layout CopyTarget uses.
    // PruneProjectResources expects the same layout; a difference would make it delete these
    // copies.
    const std::u16string target = JoinParts(
        JoinParts(DocumentPathW(resourceFolder), SameTextW(macro, kStylesMacro) ? u"Styles" : u"Transitions"), rest);
    const std::u16string source = ExpandedFileName(reference);
    // When the macro already resolves into the resource folder, source and target are one file and
    // must not be copied onto themselves.
    if (SameFileNameW(source, target) || !FileExistsW(source)) continue;
    TFileParams old, now;
    if (GetFileParams(target, old) && GetFileParams(source, now) && old.Size == now.Size &&
        CompareSystemDate(old.Written, now.Written) == 0)
      continue;
    CopyInto(source, target);
  }
}

namespace {

// Deletes the files below folder whose references (macro + their path below the start) are not
// kept; folders emptied on the way go too. Links are deleted, never followed.
void PruneFolder(const std::u16string& folder, const std::u16string& reference, const std::set<std::u16string>& kept) {
  // The listing is completed before anything is deleted, so the enumeration never runs over a
  // changing folder. A folder that cannot be listed is left as it is.
  std::vector<TFileParams> entries;
  try {
    EnumFolder(nullptr, folder, u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      entries.push_back(params);
      return true;
    });
  } catch (const EFolderError&) {
    return;
  }
  for (const TFileParams& entry : entries) {
    // Two paths grow side by side: "D:/Show.resources/Styles/Wood" on the disk and "%styles%/Wood"
    // as the document would write it. The second one is looked up among the kept references.
    const std::u16string path = folder + u"/" + entry.Name;
    const std::u16string name = reference + u"/" + entry.Name;
    const bool link = (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (entry.Folder && !link) {
      PruneFolder(path, name, kept);
      // Called even if kept files remain below, so it relies on RemoveFolder refusing a folder
      // that is not empty.
      RemoveFolder(path);
    } else if (kept.count(FoldCaseAllW(name)) == 0) {
      ForceDeleteFile(path);
    }
  }
}

}  // namespace

void PruneProjectResources(const std::u16string& resourceFolder, TIniFile* document) {
  if (resourceFolder.empty()) return;
  // The set holds case-folded document paths, the form PruneFolder looks up. A null document
  // yields no references, so nothing would count as kept; callers must pass the loaded project.
  std::set<std::u16string> kept;
  for (const std::u16string& reference : CollectMacroReferences(document))
    kept.insert(FoldCaseAllW(DocumentPathW(reference)));
  const std::u16string folder = ExcludeTrailingBackslashW(DocumentPathW(resourceFolder));
  for (const auto& [subfolder, macro] : {std::pair<const char16_t*, const char16_t*>{u"Transitions", kEffectsMacro},
                                         std::pair<const char16_t*, const char16_t*>{u"Styles", kStylesMacro}}) {
    const std::u16string path = folder + u"/" + subfolder;
    if (!DirectoryExistsW(path)) continue;
    PruneFolder(path, macro, kept);
    RemoveFolder(path);
  }
  // The cache file has to go before the last RemoveFolder, or the folder could not be empty. Other
  // files directly in the folder are not touched and keep it in place.
  const std::u16string cache = folder + u"/resource.cache";
  if (FileExistsW(cache)) ForceDeleteFile(cache);
  RemoveFolder(folder);
}

bool CarryProjectResources(const std::u16string& oldFile, const std::u16string& newFile) {
  const std::u16string from = DocumentPathW(oldFile);
  const std::u16string to = DocumentPathW(newFile);
  if (from.empty() || to.empty() || SameFileNameW(from, to)) return false;
  const std::u16string oldFolder = ChangeFileExtW(from, u".resources");
  const std::u16string newFolder = ChangeFileExtW(to, u".resources");
  // GetAttributes gives -1 for a path it cannot read. A link in place of the old folder is not
  // accepted, since copying it would bring in files from wherever it points.
  const int32_t attributes = FileAPI->GetAttributes(oldFolder);
  const bool realFolder = attributes != -1 && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (!DirectoryExistsW(newFolder) && realFolder) CopyFolderTree(oldFolder, newFolder, true, true, false);
  // True means that the names differ, not that something was copied: it is also returned when the
  // old folder is missing or the new one already exists.
  return true;
}

}  // namespace slm
