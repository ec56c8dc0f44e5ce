// Paints rectangles straight onto the root window of an X server, so that screen reads have known
// pixels to find. Xlib's macros (None, Bool ...) clash with other headers: a source including this
// is compiled outside the unity batches and includes it last.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace slm::test {

struct TRootFill {
  int X, Y;
  unsigned Width, Height;
  unsigned long Pixel;  // 0xRRGGBB on a 24-bit TrueColor screen
};

// True when the server took every fill.
inline bool FillRoot(const std::string& display, const std::vector<TRootFill>& fills) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  GC gc = XCreateGC(d, root, 0, nullptr);
  for (const TRootFill& f : fills) {
    XSetForeground(d, gc, f.Pixel);
    XFillRectangle(d, root, gc, f.X, f.Y, f.Width, f.Height);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace slm::test
