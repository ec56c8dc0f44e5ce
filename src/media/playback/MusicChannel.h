// One playback of a music file: a converter feeding a ring buffer of the output from the buffer's
// thread, with fade-in and fade-out gains applied sample frame by sample frame. When its fade has
// reached silence or its source has ended, it goes to the disposal thread, which frees it once the
// audio still queued has been heard.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"
#include "media/playback/MusicClasses.h"

namespace slm {

class TWavConverter;
class TStream;

// The converter of a source that has no stream of its own (composite descriptions); nil when none.
using TVirtualConverterFactory = TWavConverter* (*)(TMusicPlayer* player, const std::u16string& fileName,
                                                    const TMediaInfo& info);
extern TVirtualConverterFactory VirtualConverterFactory;

// The format in which the converter of the media delivers its data.
TWaveFormatEx PlaybackFormatOf(const TMediaInfo& info);

class TMusicChannel : public TRefObject {
 public:
  // States.
  static constexpr int32_t kPrepared = 0;
  static constexpr int32_t kPlaying = 1;
  static constexpr int32_t kFadingOut = 2;

  TMusicChannel(TChannelMusic* owner, TWaveOutDevice* device, const TMediaInfo& info);
  void Dispose() override;

  // Opens the source and its converter; false when either fails or there is no output buffer.
  bool Open(const std::u16string& fileName);
  // Positions the converter at ms and reads the first data (state prepared only).
  void Prepare(int32_t ms);
  // Starts playing with a fade-in (prepared at 0 first when it was not prepared).
  void Start(int32_t fadeMs);
  void BeginStop(int32_t fadeMs);
  int32_t GetPlayedMs();
  void SetGain(float gain);

  int32_t State() const { return mState; }
  bool EndReached() const { return mEndReached; }
  int32_t StartPosition() const { return mStartPosition; }
  // Due for disposal: handed over, its time is up and the output has played it up to its silence
  // (an output that runs behind the clock would otherwise lose the end of a fade).
  bool IsDue() const;
  int32_t Deadline() const { return mDeadline; }
  TChannelMusic* Owner() const { return mOwner; }
  // The owner was disposed without waiting for this playback: it stops at once and no longer
  // reaches the owner.
  void DetachOwner();
  const TWaveFormatEx& Format() const { return mFormat; }
  TWaveOutBuffer* Buffer() const { return mBuffer; }

  // The gain applied while copying (in place: only while fading out); exposed for tests.
  void CopyWithGain(uint8_t* dest, const uint8_t* source, uint32_t bytes);
  void ApplyGainInPlace(uint8_t* data, uint32_t bytes);

 protected:
  ~TMusicChannel() override = default;

 private:
  void OnFirstFill(uint8_t* data, uint32_t bytes);
  void OnFadeOutRewrite(uint8_t* data, uint32_t bytes);
  void OnRefillFromConverter(uint8_t* data, uint32_t bytes);
  void Process(uint8_t* dest, const uint8_t* source, uint32_t bytes);
  void StepGain(uint32_t offset);
  void ScheduleDisposal(uint32_t offset);
  int32_t DisposalDelay(uint32_t offset);

  std::atomic<TChannelMusic*> mOwner;
  TWaveOutBuffer* mBuffer = nullptr;
  bool mCreated = false;
  std::u16string mFileName;
  TStream* mStream = nullptr;
  TStreamCloser mCloser;
  std::atomic<int32_t> mState{kPrepared};
  std::atomic<int32_t> mFadeOutFrames{0};
  std::atomic<int32_t> mDeadline{-1};
  std::atomic<uint32_t> mDeadlineStart{0};
  std::atomic<uint64_t> mSilentAt{0};  // the buffer's played count where its data turns silent
  std::atomic<bool> mRearm{false};
  std::atomic<bool> mEndReached{false};
  std::atomic<float> mGain{0.0f};
  std::atomic<float> mStep{0.0f};
  int32_t mFadeInFrames = 0;
  std::atomic<int32_t> mStartPosition{0};
  TMediaInfo mInfo;
  TWavConverter* mConverter = nullptr;
  TWaveFormatEx mFormat;
  int32_t mFrameBytes = 0;
  std::atomic<bool> mFadingIn{false};
  std::atomic<bool> mFadingOut{false};
  uint8_t* mPreRead = nullptr;
  size_t mPreReadBlock = 0;
  uint32_t mPreReadBytes = 0;
};

}  // namespace slm
