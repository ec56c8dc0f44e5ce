// The runtime view-settings service of the windowing system, as the interaction-mode query sees
// it. This platform has no such service: activation answers "class not registered" unless a
// provider is installed (tests install one to stand for a system that has it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm::platform::winrt {

struct HSTRING__;
using HSTRING = HSTRING__*;
struct HSTRING_HEADER {
  const char16_t* Text = nullptr;
  uint32_t Length = 0;
};

struct IUnknown {
  virtual HRESULT QueryInterface(const TGUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
 protected:
  ~IUnknown() = default;
};

struct IInspectable : IUnknown {
  virtual HRESULT GetIids(uint32_t* count, TGUID** iids) = 0;
  virtual HRESULT GetRuntimeClassName(HSTRING* name) = 0;
  virtual HRESULT GetTrustLevel(int32_t* level) = 0;
 protected:
  ~IInspectable() = default;
};

// {C63657F6-8850-470D-88F8-455E16EA2C26}
constexpr TGUID IID_IUIViewSettings = {0xC63657F6, 0x8850, 0x470D, {0x88, 0xF8, 0x45, 0x5E, 0x16, 0xEA, 0x2C, 0x26}};
// {3694DBF9-8F68-44BE-8FF5-195C98EDE8A6}
constexpr TGUID IID_IUIViewSettingsInterop = {0x3694DBF9, 0x8F68, 0x44BE, {0x8F, 0xF5, 0x19, 0x5C, 0x98, 0xED, 0xE8, 0xA6}};

struct IUIViewSettings : IInspectable {
  // 0 mouse, 1 touch.
  virtual HRESULT get_UserInteractionMode(int32_t* value) = 0;
 protected:
  ~IUIViewSettings() = default;
};

struct IUIViewSettingsInterop : IInspectable {
  virtual HRESULT GetForWindow(HWND window, const TGUID& iid, void** out) = 0;
 protected:
  ~IUIViewSettingsInterop() = default;
};

// A reference to text the caller keeps alive; no copy is made.
HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header,
                                     HSTRING* string);
// The activation factory of a runtime class.
HRESULT RoGetActivationFactory(HSTRING classId, const TGUID& iid, void** factory);

// Stands in for the system's class registry; an empty provider restores "not available".
using ActivationProvider = std::function<HRESULT(const std::u16string& classId, const TGUID& iid, void** factory)>;
void SetActivationProvider(ActivationProvider provider);

// Raised where the system raises a non-continuable structured exception with a result code.
struct NonContinuableError {
  HRESULT Code;
};

}  // namespace slm::platform::winrt
