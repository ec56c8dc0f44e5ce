#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::OnForm1Show() {}
void TForm1::OpenStartupProject(bool& /*recoveryUsed*/) {}
bool TForm1::NewProjectFromTemplate() { return false; }

}  // namespace slm
