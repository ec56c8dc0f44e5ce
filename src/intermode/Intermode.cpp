#include "intermode/Intermode.h"

#include "platform/winrt/WinRtLayer.h"

namespace slm {

namespace {
using namespace platform::winrt;

// Holds one interface reference and gives it back on every way out.
template <class I>
class TComRef {
 public:
  ~TComRef() {
    if (mPtr) mPtr->Release();
  }
  void** Out() { return reinterpret_cast<void**>(&mPtr); }
  I* operator->() const { return mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }

 private:
  I* mPtr = nullptr;
};

constexpr char16_t kViewSettingsClass[] = u"Windows.UI.ViewManagement.UIViewSettings";
static_assert(sizeof kViewSettingsClass / sizeof(char16_t) - 1 == 40);
}  // namespace

HRESULT GetUserInteractionMode(HWND window, int32_t& mode) {
  HSTRING_HEADER header;
  HSTRING className = nullptr;
  HRESULT hr = WindowsCreateStringReference(kViewSettingsClass, 40, &header, &className);
  if (hr < 0) throw NonContinuableError{hr};
  // Declared in this order so the view settings are released before the factory.
  TComRef<IUIViewSettingsInterop> interop;
  TComRef<IUIViewSettings> settings;
  if (RoGetActivationFactory(className, IID_IUIViewSettingsInterop, interop.Out()) >= 0 && interop &&
      interop->GetForWindow(window, IID_IUIViewSettings, settings.Out()) >= 0 && settings) {
    int32_t value = -1;
    if (settings->get_UserInteractionMode(&value) >= 0 && (value == kInteractionMouse || value == kInteractionTouch))
      mode = value;
  }
  return S_OK;
}

int32_t TestFunc(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 42u); }

}  // namespace slm
