// The 3D output of one draw device (T3DScreen) and the device-independent resources it owns: the
// triangle batch (TVertexBuffer), the textures the drawer uses (TCustomTexture), the base of lookup
// textures (TCustomColoringTexture) and shaders held as code (TShader).
//
// The screen makes the renderer (and with it the device) through the process's engine, makes it
// again whenever the device's window, rectangle or full-screen state changes or the device is lost,
// runs the scene, keeps the camera and projection that turn output pixels into clip space, and
// keeps a stack of render targets for drawing into textures. Resources make their device object on
// first use and drop it when the renderer goes (OnFree) or the screen releases its resources.
//
// Coordinates are output pixels: x to the right, y downwards, z into the screen, seen by a camera
// one output height in front of the screen plane; a point at z = 0 lands on its pixel.
#pragma once
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "render/device/Dev3DCore.h"

namespace slm {

class T3DScreen;
class TCustomTexture;
class TSysBitmap;

// The process-wide engine, made on first use through EngineCreator under the unit's lock; nil when
// no creator is installed or it fails (a later call tries again).
T3DEngine* GetEngine();
// Frees the engine (the program's end; tests).
void FinalizeEngine();

// What the screen asks of each resource it lists; the resource keeps its screen here.
class TScreenResource {
 public:
  // Drops the device object; the next use makes it again.
  virtual void ReleaseDeviceObject() = 0;
  // The screen is being disposed: forget it.
  void ScreenGone() { mScreen = nullptr; }
  T3DScreen* Screen() const { return mScreen; }

 protected:
  ~TScreenResource() = default;
  // Joins the screen's resources (nothing for nil); LeaveScreen leaves them and forgets the screen.
  void JoinScreen(T3DScreen* screen);
  void LeaveScreen();

  T3DScreen* mScreen = nullptr;
};

// Edge flags of feathered quads.
constexpr uint8_t kEdgeLeft = 1;
constexpr uint8_t kEdgeTop = 2;
constexpr uint8_t kEdgeRight = 4;
constexpr uint8_t kEdgeBottom = 8;

// The 4 x 4 vertex grid of a quad with feathered edges (index = row x 4 + column, rows from the
// top). Vertices 5, 6, 9 and 10 are the quad's corners; the others form a ring around it.
struct TEdgeGrid {
  TVec3 Points[16];
  TFloatPoint Tex[16];  // texture pixels
};

// A plane through a point, spanned by two axis vectors.
struct T3DPlane {
  TVec3 Origin;
  TVec3 AxisX;
  TVec3 AxisY;
};

struct T3DViewState {
  TRect Viewport;
  float MinZ = 0;
  float MaxZ = 1;
  TRect ClipRect;
  TRect OutputRect;
  double RecipWidth = 0;
  double RecipHeight = 0;
};

// How a draw samples mip-mapped textures: one that does not shrink them reads level 0 plainly; one
// that shrinks them evenly blends the two nearest levels; one that shrinks them more along one side
// than the other (a slanted or squeezed picture) samples anisotropically.
enum class TTextureSampling : uint8_t { Plain, MipMapped, Anisotropic };

// A batch of triangles in output pixels, uploaded into one device vertex list and drawn in one call.
class TVertexBuffer : public TRefObject, public TScreenResource {
 public:
  explicit TVertexBuffer(T3DScreen* screen);
  void Dispose() override;

  // Flushes; keeps a vertex list that holds the triangles (only the limit changes), else makes a
  // new one (when the renderer is there and not pending).
  void Allocate(int32_t triangles, int32_t textureSets);
  // Flushes (or allocates 1024 triangles, or the capacity, with count texture sets) and remembers
  // the textures; the list must hold at least count entries.
  void Begin(std::span<TCustomTexture* const> textures, int32_t count);
  // Points in output pixels; uv lists: one pair per stage, in texture pixels; colours ARGB.
  void AddTriangle(const TVec3& p1, const TVec3& p2, const TVec3& p3, std::span<const TFloatPoint> uv1,
                   std::span<const TFloatPoint> uv2, std::span<const TFloatPoint> uv3, uint32_t c1, uint32_t c2,
                   uint32_t c3, int32_t textureCount);
  // Draws and empties the batch.
  void Flush();
  // The vertex list's OnFree: frees it, empties the batch, limit 0 (the capacity stays).
  void Release();

  void ReleaseDeviceObject() override { Release(); }

  int32_t Capacity() const { return mCapacity; }
  int32_t Limit() const { return mLimit; }
  int32_t TriangleCount() const { return mTriangles; }
  T3DVertexList* VertexList() const { return mList; }

  bool FullModulation = false;
  // Of the next flush; a positive LOD bias of a texture shrinks it as well.
  TTextureSampling Sampling = TTextureSampling::Anisotropic;

 protected:
  ~TVertexBuffer() override = default;

 private:
  T3DVertexList* mList = nullptr;
  int32_t mCapacity = 0;
  int32_t mLimit = 0;
  int32_t mTextureSets = 0;
  std::vector<T3DVertex> mVertices;
  std::vector<TCustomTexture*> mTextures;
  int32_t mTextureCount = 0;
  int32_t mTriangles = 0;
};

// The base of every texture the drawer uses: a logical size and settings, and a device texture
// made on demand and filled level by level.
class TCustomTexture : public TRefObject, public TScreenResource {
 public:
  // Kind 0, opacity 255; joins the screen's resources.
  explicit TCustomTexture(T3DScreen* screen);
  void Dispose() override;

  // The device texture, made when missing (render targets retry after freeing managed textures
  // when video memory runs out); nil while the screen is not ready or creation fails.
  virtual T3DTexture* GetTexture();
  // True when unchanged; otherwise releases the device texture and takes the size (the texture is
  // the next power of two of at least 32 each way).
  virtual bool SetSize(const TPoint& size);
  // Paints level 0: the bitmap covers the logical size.
  virtual void PaintLevel(TSysBitmap* bitmap) = 0;
  // Fills every level: level 0 painted, each further level box-filtered from the one above.
  virtual void Upload();
  // Frees the device objects.
  virtual void Release();
  // Makes sure the device texture exists and preloads it.
  virtual void PreLoad();

  void SetMipMaps(bool value) { MipMaps = value; }
  void SetPremultiplied(bool value) { Premultiplied = value; }
  // Releases the device texture.
  void SetKind(uint8_t value);

  // Locks the rectangle of a level (clipped, counted from the bottom rows of the level upward);
  // false for an empty rectangle or a failed lock.
  bool LockLevel(const TRect& rect, TSysBitmap*& bitmap, int32_t level);
  void UnlockLevel(TSysBitmap*& bitmap, int32_t level);

  void ReleaseDeviceObject() override { Release(); }

  T3DTexture* DeviceTexture() const { return mTexture; }
  // How many device textures it has had: content drawn into one is gone once this changes.
  uint32_t DeviceTextureCount() const { return mDeviceTextureCount; }
  const TPoint& Size() const { return mSize; }
  const TPoint& TextureSize() const { return mTextureSize; }
  double RecipWidth() const { return mRecipWidth; }
  double RecipHeight() const { return mRecipHeight; }

  uint8_t Kind = 0;
  bool MipMaps = false;
  uint8_t MipRequests = 0;  // bits of every mip request made so far
  float LodBias = 0;
  bool Premultiplied = false;
  bool PointFilter = false;
  uint8_t Opacity = 255;

 protected:
  ~TCustomTexture() override = default;
  // SetSize with a texture of the given size.
  bool SetSizes(const TPoint& size, const TPoint& textureSize);

  T3DTexture* mTexture = nullptr;
  TRefObject* mSecond = nullptr;  // a subclass's second device object, freed with the first
  uint32_t mDeviceTextureCount = 0;
  TPoint mSize;
  TPoint mTextureSize;
  double mRecipWidth = 0;
  double mRecipHeight = 0;
};

// The smallest power of two not below the value, at least 32; 0 for a value of 0 or less.
int32_t TextureSizeFor(int32_t value);

// The base of lookup textures (colour grades).
class TCustomColoringTexture : public TRefObject, public TScreenResource {
 public:
  explicit TCustomColoringTexture(T3DScreen* screen);
  void Dispose() override;
  virtual TBaseTexture* GetTexture() = 0;
  // Frees the device texture.
  virtual void Release();

  void ReleaseDeviceObject() override { Release(); }
  TBaseTexture* DeviceTexture() const { return mTexture; }

 protected:
  ~TCustomColoringTexture() override = default;

  TBaseTexture* mTexture = nullptr;
};

// A shader held as code and made again on every device.
class TShader : public TRefObject, public TScreenResource {
 public:
  // Makes the device shader at once when the screen is ready; joins the resources.
  TShader(T3DScreen* screen, TByteString code, bool isVertexShader);
  void Dispose() override;
  // (Re-)makes the device shader from the code; false when the device refuses it.
  bool CreateDeviceShader();
  void Release();

  void ReleaseDeviceObject() override { Release(); }
  T3DShader* DeviceShader() const { return mShader; }
  const TByteString& Code() const { return mCode; }
  bool IsVertexShader() const { return mIsVertexShader; }

 protected:
  ~TShader() override = default;

 private:
  TByteString mCode;
  bool mIsVertexShader;
  T3DShader* mShader = nullptr;
};

// Whole-rectangle box filter: both A8R8G8B8; a source exactly twice the target averages 2 x 2
// blocks (sum shr 2, alpha too), any other source is resized bilinearly.
void DownsampleBox2x2(TSysBitmap* source, TSysBitmap* target);

// The screen's entry in the draw device's attached objects: releasing it tells the screen that the
// device is gone.
class TDeviceKilledMessenger : public TRefObject {
 public:
  explicit TDeviceKilledMessenger(T3DScreen* screen) : Screen(screen) {}
  void Dispose() override;
  T3DScreen* Screen;

 protected:
  ~TDeviceKilledMessenger() override = default;
};

// One entry of the render-target stack.
class TRenderTargetWrapper : public TRefObject {
 public:
  TRenderTargetWrapper(const TPoint& origin, T3DSurface* surface);
  void Dispose() override;
  TPoint Origin;
  T3DSurface* Surface;  // held

 protected:
  ~TRenderTargetWrapper() override = default;
};

class T3DScreen : public TRefObject {
 public:
  // Empty lists, the batch, shift (0, 0), scale (1, 1).
  T3DScreen();
  // Detaches the messenger, frees the renderer, the batch and the target stack, tells the
  // remaining resources that the screen is gone.
  void Dispose() override;

  // Binds the screen to a device (nil is an assertion); a changed device, rectangle or full-screen
  // state makes the renderer again.
  void Open(TDrawDevice* device);
  // Callers ask IsReady afterwards.
  void BeginScene();
  // False when not ready or when ending or presenting failed.
  bool EndScene(bool present);
  void Clear(uint32_t colour, bool withDepth);
  void ClearRect(uint32_t colour, const TRect& rect);
  // A renderer that is not waiting for its device.
  bool IsReady() const;

  void SetViewport(const TRect& rect, float minZ, float maxZ);
  void SetOutputRect(const TRect& rect, float minZ, float maxZ);
  void SetProjection(float shiftX, float shiftY, float targetWidth, float targetHeight, float viewWidth,
                     float viewHeight);
  void GetTargetRect(TRect& rect);
  void GetClipRect(TRect& rect) const;
  int32_t GetTargetDepth() const { return static_cast<int32_t>(mTargets.size()); }
  // Draws into the texture from now on (nil pops back to the previous target).
  void PushRenderTarget(TCustomTexture* texture, int32_t x, int32_t y);
  void SetTargetTexture(TCustomTexture* texture) { PushRenderTarget(texture, 0, 0); }
  void GetViewState(T3DViewState& state) const;
  void SetViewState(const T3DViewState& state);

  // Where the line from the eye through the point meets the plane z = 0, in output pixels.
  void ProjectToScreen(const TVec3& point, const TVec3& eye, TFloatPoint& result) const;
  // The point of the plane under an output pixel seen from the eye (an eye at z = 0 is an assertion).
  void UnprojectFromScreen(const TFloatPoint& point, const T3DPlane& plane, const TVec3& eye, TVec3& result) const;

  // Every resource drops its device object.
  void ReleaseResources();
  // The renderer's OnFree: frees it and the target stack; OnRendererLost tells the owner.
  void RendererLost();
  // From the messenger: the device is gone.
  void DeviceKilled();

  // Drawing on the batch; each flushes before it returns.
  void DrawQuad(const TVec3& p1, const TVec3& p2, const TVec3& p3, const TVec3& p4, uint32_t c1, uint32_t c2,
                uint32_t c3, uint32_t c4);
  // Corner colours: (left, bottom), (left, top), (right, bottom), (right, top) of the source rectangle.
  void DrawTexturedQuad(std::span<TCustomTexture* const> textures, int32_t textureCount, const TVec3& position,
                        const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                        std::span<const TFloatRect> sourceRects, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
  void DrawRenderTarget(TCustomTexture* texture, const TVec3& position, const TFloatPoint& origin,
                        const TVec3& axisX, const TVec3& axisY, const TFloatRect& sourceRect);
  // The sampling of a quad (corners top left, top right, bottom left, bottom right in output pixels)
  // that shows the texels of the rectangle, from the pixels of the current target each texel covers.
  TTextureSampling SamplingOf(const TVec3& topLeft, const TVec3& topRight, const TVec3& bottomLeft,
                              const TVec3& bottomRight, const TFloatRect& texels) const;
  void BuildEdgeGrid(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                     const TFloatRect& sourceRect, uint8_t edgeFlags, TEdgeGrid& grid) const;
  // Colours of the top-left, top-right, bottom-left and bottom-right corners; 0, 1 or 3 textures.
  void DrawGrid(std::span<TCustomTexture* const> textures, int32_t textureCount, const TEdgeGrid& grid, uint32_t c1,
                uint32_t c2, uint32_t c3, uint32_t c4, uint8_t edgeFlags);

  // Resources join and leave the list themselves, from any thread (the slide loader makes and frees
  // picture tiles while the drawing thread walks the list).
  void AddResource(TScreenResource* resource);
  void RemoveResource(TScreenResource* resource);
  // Runs f with the list locked: no resource joins or leaves it on another thread meanwhile.
  template <class F>
  void WithResourcesLocked(F&& f) {
    std::lock_guard lock(mResourceLock);
    f();
  }
  // Calls f for every resource listed now and still listed when its turn comes (f may release
  // resources), with the list locked throughout.
  template <class F>
  void ForEachResource(F&& f) {
    WithResourcesLocked([&] {
      const std::vector<TScreenResource*> listed = mResources;
      for (TScreenResource* r : listed)
        if (std::find(mResources.begin(), mResources.end(), r) != mResources.end()) f(r);
    });
  }
  // A copy of the list.
  std::vector<TScreenResource*> Resources() const;

  T3DRenderer* Renderer() const { return mRenderer; }
  TDrawDevice* DrawDevice() const { return mDevice; }
  TVertexBuffer* Batch() const { return mBatch; }
  // The output's size (the screen rectangle's).
  int32_t Width() const { return mScreenRect.Right - mScreenRect.Left; }
  int32_t Height() const { return mScreenRect.Bottom - mScreenRect.Top; }
  const TRect& ScreenRect() const { return mScreenRect; }
  const TRect& ClipRect() const { return mClipRect; }
  double RecipWidth() const { return mRecipWidth; }
  double RecipHeight() const { return mRecipHeight; }
  const TPoint& TargetOrigin() const { return mTargetOrigin; }
  TFloatPoint Shift() const { return mShift; }
  TFloatPoint Scale() const { return mScale; }
  TFloatPoint ViewSize() const { return mView; }
  bool ShadersLoaded() const { return mShadersLoaded; }

  // Called with the screen after its renderer was dropped.
  TDeviceEvent OnRendererLost;

  // The screen rectangle of a device: the monitor overlapping it most when full screen, else its
  // bounds.
  static TRect DeviceScreenRect(TDrawDevice* device);

 protected:
  ~T3DScreen() override = default;

 private:
  void CreateRenderer();
  void FreeTargets();
  void SetReciprocals(int32_t width, int32_t height);

  T3DRenderer* mRenderer = nullptr;
  TDrawDevice* mDevice = nullptr;
  TRect mViewport;
  float mMinZ = 0;
  float mMaxZ = 1;
  TRect mClipRect;
  TRect mOutputRect;
  TRect mScreenRect;
  double mRecipWidth = 0;
  double mRecipHeight = 0;
  bool mFullScreen = false;
  int32_t mAdapter = 0;
  HWND mWindow = nullptr;
  TPoint mTargetOrigin;
  TVertexBuffer* mBatch = nullptr;
  std::vector<TRenderTargetWrapper*> mTargets;
  std::vector<TScreenResource*> mResources;
  mutable std::recursive_mutex mResourceLock;
  TDeviceKilledMessenger* mMessenger = nullptr;
  TFloatPoint mShift{0, 0};
  TFloatPoint mScale{1, 1};
  TFloatPoint mView{0, 0};
  bool mShadersLoaded = false;
};

}  // namespace slm
