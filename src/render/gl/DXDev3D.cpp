/*
 * Provides a Direct3D 9 style engine, renderer, surfaces, textures, vertex lists and shaders on
 * top of OpenGL. The engine sets up a renderer for a TDrawDevice; drawing goes into an off-screen
 * back buffer texture, and Present reads that texture back and passes the pixels to a window
 * presenter. Drawing and creation calls run through Guarded, which takes the recursive device
 * lock, makes the thread's GL context current and then looks for a lost device. Loss is signalled
 * through ErrorDetail: the TDevStore is detached and disposed, and renderers and listed resources
 * go back to their owners through OnFree. With main thread devices on, creation and full-screen
 * release asked for on other threads are posted to the main thread as TInitData and TReleaseData.
 */
#include "render/gl/DXDev3D.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/app/SysLock.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kvEventList.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/locale/LocalizeUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "platform/base/PlatformSystem.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlWindow.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/window/WindowLayer.h"
#include "render/device/kxScreen.h"

namespace slm {

namespace {

// The engine constructor copies this value and swap intervals are taken from the copy, so a later
// store does not by itself change an engine that already exists.
std::atomic<uint8_t> gPresentationMode{0};
// Read when a renderer is made and again at BeginScene, so a change can also affect the handling
// of a renderer already in use.
std::atomic<bool> gExclusiveAllowed{true};
std::atomic<bool> gMainThreadDevices{true};
// One tick count shared by the renderers of the process: Present paces itself against it, so two
// renderers that present in turn also space each other out.
std::atomic<uint32_t> gLastPresent{0};

// The lock has to be recursive because code that holds it calls methods that take it again:
// Present runs under Guarded and locks the back buffer surface, which enters the lock once more in
// TLevelLocks::Lock. A plain mutex would deadlock there.
std::recursive_mutex& DeviceMutex() {
  static std::recursive_mutex* lock = new std::recursive_mutex();  // used until the very end
  return *lock;
}

// Starts at 1 so that 0 in tAttachedSerial can mean that nothing is attached yet. Serials are
// compared instead of surface pointers because a new surface may get the address of a freed one.
std::atomic<uint64_t> gNextSerial{1};
// The surface attached to the calling thread's drawing framebuffer.
thread_local uint64_t tAttachedSerial = 0;

// Sizes the stage table, the sampler objects and the texture coordinate attributes, which take
// locations 4 to 11 in DrawPrimitives.
constexpr int32_t kStageCount = 8;
constexpr int32_t kConstantRegisters = 256;
constexpr int32_t kMaxAnisotropyLevel = 4;

std::u16string RectText(const TRect& r) {
  return UTF8ToWide(std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
                    std::to_string(r.Bottom));
}

GLint WrapOf(uint8_t mode) {
  switch (mode) {
    case k3DAddressWrap:
      return GL_REPEAT;
    case k3DAddressMirror:
      return GL_MIRRORED_REPEAT;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// Rectangles that do not meet give an inverted result, not a zero one: 0..10 against 20..30 gives
// Left 20 and Right 10. Callers must therefore test for Right <= Left or use IsEmptyRect before
// taking a width from it.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

// The top-level window that holds a window.
HWND TopLevelOf(HWND window) {
  HWND top = window;
  for (HWND p = platform::GetParent(top); p; p = platform::GetParent(top)) top = p;
  return top;
}

// The presenter belongs to the SDL window of the top-level window even when a child panel is
// passed in. That is why Present has to shift its target rectangle by the panel's offset. Gives
// null without a window or without an SDL window behind it.
std::unique_ptr<platform::TGlWindowPresenter> PresenterFor(HWND window) {
  if (!window) return nullptr;
  const uint32_t id = platform::SdlWindowOfWindow(TopLevelOf(window));
  return id ? platform::TGlWindowPresenter::Create(id) : nullptr;
}

// Interval 0 shows a frame without waiting for the vertical blank, and 1 waits for it. As
// IsCompositionEnabled gives false, windowed and exclusive renderers both follow the mode, and
// mode 1 alone turns the wait off.
int32_t SwapIntervalOf(uint8_t mode, bool windowed) {
  if (windowed && IsCompositionEnabled()) return 1;
  switch (mode) {
    case 1:
      return 0;
    default:
      return 1;
  }
}

// The result is written while the inputs are still being read, so out must not be the same array
// as a or b. ApplyDrawState uses a temporary for the first product for this reason.
void MultiplyRowMajor(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a[r * 4 + k]) * b[k * 4 + c];
      out[r * 4 + c] = static_cast<float>(s);
    }
}

// Turns a count of primitives into the count of vertices that glDrawArrays expects. Two triangles
// take 6 vertices as a list and 4 as a strip or a fan, which share the default case.
int32_t VerticesOf(uint8_t type, int32_t count) {
  switch (type) {
    case k3DPointList:
      return count;
    case k3DLineList:
      return count * 2;
    case k3DLineStrip:
      return count + 1;
    case k3DTriangleList:
      return count * 3;
    default:
      return count + 2;
  }
}

// The table is indexed by the primitive type itself, so its order has to follow the numbering of
// the k3D constants; the assertion guards the end of the table.
GLenum ModeOf(uint8_t type) {
  static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  SLM_ASSERT(type <= k3DTriangleFan, "DXDev3D: primitive type out of range");
  return modes[type];
}

// Attaches a surface to the calling thread's reading framebuffer (detached again by the caller).
void AttachForReading(const TGlTextureObject& storage, int32_t level, int32_t layer) {
  const platform::TGlThreadObjects& o = platform::ThreadGlObjects();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, o.ReadFramebuffer);
  // The layer counts for volume textures alone; a 2D texture ignores it.
  if (storage.Target == GL_TEXTURE_3D)
    glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, storage.Name, level, layer);
  else
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, storage.Name, level);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// A texture deleted in one context stays attached to a framebuffer of another, so the attachment
// is taken off after the read and the thread's framebuffer does not go on holding the storage.
void DetachReading() {
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// A lock's memory viewed as a bitmap of rows pitch bytes apart.
TSysBitmap* LockedBitmap(TStagingLease* lease, int32_t width, int32_t height, int32_t pitch, TPixelFormat* format) {
  // The height is the total number of rows, with the slices of a volume lock following one
  // another. The lease goes to the bitmap, which owns it from then on, so the row pointers stay
  // valid as long as the bitmap lives.
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = lease->Data() + size_t(y) * size_t(pitch);
  return New<TRefBitmap>(TPoint{width, height}, format, MakeScanLines(std::move(rows)), lease, true);
}

// Byte 3 of a four-byte BGRA pixel is its alpha. The loop ignores row ends, so it relies on a
// pitch that is a multiple of four bytes.
void ForceOpaque(uint8_t* pixels, size_t bytes) {
  for (size_t i = 3; i < bytes; i += 4) pixels[i] = 0xFF;
}

}  // namespace

// --- settings, lock and helpers ---------------------------------------------------------------------

uint8_t GetPresentationMode() { return gPresentationMode.load(); }
void SetPresentationMode(uint8_t mode) {
  SLM_ASSERT(mode <= 2, "DXDev3D: presentation mode out of range");
  gPresentationMode.store(mode);
}
bool GetExclusiveFullScreenAllowed() { return gExclusiveAllowed.load(); }
void SetExclusiveFullScreenAllowed(bool allowed) { gExclusiveAllowed.store(allowed); }
bool GetMainThreadDevices() { return gMainThreadDevices.load(); }
void SetMainThreadDevices(bool on) { gMainThreadDevices.store(on); }

// Calls nest on one thread, and each enter needs its own leave on that same thread before another
// thread can get in.
void EnterDeviceLock() { DeviceMutex().lock(); }
void LeaveDeviceLock() { DeviceMutex().unlock(); }

// Translates the result of glGetError into the device's error codes; detail is written in every
// case. A lost context alone sets k3DDetailLost, the value that makes CheckDeviceLost tear the
// device down, while other errors leave the device standing. Errors are logged here, so callers
// need not log them again.
uint8_t MapD3DResult(uint32_t glError, uint8_t& detail) {
  detail = k3DDetailNone;
  uint8_t code;
  switch (glError) {
    case GL_NO_ERROR:
      return k3DErrorNone;
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE:
    case GL_INVALID_OPERATION:
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      code = k3DErrorInvalidCall;
      break;
    case GL_OUT_OF_MEMORY:
      code = k3DErrorOutOfVideoMemory;
      break;
    case GL_CONTEXT_LOST:
      code = k3DErrorOther;
      detail = k3DDetailLost;
      break;
    default:
      code = k3DErrorOther;
      break;
  }
  GetLog()->WriteInt(u"Dx Error = ", static_cast<int32_t>(glError), u"");
  return code;
}

// Gives the milliseconds to sleep before the next frame, ending about 3 ms early to leave time for
// the frame itself. At 60 Hz the period is 16 ms: 5 ms after the last present, 11 remain and the
// wait is 8. When the frame is late the remainder is clamped to 1, and the wait is 1. The unsigned
// subtraction stays right when the tick counter wraps round to zero.
uint32_t PresentWaitMs(int32_t refreshRate, uint32_t now, uint32_t lastPresent) {
  const int32_t rate = refreshRate > 0 ? refreshRate : kxscreen::kDefaultRefreshRate;
  const int32_t period = 1000 / rate;
  int64_t remaining = int64_t(period) - int64_t(uint32_t(now - lastPresent));
  remaining = std::clamp<int64_t>(remaining, 1, std::max(period, 1));
  return static_cast<uint32_t>(std::max<int64_t>(1, remaining - 3));
}

uint32_t LastPresentTime() { return gLastPresent.load(); }

bool IsCompositionEnabled() { return false; }

// Sets the window's normal position as well as showing it, with or without activation. If the
// placement cannot be read, the window is left as it is.
void RestoreWindowPlacement(HWND window, const TRect& rect, bool activate) {
  GetLog()->WriteRect(u"Setwndposlocal ", rect, u"");
  platform::WINDOWPLACEMENT placement;
  if (!platform::GetWindowPlacement(window, placement)) return;
  placement.NormalPosition = rect;
  placement.ShowCmd = activate ? platform::SW_SHOW : platform::SW_SHOWNOACTIVATE;
  platform::SetWindowPlacement(window, placement);
}

// --- TWinPanel ------------------------------------------------------------------------------------------

struct TWinPanel::TState {
  TDrawDevice* Device = nullptr;  // nil once the panel is gone
  HWND Handle = nullptr;
  bool EraseBackground = true;  // until the first paint
};

namespace {

const char16_t kPanelClass[] = u"TDXPanel";

void RegisterPanelClass() {
  static std::once_flag once;
  // The class needs registering once per process. It starts with the default procedure, and the
  // TWinPanel constructor then gives its own window a procedure bound to that panel's state.
  std::call_once(once, [] {
    platform::WNDCLASS wc;
    wc.Style = platform::CS_DBLCLKS;
    wc.WndProc = platform::MakeWndProc(&platform::DefWindowProc);
    wc.ClassName = kPanelClass;
    platform::RegisterClass(wc);
  });
}

// Handles the messages of the child window that marks where the renderer's picture goes. Painting
// is passed to the device's OnRepaint, and mouse and cursor messages go to the device's input
// window, so the panel does not swallow them. Once the panel is disposed, state->Device is null:
// nothing is forwarded any more and what remains falls to the default procedure.
platform::LRESULT PanelProc(const std::shared_ptr<TWinPanel::TState>& state, HWND window, platform::UINT message,
                            platform::WPARAM wParam, platform::LPARAM lParam) {
  TDrawDevice* device = state->Device;
  if (message == platform::WM_PAINT) {
    state->EraseBackground = false;
    if (device && device->OnRepaint) device->OnRepaint(device);
    return 1;
  }
  // There is nothing of the panel's own to erase: its pixels are the renderer's.
  if (message == platform::WM_ERASEBKGND) return 1;
  // The range from WM_MOUSEMOVE to WM_MOUSEHWHEEL takes in the button and wheel messages too.
  // WM_SETCURSOR lies outside it and carries no point, so it is forwarded with its lParam
  // unchanged.
  const bool mouse = message >= platform::WM_MOUSEMOVE && message <= platform::WM_MOUSEHWHEEL;
  if ((mouse || message == platform::WM_SETCURSOR) && device && device->InputWindow()) {
    HWND target = device->InputWindow();
    platform::LPARAM forwarded = lParam;
    // Wheel messages carry screen coordinates already.
    if (mouse && message != platform::WM_MOUSEWHEEL && message != platform::WM_MOUSEHWHEEL && target != window) {
      // The halves are signed 16-bit values: with the mouse captured, a point 5 pixels left of the
      // panel arrives as 0xFFFB and must become -5, not 65531.
      TPoint p{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
      platform::ClientToScreen(window, p);
      platform::ScreenToClient(target, p);
      // Casting to uint16_t first keeps the sign bits of a negative X from spreading into the half
      // that holds Y.
      forwarded = static_cast<platform::LPARAM>((uint32_t(uint16_t(p.Y)) << 16) | uint16_t(p.X));
    }
    return platform::SendMessage(target, message, wParam, forwarded);
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Without a device window the panel exists but has no handle, and its methods test for that. The
// window is made hidden and with no size; SetBounds gives it a place and shows it.
TWinPanel::TWinPanel(TDrawDevice* device) : mState(std::make_shared<TState>()) {
  mState->Device = device;
  if (!device || !device->Window()) return;
  RegisterPanelClass();
  mHandle = platform::CreateWindowEx(0, kPanelClass, u"", platform::WS_CHILD, 0, 0, 0, 0, device->Window(), 0,
                                     nullptr);
  if (!mHandle) return;
  mState->Handle = mHandle;
  // The window procedure holds its own share of the state, not a pointer to the panel. A window
  // closed through a posted message can outlive the panel, and its messages then still find valid
  // state.
  std::shared_ptr<TState> state = mState;
  platform::SetWindowProc(mHandle, platform::MakeWndProc([state](HWND h, platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
                            return PanelProc(state, h, m, w, l);
                          }));
}

void TWinPanel::Dispose() {
  // Cleared before the window goes, so that messages sent while it is being destroyed no longer
  // reach a device that may be going away too.
  mState->Device = nullptr;
  if (mHandle) {
    // A window is destroyed on its own thread.
    if (platform::GetWindowThreadId(mHandle) == platform::GetCurrentThreadId())
      platform::DestroyWindow(mHandle);
    else
      platform::PostMessage(mHandle, platform::WM_CLOSE, 0, 0);
    mHandle = nullptr;
  }
  TRefObject::Dispose();
}

// InternalCreateRenderer compares this with the device's window to find out that the panel belongs
// to an earlier window and has to be made again.
HWND TWinPanel::Parent() const { return mHandle ? platform::GetParent(mHandle) : nullptr; }

bool TWinPanel::EraseBackground() const { return mState->EraseBackground; }

void TWinPanel::SetBounds(const TRect& rect) {
  if (!mHandle) return;
  platform::MoveWindow(mHandle, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top, true);
  // An empty rectangle hides the panel. SW_SHOWNA shows it without taking the activation from the
  // window the user is working in.
  platform::ShowWindow(mHandle, IsEmptyRect(rect) ? platform::SW_HIDE : platform::SW_SHOWNA);
}

HWND TWinPanel::TopWindow() const { return mHandle ? TopLevelOf(mHandle) : nullptr; }

// Both client origins are taken in screen coordinates and subtracted. With the panel's origin at
// 110, 230 and the top-level window's at 100, 200 the offset is 10, 30.
TPoint TWinPanel::OffsetInTopWindow() const {
  if (!mHandle) return TPoint{};
  TPoint panel{0, 0}, top{0, 0};
  platform::ClientToScreen(mHandle, panel);
  platform::ClientToScreen(TopWindow(), top);
  return TPoint{panel.X - top.X, panel.Y - top.Y};
}

// --- TReleaseData ---------------------------------------------------------------------------------------

TReleaseData::TReleaseData() = default;
TReleaseData::~TReleaseData() = default;

void TReleaseData::Dispose() {
  Presenter.reset();
  TRefObject::Dispose();
}

// --- T3DEngine9 -----------------------------------------------------------------------------------------

T3DEngine* CreateEngine9() {
  // Exceptions derived from std::exception end here, so a caller sees the same null for a failed
  // engine as for a missing Direct3D interface.
  try {
    TDirect3D9* direct3D = nullptr;
    CreateDirect3D9(direct3D, D3D_SDK_VERSION);
    if (!direct3D) return nullptr;
    return New<T3DEngine9>(direct3D);
  } catch (const std::exception&) {
    return nullptr;
  }
}

T3DEngine9::T3DEngine9(TDirect3D9* direct3D) : mDirect3D(direct3D), mPresentationMode(gPresentationMode.load()) {
  // The process's shared context stands for the keep-alive device: it keeps the objects of every
  // draw device alive while devices come and go.
  LastError = platform::StartOffscreenGl() ? k3DErrorNone : k3DErrorOther;
}

void T3DEngine9::Dispose() {
  // The handler is removed only if the application it was registered with is still the current
  // one; an event number means nothing to a different application.
  if (mApplication && mApplication == GetApplication() && mHandOverEvent)
    GetApplication()->RemoveHandler(mHandOverEvent, EventMethod<&T3DEngine9::HandleMainThreadEvent>(this));
  mApplication = nullptr;
  mCaps.clear();
  FreeAndNil(mDirect3D);
  T3DEngine::Dispose();
}

// May be called before each post: it registers once per application and again when the application
// object has been replaced.
void T3DEngine9::RegisterHandler() {
  TApplication* app = GetApplication();
  if (!app || (app == mApplication && mHandOverEvent)) return;
  mApplication = app;
  mHandOverEvent = app->AddNewHandler(EventMethod<&T3DEngine9::HandleMainThreadEvent>(this));
}

// Without an application nobody would deliver the data, so a counted object is freed here; the
// caller must not use it after a false result.
bool T3DEngine9::PostToMainThread(TObject* data) {
  TApplication* app = GetApplication();
  if (!app) {
    if (auto* r = dynamic_cast<TRefObject*>(data)) r->Free();
    return false;
  }
  RegisterHandler();
  app->Post(mHandOverEvent, data);
  return true;
}

// Queries an adapter once and keeps the answer. The entries are held through unique_ptr, so a
// returned pointer stays good when mCaps grows. A failed query is not stored, and the next call
// tries again.
TCapsWrapper* T3DEngine9::FindCaps(int32_t adapter) {
  SLM_ASSERT(mDirect3D != nullptr, "DXDev3D: no Direct3D interface");
  for (const auto& c : mCaps)
    if (c->Adapter == adapter) return c.get();
  auto caps = std::make_unique<TCapsWrapper>();
  caps->Adapter = adapter;
  if (!mDirect3D->GetDeviceCaps(adapter, caps->Caps) || !mDirect3D->GetAdapterIdentifier(adapter, caps->Identifier))
    return nullptr;
  mCaps.push_back(std::move(caps));
  return mCaps.back().get();
}

// The name is compared in lower case, so "MaxAnisotropy" and "maxanisotropy" find the same value.
// Zero means an unknown name or an adapter that could not be queried as well as a real zero, so
// callers must choose their own fallback, as InternalCreateRenderer does for the anisotropy.
int32_t T3DEngine9::GetCapsValue(const std::string& name, int32_t adapter) {
  TCapsWrapper* caps = FindCaps(adapter);
  if (!caps) return 0;
  const std::string key = AnsiLowerCaseMixed(name);
  if (key == "pixelshaderversion") return static_cast<int32_t>(caps->Caps.PixelShaderVersion);
  if (key == "maxtexwidth") return static_cast<int32_t>(caps->Caps.MaxTextureWidth);
  if (key == "maxtexheight") return static_cast<int32_t>(caps->Caps.MaxTextureHeight);
  if (key == "maxanisotropy") return static_cast<int32_t>(caps->Caps.MaxAnisotropy);
  if (key == "raster") return static_cast<int32_t>(caps->Caps.RasterCaps);
  if (key == "vendor") return static_cast<int32_t>(caps->Identifier.VendorId);
  return 0;
}

void T3DEngine9::GetCapsText(const std::string& name, int32_t adapter, std::u16string& text) {
  text.clear();
  TCapsWrapper* caps = FindCaps(adapter);
  if (caps && AnsiLowerCaseMixed(name) == "vendor") text = caps->Identifier.Description;
}

// Picks the adapter whose monitor shares the largest area with the rectangle. A negative index
// from the search becomes adapter 0, so the result can be used as an adapter number without a
// test.
int32_t T3DEngine9::FindAdapter(const TRect& rect) {
  const int32_t count = mDirect3D->GetAdapterCount();
  std::vector<TRect> monitors;
  for (int32_t i = 0; i < count; ++i) monitors.push_back(mDirect3D->GetAdapterMonitorRect(i));
  return std::max(kxscreen::LargestOverlapIndex(monitors, rect), 0);
}

bool T3DEngine9::GetAdapterMode(TAdapterMode& mode, int32_t adapter) {
  TD3DDisplayMode display;
  if (!mDirect3D->GetAdapterDisplayMode(adapter, display)) return false;
  mode.MonitorRect = mDirect3D->GetAdapterMonitorRect(adapter);
  mode.RefreshRate = display.RefreshRate;
  mode.Format = display.Format;
  return true;
}

// Besides answering, this leaves the thread's GL context current.
bool T3DEngine9::CanRender() {
  TDeviceLockGuard lock;
  return platform::MakeThreadGlCurrent() && !platform::ThreadGlContextLost();
}

// Intel adapters are rated lower: pixel shader 2.0 gives level 1 there and 3.0 is needed for level
// 2. For other vendors 2.0 already gives level 2, and level 1 does not occur.
int32_t ShaderLevelFor(uint32_t vendorId, uint32_t pixelShaderVersion) {
  if (vendorId == kVendorIntel) {
    if (pixelShaderVersion >= D3DPSVersion(3, 0)) return 2;
    return pixelShaderVersion >= D3DPSVersion(2, 0) ? 1 : 0;
  }
  return pixelShaderVersion >= D3DPSVersion(2, 0) ? 2 : 0;
}

int32_t T3DEngine9::GetShaderLevel(int32_t adapter) {
  return ShaderLevelFor(static_cast<uint32_t>(GetCapsValue("vendor", adapter)),
                        static_cast<uint32_t>(GetCapsValue("pixelshaderversion", adapter)));
}

// On the main thread, or when no hand-over applies, the renderer is complete on return, or null if
// creation failed. Otherwise it comes back at once with k3DDetailPending and without a store, so
// its guarded calls fail until the main thread has run InternalCreateRenderer for it.
T3DRenderer* T3DEngine9::CreateRenderer(TDrawDevice* device, const TRendererParams& params) {
  if (!device) return nullptr;
  T3DRenderer9* renderer = New<T3DRenderer9>(this, device);
  if (gMainThreadDevices.load() && !platform::IsMainThread() && GetApplication()) {
    // HandleMainThreadEvent takes the same lock, so the main thread cannot start on the request
    // before mPending is set and this thread is done with the renderer.
    TDeviceLockGuard lock;
    renderer->ErrorDetail = k3DDetailPending;
    TInitData* init = New<TInitData>(renderer, params);
    // There are two holders: mPending, which the renderer frees, and the posted event.
    init->AddRef();
    renderer->mPending = init;
    PostToMainThread(init);
    return renderer;
  }
  InternalCreateRenderer(device, params, renderer);
  return renderer;
}

// Runs on the main thread for both kinds of posted object. A request whose renderer was disposed
// in the meantime has a null Renderer and is dropped. For a release, the presenter leaves full
// screen before it is destroyed, and the window is put back after that, so the full-screen state
// cannot override the restored rectangle.
void T3DEngine9::HandleMainThreadEvent(TObject* /*sender*/, int32_t /*eventId*/, void* data) {
  TObject* object = static_cast<TObject*>(data);
  if (auto* init = dynamic_cast<TInitData*>(object)) {
    TDeviceLockGuard lock;
    T3DRenderer9* renderer = init->Renderer;
    if (renderer && renderer->Device) InternalCreateRenderer(renderer->Device, init->Params, renderer);
  } else if (auto* release = dynamic_cast<TReleaseData*>(object)) {
    TDeviceLockGuard lock;
    if (release->Presenter) release->Presenter->SetFullScreen(false);
    release->Presenter.reset();
    if (release->Window && CanRender()) RestoreWindowPlacement(release->Window, release->Rect, false);
  }
}

// Fills a bare renderer with its presenter, back buffer and store, and attaches to the device what
// a later renderer can use again: the rectangle wrapper, the store and the panel. On failure the
// renderer is handed back to its owner and the reference parameter becomes null, which is what
// CreateRenderer then returns.
void T3DEngine9::InternalCreateRenderer(TDrawDevice* device, const TRendererParams& params,
                                        T3DRenderer9*& renderer) {
  TDeviceLockGuard lock;
  SLM_ASSERT(mDirect3D != nullptr, "DXDev3D: no Direct3D interface");
  // The extra reference keeps the renderer alive to the end of this method, even when the failure
  // path lets its owner free it.
  TRefObject* keep = renderer;
  slm::AddRef(keep);
  const bool fullScreen = device->FullScreen();
  // The wrapper stays on the device when a renderer goes. It carries the rectangle that
  // ReleaseFullScreen restores and the NextWindowed wish that CheckDeviceLost leaves for the next
  // creation.
  TRectangleWrapper* wrapper = device->FindAttached<TRectangleWrapper>();
  if (!wrapper) {
    wrapper = New<TRectangleWrapper>();
    device->Attach(wrapper);
  }
  const TRect backRect = fullScreen ? params.MonitorRect : device->Bounds();
  wrapper->Rect = backRect;
  const bool allowed = gExclusiveAllowed.load();
  // Where exclusive mode is not allowed, full screen is had by laying an ordinary window over the
  // whole monitor.
  if (fullScreen && !allowed && device->Window()) RestoreWindowPlacement(device->Window(), params.MonitorRect, true);
  const bool exclusive = fullScreen && allowed && !wrapper->NextWindowed;
  // The wish holds for one creation; the one after that may be exclusive again.
  wrapper->NextWindowed = false;
  SLM_ASSERT(mPresentationMode <= 2, "DXDev3D: presentation mode out of range");
  const int32_t interval = SwapIntervalOf(mPresentationMode, !exclusive);

  TDevStore* store = device->FindAttached<TDevStore>();
  if (!store) {
    store = New<TDevStore>(device, this);
    device->Attach(store);
  }
  TWinPanel* panel = device->FindAttached<TWinPanel>();
  // The device's window has changed since the panel was made. Freeing the old panel also sets the
  // pointer to null, which lets the next test build a new one.
  if (panel && panel->Parent() != device->Window()) {
    device->Detach(panel);
    FreeAndNil(panel);
  }
  if (!panel && device->Window()) {
    panel = New<TWinPanel>(device);
    device->Attach(panel);
  }

  // A texture without width or height would be incomplete as a render target, so empty bounds
  // still give a back buffer of 1 x 1.
  const int32_t width = std::max(backRect.Right - backRect.Left, 1);
  const int32_t height = std::max(backRect.Bottom - backRect.Top, 1);
  std::unique_ptr<platform::TGlWindowPresenter> presenter;
  if (exclusive) {
    LogWrite(u"T3DEngine9.InternalCreateRenderer - exclusive");
    presenter = PresenterFor(device->Window());
    if (presenter) presenter->SetFullScreen(true);
  } else {
    LogWrite(u"T3DEngine9.InternalCreateRenderer: init windowed device: " + RectText(backRect));
    if (panel) {
      panel->SetBounds(device->Bounds());
      presenter = PresenterFor(panel->Handle());
    }
  }
  // The presenter may be missing, for example without a window. The renderer still works then: it
  // draws into its back buffer, and Present paces the frames without showing them.
  if (presenter) presenter->SetSwapInterval(interval);

  // The back buffer of the swap chain.
  uint8_t code = k3DErrorOther, detail = k3DDetailNone;
  GLuint name = 0;
  if (platform::MakeThreadGlCurrent()) {
    // GL keeps old errors until they are read. They are emptied here so that the check below
    // speaks of this texture and not of earlier calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects a full chain of levels; limiting the texture to level 0
    // makes it complete with the one level it has.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Sampling gives alpha 1 whatever the drawing left in the alpha channel. Reading pixels back
    // is not affected by this setting, so TLevelLocks::Lock has ForceOpaque for that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    code = MapD3DResult(glGetError(), detail);
  }
  GetLog()->WriteInt(u"T3DEngine9.InternalCreateRenderer: create device res= ", code, u"");
  if (code != k3DErrorNone) {
    if (name) DeleteGlTexture(name);
    renderer->LastError = code;
    // The owner's callback decides what becomes of the failed renderer; without one the reference
    // is released here.
    if (renderer->OnFree)
      renderer->OnFree(renderer);
    else
      renderer->Free();
    slm::Free(keep);
    renderer = nullptr;
    return;
  }
  store->HasDevice = true;
  store->Renderers.push_back(renderer);
  renderer->mStore = store;
  renderer->mExclusive = exclusive;
  // mExclusive tells how the renderer was made, while mExclusiveNow follows the activity of the
  // window from scene to scene.
  renderer->mExclusiveNow = exclusive;
  renderer->mFullScreen = fullScreen;
  renderer->mBlendMode = k3DBlendNormal;
  renderer->mBackBuffer = std::make_shared<TGlTextureObject>(name, GL_TEXTURE_2D);
  renderer->mBackBufferSize = TPoint{width, height};
  renderer->mPresenter = std::move(presenter);
  T3DSurface* back = nullptr;
  // Also sets the viewport to the full size of the back buffer, so drawing can begin without a
  // SetViewport.
  if (renderer->GetBackBuffer(back)) renderer->SetRenderTarget(back);
  renderer->mRefreshRate = params.RefreshRate;
  if (renderer->mPending) {
    // The link is cut before the reference goes, because the posted event may still hold the
    // request and must not reach the renderer through it.
    renderer->mPending->Renderer = nullptr;
    FreeAndNil(renderer->mPending);
  }
  // Clamped to 1 .. 4: a reported 16 becomes 4, and the 0 of a failed query becomes 1.
  renderer->mAnisotropy = std::min(kMaxAnisotropyLevel, std::max(GetCapsValue("MaxAnisotropy", params.Adapter), 1));
  const uint32_t raster = static_cast<uint32_t>(GetCapsValue("Raster", params.Adapter));
  renderer->mSupportsAnisotropy = (raster & D3DPRASTERCAPS_ANISOTROPY) != 0;
  renderer->mSupportsLodBias = (raster & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
  renderer->mDepthFormat = D3DFMT_D24X8;  // recorded only: no depth surface is made
  renderer->SupportsL8 = true;
  renderer->ErrorDetail = k3DDetailNone;
  renderer->LastError = k3DErrorNone;
  slm::Free(keep);
  // The device lock is still held here. A handler that draws on this thread can enter it again,
  // but one that waits for another thread to draw would deadlock.
  if (device->OnRepaint) device->OnRepaint(this);
}

// --- TDevStore --------------------------------------------------------------------------------------------

template <class T>
void TStoreMember::LeaveStore(T* self, std::vector<T*> TDevStore::*list) {
  // Safe to call twice, as the second call finds mStore null. After TDevStore::Dispose has told
  // the object to forget the store, nothing is erased here either.
  TDeviceLockGuard lock;
  if (mStore) {
    auto& objects = mStore->*list;
    objects.erase(std::remove(objects.begin(), objects.end(), self), objects.end());
  }
  mStore = nullptr;
}

// Takes the device down in a fixed order. Full screen ends first, while the renderers can still
// reach the window through their device. The renderers go next, as they hold textures and shaders
// in their stages, and the resources follow.
void TDevStore::Dispose() {
  TDeviceLockGuard lock;
  if (!Renderers.empty() && Renderers.front()->mFullScreen) Renderers.front()->ReleaseFullScreen();
  // Owners drop their objects here and make them again on their next use.
  auto handBack = [](auto& list) {
    // The list is emptied before the callbacks run: an owner usually disposes the object in
    // OnFree, and an erase from the list being walked would spoil the iteration. The walk goes
    // from the newest object to the oldest.
    auto objects = std::exchange(list, {});
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      auto* o = *it;
      o->ForgetStore();
      if (o->OnFree) o->OnFree(o);
    }
  };
  {
    std::vector<T3DRenderer9*> renderers = std::exchange(Renderers, {});
    for (auto it = renderers.rbegin(); it != renderers.rend(); ++it) {
      T3DRenderer9* r = *it;
      // Cleared before the callback, so the renderer's Dispose does not look for itself in a store
      // that is being taken apart.
      r->mStore = nullptr;
      if (r->OnFree) r->OnFree(r);
    }
  }
  handBack(Textures);
  handBack(VolumeTextures);
  handBack(VertexLists);
  handBack(Shaders);
  HasDevice = false;
  Device = nullptr;
  TRefObject::Dispose();
}

// --- T3DRenderer9 ---------------------------------------------------------------------------------------

struct T3DRenderer9::TStage {
  TBaseTexture* Texture = nullptr;  // held
  // These sampling values are the defaults that SetTexture restores; textures passed to
  // DrawPrimitives replace them with their own settings.
  GLint MinFilter = GL_LINEAR;
  GLint MagFilter = GL_LINEAR;
  GLint WrapS = GL_CLAMP_TO_EDGE;
  GLint WrapT = GL_CLAMP_TO_EDGE;
  GLint WrapR = GL_CLAMP_TO_EDGE;
  float Anisotropy = 1;
  float LodBias = 0;
};

struct T3DRenderer9::TState {
  // Row-major matrices indexed by transform kind, from world at 0 to projection at 2, and
  // multiplied in that order.
  float Transforms[3][16];
  float Combined[16];
  // SetTransform sets this, and the next draw rebuilds Combined; several changes between two draws
  // thus cost one multiplication.
  bool CombinedDirty = true;
  bool TwoSided = true;
  TRect Viewport;
  float MinZ = 0;
  float MaxZ = 1;
  TStage Stages[kStageCount];
  T3DShader9* PixelShader = nullptr;   // held
  T3DShader9* VertexShader = nullptr;  // held
  float PixelConstants[kConstantRegisters][4] = {};
  float VertexConstants[kConstantRegisters][4] = {};
  // Generated together at the first draw. Zero in the first entry means they do not exist yet.
  GLuint Samplers[kStageCount] = {};

  TState() {
    for (auto& m : Transforms) {
      std::fill(std::begin(m), std::end(m), 0.0f);
      m[0] = m[5] = m[10] = m[15] = 1;
    }
  }
};

// The new renderer has no store and no back buffer, so its guarded calls fail until
// InternalCreateRenderer has filled them in.
T3DRenderer9::T3DRenderer9(T3DEngine9* engine, TDrawDevice* device)
    : mEngine(engine), mState(std::make_unique<TState>()) {
  Device = device;
  if (device) device->AddRenderer(this);
}

T3DRenderer9::~T3DRenderer9() = default;

// Ends full screen and puts the window back to the rectangle kept on the device. On another thread
// the window work is posted, as windows belong to the main thread. The device is looked up through
// the renderer first and then through the store, so the store must not be forgotten before this
// call.
void T3DRenderer9::ReleaseFullScreen() {
  TDrawDevice* device = Device ? Device : (mStore ? mStore->Device : nullptr);
  TRect rect;
  HWND window = nullptr;
  if (device) {
    window = device->Window();
    TRectangleWrapper* wrapper = device->FindAttached<TRectangleWrapper>();
    rect = wrapper ? wrapper->Rect : device->Bounds();
  }
  GetLog()->WriteRect(u"Dispose FullScreen, R= ", rect, u"");
  if (gMainThreadDevices.load() && !platform::IsMainThread() && GetApplication()) {
    LogWrite(u"T3DRenderer9.Dispose: exclusive mode, not main thread");
    TReleaseData* release = New<TReleaseData>();
    // The presenter moves into the message, so the main thread is the one that leaves full screen
    // and destroys it. The renderer has no presenter afterwards.
    release->Presenter = std::move(mPresenter);
    release->Window = window;
    release->Rect = rect;
    mEngine->PostToMainThread(release);
    return;
  }
  if (mPresenter) mPresenter->SetFullScreen(false);
  mPresenter.reset();
  if (window) RestoreWindowPlacement(window, rect, false);
}

// The order matters: the request is cut off first so that a late main thread event cannot revive
// this renderer, full screen is released while Device and mStore can still lead to the window, and
// mStore is cleared near the end. The surfaces, stage textures and shaders are references held by
// this renderer and are given up here.
void T3DRenderer9::Dispose() {
  TDeviceLockGuard lock;
  FreeAndNil(mBackBufferSurface);
  FreeAndNil(mTarget);
  if (mPending) {
    mPending->Renderer = nullptr;
    FreeAndNil(mPending);
  }
  if (mStore) {
    auto& list = mStore->Renderers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (mFullScreen && mExclusive) ReleaseFullScreen();
  for (TStage& s : mState->Stages) FreeAndNil(s.Texture);
  FreeAndNil(mState->PixelShader);
  FreeAndNil(mState->VertexShader);
  bool samplers = false;
  for (GLuint s : mState->Samplers) samplers |= s != 0;
  // The samplers are plain GL names without an owning object, so they need a current context to be
  // deleted; they are skipped if no draw ever made them.
  if (samplers && platform::MakeThreadGlCurrent()) glDeleteSamplers(kStageCount, mState->Samplers);
  mBackBuffer.reset();
  mPresenter.reset();
  mStore = nullptr;
  T3DRenderer::Dispose();
}

// Frame for the calls that need the device. It starts them with clean error fields, refuses them
// when there is no store, device or context, and checks for a lost device afterwards, also when
// the body throws. A body reports loss by setting ErrorDetail to k3DDetailLost. After Guarded
// returns, the owner may already have freed this renderer, so callers should use only locals and
// globals from then on.
template <class F>
bool T3DRenderer9::Guarded(F&& body) {
  TDeviceLockGuard lock;
  // A lost device may hand this renderer to its owner, who frees it: keep it until the end.
  TRef<T3DRenderer9> self = TRef<T3DRenderer9>::Share(this);
  bool ok = false;
  if (!mStore || !mStore->HasDevice || !platform::MakeThreadGlCurrent()) {
    ErrorDetail = k3DDetailLost;
    LastError = k3DErrorOther;
  } else {
    ErrorDetail = k3DDetailNone;
    LastError = k3DErrorNone;
    try {
      ok = body();
    } catch (...) {
      CheckDeviceLost();
      throw;
    }
  }
  CheckDeviceLost();
  return ok;
}

// Runs a creation function under Guarded and enters its result in one of the store's lists, which
// is how TDevStore::Dispose later finds it. The creation function must return null on failure,
// after setting LastError and giving back its GL names.
template <class T, class Make>
T* T3DRenderer9::CreateListed(std::vector<T*> TDevStore::*list, Make&& make) {
  T* result = nullptr;
  Guarded([&] {
    // Old errors are emptied first, or FinishGl would blame them on the new object and have it
    // deleted.
    while (glGetError() != GL_NO_ERROR) {
    }
    result = make();
    if (!result) return false;
    (mStore->*list).push_back(result);
    return true;
  });
  return result;
}

// Reads a GL error and then asks whether the context was lost, which overrides the code found
// before. The result depends on LastError, so an error set earlier in the same guarded call also
// makes this false.
bool T3DRenderer9::FinishGl() {
  uint8_t detail = k3DDetailNone;
  const uint8_t code = MapD3DResult(glGetError(), detail);
  if (code != k3DErrorNone) {
    LastError = code;
    ErrorDetail = detail;
  }
  if (platform::ThreadGlContextLost()) {
    LastError = k3DErrorOther;
    ErrorDetail = k3DDetailLost;
  }
  return LastError == k3DErrorNone;
}

// Acts when ErrorDetail says the device is lost and a store is still there. Freeing the store runs
// TDevStore::Dispose, which clears mStore and calls OnFree for this renderer among the others, so
// nothing here may touch members after that call.
void T3DRenderer9::CheckDeviceLost() {
  if (ErrorDetail != k3DDetailLost || !mStore) return;
  TDevStore* store = mStore;
  TDrawDevice* device = store->Device;
  bool detached = false;
  if (device) {
    // Chooses the form of the next renderer. If GL still works and only the presenter failed, the
    // next one is windowed; if an exclusive renderer lost its context, the flag is false and
    // exclusive mode is tried again.
    if (TRectangleWrapper* wrapper = device->FindAttached<TRectangleWrapper>())
      wrapper->NextWindowed = mEngine->CanRender() || !mExclusive;
    detached = device->Detach(store);
  }
  LogWrite(u"T3DRenderer9: DEVICE LOST!");
  // The device held the store's one reference; detached, it is ours to free.
  if (detached) store->Free();
}

// Moves the panel to the device's bounds. The back buffer keeps the size it was created with.
void T3DRenderer9::UpdateBounds() {
  if (!Device) return;
  if (TWinPanel* panel = Device->FindAttached<TWinPanel>()) {
    GetLog()->WriteRect(u"Set DxPanel bounds: ", Device->Bounds(), u"");
    panel->SetBounds(Device->Bounds());
  }
}

// Makes the current target the draw framebuffer of this thread. Attaching is skipped when the
// thread's framebuffer already holds the surface with the same serial, so code that attaches
// something else there has to update tAttachedSerial. Viewport and depth range are applied anew at
// each call, which is why SetViewport merely stores them.
bool T3DRenderer9::BindTarget() {
  if (!mTarget) return false;
  const platform::TGlThreadObjects& o = platform::ThreadGlObjects();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.DrawFramebuffer);
  if (tAttachedSerial != mTarget->Serial()) {
    const TGlTextureObject& storage = *mTarget->Storage();
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, storage.Name, mTarget->Level());
    tAttachedSerial = mTarget->Serial();
  }
  // Tells TLevelLocks::Lock that the texture now holds pixels, so a later writable lock reads them
  // back first.
  mTarget->Storage()->HasContent = true;
  const TRect& v = mState->Viewport;
  glViewport(v.Left, v.Top, v.Right - v.Left, v.Bottom - v.Top);
  glDepthRange(mState->MinZ, mState->MaxZ);
  return true;
}

// Follows the window's activity before drawing starts. When an exclusive full-screen window loses
// activation it gives up its topmost place. When it is active again, the store is freed so that
// the owner makes the device anew, and this scene is refused. A full-screen renderer that was made
// windowed starts with mExclusiveNow false, so it takes the second way at its first active scene.
bool T3DRenderer9::BeginScene() {
  return Guarded([&] {
    if (gExclusiveAllowed.load() && mStore->Device) {
      const bool active = mStore->Device->IsActive();
      if (!active && mExclusiveNow && mFullScreen) {
        if (mPresenter) mPresenter->SetTopmost(false);
      } else if (active && !mExclusiveNow && mFullScreen) {
        // Back in front: the device is made again, exclusively.
        mExclusiveNow = true;
        TDevStore* store = mStore;
        if (store->Device && store->Device->Detach(store)) store->Free();
        return false;
      }
      mExclusiveNow = active;
    }
    SLM_ASSERT(mBackBuffer != nullptr, "DXDev3D: no swap chain");
    return ResetRenderStates();
  });
}

bool T3DRenderer9::EndScene() {
  return Guarded([&] {
    // Sends the queued commands to the GPU without waiting for them to finish.
    glFlush();
    return FinishGl();
  });
}

// Waits for the frame's time, reads the back buffer into memory and lets the presenter show it. Of
// the rectangles passed in, only the first source and the first target are used. An exclusive
// renderer fills the whole drawable area; a windowed one draws at the target rectangle, or at the
// source rectangle if none is given, shifted by the panel's offset.
bool T3DRenderer9::Present(const TRect* sourceRects, const TRect* destRects, int32_t count) {
  if (!mBackBuffer) return false;
  const uint32_t now = SysTickCount();
  const uint32_t wait = PresentWaitMs(mRefreshRate, now, gLastPresent.load());
  // Stored before the sleep, so another renderer that presents meanwhile already counts from this
  // frame. The sleep itself is outside the device lock and does not hold up other threads.
  gLastPresent.store(now);
  platform::SleepMs(wait);
  bool ok = true;
  if (mPresenter) {
    ok = Guarded([&] {
      TRect source{0, 0, mBackBufferSize.X, mBackBufferSize.Y};
      if (count > 0 && sourceRects) source = Intersect(sourceRects[0], source);
      if (IsEmptyRect(source)) return true;
      TRect dest;
      if (mExclusive) {
        const TPoint size = mPresenter->DrawableSize();
        dest = TRect{0, 0, size.X, size.Y};
      } else {
        dest = count > 0 && destRects ? destRects[0] : source;
        const TWinPanel* panel = Device ? Device->FindAttached<TWinPanel>() : nullptr;
        const TPoint offset = panel ? panel->OffsetInTopWindow() : TPoint{};
        OffsetRect(dest, offset.X, offset.Y);
      }
      const int32_t w = source.Right - source.Left, h = source.Bottom - source.Top;
      T3DSurface* back = nullptr;
      GetBackBuffer(back);
      // The lock is read-only, so Unlock below frees the memory without uploading the pixels
      // again.
      TSysBitmap* pixels = back->Lock(source, true);
      if (!pixels) {
        LastError = back->LastError;
        return false;
      }
      const bool shown = mPresenter->Present(pixels->ScanLine(0), w, h, StagingPitch(w, 4), dest);
      back->Unlock(pixels);
      if (!shown) {
        // The window or its context went away: the device is lost.
        LastError = k3DErrorOther;
        // With this detail Guarded goes on to CheckDeviceLost, which frees the store and lets the
        // owner build a new device.
        ErrorDetail = k3DDetailLost;
        return false;
      }
      return true;
    });
  }
  // The guarded call may have cost this renderer its last reference, so from here on only the
  // global and a local are used.
  gLastPresent.store(SysTickCount());
  return ok;
}

// Clears colour alone; a call without the target flag succeeds and does nothing, as there is no
// depth surface. Rectangles are cut to both the viewport and the target, and without rectangles
// that whole area is cleared.
bool T3DRenderer9::Clear(const TRect* rects, int32_t count, uint32_t colour, float /*z*/, uint32_t flags) {
  return Guarded([&] {
    if ((flags & k3DClearTarget) == 0) return true;
    if (!BindTarget()) {
      LastError = k3DErrorInvalidCall;
      return false;
    }
    TPoint size;
    mTarget->GetSize(size);
    const TRect bounds = Intersect(mState->Viewport, TRect{0, 0, size.X, size.Y});
    // The colour is packed as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                 (colour >> 24) / 255.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    auto clearRect = [&](const TRect& r) {
      const TRect c = Intersect(r, bounds);
      if (IsEmptyRect(c)) return;
      // A clear of the whole target needs no scissor, and is much cheaper without one.
      if (c == TRect{0, 0, size.X, size.Y}) {
        glDisable(GL_SCISSOR_TEST);
      } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top);
      }
      glClear(GL_COLOR_BUFFER_BIT);
    };
    if (count <= 0 || !rects)
      clearRect(bounds);
    else
      for (int32_t i = 0; i < count; ++i) clearRect(rects[i]);
    // Draws do not set the scissor state themselves, so a test left on would cut them to the last
    // cleared rectangle.
    glDisable(GL_SCISSOR_TEST);
    return FinishGl();
  });
}

// Two-sided drawing is the one state that has to be put back per scene; ApplyDrawState sets
// blending, depth and sampling anew at each draw.
bool T3DRenderer9::ResetRenderStates() {
  mState->TwoSided = true;
  return true;
}

// Holds a reference to the target and resets the viewport to its full size and the depth range to
// 0 .. 1, so a viewport of one's own must be set after this call. A null surface drops the target
// and gives false with an invalid call error.
bool T3DRenderer9::SetRenderTarget(T3DSurface* surface) {
  TDeviceLockGuard lock;
  T3DSurface9* s = nullptr;
  if (surface) {
    s = dynamic_cast<T3DSurface9*>(surface);
    SLM_ASSERT(s != nullptr, "DXDev3D: a render target of another device");
  }
  // The new reference is taken before the old one is dropped; otherwise setting the same surface
  // again could free it in between.
  slm::AddRef(s);
  FreeAndNil(mTarget);
  mTarget = s;
  if (!s) {
    // Nothing is drawn until a target is set again.
    LastError = k3DErrorInvalidCall;
    return false;
  }
  TPoint size;
  s->GetSize(size);
  mState->Viewport = TRect{0, 0, size.X, size.Y};
  mState->MinZ = 0;
  mState->MaxZ = 1;
  return true;
}

T3DSurface* T3DRenderer9::GetRenderTarget() { return mTarget; }

// The surface is made on first use and kept by the renderer. The caller borrows it: no reference
// is added, so it must not be freed.
bool T3DRenderer9::GetBackBuffer(T3DSurface*& surface) {
  surface = nullptr;
  if (!mBackBuffer) return false;
  if (!mBackBufferSurface)
    mBackBufferSurface = New<T3DSurfaceRT>(mBackBuffer, 0, 0, mBackBufferSize, 1, nullptr);
  surface = mBackBufferSurface;
  return true;
}

bool T3DRenderer9::SetViewport(const TRect& rect, float minZ, float maxZ) {
  TDeviceLockGuard lock;
  mState->Viewport = rect;
  mState->MinZ = minZ;
  mState->MaxZ = maxZ;
  return true;
}

// Binds a texture for draws that do not pass their own. Something that is not a 2D or volume
// texture of this device empties the stage, and the call still succeeds. Sampling goes back to
// linear and clamped, whatever the texture's own settings are.
bool T3DRenderer9::SetTexture(int32_t stage, TBaseTexture* texture) {
  TDeviceLockGuard lock;
  if (stage < 0 || stage >= kStageCount) {
    LastError = k3DErrorInvalidCall;
    return false;
  }
  TStage& s = mState->Stages[stage];
  TBaseTexture* t = dynamic_cast<T3DTexture9*>(texture) || dynamic_cast<TVolumeTexture9*>(texture) ? texture : nullptr;
  slm::AddRef(t);
  FreeAndNil(s.Texture);
  s.Texture = t;
  s.MinFilter = s.MagFilter = GL_LINEAR;
  s.WrapS = s.WrapT = s.WrapR = GL_CLAMP_TO_EDGE;
  s.Anisotropy = 1;
  s.LodBias = 0;
  return true;
}

// Turns the stored stages, shaders, constants and modes into GL state for one draw. Textures from
// the list go into their stages along with their own sampling settings; a null entry leaves its
// stage alone. Gives false when no linked program can be had. BindTarget must have run, since the
// target's owner influences the blending.
bool T3DRenderer9::ApplyDrawState(TBaseTexture* const* textures, int32_t textureCount, uint32_t flags) {
  TState& st = *mState;
  bool premultiplied = false;
  T3DTexture9* first = nullptr;
  if (flags & k3DDrawTextures) {
    for (int32_t i = 0; i < textureCount; ++i) {
      auto* t = dynamic_cast<T3DTexture9*>(textures[i]);
      if (!t) continue;
      TStage& s = st.Stages[i];
      slm::AddRef(t);
      FreeAndNil(s.Texture);
      s.Texture = t;
      s.WrapS = WrapOf(t->AddressU);
      s.WrapT = WrapOf(t->AddressV);
      s.MagFilter = t->Filter == k3DFilterPoint ? GL_NEAREST : GL_LINEAR;
      s.MinFilter = s.MagFilter;
      s.Anisotropy = 1;
      s.LodBias = 0;
      // Mip levels are used for linear filtering alone, and only when the adapter reports
      // anisotropy, the same condition under which CreateTexture allocates them.
      if (mSupportsAnisotropy && t->MipMapping && t->Filter == k3DFilterLinear && t->GetLevelCount() > 1) {
        if (t->Anisotropic) s.Anisotropy = static_cast<float>(mAnisotropy);
        s.MinFilter = GL_LINEAR_MIPMAP_LINEAR;
        if (mSupportsLodBias) s.LodBias = t->LodBias;
      }
      premultiplied |= t->Premultiplied;
      if (i == 0) first = t;
    }
  }
  // The program: a pixel shader, or the stand-in for the fixed texture stages.
  uint32_t bits = 0;
  // Stage 0 may hold a texture from an earlier SetTexture, so the fixed program samples it even
  // when this draw passes none.
  if (auto* t0 = dynamic_cast<T3DTexture9*>(st.Stages[0].Texture)) {
    bits |= kFixedTexture;
    if (!first) first = t0;
  }
  if (flags & k3DDrawModulateColor) bits |= kFixedModColor;
  if (flags & k3DDrawModulateAlpha) {
    bits |= kFixedModAlpha;
    if (first && (first->Kind == 1 || (first->Kind == 2 && !first->Premultiplied))) bits |= kFixedAlphaDiffuse;
  }
  if (flags & k3DDrawLighting) bits |= kFixedLighting;
  const TGlProgram* program = nullptr;
  // GL needs a complete program. A vertex shader is therefore paired at draw time with the pixel
  // shader or with a fixed fragment shader, while a pixel shader on its own was already linked
  // with the fixed vertex shader in CreateShader.
  if (st.VertexShader) {
    const uint32_t fragment = st.PixelShader ? st.PixelShader->ShaderObject() : FixedProgram(bits).FragmentShader;
    program = st.VertexShader->ProgramWith(fragment);
  } else if (st.PixelShader) {
    program = &st.PixelShader->Program();
  } else {
    program = &FixedProgram(bits);
  }
  if (!program || program->Program == 0) return false;
  glUseProgram(program->Program);
  if (st.CombinedDirty) {
    float wv[16];
    MultiplyRowMajor(st.Transforms[0], st.Transforms[1], wv);
    MultiplyRowMajor(wv, st.Transforms[2], st.Combined);
    st.CombinedDirty = false;
  }
  // GL reads the row-major product as column-major, so the shader receives the transpose; a row
  // vector times the original matrix equals that transpose times a column vector.
  if (program->Transform >= 0) glUniformMatrix4fv(program->Transform, 1, GL_FALSE, st.Combined);
  if (program->Constants >= 0 && program->ConstantCount > 0)
    glUniform4fv(program->Constants, std::min(program->ConstantCount, kConstantRegisters), &st.PixelConstants[0][0]);
  if (program->VertexConstants >= 0 && program->VertexConstantCount > 0)
    glUniform4fv(program->VertexConstants, std::min(program->VertexConstantCount, kConstantRegisters),
                 &st.VertexConstants[0][0]);
  // Textures and their sampling.
  if (st.Samplers[0] == 0) glGenSamplers(kStageCount, st.Samplers);
  const float maxAnisotropy = platform::OffscreenGlInfo().MaxAnisotropy;
  for (int32_t i = 0; i < kStageCount; ++i) {
    const TStage& s = st.Stages[i];
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    GLuint name2D = 0, name3D = 0;
    if (auto* t = dynamic_cast<T3DTexture9*>(s.Texture))
      name2D = t->Storage() ? t->Storage()->Name : 0;
    else if (auto* v = dynamic_cast<TVolumeTexture9*>(s.Texture))
      name3D = v->Storage() ? v->Storage()->Name : 0;
    // Both targets of the unit are bound, one of them usually to 0, so a texture of the other kind
    // from an earlier draw does not stay behind.
    glBindTexture(GL_TEXTURE_2D, name2D);
    glBindTexture(GL_TEXTURE_3D, name3D);
    if (!name2D && !name3D) {
      glBindSampler(static_cast<GLuint>(i), 0);
      continue;
    }
    const GLuint sampler = st.Samplers[i];
    // A sampler object overrides the parameters stored in the texture, so one texture can be
    // filtered differently in two stages without changing it.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, s.MinFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.MagFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.WrapS);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.WrapT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, s.WrapR);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.LodBias);
    if (maxAnisotropy > 1) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, std::min(s.Anisotropy, maxAnisotropy));
    glBindSampler(static_cast<GLuint>(i), sampler);
  }
  // The creation and lock code binds textures without choosing a unit, so unit 0 is made the
  // active one again.
  glActiveTexture(GL_TEXTURE0);
  // Blending.
  glEnable(GL_BLEND);
  switch (mBlendMode) {
    case k3DBlendMaximum:
      // GL ignores the blend factors with GL_MAX: the larger value of each channel is taken.
      glBlendEquation(GL_MAX);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case k3DBlendSeparateAlpha:
      glBlendEquation(GL_FUNC_ADD);
      // Alpha adds up as coverage: 0.5 over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75, where weighting the
      // source alpha with itself would give 0.5.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default: {
      glBlendEquation(GL_FUNC_ADD);
      const T3DTexture9* owner = mTarget ? mTarget->Owner() : nullptr;
      // Colours of a premultiplied texture already contain their alpha and must not be multiplied
      // again: half-transparent red is stored as 0.5, 0, 0 and gives 1, 0.5, 0.5 over white.
      // Drawing ordinary colours into a premultiplied target needs the separate alpha factors
      // instead, so that its alpha stays coverage.
      if (premultiplied)
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      else if (owner && owner->Premultiplied)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    }
  }
  glDisable(GL_DEPTH_TEST);
  if (st.TwoSided) {
    glDisable(GL_CULL_FACE);
  } else {
    // Faces counter-clockwise on the screen go; with rows top first, those are GL's clockwise ones.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
  }
  return true;
}

// Draws the range chosen with SetRange. The target is bound first, then textures, program and
// blending, then the vertex layout. A vertex list of another kind, a missing target or a missing
// program ends the call with an invalid call error and no drawing.
bool T3DRenderer9::DrawPrimitives(TBaseTexture* const* textures, int32_t textureCount, T3DVertexList* list,
                                  uint32_t flags) {
  SLM_ASSERT(textureCount >= 0 && textureCount <= kStageCount && (textureCount == 0 || textures),
             "DXDev3D: texture count does not match");
  return Guarded([&] {
    auto* vertices = dynamic_cast<T3DVertexList9*>(list);
    if (!vertices || !BindTarget() || !ApplyDrawState(textures, textureCount, flags)) {
      LastError = k3DErrorInvalidCall;
      return false;
    }
    const platform::TGlThreadObjects& o = platform::ThreadGlObjects();
    glBindVertexArray(o.VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertices->Buffer());
    const GLsizei stride = vertices->Stride();
    auto at = [](int32_t offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)); };
    // Positions use attribute 0, diffuse 1, specular 2 and the texture sets 4 and up. Attribute
    // arrays stay enabled from one draw to the next, so an element the list lacks has to be
    // switched off and given a constant.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    if (vertices->DiffuseOffset() >= 0) {
      glEnableVertexAttribArray(1);
      // GL_BGRA makes GL read the four bytes in the order blue, green, red, alpha, which is how a
      // packed ARGB colour lies in little-endian memory.
      glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(vertices->DiffuseOffset()));
    } else {
      glDisableVertexAttribArray(1);
      // White leaves a texture unchanged when the diffuse colour modulates it; the zero used for
      // specular below adds nothing.
      glVertexAttrib4f(1, 1, 1, 1, 1);
    }
    if (vertices->SpecularOffset() >= 0) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(vertices->SpecularOffset()));
    } else {
      glDisableVertexAttribArray(2);
      glVertexAttrib4f(2, 0, 0, 0, 0);
    }
    for (int32_t i = 0; i < kStageCount; ++i) {
      const GLuint location = static_cast<GLuint>(4 + i);
      if (i < vertices->TextureSets()) {
        glEnableVertexAttribArray(location);
        // A texture set is two floats, 8 bytes: with TexOffset 16, set 2 begins at byte 32 of the
        // vertex.
        glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, at(vertices->TexOffset() + 8 * i));
      } else {
        glDisableVertexAttribArray(location);
        glVertexAttrib2f(location, 0, 0);
      }
    }
    glDrawArrays(ModeOf(vertices->PrimitiveType()), vertices->Start(),
                 VerticesOf(vertices->PrimitiveType(), vertices->PrimitiveCount()));
    // The stages release the textures of this draw so that the renderer does not keep them alive.
    // This also empties a stage that SetTexture filled, if its number is below textureCount.
    if (flags & k3DDrawTextures)
      for (int32_t i = 0; i < textureCount; ++i) FreeAndNil(mState->Stages[i].Texture);
    return FinishGl();
  });
}

// Makes a 2D texture of the given kind with undefined contents. A size below 1 or above the GL
// limit is refused before GL is called. Kinds 1 and 2, for which GetSurface makes render target
// surfaces, have a single level.
T3DTexture* T3DRenderer9::CreateTexture(uint8_t kind, int32_t width, int32_t height, bool mipMaps) {
  SLM_ASSERT(kind <= 4, "DXDev3D: texture kind out of range");
  return CreateListed(&TDevStore::Textures, [&]() -> T3DTexture9* {
    const TGlFormat& f = GlFormatOfKind(kind);
    const int32_t limit = platform::OffscreenGlInfo().MaxTextureSize;
    if (width <= 0 || height <= 0 || width > limit || height > limit) {
      LastError = k3DErrorInvalidCall;
      return nullptr;
    }
    int32_t levels = 1;
    const bool managed = kind == 0 || kind == 3 || kind == 4;
    if (managed && mipMaps && mSupportsAnisotropy)
      for (int32_t s = std::max(width, height); s > 1; s >>= 1) ++levels;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    for (int32_t l = 0; l < levels; ++l)
      glTexImage2D(GL_TEXTURE_2D, l, static_cast<GLint>(f.InternalFormat), std::max(width >> l, 1),
                   std::max(height >> l, 1), 0, f.Format, f.Type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The highest level has to match what was allocated, or GL treats the texture as incomplete
    // under a mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.Swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!FinishGl()) {
      DeleteGlTexture(name);
      return nullptr;
    }
    return New<T3DTexture9>(mStore, std::make_shared<TGlTextureObject>(name, GL_TEXTURE_2D), kind,
                            TPoint{width, height}, levels);
  });
}

// Makes a volume with one level; the 3D size limit, separate from the one for 2D textures, applies
// to the depth as well.
TVolumeTexture* T3DRenderer9::CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) {
  return CreateListed(&TDevStore::VolumeTextures, [&]() -> TVolumeTexture9* {
    const int32_t limit = platform::OffscreenGlInfo().Max3DTextureSize;
    if (width <= 0 || height <= 0 || depth <= 0 || width > limit || height > limit || depth > limit) {
      LastError = k3DErrorInvalidCall;
      return nullptr;
    }
    const TGlFormat& f = GlFormatOfKind(kVolumeKind);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(f.InternalFormat), width, height, depth, 0, f.Format, f.Type,
                 nullptr);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (!FinishGl()) {
      DeleteGlTexture(name);
      return nullptr;
    }
    return New<TVolumeTexture9>(mStore, std::make_shared<TGlTextureObject>(name, GL_TEXTURE_3D), width, height, depth);
  });
}

T3DVertexList* T3DRenderer9::CreateVertexList(int32_t vertexCount, uint32_t flags, int32_t textureSets) {
  return CreateListed(&TDevStore::VertexLists, [&]() -> T3DVertexList9* {
    if (vertexCount <= 0) {
      LastError = k3DErrorInvalidCall;
      return nullptr;
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The list takes over the buffer name before the storage is allocated. If that fails, dropping
    // the reference disposes the list and deletes the buffer with it. The stride for the
    // allocation also comes from the list, which works out the vertex layout.
    TRef<T3DVertexList9> list = MakeRef<T3DVertexList9>(mStore, buffer, vertexCount, flags, textureSets);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * list->Stride(), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return FinishGl() ? list.Detach() : nullptr;
  });
}

// Copies pairs of rectangles from one surface to another, scaling with the nearest pixel where the
// sizes differ. Both arrays must hold count entries. The loop stops at the first pair GL refuses;
// the pairs before it stay copied.
bool T3DRenderer9::StretchRects(T3DSurface* source, T3DSurface* dest, const TRect* sourceRects,
                                const TRect* destRects, int32_t count) {
  auto* from = dynamic_cast<T3DSurface9*>(source);
  auto* to = dynamic_cast<T3DSurface9*>(dest);
  SLM_ASSERT(from != nullptr, "DXDev3D: StretchRects source of another device");
  SLM_ASSERT(to != nullptr, "DXDev3D: StretchRects target of another device");
  return Guarded([&] {
    const platform::TGlThreadObjects& o = platform::ThreadGlObjects();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.DrawFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to->Storage()->Name, to->Level());
    // The thread's draw framebuffer now holds the destination. Without this update BindTarget
    // could take its old target for still attached and draw into the wrong texture.
    tAttachedSerial = to->Serial();
    AttachForReading(*from->Storage(), from->Level(), 0);
    // A scissor rectangle would also cut a blit.
    glDisable(GL_SCISSOR_TEST);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
      const TRect& s = sourceRects[i];
      const TRect& d = destRects[i];
      glBlitFramebuffer(s.Left, s.Top, s.Right, s.Bottom, d.Left, d.Top, d.Right, d.Bottom, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
      ok = glGetError() == GL_NO_ERROR;
      if (!ok) LastError = k3DErrorInvalidCall;
    }
    DetachReading();
    to->Storage()->HasContent = true;
    return ok && FinishGl();
  });
}

void T3DRenderer9::SetBlendMode(uint8_t mode) { mBlendMode = mode; }

bool T3DRenderer9::SetTransform(int32_t kind, const float* matrix) {
  SLM_ASSERT(kind >= k3DTransformWorld && kind <= k3DTransformProjection, "DXDev3D: transform kind out of range");
  TDeviceLockGuard lock;
  std::memcpy(mState->Transforms[kind], matrix, sizeof(float) * 16);
  mState->CombinedDirty = true;
  return true;
}

// Lasts until the next BeginScene, which turns two-sided drawing back on through
// ResetRenderStates.
bool T3DRenderer9::SetTwoSided(bool on) {
  TDeviceLockGuard lock;
  mState->TwoSided = on;
  return true;
}

// GL has its pixel centres halfway between whole coordinates, so unlike with Direct3D 9 vertices
// need no half-pixel shift to match texels with pixels.
void T3DRenderer9::GetPixelCenter(TFloatPoint& center) { center = TFloatPoint{0, 0}; }

// Compiles GLSL text. A pixel shader is linked at once with the fixed vertex shader, so its link
// errors show here. A vertex shader is linked in ProgramWith when its partner is known, so those
// errors come up at draw time.
T3DShader* T3DRenderer9::CreateShader(const TByteString& code, bool isVertexShader) {
  return CreateListed(&TDevStore::Shaders, [&]() -> T3DShader9* {
    const std::string source = code.ToStdString();
    std::string log;
    const GLuint shader = CompileGlShader(isVertexShader ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, log);
    TGlProgram program;
    if (shader && !isVertexShader) {
      program = LinkGlProgram(FixedVertexShader(), shader, log);
      // No T3DShader9 exists yet to own the compiled shader, so a failed link has to delete it
      // here.
      if (!program.Program) glDeleteShader(shader);
    }
    if (!shader || (!isVertexShader && !program.Program)) {
      LogWrite("T3DRenderer9.CreateShader: " + log);
      LastError = k3DErrorInvalidCall;
      return nullptr;
    }
    FinishGl();
    return New<T3DShader9>(mStore, isVertexShader, shader, program);
  });
}

// Null clears both shaders and returns to the fixed program. Setting one kind leaves the other in
// place, so a vertex and a pixel shader can be set one after the other.
bool T3DRenderer9::SetShader(T3DShader* shader) {
  TDeviceLockGuard lock;
  auto* s = dynamic_cast<T3DShader9*>(shader);
  if (!s) {
    FreeAndNil(mState->PixelShader);
    FreeAndNil(mState->VertexShader);
    return true;
  }
  T3DShader9*& slot = s->IsVertexShader() ? mState->VertexShader : mState->PixelShader;
  slm::AddRef(s);
  FreeAndNil(slot);
  slot = s;
  return true;
}

// Copies four floats per register into the local table, whatever number of components is passed;
// the values reach GL with the next draw. The range must fit in 256 registers: 6 from register 250
// fit, 7 are refused.
bool T3DRenderer9::SetShaderConstants(int32_t startRegister, const float* data, int32_t /*components*/, int32_t count,
                                      bool isVertexShader) {
  TDeviceLockGuard lock;
  if (startRegister < 0 || count < 0 || startRegister + count > kConstantRegisters || (count > 0 && !data)) {
    LastError = k3DErrorInvalidCall;
    return false;
  }
  float(*registers)[4] = isVertexShader ? mState->VertexConstants : mState->PixelConstants;
  std::memcpy(registers[startRegister], data, sizeof(float) * 4 * size_t(count));
  return true;
}

// --- T3DSurface9 --------------------------------------------------------------------------------------------

// --- TLevelLocks ---------------------------------------------------------------------------------------------

struct TLevelLocks::TLock {
  TSysBitmap* Bitmap;
  TStagingLease* Lease;  // owned by the bitmap
  int32_t Level;
  T3DBox Box;
  uint8_t Kind;
  bool ReadOnly;
};

TLevelLocks::TLevelLocks() = default;
TLevelLocks::~TLevelLocks() = default;

// Gives a part of a texture level as a bitmap in staging memory. Changes to it reach the texture
// at Unlock, and only for a writable lock. Several locks can be open together, since each has its
// own record. The box must be clipped by the caller and is refused if it is empty.
TSysBitmap* TLevelLocks::Lock(const TGlTextureRef& storage, int32_t level, const T3DBox& box, uint8_t kind,
                              bool readOnly, uint8_t& error, uint8_t& detail) {
  TDeviceLockGuard lock;
  detail = k3DDetailNone;
  if (!storage || box.Right <= box.Left || box.Bottom <= box.Top || box.Back <= box.Front) {
    error = k3DErrorInvalidCall;
    return nullptr;
  }
  if (!platform::MakeThreadGlCurrent()) {
    error = k3DErrorOther;
    detail = k3DDetailLost;
    return nullptr;
  }
  const TGlFormat& f = GlFormatOfKind(kind);
  // The slices of a volume lie one below another in the bitmap: a box 16 wide, 16 high and 4 deep
  // gives a bitmap of 16 x 64.
  const int32_t w = box.Right - box.Left, h = box.Bottom - box.Top, d = box.Back - box.Front;
  const int32_t pitch = StagingPitch(w, f.BytesPerPixel);
  const size_t slice = size_t(pitch) * size_t(h);
  TStagingLease* lease = TStagingLease::Take(slice * size_t(d));
  // A writable lock of a texture that nothing has written yet skips the slow read from the GPU;
  // the caller is expected to fill the whole box then.
  if (readOnly || storage->HasContent) {
    // GL pads rows to 4 bytes with this setting, which has to agree with the pitch from
    // StagingPitch, or the rows would be sheared.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (int32_t z = 0; z < d; ++z) {
      AttachForReading(*storage, level, box.Front + z);
      glReadPixels(box.Left, box.Top, w, h, f.Format, f.Type, lease->Data() + slice * size_t(z));
    }
    DetachReading();
    error = MapD3DResult(glGetError(), detail);
    if (error != k3DErrorNone) {
      // No bitmap owns the lease yet, so it is freed by hand.
      lease->Free();
      return nullptr;
    }
    // The X channel of an opaque target reads as opaque.
    if (f.OpaqueAlpha && f.BytesPerPixel == 4) ForceOpaque(lease->Data(), slice * size_t(d));
  }
  TSysBitmap* bitmap = LockedBitmap(lease, w, h * d, pitch, PixelFormatOfD3DFormat(f.D3DFormat));
  mLocks.push_back(TLock{bitmap, lease, level, box, kind, readOnly});
  error = k3DErrorNone;
  return bitmap;
}

// Finds the record by the bitmap pointer, uploads the pixels of a writable lock and frees the
// bitmap. A bitmap not locked here is refused and left to the caller; otherwise it is freed and
// set to null even when the upload fails, so a failed Unlock cannot be repeated.
bool TLevelLocks::Unlock(const TGlTextureRef& storage, TSysBitmap*& bitmap, uint8_t& error, uint8_t& detail) {
  TDeviceLockGuard lock;
  auto it = std::find_if(mLocks.begin(), mLocks.end(), [&](const TLock& l) { return l.Bitmap == bitmap; });
  if (it == mLocks.end()) {
    error = k3DErrorInvalidCall;
    return false;
  }
  const TLock l = *it;
  mLocks.erase(it);
  bool ok = true;
  if (!l.ReadOnly) {
    ok = storage && platform::MakeThreadGlCurrent();
    if (ok) {
      const TGlFormat& f = GlFormatOfKind(l.Kind);
      const T3DBox& b = l.Box;
      glBindTexture(storage->Target, storage->Name);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
      if (storage->Target == GL_TEXTURE_3D)
        glTexSubImage3D(GL_TEXTURE_3D, l.Level, b.Left, b.Top, b.Front, b.Right - b.Left, b.Bottom - b.Top,
                        b.Back - b.Front, f.Format, f.Type, l.Lease->Data());
      else
        glTexSubImage2D(GL_TEXTURE_2D, l.Level, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, f.Format, f.Type,
                        l.Lease->Data());
      glBindTexture(storage->Target, 0);
      error = MapD3DResult(glGetError(), detail);
      ok = error == k3DErrorNone;
      storage->HasContent = true;
    } else {
      error = k3DErrorOther;
      detail = k3DDetailLost;
    }
  }
  // Freed after the upload, because the bitmap owns the staging memory the pixels come from.
  FreeAndNil(bitmap);
  return ok;
}

// --- T3DSurface9 --------------------------------------------------------------------------------------------

T3DSurface9::T3DSurface9(TGlTextureRef storage, int32_t level, int32_t layer, const TPoint& size, uint8_t kind,
                         T3DTexture9* owner)
    : mStorage(std::move(storage)),
      mLevel(level),
      mLayer(layer),
      mSize(size),
      mKind(kind),
      mOwner(owner),
      mSerial(gNextSerial.fetch_add(1)) {}

TPixelFormat* T3DSurface9::GetPixelFormat() {
  TPixelFormat* format = PixelFormatOfD3DFormat(GlFormatOfKind(mKind).D3DFormat);
  SLM_ASSERT(format != nullptr, "DXDev3D: surface format out of range");
  return format;
}

// The rectangle is clipped to the surface first, so the bitmap may be smaller than asked for, and
// its first pixel is the clipped corner: a Left of -5 starts at column 0.
TSysBitmap* T3DSurface9::Lock(const TRect& rect, bool readOnly) {
  const TRect r = Intersect(rect, TRect{0, 0, mSize.X, mSize.Y});
  uint8_t error = k3DErrorNone, detail = k3DDetailNone;
  TSysBitmap* bitmap = mLocks.Lock(mStorage, mLevel, T3DBox{r.Left, r.Top, r.Right, r.Bottom, mLayer, mLayer + 1},
                                   mKind, readOnly, error, detail);
  LastError = error;
  ErrorDetail = detail;
  return bitmap;
}

bool T3DSurface9::Unlock(TSysBitmap*& bitmap) {
  SLM_ASSERT(mStorage != nullptr, "DXDev3D: Unlock without a surface");
  SLM_ASSERT(bitmap != nullptr, "DXDev3D: Unlock without a bitmap");
  uint8_t error = k3DErrorNone, detail = k3DDetailNone;
  const bool ok = mLocks.Unlock(mStorage, bitmap, error, detail);
  LastError = error;
  ErrorDetail = detail;
  return ok;
}

bool T3DSurface9::CopyToBitmap(TSysBitmap* target) {
  if (!target) return false;
  TSysBitmap* locked = Lock(TRect{0, 0, mSize.X, mSize.Y}, true);
  if (!locked) return false;
  target->CopyRect(TRect{0, 0, mSize.X, mSize.Y}, locked, TPoint{0, 0}, 0);
  return Unlock(locked);
}

// --- TSurfaceReadBack ----------------------------------------------------------------------------------

TSurfaceReadBack::~TSurfaceReadBack() {
  TDeviceLockGuard lock;
  if (!platform::MakeThreadGlCurrent()) return;
  for (TSlot& slot : mSlots) {
    if (slot.Fence) glDeleteSync(static_cast<GLsync>(slot.Fence));
    if (slot.Buffer) glDeleteBuffers(1, &slot.Buffer);
  }
}

// The size of the oldest queued picture, the one Collect delivers next, so the caller can size its
// memory before collecting.
TPoint TSurfaceReadBack::PendingSize() const { return mPending > 0 ? mSlots[mFirst].Size : TPoint{0, 0}; }

// Starts copying a surface into a GPU buffer without waiting for it; Collect fetches the pixels
// later. The slots form a ring read from mFirst, and the call is refused when it is full. The
// format must be four-byte BGRA. On failure mPending is not raised, so the next call uses the same
// slot again.
bool TSurfaceReadBack::Queue(T3DSurface* surface) {
  auto* source = dynamic_cast<T3DSurface9*>(surface);
  if (!source || !source->Storage() || mPending == kBuffers) return false;
  const TGlFormat& f = GlFormatOfKind(source->Kind());
  if (f.BytesPerPixel != 4 || f.Format != GL_BGRA) return false;
  TPoint size;
  source->GetSize(size);
  TDeviceLockGuard lock;
  if (!platform::MakeThreadGlCurrent()) return false;
  TSlot& slot = mSlots[(mFirst + mPending) % kBuffers];
  const size_t bytes = size_t(size.X) * size_t(size.Y) * 4;
  if (!slot.Buffer) glGenBuffers(1, &slot.Buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.Buffer);
  // The buffer grows when a picture needs more room and is not shrunk for a smaller one.
  if (slot.Capacity < bytes) {
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    slot.Capacity = bytes;
  }
  if (slot.Fence) glDeleteSync(static_cast<GLsync>(std::exchange(slot.Fence, nullptr)));  // of a failed Collect
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  AttachForReading(*source->Storage(), source->Level(), 0);
  // With a pack buffer bound, the null pointer means offset 0 in that buffer, so the pixels stay
  // on the GPU side and the call does not wait for them.
  glReadPixels(0, 0, size.X, size.Y, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  DetachReading();
  // Must be undone: TLevelLocks::Lock passes a memory address to glReadPixels, which GL would take
  // for a buffer offset while a pack buffer is bound.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  slot.Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // The fence must reach the GPU, or a wait on it from this context could wait for ever.
  glFlush();
  if (glGetError() != GL_NO_ERROR || !slot.Fence) {
    if (slot.Fence) glDeleteSync(static_cast<GLsync>(slot.Fence));
    slot.Fence = nullptr;
    slot.Capacity = 0;  // allocate anew next time
    return false;
  }
  slot.Size = size;
  ++mPending;
  return true;
}

// Waits for the oldest queued copy and writes it as rows of three-byte BGR, pitch bytes apart. A
// pitch too small for the width is refused and leaves the picture queued; after that point the
// picture is used up even if the wait or the mapping fails, so later pictures are not held back.
bool TSurfaceReadBack::Collect(uint8_t* dest, int32_t pitch) {
  if (mPending == 0 || !dest) return false;
  TSlot& slot = mSlots[mFirst];
  const int32_t w = slot.Size.X, h = slot.Size.Y;
  if (pitch < w * 3) return false;
  mFirst = (mFirst + 1) % kBuffers;
  --mPending;
  TDeviceLockGuard lock;
  if (!platform::MakeThreadGlCurrent()) return false;
  auto fence = static_cast<GLsync>(std::exchange(slot.Fence, nullptr));
  const GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
  glDeleteSync(fence);
  if (waited == GL_WAIT_FAILED) return false;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.Buffer);
  const auto* pixels = static_cast<const uint8_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(w) * h * 4, GL_MAP_READ_BIT));
  if (pixels) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* from = pixels + size_t(y) * size_t(w) * 4;
      uint8_t* to = dest + size_t(y) * size_t(pitch);
      // The fourth byte, alpha, is dropped: a row of 2 pixels shrinks from 8 bytes to 6.
      for (int32_t x = 0; x < w; ++x, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return pixels != nullptr;
}

// --- T3DTexture9 ------------------------------------------------------------------------------------------

T3DTexture9::T3DTexture9(TDevStore* store, TGlTextureRef storage, uint8_t kind, const TPoint& size, int32_t levels)
    : TStoreMember(store), mStorage(std::move(storage)), mSize(size), mLevels(levels) {
  Kind = kind;
  mSurfaces.resize(static_cast<size_t>(levels), nullptr);
}

// Surfaces may be held elsewhere, for instance as a render target. They are told to forget this
// texture first, so that ApplyDrawState does not ask a destroyed owner about premultiplied alpha.
void T3DTexture9::Dispose() {
  {
    TDeviceLockGuard lock;
    LeaveStore(this, &TDevStore::Textures);
    for (T3DSurface9*& s : mSurfaces)
      if (s) {
        s->ForgetOwner();
        FreeAndNil(s);
      }
    mSurfaces.clear();
    mStorage.reset();
  }
  T3DTexture::Dispose();
}

int32_t T3DTexture9::GetLevelCount() { return mStorage ? mLevels : 0; }

// Surfaces are made on first use and kept by the texture, so the caller borrows the result. Sides
// are halved per level but do not go below 1: level 7 of 256 x 64 is 2 x 1.
T3DSurface* T3DTexture9::GetSurface(int32_t level) {
  if (!mStorage || level < 0 || level >= mLevels) return nullptr;
  T3DSurface9*& s = mSurfaces[static_cast<size_t>(level)];
  if (!s) {
    const TPoint size{std::max(mSize.X >> level, 1), std::max(mSize.Y >> level, 1)};
    if (Kind == 1 || Kind == 2)
      s = New<T3DSurfaceRT>(mStorage, level, 0, size, Kind, this);
    else
      s = New<T3DSurface9>(mStorage, level, 0, size, Kind, this);
  }
  return s;
}

// --- TVolumeTexture9 ----------------------------------------------------------------------------------------

TVolumeTexture9::TVolumeTexture9(TDevStore* store, TGlTextureRef storage, int32_t width, int32_t height,
                                 int32_t depth)
    : TStoreMember(store), mStorage(std::move(storage)), mWidth(width), mHeight(height), mDepth(depth) {}

void TVolumeTexture9::Dispose() {
  LeaveStore(this, &TDevStore::VolumeTextures);
  mStorage.reset();
  TVolumeTexture::Dispose();
}

// Only level 0 exists. The box is cut to the volume, so the bitmap can be smaller than requested,
// and the lock is a writable one, so UnlockBox uploads it again.
TSysBitmap* TVolumeTexture9::LockBox(int32_t level, const T3DBox& box) {
  if (level != 0) {
    LastError = k3DErrorInvalidCall;
    return nullptr;
  }
  const T3DBox b{std::max(box.Left, 0),         std::max(box.Top, 0),         std::min(box.Right, mWidth),
                 std::min(box.Bottom, mHeight), std::max(box.Front, 0),       std::min(box.Back, mDepth)};
  uint8_t error = k3DErrorNone, detail = k3DDetailNone;
  TSysBitmap* bitmap = mLocks.Lock(mStorage, 0, b, kVolumeKind, false, error, detail);
  LastError = error;
  ErrorDetail = detail;
  return bitmap;
}

bool TVolumeTexture9::UnlockBox(int32_t /*level*/, TSysBitmap*& bitmap) {
  SLM_ASSERT(bitmap != nullptr, "DXDev3D: UnlockBox without a bitmap");
  uint8_t error = k3DErrorNone, detail = k3DDetailNone;
  const bool ok = mLocks.Unlock(mStorage, bitmap, error, detail);
  LastError = error;
  ErrorDetail = detail;
  return ok;
}

// --- T3DVertexList9 ----------------------------------------------------------------------------------------

T3DVertexList9::T3DVertexList9(TDevStore* store, uint32_t buffer, int32_t vertexCount, uint32_t flags,
                               int32_t textureSets)
    : TStoreMember(store), mBuffer(buffer), mVertexCount(vertexCount), mFlags(flags) {
  mTextureSets = textureSets >= 1 && textureSets <= 8 ? textureSets : 0;
  // Lays out the vertex with the position in bytes 0 to 11 and then the elements named by the
  // flags, without gaps. Diffuse and one texture set give diffuse at 12, coordinates at 16 and a
  // stride of 24. Fill and DrawPrimitives take a negative offset to mean that an element is
  // absent.
  int32_t offset = 12;
  if (flags & k3DVertexNormal) {
    mNormal = offset;
    offset += 12;
  }
  if (flags & k3DVertexDiffuse) {
    mDiffuse = offset;
    offset += 4;
  }
  if (flags & k3DVertexSpecular) {
    mSpecular = offset;
    offset += 4;
  }
  if (mTextureSets > 0) {
    mTex = offset;
    offset += 8 * mTextureSets;
  }
  mStride = offset;
}

void T3DVertexList9::Dispose() {
  LeaveStore(this, &TDevStore::VertexLists);
  // A zero buffer makes a later Fill fail instead of writing to a deleted name.
  DeleteGlBuffer(std::exchange(mBuffer, 0));
  T3DVertexList::Dispose();
}

// The start is a vertex index, but the count is a number of primitives, which VerticesOf converts
// when drawing. The values are stored as given, so the caller has to keep the range inside the
// list.
bool T3DVertexList9::SetRange(int32_t start, int32_t count, uint8_t primitiveType) {
  mStart = start;
  mCount = count;
  mType = primitiveType;
  return true;
}

// Packs vertices from the wide T3DVertex form into the list's own layout and uploads them. The
// first index counts in the source array and startVertex in the buffer: at stride 24, startVertex
// 10 writes from byte 240. The range must fit in the list's vertex count.
bool T3DVertexList9::Fill(int32_t startVertex, const T3DVertex* vertices, int32_t first, int32_t count) {
  TDeviceLockGuard lock;
  if (!mBuffer || startVertex < 0 || count < 0 || startVertex + count > mVertexCount || (count > 0 && !vertices)) {
    LastError = k3DErrorInvalidCall;
    return false;
  }
  if (!platform::MakeThreadGlCurrent()) {
    LastError = k3DErrorOther;
    ErrorDetail = k3DDetailLost;
    return false;
  }
  // Sized for the whole list at once, so later calls need no new memory.
  if (mScratch.size() < size_t(mVertexCount) * size_t(mStride)) mScratch.resize(size_t(mVertexCount) * size_t(mStride));
  uint8_t* out = mScratch.data();
  for (int32_t i = 0; i < count; ++i, out += mStride) {
    const T3DVertex& v = vertices[first + i];
    // Copies three floats from the address of X, so X, Y and Z have to stay next to one another in
    // T3DVertex; the normal below relies on the same.
    std::memcpy(out, &v.X, 12);
    if (mNormal >= 0) std::memcpy(out + mNormal, &v.NX, 12);
    if (mDiffuse >= 0) std::memcpy(out + mDiffuse, &v.Diffuse, 4);
    if (mSpecular >= 0) std::memcpy(out + mSpecular, &v.Specular, 4);
    if (mTex >= 0) std::memcpy(out + mTex, v.Tex, size_t(8) * size_t(mTextureSets));
  }
  glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(startVertex) * mStride, GLsizeiptr(count) * mStride, mScratch.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  uint8_t detail = k3DDetailNone;
  LastError = MapD3DResult(glGetError(), detail);
  ErrorDetail = detail;
  return LastError == k3DErrorNone;
}

// --- T3DShader9 ---------------------------------------------------------------------------------------------

T3DShader9::T3DShader9(TDevStore* store, bool isVertexShader, uint32_t shader, const TGlProgram& program)
    : TStoreMember(store), mIsVertexShader(isVertexShader), mShader(shader), mProgram(program) {}

// Deletes the programs made by pairing as well as the shader's own. The fragment shaders used in
// the pairs belong to others and are left alone.
void T3DShader9::Dispose() {
  {
    TDeviceLockGuard lock;
    LeaveStore(this, &TDevStore::Shaders);
    for (auto& pair : mPairs) DeleteGlProgram(pair.second.Program);
    mPairs.clear();
    DeleteGlProgram(std::exchange(mProgram.Program, 0));
    DeleteGlShader(std::exchange(mShader, 0));
  }
  T3DShader::Dispose();
}

// Links this vertex shader with a fragment shader and remembers the program, so the cost falls on
// the first draw with that pair. Gives null for a pixel shader or a failed link; a failure is not
// remembered, so the next draw tries again and logs again. Use the returned pointer at once, as
// adding a further pair may move the entries.
const TGlProgram* T3DShader9::ProgramWith(uint32_t fragmentShader) {
  if (!mIsVertexShader) return nullptr;
  for (const auto& pair : mPairs)
    if (pair.first == fragmentShader) return &pair.second;
  std::string log;
  TGlProgram program = LinkGlProgram(mShader, fragmentShader, log);
  if (!program.Program) {
    LogWrite("T3DShader9: " + log);
    return nullptr;
  }
  mPairs.emplace_back(fragmentShader, program);
  return &mPairs.back().second;
}

}  // namespace slm
