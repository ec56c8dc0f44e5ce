// The off-line mixer of a whole show's sound: timed clips rendered block by block, faster than
// real time and without an output device, into 16-bit stereo PCM at a chosen rate.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/audio/MusicTypes.h"

namespace slm {

class TChannelList;

class TReelsmithSound : public TObject {
 public:
  explicit TReelsmithSound(int32_t sampleRate);
  ~TReelsmithSound() override;

  void AddClip(const std::u16string& fileName, int32_t startMs, int32_t offsetMs, int32_t durationMs,
               int32_t fadeInMs, int32_t fadeOutMs);
  // Back to time 0 with the clips in start order.
  void StartRender();
  // The next byteCount bytes of the mix (whole frames; a broken last frame is silence).
  void Render(uint8_t* destination, int32_t byteCount);
  int32_t GetSampleRate() const { return static_cast<int32_t>(mFormat.SamplesPerSec); }
  const TWaveFormatEx& Format() const { return mFormat; }
  // Releases every clip.
  void Clear();

  int32_t PendingCount() const;
  int32_t PlayingCount() const;
  int32_t FinishedCount() const;

 private:
  TChannelList* mPending;
  TChannelList* mPlaying;
  TChannelList* mFinished;
  TWaveFormatEx mFormat;
  double mPosition = 0.0;
  // Reused between blocks; grows only for a larger block.
  std::vector<int32_t> mAccumulator;
};

}  // namespace slm
