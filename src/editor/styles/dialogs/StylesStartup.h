// The slide styles' units at program start: the Slide Styles dialog's unit fills the media hooks
// of the style templates and sets the highest style version the storages take; at the end the
// dialog, kept for the editor's life, goes. Then the user transitions' unit fills the effect
// library's creators of user managers.
#pragma once

namespace slm {

void StartStylesUnits();

}  // namespace slm
