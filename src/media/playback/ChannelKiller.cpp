/*
 * Keeps one background thread that holds playbacks until they are due, then detaches each from its
 * owner and frees it. Other threads only post events and set the wake signal; the thread itself
 * moves the playbacks into its waiting list, so that list needs no lock for adding. The instance
 * is made on demand under the slot's lock and taken out again by the finaliser, which also runs at
 * process exit.
 */
#include "media/playback/ChannelKiller.h"

#include <cstdlib>
#include <mutex>

#include "media/playback/MusicChannel.h"

namespace slm {

namespace {

struct TKillerSlot {
  std::mutex Lock;
  TChannelKiller* Killer = nullptr;
};

// The slot has no destructor run at exit, so FinalizeChannelKiller can still lock it when called
// through atexit.
TKillerSlot& KillerSlot() {
  static auto* slot = new TKillerSlot();  // lives until the process ends
  return *slot;
}

}  // namespace

void TMusicEventList::ProcessUntilStop() {
  StopProcessing = false;
  TMessageItem* item = nullptr;
  while (!StopProcessing && TryDequeue(item)) Deliver(item);
}

TAddChannelData::TAddChannelData(TMusicChannel* playback) : Playback(playback) { slm::AddRef(Playback); }

void TAddChannelData::Dispose() {
  slm::Free(Playback);
  Playback = nullptr;
  TRefObject::Dispose();
}

TChannelKiller::TChannelKiller() : mEvents(New<TMusicEventList>()), mWake(New<TEvent>()) {
  // The handler is set before Start, so the thread's first delivery already finds it.
  mEvents->OnEvent = [this](TThreadEventList* sender, int32_t eventId, bool& handled, TObject* data) {
    OnEvent(sender, eventId, handled, data);
  };
  Start();
  // Returns once the thread runs, so that nothing posted before is lost.
  while (!mStarted) std::this_thread::yield();
}

void TChannelKiller::Dispose() {
  mEvents->Post(kKillerStopEvent, nullptr);
  mWake->SetEvent();
  if (!WaitForTimeout(1000)) SLM_REPORT_FAILURE("Assertion failure");
  TThread::Dispose();
  FreeAndNil(mEvents);
  FreeAndNil(mWake);
}

void TChannelKiller::AddChannel(TMusicChannel* playback) {
  // The event is posted before the signal, so a woken thread finds it in the queue.
  mEvents->Post(kKillerAddEvent, New<TAddChannelData>(playback));
  mWake->SetEvent();
}

int32_t TChannelKiller::Waiting() { return mWaitingCount + mEvents->Pending(); }

void TChannelKiller::OnEvent(TThreadEventList*, int32_t eventId, bool& handled, TObject* data) {
  handled = true;
  if (eventId == kKillerStopEvent) {
    mTerminate = true;
    mEvents->StopProcessing = true;
  } else if (eventId == kKillerAddEvent) {
    auto* add = static_cast<TAddChannelData*>(data);
    if (add->Playback != nullptr) {
      // The list takes its own reference because the event data drops the one it carries in
      // Dispose.
      slm::AddRef(add->Playback);
      mWaitingList.push_back(add->Playback);
      ++mWaitingCount;
    }
  }
}

void TChannelKiller::Execute() {
  mTerminate = false;
  mStarted = true;
  for (;;) {
    mEvents->ProcessUntilStop();
    if (mTerminate) break;
    if (!mWaitingList.empty()) {
      std::lock_guard<std::recursive_mutex> guard(mDisposalLock);
      // Walking backwards lets an entry be erased without shifting those still to be visited.
      for (size_t i = mWaitingList.size(); i-- > 0;) {
        TMusicChannel* playback = mWaitingList[i];
        if (!playback->IsDue()) continue;
        mWaitingList.erase(mWaitingList.begin() + static_cast<std::ptrdiff_t>(i));
        --mWaitingCount;
        // The list's reference keeps the playback alive through RemovePlayback and is dropped only
        // afterwards.
        if (TChannelMusic* owner = playback->Owner()) owner->RemovePlayback(playback);
        playback->Free();
      }
    }
    // Waiting playbacks are looked at every 10 ms; otherwise the thread sleeps until woken.
    mWake->WaitForTimeout(mWaitingList.empty() ? 100 : 10);
    // The queue is drained again right after the reset, so an event posted just before it is not
    // missed.
    mWake->ResetEvent();
  }
  if (!mWaitingList.empty()) SLM_REPORT_FAILURE("Assertion failure");
  for (TMusicChannel* playback : mWaitingList) {
    if (TChannelMusic* owner = playback->Owner()) owner->RemovePlayback(playback);
    playback->Free();
  }
  mWaitingList.clear();
  mWaitingCount = 0;
}

TChannelKiller* GetChannelKiller() {
  TKillerSlot& s = KillerSlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Killer == nullptr) {
    s.Killer = New<TChannelKiller>();
    // A program that never runs its finalisation must not leave the thread running into the
    // destruction of the objects it uses.
    static const bool registered = std::atexit(FinalizeChannelKiller) == 0;
    (void)registered;
  }
  return s.Killer;
}

void FinalizeChannelKiller() {
  TChannelKiller* killer = nullptr;
  {
    TKillerSlot& s = KillerSlot();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Taken out under the lock but freed outside it, so the wait for the thread does not block
    // GetChannelKiller.
    killer = std::exchange(s.Killer, nullptr);
  }
  Free(killer);
}

}  // namespace slm
