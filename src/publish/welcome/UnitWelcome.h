// The welcome window of the Help menu: the sample project playing in a borderless window over the
// editor, a thin black line around a white frame, with a drop shadow. A click on the show, Escape,
// Enter or Space close it; it refuses to close until its show has started. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "platform/base/WinTypes.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TForm1;
class TFrameShowViewer;
class TIniFile;

constexpr uint32_t kWelcomeStartMessage = 6037;
constexpr uint32_t kWelcomeCloseMessage = 6038;

// The box of the show: one show viewer filling it.
class TWelcomePlayer : public TVirtDrawBox {
 public:
  TWelcomePlayer();
  TFrameShowViewer* Viewer() const { return mViewer; }
  void Resized();

 protected:
  ~TWelcomePlayer() override = default;

 private:
  TFrameShowViewer* mViewer = nullptr;
};

class TFormWelcome : public TFormComponent {
 public:
  TFormWelcome(TFrameControl* host, bool fitToHost);
  // Frees the player and stops listening.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;

  // Sizes the form, centres it on the rectangle, gives it its shadow and posts the start message.
  void Prepare(const TRect& centreOn);
  // The rules of closing: refused while a start message is pending; the first close with a
  // player hides the window, frees the player and posts the close message.
  bool CanClose();
  // Asks to close (keys, clicks).
  void RequestClose();

  TWelcomePlayer* Player() const { return mPlayer; }
  int32_t PendingStarts() const { return mPending; }
  bool Closing() const { return mClosing; }
  int32_t FrameWidth() const { return mFrame; }
  int32_t PlayerWidth() const { return mPlayerWidth; }
  int32_t PlayerHeight() const { return mPlayerHeight; }
  // The sample project's file; the program's when empty.
  std::u16string SampleProject;

 protected:
  ~TFormWelcome() override = default;

 private:
  void Start();
  void FreePlayer();
  bool WindowMessage(platform::UINT message);

  TWelcomePlayer* mPlayer = nullptr;
  int32_t mPending = 0;
  bool mClosing = false;
  int32_t mFrame = 0;
  int32_t mPlayerWidth = 0;
  int32_t mPlayerHeight = 0;
  HWND mWindow = nullptr;
  uintptr_t mHook = 0;
  TFrameControl* mKeySource = nullptr;
};

// Makes the window (not shown); nil without host forms. The caller holds the services.
TFormWelcome* CreateWelcomeWindow(const TRect& centreOn, TRef<TFormServices>& services);
// The Help menu's welcome item: pauses the preview pane and shows the window modally.
void Startup1Click(TForm1* form);
// The Help menu's welcome and About items. Idempotent.
void InstallHelpWindows();

}  // namespace slm
