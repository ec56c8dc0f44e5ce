// One timed sound clip of the off-line mixer: its decoder is opened when the render reaches the
// clip, and it adds its frames, faded in and out, into the mixer's 32-bit accumulator.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TStream;
class TWavConverter;

class TReelsmithChannel : public TObject {
 public:
  TReelsmithChannel(const std::u16string& fileName, int32_t startMs, int32_t offsetMs, int32_t durationMs,
                    int32_t fadeInMs, int32_t fadeOutMs);
  ~TReelsmithChannel() override;

  // Makes and opens the clip's converter with its output at the format; false when the clip
  // cannot be decoded (no stream, no converter for its kind, or the converter refused to open).
  bool Open(const TWaveFormatEx& format);
  // Positions the converter at the clip's file offset and mixes the part of a block of n frames
  // starting at time t (ms) that the clip covers.
  void Start(int32_t* accumulator, int32_t n, int32_t t);
  // Adds n frames into the accumulator, the first at time t (ms).
  void Mix(int32_t* accumulator, int32_t n, int32_t t);

  int32_t StartTime() const { return mStart; }
  int32_t EndTime() const { return mEnd; }
  bool Finished() const { return mFinished; }

 private:
  void Close();

  int32_t mStart;
  int32_t mEnd;
  int32_t mDuration;
  int32_t mOffset;
  std::u16string mFileName;
  TMediaInfo mInfo;
  TWavConverter* mConverter = nullptr;
  TStream* mStream = nullptr;
  TWaveFormatEx mFormat;
  double mGain = 1.0;
  double mGainStep = 0.0;
  int32_t mFadeInFrames = 0;
  int32_t mFadeOutFrames = 0;
  bool mFadingIn = false;
  bool mFadingOut = false;
  bool mFinished = false;
  int32_t mFadeInMs;
  int32_t mFadeOutMs;
};

}  // namespace slm
