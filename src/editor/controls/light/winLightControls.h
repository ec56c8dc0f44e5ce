// Light window controls: native child windows without the form layer, for plain windows that need
// a few extra controls (the picture preview beside a file dialog is a TWinPanel holding a
// TWinLabel and a TImagePanel). TWinLabel is a static text control under its own class name,
// TWinPanel an empty panel, TImagePanel a panel that shows a picture fitted into it, never
// enlarged, centred on the button-face colour. They live in their own namespace: the render
// library's output panel is a TWinPanel too. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/forms/winControls.h"

namespace slm {

class TFastDIB;
class TImage;

namespace light {

// The system's static text class, which TWinLabel copies.
constexpr char16_t kStaticClassName[] = u"STATIC";

// Registers the static text class when the system has none (this platform's windows have no
// built-in classes): it shows its window text in the GUI font on the button face, left aligned on
// one line. Idempotent; start-up calls it before any TWinLabel is made.
void InstallStaticWindowClass();
// Removes it again (tests); false when it was not installed here or windows of it exist.
bool RemoveStaticWindowClass();

class TWinLabel : public TWinControl {
 public:
  TWinLabel() = default;
  // WS_CHILD, 31 x 13, WS_EX_TRANSPARENT.
  void CreateParams(TWndCreateParams& params) override;
  // The static class's record under the name "TWinLabel"; EOSError when there is no static class.
  void GetWindowClass(WNDCLASS& windowClass) override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // A left button let go over the label while it holds the mouse capture.
  std::function<void(TWinLabel* sender)> OnClick;

 protected:
  ~TWinLabel() override = default;
};

class TWinPanel : public TWinControl {
 public:
  TWinPanel() = default;
  // CS_DBLCLKS, the default procedure, no background, named after the class.
  void GetWindowClass(WNDCLASS& windowClass) override;

 protected:
  ~TWinPanel() override = default;
  virtual std::u16string ClassName() const { return u"TWinPanel"; }
};

class TImagePanel : public TWinPanel {
 public:
  TImagePanel() = default;
  // Destroys the window, then drops picture and cache.
  void Dispose() override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // Clear, then the picture through the loader registry; false (the panel empty) when the file is
  // no picture it can read.
  bool LoadFromFile(const std::u16string& fileName);
  // Drops picture and cache and repaints.
  void Clear();

  TImage* Picture() const { return mPicture; }
  // The picture fitted to the client area as last painted; nil before the first paint after a
  // load or a size change.
  TFastDIB* Cached() const { return mCache; }

 protected:
  ~TImagePanel() override = default;
  std::u16string ClassName() const override { return u"TImagePanel"; }

 private:
  void DropCache();
  void Paint(HWND window);

  TImage* mPicture = nullptr;
  TFastDIB* mCache = nullptr;
  // What the window shows, reused while the size stays.
  TFastDIB* mBuffer = nullptr;
};

}  // namespace light
}  // namespace slm
