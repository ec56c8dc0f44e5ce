/*
 * Runs OpenGL without a window or display server. One process-wide record holds the EGL display
 * and a root context, which is current only briefly while its capabilities are read and otherwise
 * serves as the share partner for the contexts of the drawing threads. StartOffscreenGl sets this
 * up once and remembers the outcome; MakeThreadGlCurrent starts it on demand, then makes and binds
 * the calling thread's own context. That context and its unshareable objects live in thread-local
 * storage and go when the thread ends. ThreadGlObjects and ThreadGlContextLost rely on a context
 * being current, so MakeThreadGlCurrent has to come first.
 */
#include "platform/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/gl/GlApi.h"
#include "platform/sdl/SdlWindowHost.h"

namespace slm::platform {

namespace {

// Lock guards State and the one run of Start. The other fields are written only during that run,
// so after a successful start they can be read without the lock.
struct TOffscreenGl {
  std::mutex Lock;
  int State = 0;  // 0 not tried, 1 running, -1 failed
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLContext Root = EGL_NO_CONTEXT;
  bool ResetNotification = false;
  TGlInfo Info;
};

TOffscreenGl& Gl() {
  static TOffscreenGl gl;
  return gl;
}

// Every context of the share group is made alike: sharing needs one reset strategy for all.
EGLContext CreateCoreContext(EGLDisplay display, EGLContext share, bool resetNotification) {
  // The client API is a per-thread setting of EGL.
  eglBindAPI(EGL_OPENGL_API);
  // At most four pairs and the closing EGL_NONE are written, 9 of the 16 places.
  EGLint attributes[16];
  int n = 0;
  attributes[n++] = EGL_CONTEXT_MAJOR_VERSION;
  attributes[n++] = 3;
  attributes[n++] = EGL_CONTEXT_MINOR_VERSION;
  attributes[n++] = 3;
  attributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
  attributes[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
  if (resetNotification) {
    attributes[n++] = EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY;
    attributes[n++] = EGL_LOSE_CONTEXT_ON_RESET;
  }
  attributes[n] = EGL_NONE;
  return eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
}

// Matches whole names in a space-separated list, since strstr alone also finds a name inside a
// longer one. Looking for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the first hit is
// followed by an underscore and refused, the second ends the string and counts. A null list has no
// extensions.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  return false;
}

// glGetString returns null on failure; that becomes an empty string, as std::string must not be
// built from null.
std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// A core profile no longer offers the extensions as one string, so they are read one by one by
// index.
bool HasGlExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
  }
  return false;
}

// Reads the capabilities with the shared context current on a thread of its own, so that the
// caller's current context is left alone.
bool ReadInfo(TOffscreenGl& gl) {
  bool ok = false;
  std::thread reader([&] {
    // The new thread starts with EGL's default API, and the root context was created on another
    // thread, so the choice has to be made again here.
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(gl.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.Root)) return;
    TGlInfo& info = gl.Info;
    glGetIntegerv(GL_MAJOR_VERSION, &info.Major);
    glGetIntegerv(GL_MINOR_VERSION, &info.Minor);
    info.Vendor = GlString(GL_VENDOR);
    info.Renderer = GlString(GL_RENDERER);
    info.Version = GlString(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.MaxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &info.Max3DTextureSize);
    if (HasGlExtension("GL_EXT_texture_filter_anisotropic") || HasGlExtension("GL_ARB_texture_filter_anisotropic")) {
      GLfloat a = 1;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &a);
      info.MaxAnisotropy = a >= 1 ? a : 1;
    }
    info.Robust = gl.ResetNotification;
    // Any GL error raised by the queries above also counts as failure. The version test accepts
    // 3.3 and up: 4.0 passes by its major number although its minor is below 3.
    ok = glGetError() == GL_NO_ERROR && (info.Major > 3 || (info.Major == 3 && info.Minor >= 3));
    // A context can be current on only one thread, and destroying a current one is deferred, so
    // the root is let go before the thread ends.
    eglMakeCurrent(gl.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
  });
  // The lambda writes ok and gl.Info by reference; the join makes both complete before they are
  // read.
  reader.join();
  return ok;
}

bool Start(TOffscreenGl& gl) {
  gl.Display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (gl.Display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(gl.Display, &major, &minor)) return false;
  const char* extensions = eglQueryString(gl.Display, EGL_EXTENSIONS);
  // The first extension allows a context to be current without any surface, the second allows one
  // to be created without a config. Everything below depends on both.
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") ||
      !HasExtension(extensions, "EGL_KHR_no_config_context"))
    return false;
  gl.ResetNotification = HasExtension(extensions, "EGL_EXT_create_context_robustness");
  gl.Root = CreateCoreContext(gl.Display, EGL_NO_CONTEXT, gl.ResetNotification);
  // The driver may list the extension and still refuse such a context, so a plain one is tried.
  // The flag is cleared with it because the thread contexts are created from the same flag and
  // must match the root.
  if (gl.Root == EGL_NO_CONTEXT && gl.ResetNotification) {
    gl.ResetNotification = false;
    gl.Root = CreateCoreContext(gl.Display, EGL_NO_CONTEXT, false);
  }
  if (gl.Root == EGL_NO_CONTEXT) return false;
  if (ReadInfo(gl)) return true;
  eglDestroyContext(gl.Display, gl.Root);
  gl.Root = EGL_NO_CONTEXT;
  // Clears what ReadInfo may have filled in, so that OffscreenGlInfo stays empty after a failed
  // start.
  gl.Info = TGlInfo{};
  return false;
}

// The calling thread's context; destroyed when the thread ends.
struct TThreadContext {
  EGLContext Context = EGL_NO_CONTEXT;
  // Set when the context could not be created, so the thread does not repeat the attempt on each
  // call.
  bool Failed = false;
  TGlThreadObjects Objects;

  ~TThreadContext() {
    if (Context == EGL_NO_CONTEXT) return;
    EGLDisplay display = Gl().Display;
    // EGL puts off destroying a context that is still current, so it is unbound first.
    if (eglGetCurrentContext() == Context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The context takes its vertex array and framebuffers with it.
    eglDestroyContext(display, Context);
    eglReleaseThread();
  }
};

thread_local TThreadContext tContext;

}  // namespace

// The lock is held throughout the start, so threads that call at the same time wait and get the
// same outcome. A failure is final for the process. The hook is set only once there are contexts
// to release.
bool StartOffscreenGl() {
  TOffscreenGl& gl = Gl();
  std::lock_guard lock(gl.Lock);
  if (gl.State == 0) {
    gl.State = Start(gl) ? 1 : -1;
    if (gl.State > 0) ReleaseThreadGlHook = &ReleaseThreadGl;
  }
  return gl.State > 0;
}

bool OffscreenGlStarted() {
  TOffscreenGl& gl = Gl();
  std::lock_guard lock(gl.Lock);
  return gl.State > 0;
}

const TGlInfo& OffscreenGlInfo() { return Gl().Info; }

// The first test answers the usual case without taking the lock. A failed creation is remembered
// for the thread, while a failed eglMakeCurrent is not and is tried again on the next call.
bool MakeThreadGlCurrent() {
  TThreadContext& t = tContext;
  if (t.Context != EGL_NO_CONTEXT && eglGetCurrentContext() == t.Context) return true;
  if (t.Failed || !StartOffscreenGl()) return false;
  TOffscreenGl& gl = Gl();
  if (t.Context == EGL_NO_CONTEXT) {
    t.Context = CreateCoreContext(gl.Display, gl.Root, gl.ResetNotification);
    if (t.Context == EGL_NO_CONTEXT) {
      t.Failed = true;
      return false;
    }
  }
  // A thread has one current context across GL's window-system interfaces: a window's context
  // that SDL left current (its renderer's) steps aside; SDL makes it current again when it draws.
  if (SDL_GL_GetCurrentContext() != nullptr) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(gl.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, t.Context) == EGL_TRUE;
}

// Unbinds only this thread's own context; another EGL context that is current stays so.
void ReleaseThreadGl() {
  if (tContext.Context != EGL_NO_CONTEXT && eglGetCurrentContext() == tContext.Context)
    eglMakeCurrent(Gl().Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Zero marks an object not made yet. The names stay valid for the thread's lifetime because its
// context, once created, is never replaced.
const TGlThreadObjects& ThreadGlObjects() {
  TGlThreadObjects& o = tContext.Objects;
  if (o.VertexArray == 0) glGenVertexArrays(1, &o.VertexArray);
  if (o.DrawFramebuffer == 0) glGenFramebuffers(1, &o.DrawFramebuffer);
  if (o.ReadFramebuffer == 0) glGenFramebuffers(1, &o.ReadFramebuffer);
  return o;
}

// The reset status is queried only when the contexts were created to report it.
bool ThreadGlContextLost() {
  if (!Gl().ResetNotification) return false;
  return glGetGraphicsResetStatus() != GL_NO_ERROR;
}

// Not a dry run: a successful probe leaves GL started for later callers.
bool ProbeOpenGl33() { return StartOffscreenGl(); }

}  // namespace slm::platform
