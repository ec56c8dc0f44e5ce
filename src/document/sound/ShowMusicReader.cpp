/*
 * Adapts the project's music reader to the interface the show engine calls. One reader serves both
 * the show's music and the slide comments, and each call copies its results out before the next
 * Read. A slide takes two calls in order: CollectExtraSounds fills the shared list of clip sounds,
 * then ReadSlide mixes that list with the slide's comment.
 */
#include "document/sound/ShowMusicReader.h"

#include "document/sound/MusicOptionsReader.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"

namespace slm {

namespace {

class TProjectMusicReader : public TShowMusicReader {
 public:
  explicit TProjectMusicReader(TSlmSource* source)
      : mSource(source), mReader(TRef<TMusicOptionsReader>::Adopt(New<TMusicOptionsReader>(source->Document))) {}

  TShowMusicText ReadMain(TIniObject* music) override {
    // The reader is shared, so a limit left by an earlier ReadSlide must be cleared here.
    mReader->CommentLimit = 0;
    mReader->Read(music, {}, -1, true);
    return TShowMusicText{mReader->MusicText, mReader->MusicDuration, mReader->MusicRepeat};
  }

  int32_t CollectExtraSounds(TIniSection* section) override {
    TSlideTransitions transitions;
    transitions.SlideCount = mSource->SlideCount;
    transitions.Time = [source = mSource](int32_t index) { return static_cast<int32_t>(source->TransitionTime(index)); };
    CollectSlideVideoSounds(mSource->Document, transitions, section, mExtras);
    return static_cast<int32_t>(mExtras.size());
  }

  TShowMusicText ReadSlide(TIniObject* music, int32_t limitMs) override {
    mReader->CommentLimit = limitMs;
    // With no clip sounds the last index is -1, an empty range.
    mReader->Read(music, mExtras, static_cast<int32_t>(mExtras.size()) - 1, false);
    return TShowMusicText{mReader->CommentText, mReader->CommentDuration, false};
  }

 protected:
  ~TProjectMusicReader() override = default;

 private:
  TSlmSource* mSource;
  TRef<TMusicOptionsReader> mReader;
  TExtraMusicItemArray mExtras;
};

}  // namespace

void InstallShowMusicReader() {
  ShowMusicReaderCreator = [](TSlmSource* source) -> TShowMusicReader* { return New<TProjectMusicReader>(source); };
}

}  // namespace slm
