#include "platform/sdl/SdlWindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/PlatformSystem.h"
#include "platform/display/PlatformDisplay.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlX11Windows.h"
#include "platform/text/PlatformText.h"

namespace slm::platform {

namespace {

TSdlWindowHost* gHost = nullptr;

// The few OpenGL entry points an output area needs, taken from the renderer's GL library.
struct TGLCalls {
  void (*Scissor)(int, int, int, int) = nullptr;
  void (*ClearColor)(float, float, float, float) = nullptr;
  void (*Clear)(unsigned) = nullptr;
  void (*Enable)(unsigned) = nullptr;
  void (*Disable)(unsigned) = nullptr;
  unsigned char (*IsEnabled)(unsigned) = nullptr;
  void (*GetIntegerv)(unsigned, int*) = nullptr;
  void (*GetFloatv)(unsigned, float*) = nullptr;
  void (*Finish)() = nullptr;

  bool Load() {
    auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    Scissor = reinterpret_cast<decltype(Scissor)>(get("glScissor"));
    ClearColor = reinterpret_cast<decltype(ClearColor)>(get("glClearColor"));
    Clear = reinterpret_cast<decltype(Clear)>(get("glClear"));
    Enable = reinterpret_cast<decltype(Enable)>(get("glEnable"));
    Disable = reinterpret_cast<decltype(Disable)>(get("glDisable"));
    IsEnabled = reinterpret_cast<decltype(IsEnabled)>(get("glIsEnabled"));
    GetIntegerv = reinterpret_cast<decltype(GetIntegerv)>(get("glGetIntegerv"));
    GetFloatv = reinterpret_cast<decltype(GetFloatv)>(get("glGetFloatv"));
    Finish = reinterpret_cast<decltype(Finish)>(get("glFinish"));
    return Scissor && ClearColor && Clear && Enable && Disable && IsEnabled && GetIntegerv && GetFloatv && Finish;
  }
};

constexpr unsigned kGlScissorTest = 0x0C11;
constexpr unsigned kGlScissorBox = 0x0C10;
constexpr unsigned kGlColorClearValue = 0x0C22;
constexpr unsigned kGlColorBufferBit = 0x4000;

SDL_SystemCursor SystemCursorOf(uintptr_t cursor) {
  switch (cursor) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Window titles cross to SDL as UTF-8, converted by SDL itself.
std::string Utf8(const std::u16string& text) {
  if (text.empty()) return {};
  // The terminating zero goes along: SDL ends its output with what it converts.
  char* utf8 = SDL_iconv_string("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
  if (!utf8) return {};
  std::string out(utf8);
  SDL_free(utf8);
  return out;
}

}  // namespace

namespace {
// A top-most tool popup (a drag image).
bool FloatsAsHint(uint32_t style, uint32_t exStyle) {
  constexpr uint32_t kFloatingEx = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  return (style & WS_POPUP) != 0 && (exStyle & kFloatingEx) == kFloatingEx;
}
}  // namespace

bool NeverActivates(uint32_t style, uint32_t exStyle) {
  return (exStyle & WS_EX_NOACTIVATE) != 0 || FloatsAsHint(style, exStyle);
}

bool NeverActivates(HWND window) {
  return window != nullptr && NeverActivates(static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE)),
                                             static_cast<uint32_t>(GetWindowLongPtr(window, GWL_EXSTYLE)));
}

void (*ReleaseThreadGlHook)() = nullptr;
void (*RedrawOutputHook)(uint32_t sdlWindowId, const std::vector<TRect>& areas) = nullptr;

namespace {
void MakeWayForRenderer() {
  if (ReleaseThreadGlHook) ReleaseThreadGlHook();
}
}  // namespace

TSdlWindowHost::TSdlWindowHost() = default;

TSdlWindowHost::~TSdlWindowHost() {
  MakeWayForRenderer();
  for (auto& [h, n] : mWindows) {
    UnbindSdlWindow(SDL_GetWindowID(n.Window));
    if (n.Texture) SDL_DestroyTexture(n.Texture);
    if (n.Renderer) SDL_DestroyRenderer(n.Renderer);
    SDL_DestroyWindow(n.Window);
  }
  for (auto& [h, c] : mCursors) SDL_FreeCursor(c);
}

TSdlWindowHost::TNative* TSdlWindowHost::Find(HWND window) {
  auto it = mWindows.find(window);
  return it == mWindows.end() ? nullptr : &it->second;
}

const TSdlWindowHost::TNative* TSdlWindowHost::Find(HWND window) const {
  auto it = mWindows.find(window);
  return it == mWindows.end() ? nullptr : &it->second;
}

SDL_Window* TSdlWindowHost::SdlWindowOf(HWND window) const {
  const TNative* n = Find(window);
  return n ? n->Window : nullptr;
}

bool TSdlWindowHost::EmbedWindow(HWND window, unsigned long parent) {
  TNative* n = Find(window);
  return n != nullptr && EmbedX11Window(n->Window, parent);
}

bool TSdlWindowHost::UsesOpenGL(HWND window) const {
  const TNative* n = Find(window);
  return n && n->OpenGL;
}

void TSdlWindowHost::WindowCreated(HWND window, const CREATESTRUCT& cs) {
  if (cs.Style & WS_CHILD) return;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (cs.Style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if ((cs.Style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  if (cs.ExStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (cs.ExStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
  // A window that must not activate (a popup, a hint) is one the window manager leaves alone
  // (override-redirect under X): it never takes the focus from its owner. A top-most tool popup
  // (a drag image) floats over everything as a hint does.
  const bool noActivate = NeverActivates(cs.Style, cs.ExStyle);
  if (noActivate)
    flags |= (FloatsAsHint(cs.Style, cs.ExStyle) || (cs.ExStyle & WS_EX_TRANSPARENT)) ? SDL_WINDOW_TOOLTIP
                                                                                      : SDL_WINDOW_POPUP_MENU;
  if (OpenGLWindows) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* w = SDL_CreateWindow(Utf8(cs.Name).c_str(), cs.X, cs.Y, std::max(cs.Cx, 1), std::max(cs.Cy, 1), flags);
  if (!w) return;
  TNative& n = mWindows[window];
  n.Window = w;
  n.NoActivate = noActivate;
  n.Framebuffer = (flags & SDL_WINDOW_OPENGL) == 0;
  BindSdlWindow(SDL_GetWindowID(w), window);
  // A renderer may have SDL make the window anew, and show it again when it was shown: that
  // happens now, while it is hidden.
  if (noActivate && !n.Framebuffer) EnsureRenderer(n);
}

void TSdlWindowHost::WindowDestroyed(HWND window) {
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return;
  TNative& n = it->second;
  UnbindSdlWindow(SDL_GetWindowID(n.Window));
  MakeWayForRenderer();
  if (n.Texture) SDL_DestroyTexture(n.Texture);
  if (n.Renderer) SDL_DestroyRenderer(n.Renderer);
  SDL_DestroyWindow(n.Window);
  mWindows.erase(it);
}

void TSdlWindowHost::WindowShown(HWND window, int showCommand, bool visible) {
  TNative* n = Find(window);
  if (!n) return;
  if (!visible) {
    if (!n->NoActivate || !ShowX11WindowWithoutFocus(n->Window, false)) SDL_HideWindow(n->Window);
    return;
  }
  if (!n->NoActivate || !ShowX11WindowWithoutFocus(n->Window, true)) {
    // A window manager frames the window it maps at the window's position, which would put the
    // client area off by the frame: the client area is what the program placed. SDL's show
    // returns once the window is mapped; later moves place the frame again, as SDL expects.
    const bool placed = SetX11ClientPlacement(n->Window, true);
    SDL_ShowWindow(n->Window);
    if (placed) SetX11ClientPlacement(n->Window, false);
  }
  if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINNOACTIVE)
    SDL_MinimizeWindow(n->Window);
  else if (showCommand == SW_SHOWMAXIMIZED)
    SDL_MaximizeWindow(n->Window);
  else if (showCommand == SW_RESTORE || showCommand == SW_SHOWNORMAL)
    SDL_RestoreWindow(n->Window);
  // The retained picture is shown again at once; the owner repaints what it invalidates.
  Reshow(window);
}

void TSdlWindowHost::WindowMoved(HWND window, const TRect& r) {
  TNative* n = Find(window);
  if (!n) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(n->Window, &x, &y);
  SDL_GetWindowSize(n->Window, &w, &h);
  if (x != r.Left || y != r.Top) SDL_SetWindowPosition(n->Window, r.Left, r.Top);
  const int nw = std::max(r.Right - r.Left, 1), nh = std::max(r.Bottom - r.Top, 1);
  if (w != nw || h != nh) SDL_SetWindowSize(n->Window, nw, nh);
}

void TSdlWindowHost::WindowTextChanged(HWND window, const std::u16string& text) {
  if (TNative* n = Find(window)) SDL_SetWindowTitle(n->Window, Utf8(text).c_str());
}

bool TSdlWindowHost::EnsureRenderer(TNative& n) {
  // A thread has one current context across GL's window-system interfaces: the drawers' context
  // steps aside while the window's renderer draws (it takes its turn back when a drawer needs it).
  MakeWayForRenderer();
  if (n.Renderer) return true;
  n.Renderer = SDL_CreateRenderer(n.Window, -1, 0);
  if (!n.Renderer) n.Renderer = SDL_CreateRenderer(n.Window, -1, SDL_RENDERER_SOFTWARE);
  if (!n.Renderer) return false;
  SDL_RendererInfo info;
  n.OpenGL = SDL_GetRendererInfo(n.Renderer, &info) == 0 && info.name != nullptr &&
             std::strncmp(info.name, "opengl", 6) == 0;
  return true;
}

bool TSdlWindowHost::Upload(TNative& n, const TPixelRows& pixels, const TRect& rect, const TPoint& origin) {
  const TRect r{std::max({rect.Left, 0, origin.X}), std::max({rect.Top, 0, origin.Y}),
                std::min({rect.Right, origin.X + pixels.Width, n.TextureWidth}),
                std::min({rect.Bottom, origin.Y + pixels.Height, n.TextureHeight})};
  if (r.Left >= r.Right || r.Top >= r.Bottom) return false;
  SDL_Rect sr{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(n.Texture, &sr, &data, &pitch) != 0) return false;
  for (int32_t y = 0; y < sr.h; ++y) {
    const uint8_t* src = pixels.Rows[r.Top - origin.Y + y] + static_cast<size_t>(r.Left - origin.X) * 3;
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data) + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    for (int32_t x = 0; x < sr.w; ++x, src += 3)
      dst[x] = 0xFF000000u | (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
  }
  SDL_UnlockTexture(n.Texture);
  mUploadedPixels += static_cast<int64_t>(sr.w) * sr.h;
  return true;
}

SDL_Surface* TSdlWindowHost::SurfaceOf(TNative& n, bool& fresh) {
  fresh = false;
  if (!n.Framebuffer) return nullptr;
  SDL_Surface* s = SDL_GetWindowSurface(n.Window);
  if (!s) {
    // No surface for this window: the renderer keeps the picture instead.
    n.Framebuffer = false;
    return nullptr;
  }
  // SDL makes a new surface after a resize; ours are marked once they hold the whole picture.
  fresh = s->userdata != &n;
  return s;
}

namespace {

// Copies a rectangle of 24-bit rows (blue, green, red) whose (0, 0) lies at origin into the surface.
void CopyToSurface(SDL_Surface* s, const TPixelRows& pixels, const SDL_Rect& r, const TPoint& origin) {
  const SDL_PixelFormat* f = s->format;
  const bool xrgb = f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu;
  for (int32_t y = 0; y < r.h; ++y) {
    const uint8_t* src = pixels.Rows[r.y - origin.Y + y] + static_cast<size_t>(r.x - origin.X) * 3;
    uint8_t* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(r.y + y) * static_cast<size_t>(s->pitch);
    if (xrgb) {
      auto* dst = reinterpret_cast<uint32_t*>(row) + r.x;
      for (int32_t x = 0; x < r.w; ++x, src += 3)
        dst[x] = 0xFF000000u | (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
    } else {
      SDL_ConvertPixels(r.w, 1, SDL_PIXELFORMAT_BGR24, src, r.w * 3, f->format,
                        row + static_cast<size_t>(r.x) * f->BytesPerPixel, s->pitch);
    }
  }
}

bool ClipRect(const TRect& rect, int32_t width, int32_t height, SDL_Rect& out) {
  const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
  const int32_t right = std::min(rect.Right, width), bottom = std::min(rect.Bottom, height);
  if (left >= right || top >= bottom) return false;
  out = SDL_Rect{left, top, right - left, bottom - top};
  return true;
}

// The part of a rectangle that lies in the surface and in the picture placed at origin.
bool ClipToPicture(const TRect& rect, const SDL_Surface* s, const TPixelRows& pixels, const TPoint& origin, SDL_Rect& out) {
  const TRect inPicture{std::max(rect.Left, origin.X), std::max(rect.Top, origin.Y),
                        std::min(rect.Right, origin.X + pixels.Width), std::min(rect.Bottom, origin.Y + pixels.Height)};
  return ClipRect(inPicture, s->w, s->h, out);
}

// The other windows of a top-level window's tree paint again onto a fresh picture: only the
// presenting window's part is there.
void RepaintOthers(HWND topLevel, HWND window) {
  if (window != topLevel) {
    RedrawWindow(topLevel, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return;
  }
  for (HWND child : GetChildWindows(topLevel))
    if (IsWindowVisible(child)) RedrawWindow(child, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace

bool TSdlWindowHost::PresentToSurface(TNative& n, SDL_Surface* s, bool fresh, const TPixelRows& pixels,
                                      const TPoint& origin, const std::vector<TRect>& rects,
                                      const std::vector<TRect>* visible) {
  std::vector<SDL_Rect> shown;
  if (fresh) {
    shown.push_back(SDL_Rect{0, 0, s->w, s->h});
  } else {
    for (const TRect& r : rects) {
      SDL_Rect c;
      if (ClipToPicture(r, s, pixels, origin, c)) shown.push_back(c);
    }
  }
  if (shown.empty()) return true;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  if (fresh) {
    // A new surface holds nothing yet: it takes the whole picture once (black beyond it), or as
    // much of it as the window shows.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    const std::vector<TRect> all{TRect{0, 0, s->w, s->h}};
    for (const TRect& r : visible ? *visible : all) {
      SDL_Rect c;
      if (!ClipToPicture(r, s, pixels, origin, c)) continue;
      CopyToSurface(s, pixels, c, origin);
      mUploadedPixels += static_cast<int64_t>(c.w) * c.h;
    }
  } else {
    for (const SDL_Rect& c : shown) {
      CopyToSurface(s, pixels, c, origin);
      mUploadedPixels += static_cast<int64_t>(c.w) * c.h;
    }
  }
  // Output areas stay over the picture.
  for (auto& [key, area] : n.Areas) {
    const uint32_t colour = SDL_MapRGB(s->format, static_cast<uint8_t>(area.Colour >> 16),
                                       static_cast<uint8_t>(area.Colour >> 8), static_cast<uint8_t>(area.Colour));
    for (const SDL_Rect& c : shown) {
      SDL_Rect a, both;
      if (ClipRect(area.Rect, s->w, s->h, a) && SDL_IntersectRect(&a, &c, &both)) SDL_FillRect(s, &both, colour);
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  s->userdata = &n;
  SDL_UpdateWindowSurfaceRects(n.Window, shown.data(), static_cast<int>(shown.size()));
  for (const SDL_Rect& c : shown) mPresentedPixels += static_cast<int64_t>(c.w) * c.h;
  ++mPresents;
  return true;
}

bool TSdlWindowHost::Present(HWND window, const TPixelRows& pixels, const std::vector<TRect>& rects) {
  return PresentPicture(window, window, pixels, TPoint{0, 0}, rects, nullptr);
}

bool TSdlWindowHost::PresentAt(HWND topLevel, HWND window, const TPixelRows& pixels, const TPoint& origin,
                               const std::vector<TRect>& rects, const std::vector<TRect>& visible) {
  return PresentPicture(topLevel, window, pixels, origin, rects, &visible);
}

bool TSdlWindowHost::PresentPicture(HWND topLevel, HWND window, const TPixelRows& pixels, const TPoint& origin,
                                    const std::vector<TRect>& rects, const std::vector<TRect>* visible) {
  TNative* n = Find(topLevel);
  if (!n || !pixels.Rows) return false;
  bool fresh = false;
  if (SDL_Surface* s = SurfaceOf(*n, fresh)) {
    const bool ok = PresentToSurface(*n, s, fresh, pixels, origin, rects, visible);
    if (ok && fresh && visible) RepaintOthers(topLevel, window);
    return ok;
  }
  if (!EnsureRenderer(*n)) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(n->Window, &w, &h);
  if (!n->Texture || n->TextureWidth != w || n->TextureHeight != h) {
    if (n->Texture) SDL_DestroyTexture(n->Texture);
    n->Texture = SDL_CreateTexture(n->Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!n->Texture) return false;
    n->TextureWidth = w;
    n->TextureHeight = h;
    fresh = true;
  }
  // A new texture holds nothing yet: it takes the whole picture once (as much as the window shows).
  bool changed = false;
  if (fresh) {
    const std::vector<TRect> all{TRect{0, 0, w, h}};
    for (const TRect& r : visible ? *visible : all) changed = Upload(*n, pixels, r, origin) || changed;
  } else {
    for (const TRect& r : rects) changed = Upload(*n, pixels, r, origin) || changed;
  }
  if (fresh && visible) RepaintOthers(topLevel, window);
  // Nothing of the window changed: what it shows stays, a renderer's frame included.
  if (!changed) return true;
  PresentComposed(*n);
  return true;
}

void TSdlWindowHost::ClearArea(TNative& n, const TArea& a) {
  const SDL_Rect sr{a.Rect.Left, a.Rect.Top, a.Rect.Right - a.Rect.Left, a.Rect.Bottom - a.Rect.Top};
  const uint8_t red = static_cast<uint8_t>(a.Colour >> 16), green = static_cast<uint8_t>(a.Colour >> 8),
                blue = static_cast<uint8_t>(a.Colour);
  // Looked up each time: SDL unloads the GL library with its last GL window.
  TGLCalls gl;
  if (n.OpenGL && SDL_GL_GetCurrentContext() != nullptr && gl.Load()) {
    SDL_RenderFlush(n.Renderer);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(n.Renderer, &outW, &outH);
    // The renderer caches its scissor and clear colour: both go back as they were.
    const bool scissor = gl.IsEnabled(kGlScissorTest) != 0;
    int box[4] = {0, 0, 0, 0};
    float clear[4] = {0, 0, 0, 0};
    gl.GetIntegerv(kGlScissorBox, box);
    gl.GetFloatv(kGlColorClearValue, clear);
    gl.Enable(kGlScissorTest);
    gl.Scissor(sr.x, outH - (sr.y + sr.h), sr.w, sr.h);
    gl.ClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
    gl.Clear(kGlColorBufferBit);
    gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl.Scissor(box[0], box[1], box[2], box[3]);
    if (!scissor) gl.Disable(kGlScissorTest);
    return;
  }
  SDL_SetRenderDrawColor(n.Renderer, red, green, blue, 255);
  SDL_RenderFillRect(n.Renderer, &sr);
}

void TSdlWindowHost::Compose(TNative& n) {
  SDL_SetRenderDrawColor(n.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(n.Renderer);
  const SDL_Rect all{0, 0, n.TextureWidth, n.TextureHeight};
  SDL_RenderCopy(n.Renderer, n.Texture, &all, &all);
  for (auto& [key, area] : n.Areas) ClearArea(n, area);
  RedrawOutput(n);
}

void TSdlWindowHost::RedrawOutput(TNative& n) {
  // The areas were just cleared: frames that presenters swapped into them would be lost with the
  // next swap of this back buffer.
  TGLCalls gl;
  if (!RedrawOutputHook || n.Areas.empty() || !n.OpenGL || SDL_GL_GetCurrentContext() == nullptr || !gl.Load())
    return;
  std::vector<TRect> areas;
  areas.reserve(n.Areas.size());
  for (const auto& [key, area] : n.Areas) areas.push_back(area.Rect);
  // The presenters draw through contexts of their own: what the renderer drew comes first.
  SDL_RenderFlush(n.Renderer);
  gl.Finish();
  RedrawOutputHook(SDL_GetWindowID(n.Window), areas);
  MakeWayForRenderer();
}

void TSdlWindowHost::PresentComposed(TNative& n) {
  Compose(n);
  SDL_RenderPresent(n.Renderer);
  mPresentedPixels += static_cast<int64_t>(n.TextureWidth) * n.TextureHeight;
  ++mPresents;
}

bool TSdlWindowHost::Reshow(HWND window) {
  TNative* n = Find(window);
  if (!n) return false;
  bool fresh = false;
  if (SurfaceOf(*n, fresh)) return !fresh && SDL_UpdateWindowSurface(n->Window) == 0;
  if (!n->Texture || !EnsureRenderer(*n)) return false;
  PresentComposed(*n);
  return true;
}

void TSdlWindowHost::OutputAreaChanged(HWND window, uintptr_t key, const TRect* rect, uint32_t colour) {
  TNative* n = Find(window);
  if (!n) return;
  auto old = n->Areas.find(key);
  const bool had = old != n->Areas.end();
  const TRect oldRect = had ? old->second.Rect : TRect{};
  // The same area again changes nothing on the screen (and must not cover a renderer's frame).
  if (rect && had && oldRect == *rect && old->second.Colour == colour) return;
  if (rect) n->Areas[key] = TArea{*rect, colour};
  else if (n->Areas.erase(key) == 0) return;
  bool fresh = false;
  if (SDL_Surface* s = SurfaceOf(*n, fresh)) {
    if (fresh) return;  // the next present shows the areas with the whole picture
    SDL_Rect r;
    if (rect && ClipRect(*rect, s->w, s->h, r)) {
      if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
      SDL_FillRect(s, &r, SDL_MapRGB(s->format, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                     static_cast<uint8_t>(colour)));
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
      if (SDL_GetWindowFlags(n->Window) & SDL_WINDOW_SHOWN) SDL_UpdateWindowSurfaceRects(n->Window, &r, 1);
    }
    // The picture comes back where the area was: the windows there (children too) present it again.
    if (had && (!rect || !(oldRect == *rect))) RedrawWindow(window, &oldRect, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return;
  }
  if (n->Texture && SDL_GetWindowFlags(n->Window) & SDL_WINDOW_SHOWN && EnsureRenderer(*n)) PresentComposed(*n);
}

bool TSdlWindowHost::ReadWindowPixels(HWND window, int32_t& width, int32_t& height, std::vector<uint32_t>& argb) {
  TNative* n = Find(window);
  if (!n) return false;
  bool fresh = false;
  if (SDL_Surface* s = SurfaceOf(*n, fresh)) {
    if (fresh) return false;
    width = s->w;
    height = s->h;
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    const bool ok = SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                                      argb.data(), width * 4) == 0;
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    for (uint32_t& p : argb) p |= 0xFF000000u;
    return ok;
  }
  if (!n->Texture || !EnsureRenderer(*n)) return false;
  Compose(*n);
  width = n->TextureWidth;
  height = n->TextureHeight;
  argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const SDL_Rect all{0, 0, width, height};
  bool ok = SDL_RenderReadPixels(n->Renderer, &all, SDL_PIXELFORMAT_ARGB8888, argb.data(), width * 4) == 0;
  SDL_RenderPresent(n->Renderer);
  return ok;
}

void TSdlWindowHost::CursorChanged(uintptr_t cursor) {
  if (cursor == 0) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  auto it = mCursors.find(cursor);
  SDL_Cursor* c = it != mCursors.end() ? it->second : nullptr;
  if (!c) {
    int32_t w = 0, h = 0;
    TPoint hot;
    std::vector<uint32_t> pixels;
    if (GetCursorPixels(cursor, w, h, hot, pixels)) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
      if (s) {
        c = SDL_CreateColorCursor(s, hot.X, hot.Y);
        SDL_FreeSurface(s);
      }
    } else {
      c = SDL_CreateSystemCursor(SystemCursorOf(cursor));
    }
    if (c) mCursors[cursor] = c;
  }
  if (c) SDL_SetCursor(c);
}

void TSdlWindowHost::CaptureChanged(HWND window) { SDL_CaptureMouse(window != nullptr ? SDL_TRUE : SDL_FALSE); }

void TSdlWindowHost::WindowActivated(HWND window) {
  TNative* n = Find(window);
  if (n && (SDL_GetWindowFlags(n->Window) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(n->Window) & SDL_WINDOW_INPUT_FOCUS))
    SDL_RaiseWindow(n->Window);
}

void TSdlWindowHost::StyleChanged(HWND window, uint32_t style, uint32_t exStyle) {
  TNative* n = Find(window);
  if (!n) return;
  SDL_SetWindowBordered(n->Window, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(n->Window, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(n->Window, (exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

void TSdlWindowHost::ModalForChanged(HWND window, HWND owner) {
  TNative* n = Find(window);
  TNative* o = owner != nullptr ? Find(owner) : nullptr;
  if (n && o) SDL_SetWindowModalFor(n->Window, o->Window);
}

// The window manager shows the opacity where it composes windows; drivers without windows of
// their own refuse it.
bool TSdlWindowHost::OpacityChanged(HWND window, uint8_t alpha) {
  TNative* n = Find(window);
  return n && SDL_SetWindowOpacity(n->Window, static_cast<float>(alpha) / 255.0f) == 0;
}

// SDL has one text-input rectangle, read against the window with the keyboard focus: the window
// that reports its caret has it.
void TSdlWindowHost::CompositionPointChanged(HWND window, const TPoint& client) {
  if (!Find(window)) return;
  SDL_Rect rect{client.X, client.Y, 0, 0};
  SDL_SetTextInputRect(&rect);
  mCompositionPoint = client;
  mCompositionWindow = window;
}

TSdlWindowHost* InstallSdlWindowHost() {
  if (gHost) return gHost;
  if (!StartSdlVideo()) return nullptr;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    SetWorkArea(TRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h});
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0) SetDisplayRefreshRate(mode.refresh_rate);
  // X's own answer where SDL draws on X (SDL finds none on screens without physical sizes).
  const char* driver = SDL_GetCurrentVideoDriver();
  int dpi = driver != nullptr && std::strcmp(driver, "x11") == 0 ? X11ScreenDpi() : 0;
  float diagonal = 0, horizontal = 0, vertical = 0;
  if (dpi <= 0 && SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0 && vertical > 0)
    dpi = static_cast<int>(std::lround(vertical));
  SetPlatformScreenDpi(dpi);
  // Window surfaces are the display's own images (shared memory on X): SDL would otherwise put
  // them in OpenGL textures and redraw and swap the whole window for every dirty rectangle.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The OpenGL library stays loaded for the process: SDL would unload it with the last window.
  SDL_GL_LoadLibrary(nullptr);
  gHost = new TSdlWindowHost;
  SetNativeWindowHost(gHost);
  return gHost;
}

TSdlWindowHost* SdlWindowHost() { return gHost; }

void RemoveSdlWindowHost() {
  if (!gHost) return;
  if (SetNativeWindowHost(nullptr) != gHost) SetNativeWindowHost(nullptr);
  delete gHost;
  gHost = nullptr;
  SetPlatformScreenDpi(0);
}

// --- clipboard text -------------------------------------------------------------------------------

namespace {

class TSdlClipboardText : public IClipboardTextBackend {
 public:
  void SetText(const std::u16string& text) override { SDL_SetClipboardText(Utf8(text).c_str()); }
  bool GetText(std::u16string& text) override {
    if (!SDL_HasClipboardText()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    text = SystemTextToWide(utf8);
    SDL_free(utf8);
    return true;
  }
};

}  // namespace

void InstallSdlClipboardText() { SetClipboardTextBackend(std::make_shared<TSdlClipboardText>()); }

}  // namespace slm::platform
