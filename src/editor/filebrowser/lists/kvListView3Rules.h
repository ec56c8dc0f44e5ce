// The list view's unit, part three: the rules list views share that need no controls, the click
// selection by Shift and Ctrl and the auto-scroll bands at the ends of an axis.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace slm::kvlistview3 {

inline int32_t RoundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

// What a click does to a selection (the states of every item, in and out).
struct TClickSelection {
  bool MultiSelect = false;
  // Where a Shift range starts; -1 for none (the range then starts at the click).
  int32_t Anchor = -1;
  // The focused item's state: Ctrl+Shift gives it to the range.
  bool FocusedSelected = false;
  // The states when the press or key began (Ctrl toggles against them).
  const std::vector<bool>* Saved = nullptr;
};
// A click on index (-1: empty space) with the keys (ssShift, ssCtrl bits).
void ApplyClickSelection(std::vector<bool>& selected, int32_t index, uint8_t keys, const TClickSelection& rule);

// The time per page of the auto-scroll bands at coordinate c along an axis of the extent, the
// start bands tested first; 0 outside every band. towardEnd tells the direction.
int32_t AutoScrollBandTime(int32_t c, int32_t extent, int32_t perPage, bool vertical, bool& towardEnd);

}  // namespace slm::kvlistview3
