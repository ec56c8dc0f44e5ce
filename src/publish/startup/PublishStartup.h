// The publishing units at program start: they fill the main window's hooks for previews, the
// publish pop-up and the builders.
#pragma once

namespace slm {

void StartPublishUnits();

}  // namespace slm
