// Stand-in for what the system reports about the screen outside the window layer: its pixel depth,
// its resolution, its colour profile and copies of its pixels. The X11 display named by DISPLAY answers when there is
// one; the colour manager (colord, on the system bus) when it runs. Without either, nothing is
// reported.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm::platform {

// Bits per pixel of the X11 screen's default depth (its pixmap format: 32 for depth 24); 0 when no
// X11 display can be opened.
int32_t DisplayBitsPerPixel();

// The screen's dots per inch as X reports them: the desktop's "Xft.dpi" resource when it is set
// (the resolution the user chose), else the default screen's height over its height in
// millimetres, rounded; 0 when no X11 display can be opened or it reports no size.
int32_t X11ScreenDpi();

// The screen's ICC profile: the bytes of the X11 root window's "_ICC_PROFILE" property (the
// convention colour-managed desktops follow), or else the file colord assigns to the first display
// device. Bytes come back in bytes, a file in fileName; false when neither reports one. Profiles of
// maxBytes or more are not taken.
bool DisplayColorProfile(std::vector<uint8_t>& bytes, std::string& fileName, size_t maxBytes);

// A copy of a screen area: Width x Height pixels of 3 bytes (blue, green, red), rows top down,
// whose top-left pixel is at (Left, Top) on the screen.
struct TScreenCapture {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;
};

// Copies the part of the rectangle (screen coordinates) that lies on the X11 screen, read from its
// root window; false, and capture emptied, when no X11 display can be opened or the rectangle
// misses the screen.
bool CaptureScreenRect(int32_t left, int32_t top, int32_t width, int32_t height, TScreenCapture& capture);

}  // namespace slm::platform
