/*
 * Backs a transition chooser placed in a host control. It loads the store, user and project
 * libraries, hands them to the chooser, and carries out its menu commands, preview and final
 * saving. Commands edit the chooser's own global and local libraries and mark the touched names;
 * ApplyTransitions later carries those marks into the project's document and the user library, and
 * SaveUserEffects writes the latter to disk. The preview runs on a separate document, into which
 * the focused transition is copied just before each playback. Single-choice mode assigns the
 * focused transition to the selected slides, while the other mode works with the set of checked
 * transitions.
 */
#include "editor/styles/transitions/slmProjEffectHelper.h"

#include <algorithm>
#include <climits>

#include "document/archives/kvFileZipper.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmPreviewProjects.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/styles/effecteditor/slmEffectEditDlg.h"
#include "editor/styles/effects/slmUserEffects.h"
#include "editor/styles/packs/kvFileUnzipper.h"
#include "editor/styles/transitions/slmEffectHelper3.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxRounding.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "render/effects/SlmEffManager.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {
namespace {

constexpr int32_t kVersionLimit = 33;
// Unscaled height; SizePreview scales it for the panel and takes it off the viewer's share.
constexpr int32_t kProgressHeight = 5;
// Lower bounds for the viewer: in a smaller panel it keeps this size and extends past the panel's
// edge.
constexpr int32_t kMinPreviewWidth = 120;
constexpr int32_t kMinPreviewHeight = 90;
// Fallback splitter positions, scaled by the chooser before use when no saved ones are found.
constexpr int32_t kDefaultPreviewWidth = 270;
constexpr int32_t kDefaultPreviewHeight = 200;
constexpr uint32_t kPreviewHider = 0xDCDCDC;
// Length given to the sample preview project's slides, and so also where the second one is taken
// to start.
constexpr int32_t kSampleSlideMs = 5000;

bool IsEffectSectionName(const std::u16string& name) {
  return name.size() >= 7 && SameTextW(name.substr(0, 7), u"effect_");
}

// A definition of the library (pseudo-transitions are none); nil when missing.
TEffectProp* Definition(TSLMEffectManager* manager, const std::u16string& name) {
  if (!manager || name.empty()) return nullptr;
  const int32_t index = manager->IndexOfEffect(name);
  return index >= 0 ? manager->GetEffect(index) : nullptr;
}

// Answers from the index alone, without fetching the effect object. A null manager or an empty
// name counts as not defined.
bool HasDefinition(TSLMEffectManager* manager, const std::u16string& name) {
  return manager && !name.empty() && manager->IndexOfEffect(name) >= 0;
}

// The group a transition is listed under: its "group", else its class word.
std::u16string GroupOf(TEffectProp* effect) {
  std::u16string group = effect->ReadValue(u"group");
  return group.empty() ? effect->GetEffectClass() : group;
}

// Appends without removing duplicates, as the result is only searched with ContainsText.
void CollectGroups(TSLMEffectManager* manager, std::vector<std::u16string>& groups) {
  if (!manager) return;
  for (int32_t i = 0; i < manager->CountEffects(false); ++i)
    if (TEffectProp* effect = manager->GetEffect(i)) groups.push_back(GroupOf(effect));
}

// Compares with SameTextW, as the rest of the code does for names, so membership here agrees with
// those tests.
bool ContainsText(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return SameTextW(n, name); });
}

// Keeps the first spelling and the order of arrival; empty names are dropped, so callers can pass
// an unset group or name directly.
void AddOnce(std::vector<std::u16string>& names, const std::u16string& name) {
  if (!name.empty() && !ContainsText(names, name)) names.push_back(name);
}

}  // namespace

// --- TViewerProgress ---------------------------------------------------------------------------------

TViewerProgress::TViewerProgress(TDrawFrame* frame)
    : TFrameControl(frame), Colour(ColorRefToColor32(platform::GetSysColor(platform::COLOR_BTNSHADOW), 255)) {}

// Fills from the left in proportion to the fraction: width 200 at 0.25 gives 50 pixels. Halves
// round to even, so width 5 at 0.5 gives 2. A zero width draws nothing.
void TViewerProgress::Paint(TDrawSurface* surface) {
  const int32_t right = RoundHalfEven(mWidth * mFraction);
  if (right > 0) surface->FillRect(TRect{0, 0, right, mHeight}, Colour);
}

// Positions just outside the played range are expected, for instance while the viewer runs past
// the end before looping, so -0.1 becomes 0 and 1.2 becomes 1.
void TViewerProgress::SetProgress(double fraction) {
  mFraction = std::clamp(fraction, 0.0, 1.0);
  Invalidate();
}

// --- creation ------------------------------------------------------------------------------------------

TSLMProjEffectHelper::TSLMProjEffectHelper(TFrameControl* host, TSlmProject* project, bool singleChoice)
    : Host(host), Project(project), SingleChoice(singleChoice) {
  // Both are dereferenced from here on without further checks.
  SLM_ASSERT(host && project, "a host and a project");
  // An in-memory section used as a set: the key is a transition's name and the value is "1". It is
  // never attached to the project.
  Marks = MakeRef<TIniSection>();
  const std::u16string storePath = GetEffectStorePath();
  StoreDocument = MakeRef<TIniFile>();
  // With no file the document stays empty, and the library built on it simply has no definitions.
  if (FileExistsW(storePath)) StoreDocument->LoadFromFile(storePath);
  StoreEffects = MakeUserEffectManager(StoreDocument.Get(), ExtractFilePathW(storePath, true));
  // The store library is a source to copy from; edits and deletions go to the user and project
  // libraries.
  StoreEffects->ReadOnly = true;
  const std::u16string userPath = GetUserEffectsPath();
  UserDocument = MakeRef<TIniFile>();
  if (FileExistsW(userPath)) UserDocument->LoadFromFile(userPath);
  UserEffects = MakeUserEffectManager(UserDocument.Get());
  // Works directly on the project's own ini document, so whatever is changed through this manager
  // changes the project at once. Pending edits therefore stay in the chooser's libraries until
  // ApplyTransitions.
  ProjectEffects = MakeRef<TSLMEffectManager>(Project->GetIniFile(), 0, 0);
  ProjectEffects->PseudoEffects = false;

  Chooser = New<TSLMEffectHelper>(host, kVersionLimit, ShowWidth(), ShowHeight(), singleChoice);
  Chooser->Owner = this;
  Chooser->OnFindEffect = [this](const std::u16string& name) { return FindForChooser(name); };
  // OnContextMenu is tested at call time, so it can be assigned or cleared after construction.
  Chooser->OnContextMenu = [this](TFrameControl* control, int32_t x, int32_t y) {
    if (OnContextMenu) OnContextMenu(control, x, y);
  };
  host->Events()->AddHandler(kCtlAfterResize, this);
  // The destroying event is needed because Chooser is a plain pointer: HandleEvent clears it when
  // the control goes away first.
  Chooser->Events()->AddHandlers({kCtlChange, kCtlFocusedChildChanged, kCtlDestroying}, this);
  Chooser->SetBounds(TRect{0, 0, host->Width(), host->Height()});

  // Seeds the group states from the project; WriteEffectGroups writes them back.
  if (TIniSection* groups = Project->GetIniFile()->FindSection(u"Effects")) Chooser->GroupStates->Assign(groups);
  // No viewer exists yet, so this only records the hidden state.
  SetPreviewVisible(false);
  if (SingleChoice) {
    // A transition should not outlast any slide it is applied to: selected slides of 8000, 3000
    // and 5000 ms give a limit of 3000. With nothing selected the limit stays at INT_MAX.
    int32_t shortest = INT_MAX;
    for (int32_t index : SelectedSlides()) shortest = std::min(shortest, Project->GetSlides()->GetItem(index)->GetDuration());
    Chooser->MaxTime = shortest;
  }
  TSlmProgram* program = GetSlmProgram();
  // The text after the last colon is the default, so at a scale of 1 the key reads
  // ":FormOpt:PreviewWidth:270". The part before it must stay identical to the key Dispose writes,
  // or the saved position is not found again.
  const int32_t x = program->GetInt(u":FormOpt:PreviewWidth:" + IntToStrW(Chooser->Scale(kDefaultPreviewWidth)));
  const int32_t y = program->GetInt(u":FormOpt:PreviewHeght:" + IntToStrW(Chooser->Scale(kDefaultPreviewHeight)));
  Chooser->SetSplitters(x, y);
}

// Order matters: the refresh subscription ends first so no tick arrives during teardown, the
// splitters are read while the chooser still exists, and each library is released before the
// document it was built on.
void TSLMProjEffectHelper::Dispose() {
  {
    Subscribe(false);
    if (Chooser) {
      const TPoint splitters = Chooser->GetSplitters();
      TSlmProgram* program = GetSlmProgram();
      program->SetInt(u":FormOpt:PreviewWidth:", splitters.X);
      program->SetInt(u":FormOpt:PreviewHeght:", splitters.Y);
      // These callbacks capture this helper, so they are cleared in case the chooser outlives it.
      Chooser->OnFindEffect = nullptr;
      Chooser->OnContextMenu = nullptr;
      Chooser->Owner = nullptr;
    }
    FreePreview();
    Marks = nullptr;
    ProjectEffects = nullptr;
    UserEffects = nullptr;
    StoreEffects = nullptr;
    UserDocument = nullptr;
    StoreDocument = nullptr;
    PreviewDocument = nullptr;
  }
  TEventHandler::Dispose();
}

// The project's show size, or 1920 by 1080 when the options are not set. CopyScreenSize uses the
// same defaults.
int32_t TSLMProjEffectHelper::ShowWidth() {
  return Project->GetIniFile()->ReadInteger(u"Main", u"opt_scr_width", 1920);
}

int32_t TSLMProjEffectHelper::ShowHeight() {
  return Project->GetIniFile()->ReadInteger(u"Main", u"opt_scr_height", 1080);
}

// Looks in the project first, then the user library, then the store, so the project's own copy of
// a transition hides a library definition with the same name.
TEffectProp* TSLMProjEffectHelper::FindForChooser(const std::u16string& name) {
  if (TEffectProp* effect = Definition(ProjectEffects.Get(), name)) return effect;
  if (TEffectProp* effect = Definition(UserEffects.Get(), name)) return effect;
  return Definition(StoreEffects.Get(), name);
}

std::vector<int32_t> TSLMProjEffectHelper::SelectedSlides() {
  std::vector<int32_t> indices;
  Project->GetSlides()->GetSelectedIndices(indices);
  return indices;
}

// A marked name is one whose content was touched in this session. ApplyTransitions copies content
// for marked names, while unmarked ones at most pass on their check state.
bool TSLMProjEffectHelper::IsMarked(const std::u16string& name) { return Marks->ReadString(name, u"") == u"1"; }

void TSLMProjEffectHelper::Mark(const std::u16string& name) {
  if (!name.empty()) Marks->WriteString(name, u"1");
}

// --- the list ------------------------------------------------------------------------------------------

void TSLMProjEffectHelper::ReloadEffectList() {
  // The chooser's libraries are emptied first, since the calls below add to them. Edits not yet
  // applied are lost.
  Chooser->ResetLibraries();
  ProjectEffects->ClearCache();
  Chooser->AddEffects(StoreEffects.Get(), false, false);
  Chooser->AddEffects(UserEffects.Get(), false, true);
  // The project's definitions are the ones passed as local; store and user definitions are both
  // passed as global, which is why later code tests StoreEffects separately to tell them apart.
  Chooser->AddEffects(ProjectEffects.Get(), true, true);
  Chooser->ReloadList();
  if (SingleChoice) SelectSlideTransition();
  // Cleared last, so that change events caused by loading and selecting do not count as the user's
  // edits.
  Chooser->Modified = false;
}

bool TSLMProjEffectHelper::IsModified() { return Chooser && Chooser->Modified; }

// Focuses the transition shared by the selected slides. Slides using "dissolve" and "dissolve"
// select it, while "dissolve" and "wipe" are mixed and select nothing. A slide without a
// transition is skipped and does not make the selection mixed.
void TSLMProjEffectHelper::SelectSlideTransition() {
  std::u16string candidate;
  bool mixed = false;
  TEffectProp* first = nullptr;
  for (int32_t index : SelectedSlides()) {
    TEffectProp* effect = ProjectEffects->GetSlideEffect(index);
    if (!effect) continue;
    if (!first) {
      first = effect;
      candidate = effect->GetName();
    } else if (!SameTextW(candidate, effect->GetName())) {
      mixed = true;
    }
  }
  // The first transition found supplies the default time even when the selection is mixed.
  if (first) {
    const std::u16string time = IntToStrW(first->GetTime());
    Chooser->GlobalEffects->SetDefaultTimeText(time);
    Chooser->LocalEffects->SetDefaultTimeText(time);
  }
  if (mixed || !first) {
    Chooser->SelectEffect(u"");
    return;
  }
  // The slide's settings are taken over before the selection, so the chooser already has them when
  // the transition gets the focus.
  Chooser->AdoptSlideSettings(first);
  Chooser->SelectEffect(candidate);
}

// --- the menu ------------------------------------------------------------------------------------------

std::u16string TSLMProjEffectHelper::MenuText(const std::u16string& key, const std::u16string& def) {
  // Getting the default back is taken as a missing entry in "Effects", and "Common" is tried next
  // with the same default.
  std::u16string text = GetLangText(u"Effects", key, def);
  if (text == def) text = GetLangText(u"Common", key, def);
  return text;
}

// Rebuilds the menu for the focused transition. The keys must match those RunCommand compares
// with. Store transitions can be neither edited, moved nor removed, so those items need !s.
void TSLMProjEffectHelper::BuildMenu(TMenuDesc* menu) {
  if (!menu) return;
  menu->Clear();
  TEffectProp* focused = Chooser->FocusedEffect();
  const std::u16string name = focused ? focused->GetName() : std::u16string();
  const bool f = focused != nullptr;
  // The global library also contains the store's transitions, so g alone does not mean the
  // transition belongs to the user.
  const bool g = f && HasDefinition(Chooser->GlobalEffects.Get(), name);
  const bool s = f && HasDefinition(StoreEffects.Get(), name);
  const bool edit = EditingAllowed;
  menu->AddItem(MenuText(u"Menu_CreateTransition", u"Create transition?"), "Menu_CreateTransition", edit);
  menu->AddSeparator();
  menu->AddItem(MenuText(u"Menu_TransitionSettings", u"Change transition?"), "Menu_TransitionSettings", f && !s && edit);
  menu->AddItem(MenuText(u"Menu_CopyTransition", u"Clone transition?"), "Menu_CopyTransition", f && !s && edit);
  menu->AddSeparator();
  menu->AddItem(MenuText(u"Menu_ImportTransition", u"Import transition?"), "Menu_ImportTransition", true);
  menu->AddItem(MenuText(u"Menu_ExportTransition", u"Export transition?"), "Menu_ExportTransition", f && !s && edit);
  menu->AddSeparator();
  // The two move items exclude each other through g: a user transition can only go to the project,
  // and a project one only to the user library.
  menu->AddItem(MenuText(u"Menu_MoveToLocal", u"Move effect to local?"), "Menu_MoveToLocal", f && g && !s);
  menu->AddItem(MenuText(u"Menu_MoveToGlobal", u"Move effect to global?"), "Menu_MoveToGlobal", f && !g && !s);
  menu->AddSeparator();
  menu->AddItem(MenuText(u"RemoveTransition", u"Remove transition?"), "RemoveTransition", f && !s);
}

void TSLMProjEffectHelper::ExecuteMenuCommand(TMenuDesc* menu) {
  if (menu) RunCommand(menu->GetSelectedKey());
}

// Runs one command and returns the name to select afterwards. An empty result, as from a cancelled
// dialog, an export or an unknown key, tells AfterCommand to leave the list and preview alone.
std::u16string TSLMProjEffectHelper::RunCommand(const std::string& key) {
  TEffectProp* focused = Chooser->FocusedEffect();
  std::u16string result;
  if (key == "Menu_CreateTransition") {
    if (EditingAllowed) result = EditTransition(nullptr, true);
  } else if (key == "Menu_TransitionSettings") {
    if (focused && EditingAllowed) result = EditTransition(focused, false);
  } else if (key == "Menu_CopyTransition") {
    if (focused && EditingAllowed)
      result = Clone(focused, focused->ReadValue(u"caption") + u" " + GetLangText(u"Effects", u"EffectPrefix", u"copy"));
  } else if (key == "Menu_ImportTransition") {
    std::vector<std::u16string> files;
    bool chosen = false;
    // The hook replaces the dialog entirely; with neither hook nor form services, nothing is
    // chosen and the command ends quietly.
    if (OpenFilesHook) {
      chosen = OpenFilesHook(files);
    } else if (TFormServices* services = FormServices()) {
      TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(services, services->RootControl());
      dialog->Filter = BuildDialogFilter({kFilterAllEffectFiles, kFilterEffectPacks, kFilterZip, kFilterEffects});
      dialog->Flags = kOpenSeveralFiles;
      chosen = dialog->Execute();
      files = dialog->Files;
    }
    if (chosen) result = Import(files);
  } else if (key == "Menu_ExportTransition") {
    // Only transitions of class "custom" are exported, the same test Export itself makes; for
    // others the command does nothing.
    if (focused && EditingAllowed && SameTextW(focused->GetEffectClass(), u"custom")) {
      std::u16string file = focused->ReadValue(u"caption");
      bool chosen = false;
      if (SaveFileHook) {
        chosen = SaveFileHook(file);
      } else if (TFormServices* services = FormServices()) {
        TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services, services->RootControl());
        dialog->Filter = GetDialogFilter(kFilterEffects);
        dialog->DefaultExt = u"zip";
        dialog->FileName = file;
        dialog->Flags = kSaveOverwritePrompt;
        chosen = dialog->Execute();
        file = dialog->FileName;
      }
      if (chosen && !file.empty()) Export(focused, file);
    }
  } else if (key == "Menu_MoveToLocal" || key == "Menu_MoveToGlobal") {
    // Both keys lead to the same call, because Move works out the direction from the library that
    // holds the definition.
    if (focused) result = Move(focused);
  } else if (key == "RemoveTransition") {
    if (focused) result = Remove(focused->GetName());
  }
  AfterCommand(result);
  return result;
}

// The list is reloaded before selecting, so that a transition just created, imported or moved can
// be found in it.
void TSLMProjEffectHelper::AfterCommand(const std::u16string& name) {
  if (name.empty()) return;
  Chooser->ReloadList();
  Chooser->SelectEffect(name);
  SchedulePreview();
}

// Services set explicitly take precedence over those found through the host control.
TFormServices* TSLMProjEffectHelper::FormServices() { return Services ? Services : GetControlFormServices(Host); }

// Returns the index of the chosen button in the list passed in. The hook does not receive the
// default and cancel indexes.
int32_t TSLMProjEffectHelper::Ask(const std::u16string& text, const std::u16string& caption, int32_t kind,
                                  const std::vector<std::u16string>& buttons, int32_t defaultIndex, int32_t cancelIndex) {
  if (MessageBoxHook) return MessageBoxHook(text, caption, kind, buttons);
  return MessageBoxEx(FormServices(), text, caption, buttons, defaultIndex, cancelIndex, kind);
}

// --- the commands --------------------------------------------------------------------------------------

bool TSLMProjEffectHelper::RunEditDialog(const TEditTransitionRequest& request, TEffectProp* effect,
                                         int32_t& libraryIndex) {
  // libraryIndex goes in as the current library and comes back as the chosen one: 0 is the user's,
  // 1 the project's.
  if (EditDialogHook) return EditDialogHook(request, effect, libraryIndex);
  TRef<TFormServices> services;
  TSLMNewEffectDlg* made = NewEffectEditDialog(request.ShowWidth, request.ShowHeight, services);
  if (!made) return false;
  auto dialog = TRef<TSLMNewEffectDlg>::Share(made);
  dialog->Prepare(request.EditContent, request.CreateMode);
  dialog->SetGroups(request.Groups);
  dialog->SetStorePlaces(request.StorePlaces);
  const bool ok = dialog->Execute(FormServices(), effect, libraryIndex);
  // The dialog is released before the services it was created with; keep this order.
  dialog.Reset();
  services.Reset();
  return ok;
}

// Creates a transition when effect is null, otherwise edits the given one. Returns its name on OK
// and an empty name on cancel, which leaves the list as it was.
std::u16string TSLMProjEffectHelper::EditTransition(TEffectProp* effect, bool editContent) {
  const bool wasVisible = PreviewVisible;
  // Hiding destroys the viewer, so no preview plays behind the modal dialog; the earlier state is
  // restored at the end.
  SetPreviewVisible(false);
  TEditTransitionRequest request;
  request.CreateMode = effect == nullptr;
  request.EditContent = editContent;
  request.ShowWidth = ShowWidth();
  request.ShowHeight = ShowHeight();
  request.Groups.push_back(u"GroupCustom");
  TSLMEffectManager* global = Chooser->GlobalEffects.Get();
  for (int32_t i = 0; i < global->CountEffects(false); ++i) {
    TEffectProp* each = global->GetEffect(i);
    // Transitions of the store do not contribute their groups; a group appears only if a user or
    // project transition uses it too.
    if (each && !HasDefinition(StoreEffects.Get(), each->GetName())) AddOnce(request.Groups, each->ReadValue(u"group"));
  }
  TSLMEffectManager* local = Chooser->LocalEffects.Get();
  for (int32_t i = 0; i < local->CountEffects(false); ++i)
    if (TEffectProp* each = local->GetEffect(i)) AddOnce(request.Groups, each->ReadValue(u"group"));
  // The order defines the library index: entry 0 is the user library and entry 1 the project, as
  // used for library and before below.
  request.StorePlaces = {u"EffStore_User", u"EffStore_Project"};

  const std::u16string sourceName = effect ? effect->GetName() : std::u16string();
  TEffectProp* target = effect ? Chooser->FindEffectWithVariants(sourceName, true) : nullptr;
  bool made = false;
  // A new definition is needed when creating, and also when the given transition has no definition
  // to edit; in the second case it starts as a copy of that transition.
  if (!target) {
    target = global->NewCustomEffect();
    made = target != nullptr;
    if (target && effect) target->Assign(effect, true);
  }
  std::u16string result;
  if (target) {
    const std::u16string name = target->GetName();
    // A definition just made above sits in the global library, so it starts at 0.
    const int32_t before = HasDefinition(local, name) ? 1 : 0;
    int32_t library = before;
    if (RunEditDialog(request, target, library)) {
      Chooser->MarkEffect(name, true);
      if (library != before) {
        // Move makes a new definition and deletes this one, so target is no longer valid and has
        // to be found again by name.
        Move(target);
        target = Chooser->FindEffect(name);
      }
      StampRevision(target);
      Chooser->Modified = true;
      Mark(name);
      result = name;
    } else if (made) {
      // Cancelling removes only a definition made by this call; an existing one stays.
      global->DeleteEffect(target);
    }
  }
  // With PlayDeferred off, a viewer recreated here starts playing at once. After a cancel nothing
  // else would start it, because AfterCommand ignores an empty name.
  PlayDeferred = false;
  SetPreviewVisible(wasVisible);
  PlayDeferred = true;
  return result;
}

// Imports each file and returns the last custom transition created. Failures do not stop the loop:
// if the second of three files cannot be opened, the others are still imported and one message
// lists the bad name.
std::u16string TSLMProjEffectHelper::Import(const std::vector<std::u16string>& files) {
  std::u16string last;
  std::vector<std::u16string> failed;
  for (const std::u16string& file : files) {
    bool loaded = false;
    const std::u16string name = ImportOne(file, loaded);
    // Only a pack that could not be opened counts as failed; one that opens but has nothing new is
    // not reported.
    if (!loaded) failed.push_back(ExtractFileNameW(file));
    if (!name.empty()) last = name;
  }
  if (!failed.empty()) {
    std::u16string names;
    for (const std::u16string& each : failed) names += (names.empty() ? u"" : u",") + each;
    Ask(GetLangText(u"Messages", u"er_EffectLoadError", u"Effect Load Error?") + u":" + names,
        GetLangText(u"Messages", u"er_Effect", u"Effect?"), 1, {GetLangText(u"Messages", u"Button_OK", u"Ok?")}, 0, 0);
  }
  if (!last.empty()) Chooser->Modified = true;
  return last;
}

std::u16string TSLMProjEffectHelper::ImportOne(const std::u16string& file, bool& loaded) {
  TRef<TIniFile> document;
  try {
    document = TRef<TIniFile>::Adopt(OpenTransitionPack(file));
  } catch (const std::exception& e) {
    // A damaged archive is reported with the others that gave nothing.
    LogWrite(u"TSLMProjEffectHelper: Import " + file + u": " + UTF8ToWide(e.what()));
  }
  // After an exception the document is still null, so a damaged file and one that gave no document
  // are handled alike.
  loaded = document.Get() != nullptr;
  if (!document) return u"";
  auto pack = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  pack->PseudoEffects = false;
  std::u16string last;
  for (int32_t i = 0; i < pack->CountEffects(false); ++i) {
    TEffectProp* effect = pack->GetEffect(i);
    // A definition the store already has is not copied again.
    if (!effect || HasDefinition(StoreEffects.Get(), effect->GetName())) continue;
    std::u16string name = effect->GetName();
    // Only custom transitions bring a definition with them. Others are just marked under their
    // existing name and do not change the returned name.
    if (SameTextW(effect->GetEffectClass(), u"custom")) {
      // The definition keeps the name the library gave it: a pack's names never become folders.
      TEffectProp* created = Chooser->GlobalEffects->NewCustomEffect();
      if (!created) continue;
      created->Assign(effect, true);
      created->Uncheck();
      name = created->GetName();
      last = name;
    }
    Mark(name);
    Chooser->MarkEffect(name, true);
  }
  return last;
}

// Packs one transition into a file of its own. Returns false without writing if the transition is
// not custom, cannot be found or the target is empty.
bool TSLMProjEffectHelper::Export(TEffectProp* effect, const std::u16string& target) {
  if (!effect || !SameTextW(effect->GetEffectClass(), u"custom") || target.empty()) return false;
  std::u16string file = target;
  // The extension is appended when it is not already there: "wipe" becomes "wipe.slmeff".
  if (!SameFileNameW(ExtractFileExtW(file), u".slmeff")) file += u".slmeff";
  // A small source project is made only to supply a "Main" section, so the package does not carry
  // the current project's options.
  auto source = TRef<TSlmProject>::Adopt(NewEffectSourceProject(nullptr, 2000));
  auto document = MakeRef<TIniFile>();
  document->FindOrAddSection(u"Main")->Assign(source->GetIniFile()->FindOrAddSection(u"Main"));
  auto manager = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  TEffectProp* copy = manager->NewCustomEffect();
  TEffectProp* from = Chooser->FindEffectWithVariants(effect->GetName(), true);
  if (!copy || !from) return false;
  copy->CopyFrom(from, true);
  return WriteTransitionPackage(document.Get(), file);
}

// Gathers the resource files in a temporary folder, saves the document beside them and zips the
// folder. The resource paths in the given document are rewritten on the way, so pass a copy made
// for the purpose, as Export does.
bool TSLMProjEffectHelper::WriteTransitionPackage(TIniFile* document, const std::u16string& target) {
  const std::u16string folder = CreateTempFolder(true);
  auto manager = MakeRef<TSLMEffectManager>(document, 0, 0);
  for (int32_t i = 0; i < manager->CountEffects(false); ++i)
    if (TEffectProp* effect = manager->GetEffect(i))
      ProcessEffectFilesInFolder(document, effect->Node(), kResourceCopy | kResourceRewrite, folder);
  // The document inside takes the package's base name: "wipe.slmeff" contains "wipe.slmf".
  const std::u16string packName = ChangeFileExtW(ExtractFileNameW(target), u".slmf");
  // Plain concatenation, which relies on the temporary folder's path ending in a backslash.
  bool ok = document->SaveToFile(folder + packName);
  if (ok) {
    auto zipper = MakeRef<TFileZipper>();
    ok = zipper->ZipFolder(target, ExcludeTrailingBackslashW(folder), false);
    if (!ok) LogWrite(u"TSLMProjEffectHelper: WriteTransitionPackage " + target + u": " + zipper->LastError);
  }
  // Reached whether saving or zipping worked or not, so a failed export also gives its folder
  // back.
  ReleaseTempFolder(folder);
  return ok;
}

// Copies the chooser's definition together with its variants under a new caption. Returns an empty
// name when there is nothing to copy.
std::u16string TSLMProjEffectHelper::Clone(TEffectProp* effect, const std::u16string& caption) {
  TEffectProp* from = effect ? Chooser->FindEffectWithVariants(effect->GetName(), true) : nullptr;
  TEffectProp* copy = from ? CloneEffect(from, caption) : nullptr;
  if (!copy) return u"";
  const std::u16string name = copy->GetName();
  Chooser->MarkEffect(name, true);
  Mark(name);
  Chooser->Modified = true;
  return name;
}

// Switches a definition between the chooser's two libraries and keeps its name, so slides that
// refer to it still match. The passed effect is deleted on success; callers must look it up again.
std::u16string TSLMProjEffectHelper::Move(TEffectProp* effect) {
  if (!effect) return u"";
  const std::u16string name = effect->GetName();
  TSLMEffectManager* global = Chooser->GlobalEffects.Get();
  TSLMEffectManager* local = Chooser->LocalEffects.Get();
  // Being in the local library decides the direction; otherwise it goes from global to local.
  const bool toGlobal = HasDefinition(local, name);
  TSLMEffectManager* from = toGlobal ? local : global;
  TSLMEffectManager* to = toGlobal ? global : local;
  // If the other library already has the name, neither side is changed.
  if (HasDefinition(to, name)) return name;
  TEffectProp* source = Definition(from, name);
  if (!source || HasDefinition(StoreEffects.Get(), name)) return u"";
  Chooser->FindEffectWithVariants(name, true);
  TEffectProp* moved = to->NewCustomEffect();
  if (!moved) return u"";
  moved->CopyFrom(source, true);
  // Deleted only after the copy, which still reads from this definition.
  from->DeleteEffect(Definition(from, name));
  Mark(name);
  Chooser->Modified = true;
  return name;
}

// Returns the name to select next. On cancel or a failed deletion that is the same name, so the
// focus stays; after a deletion it is a built-in choice suited to the mode.
std::u16string TSLMProjEffectHelper::Remove(const std::u16string& name) {
  if (name.empty()) return u"";
  auto text = [this](const std::u16string& key, const std::u16string& def) { return MenuText(key, def); };
  const int32_t answer = Ask(text(u"DelEffectDlg", u"Do you want to delete the transition?"),
                             text(u"RemoveTransition", u"Remove transition?"), 3,
                             {text(u"BtnOK", u"OK?"), text(u"BtnCancel", u"Cancel?")}, 0, 1);
  // Answer 0 is the first button in the list above, the OK button.
  if (answer != 0 || !Chooser->DeleteEffect(name)) return name;
  // The mark stays although the definition is gone; ApplyTransitions finds the deletion by
  // comparing libraries.
  Mark(name);
  Chooser->Modified = true;
  return SingleChoice ? u"defowntime" : u"dissolve";
}

// --- the preview ---------------------------------------------------------------------------------------

void TSLMProjEffectHelper::SetPreviewVisible(bool flag) {
  // Showing creates the viewer if needed, while hiding destroys it instead of keeping it idle. The
  // flag holds the wanted state, which EditTransition uses to restore the preview.
  PreviewVisible = flag;
  if (flag) {
    if (!Viewer) {
      CreatePreview();
      // Normally the first playback waits for SchedulePreview; EditTransition turns the deferral
      // off to start at once.
      if (!PlayDeferred) PlayPreview();
    }
    if (Viewer) {
      Viewer->SetVisible(true);
      SizePreview();
    }
  } else {
    FreePreview();
  }
}

void TSLMProjEffectHelper::FreePreview() {
  if (!Viewer) return;
  TFrameShowViewer* viewer = Viewer;
  // Cleared before teardown, so events or position reports arriving meanwhile find no current
  // viewer and are ignored.
  Viewer = nullptr;
  viewer->OnPosition = nullptr;
  viewer->Events()->DetachHandler(this);
  viewer->SetVisible(false);
  viewer->Free();  // the tree's reference: the viewer and its engine go now
}

void TSLMProjEffectHelper::CreatePreview() {
  TFrameControl* panel = Chooser->ViewerPanel;
  if (!panel) return;
  // The bar outlives the viewer and is made once, which also keeps the panel's resize handler from
  // being added again with each new viewer.
  if (!ProgressBar) {
    ProgressBar = New<TViewerProgress>(panel->CreateChildFrame());
    ProgressBar->Name = "viewer progress";
    ProgressBar->Events()->AddHandler(kCtlDestroying, this);
    panel->Events()->AddHandler(kCtlAfterResize, this);
  }
  Viewer = CreateFrameShowViewer(panel);
  Viewer->Name = "effect preview";
  Viewer->SetHiderColor(kPreviewHider);
  // Supplies the two sample pictures by number; any other number gets no image.
  Viewer->SlideHostCallback.EffectResource = [](int32_t number) -> TImage* {
    return number == 1 || number == 2 ? LoadImageFile(number == 1 ? u"RES:EFFECTPICTURE1.JPG" : u"RES:EFFECTPICTURE2.JPG")
                                      : nullptr;
  };
  // The comparison drops reports from a viewer that is no longer the current one.
  Viewer->OnPosition = [this](TFrameShowViewer* viewer, int32_t ms) {
    if (viewer == Viewer) OnPreviewPosition(ms);
  };
  Viewer->Events()->AddHandlers({kCtlDestroying, kCtlMouse}, this);
  if (!PreviewDocument) BuildPreviewDocument();
}

// Places the viewer above the progress bar. For a 270 by 200 panel at a scale of 1, the bar takes
// 5 pixels, the viewer spans 1 to 271 by 0 to 195, and the bar lies at 195 to 200.
void TSLMProjEffectHelper::SizePreview() {
  TFrameControl* panel = Chooser ? Chooser->ViewerPanel : nullptr;
  if (!panel) return;
  const int32_t bar = panel->Scale(kProgressHeight);
  const int32_t width = std::max(kMinPreviewWidth, panel->Width());
  const int32_t height = std::max(kMinPreviewHeight, panel->Height() - bar);
  if (Viewer) Viewer->SetBounds(TRect{1, 0, 1 + width, height});
  if (ProgressBar) ProgressBar->SetBounds(TRect{0, height, panel->Width(), height + bar});
}

// Single choice previews the project's current slide with its transition; the other mode uses a
// sample project with slides of fixed length.
void TSLMProjEffectHelper::BuildPreviewDocument() {
  TIniFile* document = Project->GetIniFile();
  if (SingleChoice) {
    TSlides* slides = Project->GetSlides();
    // Keeps the index in range: 7 of 5 slides becomes 4, and -1 becomes 0. For an empty project it
    // is 0, and the slide is tested for null below.
    const int32_t current = std::clamp(slides->GetCurrentIndex(), 0, std::max(0, slides->GetCount() - 1));
    TSlide* slide = slides->GetItem(current);
    int32_t start = 0;
    PreviewDocument = TRef<TIniFile>::Adopt(
        BuildTransitionPreviewProject(document, current, slide ? slide->GetTransitionNode() : nullptr, start));
    PreviewSlideStart = start;
  } else {
    PreviewDocument = TRef<TIniFile>::Adopt(BuildEffectPreviewProject(document, kSampleSlideMs));
    PreviewSlideStart = kSampleSlideMs;
  }
  // The preview document needs the project's transition definitions too, because PlayPreview looks
  // them up there by name.
  if (PreviewDocument) CopyEffectSections(document, PreviewDocument.Get());
}

// The next SchedulePreview or PlayPreview builds a fresh one from the project as it then stands.
void TSLMProjEffectHelper::DiscardPreviewDocument() { PreviewDocument = nullptr; }

// Brings a changed show size into the existing preview document without rebuilding it.
void TSLMProjEffectHelper::CopyScreenSize() {
  if (!PreviewDocument) return;
  PreviewDocument->WriteString(u"Main", u"opt_scr_width", Project->GetIniFile()->ReadString(u"Main", u"opt_scr_width", u"1920"));
  PreviewDocument->WriteString(u"Main", u"opt_scr_height",
                               Project->GetIniFile()->ReadString(u"Main", u"opt_scr_height", u"1080"));
}

void TSLMProjEffectHelper::Subscribe(bool flag) {
  // Repeated calls with the same flag do nothing, so the handler is registered at most once.
  if (flag == RefreshSubscribed) return;
  RefreshSubscribed = flag;
  if (flag) {
    // The root is remembered so that the handler is later removed from the very control it was
    // added to.
    mRoot = GetRootControl(Host);
    AddRefreshHandler(mRoot, this);
  } else {
    RemoveRefreshHandler(mRoot, this);
    mRoot = nullptr;
  }
}

// Each call restarts the waiting time, so quick moves through the list lead to a single playback
// after the last one.
void TSLMProjEffectHelper::SchedulePreview() {
  LastChange = GetTickMs();
  Subscribe(true);
  if (!PreviewDocument) BuildPreviewDocument();
}

// Runs on refresh events. With changes at 0 and 100 ms, playback starts on the first tick at least
// kPreviewRestartMs after the one at 100.
void TSLMProjEffectHelper::PreviewTick() {
  if (!RefreshSubscribed || GetTickMs() - LastChange < kPreviewRestartMs) return;
  // Ends the subscription first, so one change gives one playback.
  Subscribe(false);
  PlayPreview();
}

// Copies the chooser's current version of the focused transition into the preview document,
// assigns it to the slide being shown, works out the time range and reopens the viewer there.
void TSLMProjEffectHelper::PlayPreview() {
  TEffectProp* focused = Chooser ? Chooser->FocusedEffect() : nullptr;
  if (!Viewer || !focused) return;
  if (!PreviewDocument) BuildPreviewDocument();
  if (!PreviewDocument) return;
  auto manager = MakeRef<TSLMEffectManager>(PreviewDocument.Get(), 0, 0);
  TEffectProp* t = Chooser->FindEffectWithVariants(focused->GetName(), true);
  const std::u16string name = t->GetName();
  const int32_t duration = t->GetTime();
  const bool pseudo = IsPseudoEffect(name);
  // A pseudo-transition has no definition in the document, so it is used directly.
  TEffectProp* own = pseudo ? t : Definition(manager.Get(), name);
  if (SingleChoice) {
    if (!pseudo) {
      if (own) {
        // CopyFrom overwrites the variant checks too, so the preview document's own are saved
        // before and restored after.
        auto checks = MakeRef<TIniSection>();
        SaveCheckedVariants(own, checks.Get());
        own->CopyFrom(t, true);
        RestoreCheckedVariants(own, checks.Get());
      } else if ((own = manager->NewCustomEffect()) != nullptr) {
        own->CopyFrom(t, true);
        own->Uncheck();
      }
    }
    const int32_t slides = manager->GetSlideCount();
    // With two or more slides the transition belongs to the second, the one that comes in; a lone
    // slide takes it itself.
    const int32_t slide = slides < 2 ? 0 : 1;
    if (own) manager->ImportEffect(slide, own, false);
    if (TEffectProp* reference = manager->GetSlideEffect(slide)) {
      reference->WriteValue(u"time", IntToStrW(duration));
      if (GetCheckState(reference) == 0) reference->SetCheckState(2);
    }
    // A lone slide starts at 0; otherwise the second slide's start is read from the document's
    // timings.
    PreviewStart = slides < 2 ? 0 : PreviewDocument->ReadInteger(u"Times", u"opt_synchpos1", 0);
    // Definitions the chooser no longer has are unchecked, so removed transitions are not picked
    // in the preview.
    for (int32_t i = 0; i < manager->CountEffects(false); ++i)
      if (TEffectProp* each = manager->GetEffect(i); each && !Chooser->FindEffect(each->GetName())) each->Uncheck();
  } else {
    // All definitions are unchecked first and only the focused one is checked below, which leaves
    // the library choice no alternative.
    for (int32_t i = 0; i < manager->CountEffects(false); ++i)
      if (TEffectProp* each = manager->GetEffect(i)) each->Uncheck();
    if (!pseudo) {
      if (!own && (own = manager->NewCustomEffect()) != nullptr) own->CopyFrom(t, true);
      else if (own) own->CopyFrom(t, true);
      if (own && GetCheckState(own) == 0) own->SetCheckState(2);
    }
    manager->SetDefaultTimeText(Chooser->GlobalEffects->GetDefaultTimeText());
    PreviewStart = PreviewDocument->ReadInteger(u"Times", u"opt_synchpos1", 0);
    // The sample's second slide takes the library's choice: the checked transition.
    if (TEffectProp* reference = manager->GetSlideEffect(1); reference && own) manager->ImportEffect(1, own, false);
  }
  // The end is computed before the start is moved back. For a start of 5000 and a duration of
  // 1500, playback runs from 5000 minus the margin to 6500 plus the margin; near the beginning the
  // start stops at 0.
  PreviewEnd = PreviewStart + duration + kPreviewMarginMs;
  PreviewStart = std::max(0, PreviewStart - kPreviewMarginMs);
  manager = nullptr;
  // Paused while the show is replaced, then always resumed, so a preview the user had paused plays
  // again after a change.
  Viewer->SetPaused(true);
  Viewer->OpenShowCopy(SharedFileAccessor(), PreviewDocument.Get(), PreviewStart);
  Viewer->SetPaused(false);
}

void TSLMProjEffectHelper::OnPreviewPosition(int32_t positionMs) {
  // The test prevents a division by zero before a range is set. From 4000 to 7000, position 5500
  // gives 0.5.
  if (PreviewStart < PreviewEnd && ProgressBar)
    ProgressBar->SetProgress(double(positionMs - PreviewStart) / double(PreviewEnd - PreviewStart));
  // Past the end it jumps back to the start and keeps the paused state, which makes the preview
  // loop.
  if (Viewer && positionMs > PreviewEnd) Viewer->SeekAndSetPaused(PreviewStart, Viewer->Paused);
}

// --- applying ------------------------------------------------------------------------------------------

void TSLMProjEffectHelper::ReportVariantsChanged(TEffectProp* effect) {
  TAbstractSlmUndo* undo = Project->GetUndo();
  if (!undo || !effect) return;
  // Each variant value has a section of its own named "effect_" plus the value, so each is
  // reported separately.
  for (const std::u16string& value : EffectVariantValues(effect->Node())) undo->SectionChanged(u"effect_" + value);
}

// Brings one chooser transition into the user library and, if needed, the project. toProject means
// it comes from the local library; changed means its content is copied too, not just its state.
void TSLMProjEffectHelper::CommitTransition(TEffectProp* effect, bool toProject, bool changed) {
  if (!effect) return;
  const std::u16string name = effect->GetName();
  if (IsPseudoEffect(name)) return;
  // Global transitions are saved in the user library, except those the store already provides.
  if (!toProject && !HasDefinition(StoreEffects.Get(), name)) {
    TEffectProp* user = Definition(UserEffects.Get(), name);
    const bool created = user == nullptr;
    if (created) user = UserEffects->NewCustomEffect();
    if (user) {
      // A newly made definition is still empty, so it needs the content even when nothing was
      // edited.
      user->CopyFrom(effect, changed || created);
      user->Uncheck();
      user->Save();
    }
  }
  TEffectProp* q = Definition(ProjectEffects.Get(), name);
  const bool checked = GetCheckState(effect) != 0;
  // A global transition reaches the project only when it is checked, or when it was edited and the
  // project already has a copy to update.
  if (toProject || checked || (changed && q)) {
    TRef<TIniSection> checks;
    if (q) {
      // Reported before the copy and again after it, since the set of variants can differ between
      // the two.
      ReportVariantsChanged(q);
      // In single-choice mode the chooser's checks are not the project's selection, so the
      // project's own are kept across the copy.
      if (SingleChoice) {
        checks = MakeRef<TIniSection>();
        SaveCheckedVariants(q, checks.Get());
      }
    } else {
      q = ProjectEffects->NewCustomEffect();
      changed = true;
      if (!q) return;
    }
    q->CopyFrom(effect, changed);
    if (checks) RestoreCheckedVariants(q, checks.Get());
    // The name becomes a folder under %effects%, so resources are copied only when it passes
    // IsContainedPath and has no slash.
    if (changed && IsContainedPath(name) && name.find(u'/') == std::u16string::npos)
      Project->GetResourceManager()->ProcessEffectFiles(Project->GetIniFile(), q->Node(), kResourceCopy | kResourceRewrite,
                                                        u"%effects%/" + name);
    ReportVariantsChanged(q);
  } else if (!SingleChoice && !checked && q) {
    q->Uncheck();
  }
}

// Prefers the store's definition to the user's and does nothing if neither has the name.
void TSLMProjEffectHelper::CopyIntoProject(const std::u16string& name) {
  TEffectProp* source = Definition(StoreEffects.Get(), name);
  if (!source) source = Definition(UserEffects.Get(), name);
  if (!source) return;
  if (TEffectProp* copy = ProjectEffects->NewCustomEffect()) copy->CopyFrom(source, true);
}

// Writes the session's result into the project and user library. The order matters: definitions
// are committed first, then slides are assigned, because unused copies are judged by what slides
// refer to, and leftover sections are swept last against the definitions that remain.
void TSLMProjEffectHelper::ApplyTransitions() {
  TIniFile* document = Project->GetIniFile();
  TAbstractSlmUndo* undo = Project->GetUndo();
  TSLMEffectManager* p = ProjectEffects.Get();
  TSLMEffectManager* global = Chooser->GlobalEffects.Get();
  TSLMEffectManager* local = Chooser->LocalEffects.Get();
  p->ClearCache();

  for (int32_t i = 0; i < global->CountEffects(false); ++i) {
    TEffectProp* effect = global->GetEffect(i);
    if (!effect) continue;
    const std::u16string name = effect->GetName();
    // Edited transitions are committed with their variants and content; for the rest only the
    // check state counts, and only when several can be chosen.
    if (IsMarked(name)) CommitTransition(Chooser->FindEffectWithVariants(name, true), false, true);
    else if (!SingleChoice) CommitTransition(effect, false, false);
  }
  for (int32_t i = 0; i < local->CountEffects(false); ++i) {
    TEffectProp* effect = local->GetEffect(i);
    if (!effect) continue;
    const std::u16string name = effect->GetName();
    if (IsMarked(name)) CommitTransition(Chooser->FindEffectWithVariants(name, true), true, true);
    else if (!effect->IsLocal()) CommitTransition(effect, true, false);
  }

  TSlides* slides = Project->GetSlides();
  if (SingleChoice) {
    TEffectProp* focused = Chooser->FocusedEffect();
    if (focused) {
      const std::u16string name = focused->GetName();
      focused = Chooser->FindEffectWithVariants(name, true);
      if (IsMarked(name)) CommitTransition(focused, true, true);
      for (int32_t index : SelectedSlides()) {
        // A slide only refers to a transition by name, so its definition has to exist in the
        // project.
        if (!IsPseudoEffect(name) && !HasDefinition(p, name)) CopyIntoProject(name);
        p->ImportEffect(index, focused, true);
        if (TEffectProp* reference = p->GetSlideEffect(index)) {
          reference->WriteValue(u"time", IntToStrW(focused->GetTime()));
          reference->WriteValue(u"smoothline", focused->ReadValue(u"smoothline"));
          if (GetCheckState(reference) == 0) reference->SetCheckState(2);
        }
        // Reported per slide, so undo covers each slide whose transition was set.
        if (undo) undo->SlideChanged(index);
      }
    }
  } else {
    p->SetDefaultTimeText(local->GetDefaultTimeText());
  }

  // A user definition absent from the chooser's global library was removed or moved to the
  // project. The loop runs backwards because a deletion shifts the later indexes.
  for (int32_t i = UserEffects->CountEffects(false) - 1; i >= 0; --i) {
    TEffectProp* effect = UserEffects->GetEffect(i);
    if (effect && !HasDefinition(global, effect->GetName())) UserEffects->DeleteEffect(effect);
  }

  // Names in use are those a slide refers to or those checked in the project.
  std::vector<std::u16string> inUse;
  for (int32_t i = 0; i < slides->GetCount(); ++i)
    if (TEffectProp* reference = p->GetSlideEffect(i)) AddOnce(inUse, reference->GetName());
  for (int32_t i = 0; i < p->CountEffects(false); ++i)
    if (TEffectProp* effect = p->GetEffect(i); effect && effect->IsChecked()) AddOnce(inUse, effect->GetName());
  for (int32_t i = p->CountEffects(false) - 1; i >= 0; --i) {
    TEffectProp* effect = p->GetEffect(i);
    if (!effect) continue;
    const std::u16string name = effect->GetName();
    // A project definition stays if the local library has it, or if the global one has it and it
    // is in use. An unused copy of a global transition goes, and so does one found in neither
    // library, even if a slide still names it.
    if (HasDefinition(local, name) || (HasDefinition(global, name) && ContainsText(inUse, name))) continue;
    // Reported before deletion, while the variants can still be read from the node.
    ReportVariantsChanged(effect);
    p->DeleteEffect(effect);
  }

  const std::u16string transitions = IncludeTrailingBackslashW(Project->GetResourceFolder(false)) + u"Transitions";
  Project->CollectEffectResources();
  std::vector<std::u16string> kept;
  for (int32_t i = 0; i < p->CountEffects(false); ++i) {
    TEffectProp* effect = p->GetEffect(i);
    if (!effect) continue;
    // Paths into the project's Transitions folder are turned back into the %effects% form, so the
    // document does not depend on where that folder lies.
    ReplaceEffectPathPrefix(document, effect->Node(), transitions, u"%effects%");
    // Collects the section names of the remaining variants for the sweep below.
    for (const std::u16string& value : EffectVariantValues(effect->Node())) AddOnce(kept, u"effect_" + value);
  }

  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TEffectProp* reference = p->GetSlideEffect(i);
    // Only slides whose transition was touched need their reference refreshed from the new
    // definition.
    if (!reference || !IsMarked(reference->GetName())) continue;
    if (TEffectProp* definition = Definition(p, reference->GetName())) RefreshSlideEffect(i, p, definition);
  }

  // Removes "effect_" sections that no remaining definition uses. Runs backwards because Detach
  // shortens the list, and reports each section first, while it is still in the document.
  TSectionList* sections = document->Sections();
  for (int32_t i = GetCount(sections) - 1; i >= 0; --i) {
    TIniSection* section = sections->GetSection(i);
    if (!section || !IsEffectSectionName(section->GetName()) || ContainsText(kept, section->GetName())) continue;
    if (undo) undo->SectionChanged(section->GetName());
    Detach(section);
  }
  // The sections were detached without the manager's knowledge, so whatever it cached from them is
  // dropped.
  p->ClearCache();
  if (undo) undo->MarkMainChanged();
}

// Rewrites the saved group states for both libraries. It reads the user and project libraries as
// they stand, so call it after ApplyTransitions; otherwise a new transition's group is not yet
// known and its state is lost.
void TSLMProjEffectHelper::WriteEffectGroups() {
  TIniSection* effects = Project->GetIniFile()->FindOrAddSection(u"Effects");
  std::vector<std::u16string> globalGroups;
  CollectGroups(StoreEffects.Get(), globalGroups);
  CollectGroups(UserEffects.Get(), globalGroups);
  std::vector<std::u16string> localGroups;
  CollectGroups(ProjectEffects.Get(), localGroups);
  for (const char16_t* which : {u"global", u"local"}) {
    const std::vector<std::u16string>& groups = std::u16string(which) == u"global" ? globalGroups : localGroups;
    TIniObject* target = effects->FindObject(which);
    if (!target) target = TIniObject::Create(effects, which, u"group");
    // Starts empty, so states of groups that no longer exist disappear.
    target->Clear();
    TIniObject* states = Chooser->GroupStates->FindObject(which);
    for (int32_t i = 0; states && i < states->Count(); ++i) {
      TIniItem* item = states->Items(i);
      if (!item || !item->IsKey()) continue;
      // Only "1" is stored, for a group that still has a transition; a missing key stands for any
      // other state.
      if (item->GetValue() == u"1" && ContainsText(groups, item->GetName())) target->WriteString(item->GetName(), u"1");
    }
  }
  if (TAbstractSlmUndo* undo = Project->GetUndo()) undo->SectionChanged(u"Effects");
}

// Sections no definition uses are removed and the folder is created before writing. The result is
// that of the save, so callers can report a failure.
bool TSLMProjEffectHelper::SaveUserEffects() {
  RemoveOrphanEffectSections(UserEffects.Get());
  const std::u16string path = GetUserEffectsPath();
  ForceDirectoriesW(ExtractFilePathW(path, false));
  return UserDocument->SaveToFile(path);
}

// --- events --------------------------------------------------------------------------------------------

void TSLMProjEffectHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // These are plain pointers to controls that others may destroy. Clearing them here lets the null
  // checks elsewhere work.
  if (code == kCtlDestroying) {
    if (sender == Chooser) Chooser = nullptr;
    else if (sender == Viewer) Viewer = nullptr;
    else if (sender == ProgressBar) ProgressBar = nullptr;
  } else if (code == kRefreshEvent) {
    PreviewTick();
  } else if (sender == Chooser && Chooser && (code == kCtlChange || code == kCtlFocusedChildChanged)) {
    // In single-choice mode the focused transition is the choice, so moving the focus is already a
    // change; otherwise it only restarts the preview.
    if (code == kCtlChange || SingleChoice) Chooser->Modified = true;
    SchedulePreview();
  } else if (code == kCtlAfterResize) {
    if (sender == Host && Chooser) Chooser->SetBounds(TRect{0, 0, Host->Width(), Host->Height()});
    else if (Chooser && sender == Chooser->ViewerPanel) SizePreview();
  } else if (code == kCtlMouse && sender == Viewer && Viewer && param) {
    auto* mouse = static_cast<TMouseData*>(param);
    // A left click on the preview toggles between pause and play.
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) Viewer->SetPaused(!Viewer->Paused);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace slm
