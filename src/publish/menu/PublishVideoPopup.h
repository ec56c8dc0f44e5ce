// The main window's video pop-up: a publish menu of the three local video kinds (HD, AVI, mobile)
// that the tool item "publish" opens beside itself. One menu per main window, made on the first
// opening and kept until the window goes; a choice runs the window's video command of that kind
// (an item whose command is not installed does nothing). Main thread only.
#pragma once
#include <cstdint>

namespace slm {

class TForm1;
class TPublishMenu;

// The menu handlers of the kinds, in the pop-up's order.
extern const char* const kVideoPopupCommands[3];

// Fills the window's pop-up hooks (PublishPopupHook, PublishPopupSizeHook), keeping the ones they
// held to put back at the end.
void InstallPublishVideoPopup();
void FinalizePublishVideoPopup();

// The window's pop-up, made (and prepared) when it does not exist yet.
TPublishMenu* BuildVideoPopup(TForm1* form);
// The pop-up made for the window; nil before the first opening.
TPublishMenu* VideoPopupOf(TForm1* form);

}  // namespace slm
