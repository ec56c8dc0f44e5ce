// Window-message hooks: objects attach handler methods to the messages dispatched for an owner
// (the application object for the application window, a window's controller for its window)
// without subclassing windows. The manager also hands out private message numbers (from 5121)
// and keeps the keyboard hook.
//
// The keyboard hook has no system-wide counterpart here: the window layer calls the keyboard
// handlers for every key message it takes from the native event loop, before the message is
// queued, with (the key message, the address of its KBDLLHOOKSTRUCT); a handler that sets handled
// drops the key (and the characters it would have typed). Keys of other programs are not seen.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/window/WindowMessages.h"

namespace slm {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// The window message as handlers see it; handlers may set Result.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// --- handler methods: code and object, compared as a pair ----------------------------------------

using TMsgHookProc = void (*)(void* object, HWND window, TMessage& message, bool& handled);
using TAfterMsgHookProc = void (*)(void* object, HWND window, TMessage& message);
using TKbdHookProc = void (*)(void* object, WPARAM first, LPARAM second, bool& handled);

template <class Proc>
struct THookMethod {
  Proc Code = nullptr;
  void* Object = nullptr;
  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const THookMethod&, const THookMethod&) = default;
};
using TMsgHookMethod = THookMethod<TMsgHookProc>;
using TAfterMsgHookMethod = THookMethod<TAfterMsgHookProc>;
using TKbdHookMethod = THookMethod<TKbdHookProc>;

namespace detail {
template <auto Method, class C>
void MsgHookThunk(void* object, HWND window, TMessage& message, bool& handled) {
  (static_cast<C*>(object)->*Method)(window, message, handled);
}
template <auto Method, class C>
void AfterMsgHookThunk(void* object, HWND window, TMessage& message) {
  (static_cast<C*>(object)->*Method)(window, message);
}
template <auto Method, class C>
void KbdHookThunk(void* object, WPARAM first, LPARAM second, bool& handled) {
  (static_cast<C*>(object)->*Method)(first, second, handled);
}
}  // namespace detail

// Binds void C::M(HWND window, TMessage& message, bool& handled) to an object.
template <auto Method, class C>
TMsgHookMethod MsgHookMethod(C* object) {
  return {&detail::MsgHookThunk<Method, C>, object};
}
// Binds void C::M(HWND window, TMessage& message).
template <auto Method, class C>
TAfterMsgHookMethod AfterMsgHookMethod(C* object) {
  return {&detail::AfterMsgHookThunk<Method, C>, object};
}
// Binds void C::M(WPARAM keyMessage, LPARAM keyRecordAddress, bool& handled).
template <auto Method, class C>
TKbdHookMethod KbdHookMethod(C* object) {
  return {&detail::KbdHookThunk<Method, C>, object};
}

// --- hook entries -----------------------------------------------------------------------------

class TMsgHook : public TRefObject {
 public:
  TMsgHook* Next = nullptr;
  const void* Owner = nullptr;  // compared by identity
  UINT Msg = 0;                 // unused for any-message and after-message hooks
  TMsgHookMethod Handler;
  TAfterMsgHookMethod AfterHandler;
  bool Removed = false;  // unlinked while a dispatch was walking the list

 protected:
  ~TMsgHook() override = default;
};

class TLLKbdHook : public TRefObject {
 public:
  TLLKbdHook* Next = nullptr;
  TKbdHookMethod Handler;
  bool Removed = false;

 protected:
  ~TLLKbdHook() override = default;
};

using TMessageNumbers = std::vector<UINT>;

class THookManager : public TRefObject {
 public:
  // The next private message number (atomic; any thread). Numbers are never reused.
  virtual UINT AllocMessage() = 0;
  // The number kept for a name (case-insensitive), allocated the first time it is asked for.
  virtual UINT AllocNamedMessage(const std::u16string& name) = 0;
  virtual TMsgHook* AddAnyMessageHook(const void* owner, const TMsgHookMethod& handler) = 0;
  virtual void RemoveAnyMessageHook(const void* owner, const TMsgHookMethod& handler) = 0;
  virtual void AddMessageHooks(const void* owner, const TMessageNumbers& messages, const TMsgHookMethod& handler) = 0;
  virtual void RemoveMessageHooks(const void* owner, const TMessageNumbers& messages,
                                  const TMsgHookMethod& handler) = 0;
  // Calls the any-message handlers of the owner, then those registered for the message number,
  // newest first; every matching handler runs whatever the flag says.
  virtual void DispatchMessageHooks(const void* owner, HWND window, bool& handled, TMessage& message) = 0;
  virtual TMsgHook* AddAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) = 0;
  virtual void RemoveAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) = 0;
  virtual void DispatchAfterMessageHooks(const void* owner, HWND window, TMessage& message) = 0;
  virtual TLLKbdHook* AddKeyboardHook(const TKbdHookMethod& handler) = 0;
  virtual void RemoveKeyboardHook(const TKbdHookMethod& handler) = 0;

 protected:
  ~THookManager() override = default;
};

class TPrivateHookManager : public THookManager {
 public:
  static constexpr UINT kFirstPrivateMessage = 5121;

  TPrivateHookManager();
  void Dispose() override;

  UINT AllocMessage() override;
  UINT AllocNamedMessage(const std::u16string& name) override;
  TMsgHook* AddAnyMessageHook(const void* owner, const TMsgHookMethod& handler) override;
  void RemoveAnyMessageHook(const void* owner, const TMsgHookMethod& handler) override;
  void AddMessageHooks(const void* owner, const TMessageNumbers& messages, const TMsgHookMethod& handler) override;
  void RemoveMessageHooks(const void* owner, const TMessageNumbers& messages, const TMsgHookMethod& handler) override;
  void DispatchMessageHooks(const void* owner, HWND window, bool& handled, TMessage& message) override;
  TMsgHook* AddAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) override;
  void RemoveAfterMessageHook(const void* owner, const TAfterMsgHookMethod& handler) override;
  void DispatchAfterMessageHooks(const void* owner, HWND window, TMessage& message) override;
  TLLKbdHook* AddKeyboardHook(const TKbdHookMethod& handler) override;
  void RemoveKeyboardHook(const TKbdHookMethod& handler) override;

  // The keyboard hook procedure: runs the keyboard handlers in list order; true when one of them
  // set handled (the key goes no further).
  bool KeyboardHookProc(UINT keyMessage, const void* keyRecord);
  bool KeyboardHookInstalled() const { return mKeyboardHookInstalled; }

 protected:
  ~TPrivateHookManager() override;

 private:
  TMsgHook*& Bucket(UINT msg) { return mBuckets[msg & 0xFF]; }
  void Unlink(TMsgHook*& head, TMsgHook* hook);
  void EndWalk();

  struct TNames;
  std::atomic<int32_t> mCounter{5120};
  TNames* mNames;  // folded name -> number, under its own lock
  TMsgHook* mBuckets[256] = {};
  TMsgHook* mAnyHooks = nullptr;
  TMsgHook* mAfterHooks = nullptr;
  bool mKeyboardHookInstalled = false;
  TLLKbdHook* mKeyboardHandlers = nullptr;
  // Entries unlinked during a walk stay alive (and skipped) until the outermost walk ends, so a
  // handler may remove any hook, its own or another, without breaking the walk.
  int32_t mWalkDepth = 0;
  std::vector<TRefObject*> mRemovedDuringWalk;
};

// The process's hook manager (made on first use, kept until the process ends).
THookManager* HookManager();

}  // namespace slm
