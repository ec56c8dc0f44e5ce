#include "editor/app/main/Unit1.h"

#include "document/project/SlmProject.h"

namespace slm {

TForm1::TForm1() = default;

TSlmProject* TForm1::GetProject() { return mProject; }

}  // namespace slm
