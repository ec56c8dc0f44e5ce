// Converts the rate, channel count and sample size of PCM blocks by quadratic interpolation,
// keeping its history and phase from block to block.
//
// Input: 8, 16, 24 or 32-bit integer samples, or 32-bit float (format tag 3); one, two or six
// channels (six are folded to two: front, centre, low frequencies and back of each side). Other
// channel counts give their first two channels. Output: one or two channels of 8 or 16 bits.
// A new resampler starts with zero history: its first output sample is that history (one input
// frame of delay).
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TPcmResampler : public TObject {
 public:
  // Stores the parameters of a block of inputBytes and returns the bytes Convert will write for its
  // whole frames; the phase does not change.
  int32_t Prepare(const TWaveFormatEx& input, const TWaveFormatEx& output, int32_t inputBytes);
  // Converts the prepared block's whole frames from source into dest; the bytes written.
  int32_t Convert(const uint8_t* source, uint8_t* dest);
  // The input bytes of the prepared block's whole frames (what Convert takes).
  int32_t PreparedInputBytes() const { return mFrames * mInputFrameBytes; }
  double Phase() const { return mPhase; }

 private:
  void ReadFrame(const uint8_t* p, int32_t& a, int32_t& b) const;

  TWaveFormatEx mInput;
  TWaveFormatEx mOutput;
  int32_t mInputFrameBytes = 0;
  int32_t mFrames = 0;
  int32_t mOutputBytes = 0;
  double mHistory[2][2] = {{0, 0}, {0, 0}};  // per channel: older, newer
  double mPhase = 0.0;
};

}  // namespace slm
