// The list view's unit, part three: selection and auto-scroll rules.
#include "editor/filebrowser/lists/kvListView3Rules.h"

#include <algorithm>

#include "foundation/app/kvInputTypes.h"

namespace slm::kvlistview3 {

// An index past the end counts as empty space. Without multi-select at most one item stays
// selected, and Ctrl alone on it toggles it off.
void ApplyClickSelection(std::vector<bool>& selected, int32_t index, uint8_t keys, const TClickSelection& rule) {
  keys &= ssShift | ssCtrl | ssAlt;
  const int32_t count = static_cast<int32_t>(selected.size());
  if (index >= count) index = -1;
  auto saved = [&](int32_t i) {
    return rule.Saved && static_cast<size_t>(i) < rule.Saved->size() && (*rule.Saved)[static_cast<size_t>(i)];
  };
  if (!rule.MultiSelect) {
    const bool toggled = index >= 0 && keys == ssCtrl ? !selected[static_cast<size_t>(index)] : true;
    for (int32_t i = 0; i < count; ++i) selected[static_cast<size_t>(i)] = i == index && toggled;
    return;
  }
  auto range = [&](int32_t& lo, int32_t& hi) {
    const int32_t from = rule.Anchor >= 0 ? rule.Anchor : index;
    // Needs at least one item; the index check before the call ensures that. With anchor 6 and a
    // click on 2 the range is 2 to 6.
    lo = std::clamp(std::min(from, index), 0, count - 1);
    hi = std::clamp(std::max(from, index), 0, count - 1);
  };
  if (keys == (ssCtrl | ssShift) || keys == ssShift) {
    if (index < 0) return;
    int32_t lo, hi;
    range(lo, hi);
    for (int32_t i = 0; i < count; ++i) {
      const bool inside = i >= lo && i <= hi;
      if (keys == ssShift)
        selected[static_cast<size_t>(i)] = inside;
      else if (inside)
        selected[static_cast<size_t>(i)] = rule.FocusedSelected;
    }
  } else if (keys == ssCtrl) {
    // Toggling against the saved states, not the current ones, gives the same result when one
    // press is applied twice.
    for (int32_t i = 0; i < count; ++i) selected[static_cast<size_t>(i)] = i == index ? !saved(i) : saved(i);
  } else {
    for (int32_t i = 0; i < count; ++i) selected[static_cast<size_t>(i)] = i == index;
  }
}

// With extent 400 and 300 per page, c = 5 gives 300, 15 gives 900, 25 gives 2700 and 200 gives 0.
int32_t AutoScrollBandTime(int32_t c, int32_t extent, int32_t perPage, bool vertical, bool& towardEnd) {
  towardEnd = false;
  if (vertical) {
    if (c <= 10) return perPage;
    if (c < 20) return 3 * perPage;
    if (c < 30) return 9 * perPage;
  } else {
    if (c < 10) return perPage;
    if (c < 20) return 3 * perPage;
    if (c <= 30) return 9 * perPage;
  }
  // Stays true even when 0 is returned, so callers must test the time before using the direction.
  towardEnd = true;
  if (c > extent - 10) return perPage;
  if (c > extent - 20) return 3 * perPage;
  if (c >= extent - 30) return 9 * perPage;
  return 0;
}

}  // namespace slm::kvlistview3
