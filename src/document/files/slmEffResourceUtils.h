// The project's resource folder: private copies of the style and transition files a project refers
// to through the path macros "%styles%" and "%effects%", so that a moved project keeps working. The
// folder is the project file with ".resources" in place of its extension (a temporary folder while
// the project has no file), with the subfolders "Styles" and "Transitions".
//
// TSLMResourceManager maps source files to their names in the resource folder, keyed by the full
// source path: two different files of one name get two copies. Copies and deletions never reach
// outside the resource folder, whatever a document's paths say: macro references map to
// Styles/... and Transitions/... below it, names holding "..", roots or drive letters are refused,
// and tree walks do not follow links.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashLists.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;

// Flags of a walk: copy a file into the resource folder when its copy is missing; rewrite the
// reference to the copy's name.
constexpr int32_t kResourceCopy = 2;
constexpr int32_t kResourceRewrite = 4;

// A relative path ("/" separators) that stays below its folder: parts neither empty, "." nor "..",
// no root, no drive letter.
bool IsContainedPath(const std::u16string& path);

// Keys are file names: ELF hash of the case-folded name, compared with SameFileNameW.
class THashFileList : public THashList {
 public:
  THashFileList() : THashList(251) {}
  uint32_t HashOf(const std::u16string& key) override;
  bool SameKey(const std::u16string& a, const std::u16string& b) override;

 protected:
  ~THashFileList() override = default;
};

// One mapping.
class TResourceCacheData : public TRefObject {
 public:
  std::u16string Source;
  std::u16string Subfolder;
  std::u16string CacheName;

 protected:
  ~TResourceCacheData() override = default;
};

class TSLMResourceManager : public TRefObject {
 public:
  using TFolderProvider = std::function<std::u16string()>;
  // Without a provider the manager's own Folder is the resource folder.
  explicit TSLMResourceManager(TFolderProvider provider = nullptr) : mProvider(std::move(provider)) {}
  void Dispose() override;

  // Walks every file of the effect (its background, then its variants' objects): flags as above,
  // references mapped into the subfolder. Returns 0.
  int32_t ProcessEffectFiles(TIniFile* document, TIniObject* effect, int32_t flags, const std::u16string& subfolder);
  // The copy's name of a source file, made when new: the subfolder joined to the name when the
  // subfolder holds a path macro, else the resource folder, the subfolder and the name.
  std::u16string MapToCache(const std::u16string& source, bool& isNew, const std::u16string& subfolder);
  // Empty both lists, take "folder" and one entry per object of class "cache" (filename,
  // cachename); the number of entries. A file that cannot be read leaves the lists empty.
  int32_t LoadCacheFile(const std::u16string& fileName);
  int32_t LoadCache(TIniFile* document);
  void ClearCache();
  int32_t GetEntryCount() const;
  // Cache names beginning with the old folder get the new one in its place.
  void MoveCacheFolder(const std::u16string& oldFolder, const std::u16string& newFolder);
  std::u16string GetFolder() const;
  // The copy of a reference in the resource folder (macro references below Styles or Transitions);
  // empty when the reference cannot have one there.
  std::u16string CopyTarget(const std::u16string& reference) const;

  std::u16string Folder;

 protected:
  ~TSLMResourceManager() override = default;

 private:
  TResourceCacheData* FirstEntry(THashFileList* list, const std::u16string& key) const;
  void AddEntry(TResourceCacheData* entry);
  // A name for a new copy in the subfolder that no other source uses.
  std::u16string FreeName(const std::u16string& subfolder, const std::u16string& source);

  TFolderProvider mProvider;
  THashFileList* mBySource = nullptr;  // owns the entries
  THashFileList* mByCache = nullptr;
};

// Maps references through a temporary manager whose folder is the given one (an empty folder is
// an assertion failure), with an empty subfolder.
void ProcessEffectFilesInFolder(TIniFile* document, TIniObject* effect, int32_t flags, const std::u16string& folder);
// References of the effect (background and variant objects) below the folder become the macro, a
// "/" and the rest.
void ReplaceEffectPathPrefix(TIniFile* document, TIniObject* effect, const std::u16string& folder,
                             const std::u16string& macro);
// The effect's picture background (bstyle 2, its bfn expanded) when the file exists; a changed
// name is written back.
using TFileVisitor = std::function<void(std::u16string& fileName, bool& changed, bool loadFromDisk)>;
void VisitEffectBackground(TIniObject* effect, bool loadFromDisk, const TFileVisitor& visitor);
// A slide's own background and every Image object below it: macro references that exist are
// mapped into the subfolder (a style's files into their style's folder).
void ProcessSlideStyleFiles(TIniList* slideSection, int32_t flags, TSLMResourceManager* manager,
                            const std::u16string& subfolder);
// The references of the document that hold a path macro, each once (compared as file names).
std::vector<std::u16string> CollectMacroReferences(TIniFile* document);
// Copies every macro file the project refers to into the resource folder (skipped when a copy of
// the same size and day is there).
void CopyReferencedResources(const std::u16string& resourceFolder, TIniFile* document);
// Deletes the copies in the resource folder that the project no longer refers to, then emptied
// folders, "resource.cache", and the folder itself when empty.
void PruneProjectResources(const std::u16string& resourceFolder, TIniFile* document);
// When a project file moved: the old ".resources" folder is copied to the new one when that does
// not exist yet. The old folder is never deleted on the word of a stored path. False when there is
// nothing to do.
bool CarryProjectResources(const std::u16string& oldFile, const std::u16string& newFile);

}  // namespace slm
