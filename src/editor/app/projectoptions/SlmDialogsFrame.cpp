/*
 * Edits a project's custom dialogs on a scratch project and writes them back only on OK. Build
 * makes the cells and the scratch project, then Load copies each numbered dialog section into a
 * scratch slide. HandleEvent passes clicks and changes to methods that work on those slides, and
 * Store copies them back and removes leftover sections. Slide i and mNames[i] are the same dialog,
 * so both must be added to and removed from together. While mBusy is set, changes the code itself
 * makes to cells are not taken for the user's.
 */
#include "editor/app/projectoptions/SlmDialogsFrame.h"

#include <algorithm>

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

std::function<void()> DialogEditorOpeningHook;
std::function<void()> DialogEditorClosedHook;
std::function<bool(TFormServices* host, TFormServices* owner, TSlmDialogsFrame* dialog)> RunCustomDialogsHook;

namespace {

constexpr char16_t kDialogsSection[] = u"Dialogs";
constexpr int32_t kDialogsWidth = 385;
constexpr int32_t kDialogsHeight = 357;
// Line format numbers; Build sets the columns of each before it adds lines that use it.
enum : int32_t { kDialogsCheck = 1, kDialogsCommands = 2, kDialogsChooser = 3, kDialogsName = 4 };

std::u16string DialogsText(const char16_t* key, const char16_t* def) { return GetLangText(kDialogsSection, key, def); }

// Section numbers start at 1 and slide indexes at 0, so slide 0 belongs to "dialog_1_".
std::u16string DialogSection(int32_t n) { return u"dialog_" + IntToStrW(n) + u"_"; }

// The item is freed only once it has left its parent, which would otherwise keep a pointer to
// freed memory.
void DeleteItem(TIniItem* item) {
  if (item != nullptr && item->Detach()) item->Free();
}

}  // namespace

// The caller takes over the returned reference. The scratch project has its own undo, which keeps
// the edits made here out of the real project's undo until Store.
TSlmProject* CreateScratchProject() {
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  SetNewProjectDefaults(project.Get(), false);
  InstallSlmUndo(project.Get());
  return project.Detach();
}

// Must run once before Load, which needs the cells and the scratch project made here. The project
// is kept as a plain pointer and has to outlive the dialog.
void TSlmDialogsFrame::Build(TSlmProject* project) {
  SLM_ASSERT(project != nullptr, "Assertion failure (SlmDialogsFrame)");
  mProject = project;
  mNewName = DialogsText(u"Custom", u"Custom Dialog #");
  AddOkButton(GetLangText(u"Common", u"BtnOK", u"OK"))->Name = "btn_ok";
  AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"))->Name = "btn_cancel";
  // OK was added first and so is button 0; HandleEvent recognizes it by the same index.
  if (TFrameButton* ok = dynamic_cast<TFrameButton*>(ButtonsPanel()->GetButton(0))) ok->Events()->AddHandler(kCtlClick, this);

  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  auto columns = [this](int32_t format, std::initializer_list<int32_t> xs) { SetLineColumns(mList, format, xs); };
  columns(kDialogsCheck, {12});
  columns(kDialogsCommands, {12, 120, 228, 320});
  columns(kDialogsChooser, {12});
  columns(kDialogsName, {12, 100});

  mList->AddSectionHeader(DialogsText(u"GroupHelp", u"Help"), 0);
  mHelpKey = WatchCell(mList->AddLine(kDialogsCheck)->AddProp(AllocCheckBoxProp, DialogsText(u"Check1", u"The help key opens the help dialog"), {}), this, true);
  mList->AddSectionHeader(DialogsText(u"GroupCustom", u"Custom dialogs"), 0);
  TOptionsLine* commands = mList->AddLine(kDialogsCommands);
  mAdd = WatchCell(commands->AddProp(AllocButtonProp, DialogsText(u"BtnAdd", u"Add"), {}), this, true);
  mAdd->SetControlName(u"btn_add_dialog");
  mEditor = WatchCell(commands->AddProp(AllocButtonProp, DialogsText(u"BtnEditor", u"Editor..."), {}), this, true);
  mEditor->SetControlName(u"btn_edit_dialog");
  // Takes up the third column, at 228, so that the delete button lands in the fourth, at 320.
  commands->AddProp(AllocSpacerProp, {}, {});
  mDelete = WatchCell(commands->AddProp(AllocButtonProp, u"\u2716", {}), this, true);
  mDelete->SetControlName(u"btn_del_dialog");
  mChooser = WatchCell(mList->AddLine(kDialogsChooser)->AddProp(AllocComboProp, {}, {}), this, true);
  mChooser->SetControlName(u"combo_dialogs");
  TOptionsLine* name = mList->AddLine(kDialogsName);
  name->AddProp(AllocLinkCaptionProp, DialogsText(u"LabelName", u"Name:"), {});
  mName = WatchCell(name->AddProp(AllocEditProp, {}, {}), this, true);
  mName->SetControlName(u"edit_dialog_name");
  mPause = WatchCell(mList->AddLine(kDialogsCheck)->AddProp(AllocCheckBoxProp, DialogsText(u"Check4", u"Pause the show while it is open"), {}), this, true);
  mHelp = WatchCell(mList->AddLine(kDialogsCheck)->AddProp(AllocCheckBoxProp, DialogsText(u"Check2", u"Help dialog"), {}), this, true);
  // No cell is bound to an option: the dialog moves every value itself.
  mList->ForEachProp(false, [](TOptionsProp* prop, bool&) { prop->Name.clear(); });
  mList->UpdateLayout(0);
  mScratch = TRef<TSlmProject>::Adopt(CreateScratchProject());
}

void TSlmDialogsFrame::Load() {
  mBusy = true;
  TIniFile* document = mProject->GetIniFile();
  TSlides* slides = mScratch->GetSlides();
  // The first missing number ends the loading: with sections 1, 2 and 4, two dialogs are loaded.
  // The stored count is not consulted.
  for (int32_t n = 1;; ++n) {
    TIniSection* source = document->FindSection(DialogSection(n));
    if (source == nullptr) break;
    TSlide* slide = slides->AddSlide();
    slide->GetSection()->Assign(source);
  }
  // Commits the loaded slides at once, so that later commits need to name only the slide they
  // touch.
  if (TAbstractSlmUndo* undo = mScratch->GetUndo()) {
    undo->AllSlidesChanged();
    undo->MarkMainChanged();
    undo->Commit();
  }
  // The option locks the key while the box allows it, hence the negation; Store turns it back,
  // writing "0" for a ticked box.
  SetCellChecked(mHelpKey, !mProject->GetBool(u"::opt_lockf1:0"));
  mNames.clear();
  for (int32_t i = 0; i < slides->GetCount(); ++i) mNames.push_back(slides->GetItem(i)->GetString(u"::SlideID:"));
  RefreshChooser(0, true);
  mBusy = false;
}

// The chosen dialog is found by the text the combo shows, so the combo's items have to be rebuilt
// whenever mNames changes. Answers -1 when there are no dialogs or no name matches. The cast
// relies on Build having made the chooser as a combo cell.
int32_t TSlmDialogsFrame::ChosenIndex() const {
  auto* combo = static_cast<TComboProp*>(mChooser);
  const std::u16string& text = combo->Button()->Caption()->Text;
  if (mNames.empty()) return -1;
  const auto at = std::find(mNames.begin(), mNames.end(), text);
  return at == mNames.end() ? -1 : static_cast<int32_t>(at - mNames.begin());
}

// Rebuilds the combo from mNames and selects the index. The old mBusy is restored, not cleared,
// because Load and HandleEvent call this with it already set and still have work to do under it.
void TSlmDialogsFrame::RefreshChooser(int32_t index, bool reloadFields) {
  const bool busy = mBusy;
  mBusy = true;
  const bool any = !mNames.empty();
  for (TOptionsProp* cell : {mChooser, mEditor, mDelete, mPause, mHelp, mName}) EnableCell(cell, any);
  std::u16string items;
  // The items go to the cell as one text with bars between them, such as "Intro|Help".
  for (size_t i = 0; i < mNames.size(); ++i) items += (i == 0 ? u"" : u"|") + mNames[i];
  mChooser->Setup(items);
  mChooser->SetValueInt(std::max(0, index));
  // A rename passes false here, so the name edit is not rewritten while the user types in it.
  if (reloadFields) ReloadFields();
  mList->UpdateLayout(0);
  mBusy = busy;
}

// Fills the fields from the chosen slide, but the name from mNames, so AddClick can call this
// before it has stored the name in the slide. With nothing chosen the fields are emptied.
void TSlmDialogsFrame::ReloadFields() {
  const int32_t i = ChosenIndex();
  TSlide* slide = i >= 0 ? mScratch->GetSlides()->GetItem(i) : nullptr;
  if (slide != nullptr) {
    SetCellChecked(mPause, slide->GetBool(u"::DialogPause:1"));
    SetCellChecked(mHelp, slide->GetBool(u"::help:0"));
    mName->SetValueText(mNames[static_cast<size_t>(i)]);
  } else {
    mName->SetValueText({});
    SetCellChecked(mPause, false);
    SetCellChecked(mHelp, false);
  }
}

// An index outside the slides, such as the -1 of DeleteClick, commits without naming a changed
// slide.
void TSlmDialogsFrame::CommitScratchSlide(int32_t index) {
  if (TAbstractSlmUndo* undo = mScratch->GetUndo()) {
    if (index >= 0 && index < mScratch->GetSlides()->GetCount()) undo->SlideChanged(index);
    undo->Commit();
  }
}

void TSlmDialogsFrame::FieldChanged(TObject* sender) {
  const int32_t i = ChosenIndex();
  TSlides* slides = mScratch->GetSlides();
  TSlide* slide = i >= 0 ? slides->GetItem(i) : nullptr;
  // The chooser comes before the null test because its fields must be reloaded, or emptied, even
  // when no slide is chosen.
  if (sender == PropControl(mChooser)) {
    ReloadFields();
  } else if (slide == nullptr) {
    return;
  } else if (sender == PropControl(mHelp)) {
    const bool on = CellChecked(mHelp);
    // At most one dialog is the help dialog: ticking the third clears the mark on all the others.
    // Unticking touches only the chosen one.
    if (on)
      for (int32_t k = 0; k < slides->GetCount(); ++k)
        if (k != i) slides->GetItem(k)->SetBool(u"::help:0", false);
    slide->SetBool(u"::help:0", on);
    CommitScratchSlide(i);
  } else if (sender == PropControl(mPause)) {
    slide->SetBool(u"::DialogPause:1", CellChecked(mPause));
    CommitScratchSlide(i);
  } else if (sender == PropControl(mName)) {
    const std::u16string name = mName->GetValueText();
    // The name has to be in the list before the combo is rebuilt from it; otherwise the combo
    // would show the old name.
    mNames[static_cast<size_t>(i)] = name;
    RefreshChooser(i, false);
    slide->SetString(u"::SlideID:", name);
    CommitScratchSlide(i);
  }
}

void TSlmDialogsFrame::AddClick() {
  TSlide* slide = mScratch->GetSlides()->AddSlide();
  const int32_t index = mScratch->GetSlides()->GetCount() - 1;
  // The number is the new count of dialogs: with two present, the added one becomes "Custom Dialog
  // #3" in the default language text.
  const std::u16string name = mNewName + IntToStrW(index + 1);
  mNames.push_back(name);
  RefreshChooser(index, true);
  slide->SetString(u"::SlideID:", name);
  CommitScratchSlide(index);
}

void TSlmDialogsFrame::DeleteClick() {
  const int32_t i = ChosenIndex();
  if (i < 0) return;
  // Name and slide go at the same index, which keeps the two lists parallel. Remove hands the
  // slide over, so it is freed here.
  mNames.erase(mNames.begin() + i);
  if (TSlide* slide = mScratch->GetSlides()->Remove(i)) slide->Free();
  // Selects the dialog before the deleted one, or the new first one when the first was deleted.
  RefreshChooser(std::max(0, i - 1), true);
  CommitScratchSlide(-1);
}

void TSlmDialogsFrame::EditorClick() {
  const int32_t i = ChosenIndex();
  if (i < 0) return;
  if (DialogEditorOpeningHook) DialogEditorOpeningHook();
  // The destructor calls the closing hook on every way out, including the early returns below and
  // an exception, so each opening call gets its closing call.
  struct TAfter {
    ~TAfter() {
      if (DialogEditorClosedHook) DialogEditorClosedHook();
    }
  } after;
  if (RunEditorHook) {
    RunEditorHook(this, i);
    return;
  }
  TFormServices* made = nullptr;
  TSlmObjectEditorFrame* frame = CreateObjectEditorFrame(GetSlmProgram(), false, made);
  auto services = TRef<TFormServices>::Adopt(made);
  if (frame == nullptr || !services) return;
  services->SetCaption(GetLangText(u"Objects", u"DialogEditor", u"Dialog Editor"));
  // The editor works on the scratch slide, so cancelling this dialog later also drops what was
  // changed in the editor.
  frame->SetSlide(mScratch.Get(), i);
  // The placement follows the outermost window that opened this dialog.
  TFormServices* outer = Services();
  while (outer != nullptr && outer->ModalOwner() != nullptr) outer = outer->ModalOwner();
  frame->Execute(Services(), outer);
}

// Writes the scratch slides back under consecutive numbers. If the second of three dialogs was
// deleted, the old third is written to "dialog_2_" and the loop further down removes "dialog_3_".
void TSlmDialogsFrame::Store() {
  TIniFile* document = mProject->GetIniFile();
  TAbstractSlmUndo* undo = mProject->GetUndo();
  mProject->SetString(u"::opt_lockf1:0", CellChecked(mHelpKey) ? u"0" : u"1");
  TSlides* slides = mScratch->GetSlides();
  const int32_t count = slides->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = DialogSection(i + 1);
    document->FindOrAddSection(name)->Assign(slides->GetItem(i)->GetSection());
    if (undo != nullptr) undo->SectionChanged(name);
  }
  mProject->SetInt(u"::opt_customdialogscount:0", count);
  for (int32_t i = 0; i < count; ++i) mProject->SetString(u"::custom_dialog" + IntToStrW(i + 1) + u":", mNames[static_cast<size_t>(i)]);
  TIniSection* main = document->FindOrAddSection(u"Main");
  // Removes the name keys of dialogs that no longer exist. Going from three dialogs to two,
  // custom_dialog3 is deleted and the missing custom_dialog4 ends the loop.
  for (int32_t n = count + 1;; ++n) {
    TIniItem* key = main->FindKey(u"custom_dialog" + IntToStrW(n));
    if (key == nullptr) break;
    DeleteItem(key);
  }
  for (int32_t n = count + 1;; ++n) {
    TIniSection* section = document->FindSection(DialogSection(n));
    if (section == nullptr) break;
    // The undo is told of the section before it is deleted; the one commit at the end covers all
    // the changes of this method.
    if (undo != nullptr) undo->SectionChanged(DialogSection(n));
    DeleteItem(section);
  }
  if (undo != nullptr) {
    undo->MarkMainChanged();
    undo->Commit();
  }
}

void TSlmDialogsFrame::OkClick() {
  Store();
  if (TFormServices* services = Services()) services->CloseForm(true);
}

// The OK click is handled first, whatever mBusy says. For the rest, mBusy is held during the
// handling, so events raised by the handler's own cell changes, or while the slide editor is open,
// go only to the base class.
void TSlmDialogsFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender != nullptr && code == kCtlClick && sender == ButtonsPanel()->GetButton(0)) {
    OkClick();
    return;
  }
  if (!mBusy && sender != nullptr && (code == kCtlChange || code == kCtlClick)) {
    mBusy = true;
    // Clears the flag even when a handler throws; otherwise the dialog would ignore its cells from
    // then on.
    struct TDone {
      bool& Busy;
      ~TDone() { Busy = false; }
    } done{mBusy};
    if (code == kCtlClick && sender == PropControl(mAdd)) AddClick();
    else if (code == kCtlClick && sender == PropControl(mDelete)) DeleteClick();
    else if (code == kCtlClick && sender == PropControl(mEditor)) EditorClick();
    else if (code == kCtlChange) FieldChanged(sender);
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmDialogsFrame::Dispose() {
  if (!Released()) mScratch = nullptr;
  TFrameDialogForm::Dispose();
}

// Runs the dialog from creation to closing. The answer of the modal run is not needed, because
// OkClick has already stored the changes and cancelling stores nothing.
void ShowCustomDialogsDialog(TSlmProject* project, TFormServices* owner) {
  if (project == nullptr) return;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made, [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TSlmDialogsFrame>(root, true, true); },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmDialogsFrame*>(object);
  if (dialog == nullptr || !services) return;
  // A reference of its own keeps the dialog alive until the function ends, whatever the form does
  // with it on closing.
  TRef<TSlmDialogsFrame> keep = TRef<TSlmDialogsFrame>::Share(dialog);
  services->SetCaption(DialogsText(u"Caption", u"Dialogs"));
  dialog->Build(project);
  services->Resize(dialog->Scale(kDialogsWidth), dialog->Scale(kDialogsHeight));
  dialog->Layout();
  dialog->Load();
  services->CenterOnScreen();
  // A set hook takes the place of the modal run and gets the dialog already built and loaded.
  if (RunCustomDialogsHook) RunCustomDialogsHook(services.Get(), owner, dialog);
  else services->ShowModal(owner);
  services->SetVisible(false);
}

}  // namespace slm
