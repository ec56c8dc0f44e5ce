// The playback threads' base: a thread with its own event queue and a fixed loop of Started, Step
// until terminated, Stopped. Events queued for the thread run inside its own Step (ProcessEvents),
// so HandleEvent and Step never run at the same time.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/app/kxThreads2.h"
#include "media/playback/MusicClasses.h"

namespace slm {

class TSlmThread : public TThread {
 public:
  // The thread object and its queue; no system thread yet.
  TSlmThread();
  // Ends the thread (TThread::Dispose), then frees the queue.
  void Dispose() override;
  // Closes the queue first (waiting senders are released, later events refused), then sets the
  // terminated flag.
  void Terminate() override;

  virtual void HandleEvent(TThreadEventList* sender, int32_t id, bool& handled, TObject* data);
  virtual void Started() {}
  // Clears Running.
  virtual void Stopped();
  // One pass of the loop; each thread paces itself here.
  virtual void Step() = 0;
  // Starts the system thread; Running says whether that worked.
  virtual bool Run();
  // Terminate, then waits without limit for the end.
  virtual void Stop();

  bool Running() const { return mRunning.load(std::memory_order_acquire); }
  TThreadEventList* EventList() const { return mEventList; }

 protected:
  ~TSlmThread() override;
  void Execute() override;

 private:
  TThreadEventList* mEventList = nullptr;
  std::atomic<bool> mRunning{false};
};

}  // namespace slm
