/*
 * Keeps the grid settings in the options store and pulls dragged objects onto grid lines or slide
 * edges. ComputeGridSnap is plain arithmetic on screen outlines: it finds the smallest shift per
 * axis that brings a corner onto a line. SnapObjectsToGrid gives it the lead object's outline,
 * then turns that one screen shift into the units of each object's parent and adds it to the
 * object's keyframe. The snapping does not read Magnetism; the caller decides through toGrid and
 * toSlideEdges.
 */
#include "document/timing/SlmEditorGrid.h"

#include <algorithm>
#include <cmath>

#include "document/options/kvOptionsStore.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

namespace {

const char16_t kGridPathPrefix[] = u":ObjectEditor:Grid_";

// The argument is a key, optionally followed by a colon and its default: "Cell:50" names the key
// Cell with default 50.
std::u16string Path(const char16_t* keyAndDefault) { return kGridPathPrefix + std::u16string(keyAndDefault); }

// The colour keys are read without the path's default text: "#00FFFF" of the grid colour was written
// for a blue-green-red reading and means yellow, which the #RRGGBB rule would turn into cyan. A
// missing or empty key reads as def.
TArgbColor ReadColor(TOptionsStore* store, const char16_t* key, TArgbColor def) {
  return TextToColorDef(store->GetRaw(Path(key)), def);
}

std::u16string GridColorText(TArgbColor colour) { return ColorToText(colour, 1, true).ToWide(); }

// Keeps the candidate when it is not larger in magnitude (so a later one wins a tie).
void Compete(float& best, float candidate) {
  if (std::fabs(candidate) <= std::fabs(best)) best = candidate;
}

}  // namespace

void ReadGridSettings(TOptionsStore* store, TEditorGridSettings& settings) {
  // The reset comes before the null check, so a missing store still leaves initial values and
  // nothing of the caller's old settings.
  settings = TEditorGridSettings();
  if (store == nullptr) return;
  settings.CellSize = static_cast<float>(store->GetFloat(Path(u"Cell:50")));
  const TEditorGridSettings initial;
  settings.Color = ReadColor(store, u"Color", initial.Color);
  settings.Color2 = ReadColor(store, u"Color2", initial.Color2);
  settings.OffsetX = static_cast<float>(store->GetFloat(Path(u"OffsetX:0")));
  settings.OffsetY = static_cast<float>(store->GetFloat(Path(u"OffsetY:0")));
  settings.Magnetism = store->GetBool(Path(u"Magnetism:1")) ? 1 : 0;
  settings.SizeInPixels = store->GetBool(Path(u"SizeInPixels:1")) ? 1 : 0;
  // Raised to 1 because ComputeGridSnap divides by the counts and asserts that they are at least
  // 1.
  settings.HorCellNumber = std::max(1, store->GetInt(Path(u"HorCellNumber:10")));
  settings.VertCellNumber = std::max(1, store->GetInt(Path(u"VertCellNumber:10")));
}

void WriteGridSettings(TOptionsStore* store, const TEditorGridSettings& settings) {
  if (store == nullptr) return;
  store->SetFloat(Path(u"Cell:50"), settings.CellSize);
  store->SetString(Path(u"Color:#00FFFF"), GridColorText(settings.Color));
  store->SetString(Path(u"Color2:#FF8040"), GridColorText(settings.Color2));
  store->SetFloat(Path(u"OffsetX:0"), settings.OffsetX);
  store->SetFloat(Path(u"OffsetY:0"), settings.OffsetY);
  store->SetBool(Path(u"Magnetism:1"), settings.Magnetism != 0);
  store->SetBool(Path(u"SizeInPixels:1"), settings.SizeInPixels != 0);
  store->SetInt(Path(u"HorCellNumber:10"), settings.HorCellNumber);
  store->SetInt(Path(u"VertCellNumber:10"), settings.VertCellNumber);
}

bool ComputeGridSnap(const TFloatPoint (&corners)[4], const TFloatPoint& slideFirst, const TFloatPoint& slideThird,
                     const TFloatPoint& slideScale, const TFloatPoint& slideSize, const TEditorGridSettings& grid,
                     bool toGrid, bool toSlideEdges, TFloatPoint& correction) {
  // Starts far beyond kGridSnapDistance, so an axis without a candidate, or a call with both flags
  // off, never counts as near. The value must stay larger than that distance.
  float dx = 10000, dy = 10000;
  const float x0 = slideFirst.X, y0 = slideFirst.Y, x1 = slideThird.X, y1 = slideThird.Y;
  if (toGrid) {
    SLM_ASSERT(grid.HorCellNumber >= 1 && grid.VertCellNumber >= 1, "Grid cell counts below 1");
    double width = 0, height = 0;
    if (grid.SizeInPixels != 0) {
      // Both sides use the horizontal scale, so cells stay square on the screen. At scale 80 a
      // CellSize of 50 gives 40 pixels; at scale 10 it would give 5, which is raised to 10.
      width = height = std::max<double>(kMinGridCellSize, slideScale.X * grid.CellSize / 100.0);
    } else {
      // The slide's screen size is divided by the cell count: scale 80, width 1000 and 10 cells
      // give 80 pixels. The minimum can make cells larger, so fewer than the requested number then
      // fit.
      width = std::max<double>(kMinGridCellSize, slideScale.X * slideSize.X / 100.0 / grid.HorCellNumber);
      height = std::max<double>(kMinGridCellSize, slideScale.Y * slideSize.Y / 100.0 / grid.VertCellNumber);
    }
    // The offset percentage becomes whole pixels of the final cell, after the minimum size was
    // applied.
    const double ox = RoundHalfEven(grid.OffsetX / 100.0 * width);
    const double oy = RoundHalfEven(grid.OffsetY / 100.0 * height);
    for (const TFloatPoint& corner : corners) {
      // Finds the nearest line by rounding the distance in cells, then goes back to pixels. With
      // x0 0, width 40 and ox 10, a corner at 67 lies 1.925 cells along, rounds to 2, and the line
      // is at 70: a shift of 3.
      const double lineX = RoundHalfEven(x0 + width * RoundHalfEven((corner.X - x0 + ox) / width) - ox);
      const double lineY = RoundHalfEven(y0 + height * RoundHalfEven((corner.Y - y0 + oy) / height) - oy);
      Compete(dx, static_cast<float>(lineX - corner.X));
      Compete(dy, static_cast<float>(lineY - corner.Y));
    }
  }
  // Edges compete after the grid lines, so an edge exactly as near as a line wins. Each corner is
  // tried against both opposite edges, which lets either side of the object meet either side of
  // the slide.
  if (toSlideEdges)
    for (const TFloatPoint& corner : corners) {
      Compete(dx, x0 - corner.X);
      Compete(dx, x1 - corner.X);
      Compete(dy, y0 - corner.Y);
      Compete(dy, y1 - corner.Y);
    }
  const bool inX = std::fabs(dx) <= kGridSnapDistance;
  const bool inY = std::fabs(dy) <= kGridSnapDistance;
  if (!inX && !inY) return false;
  // The axes are judged separately: shifts of 3 and 14 give a correction of 3 and 0. On a false
  // return the caller's correction is left untouched.
  correction = TFloatPoint{inX ? dx : 0, inY ? dy : 0};
  return true;
}

bool SnapObjectsToGrid(const std::vector<TSlmObject*>& objects, const std::vector<TSlmKeyFrame*>& keyFrames,
                       const TEditorGridSettings& grid, bool toGrid, bool toSlideEdges) {
  SLM_ASSERT(objects.size() == keyFrames.size() && !objects.empty() && objects[0] != nullptr,
             "SnapObjectsToGrid: objects and keyframes do not match");
  TSlmObject* lead = objects[0];
  TSlmObject* slide = lead->GetSlide();
  if (slide == nullptr || slide == lead || lead->Parent == nullptr) return false;
  TFloatPoint corners[4], slideCorners[4];
  lead->GetProjectedOutline(corners, 3, 0);
  slide->GetProjectedOutline(slideCorners, 3, 0);
  TFloatPoint correction;
  if (!ComputeGridSnap(corners, slideCorners[0], slideCorners[2], TFloatPoint{slide->GetScaleX(), slide->GetScaleY()},
                       slide->Size, grid, toGrid, toSlideEdges, correction))
    return false;
  // A lead object already on a line gets a successful but zero correction; stopping here leaves
  // the keyframes unwritten.
  if (correction.X == 0 && correction.Y == 0) return false;
  bool applied = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    TSlmObject* object = objects[i];
    TSlmKeyFrame* keyFrame = keyFrames[i];
    if (object == nullptr || object->Parent == nullptr || keyFrame == nullptr) continue;
    // Objects in other position modes are left where they are, while the rest of the selection
    // still moves.
    if (object->PosMode != kModeAbsolute && object->PosMode != kModePercent) continue;
    // The parent's 2D basis: its outline's edges on the screen per unit of its own size (the size
    // its outline is drawn from, which percent positions also measure; a slide or box has no
    // picture content of its own to measure).
    TSlmObject* parent = object->Parent;
    TFloatPoint outline[4];
    parent->GetProjectedOutline(outline, 3, 0);
    const TFloatPoint size = parent->Size;
    // The size is a divisor below, and a parent drawn edge-on gives a near-zero determinant; both
    // cases skip just this object.
    if (size.X == 0 || size.Y == 0) continue;
    const double ax = (outline[1].X - outline[0].X) / size.X, ay = (outline[1].Y - outline[0].Y) / size.X;
    const double bx = (outline[3].X - outline[0].X) / size.Y, by = (outline[3].Y - outline[0].Y) / size.Y;
    const double determinant = ax * by - ay * bx;
    if (std::fabs(determinant) < 1e-12) continue;
    // Solves u * a + v * b = correction by Cramer's rule, so a rotated or skewed parent still
    // yields the wanted screen shift. A parent 400 wide drawn 800 pixels across has ax 2, and a 6
    // pixel shift becomes u = 3.
    double u = (correction.X * by - correction.Y * bx) / determinant;
    double v = (ax * correction.Y - ay * correction.X) / determinant;
    if (object->PosMode == kModePercent) {
      // Percent positions span 200 across the parent, from -100 to 100, so 3 units in a parent 400
      // wide become 1.5.
      u *= 200.0 / size.X;
      v *= 200.0 / size.Y;
    }
    keyFrame->SetFieldValue(kFieldPosX, TSlmObject::KeyFrameFieldValue(keyFrame, kFieldPosX) + u);
    keyFrame->SetFieldValue(kFieldPosY, TSlmObject::KeyFrameFieldValue(keyFrame, kFieldPosY) + v);
    applied = true;
  }
  return applied;
}

}  // namespace slm
