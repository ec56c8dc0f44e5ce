// The main window's Customize Slide command: the slide options dialog over the selected slides, run
// modally at the placement it had when last closed; Cancel restores the undo store's current state.
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/slideoptions/UnitSlideOptions.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

namespace {

constexpr char16_t kSlideOptionsPlacement[] = u":Forms:SlideOptions";
constexpr char16_t kMusicFolderPath[] = u":Options:OpenDialogMusicDir:";

}  // namespace

void TForm1::ButtonSlideClick(TObject* /*sender*/) {
  if (TSlmProject* project = GetProject()) ShowSlideOptionsNew(Services(), project, true);
}

// Returns true only when the run reports success and OK was pressed; a missing project, an empty
// selection, a failed dialog creation and a cancel all give false. Text editing and the preview
// are ended first, so that happens even when no dialog follows.
bool TForm1::ShowSlideOptionsNew(TFormServices* owner, TSlmProject* project, bool fromCommand) {
  (void)fromCommand;
  // A slide time or comment still being typed belongs to what the dialog shows.
  EndTextEditing();
  StopPreviewPane();
  TSlides* slides = project != nullptr ? project->GetSlides() : nullptr;
  if (slides == nullptr || slides->GetSelectedCount() == 0) return false;
  TEditorProgramState& state = EditorProgramState();
  state.MultiSlide = slides->GetSelectedCount() > 1;
  state.SelectedSlides = slides->GetSelectedCount();
  const int32_t first = slides->GetCurrentIndex();
  TRef<TFormServices> services;
  TSlmSlideOptionsFrame* dialog = CreateSlideOptionsDialog(project, first, services);
  if (dialog == nullptr) return false;
  // Holds the dialog past the end of the run: OkPressed, SeveralSlides and Finish are still called
  // on it after the modal loop has returned.
  TRef<TSlmSlideOptionsFrame> keep = TRef<TSlmSlideOptionsFrame>::Share(dialog);
  dialog->SoundChooser = [this](TFormServices* over, bool record, const std::u16string& current,
                                std::vector<std::u16string>& files) { return ChooseSlideSound(over, record, current, files); };
  // The handler captures the bare dialog pointer, so it is taken off again before the references
  // are dropped. Returning true means it does not refuse a close.
  services->OnCloseQuery = [dialog](TFormServices*) {
    dialog->Closing(false);
    return true;
  };
  TSlmProgram* program = GetSlmProgram();
  TRect area;
  SafeGetBounds(owner, area);
  // The same area is passed again when the placement is stored after the run, so reading and
  // writing are measured against one rectangle. 730 and 620 go through the dialog's own scaling.
  ApplyFormPlacement(services.Get(), program->GetString(kSlideOptionsPlacement), area, dialog->Scale(730),
                     dialog->Scale(620));
  const bool ok = RunSlideOptionsHook ? RunSlideOptionsHook(dialog) : services->ShowModal(owner);
  program->SetString(kSlideOptionsPlacement, FormPlacementToString(services.Get(), area));
  // Escape and the window's own close end the run without a button: the check still runs once.
  dialog->Closing(ok && dialog->OkPressed());
  const bool several = dialog->SeveralSlides();
  const bool committed = ok && dialog->OkPressed();
  if (!committed) {
    if (TAbstractSlmUndo* undo = project->GetUndo()) undo->Restore(undo->GetCurrentState());
  }
  services->OnCloseQuery = nullptr;
  dialog->Finish();
  keep = nullptr;
  services = nullptr;
  // After a run on one slide the current index goes back to where it began. The range is checked
  // again because the list may have changed meanwhile; after a run on several slides the index
  // stays as it is.
  if (!several && first >= 0 && first < slides->GetCount() && slides->GetCurrentIndex() != first)
    slides->SetCurrentIndex(first, true);
  return committed;
}

// Leaves exactly one name in files when it returns true and none when it returns false. The Music
// page uses it too, through the hook set in FillWindowHooks.
bool TForm1::ChooseSlideSound(TFormServices* owner, bool record, const std::u16string& current,
                              std::vector<std::u16string>& files) {
  files.clear();
  std::u16string file;
  if (record) {
    RecordVoiceComment(owner, file);
  } else {
    TSlmProgram* program = GetSlmProgram();
    // The variable serves as the starting path going in and the chosen file coming out, which is
    // why it must be cleared when nothing was chosen. The music folder is the start only if there
    // is no current file, and only then is the picked file's folder remembered.
    file = !current.empty() ? current : IncludeTrailingBackslashW(program->GetString(kMusicFolderPath));
    bool chosen = false;
    if (ChooseSoundFileHook) {
      chosen = ChooseSoundFileHook(file);
    } else {
      std::vector<std::u16string> picked;
      chosen = RunOpenFileDialog(owner != nullptr ? owner : Services(), picked, file,
                                 BuildDialogFilter({kFilterAudio, kFilterVideo})) &&
               !picked.empty();
      if (chosen) file = picked.front();
    }
    if (!chosen) file.clear();
    else if (current.empty()) program->SetString(kMusicFolderPath, ExtractFilePathW(file, false));
  }
  if (file.empty()) return false;
  files.push_back(file);
  return true;
}

void TForm1::InstallSlideOptionsCommand() {
  InstallMenuCommand("ButtonSlideClick", [](TForm1* form, const TMenuCommand&) { form->ButtonSlideClick(nullptr); });
  // The tool bar's item and the slide list's double click ask for it by name.
  auto previous = MainCommandHook;
  // Keeps the handler installed earlier and passes it other commands; with no earlier handler the
  // result is false.
  MainCommandHook = [previous](TForm1* form, const std::string& command) {
    if (command == "ButtonSlideClick" && form != nullptr) {
      form->ButtonSlideClick(nullptr);
      return true;
    }
    return previous && previous(form, command);
  };
}

}  // namespace slm
