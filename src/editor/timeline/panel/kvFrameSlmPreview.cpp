/*
 * Plays a project or a single file in a pane with a control bar below the picture. A
 * TSlmPreviewSource supplies document, length and position; SetSource hooks its callbacks and
 * Reload opens its document in Viewer. Positions travel both ways: SourcePositionChanged sends the
 * source's position to the viewer, and ViewerPosition writes the playing viewer's time back to the
 * source. Counters raised around these writes keep each side from answering its own change.
 * Length, AutoPaused and LastSentPosition are shared by both paths, so a change to one path has to
 * be checked against the other.
 */
#include "editor/timeline/panel/kvFrameSlmPreview.h"

#include <algorithm>

#include "document/preview/kvSlmPreview.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/native/kvFrameDrawDevice.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {

namespace {

// Shown while there is no show or its length is below 1 ms.
const char16_t kEmptyPosition[] = u"00:00.000";
const char16_t kEmptyLength[] = u"00:00";

// Keeps the last two decimal digits: 7 gives 07, and 123 gives 23. The value must not be negative,
// and both callers clamp theirs first.
std::u16string TwoDigits(int32_t value) {
  return std::u16string{static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
}

std::u16string DecimalText(int32_t value) {
  std::u16string text;
  for (const char c : std::to_string(value)) text += static_cast<char16_t>(c);
  return text;
}

// The face colour drawn three quarters of the way to black.
uint32_t DarkenedFace(TControlStyles* styles) {
  const TArgbColor face = styles != nullptr ? styles->FaceColor : 0xFFF0F0F0;
  // Each channel is divided by four, so the default face 0xF0F0F0 becomes 0x3C3C3C. The result has
  // no alpha, which is why Paint adds 0xFF000000 when it fills with it.
  const uint32_t r = (face >> 16 & 0xFF) / 4, g = (face >> 8 & 0xFF) / 4, b = (face & 0xFF) / 4;
  return r << 16 | g << 8 | b;
}

// The toolkit's button faces with one glyph of our own: four corners, the full view.
TImage* FullViewStrip(TControlStyles* styles) {
  // The large strip holds 13 cells side by side, so its width divided by 13 is the width of one
  // cell.
  constexpr int32_t kLargeStripCells = 13;
  TImage* base = CreateMediaStrip(kMediaStripLarge);
  const int32_t cell = base->Width() / kLargeStripCells, height = base->Height();
  // The new strip has three cells: the first two are copied from the toolkit's strip, and the
  // glyph is drawn into the third.
  auto* bitmap = New<TDirectBitmap>(3 * cell, height, FormatA8R8G8B8);
  bitmap->CopyRect(TRect{0, 0, 2 * cell, height}, GetImageDirectBitmap(base), TPoint{0, 0});
  ReleaseImageRef(base);
  // The glyph fills half of the smaller cell side, and each arm is a third of that but at least 2
  // pixels. A 24 by 24 cell gives size 12, arm 4, left 54 and top 6, so the corners lie at x 54
  // and 65 and y 6 and 17.
  const int32_t size = std::min(cell, height) / 2, arm = std::max(2, size / 3);
  const int32_t left = 2 * cell + (cell - size) / 2, top = (height - size) / 2;
  for (const int32_t x : {left, left + size - 1})
    for (const int32_t y : {top, top + size - 1}) {
      // The arms run inwards from each corner: right and down from the top left one, left and up
      // from the bottom right one.
      const int32_t dx = x == left ? 1 : -1, dy = y == top ? 1 : -1;
      for (int32_t i = 0; i < arm; ++i) {
        bitmap->Row32(y)[x + dx * i] = 0xFF202020;
        bitmap->Row32(y + dy * i)[x] = 0xFF202020;
      }
    }
  TImage* strip = ImageFromBitmap(bitmap, true, u"PreviewFullView");
  const double scale = styles != nullptr ? styles->ScaleX : 1.0;
  if (scale > 1.0001 || scale < 0.9999) {
    // Cell sizes are rounded to the nearest pixel: a 23 pixel cell at 1.25 becomes 29. If scaling
    // returns null, the unscaled strip is kept; otherwise the unscaled one is released.
    if (TImage* scaled = ScaleGlyphStrip(strip, 3, static_cast<int32_t>(scale * cell + 0.5),
                                         static_cast<int32_t>(scale * height + 0.5))) {
      ReleaseImageRef(strip);
      strip = scaled;
    }
  }
  return strip;
}

}  // namespace

// Negative times count as 0. 75 seconds give 01:15; above 3600 the hours come first without
// padding, so 3661 gives 1:01:01.
std::u16string FormatSeconds(int32_t seconds) {
  seconds = std::max(seconds, 0);
  if (seconds > 3600)
    return DecimalText(seconds / 3600) + u":" + TwoDigits(seconds % 3600 / 60) + u":" + TwoDigits(seconds % 60);
  const int32_t minutes = seconds / 60;
  return (minutes < 100 ? TwoDigits(minutes) : DecimalText(minutes)) + u":" + TwoDigits(seconds % 60);
}

// The milliseconds follow as three digits, the hundreds first and then two padded digits: 75043
// has a rest of 43 and gives 01:15.043.
std::u16string FormatMs(int32_t ms) {
  ms = std::max(ms, 0);
  const int32_t rest = ms % 1000;
  return FormatSeconds(ms / 1000) + u"." + static_cast<char16_t>(u'0' + rest / 100) + TwoDigits(rest % 100);
}

TFrameSlmPreview* CreateFrameSlmPreview(TFrameControl* parent) {
  SLM_ASSERT(parent != nullptr, "Assertion failure");
  return New<TFrameSlmPreview>(parent->CreateChildFrame());
}

TFrameSlmPreview::TFrameSlmPreview(TDrawFrame* frame) : TFrameControl(frame) {
  // Set before BindViewer, which passes this colour on to the viewer.
  BackgroundColour = DarkenedFace(GetStyles());
  Viewer = CreateFrameShowViewer(this);
  BindViewer();
  ProjectSource = New<TProjectPreview>();
  FileSource = New<TFilePreview>();
  AsyncCreator = New<TAsyncPreviewCreator>();
  // The callback captures this pane, so Dispose clears it before the creator is stopped and freed.
  AsyncCreator->OnPreviewReady = [this](const std::u16string& fileName, TFilePreviewInfo& info) {
    PreviewReady(fileName, info);
  };

  TControlStyles* styles = GetStyles();
  auto button = [&](int32_t glyph) {
    TFrameMediaButton* b = CreateFrameMediaButton(CreateChildFrame(), styles, kMediaStripLarge);
    b->SetGlyphIndex(glyph);
    b->Events()->AddHandler(kCtlClick, this);
    return b;
  };
  auto caption = [&](const char16_t* text) {
    TFrameCaption* c = CreateFrameCaption(CreateChildFrame());
    c->Truncate = false;
    c->SetCaption(text);
    return c;
  };
  PlayButton = button(kPreviewGlyphPlay);
  StartButton = button(kPreviewGlyphStart);
  PositionCaption = caption(u"0:00:00.000");
  GetHyperlinkHelper(PositionCaption);  // a link: a click sends the timeline to the start
  PositionCaption->Events()->AddHandler(kCtlClick, this);
  Tracker = CreateFrameMediaTracker(CreateChildFrame(), styles, 1.0, 1.0);
  Tracker->Events()->AddHandler(kCtlChange, this);
  LengthCaption = caption(u"0:00:00");
  FullButton = button(0);
  // Replaces the toolkit's strip, which the shared button helper has set, with the three-cell
  // strip that holds the full view glyph.
  FullButton->SetGlyphStrip(FullViewStrip(styles), true, 3);
}

// Used for the first viewer and again by RecreateViewer, since the callbacks belong to one viewer
// object.
void TFrameSlmPreview::BindViewer() {
  Viewer->SetHiderColor(BackgroundColour);
  Viewer->OnPosition = [this](TFrameShowViewer*, int32_t timeMs) { ViewerPosition(timeMs); };
  Viewer->OnEngineCreated = [this](TFrameShowViewer* viewer) {
    // Clicks on the picture reach the device control, not the pane.
    if (viewer->DeviceControl != nullptr && viewer->DeviceControl != mPictureSource) {
      mPictureSource = viewer->DeviceControl;
      mPictureSource->Events()->AddHandler(kCtlMouse, this);
    }
  };
}

// The order matters: the source is unhooked before the two source objects are freed, since Source
// may point to either of them, and the viewer's callbacks are cleared before its Free so that they
// can't reach a pane being taken down. The async creator is terminated and waited for before it is
// freed.
void TFrameSlmPreview::Dispose() {
  StopTimer();
  ReleaseSource();
  if (ProjectSource != nullptr) FreeAndNil(ProjectSource);
  if (FileSource != nullptr) FreeAndNil(FileSource);
  if (Viewer != nullptr) {
    Viewer->OnPosition = nullptr;
    Viewer->OnEngineCreated = nullptr;
    Viewer->Free();  // the tree's reference: the viewer and its engine go now
    Viewer = nullptr;
  }
  mPictureSource = nullptr;
  if (AsyncCreator != nullptr) {
    AsyncCreator->OnPreviewReady = nullptr;
    AsyncCreator->Terminate();
    AsyncCreator->WaitFor();
    FreeAndNil(AsyncCreator);
  }
  TFrameControl::Dispose();
}

// Clears the callbacks first, because they capture this pane while the source may live on. The
// source itself is freed only if SetSource was told that the pane owns it.
void TFrameSlmPreview::ReleaseSource() {
  if (Source == nullptr) return;
  Source->OnPositionChanged = nullptr;
  Source->OnChanged = nullptr;
  if (OwnsSource) Source->Free();
  Source = nullptr;
  OwnsSource = false;
}

void TFrameSlmPreview::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Tested before the buttons, as mouse events of the picture come from the viewer's device
  // control and not from the pane.
  if (sender == mPictureSource && mPictureSource != nullptr && code == kCtlMouse) {
    PictureMouse(static_cast<TMouseData*>(param));
    return;
  }
  if (code == kCtlClick) {
    if (sender == PlayButton) return PlayClick();
    if (sender == StartButton) return StartClick();
    if (sender == PositionCaption) return PositionClick();
    if (sender == FullButton) return FullPreview();
  }
  if (code == kCtlChange && sender == Tracker) return TrackerMoved();
  TFrameControl::HandleEvent(sender, code, param);
}

// Without a handler, previewing is allowed.
bool TFrameSlmPreview::CanPreview() { return !OnCanPreview || OnCanPreview(this); }

// --- sources -------------------------------------------------------------------------------------

void TFrameSlmPreview::ShowProject() {
  // A file preview still being made must not replace the project when it is done.
  AsyncCreator->Cancel();
  SetSource(ProjectSource, false);
}

bool TFrameSlmPreview::ShowFile(const std::u16string& fileName) {
  AsyncCreator->Cancel();
  // The source is switched even if SetFile fails; the result only tells the caller whether a
  // preview was made.
  const bool made = FileSource->SetFile(fileName, SwapRedBlue(BackgroundColour));
  SetSource(FileSource, false);
  return made;
}

bool TFrameSlmPreview::ShowFileAsync(const std::u16string& fileName) {
  // True means the request was taken: the current source stays on show until PreviewReady brings
  // the file. If it is refused, the pane changes at once to an emptied file source.
  if (AsyncCreator->Request(fileName)) return true;
  AsyncCreator->Cancel();
  FileSource->Clear();
  SetSource(FileSource, false);
  return false;
}

void TFrameSlmPreview::PreviewReady(const std::u16string& fileName, TFilePreviewInfo& info) {
  FileSource->SetPrepared(fileName, info, true);
  SetSource(FileSource, false);
}

// Setting the current source again updates only the ownership and reloads nothing; new content in
// the same source reaches Reload through OnChanged. For another source the viewer is paused first
// and the old callbacks are removed before the new ones are set.
void TFrameSlmPreview::SetSource(TSlmPreviewSource* source, bool owns) {
  if (source == Source) {
    OwnsSource = owns;
    return;
  }
  Viewer->SetPaused(true);
  ReleaseSource();
  Source = source;
  OwnsSource = owns;
  if (Source != nullptr) {
    Source->OnPositionChanged = [this](TSlmPreviewSource* sender, bool following) {
      SourcePositionChanged(sender, following);
    };
    Source->OnChanged = [this](TSlmPreviewSource* sender) { SourceChanged(sender); };
  }
  // A value no show length is expected to equal, so the first position past the new show's end is
  // sent to the viewer and not skipped as already sent.
  LastSentPosition = INT32_MAX;
  Reload();
}

void TFrameSlmPreview::SourceChanged(TSlmPreviewSource*) { Reload(); }

// Opens the source's document at the source's position, or empties the bar if there is no
// document. When previewing is not allowed, it only notes the wish in ReloadPending, and a later
// Refresh carries it out.
void TFrameSlmPreview::Reload() {
  if (!CanPreview()) {
    ReloadPending = true;
    return;
  }
  StopTimer();
  ReloadPending = false;
  TIniFile* document = Source != nullptr ? Source->GetDocument(false) : nullptr;
  if (document != nullptr) {
    // A time point tapped in while the show plays reopens the project without stopping it.
    if (TimePointCommitDepth <= 0) Viewer->SetPaused(true);
    PlayButton->SetGlyphIndex(kPreviewGlyphPlay);
    Viewer->OpenShow(SharedFileAccessor(), document, true, false, Source->Position);
    // Length must be read before the tracker is moved, since TrackerFollows divides by it.
    Length = Source->GetLength();
    TrackerFollows(Source->Position);
  } else {
    Viewer->SetPaused(true);
    Length = 0;
    TrackerFollows(0);
  }
  Layout();
}

// Reloads only when there is no engine or a reload was put off; otherwise it sends the source's
// present position to the viewer again.
void TFrameSlmPreview::Refresh() {
  if (Viewer->Engine == nullptr || ReloadPending) {
    Reload();
  } else if (Source != nullptr) {
    SourcePositionChanged(Source, Source->Following);
  }
}

// --- positions -----------------------------------------------------------------------------------

void TFrameSlmPreview::SourcePositionChanged(TSlmPreviewSource* sender, bool following) {
  // A raised counter means the change came from SetSourcePosition, that is, from the viewer
  // itself; sending it back would make a playing show seek to where it already is.
  if (mPositionNesting > 0 || !CanPreview()) return;
  if (Viewer->Engine == nullptr) Refresh();
  StopTimer();
  const int32_t position = sender->Position;
  if (following) {
    // Following means the position is still moving, as in a tracker drag. A running show is paused
    // for that time and AutoPaused remembers it; the first change that isn't following then seeks
    // and lets it play on. A show the user had paused stays paused.
    if (!Viewer->Paused) {
      Viewer->SetPaused(true);
      AutoPaused = true;
    }
    MoveViewer(position, Viewer->Paused);
  } else if (AutoPaused) {
    MoveViewer(position, false);
    AutoPaused = false;
  } else {
    MoveViewer(position, Viewer->Paused);
  }
  TrackerFollows(position);
}

void TFrameSlmPreview::MoveViewer(int32_t position, bool paused) {
  // Positions up to the end are passed on as they are, and so is any position while the length is
  // unknown. With a length of 5000, position 7000 seeks to 5000 once, and a following 8000 changes
  // only the paused state.
  if (Length <= 0 || position <= Length) {
    Viewer->SeekAndSetPaused(position, paused);
    LastSentPosition = position;
  } else if (LastSentPosition != Length) {
    // Past the end the show stands at its length; it is sent there once.
    Viewer->SeekAndSetPaused(Length, paused);
    LastSentPosition = Length;
  } else {
    Viewer->SetPaused(paused);
  }
}

// Turns the time into a fraction from 0 to 1: 2500 of 10000 gives 0.25, and times past the end
// give 1. A missing length gives 0 and avoids a division by zero. The counter keeps TrackerMoved
// from taking this for the user's move.
void TFrameSlmPreview::TrackerFollows(int32_t position) {
  const float fraction =
      Length > 0 && position > 0 ? std::min(1.0f, static_cast<float>(position) / static_cast<float>(Length)) : 0.0f;
  ++mTrackerNesting;
  Tracker->SetPosition(fraction);
  --mTrackerNesting;
}

// The caller must have checked Source, which is used here without a test.
void TFrameSlmPreview::SetSourcePosition(int32_t ms, bool following) {
  ++mPositionNesting;
  Source->SetPosition(ms, following);
  --mPositionNesting;
}

// Receives the viewer's time and brings the captions, play glyph, tracker and source into line
// with it. The length is taken anew from the viewer at each call, and a source without a show
// counts as length 0.
void TFrameSlmPreview::ViewerPosition(int32_t timeMs) {
  if (Source == nullptr) return;
  Length = Source->HasShow() ? Viewer->ShowLength : 0;
  if (Length < 1) {
    SetCaptionText(PositionCaption, kEmptyPosition);
    PositionCaption->SetEnabled(false);
    LengthCaption->SetEnabled(false);
    Viewer->SetPaused(true);
    PlayButton->SetGlyphIndex(kPreviewGlyphPlay);
    SetEnabled(false);
  } else {
    // Playing stops at the end, and the time is cut to the length, so 5012 in a show of 5000 is
    // shown as 5000.
    if (timeMs >= Length && !Viewer->Paused) {
      Viewer->SetPaused(true);
      timeMs = Length;
    }
    SetCaptionText(PositionCaption, FormatMs(timeMs));
    PositionCaption->SetEnabled(true);
    LengthCaption->SetEnabled(true);
    PlayButton->SetGlyphIndex(Viewer->Paused ? kPreviewGlyphPlay : kPreviewGlyphPause);
    SetEnabled(true);
  }
  TrackerFollows(timeMs);
  // Only a playing viewer writes its time to the source. A paused one reports positions that the
  // source itself may have sent.
  if (!Viewer->Paused) SetSourcePosition(timeMs, true);
}

// --- state ---------------------------------------------------------------------------------------

void TFrameSlmPreview::SetPaused(bool value) {
  // Starting to play without an engine switches to the project first. If there is still no engine
  // after that, nothing is played.
  if (!value && Viewer->Engine == nullptr) ShowProject();
  if (Viewer->Engine != nullptr && Viewer->Paused != value) Viewer->SetPaused(value);
}

bool TFrameSlmPreview::IsPaused() { return Viewer->Paused; }

void TFrameSlmPreview::SetPaneVisible(bool value) {
  if (value == PaneVisible) return;
  PaneVisible = value;
  Layout();
  // A pane just shown may have missed a reload or position, so it catches up here.
  if (value) Refresh();
  if (AutoPaused) {
    SetPaused(false);
    AutoPaused = false;
  }
}

void TFrameSlmPreview::SetCompact(bool value) {
  if (value == Compact) return;
  Compact = value;
  Layout();
}

std::vector<std::u16string>& TFrameSlmPreview::FullButtonHint() {
  if (!FullButton) return mFullButtonHint;
  // The lines live in the button's hint, which shows them in the editor's hint window.
  TFrameControlHint* hint = FrameControlHintOf(FullButton);
  if (!hint) {
    // The dash is only a placeholder to get a hint made; its lines are cleared at once for the
    // caller to fill. The returned reference points into the hint and is valid only as long as the
    // hint is.
    hint = SetFrameControlHint(FullButton, u"-");
    hint->Lines.clear();
  }
  return hint->Lines;
}

void TFrameSlmPreview::SetSharpen(float value) {
  // Applies only while the project is on show; a call during a file preview has no effect and is
  // not remembered.
  if (Source != nullptr && Source == ProjectSource) Viewer->SetSharpen(value);
}

// Swaps in a fresh viewer with the old bounds. The callbacks and mPictureSource are cleared before
// Free, because the device control belongs to the old viewer. No show is opened here; Refresh
// reloads when it finds a viewer without an engine.
void TFrameSlmPreview::RecreateViewer() {
  TRect bounds;
  Viewer->GetBoundsRect(bounds);
  Viewer->OnPosition = nullptr;
  Viewer->OnEngineCreated = nullptr;
  mPictureSource = nullptr;
  Viewer->Free();
  Viewer = CreateFrameShowViewer(this);
  BindViewer();
  Viewer->SetBounds(bounds);
}

void TFrameSlmPreview::StartTimer() {
  // TimerArmed pairs the calls, so the refresh timer is started once and stopped once however
  // often these methods are called.
  if (TimerArmed) return;
  TimerArmed = true;
  StartRefreshTimer(this);
}

void TFrameSlmPreview::StopTimer() {
  if (!TimerArmed) return;
  TimerArmed = false;
  StopRefreshTimer(this);
}

void TFrameSlmPreview::RefreshTick() {
  TFrameControl::RefreshTick();
  if (!TimerArmed) return;
  // The timer works once per start: it is stopped before the refresh, and ticks that come while it
  // isn't armed do nothing here.
  StopTimer();
  Refresh();
}

// Replaces the caller used for dragging the panel height. The old one leaves the tag list before
// it is freed, and a null argument only unbinds.
void TFrameSlmPreview::BindSlideEvents(TSlidePanelEvents* events) {
  if (SlideEvents != nullptr) {
    TagList()->Remove(SlideEvents);
    SlideEvents->Free();
    SlideEvents = nullptr;
  }
  if (events == nullptr) return;
  SlideEvents = New<TSlideEventsCaller>(this, events);
  TagList()->Add(SlideEvents);  // the tag list holds it from here on
}

// --- control bar ---------------------------------------------------------------------------------

void TFrameSlmPreview::PlayClick() {
  if (!IsEnabled() || !PlayButton->IsEnabled()) return;
  if (Viewer->Paused) {
    // Remembered so that StartClick can return to the place where this playing began.
    StartPosition = Source != nullptr ? Source->Position : 0;
    SetPaused(false);
    PlayButton->SetGlyphIndex(kPreviewGlyphPause);
  } else {
    SetPaused(true);
    PlayButton->SetGlyphIndex(kPreviewGlyphPlay);
  }
}

void TFrameSlmPreview::StartClick() {
  if (Viewer->Paused || Source == nullptr) return;
  // The viewer is paused before the source is moved. In the other order SourcePositionChanged
  // would find it playing and set AutoPaused, and the next change that isn't following would start
  // it again.
  Viewer->SeekAndSetPaused(StartPosition, true);
  Source->SetPosition(StartPosition, true);
}

void TFrameSlmPreview::PositionClick() {
  if (Source == nullptr) return;
  // The pair acts like a drag that ends at 0: the first call pauses a running show, and the second
  // lets it play on from the start.
  Source->SetPosition(0, true);
  Source->SetPosition(0, false);
}

void TFrameSlmPreview::TrackerMoved() {
  if (mTrackerNesting > 0 || Source == nullptr) return;
  // The fraction times the length is cut to whole milliseconds, so 0.25 of 10001 gives 2500. While
  // the tracker is dragged the position counts as following; the final move does not, which lets
  // an automatic pause end.
  Source->SetPosition(static_cast<int32_t>(static_cast<double>(Length) * Tracker->Position), Tracker->Dragging);
}

void TFrameSlmPreview::FullPreview() {
  if (OnFullPreview) OnFullPreview(this);
}

void TFrameSlmPreview::PictureMouse(TMouseData* mouse) {
  if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft) return FullPreview();
  if (mouse->Kind != kMouseDown) return;
  // The toolkit's button 4.
  if (mouse->Button == kButtonRight) return FullPreview();
  if (mouse->Button == kButtonLeft) PlayClick();
}

// --- splitter ------------------------------------------------------------------------------------

void TFrameSlmPreview::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  const bool inBar = mouse->LocalPt.Y >= mHeight - BarHeight();
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && inBar && !Compact) {
    Dragging = true;
    // Screen coordinates are used because the pane itself may move as the panel height changes.
    // With height 300 and a press at 700 the offset is 1000, so moving up to 680 gives 1000 - 680
    // = 320.
    DragOffset = GetPanelHeight(SlideEvents) + mouse->ScreenPt.Y;
  } else if (mouse->Kind == kMouseMove && Dragging) {
    SetPanelHeight(SlideEvents, DragOffset - mouse->ScreenPt.Y);
  } else if (mouse->Kind == kMouseUp && Dragging) {
    Dragging = false;
  }
  if ((inBar && !Compact) || Dragging) mouse->Cursor = SplitterCursor;
}

// --- layout --------------------------------------------------------------------------------------

int32_t TFrameSlmPreview::BarHeight() {
  // A handler's result is taken off a larger base: at scale 1 a result of 6 leaves 38 - 6 = 32.
  // Without a handler the bar is 30 before scaling.
  if (OnBarHeight) return Scale(38) - OnBarHeight(this);
  return Scale(30);
}

void TFrameSlmPreview::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameSlmPreview::SetCaptionText(TFrameCaption* caption, const std::u16string& text) {
  caption->SetCaption(text);
  // A text wider than its caption calls for a new bar layout, which widens it; mLayingOutBar keeps
  // this from starting a layout inside a running one.
  if (caption->GetPreferredWidth() > caption->Width() && !mLayingOutBar) LayoutBar();
}

void TFrameSlmPreview::Layout() {
  const int32_t bar = BarHeight();
  // The picture is shown only if the source has a show, the pane is visible and the room left
  // inside the border reaches the minimum size. A pane 400 wide leaves 397, from x = 1 to 398.
  const bool show = Source != nullptr && Source->HasShow() && PaneVisible &&
                    mWidth - 3 >= kPreviewMinPictureWidth && mHeight - bar - 3 >= kPreviewMinPictureHeight;
  if (show) {
    Viewer->SetBounds(TRect{1, 1, mWidth - 2, mHeight - bar - 2});
    SetEnabled(true);
    const bool timed = Length >= 1;
    SetCaptionText(PositionCaption, timed ? FormatMs(Source->Position) : kEmptyPosition);
    SetCaptionText(LengthCaption, timed ? FormatSeconds(Length / 1000) : kEmptyLength);
    Tracker->SetEnabled(timed);
    PlayButton->SetEnabled(timed);
    StartButton->SetEnabled(timed);
  } else {
    const int32_t width = std::max(kPreviewMinPictureWidth, mWidth - 3);
    const int32_t height = std::max(kPreviewMinPictureHeight, mHeight - bar - 3);
    // The viewer is not hidden but moved to the parking position, at no less than the minimum
    // size.
    Viewer->SetBounds(TRect{kPreviewParkingLeft, 1, kPreviewParkingLeft + width, 1 + height});
    SetCaptionText(PositionCaption, kEmptyPosition);
    SetCaptionText(LengthCaption, kEmptyLength);
    SetEnabled(false);
  }
  LayoutBar();
  Invalidate();
}

// Places the buttons and the position from the left, the full view button and the length from the
// right, and gives the tracker what remains. With gap 6, small gap 3 and cells of 24, the position
// starts at 6 + 48 + 3 + 6 = 63.
void TFrameSlmPreview::LayoutBar() {
  mLayingOutBar = true;
  const int32_t bar = BarHeight();
  const int32_t top = mHeight - bar;
  auto place = [&](TFrameControl* control, int32_t left, int32_t width, int32_t height) {
    control->SetBounds(TRect{left, top + (bar - height) / 2, left + width, top + (bar - height) / 2 + height});
  };
  const int32_t gap = Scale(6), small = Scale(3);
  int32_t playWidth = PlayButton->CellWidth(), buttonHeight = PlayButton->Strip ? PlayButton->Strip->Height() : 0;
  place(PlayButton, gap, playWidth, buttonHeight);
  place(StartButton, gap + playWidth + small, playWidth, buttonHeight);
  // The caption widths only grow, so the tracker doesn't shift back and forth as the digits
  // change.
  mPositionWidth = std::max(mPositionWidth, PositionCaption->GetPreferredWidth());
  mLengthWidth = std::max(mLengthWidth, LengthCaption->GetPreferredWidth());
  const int32_t positionLeft = gap + 2 * playWidth + small + gap;
  place(PositionCaption, positionLeft, mPositionWidth, PositionCaption->GetPreferredHeight(mPositionWidth));
  const int32_t fullLeft = mWidth - gap - FullButton->CellWidth();
  place(FullButton, fullLeft, FullButton->CellWidth(), buttonHeight);
  const int32_t lengthLeft = fullLeft - gap - mLengthWidth;
  place(LengthCaption, lengthLeft, mLengthWidth, LengthCaption->GetPreferredHeight(mLengthWidth));
  const int32_t trackerLeft = positionLeft + mPositionWidth + gap;
  // In a narrow pane the two sides meet, and the tracker's width stops at 0 instead of going
  // negative.
  const int32_t trackerWidth = std::max(0, lengthLeft - gap - trackerLeft);
  place(Tracker, trackerLeft, trackerWidth, Tracker->GetPreferredHeight(trackerWidth));
  mLayingOutBar = false;
}

void TFrameSlmPreview::Paint(TDrawSurface* surface) {
  const int32_t bar = BarHeight();
  TControlStyles* styles = GetStyles();
  const TArgbColor frame = styles != nullptr ? styles->ShadowColor | 0xFF000000 : 0xFF808080;
  const TArgbColor face = styles != nullptr ? styles->FaceColor | 0xFF000000 : 0xFFF0F0F0;
  const int32_t pictureBottom = std::max(0, mHeight - bar);
  // The whole picture area is filled with the frame colour and then covered one pixel further in,
  // which leaves a thin outline around the picture.
  surface->FillRect(TRect{0, 0, mWidth, pictureBottom}, frame);
  surface->FillRect(TRect{1, 1, mWidth - 1, pictureBottom - 1}, 0xFF000000 | BackgroundColour);
  surface->FillRect(TRect{0, pictureBottom, mWidth, mHeight}, face);
}

}  // namespace slm
