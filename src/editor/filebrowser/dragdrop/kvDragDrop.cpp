/*
 * Runs one drag at a time as a small state machine driven by control events. StartDragDrop creates
 * the data and subscribes to the watched control; HandleEvent then turns its moves into target
 * searches and its release, Escape, focus loss or destruction into EndDragDrop. Helpers register
 * themselves and bring in their root windows, which stay listed in focus order between drags.
 * Targets and callbacks are foreign code that may end the drag or change the lists, so state is
 * often copied or cleared before they are called. The last functions store file-name lists in the
 * data's streams.
 */
#include "editor/filebrowser/dragdrop/kvDragDrop.h"

#include <algorithm>
#include <exception>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {

namespace p = platform;

std::string DragDropFileList = "DragDrop_FileList";

namespace {

TDragDropManager* gManager = nullptr;
// Borderless, top-most, never activated; the window also gets WS_EX_TOOLWINDOW.
TWinFormStyle* gDragImageStyle = nullptr;

// The watched control's events the manager rides on.
constexpr int32_t kWatchedEvents[] = {kCtlDestroying, kCtlUnhandledKey, kCtlMouse, kCtlFocusChanged};
constexpr uint16_t kEscapeKey = 27;

// Paints the drag image over the whole drag window: windows here have no per-pixel alpha, so the
// picture is shown opaque.
class TDragImageControl : public TFrameControl {
 public:
  explicit TDragImageControl(TDrawFrame* frame) : TFrameControl(frame) {}
  void SetImage(TImage* image) {
    AssignRef(mImage, image);
    SetBounds(MakeRect(0, 0, image ? image->Width() : 0, image ? image->Height() : 0));
    Invalidate();
  }
  void Dispose() override {
    if (!Released()) ReleaseImageRef(mImage);
    TFrameControl::Dispose();
  }
  void Paint(TDrawSurface* surface) override {
    if (mImage) surface->DrawBitmap(mImage, MakeRect(0, 0, mWidth, mHeight), 0, 0);
  }
  // Zero for every point: the picture claims no part of its area for the mouse.
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TDragImageControl() override = default;

 private:
  TImage* mImage = nullptr;
};

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The screen point in the control's coordinates, by the frames' screen positions (which every
// tree has, in a window or not).
TPoint ScreenToLocal(TFrameControl* control, const TPoint& screen) {
  // With the control's origin at screen (100, 50), the screen point (130, 70) becomes (30, 20).
  TPoint origin;
  if (TDrawFrame* frame = control->Frame()) frame->GetAbsolutePos(origin);
  else control->ClientToScreen(0, 0, origin);
  return TPoint{screen.X - origin.X, screen.Y - origin.Y};
}

// The window of a root, when it has one; a root without a native window is searched as it is.
bool WindowTakesPoint(TRootControl* root, const TPoint& screen) {
  auto* host = dynamic_cast<TWinHandleRootControl*>(root);
  if (!host) return true;
  HWND window = host->WindowHandle();
  // A host whose window does not exist takes no point, unlike a root of another kind, which was
  // accepted above. An existing handle must still be among this thread's top-level windows before
  // its visibility and rectangle count.
  if (!window) return false;
  const std::vector<HWND> windows = p::ThreadTopLevelWindows();
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) return false;
  if (!p::IsWindowVisible(window)) return false;
  TRect rect;
  return p::GetWindowRect(window, rect) && PointInRect(rect, screen.X, screen.Y);
}

}  // namespace

// --- mouse record ---------------------------------------------------------------------------------

namespace kvdragdrop {

void TMouseDataEx::Assign(const TMouseData* other) {
  if (!other) return;
  TMouseData::Assign(other);
  LocalPt = other->LocalPt;
  Cursor = other->Cursor;
}

}  // namespace kvdragdrop

// --- data -----------------------------------------------------------------------------------------

void TDragDropData::Dispose() {
  Clear();
  // The callback goes first and the image is released directly, so disposal notifies nobody. For a
  // managed drag, EndDragDrop has already withdrawn the image.
  OnImageChanged = nullptr;
  ReleaseImageRef(mImage);
  TRefObject::Dispose();
}

int32_t TDragDropData::AddItem(bool withStream) {
  // mCount is the number of items in use, mItems.size() the room: adding a fifth item to a full
  // array of 4 makes room for 8. Growing can move the items, so a reference from Item() does not
  // survive this call, while the stream pointers stay valid.
  if (mCount >= Capacity()) {
    const size_t grown = mItems.empty() ? 4 : mItems.size() * 2;
    mItems.resize(grown);
  }
  SLM_ASSERT(mCount < Capacity(), "Assertion failure");
  const int32_t index = mCount++;
  TDragDropStream& item = mItems[static_cast<size_t>(index)];
  item = TDragDropStream{};
  if (withStream) item.Stream = New<TMemoryStream>();
  return index;
}

TMemoryStream* TDragDropData::AddFormat(const std::string& name, uint8_t kind) {
  TDragDropStream& item = mItems[static_cast<size_t>(AddItem(true))];
  item.Name = name;
  item.Kind = kind;
  return item.Stream;
}

int32_t TDragDropData::IndexOfFormat(const std::string& name, uint8_t kind) const {
  // The scan stops at mCount because spare slots have an empty name and kind 0, which a search for
  // just that would otherwise match.
  for (int32_t i = 0; i < mCount; ++i) {
    const TDragDropStream& item = mItems[static_cast<size_t>(i)];
    if (item.Kind == kind && item.Name == name) return i;
  }
  return -1;
}

TMemoryStream* TDragDropData::FindFormat(const std::string& name, uint8_t kind) const {
  const int32_t index = IndexOfFormat(name, kind);
  return index < 0 ? nullptr : mItems[static_cast<size_t>(index)].Stream;
}

void TDragDropData::SetDragImage(TImage* image, const TPoint& position) {
  // The position is stored even when the image is the same, but then no callback runs and an open
  // drag window moves only at its next placement.
  mImagePos = position;
  if (image == mImage) return;
  AssignRef(mImage, image);
  if (OnImageChanged) OnImageChanged(this);
}

void TDragDropData::Clear() {
  for (TDragDropStream& item : mItems) {
    if (item.Stream) FreeAndNil(item.Stream);
  }
  mItems.clear();
  mCount = 0;
}

// --- helper ---------------------------------------------------------------------------------------

TDragDropHelper::TDragDropHelper(TDragDropManager* manager, TFrameControl* control)
    : mManager(manager), mControl(control) {
  SLM_ASSERT(manager != nullptr, " >> TDragDropHelper.Create: DragManager=nil <<");
  if (control) {
    control->TagList()->Add(this);
    control->Events()->AddHandler(kCtlDestroying, this);
  }
  // Registration comes last because RegisterHelper reads mManager and Control() and follows the
  // control up to its root.
  manager->RegisterHelper(this);
}

void TDragDropHelper::Dispose() {
  if (mManager) mManager->UnregisterHelper(this);
  // A control that is going has let go of its tags already (its events must not be made anew).
  if (TFrameControl* control = mControl) {
    mControl = nullptr;
    if (TList* tags = control->Events()->Tags()) tags->Remove(this);
  }
  TEventHandler::Dispose();
}

void TDragDropHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (code == kCtlDestroying && sender == mControl) {
    // The tag list releases us next; no target may stay behind that points at the control.
    if (mManager) mManager->UnregisterHelper(this);
    // Control() is null from here on, but mManager stays. The later Dispose therefore unregisters
    // a second time, which finds nothing to remove.
    mControl = nullptr;
  }
}

// --- manager --------------------------------------------------------------------------------------

void TDragDropManager::Dispose() {
  try {
    EndDragDrop(nullptr, true);
  } catch (...) {
    // Disposal goes on: a target's failure must not keep the manager alive.
  }
  // The drag had to end first, since ending it still uses the target and the mouse records
  // released below.
  for (TRootControl* root : mWindows) root->Events()->DetachHandler(this);
  mWindows.clear();
  // Helpers belong to their controls and can outlive the manager; without this their Dispose would
  // call UnregisterHelper on a freed object.
  for (TDragDropHelper* helper : mHelpers) helper->mManager = nullptr;
  mHelpers.clear();
  ReleaseRef(mStartMouse);
  ReleaseRef(mLastMouse);
  ReleaseRef(mProbe);
  TEventHandler::Dispose();
}

TMouseData* TDragDropManager::StartMouse() const { return mStartMouse; }
TMouseData* TDragDropManager::LastMouse() const { return mLastMouse; }

void TDragDropManager::RegisterHelper(TDragDropHelper* helper) {
  if (!helper || helper->mManager != this) return;
  SLM_ASSERT(helper->Control() != nullptr, " >> TDragDropManager.RegisterHelper: AHelper.Control=nil << ");
  if (!Contains(mHelpers, helper)) mHelpers.push_back(helper);
  // A control without a root gets its helper listed but adds no window to search. Registering the
  // helper again once a root exists adds the window, and repeated calls create no duplicates.
  TRootControl* root = GetRootControl(helper->Control());
  if (!root || Contains(mWindows, root)) return;
  mWindows.push_back(root);
  root->Events()->AddHandlers({kCtlDestroying, kCtlFocusChanged}, this);
}

void TDragDropManager::UnregisterHelper(TDragDropHelper* helper) {
  Erase(mHelpers, helper);
  // The target is forgotten without a kDragLeave, so neither a later move nor the end of the drag
  // calls a helper that is going away. Its window stays listed until it is destroyed.
  if (mTarget == helper) mTarget = nullptr;
}

TDragDropData* TDragDropManager::StartDrag(TFrameControl* source, TMouseData* mouse, TDragOverEvent onDragOver,
                                           TDragDropEvent onDrop) {
  return StartDragDrop(source, source, mouse, std::move(onDragOver), std::move(onDrop));
}

TDragDropData* TDragDropManager::StartDragDrop(TFrameControl* source, TFrameControl* watched, TMouseData* mouse,
                                               TDragOverEvent onDragOver, TDragDropEvent onDrop) {
  // Only one drag can exist, and mData being set is what marks it as running. The previous one
  // must have gone through EndDragDrop.
  SLM_ASSERT(mData == nullptr, " >>> TDragDropManager.StartDragDrop Assigned(fData) <<< ");
  mData = New<TDragDropDataEx>();
  TDragDropManager* self = this;
  mData->OnImageChanged = [self](TDragDropData* data) { self->DragImageChanged(data); };
  mData->SetSource(source);
  if (watched) {
    mWatched = watched;
    watched->Events()->AddHandlers({std::begin(kWatchedEvents), std::end(kWatchedEvents)}, this);
  }
  if (!mStartMouse) mStartMouse = New<kvdragdrop::TMouseDataEx>();
  if (!mLastMouse) mLastMouse = New<kvdragdrop::TMouseDataEx>();
  // The start record stays fixed for the whole drag as the origin for moving the image; the last
  // record follows the mouse. Both objects are kept and refilled for the next drag.
  mStartMouse->Assign(mouse);
  mLastMouse->Assign(mouse);
  mOnDragOver = std::move(onDragOver);
  mOnDrop = std::move(onDrop);
  mMoved = false;
  mAccept = 0;
  return mData;
}

void TDragDropManager::Unwatch() {
  TFrameControl* watched = mWatched;
  if (!watched) return;
  mWatched = nullptr;
  // One registration per event: a watched root keeps those it has as a window.
  for (int32_t code : kWatchedEvents) watched->Events()->RemoveHandler(code, this);
}

void TDragDropManager::EndDragDrop(TFrameControl* control, bool cancelled) {
  if (!mData) return;
  // DetachHandler drops all of the manager's subscriptions on the control. A registered window
  // must keep its destroy and focus events, and the watched control is left to Unwatch, so both
  // are excluded.
  if (control && control != mWatched && !Contains(mWindows, static_cast<TRootControl*>(control)))
    control->Events()->DetachHandler(this);
  Unwatch();
  TDragDropHelper* target = mTarget;
  // The callback is moved to a local so that it can run after the member has been cleared.
  TDragDropEvent onDrop = std::move(mOnDrop);
  mOnDrop = nullptr;
  mOnDragOver = nullptr;
  std::exception_ptr failure;
  try {
    // mData is still set during both calls, so Dragging() is true and a new drag cannot begin
    // inside them. If the target throws, the callback is skipped, but the cleanup below still runs
    // and the first exception is rethrown at the end.
    if (target) target->DragDrop(mData, Localised(target, mLastMouse), cancelled);
    if (onDrop) onDrop(target ? target->Control() : nullptr, mData, mLastMouse, cancelled);
  } catch (...) {
    failure = std::current_exception();
  }
  TDragDropData* data = mData;
  // Cleared before the image is withdrawn: DragImageChanged then sees data that is no longer
  // current and returns, which leaves closing the window to CloseDragWindow.
  mData = nullptr;
  mTarget = nullptr;
  mAccept = 0;
  try {
    data->SetDragImage(nullptr, data->ImagePos());
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  CloseDragWindow();
  data->Free();
  if (failure) std::rethrow_exception(failure);
}

TMouseData* TDragDropManager::Localised(TDragDropHelper* helper, TMouseData* mouse) {
  // The result is the shared mProbe record, overwritten by the next call here or in FindTarget, so
  // a target must not keep the pointer after it returns.
  if (!mProbe) mProbe = New<kvdragdrop::TMouseDataEx>();
  mProbe->Assign(mouse);
  if (helper && helper->Control()) mProbe->LocalPt = ScreenToLocal(helper->Control(), mouse->ScreenPt);
  return mProbe;
}

TDragDropHelper* TDragDropManager::FindTarget(TFrameControl* control, TMouseData* mouse) {
  if (!control || !mData) return nullptr;
  for (TFrameControl* child = control->FirstChild(); child; child = child->NextSibling())
    if (TDragDropHelper* hit = FindTarget(child, mouse)) return hit;
  // Visibility and hit testing concern only this control; its children have already been searched.
  if (!control->IsVisible()) return nullptr;
  if (!mProbe) mProbe = New<kvdragdrop::TMouseDataEx>();
  // Filled after the recursion, because the calls for the children used the same record for their
  // own coordinates.
  mProbe->Assign(mouse);
  mProbe->LocalPt = ScreenToLocal(control, mouse->ScreenPt);
  if (control->HitTestMouse(mProbe) == 0) return nullptr;
  TDragDropHelper* helper = control->FindTag<TDragDropHelper>();
  // The first tag of this type must belong to this manager and still be registered. A refusal here
  // or by CanAccept returns null, and the search goes on with the next sibling and then the
  // parent.
  if (!helper || helper->mManager != this || !Contains(mHelpers, helper)) return nullptr;
  return helper->CanAccept(mData, mProbe) ? helper : nullptr;
}

TDragDropHelper* TDragDropManager::FindTargetAt(TMouseData* mouse) {
  // A target's answer may register or drop windows: walk a copy.
  const std::vector<TRootControl*> windows = mWindows;
  for (TRootControl* root : windows) {
    // Contains compares pointers only, so a root that left the list during the walk is skipped
    // before anything touches it.
    if (!Contains(mWindows, root) || !WindowTakesPoint(root, mouse->ScreenPt)) continue;
    if (TDragDropHelper* hit = FindTarget(root, mouse)) return hit;
  }
  return nullptr;
}

void TDragDropManager::DoDragMove(TFrameControl* control, TMouseData* mouse) {
  (void)control;
  if (!mData || !mouse) return;
  TDragDropHelper* found = FindTargetAt(mouse);
  // Moving from target A to B sends kDragLeave to A and kDragEnter to B; the next move within B
  // sends kDragMoveOver. mAccept keeps the answer of the latest enter or move.
  if (found != mTarget) {
    if (TDragDropHelper* old = mTarget) {
      // Cleared before the call, so that if the old target ends the drag from its leave handling,
      // EndDragDrop does not call its DragDrop too.
      mTarget = nullptr;
      old->DragOver(mData, Localised(old, mouse), kDragLeave);
    }
    mTarget = found;
    mAccept = found ? found->DragOver(mData, Localised(found, mouse), kDragEnter) : 0;
  } else if (found) {
    mAccept = found->DragOver(mData, Localised(found, mouse), kDragMoveOver);
  } else {
    mAccept = 0;
  }
  if (!mData) return;  // a target ended the drag
  PlaceDragWindow(mouse);
  // Set even when no target was found: releasing over empty space after a move ends the drag with
  // a null target and cancelled false.
  mMoved = true;
  if (mOnDragOver) {
    // A copy is called because the callback may end the drag, which empties mOnDragOver while it
    // is still running.
    TDragOverEvent onDragOver = mOnDragOver;
    onDragOver(mTarget ? mTarget->Control() : nullptr, mData, mouse, mTarget ? mAccept : 0);
  }
  if (mLastMouse) mLastMouse->Assign(mouse);
}

void TDragDropManager::DoMouse(TMouseData* mouse) {
  if (!mouse) return;
  switch (mouse->Kind) {
    case kMouseMove: DoDragMove(mWatched, mouse); break;
    // Any further button press during the drag cancels it.
    case kMouseDown:
    case kMouseDouble: EndDragDrop(mWatched, true); break;
    // Press and release without a move in between gives cancelled true, so a plain click drops
    // nothing; a single move makes it false.
    case kMouseUp: EndDragDrop(mWatched, !mMoved); break;
    default: break;
  }
  SLM_ASSERT(mLastMouse != nullptr, " >>> TDragDropManager.DoMouse not Assigned(fMouse) <<< ");
  // Copied after the switch, so a drop is reported at the position of the last move, the one its
  // target was chosen for. The record outlives the drag, which keeps this valid after EndDragDrop.
  mLastMouse->Assign(mouse);
}

void TDragDropManager::DoKey(TKeyboardData* key) {
  if (key && key->Kind == kKeyRecordDown && key->Key == kEscapeKey) EndDragDrop(mWatched, true);
}

void TDragDropManager::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  auto* control = dynamic_cast<TFrameControl*>(sender);
  if (!control) return;
  // One control can be both the watched one and a registered window, so the two roles are worked
  // out separately and each case may act on both.
  const bool watched = mData != nullptr && control == mWatched;
  auto* root = dynamic_cast<TRootControl*>(control);
  const bool window = root != nullptr && Contains(mWindows, root);
  switch (code) {
    case kCtlDestroying:
      if (window) {
        // The window leaves the list before the drag is ended, so nothing run by EndDragDrop can
        // find the dying root there.
        Erase(mWindows, root);
        control->Events()->DetachHandler(this);
      }
      if (watched) EndDragDrop(control, true);
      break;
    case kCtlFocusChanged:
      // Only a window taking the focus moves ahead; one losing it stays where it is.
      if (window && root->HasFocus()) {
        Erase(mWindows, root);
        // With windows A, B, C, focus on C gives C, A, B. FindTargetAt searches in this order, so
        // where windows overlap the one focused last is asked first.
        mWindows.insert(mWindows.begin(), root);
      }
      if (watched && !control->Focused()) EndDragDrop(control, true);
      break;
    case kCtlMouse:
      if (watched) DoMouse(static_cast<TMouseData*>(param));
      break;
    case kCtlUnhandledKey:
      if (watched) DoKey(static_cast<TKeyboardData*>(param));
      break;
    default: break;
  }
}

// --- drag window ----------------------------------------------------------------------------------

void TDragDropManager::DragImageChanged(TDragDropData* data) {
  // Notifications from data that is not the current drag's are ignored, including the one
  // EndDragDrop causes.
  if (!data || data != mData) return;
  TImage* image = data->Image();
  if (!image) {
    CloseDragWindow();
    return;
  }
  if (!mDragWindow) {
    // Without the hook the drag carries on with no picture, since the other methods accept a null
    // mDragWindow.
    if (!CreateFrameFormHook) return;
    if (!gDragImageStyle) gDragImageStyle = New<TWinFormStyle>(0, false, true, true, false);
    TFrameForm* form = CreateFrameFormHook(gDragImageStyle);
    if (!form) return;
    mDragWindow = form;
    if (auto* win = dynamic_cast<TWinFrameForm*>(form); win && win->Form())
      win->Form()->WinController()->ExtraExStyle |= p::WS_EX_TOOLWINDOW;
    // The picture control is expected as the root's first child, which is where the lookup below
    // finds it again for each new image.
    if (TRootControl* root = form->RootControl())
      if (TDrawFrame* frame = root->CreateChildFrame()) New<TDragImageControl>(frame);
  }
  // A new image reuses the window: only its picture and size change.
  if (TRootControl* root = mDragWindow->RootControl())
    if (auto* picture = dynamic_cast<TDragImageControl*>(root->FirstChild())) picture->SetImage(image);
  // Placed before it is shown, so the window does not appear at an old position. Right after the
  // start, both mouse records agree and the image opens exactly at ImagePos.
  PlaceDragWindow(mLastMouse ? static_cast<TMouseData*>(mLastMouse) : nullptr);
  // Per-pixel alpha has no counterpart here: the picture control shows the image opaque.
  if (FrameFormImageHook) FrameFormImageHook(mDragWindow, image);
  mDragWindow->SetVisible(true);
}

void TDragDropManager::CloseDragWindow() {
  if (TFrameForm* form = mDragWindow) {
    // Cleared before Free, so a nested call finds no window to free twice.
    mDragWindow = nullptr;
    form->Free();
  }
}

void TDragDropManager::PlaceDragWindow(TMouseData* mouse) {
  if (!mDragWindow || !mData || !mData->Image()) return;
  TImage* image = mData->Image();
  const TPoint& pos = mData->ImagePos();
  // The image keeps its distance to the pointer from the start of the drag.
  int32_t x = pos.X, y = pos.Y;
  // With the image at (200, 100), a drag begun at (210, 110) and the mouse now at (260, 130), the
  // window goes to (250, 120).
  if (mouse && mStartMouse) {
    x += mouse->ScreenPt.X - mStartMouse->ScreenPt.X;
    y += mouse->ScreenPt.Y - mStartMouse->ScreenPt.Y;
  }
  mDragWindow->SetBounds(MakeRect(x, y, x + image->Width(), y + image->Height()));
}

// --- process-wide ---------------------------------------------------------------------------------

TDragDropManager* GetDragDropManager() {
  if (!gManager) gManager = New<TDragDropManager>();
  return gManager;
}

TDragDropData* StartFrameDrag(TFrameControl* source, TMouseData* mouse, TDragOverEvent onDragOver, TDragDropEvent onDrop) {
  return GetDragDropManager()->StartDrag(source, mouse, std::move(onDragOver), std::move(onDrop));
}

TDragDropData* StartFrameDragEx(TFrameControl* source, TFrameControl* watched, TMouseData* mouse,
                                TDragOverEvent onDragOver, TDragDropEvent onDrop) {
  return GetDragDropManager()->StartDragDrop(source, watched, mouse, std::move(onDragOver), std::move(onDrop));
}

void CancelFrameDrag(TFrameControl* control) { GetDragDropManager()->EndDragDrop(control, true); }

void FinalizeDragDrop() {
  // The manager goes before the style, because its disposal may still close a drag window created
  // with that style.
  FreeAndNil(gManager);
  FreeAndNil(gDragImageStyle);
  DragDropFileList.clear();
}

// --- file-name lists ------------------------------------------------------------------------------

int32_t WriteDragDropStrings(TStream* stream, IStrings* list) {
  const std::vector<std::u16string> strings = StringsOf(list);
  // A length word holds at most 65535 units: refuse before writing anything, never cut a name.
  for (const std::u16string& text : strings)
    if (text.size() > 0xFFFF) throw EStreamWriteError("WriteDragDropStrings: a string is longer than 65535 units");
  int32_t written = 0;
  for (const std::u16string& text : strings) {
    // A zero length marks the end of the list, so an empty string written out would cut off all
    // names after it. The list "ab", "" becomes the words 2, 'a', 'b', 0 and returns 1.
    if (text.empty()) continue;
    stream->WriteWord(static_cast<uint16_t>(text.size()));
    stream->WriteWide(text);
    ++written;
  }
  stream->WriteWord(0);
  return written;
}

int32_t ReadDragDropStrings(TStream* stream, IStrings* list) {
  if (stream->GetRemaining() < 2) return -1;
  int32_t read = 0;
  for (;;) {
    const uint16_t units = stream->ReadWord();
    if (units == 0) return read;
    // The length counts 16-bit units, so 3 units need 6 more bytes. Strings added before a
    // truncated one stay in the list although the result is -1.
    if (stream->GetRemaining() < static_cast<int64_t>(units) * 2) return -1;
    std::u16string text(units, u'\0');
    stream->ReadWide(text, 1, units);
    list->Add(text);
    ++read;
  }
}

}  // namespace slm
