// The text macros menu: the pop-up from which the user picks a macro such as
// "<%MainImg.FileName%>" (the slide's main picture, its size, its EXIF and IPTC data, the slide
// number and count), which the slide objects replace when the show runs. The chosen macro goes to
// the owner's insert callback exactly as it stands. The same menu and id table serve the property
// list's text and the text options of the main window's dialogs. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "foundation/app/kvEvents.h"

namespace slm {

class TFormServices;
class TMenuDesc;

// Appends the macro items (each carrying its id as its key) and the EXIF and IPTC sub-menus (made
// under the given name) to the menu.
void FillMacrosMenu(TMenuDesc* menu, const std::u16string& subMenuName);
// The macro of an item key read as a decimal number; empty for -1, a key that is no number and
// any id without a macro.
std::u16string MacroForId(const std::string& key);

class TSlmTextMacrosMenu : public TEventHandler {
 public:
  TSlmTextMacrosMenu() = default;
  // Frees the menu.
  void Dispose() override;
  // A choice (code 13) of the menu or a sub-menu hands its macro to Insert; head and separator
  // items give no macro.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A new menu in place of the previous one, its choices followed; owners call it before Popup.
  void Rebuild();
  // Shows the menu at the screen point through the form services; false without a menu.
  bool Popup(TFormServices* services, int32_t x, int32_t y);

  TMenuDesc* Menu() const { return mMenu; }
  std::function<void(const std::u16string& text)> Insert;

 protected:
  ~TSlmTextMacrosMenu() override = default;

 private:
  TMenuDesc* mMenu = nullptr;
};

}  // namespace slm
