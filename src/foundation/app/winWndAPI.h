// TWndAPI: the one road of the library's units to the window functions, as class-level virtual
// operations reached through a process-wide instance; and subclassing of windows with methods of
// objects.
//
// Window procedures are objects here (WNDPROC of the window layer), so a method is bound to its
// object by a closure instead of a thunk of generated machine code: no executable memory is made
// at run time.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/window/WindowLayer.h"

namespace slm {

using platform::ATOM;
using platform::LPARAM;
using platform::LRESULT;
using platform::TMsg;
using platform::UINT;
using platform::WNDCLASS;
using platform::WNDPROC;
using platform::WPARAM;

// The creation record of CreateWindow.
struct TWndCreateParams {
  std::u16string ClassName;
  std::u16string WindowName;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  HWND Parent = nullptr;
  uintptr_t Menu = 0;  // menu or child identifier
};

class TWndAPI : public TRefObject {
 public:
  TWndAPI() = default;

  // A buffer for count UTF-16 units (and nothing else: add one for a terminating zero).
  virtual char16_t* AllocTextBuffer(int32_t count);
  virtual void FreeTextBuffer(char16_t* p);
  // A new buffer with the text and its terminating zero; null for an empty text.
  virtual char16_t* TextToBuffer(const std::u16string& s);
  // count units, or up to the terminating zero when count is negative; empty for a null buffer.
  virtual std::u16string BufferToText(const char16_t* p, int32_t count);
  virtual ATOM RegisterClass(const WNDCLASS& wc);
  virtual bool UnregisterClass(const std::u16string& name, void* instance);
  virtual HWND CreateWindow(const TWndCreateParams& params, void* param);
  virtual void DestroyWindow(HWND window);
  // State index 0..11: hide, maximize, minimize, restore, show, show default, show maximized,
  // show minimized, show minimized without activation, show without activation (SW_SHOWNA),
  // show without activating (SW_SHOWNOACTIVATE), show normal. Direct applies it at once; otherwise
  // it becomes the show command of the window's placement. Other indexes do nothing.
  virtual void ShowWindowState(HWND window, int32_t state, bool direct);
  virtual LRESULT CallWindowProc(const WNDPROC& previous, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual bool GetMessage(TMsg& msg, HWND window, UINT first, UINT last);
  virtual bool PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, bool remove);
  virtual bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual bool SendNotifyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual bool TranslateMessage(const TMsg& msg);
  virtual LRESULT DispatchMessage(const TMsg& msg);
  virtual std::u16string GetWindowText(HWND window);
  virtual void SetWindowText(HWND window, const std::u16string& text);
  // Window longs (GWL_STYLE, GWL_EXSTYLE, GWL_ID, GWLP_USERDATA); SetWindowLong returns the
  // previous value. The procedure index has its own pair below.
  virtual intptr_t GetWindowLong(HWND window, int32_t index);
  virtual intptr_t SetWindowLong(HWND window, int32_t index, intptr_t value);
  virtual WNDPROC GetWindowProc(HWND window);
  virtual WNDPROC SetWindowProc(HWND window, const WNDPROC& proc);
  // The window rectangle; a minimized window's restored rectangle; for a child window in the
  // client coordinates of its parent. An empty rectangle for an invalid handle.
  virtual void GetWindowBounds(HWND window, TRect& rect);
  // The platform's box (see PlatformMessageBox): the answer of the box handler, the default
  // button's without one.
  virtual int32_t MessageBox(HWND window, const std::u16string& text, const std::u16string& caption, UINT flags);
  virtual UINT RegisterWindowMessage(const std::u16string& name);

 protected:
  ~TWndAPI() override = default;
};

// The process-wide wrapper (made on first use).
TWndAPI* WndAPI();
// Replaces it (tests); returns the previous one, whose reference passes to the caller.
TWndAPI* SetWndAPI(TWndAPI* api);

// The window layer's CreateWindowEx with the processor's floating-point environment restored
// afterwards.
HWND CreateWindowSafe(uint32_t exStyle, const std::u16string& className, const std::u16string& windowName,
                      uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                      uintptr_t menu, void* param);

// --- subclassing ----------------------------------------------------------------------------------

// The arguments of a window-procedure call as a subclassing method receives them.
struct TWndProcArgs {
  HWND Window = nullptr;
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

using TWndMethodProc = LRESULT (*)(void* object, TWndProcArgs& args);

// A subclassing method: code and object, compared as a pair.
struct TWndMethod {
  TWndMethodProc Code = nullptr;
  void* Object = nullptr;
  LRESULT operator()(TWndProcArgs& args) const { return Code(Object, args); }
  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const TWndMethod&, const TWndMethod&) = default;
};

namespace detail {
template <auto Method, class C>
LRESULT WndMethodThunk(void* object, TWndProcArgs& args) {
  return (static_cast<C*>(object)->*Method)(args);
}
}  // namespace detail

// Binds LRESULT C::M(TWndProcArgs& args) to an object.
template <auto Method, class C>
TWndMethod WndMethod(C* object) {
  return {&detail::WndMethodThunk<Method, C>, object};
}

// Installs a procedure calling the method as the window's procedure and returns the previous one,
// which the method passes unhandled messages to. Main thread only; the window must exist.
WNDPROC SubclassWindow(TWndAPI* api, HWND window, const TWndMethod& method);
// Undoes a subclassing (same window, previous procedure and method). When another procedure has
// been installed on top meanwhile, a forwarding object takes the method's place until the window
// is destroyed. Main thread only; a subclassing that does not exist is an assertion.
void UnsubclassWindow(TWndAPI* api, HWND window, const WNDPROC& previous, const TWndMethod& method);

// The method of a released subclassing: forwards every message to the procedure the subclassing
// replaced; on WM_DESTROY it then removes itself.
class TReleaseThunk : public TRefObject {
 public:
  TReleaseThunk(TWndAPI* api, WNDPROC previous) : mAPI(api), mPrevious(std::move(previous)) {}
  LRESULT ReleaseThunkProc(TWndProcArgs& args);
  const WNDPROC& Previous() const { return mPrevious; }

 protected:
  ~TReleaseThunk() override = default;

 private:
  TWndAPI* mAPI;
  WNDPROC mPrevious;
};

// A plain procedure passing everything to DefWindowProc through the wrapper; the procedure of
// utility window classes.
LRESULT DefaultWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// DefaultWindowProc as a procedure object for class records.
WNDPROC DefaultWindowProcObject();

// Subclassing records still kept (for diagnostics and tests).
int32_t SubclassRecordCount();

}  // namespace slm
