/*
 * Answers class activation through a replaceable provider held in one process-wide slot under a
 * lock. A string handle here is just the address of the caller's header, so header and text must
 * both outlive its use; activation reads them back through that address.
 */
#include "platform/winrt/WinRtLayer.h"

#include <mutex>
#include <string>

namespace slm::platform::winrt {

namespace {
std::mutex gLock;
ActivationProvider& Provider() {
  static ActivationProvider p;
  return p;
}
}  // namespace

HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header,
                                     HSTRING* string) {
  if (header == nullptr || string == nullptr || (text == nullptr && length != 0)) return E_INVALIDARG;
  header->Text = text;
  header->Length = length;
  *string = reinterpret_cast<HSTRING>(header);
  return S_OK;
}

HRESULT RoGetActivationFactory(HSTRING classId, const TGUID& iid, void** factory) {
  if (factory == nullptr) return E_INVALIDARG;
  *factory = nullptr;
  // The provider is copied under the lock and called after its release, so it may itself call
  // SetActivationProvider without deadlock.
  ActivationProvider provider;
  {
    std::lock_guard<std::mutex> lock(gLock);
    provider = Provider();
  }
  if (!provider || classId == nullptr) return REGDB_E_CLASSNOTREG;
  const auto* header = reinterpret_cast<const HSTRING_HEADER*>(classId);
  return provider(std::u16string(header->Text, header->Length), iid, factory);
}

void SetActivationProvider(ActivationProvider provider) {
  std::lock_guard<std::mutex> lock(gLock);
  Provider() = std::move(provider);
}

}  // namespace slm::platform::winrt
