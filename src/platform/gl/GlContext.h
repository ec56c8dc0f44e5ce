// The process's off-screen OpenGL: an EGL display without surfaces (Mesa's surfaceless platform),
// an OpenGL 3.3 core context that every other context shares its objects with, and one context per
// thread that draws or uploads. Drawing goes into framebuffer objects; nothing here needs a display
// server. Windows show the result through TGlWindowPresenter (GlWindow.h).
#pragma once
#include <cstdint>
#include <string>

namespace slm::platform {

struct TGlInfo {
  int32_t Major = 0;
  int32_t Minor = 0;
  std::string Vendor;    // GL_VENDOR
  std::string Renderer;  // GL_RENDERER
  std::string Version;   // GL_VERSION
  int32_t MaxTextureSize = 0;
  int32_t Max3DTextureSize = 0;
  float MaxAnisotropy = 1.0f;  // 1 without anisotropic filtering
  bool Robust = false;         // contexts report a reset of the device
};

// Opens the display and makes the shared context, once per process (later calls answer the first
// outcome). False when no OpenGL 3.3 core context can be made.
bool StartOffscreenGl();
bool OffscreenGlStarted();
// What the shared context reported; empty before a successful start.
const TGlInfo& OffscreenGlInfo();

// Makes the calling thread's own context current, made on first use and shared with the process's
// context; it lives until the thread ends. Cheap when it is current already. False when GL did not
// start or the context cannot be made.
bool MakeThreadGlCurrent();
// Leaves the calling thread without a current EGL context (its own context stays for later).
void ReleaseThreadGl();

// Objects that a GL context cannot share: the vertex array and two framebuffers of the calling
// thread's context, made on first use. Call with the thread's context current.
struct TGlThreadObjects {
  uint32_t VertexArray = 0;
  uint32_t DrawFramebuffer = 0;
  uint32_t ReadFramebuffer = 0;
};
const TGlThreadObjects& ThreadGlObjects();

// True when the calling thread's current context reports that the device was reset (its objects
// are gone). Always false for contexts without reset notification.
bool ThreadGlContextLost();

// The hardware check: true when the process can make an OpenGL 3.3 core context (software
// rasterisers count).
bool ProbeOpenGl33();

}  // namespace slm::platform
