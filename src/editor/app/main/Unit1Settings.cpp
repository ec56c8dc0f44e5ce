#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::Load_ProgramSettings() {}
void TForm1::Save_ProgramSettings() {}

}  // namespace slm
