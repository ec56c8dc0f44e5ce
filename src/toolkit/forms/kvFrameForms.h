// TFrameForm: how the rest of the program uses a window that hosts a frame-control tree without
// knowing the native classes; a TFormHandler decides for it whether to close. Frame forms are made
// through hooks the native layer fills at start-up. Whichever of form and handler is freed first
// takes the other with it. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDirectBitmap;
class TDrawFrame;
class TFormHandler;
class TImage;
class TRootControl;

// Close answers.
constexpr uint8_t kCloseKeep = 0;
constexpr uint8_t kCloseHide = 1;
constexpr uint8_t kCloseFree = 2;
constexpr uint8_t kCloseMinimize = 3;

class TFormStyle : public TRefObject {
 public:
  TFormStyle() = default;

 protected:
  ~TFormStyle() override = default;
};

class TFrameForm : public TEventHandler {
 public:
  // The root control must not be nil (assertion). Registers for the application's end-of-run event.
  explicit TFrameForm(TRootControl* root);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  virtual void SetHandler(TFormHandler* handler);
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void GetCaption(std::u16string& text) = 0;
  virtual void SetCaption(const std::u16string& text) = 0;
  virtual uint8_t GetWindowState() = 0;
  virtual void SetWindowState(uint8_t state) = 0;
  virtual void GetBounds(TRect& rect) = 0;
  virtual void SetBounds(const TRect& rect) = 0;
  virtual void CloseRequest() = 0;
  // Copies the window's picture into the target from the point (x, y); false in the base.
  virtual bool PaintTo(TDirectBitmap* target, int32_t x, int32_t y);

  // Visible: 2 (free), then the handler may change it; hidden: 1.
  uint8_t CloseAnswer();
  // Carries out an answer: 0 nothing, 1 hide, 2 free, 3 minimize (unless minimized).
  void CarryOut(uint8_t answer);

  TRootControl* RootControl() const { return mRoot; }
  TFormHandler* Handler() const { return mHandler; }
  bool Destroying() const { return mDestroying; }

 protected:
  ~TFrameForm() override = default;

  TRootControl* mRoot;
  TFormHandler* mHandler = nullptr;
  bool mDestroying = false;

 private:
  void AppRunEnded(TObject* sender, int32_t code, void* param);
  bool mRegistered = false;
};

class TFormHandler : public TEventHandler {
 public:
  explicit TFormHandler(TFrameForm* form);
  // Frees its frame form unless that one is being destroyed.
  void Dispose() override;
  virtual void SetFrameForm(TFrameForm* form);
  virtual void CloseQuery(uint8_t& answer) { (void)answer; }
  void Show();
  void Hide();
  // A new child frame of the content control; nil without content.
  TDrawFrame* NewContentFrame();

  TRootControl* Content() const { return mContent; }
  TFrameForm* FrameForm() const { return mFrameForm; }
  bool Destroying() const { return mDestroying; }

 protected:
  ~TFormHandler() override = default;

  TRootControl* mContent = nullptr;
  TFrameForm* mFrameForm = nullptr;
  bool mDestroying = false;
};

// Keep the top-left corner / the size.
void SetFrameFormSize(TFrameForm* form, int32_t width, int32_t height);
void SetFrameFormPos(TFrameForm* form, int32_t x, int32_t y);

// Hooks the native layer fills, each keeping the value it replaced; the defaults answer nil/false.
using TCreateFrameFormHook = TFrameForm* (*)(TFormStyle* style);
using TFrameFormAlphaHook = bool (*)(TFrameForm* form, uint8_t alpha);
using TFrameFormImageHook = bool (*)(TFrameForm* form, TImage* image);
// Kind 0 asks (answer in kind), 1..5 set none, normal, error, paused, indeterminate.
using TFrameFormProgressHook = bool (*)(TFrameForm* form, int32_t& kind, double fraction);
extern TCreateFrameFormHook CreateFrameFormHook;
extern TFrameFormAlphaHook FrameFormAlphaHook;
extern TFrameFormImageHook FrameFormImageHook;
extern TFrameFormProgressHook FrameFormProgressHook;

}  // namespace slm
