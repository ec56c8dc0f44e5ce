// A recording stand-in for the device layer: an engine, renderer and resources that keep what they
// are asked, so that the screen, batch and texture logic can be checked call by call.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/device/Dev3DCore.h"

namespace slm::test {

// Keeps no pixels between locks. Each Lock makes a new bitmap and Unlock frees it, so a test can
// check what was locked but not read back what was written.
class TFakeSurface : public T3DSurface {
 public:
  explicit TFakeSurface(TPoint size) : Size(size) {}
  bool CopyToBitmap(TSysBitmap*) override { return true; }
  void GetSize(TPoint& size) override { size = Size; }
  TPixelFormat* GetPixelFormat() override { return FormatA8R8G8B8; }
  // The bitmap has the size of the rectangle, not of the surface: {10, 20, 40, 30} gives 30 x 10
  // pixels. It belongs to the caller until it is handed to Unlock.
  TSysBitmap* Lock(const TRect& rect, bool) override {
    Locks.push_back(rect);
    return CreateDirectSysBitmap(rect.Right - rect.Left, rect.Bottom - rect.Top, FormatA8R8G8B8);
  }
  // Takes the pointer by reference so that the caller's copy is null afterwards and the freed
  // bitmap can't be used again.
  bool Unlock(TSysBitmap*& bitmap) override {
    FreeAndNil(bitmap);
    return true;
  }
  TPoint Size;
  std::vector<TRect> Locks;

 protected:
  ~TFakeSurface() override = default;
};

class TFakeTexture : public T3DTexture {
 public:
  // Kind is inherited, so it is set in the body rather than in the initialiser list.
  TFakeTexture(uint8_t kind, TPoint size, int32_t levels) : Size(size), Levels(levels) { Kind = kind; }
  // The surfaces made by GetSurface are owned here and go before the base class disposes. Slots of
  // levels nobody asked for are still null.
  void Dispose() override {
    for (TFakeSurface*& s : Surfaces) FreeAndNil(s);
    T3DTexture::Dispose();
  }
  int32_t GetLevelCount() override { return Levels; }
  // Makes a level's surface when first asked and returns the same one from then on. No reference
  // is added for the caller: the texture stays the owner. A level outside 0 to Levels - 1 gives
  // null.
  T3DSurface* GetSurface(int32_t level) override {
    if (level < 0 || level >= Levels) return nullptr;
    if (Surfaces.size() < size_t(Levels)) Surfaces.resize(size_t(Levels), nullptr);
    // Each level halves the size, rounding down but never below 1: for a 100 x 30 texture level 2
    // is 25 x 7 and level 5 is 3 x 1.
    if (!Surfaces[size_t(level)])
      Surfaces[size_t(level)] = New<TFakeSurface>(TPoint{std::max(Size.X >> level, 1), std::max(Size.Y >> level, 1)});
    return Surfaces[size_t(level)];
  }
  void PreLoad() override {}
  void SetAddressMode(uint8_t u, uint8_t v) override { U = u, V = v; }
  void GetAddressMode(uint8_t& u, uint8_t& v) override { u = U, v = V; }
  void SetFilter(uint8_t f) override { Filter = f; }
  uint8_t GetFilter() override { return Filter; }
  void SetMipMapping(bool on) override { Mip = on; }
  void SetLodBias(float b) override { Bias = b; }
  TPoint Size;
  int32_t Levels;
  uint8_t U = 0, V = 0, Filter = 9;
  bool Mip = false;
  float Bias = 0;
  std::vector<TFakeSurface*> Surfaces;

 protected:
  ~TFakeTexture() override = default;
};

class TFakeVertexList : public T3DVertexList {
 public:
  explicit TFakeVertexList(int32_t count) : Capacity(count) {}
  // Count is what DrawPrimitives later records as the number of triangles, so the range must be
  // set before the draw.
  bool SetRange(int32_t start, int32_t count, uint8_t type) override {
    Start = start, Count = count, Type = type;
    return true;
  }
  // Replaces the earlier contents instead of writing at startVertex, so only the last fill is
  // kept, from index 0. With first 4 and count 6 it holds the source's vertices 4 to 9.
  bool Fill(int32_t startVertex, const T3DVertex* vertices, int32_t first, int32_t count) override {
    Vertices.assign(vertices + first, vertices + first + count);
    (void)startVertex;
    return true;
  }
  // Only recorded; neither SetRange nor Fill checks against it.
  int32_t Capacity;
  int32_t Start = 0, Count = 0;
  uint8_t Type = 0;
  std::vector<T3DVertex> Vertices;

 protected:
  ~TFakeVertexList() override = default;
};

class TFakeShader : public T3DShader {
 protected:
  ~TFakeShader() override = default;
};

// One DrawPrimitives call.
struct TDrawCall {
  // Plain pointers without a reference: compare them, but don't follow them once the textures may
  // be gone.
  std::vector<TBaseTexture*> Textures;
  uint32_t Flags = 0;
  std::vector<T3DVertex> Vertices;
  int32_t Triangles = 0;
};

class TFakeRenderer : public T3DRenderer {
 public:
  // The back buffer starts at 0 x 0 and takes the device's size once, here. Without a device it
  // stays empty, and a later resize leaves it as it is because UpdateBounds only counts.
  explicit TFakeRenderer(TDrawDevice* device) : BackBuffer(New<TFakeSurface>(TPoint{0, 0})) {
    Device = device;
    if (device) {
      device->AddRenderer(this);
      const TRect b = device->Bounds();
      BackBuffer->Size = TPoint{b.Right - b.Left, b.Bottom - b.Top};
    }
    // Set directly, so the initial target does not appear in TargetHistory.
    Target = BackBuffer;
  }
  // Only the back buffer is owned. Target is borrowed from whoever set it and is not released.
  void Dispose() override {
    FreeAndNil(BackBuffer);
    T3DRenderer::Dispose();
  }
  void UpdateBounds() override { ++BoundsUpdates; }
  bool BeginScene() override { return ++Scenes, true; }
  bool EndScene() override { return true; }
  // Keeps the first destination rectangle only; with n of 0 the array is not read and an empty
  // rectangle is recorded.
  bool Present(const TRect*, const TRect* d, int32_t n) override { return Presents.push_back(n ? d[0] : TRect{}), true; }
  // As in Present, just the first rectangle is kept, and a count of 0 is recorded as an empty one,
  // so rects may then be null.
  bool Clear(const TRect* rects, int32_t count, uint32_t colour, float z, uint32_t flags) override {
    Clears.push_back({count ? rects[0] : TRect{}, colour, z, flags});
    return true;
  }
  bool ResetRenderStates() override { return true; }
  // A null surface is stored and recorded like any other, but the call reports failure.
  bool SetRenderTarget(T3DSurface* surface) override {
    Target = surface;
    TargetHistory.push_back(surface);
    return surface != nullptr;
  }
  T3DSurface* GetRenderTarget() override { return Target; }
  // Hands the surface out without adding a reference, so the caller must not release it.
  bool GetBackBuffer(T3DSurface*& surface) override { return surface = BackBuffer, true; }
  bool SetViewport(const TRect& rect, float, float) override { return Viewports.push_back(rect), true; }
  // Copies the vertices at the time of the call, because the same list can be filled again for the
  // next draw and would change what was recorded.
  bool DrawPrimitives(TBaseTexture* const* textures, int32_t count, T3DVertexList* list, uint32_t flags) override {
    TDrawCall call;
    call.Textures.assign(textures, textures + count);
    call.Flags = flags;
    // Unchecked cast: the list must come from this renderer's CreateVertexList.
    auto* fake = static_cast<TFakeVertexList*>(list);
    call.Vertices = fake->Vertices;
    call.Triangles = fake->Count;
    Draws.push_back(call);
    return true;
  }
  bool SetTexture(int32_t, TBaseTexture*) override { return true; }
  // Attempts are counted before the failure check, so refused ones count too. A refusal returns
  // null with the out-of-memory error set; a success clears the error left by an earlier refusal.
  T3DTexture* CreateTexture(uint8_t kind, int32_t width, int32_t height, bool mipMaps) override {
    ++TextureAttempts;
    if (FailTexture && FailTexture(kind)) {
      LastError = k3DErrorOutOfVideoMemory;
      return nullptr;
    }
    LastError = k3DErrorNone;
    // One level for each halving of the longer side down to 1, plus the full size: 256 x 64 gives
    // 9 levels, 100 x 60 gives 7.
    int32_t levels = 1;
    if (mipMaps)
      for (int32_t s = std::max(width, height); s > 1; s >>= 1) ++levels;
    return New<TFakeTexture>(kind, TPoint{width, height}, levels);
  }
  TVolumeTexture* CreateVolumeTexture(int32_t, int32_t, int32_t) override { return nullptr; }
  T3DVertexList* CreateVertexList(int32_t count, uint32_t, int32_t sets) override {
    ++ListsMade;
    LastSets = sets;
    return New<TFakeVertexList>(count);
  }
  bool StretchRects(T3DSurface*, T3DSurface*, const TRect*, const TRect*, int32_t) override { return true; }
  void SetBlendMode(uint8_t) override {}
  // The kind indexes Transforms without a check, so it must be 0 to 2, and m must point to 16
  // floats.
  bool SetTransform(int32_t kind, const float* m) override {
    std::memcpy(Transforms[size_t(kind)].data(), m, sizeof(float) * 16);
    ++TransformSets;
    return true;
  }
  bool SetTwoSided(bool) override { return true; }
  void GetPixelCenter(TFloatPoint& c) override { c = PixelCenter; }
  T3DShader* CreateShader(const TByteString&, bool) override { return ++ShadersMade, New<TFakeShader>(); }
  bool SetShader(T3DShader*) override { return true; }
  bool SetShaderConstants(int32_t, const float*, int32_t, int32_t, bool) override { return true; }

  struct TClear {
    TRect Rect;
    uint32_t Colour;
    float Z;
    uint32_t Flags;
  };
  TFakeSurface* BackBuffer;
  T3DSurface* Target;
  std::vector<T3DSurface*> TargetHistory;
  std::vector<TClear> Clears;
  std::vector<TRect> Viewports;
  std::vector<TRect> Presents;
  std::vector<TDrawCall> Draws;
  // All zeros, not identity matrices, until SetTransform is called.
  std::array<std::array<float, 16>, 3> Transforms{};
  int32_t TransformSets = 0;
  int32_t BoundsUpdates = 0;
  int32_t Scenes = 0;
  int32_t ListsMade = 0;
  int32_t LastSets = 0;
  int32_t ShadersMade = 0;
  int32_t TextureAttempts = 0;
  TFloatPoint PixelCenter{0, 0};
  // Returns true to refuse a texture of the given kind. Left empty, no creation fails.
  std::function<bool(uint8_t kind)> FailTexture;

 protected:
  ~TFakeRenderer() override = default;
};

class TFakeEngine : public T3DEngine {
 public:
  int32_t FindAdapter(const TRect&) override { return 0; }
  int32_t GetCapsValue(const std::string&, int32_t) override { return 0; }
  void GetCapsText(const std::string&, int32_t, std::u16string& t) override { t.clear(); }
  bool GetAdapterMode(TAdapterMode& mode, int32_t) override {
    mode.MonitorRect = TRect{0, 0, 1920, 1080};
    mode.RefreshRate = 60;
    return true;
  }
  // OnCreate runs before the renderer is returned, so a test can set FailTexture or PixelCenter
  // before the caller gets to use it.
  T3DRenderer* CreateRenderer(TDrawDevice* device, const TRendererParams&) override {
    ++RenderersMade;
    LastRenderer = New<TFakeRenderer>(device);
    if (OnCreate) OnCreate(LastRenderer);
    return LastRenderer;
  }
  bool CanRender() override { return Renderable; }
  int32_t GetShaderLevel(int32_t) override { return 2; }

  bool Renderable = true;
  int32_t RenderersMade = 0;
  TFakeRenderer* LastRenderer = nullptr;  // not held
  std::function<void(TFakeRenderer*)> OnCreate;

 protected:
  ~TFakeEngine() override = default;
};

// Assertions raise std::logic_error while alive, so that a test can see them.
class AssertionsRaise {
 public:
  AssertionsRaise() {
    // The exception leaves through the failed assertion, so the code after it does not run.
    mPrevious = SetAssertHook([](const std::string& message, const char*, int) { throw std::logic_error(message); });
  }
  // Puts back the hook found on entry, so nested scopes work as long as they end in reverse order.
  ~AssertionsRaise() { SetAssertHook(mPrevious); }

 private:
  TAssertHook mPrevious;
};

// Puts a fake engine behind GetEngine while alive.
class FakeEngineScope {
 public:
  FakeEngineScope() {
    // Drops any engine already in use before the creator is replaced.
    FinalizeEngine();
    mPrevious = EngineCreator;
    gCurrent = New<TFakeEngine>();
    EngineCreator = [] {
      // The reference added here goes to the caller. The scope keeps its own from New, so the fake
      // can still be inspected after the engine is finalized.
      gCurrent->AddRef();
      return static_cast<T3DEngine*>(gCurrent);
    };
  }
  ~FakeEngineScope() {
    // Finalizes while the fake is still alive, then restores the creator, and gives up the scope's
    // own reference last.
    FinalizeEngine();
    EngineCreator = mPrevious;
    FreeAndNil(gCurrent);
  }
  TFakeEngine* operator->() const { return gCurrent; }
  TFakeEngine* Get() const { return gCurrent; }

 private:
  T3DEngineCreator mPrevious;
  // Static so that the creator needs no capture. It also means one scope at a time: a second would
  // overwrite the pointer of the first.
  static inline TFakeEngine* gCurrent = nullptr;
};

// Collects the lines of the global log while alive.
class LogCapture {
 public:
  LogCapture() {
    mPrevious = GetLog()->OnOutput;
    // Replaces the output rather than adding to it: the previous one gets no lines meanwhile. The
    // handler holds this object's address, which is why the destructor must put the old one back.
    GetLog()->OnOutput = [this](const std::u16string& line) { Lines.push_back(line); };
  }
  ~LogCapture() { GetLog()->OnOutput = mPrevious; }
  int Count(const std::u16string& prefix) const {
    int n = 0;
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // found further in is not counted.
    for (const auto& l : Lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::u16string> Lines;

 private:
  TLogOutput mPrevious;
};

// A texture that paints a given colour or bitmap into level 0.
class TPaintedTexture : public TCustomTexture {
 public:
  explicit TPaintedTexture(T3DScreen* screen) : TCustomTexture(screen) {}
  // Source wins over Colour when both are set. Paints lets a test see whether the texture was
  // painted again or reused.
  void PaintLevel(TSysBitmap* bitmap) override {
    ++Paints;
    if (Source)
      bitmap->CopyFrom(Source);
    else
      bitmap->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()}, Colour);
  }
  void Dispose() override {
    FreeAndNil(Source);
    TCustomTexture::Dispose();
  }
  TSysBitmap* Source = nullptr;  // owned
  TArgbColor Colour = 0xFF808080u;
  int Paints = 0;

 protected:
  ~TPaintedTexture() override = default;
};

}  // namespace slm::test
