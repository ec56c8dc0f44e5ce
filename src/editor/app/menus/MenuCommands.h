// The command table of the main window's menus and action list: which handler each item or action
// runs (items of one row share it), and the registry through which the issues that build a command
// install it. An item whose handler is neither the window's own nor installed stays disabled.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace slm {

class TForm1;

// What a handler is given: the item (or action) that ran it and the item's tag.
struct TMenuCommand {
  std::string Handler;
  std::string Item;
  int32_t Tag = 0;
};

using TMenuCommandHandler = std::function<void(TForm1* form, const TMenuCommand& command)>;

// The handler an item or action runs; empty for items with no command.
std::string_view MenuHandlerOf(std::string_view item);
// Every item and action of the table, in table order.
std::vector<std::string> MenuCommandItems();

// What runs as a menu opens, before its rules: the menu's own entries (the recent projects of
// "Reopen1", the templates of "Templates1") or captions that follow the state ("AudioComment").
class TMenuDesc;
using TMenuOpeningHandler = std::function<void(TForm1* form, TMenuDesc* menu)>;

// Installs (an empty function removes) the handler's implementation; the last one counts.
void InstallMenuCommand(const std::string& handler, TMenuCommandHandler run);
// The installed implementation; empty for none.
TMenuCommandHandler MenuCommandHook(std::string_view handler);
// The same for a menu's opening, by the menu's name (a pop-up menu or the item that leads to it).
void InstallMenuOpening(const std::string& menu, TMenuOpeningHandler run);
TMenuOpeningHandler MenuOpeningHook(std::string_view menu);
// Removes every installed command and opening.
void ClearMenuCommandHooks();

}  // namespace slm
