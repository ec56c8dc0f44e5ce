// The show's sound track as one PCM stream (16-bit stereo, rendered by the off-line mixer), and
// its writing to a WAV file or its encoding to MP3.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TReelsmithSound;
class TStream;
class TWaveSlmSource;

// (source, bytes done, out cancel, bytes in all)
using TWaveSlmProgress = std::function<void(TWaveSlmSource* source, int64_t done, bool& cancel, int64_t all)>;

// One timed sound of a show: a file name or a composite description, its start on the show's
// time line and how long it plays (ms).
struct TShowAudioTrack {
  std::u16string FileName;
  int32_t Start = 0;
  int32_t Duration = 0;
};

// The audio tracks of a show's document and its length; false (no tracks) for a show without
// sound. The document library fills it at start-up.
using TShowAudioTracksHook = std::function<bool(TIniFile* document, std::vector<TShowAudioTrack>& tracks,
                                                int32_t& showLength)>;
extern TShowAudioTracksHook ShowAudioTracksHook;

class TWaveSlmSource : public TRefObject {
 public:
  explicit TWaveSlmSource(int32_t rate);
  void Dispose() override;

  // The show's tracks as clips of a new mixer; false when the show has no sound. A nil document
  // is an assertion.
  bool Load(TIniFile* document);
  // Takes over a mixer holding the show's clips and the show's length (what loading a show's
  // audio tracks makes).
  void SetMixer(std::unique_ptr<TReelsmithSound> mixer, int32_t showLengthMs);
  // Renders the next count bytes (clamped to the stream's length) into buffer + offset.
  int32_t Read(uint8_t* buffer, int32_t offset, int32_t count);

  int32_t Rate() const { return mRate; }
  int32_t ShowLength() const { return mShowLength; }
  // round(rate x show length / 1000) frames of 4 bytes.
  int64_t StreamLength() const;
  TReelsmithSound* Mixer() const { return mMixer.get(); }

  TWaveSlmProgress OnProgress;

 protected:
  ~TWaveSlmSource() override;

 private:
  int32_t mRate;
  int32_t mShowLength = 0;
  std::unique_ptr<TReelsmithSound> mMixer;
};

// The whole stream as a 16-bit stereo WAV file; false on a cancel or when nothing was written.
bool WriteWavFile(TStream* stream, TWaveSlmSource* source);
// The whole stream as constant-bit-rate MPEG-1 Layer III in stereo; false on a cancel or an
// encoder failure.
bool EncodeMp3(TStream* stream, TWaveSlmSource* source, int32_t bitsPerSecond);
// Writes the source's sound track to the file (WAV or MP3) beside it and renames it into place:
// a failure or a cancel leaves the file as it was. The show length, or 0 on failure.
int32_t WriteSoundTrackFile(TWaveSlmSource* source, const std::u16string& fileName, bool asWav, int32_t bitsPerSecond);

// The show's sound track at 44100 Hz as a WAV or MP3 file (through WriteSoundTrackFile). The show
// length, or 0 for a show without sound or a failure.
int32_t ConvertProjectSound(TIniFile* document, const std::u16string& fileName, bool asWav, int32_t bitsPerSecond,
                            TWaveSlmProgress progress);

}  // namespace slm
