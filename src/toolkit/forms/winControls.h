// TWinControl: a thin wrapper of a native child window of a class a descendant names. The window
// is subclassed by the object on its first message; the object remembers the font it is given and
// answers it back, and passes every message on to the class's own procedure. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/winWndAPI.h"

namespace slm {

class TWinControl : public TRefObject {
 public:
  TWinControl() = default;
  // Destroys the window.
  void Dispose() override;
  // All zero but WS_CHILD.
  virtual void CreateParams(TWndCreateParams& params);
  // The class record whose procedure the window wraps.
  virtual void GetWindowClass(WNDCLASS& windowClass) = 0;
  virtual LRESULT WindowProc(TWndProcArgs& args);

  // Registers the class when needed (again, when registered with another procedure), creates the
  // window under the parent and places it there. EOSError when the window cannot be made; off the
  // main thread an assertion.
  void Create(HWND parent);
  void SetBounds(const TRect& rect);
  // The normal-position rectangle of the window's placement.
  void GetBounds(TRect& rect);
  void SetText(const std::u16string& text);
  // Re-parents and takes the parent's font.
  void SetParent(HWND parent);
  // 0 hides, 1 shows.
  void Show(int32_t kind);

  HWND Handle() const { return mHandle; }
  uintptr_t Font() const { return mFont; }
  const std::u16string& ClassName16() const { return mClassName; }

 protected:
  ~TWinControl() override = default;

 private:
  friend LRESULT WinControlSharedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Attach(HWND window);

  HWND mHandle = nullptr;
  uintptr_t mFont = 0;
  WNDPROC mClassProc;
  WNDPROC mPrevious;
  std::u16string mClassName;
};

}  // namespace slm
