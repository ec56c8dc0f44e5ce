/*
 * Turns a show document into a flat list of timed sound tracks. SetProject reads the show's length
 * and arms the parser; Parse then uses that up, laying the music along the show first and adding
 * the slides' clip sounds after it. Transitions must be set before Parse, since it decides the
 * clip sounds. The installed hook runs all of this on a fresh parser for each call.
 */
#include "document/sound/SlmAudioParser.h"

#include "document/files/ObjectUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

namespace {

// A piece of music that would leave this little or less is not laid down again.
constexpr int32_t kMinRemainingMs = 2;

}  // namespace

void TSlmAudioParser::SetProject(TIniFile* document) {
  if (document == nullptr) return;
  mDocument = document;
  mPending = true;
  Unsupported = false;
  TIniSection* times = document->FindOrAddSection(u"Times");
  mSlideCount = ReadInteger(times->FindKey(u"opt_slidescount"), 0);
  // Each position key holds the end of its slide, so the last one is the show's length: with 5
  // slides it is opt_synchpos5.
  ShowLength = mSlideCount > 0 ? ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(mSlideCount)), 0) : 0;
}

const TSlmAudioTrack& TSlmAudioParser::GetTrack(int32_t index) const {
  SLM_ASSERT(index >= 0 && index < GetCount(), "Assertion failure");
  return mTracks[size_t(index)];
}

void TSlmAudioParser::AddTrack(const std::u16string& name, int32_t start, int32_t duration, bool isSlideSound) {
  mTracks.push_back({name, start, duration, isSlideSound});
}

bool TSlmAudioParser::CheckTrackFile(const std::u16string& name) {
  if (!name.empty() && FileExistsW(ExpandedFileName(name)) && !IsMidiFile(name)) return true;
  Unsupported = true;
  return false;
}

bool TSlmAudioParser::CheckMusicFiles(TIniFile* document) {
  TIniObject* music = FindMusicObject(document->FindOrAddSection(u"Main"));
  SLM_ASSERT(music != nullptr, "Assertion failure");
  // Collects the media files behind the Music object and stops at the first one that cannot be
  // used.
  TObjectFilesScanner scanner(document->FindSection(u"Tracks"), nullptr);
  for (const std::u16string& name : scanner.CollectFiles(music))
    if (!CheckTrackFile(name)) return false;
  return true;
}

// Needs a play list that is not empty. Music of 40000 ms repeated over a show of 100000 gives
// tracks at 0, 40000 and 80000, the last cut to 20000.
void TSlmAudioParser::LayOutPlayList(int32_t start, int32_t end) {
  int32_t cursor = start;
  size_t index = 0;
  while (true) {
    const TPlayEntry& entry = mPlayList[index];
    // An entry without length would never move the cursor, so a repeating list would loop forever.
    if (entry.Duration == 0) return;
    int32_t length = entry.Duration;
    // The sum is taken in 64 bits so that a long entry cannot overflow it.
    if (int64_t{cursor} + length > end) length = end - cursor;
    AddTrack(entry.FileName, cursor, length, false);
    cursor += length;
    if (end - cursor <= kMinRemainingMs) return;
    if (++index == mPlayList.size()) {
      if (!mRepeat) return;
      index = 0;
    }
  }
}

void TSlmAudioParser::Parse(TIniFile* document) {
  if (!mPending) return;
  // Disarmed before the early returns, so a parse that gives up is not tried again until the next
  // SetProject.
  mPending = false;
  SLM_ASSERT(document != nullptr, "Assertion failure");
  Clear();
  mPlayList.clear();
  mRepeat = false;
  if (ShowLength <= 0) return;
  // One unusable music file leaves the whole show without tracks, the clip sounds included.
  if (!CheckMusicFiles(document)) return;

  // The music play list: the whole music as one description.
  {
    auto reader = MakeRef<TMusicOptionsReader>(document);
    reader->Read(FindMusicObject(document->FindOrAddSection(u"Main")), {}, -1, false);
    if (reader->MusicDuration >= 1) mPlayList.push_back({reader->MusicText, reader->MusicDuration});
    mRepeat = reader->MusicRepeat;
  }
  if (!mPlayList.empty()) LayOutPlayList(0, ShowLength);

  // The sound of each slide's video clips.
  TIniSection* times = document->FindOrAddSection(u"Times");
  // Slides are numbered from 1 without gaps; the first missing section ends the loop.
  for (int32_t n = 1;; ++n) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(n));
    if (slide == nullptr) break;
    // A slide starts where the one before it ends: slide 3 at opt_synchpos2.
    const int32_t start = n == 1 ? 0 : ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n - 1)), 0);
    TExtraMusicItemArray extra;
    CollectSlideVideoSounds(document, Transitions, slide, extra);
    if (extra.empty()) continue;
    // Only clip sounds are read here, without a Music object, so the reader needs no document for
    // slide links.
    auto reader = MakeRef<TMusicOptionsReader>(nullptr);
    reader->Read(nullptr, extra, static_cast<int32_t>(extra.size()) - 1, false);
    if (reader->CommentDuration > 0 && !reader->CommentText.empty())
      AddTrack(reader->CommentText, start, reader->CommentDuration, true);
  }
  mPlayList.clear();
}

std::function<TSlideTransitions(TIniFile* document)> ShowTransitionsHook;

void InstallShowAudioTracks() {
  ShowAudioTracksHook = [](TIniFile* document, std::vector<TShowAudioTrack>& tracks, int32_t& showLength) {
    TSlmAudioParser parser;
    if (ShowTransitionsHook) parser.Transitions = ShowTransitionsHook(document);
    parser.SetProject(document);
    parser.Parse(document);
    tracks.clear();
    for (int32_t i = 0; i < parser.GetCount(); ++i) {
      const TSlmAudioTrack& t = parser.GetTrack(i);
      tracks.push_back({t.FileName, t.Start, t.Duration});
    }
    showLength = parser.ShowLength;
    return !tracks.empty();
  };
}

}  // namespace slm
