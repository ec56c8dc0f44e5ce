// What the menu bar's X11 tests share: captions that show each item's name under the English
// titles, keys typed through xdotool, a title's point on the screen and the wait for a menu.
#pragma once
#include <string>
#include <vector>

#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "foundation/text/kvUTF8.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm::test {

// Every item shows its name; the top menus their English titles (the bar follows).
inline void CaptionMenusByName(TMainMenus* menus) {
  for (const std::string& name : menus->ItemNames()) menus->SetCaption(name, UTF8ToWide(name));
  const struct {
    const char* Item;
    const char16_t* Caption;
  } titles[] = {{"File1", u"&File"}, {"Create1", u"Publish"},   {"Edit1", u"&Project"},
                {"Slide1", u"Slide"}, {"Options1", u"Settings"}, {"Help1", u"&Help"}};
  for (const auto& t : titles) menus->SetCaption(t.Item, t.Caption);
}

// The keys one after another, as a user types them.
inline bool TypeKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key", "--delay", "40"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Xdo(args);
}

// The middle of the title of the main menu's item, on the screen.
inline TPoint TitleOnScreen(TMainMenuBar* bar, int32_t item) {
  TPoint at;
  bar->ClientToScreen(CentreOf(bar->TitleRect(item)).X, bar->Height() / 2, at);
  return at;
}

// Pumps (pump(done)) until the item's menu is open and shown below the bar, or for -1 until none
// is open.
template <class Pump>
bool MenuOpenIs(TMainMenuBar* bar, int32_t item, Pump pump) {
  return pump([&] {
    TMenuPopup* popup = OpenMenuPopupOver(bar);
    if (item < 0) return popup == nullptr && bar->OpenItem() < 0;
    return popup && popup->FrameForm()->IsVisible() && bar->OpenItem() == item &&
           popup->Menu() == bar->MainMenu()->Item(item).SubMenu;
  });
}

}  // namespace slm::test
