/*
 * Decodes one clip and adds it to a stereo accumulator under a linear gain ramp. Open must succeed
 * first, since it makes the converter that the mixing reads from. Start then places the clip
 * inside the block that reaches it and hands the remainder to Mix, which serves later blocks
 * directly. The gain, the fade flags and the finished flag persist between calls, so a fade can
 * span several blocks.
 */
#include "media/soundtrack/ReelsmithChannel.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/core/kxRounding.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/WavConverter.h"
#include "media/audio/winWavConverters.h"
#include "media/playback/MusicChannel.h"
#include "media/playback/MusicClasses.h"

namespace slm {

namespace {

// A fade-out shorter than this would click.
constexpr int32_t kMinFadeMs = 10;

}  // namespace

TReelsmithChannel::TReelsmithChannel(const std::u16string& fileName, int32_t startMs, int32_t offsetMs,
                                     int32_t durationMs, int32_t fadeInMs, int32_t fadeOutMs)
    : mStart(startMs),
      mEnd(startMs + durationMs),
      mDuration(durationMs),
      mOffset(offsetMs),
      mFileName(fileName),
      mFadeInMs(fadeInMs),
      mFadeOutMs(fadeOutMs) {}

TReelsmithChannel::~TReelsmithChannel() { Close(); }

// The converter goes before the stream because Open gave it a pointer to that stream. Both
// pointers end up null, so a second call finds nothing to release.
void TReelsmithChannel::Close() {
  FreeAndNil(mConverter);
  if (mStream != nullptr) {
    StreamWrapper()->CloseStream(nullptr, mStream, TStreamCloser());
    mStream = nullptr;
  }
}

bool TReelsmithChannel::Open(const TWaveFormatEx& format) {
  Close();
  mFormat = format;
  mFinished = false;
  mInfo.Clear();
  // When the hook supplies the info no stream is opened, so of the kinds below just
  // kMediaComposite can still get a converter.
  if (MusicInfoHook == nullptr || !MusicInfoHook(WideToUTF8(mFileName), mInfo)) {
    try {
      mStream = StreamWrapper()->OpenStream(nullptr, mFileName, TStreamOpener());
    } catch (const std::exception&) {
      return false;
    }
    if (mStream == nullptr || !ExtractMediaInfo(mStream, mFileName, mInfo)) return false;
    StreamWrapper()->Seek(mStream, 0, 0);
  }
  switch (mInfo.Kind) {
    case kMediaPcm:
    case kMediaAdpcm:
    case kMediaMpeg:
    case kMediaWma:
    case kMediaOgg:
      if (mStream != nullptr) mConverter = CreateConverterByKind(mStream, mFileName, mInfo);
      break;
    case kMediaComposite:
      if (VirtualConverterFactory != nullptr) mConverter = VirtualConverterFactory(nullptr, mFileName, mInfo);
      break;
    default:
      break;
  }
  if (mConverter == nullptr) return false;
  mConverter->Stream = mStream;
  mFadingIn = false;
  mFadingOut = false;
  // A converter that cannot open its source would mix garbage or silence: the clip is not playable.
  bool opened = false;
  try {
    opened = mConverter->Open(mInfo);
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    Close();
    return false;
  }
  mConverter->SetOutputFormat(mFormat);
  return true;
}

void TReelsmithChannel::Start(int32_t* accumulator, int32_t n, int32_t t) {
  const int32_t rate = static_cast<int32_t>(mFormat.SamplesPerSec);
  // Without a requested fade-in a 10 ms ramp is used: at 44100 Hz that is 441 frames and a gain
  // step of 1/441.
  mFadeInFrames = mFadeInMs > 0 ? static_cast<int32_t>(int64_t(mFadeInMs) * rate / 1000) : rate * kMinFadeMs / 1000;
  if (mFadeInFrames > 0) {
    mFadingIn = true;
    mGain = 0.0;
    mGainStep = 1.0 / mFadeInFrames;
  }
  mConverter->Reset(mOffset);
  // A clip cannot begin before the block that reached it.
  const int32_t e = std::max(0, RoundHalfEven((mStart - t) / 1000.0 * rate));
  if (n - e >= 0) Mix(accumulator + 2 * e, n - e, t + RoundHalfEven(e / double(rate) * 1000.0));
}

void TReelsmithChannel::Mix(int32_t* accumulator, int32_t n, int32_t t) {
  if (mConverter == nullptr) {
    mFinished = true;
    return;
  }
  if (mFadeOutMs < kMinFadeMs) mFadeOutMs = kMinFadeMs;
  const int32_t rate = static_cast<int32_t>(mFormat.SamplesPerSec);
  const int32_t align = mFormat.BlockAlign;
  mFinished = !mConverter->Fill(n * align);
  const auto* samples = reinterpret_cast<const int16_t*>(mConverter->Output()->Data());
  // Only a block that reaches the fade-out needs the per-frame check.
  const bool mayFade = t + RoundHalfEven(n / double(rate) * 1000.0) + mFadeOutMs >= mEnd;
  for (int32_t i = 0; i < n; ++i) {
    // With mEnd 10000 and a 500 ms fade-out, the ramp begins at the first frame at or after 9500
    // ms. It descends from the current gain, so a fade-in cut short does not jump to full volume
    // first.
    if (mayFade && !mFadingOut && t + RoundHalfEven(i / double(rate) * 1000.0) + mFadeOutMs >= mEnd) {
      mFadeOutFrames = static_cast<int32_t>(int64_t(mFadeOutMs) * rate / 1000);
      mFadingIn = false;
      mFadingOut = true;
      mGainStep = mFadeOutFrames > 0 ? 1.0 / mFadeOutFrames : 1.0;
    }
    const bool fading = mFadingIn || mFadingOut;
    for (int c = 0; c < 2; ++c) {
      const int32_t x = samples[2 * i + c];
      accumulator[2 * i + c] += fading ? RoundHalfEven(x * mGain) : x;
    }
    if (mFadingIn) {
      mGain += mGainStep;
      if (mGain >= 1.0) mFadingIn = false;
    } else if (mFadingOut) {
      mGain -= mGainStep;
      // The gain is held at 0, so the frames left in the block add nothing, and the finished flag
      // lets the caller retire the clip.
      if (mGain <= 0.0) {
        mGain = 0.0;
        mFinished = true;
      }
    }
  }
  mConverter->Output()->Consume(n * align);
}

}  // namespace slm
