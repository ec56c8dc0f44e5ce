// The device layer (Dev3DCore) on OpenGL 3.3 core: the engine (one per process), the renderer of
// one draw device, the device store that lists everything made for a draw device, the textures,
// surfaces, vertex lists and shaders, and the output panel (a child window where a window's output
// appears).
//
// Every renderer draws into framebuffer objects of the process's shared GL (platform/gl), its back
// buffer included. Presenting copies the back buffer into the GL context of the SDL window that
// holds the draw device's window (a window whose output nobody looks at has none). Surfaces keep
// the memory layout of the device layer: row 0 is the top row, and texture coordinate v = 0 lies
// on it; the pixel centre is 0 (no half-pixel offset).
//
// Every device operation runs under the process's device lock, on the calling thread's own GL
// context (objects of the share group may be made and used from any thread). A device is lost when
// its window's GL context goes away or the GL reports a reset: the store is dropped and every
// resource it listed is handed back to its owner (OnFree), which makes it again on its next use.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "render/device/Dev3DBinding.h"
#include "render/device/Dev3DCore.h"
#include "render/gl/GlPipeline.h"

namespace slm {

namespace platform {
class TGlWindowPresenter;
}

class TDevStore;
class T3DRenderer9;
class T3DTexture9;
class TVolumeTexture9;
class T3DSurface9;
class T3DVertexList9;
class T3DShader9;

// --- process-wide settings and helpers -------------------------------------------------------------

// Presentation mode: 0 the default interval, 1 immediate, 2 one vertical retrace per present.
uint8_t GetPresentationMode();
void SetPresentationMode(uint8_t mode);
// When off, a full-screen draw device is a window placed over the monitor instead.
bool GetExclusiveFullScreenAllowed();
void SetExclusiveFullScreenAllowed(bool allowed);
// When on, devices are made and released only on the main thread; other threads hand the work
// over through an application event and go on.
bool GetMainThreadDevices();
void SetMainThreadDevices(bool on);

// The device lock: one re-entrant lock for all device work of the process.
void EnterDeviceLock();
void LeaveDeviceLock();
class TDeviceLockGuard {
 public:
  TDeviceLockGuard() { EnterDeviceLock(); }
  ~TDeviceLockGuard() { LeaveDeviceLock(); }
  TDeviceLockGuard(const TDeviceLockGuard&) = delete;
  TDeviceLockGuard& operator=(const TDeviceLockGuard&) = delete;
};

// The error byte of a GL error code: 0 none, 1 invalid call (bad enum, value, operation or
// framebuffer), 2 out of memory, 3 anything else; a lost context gives 3 with detail 2. Non-zero
// codes are logged as "Dx Error = " and the code.
uint8_t MapD3DResult(uint32_t glError, uint8_t& detail);
// Milliseconds Present sleeps: the rest of the refresh period since the last present, less 3,
// at least 1. A refresh rate of 0 (not reported) counts as 60 Hz.
uint32_t PresentWaitMs(int32_t refreshRate, uint32_t now, uint32_t lastPresent);
// The tick (SysTickCount) of the last present of any renderer.
uint32_t LastPresentTime();
// The shader level of an adapter: Intel gives 2 from pixel-shader version 3.0 on and 1 from 2.0 on;
// other vendors 2 from 2.0 on; below that 0.
int32_t ShaderLevelFor(uint32_t vendorId, uint32_t pixelShaderVersion);
// Desktop composition: this platform has no such query, so false.
bool IsCompositionEnabled();
// Places a window at the rectangle as its normal position and shows it (activated or not).
void RestoreWindowPlacement(HWND window, const TRect& rect, bool activate);

// The window rectangle to restore after full screen, and whether the next device of the draw device
// is made windowed even in full screen. Attached to the draw device.
class TRectangleWrapper : public TRefObject {
 public:
  TRect Rect;
  bool NextWindowed = false;

 protected:
  ~TRectangleWrapper() override = default;
};

// The output panel: a child window of the draw device's window, placed at the device's bounds. It
// asks the device's owner to repaint and hands the mouse to the device's window. Attached to the
// draw device.
class TWinPanel : public TRefObject {
 public:
  explicit TWinPanel(TDrawDevice* device);
  void Dispose() override;
  HWND Handle() const { return mHandle; }
  HWND Parent() const;
  // Moves the panel to the rectangle of its parent's client area; shows it unless the rectangle is
  // empty.
  void SetBounds(const TRect& rect);
  // Where the panel's client area starts in the top-level window that holds it.
  TPoint OffsetInTopWindow() const;
  // The top-level window that holds the panel.
  HWND TopWindow() const;
  bool EraseBackground() const;

  struct TState;

 protected:
  ~TWinPanel() override = default;

 private:
  std::shared_ptr<TState> mState;
  HWND mHandle = nullptr;
};

// --- the engine --------------------------------------------------------------------------------------

class TCapsWrapper {
 public:
  TD3DCaps Caps;
  TD3DAdapterIdentifier Identifier;
  int32_t Adapter = 0;
};

// A renderer waiting for the main thread to make its device.
class TInitData : public TRefObject {
 public:
  TInitData(T3DRenderer9* renderer, const TRendererParams& params) : Renderer(renderer), Params(params) {}
  T3DRenderer9* Renderer;  // nil once the renderer went away
  TRendererParams Params;

 protected:
  ~TInitData() override = default;
};

// A full-screen window to hand back to the desktop on the main thread.
class TReleaseData : public TRefObject {
 public:
  TReleaseData();
  void Dispose() override;
  std::unique_ptr<platform::TGlWindowPresenter> Presenter;
  HWND Window = nullptr;
  TRect Rect;

 protected:
  ~TReleaseData() override;
};

class T3DEngine9 : public T3DEngine {
 public:
  // Takes over the caller's reference on the interface.
  explicit T3DEngine9(TDirect3D9* direct3D);
  void Dispose() override;

  int32_t FindAdapter(const TRect& rect) override;
  int32_t GetCapsValue(const std::string& name, int32_t adapter) override;
  void GetCapsText(const std::string& name, int32_t adapter, std::u16string& text) override;
  bool GetAdapterMode(TAdapterMode& mode, int32_t adapter) override;
  T3DRenderer* CreateRenderer(TDrawDevice* device, const TRendererParams& params) override;
  // False while the process's GL reports a reset of its device.
  bool CanRender() override;
  // ShaderLevelFor the adapter's vendor and pixel-shader version.
  int32_t GetShaderLevel(int32_t adapter) override;

  // Main thread: a pending renderer's device, or a full-screen window to give back.
  void HandleMainThreadEvent(TObject* sender, int32_t eventId, void* data);
  // Makes the device and swap chain of a renderer; on failure the renderer is handed to its OnFree
  // (or freed) and the variable cleared.
  void InternalCreateRenderer(TDrawDevice* device, const TRendererParams& params, T3DRenderer9*& renderer);
  // Hands an object to the main thread; false (the object released) when there is no application.
  bool PostToMainThread(TObject* data);

  TDirect3D9* Direct3D() const { return mDirect3D; }
  uint8_t PresentationMode() const { return mPresentationMode; }

 protected:
  ~T3DEngine9() override = default;

 private:
  TCapsWrapper* FindCaps(int32_t adapter);
  void RegisterHandler();

  TDirect3D9* mDirect3D;
  std::vector<std::unique_ptr<TCapsWrapper>> mCaps;
  uint8_t mPresentationMode;
  void* mApplication = nullptr;  // the application the hand-over handler is registered with
  int32_t mHandOverEvent = 0;
};

// The engine creator installed into EngineCreator: nil when the 3D binding is not loaded.
T3DEngine* CreateEngine9();

// --- the device store ----------------------------------------------------------------------------------

class TDevStore : public TRefObject {
 public:
  TDevStore(TDrawDevice* device, T3DEngine9* engine) : Device(device), Engine(engine) {}
  // Restores a full-screen window, then hands every object it lists back to its owner (OnFree),
  // last first.
  void Dispose() override;

  TDrawDevice* Device;
  T3DEngine9* Engine;
  bool HasDevice = false;
  std::vector<T3DRenderer9*> Renderers;
  std::vector<T3DTexture9*> Textures;
  std::vector<TVolumeTexture9*> VolumeTextures;
  std::vector<T3DVertexList9*> VertexLists;
  std::vector<T3DShader9*> Shaders;

 protected:
  ~TDevStore() override = default;
};

// What a store lists: the object knows its store until the store goes (or the object does).
class TStoreMember {
 public:
  TDevStore* Store() const { return mStore; }
  void ForgetStore() { mStore = nullptr; }

 protected:
  explicit TStoreMember(TDevStore* store) : mStore(store) {}
  ~TStoreMember() = default;
  // Leaves the store's list (under the device lock) and forgets the store.
  template <class T>
  void LeaveStore(T* self, std::vector<T*> TDevStore::*list);

  TDevStore* mStore;
};

// --- the renderer ---------------------------------------------------------------------------------------

class T3DRenderer9 : public T3DRenderer {
 public:
  T3DRenderer9(T3DEngine9* engine, TDrawDevice* device);
  void Dispose() override;

  void UpdateBounds() override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Present(const TRect* sourceRects, const TRect* destRects, int32_t count) override;
  bool Clear(const TRect* rects, int32_t count, uint32_t colour, float z, uint32_t flags) override;
  bool ResetRenderStates() override;
  bool SetRenderTarget(T3DSurface* surface) override;
  T3DSurface* GetRenderTarget() override;
  bool GetBackBuffer(T3DSurface*& surface) override;
  bool SetViewport(const TRect& rect, float minZ, float maxZ) override;
  bool DrawPrimitives(TBaseTexture* const* textures, int32_t textureCount, T3DVertexList* list,
                      uint32_t flags) override;
  bool SetTexture(int32_t stage, TBaseTexture* texture) override;
  T3DTexture* CreateTexture(uint8_t kind, int32_t width, int32_t height, bool mipMaps) override;
  TVolumeTexture* CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) override;
  T3DVertexList* CreateVertexList(int32_t vertexCount, uint32_t flags, int32_t textureSets) override;
  bool StretchRects(T3DSurface* source, T3DSurface* dest, const TRect* sourceRects, const TRect* destRects,
                    int32_t count) override;
  void SetBlendMode(uint8_t mode) override;
  bool SetTransform(int32_t kind, const float* matrix) override;
  bool SetTwoSided(bool on) override;
  void GetPixelCenter(TFloatPoint& center) override;
  T3DShader* CreateShader(const TByteString& code, bool isVertexShader) override;
  bool SetShader(T3DShader* shader) override;
  bool SetShaderConstants(int32_t startRegister, const float* data, int32_t components, int32_t count,
                          bool isVertexShader) override;

  // After every guarded operation: a lost device drops the store.
  void CheckDeviceLost();

  TDevStore* Store() const { return mStore; }
  bool Exclusive() const { return mExclusive; }
  bool HasPresenter() const { return mPresenter != nullptr; }
  int32_t RefreshRate() const { return mRefreshRate; }
  uint8_t BlendMode() const { return mBlendMode; }
  bool SupportsAnisotropy() const { return mSupportsAnisotropy; }
  int32_t AnisotropyLevel() const { return mAnisotropy; }

  struct TStage;
  struct TState;

 protected:
  ~T3DRenderer9() override;

 private:
  friend class T3DEngine9;
  friend class TDevStore;
  template <class F>
  bool Guarded(F&& body);
  // A guarded creation: make() answers the new object or nil; the store lists what it made.
  template <class T, class Make>
  T* CreateListed(std::vector<T*> TDevStore::*list, Make&& make);
  bool FinishGl();
  bool BindTarget();
  bool ApplyDrawState(TBaseTexture* const* textures, int32_t textureCount, uint32_t flags);
  void ReleaseFullScreen();

  T3DEngine9* mEngine;
  TDevStore* mStore = nullptr;
  bool mExclusive = false;
  bool mExclusiveNow = false;
  bool mFullScreen = false;
  int32_t mAnisotropy = 1;
  bool mSupportsAnisotropy = false;
  bool mSupportsLodBias = false;
  uint32_t mDepthFormat = 0;
  int32_t mRefreshRate = 0;
  uint8_t mBlendMode = k3DBlendNormal;
  TInitData* mPending = nullptr;  // held
  T3DSurface9* mTarget = nullptr;  // held
  T3DSurface9* mBackBufferSurface = nullptr;  // held
  TGlTextureRef mBackBuffer;
  TPoint mBackBufferSize;
  std::unique_ptr<platform::TGlWindowPresenter> mPresenter;
  std::unique_ptr<TState> mState;
};

// Reads the frames of a surface back without stalling the renderer: Queue starts the read of what
// the surface holds now into one of two pixel-pack buffers and fences it; Collect waits for the
// oldest read and writes it 24-bit (blue byte first, rows top first) straight into the caller's
// memory. Frame n is thus read while frame n+1 renders. One thread uses it; the destructor releases
// the buffers.
class TSurfaceReadBack {
 public:
  static constexpr int32_t kBuffers = 2;
  TSurfaceReadBack() = default;
  ~TSurfaceReadBack();
  TSurfaceReadBack(const TSurfaceReadBack&) = delete;
  TSurfaceReadBack& operator=(const TSurfaceReadBack&) = delete;

  // False when the surface is not a 32-bit surface of this device, both buffers wait for Collect,
  // or the read cannot start.
  bool Queue(T3DSurface* surface);
  int32_t Pending() const { return mPending; }
  // Size of the oldest queued frame; 0, 0 when none is.
  TPoint PendingSize() const;
  // False when nothing is queued, the pitch is short of width x 3, or the read failed; the oldest
  // frame leaves the queue in every case but the first two.
  bool Collect(uint8_t* dest, int32_t pitch);

 private:
  struct TSlot {
    uint32_t Buffer = 0;
    size_t Capacity = 0;
    void* Fence = nullptr;
    TPoint Size;
  };
  TSlot mSlots[kBuffers];
  int32_t mFirst = 0;
  int32_t mPending = 0;
};

// --- resources -----------------------------------------------------------------------------------------------

// The locks of one texture: memory lent out per locked box (rows top first, slice after slice),
// filled from the texture when it holds something or the lock only reads, and written back when
// a writing lock ends.
class TLevelLocks {
 public:
  TLevelLocks();
  ~TLevelLocks();
  // A bitmap over the box, nil on failure; the error bytes tell why.
  TSysBitmap* Lock(const TGlTextureRef& storage, int32_t level, const T3DBox& box, uint8_t kind, bool readOnly,
                   uint8_t& error, uint8_t& detail);
  // Writes a writing lock back; frees and clears the bitmap. False for a bitmap of no lock here.
  bool Unlock(const TGlTextureRef& storage, TSysBitmap*& bitmap, uint8_t& error, uint8_t& detail);

 private:
  struct TLock;
  std::vector<TLock> mLocks;
};

class T3DSurface9 : public T3DSurface {
 public:
  // A level of a texture's storage; the owning texture is nil for back buffers.
  T3DSurface9(TGlTextureRef storage, int32_t level, int32_t layer, const TPoint& size, uint8_t kind,
              T3DTexture9* owner);
  bool CopyToBitmap(TSysBitmap* target) override;
  void GetSize(TPoint& size) override { size = mSize; }
  TPixelFormat* GetPixelFormat() override;
  TSysBitmap* Lock(const TRect& rect, bool readOnly) override;
  bool Unlock(TSysBitmap*& bitmap) override;

  const TGlTextureRef& Storage() const { return mStorage; }
  int32_t Level() const { return mLevel; }
  uint8_t Kind() const { return mKind; }
  T3DTexture9* Owner() const { return mOwner; }
  void ForgetOwner() { mOwner = nullptr; }
  uint64_t Serial() const { return mSerial; }

 protected:
  ~T3DSurface9() override = default;

 private:
  TGlTextureRef mStorage;
  int32_t mLevel;
  int32_t mLayer;
  TPoint mSize;
  uint8_t mKind;
  T3DTexture9* mOwner;
  uint64_t mSerial;
  TLevelLocks mLocks;
};

// A render-target surface (texture kinds 1 and 2, back buffers).
class T3DSurfaceRT : public T3DSurface9 {
 public:
  using T3DSurface9::T3DSurface9;

 protected:
  ~T3DSurfaceRT() override = default;
};

class T3DTexture9 : public T3DTexture, public TStoreMember {
 public:
  T3DTexture9(TDevStore* store, TGlTextureRef storage, uint8_t kind, const TPoint& size, int32_t levels);
  void Dispose() override;

  int32_t GetLevelCount() override;
  T3DSurface* GetSurface(int32_t level) override;
  void PreLoad() override {}
  void SetAddressMode(uint8_t u, uint8_t v) override {
    AddressU = u;
    AddressV = v;
  }
  void GetAddressMode(uint8_t& u, uint8_t& v) override {
    u = AddressU;
    v = AddressV;
  }
  void SetFilter(uint8_t filter) override { Filter = filter; }
  uint8_t GetFilter() override { return Filter; }
  void SetMipMapping(bool on) override { MipMapping = on; }
  void SetLodBias(float bias) override { LodBias = bias; }

  const TGlTextureRef& Storage() const { return mStorage; }
  const TPoint& Size() const { return mSize; }

  uint8_t AddressU = k3DAddressWrap;
  uint8_t AddressV = k3DAddressWrap;
  uint8_t Filter = k3DFilterLinear;
  bool MipMapping = false;
  float LodBias = 0;

 protected:
  ~T3DTexture9() override = default;

 private:
  TGlTextureRef mStorage;
  TPoint mSize;
  int32_t mLevels;
  std::vector<T3DSurface9*> mSurfaces;  // held, per level
};

class TVolumeTexture9 : public TVolumeTexture, public TStoreMember {
 public:
  TVolumeTexture9(TDevStore* store, TGlTextureRef storage, int32_t width, int32_t height, int32_t depth);
  void Dispose() override;
  int32_t GetLevelCount() override { return mStorage ? 1 : 0; }
  TSysBitmap* LockBox(int32_t level, const T3DBox& box) override;
  bool UnlockBox(int32_t level, TSysBitmap*& bitmap) override;

  const TGlTextureRef& Storage() const { return mStorage; }

 protected:
  ~TVolumeTexture9() override = default;

 private:
  TGlTextureRef mStorage;
  int32_t mWidth, mHeight, mDepth;
  TLevelLocks mLocks;
};

class T3DVertexList9 : public T3DVertexList, public TStoreMember {
 public:
  T3DVertexList9(TDevStore* store, uint32_t buffer, int32_t vertexCount, uint32_t flags, int32_t textureSets);
  void Dispose() override;
  bool SetRange(int32_t start, int32_t count, uint8_t primitiveType) override;
  bool Fill(int32_t startVertex, const T3DVertex* vertices, int32_t first, int32_t count) override;

  uint32_t Buffer() const { return mBuffer; }
  int32_t Stride() const { return mStride; }
  int32_t DiffuseOffset() const { return mDiffuse; }
  int32_t SpecularOffset() const { return mSpecular; }
  int32_t NormalOffset() const { return mNormal; }
  int32_t TexOffset() const { return mTex; }
  int32_t TextureSets() const { return mTextureSets; }
  int32_t Start() const { return mStart; }
  int32_t PrimitiveCount() const { return mCount; }
  uint8_t PrimitiveType() const { return mType; }
  int32_t VertexCount() const { return mVertexCount; }

 protected:
  ~T3DVertexList9() override = default;

 private:
  uint32_t mBuffer;
  int32_t mVertexCount;
  uint32_t mFlags;
  int32_t mTextureSets;
  int32_t mStride = 12;
  int32_t mNormal = -1, mDiffuse = -1, mSpecular = -1, mTex = -1;
  int32_t mStart = 0, mCount = 0;
  uint8_t mType = k3DTriangleList;
  std::vector<uint8_t> mScratch;  // one list's worth, made once
};

class T3DShader9 : public T3DShader, public TStoreMember {
 public:
  // A pixel shader: its program with the shared vertex stage; a vertex shader: its stage, paired
  // with fragment stages on first use.
  T3DShader9(TDevStore* store, bool isVertexShader, uint32_t shader, const TGlProgram& program);
  void Dispose() override;
  bool IsVertexShader() const { return mIsVertexShader; }
  const TGlProgram& Program() const { return mProgram; }
  uint32_t ShaderObject() const { return mShader; }
  // A vertex shader's program with a fragment stage (made once per fragment stage).
  const TGlProgram* ProgramWith(uint32_t fragmentShader);

 protected:
  ~T3DShader9() override = default;

 private:
  bool mIsVertexShader;
  uint32_t mShader;
  TGlProgram mProgram;
  std::vector<std::pair<uint32_t, TGlProgram>> mPairs;
};

}  // namespace slm
