// The paint surface of the controls drawn over the 3D slide view: the toolkit's fill, picture and
// text calls become quads on the view's 3D screen, clipped by the screen's viewport. Pictures become
// textures once per picture and texture manager: the textures hang in a store attached to the
// picture's bitmap store, so every image of one decoded picture shares them.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"
#include "render/textures/Dev3DExt2.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

class T3DScreen;
class TImage;
class TImageTexStore;

// A picture's texture on one texture manager, listed in its picture's store.
class TImageTex : public TMultiTexture6 {
 public:
  // Lists itself at the end of the store (nil: in none).
  TImageTex(TTextureManager6* manager, TImageTexStore* store);
  // Leaves the store (the last texture there takes its place), then releases the tiles. A store
  // entry that is not this texture is an assertion.
  void Dispose() override;

  TImageTexStore* Store = nullptr;
  int32_t StoreIndex = -1;

 protected:
  ~TImageTex() override = default;
};

// The textures of one picture, at most one per texture manager; each entry holds one reference.
class TImageTexStore : public TRefObject {
 public:
  TImageTexStore() = default;
  // The textures forget the store, then are released.
  void Dispose() override;

  // The texture of the manager; textures whose manager went away are dropped on the way.
  TImageTex* Find(TTextureManager6* manager);
  // A new texture of the manager showing the picture's full-size bitmap; nil when the picture has
  // no bitmap.
  TImageTex* Make(TTextureManager6* manager, TImage* picture);
  TImageTex* Get(TTextureManager6* manager, TImage* picture);

  std::vector<TImageTex*> Items;

 protected:
  ~TImageTexStore() override = default;
};

// The texture store of a picture, made and attached to its bitmap store on first use; nil for nil.
TImageTexStore* StoreOf(TImage* picture);

// Effect-resource picture 1 (hills under clouds) or 2 (flowers), 640 x 427, decoded anew from the
// program's resources; the caller holds the reference. Nil for another number or a failed decode.
TImage* LoadEffectResourcePicture(int32_t number);

class T3DDrawSurface : public TDrawSurface {
 public:
  T3DDrawSurface() = default;
  // Frees the texture manager, and the screen when owned.
  void Dispose() override;

  // Another screen frees the texture manager (and the old screen when owned); owns holds only
  // with a screen.
  void SetScreen(T3DScreen* screen, bool owns);
  T3DScreen* Screen() const { return mScreen; }
  // The texture manager of the screen, made on first use; nil without a screen.
  TTextureManager6* TextureManager();
  // A valid clip and a screen that is ready.
  bool IsReady() const;
  // Unless forced, an equal rectangle (or two empty ones) changes nothing; negative left and top
  // become 0.
  void SetClip(const TRect& rect, bool force);
  // An empty clip is invalid; otherwise it becomes the screen's viewport.
  void ApplyClip();
  // The clip narrowed by the rectangle (moved by the origin); previous receives the clip before.
  void IntersectClip(const TRect& rect, TRect& previous);
  TRect GetLocalClip() const;
  const TRect& Clip() const { return mClip; }
  bool ClipValid() const { return mClipValid; }
  void SetOrigin(const TPoint& origin) { mOrigin = origin; }
  const TPoint& Origin() const { return mOrigin; }
  // previous receives the origin before; the origin moves by (dx, dy).
  void PushOrigin(int32_t dx, int32_t dy, TPoint& previous);

  void FillRect(const TRect& rect, TArgbColor colour) override;
  // Only text elements made for this surface (TImageTextElement), drawn as their pictures.
  void DrawTextElement(TTextElement* element, const TPoint& point, const TRect& clip) override;
  void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) override;
  void DrawTransformed(TImage* image, const TPoint corners[3], bool smooth, const TRect& clip) override;
  // The picture's texture with its top-left at origin + (x, y) and the two axes.
  void DrawImageAt(TImage* picture, const TFloatPoint& axisX, const TFloatPoint& axisY, float x, float y);

 protected:
  ~T3DDrawSurface() override = default;

 private:
  // Narrows the clip for one drawing; false when nothing of it is left (the clip is then restored).
  bool BeginClipped(const TRect& clip, TRect& previous);
  void RestoreClip(const TRect& previous);

  T3DScreen* mScreen = nullptr;
  bool mOwnsScreen = false;
  TTextureManager6* mTextureManager = nullptr;  // owned
  TRect mClip;
  bool mClipValid = false;
  TPoint mOrigin;
};

}  // namespace slm
