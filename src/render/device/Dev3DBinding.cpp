/*
 * Puts a Direct3D-shaped front on the off-screen OpenGL context: LoadD3D9 starts the context and
 * sets a process-wide flag, and CreateDirect3D9 hands out an interface only while that flag is
 * set. The interface keeps no state of its own, so display answers come from the current display
 * list and capability answers from the shared GL information. ProbeDirect3DHardware runs the whole
 * chain once, from loading to reading the capabilities of adapter 0.
 */
#include "render/device/Dev3DBinding.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>

#include "foundation/locale/LocalizeUtils.h"
#include "foundation/text/kvUTF8.h"
#include "platform/gl/GlContext.h"
#include "render/device/kxScreen.h"

namespace slm {

namespace {

std::atomic<bool> gLoaded{false};

}  // namespace

bool LoadD3D9() {
  // A failed start stores false, so the next call tries again instead of remembering the failure.
  if (gLoaded.load()) return true;
  const bool ok = platform::StartOffscreenGl();
  gLoaded.store(ok);
  return ok;
}

bool IsD3D9Loaded() { return gLoaded.load(); }

bool UnloadD3D9() {
  gLoaded.store(false);
  return true;
}

void CreateDirect3D9(TDirect3D9*& direct3D, uint32_t sdkVersion) {
  direct3D = nullptr;
  // Masking drops the top bit, so 0x80000020 becomes 0x20, which is 32 and passes.
  if (!gLoaded.load() || (sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION) return;
  direct3D = New<TDirect3D9>();
}

uint32_t D3DPSVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

uint32_t VendorIdOf(const std::string& vendor, const std::string& renderer) {
  struct TName {
    const char* Text;
    uint32_t Id;
  };
  // The longer "ati technologies" matters: a bare "ati" would also be found inside "corporation".
  static const TName names[] = {{"intel", kVendorIntel},   {"amd", kVendorAmd},       {"ati technologies", kVendorAmd},
                                {"radeon", kVendorAmd},    {"nvidia", kVendorNvidia}, {"nouveau", kVendorNvidia}};
  // The vendor text is tried against the whole table before the renderer text, so a renderer name
  // decides only when the vendor matches nothing.
  for (const std::string& text : {AnsiLowerCaseMixed(vendor), AnsiLowerCaseMixed(renderer)})
    for (const TName& n : names)
      if (text.find(n.Text) != std::string::npos) return n.Id;
  return 0;
}

// --- TDirect3D9 ---------------------------------------------------------------------------------------

int32_t TDirect3D9::GetAdapterCount() { return static_cast<int32_t>(kxscreen::ListDisplays().size()); }

bool TDirect3D9::GetAdapterDisplayMode(int32_t adapter, TD3DDisplayMode& mode) {
  platform::TDisplayInfo info;
  if (!kxscreen::GetDisplay(adapter, info)) return false;
  mode.Width = info.Bounds.Right - info.Bounds.Left;
  mode.Height = info.Bounds.Bottom - info.Bounds.Top;
  mode.RefreshRate = info.RefreshRate > 0 ? info.RefreshRate : kxscreen::kDefaultRefreshRate;
  mode.Format = D3DFMT_X8R8G8B8;
  return true;
}

TRect TDirect3D9::GetAdapterMonitorRect(int32_t adapter) {
  platform::TDisplayInfo info;
  return kxscreen::GetDisplay(adapter, info) ? info.Bounds : TRect{};
}

bool TDirect3D9::GetDeviceCaps(int32_t adapter, TD3DCaps& caps) {
  // Cleared before the checks, so a false return leaves zeros rather than old values.
  caps = TD3DCaps{};
  platform::TDisplayInfo display;
  if (!kxscreen::GetDisplay(adapter, display) || !platform::OffscreenGlStarted()) return false;
  const platform::TGlInfo& gl = platform::OffscreenGlInfo();
  caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
  // A negative size would turn into a huge unsigned number, hence the floor of 0.
  caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<uint32_t>(std::max(gl.MaxTextureSize, 0));
  caps.MaxAnisotropy = static_cast<uint32_t>(gl.MaxAnisotropy);
  caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | (gl.MaxAnisotropy > 1 ? D3DPRASTERCAPS_ANISOTROPY : 0);
  // GLSL 3.30 does everything shader model 3 does.
  caps.PixelShaderVersion = D3DPSVersion(3, 0);
  return true;
}

bool TDirect3D9::GetAdapterIdentifier(int32_t adapter, TD3DAdapterIdentifier& identifier) {
  identifier = TD3DAdapterIdentifier{};
  platform::TDisplayInfo display;
  if (!kxscreen::GetDisplay(adapter, display) || !platform::OffscreenGlStarted()) return false;
  const platform::TGlInfo& gl = platform::OffscreenGlInfo();
  identifier.VendorId = VendorIdOf(gl.Vendor, gl.Renderer);
  identifier.Description = UTF8ToWide(gl.Renderer).substr(0, 512);
  return true;
}

bool ProbeDirect3DHardware() {
  if (!LoadD3D9()) return false;
  TDirect3D9* direct3D = nullptr;
  CreateDirect3D9(direct3D, kHardwareCheckSdkVersion);
  if (!direct3D) return false;
  TD3DCaps caps;
  // Adapter 0 must exist, so a machine that lists no display fails the probe even with GL running.
  const bool ok = direct3D->GetDeviceCaps(0, caps) && (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  direct3D->Free();
  return ok;
}

}  // namespace slm
