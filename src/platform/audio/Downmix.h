// The one fold of 5.1 sound (front left, front right, centre, low frequencies, back left, back
// right) to stereo, for every path a six-channel source takes to the output.
#pragma once

namespace slm::platform {

// Centre and each back channel at -3 dB into their sides, the low frequencies left out, scaled so
// that full signals on every channel cannot clip (the fold ffmpeg's -ac 2 makes).
inline void Downmix51(const float* s, float& left, float& right) {
  constexpr float kSide = 0.70710678f;
  constexpr float kScale = 1.0f / (1.0f + 2.0f * kSide);
  const float centre = kSide * s[2];
  left = (s[0] + centre + kSide * s[4]) * kScale;
  right = (s[1] + centre + kSide * s[5]) * kScale;
}

}  // namespace slm::platform
