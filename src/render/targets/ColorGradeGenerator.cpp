/*
 * Fills and caches the lookup bitmaps that map colours to colours. The cube fillers share one
 * loop, FillCube, and differ in the function that supplies an entry's colour. A grading texture
 * creates its device texture on demand, locks it as a bitmap, writes the start table and runs the
 * filter chain over it before unlocking. The display cubes are plain bitmaps held in a global
 * cache behind one lock, and are rebuilt when the name of the target profile changes.
 */
#include "render/targets/ColorGradeGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/kvVideoSource.h"

namespace slm {

namespace {

// Atomic because it can be exchanged while a Rebuild on another thread reads it.
std::atomic<TFilterChainApplier> gApplier{nullptr};

// A cached cube with the name of the profile it was converted into; the name is empty for an
// unconverted cube, and a null Bitmap means it has to be built.
struct TDisplayCube {
  TSysBitmap* Bitmap = nullptr;
  std::u16string ProfileName;
};

// A video cube of one matrix (as the video library tells them apart) and range.
struct TVideoCube {
  // Compared by address, so matrix numbers for which VideoMatrixOf returns the same entry share
  // one cube.
  const TVideoMatrix* Matrix;
  bool FullRange;
  TDisplayCube Cube;
};

// Guards both caches below, including the building of a cube, so two threads cannot build the same
// one at once.
std::mutex gCacheLock;
TDisplayCube gRgbCube;
std::vector<TVideoCube> gVideoCubes;

void AssertCube(TSysBitmap* bitmap, int32_t bytes) {
  // The size is a minimum: a larger bitmap passes, and the pixels beyond the cube are left as they
  // are.
  SLM_ASSERT(bitmap && bitmap->Width() >= kCubeSize && bitmap->Height() >= kCubeSize * kCubeSize &&
                 bitmap->BytesPerPixel() == bytes,
             "ColorGradeGenerator: not a lookup bitmap");
}

// Drops the fraction before clamping: 254.9 gives 254, -0.7 gives 0 and 300 gives 255.
uint8_t Clamp255(double value) {
  const double t = std::trunc(value);
  return static_cast<uint8_t>(std::clamp(t, 0.0, 255.0));
}

// Writes the cube: colour(r, g, b) for cube indices r (column), g (row in slice), b (slice).
template <class F>
void FillCube(TSysBitmap* bitmap, int32_t bytes, F colour) {
  AssertCube(bitmap, bytes);
  for (int32_t b = 0; b < kCubeSize; ++b)
    for (int32_t g = 0; g < kCubeSize; ++g) {
      // Slice b starts at row b x 32, so b = 2, g = 3 lies in row 67.
      uint8_t* row = bitmap->ScanLine(b * kCubeSize + g);
      for (int32_t r = 0; r < kCubeSize; ++r, row += bytes) {
        uint8_t red, green, blue;
        colour(r, g, b, red, green, blue);
        // The bytes of a pixel run blue, green, red and then alpha, which is opaque in the 4-byte
        // form.
        row[0] = blue;
        row[1] = green;
        row[2] = red;
        if (bytes == 4) row[3] = 255;
      }
    }
}

void IdentityColour(int32_t r, int32_t g, int32_t b, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // CubeLevel spreads 0..31 over the whole byte range: index 31 gives 31 x 8 + 7 = 255, where a
  // plain x 8 would stop at 248.
  red = CubeLevel(r);
  green = CubeLevel(g);
  blue = CubeLevel(b);
}

// The video cube is indexed (v, u, y): column v, row in the slice u, slice y.
void YuvColour(int32_t v, int32_t u, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) {
  YuvToRgb601(CubeLevel(y), CubeLevel(u), CubeLevel(v), red, green, blue);
}

}  // namespace

TFilterChainApplier SetFilterChainApplier(TFilterChainApplier applier) { return gApplier.exchange(applier); }

void YuvToRgb601(uint8_t y, uint8_t u, uint8_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The luma factor is 255 / 219, stretching levels 16..235 to the full range. With y = 126 and
  // neutral chroma (128, 128) the result is 1.164 x 110 = 128.08, so r, g and b are all 128.
  const double luma = 1.1643835616438356 * (int32_t(y) - 16);
  const double cb = int32_t(u) - 128, cr = int32_t(v) - 128;
  r = Clamp255(luma + 1.596 * cr);
  g = Clamp255(luma - 0.813 * cr - 0.391 * cb);
  b = Clamp255(luma + 2.018 * cb);
}

void FillIdentityLutRGBA(TSysBitmap* bitmap) { FillCube(bitmap, 4, IdentityColour); }
void FillIdentityColorGradeLut(TSysBitmap* bitmap) { FillCube(bitmap, 3, IdentityColour); }
void FillYuvLutRGBA(TSysBitmap* bitmap) { FillCube(bitmap, 4, YuvColour); }

void FillVideoLutRGBA(TSysBitmap* bitmap, uint8_t matrix, bool fullRange) {
  const TVideoMatrix& m = VideoMatrixOf(matrix);
  // Full-range chroma spans 255 levels where the studio range spans 224.
  const double chroma = (fullRange ? 224.0 / 255.0 : 1.0) / 65536.0;
  // The matrix coefficients are fixed-point numbers with 16 fractional bits; dividing by 65536
  // makes them plain factors.
  const double rv = m.Rv * chroma, bu = m.Bu * chroma, gu = m.Gu * chroma, gv = m.Gv * chroma;
  // The shaders read index c where the sample is c x 255 / 31: entries hold the colour of that
  // level, rounded, so that blending neighbouring entries follows the conversion.
  auto level = [](int32_t c) { return c * 255.0 / (kCubeSize - 1); };
  auto channel = [](double value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0)); };
  FillCube(bitmap, 4, [&](int32_t v, int32_t u, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) {
    // Full-range luma is taken as it is; studio luma maps 16 to 0 and 235 to 255. Levels outside
    // that range overshoot and are clamped by channel.
    const double luma = fullRange ? level(y) : 255.0 / 219.0 * (level(y) - 16);
    const double cb = level(u) - 128, cr = level(v) - 128;
    red = channel(luma + rv * cr);
    green = channel(luma - gu * cb - gv * cr);
    blue = channel(luma + bu * cb);
  });
}

void FillYuvLutRGB(TSysBitmap* bitmap) {
  // FillCube checks just the number of bytes per pixel, so the exact format has to be tested here.
  SLM_ASSERT(bitmap && bitmap->PixelFormat() == FormatR8G8B8, "FillYuvLutRGB: not an R8G8B8 bitmap");
  FillCube(bitmap, 3, YuvColour);
}

void FillIdentityCurves(TSysBitmap* bitmap) {
  SLM_ASSERT(bitmap && bitmap->BytesPerPixel() == 4, "FillIdentityCurves: not a 32-bit bitmap");
  const int32_t width = std::min(bitmap->Width(), kCurvesWidth);
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint32_t* row = bitmap->ScanLine32(y);
    // Equal red, green and blue under full alpha: entry 200 becomes 0xFFC8C8C8.
    for (int32_t i = 0; i < width; ++i) row[i] = 0xFF000000u | (uint32_t(i) << 16) | (uint32_t(i) << 8) | uint32_t(i);
  }
}

namespace {

// Adds sign x the identity level to every byte of a 3-byte cube, with wrap-around.
void ShiftByIdentity(TSysBitmap* bitmap, int32_t sign) {
  AssertCube(bitmap, 3);
  for (int32_t b = 0; b < kCubeSize; ++b)
    for (int32_t g = 0; g < kCubeSize; ++g) {
      uint8_t* row = bitmap->ScanLine(b * kCubeSize + g);
      for (int32_t r = 0; r < kCubeSize; ++r, row += 3) {
        // The cast keeps the low eight bits, which makes the two directions exact inverses: 10 -
        // 255 is stored as 11, and 11 + 255 = 266 comes back as 10.
        row[0] = static_cast<uint8_t>(row[0] + sign * CubeLevel(b));
        row[1] = static_cast<uint8_t>(row[1] + sign * CubeLevel(g));
        row[2] = static_cast<uint8_t>(row[2] + sign * CubeLevel(r));
      }
    }
}

}  // namespace

void SubtractIdentityLut(TSysBitmap* bitmap) { ShiftByIdentity(bitmap, -1); }
void AddIdentityColorGradeLut(TSysBitmap* bitmap) { ShiftByIdentity(bitmap, 1); }

// --- TCustomColorGradeTexture ---------------------------------------------------------------------------

TCustomColorGradeTexture::TCustomColorGradeTexture(T3DScreen* screen, uint8_t kind)
    : TCustomColoringTexture(screen), mKind(kind) {}

void TCustomColorGradeTexture::Dispose() {
  if (mOwnsSource) FreeAndNil(mSource);
  mSource = nullptr;
  TCustomColoringTexture::Dispose();
}

TBaseTexture* TCustomColorGradeTexture::GetTexture() {
  if (mTexture) return mTexture;
  if (!mScreen || !mScreen->IsReady()) return nullptr;
  T3DRenderer* renderer = mScreen->Renderer();
  if (mKind == kColorGradeCube)
    mTexture = renderer->CreateVolumeTexture(kCubeSize, kCubeSize, kCubeSize);
  else
    mTexture = renderer->CreateTexture(0, kCurvesWidth, kCurvesHeight, false);
  if (!mTexture) return nullptr;
  // Rebuild reaches the device texture through mTexture, so that must be set before this call.
  Rebuild();
  // When the device texture is freed from elsewhere, Release runs on this object, so that it does
  // not keep a pointer to a dead texture.
  if (mTexture) mTexture->OnFree = [this](TObject*) { Release(); };
  return mTexture;
}

// The chain is held as a bare pointer and not freed here, so it must outlive its use by later
// fills. If the screen is not ready, a later GetTexture does the fill with the stored chain.
void TCustomColorGradeTexture::SetFilters(TObjectFilter* filters) {
  mFilters = filters;
  Release();
  GetTexture();
}

void TCustomColorGradeTexture::SetSource(TSysBitmap* bitmap, bool owned) {
  // Passing the current bitmap again changes just the ownership flag and does not free it. The
  // table itself keeps its contents until the next Rebuild.
  if (mOwnsSource && mSource != bitmap) FreeAndNil(mSource);
  mSource = bitmap;
  mOwnsSource = owned;
}

TSysBitmap* TCustomColorGradeTexture::Lock() {
  if (auto* volume = dynamic_cast<TVolumeTexture*>(mTexture))
    return volume->LockBox(0, T3DBox{0, 0, kCubeSize, kCubeSize, 0, kCubeSize});
  if (auto* texture = dynamic_cast<T3DTexture*>(mTexture))
    if (T3DSurface* surface = texture->GetSurface(0)) return surface->Lock(TRect{0, 0, kCurvesWidth, kCurvesHeight}, false);
  return nullptr;
}

// Frees the bitmap from Lock and clears the caller's pointer. It must run while mTexture is still
// the texture that was locked, because that decides which unlock is used.
void TCustomColorGradeTexture::Unlock(TSysBitmap*& bitmap) {
  if (!bitmap) return;
  if (auto* volume = dynamic_cast<TVolumeTexture*>(mTexture)) {
    volume->UnlockBox(0, bitmap);
  } else if (auto* texture = dynamic_cast<T3DTexture*>(mTexture); texture && texture->GetSurface(0)) {
    texture->GetSurface(0)->Unlock(bitmap);
  }
  FreeAndNil(bitmap);
}

void TCustomColorGradeTexture::Rebuild() {
  TSysBitmap* bitmap = Lock();
  if (!bitmap) return;
  try {
    if (mSource)
      bitmap->CopyFrom(mSource);
    else if (mKind == kColorGradeCube)
      FillIdentityLutRGBA(bitmap);
    else
      FillIdentityCurves(bitmap);
    // Loaded once, so the test and the call use the same function even if it is exchanged in
    // between.
    const TFilterChainApplier applier = gApplier.load();
    if (mFilters && applier) {
      if (mKind == kColorGradeCube) {
        applier(mFilters, bitmap, kCubeSize, kCubeSize * kCubeSize);
      } else {
        // Filtering the first row is enough, since the loop below copies it over the others.
        applier(mFilters, bitmap, kCurvesWidth, 1);
        // The shader reads curve entry r from row r of the table: every row carries the graded curve.
        for (int32_t y = 1; y < bitmap->Height(); ++y)
          std::memcpy(bitmap->ScanLine(y), bitmap->ScanLine(0), size_t(kCurvesWidth) * 4);
      }
    }
  } catch (...) {
    // The texture must not stay locked when a filter or a copy throws.
    Unlock(bitmap);
    throw;
  }
  Unlock(bitmap);
}

// --- display cubes ----------------------------------------------------------------------------------------

TSysBitmap* GetDisplayLut(bool rgb, TColorProfile* profile, uint8_t matrix, bool fullRange) {
  EnsureColorProfiles();
  std::lock_guard lock(gCacheLock);
  const bool managed = ColorTransformFactory != nullptr;
  // Without colour management there is no target, so the name stays empty and a profile passed in
  // is ignored.
  TColorProfile* target = managed ? (profile ? profile : DisplayColorProfile()) : nullptr;
  const std::u16string name = target ? target->Name() : std::u16string();
  TDisplayCube* found = &gRgbCube;
  if (!rgb) {
    const TVideoMatrix* m = &VideoMatrixOf(matrix);
    auto it = std::find_if(gVideoCubes.begin(), gVideoCubes.end(),
                           [&](const TVideoCube& c) { return c.Matrix == m && c.FullRange == fullRange; });
    // Adding an entry can move the others in the vector, so this pointer holds just while the lock
    // is held; what callers get is the bitmap, which does not move.
    found = it != gVideoCubes.end() ? &it->Cube : &gVideoCubes.emplace_back(TVideoCube{m, fullRange, {}}).Cube;
  }
  TDisplayCube& cube = *found;
  // The cache keeps ownership of the returned bitmap. Callers must not free it or hold it past a
  // request for the same cube under another profile name, which replaces it.
  if (cube.Bitmap && cube.ProfileName == name) return cube.Bitmap;
  // The entry is emptied before building, so an exception on the way leaves it to be built again
  // rather than pointing at a freed bitmap.
  FreeAndNil(cube.Bitmap);
  cube.ProfileName.clear();
  TSysBitmap* bitmap = CreateSysBitmap(kCubeSize, kCubeSize * kCubeSize, FormatA8R8G8B8);
  if (rgb)
    FillIdentityLutRGBA(bitmap);
  else
    FillVideoLutRGBA(bitmap, matrix, fullRange);
  if (target) {
    if (TColorTransform* transform = CreateColorTransform(rgb ? SRGBProfile : YUVSRGBProfile, target)) {
      transform->Transform(bitmap);
      transform->Free();
    }
    cube.ProfileName = name;
  }
  cube.Bitmap = bitmap;
  return bitmap;
}

// The entries hold bare pointers, so the bitmaps are freed before the vector is cleared. A later
// GetDisplayLut simply builds its cube anew.
void FinalizeColorGrades() {
  std::lock_guard lock(gCacheLock);
  FreeAndNil(gRgbCube.Bitmap);
  gRgbCube.ProfileName.clear();
  for (TVideoCube& c : gVideoCubes) FreeAndNil(c.Cube.Bitmap);
  gVideoCubes.clear();
}

}  // namespace slm
