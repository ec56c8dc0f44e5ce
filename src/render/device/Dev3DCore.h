// The platform-neutral 3D device layer: the draw device (one per output window or off-screen
// target), the process-wide engine, the renderer of one draw device and the device-side resources
// a renderer makes (the draw device itself comes with the toolkit, whose window devices derive
// from it). The classes are abstract; the OpenGL device (DXDev3D)
// implements them, and the engine is made through the creator hook it fills at start-up.
//
// Device operations never raise: they answer false or nil and leave an error byte (LastError) and
// a detail byte (ErrorDetail) on the object.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

class TPixelFormat;
class TSysBitmap;
class T3DRenderer;

// LastError values.
constexpr uint8_t k3DErrorNone = 0;
constexpr uint8_t k3DErrorInvalidCall = 1;
constexpr uint8_t k3DErrorOutOfVideoMemory = 2;
constexpr uint8_t k3DErrorOther = 3;
// ErrorDetail values: a renderer waiting for its device (made on the main thread), a lost device.
constexpr uint8_t k3DDetailNone = 0;
constexpr uint8_t k3DDetailPending = 1;
constexpr uint8_t k3DDetailLost = 2;

// One vertex as callers hand it in; a device vertex list keeps only the parts it was made with.
struct T3DVertex {
  float X = 0, Y = 0, Z = 0;
  float Tex[8][2] = {};  // pair i for texture stage i
  uint32_t Diffuse = 0;   // ARGB
  uint32_t Specular = 0;  // ARGB
  float NX = 0, NY = 0, NZ = 0;
};

// Given to T3DEngine::CreateRenderer.
struct TRendererParams {
  TRect MonitorRect;
  int32_t RefreshRate = 0;
  uint32_t BackBufferFormat = 0;  // a Direct3D format code (the display format)
  int32_t Adapter = 0;
};

// Filled by T3DEngine::GetAdapterMode.
struct TAdapterMode {
  TRect MonitorRect;
  int32_t RefreshRate = 0;
  uint32_t Format = 0;
};

// A box of a volume texture: left, top, right, bottom, front, back.
struct T3DBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Front = 0, Back = 0;
};

class T3DEngine : public TRefObject {
 public:
  // The adapter whose monitor overlaps the rectangle most; 0 when none does.
  virtual int32_t FindAdapter(const TRect& rect) = 0;
  // "pixelshaderversion", "maxtexwidth", "maxtexheight", "maxanisotropy", "raster", "vendor",
  // compared ignoring case; any other name or a failed query gives 0.
  virtual int32_t GetCapsValue(const std::string& name, int32_t adapter) = 0;
  // "Vendor": the adapter's description; other names: empty.
  virtual void GetCapsText(const std::string& name, int32_t adapter, std::u16string& text) = 0;
  virtual bool GetAdapterMode(TAdapterMode& mode, int32_t adapter) = 0;
  // A renderer for the device (the caller holds it) or nil.
  virtual T3DRenderer* CreateRenderer(TDrawDevice* device, const TRendererParams& params) = 0;
  // True here.
  virtual bool CanRender();
  // 0, 1 or 2.
  virtual int32_t GetShaderLevel(int32_t adapter) = 0;

  uint8_t LastError = k3DErrorNone;
  uint8_t ErrorDetail = k3DDetailNone;

 protected:
  ~T3DEngine() override = default;
};

// The engine creator hook (filled by the OpenGL device at start-up). GetEngine (Dev3DApp2) calls
// it on first use.
using T3DEngineCreator = T3DEngine* (*)();
extern T3DEngineCreator EngineCreator;

class T3DSurface : public TRefObject {
 public:
  // Copies the whole surface into the target at (0, 0), converting the pixel format.
  virtual bool CopyToBitmap(TSysBitmap* target) = 0;
  virtual void GetSize(TPoint& size) = 0;
  // One of the shared pixel formats ("A8R8G8B8", "B5G6R5", "B5G5R5X1", "A8").
  virtual TPixelFormat* GetPixelFormat() = 0;
  // A bitmap over the locked rectangle (the caller holds it) or nil. Rows run top to bottom.
  virtual TSysBitmap* Lock(const TRect& rect, bool readOnly) = 0;
  // Frees and clears the bitmap Lock gave.
  virtual bool Unlock(TSysBitmap*& bitmap) = 0;

  uint8_t LastError = k3DErrorNone;
  uint8_t ErrorDetail = k3DDetailNone;

 protected:
  ~T3DSurface() override = default;
};

class TBaseTexture : public TRefObject {
 public:
  virtual int32_t GetLevelCount() = 0;

  uint8_t LastError = k3DErrorNone;
  uint8_t ErrorDetail = k3DDetailNone;
  // Called instead of freeing when the device that made the texture goes away.
  TDeviceEvent OnFree;

 protected:
  ~TBaseTexture() override = default;
};

// Address modes; filters.
constexpr uint8_t k3DAddressWrap = 0;
constexpr uint8_t k3DAddressClamp = 1;
constexpr uint8_t k3DAddressMirror = 2;
constexpr uint8_t k3DFilterPoint = 0;
constexpr uint8_t k3DFilterLinear = 1;

class T3DTexture : public TBaseTexture {
 public:
  // The level's surface, kept by the texture (nil when it cannot be had).
  virtual T3DSurface* GetSurface(int32_t level) = 0;
  virtual void PreLoad() = 0;
  virtual void SetAddressMode(uint8_t u, uint8_t v) = 0;
  virtual void GetAddressMode(uint8_t& u, uint8_t& v) = 0;
  virtual void SetFilter(uint8_t filter) = 0;
  virtual uint8_t GetFilter() = 0;
  virtual void SetMipMapping(bool on) = 0;
  virtual void SetLodBias(float bias) = 0;

  uint8_t Kind = 0;
  bool Premultiplied = false;
  // Mip-mapped sampling may take several samples along the longer side of a pixel's footprint.
  bool Anisotropic = true;

 protected:
  ~T3DTexture() override = default;
};

class TVolumeTexture : public TBaseTexture {
 public:
  // A bitmap of box width x (box height x box depth) whose rows run slice after slice; the caller
  // holds it. Nil on failure.
  virtual TSysBitmap* LockBox(int32_t level, const T3DBox& box) = 0;
  // Frees and clears the bitmap LockBox gave.
  virtual bool UnlockBox(int32_t level, TSysBitmap*& bitmap) = 0;

 protected:
  ~TVolumeTexture() override = default;
};

// Primitive types of T3DVertexList::SetRange.
constexpr uint8_t k3DPointList = 0;
constexpr uint8_t k3DLineList = 1;
constexpr uint8_t k3DLineStrip = 2;
constexpr uint8_t k3DTriangleList = 3;
constexpr uint8_t k3DTriangleStrip = 4;
constexpr uint8_t k3DTriangleFan = 5;

// Component flags of CreateVertexList.
constexpr uint32_t k3DVertexDiffuse = 1;
constexpr uint32_t k3DVertexNormal = 2;
constexpr uint32_t k3DVertexSpecular = 4;

class T3DVertexList : public TRefObject {
 public:
  // Count primitives from the vertex Start on; true.
  virtual bool SetRange(int32_t start, int32_t count, uint8_t primitiveType) = 0;
  // Copies count records from vertices[first] on into the list from startVertex on.
  virtual bool Fill(int32_t startVertex, const T3DVertex* vertices, int32_t first, int32_t count) = 0;

  uint8_t LastError = k3DErrorNone;
  uint8_t ErrorDetail = k3DDetailNone;
  TDeviceEvent OnFree;

 protected:
  ~T3DVertexList() override = default;
};

class T3DShader : public TRefObject {
 public:
  TDeviceEvent OnFree;

 protected:
  ~T3DShader() override = default;
};

// DrawPrimitives flags.
constexpr uint32_t k3DDrawTextures = 1;
constexpr uint32_t k3DDrawModulateColor = 2;
constexpr uint32_t k3DDrawModulateAlpha = 4;
constexpr uint32_t k3DDrawLighting = 8;
// Clear flags.
constexpr uint32_t k3DClearTarget = 1;
constexpr uint32_t k3DClearDepth = 2;
// Blend modes.
constexpr uint8_t k3DBlendNormal = 0;
constexpr uint8_t k3DBlendMaximum = 1;
constexpr uint8_t k3DBlendSeparateAlpha = 2;
// Transform kinds.
constexpr int32_t k3DTransformWorld = 0;
constexpr int32_t k3DTransformView = 1;
constexpr int32_t k3DTransformProjection = 2;

// The output of one draw device.
class T3DRenderer : public TDeviceRenderer {
 public:
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  // Paced to the display's refresh rate.
  virtual bool Present(const TRect* sourceRects, const TRect* destRects, int32_t count) = 0;
  // Flags k3DClearTarget, k3DClearDepth (only where a depth surface exists: none here).
  virtual bool Clear(const TRect* rects, int32_t count, uint32_t colour, float z, uint32_t flags) = 0;
  virtual bool ResetRenderStates() = 0;
  virtual bool SetRenderTarget(T3DSurface* surface) = 0;
  // The current render target (kept by the renderer).
  virtual T3DSurface* GetRenderTarget() = 0;
  // The back buffer (kept by the renderer).
  virtual bool GetBackBuffer(T3DSurface*& surface) = 0;
  virtual bool SetViewport(const TRect& rect, float minZ, float maxZ) = 0;
  virtual bool DrawPrimitives(TBaseTexture* const* textures, int32_t textureCount, T3DVertexList* list,
                              uint32_t flags) = 0;
  virtual bool SetTexture(int32_t stage, TBaseTexture* texture) = 0;
  // Kinds: 0 managed colour, 1 opaque render target, 2 render target with alpha, 3 grey, 4 16-bit
  // colour. The caller holds the result.
  virtual T3DTexture* CreateTexture(uint8_t kind, int32_t width, int32_t height, bool mipMaps) = 0;
  virtual TVolumeTexture* CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) = 0;
  // Flags k3DVertexDiffuse, k3DVertexNormal, k3DVertexSpecular; 0 to 8 texture sets.
  virtual T3DVertexList* CreateVertexList(int32_t vertexCount, uint32_t flags, int32_t textureSets) = 0;
  // Copies rectangle after rectangle without filtering; stops at the first failure.
  virtual bool StretchRects(T3DSurface* source, T3DSurface* dest, const TRect* sourceRects, const TRect* destRects,
                            int32_t count) = 0;
  virtual void SetBlendMode(uint8_t mode) = 0;
  // Kind 0 world, 1 view, 2 projection; 16 floats, row-major, for row vectors.
  virtual bool SetTransform(int32_t kind, const float* matrix) = 0;
  // True draws both faces; false culls faces that are counter-clockwise on the screen.
  virtual bool SetTwoSided(bool on) = 0;
  virtual void GetPixelCenter(TFloatPoint& center) = 0;
  // The shader's code (the caller holds the result) or nil.
  virtual T3DShader* CreateShader(const TByteString& code, bool isVertexShader) = 0;
  // Nil removes both shaders.
  virtual bool SetShader(T3DShader* shader) = 0;
  // Count float4 registers from startRegister on; components (filled floats per register less one)
  // is advice only.
  virtual bool SetShaderConstants(int32_t startRegister, const float* data, int32_t components, int32_t count,
                                  bool isVertexShader) = 0;

  // Read without the device lock by the thread that draws (is the renderer ready?) while another
  // thread's device call may set them.
  std::atomic<uint8_t> ErrorDetail{k3DDetailNone};
  std::atomic<uint8_t> LastError{k3DErrorNone};
  bool SupportsL8 = false;
  TDeviceEvent OnFree;

 protected:
  ~T3DRenderer() override = default;
};

}  // namespace slm
