// Stand-in for what the system reports about the screen outside the window layer: its pixel depth
// and its colour profile. The X11 display named by DISPLAY answers when there is one; the colour
// manager (colord, on the system bus) when it runs. Without either, nothing is reported.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm::platform {

// Bits per pixel of the X11 screen's default depth (its pixmap format: 32 for depth 24); 0 when no
// X11 display can be opened.
int32_t DisplayBitsPerPixel();

// The screen's ICC profile: the bytes of the X11 root window's "_ICC_PROFILE" property (the
// convention colour-managed desktops follow), or else the file colord assigns to the first display
// device. Bytes come back in bytes, a file in fileName; false when neither reports one. Profiles of
// maxBytes or more are not taken.
bool DisplayColorProfile(std::vector<uint8_t>& bytes, std::string& fileName, size_t maxBytes);

}  // namespace slm::platform
