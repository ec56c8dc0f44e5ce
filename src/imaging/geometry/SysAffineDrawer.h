// Drawing a source bitmap into a 24-bit target through an affine mapping (scale, rotation, shear,
// offset). The target is cut into blocks; each block is classified once per mapping as border (its
// pixels are tested one by one), interior (wholly inside the mapped source: no tests) or opaque
// interior, and the routine of its kind draws it. TImageDrawer adds the source bitmap; the
// sampling routines come from its descendants (SysBilinearDrawer).
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "imaging/geometry/kvAffineUtils.h"

namespace slm {

class TSysBitmap;

// Block kinds.
constexpr uint8_t kBlockNone = 0;
constexpr uint8_t kBlockBorder = 1;
constexpr uint8_t kBlockInterior = 2;
constexpr uint8_t kBlockOpaque = 3;

// One block: its target rectangle, the source position of its top-left pixel and its kind.
struct TMarkers {
  TRect Target;
  TFloatPoint Source;
  TFixedPoint SourceFixed;
  uint8_t Kind = kBlockNone;
};

// The blocks of one band of block-height rows.
struct TMarkerLine {
  int32_t FirstBlock = 0;  // the block column of Blocks[0]
  int32_t Count = 0;
  std::vector<TMarkers> Blocks;
};

class TAffineDrawer;
// Draws one block into the target.
using TBlockRoutine = void (*)(TAffineDrawer& drawer, TSysBitmap* target, const TMarkers& block);

class TAffineDrawer : public TRefObject {
 public:
  TAffineDrawer(int32_t blockWidth, int32_t blockHeight);
  void Dispose() override;
  // Chooses the block routines and the rectangles for the current source; false when there is
  // nothing to draw.
  virtual bool Prepare() = 0;
  // Runs the routine of each block's kind, band by band; asserts that the target reaches the
  // target bounds.
  virtual void Draw(TSysBitmap* target);

  // Prepares the blocks for the mapping from source to target coordinates; the target rectangle's
  // left and top must not be negative (asserted). A degenerate mapping leaves no blocks.
  void SetMapping(const TRect& targetRect, const TFloatPoint& origin, const TFloatPoint& axisX,
                  const TFloatPoint& axisY);

  int32_t Opacity() const { return mOpacity; }
  // 0..255 (clamped); the block routines are chosen again for the current source.
  void SetOpacity(int32_t value);

  int32_t SourceWidth() const { return mSourceWidth; }
  int32_t SourceHeight() const { return mSourceHeight; }
  int32_t BlockWidth() const { return mBlockWidth; }
  int32_t BlockHeight() const { return mBlockHeight; }
  const TAffineFrame2D& Frame() const { return mFrame; }
  // The 16.16 source displacement of one target pixel right and one down.
  const TFixedPoint& StepRight() const { return mStepRight; }
  const TFixedPoint& StepDown() const { return mStepDown; }
  const TRect& TargetBounds() const { return mTargetBounds; }
  const std::vector<TMarkerLine>& Lines() const { return mLines; }
  int32_t FirstLine() const { return mFirstLine; }
  const TRect& InnerRect() const { return mInnerRect; }
  const TRect& OpaqueRect() const { return mOpaqueRect; }

 protected:
  ~TAffineDrawer() override = default;
  void ClearBlocks();

  int32_t mSourceWidth = 0;
  int32_t mSourceHeight = 0;
  int32_t mOpacity = 255;
  TAffineFrame2D mFrame;
  bool mFrameValid = false;
  bool mFrameSet = false;
  TFixedPoint mStepRight;
  TFixedPoint mStepDown;
  int32_t mBlockWidth;
  int32_t mBlockHeight;
  float mInvBlockWidth;
  TRect mSourceRect;
  TRect mInnerRect;
  TRect mOpaqueRect;
  TRect mTargetBounds;
  int32_t mFirstLine = 0;  // the band of mLines[0]
  std::vector<TMarkerLine> mLines;
  TBlockRoutine mRoutines[3] = {nullptr, nullptr, nullptr};  // kinds 1, 2 and 3

 private:
  void MarkInterior(const TRect& rect, uint8_t kind);
  // Interior blocks read the four neighbours without tests: a block whose walk would leave the
  // source at any corner is drawn as a border block instead.
  bool BlockStaysInside(const TMarkers& block) const;
};

class TImageDrawer : public TAffineDrawer {
 public:
  using TAffineDrawer::TAffineDrawer;
  void Dispose() override;
  // The bitmap must be "R8G8B8" or "A8R8G8B8" (else the assertion "Unsupported PixelFormat"); a
  // previously owned source is freed and the blocks cleared. Returns Prepare.
  virtual bool SetSource(TSysBitmap* bitmap, bool owns);
  TSysBitmap* Source() const { return mSource; }

 protected:
  ~TImageDrawer() override = default;

  TSysBitmap* mSource = nullptr;
  bool mOwnsSource = false;
};

}  // namespace slm
