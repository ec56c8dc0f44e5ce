// The window layer: window handles, window classes and procedures, per-thread message queues with
// Post/Send semantics, window timers and hooks, with the shapes and numbers of the Windows calls
// the suite was written against.
//
// Every thread gets a queue on its first call of a queue function (or when it creates a window); a
// window belongs to the thread that created it and its procedure runs only on that thread. A
// thread waits for messages on a condition variable, or, when an event backend is installed on it
// (the SDL2 event loop of a process with windows), through that backend, which then also turns
// native events into messages.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/window/WindowMessages.h"

namespace slm::platform {

using slm::HWND;

// Parent of message-only windows.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));
// SetWindowPos places: over or under every sibling (children only: the window manager orders
// top-level windows).
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
// Filter of GetMessage/PeekMessage for thread messages only (window null).
inline HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct TMsg {
  HWND Window = nullptr;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  uint32_t Time = 0;  // GetTickCount-style milliseconds when the message was queued
  TPoint Pt;          // cursor position in screen coordinates when the message was queued
};

// A window procedure. Procedures are shared objects so that subclassing can compare the one
// installed with the one it put there (the address comparison of the system this stands in for).
using TWndProcFn = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using WNDPROC = std::shared_ptr<const TWndProcFn>;
WNDPROC MakeWndProc(TWndProcFn fn);

struct WNDCLASS {
  uint32_t Style = 0;  // CS_ bits
  WNDPROC WndProc;     // required
  std::u16string ClassName;
};

// The creation record; WM_NCCREATE and WM_CREATE get its address as second parameter.
struct CREATESTRUCT {
  void* CreateParams = nullptr;
  uintptr_t Menu = 0;  // child identifier
  HWND Parent = nullptr;
  int32_t Cy = 0, Cx = 0, Y = 0, X = 0;
  uint32_t Style = 0;
  std::u16string Name;
  std::u16string ClassName;
  uint32_t ExStyle = 0;
};

struct STYLESTRUCT {
  uint32_t StyleOld = 0;
  uint32_t StyleNew = 0;
};

struct WINDOWPLACEMENT {
  uint32_t Flags = 0;
  uint32_t ShowCmd = SW_SHOWNORMAL;
  TPoint MinPosition;
  TPoint MaxPosition;
  TRect NormalPosition;
};

// The low-level keyboard record handed to keyboard hooks.
struct KBDLLHOOKSTRUCT {
  uint32_t VkCode = 0;
  uint32_t ScanCode = 0;
  uint32_t Flags = 0;  // LLKHF_ bits
  uint32_t Time = 0;
  uintptr_t ExtraInfo = 0;
};

// --- threads ------------------------------------------------------------------------------------

// The kernel thread id (as CurrentThreadId of the debug layer).
uint32_t GetCurrentThreadId();
// The process's main thread (the thread whose id is the process id).
uint32_t MainThreadId();
bool IsMainThread();

// --- window classes ------------------------------------------------------------------------------

// The class atom (from 0xC000 up), or 0 when the name is empty, the procedure missing or a class of
// that name (compared ignoring ASCII case) already exists.
ATOM RegisterClass(const WNDCLASS& wc);
// False when there is no such class or windows of it still exist.
bool UnregisterClass(const std::u16string& className);
bool GetClassInfo(const std::u16string& className, WNDCLASS& wc);
// The class of a window: its name and its CS_ style bits (empty and 0 for an invalid handle).
std::u16string GetClassName(HWND window);
uint32_t GetClassStyle(HWND window);

// --- windows -------------------------------------------------------------------------------------

// Creates a window of a registered class on the calling thread: WM_NCCREATE (false fails), then
// WM_CREATE (-1 fails and destroys). Windows with HWND_MESSAGE as parent are message-only; the
// others are handed to the native-window host when one is installed. Null on failure.
HWND CreateWindowEx(uint32_t exStyle, const std::u16string& className, const std::u16string& windowName,
                    uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    uintptr_t menu, void* param);
// Owner thread only. WM_DESTROY to the window, then to its children (parents before children);
// then WM_NCDESTROY to the children and last to the window; then the handle is invalid. Its
// timers, posted messages, hooks and capture go with it. False for an invalid handle or a call
// from another thread.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND GetParent(HWND window);  // null for top-level and message-only windows
// Moves a child window under another parent (its position stays relative to the parent). Returns
// the previous parent; null for invalid handles or a parent inside the window's own tree.
HWND SetParent(HWND window, HWND parent);
bool IsChild(HWND parent, HWND window);
// GA_PARENT: the parent (null for top-level windows); GA_ROOT: the top-level window of a child's
// chain (the window itself when it has no parent). Null for an invalid handle or kind.
HWND GetAncestor(HWND window, UINT kind);
// The window's children in z-order from the bottom up (a new child goes on top of its siblings).
std::vector<HWND> GetChildWindows(HWND parent);
// Tells the system that a top-level window is the owner's dialog while it runs (the window manager
// keeps it above the owner and may centre it there). Only the native side learns it: input and
// destruction follow the windows' own parents and owners. A null owner forgets it.
void SetModalFor(HWND window, HWND owner);
// The owner last given to SetModalFor while it still exists; null otherwise.
HWND GetModalFor(HWND window);
// Thread id of the window's owner; 0 for an invalid handle.
uint32_t GetWindowThreadId(HWND window);

// Window longs: GWL_STYLE, GWL_EXSTYLE, GWL_ID, GWLP_USERDATA. Other indexes give 0 (and set
// nothing). SetWindowLongPtr returns the previous value. A style change is sent to the window as
// WM_STYLECHANGING (first parameter the index, second a STYLESTRUCT whose new value the window may
// change) before it is stored, and WM_STYLECHANGED after.
intptr_t GetWindowLongPtr(HWND window, int index);
intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value);
// The window's procedure (GWLP_WNDPROC); SetWindowProc returns the previous one (null for an
// invalid handle or a null procedure, which is refused).
WNDPROC GetWindowProc(HWND window);
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
// Calls a procedure directly (as a subclassing procedure calls the one it replaced). Exceptions
// pass to the caller.
LRESULT CallWindowProc(const WNDPROC& proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Default handling: WM_NCCREATE 1, WM_CLOSE destroys the window, WM_SETTEXT stores the text (second
// parameter: a zero-terminated char16_t text), WM_GETTEXT copies at most first parameter - 1 units
// and a zero into the char16_t buffer of the second parameter and returns the count,
// WM_GETTEXTLENGTH; everything else 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_SETTEXT (so a window procedure may see the change); true when it returned non-zero.
bool SetWindowText(HWND window, const std::u16string& text);
// The stored text; empty for an invalid handle.
std::u16string GetWindowText(HWND window);

// Geometry (screen coordinates; a child's position is relative to its parent's client area, and
// the client area is the whole window: there are no frames here).
bool GetWindowRect(HWND window, TRect& rect);
bool GetClientRect(HWND window, TRect& rect);
// WM_WINDOWPOSCHANGED, WM_MOVE and WM_SIZE are sent when position or size change, after the native
// host was told (what the window paints meanwhile goes to a native window of the new size).
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// A child is placed in its siblings' z-order unless SWP_NOZORDER: HWND_TOP on top, HWND_BOTTOM at the
// bottom, a sibling's handle right under that sibling.
//
// Child windows are drawn through their top-level window, so what they leave or uncover is
// repainted there: moving, sizing or hiding a visible child invalidates the area it left in its
// parent (and the windows lying there), and a child that is shown, moved, sized or raised is
// invalidated whole with its children. SWP_NOREDRAW (MoveWindow's repaint false) leaves that out.
bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  UINT flags);
bool ScreenToClient(HWND window, TPoint& point);
bool ClientToScreen(HWND window, TPoint& point);
// The input method places its composition (the text being typed in) at the point of the window's
// client area, told to the host in its top-level window's client coordinates. x = y =
// kNoCompositionPoint names no point: the last place stays. False for an invalid window.
constexpr int32_t kNoCompositionPoint = -2147483647;
bool SetCompositionPoint(HWND window, const TPoint& client);
// SW_ commands; returns whether the window was visible before. Sends WM_SHOWWINDOW when the
// visibility changes.
bool ShowWindow(HWND window, int command);
// True when the window and every parent of a child's chain have WS_VISIBLE.
bool IsWindowVisible(HWND window);
// Input enabling (WS_DISABLED): a change sends WM_ENABLE (first parameter the new state). Returns
// whether the window was disabled before; false for an invalid handle.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
// Whether native mouse and key input may reach the window: it and every parent and owner are
// enabled. False for an invalid handle.
bool WindowTakesInput(HWND window);
// The calling thread's windows that are neither children nor message-only, in creation order.
std::vector<HWND> ThreadTopLevelWindows();
bool IsIconic(HWND window);
bool IsZoomed(HWND window);
bool GetWindowPlacement(HWND window, WINDOWPLACEMENT& placement);
bool SetWindowPlacement(HWND window, const WINDOWPLACEMENT& placement);

// The child of a parent under a point of the parent's client area, one level down: the topmost
// child there that the flags (CWP_) do not skip; the parent itself when there is none; null when
// the point lies outside the parent.
HWND ChildWindowFromPointEx(HWND parent, TPoint clientPoint, UINT flags);
// Where mouse input at a screen point over a window goes: the deepest visible, enabled descendant
// of the window under the point (topmost of overlapping siblings); a window answering
// WM_NCHITTEST with HTTRANSPARENT lets the point through to the windows under it. The window
// itself when no descendant takes the point. hit (when given) receives the answer of the window
// found to WM_NCHITTEST. Null for an invalid handle.
HWND WindowFromPointIn(HWND window, TPoint screenPoint, LRESULT* hit = nullptr);

// Mouse capture and keyboard focus (process-wide here). SetCapture sends WM_CAPTURECHANGED to
// the window losing it; SetFocus sends WM_KILLFOCUS and WM_SETFOCUS. Both return the previous one.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();

// State of a virtual key as of the input message last taken from a queue (GetMessage, PeekMessage
// with PM_REMOVE): bit 15 (negative) down, bit 0 toggled. What a handler asks about its message.
int16_t GetKeyState(int virtualKey);
// The live state, input still queued included: bit 15 down.
int16_t GetAsyncKeyState(int virtualKey);
// Cursor position in screen coordinates (the last mouse event's).
bool GetCursorPos(TPoint& point);

// The active window of the process (the one the keyboard goes to); the foreground window is the
// same here. Activating sends WM_ACTIVATE (WA_INACTIVE) to the window losing it, WM_ACTIVATE
// (WA_ACTIVE) to the new one and then, unless it activated another window meanwhile, gives it the
// focus. Both return the previous window.
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND window);

// All 256 key states as GetKeyState keeps them (bit 7 down, bit 0 toggled).
void GetKeyboardState(uint8_t state[256]);

// --- painting ------------------------------------------------------------------------------------

// The update area of a window is a list of client rectangles. The first invalidation after the
// area was empty posts WM_PAINT; BeginPaint hands the area over and empties it.
struct PAINTSTRUCT {
  TRect Paint;               // bounds of the rectangles
  std::vector<TRect> Rects;  // the update area, clipped to the client area
  bool Erase = false;
};
// rect null: the whole client area. False for an invalid handle.
bool InvalidateRect(HWND window, const TRect* rect, bool erase);
bool InvalidateRects(HWND window, const std::vector<TRect>& rects, bool erase);
bool ValidateRect(HWND window);
// Sends WM_PAINT at once when the update area is not empty.
bool UpdateWindow(HWND window);
// RDW_INVALIDATE adds the rectangle (null: the whole client area) to the update area, with
// RDW_ALLCHILDREN also to the visible descendants' where they lie under it; RDW_UPDATENOW then
// paints them at once (parents before children).
bool RedrawWindow(HWND window, const TRect* rect, UINT flags);
bool GetUpdateRects(HWND window, std::vector<TRect>& rects);
bool BeginPaint(HWND window, PAINTSTRUCT& paint);
void EndPaint(HWND window, const PAINTSTRUCT& paint);

// 24-bit pixel rows (blue, green, red) that a window shows: row y starts at Rows[y].
struct TPixelRows {
  const uint8_t* const* Rows = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Shows the rectangles of the picture at the same place of the window's client area through the
// native host; false when the window has no native counterpart. A child window's picture is shown
// through its top-level window at the child's place, clipped to every parent's client area and
// to the visible siblings above the child and above each parent. Every window's picture is clipped
// around its visible children (WS_CLIPCHILDREN is taken as always set: paints come in the order of
// invalidation, and a parent's could otherwise cover a child that painted before it).
// A hidden window (or one under a hidden parent) shows nothing and succeeds.
bool PresentWindowPixels(HWND window, const TPixelRows& pixels, const std::vector<TRect>& rects);
// Reserves a rectangle of the client area for a renderer's output, drawn over the presented
// pixels in the colour (ARGB) until the renderer draws there; rect null removes the key's area.
// A child's area goes to its top-level window at the child's place (clipped to the parents' client
// areas) and follows the child when it moves.
void SetWindowOutputArea(HWND window, uintptr_t key, const TRect* rect, uint32_t colour);
// Whole-window opacity of a layered window (WS_EX_LAYERED; LWA_ALPHA is the only kind here) through
// the native host; false without the style, without a native counterpart or when the host cannot
// make the window translucent. Removing WS_EX_LAYERED makes the window opaque again.
constexpr uint32_t LWA_ALPHA = 0x2;
bool SetLayeredWindowAttributes(HWND window, uint32_t colorKey, uint8_t alpha, uint32_t flags);

// --- cursors -------------------------------------------------------------------------------------

using HCURSOR = uintptr_t;
// The handle of a standard cursor (IDC_ values); 0 for an unknown one.
HCURSOR LoadCursor(uintptr_t standardCursor);
// A cursor of straight ARGB pixels (rows top down) with its hot spot; 0 for an empty size.
HCURSOR CreateCursorFromPixels(int32_t width, int32_t height, const uint32_t* argb, int32_t hotX, int32_t hotY);
bool DestroyCursor(HCURSOR cursor);
// The previous cursor; the native host shows the new one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The pixels of a cursor made from pixels; false for standard cursors and unknown handles.
bool GetCursorPixels(HCURSOR cursor, int32_t& width, int32_t& height, TPoint& hotSpot, std::vector<uint32_t>& argb);

// --- system settings -------------------------------------------------------------------------------

// The classic default colours (0x00BBGGRR) and metrics; 0 for unknown indexes.
uint32_t GetSysColor(int index);
// Replaces system colours (as the display settings would) and sends WM_SYSCOLORCHANGE to every
// top-level and message-only window. Indexes out of range are skipped.
void SetSysColors(const std::vector<std::pair<int, uint32_t>>& colours);
int32_t GetSystemMetrics(int index);
// The work area of the primary display (the host sets it from the display).
TRect GetWorkArea();
void SetWorkArea(const TRect& rect);
// Keyboard repeat delay setting (0..3), speed setting (0..31) and the caret blink period in ms.
int32_t GetKeyboardDelaySetting();
int32_t GetKeyboardSpeedSetting();
uint32_t GetCaretBlinkTime();
// The display's refresh rate in hertz (0 when unknown); the host sets it.
int32_t GetDisplayRefreshRate();
void SetDisplayRefreshRate(int32_t hertz);

// --- messages ------------------------------------------------------------------------------------

// Queues a message for the window's thread (null window: a thread message of the calling thread).
// False for an invalid handle or a thread without a queue.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Same thread: a direct call of the procedure. Other thread: queued ahead of posted messages; the
// caller blocks until the owner has handled it and meanwhile still handles messages sent to its own
// thread. 0 for an invalid handle. A procedure that raises is reported to the exception handler and
// the result is 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage on the same thread; for another thread queued ahead of posted messages without
// waiting. False for an invalid handle.
bool SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes GetMessage of the calling thread return false once posted messages are used up.
void PostQuitMessage(int exitCode);
// Window procedures running on the calling thread: 1 inside the handling of a message, more when
// messages were sent from inside others (each nested handling counts), 0 outside any.
int32_t WindowProcDepth();

// Handles pending sent messages, then takes the first matching posted message; then WM_QUIT (when
// asked for); then WM_TIMER of a due timer. window: null any, kThreadMessagesOnly thread messages,
// else that window and its children. first/last: a message range (both 0: all). Blocks until a
// message comes; false for WM_QUIT (its first parameter is the exit code).
bool GetMessage(TMsg& msg, HWND window, UINT first, UINT last);
// The same without blocking; PM_REMOVE takes the message out. A WM_TIMER peeked without removal
// stays due.
bool PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, UINT removeFlags);
// Waits until a message is available (sent, posted, quit or a due timer), at most timeoutMs
// milliseconds (negative: no limit). Sent messages are handled meanwhile. True when one is there.
bool WaitMessage(int32_t timeoutMs = -1);
// Key messages become character messages where the keyboard produced no text of its own: Enter,
// Backspace, Tab, Escape and Ctrl with a letter, queued ahead of everything else so that they are
// taken next. True for key-down messages.
bool TranslateMessage(const TMsg& msg);
// Calls the window's procedure (window hooks first) and returns its result; WM_TIMER of a window
// that has gone, and messages of invalid windows, give 0. A procedure that raises is reported to
// the exception handler.
LRESULT DispatchMessage(const TMsg& msg);
// Time and cursor position of the last message the calling thread took from its queue.
uint32_t GetMessageTime();
TPoint GetMessagePos();
// The number of a registered message name (ignoring ASCII case), from 0xC000 upward; 0 for an
// empty name or when the range is used up.
UINT RegisterWindowMessage(const std::u16string& name);
// Whether the calling thread is handling a message sent by another thread.
bool InSendMessage();

// --- timers --------------------------------------------------------------------------------------

// WM_TIMER (first parameter: the identifier) is produced for the window's thread when nothing else
// is queued and the timer is due; there is at most one pending per timer, and missed periods
// coalesce. Intervals are clamped to 10 .. 0x7FFFFFFF ms. Setting an existing (window, id) pair
// restarts it. With a null window a new identifier is made for the calling thread. Returns the
// identifier, 0 on failure (invalid window).
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs);
// A timer procedure, called with (window, WM_TIMER, identifier, tick count).
using TIMERPROC = std::function<void(HWND, UINT, uintptr_t, uint32_t)>;
// As above with a procedure: DispatchMessage calls it for the timer's WM_TIMER in place of the
// window procedure. A thread timer (null window) reaches its code only this way. An empty
// procedure is the plain timer; setting an existing timer replaces its procedure.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs, TIMERPROC proc);
bool KillTimer(HWND window, uintptr_t id);

// The milliseconds timers and message times read: the platform clock (see SetMonotonicClockHook).
uint32_t GetTickCount();

// --- hooks ---------------------------------------------------------------------------------------

// A window hook sees every message of one window before its procedure (dispatched and sent alike);
// returning true marks it handled, and result is then the message's result.
using TWindowHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
// Returns an identifier for RemoveWindowHook (0 for an invalid window). Later hooks run first.
uintptr_t AddWindowHook(HWND window, TWindowHook hook);
bool RemoveWindowHook(HWND window, uintptr_t hookId);

// The keyboard hook: called for every key message the layer takes from the native event loop,
// before it is queued, with the key message number and the key record; returning true drops the
// key. This stands in for the system-wide low-level keyboard hook, which does not exist here:
// only keys of this process's windows pass through it. Returns the previous hook.
using TKeyboardHook = std::function<bool(UINT message, const KBDLLHOOKSTRUCT& key)>;
TKeyboardHook SetKeyboardHook(TKeyboardHook hook);

// The mouse hook: called for every mouse button message (presses, releases, double clicks) the
// layer takes from the native event loop, before it is queued, with the window it goes to;
// returning true drops the message (the button's state still changes). Only this process's
// windows pass through it. Returns the previous hook.
using TMouseHook = std::function<bool(HWND window, UINT message)>;
TMouseHook SetMouseHook(TMouseHook hook);

// Called inside the catch block when a window procedure raises during DispatchMessage,
// SendMessage or the handling of a sent message; the layer then goes on. Without a handler the
// exception's text goes to the debugger output. Returns the previous handler.
using TMessageExceptionHandler = std::function<void(std::exception_ptr)>;
TMessageExceptionHandler SetMessageExceptionHandler(TMessageExceptionHandler handler);

// --- clipboard notification ------------------------------------------------------------------------

// A stand-in for the clipboard-viewer chain: a window that joins is sent WM_DRAWCLIPBOARD when the
// clipboard changes. There is no chain, so the "next viewer" is always null.
HWND SetClipboardViewer(HWND window);
bool ChangeClipboardChain(HWND remove, HWND next);
// Sends WM_DRAWCLIPBOARD to every viewer (SendNotifyMessage); the native event loop calls it.
void NotifyClipboardChanged();

// --- clipboard store ------------------------------------------------------------------------------

// The process's clipboard: formats and their bytes, opened by one owner at a time. Text
// (CF_UNICODETEXT, UTF-16 with its terminating zero) goes to and comes from the text backend when
// one is installed, so that other programs see it; other formats stay in the process.
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

// False when the clipboard is already open.
bool OpenClipboard(HWND owner);
bool CloseClipboard();
// Drops every format; false when the clipboard is not open.
bool EmptyClipboard();
// Replaces a format's bytes; false when the clipboard is not open.
bool SetClipboardData(UINT format, std::vector<uint8_t> data);
// A format's bytes; false when the clipboard is not open or the format is absent.
bool GetClipboardData(UINT format, std::vector<uint8_t>& data);
// Counts every change of the clipboard's contents.
uint32_t GetClipboardSequenceNumber();

// The system clipboard's text, filled by the native event backend.
class IClipboardTextBackend {
 public:
  virtual ~IClipboardTextBackend() = default;
  virtual void SetText(const std::u16string& text) = 0;
  // False when the system clipboard holds no text.
  virtual bool GetText(std::u16string& text) = 0;
};
// Returns the previous backend.
std::shared_ptr<IClipboardTextBackend> SetClipboardTextBackend(std::shared_ptr<IClipboardTextBackend> backend);

// --- native windows and the event backend --------------------------------------------------------

// The toolkit's side of windows that are not message-only: told when they are created, shown,
// moved, renamed and destroyed. All calls come on the window's thread.
class INativeWindowHost {
 public:
  virtual ~INativeWindowHost() = default;
  virtual void WindowCreated(HWND window, const CREATESTRUCT& cs) = 0;
  virtual void WindowDestroyed(HWND window) = 0;
  virtual void WindowShown(HWND window, int showCommand, bool visible) = 0;
  virtual void WindowMoved(HWND window, const TRect& screenRect) = 0;
  virtual void WindowTextChanged(HWND window, const std::u16string& text) = 0;
  // Shows rectangles of the window's picture; false when it cannot.
  virtual bool Present(HWND window, const TPixelRows& pixels, const std::vector<TRect>& rects) {
    (void)window, (void)pixels, (void)rects;
    return false;
  }
  // Shows a picture inside a top-level window where the window layer clipped it: the picture of
  // `window` (the top-level window itself, or one of its descendants) whose client (0, 0) lies
  // at origin of the top-level client area. rects and visible are in the top-level client
  // coordinates: rects the parts to show now, visible all that `window` shows (what to fill
  // when the native side holds no picture yet). Point (x, y) shows the picture's (x - origin.X,
  // y - origin.Y). Called for child windows and for top-level windows with visible children;
  // false when it cannot.
  virtual bool PresentAt(HWND topLevel, HWND window, const TPixelRows& pixels, const TPoint& origin,
                         const std::vector<TRect>& rects, const std::vector<TRect>& visible) {
    (void)topLevel, (void)window, (void)pixels, (void)origin, (void)rects, (void)visible;
    return false;
  }
  virtual void OutputAreaChanged(HWND window, uintptr_t key, const TRect* rect, uint32_t colour) {
    (void)window, (void)key, (void)rect, (void)colour;
  }
  // The cursor to show over the process's windows (0: none).
  virtual void CursorChanged(uintptr_t cursor) { (void)cursor; }
  // The mouse capture moved (null: released).
  virtual void CaptureChanged(HWND window) { (void)window; }
  virtual void WindowActivated(HWND window) { (void)window; }
  // The window's styles changed (frame, sizing border, stay on top).
  virtual void StyleChanged(HWND window, uint32_t style, uint32_t exStyle) { (void)window, (void)style, (void)exStyle; }
  // Whole-window opacity (255 opaque); false when the native window cannot show it.
  virtual bool OpacityChanged(HWND window, uint8_t alpha) {
    (void)window, (void)alpha;
    return false;
  }
  // SetModalFor named a new owner (null: none).
  virtual void ModalForChanged(HWND window, HWND owner) { (void)window, (void)owner; }
  // The input method's composition goes at a point of the top-level window's client area.
  virtual void CompositionPointChanged(HWND window, const TPoint& client) { (void)window, (void)client; }
};
// Installs the host (not owned; null removes it); returns the previous one.
INativeWindowHost* SetNativeWindowHost(INativeWindowHost* host);
// The installed host; null when windows have no native side (headless).
INativeWindowHost* GetNativeWindowHost();

// Waiting and native events of the thread that runs the native event loop.
class IEventBackend {
 public:
  virtual ~IEventBackend() = default;
  // Waits until a native event arrives, Wake is called or timeoutMs passes (negative: no limit).
  // A Wake that came before the call makes it return at once.
  virtual void Wait(int32_t timeoutMs) = 0;
  // Any thread.
  virtual void Wake() = 0;
  // Turns pending native events into messages (PostMessage and friends); on the owning thread.
  virtual void Pump() = 0;
};
// Installs a backend on the calling thread (null: back to the condition-variable wait).
void SetEventBackend(std::shared_ptr<IEventBackend> backend);
std::shared_ptr<IEventBackend> GetEventBackend();

// A key or button going down or up with an input message.
struct TKeyTransition {
  UINT VirtualKey = 0;
  bool Down = false;
};

// Input as the native loop reports it. The key record goes through the keyboard hook first; then
// the live key state is updated and the message posted to the window; GetKeyState follows when
// the message is taken from the queue (at once when no message is posted). False when the hook
// dropped it or the window is invalid. before: other keys brought in line ahead of this one (they
// apply even when the hook drops the key).
bool PostKeyMessage(HWND window, UINT message, WPARAM virtualKey, LPARAM lParam, const KBDLLHOOKSTRUCT& key,
                    std::span<const TKeyTransition> before = {});
// Mouse input as the native loop reports it: the transitions (its button, modifier keys brought in
// line) are live at once and reach GetKeyState when the message is taken from the queue, so that a
// key pressed or let go after the event in the native queue is not seen while it is handled; at
// once when no message is posted (false then).
bool PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::span<const TKeyTransition> keys);
// Records a key or button as down or up, live and for GetKeyState at once (toggle keys switch on
// a press).
void SetKeyStateDown(UINT virtualKey, bool down);
// Records the cursor position (screen coordinates) for GetCursorPos and message positions.
void SetCursorPosition(const TPoint& point);

// Forgets every window, class, timer, hook and queue state of the process without calling any
// procedure. For tests between cases; no other thread may use the layer meanwhile.
void ResetWindowLayerForTesting();

}  // namespace slm::platform
