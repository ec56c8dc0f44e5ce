// The player's start-up as its program runs it, up to the main window: the error hooks, the sweep
// of earlier runs' temporary files, the display check, the log switches, the program state and
// colour switches, the services of the libraries below, the application and its windows, and the
// start-up and screen-saver hooks.
#pragma once

namespace slm {

class TKvApplication;

// The started and initialised application; nil when the display cannot show a show (fewer than 16
// bits per pixel, told in a box).
TKvApplication* StartViewerProgram();

}  // namespace slm
