/*
 * Keeps the handlers attached to window messages and keys in singly linked lists and runs them
 * when something is dispatched. New entries go in at the head, so a walk meets the newest first. A
 * message passes the any-message list, then the bucket for the low byte of its number;
 * after-message handlers have their own dispatch. Each walk raises a shared depth; while it is
 * above zero, removal only unlinks and marks an entry, and the outermost walk frees it at its end.
 * The lists and the depth carry no lock, so registration and dispatch must stay on one thread.
 */
#include "foundation/app/winHooks.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/window/WindowLayer.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Keeps an entry alive while its handler runs.
template <class T>
struct TWalkRef {
  explicit TWalkRef(T* p) : P(p) { P->AddRef(); }
  ~TWalkRef() { P->Free(); }
  T* P;
};

}  // namespace

struct TPrivateHookManager::TNames {
  std::mutex Lock;
  std::map<std::u16string, UINT> Numbers;
};

TPrivateHookManager::TPrivateHookManager() : mNames(new TNames) {}

TPrivateHookManager::~TPrivateHookManager() { delete mNames; }

void TPrivateHookManager::Dispose() {
  auto freeChain = [](TMsgHook*& head) {
    while (head != nullptr) {
      TMsgHook* h = head;
      // The successor is read first, since Free may destroy the entry.
      head = h->Next;
      h->Free();
    }
  };
  for (auto& b : mBuckets) freeChain(b);
  freeChain(mAnyHooks);
  freeChain(mAfterHooks);
  while (mKeyboardHandlers != nullptr) {
    TLLKbdHook* h = mKeyboardHandlers;
    mKeyboardHandlers = h->Next;
    h->Free();
  }
  if (mKeyboardHookInstalled) {
    // The installed callback captured this manager, so it has to go before the object does.
    platform::SetKeyboardHook(nullptr);
    mKeyboardHookInstalled = false;
  }
  // These entries had already left their lists, so the loops above did not release them.
  for (TRefObject* o : mRemovedDuringWalk) o->Free();
  mRemovedDuringWalk.clear();
  THookManager::Dispose();
}

// fetch_add returns the value before the addition: with the counter at 5120 the first caller gets
// 5120 + 1 = 5121.
UINT TPrivateHookManager::AllocMessage() { return static_cast<UINT>(mCounter.fetch_add(1) + 1); }

UINT TPrivateHookManager::AllocNamedMessage(const std::u16string& name) {
  std::u16string key = FoldCaseW(name, 1, static_cast<int>(name.size()));
  // Lookup and insertion share one lock, so two threads asking for the same new name get the same
  // number.
  std::lock_guard lock(mNames->Lock);
  auto it = mNames->Numbers.find(key);
  if (it != mNames->Numbers.end()) return it->second;
  UINT n = AllocMessage();
  mNames->Numbers[key] = n;
  return n;
}

void TPrivateHookManager::Unlink(TMsgHook*& head, TMsgHook* hook) {
  // Follows the address of each link rather than the entry, so removing the head needs no special
  // case.
  TMsgHook** link = &head;
  while (*link != nullptr && *link != hook) link = &(*link)->Next;
  if (*link == nullptr) return;
  *link = hook->Next;  // the entry keeps its own Next, so a walk standing on it goes on
  hook->Removed = true;
  // A walk may stand on this entry or still reach it through the Next of another removed one, so
  // its release waits for EndWalk.
  if (mWalkDepth > 0)
    mRemovedDuringWalk.push_back(hook);
  else
    hook->Free();
}

void TPrivateHookManager::EndWalk() {
  // A handler may dispatch again: at depth 2 the inner end only lowers it to 1, because the outer
  // walk can still hold removed entries.
  if (--mWalkDepth > 0 || mRemovedDuringWalk.empty()) return;
  std::vector<TRefObject*> removed;
  // Swapped into a local first, so the loop does not run over the member while entries are being
  // released.
  removed.swap(mRemovedDuringWalk);
  for (TRefObject* o : removed) o->Free();
}

TMsgHook* TPrivateHookManager::AddAnyMessageHook(const void* owner, const TMsgHookMethod& handler) {
  auto* h = New<TMsgHook>();
  h->Owner = owner;
  h->Handler = handler;
  h->Next = mAnyHooks;
  mAnyHooks = h;
  return h;
}

void TPrivateHookManager::RemoveAnyMessageHook(const void* owner, const TMsgHookMethod& handler) {
  for (TMsgHook* h = mAnyHooks; h != nullptr; h = h->Next)
    if (h->Owner == owner && h->Handler == handler) {
      // Only the newest match goes, and the loop must stop here because Unlink may have freed h.
      Unlink(mAnyHooks, h);
      return;
    }
  SLM_FAIL("Assertion failure");
}

void TPrivateHookManager::AddMessageHooks(const void* owner, const TMessageNumbers& messages,
                                          const TMsgHookMethod& handler) {
  for (UINT m : messages) {
    auto* h = New<TMsgHook>();
    h->Owner = owner;
    h->Msg = m;
    h->Handler = handler;
    h->Next = Bucket(m);
    Bucket(m) = h;
  }
}

void TPrivateHookManager::RemoveMessageHooks(const void* owner, const TMessageNumbers& messages,
                                             const TMsgHookMethod& handler) {
  auto find = [&](UINT m, const std::vector<TMsgHook*>& skip) -> TMsgHook* {
    for (TMsgHook* h = Bucket(m); h != nullptr; h = h->Next)
      if (h->Owner == owner && h->Msg == m && h->Handler == handler &&
          std::find(skip.begin(), skip.end(), h) == skip.end())
        return h;
    return nullptr;
  };
  // Every hook is looked up before any goes, so a missing one changes nothing.
  std::vector<TMsgHook*> found;
  // A number listed twice needs two separate entries; the skip list keeps the second lookup from
  // finding the first entry again.
  for (UINT m : messages) {
    TMsgHook* h = find(m, found);
    if (h == nullptr) SLM_FAIL("UnHook error");
    found.push_back(h);
  }
  for (TMsgHook* h : found) Unlink(Bucket(h->Msg), h);
}

void TPrivateHookManager::DispatchMessageHooks(const void* owner, HWND window, bool& handled, TMessage& message) {
  ++mWalkDepth;
  try {
    for (TMsgHook* h = mAnyHooks; h != nullptr;) {
      TWalkRef<TMsgHook> ref(h);
      if (!h->Removed && h->Owner == owner) h->Handler.Code(h->Handler.Object, window, message, handled);
      // Next is read while ref still holds the entry, so a handler may remove its own hook.
      h = h->Next;
    }
    // The bucket head is read only after the any-message handlers ran, so a hook they add here
    // already sees this message. Numbers share buckets: 5121 & 0xFF is 1, the same as for message
    // 1, hence the comparison of Msg below.
    for (TMsgHook* h = Bucket(message.Msg); h != nullptr;) {
      TWalkRef<TMsgHook> ref(h);
      if (!h->Removed && h->Owner == owner && h->Msg == message.Msg)
        h->Handler.Code(h->Handler.Object, window, message, handled);
      h = h->Next;
    }
  } catch (...) {
    // Without this an exception would leave the depth raised, and later removals would never be
    // released.
    EndWalk();
    throw;
  }
  EndWalk();
}

TMsgHook* TPrivateHookManager::AddAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) {
  auto* h = New<TMsgHook>();
  h->Owner = owner;
  h->AfterHandler = handler;
  h->Next = mAfterHooks;
  mAfterHooks = h;
  return h;
}

void TPrivateHookManager::RemoveAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) {
  for (TMsgHook* h = mAfterHooks; h != nullptr; h = h->Next)
    if (h->Owner == owner && h->AfterHandler == handler) {
      Unlink(mAfterHooks, h);
      return;
    }
  SLM_FAIL("Assertion failure");
}

void TPrivateHookManager::DispatchAfterMessageHooks(const void* owner, HWND window, TMessage& message) {
  ++mWalkDepth;
  try {
    for (TMsgHook* h = mAfterHooks; h != nullptr;) {
      TWalkRef<TMsgHook> ref(h);
      if (!h->Removed && h->Owner == owner) h->AfterHandler.Code(h->AfterHandler.Object, window, message);
      h = h->Next;
    }
  } catch (...) {
    EndWalk();
    throw;
  }
  EndWalk();
}

TLLKbdHook* TPrivateHookManager::AddKeyboardHook(const TKbdHookMethod& handler) {
  // The platform callback is set once, with the first handler, and serves the whole list.
  if (!mKeyboardHookInstalled) {
    platform::SetKeyboardHook([this](UINT message, const platform::KBDLLHOOKSTRUCT& key) {
      return KeyboardHookProc(message, &key);
    });
    mKeyboardHookInstalled = true;
  }
  auto* h = New<TLLKbdHook>();
  h->Handler = handler;
  h->Next = mKeyboardHandlers;
  mKeyboardHandlers = h;
  return h;
}

void TPrivateHookManager::RemoveKeyboardHook(const TKbdHookMethod& handler) {
  TLLKbdHook** link = &mKeyboardHandlers;
  while (*link != nullptr && ((*link)->Handler != handler)) link = &(*link)->Next;
  if (*link == nullptr) SLM_FAIL("Assertion failure");
  TLLKbdHook* h = *link;
  *link = h->Next;
  h->Removed = true;
  if (mWalkDepth > 0)
    mRemovedDuringWalk.push_back(h);
  else
    h->Free();
  // With the last handler gone the platform callback is withdrawn; the next AddKeyboardHook
  // installs it again.
  if (mKeyboardHandlers == nullptr && mKeyboardHookInstalled) {
    platform::SetKeyboardHook(nullptr);
    mKeyboardHookInstalled = false;
  }
}

bool TPrivateHookManager::KeyboardHookProc(UINT keyMessage, const void* keyRecord) {
  // One flag is passed through the whole list: a handler that sets it does not stop the later
  // ones, and the last value written decides.
  bool handled = false;
  ++mWalkDepth;
  try {
    for (TLLKbdHook* h = mKeyboardHandlers; h != nullptr;) {
      TWalkRef<TLLKbdHook> ref(h);
      if (!h->Removed)
        h->Handler.Code(h->Handler.Object, keyMessage, reinterpret_cast<LPARAM>(keyRecord), handled);
      h = h->Next;
    }
  } catch (...) {
    EndWalk();
    throw;
  }
  EndWalk();
  return handled;
}

THookManager* HookManager() {
  static THookManager* manager = New<TPrivateHookManager>();
  return manager;
}

}  // namespace slm
