// The right-click menu of items of the file list: the host's own popup menu with the file
// commands of the clicked items (TShellMenu) merged in as a first sub-menu "Explorer", or the file
// commands alone. A host command runs the host item's choice; a file command runs on the items.
// Main thread only.
//
// The host menu is never changed: the menu shown is a copy in which every host item without a
// sub-menu has bit kHostCommandBit flipped, so host identifiers and file commands (1 to
// kLastMenuCommand) never collide. The call returns once the menu is open; the choice runs when
// it is made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

class TFrameControl;
class TMenuDesc;

constexpr int32_t kHostCommandBit = 0x8000;

// Flips kHostCommandBit of every item without a sub-menu, in the sub-menus too.
void ToggleMenuItemIds(TMenuDesc* menu);

// The items of a path: the file or folder itself (the root included), or for a last name with "*"
// or "?" every matching entry of its folder in name order. Empty when nothing exists or matches.
std::vector<std::u16string> ShellItemsForPath(const std::u16string& path);
// The names (no path) of the folder that exist; other names, and names with "/" or of "." and
// "..", are left out.
std::vector<std::u16string> ShellItemsForNames(const std::u16string& folder, const std::vector<std::u16string>& names);

// Shows the menu for the path's items at the screen point over the owner's form; the host menu
// (nil for the file commands alone) stays the caller's. Answers whether a menu opened (not without
// items or an owner). The flag becomes false; the mode is not used.
bool ShowShellItemMenu(TMenuDesc* hostMenu, const std::u16string& path, TFrameControl* owner, bool& flag,
                       int32_t mode, const TPoint& at);
// The same for several names of one folder; nothing for an empty list.
bool ShowShellItemsMenu(TMenuDesc* hostMenu, const std::u16string& folder, const std::vector<std::u16string>& names,
                        bool& flag, int32_t mode, const TPoint& at, TFrameControl* owner);

}  // namespace slm
