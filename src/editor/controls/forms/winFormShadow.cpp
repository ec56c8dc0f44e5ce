/*
 * Hooks a shadow object into an existing window's message procedure and keeps rectangles inside
 * monitor work areas. TShadow::Create swaps the window's procedure for its own and leaves one
 * reference with it; WindowProc passes each message on first, then counts an update or, on
 * WM_DESTROY, puts the old procedure back and drops that reference. The monitor helpers are
 * independent of the shadow and share just the list built by MonitorWorkAreas.
 */
#include "editor/controls/forms/winFormShadow.h"

#include <vector>

#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowMessages.h"
#include "render/device/kxScreen.h"

namespace slm::winformshadow {

namespace p = platform;

namespace {

constexpr char16_t kLayeredClass[] = u"TLayeredForm";
constexpr uint32_t kLayeredExStyle = p::WS_EX_LAYERED | p::WS_EX_TOOLWINDOW | p::WS_EX_TRANSPARENT;

bool RegisterLayeredClass() {
  p::WNDCLASS existing;
  if (p::GetClassInfo(kLayeredClass, existing)) return true;
  p::WNDCLASS wc;
  wc.ClassName = kLayeredClass;
  wc.WndProc = p::MakeWndProc([](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) { return p::DefWindowProc(w, m, wp, lp); });
  return p::RegisterClass(wc) != 0;
}

}  // namespace

// --- layered window --------------------------------------------------------------------------------

void TLayeredForm::Dispose() {
  // mHandle is cleared before the window is destroyed, so code that runs during the destruction
  // already finds no handle here.
  if (HWND window = mHandle) {
    mHandle = nullptr;
    p::DestroyWindow(window);
  }
  TRefObject::Dispose();
}

HWND TLayeredForm::Handle() {
  // A failed registration or creation leaves mHandle null, so the next call tries again.
  if (!mHandle && RegisterLayeredClass())
    mHandle = p::CreateWindowEx(kLayeredExStyle, kLayeredClass, u"", p::WS_POPUP, 0, 0, 0, 0, mOwner, 0, nullptr);
  return mHandle;
}

// SDL windows have whole-window opacity only: a picture with an alpha per pixel cannot be shown.
bool LayeredShadowsAvailable() { return false; }

bool FinalizeFormShadow() {
  p::WNDCLASS existing;
  return p::GetClassInfo(kLayeredClass, existing) && p::UnregisterClass(kLayeredClass);
}

// --- shadow ----------------------------------------------------------------------------------------

TShadow::TShadow(HWND window, uint32_t colour, double blurRadius, double angle, int32_t distance)
    : mDistance(distance), mAngle(angle), mColour(colour), mBlur(blurRadius), mWindow(window) {}

TShadow* TShadow::Create(HWND window, uint32_t colour, double blurRadius, double angle, int32_t distance) {
  SLM_ASSERT(window != nullptr && p::IsWindow(window), "TShadow.Create: the window does not exist");
  TRef<TShadow> shadow = TRef<TShadow>::Adopt(new TShadow(window, colour, blurRadius, angle, distance));
  shadow->AfterConstruction();
  TShadow* self = shadow.Get();
  // The lambda holds a bare pointer and no reference. mProc is stored before it is installed
  // because Detach compares the window's current procedure with it.
  self->mProc = p::MakeWndProc([self](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) { return self->WindowProc(w, m, wp, lp); });
  self->mOldProc = p::SetWindowProc(window, self->mProc);
  // The window's procedure holds the reference from here on.
  return shadow.Detach();
}

void TShadow::Dispose() {
  Detach();
  TRefObject::Dispose();
}

void TShadow::Detach() {
  // Only our own procedure is taken out; one installed over it meanwhile stays.
  if (mWindow && p::IsWindow(mWindow) && p::GetWindowProc(mWindow) == mProc) p::SetWindowProc(mWindow, mOldProc);
  mWindow = nullptr;
  mLayered = TRef<TLayeredForm>();
}

p::LRESULT TShadow::WindowProc(HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  // Keeps the object alive until the return. If the old procedure destroys the window while
  // handling WM_CLOSE, a nested WM_DESTROY frees the procedure's reference, and mUpdates is still
  // written afterwards.
  TRef<TShadow> hold = TRef<TShadow>::Share(this);
  const p::LRESULT result = mOldProc ? p::CallWindowProc(mOldProc, window, message, wParam, lParam)
                                     : p::DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case p::WM_DESTROY:
      // Detach leaves mWindow null, so the second Detach that Dispose runs finds no window to
      // restore.
      Detach();
      // The reference the procedure held.
      Free();
      break;
    case p::WM_CLOSE:
    case p::WM_WINDOWPOSCHANGED:
      ++mUpdates;
      Update();
      break;
    default: break;
  }
  return result;
}

void TShadow::Update() {
  // Without windows of per-pixel alpha there is no shadow to show or hide.
  if (!LayeredShadowsAvailable()) return;
}

// --- monitors --------------------------------------------------------------------------------------

namespace {

// The areas stand in the screen's monitor order, so an index into the result is also the monitor
// index the callers work with.
std::vector<TRect> MonitorWorkAreas(bool refresh) {
  kxscreen::TScreen* screen = kxscreen::GetScreen();
  if (refresh) screen->UpdateMonitors();
  std::vector<TRect> areas;
  for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
    TRect area;
    kxscreen::GetMonitorWorkArea(screen->GetMonitor(i), area);
    areas.push_back(area);
  }
  return areas;
}

}  // namespace

int32_t FindMonitorForRect(const TRect& rect, bool refresh) {
  const int32_t index = kxscreen::LargestOverlapIndex(MonitorWorkAreas(refresh), rect);
  return index < 0 ? 0 : index;
}

bool FitRectIntoWorkArea(int32_t monitor, TRect& rect, bool refresh) {
  const std::vector<TRect> areas = MonitorWorkAreas(refresh);
  TRect area;
  if (monitor >= 0 && monitor < static_cast<int32_t>(areas.size())) area = areas[static_cast<size_t>(monitor)];
  else if (!kxscreen::GetScreen()->GetWorkArea(area)) area = p::GetWorkArea();
  const TRect before = rect;
  auto shift = [&rect](int32_t dx, int32_t dy) {
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
  };
  // With an area from 0 to 1920, a rectangle 1800..2100 moves by -180 to 1620..1920. One of
  // 1800..3800 first goes to -80..1920, then the left test brings it to 0..2000. Testing right
  // before left is what lets the left edge win.
  if (rect.Right > area.Right) shift(area.Right - rect.Right, 0);
  if (rect.Left < area.Left) shift(area.Left - rect.Left, 0);
  if (rect.Bottom > area.Bottom) shift(0, area.Bottom - rect.Bottom);
  if (rect.Top < area.Top) shift(0, area.Top - rect.Top);
  return rect != before;
}

}  // namespace slm::winformshadow
