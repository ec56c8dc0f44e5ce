// The timeline's process-wide state that other panes read, and the time arithmetic of its slide
// items: what a finished drag of an item body, an edge, a transition handle or a group of number
// labels writes into the project's slides. The controls join this unit as they are built. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TSlide;
class TSlides;
class TSlmProject;

// Raised by the timeline around the undo commit of a time point tapped in while the preview plays:
// while it is above 0 the preview pane reopens the changed project without stopping the show.
extern int32_t TimePointCommitDepth;

namespace slideitems {

// Drag modes of a track item.
constexpr int32_t kDragNone = 0;
constexpr int32_t kDragMove = 1;
constexpr int32_t kDragLeftEdge = 2;
constexpr int32_t kDragRightEdge = 3;

// Below this many pixels per millisecond the items have no usable time at a position.
constexpr double kMinScale = 0.0001;

// Rounds halves to the even neighbour, as the item layout does.
int32_t RoundMs(double value);

// Writes a finished drag of slide item `index` (left and width in content pixels, scale in pixels
// per ms) into the slides: a moved body lengthens or shortens the slide before it, a left edge
// moves the slide's start between the previous start + 1 and its own end - 1, the last slide's
// right edge sets its duration; nothing is shorter than 1 ms. False when the drag changes nothing
// and is to be cancelled: the first slide's body, the right edge of any slide but the last, an
// unknown mode, an index outside the slides or no usable scale.
bool ApplyItemDrag(TSlides* slides, int32_t index, int32_t mode, int32_t left, int32_t width, double scale);

// The transition duration a handle dragged to mouseX shows: from 0 up to the slide's duration.
// grabOffset is the distance from the mouse to the bar's end at the press, barLeft the bar's left
// in the same coordinates as mouseX. `shown` when the scale is not usable.
int32_t TransitionAt(int32_t mouseX, int32_t grabOffset, int32_t barLeft, double scale, double duration,
                     int32_t shown);

// "s.mmm": whole seconds, a point and three digits of milliseconds (1050 reads "1.050").
std::u16string TransitionHintText(int32_t ms);

// The slide's transition duration as an undoable edit, then one undo state. False when it is
// unchanged (nothing is committed).
bool CommitTransition(TSlmProject* project, int32_t index, int32_t ms);

// A label drag: each slide (in the given order) moves to its start at the press + delta, then the
// slide that was current is made current again by identity and the selection is put back. False
// for a delta of 0 or no slides (nothing changes).
bool MoveSlidesBy(TSlides* slides, const std::vector<TSlide*>& moved, const std::vector<int32_t>& startsAtPress,
                  int32_t delta);

// The project's undo store commits one state (section Main is not marked).
void CommitUndoState(TSlmProject* project);

}  // namespace slideitems

}  // namespace slm
