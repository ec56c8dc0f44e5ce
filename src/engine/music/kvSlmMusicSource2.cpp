/*
 * Builds the music schedule once, in the constructor: a play list for the main music and a record
 * per slide with its timing and sound comment. The texts and durations come from a reader made by
 * ShowMusicReaderCreator; without one, the slides keep their timings but get no comments.
 * Afterwards the player only looks things up by index.
 */
#include "engine/music/kvSlmMusicSource2.h"

#include <cmath>

#include "engine/timing/kvSlmSlideRandom.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"

namespace slm {

TShowMusicReaderCreator ShowMusicReaderCreator = nullptr;

int32_t TPlayList::Add(const TMusicItemInfo& item) {
  mItems.push_back(item);
  // Length is the furthest end of the items, not their sum. AddItem uses it as the next start, so
  // durations 30000 and 20000 begin at 0 and 30000 and give Length 50000.
  Length = std::max(Length, item.Start + item.Duration);
  return Count() - 1;
}

void TPlayList::AddItem(const std::u16string& name, double duration) { Add(TMusicItemInfo{name, Length, 0, duration}); }

TMusicItemInfo TPlayList::GetItem(int32_t index) const {
  SLM_ASSERT(index >= 0, "Assertion failure");
  if (mItems.empty()) return TMusicItemInfo{};
  TMusicItemInfo item = mItems[static_cast<size_t>(index % Count())];
  // Indexes past the end continue into later rounds: with two items and Length 50000, index 3 is
  // the second item moved on by 50000.
  item.Start += (index / Count()) * Length;
  return item;
}

TIniObject* FindMusicObject(TIniList* list) {
  if (list == nullptr) return nullptr;
  for (TIniObject* object = list->FirstObject(); object != nullptr; object = list->NextObject(object))
    if (SameTextW(object->GetValue(), u"Music")) return object;
  return nullptr;
}

namespace {

// A Music object whose comment names a file.
bool HasNamedSoundComment(TIniObject* music) {
  if (music == nullptr) return false;
  for (TIniObject* child = music->FirstObject(); child != nullptr; child = music->NextObject(child))
    if (SameTextW(child->GetValue(), u"TSoundComment") && !child->ReadString(u"FileName", u"").empty()) return true;
  return false;
}

}  // namespace

TSlmMusicSource::TSlmMusicSource(TSlmSource* source) : mSource(source) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  mDocument = source->Document;
  mPlayList = New<TPlayList>();
  TIniObject* mainMusic = FindMusicObject(source->MainSection);
  // Leaves the play list and the slide records empty, so GetCount must not be taken for the show's
  // slide count.
  if (mainMusic != nullptr && mainMusic->ReadBool(u"music_disable", false)) return;
  MusicEnabled = true;
  TRef<TShowMusicReader> reader;
  if (ShowMusicReaderCreator != nullptr) reader = TRef<TShowMusicReader>::Adopt(ShowMusicReaderCreator(source));
  if (reader) {
    // The main music always plays in its stored order.
    const TShowMusicText music = reader->ReadMain(mainMusic);
    if (music.Duration > 0) mPlayList->Add(TMusicItemInfo{music.Text, 0, 0, static_cast<double>(music.Duration)});
    mPlayList->Loop = music.Repeat;
  }
  if (TIniSection* main = source->MainSection) {
    // Both options are read before BuildSlides, which needs FullPlay to measure the sound spans.
    SyncMode = main->ReadBool(u"opt_syncmode", false);
    FullPlay = main->ReadBool(u"opt_fullyplaysound", false);
  }
  BuildSlides(reader.Get());
}

void TSlmMusicSource::Dispose() {
  for (TSlideMusicInfo* info : mSlides) slm::Free(info);
  mSlides.clear();
  FreeAndNil(mPlayList);
  TRefObject::Dispose();
}

TSlideMusicInfo* TSlmMusicSource::GetItem(int32_t index) const {
  SLM_ASSERT(index >= 0 && index < GetCount(), "Assertion failure");
  return mSlides[static_cast<size_t>(index)];
}

double TSlmMusicSource::GetShowLength() const { return mSource->ShowLength; }

TIniSection* TSlmMusicSource::SectionOf(int32_t playIndex) {
  TIniSection* section = mSource->SlideSection(playIndex);
  SLM_ASSERT(section != nullptr, "Slide not Found");
  return section;
}

// Here i is the index of the slide after the one being measured. With i 2 and the next named
// comment on slide 4, the timing of slide 3 is returned; with none, that of the last slide.
TSlideInfo TSlmMusicSource::FindSoundSpanEnd(int32_t i) {
  int32_t a = i;
  while (a < mSource->SlideCount && !HasNamedSoundComment(FindMusicObject(SectionOf(a)))) ++a;
  TSlideInfo info;
  mSource->SlideTiming(a - 1, info);
  return info;
}

void TSlmMusicSource::BuildSlides(TShowMusicReader* reader) {
  for (int32_t i = 1; i <= mSource->SlideCount; ++i) {
    TSlideMusicInfo* record = New<TSlideMusicInfo>();
    // Slides without sound get a record too, which keeps the list index equal to the play index.
    mSlides.push_back(record);
    mSource->SlideTiming(i - 1, record->Timing);
    TIniSection* section = SectionOf(i - 1);
    if (reader == nullptr) continue;
    TIniObject* music = FindMusicObject(section);
    const int32_t extras = reader->CollectExtraSounds(section);
    if (music == nullptr && extras == 0) continue;
    const double spanEnd = FullPlay ? FindSoundSpanEnd(i).End : record->Timing.End;
    // The time the sound may take: a slide from 8000 to 12000 gives 4000, or 12000 under FullPlay
    // when the span reaches 20000.
    const auto limit = static_cast<int32_t>(std::nearbyint(spanEnd - record->Timing.Start));
    const TShowMusicText comment = reader->ReadSlide(music, limit);
    SLM_ASSERT(comment.Duration >= 0, "Incorrect music time");
    if (comment.Duration > 0) {
      record->Comment = comment.Text;
      record->CommentDuration = comment.Duration;
    }
  }
}

}  // namespace slm
