/*
 * Gives fully transparent pixels of a 32-bit picture the colour of visible pixels near them,
 * leaving their alpha at 0. CorrectInvisiblePixels gathers the row pointers of a bitmap, and
 * CorrectInvisiblePixelRows looks up each transparent pixel in up to three successively halved
 * copies, nearest first. HalveRows makes those copies from weighted averages that leave out
 * transparent pixels, so colour spreads further into empty areas at each level. A counter shared
 * between calls alternates the sampling offset from level to level.
 */
#include "imaging/pixels/sysCorrectInvisiblePixels.h"

#include <algorithm>
#include <cstring>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

namespace {

// Shared by all calls of CorrectInvisiblePixels, so the colours found for one bitmap can depend on
// how many levels were made before it.
TPhaseCounter gPhase{0};

// The divisions by the weight sums, as multiplications where they are not shifts.
inline uint32_t DivideBy(uint32_t v, uint32_t n) {
  // Weights add up to at most 10 (a centre of 2 and eight neighbours of 1), so a channel sum is at
  // most 2550 and the products fit in 32 bits. For example 2550 * 104858 >> 20 is 255.
  switch (n) {
    case 1: return v;
    case 2: return v >> 1;
    case 3: return (v * 21845u) >> 16;
    case 4: return v >> 2;
    case 5: return (v * 13107u) >> 16;
    case 6: return (v * 10923u) >> 16;
    case 7: return (v * 149797u) >> 20;
    case 8: return v >> 3;
    case 9: return (v * 116508u) >> 20;
    case 10: return (v * 104858u) >> 20;
    default: return n == 0 ? 0 : v / n;
  }
}

// Divides by the weight of the visible pixels only, so holes do not darken the result. A centre of
// 100 with weight 2 and two visible neighbours of 40 and 60 give 300 / 4 = 75.
struct TSum {
  uint32_t B = 0, G = 0, R = 0, A = 0, W = 0;
  void Add(uint32_t pixel, uint32_t weight) {
    if ((pixel >> 24) == 0) return;
    B += (pixel & 0xFF) * weight;
    G += ((pixel >> 8) & 0xFF) * weight;
    R += ((pixel >> 16) & 0xFF) * weight;
    A += (pixel >> 24) * weight;
    W += weight;
  }
  uint32_t Pixel() const {
    // Alpha 0 marks the cell as a hole, which the next level skips in turn.
    if (W == 0) return 0;
    return (DivideBy(A, W) << 24) | (DivideBy(R, W) << 16) | (DivideBy(G, W) << 8) | DivideBy(B, W);
  }
};

// The counter's old value decides: even gives 1, odd gives 0. Relaxed order is enough because no
// other data is published through the counter.
int NextPhase(TPhaseCounter& counter) { return counter.fetch_add(1, std::memory_order_relaxed) % 2 == 0 ? 1 : 0; }

// One level in row-major memory.
struct TLevel {
  std::vector<uint32_t> Pixels;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

}  // namespace

namespace {

void HalveRows(const uint32_t* const* source, int32_t width, int32_t height, int phase, std::vector<uint32_t>& target,
               int32_t& targetWidth, int32_t& targetHeight) {
  const int32_t W = width, H = height;
  // At least 4 cells a side, even when fewer get filled. A width of 5 gives 4 columns: 0 and 1 are
  // computed, 2 is a copy of 1, and 3 stays transparent.
  const int32_t w = std::max((W + 1) / 2, 4);
  const int32_t h = std::max((H + 1) / 2, 4);
  targetWidth = w;
  targetHeight = h;
  target.assign(size_t(w) * size_t(h), 0);
  if (W <= 0 || H <= 0) return;
  auto S = [&](int32_t x, int32_t y) {
    // A source one pixel wide or high uses its one column or row twice.
    x = std::clamp(x, 0, W - 1);
    y = std::clamp(y, 0, H - 1);
    return source[y][x];
  };
  auto D = [&](int32_t x, int32_t y) -> uint32_t& { return target[size_t(y) * size_t(w) + size_t(x)]; };
  const int32_t cw = W / 2, ch = H / 2;
  // The lower bound of 1 lets a source one pixel wide or high still fill column or row 0.
  const int32_t lastCol = std::max(cw, 1) - 1, lastRow = std::max(ch, 1) - 1;
  const int32_t p = phase;

  for (int32_t y = 1; y <= ch - 2; ++y) {
    // The phase moves the centre of the 3 x 3 window to the even or the odd source row, and
    // likewise for columns.
    const int32_t sy = 2 * y + p;
    for (int32_t x = 1; x <= cw - 2; ++x) {
      const int32_t sx = 2 * x + p;
      TSum s;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) s.Add(S(sx + dx, sy + dy), dx == 0 && dy == 0 ? 2 : 1);
      D(x, y) = s.Pixel();
    }
  }
  // The outer columns and rows use three pixels along the border, weighted 1, 2, 1, instead of the
  // full window.
  for (int32_t y = 1; y <= ch - 2; ++y) {
    const int32_t sy = 2 * y + p;
    TSum left, right;
    for (int32_t dy = -1; dy <= 1; ++dy) {
      left.Add(S(0, sy + dy), dy == 0 ? 2 : 1);
      right.Add(S(W - 1, sy + dy), dy == 0 ? 2 : 1);
    }
    D(0, y) = left.Pixel();
    D(lastCol, y) = right.Pixel();
  }
  for (int32_t x = 1; x <= cw - 2; ++x) {
    TSum top, bottom;
    for (int32_t k = 0; k < 3; ++k) {
      top.Add(S(2 * x - 2 + k, 0), k == 1 ? 2 : 1);
      bottom.Add(S(2 * x - 2 + k, H - 1), k == 1 ? 2 : 1);
    }
    D(x, 0) = top.Pixel();
    D(x, lastRow) = bottom.Pixel();
  }
  auto corner = [&](int32_t sx, int32_t sy) {
    TSum s;
    s.Add(S(sx, sy), 1);
    s.Add(S(sx + 1, sy), 1);
    s.Add(S(sx, sy + 1), 1);
    s.Add(S(sx + 1, sy + 1), 1);
    return s.Pixel();
  };
  D(0, 0) = corner(0, 0);
  D(lastCol, 0) = corner(W - 2, 0);
  D(0, lastRow) = corner(0, H - 2);
  D(lastCol, lastRow) = corner(W - 2, H - 2);
  // The last column of an odd width has no partner, yet the lookup by x >> 1 reaches cell cw, so
  // that cell repeats its neighbour. The row copy below then fills the far corner too.
  if (W % 2 == 1 && cw >= 1)
    for (int32_t y = 0; y < h; ++y) D(cw, y) = D(cw - 1, y);
  if (H % 2 == 1 && ch >= 1)
    for (int32_t x = 0; x < w; ++x) D(x, ch) = D(x, ch - 1);
}

void HalveLevel(const TLevel& above, int phase, TLevel& level) {
  std::vector<const uint32_t*> rows(size_t(above.Height));
  for (int32_t y = 0; y < above.Height; ++y) rows[size_t(y)] = above.Pixels.data() + size_t(y) * size_t(above.Width);
  HalveRows(rows.data(), above.Width, above.Height, phase, level.Pixels, level.Width, level.Height);
}

}  // namespace

void HalveVisiblePixels(const uint32_t* source, int32_t width, int32_t height, int phase,
                        std::vector<uint32_t>& target, int32_t& targetWidth, int32_t& targetHeight) {
  std::vector<const uint32_t*> rows(size_t(std::max(height, 0)));
  // Rows must follow each other without padding, width pixels apart.
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = source + size_t(y) * size_t(width);
  HalveRows(rows.data(), width, height, phase, target, targetWidth, targetHeight);
}

void CorrectInvisiblePixelRows(const TPixelRows32& rows, TPhaseCounter& phase) {
  const int32_t W = rows.Width, H = rows.Height;
  if (W <= 0 || H <= 0 || rows.Rows.size() < size_t(H)) return;
  TLevel levels[3];
  bool made[3] = {false, false, false};
  // Builds levels on first need, each from the one above. A picture with no transparent pixel
  // makes none and leaves the phase counter alone.
  auto level = [&](int k) -> const TLevel& {
    for (int i = 0; i <= k; ++i) {
      if (made[i]) continue;
      // Pixels already recoloured keep alpha 0, so they never take part.
      if (i == 0)
        HalveRows(rows.Rows.data(), W, H, NextPhase(phase), levels[0].Pixels, levels[0].Width, levels[0].Height);
      else
        HalveLevel(levels[i - 1], NextPhase(phase), levels[i]);
      made[i] = true;
    }
    return levels[k];
  };
  for (int32_t y = 0; y < H; ++y) {
    uint32_t* row = rows.Rows[size_t(y)];
    for (int32_t x = 0; x < W; ++x) {
      if ((row[x] >> 24) != 0) continue;
      // Tries the finest level first, so the closest colour wins: x = 13 reads column 6, then 3,
      // then 1. If all three cells are holes, the pixel keeps its old value.
      for (int k = 0; k < 3; ++k) {
        const uint32_t found = level(k).At(x >> (k + 1), y >> (k + 1));
        if ((found >> 24) != 0) {
          // Clearing the alpha keeps the pixel invisible and out of any level made later.
          row[x] = found & 0x00FFFFFFu;
          break;
        }
      }
    }
  }
}

void CorrectInvisiblePixels(TBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->PixelFormat() == nullptr) return;
  if (bitmap->PixelFormat()->BitsPerPixel() != 32 || !bitmap->PixelFormat()->HasAlpha()) return;
  TPixelRows32 rows;
  rows.Width = bitmap->Width();
  rows.Height = bitmap->Height();
  if (bitmap->IsClass(TDirectBitmap::Class())) {
    auto* direct = static_cast<TDirectBitmap*>(bitmap);
    for (int32_t y = 0; y < rows.Height; ++y) rows.Rows.push_back(direct->Row32(y));
  } else if (bitmap->IsClass(TSysBitmap::Class())) {
    auto* sys = static_cast<TSysBitmap*>(bitmap);
    for (int32_t y = 0; y < rows.Height; ++y) rows.Rows.push_back(sys->ScanLine32(y));
  } else {
    return;
  }
  CorrectInvisiblePixelRows(rows, gPhase);
}

}  // namespace slm
