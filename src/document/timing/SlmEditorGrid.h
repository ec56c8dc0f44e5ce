// The objects editor's grid: its settings (kept in the program settings, section "ObjectEditor")
// and the snapping step that corrects a drag so that the leading object's outline meets a grid line
// or the slide's edge. Snapping works in the slide view's screen pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TOptionsStore;
class TSlmKeyFrame;
class TSlmObject;

struct TEditorGridSettings {
  float CellSize = 50;
  TArgbColor Color = 0xFFFFFF00;   // opaque yellow before settings are read
  TArgbColor Color2 = 0xFFFF8040;
  float OffsetX = 0;  // percent of a cell
  float OffsetY = 0;
  uint8_t Magnetism = 1;
  uint8_t SizeInPixels = 1;
  int32_t HorCellNumber = 10;  // at least 1
  int32_t VertCellNumber = 10;
};

constexpr float kMinGridCellSize = 10;
constexpr float kGridSnapDistance = 10;

// Without a store the initial values; else every field from ":ObjectEditor:Grid_" + key (a missing
// key takes the key's default; a missing colour the initial one, yellow and orange), the cell counts
// raised to at least 1.
void ReadGridSettings(TOptionsStore* store, TEditorGridSettings& settings);
void WriteGridSettings(TOptionsStore* store, const TEditorGridSettings& settings);

// The screen correction for an outline (four corners) on a slide whose first and third corners are
// slideFirst and slideThird; slideScale and slideSize are the slide object's. False when no axis is
// within the snapping distance; otherwise an axis that is not within it gets 0.
bool ComputeGridSnap(const TFloatPoint (&corners)[4], const TFloatPoint& slideFirst, const TFloatPoint& slideThird,
                     const TFloatPoint& slideScale, const TFloatPoint& slideSize, const TEditorGridSettings& grid,
                     bool toGrid, bool toSlideEdges, TFloatPoint& correction);
// Moves the objects (each through its keyframe) by the correction of the first one's outline; true
// when a non-zero correction was applied. The two arrays have one length, not 0, and the first
// object exists (assertion failures otherwise); a first object whose tree is no slide's moves
// nothing.
bool SnapObjectsToGrid(const std::vector<TSlmObject*>& objects, const std::vector<TSlmKeyFrame*>& keyFrames,
                       const TEditorGridSettings& grid, bool toGrid, bool toSlideEdges);

}  // namespace slm
