// The timeline's view of time: the play cursor and how the view follows it, edge auto-scroll on
// refresh ticks, zoom and wheel, keys, going to slides and tapping in time points.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvImage.h"
#include "media/waves/kvSlmWaveForm.h"
#include "platform/window/WindowMessages.h"

namespace slm {

namespace {

using namespace platform;

// The function key codes follow one another, so F1 + 10 is F11.
constexpr uint16_t kKeyF11 = VK_F1 + 10;
constexpr double kKeyZoomStep = 0.01;
constexpr uint32_t kZoomPauseMs = 500;
constexpr float kMinHeightFactor = 0.75f;
constexpr float kMaxHeightFactor = 4.0f;

// The cursor's head: drawn over the ruler, never hit by the mouse.
class TCursorHead : public TFrameImage {
 public:
  using TFrameImage::TFrameImage;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TCursorHead() override = default;
};

// Raised for the scope; lowered again however it ends.
class TRaise {
 public:
  explicit TRaise(int32_t& counter) : mCounter(counter) { ++mCounter; }
  ~TRaise() { --mCounter; }
  // A copy would lower the counter a second time when it goes, so copying is ruled out.
  TRaise(const TRaise&) = delete;
  TRaise& operator=(const TRaise&) = delete;

 private:
  int32_t& mCounter;
};

// A function-local static: the holder is made on first use and depends on no start-up order
// between source files.
TRef<TWaveFormStore>& SharedWaveStore() {
  static TRef<TWaveFormStore> store;
  return store;
}

}  // namespace

TWaveFormStore* GetTimelineWaveStore() { return SharedWaveStore().Get(); }

// Does nothing while a store is installed, so a second call with another folder changes nothing
// until FinalizeTimelineWaveStore has run.
void InstallTimelineWaveStore(const std::u16string& cacheFolder) {
  if (!SharedWaveStore()) SharedWaveStore() = MakeRef<TWaveFormStore>(cacheFolder);
}

void FinalizeTimelineWaveStore() { SharedWaveStore() = nullptr; }

bool TSlmTimeline::IsPreviewPlaying() { return EventsCaller && EventsCaller->IsPlaying(); }

// This flips the state and cannot say "pause" or "play". Callers test IsPreviewPlaying first and
// remember that they paused (WasPlaying for the ruler, ZoomPaused for zooming), or a second call
// would start what the first one stopped.
void TSlmTimeline::TogglePlay() {
  if (EventsCaller) EventsCaller->TogglePlayback();
}

// Subtracting the content's position turns viewport pixels into content pixels, and the scale
// turns those into time: with the content at -200 and 0.1 pixels per ms, x = 100 gives 300 / 0.1 =
// 3000 ms. Left of the content the result is negative, which AutoScroll raises to 0 before using
// it as a slide time.
int32_t TSlmTimeline::TimeAtX(int32_t x) const {
  if (Scale <= 0 || Content == nullptr) return 0;
  TPoint content;
  Content->GetPosition(content);
  return slideitems::RoundMs((x - content.X) / Scale);
}

// --- the play cursor --------------------------------------------------------------------------------

void TSlmTimeline::SetCursorTime(int32_t ms, bool follow) {
  // The cursor is made on the first call that finds a label panel. Until then only the times are
  // stored, and PlaceCursor and FollowCursor return early.
  if (Cursor == nullptr && LabelPanel != nullptr) {
    Cursor = CreateFramePanel(LabelPanel->CreateChildFrame(), nullptr);
    Cursor->Name = "cursor";
    Cursor->SetColor(kTimelineCursorColour);
    Cursor->MouseMode = 0;
    // Without the picture the cursor is just the line.
    if (TImage* image = LoadImageFile(kTrackCursorHeadImage)) {
      auto* head = New<TCursorHead>(Cursor->CreateChildFrame());
      head->Name = "cursorhead";
      head->SetImage(image, true, kImageSizeToImage, 255);
      // Half its own width to the left centres the head on the one-pixel line.
      head->SetPosition(-(head->Width() / 2), -1);
    }
  }
  CursorTime = ms;
  if (!IsPreviewPlaying()) IdleCursorTime = ms;
  PlaceCursor();
  if (follow) FollowCursor();
}

void TSlmTimeline::PlaceCursor() {
  if (Cursor == nullptr) return;
  // Content pixels with no scroll offset, so this position holds only as long as the label panel
  // moves with the content. It has to be computed again after each change of Scale, as ZoomAt
  // does.
  const auto x = static_cast<int32_t>(RoundTrackPixel(CursorTime * Scale));
  Cursor->SetBounds(TRect{x, 1, x + 1, 1 + mHeight});
}

void TSlmTimeline::FollowCursor() {
  // ScrollLock is raised around the ScrollToX calls here and in AutoScroll, so a scroll under way
  // cannot set off another follow that fights it.
  if (ScrollLock > 0 || ClipPanel == nullptr || Cursor == nullptr) return;
  const int32_t width = ClipPanel->Width();
  if (width < 1) return;
  const auto x = static_cast<int32_t>(RoundTrackPixel(CursorTime * Scale));
  int32_t offset = HorzOffset();
  if (FollowMode == kFollowCentre) {
    offset = x - width / 2;
  } else if (FollowMode == kFollowPage) {
    // Moves by whole viewport widths, rounded up, until x is inside. Backwards with width 100,
    // offset 250 and x 120: (130 + 99) / 100 = 2 pages, offset 50. Forwards with x 470: (470 - 250
    // - 100) / 100 + 1 = 2 pages, offset 450. An x already in view leaves the offset alone.
    if (x < offset) offset -= ((offset - x + width - 1) / width) * width;
    else if (x >= offset + width) offset += ((x - offset - width) / width + 1) * width;
  }
  TRaise lock(ScrollLock);
  ScrollToX(offset);
}

// --- auto-scroll and ticks --------------------------------------------------------------------------

void TSlmTimeline::RequestTick() {
  // Only the step from 0 to 1 starts the timer; further requests just count.
  if (TimerRequests++ == 0) StartRefreshTimer(this);
}

void TSlmTimeline::ReleaseTick() {
  // A release without a request is ignored, so the count never goes below 0 here.
  if (TimerRequests <= 0) return;
  if (--TimerRequests == 0) StopRefreshTimer(this);
}

// Called with a mouse position it records the mode and x and, if the view has to move, asks for a
// tick. Called by RefreshTick with kScrollStep it does the scrolling from the recorded x. The view
// therefore goes on moving while the mouse rests near an edge.
void TSlmTimeline::AutoScroll(int32_t x, int32_t mode) {
  if (mode == kScrollItem || mode == kScrollCursor) {
    ScrollMode = mode;
    ScrollX = x;
  } else {
    SLM_ASSERT(mode == kScrollStep, "Unsupported scroll mode");
    x = ScrollX;
  }
  if (ClipPanel != nullptr && Content != nullptr && Scale > 0) {
    // Qualified, because plain Scale is the timeline's pixels per millisecond.
    const int32_t edge = TFrameControl::Scale(30);
    const int32_t viewport = ClipPanel->Width();
    TPoint view;
    ClipPanel->GetPosition(view);
    // The right edge zone shrinks by the space between the viewport's right and the timeline's
    // right. With edge 30 and a viewport of 800 at 0, it is 30 in a timeline 800 wide, 10 at 820
    // and 0 from 830 on.
    const int32_t rightEdge = std::max(0, edge + view.X + viewport - mWidth);
    const auto p = static_cast<int32_t>(RoundTrackPixel(TimeAtX(x) * Scale));
    const int32_t offset = HorzOffset();
    // First the offset that keeps the pointer out of the right zone, then, if the view is already
    // that far, the one for the left zone. With viewport 800, both zones 30 and offset 100: p =
    // 880 wants 110 and scrolls right, p = 120 wants 90 and scrolls left, p = 500 wants neither
    // and the offset stays 100.
    int32_t wanted = p + rightEdge - viewport;
    if (offset >= wanted) {
      wanted = p - edge;
      if (wanted >= offset) wanted = offset;
    }
    const int32_t limit = std::max(0, Content->Width() - viewport);
    const int32_t clamped = std::clamp(wanted, 0, limit);
    if (clamped != offset) {
      TRaise lock(ScrollLock);
      if (mode == kScrollStep) {
        ScrollToX(clamped);
        if (ScrollMode == kScrollItem) {
          RefreshLinkedSound(true);
          for (TTimeLabel* label : DraggedLabels) {
            TPoint position;
            label->GetPosition(position);
            // The labels are placed from the resting mouse's viewport x plus the new offset, so
            // they stay at the same distance from the pointer while the content moves beneath it.
            label->SetPosition(ScrollX + HorzOffset() + label->DragOffset, position.Y);
          }
          // From the screen point: the dragged item and clip stay under the mouse.
          if (DraggedItem != nullptr && SavedMouse) DraggedItem->DispatchMouse(SavedMouse.Get());
          if (SoundTracks) SoundTracks->RepeatItemDrag();
        }
        // Asks for the next tick only while the wanted offset was reached in full. Once the clamp
        // cuts it, the content's end is in view and the ticks may stop.
        if (clamped == wanted) RequestTick();
      } else {
        RequestTick();
      }
    }
  }
  // Outside the scrolling branch, so a ruler press sets the time even when the view stays put.
  // TimeAtX runs after any scroll and so reads the new offset: at an edge the time advances with
  // each step though ScrollX does not change.
  if (ScrollMode == kScrollCursor && Slides() != nullptr) Slides()->SetTimePosition(std::max(0, TimeAtX(ScrollX)), true);
}

bool TSlmTimeline::CheckZoomPause() {
  if (!ZoomPaused) return false;
  // With the last zoom at 1000 the pause holds up to 1500 and ends at the first check after that.
  if (GetTickMs() - ZoomTime <= kZoomPauseMs) return true;
  // Cleared before playback resumes, so a call arriving from inside TogglePlay finds the pause
  // over and does not toggle again.
  ZoomPaused = false;
  TogglePlay();
  return false;
}

void TSlmTimeline::RefreshTick() {
  TFrameTrackList::RefreshTick();
  if (TimerRequests <= 0) return;
  // All requests made since the last tick shrink to one, held by this method. Whoever still needs
  // ticks asks again below, and the final release drops the held one. Three requests become 1;
  // with a zoom pause lasting it is 2, then 1 after the release and the timer runs on; with no
  // need left it reaches 0 and stops. Starting from 1 and not 0 keeps RequestTick from starting
  // the timer anew each time.
  TimerRequests = 1;
  if (CheckZoomPause()) RequestTick();
  if (ScrollMode != kScrollNone) AutoScroll(ScrollX, kScrollStep);
  ReleaseTick();
}

// --- zoom, wheel and keys ---------------------------------------------------------------------------

bool TSlmTimeline::ZoomAt(int32_t anchorX, double delta) {
  if (!TFrameTrackList::ZoomAt(anchorX, delta)) return false;
  // After the first zoom of a series the preview is paused and IsPreviewPlaying no longer tells,
  // so ZoomPaused stands for it. Each zoom renews ZoomTime, but only the first toggles playback.
  if (ZoomPaused || IsPreviewPlaying()) {
    if (!ZoomPaused) TogglePlay();
    ZoomTime = GetTickMs();
    ZoomPaused = true;
    RequestTick();
    FollowCursor();
  }
  PlaceCursor();
  return true;
}

bool TSlmTimeline::HandleWheel(TMouseData* mouse, bool vertical) {
  if (mouse == nullptr || mouse->Kind != kMouseWheel) return false;
  // WheelDepth turns away a wheel record that comes back to this method while it is still handling
  // one.
  if (mouse->Button == kButtonMiddle || (mouse->Shift & ssMiddle) != 0 || WheelDepth > 0) return false;
  TRaise depth(WheelDepth);
  if (mouse->Modifiers() == (ssCtrl | ssShift)) {
    // Only the direction counts: each record changes the height by 7 percent however many steps it
    // carries.
    const float factor = mouse->WheelSteps > 0 ? 1.07f : 0.93f;
    TPoint at;
    ScreenToControl(Content, mouse->ScreenPt, at);
    if (SlideTrack != nullptr && at.Y < SlideTrack->Height()) SetSlideHeightFactor(SlideHeightFactor * factor);
    else SetSoundHeightFactor(SoundHeightFactor * factor);
    return true;
  }
  const bool handled = TFrameTrackList::HandleWheel(mouse, vertical);
  // During playback a scroll is answered by bringing the cursor back into view. A wheel with Ctrl
  // alone is left out.
  if (handled && mouse->Modifiers() != ssCtrl && IsPreviewPlaying()) FollowCursor();
  RefreshLinkedSound(false);
  // A clip dragged meanwhile stays under the pointer in the moved view.
  if (SoundTracks) SoundTracks->RepeatItemDrag();
  return handled;
}

// The first call makes the track list and wires its callbacks to this timeline. Every call then
// reloads the tracks from the project, renews the focus handlers and applies the sound height. It
// may be called again at any time, as the linked-sound callback does during a slide drag.
void TSlmTimeline::LoadSoundTracks() {
  if (!SoundTracks) {
    SoundTracks = MakeRef<TWaveTrackList>();
    // Files dragged anywhere over the tracks are the sound tracks' to take.
    SoundTracks->SetHost(this, 1, GetDragDropManager());
    SoundTracks->Events = EventsCaller.Get();
    SoundTracks->WaveStore = TRef<TWaveFormStore>::Share(GetTimelineWaveStore());
    SoundTracks->Commit = [this](TWaveTrackList* list) {
      if (Project == nullptr) return;
      // The tracks have to be written into the project before the undo state is committed, or that
      // state would lack the edit.
      list->SaveTracks(Project->GetMusicObject());
      TAbstractSlmUndo* undo = Project->GetUndo();
      if (undo == nullptr) return;
      // Unlike the slide edits' CommitUndoState, a sound edit marks section Main, as the music
      // data is kept there.
      if (auto* store = dynamic_cast<TSlmUndo*>(undo)) store->MarkMainChanged();
      else undo->SectionChanged(u"Main");
      undo->Commit();
    };
    SoundTracks->GetSlide = [this](int32_t index) -> TSlide* {
      TSlides* slides = Slides();
      return slides != nullptr && index >= 0 ? slides->GetItem(index) : nullptr;
    };
    SoundTracks->SlideChanged = [this](int32_t index) {
      TSlides* slides = Slides();
      if (slides != nullptr && index >= 0 && index < slides->GetCount() && Project->GetUndo() != nullptr)
        Project->GetUndo()->SlideChanged(index);
    };
    // While slide items are dragged, linked clips take the starts the items show.
    SoundTracks->DraggedSlideStart = [this](int32_t index) {
      TSlideItem* item = GetSlideItem(index);
      if (item != nullptr) return slideitems::RoundMs(item->GetCurrentStart());
      return Slides() != nullptr ? Slides()->GetStartTime(index) : 0;
    };
    // A dragged clip or dragged files scroll the view near its edges until the drag ends.
    SoundTracks->Position = [this](int32_t x) {
      TPoint content;
      // The track list reports content pixels while AutoScroll takes viewport pixels; adding the
      // content's position converts them, the reverse of TimeAtX.
      Content->GetPosition(content);
      AutoScroll(x + content.X, kScrollItem);
    };
    SoundTracks->DragEnded = [this] { StopAutoScroll(); };
    SoundTracks->SlideDuration = [this] { return NewSlideDuration(); };
    OnRefreshLinkedSound = [this](bool dragging) {
      if (!SoundTracks || !SoundTracks->Model()->HasLinked) return;
      // The reload runs with SlideDragCount one higher during a drag and at its former value
      // otherwise. Without a drag the raise is undone before the load and made again after it, so
      // that the guard's own lowering still balances: 0, 1, 0 for the load, 1, 0.
      TRaise raised(SoundTracks->SlideDragCount);
      if (!dragging) --SoundTracks->SlideDragCount;
      LoadSoundTracks();
      if (!dragging) ++SoundTracks->SlideDragCount;
    };
  }
  // Found, not made: looking at the sound tracks writes nothing into the project.
  TIniList* main = Project != nullptr && Project->GetIniFile() != nullptr ? Project->GetIniFile()->FindSection(u"Main") : nullptr;
  SoundTracks->LoadTracks(main != nullptr ? FindMusicObject(main) : nullptr);
  SoundStamp = Project != nullptr ? Project->ModificationCount : -1;
  for (int32_t i = 0; i < SoundTracks->ControlCount(); ++i)
    if (TEventsWithTags* events = SoundTracks->GetControl(i)->Events()) {
      // Tracks can outlast a reload, so the old handler goes first; otherwise each load would add
      // another one.
      events->DetachHandler(this);
      events->AddHandler(kCtlFocusedChildChanged, this);
    }
  // Setting the factor to itself gives newly loaded tracks their height and lays the list out.
  SetSoundHeightFactor(SoundHeightFactor);
}

int32_t TSlmTimeline::NewSlideDuration() {
  if (Project == nullptr) return 0;
  int32_t ms = Project->GetDefaultDuration();
  if (GetSlmProgram()->GetBool(u":Main:sav_keepslideduration:0")) ms += Project->GetDefaultTransitionDuration();
  return ms;
}

void TSlmTimeline::RulerMouse(TMouseData* mouse) {
  if (mouse == nullptr || ClipPanel == nullptr) return;
  TPoint at;
  ScreenToControl(ClipPanel, mouse->ScreenPt, at);
  const bool leftOrRight = mouse->Button == kButtonLeft || mouse->Button == kButtonRight;
  if (mouse->Kind == kMouseDown && leftOrRight) {
    // Taken before the pause, since afterwards nothing would tell the release whether to resume.
    // Only a left release resumes; a right one opens the menu and leaves the preview paused.
    WasPlaying = IsPreviewPlaying();
    if (WasPlaying) TogglePlay();
    SetFocus();
    AutoScroll(at.X, kScrollCursor);
  } else if (mouse->Kind == kMouseMove) {
    // Moves count only after a press has started scrolling. If the mouse is no longer captured,
    // the drag is over without a release and scrolling ends.
    if (ScrollMode == kScrollNone) return;
    if (mouse->Captured) AutoScroll(at.X, kScrollCursor);
    else StopAutoScroll();
  } else if (mouse->Kind == kMouseUp && leftOrRight) {
    StopAutoScroll();
    if (mouse->Button == kButtonRight) {
      if (EventsCaller) EventsCaller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
    } else if (WasPlaying) {
      WasPlaying = false;
      TogglePlay();
    }
  }
}

int32_t TSlmTimeline::FocusedSoundTrack(int32_t* clip) {
  // Set first, so every early return leaves the caller with "no clip".
  if (clip != nullptr) *clip = -1;
  auto* track = Content != nullptr ? dynamic_cast<TWaveTrack*>(Content->FocusedChild()) : nullptr;
  if (track == nullptr || !SoundTracks) return -1;
  if (clip != nullptr)
    if (auto* item = dynamic_cast<TTrackItem*>(track->FocusedChild())) *clip = item->Index;
  return track->SoundIndex();
}

void TSlmTimeline::AudioCommand(int32_t code) {
  int32_t clip = -1;
  const int32_t track = FocusedSoundTrack(&clip);
  // A track index of 0 or more also means that SoundTracks exists, so the cases below use it
  // unchecked.
  if (track < 0) return;
  TWaveTrackList* sound = SoundTracks.Get();
  switch (code) {
    case kAudioRemoveClip:
      sound->DeleteItem(track, clip);
      break;
    case kAudioRemoveTrack:
      sound->DeleteTrack(track);
      break;
    case kAudioTrackUp:
    case kAudioTrackDown:
      sound->MoveTrack(track, track + (code == kAudioTrackUp ? -1 : 1));
      break;
    case kAudioCustomiseClip: {
      const TTrackFileList* list = sound->GetTrack(track);
      if (EventsCaller && list != nullptr && clip >= 0 && clip < static_cast<int32_t>(list->Items.size()))
        EventsCaller->EditAudioItem(WideToUTF8(list->Items[static_cast<size_t>(clip)].Guid), track, clip, true);
      break;
    }
    case kAudioMuteTrack:
      sound->SetTrackMuted(track, !sound->IsTrackMuted(track), true);
      break;
    case kAudioLockTrack:
      sound->SetTrackLocked(track, !sound->IsTrackLocked(track));
      break;
    case kAudioMuteOthers:
    case kAudioUnmuteAll: {
      // The wish starts as "nothing muted", which is all that unmuting needs. Muting the others
      // sets every flag but the focused track's, so that track is unmuted too if it was muted.
      std::vector<bool> muted(static_cast<size_t>(sound->TrackCount()), false);
      if (code == kAudioMuteOthers)
        for (int32_t i = 0; i < sound->TrackCount(); ++i) muted[static_cast<size_t>(i)] = i != track;
      ApplyMutes(muted);
      break;
    }
    case kAudioLinkClip:
      if (Slides() != nullptr) sound->LinkItem(track, clip, Slides()->GetCurrentIndex());
      break;
    case kAudioUnlinkClip:
      sound->LinkItem(track, clip, -1);
      break;
    case kAudioResetVolume:
      sound->ResetItemVolume(track, clip);
      break;
    default:
      break;
  }
}

// The differences are collected first because the commit must go with the last real change. With
// tracks 0 and 1 changing out of three, track 0 is set without a commit and track 1 with one. When
// nothing differs, nothing is committed.
void TSlmTimeline::ApplyMutes(const std::vector<bool>& muted) {
  if (!SoundTracks) return;
  std::vector<int32_t> changes;
  for (int32_t i = 0; i < SoundTracks->TrackCount() && i < static_cast<int32_t>(muted.size()); ++i)
    if (SoundTracks->IsTrackMuted(i) != muted[static_cast<size_t>(i)]) changes.push_back(i);
  for (size_t i = 0; i < changes.size(); ++i)
    SoundTracks->SetTrackMuted(changes[i], muted[static_cast<size_t>(changes[i])], i + 1 == changes.size());
}

int32_t TSlmTimeline::SoundTrackAt(int32_t y) {
  if (!SoundTracks) return -1;
  const TWaveTrackHit hit = WaveTrackAtPoint(SoundTracks->Rows(), y);
  return hit.Inside ? hit.Index : -1;
}

void TSlmTimeline::ContentMouse(TMouseData* mouse) {
  TPoint at;
  ScreenToControl(Content, mouse->ScreenPt, at);
  const bool inSlides = SlideTrack != nullptr && at.Y < SlideTrack->Height();
  if (mouse->Kind == kMouseDown) {
    Content->SetFocusedChild(SlideTrack);
    if (mouse->Button == kButtonRight && inSlides && Slides() != nullptr) {
      // A right press on the empty part of the slide track clears selection and focus, so the menu
      // opened on release finds no slide selected by an earlier click.
      Slides()->SetAllSelected(false);
      SlideTrack->SetFocusedChild(nullptr);
    }
    Content->Notify(kTimelineContentPress, mouse);
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight && EventsCaller) {
    if (inSlides) {
      EventsCaller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
      return;
    }
    const int32_t track = SoundTrackAt(at.Y);
    // Below the last sound track the index is -1: the focus goes to the slide track and the audio
    // menu still opens, without a track.
    TFrameControl* focused = track >= 0 ? static_cast<TFrameControl*>(SoundTracks->GetControl(track)) : SlideTrack;
    Content->SetFocusedChild(focused);
    EventsCaller->ShowAudioMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y, std::string(), track, -1);
  }
}

void TSlmTimeline::ContentPress(TMouseData* mouse) {
  if (mouse->Kind != kMouseDown || mouse->Button != kButtonMiddle) return;
  TPoint at;
  ScreenToControl(Content, mouse->ScreenPt, at);
  const int32_t track = SoundTrackAt(at.Y);
  if (track < 0) return;
  // The modifiers must match exactly; other combinations do nothing.
  const uint8_t modifiers = mouse->Modifiers();
  if (modifiers == ssCtrl) {
    SoundTracks->SetTrackLocked(track, !SoundTracks->IsTrackLocked(track));
  } else if (modifiers == ssShift) {
    // True when this track is the only one not muted. With three tracks, Shift on track 1 mutes 0
    // and 2; the same press again finds it alone and unmutes all.
    bool alone = !SoundTracks->IsTrackMuted(track);
    for (int32_t i = 0; i < SoundTracks->TrackCount(); ++i)
      if (i != track && !SoundTracks->IsTrackMuted(i)) alone = false;
    std::vector<bool> muted(static_cast<size_t>(SoundTracks->TrackCount()), false);
    if (!alone)
      for (int32_t i = 0; i < SoundTracks->TrackCount(); ++i) muted[static_cast<size_t>(i)] = i != track;
    ApplyMutes(muted);
  } else if (modifiers == 0) {
    SoundTracks->SetTrackMuted(track, !SoundTracks->IsTrackMuted(track), true);
  }
}

// --- guides and focus -------------------------------------------------------------------------------

TTrackGuide::TTrackGuide(TSlmTimeline* timeline, TTrackItem* item, TFrameControl* source)
    : TFramePanel(timeline->LabelPanel->CreateChildFrame(), nullptr), Timeline(timeline), Item(item), Source(source) {
  Name = "guide";
  SetColor(kTimelineGuideColour);
  MouseMode = 0;
  Source->Events()->AddHandlers({kCtlAfterMove, kCtlAfterResize, kCtlDestroying}, this);
  Place();
}

void TTrackGuide::Dispose() {
  // The source may already be gone, in which case HandleEvent has set Source to nil and there is
  // nothing to detach from.
  if (!Released() && Source != nullptr) {
    Source->Events()->DetachHandler(this);
    Source = nullptr;
  }
  TFramePanel::Dispose();
}

void TTrackGuide::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Source != nullptr && sender == Source) {
    if (code == kCtlDestroying) Source = nullptr;
    else Place();
    return;
  }
  TFramePanel::HandleEvent(sender, code, param);
}

void TTrackGuide::Place() {
  if (Source == nullptr || Timeline->LabelPanel == nullptr) return;
  TPoint screen, at;
  // The source and the label panel need not share a parent, so the position is converted by way of
  // the screen.
  Source->ClientToScreen(0, 0, screen);
  ScreenToControl(Timeline->LabelPanel, screen, at);
  int32_t x = at.X;
  // The last pixel column inside the item: at x 100 and width 50 the line stands at 149. When a
  // label is the source, the line stays at the label's left.
  if (Source == Item && Item->DragMode == kTrackDragRight) x += Item->Width() - 1;
  SetBounds(TRect{x, 0, x + 1, Timeline->Height()});
  Timeline->Notify(kTimelineItemEdited, Item);
}

void TSlmTimeline::RemoveGuide(TTrackItem* item) {
  for (auto it = Guides.begin(); it != Guides.end(); ++it) {
    if ((*it)->Item != item) continue;
    TTrackGuide* guide = *it;
    // Taken out of the list before it is freed, so nothing called during Free finds a dying guide.
    // The erase invalidates the iterator, hence the copy and the return; one item has at most one
    // guide because UpdateGuide removes the old one first.
    Guides.erase(it);
    guide->Free();
    return;
  }
}

void TSlmTimeline::UpdateGuide(TTrackItem* item, TObject* source, int32_t code) {
  if (item == nullptr || LabelPanel == nullptr) return;
  const bool applies = dynamic_cast<TSlideItem*>(item) != nullptr ? SlideGuides
                       : dynamic_cast<TWaveItem*>(item) != nullptr ? SoundGuides
                                                                   : false;
  if (!applies) return;
  // Runs for every code: a press followed by a drag replaces the guide, perhaps with another
  // source, and any other code just ends it.
  RemoveGuide(item);
  auto* control = dynamic_cast<TFrameControl*>(source);
  if ((code == kItemPressed || code == kItemDragBegun) && control != nullptr)
    Guides.push_back(New<TTrackGuide>(this, item, control));
}

// If the old item was freed, FocusedItem is already nil, and a change to no item raises no event.
// A caller that needs the event then passes the address it noted earlier to the other overload.
void TSlmTimeline::UpdateFocusedItem() { UpdateFocusedItem(FocusedItem.Get()); }

void TSlmTimeline::UpdateFocusedItem(const TTrackItem* before) {
  auto* track = Content != nullptr ? dynamic_cast<TFrameTrack*>(Content->FocusedChild()) : nullptr;
  TTrackItem* item = track != nullptr ? dynamic_cast<TTrackItem*>(track->FocusedChild()) : nullptr;
  // Stored before the event, so its handlers read the new item.
  FocusedItem = item;
  if (item != before) Notify(kTimelineFocusedItem, item);
}

void TSlmTimeline::SetEnvelopeMode(bool mode) {
  if (mode == EnvelopeMode) return;
  EnvelopeMode = mode;
  if (SoundTracks) SoundTracks->SetShowEnvelopes(mode);
  Notify(kTimelineEnvelopeMode, nullptr);
}

void TSlmTimeline::SetWaveStyle(const TWaveStyle& style) {
  // Without sound tracks the style is dropped, not kept for later, so it has to be set after
  // LoadSoundTracks.
  if (!SoundTracks) return;
  TWaveStyle next = style;
  next.Compact = SoundTracks->WaveStyle().Compact;
  SoundTracks->SetWaveStyle(next);
}

void TSlmTimeline::SetCompactWaveform(bool compact) {
  if (!SoundTracks) return;
  TWaveStyle next = SoundTracks->WaveStyle();
  next.Compact = compact;
  SoundTracks->SetWaveStyle(next);
}

TEnvelopeParams* TSlmTimeline::EnvelopeParams() {
  if (!SoundTracks) return nullptr;
  if (!SoundTracks->EnvelopeParams) SoundTracks->EnvelopeParams = MakeRef<TEnvelopeParams>();
  return SoundTracks->EnvelopeParams.Get();
}

void TSlmTimeline::SetFadeLabels(const std::u16string& fadeIn, const std::u16string& fadeOut) {
  if (TEnvelopeParams* params = EnvelopeParams()) {
    params->FadeInLabel = fadeIn;
    params->FadeOutLabel = fadeOut;
  }
}

TEnvelopeParams* TSlmTimeline::SetEnvelopeValuesMode(int32_t mode) {
  SLM_ASSERT(mode == 0 || mode == 1, "Unsupported envelope values mode");
  TEnvelopeParams* params = EnvelopeParams();
  if (params != nullptr) params->DbMode = mode == 0;
  return params;
}

void TSlmTimeline::SetSlideHeightFactor(float factor) {
  // The clamp also covers an unset factor: 0 becomes 0.75, giving 67.5 units before scaling where
  // factor 1 gives 90.
  SlideHeightFactor = std::clamp(factor, kMinHeightFactor, kMaxHeightFactor);
  if (SlideTrack != nullptr) SlideTrack->SetHeight(TFrameControl::Scale(SlideHeightFactor * 90.0));
  Relayout(0);
}

void TSlmTimeline::SetSoundHeightFactor(float factor) {
  SoundHeightFactor = std::clamp(factor, kMinHeightFactor, kMaxHeightFactor);
  for (TFrameTrack* track : Tracks)
    if (track != SlideTrack) track->SetHeight(TFrameControl::Scale(SoundHeightFactor * (88.0 - StripHeight)));
  Relayout(0);
}

void TSlmTimeline::UnhandledKey(TKeyboardData* key) {
  const uint8_t modifiers = key->Modifiers & (ssShift | ssCtrl | ssAlt);
  bool handled = true;
  if (key->Kind == kKeyRecordDown) {
    const int32_t centre = ClipPanel != nullptr ? ClipPanel->Width() / 2 : 0;
    TSlides* slides = Slides();
    const int32_t count = slides != nullptr ? slides->GetCount() : 0;
    switch (key->Key) {
      case kKeyF11:
      case VK_ADD:
      case VK_F12:
      case VK_SUBTRACT:
        if (modifiers != ssCtrl) {
          handled = false;
          break;
        }
        ZoomAt(centre, key->Key == kKeyF11 || key->Key == VK_ADD ? kKeyZoomStep : -kKeyZoomStep);
        break;
      case VK_INSERT:
        AddTimePoint();
        break;
      case VK_DELETE: {
        int32_t clip = -1;
        // Delete is taken only for a focused clip; in all other cases the key goes on to the base
        // class.
        if (FocusedSoundTrack(&clip) >= 0 && clip >= 0) AudioCommand(kAudioRemoveClip);
        else handled = false;
        break;
      }
      case 'A':
        if (modifiers != ssCtrl) {
          handled = false;
          break;
        }
        if (slides != nullptr) slides->SetAllSelected(true);
        break;
      case VK_HOME:
        GoToSlide(0, modifiers);
        break;
      case VK_END:
        GoToSlide(count - 1, modifiers);
        break;
      case VK_LEFT:
      case VK_RIGHT:
        // Stepping past either end is harmless, since GoToSlide clamps the index.
        if (slides != nullptr) GoToSlide(slides->GetCurrentIndex() + (key->Key == VK_LEFT ? -1 : 1), modifiers);
        break;
      // Marked as handled although nothing happens, so the base class does not see these keys.
      case VK_UP:
      case VK_DOWN:
        break;
      default:
        handled = false;
    }
  } else if (key->Kind == kKeyRecordChar) {
    switch (key->Key) {
      case u' ':
        TogglePlay();
        break;
      case u'.':
        break;
      // Escape ends one drag only, looking at labels first, then the slide item, then a sound
      // clip. It counts as handled even when nothing is dragged.
      case 27:
        if (!DraggedLabels.empty()) CancelLabelDrag();
        else if (DraggedItem != nullptr) DraggedItem->CancelDrag();
        else if (SoundTracks) SoundTracks->CancelItemDrag();
        break;
      default:
        handled = false;
    }
  } else {
    handled = false;
  }
  if (handled) key->Handled = true;
  else TFrameTrackList::UnhandledKey(key);
}

// --- slides and time points -------------------------------------------------------------------------

void TSlmTimeline::GoToSlide(int32_t index, uint8_t modifiers) {
  TSlides* slides = Slides();
  if (slides == nullptr || slides->GetCount() == 0) return;
  index = std::clamp(index, 0, slides->GetCount() - 1);
  // Worked out before the slide changes and stored after it, so changes made to AnchorIndex during
  // SetCurrentIndex do not spoil the range. With the anchor at 2 of 10 slides, Shift+End selects 2
  // to 9 and keeps 2 as the anchor; without Shift the anchor moves to the new slide.
  const int32_t anchor = modifiers == ssShift ? std::clamp(AnchorIndex, 0, slides->GetCount() - 1) : index;
  slides->SetCurrentIndex(index, true);
  AnchorIndex = anchor;
  SelectRange(anchor, index);
  TSlideItem* item = GetSlideItem(index);
  if (item == nullptr || ClipPanel == nullptr) return;
  TPoint at;
  item->GetPosition(at);
  const int32_t left = at.X, right = at.X + item->Width();
  const int32_t offset = HorzOffset();
  // The smallest scroll that shows the item, with its left edge winning if it is wider than the
  // view. For viewport 800 and offset 500: an item from 400 to 600 gives 400, one from 1250 to
  // 1400 gives 600, and one from 1000 to 2000 gives 1000.
  ScrollToX(std::max(std::max(0, std::min(left, offset)), std::min(left, right - ClipPanel->Width())));
}

bool TSlmTimeline::AddTimePoint() {
  TSlides* slides = Slides();
  if (slides == nullptr) return false;
  // A negative index means no point was added; the selection is then left untouched and nothing is
  // committed.
  const int32_t index = slides->AddPoint(CursorTime);
  if (index < 0) return false;
  slides->SetAllSelected(false);
  if (TSlide* slide = slides->GetItem(index)) slide->SetSelected(true);
  TRaise depth(TimePointCommitDepth);
  CommitUndo();
  return true;
}

}  // namespace slm
