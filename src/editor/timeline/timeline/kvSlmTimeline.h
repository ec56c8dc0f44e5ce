// The timeline: a track list whose top track holds one item per slide of the active project, with
// the transition into each slide as a bar in a strip above the items and optional slide-number
// labels. The items keep no project state: every edit goes to the project's slides followed by one
// undo state, and the project's modification event rebuilds the items from the new times. Also the
// timeline's process-wide state that other panes read. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class TImage;
class TScrollBoxTimeLine;
class TSlide;
class TSlideEventsCaller;
class TSlideItem;
class TSlidePanelEvents;
class TSlides;
class TSlmProject;
class TSlmTimeline;
class TTextElement;
class TTimeLabel;
class TEnvelopeParams;
class TWaveFormStore;
class TWaveTrackList;
struct TWaveStyle;

// Raised by the timeline around the undo commit of a time point tapped in while the preview plays:
// while it is above 0 the preview pane reopens the changed project without stopping the show.
extern int32_t TimePointCommitDepth;

// The wave-form store the sound tracks of every timeline share (one cache worker for the program);
// nil until installed, and the clips then show no wave forms.
TWaveFormStore* GetTimelineWaveStore();
// Makes the shared store over the wave cache folder (empty: the per-user one). The editor calls it
// once at start-up, before the first timeline; timelines made earlier keep going without waves.
void InstallTimelineWaveStore(const std::u16string& cacheFolder = std::u16string());
// Lets go of the shared store (timelines that still hold it keep it until they go).
void FinalizeTimelineWaveStore();

namespace slideitems {

// Below this many pixels per millisecond the items have no usable time at a position.
constexpr double kMinScale = 0.0001;

// Rounds halves to the even neighbour, as the item layout does.
int32_t RoundMs(double value);

// Writes a finished drag (kTrackDrag...) of slide item `index` (left and width in content pixels, scale in pixels
// per ms) into the slides: a moved body lengthens or shortens the slide before it, a left edge
// moves the slide's start between the previous start + 1 and its own end - 1, the last slide's
// right edge sets its duration; nothing is shorter than 1 ms. False when the drag changes nothing
// and is to be cancelled: the first slide's body, the right edge of any slide but the last, an
// unknown mode, an index outside the slides or no usable scale.
bool ApplyItemDrag(TSlides* slides, int32_t index, int32_t mode, int32_t left, int32_t width, double scale);

// The transition duration a handle dragged to mouseX shows: from 0 up to the slide's duration.
// grabOffset is the distance from the mouse to the bar's end at the press, barLeft the bar's left
// in the same coordinates as mouseX. `shown` when the scale is not usable.
int32_t TransitionAt(int32_t mouseX, int32_t grabOffset, int32_t barLeft, double scale, double duration,
                     int32_t shown);

// "s.mmm": whole seconds, a point and three digits of milliseconds (1050 reads "1.050").
std::u16string TransitionHintText(int32_t ms);

// The slide's transition duration as an undoable edit, then one undo state. False when it is
// unchanged (nothing is committed).
bool CommitTransition(TSlmProject* project, int32_t index, int32_t ms);

// A label drag: each slide (in the given order) moves to its start at the press + delta, then the
// slide that was current is made current again by identity and the selection is put back. False
// for a delta of 0 or no slides (nothing changes).
bool MoveSlidesBy(TSlides* slides, const std::vector<TSlide*>& moved, const std::vector<int32_t>& startsAtPress,
                  int32_t delta);

// The project's undo store commits one state (section Main is not marked).
void CommitUndoState(TSlmProject* project);

}  // namespace slideitems

// The cut-out centre of a thumbnail shown by an item narrower than it: a view on the source
// bitmap, kept in the source picture's tags and made again when the wanted rectangle changes.
class TCroppedImageTag : public TRefObject {
 public:
  static constexpr char kName[] = "timeline.cropped.image";
  TRef<TImage> Image;
  TRect Rect;

 protected:
  ~TCroppedImageTag() override = default;
};

// The picture's centre sourceWidth pixels wide at full height, as a view kept on the picture; nil
// when the width is below 1 or the picture has no bitmap.
TImage* CroppedImageCentre(TImage* picture, int32_t sourceWidth);

// Fired on the content with the mouse record of a press that hit no item.
constexpr int32_t kTimelineContentPress = 100;

// Events the timeline fires on itself.
constexpr int32_t kTimelineEnvelopeMode = 50;  // EnvelopeMode changed
constexpr int32_t kTimelineFocusedItem = 101;  // the focused item changed (the item or nil)
constexpr int32_t kTimelineItemEdited = 102;  // an item is being edited or was moved (the item or nil)

// The guides' colour.
constexpr TArgbColor kTimelineGuideColour = 0x608080FFu;

// Auto-scroll modes; the step mode repeats the last one on a refresh tick.
constexpr int32_t kScrollNone = 0;
constexpr int32_t kScrollItem = 1;
constexpr int32_t kScrollCursor = 2;
constexpr int32_t kScrollStep = 3;

// How the view follows the play cursor.
constexpr int32_t kFollowNone = 0;
constexpr int32_t kFollowCentre = 1;
constexpr int32_t kFollowPage = 2;

// The timeline's scale range in pixels per millisecond.
constexpr double kTimelineMinScale = 0.003;
constexpr double kTimelineMaxScale = 44.1;

// The play cursor's colour.
constexpr TArgbColor kTimelineCursorColour = 0xFFC83C3Cu;

// The slide track: the top track, linked, with the transition strip above its items.
class TSlideTrack : public TFrameTrack {
 public:
  // Follows the viewport's size and the content's position to keep the lock in place.
  explicit TSlideTrack(TSlmTimeline* timeline);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void FocusedChildChanged() override;
  void ItemDoubleClick(TTrackItem* item, TMouseData* mouse) override;
  void ItemContextMenu(TTrackItem* item, TMouseData* mouse) override;
  // Also shows or frees the lock at the viewport's right, on the list's overlay.
  void SetLocked(bool locked) override;
  void PlaceLockIcon();

  TSlmTimeline* Timeline = nullptr;
  // Raised while the timeline sets the focused item itself: no slide becomes current then.
  int32_t FocusFeedback = 0;
  TFrameImage* LockIcon = nullptr;

 protected:
  ~TSlideTrack() override = default;
};

// One slide: its time span, the transition bar into it and, while shown, its number label.
class TSlideItem : public TTrackItem {
 public:
  explicit TSlideItem(TSlideTrack* track);
  void Dispose() override;
  void AfterMove() override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void Invalidate() override;
  // 100 + (bar end - x) within the handle zone of an editable transition; else the item's zones.
  int32_t PtInControl(int32_t x, int32_t y) override;
  void PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible) override;
  void DragMoved(TMouseData* mouse) override;
  void EndDrag(bool commit) override;
  double GetCurrentStart() override;
  void MoveTo(double startMs) override;
  void CancelDrag() override;

  void SetLabelShown(bool shown);
  // Places the label at the item's left, standing on the header's bottom.
  void PlaceLabel();
  void SetTransitionShown(int32_t ms);
  // The bar in item coordinates: from 0 to the duration's pixels, in the strip above the item.
  TRect ComputeTransitionBar();
  void FreeHint();

  TSlmTimeline* Timeline = nullptr;
  int32_t TransitionDuration = 0;
  bool TransitionEditable = false;
  TRect TransitionBar;
  bool TransitionDragging = false;
  int32_t GrabOffset = 0;
  int32_t SavedTransition = 0;
  int32_t ClickLeft = 0;
  TTimeLabel* Label = nullptr;
  TFramePanel* Hint = nullptr;

 protected:
  ~TSlideItem() override = default;

 private:
  // The transition handle's share of the mouse; false when the record is not the handle's.
  bool HandleTransitionMouse(TMouseData* mouse);
  void ShowHint();
  void InvalidateStrip();
};

// The number of a slide item in the ruler: dragged, it moves its slide (or the selected group).
class TTimeLabel : public TFrameControl {
 public:
  TTimeLabel(TDrawFrame* frame, TSlideItem* item);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;

  // Rebuilds the text and the size when the number changed.
  void SetNumber(int32_t number);

  TSlideItem* Item = nullptr;
  int32_t Number = static_cast<int32_t>(0x80000001u);
  TTextElement* Text = nullptr;
  TArgbColor BorderColour = 0;
  TArgbColor BackColour = 0;
  bool Dragging = false;
  int32_t DragOffset = 0;

 protected:
  ~TTimeLabel() override = default;
};

// The small box that shows a transition duration while its handle is hovered or dragged.
class THintPanel : public TFramePanel {
 public:
  THintPanel(TDrawFrame* frame, TControlStyles* styles);
  void Paint(TDrawSurface* surface) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

 protected:
  ~THintPanel() override = default;
};

// A vertical line on the label panel, as high as the timeline, at the left of the control it
// follows (the dragged item or label), or at an item's right while its right edge is dragged.
class TTrackGuide : public TFramePanel {
 public:
  TTrackGuide(TSlmTimeline* timeline, TTrackItem* item, TFrameControl* source);
  void Dispose() override;
  // Follows the source's moves and sizes; forgets a source that goes.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Place();

  TSlmTimeline* Timeline = nullptr;
  TTrackItem* Item = nullptr;
  TFrameControl* Source = nullptr;

 protected:
  ~TTrackGuide() override = default;
};

// The timeline control as far as its slide items need it: the slide track filled from the active
// project, the label panel, the dragged item and labels, the selection steps and the undo commit.
class TSlmTimeline : public TFrameTrackList {
 public:
  // events may be nil (no events caller then).
  TSlmTimeline(TDrawFrame* frame, TSlidePanelEvents* events);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void Relayout(int32_t fromIndex) override;
  // Clamped to kTimelineMinScale .. kTimelineMaxScale.
  void SetScale(double pixelsPerMs) override;
  void ItemNotify(TTrackItem* item, TObject* source, int32_t code) override;
  // A zoom while the preview plays pauses it until no zoom came for half a second.
  bool ZoomAt(int32_t anchorX, double delta) override;
  // Ctrl+Shift changes the slide or sound track heights; the middle button is ignored.
  bool HandleWheel(TMouseData* mouse, bool vertical) override;
  void UnhandledKey(TKeyboardData* key) override;
  // The display-refresh tick: auto-scroll steps and the end of a zoom pause.
  void RefreshTick() override;

  // The play cursor at ms; with follow the view follows it as FollowMode says.
  void SetCursorTime(int32_t ms, bool follow);
  void FollowCursor();
  // The time (ms) at x in viewport pixels; 0 without a scale.
  int32_t TimeAtX(int32_t x) const;
  // A time point at the cursor: the slide that starts there becomes the only selected one and one
  // undo state is committed with TimePointCommitDepth raised. False when nothing was added.
  bool AddTimePoint();
  // Makes the slide (clamped) current and selected; with Shift alone the range from the anchor.
  void GoToSlide(int32_t index, uint8_t modifiers);
  // The sound tracks under the slide track, made on the first call, from the project's Music object.
  void LoadSoundTracks();
  // Mouse records of the ruler: a press pauses a playing preview and sets the cursor, a drag moves
  // it with auto-scroll, the release resumes (the right button opens the slide menu).
  void RulerMouse(TMouseData* mouse);
  // Guides come with a pressed or dragged item (codes kItemPressed, kItemDragBegun) and go when
  // it is let go, when guides apply to its kind.
  void UpdateGuide(TTrackItem* item, TObject* source, int32_t code);
  void RemoveGuide(TTrackItem* item);
  // FocusedItem becomes the focused track's focused item; event 101 when it differs from before
  // (a freed item compares by its address only).
  void UpdateFocusedItem();
  void UpdateFocusedItem(const TTrackItem* before);
  // A sound command (kAudio...) on the focused sound track and its focused clip.
  void AudioCommand(int32_t code);
  // The focused sound track's index (-1 when the focused track is no sound track) and the index
  // of its focused clip (-1 for none).
  int32_t FocusedSoundTrack(int32_t* clip = nullptr);
  // The sound track whose band holds y (content pixels), else -1.
  int32_t SoundTrackAt(int32_t y);
  // Presses and releases that hit no item: focus, the slide and sound menus; a middle press on a
  // sound track mutes it, with Shift solos it and with Ctrl locks it.
  void ContentMouse(TMouseData* mouse);
  void ContentPress(TMouseData* mouse);
  // Clip envelopes shown and edited; event 50 when it changes.
  void SetEnvelopeMode(bool mode);
  // The clips' and envelopes' colours; the sound tracks keep their compact flag.
  void SetWaveStyle(const TWaveStyle& style);
  // Wave bars standing on the lane's bottom, or each column's span; the colours stay.
  void SetCompactWaveform(bool compact);
  // The labels the envelopes' fade handles show in their hints.
  void SetFadeLabels(const std::u16string& fadeIn, const std::u16string& fadeOut);
  // How the envelopes show levels: 1 in percent, 0 in dB (any other value is an assertion). The
  // parameters all envelopes of this timeline share.
  TEnvelopeParams* SetEnvelopeValuesMode(int32_t mode);
  void SetSlideHeightFactor(float factor);
  void SetSoundHeightFactor(float factor);
  // The duration (ms) a slide added now gets: the project's default, with the default transition
  // when the program keeps slide durations; 0 without project.
  int32_t NewSlideDuration();
  // Display-refresh ticks are wanted while requests are above 0.
  void RequestTick();
  void ReleaseTick();

  // Items follow the project's slides: count, times, transitions, captions and selection.
  void RebuildSlideItems();
  void SetShowSlideNumbers(bool show);
  // Repaints that slide item (its thumbnail is ready); nothing for an index outside the items.
  void InvalidateSlideItem(int32_t index);
  void PlaceAllLabels();
  TSlideItem* GetSlideItem(int32_t index) const;
  TSlides* Slides() const;

  // Selection steps over all slides.
  void TakeSelection(std::vector<bool>& bits) const;
  void ApplySelection(const std::vector<bool>& bits);
  void SelectRange(int32_t from, int32_t to);
  void CommitUndo();

  // Remembers where the mouse drags (viewport x) for the refresh ticks; StopAutoScroll ends it.
  void AutoScroll(int32_t x, int32_t mode);
  void StopAutoScroll();
  // (dragging): linked sound clips follow dragged slide items; the sound tracks fill it.
  std::function<void(bool dragging)> OnRefreshLinkedSound;
  void RefreshLinkedSound(bool dragging);
  void CancelLabelDrag();

  TSlmProject* Project = nullptr;
  TScrollBoxTimeLine* Ruler = nullptr;
  TFramePanel* LabelPanel = nullptr;
  TSlideTrack* SlideTrack = nullptr;
  // Nil once the item is freed (a rebuild between two messages).
  TRememberedControl<TSlideItem> DraggedItem;
  std::vector<TTimeLabel*> DraggedLabels;
  TRef<TMouseData> SavedMouse;
  int32_t AnchorIndex = 0;
  int32_t ScrollLock = 0;
  int32_t ScrollMode = kScrollNone;
  int32_t ScrollX = 0;
  bool ShowSlideNumbers = false;
  // (slide index) -> the slide's picture or nil; not held.
  std::function<TImage*(int32_t index)> OnGetThumbnail;
  TRef<TSlideEventsCaller> EventsCaller;
  // The height S of the transition strip above the slide items.
  int32_t StripHeight = 16;

  TFramePanel* Cursor = nullptr;
  int32_t CursorTime = 0;
  // The cursor time last set while the preview was not playing.
  int32_t IdleCursorTime = 0;
  int32_t FollowMode = kFollowPage;
  int32_t TimerRequests = 0;
  bool ZoomPaused = false;
  uint32_t ZoomTime = 0;
  TRef<TWaveTrackList> SoundTracks;
  // The project's modification count at the last load of the sound tracks.
  int32_t SoundStamp = -1;
  float SlideHeightFactor = 0;
  float SoundHeightFactor = 0;
  int32_t WheelDepth = 0;
  // The preview was playing when the ruler was pressed.
  bool WasPlaying = false;
  bool EnvelopeMode = false;
  bool SlideGuides = true;
  bool SoundGuides = true;
  std::vector<TTrackGuide*> Guides;
  TRememberedControl<TTrackItem> FocusedItem;

 protected:
  ~TSlmTimeline() override = default;

 private:
  void PlaceLabelPanel();
  void FollowCurrentSlide();
  void PlaceCursor();
  bool IsPreviewPlaying();
  void TogglePlay();
  // Ends a zoom pause once no zoom came for 500 ms; true while it lasts.
  bool CheckZoomPause();
  // Every track whose flag differs from its wish changes; the last change commits for all.
  void ApplyMutes(const std::vector<bool>& muted);
  // The sound tracks' envelope parameters, made when missing.
  TEnvelopeParams* EnvelopeParams();
};

}  // namespace slm
