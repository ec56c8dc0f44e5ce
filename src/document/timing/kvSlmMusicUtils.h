// The sound track of a project in memory: a list of tracks, each a time-ordered list of sound
// items, read from and written back to the project's Music object (the first child of class Music
// of "Main"). An item linked to a slide starts with its slide instead of after the previous item
// of its track. TTrackList is the plain list; TTrackListAuto adds the slides' start times and the
// items linked to each slide (the slide key "LinkedAudio" holds their GUIDs) and resolves the
// links itself.
//
// Stored form, children of the Music object (class names compared ignoring ASCII case):
// - "Options" of class TMusicOptions: IsRepeat, IsMute, MuteVolume (percent, 100 = none);
// - per track, in order, an object of class TMusicTrack named "Comments" for the voice-comments
//   track and "Track" + its position otherwise: FileName, IsMute, Locked, and its items;
// - per item "Item" + its number in the track, class TMusicItem: GUID, FileName, CrossMode, Cross,
//   Pause, Duration, StartTime (into the file), FadeIn, FadeOut, Volume (100 when missing),
//   VolumeParams. An item's start on the show's timeline is not stored: it follows the end of the
//   previous item (or, when linked, its slide's start) plus Pause (CrossMode 1) or minus Cross.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TImage;
class TIniList;
class TIniObject;
class TTrackFileList;

// One sound item.
struct TTrackFile {
  std::u16string Guid;
  std::u16string FileName;
  int32_t Start = 0;        // on the show's timeline (computed)
  int32_t Duration = 0;
  int32_t StartInFile = 0;  // "StartTime"
  int32_t FadeIn = 0;
  int32_t FadeOut = 0;
  int32_t Volume = 0;       // percent (a loaded item: 100 when missing)
  TByteString VolumeParams;
  int32_t LinkedSlide = 0;  // -1 when not linked (computed)
  int32_t CrossMode = 0;    // 1: after a pause; 0: overlapping what precedes it
  int32_t Cross = 0;
  int32_t Pause = 0;
};

// One track.
class TTrackFileList : public TRefObject {
 public:
  TTrackFileList() = default;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Appends an empty item (linked slide -1); its index.
  int32_t AddItem();
  // No effect out of range.
  void DeleteItem(int32_t index);
  // Orders the items by start; true when they were out of order.
  bool SortItems();
  // Comments flag, identifier, file name, mute and locked flags (not the items).
  void AssignProps(TTrackFileList* other);

  std::vector<TTrackFile> Items;
  bool IsComments = false;
  std::u16string Identifier;  // assigned by the sound-track view; not stored
  std::u16string FileName;
  bool Mute = false;
  bool Locked = false;
  int32_t End = 0;          // the running end while times are computed
  int32_t LinkedCount = 0;  // above 0: the track may hold linked items

 protected:
  ~TTrackFileList() override = default;
};

// Where a walk over the linked items stands: before the first item of track 0 to start with.
struct TTrackPosition {
  int32_t Item = -1;
  int32_t Track = 0;
};

// (item GUID, var slide index, var slide start): true when the item is linked.
using TTrackResolver = std::function<bool(const std::u16string& guid, int32_t& slide, int32_t& slideStart)>;
// (track, item index): whether the item is written.
using TTrackItemFilter = std::function<bool(TTrackFileList* track, int32_t item)>;

class TTrackList : public TRefObject {
 public:
  // Times are always computed through the resolver (required).
  explicit TTrackList(TTrackResolver resolver);
  // Frees the tracks.
  void Dispose() override;

  int32_t Count() const { return static_cast<int32_t>(mTracks.size()); }
  // Null out of range.
  TTrackFileList* GetTrack(int32_t index) const;
  TTrackFileList* AddTrack();
  // A new empty track at the index (clamped to 0..Count).
  TTrackFileList* InsertTrack(int32_t index);
  // The track taken out and put back at `to`; false (nothing moved) with either index out of range.
  bool MoveTrack(int32_t from, int32_t to);
  // Frees a track; no effect out of range.
  void DeleteTrack(int32_t index);
  int32_t IndexOf(TTrackFileList* track) const;
  // True with the first comments track; otherwise, when asked, a new one inserted first (false).
  bool FindCommentsTrack(TTrackFileList*& track, bool create);
  // Setting the flag on a track clears it on every other one.
  void SetCommentsTrack(TTrackFileList* track, bool flag);
  // True when every child was understood and every item has a file name.
  bool LoadFromIni(TIniList* music, bool append);
  // Clears the Music object and writes the list (compact form); the filter may leave items out.
  void SaveToIni(TIniList* music, const TTrackItemFilter& filter = nullptr);
  // Times of the items from first on, continuing from the track's end.
  void ComputeTimes(TTrackFileList* track, int32_t first);
  // End 0, every time computed, items sorted; true when the order changed.
  bool RecomputeTrack(TTrackFileList* track);
  // Mode 0 removes every empty track, 1 empty ones from the end, 2 none; the number removed.
  int32_t RemoveEmptyTracks(int32_t mode);
  bool FindFirstLinkedItem(TTrackPosition& position, int32_t slide);
  bool FindNextLinkedItem(TTrackPosition& position, int32_t slide);
  // Linked items deleted (or unlinked); tracks left empty are removed. The number handled.
  int32_t UnlinkAll(bool deleteItems);
  bool Resolve(const std::u16string& guid, int32_t& slide, int32_t& slideStart) const;

  int32_t LongestEnd = 0;
  int32_t MuteVolume = 100;
  bool Repeat = false;
  bool HasLinked = false;

 protected:
  ~TTrackList() override = default;
  // Start from the anchor: a negative distance becomes an overlap, any other a pause.
  static void SetOffsetsFrom(TTrackFile& item, int32_t anchor);
  // The end of the item before index in the track (0 for the first).
  static int32_t PreviousEnd(TTrackFileList* track, int32_t index);

 private:
  bool LoadTrack(TIniList* node, TTrackFileList* track);

  std::vector<TTrackFileList*> mTracks;  // owned
  TTrackResolver mResolver;
};

class TTrackListAuto : public TTrackList {
 public:
  TTrackListAuto();

  int32_t GetSlideCount() const { return mSlideCount; }
  void SetSlideCount(int32_t count);
  void SetSlideTimes(const std::vector<int32_t>& starts, int32_t count);
  int32_t GetSlideStart(int32_t slide) const;
  const std::u16string& GetSlideLinks(int32_t slide) const;
  // False for an empty text; a slide beyond the table is an assertion failure. Every braced GUID
  // at the start of the text links to the slide; the text becomes the slide's link text.
  bool SetSlideLinks(int32_t slide, const std::u16string& text);
  // Items linked to the slides deleted (or unlinked); emptied tracks removed when asked.
  int32_t UnlinkSlides(const std::vector<int32_t>& slides, bool deleteItems, bool dropEmptyTracks);
  // A copy of the item linked to the slide, appended to the track; its index (after sorting, -1
  // when it cannot be found again).
  int32_t AddLinkedItem(TTrackFileList* track, int32_t slide, const TTrackFile& item, bool newGuid, bool sort);
  // A fresh GUID that keeps the item's link; the item's slide (-1 when not linked).
  int32_t RenewItemGuid(TTrackFileList* track, int32_t item);
  // Links the item to the slide (-1 unlinks) keeping its start; true when something changed.
  bool RelinkItem(TTrackFileList* track, int32_t item, int32_t slide);

  bool Changed = false;

 protected:
  ~TTrackListAuto() override = default;

 private:
  bool ResolveLink(const std::u16string& guid, int32_t& slide, int32_t& slideStart) const;
  void Link(const std::u16string& guid, int32_t slide);
  void Unlink(const std::u16string& guid, int32_t slide);

  TIntHashList mHash;  // GUID -> slide
  std::vector<int32_t> mStarts;
  std::vector<std::u16string> mLinks;
  int32_t mSlideCount = 0;
};

// The built-in music icon (14 x 11), decoded on first use; shared, not to be freed.
TImage* GetMusicIconImage();
// Fresh GUIDs for every TMusicItem of the subtree (the node included); their concatenation.
std::u16string RenewMusicItemGuids(TIniList* node);
// ASCII letters upper-cased, every byte from 128 up replaced.
std::string UpperCaseAscii(const std::string& text, char replacement);
// Same length and equal once the name's ASCII letters are upper-cased.
bool SameUpperAscii(const std::string& upper, const std::string& name);

}  // namespace slm
