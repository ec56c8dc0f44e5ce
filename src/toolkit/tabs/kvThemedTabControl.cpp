/*
 * Runs a page control whose look comes from a theme object: pages, a row of tab buttons, and two
 * arrows for a row too long to fit. Relayout is the centre: it sizes the buttons, stretches or
 * scrolls them into the row, then sets their edge states and clips. Changes of caption,
 * visibility, tab width or control size lead there. Buttons and arrows keep a rendered image that
 * a state change drops and the next use makes again. Selecting a page scrolls its tab into view,
 * swaps clip and enabled state with the old page, and then reports the change.
 */
#include "toolkit/tabs/kvThemedTabControl.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/tabs/winXPTabsTheme.h"

namespace slm {

namespace {

// The hook found at installation, asked when no theme can be had for the given styles.
TAllocFrameTabControlHook PreviousTabControlCreator = nullptr;

constexpr int32_t kInitialTabWidth = 30;
// The least width or height in pixels that RunAutoSize gives the control.
constexpr int32_t kMinAutoSize = 50;
constexpr uint16_t kTabKey = 9;
constexpr uint8_t kShiftBit = 2;
constexpr uint8_t kCtrlBit = 8;

// An empty rectangle hides the control altogether; inactive pages and tabs out of view are kept
// hidden this way.
void ClipFrameTo(TFrameControl* control, const TRect& rect) {
  if (TDrawFrame* f = control->Frame()) {
    f->SetClipRect(rect);
    f->SetClipped(true);
  }
}

// The union of the children's rectangles (empty without children).
TRect ChildrenBounds(TFrameControl* control) {
  TRect u;
  bool any = false;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling()) {
    TRect r;
    c->GetBoundsRect(r);
    // The first child replaces the starting rectangle. Joining the two would pull in the origin: a
    // child from 10,10 to 50,40 would give 0,0 to 50,40.
    if (!any) u = r;
    else u = TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                   std::max(u.Bottom, r.Bottom)};
    any = true;
  }
  return u;
}

}  // namespace

// Starts with the XP painter; CreateThemedTabControl asks it only for the global default styles
// when their theme list holds no tabs theme.
TTabsThemeHook TabsThemeHook = &AllocWinXPTabsTheme;

bool TFrameTabControlTheme::TouchesEdge(const TRect& tab, const TRect& row, bool) {
  return tab.Left == row.Left || tab.Right == row.Right;
}

// --- push control --------------------------------------------------------------------------------

void TPushControl::Dispose() {
  if (!Released()) ReleaseRef(CachedImage);
  TFrameControl::Dispose();
}

// Renders on first use and keeps the result. RenderImage also sets ImageOffset, so the offset is
// valid only after this call. Null for a control without area or when the theme gives no image.
TImage* TPushControl::Image() {
  if (!CachedImage && mWidth > 0 && mHeight > 0) CachedImage = RenderImage(ImageOffset);
  return CachedImage;
}

bool TPushControl::GetImageRect(TRect& rect) {
  TImage* image = Image();
  if (!image) return false;
  // The part of the image inside the control, in its own coordinates. An image 40 wide at offset
  // -2 in a control 34 wide gives 0 to 34, since -2 + 40 = 38 lies beyond the edge.
  rect = TRect{std::max(ImageOffset.X, 0), std::max(ImageOffset.Y, 0),
               std::min(ImageOffset.X + image->Width(), mWidth), std::min(ImageOffset.Y + image->Height(), mHeight)};
  return rect.Right > rect.Left && rect.Bottom > rect.Top;
}

void TPushControl::DropImage() {
  if (CachedImage) {
    // The image may reach beyond the control, so its own area is invalidated as well, while its
    // size is still known.
    InvalidateRect(TRect{ImageOffset.X, ImageOffset.Y, ImageOffset.X + CachedImage->Width(),
                         ImageOffset.Y + CachedImage->Height()});
    ReleaseRef(CachedImage);
  }
  Invalidate();
}

void TPushControl::Paint(TDrawSurface* surface) {
  if (!Shown) return;
  if (TImage* image = Image()) surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, ImageOffset.X, ImageOffset.Y);
}

void TPushControl::AfterResize() {
  // The image was rendered for the old size.
  ReleaseRef(CachedImage);
  TFrameControl::AfterResize();
}

// A hidden control answers no hit, so it takes no mouse input while its frame stays in place.
int32_t TPushControl::PtInControl(int32_t x, int32_t y) { return Shown ? TFrameControl::PtInControl(x, y) : 0; }

void TPushControl::SetShown(bool value) {
  if (value == Shown) return;
  Shown = value;
  DropImage();
}

void TPushControl::SetHot(bool value) {
  if (value == Hot) return;
  Hot = value;
  DropImage();
}

void TPushControl::SetPressed(bool value) {
  if (value == Pressed) return;
  Pressed = value;
  DropImage();
}

void TPushControl::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (mouse->Kind == kMouseMove) {
    // Hot follows the hit code even while the button is held, so a release outside the control
    // ends the press without a click.
    SetHot(mouse->HitCode != 0);
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    SetPressed(true);
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && Pressed) {
    // Cleared before Click, so an arrow has stopped repeating by the time the click makes its own
    // step.
    SetPressed(false);
    if (Hot) Click();
  }
}

void TPushControl::MouseLeave() {
  TFrameControl::MouseLeave();
  SetHot(false);
}

// --- arrows --------------------------------------------------------------------------------------

TThemedTabArrow::TThemedTabArrow(TDrawFrame* frame, TThemedTabControl* control, int32_t which)
    : TPushControl(frame), Control(control), Which(which) {}

void TThemedTabArrow::Dispose() {
  // The root control must not go on ticking an arrow that is gone.
  if (!Released() && Repeating) {
    Repeating = false;
    if (TRootControl* root = GetRootControl(this)) RemoveRefreshHandler(root, this);
  }
  TPushControl::Dispose();
}

TImage* TThemedTabArrow::RenderImage(TPoint& offset) {
  std::u16string name;
  uint8_t bits = 0;
  if (Pressed) bits |= kTabSelected;
  if (Hot) bits |= kTabHot;
  Control->Theme->StateName(bits, Control->TabPosition, name);
  return Control->Theme->RenderArrow(name, Which, offset, TPoint{mWidth, mHeight});
}

// Holding an arrow down repeats its step: the press enters the arrow in the root's refresh list
// and the release takes it out. Without a root there is no repeating, but Click still steps.
void TThemedTabArrow::SetPressed(bool value) {
  if (value == Pressed) return;
  TPushControl::SetPressed(value);
  TRootControl* root = GetRootControl(this);
  if (value && !Repeating && root) {
    Repeating = true;
    // Counted from the press, so the first repeat waits a full interval.
    LastStep = GetTickMs();
    AddRefreshHandler(root, this);
  } else if (!value && Repeating) {
    Repeating = false;
    if (root) RemoveRefreshHandler(root, this);
  }
}

void TThemedTabArrow::RefreshTick() {
  TPushControl::RefreshTick();
  if (!Pressed) return;
  const uint32_t now = GetTickMs();
  if (now - LastStep < Control->Theme->ArrowRepeatInterval()) return;
  // Set to the present time and not moved on by one interval, so a late tick makes one step and
  // does not catch up with several.
  LastStep = now;
  Control->ArrowStep(Which);
}

void TThemedTabArrow::Click() {
  TPushControl::Click();
  // The release adds a step to those made while held; a press shorter than the interval therefore
  // gives exactly one.
  Control->ArrowStep(Which);
}

// --- tab buttons ---------------------------------------------------------------------------------

TThemedTabButton::TThemedTabButton(TDrawFrame* frame, TThemedTabControl* control, TThemedPage* page)
    : TPushControl(frame), Control(control), Page(page) {
  Caption = AllocFrameCaption(CreateChildFrame());
  TFontParams font;
  Control->Theme->GetTabFont(font);
  Caption->SetFontInherit(font, 0);
  // The page answers a caption change with a new layout. It is added after the font is set, so
  // that first setting is not reported to it.
  if (Page) Caption->Events()->AddHandler(kCtlChange, Page);
}

// Selected comes from the page and not from Pressed, unlike the arrows, so a tab keeps its
// selected look after the button is released.
uint8_t TThemedTabButton::StateBits() {
  uint8_t bits = 0;
  if (Page && Page->Selected) bits |= kTabSelected;
  if (Hot) bits |= kTabHot;
  return bits;
}

TImage* TThemedTabButton::RenderImage(TPoint& offset) {
  std::u16string name;
  Control->Theme->StateName(StateBits(), Control->TabPosition, name);
  return Control->Theme->RenderTab(name, EdgeState, offset, TPoint{mWidth, mHeight}, CutFlags);
}

void TThemedTabButton::AfterResize() {
  TPushControl::AfterResize();
  PlaceCaption();
}

void TThemedTabButton::PlaceCaption() {
  if (!Caption) return;
  TRect r;
  Control->Theme->TabTextRect(TPoint{mWidth, mHeight}, r);
  // The theme describes tabs above the pages; below them the rectangle is mirrored. With a height
  // of 20, top 3 and bottom 15 become top 5 and bottom 17.
  if (Control->TabPosition == kTabsBottom) r = TRect{r.Left, mHeight - r.Bottom, r.Right, mHeight - r.Top};
  if (Page && Page->Selected) {
    int32_t dx = 0, dy = 0;
    Control->Theme->SelectedCaptionShift(StateBits(), dx, dy);
    // Tabs below the pages stand out downwards.
    if (Control->TabPosition == kTabsBottom) dy = -dy;
    r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  // A tab squeezed by the stretch layout can leave no room for text; the caption is then hidden
  // and its width held at 0.
  const int32_t w = r.Right - r.Left;
  Caption->SetVisible(w > 0);
  Caption->SetBounds(TRect{r.Left, r.Top, r.Left + std::max(w, 0), r.Top + Caption->GetPreferredHeight(w)});
  // Clipped to the button.
  ClipFrameTo(Caption, TRect{-r.Left, -r.Top, mWidth - r.Left, mHeight - r.Top});
}

// An equal value returns early, so a layout that changes nothing keeps the rendered images.
// SetCutFlags does the same.
void TThemedTabButton::SetEdgeState(uint8_t value) {
  if (value == EdgeState) return;
  EdgeState = value;
  DropImage();
}

void TThemedTabButton::SetCutFlags(uint8_t value) {
  if (value == CutFlags) return;
  CutFlags = value;
  DropImage();
}

// A press selects the page of a tab in view at once.
void TThemedTabButton::SetPressed(bool value) {
  TPushControl::SetPressed(value);
  // A tab out of view is not selected by a press, and the active page is not selected again.
  if (value && Page && !Page->ScrolledOut && !Page->Selected) Control->SetActivePage(Page);
}

// --- pages ---------------------------------------------------------------------------------------

TThemedPage::TThemedPage(TDrawFrame* frame, TThemedTabControl* control) : TFramePage(frame), Control(control) {}

void TThemedPage::Dispose() {
  // Control is null once the tab control has been disposed and let its pages go; then there is no
  // row left to update.
  if (!Released() && Control) {
    auto& pages = Control->Pages;
    // Out of the list before the button is freed, because Relayout reaches through the button of
    // each listed page.
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    // No other page takes its place; the control is left without an active page.
    if (Control->Active == this) Control->Active = nullptr;
    if (Button && !Button->Released()) Button->Free();
    Button = nullptr;
    if (!Control->Released()) Control->Relayout();
  }
  TFramePage::Dispose();
}

TFrameControl* TThemedPage::TabButton() { return Button; }
TFrameCaption* TThemedPage::TabCaption() { return Button ? Button->Caption : nullptr; }

// Only the row changes: a page that is active stays active and on show when its tab is hidden.
void TThemedPage::SetTabVisible(bool visible) {
  if (visible == TabVisible) return;
  TabVisible = visible;
  Control->Relayout();
}

void TThemedPage::ChildAdded(TFrameControl* child) {
  TFramePage::ChildAdded(child);
  // Content that moves or grows can change the size RunAutoSize arrives at.
  if (child) child->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
}

void TThemedPage::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFramePage::HandleEvent(sender, code, param);
  if (!Control) return;
  // A new caption may need another tab width.
  if (code == kCtlChange && Button && sender == Button->Caption) {
    Control->Relayout();
    return;
  }
  // The page's own moves are left out: RunAutoSize resizes the control, which places the pages
  // again, and reacting to that would run in a circle.
  if (sender != this && (code == kCtlAfterResize || code == kCtlAfterMove)) {
    UpdateContentBounds();
    Control->RunAutoSize();
  }
}

void TThemedPage::UpdateContentBounds() { ContentBounds = ChildrenBounds(this); }

TCommonThemedPage::TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control)
    : TFramePage(frame), Control(control) {}

void TCommonThemedPage::ChildAdded(TFrameControl* child) {
  TFramePage::ChildAdded(child);
  if (child) child->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
}

void TCommonThemedPage::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFramePage::HandleEvent(sender, code, param);
  // The page's own resize comes from PlacePages and must not start another automatic sizing.
  if (sender != this && (code == kCtlAfterResize || code == kCtlAfterMove)) {
    UpdateContentBounds();
    Control->RunAutoSize();
  }
}

void TCommonThemedPage::UpdateContentBounds() { ContentBounds = ChildrenBounds(this); }

// --- tab control ---------------------------------------------------------------------------------

TThemedTabControl::TThemedTabControl(TDrawFrame* frame, TFrameTabControlTheme* theme, TControlStyles* styles)
    : TFrameTabControl(frame), Theme(theme) {
  SLM_ASSERT(theme != nullptr, "TThemedTabControl: no painter");
  AssignRef(Styles, styles ? styles : GlobalDefaultStyles());
  Alignment = Theme->DefaultAlignment();
  Common = New<TCommonThemedPage>(TFrameControl::CreateChildFrame(), this);
  // The index is also the direction: 1 steps left, 0 steps right. Arrow 1 comes first because
  // AddPage inserts the tab buttons before its frame, which keeps them below both arrows.
  Arrows[1] = New<TThemedTabArrow>(TFrameControl::CreateChildFrame(), this, 1);
  Arrows[0] = New<TThemedTabArrow>(TFrameControl::CreateChildFrame(), this, 0);
  for (TThemedTabArrow* a : Arrows) a->SetShown(false);
}

void TThemedTabControl::Dispose() {
  if (!Released()) {
    // Cut off first, so that a page disposed later neither edits the page list nor asks for a
    // layout.
    for (TThemedPage* p : Pages) p->Control = nullptr;
    Pages.clear();
    Active = nullptr;
    ReleaseRef(Background);
    ReleaseRef(Styles);
  }
  TFrameTabControl::Dispose();
}

TThemedPage* TThemedTabControl::Page(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(Pages.size()) ? Pages[static_cast<size_t>(index)] : nullptr;
}

TFramePage* TThemedTabControl::GetPage(int32_t index) { return Page(index); }
int32_t TThemedTabControl::PageCount() { return static_cast<int32_t>(Pages.size()); }

int32_t TThemedTabControl::TabHeight() { return Theme->TabHeight(Frame()); }

TFramePage* TThemedTabControl::AddPage() {
  // Tab buttons stay below the arrows; pages above the common page.
  TDrawFrame* below = Pages.empty() ? Common->Frame() : Pages.back()->Frame();
  auto* page = New<TThemedPage>(Frame()->InsertFrameAfter(below), this);
  page->Button = New<TThemedTabButton>(Frame()->InsertFrameBefore(Arrows[1]->Frame()), this, page);
  TRect r;
  Theme->PageRect(Frame(), TPoint{mWidth, mHeight}, TabPosition, r);
  page->SetBounds(r);
  // A new page starts hidden and disabled. Adding does not select it; SetActivePage undoes both.
  ClipFrameTo(page, TRect{});
  page->SetEnabled(false);
  // Listed only once it has its button, since the layout code uses the button of each listed page
  // without a test.
  Pages.push_back(page);
  page->Button->SetBounds(TRect{0, 0, kInitialTabWidth, TabHeight()});
  Invalidate();
  Relayout();
  return page;
}

void TThemedTabControl::SetTabPosition(uint8_t position) {
  if (position == TabPosition) return;
  TabPosition = position;
  ReleaseRef(Background);
  for (TThemedPage* p : Pages) {
    p->Button->DropImage();
    p->Button->PlaceCaption();
  }
  for (TThemedTabArrow* a : Arrows) a->DropImage();
  Relayout();
  // Relayout moves only buttons and arrows, so the pages need placing on their own.
  PlacePages();
}

void TThemedTabControl::SetLayoutMode(uint8_t mode) {
  if (mode == LayoutMode) return;
  LayoutMode = mode;
  Relayout();
}

void TThemedTabControl::SetTabWidth(int32_t width) {
  if (width == TabWidth) return;
  TabWidth = width;
  Relayout();
}

void TThemedTabControl::SetAutoSize(uint8_t bits) {
  if (bits == AutoSizeBits) return;
  AutoSizeBits = bits;
  RunAutoSize();
}

int32_t TThemedTabControl::PreferredTabWidth(TThemedTabButton* button) {
  // A fixed width counts only in scroll mode. In stretch mode the caption decides, and the sum of
  // these widths tells whether the tabs have to be squeezed.
  if (LayoutMode == kTabLayoutScroll && TabWidth > 0) return TabWidth;
  return Theme->TabWidthFor(button->Caption ? button->Caption->GetPreferredWidth() : 0);
}

void TThemedTabControl::ClipButton(TThemedTabButton* button) {
  TThemedPage* page = button->Page;
  if (!page->TabVisible || page->ScrolledOut) {
    button->SetShown(false);
    ClipFrameTo(button, TRect{});
    return;
  }
  button->SetShown(true);
  TRect r;
  // A cut tab is clipped to the visible part of its image, a whole one to its full size.
  if (button->CutFlags && button->GetImageRect(r)) ClipFrameTo(button, r);
  else ClipFrameTo(button, TRect{0, 0, button->Width(), button->Height()});
}

void TThemedTabControl::Relayout() {
  // A call that arrives while the layout is changing buttons returns at once; the flag is cleared
  // only at the end.
  if (Layouting || !Frame()) return;
  Layouting = true;
  const int32_t h = TabHeight();
  for (TThemedPage* p : Pages) {
    // Each button goes back to its preferred width first, because both layouts add up the current
    // button widths.
    p->Button->AssignedWidth = 0;
    p->Button->SetSize(PreferredTabWidth(p->Button), h);
  }
  // StretchLayout declines when the tabs fit or none is visible; the scroll layout then places
  // them even in stretch mode.
  ScrollLayoutActive = !(LayoutMode == kTabLayoutStretch && StretchLayout());
  if (ScrollLayoutActive) ScrollLayout();
  // Edge states compare button positions with mRow, so they come after the placement; clipping
  // comes last because it needs the final cut flags and images.
  AssignEdgeStates();
  for (TThemedPage* p : Pages) ClipButton(p->Button);
  ReleaseRef(Background);
  Invalidate();
  Layouting = false;
}

void TThemedTabControl::ScrollLayout() {
  const TPoint size{mWidth, mHeight};
  TRect row;
  Theme->RowRect(Frame(), size, row, TabPosition, false);
  int32_t w = row.Right - row.Left;
  const int32_t h = TabHeight();
  const int32_t rowTop = TabPosition == kTabsBottom ? row.Top : row.Bottom - h;
  int32_t sum = 0;
  for (TThemedPage* p : Pages)
    if (p->TabVisible) sum += p->Button->Width();
  uint8_t alignment = Alignment;
  // Measured against the row without arrows. Only when the tabs do not fit is the row taken again
  // with room for the arrows.
  mArrows = w < sum;
  if (mArrows) {
    Theme->RowRect(Frame(), size, row, TabPosition, true);
    w = row.Right - row.Left;
    // Any value other than centre will do here. Centring would put the start left of the row and
    // reset ScrollOffset, so a row with arrows could not be scrolled.
    if (alignment == kTabAlignCentre) alignment = 3;
  } else if (alignment != kTabAlignCentre) {
    ScrollOffset = 0;
  }
  mRow = row;
  int32_t x0 = row.Left;
  if (alignment == kTabAlignCentre) {
    x0 = row.Left + (w - sum) / 2;
    ScrollOffset = 0;
  }
  int32_t end = ScrollOffset + w;
  // No empty space after the last tab.
  if (ScrollOffset > 0 && sum < end) {
    // With a row of 100, tabs of 250 in all and an offset of 170, the view would end at 270; the
    // offset goes back by 20 to 150 and the view ends at 250.
    ScrollOffset = std::max(ScrollOffset - (end - sum), 0);
    end = ScrollOffset + w;
  }
  int32_t insetLeft = 0, insetRight = 0;
  Theme->RowInsets(insetLeft, insetRight);
  int32_t x = 0;
  for (TThemedPage* p : Pages) {
    TThemedTabButton* b = p->Button;
    if (!p->TabVisible) {
      p->ScrolledOut = false;
      continue;
    }
    const int32_t width = b->Width();
    // Here x counts from the start of the unscrolled row. With offset 30 and end 130, a tab from
    // 20 to 60 is cut on the left and one from 120 to 160 on the right; a tab starting at 130 is
    // out of view.
    p->ScrolledOut = x >= end || x + insetLeft + width < ScrollOffset;
    uint8_t cut = 0;
    if (!p->ScrolledOut) {
      if (x < ScrollOffset) cut |= kCutLeft;
      if (end < x + width) cut |= kCutRight;
    }
    b->SetCutFlags(cut);
    b->SetPosition(x + x0 + insetLeft - ScrollOffset, rowTop);
    x += width;
  }
  for (TThemedTabArrow* a : Arrows) {
    TRect r;
    Theme->ArrowRect(Frame(), size, r, TabPosition, a->Which);
    a->SetBounds(r);
    a->SetShown(mArrows);
  }
}

bool TThemedTabControl::StretchLayout() {
  TRect row;
  Theme->RowRect(Frame(), TPoint{mWidth, mHeight}, row, TabPosition, false);
  int32_t insetLeft = 0, insetRight = 0;
  Theme->RowInsets(insetLeft, insetRight);
  const int32_t left = row.Left + insetLeft, right = row.Right - insetRight, w = right - left;
  std::vector<TThemedPage*> shown;
  int32_t sum = 0;
  for (TThemedPage* p : Pages)
    if (p->TabVisible) {
      shown.push_back(p);
      sum += p->Button->Width();
    }
  // Declines before any shared state is changed, so ScrollLayout starts from the old offset. Past
  // this point there is at least one tab, and the division below is sound.
  if (shown.empty() || w >= sum) return false;
  mArrows = false;
  mRow = row;
  ScrollOffset = 0;
  const int32_t n = static_cast<int32_t>(shown.size());
  const float share = static_cast<float>(w) / static_cast<float>(n);
  const int32_t h = TabHeight();
  const int32_t rowTop = TabPosition == kTabsBottom ? row.Top : row.Bottom - h;
  std::vector<int32_t> starts(shown.size()), widths(shown.size());
  for (int32_t k = 0; k < n; ++k) {
    const float a = static_cast<float>(k) * share, b = static_cast<float>(k + 1) * share;
    // Starts are rounded from the exact multiple, so errors do not add up. A width of 100 for
    // three tabs from 0 gives starts 0, 33 and 67 and widths 33, 34 and 33.
    starts[k] = left + static_cast<int32_t>(std::lround(a));
    widths[k] = static_cast<int32_t>(std::lround(b - a));
    // Rounding may leave a gap or an overlap: the previous tab closes it.
    if (k > 0) widths[k - 1] = starts[k] - starts[k - 1];
  }
  // The last tab takes what is left, so the row ends exactly at its right edge.
  widths[n - 1] = right - starts[n - 1];
  for (int32_t k = 0; k < n; ++k) {
    TThemedTabButton* button = shown[k]->Button;
    shown[k]->ScrolledOut = false;
    button->SetCutFlags(0);
    button->AssignedWidth = widths[k];
    button->SetBounds(TRect{starts[k], rowTop, starts[k] + widths[k], rowTop + h});
  }
  for (TThemedTabArrow* a : Arrows) a->SetShown(false);
  return true;
}

void TThemedTabControl::AssignEdgeStates() {
  std::vector<TThemedPage*> shown;
  // Hidden tabs are passed over, so the first and last states go to the outermost visible tabs.
  for (TThemedPage* p : Pages)
    if (p->TabVisible) shown.push_back(p);
  if (shown.empty()) return;
  if (shown.size() == 1) {
    shown[0]->Button->SetEdgeState(Theme->LoneEdgeState(Alignment));
    return;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    TThemedTabButton* b = shown[i]->Button;
    TRect r;
    b->GetBoundsRect(r);
    if (i == 0) b->SetEdgeState(Theme->TouchesEdge(r, mRow, mArrows) ? kEdgeFirstTouching : kEdgeFirst);
    else if (i + 1 == shown.size()) b->SetEdgeState(Theme->TouchesEdge(r, mRow, mArrows) ? kEdgeLastTouching : kEdgeLast);
    else b->SetEdgeState(kEdgeMiddle);
  }
}

// Moves ScrollOffset only; the caller must call Relayout when the answer is true. It relies on the
// flags of the last layout, and a tab wholly in view gives false.
bool TThemedTabControl::ScrollToTab(TThemedPage* page) {
  if (!page || !page->TabVisible || (!page->ScrolledOut && page->Button->CutFlags == 0)) return false;
  TRect row;
  Theme->RowRect(Frame(), TPoint{mWidth, mHeight}, row, TabPosition, mArrows);
  const int32_t w = row.Right - row.Left;
  int32_t x = 0;
  TThemedPage* last = nullptr;
  TThemedPage* first = nullptr;
  for (TThemedPage* p : Pages)
    if (p->TabVisible) {
      if (!first) first = p;
      last = p;
    }
  for (TThemedPage* p : Pages) {
    if (p == page) break;
    if (p->TabVisible) x += p->Button->Width();
  }
  const int32_t tabEnd = x + page->Button->Width();
  // With a row of 100 and offset 0, a tab from 120 to 160 moves the offset to 60. The margin on
  // top lets part of the next tab show; the last tab has none after it.
  if (x >= ScrollOffset && tabEnd > ScrollOffset + w) ScrollOffset = tabEnd - w + (page == last ? 0 : kTabScrollMargin);
  else if (x < ScrollOffset) ScrollOffset = page == first ? 0 : std::max(x - kTabScrollMargin, 0);
  return true;
}

void TThemedTabControl::ArrowStep(int32_t which) {
  std::vector<TThemedPage*> shown;
  for (TThemedPage* p : Pages)
    if (p->TabVisible) shown.push_back(p);
  TThemedPage* target = nullptr;
  if (which == 1) {
    // Left: the first tab in view when it is cut, else the nearest one out of view before it.
    for (size_t i = 0; i < shown.size(); ++i)
      if (!shown[i]->ScrolledOut) {
        if (shown[i]->Button->CutFlags & kCutLeft) target = shown[i];
        else if (i > 0) target = shown[i - 1];
        break;
      }
  } else {
    // The mirror of the left step, from the end: the last tab in view when it is cut, else the
    // next one after it. Testing before counting down lets the unsigned index reach 0.
    for (size_t i = shown.size(); i-- > 0;)
      if (!shown[i]->ScrolledOut) {
        if (shown[i]->Button->CutFlags & kCutRight) target = shown[i];
        else if (i + 1 < shown.size()) target = shown[i + 1];
        break;
      }
  }
  // There is no target at the end of the row, and the step then does nothing.
  if (target && ScrollToTab(target)) {
    Relayout();
    Invalidate();
  }
}

void TThemedTabControl::SetActivePage(TFramePage* framePage) {
  auto* page = dynamic_cast<TThemedPage*>(framePage);
  // A page of another class is ignored, while null deselects the active page.
  if (page == Active || (framePage && !page)) return;
  TThemedPage* old = Active;
  // Asked before the old page is disabled, so that the new page can take over the focus at the
  // end.
  const bool hadFocus = old && (old->Focused() || FocusedChild() == old);
  if (old) {
    old->Selected = false;
    old->Button->PlaceCaption();
    old->Button->DropImage();
    old->SetEnabled(false);
    ClipFrameTo(old, TRect{});
  }
  Active = page;
  if (page) {
    // The scrolling comes first, so the caption and image below are made for the tab's final cut
    // and position.
    if (ScrollToTab(page)) Relayout();
    page->Selected = true;
    // After Selected is set, because the caption's shift and the image's state depend on it.
    page->Button->PlaceCaption();
    page->Button->DropImage();
    page->SetEnabled(true);
    TRect r;
    Theme->PageRect(Frame(), TPoint{mWidth, mHeight}, TabPosition, r);
    page->SetBounds(r);
    ClipFrameTo(page, TRect{0, 0, page->Width(), page->Height()});
  }
  // Reported once both pages are in their new state; the focus moves only afterwards.
  Change(nullptr);
  Invalidate();
  if (page && (hadFocus || FocusPageOnSelect)) SetFocusedChild(page);
}

bool TThemedTabControl::IsPageSwitchKey(TKeyboardData* key, bool& forward) {
  if (key->Kind != kKeyRecordChar || key->Key != kTabKey) return false;
  // Only the low four modifier bits count. Ctrl alone (8) goes forward, Ctrl with Shift (10) goes
  // back, and another combination is not a page switch.
  const uint8_t mods = key->Modifiers & 0x0F;
  if (mods == kCtrlBit) forward = true;
  else if (mods == (kCtrlBit | kShiftBit)) forward = false;
  else return false;
  return true;
}

void TThemedTabControl::UnhandledKey(TKeyboardData* key) {
  TFrameTabControl::UnhandledKey(key);
  bool forward = true;
  if (key->Handled || !IsPageSwitchKey(key, forward)) return;
  // Taken even when no page can be switched to.
  key->Handled = true;
  const int32_t n = PageCount();
  if (n == 0) return;
  const auto at = std::find(Pages.begin(), Pages.end(), Active);
  // Without an active page both directions select the first page with a visible tab.
  if (at == Pages.end()) {
    for (TThemedPage* p : Pages)
      if (p->TabVisible) return SetActivePage(p);
    return;
  }
  const int32_t start = static_cast<int32_t>(at - Pages.begin());
  for (int32_t step = 1; step < n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: one step back from
    // page 0 of 4 gives -1, then 3.
    const int32_t i = ((forward ? start + step : start - step) % n + n) % n;
    if (Pages[static_cast<size_t>(i)]->TabVisible) return SetActivePage(Pages[static_cast<size_t>(i)]);
  }
}

void TThemedTabControl::RunAutoSize() {
  if (!AutoSizeBits) return;
  TRect page;
  Theme->PageRect(Frame(), TPoint{mWidth, mHeight}, TabPosition, page);
  Common->UpdateContentBounds();
  TRect u = Common->ContentBounds;
  for (TThemedPage* p : Pages) {
    p->UpdateContentBounds();
    u.Right = std::max(u.Right, p->ContentBounds.Right);
    u.Bottom = std::max(u.Bottom, p->ContentBounds.Bottom);
  }
  int32_t w = mWidth, h = mHeight;
  // Takes away the unused space: a control 300 wide with a page of 290 and content up to 200
  // becomes 300 - 90 = 210. Content up to 320 makes the space negative and the control grows to
  // 330.
  if (AutoSizeBits & kTabAutoWidth) w = std::max(mWidth - ((page.Right - page.Left) - u.Right), kMinAutoSize);
  if (AutoSizeBits & kTabAutoHeight) h = std::max(mHeight - ((page.Bottom - page.Top) - u.Bottom), kMinAutoSize);
  SetSize(w, h);
}

void TThemedTabControl::PlacePages() {
  TRect r;
  Theme->PageRect(Frame(), TPoint{mWidth, mHeight}, TabPosition, r);
  Common->SetBounds(r);
  if (Active) {
    Active->SetBounds(r);
    ClipFrameTo(Active, TRect{0, 0, Active->Width(), Active->Height()});
  }
  // Inactive pages get the rectangle too, but their empty clip stays, so they remain hidden.
  for (TThemedPage* p : Pages)
    if (p != Active) p->SetBounds(r);
}

void TThemedTabControl::AfterResize() {
  Relayout();
  ReleaseRef(Background);
  PlacePages();
  ClipFrameTo(this, TRect{0, 0, mWidth, mHeight});
  TFrameTabControl::AfterResize();
}

void TThemedTabControl::SettingsChanged() {
  TFrameTabControl::SettingsChanged();
  ReleaseRef(Background);
  // The images show the old settings, and tab sizes may differ under the new ones.
  for (TThemedPage* p : Pages) p->Button->DropImage();
  Relayout();
}

void TThemedTabControl::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, mWidth, mHeight};
  if (!Background) {
    std::u16string name;
    Theme->StateName(0, TabPosition, name);
    // Rendered for the row height of the last layout, which is why Relayout drops it.
    Background = Theme->RenderBackground(name, mRow.Bottom - mRow.Top, BackgroundOffset, TPoint{mWidth, mHeight});
  }
  if (Background) surface->DrawBitmap(Background, client, BackgroundOffset.X, BackgroundOffset.Y);
  // Tabs clipped across to the row; the selected one last, over its neighbours.
  const TRect clip{mRow.Left, 0, mRow.Right, mHeight};
  // The image offset is added to the button's position, so an image larger than its button can
  // reach over the neighbouring tabs.
  auto draw = [&](TThemedPage* p) {
    TThemedTabButton* b = p->Button;
    TImage* image = b->Image();
    if (!image) return;
    TPoint at;
    b->GetPosition(at);
    surface->DrawBitmap(image, clip, at.X + b->ImageOffset.X, at.Y + b->ImageOffset.Y);
  };
  for (TThemedPage* p : Pages)
    if (p->TabVisible && !p->ScrolledOut && p != Active) draw(p);
  if (Active && Active->TabVisible && !Active->ScrolledOut) draw(Active);
}

TFrameTabControl* CreateThemedTabControl(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  int32_t index = 0;
  TFrameTabControlTheme* theme = nullptr;
  if (s->ThemeList()->FindClass<TFrameTabControlTheme>(index))
    theme = static_cast<TFrameTabControlTheme*>(s->ThemeList()->GetItem(index));
  else if (s == GlobalDefaultStyles() && TabsThemeHook)
    theme = TabsThemeHook(s);
  // The previous creator gets the styles as they were passed, null included, and not the default
  // put in their place.
  if (!theme) return PreviousTabControlCreator ? PreviousTabControlCreator(frame, styles) : nullptr;
  return New<TThemedTabControl>(frame, theme, s);
}

void InstallThemedTabControl() {
  // A second installation would store this creator as its own predecessor, and a missing theme
  // would then make it call itself without end.
  if (AllocFrameTabControl == &CreateThemedTabControl) return;
  PreviousTabControlCreator = AllocFrameTabControl;
  AllocFrameTabControl = &CreateThemedTabControl;
}

}  // namespace slm
