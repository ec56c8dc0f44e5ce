/*
 * Wraps the window layer's calls in a replaceable API object and manages window subclassing on top
 * of it. Most methods forward directly; the others convert text buffers, window states, bounds or
 * message box flags. SubclassWindow puts a thunk in front of the window's procedure and keeps a
 * record that links the thunk, the method it calls and the previous procedure. UnsubclassWindow
 * finds that record again and restores the previous procedure, or leaves the thunk forwarding when
 * another procedure has been installed above it. The record list has no lock; both functions
 * assert that they run on the main thread.
 */
#include "foundation/app/winWndAPI.h"

#include <cfenv>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/PlatformMessageBox.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace p = platform;

// --- TWndAPI ------------------------------------------------------------------------------------

char16_t* TWndAPI::AllocTextBuffer(int32_t count) { return count > 0 ? new char16_t[count] : nullptr; }

// Pairs with the new[] in AllocTextBuffer; null is accepted, so the result of TextToBuffer for an
// empty text can be passed too.
void TWndAPI::FreeTextBuffer(char16_t* p) { delete[] p; }

// Returns a zero-terminated copy that the caller releases with FreeTextBuffer. Two characters take
// a buffer of three units; an empty text gives null, which BufferToText turns back into an empty
// text.
char16_t* TWndAPI::TextToBuffer(const std::u16string& s) {
  if (s.empty()) return nullptr;
  char16_t* p = AllocTextBuffer(static_cast<int32_t>(s.size()) + 1);
  std::memcpy(p, s.data(), s.size() * sizeof(char16_t));
  p[s.size()] = 0;
  return p;
}

std::u16string TWndAPI::BufferToText(const char16_t* p, int32_t count) {
  if (p == nullptr) return {};
  // A negative count means the text runs to its terminator; otherwise exactly count units are
  // copied, zeros included.
  if (count < 0) return std::u16string(p);
  return std::u16string(p, static_cast<size_t>(count));
}

ATOM TWndAPI::RegisterClass(const WNDCLASS& wc) { return p::RegisterClass(wc); }

// The unnamed second argument is ignored: the class is identified by its name alone.
bool TWndAPI::UnregisterClass(const std::u16string& name, void*) { return p::UnregisterClass(name); }

// Goes through CreateWindowSafe so that the caller's floating-point environment survives the
// creation.
HWND TWndAPI::CreateWindow(const TWndCreateParams& params, void* param) {
  return CreateWindowSafe(params.ExStyle, params.ClassName, params.WindowName, params.Style, params.Left, params.Top,
                          params.Width, params.Height, params.Parent, params.Menu, param);
}

void TWndAPI::DestroyWindow(HWND window) { p::DestroyWindow(window); }

void TWndAPI::ShowWindowState(HWND window, int32_t state, bool direct) {
  // The position in this table is the meaning of state, so the order must not change: state 2
  // selects SW_MINIMIZE. Values outside 0 to 11 are ignored.
  static const int kCommands[12] = {p::SW_HIDE,           p::SW_MAXIMIZE,         p::SW_MINIMIZE,
                                    p::SW_RESTORE,        p::SW_SHOW,             p::SW_SHOWDEFAULT,
                                    p::SW_SHOWMAXIMIZED,  p::SW_SHOWMINIMIZED,    p::SW_SHOWMINNOACTIVE,
                                    p::SW_SHOWNA,         p::SW_SHOWNOACTIVATE,   p::SW_SHOWNORMAL};
  if (state < 0 || state > 11) return;
  int command = kCommands[state];
  if (direct) {
    p::ShowWindow(window, command);
    return;
  }
  // The indirect way reads the whole placement first, so that only the show command changes and
  // the stored positions are written back as they were.
  p::WINDOWPLACEMENT placement;
  if (!p::GetWindowPlacement(window, placement)) return;
  placement.ShowCmd = static_cast<uint32_t>(command);
  p::SetWindowPlacement(window, placement);
}

LRESULT TWndAPI::CallWindowProc(const WNDPROC& previous, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return p::CallWindowProc(previous, window, msg, wParam, lParam);
}

LRESULT TWndAPI::DefWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return p::DefWindowProc(window, msg, wParam, lParam);
}

bool TWndAPI::GetMessage(TMsg& msg, HWND window, UINT first, UINT last) {
  return p::GetMessage(msg, window, first, last);
}

bool TWndAPI::PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, bool remove) {
  return p::PeekMessage(msg, window, first, last, remove ? p::PM_REMOVE : p::PM_NOREMOVE);
}

bool TWndAPI::PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return p::PostMessage(window, msg, wParam, lParam);
}

LRESULT TWndAPI::SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return p::SendMessage(window, msg, wParam, lParam);
}

bool TWndAPI::SendNotifyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return p::SendNotifyMessage(window, msg, wParam, lParam);
}

bool TWndAPI::TranslateMessage(const TMsg& msg) { return p::TranslateMessage(msg); }

LRESULT TWndAPI::DispatchMessage(const TMsg& msg) { return p::DispatchMessage(msg); }

std::u16string TWndAPI::GetWindowText(HWND window) { return p::GetWindowText(window); }

void TWndAPI::SetWindowText(HWND window, const std::u16string& text) { p::SetWindowText(window, text); }

intptr_t TWndAPI::GetWindowLong(HWND window, int32_t index) { return p::GetWindowLongPtr(window, index); }

intptr_t TWndAPI::SetWindowLong(HWND window, int32_t index, intptr_t value) {
  return p::SetWindowLongPtr(window, index, value);
}

WNDPROC TWndAPI::GetWindowProc(HWND window) { return p::GetWindowProc(window); }

WNDPROC TWndAPI::SetWindowProc(HWND window, const WNDPROC& proc) { return p::SetWindowProc(window, proc); }

// Gives the bounds in the coordinates the window is placed in: the parent's client area for a
// child window, the screen for others. A failed query leaves the default rectangle.
void TWndAPI::GetWindowBounds(HWND window, TRect& rect) {
  rect = TRect{};
  if (p::IsIconic(window)) {
    // The restored rectangle is kept in the coordinates the window is placed in already.
    p::WINDOWPLACEMENT placement;
    if (p::GetWindowPlacement(window, placement)) rect = placement.NormalPosition;
    return;
  }
  if (!p::GetWindowRect(window, rect)) return;
  if (p::GetWindowLongPtr(window, p::GWL_STYLE) & p::WS_CHILD) {
    HWND parent = p::GetParent(window);
    // Both corners are converted separately. With the parent's client origin at screen (100, 50),
    // a child corner at (110, 70) becomes (10, 20).
    TPoint topLeft{rect.Left, rect.Top}, bottomRight{rect.Right, rect.Bottom};
    p::ScreenToClient(parent, topLeft);
    p::ScreenToClient(parent, bottomRight);
    rect = {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
  }
}

int32_t TWndAPI::MessageBox(HWND window, const std::u16string& text, const std::u16string& caption, UINT flags) {
  p::TMessageBoxIcon icon = p::TMessageBoxIcon::None;
  // The mask isolates the icon bits, so button flags cannot disturb the match: 0x14 is compared as
  // 0x10. The full flags still go to ShowMessageBox.
  switch (flags & 0xF0) {
    case p::MB_ICONERROR: icon = p::TMessageBoxIcon::Error; break;
    case p::MB_ICONWARNING: icon = p::TMessageBoxIcon::Warning; break;
    case p::MB_ICONQUESTION:
    case p::MB_ICONINFORMATION: icon = p::TMessageBoxIcon::Information; break;
    default: break;
  }
  return p::ShowMessageBox(WideToUTF8(caption), WideToUTF8(text), icon, flags, window);
}

UINT TWndAPI::RegisterWindowMessage(const std::u16string& name) { return p::RegisterWindowMessage(name); }

namespace {
// Returns a reference to the static pointer, which lets SetWndAPI replace it; the default object
// is made on first use.
TWndAPI*& WndAPIRef() {
  static TWndAPI* api = New<TWndAPI>();
  return api;
}
}  // namespace

TWndAPI* WndAPI() { return WndAPIRef(); }

// Hands back the previous object without freeing either one. The new pointer is stored as given,
// so a null would be what WndAPI returns from then on.
TWndAPI* SetWndAPI(TWndAPI* api) { return std::exchange(WndAPIRef(), api); }

HWND CreateWindowSafe(uint32_t exStyle, const std::u16string& className, const std::u16string& windowName,
                      uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                      uintptr_t menu, void* param) {
  // Handlers run during the creation may alter rounding or floating-point exception settings; the
  // saved environment is put back on the normal path and when an exception passes through.
  std::fenv_t env;
  std::fegetenv(&env);
  HWND h = nullptr;
  try {
    h = p::CreateWindowEx(exStyle, className, windowName, style, x, y, width, height, parent, menu, param);
  } catch (...) {
    std::fesetenv(&env);
    throw;
  }
  std::fesetenv(&env);
  return h;
}

// --- subclassing --------------------------------------------------------------------------------

namespace {

// Shared by the list and by the thunk, whose lambda captures it. Record and thunk thus hold each
// other until RemoveRecord resets Thunk.
struct TSubclassRecord {
  HWND Window = nullptr;
  TWndMethod Method;  // empty once a released subclassing removed itself: the thunk forwards
  WNDPROC Thunk;
  WNDPROC Previous;
};

// Newest first.
std::vector<std::shared_ptr<TSubclassRecord>>& Records() {
  // Allocated once and never deleted, so thunks called late in the process's exit still find a
  // valid list.
  static auto* records = new std::vector<std::shared_ptr<TSubclassRecord>>;
  return *records;
}

// Callers must pass their own shared pointer, not a reference to the list's element: erase
// overwrites or destroys that element, and rec is used again afterwards.
void RemoveRecord(const std::shared_ptr<TSubclassRecord>& rec) {
  auto& r = Records();
  for (auto it = r.begin(); it != r.end(); ++it)
    if (*it == rec) {
      r.erase(it);
      break;
    }
  // The thunk may still be referenced as some other procedure's predecessor; it keeps the record.
  rec->Thunk.reset();
}

}  // namespace

WNDPROC SubclassWindow(TWndAPI* api, HWND window, const TWndMethod& method) {
  SLM_ASSERT(p::IsMainThread(), "Assertion failure");
  SLM_ASSERT(p::IsWindow(window), "Assertion failure");
  auto rec = std::make_shared<TSubclassRecord>();
  rec->Window = window;
  rec->Method = method;
  // The thunk looks up Method at each call, so UnsubclassWindow can redirect it without touching
  // the window's procedure.
  rec->Thunk = p::MakeWndProc([rec](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    auto keep = rec;  // the record outlives a release inside the call
    // Copied because the method may unsubclass the window while it runs, which replaces the
    // record's Method.
    TWndMethod current = keep->Method;
    if (!current) return p::CallWindowProc(keep->Previous, h, m, w, l);
    TWndProcArgs args{h, m, w, l};
    return current(args);
  });
  rec->Previous = api->SetWindowProc(window, rec->Thunk);
  // Inserted at the front, so searches meet the latest subclassing first. The returned procedure
  // is part of the key UnsubclassWindow needs.
  Records().insert(Records().begin(), rec);
  return rec->Previous;
}

void UnsubclassWindow(TWndAPI* api, HWND window, const WNDPROC& previous, const TWndMethod& method) {
  SLM_ASSERT(p::IsMainThread(), "Assertion failure");
  std::shared_ptr<TSubclassRecord> rec;
  // All three values must match, since one window can be subclassed several times, even with the
  // same method.
  for (auto& r : Records())
    if (r->Window == window && r->Method == method && r->Previous == previous) {
      rec = r;
      break;
    }
  if (!rec) SLM_FAIL("Assertion failure");
  bool exists = p::IsWindow(window);
  // Restoring now would cut out the procedure installed above. If A and then B subclassed the
  // window, releasing A leaves B calling A's thunk, which passes on to the original through a
  // TReleaseThunk. The record stays listed meanwhile.
  if (exists && api->GetWindowProc(window) != rec->Thunk) {
    // Someone subclassed on top of us: keep forwarding until the window goes.
    auto* release = New<TReleaseThunk>(api, rec->Previous);
    rec->Method = WndMethod<&TReleaseThunk::ReleaseThunkProc>(release);
    return;
  }
  // A window that no longer exists has no procedure to restore; only the record goes.
  if (exists) api->SetWindowProc(window, rec->Previous);
  RemoveRecord(rec);
}

// Stands in for a released method: forwards each message to the previous procedure and, once that
// has handled WM_DESTROY, retires its own record and itself.
LRESULT TReleaseThunk::ReleaseThunkProc(TWndProcArgs& args) {
  LRESULT result = mAPI->CallWindowProc(mPrevious, args.Window, args.Msg, args.WParam, args.LParam);
  if (args.Msg == p::WM_DESTROY) {
    TWndMethod self = WndMethod<&TReleaseThunk::ReleaseThunkProc>(this);
    for (auto& r : Records())
      if (r->Window == args.Window && r->Method == self) {
        // A copy, because RemoveRecord erases the element r refers to; for the same reason the
        // loop ends after this match.
        auto rec = r;
        // The window is going: nothing to restore. Messages still reaching the thunk (the
        // WM_NCDESTROY that follows) go straight to the previous procedure.
        rec->Method = TWndMethod{};
        RemoveRecord(rec);
        // May destroy this object, so nothing below touches its members; the result is already in
        // a local.
        Free();
        break;
      }
  }
  return result;
}

// Asks for the API object on every call, so a replacement set with SetWndAPI takes effect at once.
LRESULT DefaultWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return WndAPI()->DefWindowProc(window, msg, wParam, lParam);
}

WNDPROC DefaultWindowProcObject() {
  // Made once, so that callers share one procedure object instead of getting a new one each time.
  static const WNDPROC proc = p::MakeWndProc(&DefaultWindowProc);
  return proc;
}

// Includes released subclassings that still forward beneath another procedure.
int32_t SubclassRecordCount() { return static_cast<int32_t>(Records().size()); }

}  // namespace slm
