// The single disposal thread of playbacks: a playback whose fade has reached silence or whose
// source ran out is handed to it, and once the audio still queued in its ring has been heard the
// thread passes it back to its channel, which frees it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/app/kxThreads2.h"
#include "media/playback/MusicClasses.h"

namespace slm {

class TMusicChannel;

constexpr int32_t kKillerStopEvent = 1025;
constexpr int32_t kKillerAddEvent = 1026;

// A thread event list that can stop processing after an event.
class TMusicEventList : public TThreadEventList {
 public:
  // Processes like ProcessEvents and leaves after the first event whose handler set the flag.
  void ProcessUntilStop();
  std::atomic<bool> StopProcessing{false};

 protected:
  ~TMusicEventList() override = default;
};

// Carries one playback (and a reference of it) to the disposal thread.
class TAddChannelData : public TRefObject {
 public:
  explicit TAddChannelData(TMusicChannel* playback);
  void Dispose() override;
  TMusicChannel* Playback = nullptr;

 protected:
  ~TAddChannelData() override = default;
};

class TChannelKiller : public TThread {
 public:
  // Starts the thread and returns once it runs.
  TChannelKiller();
  void Dispose() override;
  // Hands a playback over (the thread keeps a reference until it is done with it).
  void AddChannel(TMusicChannel* playback);
  // Playbacks waiting for their time.
  int32_t Waiting();
  // The thread's own walk over due playbacks runs under this lock; a channel that gives up waiting
  // takes it to detach its playbacks safely.
  std::recursive_mutex& DisposalLock() { return mDisposalLock; }

 protected:
  ~TChannelKiller() override = default;
  void Execute() override;

 private:
  void OnEvent(TThreadEventList* sender, int32_t eventId, bool& handled, TObject* data);

  TMusicEventList* mEvents = nullptr;
  TEvent* mWake = nullptr;
  std::atomic<bool> mStarted{false};
  std::atomic<bool> mTerminate{false};
  std::recursive_mutex mDisposalLock;
  std::vector<TMusicChannel*> mWaitingList;  // references held; only the thread touches it
  std::atomic<int32_t> mWaitingCount{0};
};

// The one disposal thread, made on first use.
TChannelKiller* GetChannelKiller();
// The unit's end: stops and frees the thread (playbacks still waiting are reported and released).
void FinalizeChannelKiller();

}  // namespace slm
