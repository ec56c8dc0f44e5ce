#include "engine/show/kvSlmThreads.h"

namespace slm {

TSlmThread::TSlmThread() {
  mEventList = New<TThreadEventList>();
  mEventList->OnEvent = [this](TThreadEventList* sender, int32_t id, bool& handled, TObject* data) {
    HandleEvent(sender, id, handled, data);
  };
}

TSlmThread::~TSlmThread() {
  // Reached with the queue only when a derived constructor failed, before any Dispose.
  if (mEventList != nullptr) {
    mEventList->OnEvent = nullptr;
    mEventList->FreeInDestructor();
  }
}

void TSlmThread::Dispose() {
  TThread::Dispose();
  if (mEventList != nullptr) {
    mEventList->OnEvent = nullptr;
    slm::Free(mEventList);
    mEventList = nullptr;
  }
}

void TSlmThread::Terminate() {
  if (mEventList != nullptr) mEventList->Close();
  TThread::Terminate();
}

void TSlmThread::HandleEvent(TThreadEventList*, int32_t, bool&, TObject*) {}

void TSlmThread::Stopped() { mRunning.store(false, std::memory_order_release); }

bool TSlmThread::Run() {
  // Running is set before the thread can reach Stopped, so a quick end is not overwritten.
  mRunning.store(true, std::memory_order_release);
  const bool started = Start();
  if (!started && !IsRunning()) mRunning.store(false, std::memory_order_release);
  return started;
}

void TSlmThread::Stop() {
  Terminate();
  WaitFor();
}

void TSlmThread::Execute() {
  // Stopped runs also when Step raised: whoever polls Running must see the end.
  struct TStopGuard {
    TSlmThread* Self;
    ~TStopGuard() {
      try {
        Self->Stopped();
      } catch (...) {  // Stopped's failures end nothing more than the thread itself
        Self->mRunning.store(false, std::memory_order_release);
      }
    }
  } guard{this};
  Started();
  while (!Terminated()) Step();
}

}  // namespace slm
