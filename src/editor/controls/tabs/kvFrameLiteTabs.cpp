/*
 * Draws a row of equally wide tabs with captions, and a pair of arrow buttons that reports a click
 * after a delay. TabEdge is the shared geometry of the tabs: layout, hit test and painting derive
 * from it, so they agree on where a tab begins. Changes of the tabs, the active index or the size
 * lay the captions out again and invalidate, and Paint rebuilds the fading pictures when the
 * height or a colour differs from those they were made for. The button pair keeps the pressed
 * button in mPending while a refresh timer runs, then calls Click and clears it.
 */
#include "editor/controls/tabs/kvFrameLiteTabs.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/layout/kvCommFrameIcons.h"

namespace slm {

namespace {

constexpr int32_t kTabMargin = 3;
constexpr int32_t kCaptionSpacing = 4;
constexpr int32_t kHoverPictureWidth = 32;
constexpr int32_t kArrowButtonSide = 23;

}  // namespace

// Makes a picture that fades from nothing in the top row to the full colour in the bottom one;
// null for an empty size.
TImage* MakeLiteTabGradient(int32_t width, int32_t height, TArgbColor colour) {
  if (width <= 0 || height <= 0) return nullptr;
  // Every channel fades with the alpha: the rows are premultiplied.
  TRef<TDirectBitmap> bitmap = MakeRef<TDirectBitmap>(width, height, FormatA8R8G8B8Premul);
  for (int32_t r = 0; r < height; ++r) {
    // Weights run from 0 to 256: five rows get 0, 64, 128, 192 and 256. A single row takes 256
    // directly, which avoids dividing by zero.
    const auto weight = height > 1 ? static_cast<uint32_t>(std::lround(r * 256.0 / (height - 1))) : 256u;
    TArgbColor row = 0;
    // Alpha is scaled like the colours: at weight 128 an alpha of 255 becomes 127 and a channel of
    // 200 becomes 100. Weight 256 returns the colour unchanged.
    for (int shift = 0; shift < 32; shift += 8) row |= ((((colour >> shift) & 0xFFu) * weight / 256) & 0xFFu) << shift;
    std::fill_n(bitmap->Row32(r), width, row);
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

// --- lite tabs -----------------------------------------------------------------------------------

TFrameLiteTabs::TFrameLiteTabs(TDrawFrame* frame) : TFrameControl(frame) {
  LeftMargin = Scale(kTabMargin);
  RightMargin = Scale(kTabMargin);
  ActiveColor = GetStyles()->SoftFaceColor;
}

void TFrameLiteTabs::Dispose() {
  ReleasePictures();
  // With the list empty, a caption event that arrives during the base Dispose finds no tab and
  // lays nothing out.
  mTabs.clear();
  TFrameControl::Dispose();
}

void TFrameLiteTabs::ReleasePictures() {
  ReleaseImageRef(mSeparator);
  ReleaseImageRef(mHoverPicture);
  // No painted height equals -1, so the next Paint makes the pictures again.
  mPictureHeight = -1;
}

TFrameCaption* TFrameLiteTabs::AddTab() {
  TDrawFrame* frame = CreateChildFrame();
  if (!frame) return nullptr;
  TFrameCaption* caption = CreateFrameCaption(frame);
  mTabs.push_back(caption);
  // The change event lays the tabs out again for a new caption width; the destroying event takes
  // the caption out of mTabs before its pointer goes stale.
  caption->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
  LayoutTabs();
  Invalidate();
  Change(nullptr);
  return caption;
}

TFrameCaption* TFrameLiteTabs::GetTab(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return mTabs[static_cast<size_t>(index)];
}

void TFrameLiteTabs::SetActiveTab(int32_t index) {
  if (index == mActive) return;
  mActive = index;
  // The active caption sits one pixel higher than the others, so a new active tab moves two of
  // them.
  LayoutTabs();
  Invalidate();
  Change(nullptr);
}

// The column of the line left of a tab; index Count() gives the closing line. Multiplying before
// dividing spreads the remainder: width 200, margins 3 and three tabs give 3, 67, 131 and 196.
int32_t TFrameLiteTabs::TabEdge(int32_t index) const {
  // At least 1, so that a control without tabs does not divide by zero.
  const int32_t count = std::max(Count(), 1);
  return LeftMargin + index * (mWidth - LeftMargin - RightMargin - 1) / count;
}

void TFrameLiteTabs::LayoutTabs() {
  const int32_t spacing = Scale(kCaptionSpacing);
  for (int32_t i = 0; i < Count(); ++i) {
    TFrameCaption* caption = mTabs[static_cast<size_t>(i)];
    const int32_t a = TabEdge(i), c = TabEdge(i + 1);
    // Leaves the spacing on both sides and the line column free: between edges 3 and 67 with
    // spacing 4 at most 55 remain. A tab too narrow for that gets width 0, not a negative one.
    const int32_t width = std::max(std::min(caption->GetPreferredWidth(), c - a - 2 * spacing - 1), 0);
    // The height follows from the width just set, so it has to be known before y is worked out.
    const int32_t height = caption->SetWidthFitHeight(width);
    // Centres between the two lines: edges 3 and 67 with a caption of 40 give 15, which leaves 11
    // free columns on the left and 12 on the right.
    const int32_t x = a + (c - a - width - 1) / 2 + 1;
    const int32_t y = (mHeight - height) / 2 + (i == mActive ? 0 : 1);
    caption->SetPosition(x, y);
  }
}

void TFrameLiteTabs::AfterResize() {
  // The pictures depend on the height but not on the width, so a purely sideways resize keeps
  // them.
  if (mHeight != mPictureHeight) ReleasePictures();
  LayoutTabs();
  Invalidate();
  TFrameControl::AfterResize();
}

// Returns the tab index plus one, as 0 means no tab. The line columns belong to no tab: with edges
// 3 and 67, columns 4 to 66 hit the first.
int32_t TFrameLiteTabs::PtInControl(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (x > TabEdge(i) && x < TabEdge(i + 1)) return i + 1;
  return 0;
}

void TFrameLiteTabs::SetHover(int32_t index) {
  if (index == mHover) return;
  mHover = index;
  Invalidate();
}

void TFrameLiteTabs::MouseEvent(TMouseData* mouse) {
  const int32_t hit = mouse->HitCode;
  // A hit code of 0 becomes -1, the value for no hovered tab.
  SetHover(hit - 1);
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured && hit > 0) SetActiveTab(hit - 1);
  TFrameControl::MouseEvent(mouse);
}

void TFrameLiteTabs::MouseLeave() {
  SetHover(-1);
  TFrameControl::MouseLeave();
}

void TFrameLiteTabs::Paint(TDrawSurface* surface) {
  const int32_t w = mWidth, h = mHeight;
  if (w <= 0 || h <= 0) return;
  surface->FillRect(TRect{0, 0, w, h - 1}, BackgroundColor);
  surface->FillRect(TRect{0, h - 1, w, h}, LineColor);
  const int32_t count = Count();
  if (count == 0) return;
  // The height and both colours are the key of the kept pictures.
  if (mPictureHeight != h || mPictureLine != LineColor || mPictureHover != HoverColor) {
    ReleasePictures();
    mSeparator = MakeLiteTabGradient(1, h, LineColor);
    mHoverPicture = MakeLiteTabGradient(kHoverPictureWidth, h, HoverColor);
    mPictureHeight = h;
    mPictureLine = LineColor;
    mPictureHover = HoverColor;
  }
  const TRect clip{0, 0, w, h};
  // Runs one past the last tab, because there is one more edge than tabs and an active last tab
  // needs its closing line.
  for (int32_t i = 0; i <= count; ++i) {
    const int32_t e = TabEdge(i), g = e + 1;
    if (i < count) {
      const int32_t f = TabEdge(i + 1);
      if (i == mActive) {
        // Reaches down to h and so covers the bottom line, which joins the active tab to what lies
        // below.
        surface->FillRect(TRect{g, 1, f, h}, ActiveColor);
        surface->FillRect(TRect{g, 0, f, 1}, LineColor);
      } else if (i == mHover && mHoverPicture && h > 1) {
        // Stretching h rows over h - 1 by nearest rows keeps rows 0 .. h - 2 in place: the picture
        // repeated sideways and cut there is the same, and keeps its alpha.
        const TRect hover{g, 0, f, h - 1};
        surface->TileBitmap(hover, mHoverPicture, TPoint{g, 0});
      }
    }
    // Both edges of the active tab get a solid line. The right one is drawn in the next round,
    // after that tab's own hover picture.
    if (i == mActive || i == mActive + 1) {
      surface->FillRect(TRect{e, 0, g, h}, LineColor);
    } else if (i > 0 && i < count && mSeparator) {
      surface->DrawBitmap(mSeparator, clip, e, 0);
    }
  }
}

void TFrameLiteTabs::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange || code == kCtlDestroying) {
    auto it = std::find(mTabs.begin(), mTabs.end(), sender);
    if (it != mTabs.end() && sender) {
      // Erased before the layout, which would otherwise call into the caption being destroyed.
      if (code == kCtlDestroying) mTabs.erase(it);
      LayoutTabs();
      Invalidate();
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// --- left/right button ---------------------------------------------------------------------------

TFrameLeftRightButton::TFrameLeftRightButton(TDrawFrame* frame) : TFrameControl(frame) {
  TControlStyles* styles = GetStyles();
  const double scale = styles->ScaleX;
  const int32_t side = Scale(kArrowButtonSide);
  int32_t x = 0;
  for (int32_t index = 0; index < 2; ++index) {
    TFrameSpeedButton* button = _AllocFrameSpeedButton(CreateChildFrame(), styles);
    // Automatic sizes are switched off before SetBounds, so that they do not override the square
    // given there.
    button->SetAutoWidth(false);
    button->SetAutoHeight(false);
    button->SetTabStop(false);
    button->SetBounds(TRect{x, 0, x + side, side});
    if (TFrameCaption* caption = button->CaptionControl()) {
      caption->Truncate = false;
      caption->AddImage(GetSideArrowIcon(index, scale), true);
    }
    button->Events()->AddHandler(kCtlClick, this);
    (index == 0 ? mLeft : mRight) = button;
    // The two share one border column.
    x += button->Width() - 1;
  }
  // The outer size comes from the right button's bounds: with a side of 23 it starts at 22, and
  // the pair is 45 wide.
  TRect right;
  mRight->GetBoundsRect(right);
  SetSize(right.Right, right.Bottom - right.Top);
}

void TFrameLeftRightButton::Dispose() {
  // The timer runs only while a click is pending, and must not tick into a disposed control.
  if (mPending) StopRefreshTimer(this);
  mPending = nullptr;
  TFrameControl::Dispose();
}

void TFrameLeftRightButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  // While one click waits to be reported, further clicks on either button are dropped and do not
  // restart the delay.
  if (code == kCtlClick && sender && (sender == mLeft || sender == mRight) && !mPending) {
    mPending = static_cast<TFrameSpeedButton*>(sender);
    mPressTime = GetTickMs();
    StartRefreshTimer(this);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameLeftRightButton::RefreshTick() {
  if (mPending && GetTickMs() - mPressTime > kReportDelay) {
    // Stopped before Click, so that handlers which take long or run events do not bring a second
    // report through another tick.
    StopRefreshTimer(this);
    // The handlers read the pending button; it is cleared after them even when one raises.
    struct TClearPending {
      TFrameSpeedButton*& Pending;
      ~TClearPending() { Pending = nullptr; }
    } clear{mPending};
    Click();
  }
  TFrameControl::RefreshTick();
}

TFrameLiteTabs* CreateFrameLiteTabs(TDrawFrame* frame) { return New<TFrameLiteTabs>(frame); }
TFrameLeftRightButton* CreateFrameLeftRightButton(TDrawFrame* frame) { return New<TFrameLeftRightButton>(frame); }

}  // namespace slm
