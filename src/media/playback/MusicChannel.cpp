/*
 * Turns converter output into sound that fades in and out. Open gets the stream and the converter,
 * Prepare reads a first block ahead, and Start lets the buffer play; from then on the buffer's
 * thread pulls data through the callbacks, which scale it in Process. Control calls leave their
 * wishes in atomics such as the state, the gain step and the fade-out length, and the callbacks
 * act on them. The end of a fade and the end of the source both lead to ScheduleDisposal, which
 * hands the playback to the disposal thread; IsDue then tells when it may be freed.
 */
#include "media/playback/MusicChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/kxSysUtils.h"
#include "media/audio/LocalBuffer.h"
#include "media/audio/WavConverter.h"
#include "media/audio/winWavConverters.h"
#include "media/playback/ChannelKiller.h"

namespace slm {

TVirtualConverterFactory VirtualConverterFactory = nullptr;

// Process scales 8 and 16 bit samples only, so deeper or float sources are announced in the
// standard format. Compressed formats become 16 bit PCM with the source's rate and channels:
// stereo at 44100 Hz gives a BlockAlign of 4 and 176400 bytes per second. PCM of 8 or 16 bits
// passes unchanged.
TWaveFormatEx PlaybackFormatOf(const TMediaInfo& info) {
  const TWaveFormatEx& source = info.Format();
  if (info.Kind == kMediaFloat || source.BitsPerSample == 24 || source.BitsPerSample == 32) return StdPcmFormat;
  if (source.FormatTag != WAVE_FORMAT_PCM) {
    TWaveFormatEx f = source;
    f.FormatTag = WAVE_FORMAT_PCM;
    f.BitsPerSample = 16;
    f.BlockAlign = static_cast<uint16_t>(2 * f.Channels);
    f.AvgBytesPerSec = f.BlockAlign * f.SamplesPerSec;
    f.Size = 0;
    return f;
  }
  return source;
}

TMusicChannel::TMusicChannel(TChannelMusic* owner, TWaveOutDevice* device, const TMediaInfo& info)
    : mOwner(owner), mInfo(info), mFormat(PlaybackFormatOf(info)) {
  mFrameBytes = mFormat.BitsPerSample * mFormat.Channels / 8;
  mBuffer = device != nullptr ? device->CreateBuffer(mFormat) : nullptr;
  if (mBuffer == nullptr) return;
  mBuffer->OnPrefill = [this](TWaveOutBuffer*, uint8_t* data, uint32_t bytes, uint32_t) { OnFirstFill(data, bytes); };
  mBuffer->OnFadeOut = [this](TWaveOutBuffer*, uint8_t* data, uint32_t bytes, uint32_t) {
    OnFadeOutRewrite(data, bytes);
  };
  mBuffer->OnRefill = [this](TWaveOutBuffer*, uint8_t* data, uint32_t bytes, uint32_t) {
    OnRefillFromConverter(data, bytes);
  };
  mCreated = true;
}

void TMusicChannel::Dispose() {
  // The buffer first: its thread stops before anything it uses goes.
  FreeAndNil(mBuffer);
  FreeAndNil(mConverter);
  ReleaseAudioBlock(mPreRead, mPreReadBlock);
  mPreRead = nullptr;
  if (mStream != nullptr) {
    TChannelMusic* owner = mOwner;
    // Once the player is gone, its closer is no longer called; an empty one is passed instead.
    const bool hooks = owner != nullptr && owner->GetPlayer() != nullptr;
    StreamWrapper()->CloseStream(owner, mStream, hooks ? mCloser : TStreamCloser());
    mStream = nullptr;
  }
  TRefObject::Dispose();
}

bool TMusicChannel::Open(const std::u16string& fileName) {
  TChannelMusic* owner = mOwner;
  SLM_ASSERT(owner != nullptr, "Assertion failure");
  if (!mCreated) return false;
  mFileName = fileName;
  TMusicPlayer* player = owner->GetPlayer();
  const TStreamOpener opener = player != nullptr ? player->GetStreamOpener() : TStreamOpener();
  mCloser = player != nullptr ? player->GetStreamCloser() : TStreamCloser();
  const std::u16string name = StripStreamSuffix(fileName);
  TStreamWrapperClass* registry = StreamWrapper();
  // A vetoed name and a failed open both leave mStream null, which sends the name on to the
  // virtual converter below.
  if (SourceOpenVetoHook == nullptr || !SourceOpenVetoHook(name)) {
    try {
      if (mInfo.Kind == kMediaMpeg && mInfo.RiffFlag != 0 && mInfo.DataOffset != 0) {
        mStream = registry->OpenShiftedStream(owner, name, opener, mInfo.DataOffset);
        // The shifted stream already begins at the audio data, so the converter must not skip the
        // offset a second time.
        mInfo.DataOffset = 0;
      } else {
        mStream = registry->OpenStream(owner, name, opener);
      }
    } catch (const std::exception&) {
      mStream = nullptr;
    }
  }
  // A source that cannot be opened is no playback (only composite sources have no stream).
  if (mStream == nullptr && VirtualConverterFactory == nullptr) return false;
  if (mStream != nullptr)
    mConverter = ConverterFactory != nullptr ? ConverterFactory(mStream, fileName, mInfo) : nullptr;
  else
    mConverter = VirtualConverterFactory(player, fileName, mInfo);
  if (mConverter == nullptr) return false;
  mConverter->Stream = mStream;
  try {
    return mConverter->Open(mInfo);
  } catch (const std::exception&) {
    return false;
  }
}

// Stopping the buffer and closing the stream both still need mOwner, so it is cleared last.
// Dispose later finds both pointers null and leaves the owner alone.
void TMusicChannel::DetachOwner() {
  // The buffer's thread ends before the owner goes, so no callback sees it half gone.
  FreeAndNil(mBuffer);
  if (mStream != nullptr) {
    StreamWrapper()->CloseStream(mOwner, mStream, mOwner.load()->GetPlayer() != nullptr ? mCloser : TStreamCloser());
    mStream = nullptr;
  }
  mOwner = nullptr;
}

// May be called again before Start, as a seek does: the converter is reset and the block already
// acquired is filled anew. OnFirstFill later plays this block, so starting needs no converter
// work.
void TMusicChannel::Prepare(int32_t ms) {
  mStartPosition = ms;
  SLM_ASSERT(mState == kPrepared, "Assertion failure");
  mConverter->Reset(ms);
  const uint32_t n = mBuffer->GetPrefillSize();
  if (mPreRead == nullptr) mPreRead = AcquireAudioBlock(n, mPreReadBlock);
  mPreReadBytes = n;
  mEndReached = !mConverter->Fill(static_cast<int32_t>(n));
  std::memcpy(mPreRead, mConverter->Output()->Data(), n);
  mConverter->Output()->Consume(static_cast<int32_t>(n));
}

void TMusicChannel::Start(int32_t fadeMs) {
  if (mPreRead == nullptr) Prepare(0);
  mState = kPlaying;
  // At least one frame, so the step never divides by zero. A fade of 10 ms at 44100 Hz takes 441
  // frames, each adding 1/441 to the gain.
  mFadeInFrames = std::max(1, static_cast<int32_t>(int64_t{fadeMs} * mFormat.SamplesPerSec / 1000));
  mFadingIn = true;
  mGain = 0.0f;
  mStep = 1.0f / mFadeInFrames;
  mBuffer->Play();
}

// The fade starts from the gain reached, not from 1: stopped halfway through its fade-in, a
// playback is silent after about half the frames. A negative fade is ignored, and 0 becomes a
// single frame.
void TMusicChannel::BeginStop(int32_t fadeMs) {
  int64_t frames = int64_t{fadeMs} * mFormat.SamplesPerSec / 1000;
  if (frames < 0) return;
  if (frames == 0) frames = 1;
  mFadingIn = false;
  mStep = 1.0f / static_cast<float>(frames);
  mState = kFadingOut;
  // The source may have ended and set a deadline already; this lets ScheduleDisposal replace it
  // with one that fits the fade.
  mRearm = true;
  // CopyWithGain takes a value above 0 as the sign to fade out, so the step has to be set before
  // it.
  mFadeOutFrames = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
  mBuffer->RequestFadeOut();
}

int32_t TMusicChannel::GetPlayedMs() { return (mBuffer != nullptr ? mBuffer->GetPlayedMs() : 0) + mStartPosition; }

void TMusicChannel::SetGain(float gain) {
  if (mBuffer != nullptr) mBuffer->SetVolume(gain);
}

bool TMusicChannel::IsDue() const {
  const int32_t deadline = mDeadline;
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms.
  if (deadline < 0 || int64_t{static_cast<uint32_t>(GetTickMs() - mDeadlineStart)} <= deadline) return false;
  // Asked on the disposal thread, which alone frees the buffer of a playback handed over.
  return mBuffer == nullptr || mBuffer->GetPlayedBytes() >= mSilentAt;
}

// --- buffer callbacks (on the buffer's thread) --------------------------------------------------

void TMusicChannel::OnFirstFill(uint8_t* data, uint32_t bytes) {
  CopyWithGain(data, mPreRead, std::min(bytes, mPreReadBytes));
  ReleaseAudioBlock(mPreRead, mPreReadBlock);
  mPreRead = nullptr;
}

// Fades data that was already written to the buffer, so a stop is heard without waiting for the
// next refill.
void TMusicChannel::OnFadeOutRewrite(uint8_t* data, uint32_t bytes) {
  mFadingOut = true;
  mFadingIn = false;
  ApplyGainInPlace(data, bytes);
}

void TMusicChannel::OnRefillFromConverter(uint8_t* data, uint32_t bytes) {
  const bool ended = !mConverter->Fill(static_cast<int32_t>(bytes));
  // A source that runs dry behind a stop's fade did not end by itself: the playback only waits for
  // its disposal and must not report the end of its source.
  if (ended && mState != kFadingOut) mEndReached = true;
  CopyWithGain(data, mConverter->Output()->Data(), bytes);
  mConverter->Output()->Consume(static_cast<int32_t>(bytes));
  if (ended) ScheduleDisposal(0);
}

// --- gains ----------------------------------------------------------------------------------------

void TMusicChannel::CopyWithGain(uint8_t* dest, const uint8_t* source, uint32_t bytes) {
  // Stopped before its fade-in wrote a frame, the gain reached is still 0: the data fades out from
  // there instead of going out at full volume up to the rewrite.
  if (!mFadingIn && !mFadingOut && (mFadeOutFrames == 0 || mGain >= 1.0f)) {
    std::memcpy(dest, source, bytes);
    return;
  }
  // The stop may show first in a refill rather than in the rewrite; the switch from fade-in to
  // fade-out is then made here.
  if (mFadeOutFrames > 0) {
    mFadingIn = false;
    mFadingOut = true;
  }
  Process(dest, source, bytes);
}

void TMusicChannel::ApplyGainInPlace(uint8_t* data, uint32_t bytes) {
  if (mFadingOut) Process(data, data, bytes);
}

void TMusicChannel::Process(uint8_t* dest, const uint8_t* source, uint32_t bytes) {
  const int32_t bits = mFormat.BitsPerSample;
  SLM_ASSERT(bits == 8 || bits == 16, "Assertion failure");
  const uint32_t frame = static_cast<uint32_t>(mFrameBytes);
  const uint32_t frames = frame > 0 ? bytes / frame : 0;
  const int32_t channels = mFormat.Channels;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint32_t at = f * frame;
    // Reached when the fade-in ends inside the block: the remaining frames are copied in one go.
    // In 8 bit they go through the loop with a gain of 1.
    if (bits == 16 && !mFadingIn && !mFadingOut) {
      if (dest != source) std::memcpy(dest + at, source + at, (frames - f) * frame);
      return;
    }
    const float gain = mGain;
    for (int32_t c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8 bit samples are unsigned around 128. With a gain of 0.5, 125 is s = -3, scaled to 2
        // and written as 126, while 131 becomes 130.
        const int32_t s = source[at + c] - 128;
        // Symmetric about the centre: the same magnitude for s and -s.
        const auto scaled = static_cast<int32_t>(std::lround(std::fabs(gain * s)));
        dest[at + c] = static_cast<uint8_t>(128 + (s < 0 ? -scaled : scaled));
      } else {
        int16_t s;
        std::memcpy(&s, source + at + 2 * c, 2);
        const auto v = static_cast<int16_t>(std::clamp<long>(std::lround(gain * s), -32768, 32767));
        std::memcpy(dest + at + 2 * c, &v, 2);
      }
    }
    // All channels of a frame share one gain; the offset passed is the end of this frame, where
    // silence would begin.
    StepGain(at + frame);
  }
  // A partial frame at the end (none in practice) is copied as it is.
  if (dest != source && frames * frame < bytes) std::memcpy(dest + frames * frame, source + frames * frame, bytes - frames * frame);
}

void TMusicChannel::StepGain(uint32_t offset) {
  if (mFadingIn) {
    float gain = mGain + mStep;
    if (gain >= 1.0f) {
      mFadingIn = false;
      gain = 1.0f;
    }
    mGain = gain;
  } else if (mFadingOut) {
    const float gain = mGain - mStep;
    if (gain <= 0.0f) {
      // mFadingOut stays set, so later frames are written as silence and come here again;
      // ScheduleDisposal ignores them unless a new stop has rearmed it.
      ScheduleDisposal(offset);
      mGain = 0.0f;
    } else {
      mGain = gain;
    }
  }
}

// --- disposal -------------------------------------------------------------------------------------

int32_t TMusicChannel::DisposalDelay(uint32_t offset) {
  // The time until the queued bytes and the offset have played, plus 20 ms. With 17640 bytes at
  // 176400 per second that is 120 ms; with nothing queued it is 2020 ms.
  const uint32_t rate = mFormat.AvgBytesPerSec;
  int32_t delay = rate > 0 ? static_cast<int32_t>(std::nearbyint(
                                 (double(mBuffer->GetQueuedBytes()) + offset) / rate * 1000.0))
                           : 0;
  if (delay <= 0) delay += 2000;
  return delay + 20;
}

void TMusicChannel::ScheduleDisposal(uint32_t offset) {
  if (mDeadline == -1 || mRearm) {
    // The queue first: the played count read after it can only place the silence later.
    const uint32_t queued = mBuffer->GetQueuedBytes();
    mSilentAt = mBuffer->GetPlayedBytes() + queued + offset;
    mDeadlineStart = GetTickMs();
    // The playback is handed over once only; a rearmed call just moves its deadline. The deadline
    // is stored before the handover, as IsDue answers false while it is -1.
    const bool first = mDeadline == -1;
    mDeadline = DisposalDelay(offset);
    if (first) GetChannelKiller()->AddChannel(this);
  }
  mRearm = false;
}

}  // namespace slm
