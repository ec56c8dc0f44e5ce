/*
 * Turns a project's music tree into text descriptions that place sound files on a time line. The
 * TMusicOptionsReader constructor first loads slide start times and the GUID links between slides
 * and sounds; Read then walks the Music object, shuffles random tracks, lays each track out as a
 * lane from 0 and writes MusicText, while the sound comment and the extra items become
 * CommentText. CollectSlideVideoSounds fills an array of the same item type as those extras from
 * the videos of one slide. ConvertOldMusicKeys rewrites numbered music keys of older projects into
 * the object tree that Read expects, so it has to run before such a project is read.
 */
#include "document/sound/MusicOptionsReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "document/files/ObjectUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/MusicExtensions.h"
#include "media/playback/CompositeAudio.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

namespace {

int32_t MusicInt(TIniList* node, const std::u16string& key, int32_t def) { return ReadInteger(node->FindKey(key), def); }

// The keys of a music item or a sound comment.
struct TMusicKeys {
  std::u16string FileName;
  // CrossMode selects which of two keys counts: 0 uses Cross, an overlap with the item before, and
  // 1 uses Pause, a silence ahead of the item. With another value neither applies. Volume is a
  // percentage, which the callers multiply by 10 for the envelopes.
  int32_t StartTime, Duration, CrossMode, Cross, Pause, FadeIn, FadeOut, Volume;
  std::u16string VolumeParams;

  // The defaults apply to absent keys: a node without Volume plays at 100, not silently, and one
  // without Duration takes no time.
  explicit TMusicKeys(TIniObject* node)
      : FileName(KeyText(node, u"FileName")),
        StartTime(MusicInt(node, u"StartTime", 0)),
        Duration(MusicInt(node, u"Duration", 0)),
        CrossMode(MusicInt(node, u"CrossMode", 0)),
        Cross(MusicInt(node, u"Cross", 0)),
        Pause(MusicInt(node, u"Pause", 0)),
        FadeIn(MusicInt(node, u"FadeIn", 0)),
        FadeOut(MusicInt(node, u"FadeOut", 0)),
        Volume(MusicInt(node, u"Volume", 100)),
        VolumeParams(KeyText(node, u"VolumeParams")) {}
};

// Fades and volume in one envelope, measured against the item's length d.
void AddFades(TCompositeItem* item, int32_t fadeIn, int32_t fadeOut, int32_t v, int32_t d) {
  // Full volume without fades needs no envelope, so the item is left untouched.
  if (fadeIn <= 0 && fadeOut <= 0 && v == 1000) return;
  TVolumeParams* e = item->NewEnvelope();
  // With d = 10000, fadeIn = 1000, fadeOut = 2000 and v = 800 the points are (0, 0), (1000, 800),
  // (8000, 800) and (10000, 0). The volume is the plateau between the fades, so it needs no points
  // of its own.
  if (fadeIn > 0) {
    e->AddPoint(0, 0);
    e->AddPoint(fadeIn, v);
  }
  if (fadeOut > 0) {
    e->AddPoint(d - fadeOut, v);
    e->AddPoint(d, 0);
  }
  // Without fades nothing has carried the volume yet; a flat line over the whole length does.
  if (v != 1000 && e->Points.empty()) {
    e->AddPoint(0, v);
    e->AddPoint(d, v);
  }
}

std::mt19937& ShuffleGenerator() {
  // One generator per thread, seeded on its first use, so shuffling on several threads needs no
  // lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

TIniObject* AddObject(TIniList* parent, const std::u16string& name, const std::u16string& cls) {
  return TIniObject::Create(parent, name, cls);
}

int32_t MeasuredOr(int32_t stored, const std::u16string& file) {
  // A stored positive length wins, which spares measuring the file.
  return stored > 0 ? stored : GetAudioDurationMs(file);
}

}  // namespace

bool IsMidiFile(const std::u16string& name) {
  const std::u16string ext = LowerCaseW(ExtractFileExtW(name));
  return ext == u".mid" || ext == u".rmi" || ext == u".kar";
}

// Looks at the name alone: a missing file still passes. ConvertOldMusicKeys creates no item for a
// name that fails.
bool IsPlayableMusicFile(const std::u16string& name) { return !name.empty() && name != u"@" && !IsMidiFile(name); }

TMusicOptionsReader::TMusicOptionsReader(TIniFile* document) {
  // Entry 0 exists even without a document, as the first slide starts at 0.
  mSync.assign(1, 0);
  if (document == nullptr) return;
  TIniSection* times = document->FindOrAddSection(u"Times");
  const int32_t n = MusicInt(times, u"opt_slidescount", 0);
  // A slide count is outside input: the table never has more entries than the document has keys.
  const int32_t entries = std::clamp(n, 1, times->Count() + 1);
  mSync.assign(size_t(entries), 0);
  // opt_synchpos i is the end of slide i counted from 1, hence the start of the slide with
  // zero-based index i. The running maximum keeps the table from descending: stored values 5000,
  // 4000, 9000 become 5000, 5000, 9000.
  for (int32_t i = 1; i < entries; ++i)
    mSync[size_t(i)] = std::max(mSync[size_t(i) - 1], MusicInt(times, u"opt_synchpos" + IntToStrW(i), 0));
  for (int32_t slide = 1; slide <= n; ++slide) {
    TIniSection* section = document->FindSection(u"Slide" + IntToStrW(slide));
    if (section == nullptr) continue;
    // LinkedAudio holds GUIDs in braces written back to back, such as {A}{B}. Parsing stops at the
    // first character that is not an opening brace, or at a brace that is never closed.
    const std::u16string links = KeyText(section, u"LinkedAudio");
    size_t at = 0;
    while (at < links.size() && links[at] == u'{') {
      const size_t close = links.find(u'}', at);
      if (close == std::u16string::npos) break;
      // The braces are part of the key, so an item's GUID must be stored with them to match. When
      // two slides name the same GUID, the later slide wins.
      mLinks[WideToUTF8(links.substr(at, close - at + 1))] = slide - 1;
      at = close + 1;
    }
  }
}

int32_t TMusicOptionsReader::NextShuffleKey() {
  int32_t& slot = mKeys[mKeyCounter % 256];
  // Zero marks a slot not drawn yet, which is why 1 is added to the random number. A drawn slot
  // keeps its key, and past 256 items the keys repeat from the first slot.
  if (slot == 0) slot = std::uniform_int_distribution<int32_t>(0, 16776959)(ShuffleGenerator()) + 1;
  ++mKeyCounter;
  return slot;
}

int32_t TMusicOptionsReader::GetLinkedSyncTime(TIniObject* item) {
  const auto found = mLinks.find(WideToUTF8(KeyText(item, u"GUID")));
  // -1 means "not linked". It also covers a link to a slide beyond the table, which the clamped
  // entry count in the constructor makes possible.
  if (found == mLinks.end() || found->second >= static_cast<int32_t>(mSync.size())) return -1;
  int32_t t = mSync[size_t(found->second)];
  const TMusicKeys keys(item);
  // The item's own overlap or pause is included in the result: for a slide starting at 5000, a
  // Cross of 1000 gives 4000 and a Pause of 1000 in mode 1 gives 6000. PlaceAll therefore clears
  // these keys for linked items.
  if (keys.CrossMode == 0) {
    t -= std::max(keys.Cross, 0);
    if (t < 0) t = 0;
  } else if (keys.CrossMode == 1) {
    t += std::max(keys.Pause, 0);
  }
  return t;
}

void TMusicOptionsReader::Read(TIniObject* music, const TExtraMusicItemArray& extra, int32_t lastExtra, bool keepOrder) {
  MusicText.clear();
  MusicDuration = 0;
  MusicRepeat = false;
  CommentText.clear();
  CommentDuration = 0;
  // Restarting the counter hands out the same keys again, so repeated reads of an unchanged tree
  // by one reader keep the same shuffled order.
  mKeyCounter = 0;
  mEntries.clear();
  if (music == nullptr) {
    // Extra items are described even when there is no music object; MusicText stays empty.
    BuildCommentDescription(nullptr, extra, lastExtra);
    return;
  }
  // The order is fixed: shuffling needs the complete flat list with its track markers, and placing
  // needs the separators that shuffling leaves behind.
  WalkMusicTree(music, extra, lastExtra);
  ShuffleAndGroup(keepOrder);
  PlaceAll();
}

void TMusicOptionsReader::WalkMusicTree(TIniObject* node, const TExtraMusicItemArray& extra, int32_t lastExtra) {
  bool hadComment = false;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsObjectOfClass(child, u"TMusicTrack")) {
      // Leaving before the recursion drops the items of a muted track along with its marker, so
      // they take no time on any lane.
      if (MusicInt(child, u"IsMute", 0) != 0) continue;
      // The marker goes in ahead of the track's items; ShuffleAndGroup finds a track's extent by
      // looking for the next marker.
      mEntries.push_back({child, true});
      WalkMusicTree(child, extra, lastExtra);
    } else if (IsObjectOfClass(child, u"TMusicItem")) {
      mEntries.push_back({child, false});
    } else if (IsObjectOfClass(child, u"TMusicOptions")) {
      MusicRepeat = MusicInt(child, u"IsRepeat", 0) != 0;
    } else if (IsObjectOfClass(child, u"TSoundComment")) {
      BuildCommentDescription(child, extra, lastExtra);
      hadComment = true;
    }
  }
  if (!hadComment) BuildCommentDescription(nullptr, extra, lastExtra);
}

void TMusicOptionsReader::ShuffleAndGroup(bool keepOrder) {
  for (size_t i = 0; i < mEntries.size(); ++i) {
    if (!mEntries[i].Track) continue;
    TIniObject* track = mEntries[i].Node;
    // The marker becomes an empty separator. Only entries already passed are cleared, so the scan
    // for the end of this track still finds the markers of later ones.
    mEntries[i] = TEntry{};
    if (MusicInt(track, u"IsRandom", 0) == 0 || keepOrder) continue;
    size_t end = i + 1;
    while (end < mEntries.size() && !mEntries[end].Track) ++end;
    std::vector<std::pair<int32_t, TEntry>> keyed;
    for (size_t k = i + 1; k < end; ++k) keyed.emplace_back(NextShuffleKey(), mEntries[k]);
    // The sort is stable because keys can be equal; such items keep their stored order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = i + 1; k < end; ++k) mEntries[k] = keyed[k - i - 1].second;
  }
  std::vector<TEntry> grouped;
  for (const TEntry& e : mEntries) {
    // Runs of separators, left by tracks without items, shrink to one, and a trailing one is
    // dropped below. With T for a track, T a b T T c becomes separator, a, b, separator, c.
    // PlaceAll relies on this, as it skips just one separator per group.
    if (e.Node == nullptr && !grouped.empty() && grouped.back().Node == nullptr) continue;
    grouped.push_back(e);
  }
  if (!grouped.empty() && grouped.back().Node == nullptr) grouped.pop_back();
  mEntries = std::move(grouped);
}

void TMusicOptionsReader::PlaceAll() {
  auto params = MakeRef<TCompositeParams>();
  int32_t longest = 0;
  size_t at = 0;
  // The bound includes size() so that an empty list still runs once and yields a duration of 0;
  // the break after the last group ends the loop.
  while (at <= mEntries.size()) {
    if (at < mEntries.size() && mEntries[at].Node == nullptr) ++at;
    size_t end = at;
    while (end < mEntries.size() && mEntries[end].Node != nullptr) ++end;
    // One group: its own lane from 0.
    int32_t laneTime = 0;
    int32_t laneEnd = 0;
    const size_t n = end - at;
    std::vector<int32_t> linked(n), limit(n, INT32_MAX);
    for (size_t k = 0; k < n; ++k) linked[k] = GetLinkedSyncTime(mEntries[at + k].Node);
    // limit[k] is the earliest start among the linked items that follow in the group, or INT32_MAX
    // when there is none. Item k may not sound past it.
    for (size_t k = 0; k < n; ++k)
      for (size_t later = k + 1; later < n; ++later)
        if (linked[later] >= 0) limit[k] = std::min(limit[k], linked[later]);
    for (size_t k = 0; k < n; ++k) {
      TMusicKeys keys(mEntries[at + k].Node);
      const int32_t v = keys.Volume * 10;
      if (linked[k] >= 0) {
        // A linked item ignores where the lane stands and jumps to its slide's time, leaving a gap
        // if the lane is shorter. GetLinkedSyncTime has already applied overlap and pause, so
        // clearing them avoids counting them twice.
        laneTime = laneEnd = linked[k];
        keys.CrossMode = keys.Cross = keys.Pause = 0;
      }
      int32_t s = laneTime;
      if (keys.CrossMode == 0)
        s = laneTime - std::max(keys.Cross, 0);
      else if (keys.CrossMode == 1)
        s = laneTime + std::max(keys.Pause, 0);
      // An item starting at 8000 with Duration 5000 is cut to 2000 when a later linked item starts
      // at 10000, and to 0 when it would start after the limit. The sum is taken in 64 bits
      // because start plus duration may exceed int32_t.
      if (int64_t{s} + keys.Duration > limit[k]) keys.Duration = static_cast<int32_t>(std::max<int64_t>(int64_t{limit[k]} - s, 0));
      // The pause has to move the lane before the item is added, since Add takes the lane time as
      // the item's position.
      if (keys.CrossMode == 1 && keys.Pause > 0) {
        laneTime += keys.Pause;
        laneEnd += keys.Pause;
      }
      TCompositeItem* item = params->Add(keys.FileName, laneTime);
      item->BeginTime = keys.StartTime;
      item->Duration = keys.Duration;
      AddFades(item, keys.FadeIn, keys.FadeOut, v, keys.Duration);
      TVolumeParams* cross = nullptr;
      if (keys.CrossMode == 0 && keys.Cross > 0) {
        cross = item->NewEnvelope();
        cross->AddPoint(0, 0);
        cross->AddPoint(keys.Cross, 1000);
        // At the very start of a lane there is nothing to overlap, so the item fades in but stays
        // in place. Otherwise lane and item move back: at 10000 with a Cross of 2000 the item
        // starts at 8000, and with a Duration of 5000 the lane then stands at 13000.
        if (laneEnd != 0) {
          laneTime -= keys.Cross;
          laneEnd -= keys.Cross;
          item->TimeLine = std::max(item->TimeLine - keys.Cross, 0);
        }
      }
      // The other half of a crossfade: this item fades out over the overlap of the next. With
      // Duration 10000 and a next Cross of 2000 the points are (8000, 1000) and (10000, 0). A
      // linked next item is placed by its slide and gets no crossfade. The fade uses the Duration
      // already cut to the limit.
      if (k + 1 < n && linked[k + 1] < 0) {
        const TMusicKeys next(mEntries[at + k + 1].Node);
        if (next.CrossMode == 0 && next.Cross > 0) {
          if (cross == nullptr) cross = item->NewEnvelope();
          cross->AddPoint(keys.Duration - next.Cross, 1000);
          cross->AddPoint(keys.Duration, 0);
        }
      }
      if (!keys.VolumeParams.empty()) item->ParseVolumeString(keys.VolumeParams, keys.StartTime);
      laneTime += keys.Duration;
      laneEnd += keys.Duration;
      // Silent items keep their time on the lane.
      if (keys.Volume == 0) params->Remove(item);
    }
    // The lanes sound at the same time, so the music lasts as long as the longest lane, not as
    // long as their sum.
    longest = std::max(longest, laneEnd);
    if (end >= mEntries.size()) break;
    at = end;
  }
  params->Duration = longest;
  MusicText = params->ToText();
  MusicDuration = longest;
}

void TMusicOptionsReader::BuildCommentDescription(TIniObject* comment, const TExtraMusicItemArray& extra,
                                                  int32_t lastExtra) {
  auto params = MakeRef<TCompositeParams>();
  int32_t length = 0;
  if (comment != nullptr) {
    const TMusicKeys keys(comment);
    // The text "error" in place of a file name becomes an empty name; the item is still added and
    // keeps its length.
    const std::u16string file = SameTextW(keys.FileName, u"error") ? std::u16string() : keys.FileName;
    const int32_t p = std::max(keys.Pause, 0);
    // The pause counts towards the length: Duration 5000 with Pause 1000 gives 6000, and a
    // CommentLimit of 4000 cuts that to 4000. A limit of 0 or less does not cut.
    int32_t l = keys.Duration + p;
    if (CommentLimit > 0 && CommentLimit < l) l = CommentLimit;
    TCompositeItem* item = params->Add(file, p);
    item->BeginTime = keys.StartTime;
    item->Duration = l;
    AddFades(item, keys.FadeIn, keys.FadeOut, keys.Volume * 10, l);
    if (!keys.VolumeParams.empty()) item->ParseVolumeString(keys.VolumeParams, keys.StartTime);
    length = l;
  }
  // lastExtra is an inclusive index, so -1 takes no extra item, and a value past the array is
  // reduced to its last index.
  const int32_t last = std::min(lastExtra, static_cast<int32_t>(extra.size()) - 1);
  for (int32_t i = 0; i <= last; ++i) {
    const TExtraMusicItem& x = extra[size_t(i)];
    TCompositeItem* item = params->Add(x.FileName, x.Start);
    item->BeginTime = x.Offset;
    item->Duration = x.Duration;
    // The volume is a factor here, not a percentage: 0.5 gives a flat envelope at 500, and exactly
    // 1 needs none.
    if (x.Volume != 1.0f) {
      const auto v = static_cast<int32_t>(std::nearbyint(double(x.Volume) * 1000.0));
      TVolumeParams* e = item->NewEnvelope();
      e->AddPoint(0, v);
      e->AddPoint(x.Duration, v);
    }
    length = std::max(length, x.Start + x.Duration);
  }
  params->Duration = length;
  CommentText = params->ToText();
  CommentDuration = length;
}

// --- a slide's video sound ----------------------------------------------------------------------

void CollectSlideVideoSounds(TIniFile* document, const TSlideTransitions& transitions, TIniList* slideSection,
                             TExtraMusicItemArray& items) {
  // The array is emptied before the checks, so a caller never sees items of an earlier slide after
  // an early return.
  items.clear();
  if (document == nullptr || slideSection == nullptr) return;
  const std::u16string name = slideSection->GetName();
  // The slide number comes from the section name, counted from 1. A section of another name, or
  // without a positive number, yields no items.
  if (name.rfind(u"Slide", 0) != 0) return;
  const int32_t n = StrToIntDefW(name.substr(5), 0);
  if (n <= 0) return;
  TIniSection* times = document->FindOrAddSection(u"Times");
  // b is the start of this slide: the end of the slide before, or 0 for the first.
  const int64_t b = n == 1 ? 0 : ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n - 1)), 0);
  int64_t c = 0;
  // c is the transition into the next slide, during which this one is still visible. Time takes a
  // zero-based index, so n means the next slide; the last slide of a repeating show leads back to
  // index 0.
  if (n < transitions.SlideCount) {
    c = transitions.Time ? transitions.Time(n) : 0;
  } else if (SameTextW(document->ReadString(u"Main", u"opt_repeat", u""), u"repeat")) {
    c = transitions.Time ? transitions.Time(0) : 0;
  }
  // a is how long the slide can be heard, transition included: start 5000, end 9000 and a
  // transition of 1500 give 5500. Without a stored end the value is so large that it hardly limits
  // anything; 64 bits keep the sum from overflowing.
  const int64_t a = int64_t{ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n)), INT32_MAX)} - b + c;
  TIniList* clips = document->FindSection(u"Tracks");
  std::vector<std::u16string> taken;
  WalkObjects(slideSection, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Video")) return;
    TExtraMusicItem x;
    bool loadFromDisk = false;
    const std::u16string guid = KeyText(object, u"ClipGUID");
    // Without a GUID, a Tracks section or a matching clip, clip is null and the object's own keys
    // are used instead.
    TIniObject* clip = guid.empty() || clips == nullptr ? nullptr : FindVideoClipByGuid(clips, guid);
    if (clip != nullptr) {
      const std::u16string stored = KeyText(clip, u"FileName");
      const std::u16string expanded = ExpandedFileName(stored);
      // The stored name is kept when the expanded one does not exist, so the item still names its
      // file.
      x.FileName = FileExistsW(expanded) ? expanded : stored;
      x.Duration = MusicInt(clip, u"Duration", 0);
      x.Offset = static_cast<int32_t>(std::nearbyint(ReadFloat(clip->FindKey(u"StartVideoTime"), 0)));
      x.Start = static_cast<int32_t>(std::nearbyint(ReadFloat(clip->FindKey(u"StartSLMTime"), 0)));
      loadFromDisk = MusicInt(clip, u"LoadFromDisk", 0) != 0;
      // Sound is taken at normal speed only; a clip that is muted or runs at another speed adds no
      // item.
      if (MusicInt(clip, u"Mute", 0) != 0 || ReadFloat(clip->FindKey(u"FPSMultiplier"), 1) != 1.0) return;
      // A clip shared by several slides sounds with its first slide only.
      if (GetClipStartTime(document, guid) < double(b)) return;
      // Several objects on this slide may show the same clip, which must be heard once.
      if (std::find(taken.begin(), taken.end(), guid) != taken.end()) return;
      taken.push_back(guid);
    } else {
      if (MusicInt(object, u"Mute", 0) != 0 || ReadFloat(object->FindKey(u"FPSMultiplier"), 1) != 1.0) return;
      const double start = ReadFloat(object->FindKey(u"StartSLMTime"), 0);
      x.FileName = KeyText(object, u"FileName");
      x.Start = static_cast<int32_t>(std::nearbyint(start));
      x.Offset = static_cast<int32_t>(std::nearbyint(ReadFloat(object->FindKey(u"StartVideoTime"), 0)));
      // A video that belongs to the slide alone ends with it: with a = 5500 and start = 2000 at
      // most 3500 remain. A start after the end of the slide gives 0 through the clamp.
      const double duration = std::min(double(a) - start, ReadFloat(object->FindKey(u"Duration"), 0));
      x.Duration = static_cast<int32_t>(std::nearbyint(std::clamp(duration, 0.0, double(INT32_MAX))));
      loadFromDisk = MusicInt(object, u"LoadFromDisk", 0) != 0;
    }
    // GIF files carry no sound. The test comes before the prefix is added, while x.FileName is
    // still the plain file name.
    if (SameTextW(ExtractFileExtW(x.FileName), u".gif")) return;
    if (loadFromDisk) x.FileName = u"LoadFromDisk:" + x.FileName;
    items.push_back(std::move(x));
  });
}

// --- older projects -----------------------------------------------------------------------------

std::u16string ResolveMediaPath(const std::u16string& name, const std::u16string& projectFile,
                                const std::u16string& oldFolder) {
  const std::u16string path = DocumentPathW(name);
  if (path.empty()) return path;
  // Files written on another system may differ in case from what the project stored.
  std::u16string found;
  if (FindExistingPathW(path, found)) return found;
  // Next comes the project's own folder, for a project moved together with its media. Names are
  // appended to folder directly, so it has to end in a separator.
  const std::u16string folder = ExtractFilePathW(DocumentPathW(projectFile), true);
  if (folder.empty()) return path;
  if (FindExistingPathW(folder + ExtractFileNameW(path), found)) return found;
  std::u16string old = DocumentPathW(oldFolder);
  // The closing slash makes the prefix test match whole folder names: "/a" must not match
  // "/ab/x.mp3".
  if (!old.empty() && old.back() != u'/') old += u'/';
  // Keeps the subfolders below the old project folder: with old "/a/", folder "/b/" and path
  // "/a/snd/x.mp3" the file is looked for at "/b/snd/x.mp3". The comparison ignores case.
  if (!old.empty() && path.size() > old.size() && LowerCaseW(path.substr(0, old.size())) == LowerCaseW(old) &&
      FindExistingPathW(folder + path.substr(old.size()), found))
    return found;
  // A file found nowhere keeps its path, so the reference is not lost from the project.
  return path;
}

void ConvertOldMusicKeys(TIniFile* document, const std::u16string& projectFile, const std::u16string& oldFolder) {
  if (document == nullptr) return;
  LocateMusicExtensions();
  TIniSection* main = document->FindOrAddSection(u"Main");
  // An existing Music object means there is nothing to convert, so a second call adds no
  // duplicates. The slides below are checked one by one in the same way.
  if (FindMusicObject(main) == nullptr) {
    TIniObject* music = AddObject(main, u"Music", u"Music");
    const int32_t count = MusicInt(main, u"opt_music_count", 0);
    if (count > 0) {
      TIniObject* track = AddObject(music, u"Track1", u"TMusicTrack");
      track->WriteString(u"IsRandom", IntToStrW(MusicInt(main, u"opt_rndmusic", 0)));
      for (int32_t j = 1; j <= count; ++j) {
        const std::u16string file =
            ResolveMediaPath(KeyText(main, u"opt_music" + IntToStrW(j)), projectFile, oldFolder);
        // Skipped files leave gaps in the item numbers, because the names keep the old index j.
        if (!IsPlayableMusicFile(file)) continue;
        TIniObject* item = AddObject(track, u"Item" + IntToStrW(j), u"TMusicItem");
        item->WriteString(u"FileName", file);
        item->WriteString(u"StartTime", u"0");
        item->WriteString(u"Duration",
                          IntToStrW(MeasuredOr(MusicInt(main, u"opt_lengthlist" + IntToStrW(j), 0), file)));
      }
    }
    // The options are written even when the project has no music, so Main has a Music object after
    // the conversion in either case.
    TIniObject* options = AddObject(music, u"MusicOptions", u"TMusicOptions");
    options->WriteString(u"IsRepeat", IntToStrW(MusicInt(main, u"opt_repeatmusic", 0)));
  }
  // Projects older than the "Times" section keep the count in "Main".
  TIniSection* times = document->FindSection(u"Times");
  const int32_t slides = times != nullptr && times->FindKey(u"opt_slidescount") != nullptr
                             ? document->ReadInteger(u"Times", u"opt_slidescount", 0)
                             : MusicInt(main, u"opt_slidescount", 0);
  for (int32_t n = 1; n <= slides; ++n) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(n));
    if (slide == nullptr || FindMusicObject(slide) != nullptr) continue;
    const int32_t m = MusicInt(slide, u"MusicCount", 0);
    std::u16string sound = KeyText(slide, u"Sound");
    // These two values stand for no sound; clearing them first keeps them from being looked up as
    // files.
    if (SameTextW(sound, u"error") || sound == u"@") sound.clear();
    if (!sound.empty()) sound = ResolveMediaPath(sound, projectFile, oldFolder);
    const bool comment = IsPlayableMusicFile(sound);
    // Unlike Main, a slide with neither music nor a playable comment gets no Music object.
    if (m <= 0 && !comment) continue;
    TIniObject* music = AddObject(slide, u"Music", u"Music");
    if (m > 0) {
      TIniObject* track = AddObject(music, u"Track1", u"TMusicTrack");
      track->WriteString(u"IsRandom", u"0");
      for (int32_t l = 1; l <= m; ++l) {
        const std::u16string file =
            ResolveMediaPath(KeyText(slide, u"SubMusic" + IntToStrW(l)), projectFile, oldFolder);
        if (!IsPlayableMusicFile(file)) continue;
        TIniObject* item = AddObject(track, u"Item" + IntToStrW(l), u"TMusicItem");
        item->WriteString(u"FileName", file);
        item->WriteString(u"StartTime", u"0");
        item->WriteString(u"Duration",
                          IntToStrW(MeasuredOr(MusicInt(slide, u"SubMusicLength" + IntToStrW(l), 0), file)));
      }
    }
    if (comment) {
      TIniObject* object = AddObject(music, u"SoundComment", u"TSoundComment");
      object->WriteString(u"FileName", sound);
      object->WriteString(u"StartTime", u"0");
      object->WriteString(u"Duration", IntToStrW(MeasuredOr(MusicInt(slide, u"SoundLength", 0), sound)));
    }
    TIniObject* options = AddObject(music, u"MusicOptions", u"TMusicOptions");
    // Slide music is written as not repeating and, above, as not random.
    options->WriteString(u"IsRepeat", u"0");
  }
}

}  // namespace slm
