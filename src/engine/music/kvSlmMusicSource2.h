// The music schedule of one opening of a show: the show's main music as a play list and, per
// slide in play order, the slide's times and its sound comment. Built once when the music player
// is made, read-only afterwards (no lock).
//
// The texts that describe the audio are composite descriptions made by the project's music reader,
// which lives above the engine: the document layer installs ShowMusicReaderCreator at start-up.
// Without a reader a show plays no music and no comments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/timing/kvSlmSource2.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;

struct TMusicItemInfo {
  std::u16string Name;  // what to open, usually a composite description
  double Start = 0;     // ms within the play list
  double Offset = 0;    // ms within the audio
  double Duration = 0;  // ms
};

class TPlayList : public TRefObject {
 public:
  // A copy of the item; the length grows to its end. The item's index.
  int32_t Add(const TMusicItemInfo& item);
  // An item that starts at the current length, at offset 0.
  void AddItem(const std::u16string& name, double duration);
  // The item at index mod count, its start moved on by (index div count) x length; an empty item
  // when the list is empty. A negative index is an assertion.
  TMusicItemInfo GetItem(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }

  double Length = 0;
  bool Loop = false;

 protected:
  ~TPlayList() override = default;

 private:
  std::vector<TMusicItemInfo> mItems;
};

class TSlideMusicInfo : public TRefObject {
 public:
  TSlideInfo Timing;
  std::u16string Comment;  // empty when the slide has none
  double CommentDuration = 0;

 protected:
  ~TSlideMusicInfo() override = default;
};

// One composite description with its length (ms) and the repeat flag of its options.
struct TShowMusicText {
  std::u16string Text;
  int32_t Duration = 0;
  bool Repeat = false;
};

// Turns a show's Music objects into composite descriptions.
class TShowMusicReader : public TRefObject {
 public:
  // The show's music in the stored track order (music is nil when the show has none).
  virtual TShowMusicText ReadMain(TIniObject* music) = 0;
  // The sound of the slide's video clips, kept for the next ReadSlide; how many there are.
  virtual int32_t CollectExtraSounds(TIniSection* section) = 0;
  // The slide's comment cut at limitMs, mixed with the collected extra sounds; tracks marked as
  // random are shuffled. music may be nil.
  virtual TShowMusicText ReadSlide(TIniObject* music, int32_t limitMs) = 0;

 protected:
  ~TShowMusicReader() override = default;
};

// Makes the reader for a show (the caller holds it); nil when none is installed.
using TShowMusicReaderCreator = TShowMusicReader* (*)(TSlmSource* source);
extern TShowMusicReaderCreator ShowMusicReaderCreator;

// The first child object of class "Music" (class compared without case), or nil.
TIniObject* FindMusicObject(TIniList* list);

class TSlmMusicSource : public TRefObject {
 public:
  // A nil source is an assertion; so are a missing slide section ("Slide not Found") and a
  // negative comment length ("Incorrect music time").
  explicit TSlmMusicSource(TSlmSource* source);
  void Dispose() override;

  int32_t GetCount() const { return static_cast<int32_t>(mSlides.size()); }
  TSlideMusicInfo* GetItem(int32_t index) const;
  double GetShowLength() const;
  // With full play: the timing of the last slide before the next slide (from play index i on)
  // that has a sound comment with a file name, or of the last slide.
  TSlideInfo FindSoundSpanEnd(int32_t i);

  TSlmSource* Source() const { return mSource; }
  TIniFile* Document() const { return mDocument; }
  TPlayList* PlayList() const { return mPlayList; }

  bool MusicEnabled = false;
  bool SyncMode = false;  // "opt_syncmode": the main music follows the show time
  bool FullPlay = false;  // "opt_fullyplaysound": a comment may run on over later slides

 protected:
  ~TSlmMusicSource() override = default;

 private:
  void BuildSlides(TShowMusicReader* reader);
  TIniSection* SectionOf(int32_t playIndex);

  TSlmSource* mSource = nullptr;  // not owned
  TIniFile* mDocument = nullptr;
  std::vector<TSlideMusicInfo*> mSlides;  // owned
  TPlayList* mPlayList = nullptr;         // owned
};

}  // namespace slm
