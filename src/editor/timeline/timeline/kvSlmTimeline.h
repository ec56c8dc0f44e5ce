// The timeline's process-wide state that other panes read. The timeline control itself joins this
// unit later; for now it holds only the counter below. Main thread only.
#pragma once
#include <cstdint>

namespace slm {

// Raised by the timeline around the undo commit of a time point tapped in while the preview plays:
// while it is above 0 the preview pane reopens the changed project without stopping the show.
extern int32_t TimePointCommitDepth;

}  // namespace slm
