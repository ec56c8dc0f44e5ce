/*
 * Resamples blocks of PCM. Prepare stores the formats and counts the output, then Convert reads
 * the same frames one by one as pairs of 16-bit values, interpolates wherever the phase falls and
 * writes the results. Convert works on what the last Prepare stored, so the two go in that order.
 * History and phase run on from block to block, which joins the blocks without a seam as long as
 * they come in stream order.
 */
#include "media/audio/PcmResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/Downmix.h"

namespace slm {

namespace {

int32_t Sample16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

int32_t ClampSample(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// 2P(t) of the parabola through x0 (t = 0), x1 (t = 1) and x2 (t = 2), rounded half to even, then
// halved toward zero and clamped.
int32_t Interpolate(double x0, double x1, double x2, double t) {
  // At t = 1 this is 2 * x1, so x1 comes back exactly. With 0, 100, 200 and t = 1.5 it is 0 + 150
  // + 150 = 300, halved to 150. The parabola can overshoot its points, hence the clamp.
  const double twice = x0 * (t - 1) * (t - 2) + 2 * x1 * t * (2 - t) + x2 * t * (t - 1);
  const auto rounded = static_cast<int64_t>(std::nearbyint(twice));
  return ClampSample(rounded / 2);
}

void WriteSample(uint8_t*& out, int32_t bits, int32_t value) {
  // 8-bit output is unsigned around 128: -32768 becomes 0 and 32767 becomes 127 + 128 = 255.
  if (bits == 8) {
    *out++ = static_cast<uint8_t>(value / 256 + 128);
  } else {
    const auto s = static_cast<int16_t>(value);
    std::memcpy(out, &s, 2);
    out += 2;
  }
}

bool Readable(const TWaveFormatEx& f) {
  return f.Channels >= 1 && (f.BitsPerSample == 8 || f.BitsPerSample == 16 || f.BitsPerSample == 24 ||
                             f.BitsPerSample == 32) && f.SamplesPerSec > 0;
}

bool Writable(const TWaveFormatEx& f) {
  return (f.Channels == 1 || f.Channels == 2) && (f.BitsPerSample == 8 || f.BitsPerSample == 16) &&
         f.SamplesPerSec > 0;
}

}  // namespace

// Samples become 16-bit values in a wider integer: 8-bit centred and scaled, 24 and 32-bit integer
// samples by their upper two bytes, float samples scaled by 32767, rounded and clamped.
void TPcmResampler::ReadFrame(const uint8_t* p, int32_t& a, int32_t& b) const {
  const int32_t bytes = mInput.BitsPerSample / 8;
  auto sample = [&](int32_t c) -> int32_t {
    const uint8_t* s = p + c * bytes;
    switch (mInput.BitsPerSample) {
      case 8:
        return (int32_t{s[0]} - 128) * 256;
      case 16:
        return Sample16(s);
      case 24:
        // The lowest byte comes first and is dropped: 56 34 12 (hex) reads as 0x1234.
        return Sample16(s + 1);
      default:
        if (mInput.FormatTag == WAVE_FORMAT_IEEE_FLOAT) {
          float f;
          std::memcpy(&f, s, 4);
          // NaN fails both comparisons and becomes 0.
          if (!std::isfinite(f)) return f > 0 ? 32767 : (f < 0 ? -32768 : 0);
          return ClampSample(static_cast<int64_t>(std::nearbyint(std::clamp(f * 32767.0, -65536.0, 65536.0))));
        }
        return Sample16(s + 2);
    }
  };
  switch (mInput.Channels) {
    case 1:
      a = b = sample(0);
      break;
    case 6: {
      // The output's fold, so that a file sounds alike whatever its format.
      const float s[6] = {float(sample(0)), float(sample(1)), float(sample(2)),
                          float(sample(3)), float(sample(4)), float(sample(5))};
      float left = 0, right = 0;
      platform::Downmix51(s, left, right);
      a = static_cast<int32_t>(std::lrint(left));
      b = static_cast<int32_t>(std::lrint(right));
      break;
    }
    default:
      a = sample(0);
      b = sample(1);
      break;
  }
}

int32_t TPcmResampler::Prepare(const TWaveFormatEx& input, const TWaveFormatEx& output, int32_t inputBytes) {
  mInput = input;
  mOutput = output;
  mFrames = 0;
  mOutputBytes = 0;
  if (!Readable(input) || !Writable(output) || inputBytes <= 0) return 0;
  mInputFrameBytes = input.Channels * (input.BitsPerSample / 8);
  mFrames = inputBytes / mInputFrameBytes;
  const double step = double(input.SamplesPerSec) / output.SamplesPerSec;
  double phase = mPhase;
  int64_t positions = 0;
  // Runs Convert's loop on a copy of the phase, so the count matches what Convert writes. From
  // 44100 to 22050 Hz the step is 2: with phase 0, three frames give outputs at frames 1 and 3.
  for (int32_t k = 1; k <= mFrames; ++k) {
    while (k > phase) {
      ++positions;
      phase += step;
    }
  }
  mOutputBytes = static_cast<int32_t>(positions * output.Channels * (output.BitsPerSample / 8));
  return mOutputBytes;
}

int32_t TPcmResampler::Convert(const uint8_t* source, uint8_t* dest) {
  if (mFrames == 0) return 0;
  const double step = double(mInput.SamplesPerSec) / mOutput.SamplesPerSec;
  const int32_t bits = mOutput.BitsPerSample;
  const bool mono = mOutput.Channels == 1;
  uint8_t* out = dest;
  int32_t k = 0;
  for (const uint8_t* p = source; k < mFrames; p += mInputFrameBytes) {
    int32_t a = 0, b = 0;
    ReadFrame(p, a, b);
    ++k;
    while (k > mPhase) {
      // The phase lies from k - 1 up to but not including k here, so t runs from 1 to below 2:
      // between the newer history sample and the current one.
      const double t = mPhase + 2 - k;
      const int32_t outA = Interpolate(mHistory[0][0], mHistory[0][1], a, t);
      const int32_t outB = mInput.Channels == 1 ? outA : Interpolate(mHistory[1][0], mHistory[1][1], b, t);
      if (mono) {
        WriteSample(out, bits, (outA + outB) / 2);
      } else {
        WriteSample(out, bits, outA);
        WriteSample(out, bits, outB);
      }
      mPhase += step;
    }
    mHistory[0][0] = mHistory[0][1];
    mHistory[0][1] = a;
    mHistory[1][0] = mHistory[1][1];
    mHistory[1][1] = b;
  }
  // Makes the phase relative to the next block's first frame: three frames at step 2 end at 4 - 3
  // = 1, so the next output falls on that block's second frame.
  mPhase -= k;
  return static_cast<int32_t>(out - dest);
}

}  // namespace slm
