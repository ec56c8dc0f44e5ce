#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::CreateMenus() {}
bool TForm1::HandleShortcut(uint16_t /*key*/, TShiftState /*shift*/) { return false; }

}  // namespace slm
