// The timed audio tracks of a show: the project's whole music as one composite description laid
// along the show (repeated to its end when it repeats) and, per slide, the sound of its video
// clips. What the off-line sound-track rendering plays.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/sound/MusicOptionsReader.h"

namespace slm {

class TIniFile;

struct TSlmAudioTrack {
  std::u16string FileName;  // a media file or a composite description
  int32_t Start = 0;        // ms on the show's time line
  int32_t Duration = 0;     // ms
  bool IsSlideSound = false;
};

class TSlmAudioParser {
 public:
  TSlmAudioParser() = default;
  ~TSlmAudioParser() { Clear(); }
  TSlmAudioParser(const TSlmAudioParser&) = delete;
  TSlmAudioParser& operator=(const TSlmAudioParser&) = delete;

  // Arms one Parse of the document (not held beyond it); nil does nothing.
  void SetProject(TIniFile* document);
  // Builds the tracks once per SetProject. A Main section without a Music object is an assertion.
  void Parse(TIniFile* document);
  int32_t GetCount() const { return static_cast<int32_t>(mTracks.size()); }
  // An index outside the list is an assertion.
  const TSlmAudioTrack& GetTrack(int32_t index) const;
  void Clear() { mTracks.clear(); }
  void AddTrack(const std::u16string& name, int32_t start, int32_t duration, bool isSlideSound);
  // Not empty, existing and not MIDI; otherwise Unsupported is set.
  bool CheckTrackFile(const std::u16string& name);

  int32_t ShowLength = 0;
  bool Unsupported = false;
  // The slides' transition times (the project's effect manager); none when unset.
  TSlideTransitions Transitions;

 private:
  bool CheckMusicFiles(TIniFile* document);
  void LayOutPlayList(int32_t start, int32_t end);

  struct TPlayEntry {
    std::u16string FileName;
    int32_t Duration = 0;
  };
  std::vector<TSlmAudioTrack> mTracks;
  std::vector<TPlayEntry> mPlayList;
  bool mRepeat = false;
  TIniFile* mDocument = nullptr;
  int32_t mSlideCount = 0;
  bool mPending = false;
};

// The transition times of a document's slides for the sound-track rendering (the editor sets it
// from its project); unset: none.
extern std::function<TSlideTransitions(TIniFile* document)> ShowTransitionsHook;

// Fills the sound-track rendering's hook with this parser.
void InstallShowAudioTracks();

}  // namespace slm
