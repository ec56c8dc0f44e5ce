// The style storage: one style index file (an extended-INI document, one section per style named by
// its GUID) over style folders, each holding a "style.xml" template, the small project it describes
// and that project's media. The storage lists, finds, renames, re-categorises and deletes styles,
// gives out their templates, saves a project as a new style, and moves styles in and out of
// ".slmstyle" packages (zip archives of style folders, each under its GUID).
//
// Paths stay in macro form ("%styles%\{GUID}\style.xml") in the index and in "style.xml" and are
// expanded on each use. A style folder is named only by a GUID of the form "{8-4-4-4-12}" (hex);
// another "guid" gets a new one. No file is copied into or deleted from a folder that does not lie
// below a "%styles%" root, however an index or a package names it.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/styles/packs/kvFileUnzipper.h"
#include "editor/styles/templates/kvTemplates.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteStringLists.h"
#include "platform/files/PlatformFiles.h"

namespace slm {

class TIniFile;
class TIniObject;
class TIniSection;
class TRootTemplate;
class TSLMStyleStorage;
class TStringList;
class TXMLElement;

// One index entry as read; all empty and zero when it cannot be read.
struct TStyleInfo {
  std::u16string Name;
  std::u16string Guid;
  std::u16string FileName;  // the template file, in macro form
  std::u16string Subtype;
  std::u16string Author;
  std::u16string Comment;
  TCommaList Tags;
  int32_t Count = 0;  // picture places
  bool Fixed = false;
  std::u16string Aspect;
  int32_t HighPriority = 0;
};

// Parts of a style key, joined by ":" in this order.
constexpr int32_t kStyleKeyName = 1;
constexpr int32_t kStyleKeySubtype = 2;
constexpr int32_t kStyleKeyAspect = 4;
constexpr int32_t kStyleKeyGuid = 8;
// Name, subtype and aspect: what makes two styles one style.
constexpr int32_t kStyleKeySame = kStyleKeyName | kStyleKeySubtype | kStyleKeyAspect;

// Answers and codes of saving and importing.
constexpr int32_t kStyleDone = 0;
constexpr int32_t kStyleCopyFailed = 1;
constexpr int32_t kStyleReplace = 2;
constexpr int32_t kStyleStopImport = 3;
constexpr int32_t kStyleTooNewSkipped = 4;
constexpr int32_t kStyleSkipped = 5;
constexpr int32_t kStyleExists = 16;
constexpr int32_t kStyleTooNew = 17;

// The highest style format version this program reads; 0 accepts every version.
extern int32_t SupportedStyleVersion;

std::u16string GetStylesIndexPath();
std::u16string GetUserStylesIndexPath();
std::u16string GetOldUserStylesIndexPath();

// The key of the chosen parts; a ":" goes before a part only when the key so far is not empty.
// The GUID part of an index section is the section's name.
std::u16string StyleKeyFromIndex(TIniSection* section, int32_t parts);
std::u16string StyleKeyFromXML(TXMLElement* element, int32_t parts);
std::u16string StyleKeyFromInfo(const TStyleInfo& info, int32_t parts);
// Whether two keys name the same style (Unicode normalised, any case).
bool SameStyleKey(const std::u16string& a, const std::u16string& b);

// A nil section is an assertion failure.
void ReadStyleInfo(TIniSection* section, TStyleInfo& info);
// The element's "minorversion" is empty, no number, or not above SupportedStyleVersion.
bool IsStyleVersionSupported(TXMLElement* element);
// The same for an index section's "minorversion".
bool IsStyleEntrySupported(TIniSection* section);
// "{8-4-4-4-12}" of hexadecimal digits: the only names a style folder takes.
bool IsStyleGuid(const std::u16string& text);
// "%styles%\" + the element's guid + "\".
std::u16string GetStyleFolder(TXMLElement* element);
// folder + base + ext, or base + "_1", "_2" ... while the expanded path names an existing entry.
// A folder without trailing separator gets "\" when it is in macro or document form, else "/".
std::u16string MakeUniqueFileName(const std::u16string& folder, const std::u16string& base, const std::u16string& ext);
// "%styles%\" + a new GUID whose expanded folder does not exist.
std::u16string NewStyleFolderName();
// A stored path ("%styles%\...", "\" or "/" separators) as a path of ours.
std::u16string ExpandStylePath(const std::u16string& path);
// Whether an expanded path lies below one of the "%styles%" folders (never a root itself), also
// once the links on its way are resolved.
bool IsInsideStylesRoot(const std::u16string& path);

// (object, key) -> the text the key sorts by.
using TSortKeyFunction = std::function<std::u16string(void* object, const std::u16string& key)>;
// Sorts count items from first in place (a stable bubble sort) by the key function's text for
// prefix + item (the item's language key first when escape is set), in natural order where any
// case and nothing else decides. Without a key function the whole list is sorted by its own
// comparison. Returns count.
int32_t SortStringRange(TStringList* list, int32_t first, int32_t count, bool escape, const TSortKeyFunction& keyFunction,
                        void* object, const std::u16string& prefix);

// The base name when the storage has no style of that name, else the first of base + " 2", " 3" ...
// it has none of; the base for a nil storage.
std::u16string FirstFreeStyleName(TSLMStyleStorage* storage, const std::u16string& base);

// The shared default template; nothing sets it, so nil.
TRootTemplate* GetDefaultStyleTemplate();

// --- saving a project as a style (steps of AddStyle, on the storage's copy of the project) ---

// Empties the "SlideID" of each slide whose value is its main picture's file title (any case).
void ClearSlideIds(TIniFile* document);
// Every slide section that no "sectionlink" of the element's "body" names keeps only its
// transition (ReduceToTransition), and the first Music object of "Main" goes. An element without
// "body" is an assertion failure.
void RemoveUnlinkedSlides(TIniFile* document, TXMLElement* element);
// Leaves a slide section only its "KFSD" key (when not empty) and its transition object
// "TheEffect": what a style's own slides read of the slides around them (the transition into the
// slide after the last one). Nil does nothing.
void ReduceToTransition(TIniSection* section);
// The picture's or video's file name ("ImageName", else "FileName") becomes the placeholder of its
// size ("TextWithSize:" W ":" H, for a video + ":" + its "ImageIndex"); false, unchanged, when the
// file is neither picture nor video by the media hooks.
bool MakeSizePlaceholder(TIniObject* node);

// The state of one save.
class TStyleParser : public TRefObject {
 public:
  TStyleParser() = default;
  // Per slide, the numbered pictures ("ImageIndex" not empty; videos become pictures of their
  // file) are numbered 1, 2 ... in their old order; nodes that show one file share its number.
  void NumberPictures(TIniFile* document);
  // Numbered pictures become placeholders of their size; an unnumbered object showing a file that
  // is a numbered picture somewhere becomes a reference to it ("%reference%" + slide offset + ","
  // + its number) with the placeholder too.
  void MakePlaceholders(TIniFile* document);
  // Every file the slides and transitions use is copied into workFolder (expanded) under its
  // case-folded name made unique, once per source; references are rewritten to styleFolder (macro
  // form) + that name, and "Main" "ProjectFilePath" names the style's project there. False when a
  // file that exists could not be copied.
  bool CopyStyleMedia(TIniFile* document, const std::u16string& styleFolder, const std::u16string& workFolder);
  // One reference: its new name (the same for every use of one source, also for a missing file);
  // the file is copied unless the picture is numbered (a placeholder takes its place). False, the
  // name unchanged, for a generated picture.
  bool CopyReferencedFile(std::u16string& path, bool numbered);

 protected:
  ~TStyleParser() override = default;

 private:
  std::map<std::u16string, std::u16string> mCopied;  // case-folded source -> new reference
  std::set<std::u16string> mTaken;                   // names given in this pass
  std::u16string mProjectFolder;                     // with trailing "/"
  std::u16string mStyleFolder;                       // macro form, with trailing separator
  std::u16string mWorkFolder;                        // expanded, with trailing "/"
  bool mFailed = false;
};

// (storage, name of the style that would be replaced) -> true allows replacing it.
using TConfirmReplaceEvent = std::function<bool(TSLMStyleStorage* storage, const std::u16string& name)>;
// (storage, code 16 exists / 17 too new, style name, total, position) -> 2 replace, 3 stop, else skip.
using TImportConflictEvent = std::function<int32_t(TSLMStyleStorage* storage, int32_t code,
                                                   const std::u16string& name, int32_t total, int32_t position)>;

class TSLMStyleStorage : public TRefObject {
 public:
  // Loads the index (macro form); a missing file gives an empty storage.
  explicit TSLMStyleStorage(const std::u16string& indexPath);
  void Dispose() override;

  // Reloads when the index file changed (its identity, size or write time); true when it was
  // reloaded and holds usable entries. A missing file empties the storage (false).
  bool Refresh();
  // Reads the index at the expanded path; true when it holds usable entries (not too new, with an
  // existing template file).
  bool Reload(const std::u16string& expandedPath);
  // Writes the index (with byte-order mark) through a temporary file; false when that failed.
  bool SaveIndex();

  // Usable entries.
  int32_t GetCount() const { return static_cast<int32_t>(mCache.size()); }
  // Sections of the index, usable or not: GetStyleInfo takes 0 to GetIndexCount - 1.
  int32_t GetIndexCount() const;
  // The index-th section in file order; an empty record past the last.
  void GetStyleInfo(int32_t index, TStyleInfo& info);
  bool FindStyle(const std::u16string& key, TStyleInfo& info, int32_t parts);
  bool StyleExists(const std::u16string& key, int32_t parts);
  // The style's template (the storage's own), or nil for an unknown, unusable or unreadable one.
  TRootTemplate* GetTemplate(const std::u16string& guid);
  // Adds the categories of the supported entries not yet in the list (which becomes
  // case-insensitive); how many were added.
  int32_t GetSubtypes(TStringList* list);
  // The index file's name without folder and extension.
  std::u16string GetIndexName() const;

  // Registers a style over its template element (the template takes a reference of its own) and
  // template path (macro form); does not save.
  void AddIndexEntry(TXMLElement* element, const std::u16string& templatePath);
  // Saves a project (left as it is) as a new style: 0; 16 when a style of the same name, subtype
  // and aspect exists and replacing it was refused; 1 when the style could not be written whole
  // (an old style it was to replace then stays as it was). The element stays the caller's and
  // gets the style's "guid", "filename" and "minorversion". The caller saves the index.
  int32_t AddStyle(TXMLElement* element, TIniFile* project);
  // Removes the matching entries (their folders too when asked) and saves; true when one went.
  bool DeleteStyle(const std::u16string& key, int32_t parts, bool deleteFiles);
  bool SetSubtype(const std::u16string& key, int32_t parts, const std::u16string& subtype);
  // key: name and subtype.
  bool RenameStyle(const std::u16string& key, const std::u16string& name);
  // 0 when no style of that name, subtype and aspect exists or OnConfirmReplace allows replacing
  // it, else 16.
  int32_t ConfirmReplace(const std::u16string& key);
  // Imports every style of a package; key gets the GUID of the last imported one. The result of
  // the last style: 0 imported, 2 imported in place of another, 1 failed, 3 stopped, 4 too new,
  // 5 skipped; 1 when the package could not be unpacked or holds no style. A style whose project
  // names a file outside its own folder is refused (1).
  int32_t ImportPackage(const std::u16string& packagePath, std::u16string& key);
  // The folders of the matching styles, each under its own name, in one zip; true when written.
  bool ExportPackage(const std::u16string& key, int32_t parts, const std::u16string& packagePath);
  // The project document of a style (a new reference), opened through the version converters.
  TIniFile* LoadStyleProject(const std::u16string& path);

  TIniFile* IndexDocument() const { return mIndex.Get(); }
  const std::u16string& IndexPath() const { return mIndexPath; }
  const std::u16string& DefaultStyle() const { return mDefaultStyle; }

  std::u16string ButtonsFolder;
  std::u16string VersionText;
  // Cleared for the user's storages; the storage does not consult it.
  bool ReadOnly = true;
  TConfirmReplaceEvent OnConfirmReplace;
  TImportConflictEvent OnImportConflict;

 protected:
  ~TSLMStyleStorage() override = default;

 private:
  struct TCacheEntry {
    std::u16string Guid;
    TRef<TRootTemplate> Template;
    bool Tried = false;  // loaded once; a nil template stays until the next reload
  };
  TCacheEntry* FindCached(const std::u16string& guid);
  void RemoveCached(const std::u16string& guid);
  void ClearCache();
  TIniSection* SectionAt(int32_t index) const;
  // The loader every template of the storage opens its project with.
  TProjectLoader ProjectLoader();
  int32_t ImportStyle(int32_t position, int32_t total, std::u16string& key, const std::u16string& templateFile);
  // The shared walk of SetSubtype and RenameStyle over the index's sections.
  bool ChangeStyles(const std::u16string& key, int32_t parts, const std::u16string& value, bool rename);

  std::vector<TCacheEntry> mCache;
  TRef<TIniFile> mIndex;
  platform::TFileIdentity mIndexStamp;
  std::u16string mIndexPath;
  std::u16string mDefaultStyle;
};

}  // namespace slm
