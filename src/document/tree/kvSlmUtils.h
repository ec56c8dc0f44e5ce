// Helpers that read and change the object trees of a project document directly in the
// extended-INI tree: file references through a visitor, object kinds, lookups of the root, music
// and transition objects, video clips shared by several video objects, picture numbers of pasted
// objects, GUIDs, audibility, the toolbar-profile merge and stored names of enumerated options.
//
// An object node is written "object" Name ":" Class; class comparisons ignore case. Walks skip
// keyframes (class "KeyPoint") unless said otherwise. Nothing here keeps state between calls.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxRounding.h"
#include "slide/objects/SlmVideoObject.h"

namespace slm {

class TIniFile;
class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;

// True when the item is an object node of that class (ignoring case).
bool IsObjectOfClass(TIniItem* item, const std::u16string& cls);
// A key's text; empty for a null node or a missing key.
std::u16string KeyText(TIniList* node, const std::u16string& key);
// Calls visit for every object below node, depth first in document order; keyframes are not
// entered unless asked.
void WalkObjects(TIniList* node, bool enterKeyPoints, const std::function<void(TIniObject*)>& visit);

// Visits every file reference below a node. The callback gets the file name and sets changed
// to have a new name written back.
class TSlmFileScanner : public TRefObject {
 public:
  using TCallback = std::function<void(TSlmFileScanner* scanner, TIniObject* node, std::u16string& fileName,
                                       bool& changed, bool loadFromDisk, bool isNumbered)>;
  explicit TSlmFileScanner(TCallback callback = nullptr) : Callback(std::move(callback)) {}

  // Walks the child objects of objects; clips (the "Tracks" section) resolves ClipGUID (without
  // one, a video naming a clip has no file to visit).
  void Scan(TIniList* objects, TIniList* clips) { ScanObjects(objects, clips); }
  void ScanObjects(TIniList* objects, TIniList* clips);
  // Hands the name to the callback; a changed name is written back, and a node named after its
  // old file takes the new file's base name.
  virtual void Visit(TIniObject* node, TIniItem* item, bool loadFromDisk, bool isNumbered);

  TCallback Callback;

 protected:
  ~TSlmFileScanner() override = default;
};

// The context of one run of the converter of old projects.
class TSlmSlideConverter : public TRefObject {
 public:
  // The old slide picture ("ShowPic", "Picture") becomes an object "Image1" of class "Image", the
  // slide's main object (ImageIndex 1).
  void AddPictureObject(TIniList* slideSection, bool noFit);

 protected:
  ~TSlmSlideConverter() override = default;
};

void ConvertObjectToImage(TIniObject* object, const std::u16string& fileName, bool isMask);
void ConvertObjectToVideo(TIniObject* object, const std::u16string& fileName, int32_t durationMs);
// For a ".gif" file whose decoded picture is a frame atlas: AnimColumns, AnimRows, AnimInterval,
// AnimRepCount and AnimCount from the atlas.
void WriteGifAnimationKeys(TIniObject* object, const std::u16string& fileName);
// The last path component ("\" or "/") without its extension.
std::u16string FileBaseName(const std::u16string& path);

// Lookups.
// FindOrCreateRootObject comes with the slide (slide/objects/kvSlmSlide.h), FindVideoClipByGuid
// with the video object (slide/objects/SlmVideoObject.h), FindMusicObject with the engine's music
// schedule (engine/music/kvSlmMusicSource2.h), which need them first.
TIniSection* FindEffectSection(TIniFile* document, const std::u16string& name);
TIniObject* FindOrAddEffectObject(TIniList* node, bool create);
TIniObject* FindVideoClipByCaption(TIniList* clips, const std::u16string& caption);
void GetVideoClipInfo(TIniList* clips, int32_t n, std::u16string& guid, std::u16string& caption);
bool UsesVideoClip(TIniList* node, const std::u16string& guid);
// The start time of the first slide that uses the clip; -1 when none does.
double GetClipStartTime(TIniFile* document, const std::u16string& guid);
std::u16string GetMainImageFileName(TIniList* objects, TIniList* clips);
// 2147483647 when nothing below the node is numbered.
int32_t GetMinImageIndex(TIniList* objects);
using TObjectVisitor = std::function<void(TIniObject* object)>;
// A negative index stands for the lowest one found. Without a visitor: the last object of that
// number; with one: each of them in document order, and null.
TIniObject* FindObjectsByImageIndex(TIniList* objects, int32_t index, const TObjectVisitor& visitor);
using TIndexedVisitor = std::function<void(TIniList* owner, TIniObject* child, bool& stop)>;
void ForEachIndexedObject(TIniList* owner, TIniList* node, const TIndexedVisitor& visitor);

// Video clips. The provider gives a section of the project by name, or null.
using TSectionProvider = std::function<TIniList*(const std::u16string& name)>;
void CopyUsedVideoClips(TIniList* objects, TIniList* clips, TIniList* target);
void AddMissingVideoClips(TIniList* source, TIniList* target);
bool UpdateVideoClipMasters(const TSectionProvider& provider);
bool RemoveOrphanVideoClips(const TSectionProvider& provider);
std::u16string MakeExtractorKey(const std::u16string& identifier, int32_t slideNumber);
std::u16string ExtractorKeyId(const std::u16string& key);
void MuteAllVideos(TIniList* node);

// GUIDs.
void RenewObjectGuids(TIniList* node);
void FillMissingGuids(TIniList* node);
void FillMusicGuids(TIniFile* document);

// Audibility.
bool HasAudibleVideo(TIniList* node);
bool HasAudibleVideoInSlides(TIniFile* document);
bool HasAudibleMusic(TIniFile* document);

// Renumbers ImageIndex of pasted objects to fit the target slide.
void MergeImageIndexes(TIniList* pasted, TIniList* target);

// A new document: the loaded profile brought in line with the default profile's buttons.
TIniFile* MergeToolbarProfile(TIniFile* loaded, TIniFile* defaults);

// Stored names of enumerated options and their index texts.
std::u16string NameToIndexText(const std::u16string& value, const std::vector<std::u16string>& names, int32_t limit);
std::u16string IndexTextToName(const std::u16string& value, const std::vector<std::u16string>& names, int32_t limit);

// A fresh GUID text (38 characters, braces, upper-case hexadecimal).
std::u16string NewGuidText();

}  // namespace slm
