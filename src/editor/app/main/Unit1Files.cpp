#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::New1Click(TObject* /*sender*/) {}
void TForm1::Open1Click(TObject* /*sender*/) {}
void TForm1::SampleProject1Click(TObject* /*sender*/) {}
void TForm1::Saveproject1Click(TObject* /*sender*/) {}
void TForm1::SaveprojectAs1Click(TObject* /*sender*/) {}
bool TForm1::SaveProject() { return false; }
bool TForm1::SaveProjectEx(bool /*saveAs*/) { return false; }
void TForm1::LoadProject(const std::u16string& /*fileName*/) {}
void TForm1::LoadProjectEx(const std::u16string& /*fileName*/, TIniFile* /*renames*/) {}
bool TForm1::DoOpenProject(const std::u16string& /*fileName*/) { return false; }
bool TForm1::AskResaveOldProject(const std::u16string& /*fileName*/) { return false; }
void TForm1::StoreFileListFolder() {}
void TForm1::FormCloseQuery(TObject* /*sender*/, bool& /*canClose*/) {}
void TForm1::FormClose(TObject* /*sender*/, uint8_t& /*action*/) {}
void TForm1::TimerCloseTimer(TObject* /*sender*/) {}

}  // namespace slm
