// The objects-and-animation editor: one component that fills its host and edits the object tree of
// one slide. It lays out the 3D slide view with its scroll bars, the properties column, the keyframe
// timeline, the top bar with the zoom box and the bottom bar with the status panel; keeps them on
// the slide of its data source and turns the source's change event into reloads or redraws. Its
// interactive side (kvSlmObjectEditorMouse.cpp) selects and drags objects in the view, picks the
// cursor, turns keys into commands and steers the zoom and the pan.
//
// The objects tree, the property list, the keyframe timeline and the overlay controls of the view
// come later: they reach the editor through TObjectEditorPanes, whose base keeps the selection in
// the states' flags and leaves empty panels where those panes will sit. The commands
// (kvSlmObjectEditorCommands.cpp) run by id from the tool bars, the menus and the shortcuts, with
// their enabling and tick rules.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "platform/base/WinTypes.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameEdit;
class TFrameLeftRightButton;
class TIniObject;
class TFramePanel;
class TFrameScrollBar;
class TFrameSpeedButton;
class TMenuDesc;
class TOptionsStore;
class TSlideView3D;
class TSlideTimeline;
class TSlideViewDragDropHelper;
class TSlmObjectEditor;
class TSlmObjectProps;
class TSlmObjectTree;
class TToolBarHelper;
class TToolBarStore;
class TToolControlHelper;

// Drag states of the view's mouse handling.
constexpr int32_t kEditorDragIdle = 0;
constexpr int32_t kEditorDragRubberBand = 1;
constexpr int32_t kEditorDragPressed = 2;
constexpr int32_t kEditorDragging = 3;

// Command ids: one number drives a tool bar button, a menu item, a shortcut and their states.
constexpr int32_t kCmdAddImage = 1;
constexpr int32_t kCmdAddButton = 2;
constexpr int32_t kCmdAddBox = 3;
constexpr int32_t kCmdAddText = 4;
constexpr int32_t kCmdAddFrame = 5;
constexpr int32_t kCmdAddVideo = 6;
constexpr int32_t kCmdAddMask = 7;
constexpr int32_t kCmdAddMaskImage = 8;
constexpr int32_t kCmdAddMaskShape = 9;
constexpr int32_t kCmdAddStencilShape = 10;
constexpr int32_t kCmdAddSplitter = 11;
constexpr int32_t kCmdOrderFront = 15;
constexpr int32_t kCmdOrderBack = 16;
constexpr int32_t kCmdOrderFrontOne = 17;
constexpr int32_t kCmdOrderBackOne = 18;
constexpr int32_t kCmdAddMenu = 20;
constexpr int32_t kCmdToCentre = 21;
constexpr int32_t kCmdCoverScreen = 22;
constexpr int32_t kCmdOrderMenu = 23;
constexpr int32_t kCmdEditorGrid = 24;
constexpr int32_t kCmdEditorGridOptions = 25;
constexpr int32_t kCmdFileInfo = 50;
constexpr int32_t kCmdEditFile = 51;
constexpr int32_t kCmdVideoTimes = 52;
constexpr int32_t kCmdChromaKey = 53;
constexpr int32_t kCmdVideoClips = 54;
constexpr int32_t kCmdTextComment = 55;
constexpr int32_t kCmdCut = 100;
constexpr int32_t kCmdCopy = 101;
constexpr int32_t kCmdPaste = 102;
constexpr int32_t kCmdDelete = 103;
constexpr int32_t kCmdEditorClose = 111;
constexpr int32_t kCmdPrevSlide = 200;
constexpr int32_t kCmdNextSlide = 201;
constexpr int32_t kCmdPlayPause = 202;
constexpr int32_t kCmdEditorStop = 203;
constexpr int32_t kCmdGoToStart = 204;
constexpr int32_t kCmdGoToEnd = 205;
constexpr int32_t kCmdPlayStop = 206;
constexpr int32_t kCmdUndo = 300;
constexpr int32_t kCmdRedo = 301;
constexpr int32_t kCmdUndoAll = 302;
constexpr int32_t kCmdRedoAll = 303;
constexpr int32_t kCmdIgnoreNonSelected = 401;
constexpr int32_t kCmdSafeZone = 402;
constexpr int32_t kCmdHideSelection = 403;
constexpr int32_t kCmdGlobalKeyFrameTime = 404;

// Kinds of GetCommandKey and GetCommandText.
constexpr int32_t kCommandLabel = 0;
constexpr int32_t kCommandMenuCaption = 1;
constexpr int32_t kCommandHint = 2;

// The language key of a command: a key without ":" lies in section "Objects", "section:key"
// names its own section; kind kCommandHint asks for the hint key, kCommandMenuCaption for the
// menu caption (only the empty mask's differs). Empty for a command without text; "cmd: " and the
// number for a positive id not in the table; "N%" for a keyframe mark size -N (100 .. 300).
std::u16string GetCommandKey(int32_t command, int32_t kind);
// The translated text of the command's key; "!" + key when the language has none; empty without
// a key. Ampersands go when asked.
std::u16string GetCommandText(int32_t command, int32_t kind, bool removeAmpersands);
// A menu's captions (label keys) replaced by their language texts; a missing text shows the
// lookup's marker. Separators stay.
void TranslateCommandMenu(TMenuDesc* menu);
// The menu descriptions of the editor, each a new reference with label keys as captions:
// "shortcuts" (only feeds the shortcut table), "slideview" (the object context menu; the comment
// item only when asked), "tools", "addmask" and "scale" (the zoom box's menu).
TMenuDesc* BuildShortcutsMenu();
TMenuDesc* BuildObjectMenu(bool withComment);
TMenuDesc* BuildToolsMenu();
TMenuDesc* BuildAddMaskMenu();
TMenuDesc* BuildScaleMenu();
// The property list's unit menu: percentage, pixels and points of the source picture (commands 0,
// 1, 2), the current one with the chosen-radio state; its choices go to the handler. Captions
// translated when asked.
TMenuDesc* BuildMeasureMenu(TEventHandler* handler, int32_t currentUnit, const std::u16string& menuName, bool translate);

// The shortcut table of the menus (sub-menus included) in order; nil menus add nothing, the menus
// stay the caller's.
TShortcutTable BuildShortcutTable(const std::vector<TMenuDesc*>& menus);
// The command of the first entry with the key and exactly the modifiers; 0 when none.
int32_t FindShortcutCommand(const TShortcutTable& table, uint16_t key, uint8_t modifiers);

// The pictures of the top tool bar's command buttons, in bar order, with their commands; a
// separator row has no command.
struct TEditorToolItem {
  const char16_t* Picture;
  int32_t Command;
};
const std::vector<TEditorToolItem>& EditorTopToolItems();

// The design screen a show of width x height is edited on: the monitor's whole rectangle for a
// full-screen show, else its work area, as the room; a full-screen show, or one larger than the
// room, is scaled by min(room width / width, room height / height) (to the nearest pixel); a
// windowed show that fits keeps its size. Sizes not above 0 come back unchanged.
TPoint FitDesignScreen(int32_t width, int32_t height, bool fullScreen, const TRect& monitor, const TRect& workArea);
// Whole seconds, a point and the milliseconds without up to two trailing zeros: 12500 "12.5",
// 12000 "12.0", 12340 "12.34", 5 "0.005".
std::u16string FormatDurationSeconds(int32_t milliseconds);
// The status panel's text of a full duration: empty when not above 0.
std::u16string FullDurationText(int32_t milliseconds);
// The pointer's cursor kind for a handle (kHandle... of the drag tool) and the probe's direction:
// resize the system sizing kind of the direction, rotate the depth cursor of an even direction
// while Shift alone is held and the rotate cursor otherwise, centre the hand. A direction outside
// 0..7 (the probe answers -1 when it has none) and every other handle give 0, the default cursor.
int32_t ObjectEditorCursor(uint8_t handle, int32_t direction, bool shiftAlone);
// Makes the named rotate and depth cursors show (the editor's cursors, registered unless the main
// window did it already); false when one could not be made (the pointer then shows the default
// cursor there).
bool LoadObjectEditorCursors();
// The zoom one wheel step gives from the scale: times 0.9 for a negative delta, else divided by
// 0.9, as a percentage held to 5 .. 10000.
double ZoomStepPercent(double scale, int32_t wheelDelta);

// The panes of later work as one seam: the objects tree (focus and selection), the property list,
// the keyframe timeline (its time, rows and play state) and the view's overlay controls. The base
// makes the tree, the list and the timeline (SlideTimeline) in their places, keeps the selection in
// the states' own flags and hands the timeline's commands, time and play state to it.
class TObjectEditorPanes : public TRefObject {
 public:
  explicit TObjectEditorPanes(TSlmObjectEditor* editor) : Editor(editor) {}

  // Makes the panes in their places (each a child of the editor); every one must be made.
  virtual void CreatePanes();
  virtual void SetProject(TOptionsStore* project);
  // Gives the view's mouse events to the editor's ViewMouse (the overlay controls take them first
  // once they exist).
  virtual void RouteViewMouse();

  // --- objects tree ---
  // Filled anew from the view's slide; focuses the object named by "$activeobj".
  virtual void FillTree(TSlmObjectProps* root);
  virtual void UnbindTree();
  virtual TSlmObjectProps* GetFocusedObject();
  virtual void SetFocusedObject(TSlmObjectProps* state);
  // The selection changes through these; each then shows the selection in the view.
  virtual void SelectOnly(TSlmObjectProps* state);
  virtual void ToggleSelected(TSlmObjectProps* state);
  virtual void ClearSelection();
  virtual void SetSelection(const std::vector<TSlmObjectProps*>& states);
  // The tree control takes the keyboard focus.
  virtual void FocusTree();
  // The objects tree (the Tree place), made by CreatePanes.
  TSlmObjectTree* ObjectTree = nullptr;

  // --- keyframe timeline ---
  virtual void BindTimeline(TSlmEditorSrc* source, int32_t slideIndex);
  // The timeline's current time, ms from the slide's start.
  virtual double GetTimelineTime();
  virtual void SetTimelineTime(double time);
  virtual void RebuildTimelineRows();
  // The timeline's focused object is a text object (the base: the tree's).
  virtual bool IsTimelineTextFocused();
  // The objects of the timeline's rows (the base: the selected objects of the tree, in tree order).
  virtual std::vector<TSlmObjectProps*> GetTimelineObjects();
  // The timeline's own commands (150 .. 156 and others it knows): with execute off only whether
  // it can run now. The base knows none.
  virtual bool TimelineCommand(bool execute, int32_t command);
  // Every row's object has a "FitMode" and all agree; cover tells which.
  virtual bool GetFitMode(bool& cover);
  virtual void SetFitMode(bool cover);
  // The focused row's object is a text: its "IsComment" flag.
  virtual bool GetIsComment(bool& flag);
  virtual bool SetIsComment(bool flag);
  // Every row has a position keyframe at the cursor; centring sets their Pos.X and Pos.Y to 0.
  virtual bool CanCentre();
  virtual void CentreKeyFramesAtCursor();
  virtual bool IsPlaying();
  virtual void SetPlaying(bool playing);
  // Stops playing (the cursor back where playing began) or, not playing, moves to 0; the former
  // play state.
  virtual bool StopPlaying();
  // A keyframe drag ends and its changes are dropped; true when there was one.
  virtual bool CancelKeyFrameDrag();
  // The timeline's focused part takes the stop key itself.
  virtual bool TimelineTakesStopKey() { return false; }
  // Keyframe times shown relative to the show (true) or the slide.
  virtual bool GetGlobalKeyFrameTime() { return mGlobalTime; }
  virtual void SetGlobalKeyFrameTime(bool global);
  // The keyframe marks' size in percent; true when it changed.
  virtual int32_t GetMarkScale() { return mMarkScale; }
  virtual bool SetMarkScale(int32_t percent);

  // --- property list ---
  // 0 the static tab, 1 the animated one.
  virtual int32_t GetPropListTab();
  virtual void RefreshAnimated();
  // The property list or its memo holds the keyboard focus.
  virtual bool HasPropertyFocus();

  // --- what the commands ask of the property list ---
  // A new text: the list shows its first tab, focuses the text memo and selects the whole text.
  virtual void EditNewText();

  // Places of the panes, made by CreatePanes (children of the editor, sized by its layout).
  TFrameControl* PropList = nullptr;
  TFrameControl* Tree = nullptr;
  TFrameControl* Timeline = nullptr;
  // The keyframe timeline in the Timeline place (the same control).
  TSlideTimeline* SlideTimeline = nullptr;

  TSlmObjectEditor* Editor;

 protected:
  ~TObjectEditorPanes() override = default;
  // Shows the selected states of the view's slide in the view, the focused one focused.
  void ShowSelection();
  // ShowSelection with the tree's focused object.
  void ShowTreeSelection();
  void ShowSelectionInPropList(const std::vector<TSlmObjectProps*>& selected);

  std::u16string mFocusedName;
  double mTime = 0;
  bool mGlobalTime = true;
  int32_t mMarkScale = 100;
};

// Makes the panes of a new editor; the base panes when not installed.
using TCreateObjectEditorPanesHook = TObjectEditorPanes* (*)(TSlmObjectEditor* editor);
extern TCreateObjectEditorPanesHook CreateObjectEditorPanesHook;

class TSlmObjectEditor : public TFormComponent {
 public:
  // fullMode: opened from the main window (the bottom-left tool bar runs its commands);
  // captionMode: the editor writes its window's caption.
  TSlmObjectEditor(TFrameControl* host, bool fitToHost, bool fullMode, bool captionMode);
  // Unbinds the source, releases the drag and probe tools and the panes.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  // The layout, then the inherited handling.
  void AfterResize() override;
  // Keys the focused control left: shortcuts, the zoom characters, Shift for the cursor.
  void UnhandledKey(TKeyboardData* key) override;
  // Builds the bars, the view, its tools, the panes' places and the scroll bars.
  void CreateContent() override;

  void SetProject(TOptionsStore* project);
  // Binds the editor to the source's slide (nil unbinds); the source is not held and must outlive
  // the binding.
  void SetSource(TSlmEditorSrc* source);
  // The enabled and pressed state of the command buttons; nothing while a reload runs.
  void UpdateToolbarState();
  // Whether the command can run now; check receives its tick state (kMenuCheck...: 0 not ticked,
  // 1 ticked, 2 radio not chosen, 3 radio chosen).
  bool GetCommandState(int32_t command, uint8_t& check);
  // Runs the command when its state enables it; whether it ran. The stop command cancels a
  // running drag first, whatever the slide's duration.
  bool ExecuteCommand(int32_t command);
  // Performs the command with the tick state it had; true unless the command says otherwise.
  bool RunCommand(int32_t command, uint8_t check);
  // The enabled and tick state of every item before the menu shows: a sub-menu's item is
  // disabled when none of its items is enabled; negative ids are keyframe mark sizes.
  void UpdateMenuState(TMenuDesc* menu);
  // The tools menu's state (execute off) and action callback.
  bool ToolsMenuCommand(bool execute, int32_t command, uint8_t& check);
  // Where the add commands put a new object: the selected object, its parent for a text, the
  // content (stencil for command 10) of a mask container, the root without a selection; nil when
  // none, or for the mask commands 7 .. 9 when masks would nest more than two deep.
  TIniObject* GetInsertTarget(int32_t command);
  // The hints of the top tool bar's command buttons and of the slide switch.
  void SetHints();
  // The timeline's time moves (the view follows).
  void MoveToTime(double time);
  // The view's slide root state, or nil.
  TSlmObjectProps* GetSlideRoot();
  TSlmObjectProps* GetSelectedObject();
  // Lays the parts out for the current size.
  void Layout();
  // A resize panel (the timeline splitter, the corner grip, the list splitter, the pane splitter)
  // moved: the wanted sizes follow it and the layout runs.
  void ResizePanelMoved(TFrameControl* panel);
  // The caption this editor writes in caption mode.
  std::u16string CaptionText();
  // A click on an item of one of the three tool bars: a top "cmd:" item runs its command, a
  // bottom-left item goes to OnToolbarItem under its name, "TOOLS" opens the tools menu.
  void ToolbarClick(TToolBarHelper* toolbar, int32_t index);

  // --- mouse, keyboard and zoom (kvSlmObjectEditorMouse.cpp) ---
  // Every mouse event over the view, in view coordinates.
  void ViewMouse(TMouseData* mouse);
  // Writes the zoom one wheel step gives into the zoom box.
  void ShowZoomStep(int32_t wheelDelta);
  // Normalises the zoom box's text.
  void UpdateScaleText();
  // Ends a running drag and restores the committed slide; true when there was one.
  bool CancelDrag();
  // The object context menu at the mouse position.
  void ShowTreeMenu(TMouseData* mouse);
  // The zoom box's text applied to the view (zoom and pan from the scroll bars).
  void ZoomBoxChanged();
  // A scroll bar moved by the user: the view keeps its scale and pans.
  void ScrollBarChanged();

  TOptionsStore* Project = nullptr;  // not held
  TSlmEditorSrc* Source = nullptr;   // not held
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  bool ScreenFull = false;
  TEditorSlideTimes SlideTimes;
  int32_t SlideStart = 0;
  int32_t SlideCountSeen = 0;
  int32_t ShownDuration = -1;
  int32_t PropsWidth = 300;
  int32_t TimelineHeight = 200;
  int32_t PropListHeight = 300;
  int32_t LayoutDepth = 0;
  int32_t ToolbarHold = 0;
  bool Loaded = false;
  bool FullMode = false;
  bool CaptionMode = false;
  bool IgnoreNonSelected = false;
  bool HideSelectionOnDragging = false;
  bool SafeZone = false;
  std::u16string LanguageSection = u"Objects";
  std::u16string ButtonStyle = u"aqua";
  // The video object whose times or chroma key dialog is open; nil otherwise.
  TIniObject* EditedVideo = nullptr;
  // Set by the main window: opens a media file in an outside editor.
  std::function<void(const std::u16string& fileName)> OnEditFile;
  // Set by the main window: runs an item of the bottom-left tool bar.
  std::function<void(TFrameControl* control, TFormServices* services, const std::u16string& item)> OnToolbarItem;

  // Mouse state.
  int32_t DragState = kEditorDragIdle;
  TPoint PressPoint;
  TPoint PressViewPoint;
  uint8_t PressHandle = 0;
  int32_t PressHandleIndex = 0;
  std::u16string PressObjectKey;
  int32_t DragThreshold = 4;
  uint8_t LastMouseShift = 0;

  // Parts (children of the editor unless said otherwise).
  TFramePanel* TopBar = nullptr;
  TFrameEdit* ZoomBox = nullptr;             // on the top bar, "edit_scale"
  TFrameSpeedButton* CloseButton = nullptr;  // on the top bar
  TFrameLeftRightButton* SlideSwitch = nullptr;  // on the top bar
  TSlideView3D* View = nullptr;
  TSlideViewDragDropHelper* DragTool = nullptr;   // owned
  TSlideViewDragDropHelper* ProbeTool = nullptr;  // owned
  TFrameScrollBar* HorzScroll = nullptr;
  TFrameScrollBar* VertScroll = nullptr;
  TFramePanel* Corner = nullptr;
  TFramePanel* PropsPane = nullptr;
  TFramePanel* TimelineSplitter = nullptr;
  TFramePanel* CornerGrip = nullptr;
  TFramePanel* ListSplitter = nullptr;
  TFramePanel* PaneSplitter = nullptr;
  TFramePanel* BottomBar = nullptr;
  TFramePanel* BottomLine = nullptr;  // on the bottom bar
  TFramePanel* BottomLeft = nullptr;
  TFramePanel* BottomRight = nullptr;
  TFramePanel* StatusPanel = nullptr;  // on the bottom-left host
  TFrameSpeedButton* ToolsButton = nullptr;  // on the bottom-right host
  TObjectEditorPanes* Panes = nullptr;  // owned
  TToolBarHelper* TopToolbar = nullptr;          // owned, "top" on the top bar
  TToolBarHelper* BottomRightToolbar = nullptr;  // owned, "bottom-right"
  TToolBarStore* ToolbarStore = nullptr;         // owned, holds "bottom-left"
  TToolControlHelper* ToolControls = nullptr;    // owned, the store's item factory
  TFrameSpeedButton* GridButton = nullptr;       // on the top tool bar
  TShortcutTable Shortcuts;
  TMenuHelper* ToolsMenu = nullptr;  // the tools button's, made on first use

 protected:
  ~TSlmObjectEditor() override = default;

 private:
  // Asks the source for the design screen and gives a changed one to the view.
  void ApplyDesignScreen();
  void ShowDuration();
  void UpdateCaption();
  // Loads the slide into the view at its "$trackpos" and fills the tree.
  void LoadSlide();
  void SourceChanged();
  void ClearTools();
  // The view's rectangle within the editor, where mouse points become view points.
  TPoint ViewOrigin() const;
  uint8_t HandleUnderMouse(int32_t x, int32_t y, int32_t& index);
  void ResetDrag();
  void ButtonDown(TMouseData* mouse, const TPoint& at);
  void MouseMoved(TMouseData* mouse, const TPoint& at);
  void ButtonUp(TMouseData* mouse, const TPoint& at);
  void ShowZoomMenu();
  void ShowToolsMenu();
  void ShowAddMaskMenu();
  // A menu description popped up at a screen point; the editor handles its choices.
  void PopupCommandMenu(TMenuDesc* menu, const TPoint& at);
  // The add commands and the grid dialog.
  bool AddObjects(int32_t command);
  // The clipboard's objects into the selected object (past texts), a mask's first child or the
  // slide; the last one becomes the active object. False when nothing was pasted.
  bool PasteClipboardObjects();
  void ShowGridOptions();
  // Commands 52 and 53: the video times or chroma key dialog for the selected video; confirmed
  // changes are committed, cancelled ones reverted.
  void EditVideo(int32_t command);
  // The property-list button whose click runs the current command (its dialog's anchor); nil
  // for commands from elsewhere.
  TFrameControl* CommandAnchor();
  // Command 54: the clips menu below the command's button or at the mouse.
  void ShowVideoClipsMenu();
  // A choice of the clips menu for the selected video, committed; false when nothing changed.
  bool VideoClipsChosen(const std::u16string& key);
  void SetScrollBars(float x, float y);

  // Joins the clipboard viewers, so that Paste follows another program's clipboard.
  void WatchClipboard();

  bool mSubscribed = false;
  // Message-only window told of clipboard changes; its user data points here.
  HWND mClipboardWatch = nullptr;
};

// A new editor filling the host, its content made.
TSlmObjectEditor* CreateObjectEditor(TFrameControl* host, bool fullMode, bool captionMode);

}  // namespace slm
