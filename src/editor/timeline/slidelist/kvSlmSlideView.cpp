/*
 * Shows the project's slides as list items with thumbnail, caption and two time edits, and keeps
 * list and project in step both ways. Project events lead to Sync, which matches items to slides
 * by key, moves, adds or deletes items and then asks for thumbnails; idle renderers get their next
 * job in OnRendererDone. User actions go the other way, into the project. Two counters stop
 * echoes: mSyncing while the list follows the project, mOwnChange while the list changes it. Since
 * own changes are ignored when they come back as events, such code commits the undo step and calls
 * SyncAll itself. The rest serves dragging, hint windows and the drag picture.
 */
#include "editor/timeline/slidelist/kvSlmSlideView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"
#include "editor/timeline/slidelist/kvSlmSlideControls.h"
#include "editor/timeline/slidelist/kvSlmSlideKeys.h"
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"
#include "foundation/core/kvLists.h"
#include "foundation/app/SysLock.h"
#include "platform/window/WindowMessages.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/kvRememberedControl.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

namespace {

constexpr int32_t kItemMargin = 12;
constexpr int32_t kMoveAnimationMs = 300;
// A thumbnail counts as current when its image name is one of these prefixes plus the wanted key;
// NeedsThumbnail compares them.
constexpr char kPicturePrefix[] = "pic:";
constexpr char kSlidePrefix[] = "slide:";

// Tells the two apart when the list runs a nested operation.
struct TCounter {
  // Raises the counter for the length of a scope, also when an exception leaves it. Counting,
  // rather than setting a flag, keeps an outer scope guarded after an inner one ends.
  explicit TCounter(int32_t& c) : Count(c) { ++Count; }
  ~TCounter() { --Count; }
  int32_t& Count;
};

// Posted when a time edit lost the focus: its edits have committed by the time it arrives. The
// edit is remembered, not held: one that went meanwhile (its slide deleted) is freed once, and
// the notice then finds nil.
class TTimeEditLeft : public TRefObject {
 public:
  explicit TTimeEditLeft(TSlideTimeEdit* edit) { Edit = edit; }
  TRememberedControl<TSlideTimeEdit> Edit;

 protected:
  ~TTimeEditLeft() override = default;
};

std::string ImageKey(TImage* image) { return image ? WideToUTF8(image->Name()) : std::string(); }

}  // namespace

// --- renderers -------------------------------------------------------------------------------------

namespace {

// The list's view of the show's background renderer.
class TAsyncThumbnailRenderer : public TSlideThumbnailRenderer {
 public:
  explicit TAsyncThumbnailRenderer(TSlmProject* project) : mRenderer(New<TAsyncSlideRenderer>(project)) {
    // The renderer offers the picture by reference; it is passed on as a plain pointer and the
    // variable is left as it was. A receiver that keeps the picture adds a reference, as
    // SetThumbnail does.
    mRenderer->OnDone = [this](TAsyncSlideRenderer*, const std::string& key, TImage*& picture) {
      if (OnDone) OnDone(this, key, picture);
    };
  }
  void Dispose() override {
    if (mRenderer) {
      // The callback captures this object, so it is cleared before Stop: a job that ends during
      // the shutdown must not call into it.
      mRenderer->OnDone = nullptr;
      mRenderer->Stop();
      mRenderer->Free();
      mRenderer = nullptr;
    }
    TSlideThumbnailRenderer::Dispose();
  }
  bool StartJob(const std::string& key, int32_t index, bool pictureOnly, int32_t width, int32_t height) override {
    return mRenderer->StartJob(key, index, pictureOnly, width, height);
  }
  bool IsBusy() override { return mRenderer->IsBusy(); }
  void SetProject(TSlmProject* project) override { mRenderer->SetProject(project); }
  void Terminate() override { mRenderer->Stop(); }

 protected:
  ~TAsyncThumbnailRenderer() override = default;

 private:
  TAsyncSlideRenderer* mRenderer;
};

TSlideThumbnailRenderer* CreateAsyncThumbnailRenderer(TSlmProject* project) {
  return New<TAsyncThumbnailRenderer>(project);
}

// The picture was made from the file (its own file list, else the slide's main file).
bool ThumbnailUsesFile(TSlmSlideItem* item, const std::u16string& file) {
  if (TImage* picture = item->Thumbnail()) {
    // A file list that lacks the file does not settle the matter; the slide's main file is still
    // compared below.
    int32_t at = 0;
    if (TList* tags = picture->GetTags(); tags && tags->FindClass<TFileListTag>(at))
      if (static_cast<TFileListTag*>(tags->GetItem(at))->Contains(file)) return true;
  }
  return !item->MainFile.empty() && SameTextW(item->MainFile, file);
}

}  // namespace

TCreateSlideRendererHook CreateSlideRendererHook = &CreateAsyncThumbnailRenderer;

// At least one renderer, even if the processor count comes back as 0, and at most
// kMaxSlideRenderers.
int32_t SlideRendererCount() { return std::clamp(GetProcessorCount(), 1, kMaxSlideRenderers); }

// --- items -----------------------------------------------------------------------------------------

TSlmSlideItem::TSlmSlideItem(TDrawFrame* frame, TSlmSlideView* view) : TFrameControl(frame), mView(view) {
  // The view may be null: the hints are then not attached, and the item's handlers have no list to
  // report to.
  SetTabStop(false);
  TControlStyles* styles = GetStyles();
  mEffectButton = AllocFrameButton ? AllocFrameButton(CreateChildFrame(), styles)
                                   : New<TFrameButton>(CreateChildFrame(), styles);
  mEffectButton->SetTabStop(false);
  // A small button: as wide as its caption, as high as the time edit beside it.
  mEffectButton->SetWidthFlags(0);
  mEffectButton->SetHeightFlags(0);
  mEffectButton->Caption()->SetCaption(u"AB");
  mCaption = New<TFrameCaption>(CreateChildFrame());
  mCaption->SetAlignment(kCaptionAlignCentre);
  mEffectButton->Events()->AddHandler(kCtlClick, this);
  mEffectEdit = New<TSlideTimeEdit>(CreateChildFrame());
  mSlideEdit = New<TSlideTimeEdit>(CreateChildFrame());
  mSlideEdit->RightAligned = true;
  // The change event comes from an edit's commit, not from single keystrokes, so the list hears of
  // finished times.
  for (TSlideTimeEdit* edit : {mEffectEdit, mSlideEdit}) edit->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, this);
  mEffectButton->Events()->AddHandler(kCtlMouse, this);
  if (view) {
    if (TFrameControlHint* hint = view->SharedHint(0)) hint->Attach(mEffectButton);
    // The mouse over an edit is its text field's.
    if (TFrameControlHint* hint = view->SharedHint(1)) hint->Attach(mEffectEdit->TextField());
    if (TFrameControlHint* hint = view->SharedHint(2)) hint->Attach(mSlideEdit->TextField());
  }
}

void TSlmSlideItem::Dispose() {
  // The selection object outlives this block, so the item leaves its handlers here; otherwise a
  // later selection change would call a disposed item.
  if (!Released()) {
    Flags |= kItemDestroyed;
    ReleaseImageRef(mThumbnail);
    if (mSelection && mSelection->Events()) mSelection->Events()->DetachHandler(this);
    mSelection = nullptr;
  }
  TFrameControl::Dispose();
}

void TSlmSlideItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mSelection && code == kCtlChange) {
    if (mView) mView->ItemSelectionChanged(this);
    return;
  }
  // Edit events are handed to the list with the item, since the list knows the slide and the other
  // selected items.
  if ((sender == mEffectEdit || sender == mSlideEdit) && mView) {
    auto* edit = static_cast<TSlideTimeEdit*>(sender);
    if (code == kCtlChange) mView->TimeEdited(this, edit);
    else if (code == kCtlFocusChanged) mView->TimeEditFocus(this, edit);
    return;
  }
  if (sender == mEffectButton && code == kCtlMouse && mView) {
    // A press on the button of an unselected slide selects it alone and focuses the list.
    auto* mouse = static_cast<TMouseData*>(param);
    const int32_t index = mView->IndexOf(this);
    if (mouse && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && index >= 0) {
      // A press on a slide that is already selected keeps the whole multiple selection.
      if (!mView->IsSelected(index)) {
        mView->SelectOnly(index, false, false);
        mView->SelectionToProject();
      }
      mView->SetFocus();
    }
    return;
  }
  if (sender == mEffectButton && code == kCtlClick) {
    if (mView && mView->Caller()) mView->Caller()->ShowSlideEffect(true);
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

int32_t TSlmSlideItem::PtInControl(int32_t x, int32_t y) {
  // The margins and the edit row around the button answer 0, so a press there does not hit the
  // item itself.
  if (PointInRect(PictureBox(), x, y)) return kItemHitPicture;
  if (PointInRect(CaptionRect(), x, y)) return kItemHitCaption;
  return 0;
}

// The edit row above the picture: the button and the transition time.
static int32_t EditRowHeight(TSlmSlideItem* item) {
  // The edit's real height follows the font. The scaled value stands in as long as the item has no
  // edit.
  return item->EffectEdit() ? item->EffectEdit()->Height() : item->Scale(18);
}

TRect TSlmSlideItem::PictureBox() const {
  auto* self = const_cast<TSlmSlideItem*>(this);
  // With an edit height of 18 and an item height of 200 the box runs from 32 to 170. The maxima
  // keep a very small item from giving a box with negative size.
  const int32_t top = EditRowHeight(self) + 14;
  const int32_t bottom = mHeight - (top - 2);
  return TRect{kItemMargin, top, std::max(kItemMargin, mWidth - kItemMargin), std::max(top, bottom)};
}

TRect TSlmSlideItem::PictureRect() const {
  // Fits the thumbnail into the box with its proportions kept, and centres it. A 100 x 100 picture
  // in a box of 245 x 138 is scaled by 1.38 to 138 x 138. Without a usable thumbnail the rectangle
  // is empty, which Paint tests for.
  const TRect box = PictureBox();
  if (!mThumbnail || mThumbnail->Width() <= 0 || mThumbnail->Height() <= 0) return TRect{};
  const double bw = box.Right - box.Left, bh = box.Bottom - box.Top;
  const double scale = std::min(bw / mThumbnail->Width(), bh / mThumbnail->Height());
  const int32_t w = static_cast<int32_t>(std::lround(mThumbnail->Width() * scale));
  const int32_t h = static_cast<int32_t>(std::lround(mThumbnail->Height() * scale));
  const int32_t x = box.Left + (box.Right - box.Left - w) / 2, y = box.Top + (box.Bottom - box.Top - h) / 2;
  return TRect{x, y, x + w, y + h};
}

TRect TSlmSlideItem::CaptionRect() const {
  auto* self = const_cast<TSlmSlideItem*>(this);
  // Row height plus 12 makes the band begin exactly where PictureBox ends: 200 - 30 = 170 for a
  // row of 18.
  const int32_t band = EditRowHeight(self) + 12;
  return TRect{kItemMargin, mHeight - band, mWidth - kItemMargin, mHeight};
}

void TSlmSlideItem::ConstrainSize(int32_t& width, int32_t& height) {
  if (mView && mView->mAspectHeight > 0) {
    // Repeats the vertical arithmetic of PictureBox and must change with it. At height 200 and row
    // 18 the box is 138 high; a 16:9 show then gives 16 * 138 / 9 = 245, plus both margins 269, so
    // a thumbnail fills the box.
    const int32_t top = EditRowHeight(this) + 14;
    const int32_t inner = std::max(0, height - top - (top - 2));
    width = mView->mAspectWidth * inner / mView->mAspectHeight + 2 * kItemMargin;
  }
  TFrameControl::ConstrainSize(width, height);
}

void TSlmSlideItem::AfterResize() {
  Layout();
  TFrameControl::AfterResize();
}

void TSlmSlideItem::Layout() {
  const TRect box = PictureBox();
  const int32_t rowHeight = EditRowHeight(this);
  // As wide as the theme needs for "AB" uncut.
  const int32_t w = std::max(8, mEffectButton->GetPreferredWidth()), h = rowHeight + 2;
  // The button stands 4 pixels above the picture: with the picture at 32 and a height of 20 it
  // runs from 8 to 28. The effect edit, 2 pixels lower in height, is set in by one.
  const TRect button{kItemMargin, box.Top - h - 4, kItemMargin + w, box.Top - 4};
  mEffectButton->SetBounds(button);
  // The transition time may grow to the slide time's right edge; the slide time (right-aligned over
  // the thumbnail's corner) leftwards to the button's left edge.
  mEffectEdit->SetMaxWidth(box.Right - (button.Right + 1));
  mEffectEdit->SetPosition(button.Right + 1, button.Top + 1);
  // The limit goes first, because it may change the edit's width, and the position on the next
  // line is counted from that width.
  mSlideEdit->SetMaxWidth(box.Right - button.Left);
  mSlideEdit->SetPosition(box.Right - mSlideEdit->Width(), box.Bottom - mSlideEdit->Height());
  // The caption centred in the band below the picture.
  const TRect band = CaptionRect();
  // A caption too long for the band is held to its width, and its height is asked for at that
  // width before centring.
  const int32_t cw = std::min(mCaption->GetPreferredWidth(), band.Right - band.Left);
  const int32_t ch = mCaption->GetPreferredHeight(cw);
  const int32_t cx = band.Left + (band.Right - band.Left - cw) / 2, cy = band.Top + (band.Bottom - band.Top - ch) / 2;
  mCaption->SetBounds(TRect{cx, cy, cx + std::max(cw, 0), cy + ch});
}

void TSlmSlideItem::SetThumbnail(TImage* picture) {
  // Needed for more than speed: releasing first could free the very picture that is about to be
  // kept.
  if (picture == mThumbnail) return;
  // The null case assigns nothing below, so it relies on this call to leave mThumbnail null.
  ReleaseImageRef(mThumbnail);
  if (picture) {
    picture->AddRef();
    mThumbnail = picture;
  }
  Invalidate();
}

std::string TSlmSlideItem::ThumbnailKey() const { return ImageKey(mThumbnail); }

void TSlmSlideItem::SetCaption(const std::u16string& text) {
  if (text == mCaptionText) return;
  mCaptionText = text;
  mCaption->SetCaption(text);
  // The new text has another width, so the caption must be centred again.
  Layout();
}

void TSlmSlideItem::SetTimes(int32_t effectMs, bool instant, int32_t slideMs) {
  mEffectMs = instant ? 0 : effectMs;
  mInstant = instant;
  mSlideMs = slideMs;
  // The look is set before the value, so that SetValue judges visibility by the new flag: an
  // instant change has time 0 and its edit is hidden. SetValue raises no event, so this does not
  // come back as an edit by the user.
  mEffectEdit->SetDisabledLook(instant);
  mEffectEdit->SetValue(mEffectMs);
  mSlideEdit->SetValue(slideMs);
  // A wider text moves the right-aligned edit: its corner stays on the thumbnail's.
  const TRect box = PictureBox();
  mSlideEdit->SetPosition(box.Right - mSlideEdit->Width(), box.Bottom - mSlideEdit->Height());
}

void TSlmSlideItem::Paint(TDrawSurface* surface) {
  if (!mThumbnail) return;
  const TRect r = PictureRect();
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const TRect client{0, 0, mWidth, mHeight};
  // A thumbnail of the right size is copied pixel by pixel. The scaled drawing covers the time
  // after a resize, until a renderer delivers the new size.
  if (r.Right - r.Left == mThumbnail->Width() && r.Bottom - r.Top == mThumbnail->Height()) {
    surface->DrawBitmap(mThumbnail, client, r.Left, r.Top);
  } else {
    // Top left, top right and bottom left; the fourth corner follows from these.
    const TPoint corners[3] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Left, r.Bottom}};
    surface->DrawTransformed(mThumbnail, corners, true, client);
  }
}

// --- the list --------------------------------------------------------------------------------------

TSlmSlideView::TSlmSlideView(TDrawFrame* frame, TSlidePanelEvents* events)
    : TVirtualListView(frame), mEvents(events) {
  SetMultiSelect(true);
  mCaller = New<TSlideEventsCaller>(this, events);
  // Receives what was posted to the list: a notice that a time edit was left, or null as a plain
  // request for a full sync. Other objects are ignored.
  mCaller->OnOtherData = [this](TSlideEventsCaller*, TObject* data) {
    if (auto* left = dynamic_cast<TTimeEditLeft*>(data)) TimeEditLeft(left->Edit.Get());
    else if (!data) SyncAll();
  };
  SetMargins(TRect{Scale(3), Scale(3), Scale(3), Scale(3)});
  const char16_t* const hints[3] = {u"Customize Slide Effect", u"Effect Time", u"Slide Time"};
  for (int32_t i = 0; i < 3; ++i) {
    // The list's tags hold the one reference; each item attaches the hint to its control.
    mHints[i] = New<TFrameControlHint>(nullptr, std::vector<std::u16string>{hints[i]});
    TagList()->Add(mHints[i]);
  }
  mDropHelper = AttachSlideListDropHelper(
      this, GetDragDropManager(), [this](TDragDropData* data, TMouseData* mouse) { DropOnList(data, mouse); },
      [this](TDragDropData* data, TMouseData* mouse) { return CanAcceptDrag(data, mouse); });
  ProjectEvents()->AddHandlers({kProjectActiveChanged, kProjectModified, kProjectCurrentSlide, kProjectSlideSelection},
                               this);
  // The project has to be set before the renderers start, as they are created with mProject.
  SetProject(GetActiveProject());
  StartRenderers();
}

void TSlmSlideView::Dispose() {
  if (!Released()) {
    // The events go first, so that no project change starts a sync while the list is coming apart.
    // The renderers follow, as their callbacks capture the list.
    ProjectEvents()->DetachHandler(this);
    FreeDragForm(mDragForm);
    StopRenderers();
    // These hold plain pointers to items and free nothing; the items belong to the list's frames.
    mKeys.clear();
    mSlots.clear();
    if (mCaller) {
      mCaller->Free();
      mCaller = nullptr;
    }
  }
  TVirtualListView::Dispose();
}

void TSlmSlideView::StartRenderers() {
  // Without a hook, or when it returns null, the list works with fewer renderers or none, and
  // items keep the pictures they have.
  if (!CreateSlideRendererHook) return;
  for (int32_t i = 0; i < SlideRendererCount(); ++i) {
    TSlideThumbnailRenderer* renderer = CreateSlideRendererHook(mProject);
    if (!renderer) break;
    renderer->OnDone = [this](TSlideThumbnailRenderer* r, const std::string& key, TImage* picture) {
      OnRendererDone(r, key, picture);
    };
    mRenderers.push_back(renderer);
  }
}

void TSlmSlideView::StopRenderers() {
  std::vector<TSlideThumbnailRenderer*> renderers;
  // The member is emptied first, so a thumbnail request made during the shutdown finds no renderer
  // to start.
  renderers.swap(mRenderers);
  for (TSlideThumbnailRenderer* r : renderers) {
    // Cleared before Terminate, so that a last result is not delivered to this list.
    r->OnDone = nullptr;
    r->Terminate();
    r->Free();
  }
}

void TSlmSlideView::SetProject(TSlmProject* project) {
  // Does not touch the items: Sync rebuilds them when it sees another InstanceId.
  mProject = project;
  mSignatureValid = false;
  // Called for the aspect values it fills in; the answer is not needed, because no item is resized
  // here.
  if (project) CheckShowSizeChanged(project, mAspectWidth, mAspectHeight);
}

TSlmSlideItem* TSlmSlideView::Item(int32_t index) const {
  // mSlots is indexed by slide, while Items(i) asks the base list for what stands at a place; the
  // two can differ in the middle of a sync.
  return index >= 0 && index < ItemTotal() ? mSlots[static_cast<size_t>(index)] : nullptr;
}

TImage* TSlmSlideView::ThumbnailOf(int32_t index) const {
  TSlmSlideItem* item = Item(index);
  return item ? item->Thumbnail() : nullptr;
}

// --- resynchronisation -----------------------------------------------------------------------------

void TSlmSlideView::BeginSyncLock() { mLock += mLock < 0 ? -1 : 1; }

// The sign of mLock tells whether a sync was asked for while locked. Two locks make 2, a refused
// Sync turns that into -2, and another lock gives -3; three ends then count up to 0 and run the
// one delayed SyncAll. A lock that stayed positive ends without a sync.
void TSlmSlideView::EndSyncLock() {
  SLM_ASSERT(mLock != 0, "Assertion failure");
  if (mLock > 0) {
    --mLock;
    return;
  }
  if (++mLock == 0) SyncAll();
}

TSlmSlideItem* TSlmSlideView::NewItem(TSlide* slide) {
  auto* item = New<TSlmSlideItem>(CreateChildFrame(), this);
  // The list's selection object for the item is followed, so the item can report when the user
  // selects it.
  item->mSelection = SelectionOf(item);
  if (item->mSelection) item->mSelection->Events()->AddHandler(kCtlChange, item);
  item->SetSizePt(GetItemSize());
  const std::u16string mainFile = slide->GetMainFileName();
  if (!mainFile.empty() && mCaller)
    if (TBitmap* bitmap = mCaller->GetSlideBitmap(mainFile))
      if (ImageFromBitmap)
        if (TImage* picture = ImageFromBitmap(bitmap, true, u"")) {
          item->SetThumbnail(picture);
          // SetThumbnail took its own reference, so the one from ImageFromBitmap is given back.
          picture->Release();
        }
  // A copied slide borrows its source's thumbnail, so it does not stand empty while its own is
  // drawn. The option is removed after the first use; mKeys must still hold the source for this to
  // work.
  const std::u16string copiedFrom = slide->GetString(u"::CopiedSlideID:");
  if (!copiedFrom.empty()) {
    auto it = mKeys.find(WideToUTF8(copiedFrom));
    if (it != mKeys.end() && it->second) item->SetThumbnail(it->second->Thumbnail());
    slide->RemoveOption(u"CopiedSlideID");
  }
  return item;
}

void TSlmSlideView::UpdateItem(TSlmSlideItem* item, TSlide* slide, int32_t index) {
  item->MainFile = slide->GetMainFileName();
  // Needs mSignature to be up to date, which Sync sees to before it gets here.
  const std::string renderKey = RenderKeyOf(slide, mSignature);
  if (renderKey != item->RenderKey) item->RenderKey = renderKey;
  TSlides* slides = slide->GetList();
  const bool instant = slide->HasNoTransition();
  item->SetTimes(instant ? 0 : slide->GetTransitionDuration(), instant, slide->GetShownDuration());
  // The caption call takes the position, so an item that merely moved has to be updated as well.
  item->SetCaption(slide->GetCaption(index));
  (void)slides;
  item->Layout();
}

bool TSlmSlideView::Sync(int32_t first, int32_t last) {
  if (mLock != 0) {
    // Makes the lock negative to remember the request; EndSyncLock then makes up for it.
    mLock = -std::abs(mLock);
    return false;
  }
  // Selection and focus changes made below raise the same events as the user's; this counter keeps
  // them from being written to the project.
  TCounter syncing(mSyncing);
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  const std::string identity = mProject ? WideToUTF8(mProject->InstanceId) : std::string();
  // Another project shares no slides with the old one, so all items go at once instead of being
  // matched one by one.
  if (identity != mIdentity || !mProject) {
    mIdentity = identity;
    mSignatureValid = false;
    BeginUpdate();
    Clear();
    mSlots.clear();
    mKeys.clear();
    EndUpdate(0);
  }
  if (!slides) return false;
  // The display options are read again only when the project's modification count moved.
  if (!mSignatureValid || mProject->ModificationCount != mModificationSeen) {
    mModificationSeen = mProject->ModificationCount;
    mSignatureValid = true;
    mSignature = DisplaySignature(mProject);
  }
  const int32_t count = slides->GetCount();
  first = std::max(first, 0);
  last = std::min(last, count - 1);
  const int32_t oldCount = ItemTotal();
  // Old items may stand anywhere up to the old end.
  const int32_t oldEnd = oldCount - 1;
  // Two marks with different ranges: "used" decides which old items from first onwards are
  // deleted, while "matched" finds two slides with the same key and is therefore cleared for all
  // items.
  for (int32_t i = first; i <= oldEnd; ++i)
    if (TSlmSlideItem* item = Item(i)) item->Flags &= static_cast<uint8_t>(~kItemUsed);
  for (TSlmSlideItem* item : mSlots)
    if (item) item->Flags &= static_cast<uint8_t>(~kItemMatched);

  // The new order is built in a copy, since the removal loop below still needs the old one.
  std::vector<TSlmSlideItem*> slots = mSlots;
  slots.resize(static_cast<size_t>(std::max(count, 0)), nullptr);
  bool changed = count != oldCount;
  for (int32_t j = first; j <= last; ++j) {
    TSlide* slide = slides->GetItem(j);
    std::string key = GetSlideKey(slide, false);
    auto it = mKeys.find(key);
    TSlmSlideItem* item = it == mKeys.end() ? nullptr : it->second;
    // If slide 0 was copied to place 2 with its key, slide 0 takes the item first; slide 2 finds
    // it matched and gets a new key and a new item.
    if (item && (item->Flags & kItemMatched)) {
      // A copied section brought its source's key along.
      key = GetSlideKey(slide, true);
      item = nullptr;
    }
    if (item) {
      item->Flags |= kItemMatched;
      // An item in another place makes the list change even when the count is the same.
      if (item->Index != j) changed = true;
    } else {
      item = NewItem(slide);
      item->SlideKey = key;
      item->Flags |= kItemMatched;
      changed = true;
    }
    UpdateItem(item, slide, j);
    slots[static_cast<size_t>(j)] = item;
    mKeys[key] = item;
    item->Flags |= kItemUsed;
  }

  if (changed) {
    bool removed = false, inserted = false;
    BeginUpdate();
    // Items no slide claims go; the others leave their old places.
    for (int32_t i = oldEnd; i >= first; --i) {
      TSlmSlideItem* item = mSlots[static_cast<size_t>(i)];
      if (!item || (item->Flags & kItemUsed)) continue;
      // The key is erased while the item still exists, as it is read from the item.
      mKeys.erase(item->SlideKey);
      const int32_t at = IndexOf(item);
      if (at >= 0) Delete(at, true);
      removed = true;
    }
    mSlots = slots;
    // Places below j are final at each step. Going from A B C to C A B takes C out of place 2 and
    // inserts it at 0; A and B then already stand right and are left alone.
    for (int32_t j = first; j <= last; ++j) {
      TSlmSlideItem* item = mSlots[static_cast<size_t>(j)];
      const int32_t at = IndexOf(item);
      if (at == j) {
        item->Index = j;
        continue;
      }
      if (at >= 0) {
        // With false the item is kept alive, since the same object is inserted again a few lines
        // down; the deletion above passes true.
        Delete(at, false);
        removed = true;
      }
      item->Index = j;
      InsertItem(j, item);
      inserted = true;
    }
    CopySelection();
    // Only a change that both removed and inserted something is animated, such as a move; plain
    // additions and plain deletions appear at once.
    EndUpdate(mAnimated && removed && inserted ? kMoveAnimationMs : 0);
  } else {
    mSlots = slots;
    CopySelection();
  }
  if (count > 0) SetFocusedIndexEx(slides->GetCurrentIndex(), false, false);
  // Comes last, because a render job is started with the item's Index, which has to be final by
  // now.
  if (count > 0) RequestThumbnails(false);
  return changed;
}

void TSlmSlideView::CopySelection() {
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  if (!slides) return;
  // Keeps ItemSelectionChanged from writing each flag straight back to the slide it came from.
  TCounter syncing(mSyncing);
  for (int32_t i = 0; i < std::min(Count(), slides->GetCount()); ++i) SetSelected(i, slides->GetItem(i)->IsSelected());
}

// --- selection -------------------------------------------------------------------------------------

void TSlmSlideView::ItemSelectionChanged(TSlmSlideItem* item) {
  // While a sync runs the selection came from the project. Otherwise mOwnChange is held during the
  // write, so the project's selection event is not applied to the list again.
  if (mSyncing > 0 || !mProject) return;
  TSlide* slide = mProject->GetSlides()->GetItem(item->Index);
  if (!slide || item->Index < 0) return;
  TCounter own(mOwnChange);
  slide->SetSelected(item->mSelection && item->mSelection->Highlighted());
}

void TSlmSlideView::SelectionToProject() {
  if (!mProject || mSyncing > 0) return;
  TSlides* slides = mProject->GetSlides();
  TCounter own(mOwnChange);
  // Sends the whole selection, bounded by the shorter side, as list and project may differ in
  // length until the next sync.
  for (int32_t i = 0; i < std::min(Count(), slides->GetCount()); ++i) slides->GetItem(i)->SetSelected(IsSelected(i));
}

void TSlmSlideView::SelectAll() {
  for (int32_t i = 0; i < Count(); ++i) SetSelected(i, true);
}

void TSlmSlideView::SelectOnly(int32_t index, bool makeVisible, bool animated) {
  // Deselects everything before the focus moves and the one item is selected. An index that is -1
  // or too large is passed on to the base list as it is.
  for (int32_t i = 0; i < Count(); ++i) SetSelected(i, false);
  SetFocusedIndexEx(index, makeVisible, animated);
  SetSelected(index, true);
}

void TSlmSlideView::SetAnimated(bool flag) {
  mAnimated = flag;
  if (mDropHelper) mDropHelper->SetAnimated(flag);
}

void TSlmSlideView::RefreshTimes() {
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  if (!slides) return;
  // A lighter way than a sync when just the durations changed: keys, captions and thumbnails stay
  // as they are.
  for (int32_t i = 0; i < std::min(ItemTotal(), slides->GetCount()); ++i) {
    TSlide* slide = slides->GetItem(i);
    const bool instant = slide->HasNoTransition();
    Item(i)->SetTimes(instant ? 0 : slide->GetTransitionDuration(), instant, slide->GetShownDuration());
  }
}

void TSlmSlideView::TimeEdited(TSlmSlideItem* item, TSlideTimeEdit* edit) {
  if (mSyncing > 0 || !mProject) return;
  TSlides* slides = mProject->GetSlides();
  TSlide* slide = slides->GetItem(item->Index);
  if (!slide || item->Index < 0) return;
  {
    // The project's modified event is ignored for the length of this write; the sync is made up
    // for in TimeEditLeft.
    TCounter own(mOwnChange);
    if (edit == item->EffectEdit()) {
      // Counts real changes without committing an undo step. With three linked edits the counter
      // reaches 3, and TimeEditLeft makes one step of them, so one undo takes back all three.
      if (slide->SetTransitionDuration(edit->Value(), true)) ++mChangedTimes;
    } else if (slide->SetShownDuration(edit->Value())) {
      if (TAbstractSlmUndo* undo = mProject->GetUndo()) undo->SlideChanged(item->Index);
      ++mChangedTimes;
    }
  }
  // The edit shows what the project took.
  const bool instant = slide->HasNoTransition();
  // The project may have limited the time. This shows the result without raising another change
  // event, so it cannot loop.
  item->SetTimes(instant ? 0 : slide->GetTransitionDuration(), instant, slide->GetShownDuration());
}

void TSlmSlideView::TimeEditFocus(TSlmSlideItem* item, TSlideTimeEdit* edit) {
  if (!edit->Focused()) {
    // The edit commits itself and its linked edits after this notice: the rest waits its turn.
    if (mCaller) {
      mCaller->Post(New<TTimeEditLeft>(edit));
    } else {
      TimeEditLeft(edit);
    }
    return;
  }
  const int32_t index = IndexOf(item);
  if (index < 0) return;
  // Focusing an edit of an unselected slide works on that slide alone, so no links are made.
  if (!IsSelected(index)) {
    SelectOnly(index, false, false);
    SelectionToProject();
    return;
  }
  const bool effect = edit == item->EffectEdit();
  // Links the same kind of edit in the other selected items. With slides 1, 3 and 5 selected and
  // the time of 3 focused, the edits of 1 and 5 follow what is typed.
  for (int32_t i = 0; i < Count(); ++i) {
    auto* other = dynamic_cast<TSlmSlideItem*>(Items(i));
    if (i == index || !other || !IsSelected(i)) continue;
    edit->Link(effect ? other->EffectEdit() : other->SlideEdit());
  }
}

void TSlmSlideView::TimeEditLeft(TSlideTimeEdit* edit) {
  if (mChangedTimes > 0) {
    // Reset before the commit, so that a nested call does not commit a second time.
    mChangedTimes = 0;
    CommitUndo();
    if (!Released()) SyncAll();
  }
  // The edit can be null when it went before the notice arrived; the undo step above is still
  // made.
  if (edit && !edit->Released()) edit->UnlinkAll();
}

void TSlmSlideView::CommitUndo() {
  if (!mProject || !mProject->GetUndo()) return;
  // The events of the commit are ignored by this list, so callers run SyncAll afterwards.
  TCounter own(mOwnChange);
  mProject->GetUndo()->Commit();
}

// --- events ----------------------------------------------------------------------------------------

void TSlmSlideView::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Project events are not for the base class and end here.
  if (auto* project = dynamic_cast<TSlmProject*>(sender)) {
    ProjectEvent(project, code, param);
    return;
  }
  TVirtualListView::HandleEvent(sender, code, param);
  // A focus moved by the user makes that slide the current one. Focus moves made by a sync are
  // left out by mSyncing, or the list would answer the project with its own news.
  if (sender == ContentControl() && code == kCtlFocusedChildChanged && mSyncing == 0 && mProject) {
    const int32_t index = FocusedIndex();
    TSlides* slides = mProject->GetSlides();
    if (index >= 0 && index < slides->GetCount() && index != slides->GetCurrentIndex()) {
      TCounter own(mOwnChange);
      slides->SetCurrentIndex(index, false);
    }
  }
}

void TSlmSlideView::ProjectEvent(TSlmProject* project, int32_t kind, void* data) {
  // Comes before the sender test, because the newly active project is not yet mProject. The
  // renderers are told too, or they would go on drawing slides of the old one.
  if (kind == kProjectActiveChanged) {
    SetProject(GetActiveProject());
    for (TSlideThumbnailRenderer* r : mRenderers) r->SetProject(mProject);
    return;
  }
  // Changes this list is making are skipped; the code that makes them updates the list itself.
  if (project != mProject || mOwnChange > 0) return;
  TCounter syncing(mSyncing);
  switch (kind) {
    case kProjectModified: {
      const bool resized = CheckShowSizeChanged(project, mAspectWidth, mAspectHeight);
      // Setting an item to its own size runs ConstrainSize again with the new proportions: with a
      // box 138 high, a show going from 4:3 to 16:9 takes the item from 208 to 269 pixels wide.
      if (resized)
        for (TSlmSlideItem* item : mSlots)
          if (item) item->SetSizePt(TPoint{item->Width(), item->Height()});
      // Sync raises the counter for itself, so it runs at the same level as from elsewhere. The
      // counter is raised again afterwards to balance the guard's destructor.
      --mSyncing;
      SyncAll();
      ++mSyncing;
      if (resized) RequestThumbnails(false);
      break;
    }
    case kProjectCurrentSlide: {
      const int32_t index = project->GetSlides()->GetCurrentIndex();
      // The test stops a needless scroll when the list already shows the current slide in focus.
      if (index != FocusedIndex()) SetFocusedIndexEx(index, true, true);
      break;
    }
    case kProjectSlideSelection: {
      auto* slide = static_cast<TSlide*>(data);
      if (!slide) break;
      SLM_ASSERT(project->GetSlides()->GetItem(slide->GetIndex()) == slide, "Assertion failure");
      SetSelected(slide->GetIndex(), slide->IsSelected());
      break;
    }
    default: break;
  }
}

void TSlmSlideView::MouseEvent(TMouseData* mouse) {
  // No reference is taken: the list freed during the call is freed once; Released() tells.
  TVirtualListView::MouseEvent(mouse);
  if (Released()) return;
  if (mouse->Kind == kMouseDouble && mCaller && ItemIndexAt(mouse->ScreenPt) >= 0)
    mCaller->SlideDblClick(mouse->Button, true);
  if (mouse->Kind == kMouseUp) {
    // The selection is sent before the menu opens, so that its commands find the slides the user
    // sees selected.
    SelectionToProject();
    if (mouse->Button == kButtonRight && mCaller) mCaller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
  }
}

void TSlmSlideView::UnhandledKey(TKeyboardData* key) {
  // The four arrow keys have consecutive codes. The flag makes IsBusy answer true while one is
  // held and selection runs through the list.
  if (key->Kind == kKeyRecordDown && key->Key >= platform::VK_LEFT && key->Key <= platform::VK_DOWN) mArrowHeld = true;
  if (key->Kind == kKeyRecordUp && key->Key >= platform::VK_LEFT && key->Key <= platform::VK_DOWN) mArrowHeld = false;
  if (key->Kind == kKeyRecordChar && key->Key == u' ' && !VerticalLayout()) {
    // Space plays in the one-row layout (under the preview); in wrapped rows it selects.
    if (mCaller) mCaller->TogglePlayback();
    key->Handled = true;
    return;
  }
  if (key->Kind == kKeyRecordDown && key->Key == platform::VK_RETURN && kvlistview3::ListKeysOf(key->Modifiers) == 0) {
    if (mCaller) mCaller->SlideDblClick(kButtonLeft, true);
    key->Handled = true;
    return;
  }
  if (key->Kind == kKeyRecordDown && key->Key == 'A' &&
      kvlistview3::ListKeysOf(key->Modifiers) == ssCtrl) {
    SelectAll();
    SelectionToProject();
    key->Handled = true;
    return;
  }
  TVirtualListView::UnhandledKey(key);
  // The base class may have moved the selection by key, so it is copied to the project, unless the
  // key led to the list being released.
  if (!Released()) SelectionToProject();
}

void TSlmSlideView::MouseWheel(TMouseData* mouse) {
  if (kvlistview3::ListKeysOf(mouse->Shift) == ssCtrl) {
    // One notch is 120 units in the platform's wheel messages; the steps are turned back into
    // them.
    if (mCaller) mCaller->Zoom(mouse->WheelSteps * 120);
    return;
  }
  // A focused time edit steps its time instead of the list scrolling.
  if (auto* item = dynamic_cast<TSlmSlideItem*>(Items(FocusedIndex())))
    for (TSlideTimeEdit* edit : {item->EffectEdit(), item->SlideEdit()})
      if (edit->TextField()->Focused() && edit->MouseWheel(mouse)) return;
  TVirtualListView::MouseWheel(mouse);
}

bool TSlmSlideView::IsBusy() {
  // Answers true once more after the activity has ended: for busy, idle, idle the answers are
  // true, true, false. The query changes this state, so two callers in a row can get different
  // answers.
  const bool busy = mDropping || mArrowHeld || IsAnimating();
  const bool answer = busy || mWasBusy;
  mWasBusy = busy;
  return answer;
}

void TSlmSlideView::FitRow() {
  if (VerticalLayout()) return;
  // In one row the items are as high as the list. The square set here gets its real width from the
  // item's ConstrainSize. The comparison avoids setting an equal size again and asking for
  // thumbnails each time.
  const int32_t edge = GetClientSize().Y;
  if (edge > 0 && (GetItemSize().X != edge || GetItemSize().Y != edge)) SetItemSize(TPoint{edge, edge});
}

void TSlmSlideView::Relayout() {
  TVirtualListView::Relayout();
  if (VerticalLayout() || Count() == 0 || !HorzScrollBar() || !ContentControl()) return;
  // Items in one row are as wide as the show makes them, not the square the list was given: a
  // small step moves one of them on.
  const int32_t range = ContentControl()->Width() - GetClientSize().X;
  // The step is a share of the scroll range: an item of 269 plus a gap of 4, with 2000 pixels to
  // scroll, gives 0.1365. A range of 0 or less means that everything fits, and the division is
  // skipped.
  if (range > 0) HorzScrollBar()->SetLineStep(static_cast<float>(Items(0)->Width() + Scale(4)) / range);
}

void TSlmSlideView::AfterResize() {
  // Runs before the base class, so that its layout works with the new item size.
  FitRow();
  TVirtualListView::AfterResize();
}

void TSlmSlideView::SetItemSize(const TPoint& size) {
  TVirtualListView::SetItemSize(size);
  // The picture boxes changed, so thumbnails that fitted before may now be found too small or too
  // large.
  RequestThumbnails(false);
}

// --- thumbnails ------------------------------------------------------------------------------------

bool TSlmSlideView::NeedsThumbnail(TSlmSlideItem* item) const {
  // This query also acts: in picture-only mode a slide without a main file loses its thumbnail,
  // since there is nothing to draw for it.
  if (mPictureOnly && item->MainFile.empty()) {
    item->SetThumbnail(nullptr);
    return false;
  }
  if (!(!mPictureOnly || !item->MainFile.empty())) return false;
  // The full mode compares the render key, so any change of the slide counts; the picture-only
  // mode compares just the file name.
  const std::string wanted = mPictureOnly ? kPicturePrefix + WideToUTF8(item->MainFile) : kSlidePrefix + item->RenderKey;
  TImage* thumbnail = item->Thumbnail();
  if (!thumbnail || item->ThumbnailKey() != wanted) return true;
  const TRect box = item->PictureBox();
  const int32_t bw = box.Right - box.Left, bh = box.Bottom - box.Top;
  // A fitted picture touches the box on one side.
  if (thumbnail->Width() != bw && thumbnail->Height() != bh) return true;
  // Catches a thumbnail made for other proportions although it touches the box. At 16:9 and a
  // height of 138 the width should be 245.3: a width of 245 passes as rounding, while 184 from a
  // 4:3 show does not.
  if (!mPictureOnly && mAspectHeight > 0) {
    const double aspectWidth = static_cast<double>(mAspectWidth) * thumbnail->Height() / mAspectHeight;
    if (std::abs(aspectWidth - thumbnail->Width()) >= 2) return true;
  }
  return false;
}

void TSlmSlideView::RequestThumbnails(bool force) {
  if (force)
    for (TSlmSlideItem* item : mSlots)
      if (item) item->Flags |= kItemDirty;
  // Works on a copy, as the calls below can run handlers that change the list of renderers.
  std::vector<TSlideThumbnailRenderer*> renderers = mRenderers;
  // An empty key means that nothing was delivered and the renderer just wants work. Busy renderers
  // are left out; they look for their next item when they finish.
  for (TSlideThumbnailRenderer* r : renderers)
    if (!r->IsBusy()) OnRendererDone(r, std::string(), nullptr);
}

void TSlmSlideView::OnRendererDone(TSlideThumbnailRenderer* renderer, const std::string& key, TImage* picture) {
  // A result can still arrive after the list has been released.
  if (Released()) return;
  TSlmSlideItem* candidate = nullptr;
  bool filesMarked = false;
  const bool delivered = !key.empty();
  // One pass does three things: it hands over the finished picture, marks items that use changed
  // files, and finds the first item that needs drawing. The early exits below are taken only when
  // none of these is left to do.
  for (int32_t i = 0; i < Count(); ++i) {
    auto* item = dynamic_cast<TSlmSlideItem*>(Items(i));
    if (!item) continue;
    if (delivered) {
      // A result without a picture leaves PendingKey as it is, so the item is not chosen again for
      // the same render key; a failing slide is tried anew once its key changes.
      if (picture && item->RenderKey == key) {
        item->SetThumbnail(picture);
        item->PendingKey.clear();
        if (OnThumbnailChanged) OnThumbnailChanged(i);
        if (candidate && mChangedFiles.empty()) break;
      } else if (item->PendingKey == key && item->RenderKey != key) {
        // An outdated result: the slide changed while it was drawn.
        item->PendingKey.clear();
      }
    }
    if (!mChangedFiles.empty() && !(item->Flags & kItemDirty) && item->Thumbnail())
      for (const std::u16string& file : mChangedFiles)
        if (ThumbnailUsesFile(item, file)) {
          item->Flags |= kItemDirty;
          filesMarked = true;
          break;
        }
    // PendingKey equal to RenderKey means that a job for this very state was already given out, so
    // two renderers do not draw the same slide.
    if (!candidate && ((item->Flags & kItemDirty) || NeedsThumbnail(item)) && item->PendingKey != item->RenderKey) {
      candidate = item;
      if (!delivered && mChangedFiles.empty()) break;
    }
  }
  const bool hadFiles = !mChangedFiles.empty();
  // The names are cleared after the full pass, when all items have been compared, and before the
  // handler runs, which may report more files.
  mChangedFiles.clear();
  if (hadFiles && filesMarked && OnFilesChanged) OnFilesChanged(this);
  // When no job can start, the item keeps its dirty flag and its old PendingKey, so a later
  // request finds it again.
  if (!candidate || !renderer || renderer->IsBusy() || mThumbnailsSuspended > 0) return;
  if (mCaller && !mCaller->CanRender()) return;
  const TRect box = candidate->PictureBox();
  if (box.Right - box.Left <= 0 || box.Bottom - box.Top <= 0) return;
  candidate->Flags &= static_cast<uint8_t>(~kItemDirty);
  // Set before StartJob, so that the next idle renderer passes this item over.
  candidate->PendingKey = candidate->RenderKey;
  renderer->StartJob(candidate->RenderKey, candidate->Index, mPictureOnly, box.Right - box.Left, box.Bottom - box.Top);
}

// Suspensions nest; the last ResumeThumbnails asks for what was missed meanwhile, and a surplus
// resume does nothing.
void TSlmSlideView::SuspendThumbnails() { ++mThumbnailsSuspended; }

void TSlmSlideView::ResumeThumbnails() {
  if (mThumbnailsSuspended <= 0) return;
  if (--mThumbnailsSuspended == 0) RequestThumbnails(false);
}

void TSlmSlideView::SetPictureOnly(bool flag) {
  if (flag == mPictureOnly) return;
  // The other mode expects names with the other prefix, so NeedsThumbnail finds the present
  // pictures outdated without any marking here.
  mPictureOnly = flag;
  RequestThumbnails(false);
}

void TSlmSlideView::FileChanged(const std::u16string& fileName) {
  // The name is only noted. Items are marked in OnRendererDone, at once if a renderer is idle,
  // else when one finishes its job.
  mChangedFiles.push_back(fileName);
  RequestThumbnails(false);
}

// --- drag and drop ---------------------------------------------------------------------------------

int32_t TSlmSlideView::FillDragData(TDragDropData* data) {
  // The slides travel as their keys, in list order, so the data stays right even if places change
  // during the drag.
  TRef<TStringList> keys = MakeRef<TStringList>();
  for (int32_t i = 0; i < Count(); ++i)
    if (IsSelected(i))
      if (TSlmSlideItem* item = Item(i)) keys->Add(UTF8ToWide(item->SlideKey));
  WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindSlides), keys.Get());
  return 1;
}

namespace {

// Copies the picture's pixels, opaque, into the bitmap at the point.
void PutPicture(TDirectBitmap* target, TImage* picture, int32_t x0, int32_t y0) {
  TDirectBitmap* source = GetImageDirectBitmap(picture);
  if (!source) return;
  const bool alpha = source->PixelFormat()->BytesPerPixel() == 4;
  // The right and lower parts that do not fit are cut off; x0 and y0 must not be negative. Pixels
  // replace what lies beneath, without blending.
  for (int32_t y = 0; y < source->Height() && y0 + y < target->Height(); ++y) {
    uint32_t* row = target->Row32(y0 + y);
    for (int32_t x = 0; x < source->Width() && x0 + x < target->Width(); ++x) {
      if (alpha) {
        row[x0 + x] = source->Row32(y)[x];
      } else {
        const TRgbColor c = source->Row24(y)[x];
        row[x0 + x] = 0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
      }
    }
  }
}

// The number in the middle of the bitmap: a box of the frame colour around a white one.
void PutBadge(TDirectBitmap* target, TSlideEventsCaller* caller, const TFontParams& font, int32_t n, TArgbColor frame) {
  TDirectBitmap* text = RenderTextBitmap(caller, font, IntToStrW(n));
  if (!text) return;
  const int32_t tw = text->Width(), th = text->Height();
  // At least as wide as high, so a single digit gets a square box: a text of 14 x 20 makes an
  // inner box of 20 x 20 and, with 2 pixels of frame around it, 24 x 24.
  const int32_t b = std::max(tw + 4, th);
  const int32_t ow = b + 4, oh = th + 4;
  const int32_t ox = (target->Width() - ow) / 2, oy = (target->Height() - oh) / 2;
  target->FillRect(TRect{ox, oy, ox + ow, oy + oh}, frame);
  target->FillRect(TRect{ox + 2, oy + 2, ox + 2 + b, oy + 2 + th}, 0xFFFFFFFFu);
  // The text's first two rows are blank space above the digits: they are cut.
  const int32_t tx = ox + 2 + (b - tw) / 2, ty = oy + 2 + 2;
  const bool alpha = text->PixelFormat()->BytesPerPixel() == 4;
  for (int32_t y = 2; y < th && ty + y - 2 < oy + 2 + th; ++y)
    for (int32_t x = 0; x < tw; ++x) {
      if (tx + x < 0 || tx + x >= target->Width() || ty + y - 2 >= target->Height()) continue;
      uint32_t& out = target->Row32(ty + y - 2)[tx + x];
      if (alpha) {
        const uint32_t p = text->Row32(y)[x];
        const uint32_t a = p >> 24;
        // Blends one colour channel over white: black at alpha 128 gives (0 * 128 + 255 * 127) /
        // 255 = 127. The result is opaque, whatever the text's alpha was.
        auto mix = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 0xFF * (255 - a)) / 255) << shift; };
        out = 0xFF000000u | mix(16) | mix(8) | mix(0);
      } else {
        const TRgbColor c = text->Row24(y)[x];
        out = 0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
      }
    }
  // The rendered text was made for this call and is freed here.
  text->Free();
}

}  // namespace

void TSlmSlideView::PrepareDragImage(TDragDropData* data, TMouseDataListView* press) {
  const int32_t pressedIndex = press ? ItemIndexAt(press->ScreenPt) : -1;
  TSlmSlideItem* pressed = Item(pressedIndex);
  TImage* thumbnail = pressed ? pressed->Thumbnail() : nullptr;
  // Without a picture under the mouse the data gets no image, and DoDragOver shows its own window
  // instead.
  if (!thumbnail) return;
  std::vector<int32_t> others;
  for (int32_t i = 0; i < Count(); ++i)
    if (i != pressedIndex && IsSelected(i) && ThumbnailOf(i)) others.push_back(i);
  const int32_t n = 1 + static_cast<int32_t>(others.size());
  // Three slides give three layers and a spread of 10, so the bitmap is 10 pixels larger than the
  // thumbnail each way.
  const int32_t layers = std::min(n, 5);
  const int32_t step = 5, spread = step * (layers - 1);
  auto* bitmap = New<TDirectBitmap>(thumbnail->Width() + spread, thumbnail->Height() + spread, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()}, 0x00FFFFFFu);
  // Up to four of the others, picked evenly through the selection, then the pressed one on top.
  for (int32_t k = 0; k < layers - 1; ++k) {
    // With eight others and five layers this picks 0, 2, 4 and 6. With one layer the loop does not
    // run, so there is no division by zero.
    const size_t pick = static_cast<size_t>(k) * others.size() / static_cast<size_t>(layers - 1);
    PutPicture(bitmap, ThumbnailOf(others[pick]), step * k, step * k);
  }
  PutPicture(bitmap, thumbnail, spread, spread);
  if (n > 1) {
    TFontParams font;
    GetFont(font);
    font.Size = 12;
    TControlStyles* styles = GetStyles();
    // The badge shows the number of slides counted, not of layers: ten slides draw five pictures
    // and a 10.
    PutBadge(bitmap, mCaller, font, n, styles ? styles->HighlightColor | 0xFF000000u : 0xFF3060C0u);
  }
  // The whole image at 5/8 opacity.
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      uint32_t& p = bitmap->Row32(y)[x];
      // Only alpha is scaled, so an opaque pixel goes from 255 to 159 and the empty corners stay
      // at 0.
      p = (p & 0xFFFFFFu) | (((p >> 24) * 5 / 8) << 24);
    }
  TImage* image = ImageFromBitmap ? ImageFromBitmap(bitmap, true, u"drag") : nullptr;
  if (!image) {
    // The bitmap is freed here only when no image was made from it.
    bitmap->Free();
    return;
  }
  // The point under the mouse in the thumbnail stays under the mouse.
  TPoint corner;
  const TRect drawn = pressed->PictureRect();
  pressed->ClientToScreen(drawn.Left, drawn.Top, corner);
  // The thumbnail may be drawn smaller or larger than its pixels. Drawn at half size the factor is
  // 2: a press 10 pixels from the corner is pixel 20 of the thumbnail, and the spread is added
  // because the pressed picture lies at the lower right.
  const double scale = drawn.Right > drawn.Left ? double(thumbnail->Width()) / (drawn.Right - drawn.Left) : 1.0;
  const int32_t ix = static_cast<int32_t>(std::lround((press->ScreenPt.X - corner.X) * scale)) + spread;
  const int32_t iy = static_cast<int32_t>(std::lround((press->ScreenPt.Y - corner.Y) * scale)) + spread;
  mDragOffset = TPoint{-ix, -iy};
  data->SetDragImage(image, TPoint{press->ScreenPt.X - ix, press->ScreenPt.Y - iy});
  // The creating reference is given up; the drag data has the image now.
  image->Release();
}

void TSlmSlideView::DoDragOver(TFrameControl*, TDragDropData* data, TMouseData* mouse, int32_t) {
  if (!mouse) return;
  // Outside the list a window stands for the slides; inside, the list shows the gap. A drag that
  // carries its own image has the drag manager's window for that already.
  const TRect bounds = kvlistview3::ControlScreenRect(this);
  const bool outside = !PointInRect(bounds, mouse->ScreenPt.X, mouse->ScreenPt.Y);
  if (data && data->Image()) return;
  if (outside && !mDragForm) {
    mDragForm = New<TDragForm>();
    const int32_t pressed = FocusedIndex();
    // The drag form releases its picture when it is disposed, so it must be given a reference of
    // its own.
    mDragForm->OnGetImage = [this, pressed]() -> TImage* {
      TImage* picture = ThumbnailOf(pressed);
      if (picture) picture->AddRef();
      return picture;
    };
  }
  if (mDragForm) mDragForm->ShowAt(TPoint{mouse->ScreenPt.X + mDragOffset.X, mouse->ScreenPt.Y + mDragOffset.Y}, outside);
}

void TSlmSlideView::DoDragDrop(TFrameControl* target, TDragDropData*, TMouseData*, bool cancelled) {
  // Done first, so that the window goes whether the drag was dropped or cancelled.
  FreeDragForm(mDragForm);
  if (cancelled || target == this || !mProject) return;
  // Slides dragged away from the list leave the show.
  TSlides* slides = mProject->GetSlides();
  // DeleteSelected works on the project's own flags, so the list's selection has to be there
  // before it.
  SelectionToProject();
  // Nothing selected means nothing deleted, and no empty undo step.
  if (slides->GetSelectedCount() == 0) return;
  {
    TCounter own(mOwnChange);
    slides->DeleteSelected(false, false);
    if (TAbstractSlmUndo* undo = mProject->GetUndo()) undo->AllSlidesChanged();
  }
  CommitUndo();
  SyncAll();
}

int32_t TSlmSlideView::CanAcceptDrag(TDragDropData* data, TMouseData*) {
  if (!data) return 0;
  return data->IndexOfFormat(DragDropFileList, kDragDropKindFiles) >= 0 ||
                 data->IndexOfFormat(DragDropFileList, kDragDropKindSlides) >= 0
             ? 1
             : 0;
}

bool TSlmSlideView::SingleRun(int32_t& first, int32_t& last) const {
  // Selected places 2, 3, 4 give true with first 2 and last 4; places 2 and 4 give false at the
  // gap. On false the two values must not be used, and no selection at all also gives false.
  first = last = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!IsSelected(i)) continue;
    if (first < 0) first = i;
    else if (last != i - 1) return false;
    last = i;
  }
  return first >= 0;
}

void TSlmSlideView::DropOnList(TDragDropData* data, TMouseData* mouse) {
  if (!data || !mProject) return;
  // Holds mDropping for the whole drop, on each way out, so that IsBusy answers true meanwhile.
  struct TFlag {
    bool& F;
    explicit TFlag(bool& f) : F(f) { F = true; }
    ~TFlag() { F = false; }
  } dropping(mDropping);
  int32_t index = mouse ? InsertIndexAt(mouse->ScreenPt) : -1;
  // A drop without a mouse record, or beside all items, goes to the end.
  if (index < 0) index = Count();
  // Files are looked for first, so data that carries both formats is treated as files. The stream
  // is set back to its start before reading.
  if (TMemoryStream* files = data->FindFormat(DragDropFileList, kDragDropKindFiles)) {
    TRef<TStringList> names = MakeRef<TStringList>();
    files->SetPosition(0);
    ReadDragDropStrings(files, names.Get());
    if (mCaller) mCaller->DropFiles(-1, index, StringsOf(names.Get()));
    return;
  }
  if (!data->FindFormat(DragDropFileList, kDragDropKindSlides)) return;
  int32_t first = 0, last = 0;
  // A single block dropped onto itself, or just after itself, stays.
  if (SingleRun(first, last) && index >= first && index <= last + 1) return;
  SelectionToProject();
  TSlides* slides = mProject->GetSlides();
  int32_t at = index;
  {
    TCounter own(mOwnChange);
    // When no slide moved, it returns before the undo is told and before the commit.
    if (slides->MoveSelected(at) == 0) return;
    if (TAbstractSlmUndo* undo = mProject->GetUndo()) undo->AllSlidesChanged();
    slides->SetCurrentIndex(at, false);
  }
  CommitUndo();
  SyncAll();
}

// --- hints ---------------------------------------------------------------------------------------

namespace {

TWinFormStyle* gPopupStyle = nullptr;

// Borderless, on top, never activated: what hints and drag pictures live in.
TFrameForm* CreatePopupWindow() {
  if (!CreateFrameFormHook) return nullptr;
  // A style from the form services is preferred; otherwise one is made at the first use and shared
  // by all later popups.
  TFormStyle* style = PopupFormStyle();
  if (!style) {
    if (!gPopupStyle) gPopupStyle = New<TWinFormStyle>(0, false, true, true, false);
    style = gPopupStyle;
  }
  return CreateFrameFormHook(style);
}

// The border colour all round, the hint colour inside.
class THintFormPanel : public TFrameControl {
 public:
  THintFormPanel(TDrawFrame* frame, TArgbColor border, TArgbColor fill)
      : TFrameControl(frame), mBorder(border), mFill(fill) {}
  void Paint(TDrawSurface* surface) override {
    // The whole area is filled with the border colour and then covered up to a rim of one pixel.
    surface->FillRect(TRect{0, 0, mWidth, mHeight}, mBorder);
    surface->FillRect(TRect{1, 1, mWidth - 1, mHeight - 1}, mFill);
  }

 protected:
  ~THintFormPanel() override = default;

 private:
  TArgbColor mBorder, mFill;
};

// A picture filling its window.
class TPictureControl : public TFrameControl {
 public:
  TPictureControl(TDrawFrame* frame, TImage* picture) : TFrameControl(frame), mPicture(picture) {}
  void Paint(TDrawSurface* surface) override {
    if (mPicture) surface->DrawBitmap(mPicture, TRect{0, 0, mWidth, mHeight}, 0, 0);
  }

 protected:
  ~TPictureControl() override = default;

 private:
  TImage* mPicture;  // the drag window's
};

// A plain marker for drags without a picture of their own: a framed, half-transparent square.
TImage* BuiltInDragPicture() {
  constexpr int32_t kSide = 32;
  auto* bitmap = New<TDirectBitmap>(kSide, kSide, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, kSide, kSide}, 0xC0405060u);
  bitmap->FillRect(TRect{2, 2, kSide - 2, kSide - 2}, 0x80E0E8F0u);
  return ImageFromBitmap(bitmap, true, u"drag");
}

}  // namespace

TRect FitIntoWorkArea(const TPoint& at, const TPoint& size, const std::vector<TRect>& areas, const TRect& primary) {
  // A point in none of the given areas is placed on the primary one.
  TRect area = primary;
  for (const TRect& a : areas)
    if (PointInRect(a, at.X, at.Y)) {
      area = a;
      break;
    }
  int32_t x = at.X, y = at.Y;
  // With an area 1920 wide and a window of 200, x 1800 becomes 1720. The left and top edges are
  // applied last, so a window larger than the area loses its right or lower part.
  x = std::max(area.Left, std::min(x, area.Right - size.X));
  y = std::max(area.Top, std::min(y, area.Bottom - size.Y));
  return TRect{x, y, x + size.X, y + size.Y};
}

TFrameForm* ShowHintForm(const std::vector<std::u16string>& lines, const TPoint& at, TControlStyles* styles) {
  // Returns null when no window can be made; otherwise the caller owns the form and frees it.
  TFrameForm* form = CreatePopupWindow();
  if (!form) return nullptr;
  TRootControl* root = form->RootControl();
  const TArgbColor border = styles ? styles->FrameColor : 0xFF7F9DB9u;
  const TArgbColor fill = styles ? styles->InfoColor : 0xFFFFFFE1u;
  auto* panel = New<THintFormPanel>(root->CreateChildFrame(), border, fill);
  std::vector<TFrameCaption*> captions;
  int32_t width = 0, height = 0;
  for (const std::u16string& line : lines) {
    auto* caption = New<TFrameCaption>(panel->CreateChildFrame());
    caption->SetCaption(line);
    const int32_t w = caption->GetPreferredWidth();
    caption->SetSize(w, caption->GetPreferredHeight(w));
    width = std::max(width, w);
    height += caption->Height();
    captions.push_back(caption);
  }
  // Inner size: the widest line + 6 by the lines + 2; the border adds a pixel each side.
  const TPoint inner{width + 6, height + 2};
  const TPoint outer{inner.X + 2, inner.Y + 2};
  int32_t y = 2;
  for (TFrameCaption* caption : captions) {
    // For two lines of 15 and a widest of 80 the inner size is 86 x 32 and the outer 88 x 34. The
    // widest caption then starts at x 4, narrower ones are centred, and the first stands at y 2.
    caption->SetPosition(1 + (inner.X - caption->Width()) / 2, y);
    y += caption->Height();
  }
  panel->SetBounds(TRect{0, 0, outer.X, outer.Y});
  form->SetBounds(FitIntoWorkArea(at, outer, MonitorWorkAreas(), PrimaryWorkArea()));
  // Shown last, when size and place are set, so it does not appear elsewhere first.
  form->SetVisible(true);
  return form;
}

TFrameControlHint::TFrameControlHint(TFrameControl* control, const std::vector<std::u16string>& lines)
    : Lines(lines), mControl(control) {
  // A null control makes a hint to be shared: its owner attaches it to several controls, and
  // Control() stays null.
  if (control) Attach(control);
}

void TFrameControlHint::Dispose() {
  Reset();
  TEventHandler::Dispose();
}

void TFrameControlHint::Attach(TFrameControl* control) {
  // May be called for many controls. They share one state and one window, so the hint serves one
  // of them at a time.
  if (control) control->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave, kCtlDestroying}, this);
}

void TFrameControlHint::Reset() {
  // The refresh handler is registered only while waiting; Tick removes it when it shows the
  // window. Leaving it would let the root call a hint that is gone.
  if (mState == kWaiting && mRoot) RemoveRefreshHandler(mRoot, this);
  if (mWindow) {
    TFrameForm* window = mWindow;
    // Cleared before the free, so that a Reset caused by the closing window does not free it
    // twice.
    mWindow = nullptr;
    window->Free();
  }
  mState = kIdle;
  mRoot = nullptr;
}

void TFrameControlHint::MouseMoved(TFrameControl* control, TMouseData* mouse) {
  // No hint starts while a button is down or in a control that has the focus, such as a time edit
  // being typed in.
  if (mouse->Buttons() != 0 || control->Focused()) return;
  if (mState == kIdle) {
    mRoot = GetRootControl(control);
    if (!mRoot) return;
    mState = kWaiting;
    AddRefreshHandler(mRoot, this);
  }
  // The place follows the mouse only while waiting; once shown, the window stays where it is until
  // the mouse leaves or presses.
  if (mState == kWaiting) {
    // Below the cursor's visible shape.
    TRect cursor;
    GetCursorBounds(cursor);
    mAt = TPoint{mouse->ScreenPt.X, mouse->ScreenPt.Y + std::max(0, cursor.Bottom)};
  }
  // Each move restarts the delay, so the hint appears when the mouse has rested.
  mLastMove = GetTickMs();
}

void TFrameControlHint::Tick() {
  // While the root lacks the focus the hint keeps waiting and is tried again at the next refresh.
  if (mState != kWaiting || !mRoot || !mRoot->HasFocus() || Lines.empty()) return;
  if (GetTickMs() - mLastMove <= DelayMs) return;
  RemoveRefreshHandler(mRoot, this);
  // Set even if no window can be made, so there is no new attempt until a Reset.
  mState = kShowing;
  mWindow = ShowHintForm(Lines, mAt, mRoot->GetStyles());
}

void TFrameControlHint::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Keeps the hint alive to the end of the call, as detaching or freeing in a branch below could
  // drop the last other reference.
  TRef<TFrameControlHint> hold = TRef<TFrameControlHint>::Share(this);
  // Only the refresh notifier sends this code: the controls are followed for others.
  if (code == kRefreshEvent) {
    Tick();
    return;
  }
  auto* control = dynamic_cast<TFrameControl*>(sender);
  if (!control) return;
  switch (code) {
    case kCtlMouse: {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse && mouse->Kind == kMouseMove) MouseMoved(control, mouse);
      else if (mouse && mouse->Kind == kMouseDown) Reset();
      break;
    }
    case kCtlMouseLeave:
      Reset();
      break;
    case kCtlDestroying:
      // The control is about to go, so the window closes and the hint leaves its handlers; a hint
      // on other controls goes on serving them.
      Reset();
      control->Events()->DetachHandler(this);
      if (control == mControl) mControl = nullptr;
      break;
    default: break;
  }
}

TFrameControlHint* FrameControlHintOf(TFrameControl* control) {
  if (!control || !control->Events() || !control->Events()->Tags()) return nullptr;
  TList* tags = control->Events()->Tags();
  // Finds only a hint made for this control. A shared hint has no control of its own and is passed
  // over.
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* hint = dynamic_cast<TFrameControlHint*>(tags->GetItem(i)); hint && hint->Control() == control)
      return hint;
  return nullptr;
}

TFrameControlHint* SetFrameControlHint(TFrameControl* control, const std::u16string& text) {
  if (!control) return nullptr;
  TFrameControlHint* hint = FrameControlHintOf(control);
  if (text.empty()) {
    if (hint) {
      // Detached first, so that the control cannot call the hint after it is freed. Free gives up
      // the reference the tags held, and only if the hint was really among them.
      control->Events()->DetachHandler(hint);
      if (control->Events()->Tags()->Remove(hint) >= 0) hint->Free();
    }
    return nullptr;
  }
  if (!hint) {
    // The control's tags hold the one reference.
    hint = New<TFrameControlHint>(control, std::vector<std::u16string>{});
    control->TagList()->Add(hint);
  }
  // An existing hint gets the new text and keeps its handlers; the text is read when the window is
  // next shown.
  hint->Lines = {text};
  return hint;
}

// --- the drag window ---------------------------------------------------------------------------------

void TDragForm::Dispose() {
  // The window goes before the picture, because the control inside it draws from a plain pointer
  // to that picture.
  if (mWindow) {
    TFrameForm* window = mWindow;
    mWindow = nullptr;
    window->Free();
  }
  ReleaseImageRef(mPicture);
  TRefObject::Dispose();
}

void TDragForm::ShowAt(const TPoint& at, bool show) {
  if (!show) {
    // Only hidden: the window and picture are kept for when the drag leaves the list again.
    if (mWindow && mWindow->IsVisible()) mWindow->SetVisible(false);
    return;
  }
  // Picture and window are made at the first showing and not tried again after a failure, as this
  // runs with each mouse move.
  if (!mTried) {
    mTried = true;
    if (OnGetImage) mPicture = OnGetImage();
    if (!mPicture) mPicture = BuiltInDragPicture();
    if (mPicture) {
      mWindow = CreatePopupWindow();
      if (mWindow) New<TPictureControl>(mWindow->RootControl()->CreateChildFrame(), mPicture)
                       ->SetSize(mPicture->Width(), mPicture->Height());
    }
  }
  if (!mWindow || !mPicture) return;
  // The picture is centred on the point: 100 x 60 at (500, 400) covers 450 to 550 and 370 to 430.
  const int32_t x = at.X - mPicture->Width() / 2, y = at.Y - mPicture->Height() / 2;
  mWindow->SetBounds(TRect{x, y, x + mPicture->Width(), y + mPicture->Height()});
  if (!mWindow->IsVisible()) mWindow->SetVisible(true);
}

bool FreeDragForm(TDragForm*& form) {
  if (!form) return false;
  TDragForm* f = form;
  // The caller's pointer is cleared before the free, so a second call, or one made while the form
  // is closing, finds null and returns false.
  form = nullptr;
  f->Free();
  return true;
}

}  // namespace slm
