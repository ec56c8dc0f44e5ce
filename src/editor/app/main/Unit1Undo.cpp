#include "editor/app/main/Unit1.h"

namespace slm {

void TForm1::Undo1Click(TObject* /*sender*/) {}
void TForm1::Redo1Click(TObject* /*sender*/) {}
void TForm1::CreateNewUndoSystem() {}
void TForm1::UndoRestored() {}
void TForm1::MarkModified() {}
void TForm1::ClearModified() {}
void TForm1::TimerAutoSaveTimer(TObject* /*sender*/) {}
void TForm1::ShowProgramSettings() {}
bool TForm1::PerformColorManagementUpdate(bool /*refresh*/) { return false; }
void TForm1::OpenInReelsmith() {}
void TForm1::CreateBackupBtn1Click(TObject* /*sender*/) {}
void TForm1::Whatsnew1Click(TObject* /*sender*/) {}
void TForm1::Index1Click(TObject* /*sender*/) {}
TIniFile* TForm1::ShowMissingFiles(const std::vector<std::u16string>& /*files*/, bool /*allowReplace*/) { return nullptr; }

}  // namespace slm
