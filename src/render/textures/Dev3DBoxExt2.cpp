/*
 * Draws a box by stretching a white texture over a grid with feathered edges, coloured by its four
 * corners. The constructor fills the bitmap before making the texture, which paints itself from
 * that bitmap through PaintLevel.
 */
#include "render/textures/Dev3DBoxExt2.h"

#include "imaging/pixels/SysBitmap.h"

namespace slm {

namespace {
constexpr int32_t kBoxTexture = 256;
}  // namespace

TBoxAntiTexture::TBoxAntiTexture(T3DScreen* screen, TSysBitmap* bitmap) : TCustomTexture(screen), mBitmap(bitmap) {
  SetSize(bitmap->Size());
}

void TBoxAntiTexture::PaintLevel(TSysBitmap* bitmap) { bitmap->CopyFrom(mBitmap); }

TBoxAntialiaser::TBoxAntialiaser(T3DScreen* screen) {
  Bitmap = CreateDirectSysBitmap(kBoxTexture, kBoxTexture, FormatA8R8G8B8);
  Bitmap->FillRect(TRect{0, 0, kBoxTexture, kBoxTexture}, 0xFFFFFFFFu);
  Texture = New<TBoxAntiTexture>(screen, Bitmap);
  Texture->GetTexture();
}

void TBoxAntialiaser::Dispose() {
  // The texture goes first because it keeps a bare pointer to the bitmap.
  FreeAndNil(Texture);
  FreeAndNil(Bitmap);
  TRefObject::Dispose();
}

void TBoxAntialiaser::Draw(const TVec3& corner, const TVec3& width, const TVec3& height, uint32_t topLeft,
                           uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight, uint8_t edgeFlags) {
  T3DScreen* screen = Texture->Screen();
  if (!screen) return;
  // The axes are per texel: a box 512 wide gets steps of 2, and 256 texels span it exactly.
  constexpr float k = 1.0f / kBoxTexture;
  const TVec3 ax{width.X * k, width.Y * k, width.Z * k}, ay{height.X * k, height.Y * k, height.Z * k};
  TEdgeGrid grid;
  screen->BuildEdgeGrid(corner, TFloatPoint{0, 0}, ax, ay, TFloatRect{0, 0, kBoxTexture, kBoxTexture}, edgeFlags, grid);
  TCustomTexture* const textures[1] = {Texture};
  screen->DrawGrid(textures, 1, grid, topLeft, topRight, bottomLeft, bottomRight, edgeFlags);
}

}  // namespace slm
