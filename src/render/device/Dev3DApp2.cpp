/*
 * Draws coloured and textured quads, placed in 3D, through a renderer that can be lost and made
 * again between scenes. T3DScreen holds the renderer, the view, the stack of render targets and
 * one shared vertex batch; textures, buffers and shaders register with it and get device objects
 * once the renderer is ready. A frame runs BeginScene, the draw calls and EndScene, after Open has
 * named the device. Each draw fills the batch through Begin and AddTriangle, and the flush at its
 * end fetches the textures and issues the primitives. Vertices are scaled to the clip rectangle;
 * the matrices from SetProjection add perspective and the target's offset.
 */
#include "render/device/Dev3DApp2.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/geometry/SysBilinearUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/kxScreen.h"

namespace slm {

namespace {

std::mutex gEngineLock;
// Read and written under gEngineLock; GetEngine makes it on first use.
T3DEngine* gEngine = nullptr;

constexpr double kNearPlane = 0.01;
constexpr double kFarPlane = 1000000.0;
constexpr double kMinDivisor = 1e-6;
// Used when a buffer begins drawing without an earlier Allocate, so that no capacity is known yet.
constexpr int32_t kFirstBatchTriangles = 1024;
// Enough for a whole DrawGrid, which has at most 9 cells of 2 triangles, 18 in all. That matters
// because AddTriangle does not allow an overflow with several textures.
constexpr int32_t kSceneBatchTriangles = 32;
constexpr int32_t kMaxStages = 7;

// Divisors of ray intersections keep at least this magnitude.
double ClampDivisor(double d) { return std::fabs(d) < kMinDivisor ? kMinDivisor : d; }

// Scales each colour by alpha / 255, rounding down, and keeps alpha: 0x80FF8040 becomes
// 0x80804020.
uint32_t PremultiplyColor(uint32_t c) {
  const uint32_t a = c >> 24;
  const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

TVec3 Sub(const TVec3& a, const TVec3& b) { return TVec3{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec3 Add(const TVec3& a, const TVec3& b) { return TVec3{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
double Dot(const TVec3& a, const TVec3& b) {
  return double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z;
}
// Walks u along one axis and v along the other from the position. The axes are not normalized, so
// their length is the scale: an axis of length 2 draws the picture twice as large that way.
TVec3 OnPlane(const TVec3& position, const TVec3& axisX, const TVec3& axisY, float u, float v) {
  return TVec3{position.X + axisX.X * u + axisY.X * v, position.Y + axisX.Y * u + axisY.Y * v,
               position.Z + axisX.Z * u + axisY.Z * v};
}

}  // namespace

// --- the engine ------------------------------------------------------------------------------------

T3DEngine* GetEngine() {
  std::lock_guard lock(gEngineLock);
  // If no creator is set or it returns null, the next call tries again.
  if (!gEngine && EngineCreator) gEngine = EngineCreator();
  return gEngine;
}

void FinalizeEngine() {
  T3DEngine* engine;
  {
    // The pointer is taken out under the lock but freed outside it; a GetEngine call during the
    // engine's teardown would otherwise deadlock on this non-recursive mutex.
    std::lock_guard lock(gEngineLock);
    engine = std::exchange(gEngine, nullptr);
  }
  Free(engine);
}

// The smallest power of two that holds the value, starting at 32: 20 gives 32, 33 gives 64. Zero
// and negative sizes give 0, and the stop at 1 << 30 keeps the shift from overflowing.
int32_t TextureSizeFor(int32_t value) {
  if (value <= 0) return 0;
  int32_t size = 32;
  while (size < value && size < (1 << 30)) size <<= 1;
  return size;
}

// --- TScreenResource ---------------------------------------------------------------------------------

void TScreenResource::JoinScreen(T3DScreen* screen) {
  // A null screen is accepted; the resource then stays without a device object, since its methods
  // test mScreen first.
  mScreen = screen;
  if (mScreen) mScreen->AddResource(this);
}

// Clears the pointer as well, so a second call does nothing.
void TScreenResource::LeaveScreen() {
  if (mScreen) mScreen->RemoveResource(this);
  mScreen = nullptr;
}

// --- TVertexBuffer -----------------------------------------------------------------------------------

TVertexBuffer::TVertexBuffer(T3DScreen* screen) { JoinScreen(screen); }

// The device object goes first, while the screen is still joined; then the buffer leaves the
// screen's list so that the screen cannot reach a freed object.
void TVertexBuffer::Dispose() {
  Release();
  LeaveScreen();
  TRefObject::Dispose();
}

// Draws what is waiting, then reuses the list if it is large enough and only moves the limit. A
// list of 1024 triangles asked for 32 keeps its capacity but flushes after 32.
void TVertexBuffer::Allocate(int32_t triangles, int32_t textureSets) {
  Flush();
  if (mList && mCapacity >= triangles) {
    mLimit = triangles;
    return;
  }
  if (mList) {
    // The callback is detached first, or freeing the list here would call back into Release.
    mList->OnFree = nullptr;
    FreeAndNil(mList);
  }
  mCapacity = mLimit = triangles;
  mTextureSets = textureSets;
  T3DRenderer* renderer = mScreen ? mScreen->Renderer() : nullptr;
  // The capacity is already recorded at this point, so without a renderer the next Begin finds no
  // list and asks for the same size again.
  if (!renderer || renderer->ErrorDetail == k3DDetailPending) return;
  mList = renderer->CreateVertexList(triangles * 3, k3DVertexDiffuse, textureSets);
  if (mList) mList->OnFree = [this](TObject*) { Release(); };
}

// Starts a batch for one set of textures. Pending triangles are flushed before the new textures
// are stored, because Flush draws with the stored ones and then clears them. The pointers are kept
// without a reference, so the textures must live until the batch is flushed.
void TVertexBuffer::Begin(std::span<TCustomTexture* const> textures, int32_t count) {
  if (mList)
    Flush();
  else
    Allocate(mCapacity != 0 ? mCapacity : kFirstBatchTriangles, count);
  mVertices.resize(static_cast<size_t>(mCapacity) * 3);
  SLM_ASSERT(count >= 0 && static_cast<size_t>(count) <= textures.size(), "TVertexBuffer.Begin: too few textures");
  mTextures.assign(textures.begin(), textures.begin() + count);
  mTextureCount = count;
}

// Appends one triangle to the vertex array in system memory; the device sees it only at the next
// Flush. Without a ready renderer, a vertex list or a clip rectangle with an area, the triangle is
// dropped silently.
void TVertexBuffer::AddTriangle(const TVec3& p1, const TVec3& p2, const TVec3& p3, std::span<const TFloatPoint> uv1,
                                std::span<const TFloatPoint> uv2, std::span<const TFloatPoint> uv3, uint32_t c1,
                                uint32_t c2, uint32_t c3, int32_t textureCount) {
  if (!mScreen || !mScreen->IsReady()) return;
  SLM_ASSERT(textureCount >= 0 && static_cast<size_t>(textureCount) == uv1.size() &&
                 uv1.size() == uv2.size() && uv2.size() == uv3.size(),
             "TVertexBuffer.AddTriangle: texture coordinates do not match the stages");
  SLM_ASSERT(textureCount <= kMaxStages && textureCount <= mTextureCount,
             "TVertexBuffer.AddTriangle: too many stages");
  const TRect& clip = mScreen->ClipRect();
  if (IsEmptyRect(clip) || !mList) return;
  // A full batch is drawn and continued with the same textures. Flush clears the texture list,
  // hence the copy taken before it and put back after it. The list is tested again because drawing
  // can lose the device and release it.
  if (mTriangles >= mLimit) {
    SLM_ASSERT(mTextureCount <= 1, "TVertexBuffer.AddTriangle: batch overflow with several textures");
    const std::vector<TCustomTexture*> textures = mTextures;
    Flush();
    if (!mList) return;
    mTextures = textures;
    mTextureCount = static_cast<int32_t>(textures.size());
    if (mLimit <= 0) return;
  }
  const double rw = mScreen->RecipWidth(), rh = mScreen->RecipHeight();
  // The first texture decides for all stages: with premultiplied texels the vertex colours must be
  // premultiplied too, or a faded picture would come out too bright.
  const bool premultiply = textureCount > 0 && mTextures[0] && mTextures[0]->Premultiplied;
  const TVec3* points[3] = {&p1, &p2, &p3};
  const std::span<const TFloatPoint>* uvs[3] = {&uv1, &uv2, &uv3};
  const uint32_t colours[3] = {c1, c2, c3};
  T3DVertex* out = &mVertices[static_cast<size_t>(mTriangles) * 3];
  for (int k = 0; k < 3; ++k) {
    T3DVertex& v = out[k];
    const TVec3& p = *points[k];
    // Maps the clip rectangle to -1..1 with y pointing up. With a clip from 0 to 800, x = 0 gives
    // -1, 400 gives 0 and 800 gives 1.
    v.X = static_cast<float>(2.0 * (p.X - clip.Left) * rw - 1.0);
    v.Y = static_cast<float>(1.0 - 2.0 * (p.Y - clip.Top) * rh);
    // Depth is measured in clip heights. The world matrix adds 1, so z = 0 is drawn at its plain
    // size and z = -height lies in the plane of the eye.
    v.Z = static_cast<float>(p.Z * rh);
    for (int32_t i = 0; i < textureCount; ++i) {
      const TCustomTexture* t = mTextures[static_cast<size_t>(i)];
      const TFloatPoint uv = (*uvs[k])[static_cast<size_t>(i)];
      // Coordinates arrive in texels and are divided by the texture's size, not the picture's:
      // texel 50 of a 64-wide texture becomes 0.78. A missing texture gets zeros.
      v.Tex[i][0] = t ? static_cast<float>(uv.X * t->RecipWidth()) : 0.0f;
      v.Tex[i][1] = t ? static_cast<float>(uv.Y * t->RecipHeight()) : 0.0f;
    }
    if (textureCount == 0) {
      v.Tex[0][0] = v.X;
      v.Tex[0][1] = v.Y;
    }
    v.Diffuse = premultiply ? PremultiplyColor(colours[k]) : colours[k];
  }
  ++mTriangles;
}

// Draws the waiting triangles in one call and empties the batch. FullModulation and Sampling are
// read here and not in AddTriangle, so they must keep their values until the flush.
void TVertexBuffer::Flush() {
  const bool ready = mScreen && mScreen->IsReady();
  if (mList && ready && mTriangles > 0) {
    T3DRenderer* renderer = mScreen->Renderer();
    mList->Fill(0, mVertices.data(), 0, mTriangles * 3);
    mList->SetRange(0, mTriangles, k3DTriangleList);
    TBaseTexture* device[8] = {};
    bool premultiplied = false;
    for (int32_t i = 0; i < mTextureCount && i < 8; ++i) {
      TCustomTexture* t = mTextures[static_cast<size_t>(i)];
      // This may create and paint the device texture; it returns null when that fails, and the
      // stage is then passed on as null.
      T3DTexture* d = t ? t->GetTexture() : nullptr;
      if (d) {
        d->SetAddressMode(k3DAddressClamp, k3DAddressClamp);
        d->SetFilter(t->PointFilter ? k3DFilterPoint : k3DFilterLinear);
        // Mip levels only serve pictures drawn smaller; at their size or larger they would blur them.
        d->SetMipMapping(t->MipMaps && (Sampling != TTextureSampling::Plain || t->LodBias > 0));
        d->Anisotropic = Sampling == TTextureSampling::Anisotropic;
        d->SetLodBias(t->LodBias);
        premultiplied |= d->Premultiplied;
      }
      device[i] = d;
    }
    // Without FullModulation a single plain texture takes only the alpha of the vertex colours,
    // and several textures take nothing from them. Premultiplied texels need both, because fading
    // them must scale the colours together with the alpha.
    uint32_t flags;
    if (mTextureCount == 0)
      flags = k3DDrawModulateColor | k3DDrawModulateAlpha;
    else if (FullModulation || premultiplied)
      flags = k3DDrawTextures | k3DDrawModulateColor | k3DDrawModulateAlpha;
    else if (mTextureCount == 1)
      flags = k3DDrawTextures | k3DDrawModulateAlpha;
    else
      flags = k3DDrawTextures;
    renderer->DrawPrimitives(device, std::min(mTextureCount, 8), mList, flags);
  }
  // Reached also when nothing could be drawn, so triangles collected for a lost renderer are
  // discarded and not kept for the next one.
  mTextures.clear();
  mTextureCount = 0;
  mTriangles = 0;
}

// Gives up the device list but keeps mCapacity, so the next Begin makes one of the same size.
void TVertexBuffer::Release() {
  if (mList) {
    mList->OnFree = nullptr;
    FreeAndNil(mList);
  }
  mTextures.clear();
  mTextureCount = 0;
  mTriangles = 0;
  mLimit = 0;
}

// --- TCustomTexture ----------------------------------------------------------------------------------

TCustomTexture::TCustomTexture(T3DScreen* screen) { JoinScreen(screen); }

void TCustomTexture::Dispose() {
  Release();
  LeaveScreen();
  TRefObject::Dispose();
}

// The device texture is rounded up to powers of two: a picture of 100 x 60 gets a texture of 128 x
// 64.
bool TCustomTexture::SetSize(const TPoint& size) {
  return SetSizes(size, TPoint{TextureSizeFor(size.X), TextureSizeFor(size.Y)});
}

// Returns true when both sizes are unchanged and the texture was kept. False means that the device
// texture was released, so its contents are gone and the next GetTexture makes a new one.
bool TCustomTexture::SetSizes(const TPoint& size, const TPoint& textureSize) {
  if (size == mSize && textureSize == mTextureSize) return true;
  Release();
  mSize = size;
  mTextureSize = textureSize;
  // An empty texture gets a reciprocal of 0, which avoids the division and turns its coordinates
  // into 0.
  mRecipWidth = mTextureSize.X > 0 ? 1.0 / mTextureSize.X : 0.0;
  mRecipHeight = mTextureSize.Y > 0 ? 1.0 / mTextureSize.Y : 0.0;
  return false;
}

void TCustomTexture::SetKind(uint8_t value) {
  // The kind is fixed when the device texture is created, so the old one has to go.
  Release();
  Kind = value;
}

// Returns the device texture and makes it on first use. Null means an empty size, a renderer that
// is not ready or a failed creation, and the next call tries again. Kinds 0 and 3 are painted
// right away; kinds 1 and 2 are render targets and start without a picture.
T3DTexture* TCustomTexture::GetTexture() {
  if (mTexture) return mTexture;
  if (mTextureSize.X == 0 || mTextureSize.Y == 0) return nullptr;
  if (!mScreen || !mScreen->IsReady()) return nullptr;
  T3DRenderer* renderer = mScreen->Renderer();
  const bool renderTarget = Kind == 1 || Kind == 2;
  mTexture = renderer->CreateTexture(Kind, mTextureSize.X, mTextureSize.Y, MipMaps);
  if (renderTarget) GetLog()->WriteBool(u"Rt Create First Attempt Ok= ", mTexture != nullptr, u"");
  if (!mTexture && renderTarget && renderer->LastError == k3DErrorOutOfVideoMemory) {
    // Free managed textures half a list at a time (the newest first) until the target fits; they
    // come back on their next use. The list stays locked meanwhile: none of them goes away.
    mScreen->WithResourcesLocked([&] {
      std::vector<TCustomTexture*> managed;
      for (TScreenResource* r : mScreen->Resources())
        if (auto* t = dynamic_cast<TCustomTexture*>(r); t && (t->Kind == 0 || t->Kind == 3)) managed.push_back(t);
      const int32_t n = static_cast<int32_t>(managed.size());
      GetLog()->WriteInt(u"tmpTexListcount= ", n, u"");
      // Each pass releases the upper half of what the last one left and then tries again. With 8
      // managed textures the passes release 7 to 4, then 3 to 2, then 1, and stop as soon as a
      // creation succeeds.
      for (int32_t d = 1; !mTexture && d < 31 && (1 << (d - 1)) < n; ++d) {
        const int32_t high = (n >> (d - 1)) - 1, low = n >> d;
        for (int32_t i = high; i >= low; --i) managed[static_cast<size_t>(i)]->Release();
        mTexture = renderer->CreateTexture(Kind, mTextureSize.X, mTextureSize.Y, MipMaps);
        GetLog()->Write(u"Released Managed Texs from " + UTF8ToWide(std::to_string(high)) + u" to " +
                        UTF8ToWide(std::to_string(low)) + u"; Rt Create " + UTF8ToWide(std::to_string(d)) +
                        u"nd Attempt Ok= " + (mTexture ? u"True" : u"False"));
      }
    });
  }
  if (!mTexture) return nullptr;
  ++mDeviceTextureCount;
  // Copied before the upload, because the flush reads the flag from the device texture when it
  // chooses the modulation.
  mTexture->Premultiplied = Premultiplied;
  if (Kind == 0 || Kind == 3) Upload();
  // Tested again because the painting runs a method of the subclass, which may have released the
  // texture meanwhile.
  if (mTexture) mTexture->OnFree = [this](TObject*) { Release(); };
  return mTexture;
}

// Locks the part of a mip level that the rectangle covers, clipped to the level. False leaves the
// bitmap null. Rows are counted from the level's lower end: in a level 64 high, a rectangle from 0
// to 40 locks rows 24 to 64.
bool TCustomTexture::LockLevel(const TRect& rect, TSysBitmap*& bitmap, int32_t level) {
  bitmap = nullptr;
  if (!mTexture || level < 0) return false;
  // Each level halves the size but never drops below 1: a texture of 128 x 32 has 2 x 1 at level
  // 6.
  const int32_t w = std::max(mTextureSize.X >> level, 1), h = std::max(mTextureSize.Y >> level, 1);
  const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, w), std::min(rect.Bottom, h)};
  if (IsEmptyRect(r)) return false;
  T3DSurface* surface = mTexture->GetSurface(level);
  if (!surface) return false;
  // The picture sits in the bottom rows of the level.
  bitmap = surface->Lock(TRect{r.Left, h - r.Bottom, r.Right, h - r.Top}, false);
  return bitmap != nullptr;
}

// Does nothing for a null bitmap, so it can run over levels that were never locked. If the texture
// has gone since the lock, there is no surface to unlock and the bitmap is freed here.
void TCustomTexture::UnlockLevel(TSysBitmap*& bitmap, int32_t level) {
  if (!bitmap) return;
  T3DSurface* surface = mTexture ? mTexture->GetSurface(level) : nullptr;
  if (surface)
    surface->Unlock(bitmap);
  else
    FreeAndNil(bitmap);
}

// Paints level 0 through PaintLevel and makes each further level from the one above it.
void TCustomTexture::Upload() {
  if (!mTexture) return;
  const int32_t levels = mTexture->GetLevelCount();
  if (levels <= 0) return;
  // All levels are locked together because each one is the source of the next. Levels that fail to
  // lock stay null and are skipped, and so is a level whose source is missing.
  std::vector<TSysBitmap*> locked(static_cast<size_t>(levels), nullptr);
  auto unlockAll = [&] {
    for (int32_t i = 0; i < levels; ++i) UnlockLevel(locked[static_cast<size_t>(i)], i);
  };
  try {
    for (int32_t i = 0; i < levels; ++i)
      LockLevel(TRect{0, 0, std::max(mSize.X >> i, 1), std::max(mSize.Y >> i, 1)}, locked[static_cast<size_t>(i)], i);
    if (locked[0]) PaintLevel(locked[0]);
    for (int32_t i = 1; i < levels; ++i)
      if (locked[static_cast<size_t>(i)] && locked[static_cast<size_t>(i - 1)])
        DownsampleBox2x2(locked[static_cast<size_t>(i - 1)], locked[static_cast<size_t>(i)]);
  } catch (...) {
    // The locks must be released on an exception too, before it goes on to the caller.
    unlockAll();
    throw;
  }
  unlockAll();
}

void TCustomTexture::Release() {
  if (mTexture) {
    mTexture->OnFree = nullptr;
    FreeAndNil(mTexture);
  }
  FreeAndNil(mSecond);
}

void TCustomTexture::PreLoad() {
  if (T3DTexture* t = GetTexture()) t->PreLoad();
}

// --- TCustomColoringTexture ------------------------------------------------------------------------

TCustomColoringTexture::TCustomColoringTexture(T3DScreen* screen) { JoinScreen(screen); }

void TCustomColoringTexture::Dispose() {
  Release();
  LeaveScreen();
  TRefObject::Dispose();
}

void TCustomColoringTexture::Release() {
  if (mTexture) {
    mTexture->OnFree = nullptr;
    FreeAndNil(mTexture);
  }
}

// --- TShader -----------------------------------------------------------------------------------------

TShader::TShader(T3DScreen* screen, TByteString code, bool isVertexShader)
    : mCode(std::move(code)), mIsVertexShader(isVertexShader) {
  JoinScreen(screen);
  // Without a ready renderer only the code is kept; BeginScene makes the shader once there is one.
  if (mScreen && mScreen->IsReady()) CreateDeviceShader();
}

void TShader::Dispose() {
  Release();
  LeaveScreen();
  TRefObject::Dispose();
}

// Drops the old device shader and makes a new one from the kept code, so it can be called again
// for each new renderer. Returns false when the screen is not ready or the renderer refuses.
bool TShader::CreateDeviceShader() {
  Release();
  if (!mScreen || !mScreen->IsReady()) return false;
  mShader = mScreen->Renderer()->CreateShader(mCode, mIsVertexShader);
  if (mShader) mShader->OnFree = [this](TObject*) { Release(); };
  return mShader != nullptr;
}

void TShader::Release() {
  if (mShader) {
    mShader->OnFree = nullptr;
    FreeAndNil(mShader);
  }
}

// --- mip levels ----------------------------------------------------------------------------------------

void DownsampleBox2x2(TSysBitmap* source, TSysBitmap* target) {
  SLM_ASSERT(source && source->PixelFormat() == FormatA8R8G8B8, "DownsampleBox2x2: source is not A8R8G8B8");
  SLM_ASSERT(target && target->PixelFormat() == FormatA8R8G8B8, "DownsampleBox2x2: target is not A8R8G8B8");
  const int32_t w = target->Width(), h = target->Height();
  // The box filter needs an exact halving. A source of 25 x 15 has a next level of 12 x 7, not
  // half of it, and is stretched instead.
  if (source->Width() != 2 * w || source->Height() != 2 * h) {
    StretchBilinear(target, source);
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* a = source->ScanLine(2 * y);
    const uint8_t* b = source->ScanLine(2 * y + 1);
    uint8_t* out = target->ScanLine(y);
    // Averages each channel over the 2 x 2 block and rounds down: 255, 255, 255 and 254 sum to
    // 1019 and give 254.
    for (int32_t x = 0; x < w; ++x, a += 8, b += 8, out += 4)
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
  }
}

// --- TDeviceKilledMessenger, TRenderTargetWrapper ------------------------------------------------------

void TDeviceKilledMessenger::Dispose() {
  // The device frees the messenger when it goes away, which is how the screen learns of it. The
  // pointer is cleared before the call, so the screen is told at most once.
  if (T3DScreen* s = std::exchange(Screen, nullptr)) s->DeviceKilled();
  TRefObject::Dispose();
}

TRenderTargetWrapper::TRenderTargetWrapper(const TPoint& origin, T3DSurface* surface)
    : Origin(origin), Surface(surface) {
  // The wrapper holds its own reference, so the surface outlives its texture while it is on the
  // target stack.
  slm::AddRef(Surface);
}

void TRenderTargetWrapper::Dispose() {
  // Gives back the reference taken in the constructor.
  FreeAndNil(Surface);
  TRefObject::Dispose();
}

// --- T3DScreen -------------------------------------------------------------------------------------------

T3DScreen::T3DScreen() { mBatch = New<TVertexBuffer>(this); }

void T3DScreen::Dispose() {
  if (mMessenger) {
    TDeviceKilledMessenger* messenger = std::exchange(mMessenger, nullptr);
    // Cleared first, so that freeing the messenger does not report a killed device to a screen
    // that is going away itself.
    messenger->Screen = nullptr;
    // The device held the messenger's one reference; detached, it is ours to free.
    if (mDevice && mDevice->Detach(messenger)) messenger->Free();
  }
  mDevice = nullptr;
  if (mRenderer) {
    // Without this, freeing the renderer would run RendererLost and its callback in the middle of
    // the teardown.
    mRenderer->OnFree = nullptr;
    FreeAndNil(mRenderer);
  }
  FreeAndNil(mBatch);
  FreeTargets();
  WithResourcesLocked([&] {
    // The list is swapped for an empty one before the walk, so a resource that leaves the screen
    // during ScreenGone does not change the vector being walked.
    const std::vector<TScreenResource*> remaining = std::exchange(mResources, {});
    for (TScreenResource* r : remaining) r->ScreenGone();
  });
  TRefObject::Dispose();
}

// In a window this is the device's own bounds; in full screen it is the whole monitor that the
// device overlaps most.
TRect T3DScreen::DeviceScreenRect(TDrawDevice* device) {
  if (!device->FullScreen()) return device->Bounds();
  TRect monitor;
  kxscreen::FindLargestOverlapMonitor(device->GetScreenRect(), monitor);
  return monitor;
}

void T3DScreen::Open(TDrawDevice* device) {
  SLM_ASSERT(device != nullptr, "DrawDevice=nil");
  const TRect rect = DeviceScreenRect(device);
  // Nothing is rebuilt when device, mode and rectangle are the same, even if there is no renderer;
  // BeginScene tries again in that case.
  if (device == mDevice && device->FullScreen() == mFullScreen && SameDeviceRect(rect, mScreenRect)) return;
  const bool otherDevice = device != mDevice;
  if (otherDevice) {
    // There is one messenger for each screen. It is detached from the old device before it is
    // attached to the new one, or the old device's end would be taken for the end of the current
    // one.
    if (!mMessenger)
      mMessenger = New<TDeviceKilledMessenger>(this);
    else if (mDevice)
      mDevice->Detach(mMessenger);
    device->Attach(mMessenger);
  }
  // Must run before mFullScreen takes the new value, since both entering and leaving full screen
  // release the device objects.
  if (otherDevice || mFullScreen || device->FullScreen()) ReleaseResources();
  mScreenRect = rect;
  mDevice = device;
  mFullScreen = device->FullScreen();
  mWindow = device->Window();
  CreateRenderer();
}

void T3DScreen::CreateRenderer() {
  // The old renderer goes first. Each early return below therefore leaves the screen without one:
  // IsReady is false and the drawing calls do nothing.
  RendererLost();
  if (!mDevice) {
    LogWrite(u"No window to draw");
    return;
  }
  T3DEngine* engine = GetEngine();
  if (!engine || !engine->CanRender()) {
    LogWrite(u"Can't init");
    return;
  }
  mAdapter = engine->FindAdapter(DeviceScreenRect(mDevice));
  TAdapterMode mode;
  if (!engine->GetAdapterMode(mode, mAdapter)) {
    LogWrite(u"Can't GetDisplayMode");
    return;
  }
  TRendererParams params;
  params.MonitorRect = mode.MonitorRect;
  params.RefreshRate = mode.RefreshRate;
  params.BackBufferFormat = mode.Format;
  params.Adapter = mAdapter;
  mRenderer = engine->CreateRenderer(mDevice, params);
  // If the renderer is freed from elsewhere, the screen forgets it together with its targets and
  // shaders.
  if (mRenderer) mRenderer->OnFree = [this](TObject*) { RendererLost(); };
}

// A renderer can exist and still be unusable, while its error detail is pending.
bool T3DScreen::IsReady() const { return mRenderer && mRenderer->ErrorDetail != k3DDetailPending; }

void T3DScreen::SetReciprocals(int32_t width, int32_t height) {
  mRecipWidth = width > 0 ? 1.0 / width : 0.0;
  mRecipHeight = height > 0 ? 1.0 / height : 0.0;
}

// Prepares a frame: renews the renderer if the window has changed, then the shaders, the batch,
// the base target and the view. It returns without starting a scene when the renderer is not
// ready, so the draws that follow are dropped.
void T3DScreen::BeginScene() {
  if (mDevice) {
    const TRect rect = DeviceScreenRect(mDevice);
    // A missing renderer also leads here, so a failed creation is tried again at each scene. The
    // new rectangle, mode and window are stored before CreateRenderer, so that the next scene
    // compares with them.
    if (!mRenderer || !SameDeviceRect(rect, mScreenRect) || mDevice->Window() != mWindow ||
        mDevice->FullScreen() != mFullScreen) {
      GetLog()->WriteRect(u"T3DScreen.BeginScene, R= ", rect, u"");
      if (mFullScreen || mDevice->FullScreen()) ReleaseResources();
      mScreenRect = rect;
      mFullScreen = mDevice->FullScreen();
      mWindow = mDevice->Window();
      CreateRenderer();
    }
  }
  // RendererLost clears mShadersLoaded, so the shaders are made once for each renderer and not for
  // each frame.
  if (IsReady() && !mShadersLoaded)
    ForEachResource([](TScreenResource* r) {
      if (auto* shader = dynamic_cast<TShader*>(r)) shader->CreateDeviceShader();
    });
  mShadersLoaded = IsReady();
  if (!mShadersLoaded) return;
  mRenderer->SetTwoSided(true);
  mBatch->Allocate(kSceneBatchTriangles, 2);
  const int32_t w = Width(), h = Height();
  // Has to come before SetProjection, which uses the reciprocals for the pixel-centre offset.
  SetReciprocals(w, h);
  // The stack is empty after a new renderer. The view size is the target size divided by the old
  // scale, so scale and shift survive the loss: at a width of 800 and a scale of 2 the view is
  // 400, and 800 / 400 gives 2 again.
  if (mTargets.empty()) {
    mTargets.push_back(New<TRenderTargetWrapper>(TPoint{0, 0}, mRenderer->GetRenderTarget()));
    SetProjection(mShift.X, mShift.Y, static_cast<float>(w), static_cast<float>(h), w / mScale.X, h / mScale.Y);
    SetViewport(TRect{0, 0, w, h}, 0, 1);
  }
  mClipRect = TRect{0, 0, w, h};
  mRenderer->BeginScene();
}

bool T3DScreen::EndScene(bool present) {
  if (!IsReady()) return false;
  bool ok = mRenderer->EndScene();
  // The frame is presented even if ending the scene failed, but the result is true only when both
  // succeeded. The renderer is tested again because it may have been lost in the call above.
  if (present && mRenderer) {
    const TRect r{0, 0, Width(), Height()};
    ok = mRenderer->Present(&r, &r, 1) && ok;
  }
  return ok;
}

void T3DScreen::Clear(uint32_t colour, bool withDepth) {
  if (!IsReady()) return;
  // One pixel larger on each side than the screen, so the border pixels are covered as well.
  const TRect r{-1, -1, Width() + 1, Height() + 1};
  mRenderer->Clear(&r, 1, colour, 1.0f, withDepth ? k3DClearTarget | k3DClearDepth : k3DClearTarget);
}

void T3DScreen::ClearRect(uint32_t colour, const TRect& rect) {
  if (!IsReady()) return;
  mRenderer->Clear(&rect, 1, colour, 0.0f, k3DClearTarget);
}

void T3DScreen::SetViewport(const TRect& rect, float minZ, float maxZ) {
  if (!IsReady()) return;
  mViewport = rect;
  mMinZ = minZ;
  mMaxZ = maxZ;
  mRenderer->SetViewport(rect, minZ, maxZ);
}

// Limits drawing to one rectangle, which becomes viewport, clip and output rectangle together. An
// empty rectangle is ignored and the previous one stays.
void T3DScreen::SetOutputRect(const TRect& rect, float minZ, float maxZ) {
  if (!IsReady() || IsEmptyRect(rect)) return;
  mViewport = mClipRect = mOutputRect = rect;
  mMinZ = minZ;
  mMaxZ = maxZ;
  SetReciprocals(rect.Right - rect.Left, rect.Bottom - rect.Top);
  mRenderer->SetViewport(rect, minZ, maxZ);
  // View times scale gives back the target size, so the projection keeps its values. It is set
  // again because the pixel-centre offset depends on the new reciprocals.
  SetProjection(mShift.X, mShift.Y, mView.X * mScale.X, mView.Y * mScale.Y, mView.X, mView.Y);
}

// Shows a part of the view, as large as the target and starting at the shift, on the whole target.
// With vertices scaled by a view width of 800, a target of 200 and a shift of 100, x = 100 lands
// on the left edge and x = 300 on the right.
void T3DScreen::SetProjection(float shiftX, float shiftY, float targetWidth, float targetHeight, float viewWidth,
                              float viewHeight) {
  // Sizes that are not positive leave the old matrices in place; this also keeps zero out of
  // mScale, by which other methods divide.
  if (!IsReady() || targetWidth <= 0 || targetHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return;
  TFloatPoint center;
  mRenderer->GetPixelCenter(center);
  const float tx = static_cast<float>(-2.0 * center.X * mRecipWidth);
  const float ty = static_cast<float>(2.0 * center.Y * mRecipHeight);
  // Row vectors: every point moves by z + 1 along z and by the pixel-centre offset scaled with depth.
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, tx, ty, 1, 0, tx, ty, 1, 1};
  const float view[16] = {1, 0, 0, 0,
                          0, 1, 0, 0,
                          1 - (2 * shiftX + targetWidth) / viewWidth, (2 * shiftY + targetHeight) / viewHeight - 1, 1, 0,
                          0, 0, 0, 1};
  // Maps depth so that the near plane gives 0 and the far plane 1 after the division by w, which
  // element 11 sets to the depth itself.
  const double q = kFarPlane / (kFarPlane - kNearPlane);
  float projection[16] = {};
  projection[0] = viewWidth / targetWidth;
  projection[5] = viewHeight / targetHeight;
  projection[10] = static_cast<float>(q);
  projection[11] = 1;
  projection[14] = static_cast<float>(-q * kNearPlane);
  mRenderer->SetTransform(k3DTransformWorld, world);
  mRenderer->SetTransform(k3DTransformView, view);
  mRenderer->SetTransform(k3DTransformProjection, projection);
  // Remembered because BeginScene and SetOutputRect rebuild the projection from these three, and
  // because the mapping between points and screen uses shift and scale.
  mShift = TFloatPoint{shiftX, shiftY};
  mScale = TFloatPoint{targetWidth / viewWidth, targetHeight / viewHeight};
  mView = TFloatPoint{viewWidth, viewHeight};
}

// The current target's area in screen coordinates, starting at its origin. Without a target it is
// the whole screen.
void T3DScreen::GetTargetRect(TRect& rect) {
  rect = TRect{0, 0, Width(), Height()};
  T3DSurface* target = mRenderer ? mRenderer->GetRenderTarget() : nullptr;
  if (!target) return;
  TPoint size;
  target->GetSize(size);
  rect = TRect{mTargetOrigin.X, mTargetOrigin.Y, mTargetOrigin.X + size.X, mTargetOrigin.Y + size.Y};
}

void T3DScreen::GetClipRect(TRect& rect) const {
  rect = IsEmptyRect(mOutputRect) ? TRect{0, 0, Width(), Height()} : mOutputRect;
}

// With a texture, makes it the target, its corner at x, y of the screen; with null, returns to the
// previous target. Calls must therefore be paired. The clip rectangle, viewport and projection are
// reset for the new target, so callers that need the old ones save them with GetViewState.
void T3DScreen::PushRenderTarget(TCustomTexture* texture, int32_t x, int32_t y) {
  if (!IsReady()) return;
  // The renderer's own target goes to the bottom of the stack, so that there is something to
  // return to.
  if (mTargets.empty()) mTargets.push_back(New<TRenderTargetWrapper>(TPoint{0, 0}, mRenderer->GetRenderTarget()));
  if (texture) {
    mTargetOrigin = TPoint{x, y};
    T3DTexture* device = texture->GetTexture();
    T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
    mTargets.push_back(New<TRenderTargetWrapper>(mTargetOrigin, surface));
    mRenderer->SetRenderTarget(surface);
  } else {
    // The lowest entry is never popped; a null call too many only sets the base target again.
    if (mTargets.size() > 1) {
      mTargets.back()->Free();
      mTargets.pop_back();
    }
    TRenderTargetWrapper* top = mTargets.back();
    mRenderer->SetRenderTarget(top->Surface);
    mTargetOrigin = top->Origin;
  }
  TRect target;
  GetTargetRect(target);
  // The viewport is relative to the target, so the origin is taken off again: a target of 200 x
  // 100 at 50, 30 gets the viewport 0, 0, 200, 100. The origin itself goes into the projection as
  // its shift.
  OffsetRect(target, -mTargetOrigin.X, -mTargetOrigin.Y);
  const int32_t w = Width(), h = Height();
  mClipRect = TRect{0, 0, w, h};
  mViewport = target;
  mRenderer->SetViewport(target, mMinZ, mMaxZ);
  SetReciprocals(w, h);
  SetProjection(static_cast<float>(mTargetOrigin.X), static_cast<float>(mTargetOrigin.Y),
                static_cast<float>(target.Right - target.Left), static_cast<float>(target.Bottom - target.Top),
                static_cast<float>(w), static_cast<float>(h));
}

// Covers viewport, depth range, rectangles and reciprocals. Shift, scale and view size of the
// projection are not saved, nor is the render target.
void T3DScreen::GetViewState(T3DViewState& state) const {
  state.Viewport = mViewport;
  state.MinZ = mMinZ;
  state.MaxZ = mMaxZ;
  state.ClipRect = mClipRect;
  state.OutputRect = mOutputRect;
  state.RecipWidth = mRecipWidth;
  state.RecipHeight = mRecipHeight;
}

void T3DScreen::SetViewState(const T3DViewState& state) {
  mViewport = state.Viewport;
  mMinZ = state.MinZ;
  mMaxZ = state.MaxZ;
  mClipRect = state.ClipRect;
  mOutputRect = state.OutputRect;
  mRecipWidth = state.RecipWidth;
  mRecipHeight = state.RecipHeight;
  // The values are restored even without a ready renderer; only the call to the device is left
  // out.
  if (IsReady()) mRenderer->SetViewport(mViewport, mMinZ, mMaxZ);
}

// Follows the line from the eye through the point to the plane z = 0, then applies scale and
// shift. For an eye at 400, 300, -600 a point at 600, 300, 600 has d = 1200 and x = 500, half as
// far from the centre; points at z = 0 keep their place.
void T3DScreen::ProjectToScreen(const TVec3& point, const TVec3& eye, TFloatPoint& result) const {
  const double d = ClampDivisor(double(point.Z) - eye.Z);
  const double x = eye.X + eye.Z * (double(eye.X) - point.X) / d;
  const double y = eye.Y + eye.Z * (double(eye.Y) - point.Y) / d;
  result = TFloatPoint{static_cast<float>(x / mScale.X - mShift.X), static_cast<float>(y / mScale.Y - mShift.Y)};
}

// The way back: undoes shift and scale, then cuts the ray from the eye through the screen point
// with the plane. The plane's normal need not have unit length, as it appears above and below the
// division.
void T3DScreen::UnprojectFromScreen(const TFloatPoint& point, const T3DPlane& plane, const TVec3& eye,
                                    TVec3& result) const {
  const TVec3 s{(point.X + mShift.X) * mScale.X, (point.Y + mShift.Y) * mScale.Y, 0};
  // The screen point lies at z = 0. An eye at the same depth would give a ray that never leaves
  // that plane.
  SLM_ASSERT(eye.Z != 0, "  Camera.Z = 0  ");
  const TVec3 normal = CrossVec3(plane.AxisX, plane.AxisY);
  const TVec3 ray = Sub(s, eye);
  const double t = Dot(normal, Sub(plane.Origin, eye)) / ClampDivisor(Dot(normal, ray));
  result = TVec3{static_cast<float>(eye.X + t * ray.X), static_cast<float>(eye.Y + t * ray.Y),
                 static_cast<float>(eye.Z + t * ray.Z)};
}

void T3DScreen::ReleaseResources() {
  ForEachResource([](TScreenResource* r) { r->ReleaseDeviceObject(); });
}

void T3DScreen::FreeTargets() {
  for (TRenderTargetWrapper* w : mTargets) w->Free();
  mTargets.clear();
}

// Used both for a renderer lost from outside and for dropping the current one on purpose. The
// targets hold surfaces of that renderer, so they go with it and BeginScene starts a new stack.
void T3DScreen::RendererLost() {
  if (mRenderer) {
    mRenderer->OnFree = nullptr;
    FreeAndNil(mRenderer);
  }
  mShadersLoaded = false;
  FreeTargets();
  if (OnRendererLost) OnRendererLost(this);
}

// The messenger is being disposed of by its device at this point, so the pointer is only forgotten
// and not freed.
void T3DScreen::DeviceKilled() {
  mDevice = nullptr;
  mMessenger = nullptr;
}

void T3DScreen::AddResource(TScreenResource* resource) {
  std::lock_guard lock(mResourceLock);
  // Null and repeated additions are ignored, so a resource is in the list once and a single
  // removal is enough. New ones go to the end, which keeps the list in order of age.
  if (resource && std::find(mResources.begin(), mResources.end(), resource) == mResources.end())
    mResources.push_back(resource);
}

void T3DScreen::RemoveResource(TScreenResource* resource) {
  std::lock_guard lock(mResourceLock);
  auto it = std::find(mResources.begin(), mResources.end(), resource);
  if (it != mResources.end()) mResources.erase(it);
}

std::vector<TScreenResource*> T3DScreen::Resources() const {
  std::lock_guard lock(mResourceLock);
  // A copy, so the caller can walk it without the lock; the lock does not keep the resources in it
  // alive after the return.
  return mResources;
}

// --- drawing on the batch ------------------------------------------------------------------------------

namespace {

// Flushes the batch and resets the full-modulation flag and the sampling when the scope ends, also by
// an exception.
class TBatchScope {
 public:
  TBatchScope(TVertexBuffer* batch, bool fullModulation, TTextureSampling sampling = TTextureSampling::Anisotropic)
      : mBatch(batch) {
    mBatch->FullModulation = fullModulation;
    mBatch->Sampling = sampling;
  }
  ~TBatchScope() {
    try {
      mBatch->Flush();
    } catch (...) {
      // A failure while flushing must not replace the one on its way out.
    }
    mBatch->FullModulation = false;
    mBatch->Sampling = TTextureSampling::Anisotropic;
  }
  TBatchScope(const TBatchScope&) = delete;
  TBatchScope& operator=(const TBatchScope&) = delete;

 private:
  TVertexBuffer* mBatch;
};

}  // namespace

void T3DScreen::DrawQuad(const TVec3& p1, const TVec3& p2, const TVec3& p3, const TVec3& p4, uint32_t c1,
                         uint32_t c2, uint32_t c3, uint32_t c4) {
  // Begin comes before the scope, so triangles still waiting are flushed with their own settings
  // and not with this draw's.
  mBatch->Begin({}, 0);
  TBatchScope scope(mBatch, false);
  // The corners run in a Z: p2 and p3 are the shared diagonal, and p4 lies opposite p1.
  mBatch->AddTriangle(p1, p2, p3, {}, {}, {}, c1, c2, c3, 0);
  mBatch->AddTriangle(p2, p4, p3, {}, {}, {}, c2, c4, c3, 0);
}

// Draws the first source rectangle on the plane, with the origin as the texel that falls on the
// position. The other rectangles only supply coordinates for their stages. The colours belong to
// bottom left, top left, bottom right and top right, in that order.
void T3DScreen::DrawTexturedQuad(std::span<TCustomTexture* const> textures, int32_t textureCount,
                                 const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                                 const TVec3& axisY, std::span<const TFloatRect> sourceRects, uint32_t c1, uint32_t c2,
                                 uint32_t c3, uint32_t c4) {
  // One rectangle is needed even without textures, because the first one gives the quad its size.
  SLM_ASSERT(textureCount >= 0 && textureCount <= kMaxStages &&
                 static_cast<size_t>(std::max(textureCount, 1)) <= sourceRects.size(),
             "T3DScreen.DrawTexturedQuad: a source rectangle per texture");
  mBatch->Begin(textures, textureCount);
  const TFloatRect& s = sourceRects[0];
  const TVec3 lb = OnPlane(position, axisX, axisY, s.Left - origin.X, s.Bottom - origin.Y);
  const TVec3 lt = OnPlane(position, axisX, axisY, s.Left - origin.X, s.Top - origin.Y);
  const TVec3 rb = OnPlane(position, axisX, axisY, s.Right - origin.X, s.Bottom - origin.Y);
  const TVec3 rt = OnPlane(position, axisX, axisY, s.Right - origin.X, s.Top - origin.Y);
  TBatchScope scope(mBatch, true, textureCount > 0 ? SamplingOf(lt, rt, lb, rb, s) : TTextureSampling::Plain);
  TFloatPoint uvLB[kMaxStages], uvLT[kMaxStages], uvRB[kMaxStages], uvRT[kMaxStages];
  for (int32_t i = 0; i < textureCount; ++i) {
    const TFloatRect& r = sourceRects[static_cast<size_t>(i)];
    uvLB[i] = TFloatPoint{r.Left, r.Bottom};
    uvLT[i] = TFloatPoint{r.Left, r.Top};
    uvRB[i] = TFloatPoint{r.Right, r.Bottom};
    uvRT[i] = TFloatPoint{r.Right, r.Top};
  }
  const size_t n = static_cast<size_t>(textureCount);
  mBatch->AddTriangle(lb, lt, rb, {uvLB, n}, {uvLT, n}, {uvRB, n}, c1, c2, c3, textureCount);
  mBatch->AddTriangle(rb, lt, rt, {uvRB, n}, {uvLT, n}, {uvRT, n}, c3, c2, c4, textureCount);
}

void T3DScreen::DrawRenderTarget(TCustomTexture* texture, const TVec3& position, const TFloatPoint& origin,
                                 const TVec3& axisX, const TVec3& axisY, const TFloatRect& sourceRect) {
  SLM_ASSERT(texture != nullptr, "T3DScreen.DrawRenderTarget: no texture");
  if (texture->Opacity == 0) return;
  // White with the texture's opacity as alpha, so the picture is faded but not tinted. Opacity 0
  // has already returned, as nothing would be visible.
  const uint32_t colour = (uint32_t(texture->Opacity) << 24) | 0xFFFFFFu;
  TCustomTexture* const textures[1] = {texture};
  DrawTexturedQuad(textures, 1, position, origin, axisX, axisY, {&sourceRect, 1}, colour, colour, colour, colour);
}

// Estimates target pixels per texel along the four sides. A picture of 200 x 200 texels on 100 x
// 100 pixels has 0.5 everywhere and is mip-mapped; on 200 x 100 pixels the values are 1 and 0.5, a
// ratio of 2, which asks for anisotropic sampling. Without shrinking, plain sampling is enough.
TTextureSampling T3DScreen::SamplingOf(const TVec3& topLeft, const TVec3& topRight, const TVec3& bottomLeft,
                                       const TVec3& bottomRight, const TFloatRect& texels) const {
  // Below this many target pixels per texel a draw shrinks the texture; footprints whose sides
  // differ by more than the ratio need anisotropic sampling.
  constexpr double kShrinking = 0.999;
  constexpr double kUneven = 1.5;
  const double tw = std::fabs(double(texels.Right) - texels.Left), th = std::fabs(double(texels.Bottom) - texels.Top);
  const double clipW = mClipRect.Right - mClipRect.Left, clipH = mClipRect.Bottom - mClipRect.Top;
  if (tw <= 0 || th <= 0 || clipW <= 0 || clipH <= 0 || mScale.X <= 0 || mScale.Y <= 0)
    return TTextureSampling::Anisotropic;
  // Output pixels to pixels of the target: the perspective about the clip rectangle's centre, one
  // clip height in front of it, then the projection's scale and the viewport.
  const double fx = (mViewport.Right - mViewport.Left) / clipW / mScale.X;
  const double fy = (mViewport.Bottom - mViewport.Top) / clipH / mScale.Y;
  const double cx = mClipRect.Left + clipW / 2, cy = mClipRect.Top + clipH / 2;
  TFloatPoint p[4];
  const TVec3* corners[4] = {&topLeft, &topRight, &bottomLeft, &bottomRight};
  for (int i = 0; i < 4; ++i) {
    // The same depth division that the vertices get: 1 at z = 0, 2 at one clip height behind it.
    // Corners at or behind the eye have no usable projection, so the method settles for
    // anisotropic sampling.
    const double d = 1 + corners[i]->Z * mRecipHeight;
    if (d <= kMinDivisor) return TTextureSampling::Anisotropic;  // behind the eye
    p[i] = TFloatPoint{float((cx + (corners[i]->X - cx) / d) * fx), float((cy + (corners[i]->Y - cy) / d) * fy)};
  }
  auto length = [](const TFloatPoint& a, const TFloatPoint& b) { return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y); };
  const double scales[4] = {length(p[0], p[1]) / tw, length(p[2], p[3]) / tw, length(p[0], p[2]) / th,
                            length(p[1], p[3]) / th};
  const double least = *std::min_element(scales, scales + 4), most = *std::max_element(scales, scales + 4);
  // The smallest scale decides: one shrunken side is enough to leave plain sampling.
  if (least >= kShrinking) return TTextureSampling::Plain;
  return most > kUneven * least ? TTextureSampling::Anisotropic : TTextureSampling::MipMapped;
}

// Lays a 4 x 4 grid, numbered row by row, over the quad. Points 5, 6, 9 and 10 are the picture's
// corners; the others form a thin border that DrawGrid fades out to smooth the edges. The border
// is measured on the screen and projected back onto the plane, so perspective does not change its
// width.
void T3DScreen::BuildEdgeGrid(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                              const TVec3& axisY, const TFloatRect& sourceRect, uint8_t edgeFlags,
                              TEdgeGrid& grid) const {
  // Over the screen's centre, one screen height in front, the same perspective that the vertex
  // scaling and world matrix give for a full-screen clip.
  const TVec3 eye{Width() / 2.0f, Height() / 2.0f, -static_cast<float>(Height())};
  TVec3* p = grid.Points;
  p[5] = OnPlane(position, axisX, axisY, sourceRect.Left - origin.X, sourceRect.Top - origin.Y);
  p[6] = OnPlane(position, axisX, axisY, sourceRect.Right - origin.X, sourceRect.Top - origin.Y);
  p[9] = OnPlane(position, axisX, axisY, sourceRect.Left - origin.X, sourceRect.Bottom - origin.Y);
  p[10] = OnPlane(position, axisX, axisY, sourceRect.Right - origin.X, sourceRect.Bottom - origin.Y);
  TFloatPoint s5, s6, s9, s10;
  ProjectToScreen(p[5], eye, s5);
  ProjectToScreen(p[6], eye, s6);
  ProjectToScreen(p[9], eye, s9);
  ProjectToScreen(p[10], eye, s10);
  // Edges around the quad: top 5 -> 6, right 6 -> 10, bottom 10 -> 9, left 9 -> 5.
  const TFloatPoint top{s6.X - s5.X, s6.Y - s5.Y}, right{s10.X - s6.X, s10.Y - s6.Y};
  const TFloatPoint bottom{s9.X - s10.X, s9.Y - s10.Y}, left{s5.X - s9.X, s5.Y - s9.Y};
  // At each corner, the two edges leaving it.
  const TFloatPoint corners[4][2] = {{top, TFloatPoint{-left.X, -left.Y}},
                                     {right, TFloatPoint{-top.X, -top.Y}},
                                     {bottom, TFloatPoint{-right.X, -right.Y}},
                                     {left, TFloatPoint{-bottom.X, -bottom.Y}}};
  bool feather = edgeFlags != 0;
  for (const auto& c : corners) {
    const double la = double(c[0].X) * c[0].X + double(c[0].Y) * c[0].Y;
    const double lb = double(c[1].X) * c[1].X + double(c[1].Y) * c[1].Y;
    // These are squared lengths, so a side of 0.1 pixel or less switches the border off for the
    // whole quad; its direction would be unreliable.
    if (la <= 0.01 || lb <= 0.01) {
      feather = false;
      break;
    }
    const double cosine = (double(c[0].X) * c[1].X + double(c[0].Y) * c[1].Y) / std::sqrt(la * lb);
    // A cosine above 0.9 means an angle of less than about 26 degrees. At such a sharp corner the
    // offsets of the two edges would reach far past the tip.
    if (cosine > 0.9) {
      feather = false;
      break;
    }
  }
  // The outward side of an edge depends on which side of the plane the eye is.
  const bool eyeInFront = Dot(CrossVec3(axisX, axisY), Sub(eye, position)) < 0;
  auto normal = [&](const TFloatPoint& edge, uint8_t flag) {
    // A zero offset leaves the outer points on the corner, so the border cells of that side have
    // no area.
    if (!feather || (edgeFlags & flag) == 0) return TFloatPoint{0, 0};
    // Turns the edge by a quarter circle to point away from the quad. A flat, unmirrored quad has
    // a top edge of (100, 0), which becomes (0, -100), upwards. Seen from behind, the edges run
    // the other way round and the signs swap.
    const TFloatPoint n = eyeInFront ? TFloatPoint{edge.Y, -edge.X} : TFloatPoint{-edge.Y, edge.X};
    return NormalizeByMaxComponent(n);
  };
  const TFloatPoint nTop = normal(top, kEdgeTop), nRight = normal(right, kEdgeRight);
  const TFloatPoint nBottom = normal(bottom, kEdgeBottom), nLeft = normal(left, kEdgeLeft);
  const T3DPlane plane{position, axisX, axisY};
  auto outer = [&](const TFloatPoint& s, const TFloatPoint& n, TVec3& out) {
    UnprojectFromScreen(TFloatPoint{s.X + n.X, s.Y + n.Y}, plane, eye, out);
  };
  outer(s5, nTop, p[1]);
  outer(s6, nTop, p[2]);
  outer(s5, nLeft, p[4]);
  outer(s9, nLeft, p[8]);
  outer(s6, nRight, p[7]);
  outer(s10, nRight, p[11]);
  outer(s9, nBottom, p[13]);
  outer(s10, nBottom, p[14]);
  // The outermost corners complete a parallelogram from their three neighbours, so they lie on the
  // same plane without another projection.
  p[0] = Sub(Add(p[1], p[4]), p[5]);
  p[3] = Sub(Add(p[2], p[7]), p[6]);
  p[12] = Sub(Add(p[8], p[13]), p[9]);
  p[15] = Sub(Add(p[11], p[14]), p[10]);
  TAffineFrame3D frame;
  InitAffineFrame3D(frame, position, axisX, axisY, CrossVec3(axisX, axisY));
  for (int i = 0; i < 16; ++i) {
    const TVec3 local = AffineFrame3DToLocal(frame, p[i]);
    // Reverses OnPlane: local coordinates plus the origin are texels again. Border points come out
    // slightly beyond the source rectangle; past the texture's own edge, the clamped addressing
    // repeats its last texels.
    grid.Tex[i] = TFloatPoint{local.X + origin.X, local.Y + origin.Y};
  }
}

// Draws the middle cell of a grid from BuildEdgeGrid and the border cells of the flagged sides.
// The flags should be those given to BuildEdgeGrid, as the border points were placed by them. The
// colours belong to top left, top right, bottom left and bottom right, an order that differs from
// DrawTexturedQuad.
void T3DScreen::DrawGrid(std::span<TCustomTexture* const> textures, int32_t textureCount, const TEdgeGrid& grid,
                         uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint8_t edgeFlags) {
  SLM_ASSERT(textureCount == 0 || textureCount == 1 || textureCount == 3, "T3DScreen.DrawGrid: 0, 1 or 3 textures");
  mBatch->Begin(textures, textureCount);
  const TFloatRect texels{grid.Tex[5].X, grid.Tex[5].Y, grid.Tex[10].X, grid.Tex[10].Y};
  TBatchScope scope(mBatch, true,
                    textureCount > 0 ? SamplingOf(grid.Points[5], grid.Points[6], grid.Points[9], grid.Points[10], texels)
                                     : TTextureSampling::Plain);
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const int row = i / 4, column = i % 4;
    // Each outer point takes the colour of its nearest picture corner: points 0, 1, 4 and 5 share
    // c1.
    const uint32_t c = row < 2 ? (column < 2 ? c1 : c2) : (column < 2 ? c3 : c4);
    const bool corner = i == 5 || i == 6 || i == 9 || i == 10;
    // Outer points keep the colour but get alpha 0, so the border fades from the picture to
    // nothing instead of ending in hard steps.
    colours[i] = corner ? c : (c & 0x00FFFFFFu);
  }
  TFloatPoint uv[16][3];
  for (int i = 0; i < 16; ++i) {
    uv[i][0] = grid.Tex[i];
    // The second and third textures are read at half the coordinates, so they are expected at half
    // the first one's width and height.
    uv[i][1] = uv[i][2] = TFloatPoint{grid.Tex[i].X / 2, grid.Tex[i].Y / 2};
  }
  const size_t n = static_cast<size_t>(textureCount);
  // Takes a cell's points as bottom left, top left, top right, bottom right and splits it along
  // the diagonal from top left to bottom right.
  auto cell = [&](int a, int b, int c, int d) {
    mBatch->AddTriangle(grid.Points[a], grid.Points[b], grid.Points[d], {uv[a], n}, {uv[b], n}, {uv[d], n},
                        colours[a], colours[b], colours[d], textureCount);
    mBatch->AddTriangle(grid.Points[d], grid.Points[b], grid.Points[c], {uv[d], n}, {uv[b], n}, {uv[c], n},
                        colours[d], colours[b], colours[c], textureCount);
  };
  const bool l = edgeFlags & kEdgeLeft, t = edgeFlags & kEdgeTop, r = edgeFlags & kEdgeRight,
             b = edgeFlags & kEdgeBottom;
  cell(9, 5, 6, 10);
  // A corner cell is drawn when either of its sides is flagged. With only one of them, the other
  // offset is zero and the cell collapses to a line.
  if (l || t) cell(4, 0, 1, 5);
  if (t) cell(5, 1, 2, 6);
  if (t || r) cell(6, 2, 3, 7);
  if (l) cell(8, 4, 5, 9);
  if (r) cell(10, 6, 7, 11);
  if (l || b) cell(12, 8, 9, 13);
  if (b) cell(13, 9, 10, 14);
  if (r || b) cell(14, 10, 11, 15);
}

}  // namespace slm
