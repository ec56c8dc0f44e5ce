/*
 * Scrolls by moving a content panel to negative positions inside a clipping panel, so that panel's
 * position is the sole record of the scroll offset. Control runs two ways: a bar's change event
 * moves the content, and a move or resize of the content, by whatever caller, runs
 * UpdateScrollBars, which picks the bars, lays everything out and writes the offset back into
 * them. The mUpdating count stops the nested calls that this layout sets off.
 */
#include "toolkit/scrolling/kvFrameScrollBox.h"

#include <algorithm>
#include <cmath>

namespace slm {

namespace {

// A panel that only holds and clips: no background, never takes the mouse.
void MakeBarePanel(TFramePanel* panel) {
  panel->SetColor(0);
  panel->MouseMode = 0;
}

}  // namespace

// --- header --------------------------------------------------------------------------------------

TTopPanel::TTopPanel(TDrawFrame* frame, TFrameScrollBox* box) : TFramePanel(frame, nullptr), Box(box) {
  MakeBarePanel(this);
  SetClipChildren(true);
}

void TTopPanel::ConstrainSize(int32_t& width, int32_t& height) {
  TFramePanel::ConstrainSize(width, height);
  // Runs inside each SetSize, so the clip panel must have its new width before the header is
  // sized. Dispose of the box nulls ClipPanel, hence the test.
  if (Box && Box->ClipPanel) width = Box->ClipPanel->Width();
}

void TTopPanel::AfterResize() {
  // A new header height moves the clip panel. When UpdateScrollBars itself resizes the header,
  // mUpdating makes this call return at once.
  if (Box) Box->UpdateScrollBars();
  TFramePanel::AfterResize();
}

// --- box -----------------------------------------------------------------------------------------

TFrameScrollBox::TFrameScrollBox(TDrawFrame* frame) : TFrameControl(frame), ScrollBarCreator(AllocFrameScrollBar) {
  // The qualified call names the box's own frame; the override hands out frames inside Content as
  // soon as that exists.
  ClipPanel = CreateFramePanel(TFrameControl::CreateChildFrame(), nullptr);
  MakeBarePanel(ClipPanel);
  ClipPanel->SetClipChildren(true);
  Content = CreateFramePanel(ClipPanel->CreateChildFrame(), nullptr);
  MakeBarePanel(Content);
  Content->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
}

void TFrameScrollBox::Dispose() {
  if (!Released()) {
    // The children go first; nothing may reach them through these fields from here on.
    ++mUpdating;
    // The raised mUpdating is not lowered again, so UpdateScrollBars does nothing during the
    // teardown, and HandleEvent stops at the null Content.
    HorzBar = VertBar = nullptr;
    ClipPanel = Content = nullptr;
    Header = nullptr;
  }
  TFrameControl::Dispose();
}

TDrawFrame* TFrameScrollBox::CreateChildFrame() {
  return Content ? Content->CreateChildFrame() : TFrameControl::CreateChildFrame();
}

int32_t TFrameScrollBox::HorzOffset() const {
  TPoint p;
  if (Content) Content->GetPosition(p);
  return -p.X;
}

int32_t TFrameScrollBox::VertOffset() const {
  TPoint p;
  if (Content) Content->GetPosition(p);
  return -p.Y;
}

int32_t TFrameScrollBox::Range(bool vertical) const {
  if (!Content || !ClipPanel) return 0;
  // Content 500 high in a 200 high clip panel gives 300; content 150 high gives -50, returned as
  // 0.
  const int32_t range = vertical ? Content->Height() - ClipPanel->Height() : Content->Width() - ClipPanel->Width();
  return std::max(range, 0);
}

TFrameScrollBar* TFrameScrollBox::MakeBar(uint8_t kind) {
  if (!ScrollBarCreator) return nullptr;
  const bool vertical = kind == 2;
  // On the box's own frame, not in the content.
  TFrameScrollBar* bar = ScrollBarCreator(TFrameControl::CreateChildFrame(), GetStyles(), kind);
  // The callers accept null. The bit in ScrollBars stays set, so the next update tries again.
  if (!bar) return nullptr;
  // A zero thickness: the bar fixes its own.
  bar->SetSize(vertical ? 0 : mWidth, vertical ? mHeight : 0);
  bar->Events()->AddHandlers({kCtlChange, kCtlMouse}, this);
  return bar;
}

void TFrameScrollBox::UpdateScrollBars() {
  // Sizing bars, clip panel and header below raises events that lead back here; the guard keeps
  // the layout to one pass.
  if (mUpdating || !ClipPanel || !Content) return;
  ++mUpdating;
  const int32_t header = HeaderHeight();
  if (AutoScrollBars) {
    int32_t w = mWidth, h = mHeight - header;
    ScrollBars = 0;
    // Each bar takes room from the other direction, so adding one can call for the other. With a
    // 100 x 100 box, content 95 x 120 and bars 16 thick, the width fits at first, the height does
    // not, the vertical bar leaves 84, and the second pass adds the horizontal bar. Two passes are
    // the most, since the vertical bit ends the loop.
    for (;;) {
      if (w < Content->Width() && !(ScrollBars & kScrollHorz)) {
        ScrollBars |= kScrollHorz;
        if (!HorzBar) HorzBar = MakeBar(3);
        if (HorzBar) h -= HorzBar->Height();
      }
      if (h >= Content->Height() || (ScrollBars & kScrollVert)) break;
      ScrollBars |= kScrollVert;
      if (!VertBar) VertBar = MakeBar(2);
      if (VertBar) w -= VertBar->Width();
    }
  }
  if ((ScrollBars & kScrollHorz) && !HorzBar) HorzBar = MakeBar(3);
  if ((ScrollBars & kScrollVert) && !VertBar) VertBar = MakeBar(2);
  if (!(ScrollBars & kScrollHorz) && HorzBar) FreeAndNil(HorzBar);
  if (!(ScrollBars & kScrollVert) && VertBar) FreeAndNil(VertBar);

  const int32_t horzThick = HorzBar ? HorzBar->Height() : 0;
  const int32_t vertThick = VertBar ? VertBar->Width() : 0;
  if (VertBar) {
    // The vertical bar starts at 0 and runs beside the header, which is only as wide as the clip
    // panel.
    VertBar->SetSize(VertBar->Width(), std::max(mHeight - horzThick, kMinScrollBarLength));
    VertBar->SetPosition(mWidth - VertBar->Width(), 0);
  }
  if (HorzBar) {
    HorzBar->SetSize(std::max(mWidth - vertThick, kMinScrollBarLength), HorzBar->Height());
    HorzBar->SetPosition(0, mHeight - HorzBar->Height());
  }
  ClipPanel->SetSize(std::max(mWidth - vertThick, 0), std::max(mHeight - horzThick - header, 0));
  ClipPanel->SetPosition(0, header);
  if (Header) Header->SetSize(ClipPanel->Width(), Header->Height());

  // Without a bar the offset is still clamped, so scrolled content that now fits returns to 0.
  if (VertBar) FollowBar(VertBar, true);
  else ClampOffset(true);
  if (HorzBar) FollowBar(HorzBar, false);
  else ClampOffset(false);
  --mUpdating;
}

// Content smaller than the visible area (or a content shrunk below the offset) comes back into view.
int32_t TFrameScrollBox::ClampOffset(bool vertical) {
  const int32_t current = vertical ? VertOffset() : HorzOffset();
  // Range is never negative, which std::clamp needs. An offset of 300 with the range shrunk to 120
  // puts the content at -120.
  const int32_t offset = std::clamp(current, 0, Range(vertical));
  if (offset != current) {
    if (vertical) Content->SetPosition(-HorzOffset(), -offset);
    else Content->SetPosition(-offset, -VertOffset());
  }
  return offset;
}

void TFrameScrollBox::FollowBar(TFrameScrollBar* bar, bool vertical) {
  const int32_t content = vertical ? Content->Height() : Content->Width();
  const int32_t visible = vertical ? ClipPanel->Height() : ClipPanel->Width();
  const int32_t range = Range(vertical);
  // Guards both divisions below. A disabled bar keeps its last position and page size.
  const bool enabled = range >= 1 && content >= 1;
  bar->SetEnabled(enabled);
  const int32_t offset = ClampOffset(vertical);
  // Content 500, visible 200 and offset 150 give position 150 / 300 = 0.5 and page size 200 / 500
  // = 0.4.
  if (enabled)
    bar->SetParams(static_cast<float>(offset) / static_cast<float>(range),
                   static_cast<float>(visible) / static_cast<float>(content));
  ApplySteps(bar, vertical ? VertSteps : HorzSteps, range);
}

void TFrameScrollBox::ApplySteps(TFrameScrollBar* bar, const TPoint& steps, int32_t range) {
  if (!bar || range <= 0) return;
  // Steps are held in pixels but the bar wants fractions of the range: 8 pixels of 400 is 0.02.
  // They must be set again whenever the range changes.
  bar->SetLineStep(static_cast<float>(steps.X) / static_cast<float>(range));
  bar->SetPageStep(static_cast<float>(steps.Y) / static_cast<float>(range));
}

void TFrameScrollBox::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!Content) return;
  if (code == kCtlChange && (sender == HorzBar || sender == VertBar)) {
    const bool vertical = sender == VertBar;
    auto* bar = static_cast<TFrameScrollBar*>(sender);
    const int32_t extent = vertical ? Content->Height() - ClipPanel->Height() : Content->Width() - ClipPanel->Width();
    // Position 0.5 of an extent of 300 is offset 150. The extent may be negative here, so the
    // result is held at 0 or more. An unchanged offset moves nothing, which ends the round trip
    // when FollowBar's SetParams reports a change.
    const int32_t offset =
        std::max(static_cast<int32_t>(std::lround(static_cast<float>(extent) * bar->Position)), 0);
    if (vertical && offset != VertOffset()) Content->SetPosition(-HorzOffset(), -offset);
    else if (!vertical && offset != HorzOffset()) Content->SetPosition(-offset, -VertOffset());
    return;
  }
  if (sender == Content && (code == kCtlAfterResize || code == kCtlAfterMove)) {
    UpdateScrollBars();
    Change(nullptr);
    return;
  }
  if (code == kCtlMouse && (sender == HorzBar || sender == VertBar) && param)
    DispatchMouse(static_cast<TMouseData*>(param));
}

void TFrameScrollBox::AfterResize() {
  UpdateScrollBars();
  if (Frame()) {
    // Also cuts off bars that kMinScrollBarLength makes longer than a small box.
    Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
    Frame()->SetClipped(true);
  }
  TFrameControl::AfterResize();
}

void TFrameScrollBox::SetAutoScrollBars(bool value) {
  if (value == AutoScrollBars) return;
  // Switching off keeps the bits the last automatic pass chose, so the same bars stay until
  // SetScrollBars is called.
  AutoScrollBars = value;
  UpdateScrollBars();
}

void TFrameScrollBox::SetScrollBars(uint8_t bits) {
  if (AutoScrollBars || bits == ScrollBars) return;
  ScrollBars = bits;
  UpdateScrollBars();
  Change(nullptr);
}

void TFrameScrollBox::SetHorzSteps(const TPoint& steps) {
  if (steps.X == HorzSteps.X && steps.Y == HorzSteps.Y) return;
  HorzSteps = steps;
  // Without a bar this does nothing; FollowBar applies the stored steps once one is made.
  ApplySteps(HorzBar, HorzSteps, Range(false));
}

void TFrameScrollBox::SetVertSteps(const TPoint& steps) {
  if (steps.X == VertSteps.X && steps.Y == VertSteps.Y) return;
  VertSteps = steps;
  ApplySteps(VertBar, VertSteps, Range(true));
}

TTopPanel* TFrameScrollBox::TopPanel() {
  if (!Header) {
    Header = New<TTopPanel>(TFrameControl::CreateChildFrame(), this);
    // Moves the clip panel down below the new header.
    UpdateScrollBars();
  }
  return Header;
}

TFrameScrollBox* CreateFrameScrollBox(TDrawFrame* parent, const std::string& name) {
  if (!parent) return nullptr;
  auto* box = New<TFrameScrollBox>(parent->InsertFrameAfter(nullptr));
  box->Name = name;
  return box;
}

}  // namespace slm
