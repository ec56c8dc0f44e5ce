/*
 * Connects the document library's message hooks to the editor's own dialogs. Each function here
 * turns a library request into a frame message box or an open dialog and reduces the outcome to
 * what the hook returns. Installing and finalizing share one flag, and between the two calls the
 * hooks point at these functions.
 */
#include "editor/controls/dialogs/kvDialogHooks.h"

#include "document/archives/kvSlmFileChecks.h"
#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/streams/winFileAPI.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

namespace {

bool gInstalled = false;

// True only for button 0, Continue. Cancel, closing the box and a box that could not be made all
// come back as index 1 and count as no.
bool AskMissingFilesQuestion(TFormServices* owner, const std::u16string& text) {
  const TSlmProgram* program = GetSlmProgram();
  const std::u16string caption = program ? program->ProductName : u"Photavia";
  const std::vector<std::u16string> buttons{GetLangText(u"Common", u"BtnContinue", u"Continue"),
                                            GetLangText(u"Common", u"BtnCancel", u"Cancel")};
  return FrameMessageDlg(owner, text, caption, buttons, GetDialogIconImage(kDlgIconQuestion), 0, 1) == 0;
}

// The open dialog on the old name, which a document may give with "\\" and a drive letter.
bool AskForNewFile(TFormServices* owner, const std::u16string& oldName, const std::u16string& filter,
                   std::u16string& chosen) {
  // chosen is written only after a file was picked, so a false answer leaves the caller's string
  // untouched.
  std::vector<std::u16string> files;
  if (!RunOpenFileDialog(owner, files, DocumentPathW(oldName), filter, false) || files.empty()) return false;
  chosen = files.front();
  return true;
}

void ReportLoadError(const std::u16string& message, const std::u16string& caption) {
  FrameMessageDlg(nullptr, message, caption, {GetLangText(u"Messages", u"Button_OK", u"OK")},
                  GetDialogIconImage(kDlgIconError), 0, 0);
}

void ShowFileCheckMessage(TObject* formServices, const std::u16string& text, const std::u16string& caption,
                          const std::u16string& button) {
  // The cast gives null for a null or unrelated object, and the box is then centred on the primary
  // work area.
  FrameMessageDlg(dynamic_cast<TFormServices*>(formServices), text, caption, {button},
                  GetDialogIconImage(kDlgIconInformation), 0, 0);
}

}  // namespace

void InstallDialogHooks() {
  if (gInstalled) return;
  gInstalled = true;
  MissingFilesQuestionHook = &AskMissingFilesQuestion;
  AskForNewFileHook = &AskForNewFile;
  ErrorReportHook = &ReportLoadError;
  SetFileCheckMessageHook(&ShowFileCheckMessage);
}

void FinalizeDialogHooks() {
  // Without a prior install the hooks are left as they are, whoever set them.
  if (!gInstalled) return;
  gInstalled = false;
  MissingFilesQuestionHook = nullptr;
  AskForNewFileHook = nullptr;
  ErrorReportHook = nullptr;
  SetFileCheckMessageHook(nullptr);
}

}  // namespace slm
