#include "editor/controls/services/ThreadExecuter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app/kvMonitors.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/app/winApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/winDebug.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace p = platform;

// The worker of one parameter block.
class TExecuterThread : public TThread {
 public:
  explicit TExecuterThread(TThreadParams* params) : mParams(params) {}

 protected:
  ~TExecuterThread() override = default;
  void Execute() override;

 private:
  TThreadParams* mParams;
};

namespace {

class TThreadDestroyer;

// Live parameter blocks (main thread).
std::vector<TThreadParams*> gLive;
std::atomic<TThreadDestroyer*> gDestroyer{nullptr};
std::atomic<int32_t> gDetached{0};

const TMessageNumbers kBlockMessages = {kThreadTaskDoneMessage, kThreadDetachMessage};
const TMessageNumbers kReapMessages = {kThreadReapMessage};

bool IsLive(const TThreadParams* block) { return std::find(gLive.begin(), gLive.end(), block) != gLive.end(); }

}  // namespace

// One per worker thread, shared by the worker and the main thread. The task fields are written on
// the main thread only while the worker waits in its send of 2258 (or before it starts).
class TThreadParams {
 public:
  explicit TThreadParams(TThreadExecuter* executer);
  // Main thread, or the worker itself once it was left running at the unit's end.
  ~TThreadParams();

  // Main thread: the hook of 2258 and 2259.
  void AppMessage(HWND window, TMessage& message, bool& handled);
  // Main thread: executer and block let go of each other.
  void Detach();
  // Main thread: out of the live list, hook removed.
  void Unregister();
  void LeaveLiveList() {
    if (mListed) std::erase(gLive, this);
    mListed = false;
  }
  // The worker routine.
  void Run();

  std::atomic<TThreadExecuter*> Executer;
  TThreadTask Task;
  TObject* TaskObject = nullptr;
  TRef<TExecuterThread> Thread;
  // Set at the unit's end: the worker reports nothing more and ends after its task.
  std::atomic<bool> Finalising{false};
  std::mutex EndLock;
  bool Ended = false;   // the worker no longer touches the block (under EndLock)
  bool Orphan = false;  // the worker frees the block when it ends (under EndLock)

 private:
  HWND mWindow = nullptr;
  const void* mHookOwner = nullptr;
  bool mHooked = false;
  bool mListed = false;  // in gLive
};

void TExecuterThread::Execute() { mParams->Run(); }

namespace {

// Frees the blocks whose threads were still running when their reap message came, once they end.
class TThreadDestroyer {
 public:
  explicit TThreadDestroyer(TWinApplication* app) : mOwner(static_cast<const TApplication*>(app)) {
    app->AddMessageHooks(kReapMessages, MsgHookMethod<&TThreadDestroyer::AppMessage>(this));
  }
  // The blocks left have posted their reap message: their threads are about to end.
  ~TThreadDestroyer() {
    HookManager()->RemoveMessageHooks(mOwner, kReapMessages, MsgHookMethod<&TThreadDestroyer::AppMessage>(this));
    FreeAndNil(mTimer);
    std::vector<TThreadParams*> left;
    {
      std::lock_guard<std::mutex> guard(mLock);
      left.swap(mList);
    }
    for (TThreadParams* block : left) delete block;
  }

  void AppMessage(HWND, TMessage& message, bool& handled) {
    if (message.WParam != reinterpret_cast<WPARAM>(this)) return;
    handled = true;
    auto* block = reinterpret_cast<TThreadParams*>(message.LParam);
    if (!IsLive(block)) return;
    if (!block->Thread->IsRunning()) {
      delete block;
      return;
    }
    // Not waited for: the timer looks again.
    std::lock_guard<std::mutex> guard(mLock);
    block->LeaveLiveList();
    mList.push_back(block);
    if (!mTimer) {
      mTimer = New<TTimer>();
      mTimer->SetInterval(kReapIntervalMs);
      mTimer->SetOnTimer([this](TObject*) { Reap(); });
      mTimer->SetEnabled(true);
    }
  }

  void Reap() {
    std::vector<TThreadParams*> ended;
    {
      std::lock_guard<std::mutex> guard(mLock);
      auto running = std::stable_partition(mList.begin(), mList.end(),
                                           [](TThreadParams* block) { return block->Thread->IsRunning(); });
      ended.assign(running, mList.end());
      mList.erase(running, mList.end());
    }
    for (TThreadParams* block : ended) delete block;
  }

  int32_t Count() {
    std::lock_guard<std::mutex> guard(mLock);
    return static_cast<int32_t>(mList.size());
  }

  static constexpr int32_t kReapIntervalMs = 100;

 private:
  const void* mOwner;
  std::mutex mLock;
  std::vector<TThreadParams*> mList;
  TTimer* mTimer = nullptr;
};

}  // namespace

// --- TThreadParams -------------------------------------------------------------------------------

TThreadParams::TThreadParams(TThreadExecuter* executer) : Executer(executer) {
  TWinApplication* app = GetWinApplication();
  SLM_ASSERT(app != nullptr && app->Handle() != nullptr, "TThreadExecuter: no application window");
  if (!gDestroyer.load(std::memory_order_acquire)) gDestroyer.store(new TThreadDestroyer(app), std::memory_order_release);
  mWindow = app->Handle();
  mHookOwner = static_cast<const TApplication*>(app);
  app->AddMessageHooks(kBlockMessages, MsgHookMethod<&TThreadParams::AppMessage>(this));
  mHooked = true;
  gLive.push_back(this);
  mListed = true;
  Thread = MakeRef<TExecuterThread>(this);
}

TThreadParams::~TThreadParams() {
  Unregister();
  GiveBackObject(std::exchange(TaskObject, nullptr));
  Thread.Reset();
}

void TThreadParams::Unregister() {
  LeaveLiveList();
  if (mHooked) HookManager()->RemoveMessageHooks(mHookOwner, kBlockMessages, MsgHookMethod<&TThreadParams::AppMessage>(this));
  mHooked = false;
}

void TThreadParams::Detach() {
  if (TThreadExecuter* executer = Executer.exchange(nullptr)) executer->mParams = nullptr;
}

void TThreadParams::AppMessage(HWND, TMessage& message, bool& handled) {
  if (message.WParam != reinterpret_cast<WPARAM>(this)) return;
  handled = true;
  message.Result = 0;
  if (message.Msg == kThreadDetachMessage) {
    Detach();
    return;
  }
  TObject* object = std::exchange(TaskObject, nullptr);
  Task = nullptr;
  TThreadExecuter* executer = Executer.load();
  if (executer && executer->mOnComplete && !Finalising.load()) {
    TThreadCompleteEvent onComplete = executer->mOnComplete;
    try {
      onComplete(executer, object);
    } catch (...) {
      // The owner's failure must not stall the worker waiting for this answer.
    }
  }
  GiveBackObject(object);
  if (Task && !Finalising.load()) {
    message.Result = 1;  // the callback queued the next task: the worker goes on with it
    return;
  }
  Detach();
}

void TThreadParams::Run() {
  while (Task) {
    try {
      Task(TaskObject);
    } catch (...) {
      // A task's failure is its own; the completion still runs.
    }
    if (Finalising.load()) break;
    if (p::SendMessage(mWindow, kThreadTaskDoneMessage, reinterpret_cast<WPARAM>(this), 0) == 0) break;
  }
  if (!Finalising.load()) {
    if (Executer.load()) p::SendMessage(mWindow, kThreadDetachMessage, reinterpret_cast<WPARAM>(this), 0);
    if (TThreadDestroyer* destroyer = gDestroyer.load(std::memory_order_acquire))
      p::PostMessage(mWindow, kThreadReapMessage, reinterpret_cast<WPARAM>(destroyer), reinterpret_cast<LPARAM>(this));
  }
  bool orphan;
  {
    std::lock_guard<std::mutex> guard(EndLock);
    Ended = true;
    orphan = Orphan;
  }
  if (orphan) {
    delete this;
    gDetached.fetch_sub(1, std::memory_order_acq_rel);
  }
}

// --- TThreadExecuter -----------------------------------------------------------------------------

TThreadExecuter::~TThreadExecuter() {
  if (mParams) mParams->Executer.store(nullptr);
  mParams = nullptr;
}

void TThreadExecuter::Perform(TObject* taskObject, TThreadTask task) {
  if (mParams) {
    SLM_ASSERT(!mParams->Task, "Error : TThreadExecuter.Perform: Try to add the secondary task to thread.");
    mParams->TaskObject = taskObject;
    mParams->Task = std::move(task);
    return;
  }
  auto* block = new TThreadParams(this);
  block->TaskObject = taskObject;
  block->Task = std::move(task);
  mParams = block;
  if (block->Thread->GetPriority() != mPriority) block->Thread->SetPriority(mPriority);
  if (!block->Thread->Start()) {
    block->Detach();
    delete block;
    SLM_FAIL("TThreadExecuter.Perform: no thread could be started");
  }
}

bool TThreadExecuter::IsBusy() const { return mParams && mParams->Task; }

void TThreadExecuter::SetPriority(int32_t priority) {
  if (priority == mPriority) return;
  if (mParams && mParams->Thread->IsRunning()) {
    mParams->Thread->SetPriority(priority);
    mPriority = mParams->Thread->GetPriority();
  } else {
    mPriority = priority;
  }
}

// --- unit ----------------------------------------------------------------------------------------

bool StartThreadExecuter() {
  TWinApplication* app = GetWinApplication();
  if (!app || !app->Handle()) return false;
  if (!gDestroyer.load(std::memory_order_acquire)) gDestroyer.store(new TThreadDestroyer(app), std::memory_order_release);
  return true;
}

bool ThreadDestroyerMade() { return gDestroyer.load(std::memory_order_acquire) != nullptr; }

int32_t ThreadExecuterCount() { return static_cast<int32_t>(gLive.size()); }

int32_t ThreadsAwaitingReap() {
  TThreadDestroyer* destroyer = gDestroyer.load(std::memory_order_acquire);
  return destroyer ? destroyer->Count() : 0;
}

int32_t DetachedThreadExecuterCount() { return gDetached.load(std::memory_order_acquire); }

uint32_t FinalizeThreadExecuter(uint32_t limitMs) {
  // Last made, first waited for. No thread is ever killed: a task may hold locks or half-written
  // files, so a worker that does not end is left to finish on its own.
  std::vector<TThreadParams*> waiting(gLive.rbegin(), gLive.rend());
  for (TThreadParams* block : waiting) {
    block->Finalising.store(true);
    block->Detach();
    block->Thread->Terminate();
  }
  delete gDestroyer.exchange(nullptr, std::memory_order_acq_rel);
  if (TWinApplication* app = GetWinApplication()) {
    // Reap messages still queued name blocks that are gone now.
    p::TMsg msg;
    while (p::PeekMessage(msg, app->Handle(), kThreadReapMessage, kThreadReapMessage, p::PM_REMOVE)) {
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    std::erase_if(waiting, [](TThreadParams* block) {
      if (block->Thread->IsRunning()) return false;
      delete block;
      return true;
    });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (waiting.empty() || left.count() <= 0) break;
    // A worker may wait in its send of 2258: answer it (the hook reports nothing now).
    p::WaitMessage(0);
    waiting.front()->Thread->WaitForTimeout(static_cast<uint32_t>(std::min<int64_t>(left.count(), 10)));
  }
  for (TThreadParams* block : waiting) {
    DebugTrace("TThreadExecuter: a worker did not end within " + std::to_string(limitMs) + " ms; it is left running");
    block->Unregister();
    std::unique_lock<std::mutex> guard(block->EndLock);
    if (block->Ended) {
      guard.unlock();
      delete block;
    } else {
      gDetached.fetch_add(1, std::memory_order_acq_rel);
      block->Orphan = true;
    }
  }
  return static_cast<uint32_t>(waiting.size());
}

}  // namespace slm
