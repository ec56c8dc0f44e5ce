// Coloured boxes with soft edges: a white texture spanning the box, drawn on a grid whose flagged
// edges are feathered; the vertex colours give the fill.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "render/device/Dev3DApp2.h"

namespace slm {

// Shows a bitmap it does not own.
class TBoxAntiTexture : public TCustomTexture {
 public:
  TBoxAntiTexture(T3DScreen* screen, TSysBitmap* bitmap);
  void PaintLevel(TSysBitmap* bitmap) override;

 protected:
  ~TBoxAntiTexture() override = default;

 private:
  TSysBitmap* mBitmap;
};

class TBoxAntialiaser : public TRefObject {
 public:
  // A 256 x 256 opaque white texture, made on the device at once.
  explicit TBoxAntialiaser(T3DScreen* screen);
  void Dispose() override;
  // The box from the corner along the two vectors; colours of the top left, top right, bottom
  // left and bottom right corners; edge flags bit 0 left, 1 top, 2 right, 3 bottom.
  void Draw(const TVec3& corner, const TVec3& width, const TVec3& height, uint32_t topLeft, uint32_t topRight,
            uint32_t bottomLeft, uint32_t bottomRight, uint8_t edgeFlags);

  TSysBitmap* Bitmap = nullptr;       // owned
  TBoxAntiTexture* Texture = nullptr;  // owned

 protected:
  ~TBoxAntialiaser() override = default;
};

}  // namespace slm
