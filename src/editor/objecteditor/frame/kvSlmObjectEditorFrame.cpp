/*
 * Hosts one objects editor in a window and ties it to a slide, the program settings and a modal
 * run. CreateObjectEditorFrame makes the window and the frame, SetSlide gives the frame a data
 * source, and Execute applies the settings, runs the window and takes the settings back. A slide
 * chosen before the first refresh tick waits in Source until RefreshTick hands it to the editor;
 * later choices, also those of the slide switch, bind at once. The editor can be destroyed ahead
 * of the frame, so methods that use it test Editor first.
 */
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"

#include <algorithm>

#include "document/options/SlmProgram.h"
#include "document/options/kvOptionsStore.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/SlmEditorGrid.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

namespace {

constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;

// Reading and writing share these paths, so a changed path leaves the value stored under its
// former spelling unread.
const char16_t kScalePath[] = u":ObjectEditor:Scale";
const char16_t kPosPath[] = u":ObjectEditor:Pos";
const char16_t kGridEnabledPath[] = u":ObjectEditor:Grid_Enabled:0";
const char16_t kIgnoreNonSelectedPath[] = u":ObjectEditor:IgnoreNonSelected:0";
// The key keeps the spelling stored settings files have.
const char16_t kHideSelectionPath[] = u":ObjectEditor:HideSelctionOnDraging:1";
const char16_t kSafeZonePath[] = u":ObjectEditor:SafeTVZone:0";
const char16_t kGlobalKeyFrameTimePath[] = u":ObjectEditor:GlobalKFTime:1";
const char16_t kActiveTabPath[] = u":ObjectEditor:ActiveTab:1";
const char16_t kPropModesPath[] = u":ObjectEditor:PropModes";
const char16_t kShadowPosPath[] = u":ObjectEditor:ShadowPos";
const char16_t kTimelineHeightPath[] = u":ObjectEditor:TimelineH:200";
const char16_t kPropsWidthPath[] = u":ObjectEditor:PropsW:300";
const char16_t kPropsDividerPath[] = u":ObjectEditor:PropsDiv:400";
const char16_t kKeyFrameScalePath[] = u":ObjectEditor:KFScale:100";

// Set by Execute for the length of its run and then put back, so nested runs behave as a stack.
TSlmObjectEditorFrame* gCurrentFrame = nullptr;

// A rectangle with zero or negative width or height counts as empty.
bool RectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

}  // namespace

// The state is made on the first call and lives as long as the process; callers share and change
// the one object.
TObjectEditorProcessState& ObjectEditorProcessState() {
  static TObjectEditorProcessState state;
  return state;
}

TSlmObjectEditorFrame* CurrentObjectEditorFrame() { return gCurrentFrame; }

TSlmObjectEditorFrame::TSlmObjectEditorFrame(TFrameControl* host, bool fitToHost, int32_t flags)
    : TFormComponent(host, fitToHost), Flags(flags) {}

void TSlmObjectEditorFrame::Dispose() {
  // An editor still standing lets go of the source before it goes.
  if (Editor != nullptr) Editor->SetSource(nullptr);
  // Cleared before the base class disposes of the rest, so an event or tick arriving during that
  // finds no editor to work on.
  Editor = nullptr;
  if (Source != nullptr) Source->Free();
  Source = nullptr;
  TFormComponent::Dispose();
}

void TSlmObjectEditorFrame::CreateContent() {
  Editor = CreateObjectEditor(this, (Flags & kFlagFull) != 0, (Flags & kFlagCaption) != 0);
  // The tree may free the editor first; the frame then forgets it.
  Editor->Events()->AddHandler(kCtlDestroying, this);
  if (Editor->SlideSwitch != nullptr) Editor->SlideSwitch->Events()->AddHandler(kCtlClick, this);
  // From here until the first tick SetSlide only stores its source; the timer started next brings
  // that tick.
  FirstTickPending = true;
  StartRefreshTimer(this);
}

void TSlmObjectEditorFrame::BindEditor() {
  // LoadDeferred keeps its value here, since nothing has been handed over.
  if (Editor == nullptr) return;
  if (Editor->View != nullptr && Project != nullptr)
    Editor->View->SetSharpenAmount(static_cast<float>(Project->GetFloat(u"::opt_scr_unsharpamount:0")));
  // Source may be nil, which takes the former slide away from the editor. The sharpening is set
  // first, so the view already has it when the slide arrives.
  Editor->SetSource(Source);
  LoadDeferred = false;
}

bool TSlmObjectEditorFrame::SetSlide(TSlmProject* project, int32_t index) {
  // The old source goes only after the editor has let go of it, also when binding fails.
  TRef<TSlmProjectEditorSrc> old = TRef<TSlmProjectEditorSrc>::Adopt(Source);
  // Stays nil when the checks below fail: with 5 slides, index 4 gets a source, while 5 and -1
  // leave none and the result is false.
  Source = nullptr;
  if (project != nullptr && index >= 0 && index < project->GetSlides()->GetCount()) {
    Source = New<TSlmProjectEditorSrc>(project, index);
    // Undoing all changes goes back to where the window opened, not to where this slide was chosen.
    if (old && old->Project == project) Source->StateAtOpen = old->StateAtOpen;
  }
  // Kept even when the index was refused, so Project can be set while Source is nil.
  Project = project;
  if (Editor != nullptr) Editor->SetProject(project);
  if (FirstTickPending) {
    // The editor must drop the former source now, because that reference is released when this
    // method returns and the new source comes only with the tick.
    if (Editor != nullptr) Editor->SetSource(nullptr);
    LoadDeferred = true;
  } else {
    BindEditor();
  }
  // Tells whether a source exists, not whether the editor has it yet: a deferred load also returns
  // true.
  return Source != nullptr;
}

void TSlmObjectEditorFrame::RefreshTick() {
  TFormComponent::RefreshTick();
  if (!FirstTickPending) return;
  // Cleared before binding, so a SetSlide from now on binds directly and does not wait for a tick
  // whose timer has stopped.
  FirstTickPending = false;
  StopRefreshTimer(this);
  // LoadDeferred is also set when SetSlide found no valid slide; BindEditor then passes on nil.
  // Without any SetSlide call the view is just redrawn.
  if (LoadDeferred) {
    BindEditor();
  } else if (Editor != nullptr && Editor->View != nullptr) {
    Editor->View->Redraw(true);
  }
}

void TSlmObjectEditorFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormComponent::HandleEvent(sender, code, param);
  // The pointer is only compared and cleared here, as the editor is already being destroyed.
  if (code == kCtlDestroying && sender == Editor) {
    Editor = nullptr;
    return;
  }
  if (code != kCtlClick || Editor == nullptr || sender != Editor->SlideSwitch) return;
  // Any button other than the left one counts as a step forward.
  StepSlide(Editor->SlideSwitch->PendingButton() != Editor->SlideSwitch->LeftButton());
}

void TSlmObjectEditorFrame::StepSlide(bool next) {
  if (Editor == nullptr || Source == nullptr) return;
  const int32_t count = Source->GetSlideCount();
  const int32_t i = Source->GetSlideIndex();
  // The step is held at the ends: of 5 slides, next from 4 gives min(5, 4) = 4 and previous from 0
  // gives max(-1, 0) = 0, both equal to i, so nothing is rebound. With no slides, next gives -1,
  // which the test for target >= 0 stops.
  const int32_t target = next ? std::min(i + 1, count - 1) : std::max(i - 1, 0);
  if (target != i && target >= 0) SetSlide(Project, target);
}

void TSlmObjectEditorFrame::UpdateToolbarState() {
  if (Editor != nullptr) Editor->UpdateToolbarState();
}

// Reads the settings into the frame, the editor and its panes. The counterpart is StoreSettings,
// so a setting added to one needs its line in the other.
void TSlmObjectEditorFrame::RestoreSettings(TFormServices* owner, TFormServices* reference) {
  if (Settings == nullptr || Editor == nullptr) return;
  if (reference == nullptr) reference = owner;
  if (Editor->ZoomBox != nullptr) {
    Editor->ZoomBox->SetText(Settings->GetString(kScalePath));
    Editor->ZoomBoxChanged();
  }
  if (TFormServices* services = Services()) {
    const std::u16string placement = Settings->GetString(kPosPath);
    TRect area;
    SafeGetBounds(reference, area);
    // Without an owner the window gets the default size in the middle of the screen, even when a
    // placement is stored. A stored placement comes next, and the opener's bounds are the last
    // choice.
    if (owner == nullptr) {
      services->Resize(Scale(kDefaultWidth), Scale(kDefaultHeight));
      services->CenterOnScreen();
    } else if (!placement.empty()) {
      ApplyFormPlacement(services, placement, area, Scale(kDefaultWidth), Scale(kDefaultHeight));
    } else if (reference != nullptr) {
      // Over the window it was opened from, maximized when that one is.
      TRect normal;
      reference->GetNormalBounds(normal);
      services->SetBounds(normal);
      // Comes after SetBounds, so the normal bounds are in place before the window is maximized
      // over them.
      services->SetMaximized(reference->IsMaximized());
    }
  }
  TEditorGridSettings grid;
  ReadGridSettings(Settings, grid);
  if (Editor->View != nullptr) Editor->View->SetGrid(grid, Settings->GetBool(kGridEnabledPath));
  Editor->IgnoreNonSelected = Settings->GetBool(kIgnoreNonSelectedPath);
  Editor->HideSelectionOnDragging = Settings->GetBool(kHideSelectionPath);
  Editor->SafeZone = Settings->GetBool(kSafeZonePath);
  if (Editor->View != nullptr) Editor->View->SetSafeFrame(Editor->SafeZone);
  GlobalKeyFrameTime = Settings->GetBool(kGlobalKeyFrameTimePath);
  ActiveTab = Settings->GetInt(kActiveTabPath);
  PropModes = Settings->GetString(kPropModesPath);
  ShadowPos = Settings->GetString(kShadowPosPath);
  // The property list can be absent or of another type; the values then stay in the frame's own
  // fields alone.
  if (auto* propList = Editor->Panes ? dynamic_cast<TSlmObjectPropList*>(Editor->Panes->PropList) : nullptr) {
    propList->SetTab(ActiveTab);
    propList->SetPropModes(PropModes);
    propList->ShadowPlacement = ShadowPos;
  }
  Editor->TimelineHeight = Settings->GetInt(kTimelineHeightPath);
  Editor->PropsWidth = Settings->GetInt(kPropsWidthPath);
  Editor->PropListHeight = Settings->GetInt(kPropsDividerPath);
  // Replaces the value CreateObjectEditorFrame put there, so a change to the setting between
  // creation and Execute is taken up.
  KeyFrameMarkSize = Settings->GetInt(kKeyFrameScalePath);
  if (Editor->Panes != nullptr) {
    Editor->Panes->SetGlobalKeyFrameTime(GlobalKeyFrameTime);
    Editor->Panes->SetMarkScale(KeyFrameMarkSize);
  }
  // Runs last, because the timeline height, property width and divider above are only plain fields
  // until a layout uses them.
  Editor->Layout();
}

void TSlmObjectEditorFrame::StoreSettings(TFormServices* reference) {
  if (Settings == nullptr || Editor == nullptr) return;
  if (Editor->ZoomBox != nullptr) Settings->SetString(kScalePath, Editor->ZoomBox->GetText());
  if (TFormServices* services = Services()) {
    TRect own, area;
    SafeGetBounds(services, own);
    SafeGetBounds(reference, area);
    // Two maximized windows count as unmoved even when their bounds differ.
    const bool bothMaximized = reference != nullptr && services->IsMaximized() && reference->IsMaximized();
    // Over an unmoved opener nothing is kept, so the next editor opens over the opener again.
    if (bothMaximized || SameRect(own, area) || (RectEmpty(own) && RectEmpty(area))) {
      Settings->SetString(kPosPath, u"");
    } else {
      Settings->SetString(kPosPath, FormPlacementToString(services, area));
    }
  }
  if (Editor->View != nullptr) {
    WriteGridSettings(Settings, Editor->View->Grid);
    Settings->SetBool(kGridEnabledPath, Editor->View->GridVisible);
  }
  Settings->SetBool(kIgnoreNonSelectedPath, Editor->IgnoreNonSelected);
  Settings->SetBool(kHideSelectionPath, Editor->HideSelectionOnDragging);
  Settings->SetBool(kSafeZonePath, Editor->SafeZone);
  // The panes hold the current values, so the frame's fields are refreshed from them before being
  // written. Without panes the fields still carry what RestoreSettings read.
  if (Editor->Panes != nullptr) {
    GlobalKeyFrameTime = Editor->Panes->GetGlobalKeyFrameTime();
    KeyFrameMarkSize = Editor->Panes->GetMarkScale();
  }
  Settings->SetBool(kGlobalKeyFrameTimePath, GlobalKeyFrameTime);
  if (auto* propList = Editor->Panes ? dynamic_cast<TSlmObjectPropList*>(Editor->Panes->PropList) : nullptr) {
    ActiveTab = propList->GetTab();
    PropModes = propList->GetPropModes();
    ShadowPos = propList->GetShadowPlacement();
  }
  Settings->SetInt(kActiveTabPath, ActiveTab);
  Settings->SetString(kPropModesPath, PropModes);
  Settings->SetString(kShadowPosPath, ShadowPos);
  Settings->SetInt(kTimelineHeightPath, Editor->TimelineHeight);
  Settings->SetInt(kPropsWidthPath, Editor->PropsWidth);
  Settings->SetInt(kPropsDividerPath, Editor->PropListHeight);
  Settings->SetInt(kKeyFrameScalePath, KeyFrameMarkSize);
}

// Runs in a fixed order: settings in, modal loop, settings out. When the editor is destroyed
// during the loop, StoreSettings finds it nil and writes nothing.
bool TSlmObjectEditorFrame::Execute(TFormServices* owner, TFormServices* reference) {
  TSlmObjectEditorFrame* previous = gCurrentFrame;
  gCurrentFrame = this;
  // The destructor puts the outer frame back on every way out, also when the modal run throws.
  struct TRestore {
    TSlmObjectEditorFrame* Previous;
    ~TRestore() { gCurrentFrame = Previous; }
  } restore{previous};
  if (reference == nullptr) reference = owner;
  RestoreSettings(owner, reference);
  bool ok = false;
  // A set RunModal takes precedence over the window's services. With neither, the result stays
  // false.
  if (RunModal) {
    ok = RunModal(owner);
  } else if (TFormServices* services = Services()) {
    ok = services->ShowModal(owner);
  }
  // Settings are stored whatever the result, so cancelling the window keeps a changed zoom or pane
  // size too. The reference is the one used for restoring, which keeps the placement relative to
  // the same window.
  StoreSettings(reference);
  return ok;
}

// Fills the process state first and makes the window afterwards, so code run while the editor is
// being built can already read the paths and the mark size.
TSlmObjectEditorFrame* CreateObjectEditorFrame(TOptionsStore* settings, bool full, TFormServices*& services) {
  services = nullptr;
  TObjectEditorProcessState& state = ObjectEditorProcessState();
  if (settings != nullptr) state.KeyFrameMarkSize = settings->GetInt(kKeyFrameScalePath);
  // Settings can be a plain store; only a TSlmProgram supplies the version text and the folders,
  // and otherwise those state fields keep their former values.
  auto* program = dynamic_cast<TSlmProgram*>(settings);
  if (program != nullptr) {
    state.FullVersion = program->GetVersionText(true);
    state.ToolbarConfPath = program->ProgramFolder + u"/toolbarconf.ini";
    state.DefaultToolbarPath = program->ProgramFolder + u"/toolbar-editor-default.ini";
  }
  // Set before the window is made, so it is true even when nil is returned.
  state.FrameCreated = true;
  // The two flags go together: a full frame gets 1 | 2 = 3, any other gets 0.
  const int32_t flags = full ? TSlmObjectEditorFrame::kFlagFull | TSlmObjectEditorFrame::kFlagCaption : 0;
  TObject* object = AllocHostForm(
      services,
      [flags](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmObjectEditorFrame>(root, true, true, flags);
      },
      kHostSizeableOwned);
  // The cast holds because the callback above creates exactly this type; nil passes through to the
  // next test.
  auto* frame = static_cast<TSlmObjectEditorFrame*>(object);
  if (frame == nullptr) return nullptr;
  // Assigned only after the window is built, so CreateContent must not count on Settings; Execute
  // applies them later.
  frame->Settings = settings;
  frame->KeyFrameMarkSize = state.KeyFrameMarkSize;
  if (frame->Editor != nullptr && frame->Editor->View != nullptr && program != nullptr)
    frame->Editor->View->FolderPath = program->ButtonsFolderSlash;
  return frame;
}

}  // namespace slm
