/*
 * Keeps a slide list, a timeline and a table in one border, shows one of them, and takes file
 * drags from other programs. TNewSlidePanel is the outer side and passes layout and mode work to
 * TSlidePanelHandler, which Build creates; before that, the calls that need it do nothing or
 * answer null and defaults. A mode change goes through the root's resize event to Layout, which
 * brings one view in and parks the others. File drags go from the drop target through the Shell
 * methods, FeedShellPoint and FeedFileDrag into the program's own drag manager, whose answer comes
 * back through DragOverAccept.
 */
#include "editor/timeline/panel/NewSlidePanel.h"

#include <algorithm>

#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/dragdrop/winDragDropTarget.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/tableview/kvDragDropTableView.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxInputUtils.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {

namespace p = platform;

namespace {

// Inactive views wait this far below the border's inside, out of sight.
constexpr int32_t kParkedOffset = 10000;
// The point a drag that left the panel is ended at.
constexpr TPoint kOutsidePoint{30000, 30000};
// The reflected key down a parent passes to its child control.
constexpr UINT kReflectedKeyDown = 0xBD00;

// -1 until the command line is read, then 0 or 1. TableViewSwitch reads it at the first question;
// a value set before that stands.
int8_t gTableViewSwitch = -1;

// The names the drag offers now (none before the drop where the content comes with it).
std::vector<std::u16string> DroppedNames(TDragDropTarget* target) {
  // A failed query gives no names, which ShellDragEnter treats as names still to come if the drag
  // offers files.
  TRef<TStringList> list = MakeRef<TStringList>();
  if (!target->GetFileNames(*list)) return {};
  return StringsOf(list.Get());
}

}  // namespace

const std::u16string& SlidePanelExtensions() {
  static const std::u16string list = std::u16string(kVideoExtList) + u" " + kAudioExtList + u" " + kPictureExtList;
  return list;
}

bool TableViewSwitch() {
  if (gTableViewSwitch < 0) ReadTableViewSwitch();
  return gTableViewSwitch > 0;
}

void SetTableViewSwitch(bool on) { gTableViewSwitch = on ? 1 : 0; }

void ReadTableViewSwitch() { gTableViewSwitch = HasCommandLineToken(u"-tableview") ? 1 : 0; }

TCreateTimelineToolbarHook CreateTimelineToolbarHook = nullptr;

// --- border --------------------------------------------------------------------------------------

TBorder::TBorder(TDrawFrame* frame) : TFrameControl(frame) {}

// Leaves one pixel at the left and top and two at the right and bottom. A border of 100 by 50 has
// its inside from 1,1 to 98,48; column 98 and row 48 carry the border line, column 99 and row 49
// the light edge.
TRect TBorder::InnerRect() const { return TRect{1, 1, mWidth - 2, mHeight - 2}; }

void TBorder::Paint(TDrawSurface* surface) {
  const int32_t w = mWidth, h = mHeight;
  TControlStyles* styles = GetStyles();
  for (const TRect& r : {TRect{0, 0, w - 1, 1}, TRect{0, 1, 1, h - 2}, TRect{w - 2, 1, w - 1, h - 2},
                         TRect{0, h - 2, w - 1, h - 1}})
    surface->FillRect(r, kSlidePanelBorderColour);
  surface->FillRect(TRect{w - 1, 0, w, h - 1}, styles->HighlightEdgeColor);
  surface->FillRect(TRect{0, h - 1, w, h}, styles->HighlightEdgeColor);
  surface->FillRect(InnerRect(), styles->FaceColor);
}

// --- handler -------------------------------------------------------------------------------------

TSlidePanelHandler::TSlidePanelHandler(TNewSlidePanel* panel, TSlidePanelEvents* events)
    : mPanel(panel), mRoot(panel->RootControl()) {
  mBorder = New<TBorder>(mRoot->CreateChildFrame());
  mBorder->Name = "SlidePanelBorder";
  // Keys the views leave unhandled arrive here, which is how HandleEvent gets to see Ctrl+Tab.
  mBorder->Events()->AddHandler(kCtlUnhandledKey, this);

  mSlideView = New<TSlmSlideView>(mBorder->CreateChildFrame(), events);
  mSlideView->SetTabStop(true);
  mSlideView->SetMultiSelect(true);
  mSlideView->SetVerticalLayout(false);
  mSlideView->Events()->AddHandler(kCtlChange, this);
  mSlideView->SetFocus();
  // The list otherwise waits for the project's next change to show the slides it already has.
  mSlideView->SyncAll();

  mTimeline = New<TSlmTimeline>(mBorder->CreateChildFrame(), events);
  mTimeline->Events()->AddHandler(kCtlChange, this);
  if (mTimeline->SlideTrack) mTimeline->SlideTrack->Events()->AddHandler(kCtlAfterResize, this);
  TSlmSlideView* list = mSlideView;
  TSlmTimeline* timeline = mTimeline;
  // The timeline draws with the list's thumbnails and the list reports changed ones back, so the
  // list is needed in timeline mode too. Both callbacks hold plain pointers, so neither may be
  // called once the other view is gone.
  mTimeline->OnGetThumbnail = [list](int32_t index) { return list->ThumbnailOf(index); };
  mSlideView->OnThumbnailChanged = [timeline](int32_t index) { timeline->InvalidateSlideItem(index); };

  mTableView = New<TSLMTableView>(mBorder->CreateChildFrame(), events);
  AttachTableDropTarget(mTableView, GetDragDropManager());

  static const char16_t* const kTexts[3] = {u"Add images, videos, or music here from a file list above",
                                            u"Add images or videos here from a file list above",
                                            u"Add audio here from a file list above"};
  TFontParams font = GlobalDefaultStyles()->DefaultFont;
  font.Size = 12;
  font.TextColor = kSlidePanelCaptionColour;
  for (int32_t i = 0; i < 3; ++i) {
    // Children of the root, not of the border, so LayoutCaptions gives their bounds in root
    // coordinates. They stay hidden until it decides which to show.
    TFrameCaption* caption = CreateFrameCaption(mRoot->CreateChildFrame());
    caption->SetAlignment(kCaptionAlignCentre);
    caption->SetFontOverride(font, kFontPartSize | kFontPartColors);
    caption->SetCaption(kTexts[i]);
    caption->SetVisible(false);
    mCaptions[i] = caption;
  }

  mRoot->Events()->AddHandler(kCtlAfterResize, this);
  Layout();
}

void TSlidePanelHandler::Dispose() {
  // The tree is the root's: only the subscriptions go.
  for (TFrameControl* c : {static_cast<TFrameControl*>(mRoot), static_cast<TFrameControl*>(mBorder),
                           static_cast<TFrameControl*>(mSlideView), static_cast<TFrameControl*>(mTimeline)})
    if (c && !c->Released()) c->Events()->DetachHandler(this);
  // The slide track has its own subscription and is reached through the timeline, so this works
  // only while the timeline lives.
  if (mTimeline && !mTimeline->Released() && mTimeline->SlideTrack) mTimeline->SlideTrack->Events()->DetachHandler(this);
  TEventHandler::Dispose();
}

void TSlidePanelHandler::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Layout leaves the views alone once one of these pointers is null, and LayoutCaptions stops
  // without a list.
  if (code == kCtlDestroying) {
    // A view going before the panel takes nothing of ours with it.
    if (sender == mSlideView) mSlideView = nullptr;
    else if (sender == mTimeline) mTimeline = nullptr;
    else if (sender == mBorder) mBorder = nullptr;
    return;
  }
  if (sender == mRoot && code == kCtlAfterResize) {
    Layout();
    return;
  }
  if (sender == mBorder && code == kCtlUnhandledKey) {
    auto* key = static_cast<TKeyboardData*>(param);
    const uint8_t mods = key->Modifiers & 0x0F;
    // Character 9 is Tab. Exactly Ctrl goes forwards and Ctrl+Shift backwards; with another of the
    // four modifier bits set the key is left to others, as it is while the table view is switched
    // off.
    if (!key->Handled && TableViewSwitch() && key->Kind == kKeyRecordChar && key->Key == 9 &&
        (mods == ssCtrl || mods == (ssCtrl | ssShift))) {
      CycleMode(mods != ssCtrl);
      key->Handled = true;
    }
    return;
  }
  // Changed slides or tracks and a resized slide track can alter which captions show, but not
  // where the views stand.
  if (code == kCtlChange || code == kCtlAfterResize) LayoutCaptions();
}

// Adding 2 modulo 3 steps back without going below zero: from the list, (0 + 2) % 3 is the table.
// The call goes to the panel's SetMode, not the one here, because that also moves the focus.
void TSlidePanelHandler::CycleMode(bool backwards) {
  // list -> timeline -> table -> list; backwards list -> table -> timeline -> list.
  mPanel->SetMode(static_cast<uint8_t>((mMode + (backwards ? 2 : 1)) % 3));
}

void TSlidePanelHandler::SetMode(uint8_t mode) {
  if (mode > kPanelModeTable || mode == mMode) return;
  mMode = mode;
  // The handler's own subscription answers this with Layout; other listeners to the root's resize
  // hear of the switch too.
  mRoot->Notify(kCtlAfterResize, nullptr);
}

// True when the outermost update ends. Inner calls count down: with the depth at 2 the first call
// gives false and the second lays out. At depth 0 a further call lays out again.
bool TSlidePanelHandler::EndUpdate() {
  if (mUpdateDepth > 0) --mUpdateDepth;
  if (mUpdateDepth > 0) return false;
  Layout();
  return true;
}

void TSlidePanelHandler::RestoreListItemSize() {
  if (GridLayout) mSlideView->SetItemSize(TPoint{ItemSize, ItemSize});
  else mSlideView->FitRow();
}

void TSlidePanelHandler::Layout() {
  if (!mBorder || mRoot->Width() <= 0 || mRoot->Height() <= 0) return;
  ++Layouts;
  // The border is wider than the root so that its inside covers the full width and the side lines
  // fall outside. For a root 800 wide it spans -1 to 802, 803 pixels; the inside runs from 1 to
  // 801 in it, which is 0 to 800 in the root.
  mBorder->SetBounds(TRect{-1, 0, mRoot->Width() + 2, mRoot->Height()});
  const TRect inner = mBorder->InnerRect();
  // During an update the views stay where they are; EndUpdate catches up.
  if (mUpdateDepth == 0 && mSlideView && mTimeline && mTableView) {
    TFrameControl* views[3] = {mSlideView, mTimeline, mTableView};
    for (uint8_t m = 0; m < 3; ++m) {
      TFrameControl* view = views[m];
      if (m == mMode) {
        view->SetBounds(inner);
        mBorder->SetFocusedChild(view);
      } else {
        // A parked view keeps its own height, or takes the list's last one if that is larger.
        const int32_t height = std::max(view->Height(), LastListHeight);
        const int32_t top = inner.Bottom + kParkedOffset;
        view->SetBounds(TRect{inner.Left, top, inner.Right, top + height});
      }
    }
    const bool listActive = mMode == kPanelModeList;
    // The list comes back: while it was disabled, SetItemSize and SetGridLayout stored their
    // values without resizing the items, so the stored size is applied now, after the new bounds
    // and before enabling.
    if (listActive && !mSlideView->IsEnabled()) {
      RestoreListItemSize();
      mSlideView->SetEnabled(true);
    } else if (!listActive) {
      mSlideView->SetEnabled(false);
    }
    mTimeline->SetEnabled(mMode == kPanelModeTimeline);
    mTableView->SetEnabled(mMode == kPanelModeTable);
    LastListHeight = mSlideView->Height();
  }
  LayoutCaptions();
  UpdateListAnimation();
}

void TSlidePanelHandler::LayoutCaptions() {
  if (!mCaptions[0] || !mSlideView) return;
  const bool empty = mSlideView->Count() == 0;
  TFrameCaption* list = mCaptions[0];
  TFrameCaption* track = mCaptions[1];
  TFrameCaption* audio = mCaptions[2];
  // Outside timeline mode, or while the timeline lacks its parts, one caption covers the whole
  // root and shows for an empty list.
  if (mMode != kPanelModeTimeline || !mTimeline || !mTimeline->SlideTrack || !mTimeline->ClipPanel) {
    list->SetBounds(TRect{0, 0, mRoot->Width(), mRoot->Height()});
    list->SetVisible(empty);
    track->SetVisible(false);
    audio->SetVisible(false);
    return;
  }
  list->SetVisible(false);
  // In root coordinates: the track area's top, the slide track's bottom and the area's bottom.
  TPoint rootOrigin, areaTop, trackBottom;
  // Screen points are the common ground for controls in different parents. With the root at
  // 100,200, the clip panel at 150,230 and the track's bottom at 330, left is 50, top 30 and
  // middle 130.
  mRoot->ClientToScreen(0, 0, rootOrigin);
  mTimeline->ClipPanel->ClientToScreen(0, 0, areaTop);
  mTimeline->SlideTrack->ClientToScreen(0, mTimeline->SlideTrack->Height(), trackBottom);
  const int32_t left = areaTop.X - rootOrigin.X, right = left + mTimeline->ClipPanel->Width();
  const int32_t top = areaTop.Y - rootOrigin.Y, middle = trackBottom.Y - rootOrigin.Y;
  const int32_t bottom = top + mTimeline->ClipPanel->Height();
  track->SetBounds(TRect{left, top, right, middle});
  track->SetVisible(empty);
  // The maximum keeps the rectangle from turning over when the slide track reaches below the
  // panel.
  audio->SetBounds(TRect{left, middle, right, std::max(middle, bottom)});
  const int32_t sounds = mTimeline->SoundTracks ? mTimeline->SoundTracks->TrackCount() : 0;
  // One sound track does not hide the text yet, two do; a space lower than the text needs hides it
  // as well.
  audio->SetVisible(sounds <= 1 && bottom - middle >= audio->GetPreferredHeight(right - left));
}

void TSlidePanelHandler::UpdateListAnimation() {
  if (mSlideView) mSlideView->SetAnimated(ListAnimation && mMode == kPanelModeList);
}

// --- panel ---------------------------------------------------------------------------------------

TNewSlidePanel::TNewSlidePanel() {
  mPanelEvents = MakeRef<TSlidePanelEvents>();
  mFakeMouse = MakeRef<TMouseData>();
  mKeyRecord = MakeRef<TKeyboardDataEx>();
}

void TNewSlidePanel::Build(TFrameSlmPreview* preview) {
  mHandler = New<TSlidePanelHandler>(this, mPanelEvents.Get());
  mPreview = preview;
  if (preview) preview->BindSlideEvents(mPanelEvents.Get());
  // Works after the handler exists, since without one the call returns at once.
  SetListAnimation(true);
}

void TNewSlidePanel::Dispose() {
  // The callbacks hold a plain pointer to the panel, so they are cut before anything they use goes
  // away.
  if (TRef<TDragDropTarget> target = std::move(mDropTarget)) {
    target->Unregister();
    target->OnDragOver = nullptr;
    target->OnDrop = nullptr;
    target->OnDragLeave = nullptr;
  }
  // A running drag is ended while the root and the mouse record it needs still exist.
  if (mInternalDrag) FeedFileDrag(kOutsidePoint, true, true);
  mDroppedFiles.clear();
  mKeyRecord = nullptr;
  // Before the tree goes, so that it can detach from live controls.
  if (mHandler) FreeAndNil(mHandler);
  mFakeMouse = nullptr;
  // The views' callers point at the record: it outlives the tree.
  TRef<TSlidePanelEvents> events = std::move(mPanelEvents);
  TVirtDrawBox::Dispose();
  events = nullptr;
}

LRESULT TNewSlidePanel::WindowProc(TWndProcArgs& args) {
  // The base class handles the message first; the first WM_SIZE with a window handle then brings
  // the drop target.
  const LRESULT result = TVirtDrawBox::WindowProc(args);
  if (args.Msg == p::WM_SIZE && !mDropTarget) MakeDropTarget();
  return result;
}

TSlmSlideView* TNewSlidePanel::SlideView() const { return mHandler ? mHandler->SlideView() : nullptr; }
TSlmTimeline* TNewSlidePanel::Timeline() const { return mHandler ? mHandler->Timeline() : nullptr; }
TSLMTableView* TNewSlidePanel::TableView() const { return mHandler ? mHandler->TableView() : nullptr; }
uint8_t TNewSlidePanel::GetMode() const { return mHandler ? mHandler->Mode() : kPanelModeList; }

void TNewSlidePanel::SetMode(uint8_t mode) {
  if (!mHandler || mode == mHandler->Mode()) return;
  mHandler->SetMode(mode);
  // Layout has made the active view the border's focused child by now, so focusing the border
  // leads to that view.
  if (TBorder* border = mHandler->Border()) border->SetFocus();
}

void TNewSlidePanel::BeginUpdate() {
  if (mHandler) mHandler->BeginUpdate();
}

void TNewSlidePanel::EndUpdate() {
  if (!mHandler) return;
  mHandler->EndUpdate();
  TSlmSlideView* list = SlideView();
  if (list && mHandler->Mode() == kPanelModeList) list->SetFocusedIndexEx(list->FocusedIndex(), true, false);
}

void TNewSlidePanel::SetFullView(bool flag) { mFullView = flag; }

void TNewSlidePanel::SetListAnimation(bool flag) {
  if (!mHandler || mHandler->ListAnimation == flag) return;
  mHandler->ListAnimation = flag;
  mHandler->UpdateListAnimation();
}

bool TNewSlidePanel::IsGridLayout() const { return SlideView() && SlideView()->VerticalLayout(); }

void TNewSlidePanel::SetGridLayout(bool flag) {
  TSlmSlideView* list = SlideView();
  if (!list) return;
  mHandler->GridLayout = flag;
  list->SetVerticalLayout(flag);
  // A disabled list is parked; RestoreListItemSize applies the stored layout when it returns.
  if (!list->IsEnabled()) return;
  if (flag) list->SetItemSize(TPoint{mHandler->ItemSize, mHandler->ItemSize});
  else list->FitRow();
}

int32_t TNewSlidePanel::GetItemSize() const { return mHandler ? mHandler->ItemSize : 0; }

void TNewSlidePanel::SetItemSize(int32_t pixels) {
  if (!mHandler) return;
  mHandler->ItemSize = pixels;
  TSlmSlideView* list = SlideView();
  if (list && list->IsEnabled() && list->VerticalLayout()) list->SetItemSize(TPoint{pixels, pixels});
}

void TNewSlidePanel::ScrollToCurrent() {
  TSlmSlideView* list = SlideView();
  if (!list || list->FocusedIndex() < 0) return;
  const int32_t saved = list->ScrollIntoViewTime;
  list->ScrollIntoViewTime = 0;
  list->MakeRangeVisible(list->FocusedIndex(), list->FocusedIndex());
  list->ScrollIntoViewTime = saved;
}

void TNewSlidePanel::RefreshThumbnails() {
  if (TSlmSlideView* list = SlideView()) list->RequestThumbnails(false);
}

void TNewSlidePanel::RefreshTimes() {
  if (TSlmSlideView* list = SlideView()) list->RefreshTimes();
}

bool TNewSlidePanel::SetSlideHint(int32_t kind, const std::u16string& text) {
  TSlmSlideView* list = SlideView();
  if (!list || kind < 0 || kind > 2) return false;
  TFrameControlHint* hint = list->SharedHint(kind);
  if (!hint) return false;
  hint->Lines = {text};
  return true;
}

bool TNewSlidePanel::IsNavigating() {
  TSlmSlideView* list = SlideView();
  return list && list->IsBusy();
}

bool DispatchKeyMessage(TRootControlEx* root, TKeyboardDataEx* record, const TMessage& message) {
  uint8_t kind;
  switch (message.Msg) {
    case p::WM_KEYDOWN:
    case p::WM_SYSKEYDOWN:
    case kReflectedKeyDown: kind = kKeyRecordDown; break;
    case p::WM_KEYUP:
    case p::WM_SYSKEYUP: kind = kKeyRecordUp; break;
    case p::WM_CHAR:
    case p::WM_SYSCHAR: kind = kKeyRecordChar; break;
    default: return false;
  }
  if (!root || !record) return false;
  const uint16_t key = static_cast<uint16_t>(message.WParam);
  // Messages other than keys have left already with false. Here an answer of 0 from
  // DispatchKeyRecord becomes true.
  return DispatchKeyRecord(root, record, KeyShiftState(message.LParam), key, kind, false) == 0;
}

bool TNewSlidePanel::HandleKeyMessage(const TMessage& message) {
  return DispatchKeyMessage(RootControl(), mKeyRecord.Get(), message);
}

TFrameCaption* TNewSlidePanel::EmptyListCaption() const { return mHandler ? mHandler->ListCaption() : nullptr; }
TFrameCaption* TNewSlidePanel::EmptyTrackCaption() const { return mHandler ? mHandler->TrackCaption() : nullptr; }
TFrameCaption* TNewSlidePanel::EmptyAudioCaption() const { return mHandler ? mHandler->AudioCaption() : nullptr; }

// --- drags of files ------------------------------------------------------------------------------

bool TNewSlidePanel::FeedFileDrag(const TPoint& screen, bool drop, bool cancel) {
  TRootControlEx* root = RootControl();
  if (!root) return false;
  mFakeMouse->Kind = kMouseMove;
  mFakeMouse->Shift = 0;
  mFakeMouse->Button = 0;
  mFakeMouse->ScreenPt = screen;
  TDragDropManager* manager = GetDragDropManager();
  // The first step starts the drag, even if it is the drop itself; later steps feed the same one.
  if (!mInternalDrag) {
    // Another control's drag runs: this one waits its turn.
    if (manager->Dragging()) return false;
    mInternalDrag = true;
    mDragAccepted = false;
    TNewSlidePanel* self = this;
    TDragDropData* data = manager->StartDrag(
        root, mFakeMouse.Get(),
        [self](TFrameControl* target, TDragDropData*, TMouseData*, int32_t accept) { self->DragOverAccept(target, accept); },
        nullptr);
    std::vector<std::u16string> files;
    if (OnGetDragFiles) OnGetDragFiles(this, files);
    // A drag of another program whose names come with the drop carries an empty list until then.
    if (!files.empty() || mNamesPending) {
      const uint32_t kinds = GetFileKinds(files);
      data->AddFormat(kSlmFileTypeInfo, kDragDropKindFileTypes)->WriteBuf(&kinds, sizeof(kinds));
      TRef<TStringList> list = MakeRef<TStringList>();
      for (const std::u16string& name : files) list->Add(name);
      WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), list.Get());
    }
  }
  // Cleared for this step, so the image hides only if DragOverAccept asks for it now;
  // mDragAccepted keeps the last answer.
  mDragHidesImage = false;
  if (drop) {
    // Cleared before the drag ends, so that a call coming back during the drop does not end it a
    // second time.
    mInternalDrag = false;
    manager->EndDragDrop(root, cancel);
  } else {
    root->Notify(kCtlMouse, mFakeMouse.Get());
  }
  if (GetMode() != kPanelModeTimeline || !mDragHidesImage) return false;
  TPoint origin;
  GetClientOrigin(origin);
  return screen.X >= origin.X && screen.Y >= origin.Y && screen.X < origin.X + root->Width() &&
         screen.Y < origin.Y + root->Height();
}

void TNewSlidePanel::DragOverAccept(TFrameControl* target, int32_t accept) {
  // A target with a negative accept takes the files and wants the drag image hidden; a positive
  // one takes them with the image shown; 0 refuses.
  mDragAccepted = target != nullptr && accept != 0;
  mDragHidesImage = mDragAccepted && accept < 0;
}

void TNewSlidePanel::TakeNames(const std::vector<std::u16string>& names) {
  mDroppedFiles.clear();
  for (const std::u16string& name : names)
    if (ExtIndexInList(name, SlidePanelExtensions()) >= 0) mDroppedFiles.push_back(name);
}

bool TNewSlidePanel::FeedShellPoint(const TPoint& screen, bool drop, bool& hidesImage) {
  // The owner's callback is swapped for one that gives mDroppedFiles, and comes back on the
  // exception path too.
  auto saved = std::move(OnGetDragFiles);
  OnGetDragFiles = [this](TNewSlidePanel*, std::vector<std::u16string>& files) { files = mDroppedFiles; };
  try {
    hidesImage = FeedFileDrag(screen, drop, false);
  } catch (...) {
    OnGetDragFiles = std::move(saved);
    throw;
  }
  OnGetDragFiles = std::move(saved);
  return mDragAccepted;
}

bool TNewSlidePanel::ShellDragEnter(bool offersFiles, const std::vector<std::u16string>& names,
                                    const TPoint& screen, int32_t& effect, bool& hidesImage) {
  hidesImage = false;
  // Link: the files stay where they are; the project refers to them.
  effect = 2;
  TakeNames(names);
  // Looks at the names before filtering: a drag of unsupported files alone is refused, while one
  // without names yet is let in.
  mNamesPending = offersFiles && names.empty();
  if (mDroppedFiles.empty() && !mNamesPending) return false;
  return FeedShellPoint(screen, false, hidesImage);
}

bool TNewSlidePanel::ShellDragOver(const TPoint& screen, int32_t& effect, bool& hidesImage) {
  hidesImage = false;
  effect = 2;
  if (mDroppedFiles.empty() && !mNamesPending) return false;
  return FeedShellPoint(screen, false, hidesImage);
}

bool TNewSlidePanel::ShellDrop(const std::vector<std::u16string>& names, const TPoint& screen, int32_t& effect) {
  effect = 2;
  // A drop without names keeps those taken on entering, unless they were still pending.
  if (mNamesPending || !names.empty()) TakeNames(names);
  mNamesPending = false;
  bool hidesImage = false;
  // Leaving ends the drag begun on entering, so nothing stays running after a drop of no usable
  // file.
  if (mDroppedFiles.empty()) {
    ShellDragLeave();
    return false;
  }
  // The drag began before the names were known: they replace what it carries.
  if (TDragDropData* data = mInternalDrag ? GetDragDropManager()->Data() : nullptr) {
    if (TMemoryStream* list = data->FindFormat(DragDropFileList, kDragDropKindFiles)) {
      list->Clear();
      TRef<TStringList> strings = MakeRef<TStringList>();
      for (const std::u16string& name : mDroppedFiles) strings->Add(name);
      WriteDragDropStrings(list, strings.Get());
    }
    // Both formats are rewritten together so that the kinds match the names.
    if (TMemoryStream* info = data->FindFormat(kSlmFileTypeInfo, kDragDropKindFileTypes)) {
      const uint32_t kinds = GetFileKinds(mDroppedFiles);
      info->Clear();
      info->WriteBuf(&kinds, sizeof(kinds));
    }
  }
  const bool accepted = FeedShellPoint(screen, true, hidesImage);
  // Cleared after the step, as a drag starting with the drop still reads it.
  mDroppedFiles.clear();
  return accepted;
}

void TNewSlidePanel::ShellDragLeave() {
  mDroppedFiles.clear();
  mNamesPending = false;
  if (mInternalDrag) FeedFileDrag(kOutsidePoint, true, true);
}

void TNewSlidePanel::MakeDropTarget() {
  if (mDropTarget || !Handle()) return;
  mDropTarget = MakeRef<TDragDropTarget>(Handle());
  TNewSlidePanel* self = this;
  mDropTarget->OnDragOver = [self](TDragDropTarget* sender, TPoint screen, int32_t& effect, TShiftState, TDropEffects,
                                   TPoint) {
    bool hides = false;
    bool accepted;
    if (sender->State() == kDragEntering) {
      accepted = self->ShellDragEnter(sender->HasFormat(kDropFormatFiles), DroppedNames(sender), screen, effect, hides);
    } else {
      accepted = self->ShellDragOver(screen, effect, hides);
    }
    sender->SetShowDragImage(!hides);
    return accepted;
  };
  mDropTarget->OnDrop = [self](TDragDropTarget* sender, TPoint screen, int32_t& effect, TShiftState, TDropEffects,
                               TPoint) {
    return self->ShellDrop(DroppedNames(sender), screen, effect);
  };
  mDropTarget->OnDragLeave = [self](TDragDropTarget*) { self->ShellDragLeave(); };
}

// --- creation ------------------------------------------------------------------------------------

TNewSlidePanel* CreateSlidePanel(HWND owner, TFrameSlmPreview* preview) {
  // The reference holds the panel while it is built, so an exception frees it; Detach then passes
  // that reference to the caller.
  TRef<TNewSlidePanel> panel = TRef<TNewSlidePanel>::Adopt(New<TNewSlidePanel>());
  panel->Build(preview);
  if (owner) panel->CreateHandle(owner);
  return panel.Detach();
}

ITimelineToolbar* CreateTimelineToolbar(HWND owner, TNewSlidePanel* panel) {
  return CreateTimelineToolbarHook ? CreateTimelineToolbarHook(owner, panel) : nullptr;
}

}  // namespace slm
