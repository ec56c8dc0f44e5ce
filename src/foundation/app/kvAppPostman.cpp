#include "foundation/app/kvAppPostman.h"

#include "foundation/app/kvApplication.h"
#include "foundation/core/kvLists.h"

namespace slm {

namespace {
std::atomic<TAppPostman*> gPostman{New<TAppPostman>()};
}  // namespace

// --- TAppPostBox -------------------------------------------------------------------------------

TAppPostBox::TAppPostBox(TAppPostman* postman, TPostBoxHandler handler)
    : mPostman(postman), mHandler(std::move(handler)) {
  mPostman->AddRef();
}

void TAppPostBox::Dispose() {
  FreeAndNil(mPostman);
  TPostBox::Dispose();
}

bool TAppPostBox::Deliver(int32_t messageId, TObject* object) {
  if (!mHandler) return false;
  auto* item = New<TMessageItem>(messageId, object, this);
  if (mPostman->PostItem(item)) return true;
  item->Object = nullptr;  // refused: Post gives the object back
  item->Free();
  return false;
}

bool TAppPostBox::Send(int32_t messageId, TObject* object) {
  {
    TApplicationHold app = HoldApplication();
    if (!app || app->OnMainThread()) {
      auto* item = New<TMessageItem>(messageId, object, this);
      bool handled = false;
      try {
        mPostman->SendItem(item);
        handled = item->Handled.load(std::memory_order_acquire);
      } catch (...) {
        item->Free();
        throw;
      }
      item->Free();
      return handled;
    }
  }
  // A worker posts the message and waits for its end, which closing the box brings about too: the
  // main thread may be waiting for this worker.
  auto wait = std::make_shared<TSendWait>();
  Enter();
  const bool closed = IsClosed();
  if (!closed) mWaits.push_back(wait);
  Leave();
  if (closed) {
    GiveBackObject(object);
    return false;
  }
  auto* item = New<TMessageItem>(messageId, object, this);
  item->Wait = wait;
  bool posted = false;
  try {
    posted = mPostman->PostItem(item);
  } catch (...) {
    item->Free();
    throw;
  }
  if (!posted) item->Free();  // gives the object back
  const bool handled = posted && wait->WaitForEnd();
  Enter();
  std::erase(mWaits, wait);
  Leave();
  return handled;
}

void TAppPostBox::Closed() {
  mHandler = nullptr;
  for (const auto& wait : mWaits) wait->Abandon();
}

TPostBoxHandler TAppPostBox::CurrentHandler() {
  Enter();
  TPostBoxHandler handler = mHandler;
  Leave();
  return handler;
}

// --- TSendWait ---------------------------------------------------------------------------------

bool TSendWait::Start() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mState != TState::Queued) return false;
  mState = TState::Running;
  return true;
}

void TSendWait::Abandon() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mState != TState::Queued) return;
  mState = TState::Abandoned;
  mChanged.notify_all();
}

void TSendWait::Finish(bool handled) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mState == TState::Abandoned) return;
  mState = TState::Finished;
  mHandled = handled;
  mChanged.notify_all();
}

bool TSendWait::WaitForEnd() {
  std::unique_lock<std::mutex> lock(mLock);
  mChanged.wait(lock, [this] { return mState == TState::Finished || mState == TState::Abandoned; });
  return mState == TState::Finished && mHandled;
}

// --- TMessageItem ------------------------------------------------------------------------------

TMessageItem::TMessageItem(int32_t messageId, TObject* object, TAppPostBox* box)
    : MessageId(messageId), Object(object), Box(box) {
  if (Box) Box->AddRef();
}

void TMessageItem::Dispose() {
  // An item the application dropped without dispatching it (its queue was closed) must not stay
  // in the pending list.
  if (Box && Box->mPostman) Box->mPostman->Forget(this);
  TObject* object = Object;
  Object = nullptr;
  GiveBackObject(object);
  FreeAndNil(Box);
  if (Wait) Wait->Finish(Handled.load(std::memory_order_acquire));
  TRefObject::Dispose();
}

// --- TAppPostman -------------------------------------------------------------------------------

TAppPostman::TAppPostman() : mPending(New<TList>()) {}
TAppPostman::~TAppPostman() = default;

void TAppPostman::Dispose() {
  Enter();
  int32_t left = mPending ? mPending->Count() : 0;
  FreeAndNil(mPending);
  if (mEventId != 0) {
    TApplicationHold app = HoldApplication();
    if (app && app->Serial() == mEventAppSerial)
      app->RemoveHandler(mEventId, EventMethod<&TAppPostman::HandleEvent>(this));
  }
  Leave();
  if (left > 0) SLM_FAIL("Invalid Messages List at " + ClassName() + ".Dispose");
  TMonitor::Dispose();
}

TAppPostBox* TAppPostman::CreatePostBox(TPostBoxHandler handler) {
  Enter();
  TAppPostBox* box = nullptr;
  try {
    box = New<TAppPostBox>(this, std::move(handler));
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  return box;
}

void TAppPostman::EnsureEventId(TApplication* app) {
  if (mEventId != 0 && mEventAppSerial == app->Serial()) return;
  mEventId = app->NewEventID();
  mEventAppSerial = app->Serial();
  app->AddHandler(mEventId, EventMethod<&TAppPostman::HandleEvent>(this));
}

bool TAppPostman::PostItem(TMessageItem* item) {
  // Held until Post returned: the application is not disposed under the call.
  TApplicationHold app = HoldApplication();
  if (!app || app->Terminated()) return false;
  int32_t eventId = 0;
  Enter();
  try {
    mPending->Add(item);
    EnsureEventId(app.Get());
    eventId = mEventId;
  } catch (...) {
    if (mPending) mPending->Remove(item);
    Leave();
    throw;
  }
  Leave();
  // Outside the monitor, which the main thread takes to handle items.
  try {
    app->Post(eventId, item);
  } catch (...) {
    Forget(item);
    throw;
  }
  return true;
}

void TAppPostman::SendItem(TMessageItem* item) {
  TApplicationHold app = HoldApplication();
  if (!app || app->Terminated()) return;
  int32_t eventId = 0;
  Enter();
  try {
    EnsureEventId(app.Get());
    eventId = mEventId;
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  // Outside the monitor: the main thread needs it to handle posted items meanwhile. Disposing the
  // application closes its queue first, which lets this call return.
  app->Send(eventId, item);
}

void TAppPostman::HandleEvent(TObject*, int32_t, void* param) {
  auto* item = dynamic_cast<TMessageItem*>(static_cast<TObject*>(param));
  if (!item) return;
  Enter();
  if (mPending) mPending->Remove(item);
  Leave();
  // A worker's Send that gave up (its box closed) is not handled any more.
  if (item->Wait && !item->Wait->Start()) return;
  // The box's monitor is taken only after the postman's is left: workers take them the other way.
  if (item->Box) {
    if (TPostBoxHandler handler = item->Box->CurrentHandler()) handler(item->MessageId, item->Object);
  }
  item->Handled.store(true, std::memory_order_release);
}

void TAppPostman::Forget(TMessageItem* item) {
  Enter();
  if (mPending) mPending->Remove(item);
  Leave();
}

int32_t TAppPostman::EventId() {
  Enter();
  int32_t id = mEventId;
  Leave();
  return id;
}

int32_t TAppPostman::PendingCount() {
  Enter();
  int32_t n = mPending ? mPending->Count() : 0;
  Leave();
  return n;
}

TAppPostman* AppPostman() { return gPostman.load(std::memory_order_acquire); }

void FinalizeAppPostman() { Free(gPostman.exchange(nullptr, std::memory_order_acq_rel)); }

}  // namespace slm
