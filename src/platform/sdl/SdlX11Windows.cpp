#include "platform/sdl/SdlX11Windows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

#include "platform/base/PlatformDebug.h"

namespace slm::platform {

namespace {

bool X11WindowOf(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

// A request may name a window the server has just destroyed (a box closed while another thread
// draws or flushes): the error is reported, and the request simply did nothing.
int LogXError(Display* display, XErrorEvent* error) {
  char text[160] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  char request[80] = {};
  const std::string number = std::to_string(error->request_code);
  XGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), request, sizeof request);
  char resource[32] = {};
  std::snprintf(resource, sizeof resource, "0x%lx", error->resourceid);
  OutputDebugText(std::string("X error ") + text + " in " + request + "." + std::to_string(error->minor_code) +
                  " on " + resource + "\n");
  return 0;
}

}  // namespace

bool X11HandlesOf(SDL_Window* window, void*& display, unsigned long& xwindow) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11WindowOf(window, d, w)) return false;
  display = d;
  xwindow = w;
  return true;
}

void InstallX11ErrorLogger() { XSetErrorHandler(&LogXError); }

bool ShowX11WindowWithoutFocus(SDL_Window* window, bool visible) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  if (visible) XMapRaised(display, xwindow);
  else XUnmapWindow(display, xwindow);
  XFlush(display);
  return true;
}

// Marks a window drawn inside another program's window.
constexpr const char* kEmbeddedKey = "slm-embedded";

bool EmbedX11Window(SDL_Window* window, unsigned long parent) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  XReparentWindow(display, xwindow, parent, 0, 0);
  XSync(display, False);
  SDL_SetWindowData(window, kEmbeddedKey, window);
  return true;
}

bool ForeignX11WindowSize(unsigned long window, int32_t& width, int32_t& height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // A window that does not exist is an error the logger reports; the answer is false then.
  InstallX11ErrorLogger();
  XWindowAttributes attributes{};
  const bool ok = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
  if (ok) {
    width = attributes.width;
    height = attributes.height;
  }
  XCloseDisplay(display);
  return ok;
}

bool SetX11ClientPlacement(SDL_Window* window, bool clientArea) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return false;
  long supplied = 0;
  // SDL keeps its own hints (sizes, position) in the same property: only the gravity changes.
  if (!XGetWMNormalHints(display, xwindow, hints, &supplied)) hints->flags = 0;
  hints->flags |= PWinGravity;
  hints->win_gravity = clientArea ? StaticGravity : NorthWestGravity;
  XSetWMNormalHints(display, xwindow, hints);
  XFree(hints);
  XFlush(display);
  return true;
}

bool X11WindowOrigin(SDL_Window* window, int32_t& x, int32_t& y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  // Inside another program's window the position is the one in that window, as SDL has it.
  if (SDL_GetWindowData(window, kEmbeddedKey) != nullptr) return false;
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child)) return false;
  x = rootX;
  y = rootY;
  return true;
}

int SdlX11ConnectionFd(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return -1;
  return ConnectionNumber(display);
}

}  // namespace slm::platform
