// Menus for the menu tests: one with shortcuts, a default item, a sub-menu and a disabled item, and
// a recorder of the commands chosen in a menu and its sub-menus.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// Rows: Open (1, Ctrl+O, the default), Cut (2, Ctrl+X), a divider, Recent (3) leading to Open
// (31, Shift+Ctrl+O) and Close (32), Off (4, disabled).
inline TRef<TMenuDesc> MenuWithSubMenu() {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"m");
  menu->AddCommand(u"Open", 1, true)->AddCommand(u"Cut", 2, true)->AddSeparator()->AddCommand(u"Recent", 3, true);
  menu->AddCommand(u"Off", 4, false);
  menu->SetShortcut('O', ssCtrl, 0);
  menu->SetShortcut('X', ssCtrl, 1);
  menu->SetMarkedIndex(0);
  TMenuDesc* recent = New<TMenuDesc>(u"recent");
  recent->AddCommand(u"Open", 31, true)->AddCommand(u"Close", 32, true);
  recent->SetShortcut('O', ssCtrl | ssShift, 0);
  menu->SetSubMenu(recent, 3);
  return menu;
}

// Appends the command of each choice in the menu (and its sub-menus) to chosen while the
// recorder lives.
inline TRef<TEventRecorder> RecordMenuChoices(TMenuDesc* menu, std::vector<int32_t>& chosen) {
  TRef<TEventRecorder> recorder = MakeRef<TEventRecorder>();
  recorder->OnEvent = [&chosen](TObject* sender, int32_t, void*) {
    chosen.push_back(static_cast<TMenuDesc*>(sender)->GetSelectedCommand());
  };
  menu->AddHandler(recorder.Get(), true, 5);
  return recorder;
}

}  // namespace slm::test
