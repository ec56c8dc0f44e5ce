// The music of a project, or the sound of one slide, as one composite audio description: music
// items laid out in lanes with their cross-fades, pauses, fades, volumes and volume curves, items
// linked to slides placed at those slides' starts, random tracks shuffled, and a slide's comment
// mixed with the sound of its video clips. Also the older flat music keys turned into object
// trees and a media file of a moved project found again.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TCompositeParams;

// One extra sound of a slide (a video clip's).
struct TExtraMusicItem {
  std::u16string FileName;
  int32_t Start = 0;     // ms from the slide's start
  int32_t Offset = 0;    // ms into the file
  int32_t Duration = 0;  // ms
  float Volume = 1.0f;
};
using TExtraMusicItemArray = std::vector<TExtraMusicItem>;

// The transition times of a show's slides, as its effect manager gives them.
struct TSlideTransitions {
  int32_t SlideCount = 0;
  // The transition time of a slide index; unset: no transitions.
  std::function<int32_t(int32_t index)> Time;
};

class TMusicOptionsReader : public TRefObject {
 public:
  // With a document: the slides' starts and the slide links of music items.
  explicit TMusicOptionsReader(TIniFile* document);

  // Builds the music and comment descriptions from a Music object (or none) and the extra items
  // [0, lastExtra]; keepOrder leaves random tracks in document order.
  void Read(TIniObject* music, const TExtraMusicItemArray& extra, int32_t lastExtra, bool keepOrder);

  int32_t CommentLimit = 0;  // ms; 0 = none
  std::u16string MusicText;
  int32_t MusicDuration = 0;
  bool MusicRepeat = false;
  std::u16string CommentText;
  int32_t CommentDuration = 0;

  int32_t NextShuffleKey();
  // The start of the slide the item is linked to, moved by its cross-fade or pause; -1 when none.
  int32_t GetLinkedSyncTime(TIniObject* item);
  const std::vector<int32_t>& SyncTable() const { return mSync; }

 protected:
  ~TMusicOptionsReader() override = default;

 private:
  struct TEntry {
    TIniObject* Node = nullptr;  // nil: a separator
    bool Track = false;
  };
  void WalkMusicTree(TIniObject* node, const TExtraMusicItemArray& extra, int32_t lastExtra);
  void ShuffleAndGroup(bool keepOrder);
  void PlaceAll();
  void BuildCommentDescription(TIniObject* comment, const TExtraMusicItemArray& extra, int32_t lastExtra);

  int32_t mKeys[256] = {};
  int32_t mKeyCounter = 0;
  std::vector<int32_t> mSync;
  std::unordered_map<std::string, int32_t> mLinks;  // GUID text as UTF-8 to the 0-based slide index
  std::vector<TEntry> mEntries;
};

// The sound of a slide's video clips.
void CollectSlideVideoSounds(TIniFile* document, const TSlideTransitions& transitions, TIniList* slideSection,
                             TExtraMusicItemArray& items);
// Music object trees for a project in the older flat key form (the slide count from "Times", or
// from "Main" in projects older than that section).
void ConvertOldMusicKeys(TIniFile* document, const std::u16string& projectFile, const std::u16string& oldFolder);
// The name when it exists; else the project's folder + its file name, or + its path below the old
// folder, the first that exists (each found ignoring case); else the name with "/" separators.
std::u16string ResolveMediaPath(const std::u16string& name, const std::u16string& projectFile,
                                const std::u16string& oldFolder);
// False for an empty name, "@" and MIDI files.
bool IsPlayableMusicFile(const std::u16string& name);
bool IsMidiFile(const std::u16string& name);

}  // namespace slm
