/*
 * Moves clips through three lists, pending, playing and finished, while Render produces
 * consecutive blocks of PCM. Clips are added first, then StartRender sorts them and resets the
 * clock, and each Render call with a positive size advances that clock by the length of its block.
 * Whichever list holds a clip owns it until Clear.
 */
#include "media/soundtrack/ReelsmithSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/WavConverter.h"
#include "media/soundtrack/ReelsmithChannel.h"

namespace slm {

namespace {

int CompareClipStart(TObject* a, TObject* b) {
  const int32_t x = static_cast<TReelsmithChannel*>(a)->StartTime();
  const int32_t y = static_cast<TReelsmithChannel*>(b)->StartTime();
  return x < y ? -1 : (x > y ? 1 : 0);
}

TReelsmithChannel* ClipAt(TChannelList* list, int32_t i) { return static_cast<TReelsmithChannel*>(list->GetItem(i)); }

}  // namespace

TReelsmithSound::TReelsmithSound(int32_t sampleRate)
    : mPending(New<TChannelList>()),
      mPlaying(New<TChannelList>()),
      mFinished(New<TChannelList>()),
      mFormat(PcmWaveFormat(2, sampleRate, 16)) {}

TReelsmithSound::~TReelsmithSound() {
  Clear();
  FreeAndNil(mPending);
  FreeAndNil(mPlaying);
  FreeAndNil(mFinished);
}

void TReelsmithSound::AddClip(const std::u16string& fileName, int32_t startMs, int32_t offsetMs, int32_t durationMs,
                              int32_t fadeInMs, int32_t fadeOutMs) {
  mPending->Add(new TReelsmithChannel(fileName, startMs, offsetMs, durationMs, fadeInMs, fadeOutMs));
}

void TReelsmithSound::StartRender() {
  mPosition = 0.0;
  // Render examines just the first pending clip, so the list has to be in start order.
  mPending->Sort(CompareClipStart);
}

void TReelsmithSound::Clear() {
  for (TChannelList* list : {mPending, mPlaying, mFinished}) list->FreeItems();
}

int32_t TReelsmithSound::PendingCount() const { return mPending->Count(); }
int32_t TReelsmithSound::PlayingCount() const { return mPlaying->Count(); }
int32_t TReelsmithSound::FinishedCount() const { return mFinished->Count(); }

void TReelsmithSound::Render(uint8_t* destination, int32_t byteCount) {
  if (byteCount <= 0) return;
  const int32_t n = byteCount / mFormat.BlockAlign;
  if (mAccumulator.size() < size_t(n) * 2) mAccumulator.resize(size_t(n) * 2);
  int32_t* acc = mAccumulator.data();
  std::fill_n(acc, size_t(n) * 2, 0);
  // The position stays fractional: 4096 bytes at 176400 bytes per second last 23.22 ms, and
  // rounding it at each block would let the clock drift. Just t, passed to the clips, is rounded.
  const double blockEnd = mPosition + byteCount / double(mFormat.AvgBytesPerSec) * 1000.0;
  const int32_t t = static_cast<int32_t>(std::nearbyint(mPosition));

  // Playing clips are mixed before pending ones start, or a clip started in this block would be
  // mixed twice. Going backwards keeps the remaining indexes valid after Extract.
  for (int32_t i = mPlaying->Count() - 1; i >= 0; --i) {
    TReelsmithChannel* clip = ClipAt(mPlaying, i);
    clip->Mix(acc, n, t);
    if (clip->Finished()) mFinished->Add(mPlaying->Extract(i));
  }
  while (mPending->Count() > 0 && ClipAt(mPending, 0)->StartTime() <= blockEnd) {
    TReelsmithChannel* clip = static_cast<TReelsmithChannel*>(mPending->Extract(0));
    if (clip->Open(mFormat)) {
      clip->Start(acc, n, t);
      (clip->Finished() ? mFinished : mPlaying)->Add(clip);
    } else {
      mFinished->Add(clip);
    }
  }

  auto* out = reinterpret_cast<int16_t*>(destination);
  // Two clips at 20000 sum to 40000 in the accumulator and are limited to 32767 here instead of
  // wrapping around.
  for (int32_t i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
  std::memset(destination + n * mFormat.BlockAlign, 0, size_t(byteCount - n * mFormat.BlockAlign));
  mPosition = blockEnd;
}

}  // namespace slm
