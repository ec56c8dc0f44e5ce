#include "editor/timeline/timeline/kvSlmTimeline.h"

#include <algorithm>
#include <cmath>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

int32_t TimePointCommitDepth = 0;

namespace slideitems {

int32_t RoundMs(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded > INT32_MIN)) return INT32_MIN;  // NaN lands here too
  if (rounded >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

namespace {

// The duration an item of this pixel width stands for: its last pixel is the next item's first.
int32_t DurationOfWidth(int32_t width, double scale) { return std::max(1, RoundMs((width - 1) / scale)); }

bool SetDuration(TSlide* slide, int32_t ms) {
  if (slide->GetDuration() == ms) return false;
  slide->SetDuration(ms);
  return true;
}

}  // namespace

bool ApplyItemDrag(TSlides* slides, int32_t index, int32_t mode, int32_t left, int32_t width, double scale) {
  if (slides == nullptr || index < 0 || index >= slides->GetCount() || !(scale > kMinScale)) return false;
  TSlide* slide = slides->GetItem(index);
  const bool last = index == slides->GetCount() - 1;
  switch (mode) {
    case kDragMove: {
      if (index == 0) return false;
      // Starts follow from the durations: lengthening the slide before moves this one and the rest.
      TSlide* previous = slides->GetItem(index - 1);
      return SetDuration(previous, std::max(1, RoundMs(left / scale) - previous->GetStartTime()));
    }
    case kDragLeftEdge: {
      bool changed = false;
      // The last slide keeps its end where the edge drag left it rather than where it was.
      if (last) changed = SetDuration(slide, DurationOfWidth(width, scale));
      int32_t t = RoundMs(left / scale);
      if (index > 0) {
        const int32_t end = slide->GetStartTime() + slide->GetDuration();
        t = std::max(slides->GetItem(index - 1)->GetStartTime() + 1, std::min(t, end - 1));
      }
      return slides->MoveSlideToTimeAt(index, t) >= 0 || changed;
    }
    case kDragRightEdge:
      return last && SetDuration(slide, DurationOfWidth(width, scale));
    default:
      return false;
  }
}

int32_t TransitionAt(int32_t mouseX, int32_t grabOffset, int32_t barLeft, double scale, double duration,
                     int32_t shown) {
  if (!(scale > kMinScale)) return shown;
  const int32_t b = RoundMs((static_cast<double>(mouseX) + grabOffset - barLeft) / scale);
  return b < 0 ? 0 : std::min(b, RoundMs(duration));
}

std::u16string TransitionHintText(int32_t ms) {
  ms = std::max(ms, 0);
  std::u16string text = IntToStrW(ms / 1000) + u".";
  const std::u16string fraction = IntToStrW(ms % 1000);
  text.append(3 - fraction.size(), u'0');
  return text + fraction;
}

void CommitUndoState(TSlmProject* project) {
  if (project != nullptr && project->GetUndo() != nullptr) project->GetUndo()->Commit();
}

bool CommitTransition(TSlmProject* project, int32_t index, int32_t ms) {
  TSlides* slides = project != nullptr ? project->GetSlides() : nullptr;
  TSlide* slide = slides != nullptr && index >= 0 ? slides->GetItem(index) : nullptr;
  if (slide == nullptr || !slide->SetTransitionDuration(ms, true)) return false;
  CommitUndoState(project);
  return true;
}

bool MoveSlidesBy(TSlides* slides, const std::vector<TSlide*>& moved, const std::vector<int32_t>& startsAtPress,
                  int32_t delta) {
  if (slides == nullptr || delta == 0 || moved.empty() || moved.size() != startsAtPress.size()) return false;
  TSlide* current = slides->GetItem(std::max(0, slides->GetCurrentIndex()));
  bool changed = false;
  for (size_t i = 0; i < moved.size(); ++i)
    if (slides->MoveSlideToTime(moved[i], startsAtPress[i] + delta) >= 0) changed = true;
  std::vector<bool> selection;
  slides->GetSelection(&selection);
  if (current != nullptr && current->GetList() == slides) {
    slides->SetCurrentIndex(current->GetIndex(), true);
    for (int32_t i = 0; i < slides->GetCount() && i < static_cast<int32_t>(selection.size()); ++i)
      slides->GetItem(i)->SetSelected(selection[static_cast<size_t>(i)]);
  }
  return changed;
}

}  // namespace slideitems

}  // namespace slm
