/*
 * Keeps a library of slide styles: a folder per style below a styles root, with a template XML, a
 * project and media, and an INI index with a section per style named by its GUID. TStyleParser
 * prepares a project copy by numbering pictures, making placeholders and copying files.
 * TSLMStyleStorage builds or copies the result in a staged folder, swaps it into place and then
 * writes the index entry. Loaded templates are cached by GUID, so code that removes an index
 * section also drops its cache entry. Deleting and exporting folders is limited to the styles
 * roots.
 */
#include "editor/styles/storage/kvSLMStyleStorage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "document/archives/kvFileZipper.h"
#include "document/convert/OpenSlmProject.h"
#include "document/files/ObjectUtils.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/styles/templates/kvTemplates.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "render/effects/SlmEffManager.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

// Highest "minorversion" that is accepted: with 33, a style marked 33 passes and one marked 34
// does not. The value 0 switches the check off.
int32_t SupportedStyleVersion = 33;

namespace {

namespace fs = std::filesystem;

constexpr const char* kStorageUnit = "SlmLib2\\styles\\kvSLMStyleStorage";
// Stored paths begin with this macro instead of a real folder, so they stay valid when the styles
// folder lies elsewhere.
const std::u16string kStylesMacro = u"%styles%";

// A null element gives an empty text, so callers can ask without checking first.
std::u16string Attribute(TXMLElement* element, const std::u16string& name) {
  std::u16string value;
  if (element) element->GetAttribute(name, value);
  return value;
}

// The colon depends on the key built so far, not on the part. An empty first part leaves no colon
// behind, while an empty part in the middle still gets one.
void AppendKeyPart(std::u16string& key, const std::u16string& part) {
  if (!key.empty()) key += u':';
  key += part;
}

// The bits in parts choose the pieces, and their order is fixed so that keys built from the index,
// from XML and from TStyleInfo can be compared. Name "Blue", an empty subtype and aspect "16:9"
// give "Blue::16:9".
std::u16string JoinKey(int32_t parts, const std::u16string& name, const std::u16string& subtype,
                       const std::u16string& aspect, const std::u16string& guid) {
  std::u16string key;
  if (parts & kStyleKeyName) AppendKeyPart(key, name);
  if (parts & kStyleKeySubtype) AppendKeyPart(key, subtype);
  if (parts & kStyleKeyAspect) AppendKeyPart(key, aspect);
  if (parts & kStyleKeyGuid) AppendKeyPart(key, guid);
  return key;
}

// A whole number with optional blanks and sign; false for anything else.
bool ParseWholeNumber(const std::u16string& text, int32_t& value) {
  const std::u16string t = TrimSpacesW(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  // Refuses an empty text and a lone sign, both of which have no digit left at this point.
  if (i == t.size()) return false;
  int64_t result = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    result = result * 10 + (t[i] - u'0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is. The
    // limit applies to the magnitude, so -2147483648 is refused too.
    if (result > 2147483647LL) return false;
  }
  // Written only on success; after a failure the caller's variable still holds what it had before.
  value = static_cast<int32_t>(negative ? -result : result);
  return true;
}

// Text that is no whole number, the empty text included, counts as supported, so a style without a
// version is not turned away.
bool VersionTextSupported(const std::u16string& text) {
  int32_t version = 0;
  if (SupportedStyleVersion == 0 || !ParseWholeNumber(text, version)) return true;
  return version <= SupportedStyleVersion;
}

bool EntryVersionSupported(TIniSection* section) {
  return VersionTextSupported(ReadString(section, u"minorversion", u""));
}

// Lets Refresh tell whether the index on disk is still the one this storage last read or wrote.
platform::TFileIdentity IndexIdentity(const std::u16string& path) {
  return platform::FileIdentity(WideToUTF8(SafeWriteTargetW(path)));
}

// Keys out of a section, the blank line that closes it kept.
void EmptySection(TIniList* section) {
  // Runs backwards so that removing an item does not shift those still to be visited.
  for (int32_t i = section->Count() - 1; i >= 0; --i) {
    TIniItem* item = section->Items(i);
    const bool blank = dynamic_cast<TIniList*>(item) == nullptr && item->GetName().empty() && item->GetValue().empty();
    if (blank && i == section->Count() - 1) continue;
    if (item->Detach()) item->Free();
  }
}

fs::path NormalPath(const std::u16string& path) {
  // The cleaning is purely textual: "/a/b/../c" becomes "/a/c", and links are not followed.
  // IsInsideStylesRoot resolves links in a separate step.
  fs::path p = fs::path(WideToUTF8(DocumentPathW(path))).lexically_normal();
  // "/a/b/" has no file name after normalizing and is cut to "/a/b", so both spellings compare
  // equal. The bare root "/" has no relative part and stays.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// Compares whole path components, not characters, so "/styles2/x" is not below "/styles".
bool StrictlyBelow(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  // At least one real component must remain after the root. A root is therefore not below itself,
  // which keeps DeleteStyleFolder from deleting a whole styles folder.
  for (; p != path.end(); ++p)
    if (!p->empty()) return true;
  return false;
}

std::vector<std::u16string> StylesRoots() {
  ExpandedPathModifiers(kStylesMacro);  // starts the accessor's macro list
  TPathModifiersList items;
  GetPathModifiers(items);
  std::vector<std::u16string> roots;
  // The macro may stand for several folders, and each non-empty one counts as a root.
  for (const TPathModifierItem& item : items)
    if (item.Macro == kStylesMacro && !item.Folder.empty()) roots.push_back(item.Folder);
  return roots;
}

// Deletes a style's folder with everything in it, only below a styles root.
bool DeleteStyleFolder(const std::u16string& folder) {
  const std::u16string path = ExcludeTrailingBackslashW(folder);
  if (path.empty() || (!FileExistsW(path) && !DirectoryExistsW(path))) return false;
  // The path may come from an index entry, which can name any folder, so it is checked before the
  // tree is deleted.
  if (!IsInsideStylesRoot(path)) {
    LogWrite(u"Styles: a folder outside the styles folders is left alone: " + path);
    return false;
  }
  return DeleteFolderTree(path);
}

// The folder of a stored template path, expanded, without trailing separator.
std::u16string TemplateFolderOf(const std::u16string& storedPath) {
  // The empty result is kept as a signal: callers test for it before they delete, compare or
  // export a folder.
  if (storedPath.empty()) return std::u16string();
  return ExtractFilePathW(ExpandStylePath(storedPath), false);
}

// The complete new folder takes the place of the old one (moved aside first and put back when the
// move fails); false leaves both as they were.
bool SwapStyleFolder(const std::u16string& built, const std::u16string& target) {
  std::error_code ec;
  const fs::path from = WideToUTF8(ExcludeTrailingBackslashW(built));
  const fs::path to = WideToUTF8(ExcludeTrailingBackslashW(target));
  fs::path aside;
  // symlink_status looks at the entry itself, so a link at the target is moved aside as a link,
  // even when it points nowhere.
  if (fs::exists(fs::symlink_status(to, ec))) {
    // The old folder waits under a fresh name below the styles root, which also lets
    // DeleteStyleFolder remove it afterwards.
    aside = WideToUTF8(ExcludeTrailingBackslashW(ExpandStylePath(NewStyleFolderName())));
    fs::rename(to, aside, ec);
    if (ec) return false;
  }
  fs::rename(from, to, ec);
  if (ec) {
    // The move back has its own error code and its outcome is not reported; the caller learns only
    // that the swap failed.
    std::error_code back;
    if (!aside.empty()) fs::rename(aside, to, back);
    return false;
  }
  // The old content is deleted only once the new folder is in place. A failure to delete it does
  // not undo the swap.
  if (!aside.empty()) DeleteStyleFolder(UTF8ToWide(aside.string()));
  return true;
}

// A folder that goes when the scope ends unless kept.
struct TStagedFolder {
  // Clearing Path is how the owner keeps the folder or gives up the claim to it, as callers do
  // after a successful SwapStyleFolder.
  std::u16string Path;
  ~TStagedFolder() {
    if (!Path.empty()) DeleteStyleFolder(Path);
  }
};

// "style.xml" written as UTF-8 through a temporary file beside it.
bool WriteTemplateFile(TXMLElement* element, const std::u16string& path) {
  if (SaveXMLElementToFile(element, path)) return true;
  LogWrite(u"Styles: " + path + u" cannot be written");
  return false;
}

// A stored reference of a style's project relative to the style's folder: the part after the
// folder's macro form, or the reference itself when relative; empty when it names no file inside
// the folder (climbing, absolute, another macro).
std::u16string PathInsideStyle(const std::u16string& reference, const std::u16string& styleFolderMacro) {
  const std::u16string path = DocumentPathW(reference);
  // The trailing separator makes the comparison end at a folder boundary, so a folder whose name
  // merely begins with this style's name does not match.
  const std::u16string folder = IncludeTrailingBackslashW(DocumentPathW(styleFolderMacro));
  std::u16string rest = path;
  // With the folder "%styles%\{A}\", the reference "%styles%\{A}\a.png" gives "a.png". A path
  // equal to the folder itself names no file and falls to the macro test below.
  if (path.size() > folder.size() && SameTextW(path.substr(0, folder.size()), folder))
    rest = path.substr(folder.size());
  else if (!path.empty() && path.front() == u'%')
    return std::u16string();
  // Plain relative and absolute references both arrive here unchanged, and IsContainedPath decides
  // which of them may stay.
  return IsContainedPath(rest) ? rest : std::u16string();
}

bool ReferenceInsideStyle(const std::u16string& reference, const std::u16string& styleFolderMacro) {
  // Empty references and generated picture names stand for no file on disk, so they pass.
  return reference.empty() || IsGeneratedPictureName(reference) || !PathInsideStyle(reference, styleFolderMacro).empty();
}

// Whether every file reference of a style's project stays inside the style's folder.
bool ProjectReferencesInside(TIniFile* project, const std::u16string& styleFolderMacro, std::u16string& outside) {
  bool inside = true;
  auto check = [&](const std::u16string& reference) {
    // Only the first offending reference is kept, for the log; later ones leave it unchanged.
    if (inside && !ReferenceInsideStyle(reference, styleFolderMacro)) {
      inside = false;
      outside = reference;
    }
  };
  // The scan only reads here: the callback checks the name and leaves the flag for changes alone,
  // so the project is not modified.
  auto scanner = MakeRef<TSlmFileScanner>([&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool&, bool, bool) {
    check(name);
  });
  TIniList* clips = project->FindSection(u"Tracks");
  static const char16_t* const kFileKeys[] = {u"bfn", u"opt_bfn", u"opt_logo_fn", u"opt_iconfn1", u"Image", u"Video"};
  for (int32_t i = 0; i < GetCount(project->Sections()); ++i) {
    // Covers all sections, not just the slides, and checks these keys directly in addition to what
    // the scanner reports.
    TIniSection* section = project->Sections()->GetSection(i);
    for (const char16_t* key : kFileKeys) check(ReadString(section, key, u""));
    WalkObjects(section, false, [&](TIniObject* object) {
      for (const char16_t* key : {u"Image", u"Video"}) check(ReadString(object, key, u""));
    });
    scanner->Scan(section, clips);
  }
  // The clips in "Tracks" hold their files under a different key and get a pass of their own. The
  // section may be missing.
  for (TIniObject* clip = clips ? clips->FirstObject() : nullptr; clip; clip = clips->NextObject(clip))
    check(ReadString(clip, u"FileName", u""));
  return inside;
}

// Slide sections count from 1, so loops that run from 0 pass i + 1.
std::u16string StyleSlideSection(int32_t number) { return u"Slide" + IntToStrW(number); }

int32_t SlideCountOf(TIniFile* document) { return document->ReadInteger(u"Times", u"opt_slidescount", 0); }

// A non-empty "ImageIndex" is what marks a picture or video as a numbered place of the style; the
// passes below rely on this test.
bool IsNumberedPicture(TIniObject* object) {
  return (IsObjectOfClass(object, u"Image") || IsObjectOfClass(object, u"Video")) &&
         !KeyText(object, u"ImageIndex").empty();
}

// The numbered pictures below a slide, at any depth, in document order.
void WalkNumberedPictures(TIniList* section, const std::function<void(TIniObject*)>& visit) {
  WalkObjects(section, false, [&](TIniObject* object) {
    if (IsNumberedPicture(object)) visit(object);
  });
}

TRootTemplate* gDefaultTemplate = nullptr;

}  // namespace

// --- free functions --------------------------------------------------------------------------------

std::u16string GetStylesIndexPath() { return kStylesMacro + u"\\styles.ini"; }
std::u16string GetUserStylesIndexPath() { return kStylesMacro + u"\\userstyles_v9.ini"; }
std::u16string GetOldUserStylesIndexPath() { return kStylesMacro + u"\\userstyles.ini"; }

std::u16string StyleKeyFromIndex(TIniSection* section, int32_t parts) {
  if (section == nullptr) return std::u16string();
  // The GUID part is the section's name, not its "GUID" key, which may be missing.
  return JoinKey(parts, ReadString(section, u"name", u""), ReadString(section, u"subtype", u""),
                 ReadString(section, u"aspect", u""), section->GetName());
}

std::u16string StyleKeyFromXML(TXMLElement* element, int32_t parts) {
  return JoinKey(parts, Attribute(element, u"name"), Attribute(element, u"subtype"), Attribute(element, u"aspect"),
                 Attribute(element, u"guid"));
}

std::u16string StyleKeyFromInfo(const TStyleInfo& info, int32_t parts) {
  return JoinKey(parts, info.Name, info.Subtype, info.Aspect, info.Guid);
}

bool SameStyleKey(const std::u16string& a, const std::u16string& b) { return SameTextNormalized(a, b); }

void ReadStyleInfo(TIniSection* section, TStyleInfo& info) {
  SLM_ASSERT(section != nullptr, std::string(kStorageUnit) + ": ReadStyleInfo without a section");
  // Reset first, so nothing of a previously read style survives in the caller's record.
  info = TStyleInfo();
  info.FileName = ReadString(section, u"filename", u"");
  info.Name = ReadString(section, u"name", u"");
  info.Guid = ReadString(section, u"GUID", u"");
  // An entry without the key is known by its section name, the same GUID that StyleKeyFromIndex
  // uses.
  if (info.Guid.empty()) info.Guid = section->GetName();
  info.Subtype = ReadString(section, u"subtype", u"");
  info.Author = ReadString(section, u"author", u"");
  // The comment is stored escaped, so it is read raw and unescaped here. AddIndexEntry does the
  // reverse when it writes.
  if (TIniItem* comment = section->FindKey(u"comment")) info.Comment = UnescapeIniText(comment->GetRawValue());
  info.Tags.SplitWide(ReadString(section, u"tags", u""), ',');
  info.Count = ReadInteger(section->FindKey(u"count"), 0);
  info.Fixed = ReadBool(section->FindKey(u"fixed"), false);
  info.Aspect = ReadString(section, u"aspect", u"");
  info.HighPriority = ReadInteger(section->FindKey(u"highpriority"), 0);
}

bool IsStyleVersionSupported(TXMLElement* element) { return VersionTextSupported(Attribute(element, u"minorversion")); }

bool IsStyleGuid(const std::u16string& text) {
  TGUID guid{};
  // The braced form has 32 digits, 4 hyphens and 2 braces, which makes 38 characters. The test
  // matters because the text becomes a folder name.
  return text.size() == 38 && StrToGUIDW(text, guid);
}

bool IsStyleEntrySupported(TIniSection* section) { return section != nullptr && EntryVersionSupported(section); }

// The GUID goes into the path as it stands, so callers that create or replace a folder make sure
// of a real GUID first.
std::u16string GetStyleFolder(TXMLElement* element) { return kStylesMacro + u"\\" + Attribute(element, u"guid") + u"\\"; }

// The name comes back in the form given, with a macro still unexpanded; only the test for
// existence expands it. Nothing is created, so the name is free only at the moment of the call.
std::u16string MakeUniqueFileName(const std::u16string& folder, const std::u16string& base, const std::u16string& ext) {
  std::u16string f = folder;
  // The separator follows the style of the folder. "%styles%" with "style" and ".xml" gives
  // "%styles%\style.xml", and "%styles%\style_1.xml" when that is taken.
  if (!f.empty() && f.back() != u'\\' && f.back() != u'/')
    f += f.find(u'\\') != std::u16string::npos || f.front() == u'%' ? u'\\' : u'/';
  std::u16string name = f + base + ext;
  for (int32_t i = 1;; ++i) {
    const std::u16string expanded = ExpandStylePath(name);
    if (!FileExistsW(expanded) && !DirectoryExistsW(expanded)) return name;
    name = f + base + u"_" + IntToStrW(i) + ext;
  }
}

std::u16string NewStyleFolderName() {
  for (;;) {
    const std::u16string name = kStylesMacro + u"\\" + GUIDToStrW(NewGUID());
    // Files are tested as well as folders, because either one under this name would be in the way
    // of a new folder.
    const std::u16string expanded = ExpandStylePath(name);
    if (!DirectoryExistsW(expanded) && !FileExistsW(expanded)) return name;
  }
}

std::u16string ExpandStylePath(const std::u16string& path) { return DocumentPathW(ExpandedPathModifiers(path)); }

namespace {

// A package chosen by the user is a path of ours unless it names a macro.
std::u16string ExpandPackagePath(const std::u16string& path) {
  return path.find(u'%') == std::u16string::npos ? path : ExpandStylePath(path);
}

}  // namespace

bool IsInsideStylesRoot(const std::u16string& path) {
  const fs::path p = NormalPath(path);
  // A relative path would depend on the current folder, so it counts as outside.
  if (!p.is_absolute()) return false;
  for (const std::u16string& rootText : StylesRoots()) {
    const fs::path root = NormalPath(rootText);
    // The textual test comes first and already turns away paths that climb out with "..".
    if (!root.is_absolute() || !StrictlyBelow(p, root)) continue;
    // Links on the way may lead elsewhere: the resolved path must stay below the resolved root.
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist yet, so a folder can be tested
    // before it is made. If the path cannot be resolved, it does not count as inside this root.
    const fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec) continue;
    const fs::path resolvedRoot = fs::weakly_canonical(root, ec);
    if (ec) continue;
    if (StrictlyBelow(resolved, resolvedRoot)) return true;
  }
  return false;
}

std::u16string FirstFreeStyleName(TSLMStyleStorage* storage, const std::u16string& base) {
  std::u16string name = base;
  TStyleInfo info;
  // Compares by name alone, over all subtypes and aspects. With "Blue" and "Blue 2" taken the
  // result is "Blue 3"; without a storage the base comes back as it is.
  for (int32_t n = 2; storage && storage->FindStyle(name, info, kStyleKeyName); ++n) name = base + u" " + IntToStrW(n);
  return name;
}

// The result is the given count on each path, whether or not anything was sorted.
int32_t SortStringRange(TStringList* list, int32_t first, int32_t count, bool escape, const TSortKeyFunction& keyFunction,
                        void* object, const std::u16string& prefix) {
  if (list == nullptr) return count;
  // Without a key function the whole list is sorted, not just the given range.
  if (!keyFunction) {
    list->Sort();
    return count;
  }
  // The range is cut at the end of the list: first 2 and count 5 in a list of 4 sort positions 2
  // and 3.
  const int32_t end = std::min(first + count, list->GetCount());
  if (first < 0 || end - first < 2) return count;
  std::vector<std::u16string> keys;
  for (int32_t i = first; i < end; ++i) {
    const std::u16string key = prefix + list->GetString(i);
    // Each key is worked out once before the sorting, so keyFunction is not called again for every
    // comparison.
    keys.push_back(LowerCaseW(keyFunction(object, escape ? MakeLangKey(key) : key)));
  }
  // Natural order in any case; equal keys keep their order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t i = first; i + 1 < end; ++i) {
      const size_t k = static_cast<size_t>(i - first);
      // Only a strictly greater key causes an exchange. That keeps equal entries in order and lets
      // the loop come to an end.
      if (CompareNamesNatural(keys[k], keys[k + 1]) > 0) {
        list->Exchange(i, i + 1);
        // The keys must move together with the list entries, or the next comparison would use the
        // key of another line.
        std::swap(keys[k], keys[k + 1]);
        swapped = true;
      }
    }
  }
  return count;
}

TRootTemplate* GetDefaultStyleTemplate() { return gDefaultTemplate; }

// --- saving a project as a style -----------------------------------------------------------------

void ClearSlideIds(TIniFile* document) {
  TIniList* clips = document->FindSection(u"Tracks");
  for (int32_t n = 1;; ++n) {
    TIniSection* section = document->FindSection(StyleSlideSection(n));
    // This loop ends at the first missing slide section and does not use the stored slide count.
    if (section == nullptr) return;
    const std::u16string main = GetMainImageFileName(section, clips);
    if (main.empty()) continue;
    const std::u16string title = FileBaseName(ExpandedFileName(main));
    TIniItem* id = section->FindOrAddKey(u"SlideID");
    // An ID that merely repeats the main picture's base name is emptied: "beach" goes for
    // "beach.jpg", while any other ID stays. FindOrAddKey leaves an empty key where there was
    // none.
    if (SameTextW(id->GetValue(), title)) id->SetValue(u"");
  }
}

void RemoveUnlinkedSlides(TIniFile* document, TXMLElement* element) {
  if (TIniSection* main = document->FindSection(u"Main")) {
    for (TIniObject* object = main->FirstObject(); object != nullptr; object = main->NextObject(object))
      if (IsObjectOfClass(object, u"Music")) {
        // The loop must stop after this, since the freed object can no longer be asked for its
        // successor. Only the first music object goes.
        if (object->Detach()) object->Free();
        break;
      }
  }
  std::vector<std::u16string> names;
  // Starts with all slide names and strikes out those that a link in the template uses; what
  // remains is shown nowhere.
  for (int32_t n = 1; n <= SlideCountOf(document); ++n) names.push_back(StyleSlideSection(n));
  TXMLElement* body = element ? element->FindChild(u"body") : nullptr;
  SLM_ASSERT(body != nullptr, std::string(kStorageUnit) + ", line 578");
  for (TXMLElement* slide = body->FindNextChild(u"slide", nullptr); slide; slide = body->FindNextChild(u"slide", slide))
    for (TXMLElement* link = slide->FindNextChild(u"sectionlink", nullptr); link;
         link = slide->FindNextChild(u"sectionlink", link)) {
      const std::u16string section = Attribute(link, u"section");
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [&](const std::u16string& name) { return SameTextW(name, section); }),
                  names.end());
    }
  // Unlinked slides are thinned out, not deleted, so the section numbers and the stored slide
  // count still agree. A missing section is ignored.
  for (const std::u16string& name : names) ReduceToTransition(document->FindSection(name));
}

void ReduceToTransition(TIniSection* section) {
  if (section == nullptr) return;
  // Only the object "TheEffect", a non-empty "KFSD" key and a closing blank line survive. Running
  // backwards keeps the positions still to be visited valid.
  for (int32_t i = section->Count() - 1; i >= 0; --i) {
    TIniItem* item = section->Items(i);
    const bool transition = dynamic_cast<TIniObject*>(item) != nullptr && SameTextW(item->GetName(), u"TheEffect");
    const bool kept = transition || (dynamic_cast<TIniList*>(item) == nullptr && SameTextW(item->GetName(), u"KFSD") &&
                                     !item->GetValue().empty());
    const bool blank = dynamic_cast<TIniList*>(item) == nullptr && item->GetName().empty() && item->GetValue().empty();
    if (kept || (blank && i == section->Count() - 1)) continue;
    if (item->Detach()) item->Free();
  }
}

bool MakeSizePlaceholder(TIniObject* node) {
  // "ImageName" takes precedence and "FileName" is the fallback; whichever key is found also
  // receives the placeholder text.
  TIniItem* item = node->FindKey(u"ImageName");
  if (item == nullptr) item = node->FindKey(u"FileName");
  if (item == nullptr) return false;
  const std::u16string file = ExpandedFileName(item->GetValue());
  int32_t width = 0;
  int32_t height = 0;
  std::u16string value;
  if (IsStyleImageFile(file)) {
    GetStylePictureSize(file, width, height);
    // A picture of 800 by 600 becomes "TextWithSize:800:600".
    value = u"TextWithSize:" + IntToStrW(width) + u":" + IntToStrW(height);
  } else if (IsStyleVideoFile(file)) {
    GetStyleVideoSize(file, width, height);
    // A video carries its number as well: 800 by 600 with "ImageIndex" 2 becomes
    // "TextWithSize:800:600:2".
    value = u"TextWithSize:" + IntToStrW(width) + u":" + IntToStrW(height) + u":" + KeyText(node, u"ImageIndex");
  } else {
    // A file that is neither picture nor video leaves the node unchanged.
    return false;
  }
  item->SetValue(value);
  return true;
}

namespace {

// One slide of NumberPictures: the pictures by their old number and order of arrival, each with
// the nodes that show it.
class TSLMStyleHelper {
 public:
  void CollectPicture(TIniObject* node) {
    if (IsObjectOfClass(node, u"Video")) {
      const std::u16string file = KeyText(node, u"FileName");
      if (file.empty()) return;
      // The node is turned into an image first, because the grouping below goes by "ImageName".
      ConvertObjectToImage(node, file, false);
    }
    const std::u16string name = KeyText(node, u"ImageName");
    for (TPicture& picture : mPictures)
      if (SameTextW(picture.Name, name)) {
        // A file shown by several nodes is one entry, so Renumber gives all of them the same
        // number.
        picture.Nodes.push_back(node);
        return;
      }
    int32_t number = 0;
    // An unreadable or negative number counts as 0 and so sorts before the pictures numbered from
    // 1.
    if (!ParseWholeNumber(KeyText(node, u"ImageIndex"), number) || number < 0) number = 0;
    // Two files of one old number both keep a place of their own, in the order met.
    mPictures.push_back(TPicture{number, static_cast<int32_t>(mPictures.size()), name, {node}});
  }

  // 1, 2, ... in the old order: gaps and duplicates go, nodes of one file share a number.
  void Renumber() {
    // With old numbers A 5, B 2 and C 5, the new ones are B 1, A 2 and C 3. The stable sort leaves
    // A before C because A was met first.
    std::stable_sort(mPictures.begin(), mPictures.end(),
                     [](const TPicture& a, const TPicture& b) { return a.OldNumber < b.OldNumber; });
    int32_t number = 1;
    for (const TPicture& picture : mPictures) {
      // An entry without a name uses up no number, and its nodes keep the index they had.
      if (picture.Name.empty()) continue;
      for (TIniObject* node : picture.Nodes) {
        node->WriteString(u"ImageName", picture.Name);
        node->WriteString(u"ImageIndex", IntToStrW(number));
      }
      ++number;
    }
  }

 private:
  struct TPicture {
    int32_t OldNumber;
    int32_t Arrival;
    std::u16string Name;
    std::vector<TIniObject*> Nodes;
  };
  std::vector<TPicture> mPictures;
};

}  // namespace

void TStyleParser::NumberPictures(TIniFile* document) {
  const int32_t count = SlideCountOf(document);
  for (int32_t i = 0; i < count; ++i) {
    TIniSection* section = document->FindSection(StyleSlideSection(i + 1));
    if (section == nullptr) continue;
    // A fresh helper for each slide makes the numbers start at 1 on every slide.
    TSLMStyleHelper helper;
    // Collected first: a video node turns into a picture node while it is met.
    std::vector<TIniObject*> nodes;
    WalkNumberedPictures(section, [&](TIniObject* node) { nodes.push_back(node); });
    for (TIniObject* node : nodes) helper.CollectPicture(node);
    helper.Renumber();
  }
}

void TStyleParser::MakePlaceholders(TIniFile* document) {
  struct TRecorded {
    std::u16string Section;
    int32_t Index;
  };
  // Maps a file to the slide and index of its first numbered picture. The key is case-folded, so
  // different spellings of one file name meet.
  std::map<std::u16string, TRecorded> recorded;
  const int32_t count = SlideCountOf(document);
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = StyleSlideSection(i + 1);
    TIniSection* section = document->FindSection(name);
    if (section == nullptr) continue;
    WalkNumberedPictures(section, [&](TIniObject* node) {
      std::u16string file = KeyText(node, u"ImageName");
      if (file.empty()) file = KeyText(node, u"FileName");
      const std::u16string key = FoldCaseAllW(file);
      // The first place in slide order owns the file; later numbered pictures of the same file do
      // not change the entry.
      if (recorded.count(key) != 0) return;
      int32_t index = 1;
      if (!ParseWholeNumber(KeyText(node, u"ImageIndex"), index)) index = 1;
      recorded[key] = TRecorded{name, index};
    });
  }
  // This must be a second pass: an object on slide 1 may show a file whose numbered picture comes
  // only on slide 3.
  for (int32_t j = 0; j < count; ++j) {
    TIniSection* section = document->FindSection(StyleSlideSection(j + 1));
    if (section == nullptr) continue;
    auto reference = [&](TIniObject* node, bool&) {
      // A numbered picture is a place of its own and gets only the size text, not a reference.
      if (!KeyText(node, u"ImageIndex").empty()) {
        MakeSizePlaceholder(node);
        return;
      }
      std::u16string file = KeyText(node, u"ImageName");
      if (file.empty()) file = KeyText(node, u"FileName");
      if (file.empty()) return;
      const auto found = recorded.find(FoldCaseAllW(file));
      // A file that no numbered picture shows belongs to the style itself. It keeps its name here
      // and is copied by CopyStyleMedia.
      if (found == recorded.end()) return;
      if (IsObjectOfClass(node, u"Video")) ConvertObjectToImage(node, file, false);
      const std::u16string& owner = found->second.Section;
      int32_t number = 0;
      // Takes the number out of a section name such as "Slide3". The size test makes sure that
      // something follows the five letters.
      if (owner.size() <= 5 || !SameTextW(owner.substr(0, 5), u"Slide") || !ParseWholeNumber(owner.substr(5), number))
        return;
      // The distance is counted in slides from this one. An object on slide 3 (j is 2) that shows
      // picture 2 of slide 1 is named "%reference%-2,2".
      node->SetName(u"%reference%" + IntToStrW(number - (j + 1)) + u"," + IntToStrW(found->second.Index));
      MakeSizePlaceholder(node);
    };
    ForEachObjectOfClass(section, u"Image", reference);
    ForEachObjectOfClass(section, u"Video", reference);
  }
}

bool TStyleParser::CopyReferencedFile(std::u16string& path, bool numbered) {
  std::u16string source = ExpandedFileName(path);
  // A path without leading slash and without colon is relative to the project's folder: "a.png" in
  // a project in "/work/p/" is looked for as "/work/p/a.png".
  if (!source.empty() && source.front() != u'/' && source.find(u':') == std::u16string::npos)
    source = mProjectFolder + source;
  const std::u16string key = FoldCaseAllW(source);
  // A file met before gets the same reference again, so several objects share a single copy.
  if (const auto seen = mCopied.find(key); seen != mCopied.end()) {
    path = seen->second;
    return true;
  }
  // A generated picture is no file: its name stays as written.
  if (IsGeneratedPictureName(path)) return false;
  // New names are the case-folded source names, unique in the style folder and in this pass.
  const std::u16string fileName = ExtractFileNameW(key);
  const std::u16string ext = ExtractFileExtW(fileName);
  const std::u16string base = fileName.substr(0, fileName.size() - ext.size());
  std::u16string name = base + ext;
  // Files of one name from two folders become "photo.jpg" and "photo_1.jpg". mTaken is needed
  // besides the disk test, because a numbered or missing file takes a name without leaving a file.
  for (int32_t i = 1; mTaken.count(name) != 0 || FileExistsW(mWorkFolder + name) || DirectoryExistsW(mWorkFolder + name); ++i)
    name = base + u"_" + IntToStrW(i) + ext;
  mTaken.insert(name);
  const std::u16string reference = mStyleFolder + name;
  // Noted before the copying, so a file that is missing or cannot be copied is reported once and
  // not tried again at the next reference.
  mCopied[key] = reference;
  path = reference;
  // A numbered picture only gets its new reference; its file is not copied into the style.
  if (numbered) return true;
  // A missing file keeps its new name, as if copied: the style never names a file outside itself.
  std::u16string existing;
  if (!FindExistingPathW(source, existing)) {
    LogWrite(u"Styles: a file of the project is missing: " + source);
  } else if (CopyOneFile(existing, mWorkFolder + name, true, true, true) != kCopyDone) {
    LogWrite(u"Styles: " + existing + u" cannot be copied into the style");
    // The pass continues with the other files, and CopyStyleMedia reports the failure at its end.
    // A missing file only goes to the log and does not count as a failure.
    mFailed = true;
  }
  return true;
}

bool TStyleParser::CopyStyleMedia(TIniFile* document, const std::u16string& styleFolder,
                                  const std::u16string& workFolder) {
  // Two folders are in play: mStyleFolder is the final one in macro form and goes into the
  // references, while mWorkFolder is the real folder that receives the files now.
  mStyleFolder = styleFolder;
  if (!mStyleFolder.empty() && mStyleFolder.back() != u'\\' && mStyleFolder.back() != u'/') mStyleFolder += u'\\';
  mWorkFolder = IncludeTrailingBackslashW(DocumentPathW(workFolder));
  // Must be read before "ProjectFilePath" is overwritten below, since relative references are
  // resolved against the old project folder.
  mProjectFolder = ExtractFilePathW(ExpandedFileName(document->ReadString(u"Main", u"ProjectFilePath", u"")), true);
  mCopied.clear();
  mTaken.clear();
  mFailed = false;
  const std::u16string project = ExtractFileNameW(MakeUniqueFileName(mWorkFolder, u"source", u".slm"));
  // The project's own name is reserved, so a media file called "source.slm" has to take another
  // one.
  mTaken.insert(project);
  document->WriteString(u"Main", u"ProjectFilePath", mStyleFolder + project);

  auto scanner = MakeRef<TSlmFileScanner>(
      [this](TSlmFileScanner*, TIniObject* node, std::u16string& name, bool& changed, bool, bool isNumbered) {
        // Either sign makes a picture numbered: the scanner's own flag or an "ImageIndex" on the
        // node.
        changed = CopyReferencedFile(name, isNumbered || !KeyText(node, u"ImageIndex").empty());
      });
  TIniList* clips = document->FindOrAddSection(u"Tracks");
  const int32_t count = SlideCountOf(document);
  for (int32_t n = 1; n <= count; ++n) {
    TIniSection* section = document->FindSection(StyleSlideSection(n));
    if (section == nullptr) continue;
    scanner->Scan(section, clips);
    // "bfn" is rewritten here only when "bstyle" is 2 and the file can be found; otherwise it
    // stays as the scan left it.
    if (ReadInteger(section->FindKey(u"bstyle"), 0) == 2) {
      std::u16string background = ReadString(section, u"bfn", u"");
      if (!background.empty() && FileExistsW(ExpandedFileName(background)) && CopyReferencedFile(background, false))
        section->WriteString(u"bfn", background);
    }
  }
  mCopied.clear();

  // The transitions' own files come along, named through the style's folder.
  auto effects = MakeRef<TSLMEffectManager>(document, -1, -1);
  const std::u16string macroFolder = ExcludeTrailingBackslashW(DocumentPathW(mStyleFolder));
  for (int32_t i = 0; i < effects->CountEffects(false); ++i) {
    TEffectProp* effect = effects->GetEffect(i);
    if (effect == nullptr || effect->Node() == nullptr) continue;
    // The files are first copied and named by their real path in the work folder. The next call
    // then exchanges that path for the macro form, because the work folder is renamed once the
    // style is complete.
    ProcessEffectFilesInFolder(document, effect->Node(), kResourceCopy | kResourceRewrite,
                               ExcludeTrailingBackslashW(mWorkFolder));
    ReplaceEffectPathPrefix(document, effect->Node(), ExcludeTrailingBackslashW(mWorkFolder), macroFolder);
  }
  return !mFailed;
}

// --- the storage -----------------------------------------------------------------------------------

TSLMStyleStorage::TSLMStyleStorage(const std::u16string& indexPath) : mIndex(MakeRef<TIniFile>()), mIndexPath(indexPath) {
  mIndex->LoadFromFile(ExpandStylePath(indexPath));
  // Loading the index alone does not fill the cache or the default style; both happen in Reload,
  // which Refresh calls.
  Refresh();
}

void TSLMStyleStorage::Dispose() {
  ClearCache();
  mIndex.Reset();
  TRefObject::Dispose();
}

TSLMStyleStorage::TCacheEntry* TSLMStyleStorage::FindCached(const std::u16string& guid) {
  // The result points into the vector, so it is valid only until an entry is added or removed.
  for (TCacheEntry& entry : mCache)
    if (SameTextW(entry.Guid, guid)) return &entry;
  return nullptr;
}

void TSLMStyleStorage::RemoveCached(const std::u16string& guid) {
  mCache.erase(std::remove_if(mCache.begin(), mCache.end(),
                              [&](const TCacheEntry& entry) { return SameTextW(entry.Guid, guid); }),
               mCache.end());
}

void TSLMStyleStorage::ClearCache() { mCache.clear(); }

// A missing index or a position out of range gives null, which GetStyleInfo turns into an empty
// record.
TIniSection* TSLMStyleStorage::SectionAt(int32_t index) const {
  TSectionList* sections = mIndex ? mIndex->Sections() : nullptr;
  if (sections == nullptr || index < 0 || index >= sections->Count()) return nullptr;
  return sections->GetSection(index);
}

int32_t TSLMStyleStorage::GetIndexCount() const { return slm::GetCount(mIndex ? mIndex->Sections() : nullptr); }

// True means that the index was read again and has at least one usable style. An unchanged index
// gives false.
bool TSLMStyleStorage::Refresh() {
  const std::u16string path = ExpandStylePath(mIndexPath);
  if (FileExistsW(path)) {
    // The early return also keeps changes that are so far only in memory, and the templates
    // already loaded.
    if (IndexIdentity(path) == mIndexStamp) return false;
    return Reload(path);
  }
  mIndex->Clear();
  ClearCache();
  // With the stamp emptied, an index file that appears later is taken as new and read.
  mIndexStamp = platform::TFileIdentity();
  return false;
}

bool TSLMStyleStorage::Reload(const std::u16string& expandedPath) {
  // Taken before the reading, so a change made to the file meanwhile shows up as a difference at
  // the next Refresh.
  mIndexStamp = IndexIdentity(expandedPath);
  mIndex->Clear();
  mIndex->LoadFromFile(expandedPath);
  // The base class is named because "default" stands outside the sections, while TIniFile's own
  // ReadString expects a section and hides the shorter form.
  mDefaultStyle = mIndex->TIniList::ReadString(u"default", u"");
  ClearCache();
  for (int32_t i = 0; i < GetIndexCount(); ++i) {
    TIniSection* section = SectionAt(i);
    // Entries that are too new or lack their template file stay in the index but get no cache
    // entry, so GetTemplate returns null for them.
    if (!EntryVersionSupported(section)) continue;
    if (!FileExistsW(ExpandStylePath(ReadString(section, u"filename", u"")))) continue;
    // Only the GUID is noted here; the template itself is loaded at the first GetTemplate. A GUID
    // that occurs twice gets one entry.
    if (FindCached(section->GetName()) == nullptr) mCache.push_back(TCacheEntry{section->GetName(), nullptr, false});
  }
  return !mCache.empty();
}

bool TSLMStyleStorage::SaveIndex() {
  const std::u16string path = ExpandStylePath(mIndexPath);
  const std::u16string folder = ExtractFilePathW(path, false);
  if (!folder.empty() && !DirectoryExistsW(folder)) ForceDirectoriesW(folder);
  if (!mIndex->SaveToFile(path)) {
    LogWrite(u"Styles: the index cannot be written: " + path);
    return false;
  }
  // Without the new stamp the next Refresh would take this write for a change from outside, reload
  // the index and drop the loaded templates.
  mIndexStamp = IndexIdentity(path);
  return true;
}

void TSLMStyleStorage::GetStyleInfo(int32_t index, TStyleInfo& info) {
  info = TStyleInfo();
  if (TIniSection* section = SectionAt(index)) ReadStyleInfo(section, info);
}

// The key must have been built with the same parts. When several entries match, the first in index
// order wins, and without a match info comes back empty.
bool TSLMStyleStorage::FindStyle(const std::u16string& key, TStyleInfo& info, int32_t parts) {
  info = TStyleInfo();
  for (int32_t i = 0; i < GetIndexCount(); ++i) {
    TIniSection* section = SectionAt(i);
    if (!SameStyleKey(StyleKeyFromIndex(section, parts), key)) continue;
    ReadStyleInfo(section, info);
    return true;
  }
  return false;
}

bool TSLMStyleStorage::StyleExists(const std::u16string& key, int32_t parts) {
  TStyleInfo info;
  return FindStyle(key, info, parts);
}

TRootTemplate* TSLMStyleStorage::GetTemplate(const std::u16string& guid) {
  TStyleInfo info;
  if (!FindStyle(guid, info, kStyleKeyGuid)) return nullptr;
  TCacheEntry* entry = FindCached(guid);
  if (entry == nullptr) return nullptr;
  if (!entry->Tried) {
    const std::u16string path = ExpandStylePath(info.FileName);
    // A missing file does not count as an attempt, so the template can still be loaded when the
    // file turns up.
    if (!FileExistsW(path)) return nullptr;
    // Set before loading, so a template that cannot be read is not tried again on every call.
    // ChangeStyles and Reload make a new attempt possible.
    entry->Tried = true;
    entry->Template = TRef<TRootTemplate>::Adopt(LoadStyleTemplate(path, ProjectLoader()));
  }
  // The cache keeps the reference; the caller only borrows the pointer, which may go when the
  // entry is changed or removed.
  return entry->Template.Get();
}

int32_t TSLMStyleStorage::GetSubtypes(TStringList* list) {
  // Needed before the IndexOf calls below, so "Simple" and "simple" are listed once. Texts already
  // in the list stay and are not counted in the result.
  list->SetIgnoreCase(true);
  int32_t added = 0;
  for (int32_t i = 0; i < GetIndexCount(); ++i) {
    TIniSection* section = SectionAt(i);
    if (!EntryVersionSupported(section) || section->FindKey(u"subtype") == nullptr) continue;
    const std::u16string subtype = ReadString(section, u"subtype", u"");
    if (list->IndexOf(subtype) >= 0) continue;
    list->Add(subtype);
    ++added;
  }
  return added;
}

std::u16string TSLMStyleStorage::GetIndexName() const {
  // "%styles%\styles.ini" gives "styles".
  return ChangeFileExtW(ExtractFileNameW(DocumentPathW(mIndexPath)), u"");
}

// Changes the index and the cache in memory only; writing the file is left to the caller through
// SaveIndex.
void TSLMStyleStorage::AddIndexEntry(TXMLElement* element, const std::u16string& templatePath) {
  std::u16string guid = Attribute(element, u"guid");
  if (!IsStyleGuid(guid)) {
    guid = GUIDToStrW(NewGUID());
    // The new GUID goes back into the element, so element, cache and index section agree on it.
    element->SetAttribute(u"guid", guid);
  }
  // The template receives a reference of its own through Share and Detach, so the caller's element
  // stays valid.
  TRef<TRootTemplate> made = TRef<TRootTemplate>::Adopt(CreateStyleTemplate(
      TRef<TXMLElement>::Share(element).Detach(), ExpandStylePath(templatePath), ProjectLoader()));
  if (TCacheEntry* entry = FindCached(guid)) {
    entry->Template = made;
    entry->Tried = true;
  } else {
    mCache.push_back(TCacheEntry{guid, made, true});
  }
  TIniSection* section = mIndex->FindOrAddSection(guid);
  // An existing section is reused for a replaced style; emptying it keeps old keys from mixing
  // with the new ones.
  EmptySection(section);
  section->WriteString(u"filename", templatePath);
  section->WriteString(u"name", Attribute(element, u"name"));
  section->WriteString(u"GUID", guid);
  section->WriteString(u"subtype", Attribute(element, u"subtype"));
  section->WriteString(u"author", Attribute(element, u"author"));
  section->WriteString(u"tags", Attribute(element, u"tags"));
  section->WriteString(u"aspect", Attribute(element, u"aspect"));
  section->FindOrAddKey(u"comment")->SetRawValue(EscapeIniValue(Attribute(element, u"comment")));
  section->WriteString(u"minorversion", Attribute(element, u"minorversion"));
  // For any other kind of template the two keys are left out, and ReadStyleInfo then reports 0 and
  // not fixed.
  if (auto* style = dynamic_cast<TSlmTemplate*>(made.Get())) {
    section->WriteString(u"count", IntToStrW(style->GetImageCount()));
    section->WriteString(u"fixed", style->IsFixed() ? u"1" : u"0");
  }
}

int32_t TSLMStyleStorage::AddStyle(TXMLElement* element, TIniFile* project) {
  SLM_ASSERT(element != nullptr && project != nullptr, std::string(kStorageUnit) + ": AddStyle without a style");
  auto copy = MakeRef<TIniFile>();
  // All changes below go to the copy, not to the caller's project. The caller's element, however,
  // is changed: it receives its GUID, version and file name here.
  copy->Assign(project);
  ClearSlideIds(copy.Get());
  auto parser = MakeRef<TStyleParser>();
  // Numbering comes before MakePlaceholders, which writes these numbers into the references
  // between slides.
  parser->NumberPictures(copy.Get());

  const std::u16string key = StyleKeyFromXML(element, kStyleKeySame);
  TStyleInfo replaced;
  const bool replacing = FindStyle(key, replaced, kStyleKeySame);
  // A refusal ends the call before anything is written to disk or to the index.
  if (replacing && ConfirmReplace(key) != kStyleDone) return kStyleExists;

  element->SetAttribute(u"minorversion", copy->ReadString(u"Main", u"minorversion", u"0"));
  // A replacement takes over the GUID of the old style, so the index section and the folder stay
  // the same.
  std::u16string guid = replacing ? replaced.Guid : Attribute(element, u"guid");
  // A section name that is no real GUID must not become a folder name; emptied, it makes the loop
  // below create a new one.
  if (replacing && !IsStyleGuid(guid)) guid.clear();
  while (!IsStyleGuid(guid) || (!replacing && StyleExists(guid, kStyleKeyGuid))) guid = GUIDToStrW(NewGUID());
  element->SetAttribute(u"guid", guid);

  // All slides are still whole here, so a file can be traced to its numbered picture even on a
  // slide that is thinned out next.
  parser->MakePlaceholders(copy.Get());
  // The saved style loses what its slides do not show; the caller's project stays as it is.
  RemoveUnlinkedSlides(copy.Get(), element);

  // The style is built complete in a folder of its own and only then takes the old one's place:
  // a failure leaves the old style, its media and its index entry as they were.
  const std::u16string folder = GetStyleFolder(element);
  const std::u16string target = ExpandStylePath(folder);
  TStagedFolder staged{IncludeTrailingBackslashW(ExpandStylePath(NewStyleFolderName()))};
  if (!IsInsideStylesRoot(target) || !IsInsideStylesRoot(staged.Path) || !ForceDirectoriesW(staged.Path)) {
    LogWrite(u"Styles: no style folder can be made for " + target);
    // Nothing was built that would have to go, so the destructor gets no path to delete.
    staged.Path.clear();
    return kStyleCopyFailed;
  }
  // The media come before the project is saved, because copying them rewrites the references
  // inside the copy.
  bool complete = parser->CopyStyleMedia(copy.Get(), folder, staged.Path);
  const std::u16string projectPath = copy->ReadString(u"Main", u"ProjectFilePath", folder + u"source.slm");
  SetEscapedAttribute(element, u"filename", projectPath);
  // Each further step runs only while the earlier ones succeeded, and one failure is enough to
  // give up the staged folder.
  complete = complete && copy->SaveToFile(staged.Path + ExtractFileNameW(DocumentPathW(projectPath)));
  const std::u16string templateName = ExtractFileNameW(MakeUniqueFileName(staged.Path, u"style", u".xml"));
  complete = complete && WriteTemplateFile(element, staged.Path + templateName);
  // On this way out the staged folder is deleted by its destructor.
  if (!complete || !SwapStyleFolder(staged.Path, target)) return kStyleCopyFailed;
  staged.Path.clear();

  if (replacing) {
    // The old style's folder elsewhere, and other entries of the same key, go.
    const std::u16string oldFolder = TemplateFolderOf(replaced.FileName);
    // When both paths are equal, the swap has already replaced the old folder, and deleting it now
    // would destroy the new style.
    if (!oldFolder.empty() && NormalPath(oldFolder) != NormalPath(target)) DeleteStyleFolder(oldFolder);
    for (int32_t i = GetIndexCount() - 1; i >= 0; --i) {
      TIniSection* section = SectionAt(i);
      // The entry with the style's own GUID is left for AddIndexEntry, which empties and refills
      // it.
      if (SameTextW(section->GetName(), guid) || !SameStyleKey(StyleKeyFromIndex(section, kStyleKeySame), key)) continue;
      RemoveCached(section->GetName());
      if (section->Detach()) section->Free();
    }
  }
  AddIndexEntry(element, folder + templateName);
  // Saved at once because the entries on disk still describe the replaced style. After a plain
  // addition the new entry is in memory only until SaveIndex is called.
  if (replacing) SaveIndex();
  return kStyleDone;
}

bool TSLMStyleStorage::DeleteStyle(const std::u16string& key, int32_t parts, bool deleteFiles) {
  bool removed = false;
  for (int32_t i = GetIndexCount() - 1; i >= 0; --i) {
    TIniSection* section = SectionAt(i);
    if (!SameStyleKey(StyleKeyFromIndex(section, parts), key)) continue;
    // The file name has to be read before the section is freed. The entry goes even when its
    // folder cannot be deleted.
    if (deleteFiles) DeleteStyleFolder(TemplateFolderOf(ReadString(section, u"filename", u"")));
    RemoveCached(section->GetName());
    if (section->Detach()) section->Free();
    removed = true;
  }
  // Written even without a match; the result tells only whether an entry was removed.
  SaveIndex();
  return removed;
}

bool TSLMStyleStorage::ChangeStyles(const std::u16string& key, int32_t parts, const std::u16string& value, bool rename) {
  const std::u16string indexKey = rename ? u"name" : u"subtype";
  // The matching entries by GUID first: deleting a conflicting style changes the section list.
  std::vector<std::u16string> guids;
  for (int32_t i = 0; i < GetIndexCount(); ++i)
    if (SameStyleKey(StyleKeyFromIndex(SectionAt(i), parts), key)) guids.push_back(SectionAt(i)->GetName());
  bool changed = false;
  bool stopped = false;
  for (const std::u16string& guid : guids) {
    // Looked up anew for each GUID, because a style deleted in an earlier round may be one of this
    // list.
    TIniSection* section = mIndex->FindSection(guid);
    if (section == nullptr) continue;
    TStyleInfo info;
    ReadStyleInfo(section, info);
    // An exact comparison, so a change of upper and lower case alone is carried out as well.
    if ((rename ? info.Name : info.Subtype) == value) continue;
    (rename ? info.Name : info.Subtype) = value;
    // The key the style would have after the change, used to find other entries it would then
    // coincide with.
    const std::u16string newKey = StyleKeyFromInfo(info, kStyleKeySame);
    // Another style that the changed one would become is replaced, when the user agrees.
    std::vector<std::u16string> others;
    std::u16string otherName;
    for (int32_t i = 0; i < GetIndexCount(); ++i) {
      TIniSection* other = SectionAt(i);
      if (SameTextW(other->GetName(), guid) || !SameStyleKey(StyleKeyFromIndex(other, kStyleKeySame), newKey)) continue;
      if (others.empty()) otherName = ReadString(other, u"name", u"");
      others.push_back(other->GetName());
    }
    if (!others.empty()) {
      // Without a handler the answer counts as no. Changes made in earlier rounds remain and are
      // saved, but the call then returns false.
      if (!OnConfirmReplace || !OnConfirmReplace(this, otherName)) {
        stopped = true;
        break;
      }
      for (const std::u16string& other : others) DeleteStyle(other, kStyleKeyGuid, true);
      // DeleteStyle has removed sections from the index, so the pointer is fetched again before it
      // is used.
      section = mIndex->FindSection(guid);
      if (section == nullptr) continue;
    }
    section->WriteString(indexKey, value);
    const std::u16string templatePath = ExpandStylePath(info.FileName);
    // A template outside the styles roots is not touched; in that case only the index entry
    // changes.
    if (IsInsideStylesRoot(templatePath) && FileExistsW(templatePath)) {
      try {
        TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(LoadTemplateElement(templatePath));
        if (element) {
          SetEscapedAttribute(element.Get(), indexKey, value);
          WriteTemplateFile(element.Get(), templatePath);
        }
      } catch (const std::exception& e) {
        // A template that cannot be read or parsed does not stop the change; the index keeps the
        // new text.
        LogWrite("Styles: " + WideToUTF8(templatePath) + " cannot be changed: " + e.what());
      }
    }
    // The cached template still shows the old text.
    if (TCacheEntry* entry = FindCached(guid)) {
      entry->Template.Reset();
      entry->Tried = false;
    }
    changed = true;
  }
  SaveIndex();
  return changed && !stopped;
}

bool TSLMStyleStorage::SetSubtype(const std::u16string& key, int32_t parts, const std::u16string& subtype) {
  return ChangeStyles(key, parts, subtype, false);
}

bool TSLMStyleStorage::RenameStyle(const std::u16string& key, const std::u16string& name) {
  // The key consists of name and subtype, so all aspects are renamed together: "Blue:Simple"
  // covers both a 16:9 and a 4:3 entry.
  return ChangeStyles(key, kStyleKeyName | kStyleKeySubtype, name, true);
}

// A key that is still free needs no question and counts as agreed. Without a handler an existing
// style is not replaced.
int32_t TSLMStyleStorage::ConfirmReplace(const std::u16string& key) {
  TStyleInfo info;
  if (!FindStyle(key, info, kStyleKeySame)) return kStyleDone;
  if (OnConfirmReplace && OnConfirmReplace(this, info.Name)) return kStyleDone;
  return kStyleExists;
}

int32_t TSLMStyleStorage::ImportStyle(int32_t position, int32_t total, std::u16string& key,
                                      const std::u16string& templateFile) {
  TRef<TXMLElement> element;
  try {
    element = TRef<TXMLElement>::Adopt(LoadTemplateElement(templateFile));
  } catch (const std::exception&) {
  }
  // Both an exception, swallowed above, and a loader that returned nothing end here.
  if (!element) return kStyleCopyFailed;
  if (!IsStyleVersionSupported(element.Get())) {
    // The handler is only informed here; its answer does not change the outcome.
    if (OnImportConflict) OnImportConflict(this, kStyleTooNew, Attribute(element.Get(), u"name"), total, position);
    return kStyleTooNewSkipped;
  }
  // A package names the style's folder through its "guid": only a real GUID may do so.
  if (!IsStyleGuid(Attribute(element.Get(), u"guid"))) element->SetAttribute(u"guid", GUIDToStrW(NewGUID()));
  const std::u16string guid = Attribute(element.Get(), u"guid");
  const std::u16string sameKey = StyleKeyFromXML(element.Get(), kStyleKeySame);
  TStyleInfo found;
  const bool bySameKey = FindStyle(sameKey, found, kStyleKeySame);
  // The GUID is searched only when the key has no match, since a second FindStyle would overwrite
  // the record whose name is shown to the user.
  const bool conflict = bySameKey || FindStyle(guid, found, kStyleKeyGuid);
  int32_t code = kStyleDone;
  if (conflict) {
    // Without a handler an existing style wins and the imported one is skipped.
    code = OnImportConflict ? OnImportConflict(this, kStyleExists, found.Name, total, position) : kStyleSkipped;
    // The stop code is passed on so that ImportPackage ends its loop; any answer other than
    // replace skips just this style.
    if (code == kStyleStopImport) return code;
    if (code != kStyleReplace) return kStyleSkipped;
  }

  const std::u16string folder = GetStyleFolder(element.Get());
  const std::u16string target = ExpandStylePath(folder);
  const std::u16string source = ExtractFilePathW(templateFile, false);
  // The style's project, and every file it names, must lie in the style's own folder.
  const std::u16string projectRef = Attribute(element.Get(), u"filename");
  const std::u16string projectFile = PathInsideStyle(projectRef, folder);
  // An empty result covers a missing "filename" as well as one that leads out of the folder.
  if (projectFile.empty()) {
    LogWrite(u"Styles: an imported style names a project outside its folder: " + projectRef);
    return kStyleCopyFailed;
  }
  if (FileExistsW(JoinPathW(source, projectFile))) {
    TRef<TIniFile> project = TRef<TIniFile>::Adopt(LoadStyleProject(JoinPathW(source, projectFile)));
    std::u16string outside;
    if (project && !ProjectReferencesInside(project.Get(), folder, outside)) {
      LogWrite(u"Styles: an imported style names a file outside its folder: " + outside);
      return kStyleCopyFailed;
    }
  }

  TStagedFolder staged{IncludeTrailingBackslashW(ExpandStylePath(NewStyleFolderName()))};
  // The copy is completed in the staged folder before the swap, so a failed copy leaves an
  // existing style as it was.
  if (!IsInsideStylesRoot(target) || !IsInsideStylesRoot(staged.Path) ||
      !CopyFolderTree(source, staged.Path, true, true, true) || !SwapStyleFolder(staged.Path, target))
    return kStyleCopyFailed;
  staged.Path.clear();
  // When only the GUID matched, AddIndexEntry overwrites that one section. With the same key there
  // may be further entries under other GUIDs, which go together with their folders.
  if (code == kStyleReplace && bySameKey) {
    for (int32_t i = GetIndexCount() - 1; i >= 0; --i) {
      TIniSection* section = SectionAt(i);
      if (SameTextW(section->GetName(), guid) || !SameStyleKey(StyleKeyFromIndex(section, kStyleKeySame), sameKey))
        continue;
      DeleteStyleFolder(TemplateFolderOf(ReadString(section, u"filename", u"")));
      RemoveCached(section->GetName());
      if (section->Detach()) section->Free();
    }
  }
  AddIndexEntry(element.Get(), folder + ExtractFileNameW(templateFile));
  // Set only after success, so the caller gets the GUID of a style that is really in the index.
  key = guid;
  return code;
}

int32_t TSLMStyleStorage::ImportPackage(const std::u16string& packagePath, std::u16string& key) {
  key.clear();
  // The package is unpacked below the styles root because DeleteStyleFolder, which clears it away
  // at the end, works only there.
  TStagedFolder unpack{IncludeTrailingBackslashW(ExpandStylePath(NewStyleFolderName()))};
  if (!IsInsideStylesRoot(unpack.Path) || !ForceDirectoriesW(unpack.Path)) {
    unpack.Path.clear();
    return kStyleCopyFailed;
  }
  try {
    auto unzipper = MakeRef<TFileUnzipper>();
    unzipper->Unzip(ExpandPackagePath(packagePath), unpack.Path);
  } catch (const std::exception& e) {
    LogWrite("Styles: the package cannot be unpacked: " + std::string(e.what()));
    return kStyleCopyFailed;
  }
  std::vector<std::u16string> found;
  // A package may hold several styles; each "style.xml" found counts as one.
  FindFilesRecursive(unpack.Path, u"style.xml", found, true);
  // The value for a package without any style. Otherwise the result is that of the last style
  // handled, not a summary of all.
  int32_t result = kStyleCopyFailed;
  const int32_t total = static_cast<int32_t>(found.size());
  for (int32_t p = 0; p < total; ++p) {
    try {
      result = ImportStyle(p, total, key, found[static_cast<size_t>(p)]);
    } catch (const std::exception& e) {
      LogWrite("Styles: a style of the package cannot be imported: " + std::string(e.what()));
      // One faulty style does not end the import; the loop goes on with the next.
      result = kStyleCopyFailed;
    }
    if (result == kStyleStopImport) break;
  }
  if (result != kStyleStopImport) SaveIndex();
  return result;
}

bool TSLMStyleStorage::ExportPackage(const std::u16string& key, int32_t parts, const std::u16string& packagePath) {
  std::vector<std::u16string> folders;
  for (int32_t i = 0; i < GetIndexCount(); ++i) {
    TIniSection* section = SectionAt(i);
    if (!SameStyleKey(StyleKeyFromIndex(section, parts), key)) continue;
    const std::u16string folder = TemplateFolderOf(ReadString(section, u"filename", u""));
    if (folder.empty() || !DirectoryExistsW(folder)) continue;
    // Only style folders go into a package, whatever the index says.
    if (!IsInsideStylesRoot(folder)) {
      LogWrite(u"Styles: a folder outside the styles folders is not exported: " + folder);
      continue;
    }
    // Several entries may share a folder, which must go into the package only once.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // Nothing to export returns false before the package file or its folder is created.
  if (folders.empty()) return false;
  const std::u16string package = ExpandPackagePath(packagePath);
  const std::u16string packageFolder = ExtractFilePathW(package, false);
  if (!packageFolder.empty() && !DirectoryExistsW(packageFolder)) ForceDirectoriesW(packageFolder);
  auto zipper = MakeRef<TFileZipper>();
  if (zipper->ZipFiles(package, folders, true)) return true;
  LogWrite(u"Styles: the package cannot be written: " + zipper->LastError);
  return false;
}

TProjectLoader TSLMStyleStorage::ProjectLoader() {
  // The function captures this storage, so it must not be called once the storage is gone.
  return [this](const std::u16string& path) { return LoadStyleProject(path); };
}

TIniFile* TSLMStyleStorage::LoadStyleProject(const std::u16string& path) {
  TSlmProgram* program = GetSlmProgram();
  // The storage's own ButtonsFolder and VersionText take precedence; the program's values fill in
  // when they are empty.
  const std::u16string buttons = ButtonsFolder.empty() ? program->ButtonsFolderSlash : ButtonsFolder;
  const std::u16string version = VersionText.empty() ? program->Version + program->Release : VersionText;
  bool converted = false;
  bool newer = false;
  try {
    // The caller takes over the returned document. File and stream errors become a null result,
    // while other exceptions pass through.
    return OpenProjectFile(path, buttons, version, true, converted, newer, false);
  } catch (const EFileError&) {
  } catch (const EStreamError&) {
  }
  return nullptr;
}

}  // namespace slm
