/*
 * Implements the frame tree of a window: what must be repainted, and which frame gets the mouse.
 * Changes only mark rectangles and set the surface's dirty flag; RepaintWindow later collects
 * them, repaints the affected frames into the surface and passes the resulting region to the
 * window, whose paint handling copies it from the surface. Mouse messages go through
 * HandleMouseMessage and HandleMouse into a walk over the tree that shares one record for capture,
 * hover and cursor. A frame's invalid list is in its own coordinates, while its painted list and
 * area bounds are in the root's.
 */
#include "toolkit/native/winFrames.h"

#include <atomic>

#include "foundation/app/kxInputUtils.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/text/kvFontUtils.h"
#include "platform/text/PlatformText.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/native/winMouseCursor.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/text/winFontUtils.h"
#include "toolkit/text/winTextElement.h"

namespace slm {

namespace p = platform;

namespace {

// Incremented before use, so the first id is 1 and 0 can mean no frame in the capture and hover
// fields.
std::atomic<uint32_t> gNextFrameId{0};
TWinDevice* gSharedDevice = nullptr;

// Restores a record's local point when the scope ends, also on exceptions.
struct TLocalPointKeeper {
  TMouseData* Mouse;
  TPoint Saved;
  explicit TLocalPointKeeper(TMouseData* m) : Mouse(m), Saved(m->LocalPt) {}
  ~TLocalPointKeeper() { Mouse->LocalPt = Saved; }
};

// Empty rectangles count as equal whatever their coordinates, which spares a needless repaint in
// UpdateClip.
bool SameClip(const TRect& a, const TRect& b) { return a == b || (IsEmptyRect(a) && IsEmptyRect(b)); }

}  // namespace

// --- TWinFrame -----------------------------------------------------------------------------------

TWinFrame::TWinFrame(TWinSurface* surface) : mId(++gNextFrameId), mSurface(surface) {}

// Runs in two phases. The first call detaches the frame and marks what it had painted for
// repainting; the second, told apart by mDisposed, releases the memory.
void TWinFrame::Dispose() {
  if (mDisposed) {
    // The deferred release of the memory.
    TRefObject::Dispose();
    return;
  }
  if (mSurface) {
    // Has to come before the painted list is cleared, as that list is the record of what the frame
    // left on the surface.
    mSurface->MarkDirtyList(mPainted);
    mSurface->SetDirty(true);
  }
  TDrawFrame::Dispose();
  ClearRectList(mInvalid);
  ClearRectList(mPainted);
  // A handler may free its control (and this frame) while the mouse walk still stands here.
  mDisposed = true;
  // This added reference is the one the deferred release drops, which leads back into the first
  // branch above.
  AddRef();
  DeferRelease(this);
}

// An empty effective clip means no clipping at all. A hidden frame, or a clipped one with an empty
// rectangle, therefore gets the far-away clip, or it would count as unrestricted.
void TWinFrame::UpdateClip() {
  TRect clip;
  if (!Visible()) clip = kFarAwayClip;
  else if (Clipped()) clip = IsEmptyRect(ClipRect()) ? kFarAwayClip : ClipRect();
  if (SameClip(clip, mEffectiveClip)) return;
  mEffectiveClip = clip;
  InvalidateAll();
}

TDrawFrame* TWinFrame::NewChildFrame() { return New<TWinFrame>(mSurface); }

void TWinFrame::SetPosition(const TPoint& point) {
  if (point == Position()) return;
  TDrawFrame::SetPosition(point);
  // Only the flag is set here. CollectInvalid later compares the new position with mLastOrigin and
  // marks both the old and the new place.
  if (mSurface) mSurface->SetDirty(true);
}

TTextElement* TWinFrame::CreateTextElement(const TFontParams& font, uint8_t flags, const std::u16string& text) {
  TRef<TWinTextElement> element = MakeRef<TWinTextElement>(font, flags);
  if (!text.empty()) element->InsertText(1, text, 1, static_cast<int32_t>(text.size()));
  return element.Detach();
}

void TWinFrame::GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) {
  TRef<TWinTextElement> element = MakeRef<TWinTextElement>(font, 0);
  element->GetFontMetrics(metrics);
}

void TWinFrame::CollectDirtyRect() {
  if (!Handler()) return;
  TRect r;
  TakeDirtyRect(r);
  AddInvalidRect(r);
}

void TWinFrame::AddInvalidRect(const TRect& rect) {
  // A negative result means the list did not take the rectangle, so bounds and dirty flag stay as
  // they are.
  if (RectListAdd(mInvalid, rect) < 0) return;
  // The list is local but the bounds are in root coordinates: (0, 0, 10, 10) in a frame last
  // placed at (30, 20) widens them by (30, 20, 40, 30).
  mAreaBounds = UniteRects(mAreaBounds, OffsetRectBy(rect, mLastOrigin.X, mLastOrigin.Y));
  if (mSurface) mSurface->SetDirty(true);
}

// Marks what this frame and its descendants last painted. Descendants are included because a
// frame's clip limits them as well.
void TWinFrame::InvalidateAll() {
  bool marked = mSurface && mSurface->MarkDirtyList(mPainted);
  if (marked) mSurface->SetDirty(true);
  for (TDrawFrame* c = FirstChild(); c; c = c->NextSibling()) static_cast<TWinFrame*>(c)->InvalidateAll();
}

TWinFrame* TWinFrame::FindFrameById(uint32_t id) {
  if (id == mId) return this;
  for (TDrawFrame* c = FirstChild(); c; c = c->NextSibling())
    if (TWinFrame* f = static_cast<TWinFrame*>(c)->FindFrameById(id)) return f;
  return nullptr;
}

// Returns 0 when no frame here took the event, -1 when the capturing frame was served, and
// otherwise the hit code. A result other than 0 ends the walk in all callers up the tree.
int32_t TWinFrame::DispatchMouse(TMouseDataEx* mouse, bool leaving) {
  if (!FirstChild() && !Handler()) return 0;
  TLocalPointKeeper keep(mouse);
  // Turns the parent's coordinates into this frame's own. The keeper undoes it on return, so the
  // next sibling starts from the parent's point again.
  mouse->LocalPt = {mouse->LocalPt.X - Position().X, mouse->LocalPt.Y - Position().Y};
  // A captured event ignores the clip, so a drag still reaches its frame after the pointer has
  // left it.
  bool takesPart = mouse->Captured || IsEmptyRect(mEffectiveClip) ||
                   PointInRect(mEffectiveClip, mouse->LocalPt.X, mouse->LocalPt.Y);
  if (!takesPart) return 0;
  // Children are painted from first to last, so the last one lies on top and is asked first.
  for (TDrawFrame* c = LastChild(); c; c = c->PrevSibling())
    if (int32_t r = static_cast<TWinFrame*>(c)->DispatchMouse(mouse, leaving)) return r;
  int32_t answer = 0;
  if (!mouse->Captured) {
    answer = SendMouse(mouse, false);
    // A frame that answers a button press captures the mouse, and further events go to it until
    // the capture ends.
    if (answer != 0 && mouse->Kind == kMouseDown && mouse->Button != 0) {
      mouse->CaptureFrameId = mId;
      mouse->Captured = mId > 0;
      mouse->CaptureHitCode = answer;
      mouse->CapturedButton = mouse->Button;
    }
  } else if (mouse->CaptureFrameId == mId) {
    if (leaving) SendMouseLeave();
    else SendMouse(mouse, true);
    // Not 0, so the walk stops here whatever the handler answered.
    answer = -1;
  }
  if (answer != 0) {
    // Clearing the old hover id tells HandleMouse that the pointer is still over the same frame
    // and no leave is due.
    mouse->NewHoveredFrameId = mId;
    if (mouse->HoveredFrameId == mId) mouse->HoveredFrameId = 0;
  } else if (mouse->HoveredFrameId == mId) {
    // The frame was hovered but did not take this event. Clearing the id keeps HandleMouse from
    // sending a second leave.
    mouse->HoveredFrameId = 0;
    SendMouseLeave();
  }
  return answer;
}

// --- TWinDevice ----------------------------------------------------------------------------------

TWinDevice::TWinDevice() : mRoots(New<TList>()) {
  ReadResolution();
  // Without an application object there is nothing to hook into; mHooked makes Dispose remove only
  // what was added.
  if (TWinApplication* app = GetWinApplication()) {
    app->AddMessageHooks({p::WM_SYSCOLORCHANGE, p::WM_THEMECHANGED}, MsgHookMethod<&TWinDevice::AppMessage>(this));
    mHooked = true;
  }
}

void TWinDevice::Dispose() {
  if (mHooked)
    if (TWinApplication* app = GetWinApplication())
      app->RemoveMessageHooks({p::WM_SYSCOLORCHANGE, p::WM_THEMECHANGED}, MsgHookMethod<&TWinDevice::AppMessage>(this));
  FreeAndNil(mRoots);
  TFrameDevice::Dispose();
}

void TWinDevice::ReadResolution() {
  int32_t x = 96, y = 96;
  GetScreenDpi(x, y);
  DpiX = x;
  DpiY = y;
}

void TWinDevice::SettingsChanged() {
  // The new resolution is read first, so frames that react to the broadcast see the current DpiX
  // and DpiY.
  ReadResolution();
  for (int32_t i = 0; i < mRoots->Count(); ++i) static_cast<TRootFrame*>(mRoots->GetItem(i))->BroadcastSettingsChanged();
}

void TWinDevice::AppMessage(HWND, TMessage&, bool&) { SettingsChanged(); }

TWinDevice* SharedWinDevice() {
  if (!gSharedDevice) gSharedDevice = New<TWinDevice>();
  return gSharedDevice;
}

void FreeSharedWinDevice() { FreeAndNil(gSharedDevice); }

// --- TRootFrame ----------------------------------------------------------------------------------

TRootFrame::TRootFrame() : TWinFrame(New<TWinSurface>()), mMouse(New<TMouseDataEx>()), mDevice(SharedWinDevice()) {
  mSurface->SetSize(1, 1, false);
  // Each root holds its own reference to the shared device and drops it in Dispose.
  mDevice->AddRef();
  mDevice->Roots()->Add(this);
}

void TRootFrame::Dispose() {
  if (mDisposed) {
    TWinFrame::Dispose();
    return;
  }
  // The base Dispose still marks rectangles through mSurface, so the surface is freed only
  // afterwards. OnDirty is cleared first so that this marking no longer calls out.
  TWinSurface* surface = mSurface;
  surface->OnDirty = nullptr;
  TWinFrame::Dispose();
  mDevice->Roots()->Remove(this);
  FreeAndNil(mDevice);
  FreeAndNil(mMouse);
  mSurface = nullptr;
  surface->Free();
  ClearRectList(mInvalidRegion);
}

TFrameDevice* TRootFrame::GetDevice() { return mDevice; }

void TRootFrame::GetAbsolutePos(TPoint& point) {
  SLM_ASSERT(static_cast<bool>(OnGetAbsolutePos), "TRootFrame.OnGetAbsolutePos not Assigned");
  OnGetAbsolutePos(this, point);
}

void TRootFrame::SetCursor(int32_t kind) { SetCursorKind(kind); }

void TRootFrame::MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t buttonOrSteps, uint8_t kind) {
  HandleMouse(shift, x, y, buttonOrSteps, kind, false);
}

void TRootFrame::BroadcastSettingsChanged() { BroadcastSettings(); }

// Growth invalidates just the uncovered strips; shrinking adds none. From 100 x 50 to 120 x 60
// they are (100, 0, 120, 50) and (0, 50, 120, 60).
void TRootFrame::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  SetPositionXY(x, y);
  const int32_t oldW = mWidth, oldH = mHeight;
  mWidth = width;
  mHeight = height;
  mSurface->SetSize(width, height, true);
  if (width > oldW) AddInvalidRect(TRect{oldW, 0, width, std::min(oldH, height)});
  if (height > oldH) AddInvalidRect(TRect{0, oldH, std::max(oldW, width), height});
}

// Brings the subtree's root coordinates up to date and marks its dirty rectangles on the surface.
// It must run before PaintTo, which takes its origin from mLastOrigin. A hidden frame is skipped
// with its children.
bool TRootFrame::CollectInvalid(TWinFrame* frame, const TPoint& origin) {
  if (!frame->Visible()) return false;
  bool any = false;
  const TPoint abs{origin.X + frame->Position().X, origin.Y + frame->Position().Y};
  if (!(abs == frame->mLastOrigin)) {
    const int32_t dx = abs.X - frame->mLastOrigin.X, dy = abs.Y - frame->mLastOrigin.Y;
    // A moved frame dirties two places: where it was painted and, once its list is shifted, where
    // it will be.
    if (frame->mPainted.Count > 0) {
      any |= mSurface->MarkDirtyList(frame->mPainted);
      RectListOffset(frame->mPainted, dx, dy);
      any |= mSurface->MarkDirtyList(frame->mPainted);
    }
    if (!IsEmptyRect(frame->mAreaBounds)) frame->mAreaBounds = OffsetRectBy(frame->mAreaBounds, dx, dy);
    frame->mLastOrigin = abs;
  }
  if (frame->mInvalid.Count > 0) {
    // Shifted to root coordinates just for the marking and shifted back below, as the list stays
    // local until PaintTo clears it.
    RectListOffset(frame->mInvalid, abs.X, abs.Y);
    any |= mSurface->MarkDirtyList(frame->mInvalid);
    frame->mAreaBounds = UniteRects(frame->mAreaBounds, RectListBounds(frame->mInvalid));
    RectListOffset(frame->mInvalid, -abs.X, -abs.Y);
  }
  for (TDrawFrame* c = frame->FirstChild(); c; c = c->NextSibling())
    any |= CollectInvalid(static_cast<TWinFrame*>(c), abs);
  return any;
}

// Paints a frame before its children, so children cover their parent. Handlers whose area does not
// meet the dirty bounds are skipped.
void TRootFrame::PaintTo(TWinFrame* frame) {
  if (!frame->Visible()) return;
  TWinSurface* s = mSurface;
  s->Origin = frame->mLastOrigin;
  // The clip narrows the dirty bounds for this frame and its children; the keeper restores them on
  // each way out, so siblings are not cut by it.
  const TRect saved = s->DirtyBounds;
  struct TBoundsKeeper {
    TWinSurface* S;
    TRect Saved;
    ~TBoundsKeeper() { S->DirtyBounds = Saved; }
  } keeper{s, saved};
  if (frame->Clipped()) {
    s->DirtyBounds = IntersectRects(s->DirtyBounds, OffsetRectBy(frame->mEffectiveClip, s->Origin.X, s->Origin.Y));
    // Nothing dirty lies inside the clip, so the children can be skipped too.
    if (IsEmptyRect(s->DirtyBounds)) return;
  }
  if (frame->Handler()) {
    if (!IsEmptyRect(IntersectRects(frame->mAreaBounds, s->DirtyBounds))) {
      ClearRectList(frame->mInvalid);
      // The list is refilled through Drawn during the paint call, so it must start empty.
      // Afterwards it gives the new area bounds.
      ClearRectList(frame->mPainted);
      TRectList* previous = s->Drawn;
      s->Drawn = &frame->mPainted;
      try {
        if (frame->OnPaint) frame->OnPaint(frame, s);
        else frame->PaintHandler(s);
      } catch (...) {
        s->Drawn = previous;
        throw;
      }
      s->Drawn = previous;
      frame->mAreaBounds = RectListBounds(frame->mPainted);
    }
  } else {
    // A frame without a handler draws nothing itself and must not keep old rectangles.
    ClearRectList(frame->mInvalid);
    ClearRectList(frame->mPainted);
    frame->mAreaBounds = TRect{};
  }
  for (TDrawFrame* c = frame->FirstChild(); c; c = c->NextSibling()) PaintTo(static_cast<TWinFrame*>(c));
}

bool TRootFrame::BuildInvalidRegion() {
  if (!mSurface->Dirty()) return false;
  // Cleared before collecting and painting, so that a change made by a paint handler sets it again
  // and leads to another pass.
  mSurface->SetDirty(false);
  ClearRectList(mInvalidRegion);
  TLog* log = GetLog();
  uint32_t tick = 0;
  log->StartTimer(tick);
  CollectInvalid(this, TPoint{});
  log->WriteElapsed(u">>> rec update ", tick, u"");
  log->StartTimer(tick);
  try {
    PaintTo(this);
  } catch (...) {
    // The surface is shared by later passes, so origin, pending rectangles and bounds are reset
    // here as on the normal path.
    mSurface->Origin = {};
    mSurface->TakeDirtyRects();
    mSurface->DirtyBounds = {};
    throw;
  }
  mSurface->Origin = {};
  log->WriteElapsed(u">>> rec paint ", tick, u"");
  log->StartTimer(tick);
  mSurface->TakeDirtyRects();
  mSurface->DirtyBounds = {};
  log->WriteElapsed(u">>> rec fix (" + IntToStrW(mSurface->DirtyRects.Count) + u") ", tick, u"");
  if (mSurface->DirtyRects.Count == 0) return false;
  log->StartTimer(tick);
  RectListToRegion(mSurface->DirtyRects, TRect{0, 0, mWidth, mHeight}, mInvalidRegion);
  log->WriteElapsed(u">>> make reg ", tick, u"");
  return mInvalidRegion.Count > 0;
}

void TRootFrame::PaintRegion(HWND window, int32_t x, const TRectList& region, int32_t y) {
  TRectList rects;
  RegionToRectList(region, TRect{0, 0, mSurface->Width(), mSurface->Height()}, rects);
  TRectList clipped;
  const TRect bounds{0, 0, mSurface->Width(), mSurface->Height()};
  // Cut to the surface, since the update area of a window can reach beyond it.
  for (int32_t i = 0; i < rects.Count; ++i) RectListAdd(clipped, IntersectRects(rects.Items[static_cast<size_t>(i)], bounds));
  mSurface->PaintRects(window, x, clipped, y);
}

void TRootFrame::PaintUpdateArea(HWND window) {
  p::PAINTSTRUCT ps;
  p::BeginPaint(window, ps);
  TRectList region;
  for (const TRect& r : ps.Rects) RectListAdd(region, r);
  try {
    PaintRegion(window, 0, region, 0);
  } catch (...) {
    // Windows requires an EndPaint for each BeginPaint, so it is also called when painting throws.
    p::EndPaint(window, ps);
    throw;
  }
  p::EndPaint(window, ps);
}

bool TRootFrame::RepaintWindow(HWND window) {
  if (!mSurface->Dirty() || !BuildInvalidRegion()) return false;
  // Items can be longer than Count; the entries after Count are not part of the region.
  std::vector<TRect> rects(mInvalidRegion.Items.begin(), mInvalidRegion.Items.begin() + mInvalidRegion.Count);
  p::InvalidateRects(window, rects, false);
  // Makes the window paint now instead of waiting for its message queue to run empty.
  p::UpdateWindow(window);
  return true;
}

void TRootFrame::CaptureTo(TWinFrame* frame, int32_t hitCode) {
  mMouse->CaptureFrameId = frame->Id();
  mMouse->Captured = frame->Id() > 0;
  mMouse->CaptureHitCode = hitCode;
  mMouse->CapturedButton = mMouse->Button;
}

void TRootFrame::EndCapture() {
  mMouse->CaptureFrameId = 0;
  mMouse->Captured = false;
  mMouse->CaptureHitCode = 0;
  mMouse->CapturedButton = 0;
}

// Fills the shared mouse record, walks the tree, settles cursor and hover, then updates the
// capture. With leaving set, a capturing frame gets a leave in place of the event and the capture
// ends.
void TRootFrame::HandleMouse(uint8_t shift, int32_t x, int32_t y, int32_t buttonOrSteps, uint8_t kind, bool leaving) {
  TMouseDataEx* m = mMouse;
  // A handler may release the last outside reference to this root; this one keeps it usable until
  // the capture update is done.
  TRef<TRootFrame> hold = TRef<TRootFrame>::Share(this);
  m->Kind = kind;
  m->Shift = shift;
  if (kind == kMouseWheel) {
    m->WheelSteps = buttonOrSteps;
    m->Button = 0;
  } else {
    m->Button = buttonOrSteps;
    m->WheelSteps = 0;
  }
  m->LocalPt = {x, y};
  m->ScreenPt = {x + mClientOrigin.X, y + mClientOrigin.Y};
  m->Cursor = 0;
  const bool wasCaptured = m->Captured;
  // Also runs when a handler throws, so the capture state can't get stuck. The branches are tried
  // in order: leaving, a press nobody took, the release of the capturing button, the system
  // capture having gone to another window.
  auto after = [&] {
    if (EndCaptureRequest) {
      EndCaptureRequest = false;
      EndCapture();
      leaving = true;
    }
    if (leaving) {
      m->Captured = false;
      m->CapturedButton = 0;
    } else if (kind == kMouseDown && m->Button != 0 && !m->Captured) {
      // The root takes a press that no frame answered, so moves during that press are not offered
      // to the frames below it.
      CaptureTo(this, 1);
    } else if (kind == kMouseUp && m->Captured && m->Button == m->CapturedButton) {
      // Releasing a different button keeps the capture: after a left press, a right release
      // changes nothing.
      EndCapture();
    } else if (m->Captured && mWindow && p::GetCapture() != mWindow && p::GetCapture() != nullptr) {
      EndCapture();
    }
    // Reported once per event and only on a net change, by comparison with the state on entry.
    if (m->Captured != wasCaptured && OnCaptureChanged) OnCaptureChanged(this, m->Captured);
  };
  try {
    DispatchMouse(m, leaving);
    SetCursor(m->Cursor);
    // An id still set here belongs to a frame the walk did not settle, for example because one
    // above it answered first. If 5 was hovered and 7 answers, 5 gets its leave and 7 becomes the
    // hovered frame.
    if (m->HoveredFrameId != 0)
      if (TWinFrame* f = FindFrameById(m->HoveredFrameId)) f->SendMouseLeave();
    m->HoveredFrameId = m->NewHoveredFrameId;
    m->NewHoveredFrameId = 0;
  } catch (...) {
    after();
    throw;
  }
  after();
}

bool TRootFrame::HandleMouseMessage(p::UINT message, p::WPARAM wParam, p::LPARAM lParam, const TPoint& clientOrigin,
                                    HWND window) {
  // A message that arrives while a handler is still running would overwrite the one mouse record
  // in use, so it is refused.
  if (mMouseNesting > 0) return false;
  const bool wheel = message == p::WM_MOUSEWHEEL || message == WheelRollMessage();
  if (!wheel && (message < p::WM_MOUSEFIRST || message > p::WM_MOUSELAST)) return false;
  ++mMouseNesting;
  struct TNesting {
    int32_t& N;
    ~TNesting() { --N; }
  } nesting{mMouseNesting};
  mWindow = window;
  mClientOrigin = clientOrigin;
  TMessage msg{message, wParam, lParam, 0};
  if (wheel) {
    TranslateWheelMessage(nullptr, msg, [&](TShiftState shift, int32_t x, int32_t y, int32_t steps) {
      // Wheel positions are screen coordinates, so the client origin is subtracted: 500 with an
      // origin of 300 gives 200. The other messages below already carry client coordinates.
      MouseInput(shift, x - clientOrigin.X, y - clientOrigin.Y, steps, kMouseWheel);
    });
  } else {
    TranslateMouseMessage(window, msg, [&](TShiftState shift, int16_t x, int16_t y, int32_t button, int32_t action) {
      MouseInput(shift, x, y, button, static_cast<uint8_t>(action));
    });
  }
  return true;
}

void TRootFrame::SyntheticMouseMove(int32_t x, int32_t y) {
  // Passing Captured as the leaving flag makes such a move end a capture that is held; without one
  // it is a plain move that refreshes hover and cursor.
  HandleMouse(mMouse->Shift, x, y, 0, kMouseMove, mMouse->Captured);
}

}  // namespace slm
