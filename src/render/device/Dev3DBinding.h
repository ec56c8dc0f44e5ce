// The binding of the 3D library and the hardware check. The device stands on the process's
// off-screen OpenGL (platform/gl); TDirect3D9 is the object that answers for its adapters (one per
// display) in the shapes the engine asks them: display modes, capabilities and identifiers.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

// Format codes the device layer passes around.
constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t D3DFMT_R5G6B5 = 23;
constexpr uint32_t D3DFMT_X1R5G5B5 = 24;
constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
constexpr uint32_t D3DFMT_A8 = 28;
constexpr uint32_t D3DFMT_L8 = 50;
constexpr uint32_t D3DFMT_D24X8 = 77;
constexpr uint32_t D3DFMT_D16 = 80;

constexpr uint32_t D3D_SDK_VERSION = 32;
// The SDK version the hardware check asks with (the debug bit set).
constexpr uint32_t kHardwareCheckSdkVersion = 0x80000020u;

// Capability bits.
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;

// PCI vendor identifiers the engine compares.
constexpr uint32_t kVendorIntel = 0x8086;
constexpr uint32_t kVendorAmd = 0x1002;
constexpr uint32_t kVendorNvidia = 0x10DE;

struct TD3DCaps {
  uint32_t DevCaps = 0;
  uint32_t RasterCaps = 0;
  uint32_t MaxTextureWidth = 0;
  uint32_t MaxTextureHeight = 0;
  uint32_t MaxAnisotropy = 0;
  uint32_t PixelShaderVersion = 0;
};

struct TD3DAdapterIdentifier {
  uint32_t VendorId = 0;
  std::u16string Description;  // at most 512 characters
};

struct TD3DDisplayMode {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t RefreshRate = 0;  // 60 when the system does not say
  uint32_t Format = 0;
};

// The adapters of the process's GL: one per display, all drawn by the same GL implementation.
class TDirect3D9 : public TRefObject {
 public:
  int32_t GetAdapterCount();
  // False for an adapter out of range.
  bool GetAdapterDisplayMode(int32_t adapter, TD3DDisplayMode& mode);
  // The full rectangle of the adapter's display; empty for an adapter out of range.
  TRect GetAdapterMonitorRect(int32_t adapter);
  bool GetDeviceCaps(int32_t adapter, TD3DCaps& caps);
  bool GetAdapterIdentifier(int32_t adapter, TD3DAdapterIdentifier& identifier);

 protected:
  ~TDirect3D9() override = default;
};

// Starts the process's GL when it has not started: true when it runs.
bool LoadD3D9();
bool IsD3D9Loaded();
// Stops handing out interfaces (the GL itself stays for the objects made on it); true.
bool UnloadD3D9();
// A new interface (the caller holds it), or nil when the binding is not loaded or the SDK version
// is not this layer's (32, with or without the debug bit).
void CreateDirect3D9(TDirect3D9*& direct3D, uint32_t sdkVersion);
// 0xFFFF0000 or (major shl 8) or minor; compared as unsigned numbers.
uint32_t D3DPSVersion(uint32_t major, uint32_t minor);
// The vendor of a GL implementation from its vendor and renderer texts; 0 when unknown.
uint32_t VendorIdOf(const std::string& vendor, const std::string& renderer);

// The real probe behind the program's start-up check: true when adapter 0 rasterises with an
// OpenGL 3.3 core context (software rasterisers count).
bool ProbeDirect3DHardware();

}  // namespace slm
