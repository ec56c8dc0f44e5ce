// The main window's objects-and-animation command: the objects editor on the current slide.
#include "editor/app/main/Unit1.h"

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"

namespace slm {

void TForm1::ButtonObjectsClick(TObject*) {
  TSlmProject* project = GetProject();
  if (project == nullptr || mEditingObjects) return;
  const int32_t count = project->GetSlides()->GetCount();
  const int32_t index = project->GetSlides()->GetCurrentIndex();
  if (count <= 0 || index < 0 || index >= count) return;
  // A slide time or comment still being typed belongs to the project the editor opens on.
  EndTextEditing();
  StopPreviewPane();
  mEditingObjects = true;
  if (BeforeObjectsEditorHook) BeforeObjectsEditorHook();
  // The editor draws the slide itself: the list's thumbnails wait meanwhile.
  TSlmSlideView* view = mSlidePanel ? mSlidePanel->SlideView() : nullptr;
  if (view) view->SuspendThumbnails();
  // Whatever happens in the editor, the window comes back as it was.
  struct TAfter {
    TForm1* Form;
    TSlmSlideView* View;
    ~TAfter() {
      if (View) View->ResumeThumbnails();
      // The videos the editor found converted already take their sources' places.
      std::vector<std::u16string> sources, converted;
      sources.swap(Form->ConvertingVideos);
      converted.swap(Form->ConvertingObjects);
      if (!sources.empty()) {
        if (Form->ApplyConvertedVideos) Form->ApplyConvertedVideos(sources, converted);
        else Form->ApplyConvertedVideoPairs(sources, converted);
      }
      Form->mEditingObjects = false;
      if (AfterObjectsEditorHook) AfterObjectsEditorHook();
      RunMainCommand(Form, "UpdateSelectionInfo");
    }
  } after{this, view};
  TFormServices* made = nullptr;
  TSlmObjectEditorFrame* frame = CreateObjectEditorFrame(GetSlmProgram(), true, made);
  // The window's reference; releasing it frees the window and the frame.
  auto services = TRef<TFormServices>::Adopt(made);
  if (frame == nullptr || !services) return;
  if (frame->Editor != nullptr) {
    frame->Editor->ButtonStyle = EditorProgramState().ButtonStyle;
    frame->Editor->OnToolbarItem = [this](TFrameControl* control, TFormServices* owner, const std::u16string& item) {
      if (ObjectsToolbarItemHook) ObjectsToolbarItemHook(control, owner, item);
    };
    frame->Editor->OnEditFile = [this](const std::u16string& fileName) {
      if (ObjectsEditFileHook) ObjectsEditFileHook(fileName);
    };
  }
  frame->SetSlide(project, index);
  frame->Execute(Services(), nullptr);
}

void TForm1::InstallObjectsEditorCommand() {
  InstallMenuCommand("ButtonObjectsClick",
                     [](TForm1* form, const TMenuCommand&) { form->ButtonObjectsClick(nullptr); });
  // The slide panel's double click and the tool bar ask for it by name too.
  auto previous = MainCommandHook;
  MainCommandHook = [previous](TForm1* form, const std::string& command) {
    if (command == "ButtonObjectsClick" && form != nullptr) {
      form->ButtonObjectsClick(nullptr);
      return true;
    }
    return previous && previous(form, command);
  };
}

}  // namespace slm
