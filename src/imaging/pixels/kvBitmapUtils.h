// Drawing on TDirectBitmap: linear and multi-stop gradients, filled and bevelled frames, alpha
// blending and image tiling into direct bitmaps, a hit test on an image's pixels, and
// TImageAnimator, which cross-fades two images for the animated state changes of themed controls.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/pixels/kvBitmap.h"

namespace slm {

class TImage;

struct TGradientStop {
  float Position = 0;  // 0 to 1
  TArgbColor Color = 0;
};

TGradientStop MakeGradientStop(TArgbColor colour, float position);

// Cross-fades two pictures placed on a common canvas (the union of their rectangles).
class TImageAnimator : public TRefObject {
 public:
  struct TSlot {
    TImage* Image = nullptr;           // held only when the caller handed it over
    TDirectBitmap* Bitmap = nullptr;   // "A8R8G8B8"; one reference held
    bool OwnsBitmap = false;           // made by the slot (else the image store's, kept alive by our reference)
    TPoint Position;
  };

  TImageAnimator() = default;
  void Dispose() override;

  // Index 0 or 1 (else the assertion "TImageAnimator.SetImage: Index must be in [0,1]"). With
  // keepImage the slot takes over the caller's reference to the image. A nil image empties the slot.
  void SetImage(int32_t index, TImage* image, const TPoint& position, bool keepImage);
  // Blends the two slots for the phase (0 slot 0 alone, 1 slot 1 alone; ping-pong runs 0 -> 1 -> 0);
  // asserts "TImageAnimator.SetPhase: Images not Set" unless both slots hold a picture.
  void SetPhase(double phase);
  // A new image owning an "A8R8G8B8" copy of the result (nil before the first SetPhase).
  TImage* CreateResultImage();

  const TSlot& Slot(int32_t index) const { return mSlots[index & 1]; }
  TDirectBitmap* ResultBitmap() const { return mResult; }
  // The result wrapped as an image (not owning the bitmap); valid until the next SetPhase.
  TImage* ResultImage() const { return mResultImage; }
  const TPoint& ResultOrigin() const { return mResultOrigin; }
  bool PingPong() const { return mPingPong; }
  void SetPingPong(bool value) { mPingPong = value; }

 protected:
  ~TImageAnimator() override = default;

 private:
  TSlot mSlots[2];
  TDirectBitmap* mResult = nullptr;
  TImage* mResultImage = nullptr;
  TPoint mResultOrigin;
  bool mPingPong = false;

  void ClearSlot(TSlot& slot);
};

// Calls draw(tile, offset) for every cell of a tileW x tileH grid through origin that meets the
// area: tile is the part of the cell inside the area, offset the position of tile's top-left
// corner within the cell. Nothing for an empty area or tile size.
template <class F>
void ForEachTile(const TRect& area, const TPoint& origin, int32_t tileW, int32_t tileH, F draw) {
  if (tileW <= 0 || tileH <= 0 || area.Right <= area.Left || area.Bottom <= area.Top) return;
  // The first grid line at or before pos.
  auto gridStart = [](int64_t pos, int64_t gridOrigin, int64_t step) {
    int64_t q = (pos - gridOrigin) / step;
    if ((pos - gridOrigin) % step != 0 && pos < gridOrigin) --q;
    return gridOrigin + q * step;
  };
  for (int64_t py = gridStart(area.Top, origin.Y, tileH); py < area.Bottom; py += tileH)
    for (int64_t px = gridStart(area.Left, origin.X, tileW); px < area.Right; px += tileW) {
      const TRect tile{static_cast<int32_t>(px > area.Left ? px : area.Left),
                       static_cast<int32_t>(py > area.Top ? py : area.Top),
                       static_cast<int32_t>(px + tileW < area.Right ? px + tileW : area.Right),
                       static_cast<int32_t>(py + tileH < area.Bottom ? py + tileH : area.Bottom)};
      draw(tile, TPoint{static_cast<int32_t>(tile.Left - px), static_cast<int32_t>(tile.Top - py)});
    }
}

// The parts inside clip of the rectangle's one-pixel frame, as strips that hold each pixel once
// (top row, left column, right column, bottom row; empty parts left out); returns their count.
int32_t ClipFrameEdges(const TRect& rect, const TRect& clip, TRect (&edges)[4]);

// TDirectBitmap::FillRect of rect and clip; nothing when they do not overlap.
void FillRectClipped(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor colour);
// A one-pixel frame: left column and top row in the first colour, then right column and bottom
// row in the second.
void DrawBevelFrame(TDirectBitmap* bitmap, const TRect& rect, TArgbColor topLeft, TArgbColor bottomRight,
                    const TRect& clip);
// One pixel of the blends onto 24 bits (colour bytes in the same order): d = d + (s - d) * a / 256
// per colour byte (truncated toward zero), except that alpha 255 copies the source, so that an
// opaque pixel shows exactly its colour, and alpha 0 leaves the target.
inline void BlendPixelOnto24(uint8_t* d, const uint8_t* s, int32_t a) {
  if (a <= 0) return;
  if (a >= 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    return;
  }
  for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(d[k] + (int32_t{s[k]} - d[k]) * a / 256);
}

// BlendPixelOnto24 with the source's alpha; an "R8G8B8" target and an "A8R8G8B8" source (24 and 32
// bits asserted); clipped like a copy.
void BlendDirect32Onto24(TDirectBitmap* target, TDirectBitmap* source, const TRect& rect, const TPoint& sourceOrigin);
// Tiles level 0 of the image over the rectangle on a grid through the origin: an "A8R8G8B8" image
// on an "R8G8B8" target is blended, anything else copied in the target's format.
void TileImageDirect(TDirectBitmap* target, const TRect& rect, TImage* image, const TPoint& origin);
// The one-pixel frame of the rectangle tiled with the image (origin at its top-left), clipped.
void TileImageFrameDirect(TDirectBitmap* target, const TRect& rect, TImage* image, const TRect& clip);
// False outside the image; true for an image without alpha; else whether pixel (x, y) has alpha.
bool ImagePixelVisible(TImage* image, int32_t x, int32_t y);

// Linear gradients over the rectangle, drawn only within clip and bitmap; a row's (column's)
// colour depends only on its distance from the rectangle's top (left).
void VerticalGradient(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor top, TArgbColor bottom);
void HorizontalGradient(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor left,
                        TArgbColor right);
// Segments between neighbouring stops; a negative count means all stops; fewer than two draw nothing.
void VerticalGradientStops(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip,
                           const std::vector<TGradientStop>& stops, int32_t count = -1);
void HorizontalGradientStops(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip,
                             const std::vector<TGradientStop>& stops, int32_t count = -1);

}  // namespace slm
