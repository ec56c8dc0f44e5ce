// The SDL2 side of the window layer: the event backend of the thread that runs SDL's event loop,
// the translation of SDL input events into window messages with Windows virtual-key numbers, and
// the registry that binds SDL windows to window handles.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/window/WindowLayer.h"

union SDL_Event;

namespace slm::platform {

// Starts SDL's video and event subsystems once per process. Without a display (no DISPLAY or
// WAYLAND_DISPLAY) and no SDL_VIDEODRIVER choice, the offscreen driver is used. False when SDL
// cannot start.
bool StartSdlVideo();

// Binds an SDL window id to the window handle that receives its input (the toolkit binds its
// windows). Binding id 0 or a null handle does nothing; UnbindSdlWindow forgets the id.
void BindSdlWindow(uint32_t sdlWindowId, HWND window);
void UnbindSdlWindow(uint32_t sdlWindowId);
// Null when the id is not bound or its window has gone.
HWND WindowOfSdlWindow(uint32_t sdlWindowId);
// 0 when the handle is not bound.
uint32_t SdlWindowOfWindow(HWND window);

// Windows virtual-key code of an SDL key (keycode and scancode as in SDL_Keysym): letters follow
// the keyboard layout (the keycode), everything else the key's position (the scancode). 0 when the
// key has no code. Shift, Ctrl and Alt give the left/right codes (VK_LSHIFT ...); GenericVirtualKey
// folds them into VK_SHIFT, VK_CONTROL and VK_MENU as key messages carry them.
UINT VirtualKeyOfSdlKey(int32_t keycode, int32_t scancode);
UINT GenericVirtualKey(UINT virtualKey);
// The keyboard scan code (set 1) of an SDL scancode and whether it is an extended key.
uint32_t ScanCodeOfSdlScancode(int32_t scancode, bool& extended);

// Sees every SDL event before it is translated; returning true consumes it.
using TSdlEventHook = std::function<bool(const SDL_Event&)>;

class TSdlEventBackend : public IEventBackend {
 public:
  explicit TSdlEventBackend(uint32_t wakeEventType);
  ~TSdlEventBackend() override;
  void Wait(int32_t timeoutMs) override;
  void Wake() override;
  void Pump() override;

  // Turns one SDL event into messages; true when it meant something to the layer.
  bool Translate(const SDL_Event& event);
  // Set before the backend is used; the hook runs on the backend's thread.
  void SetEventHook(TSdlEventHook hook) { mHook = std::move(hook); }
  uint32_t WakeEventType() const { return mWakeType; }
  // The thread the backend belongs to (SDL's thread id).
  unsigned long OwnerThread() const;
  // How often Wait has slept and woken again (tests: an idle loop sleeps until something comes).
  int64_t Wakeups() const { return mWakeups.load(); }

 private:
  struct TStash;
  uint32_t mWakeType;
  std::atomic<bool> mWakePending{false};
  std::atomic<int64_t> mWakeups{0};
  std::unique_ptr<TStash> mStash;  // events Wait took from SDL's queue for Pump, and the wait state
  TSdlEventHook mHook;
  bool mKeyDropped = false;  // the keyboard hook dropped the last key press: drop its text too
  uint32_t mLastScanCode = 0;
  uint16_t mMods = 0;  // SDL's modifiers as of the last key event translated
};

// Starts SDL's video (StartSdlVideo), makes a backend and installs it on the calling thread, which
// must be the thread that started SDL. Null when SDL cannot start.
std::shared_ptr<TSdlEventBackend> InstallSdlEventBackend();

}  // namespace slm::platform
