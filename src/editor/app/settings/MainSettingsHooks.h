// What the main window's settings call that is built elsewhere: empty until the unit that builds
// it fills it at start-up.
#pragma once
#include <functional>

namespace slm {

class TForm1;

// Rebuilds the recent-projects menus from the program's recent list (after the settings are read).
extern std::function<void(TForm1* form)> BuildRecentProjectsMenuHook;

}  // namespace slm
