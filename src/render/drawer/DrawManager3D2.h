// What the 3D drawer keeps on the device for the pixels it draws: the cache key of a picture's
// textures, and video frames whose planes are device textures written by a frame source and turned
// into RGB by the drawer's shaders.
//
// A video image has one of three layouts: YUV (planes 0 to 2, 8-bit luminance textures, the chroma
// planes a quarter of the luminance plane), gray (plane 3, one 16-bit 5-6-5 texture) or RGBA
// (plane 4, one 32-bit texture). The writer locks planes on its own thread inside the image's
// monitor while the drawer draws on another.
#pragma once
#include <cstdint>
#include <string>

#include "media/video/kvVideoSource.h"
#include "render/device/Dev3DApp2.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm {

class T3DYUV;

// "MultiTexID: " MipLevel:TileColumns:TileRows:Premultiplied:Tiled; the settings that change a
// picture's texture content (opacity, tint, source rectangle and grading are per draw).
std::u16string MultiTextureKey(const TImageDrawParams& params);

// The size a video plane is locked and kept filled at: min(n + 8, next power of two), so that
// filtering at the right and bottom edges reads copies of the edge pixels.
int32_t PaddedPlaneSize(int32_t n);

enum class TYUVLayout { Yuv, Rgba, Gray };
// YUV with pixel shaders and 8-bit luminance textures unless RGBA is asked; RGBA when asked;
// otherwise gray.
TYUVLayout ChooseYUVLayout(int32_t shaderLevel, bool supportsL8, bool rgba);

// A plane texture: written only through locks, so painting and uploading do nothing; losing the
// device texture marks the owner's content lost, so the frame source delivers the frame again.
class TPlaneTexture : public TCustomTexture {
 public:
  TPlaneTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, const TPoint& size);
  void PaintLevel(TSysBitmap*) override {}
  void Upload() override {}
  void Release() override;

 protected:
  ~TPlaneTexture() override = default;

 private:
  T3DYUV* mOwner;
};

// 8-bit luminance (kind 3).
class TVideoTexture : public TPlaneTexture {
 public:
  TVideoTexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 3, size) {}
};
// 16-bit 5-6-5 (kind 4).
class TGrayScaleTexture : public TPlaneTexture {
 public:
  TGrayScaleTexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 4, size) {}
};
// 32-bit ARGB (kind 0).
class TRGBATexture : public TPlaneTexture {
 public:
  TRGBATexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 0, size) {}
};

class T3DYUV : public TYUVImage {
 public:
  // Makes the planes of the layout on the screen at once (their device textures when the screen
  // is ready).
  T3DYUV(T3DScreen* screen, int32_t width, int32_t height, TYUVLayout layout);
  // A plane still locked is an assertion failure; then the textures go.
  void Dispose() override;

  // The plane's padded area locked, or nil when the plane is not one of this layout or its device
  // texture cannot be made now. Another plane number than 0..4 is an assertion failure.
  TSysBitmap* LockPlane(int32_t plane) override;
  // Copies the edge pixels into the padding and gives the plane back. False when the device
  // texture went meanwhile (the bitmap is dropped, the lock still ends). No plane locked is an
  // assertion failure.
  bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) override;
  // Preloads every plane texture.
  void Commit() override;
  // Waits until no plane is locked, then frees the plane textures.
  void ReleaseTextures();
  // Fills the padding of a locked luminance or chroma plane: each valid row repeats its last valid
  // pixel, each row below repeats the last valid row;
  // planes 3 and 4 stay as written, a plane above 4 is an assertion failure.
  void ExtendPlaneEdges(int32_t plane, TSysBitmap* bitmap) const;

  TCustomTexture* PlaneTexture(int32_t plane) const;

  TRef<TVideoTexture> YTexture, UTexture, VTexture;
  TRef<TRGBATexture> RgbaTexture;
  TRef<TGrayScaleTexture> GrayTexture;
  int32_t LockCount = 0;
  int32_t PaddedWidth = 0;
  int32_t PaddedHeight = 0;

 protected:
  ~T3DYUV() override = default;
};

}  // namespace slm
