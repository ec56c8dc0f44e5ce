// TObj: a plain object with exactly one owner (no reference count), for the system-bound parts of
// the toolkit. Freeing it runs its clean-up step Dispose under a guard that names the class in an
// assertion report when the step raises. Also the process's start-up declaration of DPI
// awareness.
#pragma once
#include <cstdint>
#include <string>

#include "platform/winrt/WinRtLayer.h"

namespace slm {

class TObj : public platform::winrt::IUnknown {
 public:
  TObj() = default;
  TObj(const TObj&) = delete;
  TObj& operator=(const TObj&) = delete;

  // Releases what the object holds; descendants end with the inherited Dispose.
  virtual void Dispose() {}

  // The object answers only for the interfaces a descendant adds (E_NOINTERFACE here). AddRef and
  // Release answer 1 and never free it: its lifetime is its owner's business.
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // The most derived class's name without its namespace ("TWinTabletModeMonitor").
  std::string ClassName() const;

 protected:
  virtual ~TObj() = default;

  friend void FreeObj(TObj* object);
};

// Runs Dispose, then destroys the object. When Dispose raises, the assertion channel reports
// Unhandled Exception at "<class>" Disposing, the object is destroyed all the same and the
// exception passes on to the caller. Null does nothing.
void FreeObj(TObj* object);

// The system's entry that declares the process DPI-aware, looked up by name.
using TSetProcessDpiAware = int32_t (*)();
using TSystemEntryLookup = TSetProcessDpiAware (*)(const char* name);
// Start-up step: asks lookup for "SetProcessDPIAware", remembers the answer and calls it when
// there is one. The default lookup finds none: the window layer here always reports the
// display's own resolution, so there is nothing to declare.
void InitDpiAwareness(TSystemEntryLookup lookup = nullptr);
// What the start-up step found (null when nothing).
TSetProcessDpiAware DpiAwarenessEntry();

}  // namespace slm
