/*
 * Lets a control be dragged as a splitter and carries its neighbours along. TSplitHelper hangs in
 * the control's tag list and works by events: MouseInput only moves the bar, and the move event
 * that follows leads to Validate, which enforces the margins and then resizes or shifts the
 * neighbours. Moves made by code and resizes of the parent take the same path. mLastPos links the
 * steps: it is the bar position the neighbours were last adjusted to. TSplitterPanel creates such
 * a helper for itself and adds a visible line.
 */
#include "editor/controls/layout/kvFrameSplitUtils.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {
namespace {

// Sizing cursors of the frame engine.
constexpr int32_t kSplitCursorWE = 1;
constexpr int32_t kSplitCursorNS = 2;
constexpr uint8_t kSplitLeftButtonBit = 0x10;
constexpr TArgbColor kSplitLineColour = 0xFFD6E5FF;

void Erase(std::vector<TFrameControl*>& list, TFrameControl* control) {
  // Takes out every entry of the control, as the same one may have been added more than once.
  list.erase(std::remove(list.begin(), list.end(), control), list.end());
}

TSplitHelper* GetSplitHelper(TFrameControl* control, uint8_t kind) {
  TList* tags = control->TagList();
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* h = dynamic_cast<TSplitHelper*>(tags->GetItem(i)); h && h->Kind() == kind) return h;
  auto* helper = New<TSplitHelper>(control, kind);
  tags->Add(helper);
  return helper;
}

}  // namespace

TSplitHelper::TSplitHelper(TFrameControl* splitter, uint8_t kind) : mSplitter(splitter), mKind(kind) {
  SLM_ASSERT(splitter != nullptr, "TSplitHelper.Create AOwner is not Assigned");
  // The starting point for the first move; Validate measures later shifts from it.
  splitter->GetPosition(mLastPos);
  // The parent is taken once, here, so the splitter should already be in its parent when the
  // helper is made.
  mParent = splitter->Parent();
  if (mParent) {
    mParentSize = TPoint{mParent->Width(), mParent->Height()};
    mParent->Events()->AddHandler(kCtlAfterResize, this);
  }
  splitter->Events()->AddHandlers({kCtlMouse, kCtlAfterMove, kCtlAfterResize, kCtlDestroying}, this);
}

void TSplitHelper::Dispose() {
  // A splitter that is going has let go of us already (and its events must not be made anew).
  if (mSplitter) {
    if (TList* tags = mSplitter->Events()->Tags()) tags->Remove(this);
  }
  mBefore.clear();
  mAfter.clear();
  TEventHandler::Dispose();
}

void TSplitHelper::SetMargins(int32_t minMargin, int32_t maxMargin) {
  MinMargin = minMargin;
  MaxMargin = maxMargin;
}

void TSplitHelper::Follow(TFrameControl* control) {
  const bool known = std::find(mBefore.begin(), mBefore.end(), control) != mBefore.end() ||
                     std::find(mAfter.begin(), mAfter.end(), control) != mAfter.end();
  // One destroy handler serves both lists, so this must run before the control is pushed;
  // afterwards it would already count as known.
  if (!known) control->Events()->AddHandler(kCtlDestroying, this);
}

void TSplitHelper::AddBefore(TFrameControl* control) {
  if (!control) return;
  Follow(control);
  mBefore.push_back(control);
}

void TSplitHelper::AddAfter(TFrameControl* control) {
  if (!control) return;
  Follow(control);
  mAfter.push_back(control);
}

void TSplitHelper::Forget(TFrameControl* control) {
  // Looked up before the erasing, which would make the answer false and leave the handler in
  // place.
  const bool known = std::find(mBefore.begin(), mBefore.end(), control) != mBefore.end() ||
                     std::find(mAfter.begin(), mAfter.end(), control) != mAfter.end();
  Erase(mBefore, control);
  Erase(mAfter, control);
  if (known) control->Events()->RemoveHandler(kCtlDestroying, this);
}

void TSplitHelper::RemoveControls(std::initializer_list<TFrameControl*> controls) {
  for (TFrameControl* c : controls)
    if (c) Forget(c);
}

void TSplitHelper::MouseInput(TMouseData* mouse) {
  mouse->Cursor = mKind == kSplitHorz ? kSplitCursorWE : kSplitCursorNS;
  if (mouse->Kind == kMouseDown) {
    // A drag starts only when the left button went down and is the only one held.
    mDragging = mouse->Button == kButtonLeft && mouse->Buttons() == kSplitLeftButtonBit;
    if (mDragging) {
      // Screen coordinates stay fixed while the bar moves under the mouse; coordinates relative to
      // the bar would shift with it.
      mPressed = mouse->ScreenPt;
      mSplitter->GetPosition(mStart);
    }
  } else if (mouse->Kind == kMouseUp) {
    mDragging = false;
  } else if (mouse->Kind == kMouseMove && mDragging && mParent) {
    TPoint p = mStart;
    if (mKind == kSplitHorz) {
      // Measured from the press, not from the last move, so clamping adds up no error. Start 200,
      // pressed at 500, now at 560 gives 260.
      p.X = mStart.X + (mouse->ScreenPt.X - mPressed.X);
      if (p.X < MinMargin) p.X = MinMargin;
      else p.X = std::min(p.X, mParent->Width() - MaxMargin - mSplitter->Width());
    } else {
      p.Y = mStart.Y + (mouse->ScreenPt.Y - mPressed.Y);
      if (p.Y < MinMargin) p.Y = MinMargin;
      else p.Y = std::min(p.Y, mParent->Height() - MaxMargin - mSplitter->Height());
    }
    mSplitter->SetPosition(p.X, p.Y);
  }
}

void TSplitHelper::Validate() {
  if (!mParent) return;
  TRect r;
  mSplitter->GetBoundsRect(r);
  const TRect current = r;
  // The span along the axis: left and right, or top and bottom.
  const bool horz = mKind == kSplitHorz;
  int32_t& lead = horz ? r.Left : r.Top;
  int32_t& trail = horz ? r.Right : r.Bottom;
  const int32_t extent = horz ? mParent->Width() : mParent->Height();
  // In a parent without extent the margins would push the bar to MinMargin and its position would
  // be lost.
  if (extent == 0) return;
  if (trail + MaxMargin > extent) {
    // Negative, so the bar moves back: an extent of 400, a margin of 100 and a trailing edge at
    // 320 give -20.
    const int32_t d = extent - MaxMargin - trail;
    lead += d;
    trail += d;
  }
  // The leading margin wins when both cannot hold.
  if (lead < MinMargin) {
    const int32_t d = MinMargin - lead;
    lead += d;
    trail += d;
  }
  const bool same = (r.Left == current.Left && r.Top == current.Top && r.Right == current.Right &&
                     r.Bottom == current.Bottom) ||
                    (RectIsEmpty(r) && RectIsEmpty(current));
  if (!same) {
    // Raises the move again, which ends here with equal bounds.
    mSplitter->SetPosition(r.Left, r.Top);
    // mLastPos is still the old position here, so the nested call has carried the neighbours over
    // the whole distance.
    return;
  }
  TPoint pos;
  mSplitter->GetPosition(pos);
  // Zero when only the parent was resized: the controls before the bar then keep their size, and
  // those after it are stretched to the parent's new edges.
  const int32_t dx = pos.X - mLastPos.X;
  const int32_t dy = pos.Y - mLastPos.Y;
  mLastPos = pos;
  // Copies: a resized neighbour's handlers may change the lists.
  const std::vector<TFrameControl*> before = mBefore;
  const std::vector<TFrameControl*> after = mAfter;
  for (TFrameControl* c : before) c->SetSize(c->Width() + dx, c->Height() + dy);
  for (TFrameControl* c : after) {
    TPoint p;
    c->GetPosition(p);
    c->SetPosition(p.X + dx, p.Y + dy);
    // With a parent 400 wide, a control at 205 whose bar moves by 30 goes to 235 and becomes 165
    // wide.
    c->SetSize(mParent->Width() - (p.X + dx), mParent->Height() - (p.Y + dy));
  }
}

void TSplitHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mSplitter && mSplitter) {
    if (code == kCtlMouse) MouseInput(static_cast<TMouseData*>(param));
    else if (code == kCtlAfterMove || code == kCtlAfterResize) Validate();
    else if (code == kCtlDestroying) mSplitter = nullptr;
  } else if (sender == mParent && code == kCtlAfterResize) {
    mParentSize = TPoint{mParent->Width(), mParent->Height()};
    Validate();
  } else if (code == kCtlDestroying) {
    if (auto* c = dynamic_cast<TFrameControl*>(sender)) Forget(c);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TSplitHelper* GetHorzSplitHelper(TFrameControl* control) { return GetSplitHelper(control, kSplitHorz); }
TSplitHelper* GetVertSplitHelper(TFrameControl* control) { return GetSplitHelper(control, kSplitVert); }

int32_t VertCenterOffset(TFrameControl* container, TFrameControl* control) {
  const int32_t d = (container->Height() - control->Height()) / 2;
  return d > 0 ? d : 0;
}

// --- splitter panel -------------------------------------------------------------------------------

TSplitterPanel::TSplitterPanel(TDrawFrame* frame, uint8_t kind, bool leadingLine)
    : TFrameControl(frame), mKind(kind), mLeadingLine(leadingLine) {
  mHelper = kind == kSplitHorz ? GetHorzSplitHelper(this) : GetVertSplitHelper(this);
  mLine = CreateFramePanel(CreateChildFrame(), nullptr);
  mLine->SetColor(kSplitLineColour);
  mLine->MouseMode = 0;
  // Earlier resizes found no line to place, so it gets its bounds now.
  AfterResize();
}

void TSplitterPanel::AfterResize() {
  TFrameControl::AfterResize();
  if (!mLine) return;
  // The line is one pixel on the chosen edge: in a bar 5 wide it covers 0 to 1 when leading,
  // otherwise 4 to 5.
  if (mKind == kSplitHorz) mLine->SetBounds(TRect{mLeadingLine ? 0 : mWidth - 1, 0, mLeadingLine ? 1 : mWidth, mHeight});
  else mLine->SetBounds(TRect{0, mLeadingLine ? 0 : mHeight - 1, mWidth, mLeadingLine ? 1 : mHeight});
}

void TSplitterPanel::Paint(TDrawSurface* surface) {
  if (mColor >> 24) surface->FillRect(TRect{0, 0, mWidth, mHeight}, mColor);
}

void TSplitterPanel::SetColor(TArgbColor colour) {
  mColor = colour;
  Invalidate();
}

}  // namespace slm
