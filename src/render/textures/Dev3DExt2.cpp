/*
 * Shows pictures of any size by cutting them into tiles taken from pools of fixed-size textures. A
 * multi-texture wraps its bitmap as a source, lays tiles over it at the first Prepare or Preload,
 * and draws the part of each tile that the requested rectangle covers. Neighbouring tiles overlap
 * by a border, so filtering at a seam finds the right pixels. Recycled tiles return to their pool
 * with the device texture kept and are marked Pending, which makes the next owner's picture go up.
 * The pools and the list of multi-textures are changed under the texture manager's Lock.
 */
#include "render/textures/Dev3DExt2.h"

#include <algorithm>
#include <cstring>

#include "foundation/app/SysLock.h"
#include "foundation/app/kxLoadCallBack.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/textures/TileBitmap.h"

namespace slm {

namespace {

constexpr int32_t kMaxTileManagers = 16;
constexpr TPoint kTileSizes[] = {{512, 512}, {512, 256}, {256, 512}, {256, 256}, {256, 128},
                                 {128, 256}, {256, 64},  {64, 256},  {64, 64}};

void EraseOne(std::vector<TTextureTile*>& list, TTextureTile* tile) {
  auto it = std::find(list.begin(), list.end(), tile);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void RepeatEdgePixels(TSysBitmap* bitmap, const TRect& rect) {
  SLM_ASSERT(bitmap->BytesPerPixel() == 4, "RepeatEdgePixels: not a 32-bit bitmap");
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  // Clipped to the bitmap, so the fills below cannot run outside a row; a rectangle with nothing
  // left changes nothing.
  const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, w), std::min(rect.Bottom, h)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int32_t y = 0; y < h; ++y) {
    // A false result stops the work, leaving the remaining rows as they were.
    if (!bitmap->DoProgress(h > 0 ? float(y) / float(h) : 1.0f)) return;
    uint32_t* row = bitmap->ScanLine32(y);
    if (y < r.Top || y >= r.Bottom) {
      const uint32_t* from = bitmap->ScanLine32(y < r.Top ? r.Top : r.Bottom - 1);
      // Rows above are filled after the top row itself is complete.
      if (y < r.Top) continue;
      // Rows run from top to bottom, so the last inside row already has its sides filled when it
      // is copied here.
      std::memcpy(row, from, static_cast<size_t>(w) * 4);
      continue;
    }
    // With r.Left = 1, column 0 takes the colour of column 1; the next line does the same on the
    // right.
    std::fill(row, row + r.Left, row[r.Left]);
    std::fill(row + r.Right, row + w, row[r.Right - 1]);
  }
  for (int32_t y = 0; y < r.Top; ++y)
    std::memcpy(bitmap->ScanLine32(y), bitmap->ScanLine32(r.Top), static_cast<size_t>(w) * 4);
}

// The part of a tile that the source covers, in tile coordinates. Origin (-1, -1), size 102 x 82
// and a source of 100 x 80 give (1, 1, 101, 81), which leaves a border of one pixel all round.
TRect ClipToSource(const TPoint& origin, const TPoint& size, const TPoint& sourceSize) {
  TRect r{std::max(0, -origin.X), std::max(0, -origin.Y), std::min(size.X, sourceSize.X - origin.X),
          std::min(size.Y, sourceSize.Y - origin.Y)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

// --- tiles ------------------------------------------------------------------------------------------

TTextureTile::TTextureTile(TTileManager* manager, const TPoint& size)
    : TCustomTexture(manager ? manager->Manager->Screen : nullptr), TileManager(manager) {
  SLM_ASSERT(manager != nullptr, "TTextureTile.Create: no tile manager");
  SetSize(size);
}

void TTextureTile::Dispose() {
  if (TileManager) {
    // The manager clears TileManager when it goes first, so a tile that outlives it skips both the
    // lock and the list.
    std::lock_guard lock(TileManager->Manager->Lock);
    EraseOne(TileManager->All, this);
  }
  TCustomTexture::Dispose();
}

void TTextureTile::PaintLevel(TSysBitmap* bitmap) {
  TBitmap* source = Owner ? Owner->Source : nullptr;
  if (!source) return;
  // A false result abandons the painting with Pending still set, so the tile counts as not yet
  // filled.
  if (!CallLoadCallBack(this, 0)) return;
  bitmap->CopyRect(TRect{0, 0, UsedWidth, UsedHeight}, source, Origin);
  if (!CallLoadCallBack(this, 0)) return;
  const TRect inside = ClipToSource(Origin, TPoint{UsedWidth, UsedHeight}, source->Size());
  // The border outside the picture gets the nearest edge pixels, so that filtering at the rim does
  // not mix in foreign colours.
  if (!IsEmptyRect(inside)) RepeatEdgePixels(bitmap, inside);
  Pending = false;
  // Makes the next PreLoad run the base preload for the new contents.
  Loaded = false;
}

void TTextureTile::PreLoad() {
  // A recycled tile still has the device texture of its former picture, so the new pixels must be
  // uploaded into it.
  if (mTexture && Pending) Upload();
  if (Loaded) return;
  TCustomTexture::PreLoad();
  // Uploading many tiles gives the processor away between them, so a show stays responsive while
  // the next slide's pictures go up.
  SysSleep(1);
  Loaded = true;
  CallLoadCallBack(this, 0);
}

// Hands the tile back for reuse, or frees it when its manager is gone. Owner is cleared so that an
// idle tile neither paints nor draws.
void TTextureTile::Recycle() {
  if (!TileManager) {
    Free();
    return;
  }
  std::lock_guard lock(TileManager->Manager->Lock);
  Owner = nullptr;
  Pending = true;
  Loaded = false;
  TileManager->FreeTiles.push_back(this);
}

uint32_t TTextureTile::VertexColour() const {
  // Opacity goes into the top byte above the tint, or above white: opacity 128 with no tint gives
  // 0x80FFFFFF.
  const uint32_t alpha = uint32_t(Opacity) << 24;
  if (Owner && Owner->Tinted)
    return alpha | (uint32_t(Owner->Tint.R) << 16) | (uint32_t(Owner->Tint.G) << 8) | Owner->Tint.B;
  return alpha | 0xFFFFFFu;
}

void TTextureTile::DrawTile(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                            const TFloatRect& part) {
  if (Opacity == 0 || !Owner || !mScreen) return;
  PointFilter = Owner->PointSampling;
  const uint32_t c = VertexColour();
  TCustomTexture* const textures[1] = {this};
  mScreen->DrawTexturedQuad(textures, 1, position, origin, axisX, axisY, {&part, 1}, c, c, c, c);
  // Drawing has already put the texture to use, so a later PreLoad has nothing left to do.
  Loaded = true;
}

void TTextureTile::DrawAntialiased(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                                   const TVec3& axisY, const TFloatRect& part, uint8_t edgeFlags) {
  if (Opacity == 0 || !Owner || !mScreen) return;
  PointFilter = Owner->PointSampling;
  const uint32_t c = VertexColour();
  TEdgeGrid grid;
  mScreen->BuildEdgeGrid(position, origin, axisX, axisY, part, edgeFlags, grid);
  // Feathering can push grid points past the picture. Clamping keeps them within the used part, as
  // the rest of a larger tile may hold old pixels.
  for (TFloatPoint& t : grid.Tex) {
    t.X = std::clamp(t.X, 0.0f, float(UsedWidth));
    t.Y = std::clamp(t.Y, 0.0f, float(UsedHeight));
  }
  TCustomTexture* const textures[1] = {this};
  mScreen->DrawGrid(textures, 1, grid, c, c, c, c, edgeFlags);
  Loaded = true;
}

// --- tile managers ----------------------------------------------------------------------------------

TTileManager::TTileManager(TTextureManager6* manager, int32_t width, int32_t height)
    : Manager(manager), TileWidth(width), TileHeight(height) {
  SLM_ASSERT(manager != nullptr, "TTileManager.Create: no texture manager");
}

void TTileManager::Dispose() {
  std::lock_guard lock(Manager->Lock);
  // Tiles still lent out lose their link here and later free themselves in Recycle instead of
  // returning to a dead pool.
  for (TTextureTile* t : All) t->TileManager = nullptr;
  All.clear();
  for (TTextureTile* t : FreeTiles) t->Free();
  FreeTiles.clear();
  TRefObject::Dispose();
}

TTextureTile* TTileManager::TakeTile(int32_t width, int32_t height) {
  std::lock_guard lock(Manager->Lock);
  TTextureTile* tile;
  if (!FreeTiles.empty()) {
    tile = FreeTiles.back();
    FreeTiles.pop_back();
  } else {
    tile = New<TTextureTile>(this, TPoint{TileWidth, TileHeight});
    All.push_back(tile);
  }
  // Set at each loan, because a reused tile carries the used size of its former picture.
  tile->UsedWidth = std::min(width, TileWidth);
  tile->UsedHeight = std::min(height, TileHeight);
  return tile;
}

TTextureManager6::TTextureManager6(T3DScreen* screen) : Screen(screen) {
  SLM_ASSERT(screen != nullptr, "TTextureManager6.Create: no screen");
  for (const TPoint& s : kTileSizes) AddTileManager(s.X, s.Y);
}

void TTextureManager6::AddTileManager(int32_t width, int32_t height) {
  SLM_ASSERT(TileManagers.size() < size_t(kMaxTileManagers), "TTextureManager6: too many tile managers");
  TileManagers.push_back(New<TTileManager>(this, width, height));
}

void TTextureManager6::Dispose() {
  {
    // Held while the tile managers are freed, and their Dispose takes the same lock, so Lock must
    // let one thread in more than once.
    std::lock_guard lock(Lock);
    // Multi-textures that outlive the manager see a null Manager and no longer touch its list or
    // lay out tiles.
    for (TMultiTexture6* m : MultiTextures) m->Manager = nullptr;
    MultiTextures.clear();
    for (TTileManager* m : TileManagers) m->Free();
    TileManagers.clear();
  }
  TRefObject::Dispose();
}

TTextureTile* TTextureManager6::AllocTile(int32_t width, int32_t height) {
  TTileManager* best = nullptr;
  int64_t bestCovered = 0, bestWaste = 0;
  for (TTileManager* m : TileManagers) {
    const int64_t covered = int64_t(std::min(width, m->TileWidth)) * std::min(height, m->TileHeight);
    const int64_t waste = int64_t(m->TileWidth) * m->TileHeight - covered;
    // The largest covered area wins, then the least waste, and an earlier pool keeps a tie. A
    // request of 102 x 82 fits several sizes and gets 256 x 128; the equally wasteful 128 x 256
    // comes later. A zero side covers nothing and yields null.
    if (covered > bestCovered || (best && covered == bestCovered && waste < bestWaste)) {
      best = m;
      bestCovered = covered;
      bestWaste = waste;
    }
  }
  return best ? best->TakeTile(width, height) : nullptr;
}

// --- multi-textures ---------------------------------------------------------------------------------

TMultiTexture6::TMultiTexture6(TTextureManager6* manager) : Manager(manager) {
  SLM_ASSERT(manager != nullptr, "TMultiTexture6.Create: no texture manager");
  std::lock_guard lock(manager->Lock);
  // Index is the position in the manager's list, which lets Dispose remove the entry without a
  // search.
  Index = static_cast<int32_t>(manager->MultiTextures.size());
  manager->MultiTextures.push_back(this);
}

void TMultiTexture6::Dispose() {
  RecycleTiles();
  FreeAndNil(Source);
  if (Manager) {
    std::lock_guard lock(Manager->Lock);
    std::vector<TMultiTexture6*>& list = Manager->MultiTextures;
    SLM_ASSERT(Index >= 0 && size_t(Index) < list.size() && list[size_t(Index)] == this,
               "TMultiTexture6: not at its index in the manager's list");
    // The last entry moves into the gap and learns its new index. If this is the last entry, it is
    // written onto itself and then popped.
    list[size_t(Index)] = list.back();
    list[size_t(Index)]->Index = Index;
    list.pop_back();
    Manager = nullptr;
  }
  TRefObject::Dispose();
}

void TMultiTexture6::RecycleTiles() {
  // The list is emptied before the tiles go, so Tiles holds no recycled pointers meanwhile.
  std::vector<TTextureTile*> tiles = std::move(Tiles);
  Tiles.clear();
  for (TTextureTile* t : tiles) t->Recycle();
}

void TMultiTexture6::SetBitmap(TSysBitmap* bitmap, bool ownsSource, const TRect& sourceRect, int32_t columns,
                               int32_t rows, bool premultiplied, bool tiled) {
  SLM_ASSERT(bitmap != nullptr, "TMultiTexture6.SetBitmap: no bitmap");
  SLM_ASSERT(!IsEmptyRect(sourceRect), "TMultiTexture6.SetBitmap: empty source rectangle");
  SLM_ASSERT(sourceRect.Left >= 0 && sourceRect.Top >= 0 && sourceRect.Right <= bitmap->Width() &&
                 sourceRect.Bottom <= bitmap->Height(),
             "TMultiTexture6.SetBitmap: source rectangle outside the bitmap");
  FreeAndNil(Source);
  // The old tiles show the old picture; with the list empty, the next Prepare or Preload lays out
  // new ones.
  RecycleTiles();
  Premultiplied = premultiplied;
  OwnsSource = ownsSource;
  SourceRect = sourceRect;
  if (tiled)
    Source = New<TTileBitmap>(bitmap, columns, rows, ownsSource);
  else {
    // The crop holds the owner's reference only when it was handed over.
    Source = New<TCropBitmap>(sourceRect, bitmap, ownsSource);
  }
}

TFloatRect TMultiTexture6::SourceRectF() const {
  if (!Source) return TFloatRect{};
  return TFloatRect{0, 0, float(Source->Width()), float(Source->Height())};
}

void TMultiTexture6::LayoutTiles(int32_t x, int32_t y, int32_t width, int32_t height) {
  while (height > 0) {
    // Two more pixels each way make room for the border, so a tile shows its used size less 2. A
    // picture of 1000 x 300 asks for 1002 x 302 and gets a 512 x 512 tile with 512 x 302 used,
    // showing 510 x 300.
    TTextureTile* tile = Manager->AllocTile(width + 2, height + 2);
    SLM_ASSERT(tile != nullptr, "TMultiTexture6: no tile for the picture");
    tile->Owner = this;
    tile->Origin = TPoint{x - 1, y - 1};
    Tiles.push_back(tile);
    const int32_t e = tile->UsedWidth, f = tile->UsedHeight;
    // The rest to the right is tiled at the height of this band only, while the loop goes on below
    // it. In the example, 490 columns remain at x = 510; one more tile with 492 used finishes
    // them.
    if (e - 2 < width) LayoutTiles(x + e - 2, y, width - e + 2, f - 2);
    y += f - 2;
    height -= f - 2;
  }
}

void TMultiTexture6::SetUp(TTextureTile* tile) const {
  tile->SetMipMaps(MipMaps);
  tile->LodBias = LodBias;
  tile->SetPremultiplied(Premultiplied);
}

void TMultiTexture6::Prepare() {
  if (Tiles.empty() && Source && Manager) LayoutTiles(0, 0, Source->Width(), Source->Height());
  for (TTextureTile* t : Tiles) {
    SetUp(t);
    // Pending is tested after DeviceTexture(), so a tile painted during that call is not uploaded
    // a second time.
    if (t->DeviceTexture() && t->Pending) t->Upload();
  }
}

void TMultiTexture6::Preload() {
  if (Tiles.empty() && Source && Manager) LayoutTiles(0, 0, Source->Width(), Source->Height());
  for (TTextureTile* t : Tiles) {
    SetUp(t);
    t->PreLoad();
  }
}

void TMultiTexture6::Draw(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                          const TFloatRect& r) {
  if (Opacity == 0) return;
  Prepare();
  for (TTextureTile* t : Tiles) {
    t->Opacity = Opacity;
    const float ox = float(t->Origin.X), oy = float(t->Origin.Y);
    // The rectangle in the tile's own pixels. Drawing all of a 1000-wide picture gives 1..1001 in
    // the tile at origin -1 and -509..491 in the one at 509.
    const TFloatRect local{r.Left - ox, r.Top - oy, r.Right - ox, r.Bottom - oy};
    // Clipping to inside the border leaves 1..511 and 1..491 in that example, 510 + 490 = 1000
    // columns without overlap.
    const TFloatRect part{std::max(local.Left, 1.0f), std::max(local.Top, 1.0f),
                          std::min(local.Right, float(t->UsedWidth - 1)), std::min(local.Bottom, float(t->UsedHeight - 1))};
    if (part.Right <= part.Left || part.Bottom <= part.Top) continue;
    uint8_t flags = 0;
    if (Antialiased && !PointSampling) {
      // An edge is feathered where the rectangle itself ends within the tile, not at a seam: in
      // the example the first tile gets the left flag and the second the right one.
      if (local.Left >= 1) flags |= kEdgeLeft;
      if (local.Top >= 1) flags |= kEdgeTop;
      if (float(t->UsedWidth - 1) >= local.Right) flags |= kEdgeRight;
      if (float(t->UsedHeight - 1) >= local.Bottom) flags |= kEdgeBottom;
    }
    // The origin shifts by the same amount as the rectangle, so the tiles can share one position
    // and one pair of axes and still line up.
    const TFloatPoint tileOrigin{origin.X - ox, origin.Y - oy};
    if (flags != 0)
      t->DrawAntialiased(position, tileOrigin, axisX, axisY, part, flags);
    else
      t->DrawTile(position, tileOrigin, axisX, axisY, part);
  }
}

void TMultiTexture6::Draw2D(const TFloatPoint& position, const TFloatPoint& origin, const TFloatPoint& axisX,
                            const TFloatPoint& axisY) {
  // Draws the whole source in the plane z = 0.
  Draw(TVec3{position.X, position.Y, 0}, origin, TVec3{axisX.X, axisX.Y, 0}, TVec3{axisY.X, axisY.Y, 0}, SourceRectF());
}

}  // namespace slm
