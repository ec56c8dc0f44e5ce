// The main window's slide style command: the selected slides go to the Slide Styles dialog, and on
// OK the styled slides it returns take their places (or go in front of them), with the clips,
// style files and transitions they need, as one undo state.
#include <vector>

#include "document/files/ObjectUtils.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/styles/dialogs/vclSLMStyleDlg.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "render/effects/SlmEffManager.h"

namespace slm {

namespace {

constexpr char16_t kSlideKeyName[] = u"$slideid";
constexpr char16_t kFullDurationSetting[] = u":Main:sav_showfullslideduration:0";

// The project's transition library, whose slides are the project's own.
class TProjectSlideEffects : public TSLMEffectManager {
 public:
  explicit TProjectSlideEffects(TSlmProject* project)
      : TSLMEffectManager(project->GetIniFile(), 0, 0), mSlides(project->GetSlides()) {}
  int32_t GetSlideCount() override { return mSlides->GetCount(); }
  TEffectProp* CreateSlideEffect(int32_t slide) override {
    TSlide* item = slide >= 0 ? mSlides->GetItem(slide) : nullptr;
    return item ? CreateEffectProp(item->GetTransitionNode()) : nullptr;
  }

 protected:
  ~TProjectSlideEffects() override = default;

 private:
  TSlides* mSlides;
};

// The inserted slides take the transitions of the document's slides (indices from the first).
void ImportSlideTransitions(TSlmProject* project, TIniFile* document, int32_t first, int32_t count) {
  project->GetEffectManager()->ClearCache();
  auto own = MakeRef<TProjectSlideEffects>(project);
  auto theirs = MakeRef<TSLMEffectManager>(document, 0, 0);
  std::vector<std::u16string> custom;
  for (int32_t j = 0; j < count; ++j) {
    TRef<TEffectProp> transition = TRef<TEffectProp>::Adopt(theirs->CreateSlideEffect(j));
    if (!transition) continue;
    const std::u16string name = transition->GetName();
    if (transition->GetEffectClass() == u"custom") {
      // A custom transition the project holds in the same revision is used as it is (the import
      // copies no definition then); the slide keeps its own time.
      TEffectProp* existing = own->IndexOfEffect(name) >= 0 ? own->GetEffect(own->IndexOfEffect(name)) : nullptr;
      const bool known = existing && existing->ReadValue(u"revision") == transition->ReadValue(u"revision");
      bool noted = known;
      for (const std::u16string& other : custom) noted = noted || other == name;
      if (!noted) custom.push_back(name);
    }
    own->ImportEffect(first + j, transition.Get(), true);
  }
  // The copied custom transitions' files belong to the project; what lies in its resource folder is
  // named through the effects macro again.
  std::u16string folder = project->GetResourceFolder(false);
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  const std::u16string transitions = folder.empty() ? std::u16string() : folder + u"/Transitions";
  for (const std::u16string& name : custom) {
    const int32_t at = own->IndexOfEffect(name);
    if (at < 0) continue;
    TIniObject* node = own->GetEffect(at)->Node();
    const std::u16string stored = node->GetName();
    if (IsContainedPath(stored) && stored.find(u'/') == std::u16string::npos)
      project->GetResourceManager()->ProcessEffectFiles(project->GetIniFile(), node, 0, u"%effects%/" + stored);
    if (!transitions.empty()) ReplaceEffectPathPrefix(project->GetIniFile(), node, transitions, u"%effects%");
  }
  project->GetEffectManager()->Changed();
}

}  // namespace

void TForm1::MenuSlideStyleClick(TObject* /*sender*/) { ShowSlideStyleDialog(); }

void TForm1::ShowSlideStyleDialog() {
  TSlmProject* project = GetProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (!slides || slides->GetSelectedCount() == 0) return;
  // A slide time or comment still being typed belongs to what the dialog styles.
  EndTextEditing();
  StopPreviewPane();
  TslmStyleDlg* dialog = GetStyleDialog();
  if (!dialog) return;
  dialog->ClearPictures();
  int32_t last = -1;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    if (!slide->IsSelected()) continue;
    dialog->AddSlidePictures(slide->GetRootObject(), slide->GetStyleOptions());
    last = i;
  }
  dialog->SetFollowingTransition(slides->GetTransitionDuration(last + 1, false));
  dialog->ModalResult = mrCancel;
  TEditorProgramState& state = EditorProgramState();
  if (CheckShowSizeChanged(project, state.StyleShowWidth, state.StyleShowHeight)) {
    if (state.StyleShowWidth == 0 && state.StyleShowHeight == 0) dialog->SetShowSizeKnown(false);
    else dialog->SetShowSize(state.StyleShowWidth, state.StyleShowHeight);
  }
  // Creating a style is offered where the style wizard can make one.
  dialog->StyleEditing = static_cast<bool>(StyleWizardHook);
  dialog->KeepDurations = GetSlmProgram()->GetBool(u":Main:sav_keepslideduration:0");
  dialog->Refresh();
  const int32_t result = RunStyleDialogHook ? RunStyleDialogHook(dialog) : dialog->Execute(this);
  LogWrite("Slide style: the dialog closed with " + std::to_string(result));
  if (result == mrOk) {
    TIniFile* document = dialog->CreateStyledProject(true);
    if (!document) return;
    struct TGiveBack {
      TslmStyleDlg* Dialog;
      TIniFile* Document;
      ~TGiveBack() { Dialog->ReleaseStyledProject(Document); }
    } giveBack{dialog, document};
    ApplySlideStyle(document, dialog->ReplacesSlides());
  } else if (result == mrStyleCreate) {
    RunCommandHandler("MenuStyleCreateClick");
  }
}

bool TForm1::ApplySlideStyle(TIniFile* document, bool replace) {
  TSlmProject* project = GetProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (!document || !slides) return false;
  for (int32_t i = 0; i < document->Count(); ++i)
    if (auto* section = dynamic_cast<TIniSection*>(document->Items(i))) StripTempKeys(section);
  // The styled slides keep the times they come with; the full-duration display is on meanwhile.
  TSlmProgram* program = GetSlmProgram();
  struct TInserting {
    TSlmProgram* Program;
    bool FullDurations;
    ~TInserting() {
      ReinsertingSlides = false;
      Program->SetBool(kFullDurationSetting, FullDurations);
    }
  } inserting{program, program->GetBool(kFullDurationSetting)};
  ReinsertingSlides = true;
  program->SetBool(kFullDurationSetting, true);
  const int32_t first = slides->FirstSelected();
  const int32_t index = first >= 0 ? first : slides->GetCount();
  TRef<TTrackListAuto> audio;
  std::vector<int32_t> indices;
  std::vector<std::u16string> identifiers;
  if (replace) {
    audio = TRef<TTrackListAuto>::Adopt(slides->GetLinkedAudioTracks());
    slides->GetSelectedIndices(indices);
    for (int32_t i : indices) identifiers.push_back(ReadString(slides->GetItem(i)->GetSection(), kSlideKeyName, u""));
    // The tracks keep their places for the audio that comes back below.
    slides->DeleteSelected(false, false);
  }
  const bool inserted = InsertSlidesFromDocument(document, index, replace ? &identifiers : nullptr, 0);
  if (replace && audio) {
    // The slides now at the old places take their audio again; the inserted ones stay selected.
    std::vector<bool> selection;
    slides->GetSelection(&selection);
    std::vector<int32_t> kept;
    for (int32_t i : indices)
      if (i < slides->GetCount()) kept.push_back(i);
    slides->SetAllSelected(false);
    for (int32_t i : kept) slides->GetItem(i)->SetSelected(true);
    slides->CopyLinkedAudio(audio.Get(), kept, false, static_cast<int32_t>(kept.size()));
    for (int32_t i = 0; i < slides->GetCount() && i < static_cast<int32_t>(selection.size()); ++i)
      slides->GetItem(i)->SetSelected(selection[static_cast<size_t>(i)]);
  }
  FinishStyleChange();
  return inserted;
}

bool TForm1::InsertSlidesFromDocument(TIniFile* document, int32_t index, const std::vector<std::u16string>* identifiers,
                                      int32_t flags) {
  (void)flags;
  SLM_ASSERT(document != nullptr, "InsertSlidesFromDocument without a document");
  SLM_ASSERT(index >= 0, "InsertSlidesFromDocument before the first slide");
  TSlmProject* project = GetProject();
  TSlides* slides = project->GetSlides();
  if (TIniSection* tracks = document->FindSection(u"Tracks")) {
    TIniSection* target = project->GetTracksSection();
    for (int32_t i = 0; i < tracks->Count(); ++i) {
      TIniItem* item = tracks->Items(i);
      if (!item->GetName().empty()) target->Add(item->Clone());
    }
  }
  TIniSection* times = document->FindSection(u"Times");
  std::vector<TSlide*> made;
  int32_t previous = 0;
  for (int32_t n = 1;; ++n) {
    TIniSection* source = document->FindSection(u"slide" + IntToStrW(n));
    if (!source) break;
    TSlide* slide = New<TSlide>();
    slide->GetSection()->Assign(source);
    ProcessSlideStyleFiles(slide->GetSection(), 0, project->GetResourceManager(), u"Styles");
    const int32_t end = times ? ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n)), previous) : previous;
    // A time that falls back gives the slide the project's default duration.
    slide->SetDurationValue(std::max(0, end - previous));
    previous = std::max(previous, end);
    slide->SetSelected(true);
    RenewSlideObjectGuids(slide);
    made.push_back(slide);
  }
  if (!made.empty()) {
    slides->InsertSlides(made, index, false, false);
    if (identifiers)
      for (size_t k = 0; k < made.size() && k < identifiers->size(); ++k)
        if (!(*identifiers)[k].empty()) WriteString(made[k]->GetSection(), kSlideKeyName, (*identifiers)[k]);
    // The renewed objects are their clips' masters; the clips start on the slides' new places.
    UpdateProjectVideoMasters(project);
    ImportSlideTransitions(project, document, index, static_cast<int32_t>(made.size()));
  }
  return !made.empty();
}

void TForm1::FinishStyleChange() {
  TSlmProject* project = GetProject();
  if (!project) return;
  if (TAbstractSlmUndo* undo = project->GetUndo()) {
    undo->AllSlidesChanged();
    undo->SectionChanged(u"Tracks");
    undo->MarkMainChanged();
    undo->Commit();
  }
  MarkModified();
  RunMainCommand(this, "UpdateSelectionInfo");
  RunMainCommand(this, "UpdateSlideMenuStates");
}

void TForm1::InstallSlideStyleCommand() {
  InstallMenuCommand("MenuSlideStyleClick",
                     [](TForm1* form, const TMenuCommand&) { form->MenuSlideStyleClick(nullptr); });
  // The slide panel's double click asks for it by name.
  auto previous = MainCommandHook;
  MainCommandHook = [previous](TForm1* form, const std::string& command) {
    if (command == "ShowSlideStyleDialog" && form != nullptr) {
      form->ShowSlideStyleDialog();
      return true;
    }
    return previous && previous(form, command);
  };
}

}  // namespace slm
