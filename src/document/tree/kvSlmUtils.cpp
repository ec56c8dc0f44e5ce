/*
 * Searches and edits the object tree of a slide document. WalkObjects is the common base: number
 * lookups, GUID renewal, audibility tests and clip searches pass it a small visitor. The file
 * scanner has its own recursion and hands each file reference to a callback that may rename it.
 * For shared video clips, BuildClipTables links the clips under Tracks with the videos on the
 * slides. UpdateVideoClipMasters should run before RemoveOrphanVideoClips, which drops a clip
 * whose MasterID leads to no video of that clip. The last functions merge toolbar profiles and
 * convert option names to index texts and back.
 */
#include "document/tree/kvSlmUtils.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <map>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/codecs/kvFPReadGIF.h"
#include "imaging/pixels/kvImage.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

namespace {

bool IsKeyPoint(TIniItem* item) { return IsObjectOfClass(item, u"KeyPoint"); }


// An ImageIndex that reads as an integer.
bool ReadImageIndex(TIniObject* object, int32_t& index) {
  TIniItem* item = object->FindKey(u"ImageIndex");
  if (item == nullptr || item->GetRawValue().IsEmpty()) return false;
  const int32_t none = INT_MIN;
  index = item->ReadInteger(none);
  // Unreadable text returns whatever default it is given: INT_MIN on the first read, 0 on the
  // second, so the function says false. A stored INT_MIN comes back from both reads and is
  // accepted.
  return index != none || item->ReadInteger(0) == none;
}

// Only these two classes take part in picture numbering; an ImageIndex on another object is
// ignored.
bool IsNumberedKind(TIniObject* object) {
  return IsObjectOfClass(object, u"Image") || IsObjectOfClass(object, u"Video");
}

// Puts an object after the list's last child object (at the key insert position when it has
// none), where TIniObject::Create places new ones; a node in another list moves.
void AppendObject(TIniList* list, TIniItem* object) {
  TObjectList* objects = list->Objects();
  // With the last child object at index 7 the new one goes to 8, and items that follow the objects
  // stay behind it.
  int32_t index = GetCount(objects) > 0 ? objects->Get(objects->Count() - 1)->Index() + 1 : list->KeyInsertPos();
  list->Insert(index, object);
}

void RemoveKeys(TIniObject* object, std::initializer_list<const char16_t*> keys) {
  for (const char16_t* key : keys)
    if (TIniItem* item = object->FindKey(key)) item->Free();
}

// The clip and object tables of the clip bookkeeping.
struct TClipRow {
  TIniObject* Node = nullptr;
  // GUID of the first video, in slide order, that names this clip; stays empty while no slide uses
  // the clip.
  std::u16string FirstUser;
  // GUID of the first such video whose Master key is "1".
  std::u16string MasterUser;
};
struct TObjectRow {
  TIniObject* Node = nullptr;
  // Counted from 0, so an object on Slide1 has 0.
  int32_t SlideIndex = 0;
};
struct TClipTables {
  // In document order; ClipByGuid stores positions in this vector rather than pointers, which
  // growth would invalidate.
  std::vector<TClipRow> Clips;
  std::map<std::u16string, size_t> ClipByGuid;     // by case-folded ClipGUID, first wins
  std::map<std::u16string, TObjectRow> ObjectByGuid;  // by case-folded GUID, first wins
};

// Fills the tables from Tracks and the slides. False means there are no tracks or no clips, which
// both callers take as nothing to do.
bool BuildClipTables(const TSectionProvider& provider, TClipTables& tables) {
  TIniList* tracks = provider(u"Tracks");
  if (tracks == nullptr) return false;
  for (TIniObject* clip = tracks->FirstObject(); clip != nullptr; clip = tracks->NextObject(clip)) {
    if (!IsObjectOfClass(clip, u"VideoClip")) continue;
    // Must run before the push_back, while the size still equals the index of the row about to be
    // added.
    tables.ClipByGuid.emplace(FoldCaseAllW(KeyText(clip, u"ClipGUID")), tables.Clips.size());
    tables.Clips.push_back(TClipRow{clip, {}, {}});
  }
  if (tables.Clips.empty()) return false;
  // Slides are numbered from 1 without gaps; the first missing section ends the search.
  for (int32_t n = 1;; ++n) {
    TIniList* slide = provider(u"Slide" + IntToStrW(n));
    if (slide == nullptr) break;
    WalkObjects(slide, false, [&](TIniObject* object) {
      if (!IsObjectOfClass(object, u"Video")) return;
      std::u16string guid = KeyText(object, u"GUID");
      auto clip = tables.ClipByGuid.find(FoldCaseAllW(KeyText(object, u"ClipGUID")));
      if (clip != tables.ClipByGuid.end()) {
        TClipRow& row = tables.Clips[clip->second];
        if (row.MasterUser.empty() && KeyText(object, u"Master") == u"1") row.MasterUser = guid;
        if (row.FirstUser.empty()) row.FirstUser = guid;
      }
      // Videos without a matching clip are entered as well, so that a MasterID pointing to one can
      // be found and then rejected for its different ClipGUID.
      tables.ObjectByGuid.emplace(FoldCaseAllW(guid), TObjectRow{object, n - 1});
    });
  }
  return true;
}

const TObjectRow* FindOwner(const TClipTables& tables, const std::u16string& guid) {
  auto it = tables.ObjectByGuid.find(FoldCaseAllW(guid));
  return it == tables.ObjectByGuid.end() ? nullptr : &it->second;
}

}  // namespace

std::u16string KeyText(TIniList* node, const std::u16string& key) { return GetValue(FindKey(node, key)); }

// Visits each object before its children; the start node itself is not visited. The next sibling
// is looked up after visit returns, so a visitor must not free or move the object it gets; callers
// that do so collect first. Without enterKeyPoints a keyframe is skipped together with everything
// below it.
void WalkObjects(TIniList* node, bool enterKeyPoints, const std::function<void(TIniObject*)>& visit) {
  if (node == nullptr) return;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (!enterKeyPoints && IsKeyPoint(child)) continue;
    visit(child);
    WalkObjects(child, enterKeyPoints, visit);
  }
}

bool IsObjectOfClass(TIniItem* item, const std::u16string& cls) {
  // An object's class is the raw value of its node. The cast keeps out a plain key whose value
  // happens to equal a class name, and turns a null item into false.
  return dynamic_cast<TIniObject*>(item) != nullptr && item->GetRawValue().CompareWideText(cls) == 0;
}

std::u16string NewGuidText() { return GUIDToStrW(NewGUID()); }

// --- file references ------------------------------------------------------------------------------

void TSlmFileScanner::ScanObjects(TIniList* objects, TIniList* clips) {
  if (objects == nullptr) return;
  for (TIniObject* child = objects->FirstObject(); child != nullptr; child = objects->NextObject(child)) {
    if (TIniItem* image = child->FindKey(u"ImageName")) {
      if (!IsObjectOfClass(child, u"Text")) {
        const std::u16string value = image->GetValue();
        // Both prefixes tested below are exactly 13 characters long. Such names describe generated
        // pictures and lead to no file.
        const std::u16string head = value.substr(0, 13);
        const bool generated = SameTextW(head, u"PresetedMask:") || SameTextW(head, u"TextWithSize:");
        // A picture whose content is replaced by an effect's buffer is not reported.
        if (!generated && ReadInteger(child->FindKey(u"ReplaceWithEffectBuffer"), 0) == 0)
          Visit(child, image, false, false);
      } else if (KeyText(child, u"Rasterize") == u"1") {
        Visit(child, image, false, false);
      }
    } else if (TIniItem* file = child->FindKey(u"FileName")) {
      if (IsObjectOfClass(child, u"TMusicItem")) {
        Visit(child, file, false, false);
      } else if (IsObjectOfClass(child, u"Video")) {
        // A video that names a clip plays the clip's file, so the clip is reported in its place,
        // once for each video that uses it. The disk flag then comes from the clip, while the
        // numbered flag comes from the video.
        std::u16string clipGuid = KeyText(child, u"ClipGUID");
        if (!clipGuid.empty()) {
          // Without a clip list (an effect's or dialog's objects) a named clip is nowhere.
          TIniObject* clip = FindVideoClipByGuid(clips, clipGuid);
          if (TIniItem* clipFile = FindKey(clip, u"FileName"))
            Visit(clip, clipFile, KeyText(clip, u"LoadFromDisk") == u"1", !KeyText(child, u"ImageIndex").empty());
        } else {
          Visit(child, file, KeyText(child, u"LoadFromDisk") == u"1", false);
        }
      }
    }
    // Descends into every child object, keyframes included, with the same clip list.
    ScanObjects(child, clips);
  }
}

void TSlmFileScanner::Visit(TIniObject* node, TIniItem* item, bool loadFromDisk, bool isNumbered) {
  const std::u16string old = item->GetValue();
  std::u16string name = old;
  bool changed = false;
  // The callback receives the current name and may put a new one in its place; without the changed
  // flag nothing is written.
  if (Callback) Callback(this, node, name, changed, loadFromDisk, isNumbered);
  if (!changed) return;
  // The object's name follows the file only if it was the old file's base name, so names given by
  // the user survive.
  if (FileBaseName(old) == node->GetName()) node->SetName(FileBaseName(name));
  item->SetValue(name);
}

// --- object kinds -----------------------------------------------------------------------------------

void TSlmSlideConverter::AddPictureObject(TIniList* slideSection, bool noFit) {
  if (slideSection == nullptr) return;
  TIniItem* show = slideSection->FindKey(u"ShowPic");
  std::u16string picture = KeyText(slideSection, u"Picture");
  // A missing ShowPic key counts as shown; only a present value other than "1" suppresses the
  // picture.
  if ((show != nullptr && show->GetValue() != u"1") || picture.empty()) return;
  TIniObject* image = TIniObject::Create(slideSection, u"Image1", u"Image");
  image->WriteString(u"GUID", NewGuidText());
  image->WriteString(u"ImageName", picture);
  // The slide's own picture is its main object: numbered, so that the show-wide zoom and shadow,
  // the slide's file and its replacement find it.
  image->WriteString(u"ImageIndex", u"1");
  image->WriteString(u"FitMode", noFit ? u"None" : u"PlaceInto");
  // One keyframe keeps the object simple, as the show-wide zoom and shadow require.
  TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
}

void ConvertObjectToImage(TIniObject* object, const std::u16string& fileName, bool isMask) {
  // The node's value is its class, so this alone turns the object into an image. Keys both kinds
  // share, such as ImageIndex, shadow and keyframes, stay; only the listed video keys go.
  object->SetValue(u"Image");
  object->WriteString(u"ImageName", fileName);
  if (isMask) object->WriteString(u"IsMask", u"1");
  // The object gets a new identity: a clip whose MasterID holds the old GUID no longer finds it
  // until UpdateVideoClipMasters chooses another user.
  object->WriteString(u"GUID", NewGuidText());
  RemoveKeys(object, {u"FileName", u"DeinterlaceType", u"Duration", u"StartSLMTime", u"StartVideoTime", u"ClipGUID",
                      u"LoadFromDisk", u"Mute", u"Master"});
}

void ConvertObjectToVideo(TIniObject* object, const std::u16string& fileName, int32_t durationMs) {
  // The reverse of ConvertObjectToImage: the class changes in place, the listed picture and
  // animation keys go, and a new GUID is written.
  object->SetValue(u"Video");
  object->WriteString(u"FileName", fileName);
  WriteInteger(object->FindOrAddKey(u"Duration"), durationMs);
  object->WriteString(u"GUID", NewGuidText());
  RemoveKeys(object, {u"ImageName", u"MipLodBias", u"Filtering", u"Processing", u"AnimColumns", u"AnimRows",
                      u"AnimInterval", u"AnimRepCount", u"AnimOffset", u"AnimCount", u"IsMask"});
}

void WriteGifAnimationKeys(TIniObject* object, const std::u16string& fileName) {
  if (LowerCaseW(ExtractFileExtW(fileName)) != u".gif") return;
  TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFile(fileName));
  TTilesTag* tag = image ? FindTilesTag(image.Get()) : nullptr;
  // Without a tiles tag the keys stay as they were. The delays are copied raw, even when empty.
  if (tag == nullptr) return;
  WriteInteger(object->FindOrAddKey(u"AnimColumns"), tag->Columns);
  WriteInteger(object->FindOrAddKey(u"AnimRows"), tag->Rows);
  object->FindOrAddKey(u"AnimInterval")->SetRawValue(tag->Delays);
  WriteInteger(object->FindOrAddKey(u"AnimRepCount"), tag->LoopCount);
  WriteInteger(object->FindOrAddKey(u"AnimCount"), tag->FrameCount);
}

std::u16string FileBaseName(const std::u16string& path) {
  std::u16string name = ExtractFileNameW(DocumentPathW(path));
  // The extension position counts from 1: for "photo.jpg" the dot is at 6, so the first five
  // characters are kept.
  return name.substr(0, static_cast<size_t>(FindExtensionPosW(name) - 1));
}

// --- lookups ----------------------------------------------------------------------------------------

TIniSection* FindEffectSection(TIniFile* document, const std::u16string& name) {
  return FindSection(document, u"effect_" + name);
}

TIniObject* FindOrAddEffectObject(TIniList* node, bool create) {
  if (node == nullptr) return nullptr;
  // Only direct children are searched, and the first effect wins.
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child))
    if (IsObjectOfClass(child, u"AnEffect")) return child;
  if (!create) return nullptr;
  TIniObject* effect = TIniObject::Create(node, u"TheEffect", u"AnEffect");
  effect->WriteString(u"ref", u"default");
  effect->WriteString(u"stdidx", u"0");
  return effect;
}

namespace {

// Looks at direct children of class VideoClip only; with duplicate values the first one is
// returned.
TIniObject* FindClipBy(TIniList* clips, const std::u16string& key, const std::u16string& value) {
  if (clips == nullptr) return nullptr;
  for (TIniObject* clip = clips->FirstObject(); clip != nullptr; clip = clips->NextObject(clip))
    if (IsObjectOfClass(clip, u"VideoClip") && SameTextW(KeyText(clip, key), value)) return clip;
  return nullptr;
}

}  // namespace

TIniObject* FindVideoClipByCaption(TIniList* clips, const std::u16string& caption) {
  return FindClipBy(clips, u"ClipCaption", caption);
}

void GetVideoClipInfo(TIniList* clips, int32_t n, std::u16string& guid, std::u16string& caption) {
  guid.clear();
  caption.clear();
  if (clips == nullptr) return;
  for (TIniObject* clip = clips->FirstObject(); clip != nullptr; clip = clips->NextObject(clip)) {
    if (!IsObjectOfClass(clip, u"VideoClip")) continue;
    // n counts from 0 and only over clips; other objects in the list do not use up a number. Past
    // the end both texts stay empty.
    if (n-- == 0) {
      guid = KeyText(clip, u"ClipGUID");
      caption = KeyText(clip, u"ClipCaption");
      return;
    }
  }
}

// An empty guid asks whether there is any video at all. The walk cannot be cut short, so after a
// hit the remaining visits just skip the comparison.
bool UsesVideoClip(TIniList* node, const std::u16string& guid) {
  bool found = false;
  WalkObjects(node, false, [&](TIniObject* object) {
    if (!found && IsObjectOfClass(object, u"Video") && (guid.empty() || SameTextW(KeyText(object, u"ClipGUID"), guid)))
      found = true;
  });
  return found;
}

double GetClipStartTime(TIniFile* document, const std::u16string& guid) {
  TIniSection* times = FindSection(document, u"Times");
  // -1 stands for no time: either a needed section is missing or no slide uses the clip.
  if (FindSection(document, u"Main") == nullptr || times == nullptr) return -1;
  int32_t count = ReadInteger(times->FindKey(u"opt_slidescount"), 0);
  for (int32_t i = 0; i < count; ++i) {
    if (!UsesVideoClip(document->FindSection(u"Slide" + IntToStrW(i + 1)), guid)) continue;
    if (i == 0) return 0;
    // Slide names count from 1 and the times from the second slide on: a clip first used on Slide3
    // is found at i = 2 and starts at opt_synchpos number 2. The first slide needs no key and
    // starts at 0.
    return ReadFloat(times->FindNumberedKey(u"opt_synchpos", i), 0);
  }
  return -1;
}

std::u16string GetMainImageFileName(TIniList* objects, TIniList* clips) {
  TIniObject* main = FindObjectsByImageIndex(objects, -1, nullptr);
  if (main == nullptr) return {};
  if (IsObjectOfClass(main, u"Image")) return KeyText(main, u"ImageName");
  // A shared clip's file takes precedence over the video's own FileName, which serves when no clip
  // is found.
  if (TIniObject* clip = FindVideoClipByGuid(clips, KeyText(main, u"ClipGUID"))) return KeyText(clip, u"FileName");
  return KeyText(main, u"FileName");
}

int32_t GetMinImageIndex(TIniList* objects) {
  // Returned unchanged when nothing is numbered; callers must be ready for INT_MAX.
  int32_t lowest = INT_MAX;
  WalkObjects(objects, false, [&](TIniObject* object) {
    int32_t index = 0;
    if (IsNumberedKind(object) && ReadImageIndex(object, index)) lowest = std::min(lowest, index);
  });
  return lowest;
}

TIniObject* FindObjectsByImageIndex(TIniList* objects, int32_t index, const TObjectVisitor& visitor) {
  // Any negative index means the lowest one present.
  if (index < 0) index = GetMinImageIndex(objects);
  TIniObject* last = nullptr;
  WalkObjects(objects, false, [&](TIniObject* object) {
    int32_t n = 0;
    if (!IsNumberedKind(object) || !ReadImageIndex(object, n) || n != index) return;
    // With a visitor every match is reported and the result is null; without one the last match in
    // tree order is returned.
    if (visitor) visitor(object);
    else last = object;
  });
  return visitor ? nullptr : last;
}

void ForEachIndexedObject(TIniList* owner, TIniList* node, const TIndexedVisitor& visitor) {
  if (node == nullptr) return;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsNumberedKind(child) && !KeyText(child, u"ImageIndex").empty()) {
      bool stop = false;
      visitor(owner, child, stop);
      // Ends the child list being visited and skips the stopped object's children; lists further
      // up continue. Unlike the walks used for numbering, this one also enters keyframes.
      if (stop) return;
    }
    ForEachIndexedObject(owner, child, visitor);
  }
}

// --- video clips ------------------------------------------------------------------------------------

void CopyUsedVideoClips(TIniList* objects, TIniList* clips, TIniList* target) {
  SLM_ASSERT(target != nullptr, "CopyUsedVideoClips without a target section");
  if (clips == nullptr) return;
  for (TIniObject* clip = clips->FirstObject(); clip != nullptr; clip = clips->NextObject(clip)) {
    if (!IsObjectOfClass(clip, u"VideoClip")) continue;
    std::u16string guid = KeyText(clip, u"ClipGUID");
    // The test against the target also catches a GUID that an earlier round has just copied, so no
    // clip is added twice.
    if (guid.empty() || !UsesVideoClip(objects, guid) || FindVideoClipByGuid(target, guid) != nullptr) continue;
    // A clone is inserted, so the source list keeps its clip.
    AppendObject(target, clip->Clone());
  }
}

void AddMissingVideoClips(TIniList* source, TIniList* target) {
  if (source == nullptr || target == nullptr) return;
  // Appending moves a node out of source, which would break the walk over its siblings; hence the
  // nodes are collected first and moved afterwards.
  std::vector<TIniObject*> moving;
  for (TIniObject* child = source->FirstObject(); child != nullptr; child = source->NextObject(child))
    if (FindClipBy(target, u"ClipGUID", KeyText(child, u"ClipGUID")) == nullptr) moving.push_back(child);
  for (TIniObject* child : moving) AppendObject(target, child);
}

bool UpdateVideoClipMasters(const TSectionProvider& provider) {
  TClipTables tables;
  if (!BuildClipTables(provider, tables)) return false;
  bool changed = false;
  for (TClipRow& row : tables.Clips) {
    const TObjectRow* owner = nullptr;
    // Three choices in order: a video marked as master, the stored MasterID while its object still
    // uses this clip, and finally the first video that uses it. A clip without any of them keeps
    // its keys.
    if (!row.MasterUser.empty()) {
      row.Node->WriteString(u"MasterID", row.MasterUser);
      owner = FindOwner(tables, row.MasterUser);
      // Set even if the same master was stored before, so true means written rather than
      // different.
      changed = true;
    } else {
      owner = FindOwner(tables, KeyText(row.Node, u"MasterID"));
      if (owner != nullptr && GetRawValue(owner->Node->FindKey(u"ClipGUID")).Compare(GetRawValue(row.Node->FindKey(u"ClipGUID"))) != 0)
        owner = nullptr;
      if (owner == nullptr && !row.FirstUser.empty()) {
        row.Node->WriteString(u"MasterID", row.FirstUser);
        owner = FindOwner(tables, row.FirstUser);
        changed = true;
      }
    }
    if (owner != nullptr) {
      TIniItem* start = row.Node->FindOrAddKey(u"StartSlideIdx");
      changed = changed || start->ReadInteger(0) != owner->SlideIndex;
      // Zero-based index of the slide that holds the chosen video.
      start->WriteInteger(owner->SlideIndex);
    }
  }
  return changed;
}

bool RemoveOrphanVideoClips(const TSectionProvider& provider) {
  TClipTables tables;
  if (!BuildClipTables(provider, tables)) return false;
  bool removed = false;
  for (TClipRow& row : tables.Clips) {
    TByteString clipGuid = GetRawValue(row.Node->FindKey(u"ClipGUID"));
    const TObjectRow* owner = FindOwner(tables, KeyText(row.Node, u"MasterID"));
    // A clip stays only if it has a GUID and its MasterID leads to a video with the same ClipGUID.
    // A clip in use but without a valid MasterID would go too, which is why the masters have to be
    // brought up to date first.
    if (owner == nullptr || clipGuid.IsEmpty() || GetRawValue(owner->Node->FindKey(u"ClipGUID")).Compare(clipGuid) != 0) {
      row.Node->Free();
      removed = true;
    }
  }
  return removed;
}

std::u16string MakeExtractorKey(const std::u16string& identifier, int32_t slideNumber) {
  return IntToStrW(slideNumber) + u":" + identifier;
}

std::u16string ExtractorKeyId(const std::u16string& key) {
  // Only the first colon separates: "3:a:b" gives "a:b", and a key without a colon gives an empty
  // text.
  size_t colon = key.find(u':');
  return colon == std::u16string::npos ? std::u16string() : key.substr(colon + 1);
}

void MuteAllVideos(TIniList* node) {
  WalkObjects(node, false, [](TIniObject* object) {
    if (IsObjectOfClass(object, u"Video")) object->WriteString(u"Mute", u"1");
  });
}

// --- GUIDs -----------------------------------------------------------------------------------------

void RenewObjectGuids(TIniList* node) {
  // Keyframes and the start node keep their GUIDs. References held elsewhere, such as a clip's
  // MasterID, are not adjusted here.
  WalkObjects(node, false, [](TIniObject* object) { object->WriteString(u"GUID", NewGuidText()); });
}

void FillMissingGuids(TIniList* node) {
  // Keyframes are included here, and a GUID that exists is never replaced.
  WalkObjects(node, true, [](TIniObject* object) {
    TIniItem* guid = object->FindOrAddKey(u"GUID");
    if (guid->GetRawValue().IsEmpty()) guid->SetValue(NewGuidText());
  });
}

void FillMusicGuids(TIniFile* document) {
  if (TIniObject* music = FindMusicObject(FindSection(document, u"Main"))) FillMissingGuids(music);
}

// --- audibility ---------------------------------------------------------------------------------------

bool HasAudibleVideo(TIniList* node) {
  bool audible = false;
  WalkObjects(node, true, [&](TIniObject* object) {
    if (audible || !IsObjectOfClass(object, u"Video")) return;
    // Sound counts only at normal speed: a multiplier other than exactly 1 makes the video silent
    // for this test, while a missing key reads as 1.
    audible = KeyText(object, u"Mute") != u"1" && ReadFloat(object->FindKey(u"FPSMultiplier"), 1) == 1;
  });
  return audible;
}

bool HasAudibleVideoInSlides(TIniFile* document) {
  if (document == nullptr) return false;
  for (int32_t n = 1;; ++n) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(n));
    if (slide == nullptr) return false;
    if (HasAudibleVideo(slide)) return true;
  }
}

bool HasAudibleMusic(TIniFile* document) {
  TIniObject* music = FindMusicObject(FindSection(document, u"Main"));
  if (music == nullptr) return false;
  for (TIniObject* track = music->FirstObject(); track != nullptr; track = music->NextObject(track)) {
    if (!IsObjectOfClass(track, u"TMusicTrack") || KeyText(track, u"IsMute") == u"1") continue;
    // One item above volume 0 on an unmuted track is enough; a missing Volume reads as 100.
    for (TIniObject* item = track->FirstObject(); item != nullptr; item = track->NextObject(item))
      if (IsObjectOfClass(item, u"TMusicItem") && ReadFloat(item->FindKey(u"Volume"), 100) > 0) return true;
  }
  return false;
}

// --- picture numbers ---------------------------------------------------------------------------------------

namespace {

struct TNumberedRow {
  TIniObject* Node;
  std::u16string File;
  int32_t Index;
};

// Lists images and videos that have both a number above 0 and a file; other classes leave the file
// empty and drop out.
std::vector<TNumberedRow> CollectNumbered(TIniList* node) {
  std::vector<TNumberedRow> rows;
  WalkObjects(node, false, [&](TIniObject* object) {
    int32_t index = ReadInteger(object->FindKey(u"ImageIndex"), 0);
    std::u16string file;
    if (IsObjectOfClass(object, u"Video")) file = KeyText(object, u"FileName");
    else if (IsObjectOfClass(object, u"Image")) file = KeyText(object, u"ImageName");
    if (index > 0 && !file.empty()) rows.push_back(TNumberedRow{object, file, index});
  });
  return rows;
}

}  // namespace

void MergeImageIndexes(TIniList* pasted, TIniList* target) {
  // Starts with the target's numbers and grows with each pasted object, so later pasted objects
  // are compared with earlier ones as well.
  std::vector<TNumberedRow> ours = CollectNumbered(target);
  int32_t max = 0;
  for (const TNumberedRow& row : ours) max = std::max(max, row.Index);
  for (const TNumberedRow& row : CollectNumbered(pasted)) {
    auto sameBoth = std::find_if(ours.begin(), ours.end(),
                                 [&](const TNumberedRow& t) { return t.Index == row.Index && t.File == row.File; });
    if (sameBoth != ours.end()) continue;
    auto sameIndex = std::find_if(ours.begin(), ours.end(), [&](const TNumberedRow& t) { return t.Index == row.Index; });
    // The number is still free, so the pasted object keeps it.
    if (sameIndex == ours.end()) {
      ours.push_back(row);
      max = std::max(max, row.Index);
      continue;
    }
    auto sameFile = std::find_if(ours.begin(), ours.end(), [&](const TNumberedRow& t) { return t.File == row.File; });
    // The number belongs to another file. With a.jpg as 1 and b.jpg as 2 in the target, a pasted
    // b.jpg numbered 1 becomes 2, and a pasted c.jpg numbered 1 becomes 3; a second c.jpg numbered
    // 1 then also gets 3.
    int32_t index = sameFile != ours.end() ? sameFile->Index : ++max;
    WriteInteger(row.Node->FindOrAddKey(u"ImageIndex"), index);
    ours.push_back(TNumberedRow{row.Node, row.File, index});
  }
}

// --- toolbar profile ------------------------------------------------------------------------------------

TIniFile* MergeToolbarProfile(TIniFile* loaded, TIniFile* defaults) {
  static const char16_t* const kSections[] = {u"top-left", u"top-right", u"bottom-left", u"statusbar-left"};
  auto readItems = [](TIniFile* document, const char16_t* section) {
    std::vector<std::u16string> values;
    TIniSection* s = FindSection(document, section);
    for (int32_t n = 1;; ++n) {
      TIniItem* item = FindNumberedKey(s, u"item", n);
      // Reading stops at the first gap, so items behind a missing number are not seen.
      if (item == nullptr) break;
      values.push_back(item->GetValue());
    }
    return values;
  };
  // Two items are the same button if they agree in all but their last two characters; a shorter
  // value gives an empty name.
  auto nameOf = [](const std::u16string& value) { return value.substr(0, value.size() < 2 ? 0 : value.size() - 2); };

  // The merge works on a new document; the two profiles passed in are only read.
  TIniFile* result = New<TIniFile>();
  if (loaded != nullptr) result->Assign(loaded);
  std::vector<std::u16string> used, known;
  // Names are gathered over all four sections before any is rewritten, so a button that was moved
  // to another bar is not added again to its default one.
  for (const char16_t* section : kSections) {
    for (const std::u16string& v : readItems(result, section)) used.push_back(nameOf(v));
    for (const std::u16string& v : readItems(defaults, section)) known.push_back(nameOf(v));
  }
  for (const char16_t* section : kSections) {
    std::vector<std::u16string> items = readItems(result, section);
    // Own items whose buttons the default profile no longer has go; default buttons missing
    // from the loaded profile are appended; the items are then numbered 1.. without a gap.
    std::vector<std::u16string> kept;
    for (const std::u16string& v : items)
      if (std::find(known.begin(), known.end(), nameOf(v)) != known.end()) kept.push_back(v);
    for (const std::u16string& v : readItems(defaults, section))
      if (std::find(used.begin(), used.end(), nameOf(v)) == used.end()) kept.push_back(v);
    if (items.empty() && kept.empty()) continue;
    TIniSection* s = result->FindOrAddSection(section);
    // Runs over the longer list to clear leftovers: with five old items and three kept, item1 to
    // item3 are written and item4 and item5 are freed.
    for (size_t n = 1; n <= std::max(items.size(), kept.size()); ++n) {
      std::u16string key = u"item" + IntToStrW(static_cast<int32_t>(n));
      if (n <= kept.size()) s->WriteString(key, kept[n - 1]);
      else if (TIniItem* gone = s->FindKey(key)) gone->Free();
    }
  }
  return result;
}

// --- option names ------------------------------------------------------------------------------------------

std::u16string NameToIndexText(const std::u16string& value, const std::vector<std::u16string>& names, int32_t limit) {
  if (value.empty()) return value;
  // A limit above the list size is cut to it, and a negative one allows no name. With names a, b,
  // c and limit 2, "b" gives "1" and "c" gives an empty text.
  int32_t count = limit < 0 ? 0 : std::min(static_cast<int32_t>(names.size()), limit);
  for (int32_t i = 0; i < count; ++i)
    if (names[static_cast<size_t>(i)] == value) return IntToStrW(i);
  return {};
}

std::u16string IndexTextToName(const std::u16string& value, const std::vector<std::u16string>& names, int32_t limit) {
  if (names.empty()) return value;
  int32_t count = limit < 0 ? 0 : std::min(static_cast<int32_t>(names.size()), limit);
  int32_t index = StrToIntDefW(value, 0);
  // An index out of range falls back to the first name, as does text that is not a number, which
  // reads as 0. With names a, b, c and limit 2, "1" gives b and "2" gives a.
  return index >= 0 && index < count ? names[static_cast<size_t>(index)] : names[0];
}

}  // namespace slm
