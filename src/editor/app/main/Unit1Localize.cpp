#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::LocalizeInterface() {}
void TForm1::LocalizeToolbars() {}
void TForm1::LocalizeEditMemoMenu(TMenuDesc* /*menu*/) {}
void TForm1::English1Click(TObject* /*sender*/) {}

}  // namespace slm
