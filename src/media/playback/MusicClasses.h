// The music player and its channels, the abstract audio output under them, and the thread-safe
// event queue of worker threads.
//
// Callers see TMusicPlayer and TChannel only; MusicPlayerFactory makes the implementation. A
// channel plays one file; internally it keeps a list of playbacks (TMusicChannel), because a seek
// or a restart while the old sound still fades out needs a second, overlapping playback.
//
// Locks: the player lock guards its channel list; each channel's lock guards its playbacks and its
// operations. The disposal thread takes a channel's lock when it removes a playback and calls the
// end notification under it; nobody waits for the disposal thread while holding a channel lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TEvent;
class TList;
class TSafeCriticalSection;
class TMusicChannel;

// --- the audio output ---------------------------------------------------------------------------

class TWaveOutBuffer;

// (buffer, pointer into the ring, byte count, reserved: always 268435455)
using TWaveOutCallback = std::function<void(TWaveOutBuffer* buffer, uint8_t* data, uint32_t bytes, uint32_t reserved)>;
constexpr uint32_t kWaveOutReserved = 268435455;

// A looping ring of two seconds that a thread of its own keeps filled through the callbacks.
class TWaveOutBuffer : public TRefObject {
 public:
  // Set before Play; they run on the buffer's thread.
  TWaveOutCallback OnPrefill;  // the first data of a starting playback
  TWaveOutCallback OnFadeOut;  // rewrite data already queued, in place
  TWaveOutCallback OnRefill;   // the next data behind the queued data

  virtual float GetVolume() = 0;
  virtual void SetVolume(float gain) = 0;
  virtual void Play() = 0;
  virtual void RequestFadeOut() = 0;
  virtual uint32_t GetPrefillSize() = 0;
  // Inside a callback: the bytes still to be played up to the part being written.
  virtual uint32_t GetQueuedBytes() = 0;
  virtual int32_t GetPlayedMs() = 0;
  // The bytes the output has taken from the ring since it started (any thread).
  virtual uint64_t GetPlayedBytes() = 0;

 protected:
  ~TWaveOutBuffer() override = default;
};

// A silent looping buffer that turns into a clock.
class TTimerChannel : public TRefObject {
 public:
  virtual int32_t GetTime() = 0;
  virtual void SetTime(int32_t ms) = 0;
  virtual bool IsPlaying() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;

 protected:
  ~TTimerChannel() override = default;
};

class TWaveOutDevice : public TRefObject {
 public:
  virtual bool IsReady() = 0;
  // The caller holds the reference of the result; nil when the device cannot play the format.
  virtual TWaveOutBuffer* CreateBuffer(const TWaveFormatEx& format) = 0;
  // The caller holds the reference of the result; raises when there is no timer channel.
  virtual TTimerChannel* CreateTimerChannel() = 0;

 protected:
  ~TWaveOutDevice() override = default;
};

// Makes the output device of a player (the caller holds the reference); filled at start-up.
using TWaveOutDeviceFactory = TWaveOutDevice* (*)();
extern TWaveOutDeviceFactory WaveOutDeviceFactory;

// --- player and channels ------------------------------------------------------------------------

class TChannel;
using TChannelNotify = std::function<void(TChannel* sender)>;

class TMusicPlayer : public TRefObject {
 public:
  virtual bool IsReady() = 0;
  virtual float GetMasterVolume();
  virtual void SetMasterVolume(float gain);
  virtual void SetStreamCloser(TStreamCloser closer) = 0;
  virtual void SetStreamOpener(TStreamOpener opener) = 0;
  virtual TStreamOpener GetStreamOpener() = 0;
  virtual TStreamCloser GetStreamCloser() = 0;
  // The player's clock in ms; runs even when no music plays (0 without audio output).
  virtual double GetClockTime() = 0;
  // A channel for the file (start: a position in ms, or -1 for none); nil when it cannot be played.
  // The caller holds the reference of the result.
  virtual TChannel* OpenChannel(const std::u16string& fileName, int32_t start) = 0;

 protected:
  ~TMusicPlayer() override = default;
  std::atomic<float> mMasterVolume{1.0f};
};

class TChannel : public TRefObject {
 public:
  // Called with the channel when a playback that ran to the end of its source is removed (on the
  // disposal thread, with the channel's lock held).
  void SetOnEndOfSource(TChannelNotify handler);
  TChannelNotify GetOnEndOfSource() const;

  virtual TMusicPlayer* GetPlayer() = 0;
  virtual std::u16string GetFileName() = 0;
  virtual float GetVolume() = 0;
  virtual void SetVolume(float gain) = 0;
  virtual int32_t GetDuration() = 0;
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t ms) = 0;
  // The effective gain of a playback is the channel volume times the channel's master volume.
  virtual float GetMasterVolume();
  virtual void SetMasterVolume(float gain);
  // True when playing was started (fade-in in ms).
  virtual bool Play(int32_t fade) = 0;
  // True when a playing channel was stopped (fade-out in ms).
  virtual bool Stop(int32_t fade) = 0;
  virtual bool IsPlaying() = 0;

 protected:
  ~TChannel() override = default;
  std::atomic<float> mMasterVolume{1.0f};

 private:
  mutable std::mutex mNotifyLock;
  TChannelNotify mOnEndOfSource;
};

class TMusicPlayerClass;

class TCustomChannel : public TChannel {
 public:
  TCustomChannel(TMusicPlayerClass* player, const std::u16string& fileName);
  void Dispose() override;
  TMusicPlayer* GetPlayer() override;
  std::u16string GetFileName() override { return mFileName; }
  const TMediaInfo& Info() const { return mInfo; }
  // The player is gone (it clears its channels' link when it is disposed).
  void ClearPlayer();
  TMusicPlayerClass* Player();

 protected:
  ~TCustomChannel() override = default;

  TMediaInfo mInfo;
  TSafeCriticalSection* mLock = nullptr;
  std::atomic<TMusicPlayerClass*> mPlayer;
  std::u16string mFileName;
};

class TChannelMusic : public TCustomChannel {
 public:
  // Reads the media information (through MusicInfoHook when it answers, else from the file) and
  // opens the first playback; Opened tells whether that worked.
  TChannelMusic(TMusicPlayerClass* player, const TStreamOpener& opener, const TStreamCloser& closer,
                const std::u16string& fileName);
  void Dispose() override;
  bool Opened() const { return mOpened; }

  float GetVolume() override;
  void SetVolume(float gain) override;
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  void SetPosition(int32_t ms) override;
  bool Play(int32_t fade) override;
  bool Stop(int32_t fade) override;
  bool IsPlaying() override;

  // Called by the disposal thread when a playback's time is up: removes and frees it, remembers
  // its position and, when it ran to the end of its source, calls the end notification.
  void RemovePlayback(TMusicChannel* playback);
  int32_t PlaybackCount();
  // Waits up to ms until the disposal thread has left at most `left` playbacks; true when it has.
  // Never call it holding the channel's lock.
  bool WaitForPlaybacks(int32_t ms, int32_t left = 0);
  // The newest playback (the one every operation acts on), nil when none; call under no lock
  // only while no other thread changes the list.
  TMusicChannel* LastPlayback();
  // How long disposal waits for the disposal thread before it takes the remaining playbacks away.
  static constexpr int32_t kDisposeWaitMs = 3000;

 protected:
  ~TChannelMusic() override = default;

 private:
  bool AddPlayback();

  bool mOpened = false;
  std::vector<TMusicChannel*> mPlaybacks;  // oldest first; each holds the list's reference
  int32_t mPosition = 0;
  std::atomic<float> mVolume{1.0f};
  std::mutex mRemovedLock;
  std::condition_variable mRemoved;
  std::atomic<int32_t> mCount{0};
};

class TMusicPlayerClass : public TMusicPlayer {
 public:
  TMusicPlayerClass();
  void Dispose() override;

  bool IsReady() override;
  float GetMasterVolume() override;
  void SetMasterVolume(float gain) override;
  void SetStreamCloser(TStreamCloser closer) override;
  void SetStreamOpener(TStreamOpener opener) override;
  TStreamOpener GetStreamOpener() override;
  TStreamCloser GetStreamCloser() override;
  double GetClockTime() override;
  TChannel* OpenChannel(const std::u16string& fileName, int32_t start) override;

  // From a channel's Dispose.
  void RemoveChannel(TChannel* channel);
  TWaveOutDevice* Device() const { return mDevice; }
  int32_t ChannelCount();
  // Makes the timer channel (only when ready); false when that failed.
  bool EnsureTimerChannel();

 protected:
  ~TMusicPlayerClass() override = default;

 private:
  std::vector<TChannelMusic*> mChannels;  // no references of their own
  TSafeCriticalSection* mLock = nullptr;
  TWaveOutDevice* mDevice = nullptr;
  TTimerChannel* mTimer = nullptr;
  TStreamOpener mOpener;
  TStreamCloser mCloser;
};

// Builds a player and, as a probe, a timer channel; nil when there is no audio output.
TMusicPlayer* CreateMusicPlayer();
using TMusicPlayerFactory = TMusicPlayer* (*)();
extern TMusicPlayerFactory MusicPlayerFactory;

// Fills a channel's media information for names it knows (composite descriptions); true when it
// did.
using TMusicInfoHook = bool (*)(const std::string& fileName, TMediaInfo& info);
extern TMusicInfoHook MusicInfoHook;

// --- the event queue of worker threads ----------------------------------------------------------

class TThreadEventList;

// (sender list, event identifier, handled flag the handler may set, data object)
using TThreadEventHandler = std::function<void(TThreadEventList* sender, int32_t eventId, bool& handled, TObject* data)>;

// Any thread posts or sends; the owning thread takes the events out in arrival order between two of
// its steps (ProcessEvents) and hands each to OnEvent, then to the registered handlers.
class TThreadEventList : public TPostEventList {
 public:
  // The queue's own item (not the application postman's class of that name).
  // One queued event: identifier, data object (owned unless a sender takes it back) and, for a sent
  // event, the event its sender waits for.
  class TMessageItem : public TRefObject {
   public:
    TMessageItem(int32_t eventId, TObject* data, bool sent);
    void Dispose() override;
    // Signals a waiting sender.
    void Finish();
    TObject* TakeData();

    int32_t EventID;
    TObject* Data;
    TEvent* Sent = nullptr;

   protected:
    ~TMessageItem() override = default;
  };

  TThreadEventList();
  void Dispose() override;
  void Dispatch(TObject* sender, int32_t eventId, void* param) override;
  // Closed: the data object is freed. Else it belongs to the queue.
  void Post(int32_t eventId, TObject* data) override;
  // Closed: returns at once. Else waits (without limit) until the event was dispatched or the queue
  // closed; the data object stays the caller's.
  void Send(int32_t eventId, TObject* data) override;
  // A descendant may wake its thread here; called under the queue lock.
  virtual void Notify(bool sent);

  void Open();
  bool IsClosed();
  // Releases every waiting sender, frees all items, refuses further events.
  void Close();
  bool TryDequeue(TMessageItem*& item);
  void ProcessEvents();
  int32_t Pending();

  TThreadEventHandler OnEvent;

 protected:
  ~TThreadEventList() override = default;
  // Dispatches and finishes one item (the item's reference is given back).
  void Deliver(TMessageItem* item);

 private:
  TSafeCriticalSection* mQueueLock = nullptr;
  std::vector<TMessageItem*>* mQueue = nullptr;
};

// Gives back a data object: one reference of a TRefObject, others are deleted.
void FreeDataObject(TObject* data);

}  // namespace slm
