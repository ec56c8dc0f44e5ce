#include "foundation/app/winAppEventList.h"

#include <utility>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kvLists.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/app/winHooks.h"
#include "foundation/app/winWndAPI.h"

namespace slm {

// --- TEventItem -------------------------------------------------------------------------------

TEventItem::TEventItem(int32_t eventId, TObject* data) : EventID(eventId), Data(data) { Done = New<TEvent>(); }

TEventItem::~TEventItem() {
  // Reached without Dispose only when construction failed.
  slm::Free(Done);
}

void TEventItem::Dispose() {
  GiveBackObject(std::exchange(Data, nullptr));
  FreeAndNil(Done);
  TRefObject::Dispose();
}

// --- the queue message --------------------------------------------------------------------------

uint32_t AppQueueMessage() {
  static const uint32_t message = HookManager()->AllocMessage();
  return message;
}

namespace {
// Taken while the program starts, before any unit asks for a number of its own at run time.
[[maybe_unused]] const uint32_t gQueueMessageAtStart = AppQueueMessage();
}  // namespace

// --- TWinAppEventList ---------------------------------------------------------------------------

TWinAppEventList::TWinAppEventList(TApplication* app, TEvent* wakeEvent) : mApp(app), mWakeEvent(wakeEvent) {
  mLock = New<TCriticalSection>();
  mItems = New<TList>();
  HookManager()->AddMessageHooks(mApp, {AppQueueMessage()},
                                 MsgHookMethod<&TWinAppEventList::HandleQueueMessage>(this));
  mHooked = true;
}

TWinAppEventList::~TWinAppEventList() {
  slm::Free(mItems);
  slm::Free(mLock);
}

void TWinAppEventList::Dispose() {
  if (std::exchange(mHooked, false))
    HookManager()->RemoveMessageHooks(mApp, {AppQueueMessage()},
                                      MsgHookMethod<&TWinAppEventList::HandleQueueMessage>(this));
  bool left = Count() > 0;
  Close();
  FreeAndNil(mItems);
  FreeAndNil(mLock);
  if (left) SLM_REPORT_FAILURE("Assertion failure");
  TRefObject::Dispose();
}

bool TWinAppEventList::Closed() {
  TLocked guard(mLock);
  return mClosed;
}

int32_t TWinAppEventList::Count() {
  TLocked guard(mLock);
  return mItems->Count();
}

bool TWinAppEventList::TakeItem(TEventItem* item) {
  TLocked guard(mLock);
  int32_t index = mItems->IndexOf(item);
  if (index < 0) return false;
  mItems->Delete(index);
  return true;
}

void TWinAppEventList::DispatchItem(TEventItem* item) {
  // The item is out of the list: whatever the handlers do, its sender resumes and the queue's
  // reference goes (for a posted item the last one, which frees the data object).
  try {
    mApp->Dispatch(this, item->EventID, item->Data);
  } catch (...) {
    item->Done->SetEvent();
    item->Free();
    throw;
  }
  item->Done->SetEvent();
  item->Free();
}

void TWinAppEventList::HandleQueueMessage(HWND, TMessage& message, bool& handled) {
  handled = true;
  auto* item = reinterpret_cast<TEventItem*>(message.WParam);
  // Only the address is compared: an item dispatched by a drain is gone already. Messages that
  // arrive after Close belong to items that were dropped with it.
  if (!TakeItem(item)) {
    if (!Closed()) SLM_FAIL("Assertion failure");
    return;
  }
  DispatchItem(item);
}

void TWinAppEventList::Post(HWND window, int32_t eventId, TObject* data) {
  TEventItem* item = nullptr;
  {
    TLocked guard(mLock);
    if (!mClosed) {
      item = New<TEventItem>(eventId, data);
      mItems->Add(item);
    }
  }
  if (!item) {
    GiveBackObject(data);
    return;
  }
  // A message that cannot be posted leaves the item to the shutdown drain.
  WndAPI()->PostMessage(window, AppQueueMessage(), reinterpret_cast<WPARAM>(item), 0);
  if (mWakeEvent) mWakeEvent->SetEvent();
}

void TWinAppEventList::Send(HWND window, int32_t eventId, TObject* data) {
  TEventItem* item = nullptr;
  {
    TLocked guard(mLock);
    if (mClosed) return;
    item = New<TEventItem>(eventId, data);
    item->AddRef();  // the sender's
    mItems->Insert(0, item);
  }
  try {
    if (!WndAPI()->SendNotifyMessage(window, AppQueueMessage(), reinterpret_cast<WPARAM>(item), 0)) {
      // Nobody will be told about the item: take it back unless a drain has it already, in which
      // case its handlers may be using the data right now.
      if (TakeItem(item)) item->Free();
      else item->Done->WaitFor();
      SLM_FAIL("Assertion failure");
    }
    if (mWakeEvent) mWakeEvent->SetEvent();
    // On the window's own thread the message went straight to the window; when no handler was
    // listening there (the window hook is gone during shutdown) the item is still queued, and
    // waiting for another thread to dispatch it would never end.
    if (platform::GetWindowThreadId(window) == platform::GetCurrentThreadId() && TakeItem(item))
      DispatchItem(item);
    item->Done->WaitFor();
    item->Done->ResetEvent();
  } catch (...) {
    item->Data = nullptr;
    item->Free();
    throw;
  }
  item->Data = nullptr;
  item->Free();
}

void TWinAppEventList::DrainAll() {
  for (;;) {
    TEventItem* item = nullptr;
    {
      TLocked guard(mLock);
      if (mItems->Count() == 0) return;
      item = static_cast<TEventItem*>(mItems->Extract(0));
    }
    DispatchItem(item);
  }
}

void TWinAppEventList::Close() {
  std::vector<TEventItem*> left;
  {
    TLocked guard(mLock);
    mClosed = true;
    for (int32_t i = 0; i < mItems->Count(); ++i) left.push_back(static_cast<TEventItem*>(mItems->GetItem(i)));
    mItems->Clear();
  }
  // Items that arrived after the last drain are dropped like events to a closed queue: posted
  // data is freed, senders resume without a dispatch.
  for (TEventItem* item : left) {
    item->Done->SetEvent();
    item->Free();
  }
}

}  // namespace slm
