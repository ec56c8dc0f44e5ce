// Pictures of any size as textures: a picture is split into tiles taken from pools of nine fixed
// texture sizes (at most 512 x 512). Each tile holds its part of the picture plus one pixel of the
// neighbours (or of the repeated edge) on every side, so neighbouring tiles overlap by two texels
// and filtering across the seams is seamless. TMultiTexture6 is one picture so split;
// TTextureManager6 owns the pools of one screen.
//
// A tile is idle (in its pool, Pending), serving a multi-texture, or detached (its pool gone: it
// goes away when its multi-texture lets it go). A multi-texture may outlive its manager.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "render/device/Dev3DApp2.h"

namespace slm {

class TBitmap;
class TMultiTexture6;
class TTextureManager6;
class TTileManager;

// Fills every pixel of a 32-bit bitmap outside the rectangle from the nearest pixel inside it: left
// and right of each row from the row's first and last pixel, then rows above and below from the
// top and bottom row. The bitmap's progress is asked before each row (false stops). Another depth
// is an assertion failure.
void RepeatEdgePixels(TSysBitmap* bitmap, const TRect& rect);
// The part of a region at the origin of the size that lies inside a source of the size, in the
// region's own coordinates; empty when none does.
TRect ClipToSource(const TPoint& origin, const TPoint& size, const TPoint& sourceSize);

class TTextureTile : public TCustomTexture {
 public:
  // A missing manager is an assertion failure; the tile is Pending.
  TTextureTile(TTileManager* manager, const TPoint& size);
  void Dispose() override;

  // Copies its region of the owner's source (asking the load callback before and after), repeats
  // the edges into what lies outside the source; clears Pending and Loaded.
  void PaintLevel(TSysBitmap* bitmap) override;
  // Uploads when Pending; the first time after painting, preloads and yields 1 ms.
  void PreLoad() override;
  // Back to the pool (Pending, not loaded); a tile without a pool goes away. Takes the caller's
  // reference.
  void Recycle();

  // The part (texels of this tile) drawn as two triangles.
  void DrawTile(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                const TFloatRect& part);
  // The part on a grid whose flagged edges are feathered.
  void DrawAntialiased(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                       const TFloatRect& part, uint8_t edgeFlags);

  TTileManager* TileManager = nullptr;
  TMultiTexture6* Owner = nullptr;
  TPoint Origin;  // the source pixel on texel (0, 0)
  int32_t UsedWidth = 0;
  int32_t UsedHeight = 0;
  bool Pending = true;
  bool Loaded = false;

 protected:
  ~TTextureTile() override = default;

 private:
  uint32_t VertexColour() const;
};

class TTileManager : public TRefObject {
 public:
  // A missing texture manager is an assertion failure.
  TTileManager(TTextureManager6* manager, int32_t width, int32_t height);
  // Detaches the tiles it made and frees the idle ones.
  void Dispose() override;
  // An idle tile or a new one, its used size cut to the tile size; the caller holds it.
  TTextureTile* TakeTile(int32_t width, int32_t height);

  TTextureManager6* Manager;
  int32_t TileWidth;
  int32_t TileHeight;
  std::vector<TTextureTile*> FreeTiles;  // idle, held
  std::vector<TTextureTile*> All;   // every tile made and not yet gone

 protected:
  ~TTileManager() override = default;
};

class TTextureManager6 : public TRefObject {
 public:
  // The nine tile sizes from 512 x 512 down to 64 x 64; a missing screen is an assertion failure.
  explicit TTextureManager6(T3DScreen* screen);
  // Detaches every multi-texture (it may outlive the manager) and frees the tile managers.
  void Dispose() override;

  // The tile that covers most of a region of w x h (borders included), wasting the least; nil
  // when nothing covers any of it. The caller holds it.
  TTextureTile* AllocTile(int32_t width, int32_t height);
  // More than 16 is an assertion failure.
  void AddTileManager(int32_t width, int32_t height);

  T3DScreen* Screen;
  std::vector<TTileManager*> TileManagers;     // held
  std::vector<TMultiTexture6*> MultiTextures;  // not held; each knows its index
  // Guards the lists above and the tile managers' lists: the slide loader lays out and lets go of
  // pictures while the drawing thread lays out pictures it draws unprepared.
  std::recursive_mutex Lock;

 protected:
  ~TTextureManager6() override = default;
};

class TMultiTexture6 : public TRefObject {
 public:
  // A missing manager is an assertion failure; joins the manager's list.
  explicit TMultiTexture6(TTextureManager6* manager);
  // Recycles the tiles, frees the source and leaves the manager's list.
  void Dispose() override;

  // The picture (not held unless owns) and its part to show; tiled cuts it into columns x rows
  // cells. A missing bitmap or a rectangle that is empty or not inside it is an assertion failure.
  void SetBitmap(TSysBitmap* bitmap, bool ownsSource, const TRect& sourceRect, int32_t columns, int32_t rows,
                 bool premultiplied, bool tiled);
  // Lays out the tiles when there are none; sets their settings and uploads the pending ones that
  // have device textures.
  void Prepare();
  // Lays out and makes every tile's device texture now, filled.
  void Preload();
  // Draws the source rectangle r (source pixels) of the picture: nothing at opacity 0. Only the
  // picture's outer edges are feathered, never the seams between tiles.
  void Draw(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
            const TFloatRect& r);
  void Draw2D(const TFloatPoint& position, const TFloatPoint& origin, const TFloatPoint& axisX,
              const TFloatPoint& axisY);
  // The whole picture's placement within the source.
  TFloatRect SourceRectF() const;
  // Drops every tile.
  void RecycleTiles();

  TTextureManager6* Manager;
  int32_t Index = -1;
  std::vector<TTextureTile*> Tiles;  // held
  bool Premultiplied = false;
  bool OwnsSource = false;
  TRect SourceRect;
  TBitmap* Source = nullptr;  // what the tiles are cut from (owned)
  uint8_t Opacity = 255;
  bool PointSampling = false;
  bool MipMaps = false;
  float LodBias = 0;
  bool Antialiased = false;
  bool Tinted = false;
  TRgbColor Tint{255, 255, 255};

 protected:
  ~TMultiTexture6() override = default;

 private:
  void LayoutTiles(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetUp(TTextureTile* tile) const;
};

}  // namespace slm
