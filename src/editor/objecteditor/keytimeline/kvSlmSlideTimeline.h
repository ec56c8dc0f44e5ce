// The keyframe timeline below the objects editor's slide view: one row per object selected in the
// objects tree, each with its keyframes as marks on a time axis that always spans the whole slide
// (widened by keyframes outside it), a red cursor at the editing time, transport buttons that play
// the slide with its music, jump between keyframes, add and delete them. Marks are clicked, Shift-
// and Ctrl-clicked and dragged (snapping to the slide's landmarks and to other keyframes); every
// change becomes an undo state of the editor's data source. The cursor and the selected keyframes
// live in the slide's document as the working keys "$trackpos" and "$SelFrames".
//
// Rows (TObjectLine) and marks (TKeyFrameMark) are windowless controls of the timeline, made and
// freed by its Rebuild and the rows' SyncMarks. Video clips of later work draw into the rows through
// OnPaintRow. Main thread only; the music preview runs its player thread behind it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameMediaButton;
class TFramePanel;
class TFrameScrollBar;
class TImage;
class TKeyFrameMark;
class TKeyHook;
class TMenuHelper;
class TObjectEditorMusicPlayer;
class TObjectLine;
class TSlideTimeline;
class TSlideView3D;
class TSlmEditorSrc;
class TSlmKeyFrame;
class TSlmObjectEditor;
class TSlmObjectPropList;
class TSlmObjectProps;
class TSlmObjectTree;
class TSmartTracker;
struct TPropChangeInfo;

// The button kinds of the transport strip, in strip order: play, stop, previous, next, delete, add.
constexpr int32_t kTimelineButtonPlay = 1;
constexpr int32_t kTimelineButtonStop = 0;
constexpr int32_t kTimelineButtonPrev = 8;
constexpr int32_t kTimelineButtonNext = 9;
constexpr int32_t kTimelineButtonDelete = 5;
constexpr int32_t kTimelineButtonAdd = 4;
// The slide's landmarks a keyframe time may sit on (-1: none).
constexpr int32_t kLandmarkNone = -1;

// Sizes and colours of the timelines on one set of control styles (one theme per styles).
class TSlideTimeLineTheme : public TRefObject {
 public:
  explicit TSlideTimeLineTheme(TControlStyles* styles);
  void Dispose() override;
  // A new size of the marks in percent; the cached mark images go when the width changes.
  void SetMarkScale(int32_t percent);
  // The mark picture for flags (bit 0 selected, bit 1 duplicate time), made on first use; flags
  // outside 0..3 are an assertion.
  TImage* MarkImage(int32_t flags);

  double Scale = 1;
  int32_t HeaderHeight = 32;
  int32_t RowHeight = 25;
  int32_t MarkScale = 100;
  int32_t MarkWidth = 7;
  int32_t MarkHeight = 24;
  TArgbColor CursorColor = 0xFFC83C3Cu;
  TArgbColor GridColor = 0;
  TArgbColor HighlightColor = 0;
  TArgbColor MarkFill = 0;
  TArgbColor MarkSelectedFill = 0;
  TArgbColor MarkBorder = 0;
  TImage* Marks[4] = {nullptr, nullptr, nullptr, nullptr};  // owned

 protected:
  ~TSlideTimeLineTheme() override = default;

 private:
  void DropMarks();
};

// The styles' timeline theme, made on first use (nil styles: the global default ones).
TSlideTimeLineTheme* GetSlideTimeLineTheme(TControlStyles* styles);
// The mark size themes start with (the editor frame sets it from its settings).
int32_t& DefaultTimelineMarkScale();
// The mark width for a scale factor and a percentage: round(7 s p / 100), odd.
int32_t TimelineMarkWidth(double scale, int32_t percent);

// A snapping place of a keyframe drag: a landmark (no marks) or the time of other keyframes.
struct TTimelinePivot {
  int32_t X = 0;
  double Time = 0;
  std::vector<TKeyFrameMark*> Marks;
};

// One keyframe of a row.
class TKeyFrameMark : public TFrameControl {
 public:
  TKeyFrameMark(TDrawFrame* frame, TObjectLine* row, int32_t index);
  // Clears the timeline's pressed mark when it is this one.
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;

  // Places at the time's x (place), writes the time into the keyframe (setTime), lays the label out
  // (relabel). Nothing without keyframe or timeline.
  void Place(bool place, bool setTime, bool relabel, double ms);
  void PlaceAtKeyFrame(bool relabel);
  // The keyframe's time; -2147483647 without keyframe.
  double Time() const;
  void SetSelected(bool selected);
  void SetPivotHighlight(bool on);
  void SetInView(bool inView);
  // The time label and the duplicate flag; fullSearch looks at every other mark of the row.
  void UpdateLabel(bool fullSearch);
  // Ends a drag: commits, or reverts the data source's uncommitted changes.
  void EndDrag(bool commit);

  TObjectLine* Row;
  int32_t Index;
  TSlmKeyFrame* KeyFrame = nullptr;
  bool Selected = false;
  bool Duplicate = false;
  bool PivotHighlight = false;
  int32_t ClickMode = 0;
  TSlmObjectProps* DragObject = nullptr;  // the view's state of the row's object while pressed
  bool Dragging = false;
  int32_t PressX = 0;
  int32_t CentreOffset = 0;
  double StartTime = 0;
  TFramePanel* Label = nullptr;  // a child
  bool InView = false;

 protected:
  ~TKeyFrameMark() override = default;
};

// One row: an object's caption and its keyframe marks.
class TObjectLine : public TFrameControl {
 public:
  TObjectLine(TDrawFrame* frame, TSlideTimeline* timeline, int32_t index);
  // Not active any more, then inherited.
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;
  // One pixel more upwards, so the active frame's top line repaints.
  void Invalidate() override;

  // True when the object has the bound one's id (only the caption and the selection refresh);
  // otherwise binds it and answers false.
  bool SetObject(TSlmObjectProps* object);
  // The marks follow the keyframes, then the row's selection follows "$SelFrames".
  void ApplySelection(bool rebind);
  void SyncMarks(bool rebind);
  // Exactly that mark selected (none for nil).
  void SelectOnly(TKeyFrameMark* mark);
  // The mark at the time (within 0.0001 ms), or the first before all and the last after all; true
  // when one got selected.
  bool SelectAtTime(double ms);
  // The index of the mark at the rounded time: any mark for group < 0 (the last one), else only marks
  // animating the group, falling back to the earliest before them all or the latest after them all.
  int32_t FindMark(int32_t group, double ms);
  TKeyFrameMark* MarkAt(int32_t group, double ms);
  // A new keyframe for the time (moved to a free slot; ms receives it), with a source's content.
  TSlmKeyFrame* InsertKeyFrame(double& ms, TSlmKeyFrame* copyFrom);
  // The selected keyframe indexes as "0,2".
  std::u16string GetSelectionText();
  void SelectionChanged();
  void SetActive(bool active);
  void MakeCurrent();
  void SetInView(bool inView);
  // Forgets the object and the marks' keyframes (their states are going).
  void Unbind();
  // Every label again: full search when the marks are out of order.
  void RelayLabels();
  bool HasSelection() const;
  int32_t SelectedCount() const;

  TSlideTimeline* Timeline;
  int32_t Index;
  std::u16string ObjectId;
  TSlmObjectProps* Object = nullptr;
  TFrameControl* Caption = nullptr;  // a child
  bool Active = false;
  std::vector<TKeyFrameMark*> Marks;
  std::u16string Selection;
  bool SelectionDirty = false;
  bool InView = true;

 protected:
  ~TObjectLine() override = default;
};

class TSlideTimeline : public TFrameControl {
 public:
  explicit TSlideTimeline(TDrawFrame* frame);
  // Lets go of the property list, the rows and the music preview.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;

  // --- links ---
  void SetPropList(TSlmObjectPropList* list);
  void SetObjectTree(TSlmObjectTree* tree);
  // The new size of the marks; true when it changed.
  bool SetMarkScale(int32_t percent);
  void SetGlobalTime(bool global);

  // --- queries and commands ---
  // With execute off only whether the command can run now.
  bool ExecuteCommand(bool execute, int32_t command);
  void SetPlaying(bool playing);
  // Stops playing (back to where it started) or moves to 0; the former play state.
  bool Stop();
  // The time held to the slide; false when it had to be held.
  bool SetTrackPosClamped(bool force, double ms);
  void SetTrackPos(double ms);
  bool GetFitMode(bool& cover);
  void SetFitMode(bool cover);
  bool GetIsComment(bool& flag);
  bool SetIsComment(bool flag);
  bool CanCentre();
  void CentreKeyFramesAtCursor();
  // The view lets go of its slide's states: rows and marks forget theirs until the next rebuild.
  void SlideClosing();
  // No states, or the view shows others than the rows were built from (until the tree follows).
  bool IsStale();
  void Rebuild(bool scrollToActive);
  void Refresh();
  bool CancelKeyFrameDrag();
  // Keyframe jumps: direction -1, 0, +1 in time, rowDirection in rows; whether the cursor moved.
  bool GoToKeyFrame(int32_t direction, int32_t rowDirection);
  bool AddKeyFrame(TSlmKeyFrame* copyFrom);
  bool DeleteSelectedKeyFrames();
  // Every keyframe of the shown set moved by ms (the selected ones, or all when none is selected).
  bool ShiftKeyFrames(int32_t ms);
  void ShiftKeyFramesDialog();
  void SelectRange(double anchorMs, int32_t anchorRow, double targetMs, int32_t targetRow, bool add);
  void StoreSelection(bool toSource);
  void CollectSelectedKeyFrames();
  void RefreshPropList(bool force);
  void OnPropChanged(const TPropChangeInfo& info);
  void FixOrderAndOrigins();
  void FindEditableObject();
  void UpdateViewSelection();
  // 0 slide begin, 1 transition in, 2 transition out, 3 slide end; kLandmarkNone elsewhere.
  int32_t OriginAt(double ms);

  // --- scale ---
  void UpdateScale();
  int32_t TimeToX(double ms) const;
  // screen: x is a screen coordinate.
  double XToTime(int32_t x, bool screen);
  void ComputeSpan();
  void ScrollTo(int32_t top);
  void EnsureVisible(TObjectLine* row);

  // --- the data the rows need ---
  // The slide's times from the data source (zeros without one).
  int32_t FullDuration();
  int32_t TransitionIn();
  int32_t TransitionOut();
  // The slide's start in the show when the labels show show time, else 0.
  double GlobalOffset();
  double SlideStart();
  TObjectLine* CurrentRow();
  int32_t CurrentRowIndex();
  void HandleMouse(TObjectLine* row, TMouseData* mouse);
  void FocusMark(TKeyFrameMark* mark);
  // Every row's marks deselected but this one, which is selected.
  void SelectOnlyMark(TKeyFrameMark* mark);
  void PrepareDrag(TKeyFrameMark* dragged);
  int32_t SnapToPivot(int32_t& x, double& t);
  void MoveSelection(double t);
  void ClearPivotHighlight();
  void Commit();
  void CommitKeyed(const std::u16string& key, uint8_t flags);
  void Revert();
  // The data source's scale times; true (and the origins recomputed) when they changed.
  bool ApplyScaleTimes();
  void ShowContextMenu(const TPoint& screenPoint);
  // The transport button clicked.
  void ButtonClicked(int32_t kind);
  void OnKey(TKeyboardData* key);

  TSlideTimeLineTheme* Theme = nullptr;  // one reference
  TSmartTracker* Cursor = nullptr;
  TFrameControl* ClipBox = nullptr;
  TFrameControl* RowsBox = nullptr;
  TFrameControl* EndMarker = nullptr;
  TFrameScrollBar* ScrollBar = nullptr;
  TFrameMediaButton* Buttons[6] = {};
  TKeyHook* KeyHook = nullptr;

  TSlmObjectPropList* PropList = nullptr;
  TSlmObjectTree* Tree = nullptr;
  TSlideView3D* View = nullptr;
  TSlmEditorSrc* Source = nullptr;
  int32_t SlideIndex = 0;
  TSlmObjectEditor* Editor = nullptr;
  TSlmObjectProps* RootState = nullptr;
  TSlmEditorSrc* TreeSource = nullptr;

  std::vector<TObjectLine*> Rows;
  std::vector<TSlmObjectProps*> SelectedObjects;
  TSlmObjectProps* CurrentObject = nullptr;
  std::u16string CurrentObjectId;
  TObjectLine* ActiveRow = nullptr;
  std::u16string EditableId;
  std::u16string ShownEditableId;
  std::vector<TSlmKeyFrame*> SelectedKeyFrames;

  double TrackPos = 0;
  int32_t MinTime = 0;
  int32_t MaxTime = 0;
  int32_t NamesWidth = 200;
  double PixelsPerMs = 0;
  int32_t TimeOffset = 1000000;
  bool Playing = false;
  bool WasPlaying = false;
  double PlayStart = 0;
  bool GlobalTime = true;
  int32_t SnapDistance = 3;
  int32_t Nesting = 0;
  int32_t NoRefresh = 0;
  int32_t Restoring = 0;
  bool MarkBusy = false;
  bool SelectionChangedFlag = false;
  bool KeyFramesPending = false;
  bool ObjectsPending = false;
  bool RowsChanged = false;
  int32_t FirstInView = 0;
  int32_t LastInView = -1;
  int32_t ScrollTop = 0;
  bool Scrolling = false;
  bool CursorDrag = false;
  uint64_t TreeStamp = 0;
  bool Ticking = false;

  TKeyFrameMark* PressedMark = nullptr;
  std::vector<TKeyFrameMark*> CoDragged;
  std::vector<TTimelinePivot> Pivots;
  int32_t HighlightedPivot = -1;

  // (key, text): "time" and the cursor time in ms while not playing, "time" and "" when playing
  // starts.
  std::function<void(const std::u16string& key, const std::u16string& text)> OnHint;
  // Later work draws into a row (after its bar, before its marks).
  std::function<void(TObjectLine* row, TDrawSurface* surface)> OnPaintRow;
  // Asks for the shift in ms (the dialog); false for Cancel. Unset: the input box.
  std::function<bool(TSlideTimeline* timeline, std::u16string& text)> OnAskShift;
  TMenuHelper* Menu = nullptr;                   // owned
  TObjectEditorMusicPlayer* Music = nullptr;     // owned

 protected:
  ~TSlideTimeline() override = default;

 private:
  void CreateButtons();
  void EnableButtons();
  void ApplyTrackPos();
  void RequestTick();
  void StopTicks();
  void PlayTick();
  void TreeChanged();
  void ReadTrackPos();
  // Marks of the shown set at their keyframe time plus ms (the preview of the shift dialog).
  void PreviewShift(const std::vector<TKeyFrameMark*>& marks, int32_t ms);
};

// The invisible control beside the objects tree that holds the keyboard focus for the timeline.
class TKeyHook : public TFrameControl {
 public:
  TKeyHook(TDrawFrame* frame, TSlideTimeline* timeline);
  void KeyEvent(TKeyboardData* key) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  TSlideTimeline* Timeline;

 protected:
  ~TKeyHook() override = default;
};

// A new timeline on a new child frame of the parent.
TSlideTimeline* CreateSlideTimeline(TFrameControl* parent);

// The midpoint of two rounded times (integer division), the slot between two keyframes.
int32_t KeyFrameMidpoint(double a, double b);

}  // namespace slm
