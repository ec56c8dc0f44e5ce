#include "editor/timeline/timeline/kvSlmTimeline.h"

namespace slm {

int32_t TimePointCommitDepth = 0;

}  // namespace slm
