/*
 * Checks the Direct3D 9 style interface: how shader versions and vendors are encoded, how the
 * binding loads and unloads, what adapters report, and whether the hardware probe is wired up. The
 * adapter and probe tests ask the machine they run on and need a display with a working OpenGL
 * context. The loaded state and the installed probe are shared by the process, so tests that
 * change them put them back.
 */
#include "render/device/Dev3DBinding.h"

#include <gtest/gtest.h>

#include "render/gl/RenderServices.h"
#include "toolkit/text/winTextVectorizer.h"

namespace slm {
namespace {

TEST(PixelShaderVersion, EncodesMajorAndMinorUnderTheMarker) {
  struct Case {
    uint32_t major, minor, value;
  };
  // The major version sits one byte above the minor, under 0xFFFF in the upper half: 1 and 4 give
  // 0x0104.
  const Case cases[] = {{2, 0, 0xFFFF0200u}, {3, 0, 0xFFFF0300u}, {1, 4, 0xFFFF0104u}};
  for (const Case& c : cases) EXPECT_EQ(D3DPSVersion(c.major, c.minor), c.value);
  EXPECT_LT(0u, D3DPSVersion(2, 0)) << "no pixel shaders (0) is below version 2.0";
}

TEST(VendorId, ComesFromTheVendorOrRendererText) {
  struct Case {
    const char* vendor;
    const char* renderer;
    uint32_t id;
  };
  // Where the vendor text names a driver project instead of a maker, as with X.Org, the renderer
  // text decides. A software renderer gets 0.
  const Case cases[] = {{"Intel", "Mesa Intel(R) UHD Graphics 620", kVendorIntel},
                        {"AMD", "AMD Radeon RX 580", kVendorAmd},
                        {"X.Org", "AMD RADEON (radeonsi)", kVendorAmd},
                        {"NVIDIA Corporation", "GeForce GTX 1060", kVendorNvidia},
                        {"nouveau", "NV136", kVendorNvidia},
                        {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", 0}};
  for (const Case& c : cases) EXPECT_EQ(VendorIdOf(c.vendor, c.renderer), c.id) << c.renderer;
}

TEST(Binding, LoadsOnceAndHandsOutInterfacesOfItsVersionOnly) {
  ASSERT_TRUE(LoadD3D9());
  EXPECT_TRUE(LoadD3D9());
  EXPECT_TRUE(IsD3D9Loaded());
  struct Case {
    uint32_t version;
    bool made;
  };
  const Case cases[] = {{D3D_SDK_VERSION, true}, {kHardwareCheckSdkVersion, true}, {31, false}, {0, false}};
  for (const Case& c : cases) {
    // Starts as null so that a refused version shows up as a pointer left empty.
    TDirect3D9* d3d = nullptr;
    CreateDirect3D9(d3d, c.version);
    EXPECT_EQ(d3d != nullptr, c.made) << c.version;
    Free(d3d);
  }
  EXPECT_TRUE(UnloadD3D9());
  // After unloading, even the right version yields nothing. The load that follows restores the
  // state for later tests.
  TDirect3D9* none = nullptr;
  CreateDirect3D9(none, D3D_SDK_VERSION);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(LoadD3D9());
}

TEST(Binding, AdaptersAnswerForTheirDisplaysOnly) {
  ASSERT_TRUE(LoadD3D9());
  TDirect3D9* d3d = nullptr;
  CreateDirect3D9(d3d, D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  const int32_t count = d3d->GetAdapterCount();
  ASSERT_GE(count, 1);
  TD3DCaps caps;
  ASSERT_TRUE(d3d->GetDeviceCaps(0, caps));
  EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
  EXPECT_GE(caps.PixelShaderVersion, D3DPSVersion(3, 0));
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_NE(caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS, 0u);
  TD3DDisplayMode mode;
  ASSERT_TRUE(d3d->GetAdapterDisplayMode(0, mode));
  EXPECT_GT(mode.RefreshRate, 0);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  TD3DAdapterIdentifier id;
  ASSERT_TRUE(d3d->GetAdapterIdentifier(0, id));
  EXPECT_FALSE(id.Description.empty());
  // Valid adapters run from 0 to count - 1, so count and -1 are the nearest invalid ones. The
  // monitor query has no success flag and answers with an empty rectangle.
  EXPECT_FALSE(d3d->GetDeviceCaps(count, caps));
  EXPECT_FALSE(d3d->GetAdapterDisplayMode(-1, mode));
  EXPECT_EQ(d3d->GetAdapterMonitorRect(count), TRect{});
  d3d->Free();
}

TEST(HardwareCheck, TheTextLayersCheckAsksTheRealProbe) {
  // A probe that says no goes in first, so the later yes proves that InstallRenderServices
  // replaced it.
  const TDirect3DProbe previous = SetDirect3DProbe([] { return false; });
  EXPECT_FALSE(IsDirect3DHardwareAvailable());
  InstallRenderServices();
  // A software rasteriser with an OpenGL 3.3 context counts.
  EXPECT_TRUE(ProbeDirect3DHardware());
  EXPECT_TRUE(IsDirect3DHardwareAvailable());
  SetDirect3DProbe(previous);
}

}  // namespace
}  // namespace slm
