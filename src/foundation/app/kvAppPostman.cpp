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

void TAppPostBox::Closed() { mHandler = nullptr; }

TPostBoxHandler TAppPostBox::CurrentHandler() {
  Enter();
  TPostBoxHandler handler = mHandler;
  Leave();
  return handler;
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
  TRefObject::Dispose();
}

// --- TAppPostman -------------------------------------------------------------------------------

TAppPostman::TAppPostman() : mPending(New<TList>()) {}
TAppPostman::~TAppPostman() = default;

void TAppPostman::Dispose() {
  Enter();
  int32_t left = mPending ? mPending->Count() : 0;
  FreeAndNil(mPending);
  TApplication* app = GetApplication();
  if (mEventId != 0 && app != nullptr && app == mEventApp)
    app->RemoveHandler(mEventId, EventMethod<&TAppPostman::HandleEvent>(this));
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
  if (mEventId != 0 && mEventApp == app) return;
  mEventId = app->NewEventID();
  mEventApp = app;
  app->AddHandler(mEventId, EventMethod<&TAppPostman::HandleEvent>(this));
}

bool TAppPostman::PostItem(TMessageItem* item) {
  Enter();
  try {
    TApplication* app = GetApplication();
    if (!app || app->Terminated()) {
      Leave();
      return false;
    }
    mPending->Add(item);
    EnsureEventId(app);
    app->Post(mEventId, item);
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  return true;
}

void TAppPostman::SendItem(TMessageItem* item) {
  TApplication* app = nullptr;
  int32_t eventId = 0;
  Enter();
  try {
    app = GetApplication();
    if (app && !app->Terminated()) {
      EnsureEventId(app);
      eventId = mEventId;
    } else {
      app = nullptr;
    }
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
  // Outside the monitor: the main thread needs it to handle posted items meanwhile.
  if (app) app->Send(eventId, item);
}

void TAppPostman::HandleEvent(TObject*, int32_t, void* param) {
  auto* item = dynamic_cast<TMessageItem*>(static_cast<TObject*>(param));
  if (!item) return;
  Enter();
  if (mPending) mPending->Remove(item);
  Leave();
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
