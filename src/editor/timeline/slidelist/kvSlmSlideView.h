// The editor's slide list: one item per slide of the active project with its thumbnail, the
// transition button, the transition and slide times and the caption. The list follows the project
// by a keyed resynchronisation (every slide section carries "$slideid"), mirrors the selection and
// the current slide both ways, reorders slides dragged inside it, turns dropped files into slides,
// deletes slides dragged out of it, and asks background renderers for thumbnails, choosing the
// next item whenever a renderer is idle.
//
// Also here: the editor's one delayed hint window (TFrameControlHint, SetFrameControlHint) and the
// window that follows a drag outside the list (TDragForm).
// Main thread only; renderer results reach the list on the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/timeline/slidelist/kvListView2.h"
#include "editor/timeline/slidelist/kvSlmSlideKeys.h"

namespace slm {

class TFrameButton;
class TFrameCaption;
class TFrameForm;
class TFrameImage;
class TImage;
class TSlide;
class TSlideTimeEdit;
class TSlidePanelEvents;
class TSlideEventsCaller;
class TSlmProject;
class TDragDropHelper_SlideView;
class TDragForm;
class TFrameControlHint;
class TSlmSlideView;

// --- renderers -------------------------------------------------------------------------------------

// What the list asks of one background thumbnail renderer: one job at a time, the result handed
// back on the main thread through OnDone (picture nil when the slide could not be drawn; the
// callee keeps its own reference to what it takes).
class TSlideThumbnailRenderer : public TRefObject {
 public:
  using TDone = std::function<void(TSlideThumbnailRenderer* renderer, const std::string& key, TImage* picture)>;
  // Refused while a job runs or the slide cannot be read.
  virtual bool StartJob(const std::string& key, int32_t index, bool pictureOnly, int32_t width, int32_t height) = 0;
  virtual bool IsBusy() = 0;
  virtual void SetProject(TSlmProject* project) = 0;
  // Ends the worker and waits for it; late results are dropped.
  virtual void Terminate() = 0;
  TDone OnDone;

 protected:
  ~TSlideThumbnailRenderer() override = default;
};

// Makes a renderer over the project (the caller's reference); nil: the list shows no rendered
// thumbnails. Filled at start-up by the unit that owns the show renderer.
using TCreateSlideRendererHook = TSlideThumbnailRenderer* (*)(TSlmProject* project);
extern TCreateSlideRendererHook CreateSlideRendererHook;
// How many renderers a list runs: the processor count capped at 2, at least 1.
int32_t SlideRendererCount();

// --- items -----------------------------------------------------------------------------------------

// Item flags.
constexpr uint8_t kItemDirty = 1;
constexpr uint8_t kItemDestroyed = 2;
constexpr uint8_t kItemUsed = 4;
constexpr uint8_t kItemMatched = 8;

// Hit codes of an item.
constexpr int32_t kItemHitPicture = 1;
constexpr int32_t kItemHitCaption = 2;

class TSlmSlideItem : public TFrameControl {
 public:
  TSlmSlideItem(TDrawFrame* frame, TSlmSlideView* view);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Places the children for the item's size.
  void Layout();
  // The thumbnail (a reference is taken; nil clears it).
  void SetThumbnail(TImage* picture);
  TImage* Thumbnail() const { return mThumbnail; }
  // The thumbnail's key text ("" without one).
  std::string ThumbnailKey() const;
  // The box the thumbnail is fitted into, in item coordinates.
  TRect PictureBox() const;
  // Where the thumbnail is drawn (centred in the box at its fitted scale).
  TRect PictureRect() const;
  TRect CaptionRect() const;
  void SetCaption(const std::u16string& text);
  const std::u16string& CaptionText() const { return mCaptionText; }
  void SetTimes(int32_t effectMs, bool instant, int32_t slideMs);
  int32_t EffectTime() const { return mEffectMs; }
  int32_t SlideTime() const { return mSlideMs; }
  bool EffectInstant() const { return mInstant; }
  TFrameButton* EffectButton() const { return mEffectButton; }
  TSlideTimeEdit* EffectEdit() const { return mEffectEdit; }
  TSlideTimeEdit* SlideEdit() const { return mSlideEdit; }
  TFrameCaption* CaptionControl() const { return mCaption; }
  TVirtualSelection* SelectionFrame() const { return mSelection; }

  int32_t Index = -1;
  std::string SlideKey;
  std::string RenderKey;
  std::string PendingKey;
  std::u16string MainFile;
  uint8_t Flags = kItemDirty;

 protected:
  ~TSlmSlideItem() override = default;

 private:
  friend class TSlmSlideView;
  TSlmSlideView* mView;
  TVirtualSelection* mSelection = nullptr;
  TFrameButton* mEffectButton = nullptr;
  TSlideTimeEdit* mEffectEdit = nullptr;
  TSlideTimeEdit* mSlideEdit = nullptr;
  TFrameCaption* mCaption = nullptr;
  TImage* mThumbnail = nullptr;
  std::u16string mCaptionText;
  int32_t mEffectMs = 0;
  int32_t mSlideMs = 0;
  bool mInstant = false;
};

// --- the list --------------------------------------------------------------------------------------

class TSlmSlideView : public TVirtualListView {
 public:
  // The record must be given; neither it nor the frame's tree is held beyond the list's life.
  TSlmSlideView(TDrawFrame* frame, TSlidePanelEvents* events);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void UnhandledKey(TKeyboardData* key) override;
  void MouseEvent(TMouseData* mouse) override;
  void SetItemSize(const TPoint& size) override;
  void MouseWheel(TMouseData* mouse) override;
  void AfterResize() override;
  void Relayout() override;
  int32_t FillDragData(TDragDropData* data) override;
  void PrepareDragImage(TDragDropData* data, TMouseDataListView* press) override;
  void DoDragOver(TFrameControl* target, TDragDropData* data, TMouseData* mouse, int32_t accept) override;
  void DoDragDrop(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled) override;

  // Brings slots first..last in step with the project; true when items were made, moved or
  // removed. Held back (and run at the end) inside BeginUpdate/EndUpdate.
  bool Sync(int32_t first, int32_t last);
  bool SyncAll() { return Sync(0, 0x7FFFFFFF); }
  // The lock counts in its sign: negative means a Sync was asked for meanwhile.
  void BeginSyncLock();
  void EndSyncLock();
  int32_t SyncLock() const { return mLock; }

  void RequestThumbnails(bool force);
  // While suspended (counted) the renderers start no new job; results still arrive. The last
  // resume asks for what is missing.
  void SuspendThumbnails();
  void ResumeThumbnails();
  bool ThumbnailsSuspended() const { return mThumbnailsSuspended > 0; }
  // A picture from a renderer (nil: none) or, with an empty key, the offer of a new job.
  void OnRendererDone(TSlideThumbnailRenderer* renderer, const std::string& key, TImage* picture);
  bool NeedsThumbnail(TSlmSlideItem* item) const;
  void SetPictureOnly(bool flag);
  void FileChanged(const std::u16string& fileName);
  TImage* ThumbnailOf(int32_t index) const;
  void RefreshTimes();
  void SelectAll();
  void SelectOnly(int32_t index, bool makeVisible, bool animated);
  void SetAnimated(bool flag);
  // In the one-row layout the items are as high as the client area (their width follows the show).
  void FitRow();
  // A drop is being handled, an arrow key is held or items glide or scroll; true for one more call
  // after that ended.
  bool IsBusy();
  bool Animated() const { return mAnimated; }

  // Drops onto the list (files make slides at the insertion point; slides of this list move).
  int32_t CanAcceptDrag(TDragDropData* data, TMouseData* mouse);
  void DropOnList(TDragDropData* data, TMouseData* mouse);

  TSlmProject* Project() const { return mProject; }
  TSlmSlideItem* Item(int32_t index) const;
  int32_t ItemTotal() const { return static_cast<int32_t>(mSlots.size()); }
  const std::string& Signature() const { return mSignature; }
  const std::vector<TSlideThumbnailRenderer*>& Renderers() const { return mRenderers; }
  // The hints of the items' transition buttons, transition times and slide times.
  TFrameControlHint* SharedHint(int32_t which) const { return mHints[which]; }
  TSlideEventsCaller* Caller() const { return mCaller; }
  bool Syncing() const { return mSyncing > 0; }
  int32_t ChangedTimes() const { return mChangedTimes; }
  TDragForm* DragForm() const { return mDragForm; }
  TDragDropHelper_SlideView* DropHelper() const { return mDropHelper; }

  // The thumbnail of an item was replaced (item index).
  std::function<void(int32_t index)> OnThumbnailChanged;
  // Files reported changed were found in thumbnails.
  std::function<void(TSlmSlideView* sender)> OnFilesChanged;

 protected:
  ~TSlmSlideView() override = default;

 private:
  friend class TSlmSlideItem;
  void SetProject(TSlmProject* project);
  void ProjectEvent(TSlmProject* project, int32_t kind, void* data);
  TSlmSlideItem* NewItem(TSlide* slide);
  void UpdateItem(TSlmSlideItem* item, TSlide* slide, int32_t index);
  void CopySelection();
  void ItemSelectionChanged(TSlmSlideItem* item);
  // A committed time of an item's edit; the focus entering or leaving one.
  void TimeEdited(TSlmSlideItem* item, TSlideTimeEdit* edit);
  void TimeEditFocus(TSlmSlideItem* item, TSlideTimeEdit* edit);
  void TimeEditLeft(TSlideTimeEdit* edit);
  void SelectionToProject();
  void CommitUndo();
  void StartRenderers();
  void StopRenderers();
  // The first and last selected index when the selection is one run; false otherwise.
  bool SingleRun(int32_t& first, int32_t& last) const;

  TSlidePanelEvents* mEvents;
  TSlideEventsCaller* mCaller = nullptr;
  TSlmProject* mProject = nullptr;
  std::vector<TSlideThumbnailRenderer*> mRenderers;
  std::vector<TSlmSlideItem*> mSlots;
  std::unordered_map<std::string, TSlmSlideItem*> mKeys;
  std::string mIdentity;
  int32_t mModificationSeen = 0;
  bool mSignatureValid = false;
  std::string mSignature;
  bool mPictureOnly = false;
  int32_t mThumbnailsSuspended = 0;
  bool mAnimated = true;
  int32_t mAspectWidth = 0;
  int32_t mAspectHeight = 0;
  int32_t mLock = 0;
  int32_t mSyncing = 0;
  int32_t mOwnChange = 0;
  int32_t mChangedTimes = 0;
  std::vector<std::u16string> mChangedFiles;
  bool mDropping = false;
  bool mArrowHeld = false;
  bool mWasBusy = false;
  // The drag image's top-left from the mouse.
  TPoint mDragOffset;
  TDragForm* mDragForm = nullptr;
  TDragDropHelper_SlideView* mDropHelper = nullptr;  // in the list's tags
  TFrameControlHint* mHints[3] = {nullptr, nullptr, nullptr};  // in the list's tags
};

// --- hints and the drag window ---------------------------------------------------------------------

// A delayed hint: once the mouse rested on a watched control for the delay (no button held, the
// control not focused, its window focused) the editor's hint window shows the lines below the
// cursor; leaving or destroying the control closes it.
class TFrameControlHint : public TEventHandler {
 public:
  enum : int32_t { kIdle = 0, kWaiting = 1, kShowing = 2 };
  // With a control the hint is that control's (watching its mouse, leave and destroy events);
  // without one it is shared and each user attaches it to its controls.
  TFrameControlHint(TFrameControl* control, const std::vector<std::u16string>& lines);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Follows the control's mouse, leave and destroy events.
  void Attach(TFrameControl* control);

  std::vector<std::u16string> Lines;
  uint32_t DelayMs = 1000;
  int32_t State() const { return mState; }
  TFrameForm* Window() const { return mWindow; }
  TFrameControl* Control() const { return mControl; }

 protected:
  ~TFrameControlHint() override = default;

 private:
  void MouseMoved(TFrameControl* control, TMouseData* mouse);
  void Tick();
  // Back to idle: the window closes, the ticks stop.
  void Reset();
  TFrameControl* mControl;
  TRootControl* mRoot = nullptr;
  int32_t mState = kIdle;
  TPoint mAt;
  uint32_t mLastMove = 0;
  TFrameForm* mWindow = nullptr;
};

// The control's hint: a non-empty text makes it when missing and becomes its only line; an empty
// text frees it. Nil for a nil control or an empty text.
TFrameControlHint* SetFrameControlHint(TFrameControl* control, const std::u16string& text);
// The hint a control owns, or nil.
TFrameControlHint* FrameControlHintOf(TFrameControl* control);

// The bounds of a window of the size with its top-left at the point, pulled into the work area
// that holds the point (the primary one when none does).
TRect FitIntoWorkArea(const TPoint& at, const TPoint& size, const std::vector<TRect>& areas, const TRect& primary);
// The hint window (never activated): the lines centred one below the other on the hint colour in a
// one-pixel border; nil without a window factory. The caller frees it.
TFrameForm* ShowHintForm(const std::vector<std::u16string>& lines, const TPoint& at, TControlStyles* styles);

// The window that follows the mouse while slides are dragged outside the list.
class TDragForm : public TRefObject {
 public:
  TDragForm() = default;
  void Dispose() override;
  // Shows the window centred on the point, or hides it. The first show takes the picture from
  // OnGetImage (its reference handed over) or a built-in one; without a picture nothing shows.
  void ShowAt(const TPoint& at, bool show);
  TFrameForm* Window() const { return mWindow; }
  TImage* Picture() const { return mPicture; }
  std::function<TImage*()> OnGetImage;

 protected:
  ~TDragForm() override = default;

 private:
  TFrameForm* mWindow = nullptr;
  TImage* mPicture = nullptr;
  bool mTried = false;
};

// Frees the drag window and clears the variable; true when there was one.
bool FreeDragForm(TDragForm*& form);

}  // namespace slm
