// The music thread of a show: turns the music schedule into play items (the main music as
// sequences, the slides' sound comments), keeps their channels requested, started, stopped and
// released as the show time advances, and gives the show clock. The clock runs on the audio
// device's clock while playing and holds while paused; without a device it runs on the tick count.
//
// Threads: the engine calls SetPlaying, SetTimes, GetClock and the volume from its own thread;
// play items, the start list and the channel bookkeeping live on the player thread; channels
// cross to the loader thread only inside containers through the event queues.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/music/kvSlmMusicLoader2.h"
#include "engine/show/kvSlmThreads.h"

namespace slm {

class TFileAccessor;
class TMusicPlayer;
class TPlayList;
class TSlideMusicInfo;
class TSlmMusicPlayer;
class TSlmMusicSource;
class TSlmSource;

// Event identifiers handled by the player thread (besides kMusicChannelReturned).
constexpr int32_t kMusicPlay = 10;
constexpr int32_t kMusicPause = 11;
constexpr int32_t kMusicSetTimes = 12;

// A time not given to SetTimes.
constexpr double kNoTime = -2147483647.0;

class TTimeData : public TRefObject {
 public:
  TTimeData(double position, double endLimit) : Position(position), EndLimit(endLimit) {}
  double Position;  // negative: not given
  double EndLimit;

 protected:
  ~TTimeData() override = default;
};

class TPlayItem : public TRefObject {
 public:
  // Joins the player's item list with a fresh identifier; a nil player is an assertion.
  explicit TPlayItem(TSlmMusicPlayer* player);
  // Stop(true), then out of the player's list.
  void Dispose() override;
  virtual void Stop(bool final);
  virtual void ChannelReceived(TSlmChannel* channel) = 0;
  virtual void Update(bool playing, double time) = 0;

  TSlmMusicPlayer* Player = nullptr;
  int32_t Id = 0;
  bool Ready = false;
  bool Finished = false;

 protected:
  ~TPlayItem() override = default;
  // A channel owned by this item, requested from the loader (the item holds the result).
  TRef<TSlmChannel> NewChannel(const std::u16string& name, int32_t filePosition, double start, double end);
  // A started channel stopped, a never started one cancelled; released to the loader.
  void Drop(TRef<TSlmChannel>& channel);
};

// A slide's sound comment: one channel in show time.
class TPlayComment : public TPlayItem {
 public:
  using TPlayItem::TPlayItem;
  // A second Open is an assertion.
  void Open(const std::u16string& name, int32_t filePosition, double start, double end);
  void Stop(bool final) override;
  void ChannelReceived(TSlmChannel* channel) override;
  void Update(bool playing, double time) override;

  TSlmChannel* Channel() const { return mChannel.Get(); }
  bool PauseWithShow = true;

 protected:
  ~TPlayComment() override = default;

 private:
  TRef<TSlmChannel> mChannel;
};

// The main music's play list played from a start time: against the show time (synchronised) or
// freely on the audio clock.
class TPlaySequence : public TPlayItem {
 public:
  TPlaySequence(TSlmMusicPlayer* player, TPlayList* list, double startTime, double offset, bool freeRunning);
  void Stop(bool final) override;
  void ChannelReceived(TSlmChannel* channel) override;
  void Update(bool playing, double time) override;
  // Requests the channels of the items that begin within 5000 ms of sequence time t, ends a
  // finished list, and (started) starts and releases channels by t.
  void Preload(double t);

  const std::vector<TRef<TSlmChannel>>& Channels() const { return mChannels; }
  bool Started = false;
  bool FreeRunning = false;
  double StartTime = 0;
  double Offset = 0;

 protected:
  ~TPlaySequence() override = default;

 private:
  void AddChannel(const struct TMusicItemInfo& item, double a);
  void MakeCurrent();

  std::vector<TRef<TSlmChannel>> mChannels;
  TPlayList* mList = nullptr;  // the schedule's
  int32_t mNext = 0;
  double mClockAtStart = 0;
};

class TSlmMusicPlayer : public TSlmThread {
 public:
  // A nil source is the assertion "No SlmSource for SlmMusicPlayer". Builds the schedule, takes
  // the device from MusicPlayerFactory (none when unset or not ready), makes the loader and the
  // main sequence and schedules the first 5000 ms. No thread runs yet.
  TSlmMusicPlayer(TSlmSource* source, bool ownsSource);
  void Dispose() override;

  // The loader thread, then the player thread.
  bool Run() override;
  // The loader thread, then the player thread; the play items and the device freed.
  void Stop() override;

  // Posts play or pause when the state differs from the last one asked for.
  void SetPlaying(bool playing);
  // Holds the clock at a given position (rescheduling from there) and/or sets the end limit; waits
  // until the player thread has done it (done at once while no thread runs).
  void SetTimes(double position, double endLimit);
  void SetPosition(double position) { SetTimes(position, kNoTime); }
  void SetEndTime(double endLimit) { SetTimes(kNoTime, endLimit); }
  // The show clock (ms), never past the end limit; any thread.
  double GetClock();
  float GetVolume();
  void SetVolume(float volume);

  bool Ready() const { return mReady.load(std::memory_order_acquire); }
  bool PlayingRequested() const { return mPlayingRequested.load(std::memory_order_acquire); }
  double RequestedEndLimit() const { return mRequestedEndLimit.load(std::memory_order_acquire); }

  // One step without its pause: events, scheduling, item updates, pending starts, clean-up.
  void StepOnce();
  // StepOnce, then 5 ms of sleep.
  void Step() override;
  void HandleEvent(TThreadEventList* sender, int32_t id, bool& handled, TObject* data) override;

  // Play-item services.
  int32_t NextItemId();
  void AddItem(TPlayItem* item) { mItems.push_back(item); }
  void RemoveItem(TPlayItem* item);
  void RequestChannel(TSlmChannel* channel);
  // Drops the caller's reference and hands the channel to the loader for release.
  void ReleaseChannel(TRef<TSlmChannel>& channel);
  double GetAudioClock();
  TChannelOperator* StartList() { return &mStartList; }
  TPlaySequence* CurrentSequence() const { return mCurrent; }
  void SetCurrentSequence(TPlaySequence* sequence) { mCurrent = sequence; }

  const std::vector<TPlayItem*>& Items() const { return mItems; }
  TSlmMusicSource* Schedule() const { return mSchedule; }
  TSlmSource* Source() const { return mSource; }
  bool OwnsSource() const { return mOwnsSource; }
  // An engine that opens another show while this one plays hands its old source over.
  void SetOwnsSource(bool value) { mOwnsSource = value; }
  TMusicLoader* Loader() const { return mLoader; }
  TMusicPlayer* Device() const { return mDevice; }

 protected:
  ~TSlmMusicPlayer() override = default;

 private:
  void ApplyPlaying(bool playing);
  void ApplyTimes(const TTimeData& data);
  void Restart(bool stopItems, double position);
  void StopAllItems();
  void ScheduleRange(bool initial, double from, double to);
  int32_t FindSlideIndex(double t);
  TSlideMusicInfo* GetSlideMusic(int32_t index, double& start);
  bool IsPlaying();
  void FreeItems();

  TSlmSource* mSource = nullptr;
  bool mOwnsSource = false;
  TFileAccessor* mAccessor = nullptr;  // owned clone
  TSlmMusicSource* mSchedule = nullptr;
  TMusicPlayer* mDevice = nullptr;
  int32_t mNextId = 0;
  TMusicLoader* mLoader = nullptr;
  TChannelOperator mStartList;
  std::vector<TPlayItem*> mItems;  // no references: a finished item is freed by the step
  TPlaySequence* mCurrent = nullptr;
  int32_t mSlideHint = 0;
  std::atomic<bool> mPlayingRequested{false};
  std::mutex mLock;  // guards mPlaying, mClockBase and the device pointer against its release
  bool mPlaying = false;
  double mClockBase = 0;
  double mHorizon = 0;
  std::atomic<bool> mReady{false};
  std::atomic<double> mEndLimit{2147483647.0};
  std::atomic<double> mRequestedEndLimit{2147483647.0};
};

}  // namespace slm
