/*
 * Builds and runs the objects editor: tool bars, the 3D slide view with its overlay, the property
 * list, the object tree and the keyframe timeline. The panes class joins list, tree and timeline,
 * and a change of selection goes from the tree through the cached focus name to the view's
 * outlines and the property list. The component creates the controls, places them in one layout
 * pass and sends their events on to commands. A source is bound with SetSource; its slide loads
 * once the view has a size, and later tree changes reload or refresh it. Objects belong to the
 * open slide, so drag tools, tree and timeline must let go of them before the slide is replaced or
 * closed.
 */
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "editor/controls/cursors/EditorCursors.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/objecteditor/view/kvSlmSlideViewExtras.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvPasRes.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/pixels/kvImage.h"
#include "render/device/kxScreen.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/native/kvFrameDrawDevice.h"
#include "toolkit/native/winMouseCursor.h"

namespace slm {

// When set, CreateContent calls this instead of making the standard panes, so it has to be
// assigned before an editor is created. Panes supplied this way may lack a tree, a timeline or the
// usual property list, which is why the pane methods test for each of them.
TCreateObjectEditorPanesHook CreateObjectEditorPanesHook = nullptr;

namespace {

constexpr TArgbColor kBottomLineColor = 0xFF818690u;
// Sizes before scaling; Layout passes them through Scale. The kMin values are lower limits for
// sizes the user drags, and Layout lets them give way when the window is smaller still.
constexpr int32_t kTopBarHeight = 34;
constexpr int32_t kBottomBarHeight = 41;
constexpr int32_t kZoomBoxWidth = 71;
constexpr int32_t kMinPropsWidth = 280;
constexpr int32_t kMinTimelineHeight = 80;
constexpr int32_t kMinPropListHeight = 160;
constexpr int32_t kTreeRoom = 100;
constexpr int32_t kSplitterSize = 6;
constexpr int32_t kScrollBarSize = 17;
constexpr float kScrollThumb = 0.33f;

// Where the named cursors are looked up: index = direction 0 (up) .. 7 (up-left).
const char* const kRotateCursorNames[8] = {"SLM_CURSOR_5", "SLM_CURSOR_2", "SLM_CURSOR_6", "SLM_CURSOR_3",
                                           "SLM_CURSOR_8", "SLM_CURSOR_4", "SLM_CURSOR_7", "SLM_CURSOR_1"};
const char* const kDepthCursorNames[8] = {"SLM_CURSOR_3DTop",         "SLM_CURSOR_3DTopRight",
                                          "SLM_CURSOR_3DRight",       "SLM_CURSOR_3DBottomRight",
                                          "SLM_CURSOR_3DBottom",      "SLM_CURSOR_3DBottomLeft",
                                          "SLM_CURSOR_3DLeft",        "SLM_CURSOR_3DTopLeft"};
// The system sizing kinds: 2 north-south, 6 north-east/south-west, 1 west-east, 7 the other diagonal.
constexpr int32_t kResizeCursors[8] = {2, 6, 1, 7, 2, 6, 1, 7};
constexpr int32_t kCentreCursor = 4;

// Filled by LoadObjectEditorCursors and shared by every editor in the process. An entry stays 0
// when its name is not in the cursor table, and 0 then shows the default cursor.
int32_t gRotateCursors[8] = {};
int32_t gDepthCursors[8] = {};

// The number the editor's cursor of that name shows by; 0 when it has none.
int32_t CursorNumber(const char* name) {
  // The resource name is compared as a std::string, since comparing two char pointers would test
  // addresses and not text.
  for (const TEditorCursor& cursor : kEditorCursors)
    if (std::string(cursor.Resource) == name) return cursor.Number;
  return 0;
}

// A number counts as registered when its handle differs from the one kind 0 yields, so a cursor
// that falls back to the default is reported as not shown.
bool IsShown(int32_t number) { return number != 0 && CursorHandleOfKind(number) != CursorHandleOfKind(0); }

std::u16string Lang(const std::u16string& section, const std::u16string& key, const std::u16string& def) {
  return GetLangText(section, key, def);
}

// The digits are widened one char at a time, which is correct because a decimal number holds
// nothing but ASCII digits and perhaps a minus sign.
std::u16string DecimalText(int64_t value) {
  std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

constexpr int32_t kToolSpacer = 6;
// Command buttons are as wide as the bar's items are high; icons from the tool bar pictures shipped
// beside the program where one shows the same action, else none.
constexpr int32_t kTopButtonSize = 26;

// Builds the comma-separated field CreateToolSpeedButton receives. BTNUNDO gives
// "Toolbar/Undo.png,16,26", while BTNCOPY gives ",16,26": the leading comma stays, so the numbers
// keep their places when there is no picture name.
std::u16string ToolIconField(const char16_t* picture) {
  const std::u16string name = picture;
  const std::u16string size = u",16," + DecimalText(kTopButtonSize);
  if (name == u"BTNUNDO") return u"Toolbar/Undo.png" + size;
  if (name == u"BTNREDO") return u"Toolbar/Redo.png" + size;
  return size;
}

// The compiled-in picture of an add button; nil for the others.
TPasRes* AddButtonPicture(const std::u16string& name) {
  if (name == u"ADDVIDEO") return ResAddVideo();
  if (name == u"ADDMASK") return ResAddMaskContent();
  if (name == u"ADDFRAME") return ResAddFrame();
  if (name == u"ADDBUTTON") return ResAddButton();
  if (name == u"ADDTEXT") return ResAddText();
  if (name == u"ADDBOX") return ResAddBox();
  if (name == u"ADDIMAGE") return ResAddImage();
  return nullptr;
}

// A top bar button shows its picture; one without a picture of its own shows its command's
// text, so that every button says what it does.
void ShowToolPicture(TFrameSpeedButton* button, const TEditorToolItem& item) {
  TFrameCaption* caption = button ? button->CaptionControl() : nullptr;
  if (caption == nullptr) return;
  const std::u16string name = item.Picture;
  // Undo and redo already got their picture through ToolIconField; giving them a caption here
  // would show text beside it.
  if (name == u"BTNUNDO" || name == u"BTNREDO") return;
  if (TPasRes* resource = AddButtonPicture(name)) {
    if (TImage* picture = LoadImageFromStream(resource, u".bmp", true)) caption->AddImage(picture, true);
    return;
  }
  const std::u16string text =
      item.Command == kCmdEditorGridOptions ? u"..." : GetCommandText(item.Command, kCommandLabel, true);
  caption->SetCaption(text);
  button->SetAutoWidth(true);
  // The button grows to fit its text but never gets narrower than it is high, so a short text such
  // as "..." still leaves at least a square to click on.
  button->SetSize(std::max(button->GetPreferredWidth(), button->Height()), button->Height());
}

// Nil when the file is missing or unreadable: the bar then stays empty.
TRef<TIniFile> ReadToolbarDocument(const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return {};
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromFile(fileName)) return {};
  return document;
}

// Visits a state before its children, depth first, and accepts nil. The visitor must not add or
// remove states, because the loop over the parent's children is still running while it is called.
void ForEachState(TSlmObjectProps* state, const std::function<void(TSlmObjectProps*)>& visit) {
  if (state == nullptr) return;
  visit(state);
  for (TSlmObjectProps* child : state->Children.Items()) ForEachState(child, visit);
}

// Nil gives an empty name, which is how ShowTreeSelection records that nothing has the focus.
std::u16string StateName(TSlmObjectProps* state) {
  if (state == nullptr) return u"";
  return state->Name.ToWide();
}

// Right and bottom are raised to left and top, so a window too small for its parts gives empty
// controls and not negative sizes: left 50 with right 30 becomes a width of 0 at 50. Nil is
// skipped, so Layout can pass controls that were not created.
void PlaceControl(TFrameControl* control, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (control == nullptr) return;
  control->SetBounds(TRect{left, top, std::max(left, right), std::max(top, bottom)});
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------------------

TShortcutTable BuildShortcutTable(const std::vector<TMenuDesc*>& menus) {
  // The menus remain the caller's; CreateContent frees them as soon as the table is built.
  TShortcutTable table;
  for (TMenuDesc* menu : menus) AddShortcuts(table, menu, false);
  return table;
}

// Bits other than the four modifier keys are masked off first, so other state carried in the same
// byte cannot keep a shortcut from matching. 0 means no command.
int32_t FindShortcutCommand(const TShortcutTable& table, uint16_t key, uint8_t modifiers) {
  const int32_t index = FindShortcut(table, modifiers & (ssCmd | ssShift | ssAlt | ssCtrl), key);
  return index >= 0 ? table.Items[static_cast<size_t>(index)].Command : 0;
}

TPoint FitDesignScreen(int32_t width, int32_t height, bool fullScreen, const TRect& monitor, const TRect& workArea) {
  // Scales the design size to fit, keeping its proportions. In a window it shrinks but never
  // grows: 1920 x 1080 in a work area of 1280 x 680 has the ratios 0.667 and 0.630, takes the
  // smaller and becomes 1209 x 680. Full screen it grows as well: 800 x 600 on a 1920 x 1080
  // monitor is scaled by 1.8 to 1440 x 1080. An empty size or an empty room returns the size
  // unchanged.
  if (width <= 0 || height <= 0) return TPoint{width, height};
  const TRect& room = fullScreen ? monitor : workArea;
  const double roomWidth = room.Right - room.Left;
  const double roomHeight = room.Bottom - room.Top;
  if (roomWidth <= 0 || roomHeight <= 0) return TPoint{width, height};
  const double ratio = std::min(roomWidth / width, roomHeight / height);
  if (!fullScreen && ratio >= 1) return TPoint{width, height};
  return TPoint{static_cast<int32_t>(RoundHalfEven(width * ratio)), static_cast<int32_t>(RoundHalfEven(height * ratio))};
}

std::u16string FormatDurationSeconds(int32_t milliseconds) {
  // Negative durations count as 0. Adding 1000 before the first digit is cut off keeps the leading
  // zeros of the fraction: 5050 ms gives 1050, then "050", then "05" once the trailing zero goes,
  // so the text is "5.05". Without it the 50 ms would read as "5.5". 5000 ms ends as "5.0".
  const int32_t ms = std::max(0, milliseconds);
  std::u16string fraction = DecimalText(1000 + ms % 1000).substr(1);
  // Up to two trailing zeros go: one digit always stays.
  for (int i = 0; i < 2 && fraction.back() == u'0'; ++i) fraction.pop_back();
  return DecimalText(ms / 1000) + u"." + fraction;
}

std::u16string FullDurationText(int32_t milliseconds) {
  // A slide without a duration gives an empty text, so the status panel shows nothing rather than
  // a zero.
  if (milliseconds <= 0) return u"";
  return Lang(u"Messages", u"Statusbar_FullDuration", u"Full Duration") + u": " + FormatDurationSeconds(milliseconds) +
         u" " + Lang(u"Common", u"Seconds1", u"s");
}

// Turns what HitTestHandles and CursorDirection report into a cursor number. The centre has no
// direction and is answered first; a handle that neither resizes nor rotates gets the default
// cursor, 0.
int32_t ObjectEditorCursor(uint8_t handle, int32_t direction, bool shiftAlone) {
  if (handle == kHandleCentre) return kCentreCursor;
  if (handle != kHandleResize && handle != kHandleRotate) return 0;
  // The probe has no direction for some angles: the default cursor, not a read before the tables.
  if (direction < 0 || direction > 7) return 0;
  if (handle == kHandleResize) return kResizeCursors[direction];
  // Even directions are the straight ones, 0 up, 2 right, 4 down and 6 left. Just for these does
  // Shift alone switch to the depth cursor; at a diagonal the rotation cursor stays.
  if (shiftAlone && direction % 2 == 0) return gDepthCursors[direction];
  return gRotateCursors[direction];
}

// The numbers come from the static cursor table, so they can be looked up before anything is
// registered; the first rotation cursor then serves as the test whether registration has taken
// place. The result is true when all sixteen cursors show. CreateContent ignores it, so missing
// cursors do not keep the editor from opening.
bool LoadObjectEditorCursors() {
  for (int i = 0; i < 8; ++i) {
    gRotateCursors[i] = CursorNumber(kRotateCursorNames[i]);
    gDepthCursors[i] = CursorNumber(kDepthCursorNames[i]);
  }
  // The main window registers them as it starts; an editor on its own does it here.
  if (!IsShown(gRotateCursors[0])) RegisterEditorCursors();
  bool complete = true;
  for (int i = 0; i < 8; ++i) complete = complete && IsShown(gRotateCursors[i]) && IsShown(gDepthCursors[i]);
  return complete;
}

// Takes the scale as a factor and returns percent. A step down multiplies by 0.9 and a step up
// divides by 0.9, so one undoes the other: 1.0 goes down to 90, and 0.9 goes up to 100. A delta of
// 0 counts as a step up. The limits hold at the ends: 0.05 stepped down would give 4.5 and is
// returned as 5.
double ZoomStepPercent(double scale, int32_t wheelDelta) {
  const double value = wheelDelta < 0 ? scale * 90 : scale * (100 / 0.9);
  return std::clamp(value, 5.0, 10000.0);
}

// --- panes ---------------------------------------------------------------------------------------

void TObjectEditorPanes::CreatePanes() {
  // The property list comes first and the tree second because the timeline, made last, is handed
  // both. The editor's View and PropsPane must already exist. The callbacks keep plain pointers to
  // the editor and to these panes, so neither may be destroyed while the controls can still call
  // them.
  TSlmObjectPropList* propList = CreateObjectPropList(Editor->PropsPane->CreateChildFrame());
  propList->Name = "proplist";
  propList->View = Editor->View;
  propList->Store = Editor->Project;
  TSlmObjectEditor* editor = Editor;
  // Its changes become undo states through the timeline (SetPropList below).
  propList->OnCommand = [editor](int32_t command) { editor->ExecuteCommand(command); };
  propList->GetNameList = [editor](int32_t which) {
    // The project is read from the editor at each call, so a project set later is used without
    // setting the callback again.
    auto* project = dynamic_cast<TSlmProject*>(editor->Project);
    return which == 0 ? GetSlideNameList(project) : GetDialogIdList(project);
  };
  propList->GetImageName = [editor](TSlmObjectProps* object) {
    std::u16string name;
    // When the source fails, the name is cleared, so that nothing half filled in reaches the
    // property list.
    if (editor->Source == nullptr || !editor->Source->GetMediaFileName(object, name)) name.clear();
    return name;
  };
  PropList = propList;
  ObjectTree = CreateObjectTree(Editor->PropsPane);
  ObjectTree->View = Editor->View;
  // Clicks and keys in the tree show in the view at once.
  ObjectTree->OnChange = [this](TSlmObjectTree*) { ShowTreeSelection(); };
  ObjectTree->OnContextMenu = [this](TSlmObjectTree*, TMouseData* mouse) { Editor->ShowTreeMenu(mouse); };
  Tree = ObjectTree;
  SlideTimeline = CreateSlideTimeline(Editor);
  SlideTimeline->Name = "timeline";
  SlideTimeline->Editor = Editor;
  SlideTimeline->View = Editor->View;
  // SetGlobalKeyFrameTime stores the mode even when there is no timeline yet; here the new
  // timeline picks it up.
  SlideTimeline->GlobalTime = mGlobalTime;
  SlideTimeline->SetPropList(propList);
  SlideTimeline->SetObjectTree(ObjectTree);
  Timeline = SlideTimeline;
}

void TObjectEditorPanes::SetProject(TOptionsStore* project) {
  // The cast fails quietly for a property list of another class, and that list then gets no store.
  if (auto* propList = dynamic_cast<TSlmObjectPropList*>(PropList)) propList->Store = project;
}

void TObjectEditorPanes::RouteViewMouse() {
  TSlideView3D* view = Editor->View;
  if (view == nullptr) return;
  // Must run before CreateContent asks GetSlideViewExtras for the overlay, since the scroll bars,
  // their corner and the grip take their frames from it.
  view->Events()->AddHandler(kCtlMouse, Editor);
  // The controls over the view take its mouse first; what they leave reaches the editor. The view
  // holds the overlay.
  TSlmSlideViewExtras* overlay = New<TSlmSlideViewExtras>(view);
  overlay->Services = GetControlFormServices(Editor);
  TSlmObjectEditor* editor = Editor;
  overlay->OnMouse = [editor](TMouseData* mouse) { editor->ViewMouse(mouse); };
  // Gives up the reference from New; the view's own reference keeps the overlay alive from here
  // on.
  overlay->Free();
}

void TObjectEditorPanes::FillTree(TSlmObjectProps* root) {
  if (ObjectTree == nullptr) return;
  // Source and view are set before the root, so the tree already has both when it takes in the new
  // states.
  ObjectTree->Source = Editor->Source;
  ObjectTree->View = Editor->View;
  ObjectTree->SetRoot(root);
  // Until the keyframe timeline writes it, the slide is marked as shown here, so that a refill
  // after a commit keeps the focus and the selection instead of starting over.
  if (root != nullptr && root->Node != nullptr && root->Node->FindKey(u"$trackpos") == nullptr)
    root->ObtainObjectKey(u"$trackpos")->SetValue(DecimalText(static_cast<int64_t>(mTime)));
  ShowTreeSelection();
}

// The root is taken away while the tree still has its source. The remembered focus name goes too;
// otherwise an object of the same name in the next slide would be shown as focused.
void TObjectEditorPanes::UnbindTree() {
  if (ObjectTree) {
    ObjectTree->SetRoot(nullptr);
    ObjectTree->Source = nullptr;
  }
  mFocusedName.clear();
}

TSlmObjectProps* TObjectEditorPanes::GetFocusedObject() { return ObjectTree ? ObjectTree->GetCurrentObject() : nullptr; }

// The state is looked up in the tree by its GUID, and the view and property list are refreshed
// from what the tree then reports.
void TObjectEditorPanes::SetFocusedObject(TSlmObjectProps* state) {
  if (ObjectTree == nullptr) return;
  ObjectTree->FocusObjectById(state ? state->GUID.ToWide() : u"");
  ShowTreeSelection();
}

void TObjectEditorPanes::SelectOnly(TSlmObjectProps* state) {
  if (ObjectTree == nullptr) return;
  ObjectTree->SelectOnlyById(state ? state->GUID.ToWide() : u"");
  ShowTreeSelection();
}

void TObjectEditorPanes::ToggleSelected(TSlmObjectProps* state) {
  if (ObjectTree == nullptr || state == nullptr) return;
  // The new state is worked out before the tree is changed. The focus moves to an object that is
  // switched on; switching one off does not set the focus.
  const bool on = !state->IsSelected();
  ObjectTree->SetObjectSelected(state, on);
  if (on) ObjectTree->FocusObjectById(state->GUID.ToWide());
  ShowTreeSelection();
}

void TObjectEditorPanes::ClearSelection() { SelectOnly(nullptr); }

void TObjectEditorPanes::SetSelection(const std::vector<TSlmObjectProps*>& states) {
  if (ObjectTree == nullptr) return;
  // The update bracket lets the list take the whole change as one step, and the view and property
  // list are refreshed once after it closes. The first state gets the focus; an empty vector just
  // deselects everything.
  ObjectTree->List->BeginUpdate();
  ObjectTree->List->DeselectAll();
  for (TSlmObjectProps* state : states) ObjectTree->SetObjectSelected(state, true);
  if (!states.empty()) ObjectTree->FocusObjectById(states.front()->GUID.ToWide());
  ObjectTree->List->EndUpdate();
  ShowTreeSelection();
}

void TObjectEditorPanes::FocusTree() {
  if (ObjectTree && ObjectTree->List) ObjectTree->List->SetFocus();
}

void TObjectEditorPanes::ShowTreeSelection() {
  // The name has to be stored before ShowSelection runs, which compares it with the selected
  // states to find the focused one. Changing the tree without coming through here leaves the old
  // name in use.
  mFocusedName = StateName(GetFocusedObject());
  ShowSelection();
}

void TObjectEditorPanes::BindTimeline(TSlmEditorSrc* source, int32_t slideIndex) {
  // Playback is stopped before the source and the index change, so the timeline does not run on
  // into another slide. The time is set afterwards, by LoadSlide.
  mTime = 0;
  mFocusedName.clear();
  if (SlideTimeline == nullptr) return;
  SlideTimeline->SetPlaying(false);
  SlideTimeline->Source = source;
  SlideTimeline->SlideIndex = slideIndex;
}

// The timeline's own position counts when there is one; mTime serves panes without a timeline.
double TObjectEditorPanes::GetTimelineTime() { return SlideTimeline ? SlideTimeline->TrackPos : mTime; }

void TObjectEditorPanes::SetTimelineTime(double time) {
  // mTime is stored in either case because FillTree writes it to a slide that has no "$trackpos"
  // yet.
  mTime = time;
  if (SlideTimeline) SlideTimeline->SetTrackPos(time);
}

void TObjectEditorPanes::RebuildTimelineRows() {
  if (SlideTimeline) SlideTimeline->Refresh();
}

bool TObjectEditorPanes::TimelineCommand(bool execute, int32_t command) {
  // Without a timeline the command is reported as not handled; the queries below answer false in
  // the same way.
  return SlideTimeline != nullptr && SlideTimeline->ExecuteCommand(execute, command);
}

bool TObjectEditorPanes::CanCentre() { return SlideTimeline != nullptr && SlideTimeline->CanCentre(); }

void TObjectEditorPanes::CentreKeyFramesAtCursor() {
  if (SlideTimeline) SlideTimeline->CentreKeyFramesAtCursor();
}

bool TObjectEditorPanes::IsPlaying() { return SlideTimeline != nullptr && SlideTimeline->Playing; }

void TObjectEditorPanes::SetPlaying(bool playing) {
  if (SlideTimeline) SlideTimeline->SetPlaying(playing);
}

bool TObjectEditorPanes::CancelKeyFrameDrag() { return SlideTimeline != nullptr && SlideTimeline->CancelKeyFrameDrag(); }

void TObjectEditorPanes::SetGlobalKeyFrameTime(bool global) {
  mGlobalTime = global;
  if (SlideTimeline) SlideTimeline->SetGlobalTime(global);
}

int32_t TObjectEditorPanes::GetPropListTab() {
  auto* propList = dynamic_cast<TSlmObjectPropList*>(PropList);
  return propList ? propList->GetTab() : 0;
}

void TObjectEditorPanes::RefreshAnimated() {
  if (auto* propList = dynamic_cast<TSlmObjectPropList*>(PropList)) propList->RefreshAnimated();
}

// The property list edits the selected objects.
void TObjectEditorPanes::ShowSelectionInPropList(const std::vector<TSlmObjectProps*>& selected) {
  if (auto* propList = dynamic_cast<TSlmObjectPropList*>(PropList)) propList->SetObjects(selected);
}

bool TObjectEditorPanes::HasPropertyFocus() {
  // Follows the chain of focused children down from the property list, so an edit field nested
  // inside the list counts as well as the list itself.
  for (TFrameControl* c = PropList; c != nullptr; c = c->FocusedChild())
    if (c->Focused()) return true;
  return false;
}

void TObjectEditorPanes::ShowSelection() {
  TSlideView3D* view = Editor->View;
  if (view == nullptr) return;
  std::vector<TSlmObjectProps*> selected;
  int32_t focus = -1;
  ForEachState(Editor->GetSlideRoot(), [&](TSlmObjectProps* s) {
    // The slide's own state has no parent and is left out, as it is not an object to outline.
    if (!s->IsSelected() || s->Parent == nullptr) return;
    // The index is taken before the state is appended, so it is the place the state is about to
    // get: with one state already collected the focused one gets 1. If two selected states share
    // the name the later one wins, and -1 remains when the focused object is not selected.
    if (StateName(s) == mFocusedName) focus = static_cast<int32_t>(selected.size());
    selected.push_back(s);
  });
  view->SetOutlined(selected, focus);
  ShowSelectionInPropList(selected);
}

// --- the component ---------------------------------------------------------------------------------

TSlmObjectEditor::TSlmObjectEditor(TFrameControl* host, bool fitToHost, bool fullMode, bool captionMode)
    : TFormComponent(host, fitToHost), FullMode(fullMode), CaptionMode(captionMode) {}

TSlmObjectEditor* CreateObjectEditor(TFrameControl* host, bool fullMode, bool captionMode) {
  return CreateFormComponent<TSlmObjectEditor>(host, true, true, fullMode, captionMode);
}

void TSlmObjectEditor::Dispose() {
  // Handled outside the Released test and guarded by its own handle, which is set to nil so that a
  // second call does nothing. The back pointer is cleared before the window is destroyed, so a
  // message arriving during destruction finds no editor.
  if (mClipboardWatch) {
    platform::ChangeClipboardChain(mClipboardWatch, nullptr);
    platform::SetWindowLongPtr(mClipboardWatch, platform::GWLP_USERDATA, 0);
    platform::DestroyWindow(mClipboardWatch);
    mClipboardWatch = nullptr;
  }
  if (!Released()) {
    // The handler is detached before anything is freed, so a tree change cannot reach a half
    // dismantled editor. The source itself is not freed: the editor does not own it.
    if (Source && mSubscribed) Source->Events->DetachHandler(this);
    mSubscribed = false;
    Source = nullptr;
    if (DragTool) DragTool->Free();
    DragTool = nullptr;
    if (ProbeTool) ProbeTool->Free();
    ProbeTool = nullptr;
    if (Panes) Panes->Free();
    Panes = nullptr;
    // The tools button's tags release the menu helper.
    ToolsMenu = nullptr;
    // The bars let go of their items here; the items themselves die with their hosts.
    for (TToolBarHelper** bar : {&TopToolbar, &BottomRightToolbar}) {
      if (*bar) (*bar)->Free();
      *bar = nullptr;
    }
    // The store goes before the tool controls, because its item factory came from them.
    if (ToolbarStore) ToolbarStore->Free();
    ToolbarStore = nullptr;
    if (ToolControls) ToolControls->Free();
    ToolControls = nullptr;
  }
  TFormComponent::Dispose();
}

void TSlmObjectEditor::CreateContent() {
  LanguageSection = u"Objects";
  IgnoreNonSelected = false;
  // Scaled pixels, so the threshold grows with the display scaling.
  DragThreshold = ScaleX(4);
  LoadObjectEditorCursors();
  Panes = CreateObjectEditorPanesHook ? CreateObjectEditorPanesHook(this) : New<TObjectEditorPanes>(this);

  std::vector<TMenuDesc*> menus = {BuildShortcutsMenu(), BuildObjectMenu(true)};
  Shortcuts = BuildShortcutTable(menus);
  for (TMenuDesc* menu : menus)
    if (menu) menu->Free();

  TopBar = CreateFramePanel(CreateChildFrame(), nullptr);
  TopBar->Name = "top";
  TopToolbar = CreateToolBar(TopBar, u"top", true);
  TopToolbar->BeginUpdate();
  TopToolbar->SetMargins(TRect{Scale(6), Scale(4), Scale(6), Scale(4)});
  TopToolbar->OnItemClick = [this](TToolBarHelper* toolbar, int32_t index) { ToolbarClick(toolbar, index); };
  const auto addSpacer = [this](TToolBarHelper* toolbar, int32_t width) {
    if (TFrameControl* spacer = toolbar->AddCustomItem(toolbar->GetItemCount(), &CreateToolBarSpacer, {}, u"spacer"))
      spacer->SetSize(Scale(width), spacer->Height());
  };
  // Command 0 in the list marks a divider. Every other item becomes a button named "cmd:" and its
  // number, and from that name ToolbarClick and UpdateToolbarState get the command back, so the
  // form of the name must stay the same in all three places.
  for (const TEditorToolItem& item : EditorTopToolItems()) {
    if (item.Command == 0) {
      TopToolbar->AddCustomItem(TopToolbar->GetItemCount(), &CreateToolDivider, {}, u"separator");
      addSpacer(TopToolbar, kToolSpacer);
      continue;
    }
    const std::u16string name = u"cmd:" + DecimalText(item.Command);
    TFrameControl* button =
        TopToolbar->AddCustomItem(TopToolbar->GetItemCount(), &CreateToolSpeedButton, ToolIconField(item.Picture), name);
    ShowToolPicture(dynamic_cast<TFrameSpeedButton*>(button), item);
    if (item.Command == kCmdEditorGrid) {
      GridButton = dynamic_cast<TFrameSpeedButton*>(button);
      continue;  // the grid options button follows at once
    }
    addSpacer(TopToolbar, kToolSpacer);
    if (item.Command == kCmdEditorGridOptions) {
      // The zoom box is made when the grid options item comes by. CreateContent later sets its
      // text without testing for nil, so the tool list must keep that item.
      ZoomBox = CreateFrameEdit(TopBar->CreateChildFrame(), nullptr);
      ZoomBox->Name = "edit_scale";
      ZoomBox->SetTabStop(true);
      ZoomBox->SetSize(Scale(kZoomBoxWidth), ZoomBox->Height());
      ZoomBox->Events()->AddHandlers({kCtlChange, kCtlFocusChanged, kCtlMouse}, this);
      // Focus and mouse events can arise at the inner text control as well as at the box, so both
      // are watched. Changes are taken from the box alone, so that one edit is not handled twice.
      ZoomBox->TextControl()->Events()->AddHandlers({kCtlFocusChanged, kCtlMouse}, this);
      TopToolbar->InsertItem(TopToolbar->GetItemCount(), u"edit_scale", false, false, ZoomBox);
      addSpacer(TopToolbar, kToolSpacer);
    }
  }
  if (_AllocFrameSpeedButton) {
    // The button factory is a function pointer that may be unset; the bar then has no close
    // button. The name "cmd:111" sends a click through the same path as the other commands.
    CloseButton = _AllocFrameSpeedButton(TopBar->CreateChildFrame(), nullptr);
    CloseButton->Name = "cmd:111";
    if (TFrameCaption* caption = CloseButton->CaptionControl())
      caption->SetCaption(Lang(u"Common", u"BtnClose", u"?Close"));
    CloseButton->SetAutoWidth(true);
    CloseButton->SetTabStop(false);
    CloseButton->SetSize(std::max(CloseButton->GetPreferredWidth(), Scale(60)), CloseButton->Height());
    TopToolbar->InsertItem(TopToolbar->GetItemCount(), u"cmd:111", false, true, CloseButton);
    addSpacer(TopToolbar, kToolSpacer);
  }
  TopToolbar->EndUpdate();
  SlideSwitch = CreateFrameLeftRightButton(TopBar->CreateChildFrame());

  View = CreateFormComponent<TSlideView3D>(this, false, true);
  // Source is read at each call, so the view follows a change of source, and gets nil while there
  // is none.
  View->SectionCallback = [this](const std::u16string& name, TSlideView3D*) -> TIniList* {
    return Source ? Source->GetSection(name) : nullptr;
  };
  // A provisional size; ApplyDesignScreen replaces it with one fitted to the project once a source
  // is set.
  const TPoint primary = kxscreen::GetScreen()->GetPrimarySize();
  View->SetShowSize(primary.X, primary.Y);
  View->CentreMark = LoadImageFromStream(ResCentralPoint(), u".bmp", true);
  View->Events()->AddHandler(kCtlUnhandledKey, this);
  Panes->RouteViewMouse();
  // Two helpers, each with its own object list and drag mode, so what is set in one does not
  // disturb the other. Both need the view to exist.
  DragTool = New<TSlideViewDragDropHelper>(View);
  ProbeTool = New<TSlideViewDragDropHelper>(View);
  // The scroll bars, their corner and the corner grip are drawn over the view, on its overlay.
  TSlmSlideViewExtras* overlay = GetSlideViewExtras(View);
  auto overlayFrame = [this, overlay]() -> TDrawFrame* {
    // Falls back to a child frame of the editor when there is no overlay or it gives no frame, so
    // the bars are created either way.
    TDrawFrame* frame = overlay != nullptr ? overlay->NewOverlayFrame() : nullptr;
    return frame != nullptr ? frame : CreateChildFrame();
  };
  HorzScroll = CreateHorzScrollBar(overlayFrame(), nullptr);
  VertScroll = CreateVertScrollBar(overlayFrame(), nullptr);
  for (TFrameScrollBar* bar : {HorzScroll, VertScroll}) {
    if (bar == nullptr) continue;
    bar->SetParams(0.5f, kScrollThumb);
    bar->Events()->AddHandler(kCtlChange, this);
  }
  Corner = CreateFramePanel(overlayFrame(), nullptr);
  CornerGrip = CreateFramePanel(overlayFrame(), nullptr);

  PropsPane = CreateFramePanel(CreateChildFrame(), nullptr);
  PropsPane->Name = "properties";
  // Runs after the view, its overlay and PropsPane are made, because the panes put their controls
  // there and keep pointers to them.
  Panes->CreatePanes();
  Panes->SetProject(Project);
  TimelineSplitter = CreateFramePanel(CreateChildFrame(), nullptr);
  ListSplitter = CreateFramePanel(PropsPane->CreateChildFrame(), nullptr);
  PaneSplitter = CreateFramePanel(PropsPane->CreateChildFrame(), nullptr);
  for (TFramePanel* panel : {TimelineSplitter, CornerGrip, ListSplitter, PaneSplitter})
    panel->Events()->AddHandler(kCtlAfterMove, this);

  BottomBar = CreateFramePanel(CreateChildFrame(), nullptr);
  BottomLine = CreateFramePanel(BottomBar->CreateChildFrame(), nullptr);
  BottomLine->SetColor(kBottomLineColor);
  BottomLeft = CreateFramePanel(BottomBar->CreateChildFrame(), nullptr);
  BottomLeft->Name = "bottom-left";
  BottomLeft->SetColor(0);
  BottomLeft->SetEnabled(FullMode);
  BottomRight = CreateFramePanel(BottomBar->CreateChildFrame(), nullptr);
  BottomRight->Name = "bottom-right";
  BottomRight->SetColor(0);

  // The bottom-left items are the main window's own, defined beside the program; the editor's
  // layout document says which of them it shows.
  const TObjectEditorProcessState& state = ObjectEditorProcessState();
  // Either document may be missing: without definitions the helpers are built with a nil section,
  // and without a layout the bar holds just the spacer and the status panel added below.
  TRef<TIniFile> definitions = ReadToolbarDocument(state.ToolbarConfPath);
  TIniSection* section = definitions ? definitions->FindSection(u"Settings") : nullptr;
  ToolControls = New<TToolControlHelper>(section);
  ToolbarStore = New<TToolBarStore>(section);
  ToolbarStore->ItemFactory = ToolControls->Factory();
  const TRect bottomMargins{Scale(5), Scale(3), Scale(5), Scale(2)};
  if (TToolBarHelper* bar = ToolbarStore->AddToolBar(u"bottom-left", BottomLeft, kToolAlignLeft, kToolBarKind)) {
    bar->BeginUpdate();
    bar->SetMargins(bottomMargins);
    bar->SetSpacing(Scale(7));
    bar->OnItemClick = [this](TToolBarHelper* toolbar, int32_t index) { ToolbarClick(toolbar, index); };
    TRef<TIniFile> layout = ReadToolbarDocument(state.DefaultToolbarPath);
    ToolbarStore->LoadToolBar(u"bottom-left", layout ? layout->FindSection(u"bottom-left") : nullptr, u"item");
    bar->AddCustomItem(bar->GetItemCount(), &CreateToolBarSpacer, {}, u"spacer");
    StatusPanel = CreateFramePanel(BottomLeft->CreateChildFrame(), nullptr);
    StatusPanel->Name = "status";
    StatusPanel->SetColor(0);
    bar->InsertItem(bar->GetItemCount(), u"status", false, false, StatusPanel);
    bar->EndUpdate();
  }

  BottomRightToolbar = CreateToolBar(BottomRight, u"bottom-right", true);
  BottomRightToolbar->BeginUpdate();
  BottomRightToolbar->SetMargins(bottomMargins);
  BottomRightToolbar->OnItemClick = [this](TToolBarHelper* toolbar, int32_t index) { ToolbarClick(toolbar, index); };
  if (_AllocFrameSpeedButton) {
    ToolsButton = _AllocFrameSpeedButton(BottomRight->CreateChildFrame(), nullptr);
    ToolsButton->Name = "TOOLS";
    if (TFrameCaption* caption = ToolsButton->CaptionControl())
      caption->SetCaption(Lang(LanguageSection, u"Button_Tools", u"?Tools"));
    ToolsButton->SetAutoWidth(true);
    ToolsButton->SetTabStop(false);
    ToolsButton->SetSize(std::max(ToolsButton->GetPreferredWidth(), Scale(60)), ToolsButton->Height());
    BottomRightToolbar->InsertItem(0, u"TOOLS", false, true, ToolsButton);
  }
  addSpacer(BottomRightToolbar, kToolSpacer);
  BottomRightToolbar->EndUpdate();

  ZoomBox->SetText(u"100%");
  SetHints();
  Panes->FocusTree();
  WatchClipboard();
  // Comes last, as it walks the finished top bar and asks for the state of each command.
  UpdateToolbarState();
}

namespace {

constexpr char16_t kEditorClipboardWatchClass[] = u"TSlmObjectEditorClipboardWatch";

}  // namespace

void TSlmObjectEditor::WatchClipboard() {
  if (mClipboardWatch) return;
  // The class is registered once and shared by later editors. Its window procedure therefore
  // captures nothing and finds its own editor through the window's user data.
  platform::WNDCLASS existing;
  if (!platform::GetClassInfo(kEditorClipboardWatchClass, existing)) {
    platform::WNDCLASS wc;
    wc.ClassName = kEditorClipboardWatchClass;
    wc.WndProc = platform::MakeWndProc([](HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
      if (message == platform::WM_DRAWCLIPBOARD) {
        // The user data is zero until the creation code below sets it, and again after Dispose
        // clears it; a clipboard message in between is taken without touching an editor.
        if (auto* editor = reinterpret_cast<TSlmObjectEditor*>(platform::GetWindowLongPtr(window, platform::GWLP_USERDATA)))
          editor->UpdateToolbarState();
        return platform::LRESULT(0);
      }
      return platform::DefWindowProc(window, message, wParam, lParam);
    });
    platform::RegisterClass(wc);
  }
  mClipboardWatch = platform::CreateWindowEx(0, kEditorClipboardWatchClass, u"", 0, 0, 0, 0, 0, platform::HWND_MESSAGE, 0, nullptr);
  if (!mClipboardWatch) return;
  // The pointer is stored before the window joins the viewer chain, so that the first clipboard
  // message already finds the editor.
  platform::SetWindowLongPtr(mClipboardWatch, platform::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
  platform::SetClipboardViewer(mClipboardWatch);
}

void TSlmObjectEditor::SetProject(TOptionsStore* project) {
  // May be called before the panes exist; CreateContent then hands the stored project on to them.
  Project = project;
  if (Panes) Panes->SetProject(project);
}

TSlmObjectProps* TSlmObjectEditor::GetSlideRoot() {
  TSlmSlide* slide = View ? View->GetSlide() : nullptr;
  return slide ? slide->Props : nullptr;
}

TSlmObjectProps* TSlmObjectEditor::GetSelectedObject() { return Panes ? Panes->GetFocusedObject() : nullptr; }

void TSlmObjectEditor::UpdateToolbarState() {
  // ToolbarHold lets SourceChanged make several changes and refresh the buttons once at its end.
  if (ToolbarHold > 0 || TopToolbar == nullptr) return;
  for (int32_t i = 0; i < TopToolbar->GetItemCount(); ++i) {
    auto* button = dynamic_cast<TFrameSpeedButton*>(TopToolbar->GetItemControl(i));
    const std::u16string name = TopToolbar->GetItemName(i);
    if (button == nullptr || name.compare(0, 4, u"cmd:") != 0) continue;
    // The grid button shows the view's own setting and does not ask GetCommandState.
    if (button == GridButton) {
      button->SetDown(View && View->GridVisible);
      continue;
    }
    int32_t command = 0;
    // Reads the number after "cmd:", so "cmd:300" gives 300. The limit stops the loop before the
    // value can overflow: the largest result is 999999.
    for (size_t k = 4; k < name.size() && command < 100000; ++k) command = command * 10 + (name[k] - u'0');
    uint8_t check = kMenuCheckNone;
    button->SetEnabled(GetCommandState(command, check));
    button->SetDown(check == kMenuCheckMark || check == kMenuCheckedRadio);
  }
}

const std::vector<TEditorToolItem>& EditorTopToolItems() {
  // Order matters here. CreateContent puts no spacer after BTNGRID, because BTNGRIDCUST is to
  // stand directly beside it, and the zoom box follows BTNGRIDCUST.
  static const std::vector<TEditorToolItem> items = {
      {u"ADDVIDEO", 6},   {u"ADDMASK", 7},    {u"ADDFRAME", 5},   {u"ADDBUTTON", 2},  {u"ADDTEXT", 4},
      {u"ADDBOX", 3},     {u"ADDIMAGE", 1},   {u"separator", 0},  {u"BTNUNDO", 300},  {u"BTNREDO", 301},
      {u"separator", 0},  {u"BTNCOPY", 101},  {u"BTNCUT", 100},   {u"BTNPASTE", 102}, {u"BTNDELETE", 103},
      {u"separator", 0},  {u"BTNGRID", kCmdEditorGrid}, {u"BTNGRIDCUST", kCmdEditorGridOptions}, {u"separator", 0}};
  return items;
}

void TSlmObjectEditor::ToolbarClick(TToolBarHelper* toolbar, int32_t index) {
  if (toolbar == nullptr) return;
  const std::u16string name = toolbar->GetItemName(index);
  if (toolbar == BottomRightToolbar) {
    if (name == u"TOOLS") ShowToolsMenu();
    return;
  }
  if (toolbar == TopToolbar) {
    if (name.size() <= 4 || name.compare(0, 4, u"cmd:") != 0) return;
    int32_t command = 0;
    for (size_t i = 4; i < name.size(); ++i) {
      // Any character other than a digit rejects the whole name, and so does a number that has
      // grown past 100000 with digits still to come, so a malformed name never runs a command.
      if (name[i] < u'0' || name[i] > u'9' || command > 100000) return;
      command = command * 10 + (name[i] - u'0');
    }
    // This command opens a menu to choose from; the others run at once.
    if (command == kCmdAddMask) ShowAddMaskMenu();
    else ExecuteCommand(command);
    return;
  }
  if (ToolbarStore && toolbar == ToolbarStore->FindToolBar(u"bottom-left")) {
    if (!FullMode || !OnToolbarItem || name.empty()) return;
    // The main window's command may rebuild or close this editor: nothing of it is used after
    // the call, and no reference is taken, so that its closing frees it once.
    OnToolbarItem(toolbar->GetItemControl(index), GetControlFormServices(this), name);
  }
}

// --- layout --------------------------------------------------------------------------------------

void TSlmObjectEditor::AfterResize() {
  Layout();
  TFormComponent::AfterResize();
}

void TSlmObjectEditor::Layout() {
  // Without a size or a view there is nothing to place. The first call that gets past this test
  // with room for the view also loads the slide.
  if (Width() < 1 || Height() < 1 || View == nullptr) return;
  View->AdjustLock(1);
  // While this is above 0, ResizePanelMoved and the scroll bar handler ignore the events that
  // placing the controls sets off. Without it Layout would take its own moves for the user's and
  // call itself again.
  ++LayoutDepth;
  const int32_t width = Width();
  const int32_t height = Height();
  const int32_t topHeight = Scale(kTopBarHeight);
  const int32_t bottomHeight = Scale(kBottomBarHeight);
  PlaceControl(TopBar, 0, 0, width, topHeight);
  // In a very low window the bottom bar stops at the lower edge of the top bar instead of sliding
  // up over it.
  const int32_t bottomTop = std::max(topHeight, height - bottomHeight);
  PlaceControl(BottomBar, 0, bottomTop, width, height);
  PlaceControl(BottomLine, 0, 0, width, 1);

  // Top bar: the tool bar places its items from the left; the slide switch sits at the right end.
  if (SlideSwitch) {
    const int32_t w = std::max(SlideSwitch->GetPreferredWidth(), Scale(40));
    const int32_t h = std::min(topHeight, std::max(SlideSwitch->GetPreferredHeight(w), Scale(22)));
    PlaceControl(SlideSwitch, width - Scale(10) - w, (topHeight - h) / 2, width - Scale(10), (topHeight - h) / 2 + h);
  }

  // The properties pane at the right, the view area left of it between the bars.
  const int32_t propsWidth = std::min(std::max(PropsWidth, Scale(kMinPropsWidth)), width);
  // The pane takes the stored width, at least 280 scaled, but no more than the window: a window
  // 250 wide gives it 250 and leaves the view 0. PropsWidth itself is not changed, so the pane
  // gets its width back when the window grows.
  const int32_t areaRight = width - propsWidth;
  const int32_t areaTop = topHeight;
  const int32_t areaBottom = bottomTop;
  const int32_t areaHeight = std::max(0, areaBottom - areaTop);
  PlaceControl(PropsPane, areaRight, areaTop, width, areaBottom);

  // The minimum gives way to the room there is: with 500 between the bars a stored 40 becomes 80,
  // but with 60 between them the timeline gets 60 and the view nothing.
  const int32_t timelineHeight = std::min(std::max(TimelineHeight, Scale(kMinTimelineHeight)), areaHeight);
  const int32_t timelineTop = areaBottom - timelineHeight;
  // A scroll bar may keep a thickness of its own.
  int32_t bar = Scale(kScrollBarSize);
  if (HorzScroll) {
    int32_t length = 100;
    HorzScroll->ConstrainSize(length, bar);
  }
  // The view fills the area above the timeline; the scroll bars lie over its right and bottom
  // edges, placed in the view's own coordinates.
  const int32_t viewWidth = std::max(0, areaRight);
  const int32_t viewHeight = std::max(0, timelineTop - areaTop);
  const int32_t hBarTop = std::max(0, viewHeight - bar);
  const int32_t vBarLeft = std::max(0, viewWidth - bar);
  PlaceControl(HorzScroll, 0, hBarTop, vBarLeft, viewHeight);
  PlaceControl(VertScroll, vBarLeft, 0, viewWidth, hBarTop);
  PlaceControl(Corner, vBarLeft, hBarTop, viewWidth, viewHeight);
  PlaceControl(CornerGrip, vBarLeft, hBarTop, viewWidth, viewHeight);
  if (Panes && Panes->Timeline) PlaceControl(Panes->Timeline, 0, timelineTop, areaRight, areaBottom);
  PlaceControl(TimelineSplitter, 0, timelineTop, areaRight, timelineTop + Scale(kSplitterSize));

  // Inside the properties pane: the list from the top, its splitter, the tree below.
  const int32_t paneHeight = areaHeight;
  // The room kept for the tree comes before the list's minimum. At scale 1, a pane 500 high with a
  // stored 450 gives the list 400; a pane 200 high gives it 100 although its minimum is 160; a
  // pane 80 high gives it 0.
  const int32_t listHeight =
      std::max(0, std::min(std::max(PropListHeight, Scale(kMinPropListHeight)), paneHeight - Scale(kTreeRoom)));
  if (Panes && Panes->PropList) PlaceControl(Panes->PropList, 0, 0, propsWidth, listHeight);
  PlaceControl(ListSplitter, 1, listHeight, propsWidth, listHeight + Scale(kSplitterSize));
  if (Panes && Panes->Tree) PlaceControl(Panes->Tree, 0, listHeight + Scale(kSplitterSize), propsWidth, paneHeight);
  PlaceControl(PaneSplitter, 0, 0, Scale(kSplitterSize) / 2, paneHeight);

  // Both bottom hosts take the timeline's width.
  PlaceControl(BottomLeft, Scale(5), 1, areaRight, bottomHeight);
  PlaceControl(BottomRight, areaRight, 1, width - Scale(5), bottomHeight);
  PlaceControl(View, 0, areaTop, areaRight, timelineTop);
  // The margins are the strips the scroll bars cover: the bar's thickness, or the whole width or
  // height when the view is smaller than that.
  View->SetMargins(TRect{0, 0, viewWidth - vBarLeft, viewHeight - hBarTop});
  // A source may be set before the editor has a size; SetSource then leaves the loading to this
  // place. Loaded is set first, so this block runs once.
  if (!Loaded && View->Width() > 0 && View->Height() > 0) {
    Loaded = true;
    if (Source) LoadSlide();
    if (ZoomBox) ZoomBox->Invalidate();
  }
  if (Loaded) View->Redraw(true);
  --LayoutDepth;
  View->Unlock();
}

void TSlmObjectEditor::ResizePanelMoved(TFrameControl* panel) {
  // Moves made by Layout itself are ignored; what remains is a drag of one of the panels.
  if (panel == nullptr || LayoutDepth > 0) return;
  const TRect r = panel->BoundsRect();
  const int32_t viewHeight = (BottomBar ? BottomBar->BoundsRect().Top : Height()) - Scale(kTopBarHeight);
  if (panel == TimelineSplitter) {
    // Turns the splitter's top back into the height Layout works from. With the bottom bar at 700
    // and a top bar of 34, the area is 666 high; a splitter dragged to 500 gives 666 - 466 = 200,
    // and Layout puts it at 700 - 200 = 500 again.
    TimelineHeight = viewHeight - (r.Top - Scale(kTopBarHeight));
  } else if (panel == CornerGrip) {
    // The grip lies on the view's overlay: its bounds are in the view's coordinates.
    const TRect view = View ? View->BoundsRect() : TRect{};
    PropsWidth = Width() - (r.Right + view.Left);
    TimelineHeight = viewHeight - (r.Bottom + view.Top - Scale(kTopBarHeight));
  } else if (panel == ListSplitter) {
    PropListHeight = r.Top;
  } else if (panel == PaneSplitter) {
    // The splitter's position counts from the pane's left edge while the right edge stays put:
    // dragged to -20 in a pane 280 wide, it gives 300.
    PropsWidth = PropsPane->Width() - r.Left;
  } else {
    return;
  }
  // The sizes are stored as dragged. Layout limits them and brings a panel that went too far back
  // into place.
  Layout();
}

// --- binding -------------------------------------------------------------------------------------

void TSlmObjectEditor::ClearTools() {
  // Both helpers list objects that belong to the open slide, so this has to run before the slide
  // is reloaded or closed. A drag in progress ends here.
  if (DragTool) DragTool->SetObject(nullptr);
  if (ProbeTool) ProbeTool->SetObject(nullptr);
  DragState = kEditorDragIdle;
}

void TSlmObjectEditor::SetSource(TSlmEditorSrc* source) {
  ClearTools();
  if (source) {
    // mSubscribed tells whether a handler is attached, so setting the same source again does not
    // leave two of them.
    if (Source && mSubscribed) Source->Events->DetachHandler(this);
    mSubscribed = false;
    Source = source;
    UpdateCaption();
    ApplyDesignScreen();
    Source->GetSlideTimes(Source->GetSlideIndex(), SlideTimes);
    ShowDuration();
    SlideStart = Source->GetSlideStart(Source->GetSlideIndex());
    SlideCountSeen = Source->GetSlideCount();
    // Binding resets the time to 0, so it must come before LoadSlide, which sets the saved
    // position.
    if (Panes) Panes->BindTimeline(Source, Source->GetSlideIndex());
    if (Loaded) LoadSlide();
    // Attached last, so no tree change can come in while the editor is half bound.
    Source->Events->AddHandler(kEditorTreeChanged, this);
    mSubscribed = true;
  } else {
    if (Source && mSubscribed) Source->Events->DetachHandler(this);
    mSubscribed = false;
    Source = nullptr;
    // Tree and timeline let go of the slide's states before the view closes the slide.
    if (Panes) Panes->UnbindTree();
    if (Panes && Panes->SlideTimeline) Panes->SlideTimeline->SlideClosing();
    if (Loaded && View) View->CloseSlide();
    UpdateCaption();
  }
  UpdateToolbarState();
}

void TSlmObjectEditor::LoadSlide() {
  if (Source == nullptr || View == nullptr) return;
  int32_t position = 0;
  if (TIniList* section = Source->GetSection(Source->GetSectionName())) {
    if (TIniObject* root = section->FindObjectOfClass(u"Container", u"Root")) {
      // The position last saved with the slide, 0 when there is none. Narrowing char by char is
      // enough for digits, and atoi stops at the first character that is not one.
      const std::u16string text = root->ReadString(u"$trackpos", u"0");
      const std::string bytes(text.begin(), text.end());
      position = std::atoi(bytes.c_str());
    }
  }
  View->AdjustLock(1);
  // The timeline is told before the view opens the slide, while the old states are still there.
  if (Panes && Panes->SlideTimeline) Panes->SlideTimeline->SlideClosing();
  View->OpenSlide(Source->GetSlideIndex(), Source->GetSlideCount(), position, SlideStart, SlideTimes);
  if (Panes) {
    // The time is set before the tree is filled, since FillTree writes it to a slide that has no
    // saved position.
    Panes->SetTimelineTime(position);
    Panes->FillTree(GetSlideRoot());
  }
  View->Unlock();
}

void TSlmObjectEditor::ApplyDesignScreen() {
  int32_t width = 0;
  int32_t height = 0;
  bool full = true;
  // Without a source, or with a size that makes no sense, the primary screen at full size is used.
  if (Source == nullptr || !Source->GetScreenSize(width, height, full) || width <= 0 || height <= 0) {
    const TPoint primary = kxscreen::GetScreen()->GetPrimarySize();
    width = primary.X;
    height = primary.Y;
    full = true;
  }
  // SourceChanged calls this on each tree change; an unchanged design size ends here without
  // fitting the view again.
  if (width == ScreenWidth && height == ScreenHeight && full == ScreenFull) return;
  ScreenWidth = width;
  ScreenHeight = height;
  ScreenFull = full;
  TRect window;
  SafeGetBounds(GetControlFormServices(this), window);
  kxscreen::TScreen* screen = kxscreen::GetScreen();
  const kxscreen::TMonitor* monitor = screen->MonitorFromRect(window);
  // When no monitor is found the room equals the design size, so the ratio is 1 and the size is
  // kept.
  TRect whole{0, 0, width, height};
  TRect work = whole;
  if (monitor) {
    kxscreen::GetMonitorRect(monitor, whole);
    kxscreen::GetMonitorWorkArea(monitor, work);
  }
  const TPoint size = FitDesignScreen(width, height, full, whole, work);
  if (View) View->SetShowSize(size.X, size.Y);
}

void TSlmObjectEditor::ShowDuration() {
  // The duration shown is remembered, so the status panel is measured and the editor laid out
  // again just when the number changes.
  if (StatusPanel == nullptr || SlideTimes.FullDuration == ShownDuration) return;
  ShownDuration = SlideTimes.FullDuration;
  StatusPanel->SetCaption(FullDurationText(ShownDuration));
  // The panel takes its preferred width, shrinking as well as growing.
  StatusPanel->SetSize(StatusPanel->GetPreferredWidth(), StatusPanel->Height());
  if (TToolBarHelper* bar = ToolbarStore ? ToolbarStore->FindToolBar(u"bottom-left") : nullptr) bar->Realign();
  Layout();
}

std::u16string TSlmObjectEditor::CaptionText() {
  std::u16string caption = Lang(LanguageSection, u"M_Caption", u"?Objects and Animation");
  if (Source) {
    // The index counts from 0 and the caption from 1: index 2 of 5 slides fills in 3 and 5.
    const std::u16string slide = FormatLangText(Lang(LanguageSection, u"M_Caption_Slide", u"?Slide %1 of %2"),
                                                {DecimalText(Source->GetSlideIndex() + 1), DecimalText(Source->GetSlideCount())});
    caption += u" (" + slide + u")";
  }
  return caption;
}

void TSlmObjectEditor::UpdateCaption() {
  if (!CaptionMode) return;
  if (TFormServices* services = GetControlFormServices(this)) services->SetCaption(CaptionText());
}

void TSlmObjectEditor::SourceChanged() {
  TFormServices* services = GetControlFormServices(this);
  const int32_t count = Source->GetSlideCount();
  // With no slides left the form is closed before any lock or hold is taken, so there is nothing
  // to undo.
  if (count == 0) {
    if (services) services->CloseForm(true);
    return;
  }
  View->AdjustLock(1);
  ClearTools();
  ApplyDesignScreen();
  ++ToolbarHold;
  if (count != SlideCountSeen) {
    SlideCountSeen = count;
    // The edited slide no longer exists. The hold and the view's lock are given back before the
    // form closes, as this return skips the code at the end that would release them.
    if (Source->GetSlideIndex() >= count) {
      --ToolbarHold;
      View->Unlock();
      if (services) services->CloseForm(true);
      return;
    }
    UpdateCaption();
  }
  Source->GetSlideTimes(Source->GetSlideIndex(), SlideTimes);
  ShowDuration();
  // Read before the reload, so the view comes back at the same moment of the slide.
  const double time = Panes ? Panes->GetTimelineTime() : 0;
  // A commit that keeps the objects needs no more than the time set again. In the other case the
  // objects are built anew, and the timeline must let go of the old states first.
  if (Source->CommitFlags & kCommitKeepObjects) {
    View->SetTime(time);
  } else {
    if (Panes && Panes->SlideTimeline) Panes->SlideTimeline->SlideClosing();
    View->ReloadSlide(count, SlideTimes, time);
  }
  if (Panes) {
    Panes->FillTree(GetSlideRoot());
    if ((Source->CommitFlags & kCommitKeepTimelineRows) == 0) Panes->RebuildTimelineRows();
  }
  // The buttons are refreshed once, when the last hold is gone.
  if (--ToolbarHold == 0) UpdateToolbarState();
  View->Unlock();
}

// --- events --------------------------------------------------------------------------------------

void TSlmObjectEditor::MouseEvent(TMouseData* mouse) { TFormComponent::MouseEvent(mouse); }

// Events are told apart by sender and code. A branch that handles one returns, and what is left
// goes to the base class; zoom box events go there as well after their own handling.
void TSlmObjectEditor::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Source && sender == Source && code == kEditorTreeChanged) {
    SourceChanged();
    return;
  }
  if (View && code == kCtlMouse &&
      (sender == View || (View->DeviceControl && sender == static_cast<TObject*>(static_cast<TFrameControl*>(View->DeviceControl))))) {
    ViewMouse(static_cast<TMouseData*>(param));
    return;
  }
  if (View && sender == View && code == kCtlUnhandledKey) {
    auto* key = static_cast<TKeyboardData*>(param);
    // Arrows never move the focus out of the view.
    if (key->Kind == kKeyRecordDown && key->Key >= 37 && key->Key <= 40) key->Handled = true;
    return;
  }
  if (ZoomBox && (sender == ZoomBox || sender == ZoomBox->TextControl())) {
    if (code == kCtlChange && sender == ZoomBox) {
      ZoomBoxChanged();
    } else if (code == kCtlFocusChanged) {
      // Focus passing between the box and its inner text control is not leaving it; the text is
      // updated once neither has the focus.
      if (!ZoomBox->Focused() && !ZoomBox->TextControl()->Focused()) UpdateScaleText();
    } else if (code == kCtlMouse) {
      auto* mouse = static_cast<TMouseData*>(param);
      // The wheel changes the zoom just while the box has the focus, so turning it over an
      // unfocused box does nothing.
      if (mouse->Kind == kMouseWheel && (ZoomBox->Focused() || ZoomBox->TextControl()->Focused())) {
        ShowZoomStep(mouse->WheelSteps);
      } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
        ShowZoomMenu();
      }
    }
    TFormComponent::HandleEvent(sender, code, param);
    return;
  }
  if ((sender == HorzScroll || sender == VertScroll) && code == kCtlChange) {
    // Bars moved by Layout can report a change too; these are not passed on as scrolling.
    if (LayoutDepth == 0) ScrollBarChanged();
    return;
  }
  if (code == kCtlAfterMove &&
      (sender == TimelineSplitter || sender == CornerGrip || sender == ListSplitter || sender == PaneSplitter)) {
    ResizePanelMoved(static_cast<TFrameControl*>(sender));
    return;
  }
  if (code == kMenuChosen) {
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    // Two menus are known by name because their items stand for clips or zoom values; any other
    // menu gives a command number, where 0 means none.
    if (menu && menu->Name() == u"clips") {
      VideoClipsChosen(UTF8ToWide(menu->GetSelectedKey()));
      return;
    }
    if (menu && menu->Name() == u"scale" && ZoomBox) {
      const int32_t index = menu->ChosenIndex();
      if (index >= 0 && index < menu->Count()) ZoomBox->SetText(menu->Item(index).Caption);
      return;
    }
    const int32_t command = menu ? menu->GetSelectedCommand() : 0;
    if (command > 0) ExecuteCommand(command);
    return;
  }
  TFormComponent::HandleEvent(sender, code, param);
}

}  // namespace slm
