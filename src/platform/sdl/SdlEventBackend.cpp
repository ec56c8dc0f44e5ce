#include "platform/sdl/SdlEventBackend.h"

#include <SDL.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/PlatformSystem.h"
#include "platform/sdl/SdlDrops.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/sdl/SdlX11Windows.h"

namespace slm::platform {

namespace {

std::mutex gBindMutex;
std::unordered_map<uint32_t, HWND>& Bindings() {
  static auto* m = new std::unordered_map<uint32_t, HWND>;
  return *m;
}

struct TScan {
  uint8_t Code;
  bool Extended;
};

// Set-1 scan codes by USB usage (SDL scancode).
TScan ScanOf(int32_t sc) {
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {kLetters[sc - SDL_SCANCODE_A], false};
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return {static_cast<uint8_t>(0x02 + sc - SDL_SCANCODE_1), false};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {static_cast<uint8_t>(0x3B + sc - SDL_SCANCODE_F1), false};
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F23) return {static_cast<uint8_t>(0x64 + sc - SDL_SCANCODE_F13), false};
  switch (sc) {
    case SDL_SCANCODE_RETURN: return {0x1C, false};
    case SDL_SCANCODE_ESCAPE: return {0x01, false};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, false};
    case SDL_SCANCODE_TAB: return {0x0F, false};
    case SDL_SCANCODE_SPACE: return {0x39, false};
    case SDL_SCANCODE_MINUS: return {0x0C, false};
    case SDL_SCANCODE_EQUALS: return {0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, false};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return {0x2B, false};
    case SDL_SCANCODE_SEMICOLON: return {0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, false};
    case SDL_SCANCODE_GRAVE: return {0x29, false};
    case SDL_SCANCODE_COMMA: return {0x33, false};
    case SDL_SCANCODE_PERIOD: return {0x34, false};
    case SDL_SCANCODE_SLASH: return {0x35, false};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, false};
    case SDL_SCANCODE_F11: return {0x57, false};
    case SDL_SCANCODE_F12: return {0x58, false};
    case SDL_SCANCODE_F24: return {0x76, false};
    case SDL_SCANCODE_PRINTSCREEN: return {0x37, true};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46, false};
    case SDL_SCANCODE_PAUSE: return {0x45, false};
    case SDL_SCANCODE_INSERT: return {0x52, true};
    case SDL_SCANCODE_HOME: return {0x47, true};
    case SDL_SCANCODE_PAGEUP: return {0x49, true};
    case SDL_SCANCODE_DELETE: return {0x53, true};
    case SDL_SCANCODE_END: return {0x4F, true};
    case SDL_SCANCODE_PAGEDOWN: return {0x51, true};
    case SDL_SCANCODE_RIGHT: return {0x4D, true};
    case SDL_SCANCODE_LEFT: return {0x4B, true};
    case SDL_SCANCODE_DOWN: return {0x50, true};
    case SDL_SCANCODE_UP: return {0x48, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45, true};
    case SDL_SCANCODE_KP_DIVIDE: return {0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, false};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, false};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, false};
    case SDL_SCANCODE_KP_ENTER: return {0x1C, true};
    case SDL_SCANCODE_KP_1: return {0x4F, false};
    case SDL_SCANCODE_KP_2: return {0x50, false};
    case SDL_SCANCODE_KP_3: return {0x51, false};
    case SDL_SCANCODE_KP_4: return {0x4B, false};
    case SDL_SCANCODE_KP_5: return {0x4C, false};
    case SDL_SCANCODE_KP_6: return {0x4D, false};
    case SDL_SCANCODE_KP_7: return {0x47, false};
    case SDL_SCANCODE_KP_8: return {0x48, false};
    case SDL_SCANCODE_KP_9: return {0x49, false};
    case SDL_SCANCODE_KP_0: return {0x52, false};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, false};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, false};
    case SDL_SCANCODE_APPLICATION: return {0x5D, true};
    case SDL_SCANCODE_LCTRL: return {0x1D, false};
    case SDL_SCANCODE_LSHIFT: return {0x2A, false};
    case SDL_SCANCODE_LALT: return {0x38, false};
    case SDL_SCANCODE_LGUI: return {0x5B, true};
    case SDL_SCANCODE_RCTRL: return {0x1D, true};
    case SDL_SCANCODE_RSHIFT: return {0x36, false};
    case SDL_SCANCODE_RALT: return {0x38, true};
    case SDL_SCANCODE_RGUI: return {0x5C, true};
    default: return {0, false};
  }
}

UINT VkOfScancode(int32_t sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + static_cast<UINT>(sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + static_cast<UINT>(sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + static_cast<UINT>(sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + static_cast<UINT>(sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + static_cast<UINT>(sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return VK_APPS;
    case SDL_SCANCODE_HELP: return VK_HELP;
    case SDL_SCANCODE_SELECT: return VK_SELECT;
    case SDL_SCANCODE_EXECUTE: return VK_EXECUTE;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return VK_VOLUME_MUTE;
    case SDL_SCANCODE_VOLUMEUP: return VK_VOLUME_UP;
    case SDL_SCANCODE_VOLUMEDOWN: return VK_VOLUME_DOWN;
    case SDL_SCANCODE_AUDIONEXT: return VK_MEDIA_NEXT_TRACK;
    case SDL_SCANCODE_AUDIOPREV: return VK_MEDIA_PREV_TRACK;
    case SDL_SCANCODE_AUDIOSTOP: return VK_MEDIA_STOP;
    case SDL_SCANCODE_AUDIOPLAY: return VK_MEDIA_PLAY_PAUSE;
    case SDL_SCANCODE_AC_BACK: return VK_BROWSER_BACK;
    case SDL_SCANCODE_AC_FORWARD: return VK_BROWSER_FORWARD;
    case SDL_SCANCODE_SLEEP: return VK_SLEEP;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

// The navigation key a keypad key gives while Num Lock is off.
UINT KeypadWithoutNumLock(int32_t sc) {
  switch (sc) {
    case SDL_SCANCODE_KP_7: return VK_HOME;
    case SDL_SCANCODE_KP_8: return VK_UP;
    case SDL_SCANCODE_KP_9: return VK_PRIOR;
    case SDL_SCANCODE_KP_4: return VK_LEFT;
    case SDL_SCANCODE_KP_5: return VK_CLEAR;
    case SDL_SCANCODE_KP_6: return VK_RIGHT;
    case SDL_SCANCODE_KP_1: return VK_END;
    case SDL_SCANCODE_KP_2: return VK_DOWN;
    case SDL_SCANCODE_KP_3: return VK_NEXT;
    case SDL_SCANCODE_KP_0: return VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
    default: return 0;
  }
}

bool TakesNoActivation(HWND window) { return NeverActivates(window); }

// Keys go to the focus window when it lies in the SDL window's tree.
HWND KeyTarget(HWND bound) {
  HWND f = GetFocus();
  if (f != nullptr && (f == bound || IsChild(bound, f))) return f;
  return bound;
}

// The MK_ flags of a mouse message: the modifiers as given, the buttons as held with this one's change.
WPARAM MouseKeyFlags(uint16_t mod, UINT button = 0, bool down = false) {
  const auto held = [&](UINT vk) { return vk == button ? down : GetAsyncKeyState(static_cast<int>(vk)) < 0; };
  WPARAM f = 0;
  if (held(VK_LBUTTON)) f |= MK_LBUTTON;
  if (held(VK_RBUTTON)) f |= MK_RBUTTON;
  if (mod & KMOD_SHIFT) f |= MK_SHIFT;
  if (mod & KMOD_CTRL) f |= MK_CONTROL;
  if (held(VK_MBUTTON)) f |= MK_MBUTTON;
  if (held(VK_XBUTTON1)) f |= MK_XBUTTON1;
  if (held(VK_XBUTTON2)) f |= MK_XBUTTON2;
  return f;
}

// An input message's key changes: the modifier keys brought in line with SDL's view (keys pressed
// while another program had the keyboard are not seen as events), then its own key or button.
struct TInputKeys {
  std::array<TKeyTransition, 9> Keys{};
  size_t Count = 0;

  TInputKeys(uint16_t mod, UINT own) {
    struct {
      uint16_t Mask;
      UINT Vk;
    } const kMods[] = {{KMOD_LSHIFT, VK_LSHIFT}, {KMOD_RSHIFT, VK_RSHIFT}, {KMOD_LCTRL, VK_LCONTROL},
                       {KMOD_RCTRL, VK_RCONTROL}, {KMOD_LALT, VK_LMENU},   {KMOD_RALT, VK_RMENU},
                       {KMOD_LGUI, VK_LWIN},      {KMOD_RGUI, VK_RWIN}};
    for (auto& m : kMods) {
      const bool down = (mod & m.Mask) != 0;
      // A modifier's own key event carries its change itself.
      if (m.Vk != own && (GetAsyncKeyState(static_cast<int>(m.Vk)) < 0) != down) Keys[Count++] = {m.Vk, down};
    }
  }
  void Add(UINT vk, bool down) { Keys[Count++] = {vk, down}; }
  std::span<const TKeyTransition> View() const { return {Keys.data(), Count}; }
  // For input no message will carry.
  void ApplyNow() const {
    for (const TKeyTransition& k : View()) SetKeyStateDown(k.VirtualKey, k.Down);
  }
};

}  // namespace

bool StartSdlVideo() {
  static std::mutex m;
  static int state = 0;  // 0 not tried, 1 running, -1 failed
  std::lock_guard lock(m);
  if (state != 0) return state > 0;
  std::string value;
  if (!GetEnvironmentValue("SDL_VIDEODRIVER", value) && !GetEnvironmentValue("DISPLAY", value) &&
      !GetEnvironmentValue("WAYLAND_DISPLAY", value))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // The suite's own fatal-signal handling stays in place.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that activates a window is a click too, as on every desktop: by default SDL drops a
  // press that comes within milliseconds of the focus a click-to-focus window manager gives.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Two presses make a double click only inside the 4-pixel box of SM_CXDOUBLECLK: SDL's own
  // 32-pixel radius paired quick clicks on neighbouring rows, cells or buttons.
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2");
  state = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? 1 : -1;
  // After SDL's own handler, which ends the process on any X error.
  if (const char* driver = SDL_GetCurrentVideoDriver(); state > 0 && driver != nullptr && std::strcmp(driver, "x11") == 0)
    InstallX11ErrorLogger();
  return state > 0;
}

void BindSdlWindow(uint32_t sdlWindowId, HWND window) {
  if (sdlWindowId == 0 || window == nullptr) return;
  std::lock_guard lock(gBindMutex);
  Bindings()[sdlWindowId] = window;
}

void UnbindSdlWindow(uint32_t sdlWindowId) {
  std::lock_guard lock(gBindMutex);
  Bindings().erase(sdlWindowId);
}

HWND WindowOfSdlWindow(uint32_t sdlWindowId) {
  HWND h = nullptr;
  {
    std::lock_guard lock(gBindMutex);
    auto it = Bindings().find(sdlWindowId);
    if (it != Bindings().end()) h = it->second;
  }
  return IsWindow(h) ? h : nullptr;
}

uint32_t SdlWindowOfWindow(HWND window) {
  std::lock_guard lock(gBindMutex);
  for (auto& [id, h] : Bindings())
    if (h == window) return id;
  return 0;
}

UINT VirtualKeyOfSdlKey(int32_t keycode, int32_t scancode) {
  if (keycode >= 'a' && keycode <= 'z') return static_cast<UINT>(keycode - 'a' + 'A');
  return VkOfScancode(scancode);
}

UINT GenericVirtualKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

uint32_t ScanCodeOfSdlScancode(int32_t scancode, bool& extended) {
  TScan s = ScanOf(scancode);
  extended = s.Extended;
  return s.Code;
}

struct TSdlEventBackend::TStash {
  std::vector<SDL_Event> Events;
  // Wakes come through an event counter, never through an SDL window: a wake from another thread
  // must not reach a window the loop's thread may be destroying.
  int WakeFd = -1;
  // The X connection once an X11 window exists (-1 before, and for drivers without one).
  int XFd = -1;
  bool X11 = false;
  SDL_threadID Thread = 0;
};

namespace {

// SDL events pushed by other threads wake the loop as SDL's own wait would.
int WakeOnForeignEvent(void* user, SDL_Event*) {
  auto* backend = static_cast<TSdlEventBackend*>(user);
  if (SDL_ThreadID() != backend->OwnerThread()) backend->Wake();
  return 0;
}

// The X connection of any bound window (they all share SDL's one); -1 when none is bound.
int FindXConnection() {
  std::vector<uint32_t> ids;
  {
    std::lock_guard lock(gBindMutex);
    for (auto& [id, h] : Bindings()) ids.push_back(id);
  }
  for (uint32_t id : ids)
    if (int fd = SdlX11ConnectionFd(SDL_GetWindowFromID(id)); fd >= 0) return fd;
  return -1;
}

}  // namespace

TSdlEventBackend::TSdlEventBackend(uint32_t wakeEventType) : mWakeType(wakeEventType), mStash(new TStash) {
  const char* driver = SDL_GetCurrentVideoDriver();
  mStash->X11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
  mStash->Thread = SDL_ThreadID();
  mMods = static_cast<uint16_t>(SDL_GetModState());
  mStash->WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  SDL_AddEventWatch(&WakeOnForeignEvent, this);
}

TSdlEventBackend::~TSdlEventBackend() {
  SDL_DelEventWatch(&WakeOnForeignEvent, this);
  if (mStash->WakeFd >= 0) ::close(mStash->WakeFd);
}

unsigned long TSdlEventBackend::OwnerThread() const { return mStash->Thread; }

void TSdlEventBackend::Wait(int32_t timeoutMs) {
  // Pumping flushes what the connection has to send and takes in what it has received, so that
  // the poll below sleeps only when nothing is waiting anywhere.
  SDL_PumpEvents();
  SDL_Event e;
  if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type != mWakeType) mStash->Events.push_back(e);
    return;
  }
  // Drops come on a connection of their own (SDL answers drags to its windows itself).
  if (SdlDropsPending()) return;
  if (mStash->X11 && mStash->XFd < 0) mStash->XFd = FindXConnection();
  const int dropFd = SdlDropsConnectionFd();
  pollfd fds[3] = {{mStash->WakeFd, POLLIN, 0}, {mStash->XFd, POLLIN, 0}, {dropFd, POLLIN, 0}};
  nfds_t count = mStash->XFd >= 0 ? 2 : 1;
  if (dropFd >= 0) fds[count++] = {dropFd, POLLIN, 0};
  if (mStash->WakeFd < 0) {
    // No event counter (the system refused one): short naps keep cross-thread posts working.
    ::poll(fds + 1, count - 1, timeoutMs < 0 || timeoutMs > 10 ? 10 : timeoutMs);
  } else if (::poll(fds, count, timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
    mWakePending.store(false);
    uint64_t value = 0;
    [[maybe_unused]] ssize_t got = ::read(mStash->WakeFd, &value, sizeof value);
  }
  ++mWakeups;
}

void TSdlEventBackend::Wake() {
  if (mStash->WakeFd < 0 || mWakePending.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t put = ::write(mStash->WakeFd, &one, sizeof one);
}

void TSdlEventBackend::Pump() {
  PumpSdlDrops();
  std::vector<SDL_Event> stash;
  stash.swap(mStash->Events);
  for (auto& e : stash) Translate(e);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type != mWakeType) Translate(e);
  }
}

bool TSdlEventBackend::Translate(const SDL_Event& e) {
  // SDL reports the keys in order with the mouse: the modifiers as of the last key event are those
  // of the events up to the next one (SDL's live state may already be past them).
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) mMods = static_cast<uint16_t>(e.key.keysym.mod);
  if (mHook && mHook(e)) return true;
  if (HandleSdlDropEvent(e)) return true;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND bound = WindowOfSdlWindow(e.key.windowID);
      bool down = e.type == SDL_KEYDOWN;
      int32_t sc = e.key.keysym.scancode;
      UINT vk = VirtualKeyOfSdlKey(e.key.keysym.sym, sc);
      if (!(e.key.keysym.mod & KMOD_NUM))
        if (UINT nav = KeypadWithoutNumLock(sc)) vk = nav;
      if (vk == 0) return false;
      const TInputKeys before(mMods, vk);
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      UINT generic = GenericVirtualKey(vk);
      bool sys = (!ctrl && (alt || generic == VK_MENU)) || (generic == VK_F10 && !ctrl);
      UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      bool extended = false;
      uint32_t scan = ScanCodeOfSdlScancode(sc, extended);
      mLastScanCode = scan;
      uint32_t l = 1u | (scan << 16);
      if (extended) l |= KF_EXTENDED_BIT;
      if (alt) l |= KF_ALTDOWN_BIT;
      if (!down || e.key.repeat) l |= KF_REPEAT_BIT;
      if (!down) l |= KF_UP_BIT;
      KBDLLHOOKSTRUCT key;
      key.VkCode = vk;
      key.ScanCode = scan;
      key.Flags = (extended ? LLKHF_EXTENDED : 0) | (alt ? LLKHF_ALTDOWN : 0) | (down ? 0 : LLKHF_UP);
      key.Time = e.key.timestamp;
      HWND target = bound ? KeyTarget(bound) : nullptr;
      // A disabled window (one under a modal run) takes no input.
      if (target && !WindowTakesInput(target)) target = nullptr;
      bool posted =
          PostKeyMessage(target, message, generic, static_cast<LPARAM>(static_cast<int32_t>(l)), key, before.View());
      if (down) mKeyDropped = !posted && target != nullptr;
      return true;
    }
    case SDL_TEXTINPUT: {
      HWND bound = WindowOfSdlWindow(e.text.windowID);
      if (bound == nullptr || mKeyDropped) return false;
      HWND target = KeyTarget(bound);
      if (!WindowTakesInput(target)) return true;
      uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
      bool sys = (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
      std::u16string text = SystemTextToWide(e.text.text);
      // A system character carries Alt in its context bit, as the key messages do.
      const uint32_t bits = 1u | (mLastScanCode << 16) | (sys ? KF_ALTDOWN_BIT : 0u);
      LPARAM l = static_cast<LPARAM>(static_cast<int32_t>(bits));
      for (char16_t c : text) PostMessage(target, sys ? WM_SYSCHAR : WM_CHAR, c, l);
      return true;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool motion = e.type == SDL_MOUSEMOTION;
      uint32_t windowId = motion ? e.motion.windowID : e.button.windowID;
      HWND bound = WindowOfSdlWindow(windowId);
      if (bound == nullptr) return false;
      TPoint pt = motion ? TPoint{e.motion.x, e.motion.y} : TPoint{e.button.x, e.button.y};
      ClientToScreen(bound, pt);
      SetCursorPosition(pt);
      TInputKeys keys(mMods, 0);
      HWND capture = GetCapture();
      // Without a capture the input goes to the deepest child under the pointer.
      LRESULT hit = HTCLIENT;
      HWND target = capture;
      if (target == nullptr) target = WindowFromPointIn(bound, pt, motion ? &hit : nullptr);
      if (!WindowTakesInput(target)) {
        keys.ApplyNow();
        return true;
      }
      // As the system does at every move, the window under the pointer sets the cursor: a window
      // shown under a resting pointer gets its own cursor (or none) once the pointer is seen.
      if (motion && capture == nullptr)
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                    MakeLParam(static_cast<int32_t>(hit), static_cast<int32_t>(WM_MOUSEMOVE)));
      TPoint client = pt;
      ScreenToClient(target, client);
      UINT message = WM_MOUSEMOVE;
      WPARAM extra = 0;
      WPARAM flags = MouseKeyFlags(mMods);
      if (!motion) {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT vk = 0, base = 0;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: vk = VK_LBUTTON, base = WM_LBUTTONDOWN; break;
          case SDL_BUTTON_RIGHT: vk = VK_RBUTTON, base = WM_RBUTTONDOWN; break;
          case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON, base = WM_MBUTTONDOWN; break;
          case SDL_BUTTON_X1: vk = VK_XBUTTON1, base = WM_XBUTTONDOWN, extra = 1; break;
          case SDL_BUTTON_X2: vk = VK_XBUTTON2, base = WM_XBUTTONDOWN, extra = 2; break;
          default: return false;
        }
        keys.Add(vk, down);
        flags = MouseKeyFlags(mMods, vk, down);
        bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0 && (GetClassStyle(target) & CS_DBLCLKS);
        message = down ? (dbl ? base + 2 : base) : base + 1;
        // A press on a child asks it (and through it its parents) whether to activate the
        // top-level window and whether the click goes on.
        if (down && capture == nullptr && target != bound) {
          hit = SendMessage(target, WM_NCHITTEST, 0, MakeLParam(pt.X, pt.Y));
          const LRESULT answer = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(bound),
                                             MakeLParam(static_cast<int32_t>(hit), static_cast<int32_t>(base)));
          if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && GetActiveWindow() != bound &&
              !TakesNoActivation(bound) && IsWindow(bound))
            SetActiveWindow(bound);
          if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT || !IsWindow(target)) {
            keys.ApplyNow();
            return true;
          }
        }
      }
      PostInputMessage(target, message, flags | (extra << 16), MakeLParam(client.X, client.Y), keys.View());
      return true;
    }
    case SDL_MOUSEWHEEL: {
      HWND bound = WindowOfSdlWindow(e.wheel.windowID);
      if (bound == nullptr) return false;
      float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      int dy = static_cast<int>(std::lround(e.wheel.preciseY * sign * WHEEL_DELTA));
      int dx = static_cast<int>(std::lround(e.wheel.preciseX * sign * WHEEL_DELTA));
      TPoint pt;
      GetCursorPos(pt);
      const TInputKeys keys(mMods, 0);
      HWND target = KeyTarget(bound);
      const auto flags = static_cast<uint32_t>(MouseKeyFlags(mMods));
      // The first message carries the modifiers' changes.
      std::span<const TKeyTransition> pending = keys.View();
      if (WindowTakesInput(target)) {
        if (dy != 0) {
          PostInputMessage(target, WM_MOUSEWHEEL, MakeWParam(flags, static_cast<uint32_t>(dy)), MakeLParam(pt.X, pt.Y),
                           pending);
          pending = {};
        }
        if (dx != 0) {
          PostInputMessage(target, WM_MOUSEHWHEEL, MakeWParam(flags, static_cast<uint32_t>(dx)), MakeLParam(pt.X, pt.Y),
                           pending);
          pending = {};
        }
      }
      if (!pending.empty()) keys.ApplyNow();
      return true;
    }
    case SDL_CLIPBOARDUPDATE:
      NotifyClipboardChanged();
      return true;
    case SDL_WINDOWEVENT: {
      HWND bound = WindowOfSdlWindow(e.window.windowID);
      if (bound == nullptr) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (WindowTakesInput(bound)) PostMessage(bound, WM_CLOSE, 0, 0);
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          TRect r;
          if (GetWindowRect(bound, r) && (r.Right - r.Left != e.window.data1 || r.Bottom - r.Top != e.window.data2))
            SetWindowPos(bound, nullptr, 0, 0, e.window.data1, e.window.data2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          return true;
        }
        case SDL_WINDOWEVENT_MOVED: {
          // SDL's X11 driver translates a move it reads late through the frame the window manager
          // has put around the window meanwhile, reporting twice the real offset: the X server's
          // own answer is the position.
          TPoint at{e.window.data1, e.window.data2};
          X11WindowOrigin(SDL_GetWindowFromID(e.window.windowID), at.X, at.Y);
          TRect r;
          if (GetWindowRect(bound, r) && (r.Left != at.X || r.Top != at.Y))
            SetWindowPos(bound, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          return true;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (TakesNoActivation(bound)) {
            // Input stays with the window that has it (the popup's owner).
            if (SDL_Window* owner = SDL_GetWindowFromID(SdlWindowOfWindow(GetActiveWindow())))
              SDL_SetWindowInputFocus(owner);
            return true;
          }
          if (GetActiveWindow() != bound) SetActiveWindow(bound);
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Losing the system's focus to one of our windows that must not activate loses nothing.
          if (SDL_Window* now = SDL_GetKeyboardFocus();
              now != nullptr && TakesNoActivation(WindowOfSdlWindow(SDL_GetWindowID(now))))
            return true;
          if (GetActiveWindow() == bound) {
            SetActiveWindow(nullptr);
            SetFocus(nullptr);
          }
          return true;
        // The system lost the picture: the host shows its copy again, or the window repaints.
        case SDL_WINDOWEVENT_EXPOSED: {
          TSdlWindowHost* host = SdlWindowHost();
          if (!host || !host->Reshow(bound)) InvalidateRect(bound, nullptr, false);
          return true;
        }
        default: return false;
      }
    }
    default: return false;
  }
}

std::shared_ptr<TSdlEventBackend> InstallSdlEventBackend() {
  if (!StartSdlVideo()) return nullptr;
  uint32_t type = SDL_RegisterEvents(1);
  if (type == static_cast<uint32_t>(-1)) return nullptr;
  auto backend = std::make_shared<TSdlEventBackend>(type);
  SetEventBackend(backend);
  InstallSdlClipboardText();
  WatchSdlClipboardOwner();
  return backend;
}

}  // namespace slm::platform
