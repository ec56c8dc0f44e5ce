/*
 * Runs a Win32-style window system inside the process: a tree of windows, message queues per
 * thread, timers, painting, input state, cursors and a clipboard. Posted messages enter a TQueue
 * through PostTo, leave it through TakeMessage and reach hooks and procedure by way of
 * DispatchMessage and CallWindow; SendMessage calls directly within a thread and goes through
 * QueueSent between threads. Process-wide state sits in one TGlobal under its own mutex. Helpers
 * ending in Locked expect the caller to hold that mutex, or the queue's for TimerWaitLocked and
 * DropPostedLocked. Procedures, hooks and the native host are called with neither held, since they
 * may call back in.
 */
#include "platform/window/WindowLayer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformSystem.h"
#include "platform/text/PlatformText.h"

namespace slm::platform {

namespace {

// Lock order: a queue's mutex may be taken before the global one, never the other way round.

struct TQueue;

// One message on its way from another thread. The target's queue and the waiting sender both hold
// it through a shared_ptr, so it outlives whichever of them lets go first.
struct TSentItem {
  HWND Window = nullptr;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  bool Notify = false;          // SendNotifyMessage: nobody waits
  LRESULT Result = 0;           // written before Done
  bool Done = false;            // guarded by the sender queue's mutex
  // Keeps the sender's queue alive until the answer has been written there. It stays null for
  // notify items, which CompleteSent then skips.
  std::shared_ptr<TQueue> Sender;
};

// The key change an input message brings to GetKeyState once the thread takes it from the queue.
struct TKeyChange {
  // Every modifier brought in line, then the key or button with its generic key.
  static constexpr size_t kMost = 10;
  // Only the first Count entries mean anything. They are applied in the order added, so a modifier
  // has to be added before the key that depends on it.
  std::array<TKeyTransition, kMost> Keys{};
  uint8_t Count = 0;

  // A code of 0 stands for no key and is skipped. Once kMost entries are stored, further ones are
  // dropped without a sign, so a caller has to stay within ten.
  void Add(UINT vk, bool down) {
    if (vk != 0 && Count < kMost) Keys[Count++] = {vk, down};
  }
  void Add(std::span<const TKeyTransition> keys) {
    for (const TKeyTransition& k : keys) Add(k.VirtualKey, k.Down);
  }
  bool Empty() const { return Count == 0; }
};

// A queued message with the key change it carries. TakeMessage gives its caller the TMsg part
// alone and applies Change itself, and only when the message is really removed, so a peek leaves
// GetKeyState as it was.
struct TPostedMsg : TMsg {
  TKeyChange Change;
};

// A timer of one queue. No WM_TIMER waits in Posted for it: TakeMessage makes the message up at
// the moment it finds the timer due.
struct TTimer {
  HWND Window = nullptr;
  uintptr_t Id = 0;
  // At least 10, because SetTimer clamps it. TakeMessage divides by this value, so it must not
  // become 0.
  uint32_t Interval = 0;
  // Absolute time on the MonotonicMs clock, moved on by whole intervals each time the timer's
  // message is taken.
  uint64_t Due = 0;
  // Shared so that DispatchMessage can hold a copy while it runs: a procedure that kills its own
  // timer removes this entry but not the function being executed.
  std::shared_ptr<TIMERPROC> Proc;  // null: WM_TIMER goes to the window procedure
};

// The messages, timers and waiting state of one thread. CurrentQueue creates it on first use, the
// global table and waiting senders share it, and RetireQueue closes it when the thread ends.
struct TQueue {
  uint32_t ThreadId = 0;
  std::mutex Mutex;
  std::condition_variable Cond;
  // Guarded by Mutex.
  std::deque<std::shared_ptr<TSentItem>> Sent;
  // Oldest first. TakeMessage scans from the front for the first message that fits the filter, so
  // a filtered call may take one out of the middle.
  std::deque<TPostedMsg> Posted;
  std::vector<TTimer> Timers;
  // A flag rather than a queued message: TakeMessage looks at it only when no posted message fits,
  // so what was posted before or after PostQuitMessage is still handled ahead of WM_QUIT.
  bool QuitPosted = false;
  int QuitCode = 0;
  // TakeMessage reports the value it saw while finding nothing, and WaitForWork does not sleep if
  // it has changed since. That closes the gap between looking and waiting, in which a message
  // could otherwise go unnoticed.
  uint64_t Generation = 0;  // changes whenever something arrives
  // Read by posting threads under Mutex, so that they can leave out the notify when nobody sleeps
  // on Cond.
  int Waiters = 0;          // threads waiting on Cond
  // Cleared by RetireQueue. From then on posts, sends and new timers are refused, so nothing
  // gathers in a queue that no thread will read.
  bool Alive = true;
  // When set, the owner sleeps in the backend's Wait instead of on Cond while it waits for
  // messages, and other threads have to call Wake to reach it.
  std::shared_ptr<IEventBackend> Backend;
  // Used by the owning thread only.
  uint32_t LastTime = 0;
  TPoint LastPt;
  // A depth rather than a flag, because a handler of a sent message can itself send and so process
  // further sent messages before it returns.
  int InSend = 0;
  // Starts at 1 because SetTimer returns 0 for failure.
  uintptr_t NextThreadTimerId = 1;

  // After something was queued (the caller released Mutex).
  void WakeFrom(uint32_t callerThread, bool waiters, const std::shared_ptr<IEventBackend>& backend) {
    // Cond reaches a thread waiting without a backend or for the answer to a sent message, Wake
    // one that sleeps in the backend. A thread posting to itself is awake, so it needs no Wake.
    if (waiters) Cond.notify_all();
    if (backend && callerThread != ThreadId) backend->Wake();
  }
};

// A registered class. Its windows share it, while Proc is copied into each window at creation, so
// SetWindowProc changes one window and not the class.
struct TClassData {
  ATOM Atom = 0;
  uint32_t Style = 0;
  WNDPROC Proc;
  // The spelling given at registration; the key in TGlobal::Classes is the lower-case form.
  std::u16string Name;
  // Raised by CreateWindowEx and lowered by UnlinkWindowLocked. UnregisterClass refuses while it
  // is above 0.
  int Windows = 0;
};

// The hook is shared because CallWindow runs from a copied list: a hook that removes itself stays
// alive until its call has returned.
struct THookEntry {
  uintptr_t Id = 0;
  std::shared_ptr<TWindowHook> Hook;
};

// What the layer knows of one window. Windows refer to each other by handle and look the handle up
// again at each use, so a reference to a destroyed window finds nothing instead of dangling.
struct TWindowData {
  HWND Handle = nullptr;
  std::shared_ptr<TClassData> Class;
  // Taken from the class at creation and replaced by SetWindowProc. CallWindow copies it before
  // calling, so a replaced procedure can finish its running call.
  WNDPROC Proc;
  uint32_t ThreadId = 0;
  // Weak, so that a window does not keep the queue of a finished thread. QueueOfWindow then
  // returns null and the post or send fails.
  std::weak_ptr<TQueue> Queue;
  HWND Parent = nullptr;  // WS_CHILD windows
  HWND Owner = nullptr;   // other windows created with a parent
  HWND ModalFor = nullptr;  // the native side's owner of a running dialog
  bool MessageOnly = false;
  // In z-order from bottom to top: the last entry lies above the others. Hit tests therefore walk
  // it backwards, and a new child is appended.
  std::vector<HWND> Children;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  intptr_t Id = 0;
  intptr_t UserData = 0;
  std::u16string Text;
  TRect Rect;        // relative to the parent's client area, or the screen
  TRect NormalRect;  // the restored rectangle
  std::vector<THookEntry> Hooks;
  // A child's output areas in its client coordinates, sent on to its top-level window.
  std::map<uintptr_t, std::pair<TRect, uint32_t>> OutputAreas;
  // Set for the whole tree before the first WM_DESTROY goes out, so that a handler calling
  // DestroyWindow again gets true at once and does not start a second pass.
  bool Destroying = false;
  // Each rectangle was clipped to the client area when it was added. They are only appended, not
  // merged, so they may overlap.
  std::vector<TRect> Update;  // client rectangles waiting for WM_PAINT
  // Lets many invalidations in a row share one WM_PAINT. BeginPaint and ValidateRect clear it,
  // after which the next invalidation posts again.
  bool PaintPosted = false;
  uint32_t UiState = 0;  // UISF_ bits
};

struct TCursorData {
  int32_t Width = 0;
  int32_t Height = 0;
  TPoint Hot;
  // Width * Height values, copied from the caller's buffer by CreateCursorFromPixels.
  std::vector<uint32_t> Pixels;
};

using TWindowPtr = std::shared_ptr<TWindowData>;

// Makes the lookup key for class and message names, so that "Button" and "BUTTON" are the same
// name. Only A to Z are folded; letters outside ASCII keep their case and still tell names apart.
std::u16string AsciiLower(const std::u16string& s) {
  std::u16string r = s;
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

// The state shared by all threads, guarded by Mutex, which is not recursive: code that holds it
// must use FindLocked and the other Locked helpers, not the public functions, or it deadlocks.
struct TGlobal {
  std::mutex Mutex;
  std::unordered_map<HWND, TWindowPtr> Windows;
  std::map<std::u16string, std::shared_ptr<TClassData>> Classes;
  // Counts up and is not given back by UnregisterClass. RegisterClass fails once it has reached
  // 0xFFFF.
  ATOM NextAtom = 0xC000;
  std::unordered_map<uint32_t, std::shared_ptr<TQueue>> Queues;
  std::map<std::u16string, UINT> Registered;
  UINT NextRegistered = kFirstRegisteredMessage;
  // CreateWindowEx adds 2 before each use, so the first handle is 0x10002. Handles are not reused,
  // so an old handle kept somewhere cannot come to mean a newer window.
  uintptr_t NextHandle = 0x10000;
  uintptr_t NextHookId = 1;
  // Capture, Focus and Active may name a window of any thread. UnlinkWindowLocked clears the first
  // two, and DestroyWindow clears all three for the tree it takes down.
  HWND Capture = nullptr;
  HWND Focus = nullptr;
  std::vector<HWND> ClipboardViewers;
  TKeyboardHook KeyboardHook;
  TMouseHook MouseHook;
  TMessageExceptionHandler ExceptionHandler;
  // Not owned: the layer neither deletes it nor counts references. It is copied under the lock and
  // called after release, so the host object has to outlive calls that are under way.
  INativeWindowHost* Host = nullptr;
  // Live key states (GetAsyncKeyState), and those as of the input message last taken from a
  // queue (GetKeyState): a key pressed and released at once must still read as down while its
  // WM_KEYDOWN is handled.
  uint8_t KeyState[256] = {};
  // In both tables bit 0x80 means the key is down and bit 0x01 is the toggle, which
  // SetKeyStateLocked flips on each fresh press.
  uint8_t MessageKeyState[256] = {};
  TPoint Cursor;
  TRect WorkArea{0, 0, 1024, 768};
  HWND Active = nullptr;
  std::unordered_map<uintptr_t, TCursorData> Cursors;
  // Cursors made from pixels count up from here. They share one range of numbers with the standard
  // identifiers, which LoadCursor returns unchanged as handles.
  uintptr_t NextCursor = 0x100000;
  // What the host shows before anyone sets a cursor; 0 would be "none", and a first hide would
  // then look like no change.
  uintptr_t CurrentCursor = IDC_ARROW;
  int32_t RefreshRate = 60;
  // Holds changed entries only; GetSysColor falls back on kDefaultSysColors for the rest.
  std::map<int, uint32_t> SysColors;  // changed system colours
};

// Never destroyed: thread-exit clean-up of the main thread may run after static destructors.
TGlobal& G() {
  static TGlobal* g = new TGlobal;
  return *g;
}

// Null for a null, unknown or already destroyed window. The caller holds the global mutex; code
// that does not hold it uses Find instead.
TWindowPtr FindLocked(HWND h) {
  auto& g = G();
  auto it = g.Windows.find(h);
  return it == g.Windows.end() ? nullptr : it->second;
}

// The pointer returned keeps the data alive but not the window: another thread may unlink it as
// soon as the lock is gone. Code that has to rely on the window being in the table looks it up
// again under its own lock.
TWindowPtr Find(HWND h) {
  if (h == nullptr) return nullptr;
  std::lock_guard lock(G().Mutex);
  return FindLocked(h);
}

void RetireQueue(const std::shared_ptr<TQueue>& q);

// Its destructor runs when the thread ends and retires the queue, so waiting senders are answered
// and the thread's windows leave the table without any call from the thread.
struct TQueueHolder {
  std::shared_ptr<TQueue> Queue;
  ~TQueueHolder() {
    if (Queue) RetireQueue(Queue);
  }
};

thread_local TQueueHolder tQueue;

// Creates and registers the calling thread's queue on first use. It takes the global mutex for
// that, so it must not be called while that mutex is held.
TQueue& CurrentQueue() {
  if (!tQueue.Queue) {
    auto q = std::make_shared<TQueue>();
    q->ThreadId = GetCurrentThreadId();
    {
      std::lock_guard lock(G().Mutex);
      G().Queues[q->ThreadId] = q;
    }
    tQueue.Queue = q;
  }
  return *tQueue.Queue;
}

// For callers that store the queue or pass it on, since a plain reference would not keep it alive.
// The first call makes sure that it exists.
std::shared_ptr<TQueue> CurrentQueuePtr() {
  CurrentQueue();
  return tQueue.Queue;
}

// Null for a thread that has not used the layer yet or whose queue was retired. Unlike
// CurrentQueue it creates nothing.
std::shared_ptr<TQueue> QueueOfThread(uint32_t threadId) {
  std::lock_guard lock(G().Mutex);
  auto it = G().Queues.find(threadId);
  return it == G().Queues.end() ? nullptr : it->second;
}

// Hands the answer back to the thread waiting in QueueSent. Result and Done are set under the
// sender's mutex, the one its wait condition is checked under, so the wake-up cannot be missed.
// RetireQueue and the test reset call it with 0 to free senders whose message will not be handled.
void CompleteSent(const std::shared_ptr<TSentItem>& item, LRESULT result) {
  if (item->Notify || !item->Sender) return;
  auto& s = *item->Sender;
  {
    std::lock_guard lock(s.Mutex);
    item->Result = result;
    item->Done = true;
    ++s.Generation;
  }
  s.Cond.notify_all();
}

// Adds up the positions along the parent chain. A child at (10, 20) in a top-level window at (100,
// 50) gives (110, 70). There is no separate frame area, so this is the origin of both the window
// and its client area.
TPoint ScreenOriginLocked(const TWindowPtr& w) {
  TPoint p{w->Rect.Left, w->Rect.Top};
  HWND parent = w->Parent;
  // Bounds the walk, so that a broken chain of parents cannot hold the global mutex for good.
  int guard = 0;
  while (parent != nullptr && guard++ < 10000) {
    auto pw = FindLocked(parent);
    if (!pw) break;
    p.X += pw->Rect.Left;
    p.Y += pw->Rect.Top;
    parent = pw->Parent;
  }
  return p;
}

// Passes the exception to the installed handler, or writes its text to the debug output when there
// is none. Whatever the handler raises is swallowed here, so that nothing escapes into the message
// loop.
void ReportException(std::exception_ptr e) {
  // Copied so that it runs unlocked: a handler that shows a dialog calls straight back into this
  // layer.
  TMessageExceptionHandler handler;
  {
    std::lock_guard lock(G().Mutex);
    handler = G().ExceptionHandler;
  }
  if (handler) {
    try {
      handler(e);
    } catch (...) {
      OutputDebugText("Window layer: the exception handler raised\n");
    }
    return;
  }
  try {
    // An exception_ptr cannot be inspected directly; throwing it again is the way to reach the
    // message of a std::exception.
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    OutputDebugText(std::string("Exception in window procedure: ") + x.what() + "\n");
  } catch (...) {
    OutputDebugText("Exception in window procedure\n");
  }
}

// Number of CallWindow calls now nested on this thread, read by WindowProcDepth.
thread_local int32_t tProcDepth = 0;

// Hooks first (newest first), then the procedure. Exceptions pass.
LRESULT CallWindow(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A guard object rather than a plain increment, so that the depth also falls when a hook or the
  // procedure throws.
  struct TDepth {
    TDepth() { ++tProcDepth; }
    ~TDepth() { --tProcDepth; }
  } depth;
  WNDPROC proc;
  // Copies taken under the lock and run without it, so hooks and procedure may add or remove
  // hooks, replace the procedure or destroy the window. The price is that a hook removed during
  // this message still gets it.
  std::vector<std::shared_ptr<TWindowHook>> hooks;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(h);
    if (!d) return 0;
    proc = d->Proc;
    hooks.reserve(d->Hooks.size());
    for (auto it = d->Hooks.rbegin(); it != d->Hooks.rend(); ++it) hooks.push_back(it->Hook);
  }
  for (auto& hook : hooks) {
    LRESULT result = 0;
    // A hook that returns true ends the message: its result is the answer, and neither the older
    // hooks nor the procedure see it.
    if ((*hook)(h, m, w, l, result)) return result;
  }
  return proc ? (*proc)(h, m, w, l) : 0;
}

// The form used for sent and dispatched messages: an exception is reported and turned into the
// answer 0, so it reaches neither the message loop nor a sender on another thread.
LRESULT CallWindowSafe(HWND h, UINT m, WPARAM w, LPARAM l) {
  try {
    return CallWindow(h, m, w, l);
  } catch (...) {
    ReportException(std::current_exception());
    return 0;
  }
}

// Handles every message other threads sent to this one; true when there was any.
bool ProcessSentMessages(TQueue& q) {
  bool any = false;
  for (;;) {
    // One item is taken per round and the lock released before it runs, because the handler may
    // send messages itself or receive further ones. The loop ends only when the list is found
    // empty.
    std::shared_ptr<TSentItem> item;
    {
      std::lock_guard lock(q.Mutex);
      if (q.Sent.empty()) return any;
      item = q.Sent.front();
      q.Sent.pop_front();
    }
    any = true;
    ++q.InSend;
    LRESULT r = 0;
    // The window may have been destroyed while the item waited. The sender is still answered, with
    // 0, as it would otherwise wait forever.
    if (Find(item->Window)) r = CallWindowSafe(item->Window, item->Message, item->WParam, item->LParam);
    --q.InSend;
    CompleteSent(item, r);
  }
}

// Both bounds count as inside, and 0 with 0 means no filter at all. With 5 and 7, the messages 5,
// 6 and 7 pass.
bool InRange(UINT m, UINT first, UINT last) { return (first == 0 && last == 0) || (m >= first && m <= last); }

uint64_t Now() { return MonotonicMs(); }

TPoint CursorNow() {
  std::lock_guard lock(G().Mutex);
  return G().Cursor;
}

// The windows a message filter accepts: the window and its descendants.
std::vector<HWND> FilterWindows(HWND filter) {
  std::vector<HWND> out;
  // WindowMatches decides these two cases without a list, so none is built.
  if (filter == nullptr || filter == kThreadMessagesOnly) return out;
  std::lock_guard lock(G().Mutex);
  out.push_back(filter);
  // Goes through the tree level by level while the list grows behind the index. An index is used
  // because inserting may move the storage, which would break iterators.
  for (size_t i = 0; i < out.size() && out.size() < 100000; ++i)
    if (auto d = FindLocked(out[i])) out.insert(out.end(), d->Children.begin(), d->Children.end());
  return out;
}

// A null filter takes everything, kThreadMessagesOnly takes only messages without a window, and
// any other filter takes what FilterWindows collected in allowed.
bool WindowMatches(HWND filter, const std::vector<HWND>& allowed, HWND window) {
  if (filter == nullptr) return true;
  if (filter == kThreadMessagesOnly) return window == nullptr;
  return std::find(allowed.begin(), allowed.end(), window) != allowed.end();
}

int32_t TimerWaitLocked(TQueue& q, HWND filter, const std::vector<HWND>& allowed, UINT first, UINT last);
void ApplyKeyChangeLocked(uint8_t* table, const TKeyChange& change);

// Takes (or peeks) the next message for the filter from the calling thread's queue. When there is
// none, timerWait (when given) receives the milliseconds until a timer the filter takes is due.
bool TakeMessage(TQueue& q, TMsg& msg, HWND filter, UINT first, UINT last, bool remove, uint64_t* generation,
                 int32_t* timerWait = nullptr) {
  // The copy keeps the backend alive through Pump even if it is replaced meanwhile. Pump runs
  // unlocked, because the events it turns into messages enter this queue through PostTo, which
  // takes the same mutex.
  std::shared_ptr<IEventBackend> backend;
  {
    std::lock_guard lock(q.Mutex);
    backend = q.Backend;
  }
  if (backend) backend->Pump();
  // Sent messages go ahead of everything posted, and they are handled inside a peek as well, since
  // their senders are blocked.
  ProcessSentMessages(q);
  // Gathered after the sent messages have run, because their handlers may have changed the window
  // tree.
  const std::vector<HWND> allowed = FilterWindows(filter);
  const TPoint cursor = CursorNow();

  std::lock_guard lock(q.Mutex);
  // Read under the same lock as the scan below, so whatever arrives after an unsuccessful scan
  // gives a different number and keeps WaitForWork from sleeping.
  if (generation) *generation = q.Generation;
  for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
    if (!InRange(it->Message, first, last) || !WindowMatches(filter, allowed, it->Window)) continue;
    msg = *it;
    if (remove) {
      // Copied before the erase, which destroys the message that it points into.
      const TKeyChange change = it->Change;
      q.Posted.erase(it);
      if (!change.Empty()) {
        // The queue's mutex is already held here; taking the global one second keeps to the lock
        // order.
        std::lock_guard global(G().Mutex);
        ApplyKeyChangeLocked(G().MessageKeyState, change);
      }
    }
    return true;
  }
  // Comes after the posted messages, and a filter for one window hides it. A peek without removal
  // leaves the flag set, so WM_QUIT shows up again in the next call.
  if (q.QuitPosted && (filter == nullptr || filter == kThreadMessagesOnly) && InRange(WM_QUIT, first, last)) {
    msg = TMsg{};
    msg.Message = WM_QUIT;
    // Going through intptr_t keeps the sign: an exit code of -1 reads back as -1 when WParam is
    // converted to a signed type.
    msg.WParam = static_cast<WPARAM>(static_cast<intptr_t>(q.QuitCode));
    msg.Time = static_cast<uint32_t>(Now());
    msg.Pt = cursor;
    if (remove) q.QuitPosted = false;
    return true;
  }
  // Timers come last, so a queue kept full of posted messages puts them off.
  if (InRange(WM_TIMER, first, last) && !q.Timers.empty()) {
    uint64_t now = Now();
    // The timer overdue the longest wins. With two that became due at 900 and 950, the one of 900
    // goes first, so a fast timer cannot keep crowding out a slow one.
    TTimer* best = nullptr;
    for (auto& t : q.Timers)
      if (t.Due <= now && (best == nullptr || t.Due < best->Due) && WindowMatches(filter, allowed, t.Window))
        best = &t;
    if (best != nullptr) {
      msg = TMsg{};
      msg.Window = best->Window;
      msg.Message = WM_TIMER;
      msg.WParam = best->Id;
      msg.Time = static_cast<uint32_t>(now);
      msg.Pt = cursor;
      if (remove) {
        // Missed periods coalesce into this one message.
        uint64_t periods = (now - best->Due) / best->Interval + 1;
        // Moves Due past now and keeps the original rhythm. With an interval of 100, Due at 1000
        // and now at 1250, periods is 250 / 100 + 1 = 3 and Due becomes 1300. A peek without
        // removal skips this, so the timer stays due.
        best->Due += periods * best->Interval;
      }
      return true;
    }
  }
  if (timerWait) *timerWait = TimerWaitLocked(q, filter, allowed, first, last);
  return false;
}

// Milliseconds to the next due timer of the queue that the filter takes (-1 none): a due timer
// the filter leaves out must not wake the wait at once, again and again.
int32_t TimerWaitLocked(TQueue& q, HWND filter, const std::vector<HWND>& allowed, UINT first, UINT last) {
  if (q.Timers.empty() || !InRange(WM_TIMER, first, last)) return -1;
  uint64_t now = Now();
  // The largest value stands for no matching timer, as it cannot be told from the minimum
  // otherwise.
  uint64_t best = UINT64_MAX;
  for (auto& t : q.Timers)
    if (WindowMatches(filter, allowed, t.Window)) best = std::min(best, t.Due);
  if (best == UINT64_MAX) return -1;
  if (best <= now) return 0;
  uint64_t d = best - now;
  // Cut to the largest int32_t. Waking too early is harmless, as the callers look again and wait
  // for the rest.
  return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

// A negative value means no limit, so it gives way to the other: -1 and 50 give 50, 200 and 50
// give 50, and two negative values wait without end.
int32_t CombineTimeout(int32_t a, int32_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// Waits until something new arrives for the queue after the generation seen, the next timer the
// caller can take is due (timerWait, -1 none), or the timeout.
void WaitForWork(TQueue& q, uint64_t seen, int32_t timeoutMs, int32_t timerWait) {
  std::shared_ptr<IEventBackend> backend;
  {
    std::unique_lock lock(q.Mutex);
    timeoutMs = CombineTimeout(timeoutMs, timerWait);
    // Checked under the queue's mutex. If something came in after TakeMessage looked, the caller
    // has to look again instead of sleeping.
    if (q.Generation != seen || !q.Sent.empty()) return;
    backend = q.Backend;
    if (!backend) {
      auto pred = [&] { return q.Generation != seen || !q.Sent.empty(); };
      // Raised under the mutex before sleeping. A poster that reads 0 under the same mutex may
      // leave out the notify, because this thread will see the changed Generation before it
      // sleeps.
      ++q.Waiters;
      if (timeoutMs < 0)
        q.Cond.wait(lock, pred);
      else
        q.Cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
      --q.Waiters;
      return;
    }
  }
  // Called without the lock. Another thread's post between the check above and this call has then
  // already called Wake, so a backend's Wait has to honour a Wake that came first. Returning early
  // does no harm, because GetMessage and WaitMessage look again in a loop.
  backend->Wait(timeoutMs);
}

// first: ahead of everything queued (the characters of the key message being handled).
bool PostTo(const std::shared_ptr<TQueue>& q, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
            const TKeyChange& change = {}, bool first = false) {
  TPostedMsg m;
  m.Change = change;
  m.Window = window;
  m.Message = message;
  m.WParam = wParam;
  m.LParam = lParam;
  // Time and cursor position are those of posting, not of handling; GetMessageTime and
  // GetMessagePos later report them.
  m.Time = static_cast<uint32_t>(Now());
  m.Pt = CursorNow();
  std::shared_ptr<IEventBackend> backend;
  bool waiters;
  {
    std::lock_guard lock(q->Mutex);
    // The thread has ended or is ending. False tells PostWithKeyChange that no message will carry
    // its key change.
    if (!q->Alive) return false;
    if (first)
      q->Posted.push_front(m);
    else
      q->Posted.push_back(m);
    ++q->Generation;
    // Backend and waiter count are read under the lock but used after it, so that the woken thread
    // does not run straight into a mutex still held here.
    backend = q->Backend;
    waiters = q->Waiters > 0;
  }
  q->WakeFrom(GetCurrentThreadId(), waiters, backend);
  return true;
}

// Null has two causes: the window is unknown, or its thread's queue is gone. threadId tells them
// apart, as it is written only for a known window; callers set it to 0 beforehand.
std::shared_ptr<TQueue> QueueOfWindow(HWND window, uint32_t* threadId = nullptr) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return nullptr;
  if (threadId) *threadId = d->ThreadId;
  return d->Queue.lock();
}

// Puts a message in another thread's list of sent messages and, unless notify is set, blocks until
// that thread has answered. False means that the message was not delivered, and result is then
// left as it was.
bool QueueSent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool notify, LRESULT* result) {
  auto target = QueueOfWindow(window);
  if (!target) return false;
  auto item = std::make_shared<TSentItem>();
  item->Window = window;
  item->Message = message;
  item->WParam = wParam;
  item->LParam = lParam;
  item->Notify = notify;
  std::shared_ptr<TQueue> self;
  if (!notify) {
    // The answer comes back through the caller's own queue, so that queue has to exist before the
    // item is visible to the other thread.
    self = CurrentQueuePtr();
    item->Sender = self;
  }
  std::shared_ptr<IEventBackend> backend;
  bool waiters;
  {
    std::lock_guard lock(target->Mutex);
    if (!target->Alive) return false;
    target->Sent.push_back(item);
    ++target->Generation;
    backend = target->Backend;
    waiters = target->Waiters > 0;
  }
  target->WakeFrom(GetCurrentThreadId(), waiters, backend);
  if (notify) return true;
  // Wait for the owner, handling what is sent to this thread meanwhile.
  for (;;) {
    // Without this, two threads sending to each other would each wait for an answer that the other
    // cannot give.
    ProcessSentMessages(*self);
    std::unique_lock lock(self->Mutex);
    // Done is read under the mutex that CompleteSent sets it under. If more was sent to this
    // thread in the meantime, the loop goes round to handle it before sleeping.
    if (item->Done) break;
    if (!self->Sent.empty()) continue;
    ++self->Waiters;
    // Wakes for the answer or for a message sent to this thread, whichever comes first. Posted
    // messages may rouse it but do not satisfy the condition, so they stay queued.
    self->Cond.wait(lock, [&] { return item->Done || !self->Sent.empty(); });
    --self->Waiters;
    if (item->Done) break;
  }
  if (result) *result = item->Result;
  return true;
}

// Removes a window from the table and from everything that refers to it (no messages).
void UnlinkWindowLocked(const TWindowPtr& d) {
  auto& g = G();
  // Erasing drops the table's reference. Callers hold a pointer of their own, so the fields used
  // below stay valid and procedures and hooks are not destroyed while the mutex is held.
  g.Windows.erase(d->Handle);
  if (d->Parent) {
    if (auto p = FindLocked(d->Parent)) std::erase(p->Children, d->Handle);
  }
  // Lets UnregisterClass succeed again once the last window of the class is gone.
  if (d->Class) --d->Class->Windows;
  if (g.Capture == d->Handle) g.Capture = nullptr;
  if (g.Focus == d->Handle) g.Focus = nullptr;
  std::erase(g.ClipboardViewers, d->Handle);
}

// Key changes of input messages nobody will take still reach GetKeyState: no key stays down.
void DropPostedLocked(TQueue& q, const std::function<bool(const TPostedMsg&)>& which) {
  // The caller holds the queue's mutex and this takes the global one second, as the lock order
  // asks.
  std::lock_guard global(G().Mutex);
  std::erase_if(q.Posted, [&](const TPostedMsg& m) {
    if (!which(m)) return false;
    if (!m.Change.Empty()) ApplyKeyChangeLocked(G().MessageKeyState, m.Change);
    return true;
  });
}

// Drops messages and timers of a window that is going away. It runs after the window has left the
// table, when PostMessage no longer finds the handle and nothing new is added. A null queue means
// that the thread has already ended.
void PurgeQueueOf(HWND h, const std::shared_ptr<TQueue>& q) {
  if (!q) return;
  std::lock_guard lock(q->Mutex);
  DropPostedLocked(*q, [&](const TPostedMsg& m) { return m.Window == h; });
  std::erase_if(q->Timers, [&](const TTimer& t) { return t.Window == h; });
}

// Closes a queue for good, in an order that matters: first refuse new entries, then answer waiting
// senders, then unlink the thread's windows. Those windows get no WM_DESTROY or WM_NCDESTROY, and
// the host is not called for them.
void RetireQueue(const std::shared_ptr<TQueue>& q) {
  std::deque<std::shared_ptr<TSentItem>> pending;
  {
    std::lock_guard lock(q->Mutex);
    q->Alive = false;
    pending.swap(q->Sent);
    DropPostedLocked(*q, [](const TPostedMsg&) { return true; });
    q->Timers.clear();
    q->Backend.reset();
  }
  // Done after the queue's mutex is released, since CompleteSent locks the sender's queue, and two
  // queue mutexes held at once could deadlock against another thread.
  for (auto& item : pending) CompleteSent(item, 0);
  std::vector<TWindowPtr> gone;
  {
    std::lock_guard lock(G().Mutex);
    auto& g = G();
    auto it = g.Queues.find(q->ThreadId);
    // The system may give the number of a finished thread to a new one, so the entry is removed
    // only if it is still this queue.
    if (it != g.Queues.end() && it->second == q) g.Queues.erase(it);
    for (auto& [h, d] : g.Windows)
      if (d->ThreadId == q->ThreadId) gone.push_back(d);
    for (auto& d : gone) UnlinkWindowLocked(d);
  }
  // The window data (and what their procedures hold) is released here, outside the lock.
}

// Lists a window before its children. DestroyWindow walks the result forwards for WM_DESTROY and
// backwards for WM_NCDESTROY. The lock is given up before the recursion because each level takes
// it itself.
void CollectTree(HWND h, std::vector<HWND>& out) {
  out.push_back(h);
  std::vector<HWND> children;
  {
    std::lock_guard lock(G().Mutex);
    if (auto d = FindLocked(h)) children = d->Children;
  }
  for (HWND c : children) CollectTree(c, out);
}

// Calls the host for one window, without the lock, so the host may call back in. Nothing happens
// without a host, for message-only windows or for a handle no longer in the table, so a call about
// a window's end must come before it is unlinked.
void NotifyHost(const std::function<void(INativeWindowHost&)>& f, HWND h) {
  INativeWindowHost* host;
  bool messageOnly;
  {
    std::lock_guard lock(G().Mutex);
    host = G().Host;
    auto d = FindLocked(h);
    messageOnly = !d || d->MessageOnly;
  }
  if (host && !messageOnly) f(*host);
}

// For calls that concern the process rather than one window.
void NotifyHostAny(const std::function<void(INativeWindowHost&)>& f) {
  INativeWindowHost* host;
  {
    std::lock_guard lock(G().Mutex);
    host = G().Host;
  }
  if (host) f(*host);
}

// --- rectangle lists ------------------------------------------------------------------------------

bool IntersectRects(const TRect& a, const TRect& b, TRect& out) {
  out = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Edges that merely touch do not count: {0, 0, 10, 10} and {10, 0, 20, 10} give Left = Right =
  // 10 and false. out is overwritten even then, so it must not be used after a false.
  return out.Left < out.Right && out.Top < out.Bottom;
}

TRect OffsetBy(const TRect& r, int32_t dx, int32_t dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

// The size as a rectangle at (0, 0), which is the client area in the window's own coordinates.
TRect SizeOf(const TRect& r) { return {0, 0, r.Right - r.Left, r.Bottom - r.Top}; }

// Left and top edges belong to the rectangle, right and bottom do not, so two windows side by side
// never both contain a point.
bool Contains(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// Takes a hole out of a list of disjoint rectangles; the pieces stay disjoint.
void SubtractFromRegion(std::vector<TRect>& region, const TRect& hole) {
  std::vector<TRect> out;
  out.reserve(region.size() + 4);
  for (const TRect& r : region) {
    TRect cut;
    if (!IntersectRects(r, hole, cut)) {
      out.push_back(r);
      continue;
    }
    // Strips above and below take the full width, those beside the hole only its height, so the
    // pieces cannot overlap. Cutting {20, 30, 60, 70} out of {0, 0, 100, 100} leaves {0, 0, 100,
    // 30}, {0, 70, 100, 100}, {0, 30, 20, 70} and {60, 30, 100, 70}.
    if (r.Top < cut.Top) out.push_back({r.Left, r.Top, r.Right, cut.Top});
    if (cut.Bottom < r.Bottom) out.push_back({r.Left, cut.Bottom, r.Right, r.Bottom});
    if (r.Left < cut.Left) out.push_back({r.Left, cut.Top, cut.Left, cut.Bottom});
    if (cut.Right < r.Right) out.push_back({cut.Right, cut.Top, r.Right, cut.Bottom});
  }
  region.swap(out);
}

// Keeps the part of each rectangle inside bounds and drops those left empty. Disjoint rectangles
// stay disjoint, as each of them can only shrink.
void ClipRegionTo(std::vector<TRect>& region, const TRect& bounds) {
  std::vector<TRect> out;
  out.reserve(region.size());
  for (const TRect& r : region)
    if (TRect c; IntersectRects(r, bounds, c)) out.push_back(c);
  region.swap(out);
}

// The parts of the rectangles inside the region.
std::vector<TRect> ClipToRegion(const std::vector<TRect>& rects, const std::vector<TRect>& region) {
  // Each rectangle is cut against each part of the region, so one that spans a hole comes back in
  // several pieces.
  std::vector<TRect> out;
  for (const TRect& r : rects)
    for (const TRect& v : region)
      if (TRect c; IntersectRects(r, v, c)) out.push_back(c);
  return out;
}

// --- child windows -------------------------------------------------------------------------------

bool IsVisibleLocked(const TWindowPtr& w) { return (w->Style & WS_VISIBLE) != 0; }

// The top-level window of a child's chain and the child's client origin in its client area.
TWindowPtr RootLocked(const TWindowPtr& w, TPoint* origin) {
  TWindowPtr cur = w;
  TPoint o{0, 0};
  // Adds the positions of the window and its parents but not that of the top-level window, which
  // is in screen coordinates. The step limit is the number of windows, which no chain without a
  // loop can exceed.
  for (size_t steps = 0; cur->Parent && steps <= G().Windows.size(); ++steps) {
    o.X += cur->Rect.Left;
    o.Y += cur->Rect.Top;
    auto p = FindLocked(cur->Parent);
    if (!p) break;
    cur = p;
  }
  if (origin) *origin = o;
  return cur;
}

// The answer of VisibleAreaLocked. It describes the tree at the moment of the call and is not kept
// up to date, so it is worked out anew for each picture.
struct TVisibleArea {
  TWindowPtr Root;
  TPoint Origin;               // the window's client (0, 0) in the root's client area
  std::vector<TRect> Region;   // in the root's client coordinates
  bool Clipped = false;        // something (a child, a parent, a sibling) takes part of the window
};

// What a window shows of its client area inside its top-level window: its own area within every
// parent's client area, without the visible siblings above it and above each parent, and without
// its visible children. Empty for a hidden child or one under a hidden parent.
// Every window clips its children, as with WS_CLIPCHILDREN: WM_PAINT comes in the order windows were
// invalidated, so a parent painting over a child could come after the child's own paint.
TVisibleArea VisibleAreaLocked(const TWindowPtr& w) {
  TVisibleArea a;
  a.Root = RootLocked(w, &a.Origin);
  // The window's full area, moved to the root's client coordinates in which all further cutting is
  // done.
  const TRect own = OffsetBy(SizeOf(w->Rect), a.Origin.X, a.Origin.Y);
  a.Region.push_back(own);
  for (HWND h : w->Children)
    if (auto c = FindLocked(h); c && IsVisibleLocked(c)) {
      // Clipped is set even if the child lies outside the window, which costs no more than going
      // through the clipped path of PresentWindowPixels.
      SubtractFromRegion(a.Region, OffsetBy(c->Rect, a.Origin.X, a.Origin.Y));
      a.Clipped = true;
    }
  TPoint origin = a.Origin;
  TWindowPtr cur = w;
  for (size_t steps = 0; cur->Parent && steps <= G().Windows.size(); ++steps) {
    auto p = FindLocked(cur->Parent);
    if (!p) break;
    // Any hidden window on the way up hides everything below it. The loop ends before the
    // top-level window, so that window's own WS_VISIBLE is not looked at here.
    if (!IsVisibleLocked(cur)) {
      a.Region.clear();
      return a;
    }
    // Steps from the client origin of cur to that of its parent. For a child at (10, 20) in a
    // panel at (5, 5), the origin starts as (15, 25) and becomes (5, 5), the panel's own.
    origin.X -= cur->Rect.Left;
    origin.Y -= cur->Rect.Top;
    const TRect parentClient = OffsetBy(SizeOf(p->Rect), origin.X, origin.Y);
    ClipRegionTo(a.Region, parentClient);
    // Later entries in Children lie above this window, so only the siblings after it take
    // something away.
    auto at = std::find(p->Children.begin(), p->Children.end(), cur->Handle);
    if (at != p->Children.end())
      for (auto it = at + 1; it != p->Children.end(); ++it)
        if (auto s = FindLocked(*it); s && IsVisibleLocked(s)) SubtractFromRegion(a.Region, OffsetBy(s->Rect, origin.X, origin.Y));
    cur = p;
  }
  // Also catches a region that was cut down by a parent, split by a sibling or emptied, so false
  // means that the whole area shows.
  a.Clipped = a.Clipped || a.Region.size() != 1 || !(a.Region.front() == own);
  return a;
}

// The windows of a tree to invalidate for a rectangle of its root's client area, with the
// rectangle in each one's client coordinates: the root, and every visible descendant lying under
// the rectangle (but not the skipped window's tree).
void CollectInvalidationLocked(const TWindowPtr& w, const TRect& rect, HWND skip, std::vector<std::pair<HWND, TRect>>& out,
                               size_t depth = 0) {
  TRect own;
  if (!IntersectRects(rect, SizeOf(w->Rect), own)) return;
  // A window goes into the list before its descendants; RedrawWindow relies on that to paint
  // parents first.
  out.emplace_back(w->Handle, own);
  if (depth > 256) return;
  for (HWND h : w->Children) {
    auto c = FindLocked(h);
    if (!c || h == skip || !IsVisibleLocked(c)) continue;
    // Passes on the clipped part, moved to the child's coordinates. For {0, 0, 50, 50} and a child
    // at (10, 20) that is {-10, -20, 40, 30}, which the child then clips to its own area. A child
    // outside the rectangle ends the recursion there.
    CollectInvalidationLocked(c, OffsetBy(own, -c->Rect.Left, -c->Rect.Top), skip, out, depth + 1);
  }
}

// Lists are built under the global mutex and worked off after it is released, because
// InvalidateRects takes it again and posts WM_PAINT. A window that vanished in between is passed
// over.
void InvalidateEach(const std::vector<std::pair<HWND, TRect>>& list) {
  for (const auto& [h, r] : list) InvalidateRects(h, {r}, false);
}

// A visible child left a rectangle of its parent: the parent and what lies there paint it again.
void RepaintUncovered(HWND parent, const TRect& rectInParent, HWND child) {
  std::vector<std::pair<HWND, TRect>> list;
  {
    std::lock_guard lock(G().Mutex);
    // child names a window to leave out because RepaintWhole takes care of it or it is hidden.
    // Callers pass null when the window has already left this parent.
    if (auto p = FindLocked(parent)) CollectInvalidationLocked(p, rectInParent, child, list);
  }
  InvalidateEach(list);
}

// A child that appeared somewhere paints all of itself and its children (no pixels travel with it).
void RepaintWhole(HWND window) {
  std::vector<std::pair<HWND, TRect>> list;
  {
    std::lock_guard lock(G().Mutex);
    if (auto w = FindLocked(window)) CollectInvalidationLocked(w, SizeOf(w->Rect), nullptr, list);
  }
  InvalidateEach(list);
}

// Sends the output areas of a child's tree to its top-level window again where they lie now (none
// while hidden).
void RefreshOutputAreas(HWND window) {
  // One call to the host, noted down under the lock and made after it. Shown false becomes a null
  // rectangle, which tells the host that the area is gone.
  struct TSend {
    HWND Root;
    uintptr_t Key;
    bool Shown;
    TRect Rect;
    uint32_t Colour;
  };
  std::vector<TSend> sends;
  INativeWindowHost* host;
  {
    std::lock_guard lock(G().Mutex);
    host = G().Host;
    auto w = FindLocked(window);
    if (!host || !w || w->MessageOnly) return;
    std::vector<TWindowPtr> tree{w};
    for (size_t i = 0; i < tree.size() && tree.size() < 100000; ++i)
      for (HWND h : tree[i]->Children)
        if (auto c = FindLocked(h)) tree.push_back(c);
    for (auto& t : tree) {
      // Top-level windows keep no areas here; SetWindowOutputArea passes theirs straight to the
      // host.
      if (t->OutputAreas.empty() || !t->Parent) continue;
      TVisibleArea a = VisibleAreaLocked(t);
      // Parents and siblings clip the picture; the area keeps to the parents' client areas.
      TRect bounds = OffsetBy(SizeOf(t->Rect), a.Origin.X, a.Origin.Y);
      // Climbs to the root as VisibleAreaLocked does and shrinks bounds to each parent's client
      // area, but leaves siblings and children out of account.
      TPoint o = a.Origin;
      for (TWindowPtr cur = t; cur->Parent;) {
        auto p = FindLocked(cur->Parent);
        if (!p) break;
        o.X -= cur->Rect.Left;
        o.Y -= cur->Rect.Top;
        TRect c;
        if (!IntersectRects(bounds, OffsetBy(SizeOf(p->Rect), o.X, o.Y), c)) c = {};
        bounds = c;
        cur = p;
      }
      // The region is empty when the window or a parent is hidden or when other windows cover it
      // completely. All its areas are then withdrawn.
      const bool shown = !a.Region.empty();
      for (auto& [key, area] : t->OutputAreas) {
        TRect r;
        const bool inside = shown && IntersectRects(OffsetBy(area.first, a.Origin.X, a.Origin.Y), bounds, r);
        sends.push_back({a.Root->Handle, key, inside, r, area.second});
      }
    }
  }
  for (const TSend& s : sends) host->OutputAreaChanged(s.Root, s.Key, s.Shown ? &s.Rect : nullptr, s.Colour);
}

// force: WM_WINDOWPOSCHANGED goes out even when nothing moved (a frame change). redraw: a visible
// child repaints what it leaves and where it lands.
void SetRect(HWND h, const TRect& r, bool sendMessages, bool force = false, bool redraw = true) {
  bool moved = false, sized = false;
  TRect screen, old;
  HWND parent = nullptr;
  bool visibleChild = false, hasAreas = false;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(h);
    if (!d) return;
    // Kept for the repaint below: it is the place, in the parent's coordinates, that the window
    // leaves.
    old = d->Rect;
    parent = d->Parent;
    visibleChild = parent && IsVisibleLocked(d);
    hasAreas = parent != nullptr;
    moved = d->Rect.Left != r.Left || d->Rect.Top != r.Top;
    sized = (d->Rect.Right - d->Rect.Left) != (r.Right - r.Left) || (d->Rect.Bottom - d->Rect.Top) != (r.Bottom - r.Top);
    d->Rect = r;
    // A minimized or maximized rectangle must not replace the one to restore to. ShowWindow sets
    // the style bits before it calls SetRect, so this test already sees the new state.
    if ((d->Style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0) d->NormalRect = r;
    TPoint o = ScreenOriginLocked(d);
    screen = {o.X, o.Y, o.X + (r.Right - r.Left), o.Y + (r.Bottom - r.Top)};
  }
  // An unchanged rectangle sends neither WM_MOVE nor WM_SIZE, and the host is not called. Handlers
  // that set the same position again therefore do not set off an endless exchange.
  if (!moved && !sized) {
    if (force && sendMessages) SendMessage(h, WM_WINDOWPOSCHANGED, 0, 0);
    return;
  }
  if (visibleChild && redraw) {
    // Both repaints follow the change of Rect, so the parent and siblings are cut by where the
    // child lies now and not by where it was.
    RepaintUncovered(parent, old, h);
    RepaintWhole(h);
  }
  if (hasAreas) RefreshOutputAreas(h);
  // The native window takes the new size first: a window paints while it handles the messages
  // below, and a picture presented into the native window of the old size would leave the rest
  // of the new one empty on the screen.
  NotifyHost([&](INativeWindowHost& host) { host.WindowMoved(h, screen); }, h);
  if (sendMessages) {
    SendMessage(h, WM_WINDOWPOSCHANGED, 0, 0);
    // The coordinates are those stored in Rect: relative to the parent for a child, to the screen
    // for a top-level window.
    if (moved) SendMessage(h, WM_MOVE, 0, MakeLParam(r.Left, r.Top));
    if (sized) SendMessage(h, WM_SIZE, 0, MakeLParam(r.Right - r.Left, r.Bottom - r.Top));
  }
}

// A place of 160 by 28 far outside the screen, where ShowWindow parks a minimized window.
TRect MinimizedRect() { return {-32000, -32000, -32000 + 160, -32000 + 28}; }

}  // namespace

// --- threads ------------------------------------------------------------------------------------

uint32_t GetCurrentThreadId() {
  // Asked on every message: the system call is made once per thread.
  thread_local const uint32_t id = CurrentThreadId();
  return id;
}

uint32_t MainThreadId() {
  // On Linux the first thread of a process has the process id as its thread id, so this can be
  // asked from any thread and compared with GetCurrentThreadId.
  static const uint32_t id = static_cast<uint32_t>(::getpid());
  return id;
}
bool IsMainThread() { return GetCurrentThreadId() == MainThreadId(); }

// Procedures are function objects behind a shared_ptr, so comparing two of them compares identity,
// and a copy held by a running call outlasts its replacement. An empty function gives null.
WNDPROC MakeWndProc(TWndProcFn fn) {
  if (!fn) return nullptr;
  return std::make_shared<const TWndProcFn>(std::move(fn));
}

// --- classes ------------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS& wc) {
  // A null pointer and a pointer to an empty function are both refused here, so a window taking
  // its procedure from a class has something to call.
  if (wc.ClassName.empty() || !wc.WndProc || !*wc.WndProc) return 0;
  std::lock_guard lock(G().Mutex);
  auto& g = G();
  auto key = AsciiLower(wc.ClassName);
  // Names are compared without regard to ASCII case, and a second registration fails instead of
  // replacing the first.
  if (g.Classes.count(key) || g.NextAtom == 0xFFFF) return 0;
  auto c = std::make_shared<TClassData>();
  c->Atom = g.NextAtom++;
  c->Style = wc.Style;
  c->Proc = wc.WndProc;
  c->Name = wc.ClassName;
  g.Classes[key] = c;
  return c->Atom;
}

// Refuses while windows of the class exist. Windows are counted until they are unlinked, so a
// window inside its own WM_DESTROY still blocks this.
bool UnregisterClass(const std::u16string& className) {
  std::lock_guard lock(G().Mutex);
  auto& g = G();
  auto it = g.Classes.find(AsciiLower(className));
  if (it == g.Classes.end() || it->second->Windows > 0) return false;
  g.Classes.erase(it);
  return true;
}

bool GetClassInfo(const std::u16string& className, WNDCLASS& wc) {
  std::lock_guard lock(G().Mutex);
  auto& g = G();
  auto it = g.Classes.find(AsciiLower(className));
  if (it == g.Classes.end()) return false;
  wc.Style = it->second->Style;
  wc.WndProc = it->second->Proc;
  wc.ClassName = it->second->Name;
  return true;
}

std::u16string GetClassName(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  return d ? d->Class->Name : std::u16string();
}

uint32_t GetClassStyle(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  return d ? d->Class->Style : 0;
}

// --- windows ------------------------------------------------------------------------------------

HWND CreateWindowEx(uint32_t exStyle, const std::u16string& className, const std::u16string& windowName,
                    uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    uintptr_t menu, void* param) {
  // Fetched before the global mutex is taken, because creating the queue on a thread's first call
  // locks that mutex itself.
  auto queue = CurrentQueuePtr();
  // CW_USEDEFAULT in x sets y as well, and in width sets the height, whatever was passed for them.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  HWND h;
  {
    std::lock_guard lock(G().Mutex);
    auto& g = G();
    auto cit = g.Classes.find(AsciiLower(className));
    if (cit == g.Classes.end()) return nullptr;
    auto d = std::make_shared<TWindowData>();
    d->Class = cit->second;
    d->Proc = cit->second->Proc;
    d->ThreadId = queue->ThreadId;
    d->Queue = queue;
    if (parent == HWND_MESSAGE) {
      d->MessageOnly = true;
      style &= ~WS_CHILD;
    } else if (parent != nullptr) {
      auto p = FindLocked(parent);
      if (!p) return nullptr;
      // The parent argument has two meanings: a WS_CHILD window lives inside it, any other window
      // is merely owned by it and keeps screen coordinates.
      if (style & WS_CHILD)
        d->Parent = parent;
      else
        d->Owner = parent;
      // Inherited, so that a whole tree below a message-only window stays unknown to the host.
      d->MessageOnly = p->MessageOnly;
    } else if (style & WS_CHILD) {
      return nullptr;  // a child needs a parent
    }
    // These three bits are held back until ShowWindow at the end. Setting them now would make that
    // call see a window already shown and leave out WM_SHOWWINDOW.
    d->Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    d->ExStyle = exStyle;
    d->Id = static_cast<intptr_t>(menu);
    d->Text = windowName;
    d->Rect = {x, y, x + width, y + height};
    d->NormalRect = d->Rect;
    g.NextHandle += 2;
    h = reinterpret_cast<HWND>(g.NextHandle);
    d->Handle = h;
    // In the table before WM_NCCREATE is sent, so the procedure can use its handle from the first
    // message on.
    g.Windows[h] = d;
    ++d->Class->Windows;
    if (d->Parent) FindLocked(d->Parent)->Children.push_back(h);
  }
  CREATESTRUCT cs;
  cs.CreateParams = param;
  cs.Menu = menu;
  cs.Parent = parent;
  cs.X = x;
  cs.Y = y;
  cs.Cx = width;
  cs.Cy = height;
  // The style as requested, including the bits held back above, so that a handler can see how the
  // window is going to be shown.
  cs.Style = style;
  cs.Name = windowName;
  cs.ClassName = className;
  cs.ExStyle = exStyle;
  // An answer of 0 refuses the window, and so does an exception in the handler, which
  // CallWindowSafe turns into 0. The host has not heard of the window yet, so it is unlinked
  // directly instead of through DestroyWindow.
  if (SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    if (IsWindow(h)) {
      SendMessage(h, WM_NCDESTROY, 0, 0);
      std::lock_guard lock(G().Mutex);
      if (auto d = FindLocked(h)) UnlinkWindowLocked(d);
    }
    // Removes whatever the handler posted or timed for the window before creation failed.
    PurgeQueueOf(h, queue);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  // Comes before WM_CREATE, so a handler that sets a title or creates children already has a
  // window known to the host.
  NotifyHost([&](INativeWindowHost& host) { host.WindowCreated(h, cs); }, h);
  // From here on the host knows the window, so a refusal goes through the full DestroyWindow.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // The procedure may have destroyed the window while handling WM_CREATE; the caller must not get
  // a dead handle.
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINNOACTIVE : SW_SHOW);
  return h;
}

bool DestroyWindow(HWND window) {
  // Only the thread that created a window may destroy it, as its procedure has to run there. Any
  // other thread gets false and has to ask the owner by message.
  TWindowPtr d = Find(window);
  if (!d || d->ThreadId != GetCurrentThreadId()) return false;
  {
    std::lock_guard lock(G().Mutex);
    if (d->Destroying) return true;
  }
  // Owned windows go first, each as a whole.
  std::vector<HWND> owned;
  {
    std::lock_guard lock(G().Mutex);
    for (auto& [h, w] : G().Windows)
      if (w->Owner == window && !w->Destroying) owned.push_back(h);
  }
  // The list was copied first because each call takes the mutex and changes the table being
  // searched.
  for (HWND o : owned) DestroyWindow(o);

  std::vector<HWND> tree;
  CollectTree(window, tree);
  HWND uncoveredParent = nullptr;
  TRect uncovered;
  std::vector<std::pair<HWND, uintptr_t>> areasGone;  // (top-level window, key)
  {
    std::lock_guard lock(G().Mutex);
    auto& g = G();
    // Noted before WS_VISIBLE is cleared and the window unlinked; afterwards neither the parent
    // nor the visibility could be told.
    if (d->Parent && IsVisibleLocked(d)) uncoveredParent = d->Parent, uncovered = d->Rect;
    // The root of each child is looked up while the chain of parents is still whole, so the host
    // can be told below once the windows are gone.
    for (HWND h : tree)
      if (auto w = FindLocked(h); w && w->Parent)
        for (auto& [key, area] : w->OutputAreas) areasGone.emplace_back(RootLocked(w, nullptr)->Handle, key);
    for (HWND h : tree)
      if (auto w = FindLocked(h)) w->Destroying = true;
    // Cleared without WM_CAPTURECHANGED, WM_KILLFOCUS or WM_ACTIVATE, so handlers of the messages
    // below already find no window of the tree in these fields.
    if (std::find(tree.begin(), tree.end(), g.Capture) != tree.end()) g.Capture = nullptr;
    if (std::find(tree.begin(), tree.end(), g.Focus) != tree.end()) g.Focus = nullptr;
    if (std::find(tree.begin(), tree.end(), g.Active) != tree.end()) g.Active = nullptr;
  }
  if (Find(window) && (d->Style & WS_VISIBLE)) {
    std::lock_guard lock(G().Mutex);
    d->Style &= ~WS_VISIBLE;
  }
  // WM_DESTROY goes from parent to children, so a parent still finds all its children in place.
  for (HWND h : tree)
    if (IsWindow(h)) SendMessage(h, WM_DESTROY, 0, 0);
  // The second pass runs from the leaves up. A parent is unlinked after its children, and none of
  // them is ever left with a missing parent.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    HWND h = *it;
    TWindowPtr w = Find(h);
    if (!w) continue;
    // Has to precede UnlinkWindowLocked: NotifyHost looks the handle up and keeps silent about a
    // window that it cannot find.
    NotifyHost([&](INativeWindowHost& host) { host.WindowDestroyed(h); }, h);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    {
      std::lock_guard lock(G().Mutex);
      UnlinkWindowLocked(w);
    }
    // w still holds the data after unlinking, so the queue can be reached through it.
    PurgeQueueOf(h, w->Queue.lock());
  }
  for (const auto& gone : areasGone) {
    // Named copies: clang's lambdas cannot capture structured bindings.
    const HWND root = gone.first;
    const auto key = gone.second;
    // If the root was itself part of the destroyed tree, NotifyHost no longer finds it and nothing
    // is sent.
    NotifyHost([&](INativeWindowHost& host) { host.OutputAreaChanged(root, key, nullptr, 0); }, root);
  }
  if (uncoveredParent) RepaintUncovered(uncoveredParent, uncovered, nullptr);
  return true;
}

bool IsWindow(HWND window) { return Find(window) != nullptr; }

// A child answers with its parent, a popup with its owner. An owned window without WS_POPUP
// answers null, though GWL_HWNDPARENT does report its owner.
HWND GetParent(HWND window) {
  auto d = Find(window);
  if (!d) return nullptr;
  if (d->Parent) return d->Parent;
  return (d->Style & WS_POPUP) ? d->Owner : nullptr;
}

HWND SetParent(HWND window, HWND parent) {
  HWND old;
  TRect rect;
  bool visible;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    auto p = FindLocked(parent);
    if (!d || !p || window == parent) return nullptr;
    // Walks up from the new parent; meeting the window itself there would make a loop of parents.
    for (auto a = p; a; a = a->Parent ? FindLocked(a->Parent) : nullptr)
      if (a->Handle == window) return nullptr;
    old = d->Parent;
    if (old)
      if (auto o = FindLocked(old)) std::erase(o->Children, window);
    d->Parent = parent;
    // The window becomes a true child: the owner is dropped and WS_CHILD set. Rect keeps its
    // numbers, which from now on count from the new parent's client area, and the window lands on
    // top of its new siblings.
    d->Owner = nullptr;
    d->Style |= WS_CHILD;
    p->Children.push_back(window);
    rect = d->Rect;
    visible = IsVisibleLocked(d);
  }
  if (visible) {
    // The window is already out of the old parent's children, so there is nothing to leave out of
    // the repaint.
    if (old) RepaintUncovered(old, rect, nullptr);
    RepaintWhole(window);
  }
  RefreshOutputAreas(window);
  return old;
}

// Records for whom a top-level window runs as a dialog and tells the host on a change only. A null
// owner ends the relation; children, unknown owners and the window itself are ignored.
void SetModalFor(HWND window, HWND owner) {
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d || d->Parent || window == owner) return;
    if (owner != nullptr && !FindLocked(owner)) return;
    if (d->ModalFor == owner) return;
    d->ModalFor = owner;
  }
  NotifyHost([&](INativeWindowHost& host) { host.ModalForChanged(window, owner); }, window);
}

HWND GetModalFor(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  // The stored handle is looked up again, so the answer turns null once that window has been
  // destroyed.
  return d && d->ModalFor && FindLocked(d->ModalFor) ? d->ModalFor : nullptr;
}

// True at any depth, but not for the window itself. It follows parents only, so an owned window is
// not a child of its owner.
bool IsChild(HWND parent, HWND window) {
  if (parent == nullptr) return false;
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  int guard = 0;
  while (d && d->Parent && guard++ < 10000) {
    if (d->Parent == parent) return true;
    d = FindLocked(d->Parent);
  }
  return false;
}

HWND GetAncestor(HWND window, UINT kind) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return nullptr;
  if (kind == GA_PARENT) return d->Parent;
  if (kind == GA_ROOT) return RootLocked(d, nullptr)->Handle;
  return nullptr;
}

std::vector<HWND> GetChildWindows(HWND parent) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(parent);
  return d ? d->Children : std::vector<HWND>{};
}

// Looks at direct children only, topmost first. A point outside the parent gives null, a point
// that hits no child gives the parent itself.
HWND ChildWindowFromPointEx(HWND parent, TPoint clientPoint, UINT flags) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(parent);
  if (!d || !Contains(SizeOf(d->Rect), clientPoint)) return nullptr;
  for (auto it = d->Children.rbegin(); it != d->Children.rend(); ++it) {
    auto c = FindLocked(*it);
    if (!c || !Contains(c->Rect, clientPoint)) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !IsVisibleLocked(c)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->Style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ExStyle & WS_EX_TRANSPARENT)) continue;
    return c->Handle;
  }
  return parent;
}

// Descends from window to the deepest child that accepts the point. Children are asked with
// WM_NCHITTEST and without the lock, so the list holds handles and each is checked again after its
// answer.
HWND WindowFromPointIn(HWND window, TPoint screenPoint, LRESULT* hit) {
  if (!IsWindow(window)) return nullptr;
  const uint32_t thread = GetCurrentThreadId();
  HWND found = window;
  LRESULT foundHit = HTCLIENT;
  bool haveHit = false;
  for (int depth = 0; depth < 256; ++depth) {
    // The children under the point, topmost first.
    std::vector<std::pair<HWND, uint32_t>> under;
    {
      std::lock_guard lock(G().Mutex);
      auto d = FindLocked(found);
      if (!d) break;
      const TPoint o = ScreenOriginLocked(d);
      // Child rectangles are relative to the client area of the window reached so far, so the
      // screen point is converted anew at each level.
      const TPoint at{screenPoint.X - o.X, screenPoint.Y - o.Y};
      for (auto it = d->Children.rbegin(); it != d->Children.rend(); ++it)
        if (auto c = FindLocked(*it); c && IsVisibleLocked(c) && !(c->Style & WS_DISABLED) && Contains(c->Rect, at))
          under.emplace_back(c->Handle, c->ThreadId);
    }
    HWND next = nullptr;
    for (auto& [child, owner] : under) {
      // Only the calling thread's windows are asked (another thread's might be busy).
      const LRESULT answer =
          owner == thread ? SendMessage(child, WM_NCHITTEST, 0, MakeLParam(screenPoint.X, screenPoint.Y)) : HTCLIENT;
      // HTTRANSPARENT passes the point on to the next sibling below. The child may also have been
      // destroyed while it was being asked.
      if (answer == HTTRANSPARENT || !IsWindow(child)) continue;
      next = child;
      foundHit = answer;
      haveHit = true;
      break;
    }
    if (next == nullptr) break;
    found = next;
  }
  if (hit) {
    // No child took the point, so found is still the window passed in, and it has not been asked
    // yet.
    if (!haveHit) foundHit = SendMessage(found, WM_NCHITTEST, 0, MakeLParam(screenPoint.X, screenPoint.Y));
    *hit = foundHit;
  }
  return found;
}

uint32_t GetWindowThreadId(HWND window) {
  auto d = Find(window);
  return d ? d->ThreadId : 0;
}

intptr_t GetWindowLongPtr(HWND window, int index) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return 0;
  switch (index) {
    // Widened through int32_t as a 32-bit LONG would be: a style with the top bit set, such as
    // WS_POPUP, comes out negative. Callers cast back to uint32_t before testing bits.
    case GWL_STYLE: return static_cast<intptr_t>(static_cast<int32_t>(d->Style));
    case GWL_EXSTYLE: return static_cast<intptr_t>(static_cast<int32_t>(d->ExStyle));
    case GWL_ID: return d->Id;
    case GWLP_USERDATA: return d->UserData;
    case GWL_HWNDPARENT: return reinterpret_cast<intptr_t>(d->Parent ? d->Parent : d->Owner);
    default: return 0;
  }
}

intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    if (!IsWindow(window)) return 0;
    STYLESTRUCT ss;
    ss.StyleOld = static_cast<uint32_t>(GetWindowLongPtr(window, index));
    ss.StyleNew = static_cast<uint32_t>(value);
    // The handler gets a pointer to ss and may alter StyleNew; the value stored below is the one
    // it leaves there.
    SendMessage(window, WM_STYLECHANGING, static_cast<WPARAM>(static_cast<intptr_t>(index)), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard lock(G().Mutex);
      auto d = FindLocked(window);
      if (!d) return 0;
      if (index == GWL_STYLE) d->Style = ss.StyleNew;
      else d->ExStyle = ss.StyleNew;
    }
    SendMessage(window, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<intptr_t>(index)), reinterpret_cast<LPARAM>(&ss));
    // A window that stops being layered gets full opacity back, as an alpha set earlier would
    // otherwise stay with the host.
    if (index == GWL_EXSTYLE && (ss.StyleOld & WS_EX_LAYERED) && !(ss.StyleNew & WS_EX_LAYERED))
      NotifyHost([&](INativeWindowHost& host) { host.OpacityChanged(window, 255); }, window);
    if (ss.StyleNew != ss.StyleOld) {
      // Read again instead of using ss, since a handler of WM_STYLECHANGED may have changed the
      // style once more.
      const uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
      const uint32_t exStyle = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_EXSTYLE));
      NotifyHost([&](INativeWindowHost& host) { host.StyleChanged(window, style, exStyle); }, window);
    }
    return static_cast<intptr_t>(static_cast<int32_t>(ss.StyleOld));
  }
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return 0;
  intptr_t old = 0;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<int32_t>(d->Style);
      d->Style = static_cast<uint32_t>(value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<int32_t>(d->ExStyle);
      d->ExStyle = static_cast<uint32_t>(value);
      break;
    case GWL_ID:
      old = d->Id;
      d->Id = value;
      break;
    case GWLP_USERDATA:
      old = d->UserData;
      d->UserData = value;
      break;
    default: break;
  }
  return old;
}

WNDPROC GetWindowProc(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  return d ? d->Proc : nullptr;
}

// Returns the previous procedure, which the new one can pass messages on to with CallWindowProc.
// An empty procedure is refused, and null is then returned without a change.
WNDPROC SetWindowProc(HWND window, WNDPROC proc) {
  if (!proc || !*proc) return nullptr;
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return nullptr;
  return std::exchange(d->Proc, std::move(proc));
}

// 0 means that the calling thread is not inside any window procedure at the moment.
int32_t WindowProcDepth() { return tProcDepth; }

// Meant for one procedure calling another: it skips the hooks, which have already seen the
// message, and lets exceptions pass up to the CallWindowSafe around the outer call.
LRESULT CallWindowProc(const WNDPROC& proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc || !*proc) return 0;
  return (*proc)(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Any other value than 0 lets CreateWindowEx go on.
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
      std::u16string text;
      // Copied at once because lParam points into the caller's memory. A null pointer sets an
      // empty text.
      if (auto p = reinterpret_cast<const char16_t*>(lParam)) text = p;
      {
        std::lock_guard lock(G().Mutex);
        auto d = FindLocked(window);
        if (!d) return 0;
        d->Text = text;
      }
      NotifyHost([&](INativeWindowHost& host) { host.WindowTextChanged(window, text); }, window);
      return 1;
    }
    case WM_GETTEXT: {
      auto buffer = reinterpret_cast<char16_t*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      std::u16string text = GetWindowText(window);
      // wParam counts the terminating zero. With "hello" and a buffer of 4, three characters and
      // the zero are written and the answer is 3.
      size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::copy_n(text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(GetWindowText(window).size());
    // Marks everything as painted, so a window without a paint handler does not keep its update
    // rectangles.
    case WM_PAINT: ValidateRect(window); return 0;
    // A child lets its parent answer first; the wheel goes up the chain until a window keeps it.
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard lock(G().Mutex);
        if (auto d = FindLocked(window)) parent = d->Parent;
      }
      // The parent's procedure normally ends here as well, so the message climbs one level per
      // call until a window answers or the top is reached.
      LRESULT r = parent ? SendMessage(parent, message, wParam, lParam) : 0;
      // 0 means that no parent decided, and the click then activates the window.
      if (message == WM_MOUSEACTIVATE && r == 0) r = MA_ACTIVATE;
      return r;
    }
    case WM_NCHITTEST: {
      TRect r;
      if (!GetWindowRect(window, r)) return HTNOWHERE;
      // Each half is read as a signed 16-bit number, since screen coordinates can be negative:
      // 0xFFF6 means -10, not 65526.
      int32_t x = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)));
      int32_t y = static_cast<int16_t>(HiWord(static_cast<uintptr_t>(lParam)));
      return (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) ? HTCLIENT : HTNOWHERE;
    }
    case WM_QUERYUISTATE: {
      std::lock_guard lock(G().Mutex);
      auto d = FindLocked(window);
      return d ? static_cast<LRESULT>(d->UiState) : 0;
    }
    case WM_CHANGEUISTATE: {
      // The low word holds the action, the high word the flags. Bits other than these two are
      // ignored.
      UINT action = LoWord(wParam), flags = HiWord(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL);
      {
        std::lock_guard lock(G().Mutex);
        auto d = FindLocked(window);
        if (!d) return 0;
        if (action == UIS_SET || action == UIS_INITIALIZE) d->UiState |= flags;
        else if (action == UIS_CLEAR) d->UiState &= ~flags;
        else return 0;
      }
      // Sent after the state has changed, so a handler that asks with WM_QUERYUISTATE gets the new
      // bits.
      SendMessage(window, WM_UPDATEUISTATE, wParam, 0);
      return 0;
    }
    default: return 0;
  }
}

// Goes through WM_SETTEXT instead of setting Text directly, so hooks and the procedure can react
// or refuse. DefWindowProc does the storing.
bool SetWindowText(HWND window, const std::u16string& text) {
  if (!IsWindow(window)) return false;
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

std::u16string GetWindowText(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  return d ? d->Text : std::u16string();
}

bool GetWindowRect(HWND window, TRect& rect) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  TPoint o = ScreenOriginLocked(d);
  rect = {o.X, o.Y, o.X + (d->Rect.Right - d->Rect.Left), o.Y + (d->Rect.Bottom - d->Rect.Top)};
  return true;
}

// The same size as the window, as there is no frame area of its own.
bool GetClientRect(HWND window, TRect& rect) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  rect = {0, 0, d->Rect.Right - d->Rect.Left, d->Rect.Bottom - d->Rect.Top};
  return true;
}

// Negative sizes become 0. repaint false leaves out the repaints for a child but not the messages.
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  if (!IsWindow(window)) return false;
  SetRect(window, {x, y, x + std::max(width, 0), y + std::max(height, 0)}, true, false, repaint);
  return true;
}

namespace {
// Places a child in its siblings' z-order; true when it moved there.
bool PlaceInZOrder(HWND window, HWND insertAfter) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d || !d->Parent || insertAfter == window) return false;
  auto p = FindLocked(d->Parent);
  if (!p) return false;
  auto& list = p->Children;
  const auto before = list;
  // An unknown sibling leaves the order untouched. The check comes before the erase, as the window
  // would otherwise be lost from the list.
  if (insertAfter != HWND_BOTTOM && insertAfter != HWND_TOP &&
      std::find(list.begin(), list.end(), insertAfter) == list.end())
    return false;
  std::erase(list, window);
  // The list runs from bottom to top, so the top is its end, and "after" a sibling means the place
  // just before it. With [A, B, C], placing A after C gives [B, A, C]: A lies directly under C.
  if (insertAfter == HWND_TOP) list.push_back(window);
  else if (insertAfter == HWND_BOTTOM) list.insert(list.begin(), window);
  else list.insert(std::find(list.begin(), list.end(), insertAfter), window);
  // Putting a window back where it was counts as no change and so causes no repaint.
  return list != before;
}
}  // namespace

bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, UINT flags) {
  TRect r;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    r = d->Rect;
  }
  // The order is settled first, so the repaint below still uses the old rectangle and SetRect then
  // handles the move on its own.
  const bool reordered = !(flags & SWP_NOZORDER) && PlaceInZOrder(window, insertAfter);
  if (reordered) {
    // What now lies over or under the child changed: all of it, and what it covered, paint again.
    bool visible = false;
    HWND parent = nullptr;
    {
      std::lock_guard lock(G().Mutex);
      if (auto d = FindLocked(window)) visible = IsVisibleLocked(d), parent = d->Parent;
    }
    if (visible && !(flags & SWP_NOREDRAW)) {
      RepaintUncovered(parent, r, window);
      RepaintWhole(window);
    }
    RefreshOutputAreas(window);
  }
  if (!(flags & SWP_NOMOVE)) {
    int32_t w = r.Right - r.Left, hgt = r.Bottom - r.Top;
    r = {x, y, x + w, y + hgt};
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from r.Left after a possible move. A window at {10, 10, 110, 60} with SWP_NOMOVE
    // and a size of 50 by 20 becomes {10, 10, 60, 30}.
    r.Right = r.Left + std::max(width, 0);
    r.Bottom = r.Top + std::max(height, 0);
  }
  // A new order or SWP_FRAMECHANGED forces WM_WINDOWPOSCHANGED even if the rectangle stayed the
  // same.
  SetRect(window, r, true, (flags & SWP_FRAMECHANGED) != 0 || reordered, (flags & SWP_NOREDRAW) == 0);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return true;
}

bool ScreenToClient(HWND window, TPoint& point) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  TPoint o = ScreenOriginLocked(d);
  point.X -= o.X;
  point.Y -= o.Y;
  return true;
}

bool ClientToScreen(HWND window, TPoint& point) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  TPoint o = ScreenOriginLocked(d);
  point.X += o.X;
  point.Y += o.Y;
  return true;
}

bool SetCompositionPoint(HWND window, const TPoint& client) {
  if (!IsWindow(window)) return false;
  // The marker value in both coordinates means that there is no point to report; it succeeds
  // without reaching the host.
  if (client.X == kNoCompositionPoint && client.Y == kNoCompositionPoint) return true;
  // Only top-level windows are native: a child's point is told in its top-level window.
  HWND top = window;
  while ((static_cast<uint32_t>(GetWindowLongPtr(top, GWL_STYLE)) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  TPoint at = client;
  // Converted by way of screen coordinates, which works at any depth. It fails if either window
  // vanished during the walk.
  if (top != window && !(ClientToScreen(window, at) && ScreenToClient(top, at))) return false;
  NotifyHost([&](INativeWindowHost& host) { host.CompositionPointChanged(top, at); }, top);
  return true;
}

// Changes visibility and the minimized or maximized state together, then repaints, moves and
// informs the host. It returns whether the window was visible before, not whether the call
// succeeded.
bool ShowWindow(HWND window, int command) {
  bool wasVisible, visible;
  TRect newRect, oldRect;
  HWND parent = nullptr;
  bool rectChanged = false;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    parent = d->Parent;
    oldRect = d->Rect;
    wasVisible = (d->Style & WS_VISIBLE) != 0;
    bool minimized = (d->Style & WS_MINIMIZE) != 0;
    bool maximized = (d->Style & WS_MAXIMIZE) != 0;
    bool normal = !minimized && !maximized;
    visible = true;
    switch (command) {
      case SW_HIDE: visible = false; break;
      case SW_SHOWNORMAL:
      case SW_SHOWNOACTIVATE:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        // Leaves both states, so the target below becomes NormalRect.
        minimized = maximized = false;
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        minimized = true;
        maximized = false;
        break;
      case SW_SHOWMAXIMIZED:
        maximized = true;
        minimized = false;
        break;
      case SW_SHOW:
      // Showing keeps a minimized or maximized state as it is, and so does SW_HIDE above.
      case SW_SHOWNA: break;
      default: return wasVisible;
    }
    // Saved only when leaving the normal state. Going from maximized to minimized must not store
    // the maximized rectangle as the one to restore to.
    if (normal && (minimized || maximized)) d->NormalRect = d->Rect;
    TRect target = minimized ? MinimizedRect() : maximized ? G().WorkArea : d->NormalRect;
    // A child's rectangle counts from its parent's client area, so it gets the size of the work
    // area but starts at (0, 0).
    if (d->Parent && maximized) target = {0, 0, G().WorkArea.Right - G().WorkArea.Left, G().WorkArea.Bottom - G().WorkArea.Top};
    d->Style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    if (visible) d->Style |= WS_VISIBLE;
    if (minimized) d->Style |= WS_MINIMIZE;
    if (maximized) d->Style |= WS_MAXIMIZE;
    // Hiding does not move a window. In the other cases SetRect does the moving later, after the
    // lock is released.
    if (command != SW_HIDE && !(target == d->Rect)) {
      rectChanged = true;
      newRect = target;
    }
  }
  if (wasVisible != visible) SendMessage(window, WM_SHOWWINDOW, visible ? 1 : 0, 0);
  if (parent && wasVisible != visible) {
    // Drawn through the top-level window: what the child covered or now covers paints again.
    if (visible) RepaintWhole(window);
    else RepaintUncovered(parent, oldRect, window);
    RefreshOutputAreas(window);
  }
  // SetRect sends WM_WINDOWPOSCHANGED itself, so it is sent here only when visibility alone
  // changed.
  if (rectChanged) SetRect(window, newRect, true);
  else if (wasVisible != visible) SendMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  // The host hears of each accepted command, even one that changed nothing here.
  NotifyHost([&](INativeWindowHost& host) { host.WindowShown(window, command, visible); }, window);
  return wasVisible;
}

bool IsWindowVisible(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  for (size_t steps = 0; d && steps <= G().Windows.size(); ++steps) {
    // One hidden window in the chain of parents is enough: a child with WS_VISIBLE in a hidden
    // panel gives false.
    if (!IsVisibleLocked(d)) return false;
    if (!d->Parent) return true;
    d = FindLocked(d->Parent);
  }
  return false;
}

bool EnableWindow(HWND window, bool enable) {
  bool wasDisabled;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    wasDisabled = (d->Style & WS_DISABLED) != 0;
    // Already in the wanted state, so no WM_ENABLE is sent. With enable true, wasDisabled false
    // equals !enable and returns here.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) d->Style &= ~WS_DISABLED;
    else d->Style |= WS_DISABLED;
  }
  SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  return d && (d->Style & WS_DISABLED) == 0;
}

// False if the window, a parent or an owner further up is disabled. Disabling a form thus also
// shuts out the windows it owns, though their own style says enabled.
bool WindowTakesInput(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  // Bounded walk: an owner chain is never longer than the window count.
  for (size_t steps = 0; d && steps <= G().Windows.size(); ++steps) {
    if (d->Style & WS_DISABLED) return false;
    const HWND up = d->Parent ? d->Parent : d->Owner;
    d = up ? FindLocked(up) : nullptr;
  }
  return true;
}

std::vector<HWND> ThreadTopLevelWindows() {
  const uint32_t thread = GetCurrentThreadId();
  std::vector<HWND> result;
  {
    std::lock_guard lock(G().Mutex);
    for (const auto& [handle, d] : G().Windows)
      if (d->ThreadId == thread && !d->Parent && !d->MessageOnly && !d->Destroying) result.push_back(handle);
  }
  // Handles are handed out in rising order.
  std::sort(result.begin(), result.end(),
            [](HWND a, HWND b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
  return result;
}
bool IsIconic(HWND window) { return (GetWindowLongPtr(window, GWL_STYLE) & WS_MINIMIZE) != 0; }
bool IsZoomed(HWND window) { return (GetWindowLongPtr(window, GWL_STYLE) & WS_MAXIMIZE) != 0; }

bool GetWindowPlacement(HWND window, WINDOWPLACEMENT& placement) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  placement = WINDOWPLACEMENT{};
  // Tested in this order, a hidden but minimized window still reports SW_SHOWMINIMIZED.
  placement.ShowCmd = (d->Style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                      : (d->Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                      : (d->Style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                                 : SW_HIDE;
  placement.MinPosition = {-1, -1};
  placement.MaxPosition = {-1, -1};
  placement.NormalPosition = d->NormalRect;
  return true;
}

bool SetWindowPlacement(HWND window, const WINDOWPLACEMENT& placement) {
  bool normal;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    d->NormalRect = placement.NormalPosition;
    normal = (d->Style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0;
  }
  // A minimized or maximized window keeps its present place and only remembers the new rectangle,
  // which ShowWindow uses when it restores the window.
  if (normal) SetRect(window, placement.NormalPosition, true);
  ShowWindow(window, static_cast<int>(placement.ShowCmd));
  return true;
}

HWND SetCapture(HWND window) {
  HWND old;
  {
    std::lock_guard lock(G().Mutex);
    // An unknown window changes nothing, and the present holder is returned.
    if (window != nullptr && !FindLocked(window)) return G().Capture;
    old = std::exchange(G().Capture, window);
  }
  // The host learns of the change before the old holder gets WM_CAPTURECHANGED, so a capture taken
  // in that handler reaches the host afterwards and wins.
  if (old != window) NotifyHostAny([&](INativeWindowHost& host) { host.CaptureChanged(window); });
  if (old != nullptr && old != window && IsWindow(old))
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

bool ReleaseCapture() {
  SetCapture(nullptr);
  return true;
}

HWND GetCapture() {
  std::lock_guard lock(G().Mutex);
  return G().Capture;
}

HWND SetFocus(HWND window) {
  HWND old;
  {
    std::lock_guard lock(G().Mutex);
    if (window != nullptr && !FindLocked(window)) return nullptr;
    // Switched before any message is sent, so GetFocus inside WM_KILLFOCUS already returns the new
    // window.
    old = std::exchange(G().Focus, window);
  }
  if (old == window) return old;
  if (old != nullptr && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr && IsWindow(window)) SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard lock(G().Mutex);
  return G().Focus;
}

int16_t GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard lock(G().Mutex);
  uint8_t s = G().MessageKeyState[virtualKey];
  // A pressed key gives a negative number, so callers test for less than 0; the lowest bit is the
  // toggle. A stored 0x81 becomes 0xFF81.
  int16_t r = (s & 0x80) ? static_cast<int16_t>(0xFF80) : 0;
  return static_cast<int16_t>(r | (s & 1));
}

int16_t GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard lock(G().Mutex);
  // Reads the live table and reports only whether the key is down; no toggle bit is given.
  return (G().KeyState[virtualKey] & 0x80) ? static_cast<int16_t>(0x8000) : 0;
}

bool GetCursorPos(TPoint& point) {
  std::lock_guard lock(G().Mutex);
  point = G().Cursor;
  return true;
}

HWND SetActiveWindow(HWND window) {
  HWND old;
  {
    std::lock_guard lock(G().Mutex);
    if (window != nullptr && !FindLocked(window)) return nullptr;
    // Like the focus, the active window is switched first, so handlers of WM_ACTIVATE already see
    // the new one.
    old = std::exchange(G().Active, window);
  }
  if (old == window) return old;
  if (old != nullptr && IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  if (window != nullptr && IsWindow(window)) {
    SendMessage(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // The window may have passed the activation on (an owner under a modal form does).
    if (GetActiveWindow() != window) return old;
    // Reached only if the window is still active after its own WM_ACTIVATE. The focus follows
    // activation and therefore comes last.
    NotifyHost([&](INativeWindowHost& host) { host.WindowActivated(window); }, window);
    SetFocus(window);
  }
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard lock(G().Mutex);
  return G().Active;
}

// Knows only windows of this process; another program's window in front is not noticed here.
HWND GetForegroundWindow() { return GetActiveWindow(); }

bool SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return false;
  SetActiveWindow(window);
  return true;
}

void GetKeyboardState(uint8_t state[256]) {
  std::lock_guard lock(G().Mutex);
  // Copies all 256 entries of the handled state, the table GetKeyState reads, so both agree while
  // a message is being handled.
  std::copy(std::begin(G().MessageKeyState), std::end(G().MessageKeyState), state);
}

// --- painting -------------------------------------------------------------------------------------

bool InvalidateRects(HWND window, const std::vector<TRect>& rects, bool) {
  bool post = false;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    const int32_t w = d->Rect.Right - d->Rect.Left, h = d->Rect.Bottom - d->Rect.Top;
    for (const TRect& r : rects) {
      // Clipped to the present client area. What is left empty is skipped, so an invalidation
      // outside the window posts no WM_PAINT.
      TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, w), std::min(r.Bottom, h)};
      if (c.Left >= c.Right || c.Top >= c.Bottom) continue;
      d->Update.push_back(c);
    }
    // Posts only for the first rectangle after a paint; the later ones join the message already on
    // its way.
    if (!d->Update.empty() && !d->PaintPosted) post = d->PaintPosted = true;
  }
  if (post) PostMessage(window, WM_PAINT, 0, 0);
  return true;
}

bool InvalidateRect(HWND window, const TRect* rect, bool erase) {
  // No rectangle means all of it: this oversized one is cut down to the client area by
  // InvalidateRects.
  TRect all{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  return InvalidateRects(window, {rect ? *rect : all}, erase);
}

// Forgets the whole update area. A WM_PAINT already queued is then dropped by DispatchMessage.
bool ValidateRect(HWND window) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  d->Update.clear();
  d->PaintPosted = false;
  return true;
}

bool GetUpdateRects(HWND window, std::vector<TRect>& rects) {
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  rects = d->Update;
  return true;
}

bool UpdateWindow(HWND window) {
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    if (d->Update.empty()) return true;
  }
  // Sent directly, so the window paints before this returns. The WM_PAINT still queued is skipped
  // later if nothing new has been invalidated.
  SendMessage(window, WM_PAINT, 0, 0);
  return true;
}

bool RedrawWindow(HWND window, const TRect* rect, UINT flags) {
  std::vector<std::pair<HWND, TRect>> list;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return false;
    const TRect area = rect ? *rect : SizeOf(d->Rect);
    if (flags & RDW_ALLCHILDREN) {
      CollectInvalidationLocked(d, area, nullptr, list);
    } else {
      TRect own;
      if (IntersectRects(area, SizeOf(d->Rect), own)) list.emplace_back(window, own);
    }
  }
  // Without RDW_INVALIDATE the list still serves RDW_UPDATENOW, which then paints just what was
  // waiting already.
  if (flags & RDW_INVALIDATE) InvalidateEach(list);
  if (flags & RDW_UPDATENOW) {
    // Parents come first in the list.
    std::vector<HWND> done;
    for (const auto& [h, r] : list)
      if (std::find(done.begin(), done.end(), h) == done.end()) {
        done.push_back(h);
        UpdateWindow(h);
      }
  }
  return true;
}

bool BeginPaint(HWND window, PAINTSTRUCT& paint) {
  paint = PAINTSTRUCT{};
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  // paint was reset above, so the swap also leaves Update empty.
  paint.Rects.swap(d->Update);
  // Cleared before any drawing, so an invalidation made while the window paints posts a new
  // WM_PAINT.
  d->PaintPosted = false;
  bool first = true;
  for (const TRect& r : paint.Rects) {
    // The first rectangle starts the bounding box; growing it from the initial value would draw
    // that value into the result.
    if (first) paint.Paint = r;
    paint.Paint = {std::min(paint.Paint.Left, r.Left), std::min(paint.Paint.Top, r.Top),
                   std::max(paint.Paint.Right, r.Right), std::max(paint.Paint.Bottom, r.Bottom)};
    first = false;
  }
  return true;
}

// Nothing to finish: BeginPaint has already taken the update rectangles.
void EndPaint(HWND, const PAINTSTRUCT&) {}

bool PresentWindowPixels(HWND window, const TPixelRows& pixels, const std::vector<TRect>& rects) {
  INativeWindowHost* host;
  TVisibleArea area;
  {
    std::lock_guard lock(G().Mutex);
    host = G().Host;
    auto d = FindLocked(window);
    if (!host || !d || d->MessageOnly) return false;
    // Worked out under the lock and used after it, so the host presents without blocking other
    // threads.
    area = VisibleAreaLocked(d);
  }
  // A top-level window that nothing covers: its picture goes as it is.
  if (area.Root->Handle == window && !area.Clipped) return host->Present(window, pixels, rects);
  if (area.Region.empty()) return true;  // hidden: nothing to show
  std::vector<TRect> moved;
  moved.reserve(rects.size());
  // The window's rectangles are in its own client coordinates; the host needs them in those of the
  // top-level window.
  for (const TRect& r : rects) moved.push_back(OffsetBy(r, area.Origin.X, area.Origin.Y));
  return host->PresentAt(area.Root->Handle, window, pixels, area.Origin, ClipToRegion(moved, area.Region), area.Region);
}

void SetWindowOutputArea(HWND window, uintptr_t key, const TRect* rect, uint32_t colour) {
  bool child = false;
  {
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(window);
    if (!d) return;
    if (d->Parent) {
      child = true;
      // Stored so that RefreshOutputAreas can send the area again when the child or a parent
      // moves. Removing a key that was not there ends the call without troubling the host.
      if (rect) d->OutputAreas[key] = {*rect, colour};
      else if (d->OutputAreas.erase(key) == 0) return;
    }
  }
  if (!child) {
    NotifyHost([&](INativeWindowHost& host) { host.OutputAreaChanged(window, key, rect, colour); }, window);
    return;
  }
  if (rect) {
    RefreshOutputAreas(window);
    return;
  }
  // The entry is already erased, so RefreshOutputAreas would no longer mention it. The host is
  // told directly that this key has gone.
  HWND root = GetAncestor(window, GA_ROOT);
  NotifyHost([&](INativeWindowHost& host) { host.OutputAreaChanged(root, key, nullptr, 0); }, root);
}

bool SetLayeredWindowAttributes(HWND window, uint32_t colorKey, uint8_t alpha, uint32_t flags) {
  (void)colorKey;
  // Constant alpha alone is supported, so flags must be exactly LWA_ALPHA and the window already
  // layered.
  if (flags != LWA_ALPHA || !(static_cast<uint32_t>(GetWindowLongPtr(window, GWL_EXSTYLE)) & WS_EX_LAYERED)) return false;
  // Stays false without a host or for a message-only window, so the caller learns that nothing
  // took effect.
  bool applied = false;
  NotifyHost([&](INativeWindowHost& host) { applied = host.OpacityChanged(window, alpha); }, window);
  return applied;
}

// --- cursors ------------------------------------------------------------------------------------

HCURSOR LoadCursor(uintptr_t standardCursor) {
  // A standard identifier is its own handle, and nothing is allocated for it; unknown ones give 0.
  switch (standardCursor) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW:
    case IDC_SIZENWSE: case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL:
    case IDC_NO: case IDC_HAND: case IDC_APPSTARTING: case IDC_HELP:
      return standardCursor;
    default: return 0;
  }
}

HCURSOR CreateCursorFromPixels(int32_t width, int32_t height, const uint32_t* argb, int32_t hotX, int32_t hotY) {
  if (width <= 0 || height <= 0 || argb == nullptr) return 0;
  TCursorData c;
  c.Width = width;
  c.Height = height;
  c.Hot = {hotX, hotY};
  // The pixels are copied, so the caller may free its buffer at once. It must hold width * height
  // values.
  c.Pixels.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
  std::lock_guard lock(G().Mutex);
  HCURSOR h = G().NextCursor++;
  G().Cursors[h] = std::move(c);
  return h;
}

bool DestroyCursor(HCURSOR cursor) {
  std::lock_guard lock(G().Mutex);
  // The current cursor becomes 0 with it, so setting a different one later counts as a change and
  // reaches the host.
  if (G().CurrentCursor == cursor) G().CurrentCursor = 0;
  return G().Cursors.erase(cursor) > 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard lock(G().Mutex);
    old = std::exchange(G().CurrentCursor, cursor);
  }
  // Repeating the same cursor costs no call to the host, which matters as WM_SETCURSOR handlers
  // tend to set it over and over.
  if (old != cursor) NotifyHostAny([&](INativeWindowHost& host) { host.CursorChanged(cursor); });
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard lock(G().Mutex);
  return G().CurrentCursor;
}

bool GetCursorPixels(HCURSOR cursor, int32_t& width, int32_t& height, TPoint& hotSpot, std::vector<uint32_t>& argb) {
  std::lock_guard lock(G().Mutex);
  auto it = G().Cursors.find(cursor);
  // Standard cursors have no pixels stored here and also give false.
  if (it == G().Cursors.end()) return false;
  width = it->second.Width;
  height = it->second.Height;
  hotSpot = it->second.Hot;
  argb = it->second.Pixels;
  return true;
}

// --- system settings --------------------------------------------------------------------------------

namespace {
// The classic scheme's defaults.
const uint32_t kDefaultSysColors[31] = {
      0xC8D0D4, 0x000000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4};
}  // namespace

uint32_t GetSysColor(int index) {
  if (index < 0 || index >= 31) return 0;
  std::lock_guard lock(G().Mutex);
  auto it = G().SysColors.find(index);
  return it != G().SysColors.end() ? it->second : kDefaultSysColors[index];
}

void SetSysColors(const std::vector<std::pair<int, uint32_t>>& colours) {
  std::vector<HWND> targets;
  {
    std::lock_guard lock(G().Mutex);
    // Entries outside 0 to 30 are ignored and colours are cut to 24 bits. Windows are listed under
    // the same lock, but told only after it is released.
    for (auto& [index, colour] : colours)
      if (index >= 0 && index < 31) G().SysColors[index] = colour & 0xFFFFFF;
    for (auto& [h, d] : G().Windows)
      if (d->Parent == nullptr && !d->Destroying) targets.push_back(h);
  }
  // Notified without waiting, so a busy thread does not hold up the caller. Windows of the calling
  // thread handle it before this returns.
  for (HWND h : targets) SendNotifyMessage(h, WM_SYSCOLORCHANGE, 0, 0);
}

int32_t GetSystemMetrics(int index) {
  TRect work = GetWorkArea();
  // The process is DPI-aware: sizes of controls grow with the screen's DPI.
  const auto scaled = [](int32_t at96) {
    // Rounded to the nearest pixel: at 144 DPI, 16 becomes 24 and 39 becomes 59, as 58.5 rounds
    // away from zero.
    return static_cast<int32_t>(std::lround(at96 * PlatformScreenDpi() / 96.0));
  };
  switch (index) {
    // The work area stands in for the screen, so these values follow SetWorkArea.
    case SM_CXSCREEN: return work.Right - work.Left;
    case SM_CYSCREEN: return work.Bottom - work.Top;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return scaled(16);
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    // The smallest size a window of ours is given (a caption with its buttons).
    case SM_CXMINTRACK: return scaled(136);
    case SM_CYMINTRACK: return scaled(39);
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    default: return 0;
  }
}

TRect GetWorkArea() {
  std::lock_guard lock(G().Mutex);
  return G().WorkArea;
}

void SetWorkArea(const TRect& rect) {
  std::lock_guard lock(G().Mutex);
  // Only stored. A window already maximized keeps its size until ShowWindow maximizes it again.
  G().WorkArea = rect;
}

int32_t GetKeyboardDelaySetting() { return 1; }
int32_t GetKeyboardSpeedSetting() { return 31; }
uint32_t GetCaretBlinkTime() { return 530; }

int32_t GetDisplayRefreshRate() {
  std::lock_guard lock(G().Mutex);
  return G().RefreshRate;
}

void SetDisplayRefreshRate(int32_t hertz) {
  std::lock_guard lock(G().Mutex);
  G().RefreshRate = hertz;
}

// --- messages -----------------------------------------------------------------------------------

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue, and DispatchMessage will
  // later drop it unless the loop handles it itself.
  if (window == nullptr) return PostTo(CurrentQueuePtr(), nullptr, message, wParam, lParam);
  auto q = QueueOfWindow(window);
  return q && PostTo(q, window, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The caller's own queue is created if need be. Another thread must have used the layer before,
  // or there is no queue to post to and the result is false.
  auto q = threadId == GetCurrentThreadId() ? CurrentQueuePtr() : QueueOfThread(threadId);
  return q && PostTo(q, nullptr, message, wParam, lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  uint32_t owner = 0;
  auto q = QueueOfWindow(window, &owner);
  if (owner == 0) return 0;
  // On the owning thread this is a plain nested call that passes by the queue, so it runs ahead of
  // everything posted.
  if (owner == GetCurrentThreadId()) return CallWindowSafe(window, message, wParam, lParam);
  LRESULT r = 0;
  // Blocks until the other thread processes its sent messages. If delivery fails, r keeps its 0,
  // which looks the same as an answer of 0.
  QueueSent(window, message, wParam, lParam, false, &r);
  return r;
}

bool SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  uint32_t owner = 0;
  QueueOfWindow(window, &owner);
  if (owner == 0) return false;
  if (owner == GetCurrentThreadId()) {
    // On the owning thread the message is handled at once, so "notify" saves the wait only between
    // threads.
    CallWindowSafe(window, message, wParam, lParam);
    return true;
  }
  return QueueSent(window, message, wParam, lParam, true, nullptr);
}

void PostQuitMessage(int exitCode) {
  auto& q = CurrentQueue();
  std::lock_guard lock(q.Mutex);
  q.QuitPosted = true;
  q.QuitCode = exitCode;
  // No wake-up is needed: the one thread that waits for messages on this queue is the one running
  // here.
  ++q.Generation;
}

bool GetMessage(TMsg& msg, HWND window, UINT first, UINT last) {
  auto& q = CurrentQueue();
  for (;;) {
    uint64_t seen = 0;
    int32_t timerWait = -1;
    if (TakeMessage(q, msg, window, first, last, true, &seen, &timerWait)) {
      q.LastTime = msg.Time;
      q.LastPt = msg.Pt;
      return msg.Message != WM_QUIT;
    }
    // seen and timerWait come from the same unsuccessful look, so a message or timer arriving
    // since then ends the wait. There is no time limit besides the next timer.
    WaitForWork(q, seen, -1, timerWait);
  }
}

bool PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, UINT removeFlags) {
  auto& q = CurrentQueue();
  bool remove = (removeFlags & PM_REMOVE) != 0;
  if (!TakeMessage(q, msg, window, first, last, remove, nullptr)) return false;
  // Time and position of the last message change only when one is taken, not when it is merely
  // looked at.
  if (remove) {
    q.LastTime = msg.Time;
    q.LastPt = msg.Pt;
  }
  return true;
}

bool WaitMessage(int32_t timeoutMs) {
  auto& q = CurrentQueue();
  uint64_t start = Now();
  for (;;) {
    TMsg m;
    uint64_t seen = 0;
    int32_t timerWait = -1;
    // Looks before the time limit is checked, so a limit of 0 still reports a message that is
    // already there. Nothing is removed.
    if (TakeMessage(q, m, nullptr, 0, 0, false, &seen, &timerWait)) return true;
    int32_t left = -1;
    if (timeoutMs >= 0) {
      uint64_t spent = Now() - start;
      if (spent >= static_cast<uint64_t>(timeoutMs)) return false;
      // Worked out afresh in each round, because a wait may end early: of 500 ms with 180 spent,
      // 320 are left. A negative limit waits without end.
      left = timeoutMs - static_cast<int32_t>(spent);
    }
    WaitForWork(q, seen, left, timerWait);
  }
}

bool TranslateMessage(const TMsg& msg) {
  if (msg.Message != WM_KEYDOWN && msg.Message != WM_SYSKEYDOWN) return false;
  uint32_t vk = static_cast<uint32_t>(msg.WParam);
  char16_t ch = 0;
  switch (vk) {
    case VK_RETURN: ch = 13; break;
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_ESCAPE: ch = 27; break;
    default:
      // Ctrl with a letter gives a control character: for C, 'C' - 'A' + 1 = 3. With Alt held as
      // well it gives none. Other keys yield no character here.
      if (vk >= 'A' && vk <= 'Z' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0)
        ch = static_cast<char16_t>(vk - 'A' + 1);
      break;
  }
  if (ch != 0) {
    UINT m = msg.Message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Clears the two top bits of the key data, so the character does not carry the previous-state
    // and release marks.
    LPARAM l = static_cast<LPARAM>(static_cast<int32_t>(static_cast<uint32_t>(msg.LParam) & 0x3FFFFFFFu));
    // The character comes next, before the key's release already queued: its handler sees the
    // key down, as the key message's did.
    if (auto q = msg.Window != nullptr ? QueueOfWindow(msg.Window) : CurrentQueuePtr()) PostTo(q, msg.Window, m, ch, l, {}, true);
  }
  return true;
}

// The procedure of the calling thread's timer a WM_TIMER message came from, or null.
std::shared_ptr<TIMERPROC> TimerProcOf(const TMsg& msg) {
  TQueue& q = CurrentQueue();
  std::lock_guard lock(q.Mutex);
  // Searches by window and identifier, as the message holds no reference to its timer. A timer
  // killed since then gives null, and DispatchMessage goes on to the window procedure.
  for (auto& t : q.Timers)
    if (t.Window == msg.Window && t.Id == msg.WParam) return t.Proc;
  return nullptr;
}

LRESULT DispatchMessage(const TMsg& msg) {
  if (msg.Message == WM_TIMER) {
    if (std::shared_ptr<TIMERPROC> proc = TimerProcOf(msg)) {
      try {
        (*proc)(msg.Window, WM_TIMER, msg.WParam, msg.Time);
      } catch (...) {
        // Timer procedures do not pass through CallWindowSafe, so their exceptions are caught
        // here.
        ReportException(std::current_exception());
      }
      return 0;
    }
  }
  if (msg.Window == nullptr) return 0;
  uint32_t owner = GetWindowThreadId(msg.Window);
  // A message is not dispatched on a thread that does not own the window, nor for a window
  // destroyed since it was taken.
  if (owner == 0 || owner != GetCurrentThreadId()) return 0;
  if (msg.Message == WM_PAINT) {
    // A paint that UpdateWindow already served: there is nothing left to paint.
    std::lock_guard lock(G().Mutex);
    auto d = FindLocked(msg.Window);
    if (!d || d->Update.empty()) return 0;
  }
  return CallWindowSafe(msg.Window, msg.Message, msg.WParam, msg.LParam);
}

uint32_t GetMessageTime() { return CurrentQueue().LastTime; }
TPoint GetMessagePos() { return CurrentQueue().LastPt; }

UINT RegisterWindowMessage(const std::u16string& name) {
  if (name.empty()) return 0;
  std::lock_guard lock(G().Mutex);
  auto& g = G();
  auto key = AsciiLower(name);
  auto it = g.Registered.find(key);
  // The same name gives the same number each time, whatever its ASCII case, so separate parts of
  // the program can agree on a message by name. 0 means an empty name or no number left.
  if (it != g.Registered.end()) return it->second;
  if (g.NextRegistered > kLastRegisteredMessage) return 0;
  UINT n = g.NextRegistered++;
  g.Registered[key] = n;
  return n;
}

bool InSendMessage() { return CurrentQueue().InSend > 0; }

// --- timers -------------------------------------------------------------------------------------

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs) { return SetTimer(window, id, elapseMs, nullptr); }

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs, TIMERPROC proc) {
  std::shared_ptr<TQueue> q;
  if (window == nullptr) {
    q = CurrentQueuePtr();
  } else {
    q = QueueOfWindow(window);
    if (!q) return 0;
  }
  // Intervals below 10, including 0, become 10. This also keeps the division in TakeMessage away
  // from 0.
  elapseMs = std::clamp<uint32_t>(elapseMs, 10, 0x7FFFFFFF);
  std::shared_ptr<IEventBackend> backend;
  bool waiters;
  {
    std::lock_guard lock(q->Mutex);
    if (!q->Alive) return 0;
    TTimer* t = nullptr;
    // An existing timer with the same window and identifier is restarted rather than doubled. A
    // thread timer matches only by a non-zero identifier, so passing 0 adds a new one each time.
    for (auto& x : q->Timers)
      if (x.Window == window && x.Id == id && (window != nullptr || id != 0)) t = &x;
    if (t == nullptr) {
      if (window == nullptr) {
        // Thread timers get fresh identifiers.
        id = q->NextThreadTimerId++;
      }
      q->Timers.push_back(TTimer{window, id, elapseMs, 0, nullptr});
      // The pointer into the vector stays valid because nothing more is added before it is used.
      t = &q->Timers.back();
    }
    t->Interval = elapseMs;
    t->Due = Now() + elapseMs;
    t->Proc = proc ? std::make_shared<TIMERPROC>(std::move(proc)) : nullptr;
    // A waiting owner has computed its timeout without this timer; the change makes it look again.
    ++q->Generation;
    backend = q->Backend;
    waiters = q->Waiters > 0;
  }
  q->WakeFrom(GetCurrentThreadId(), waiters, backend);
  // 0 would read as failure, so a window timer with identifier 0 returns 1. The timer itself keeps
  // 0, and that is what WM_TIMER carries and KillTimer expects.
  return id == 0 && window != nullptr ? 1 : id;
}

bool KillTimer(HWND window, uintptr_t id) {
  std::shared_ptr<TQueue> q = window == nullptr ? CurrentQueuePtr() : QueueOfWindow(window);
  if (!q) return false;
  std::lock_guard lock(q->Mutex);
  auto before = q->Timers.size();
  // No WM_TIMER made by TakeMessage waits in the queue, so removing the entry is enough to stop
  // the timer.
  std::erase_if(q->Timers, [&](const TTimer& t) { return t.Window == window && t.Id == id; });
  return q->Timers.size() != before;
}

// Cut to 32 bits, so it starts again from 0 about every 49.7 days. Differences have to be taken in
// uint32_t to come out right across that point.
uint32_t GetTickCount() { return static_cast<uint32_t>(Now()); }

// --- hooks --------------------------------------------------------------------------------------

uintptr_t AddWindowHook(HWND window, TWindowHook hook) {
  if (!hook) return 0;
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return 0;
  // Starts at 1, as 0 reports failure. New hooks are appended, and CallWindow goes through them
  // from the end.
  uintptr_t id = G().NextHookId++;
  d->Hooks.push_back({id, std::make_shared<TWindowHook>(std::move(hook))});
  return id;
}

bool RemoveWindowHook(HWND window, uintptr_t hookId) {
  // Must stay declared before the lock: locals are destroyed in reverse order, and what a hook
  // captured may call back into the layer when it is released.
  std::shared_ptr<TWindowHook> gone;  // released outside the lock
  std::lock_guard lock(G().Mutex);
  auto d = FindLocked(window);
  if (!d) return false;
  for (auto it = d->Hooks.begin(); it != d->Hooks.end(); ++it)
    if (it->Id == hookId) {
      gone = it->Hook;
      d->Hooks.erase(it);
      return true;
    }
  return false;
}

TKeyboardHook SetKeyboardHook(TKeyboardHook hook) {
  std::lock_guard lock(G().Mutex);
  // Handing back the old hook lets the caller restore it later and also moves its destruction out
  // of the lock.
  return std::exchange(G().KeyboardHook, std::move(hook));
}

TMessageExceptionHandler SetMessageExceptionHandler(TMessageExceptionHandler handler) {
  std::lock_guard lock(G().Mutex);
  return std::exchange(G().ExceptionHandler, std::move(handler));
}

// --- clipboard ----------------------------------------------------------------------------------

HWND SetClipboardViewer(HWND window) {
  // Viewers are kept in a list and notified one by one, so there is no next window to return and
  // the answer is null in any case. Adding a window twice has no effect.
  std::lock_guard lock(G().Mutex);
  if (!FindLocked(window)) return nullptr;
  auto& v = G().ClipboardViewers;
  if (std::find(v.begin(), v.end(), window) == v.end()) v.push_back(window);
  return nullptr;
}

bool ChangeClipboardChain(HWND remove, HWND) {
  std::lock_guard lock(G().Mutex);
  auto& v = G().ClipboardViewers;
  auto n = v.size();
  std::erase(v, remove);
  return n != v.size();
}

void NotifyClipboardChanged() {
  std::vector<HWND> viewers;
  {
    std::lock_guard lock(G().Mutex);
    // Copied because a viewer on this thread runs at once inside SendNotifyMessage and may add or
    // remove viewers.
    viewers = G().ClipboardViewers;
  }
  for (HWND h : viewers) SendNotifyMessage(h, WM_DRAWCLIPBOARD, 0, 0);
}

// --- clipboard store ------------------------------------------------------------------------------

namespace {

// The clipboard's own state, under a mutex apart from the global one. Reading and writing data
// require Open, and the text backend is called without the mutex.
struct TClipboardStore {
  std::mutex Mutex;
  bool Open = false;
  HWND Owner = nullptr;
  std::map<UINT, std::vector<uint8_t>> Formats;
  // Raised whenever the contents are cleared or a format is set, so a caller can tell a change by
  // comparing two values.
  uint32_t Sequence = 1;
  std::shared_ptr<IClipboardTextBackend> Text;
};

TClipboardStore& ClipboardStore() {
  static TClipboardStore store;
  return store;
}

}  // namespace

bool OpenClipboard(HWND owner) {
  auto& c = ClipboardStore();
  std::lock_guard lock(c.Mutex);
  // One opener at a time: a second call fails at once, even on the same thread, and does not wait
  // for the first to close.
  if (c.Open) return false;
  c.Open = true;
  c.Owner = owner;
  return true;
}

bool CloseClipboard() {
  auto& c = ClipboardStore();
  std::lock_guard lock(c.Mutex);
  if (!c.Open) return false;
  c.Open = false;
  c.Owner = nullptr;
  return true;
}

bool EmptyClipboard() {
  auto& c = ClipboardStore();
  std::lock_guard lock(c.Mutex);
  if (!c.Open) return false;
  c.Formats.clear();
  ++c.Sequence;
  return true;
}

bool SetClipboardData(UINT format, std::vector<uint8_t> data) {
  std::shared_ptr<IClipboardTextBackend> backend;
  std::u16string text;
  {
    auto& c = ClipboardStore();
    std::lock_guard lock(c.Mutex);
    if (!c.Open) return false;
    if (format == CF_UNICODETEXT && c.Text) {
      backend = c.Text;
      // Puts the text together from pairs of bytes, low byte first: 0x41, 0x00 is 'A'. It stops at
      // the terminating zero, and an odd last byte is ignored.
      for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (u == 0) break;
        text.push_back(u);
      }
    }
    // data is moved away here, so the text for the backend had to be read before.
    c.Formats[format] = std::move(data);
    ++c.Sequence;
  }
  if (backend) backend->SetText(text);
  return true;
}

bool GetClipboardData(UINT format, std::vector<uint8_t>& data) {
  std::shared_ptr<IClipboardTextBackend> backend;
  {
    auto& c = ClipboardStore();
    std::lock_guard lock(c.Mutex);
    if (!c.Open) return false;
    // With a backend present, text is asked of it and not taken from Formats; all other formats
    // come from the store.
    if (format != CF_UNICODETEXT || !c.Text) {
      auto it = c.Formats.find(format);
      if (it == c.Formats.end()) return false;
      data = it->second;
      return true;
    }
    backend = c.Text;
  }
  // The system clipboard may have changed under another program since we wrote it.
  std::u16string text;
  if (!backend->GetText(text)) return false;
  // Two bytes per character plus a terminating zero: three characters take 8 bytes, and an empty
  // text takes 2.
  data.resize((text.size() + 1) * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  data[data.size() - 2] = data[data.size() - 1] = 0;
  return true;
}

uint32_t GetClipboardSequenceNumber() {
  auto& c = ClipboardStore();
  std::lock_guard lock(c.Mutex);
  return c.Sequence;
}

std::shared_ptr<IClipboardTextBackend> SetClipboardTextBackend(std::shared_ptr<IClipboardTextBackend> backend) {
  auto& c = ClipboardStore();
  std::lock_guard lock(c.Mutex);
  return std::exchange(c.Text, std::move(backend));
}

// --- native windows and backends ----------------------------------------------------------------

INativeWindowHost* SetNativeWindowHost(INativeWindowHost* host) {
  std::lock_guard lock(G().Mutex);
  // Only the pointer is exchanged; windows that already exist are not announced to the new host.
  return std::exchange(G().Host, host);
}

INativeWindowHost* GetNativeWindowHost() {
  std::lock_guard lock(G().Mutex);
  return G().Host;
}

void SetEventBackend(std::shared_ptr<IEventBackend> backend) {
  auto& q = CurrentQueue();
  {
    std::lock_guard lock(q.Mutex);
    // Belongs to the calling thread's queue alone, so each thread with a message loop sets its
    // own.
    q.Backend = std::move(backend);
    ++q.Generation;
  }
  q.Cond.notify_all();
}

std::shared_ptr<IEventBackend> GetEventBackend() {
  auto& q = CurrentQueue();
  std::lock_guard lock(q.Mutex);
  return q.Backend;
}

namespace {
bool IsKeyDownMessage(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }

void SetKeyStateLocked(uint8_t* table, UINT vk, bool down) {
  if (vk == 0 || vk > 255) return;
  uint8_t& s = table[vk];
  // Only a press that finds the key up flips the toggle, so auto-repeat leaves it alone. From 0x00
  // a press gives 0x81, the release 0x01, the next press 0x80 and its release 0x00.
  if (down && !(s & 0x80)) s ^= 1;  // toggled on each press
  s = static_cast<uint8_t>(down ? (s | 0x80) : (s & ~0x80));
}

// The generic key is down while either side is. Releasing the left Shift with the right one still
// held leaves VK_SHIFT down.
void SyncGenericLocked(uint8_t* table, UINT generic, UINT left, UINT right) {
  bool down = ((table[left] | table[right]) & 0x80) != 0;
  SetKeyStateLocked(table, generic, down);
}

// Changes one key and then the generic key that depends on it, so VK_SHIFT, VK_CONTROL and VK_MENU
// follow their left and right keys in the same table.
void SetKeyLocked(uint8_t* table, UINT virtualKey, bool down) {
  SetKeyStateLocked(table, virtualKey, down);
  switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: SyncGenericLocked(table, VK_SHIFT, VK_LSHIFT, VK_RSHIFT); break;
    case VK_LCONTROL:
    case VK_RCONTROL: SyncGenericLocked(table, VK_CONTROL, VK_LCONTROL, VK_RCONTROL); break;
    case VK_LMENU:
    case VK_RMENU: SyncGenericLocked(table, VK_MENU, VK_LMENU, VK_RMENU); break;
    default: break;
  }
}

void ApplyKeyChangeLocked(uint8_t* table, const TKeyChange& change) {
  for (size_t i = 0; i < change.Count; ++i) SetKeyLocked(table, change.Keys[i].VirtualKey, change.Keys[i].Down);
}

// Live at once; for GetKeyState when the message is taken, or at once when none is posted.
bool PostWithKeyChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const TKeyChange& change) {
  {
    std::lock_guard lock(G().Mutex);
    ApplyKeyChangeLocked(G().KeyState, change);
  }
  // Callers pass a null window for input that a hook swallowed: no message is posted, and the
  // handled state is changed directly below.
  auto q = window != nullptr ? QueueOfWindow(window) : nullptr;
  if (q && PostTo(q, window, message, wParam, lParam, change)) return true;
  // No message will carry the change: the handled state takes it now.
  std::lock_guard lock(G().Mutex);
  ApplyKeyChangeLocked(G().MessageKeyState, change);
  return false;
}
}  // namespace

void SetKeyStateDown(UINT virtualKey, bool down) {
  std::lock_guard lock(G().Mutex);
  // Changes both tables at once, without a message to carry the change.
  SetKeyLocked(G().KeyState, virtualKey, down);
  SetKeyLocked(G().MessageKeyState, virtualKey, down);
}

bool PostKeyMessage(HWND window, UINT message, WPARAM virtualKey, LPARAM lParam, const KBDLLHOOKSTRUCT& key,
                    std::span<const TKeyTransition> before) {
  TKeyboardHook hook;
  {
    std::lock_guard lock(G().Mutex);
    hook = G().KeyboardHook;
  }
  TKeyChange change;
  // The modifiers go in first, so they are already right when the key itself is applied.
  change.Add(before);
  if (hook) {
    bool handled = false;
    try {
      // Called without the lock and before anything is posted. A hook that throws counts as not
      // having handled the key.
      handled = hook(message, key);
    } catch (...) {
      ReportException(std::current_exception());
    }
    if (handled) {
      // The key was swallowed, so only the modifier changes seen before it are applied; the key
      // itself is not added to either table.
      PostWithKeyChange(nullptr, message, virtualKey, lParam, change);
      return false;
    }
  }
  const bool down = IsKeyDownMessage(message);
  change.Add(key.VkCode != 0 ? key.VkCode : static_cast<UINT>(virtualKey), down);
  // The hook data can name a sided key where the message has the generic one, such as VK_LSHIFT
  // and VK_SHIFT. Both are then recorded.
  if (key.VkCode != virtualKey) change.Add(static_cast<UINT>(virtualKey), down);
  return PostWithKeyChange(window, message, virtualKey, lParam, change);
}

bool PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::span<const TKeyTransition> keys) {
  TKeyChange change;
  change.Add(keys);
  // The wheel messages lie inside the numeric range of the button messages and have to be taken
  // out. Moves and wheel turns do not reach the mouse hook.
  const bool button = message >= WM_LBUTTONDOWN && message <= WM_XBUTTONDBLCLK && message != WM_MOUSEWHEEL &&
                      message != WM_MOUSEHWHEEL;
  TMouseHook hook;
  if (button) {
    std::lock_guard lock(G().Mutex);
    hook = G().MouseHook;
  }
  if (hook) {
    bool handled = false;
    try {
      handled = hook(window, message);
    } catch (...) {
      ReportException(std::current_exception());
    }
    if (handled) {
      // Swallowed input still changes the key tables, as the button is physically down or up no
      // matter who handled it.
      PostWithKeyChange(nullptr, message, wParam, lParam, change);
      return false;
    }
  }
  return PostWithKeyChange(window, message, wParam, lParam, change);
}

TMouseHook SetMouseHook(TMouseHook hook) {
  std::lock_guard lock(G().Mutex);
  return std::exchange(G().MouseHook, std::move(hook));
}

void SetCursorPosition(const TPoint& point) {
  std::lock_guard lock(G().Mutex);
  // Only stored, for GetCursorPos and the position stamped on later messages; no mouse message is
  // posted.
  G().Cursor = point;
}

void ResetWindowLayerForTesting() {
  std::vector<std::shared_ptr<TQueue>> queues;
  std::unordered_map<HWND, TWindowPtr> windows;
  std::map<std::u16string, std::shared_ptr<TClassData>> classes;
  {
    std::lock_guard lock(G().Mutex);
    auto& g = G();
    // The queues are only collected here. Locking them while the global mutex is held would turn
    // the lock order round.
    for (auto& [id, q] : g.Queues) queues.push_back(q);
    // Swapped into locals, so procedures and hooks are destroyed when the function ends, after the
    // lock is gone. The counters for handles and atoms go on, so a handle from before the reset
    // matches no later window.
    windows.swap(g.Windows);
    classes.swap(g.Classes);
    g.Capture = g.Focus = nullptr;
    g.ClipboardViewers.clear();
    g.KeyboardHook = nullptr;
    g.MouseHook = nullptr;
    g.ExceptionHandler = nullptr;
    g.Host = nullptr;
    std::fill(std::begin(g.KeyState), std::end(g.KeyState), uint8_t{0});
    std::fill(std::begin(g.MessageKeyState), std::end(g.MessageKeyState), uint8_t{0});
    g.Cursor = {};
    g.Active = nullptr;
    g.Cursors.clear();
    g.CurrentCursor = IDC_ARROW;
    g.WorkArea = {0, 0, 1024, 768};
    g.RefreshRate = 60;
    g.SysColors.clear();
  }
  for (auto& q : queues) {
    std::deque<std::shared_ptr<TSentItem>> pending;
    {
      std::lock_guard lock(q->Mutex);
      pending.swap(q->Sent);
      q->Posted.clear();
      q->Timers.clear();
      q->QuitPosted = false;
      ++q->Generation;
    }
    // Frees threads that still wait for an answer from a message dropped here.
    for (auto& item : pending) CompleteSent(item, 0);
  }
}

}  // namespace slm::platform
