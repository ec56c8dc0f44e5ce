/*
 * Fits a scroll area around one item list, turns that list's events into scrolling and focus
 * moves, draws a bordered panel that sizes its first child, and orders names by their digit and
 * text runs. InitList creates the list and registers the box as its handler; from then on
 * HandleEvent receives the list's changes, unhandled keys, wheel records and focus moves. FitList
 * resizes content and list whenever the list changes or the box is resized. Scrolling moves the
 * content panel, whose position is the negative of the scroll offset.
 */
#include "toolkit/lists/kvFrameListBox.h"

#include <algorithm>

#include "foundation/text/kvCaseFolding.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

namespace {


bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The end of the run (all digits or all others) that starts at the position.
size_t RunEnd(const std::u16string& s, size_t start) {
  // The start must lie inside the string; the loop condition in CompareNamesNatural ensures it.
  // "img12b" splits into "img", "12" and "b".
  const bool digits = IsDigit(s[start]);
  size_t end = start + 1;
  while (end < s.size() && IsDigit(s[end]) == digits) ++end;
  return end;
}

int CompareCodes(const std::u16string& a, size_t ia, const std::u16string& b, size_t ib, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (a[ia + k] != b[ib + k]) return a[ia + k] < b[ib + k] ? -1 : 1;
  return 0;
}

// Never converts the digits to a number, so long runs cannot overflow. With leading zeros skipped,
// the longer rest is the larger value: "010" against "9" leaves two digits against one and answers
// 1.
int CompareDigitRuns(const std::u16string& a, size_t ia, size_t ea, const std::u16string& b, size_t ib, size_t eb) {
  // In runs of equal length code order is already value order, so zeros need no skipping.
  if (ea - ia == eb - ib) return CompareCodes(a, ia, b, ib, ea - ia);
  size_t za = ia, zb = ib;
  while (za < ea && a[za] == u'0') ++za;
  while (zb < eb && b[zb] == u'0') ++zb;
  if (ea - za != eb - zb) return ea - za < eb - zb ? -1 : 1;
  if (int c = CompareCodes(a, za, b, zb, ea - za)) return c;
  // More leading zeros first.
  return (za - ia) > (zb - ib) ? -1 : 1;
}

}  // namespace

int CompareNamesNatural(const std::u16string& a, const std::u16string& b) {
  size_t ia = 0, ib = 0;
  int caseDifference = 0;
  while (ia < a.size() && ib < b.size()) {
    const size_t ea = RunEnd(a, ia), eb = RunEnd(b, ib);
    int c;
    if (IsDigit(a[ia]) && IsDigit(b[ib])) {
      c = CompareDigitRuns(a, ia, ea, b, ib, eb);
    } else {
      c = CompareTextRangeW(a, static_cast<int>(ia) + 1, static_cast<int>(ea - ia), b, static_cast<int>(ib) + 1,
                            static_cast<int>(eb - ib));
      // A case difference is only remembered, so later runs can still decide: "File2" against
      // "file1" answers 1 from the digits, while "File2" against "file2" ends with the remembered
      // -1.
      if (c == 0 && caseDifference == 0) caseDifference = CompareCodes(a, ia, b, ib, ea - ia);
    }
    // A tie broken by leading zeros also returns here at once, so "a01z" comes before "a1b".
    if (c != 0) return c < 0 ? -1 : 1;
    ia = ea;
    ib = eb;
  }
  if (ia < a.size()) return 1;
  if (ib < b.size()) return -1;
  return caseDifference;
}

// --- list box ------------------------------------------------------------------------------------

TFrameListBox* CreateFrameListBox(TDrawFrame* parent, const std::string& name) {
  if (!parent) return nullptr;
  auto* box = New<TFrameListBox>(parent->InsertFrameAfter(nullptr), nullptr);
  box->Name = name;
  return box;
}

TFrameListBox::TFrameListBox(TDrawFrame* frame, TListTheme* theme) : TFrameScrollBox(frame) { InitList(theme); }

// Leaves List null until the descendant calls InitList. While a base constructor runs, a virtual
// call cannot reach the descendant's CreateList, so calling InitList here would build the wrong
// list class.
TFrameListBox::TFrameListBox(TDrawFrame* frame, TDeferList) : TFrameScrollBox(frame) {}

void TFrameListBox::InitList(TListTheme* theme) {
  ClipPanel->SetColor(GetStyles()->WindowColor);
  if (theme) List = CreateList(CreateChildFrame(), theme);
  else List = CreateFrameList(Content->Frame(), "list");
  List->Name = "list";
  List->SetColor(0);
  List->Events()->AddHandlers({kCtlChange, kCtlMouse, kCtlUnhandledKey, kCtlFocusedChildChanged}, this);
  // A parent that sized the box while it was being built (a list frame aligning its child) did so
  // before the panels existed.
  if (mWidth > 0 || mHeight > 0) TFrameListBox::AfterResize();
  else FitList();
}

TFrameList* TFrameListBox::CreateList(TDrawFrame* frame, TListTheme* theme) { return New<TFrameList>(frame, theme); }

int32_t TFrameListBox::PtInControl(int32_t x, int32_t y) {
  return FocusOnClick ? TFrameControl::PtInControl(x, y) : 0;
}

int32_t TFrameListBox::GetPreferredWidth() {
  // The difference between box and clip panel is the width the list cannot use. A 200 wide box
  // with a 183 wide panel and a list preferring 120 answers 137.
  return (List ? List->GetPreferredWidth() : 0) + mWidth - (ClipPanel ? ClipPanel->Width() : 0);
}

void TFrameListBox::MouseEvent(TMouseData* mouse) {
  if (FocusOnClick && mouse->Kind == kMouseDown && !mouse->Captured && List && List->TabStopFlag) List->SetFocus();
  TFrameScrollBox::MouseEvent(mouse);
}

void TFrameListBox::AfterResize() {
  // The base goes first because FitList measures against the clip panel.
  TFrameScrollBox::AfterResize();
  FitList();
}

void TFrameListBox::FitList() {
  // Resizing the content or the list can raise events that lead back here. Such a nested call
  // returns at once and is not repeated later; TLeave lowers the count however the function is
  // left.
  if (!List || !Content || !ClipPanel || mFitting) return;
  ++mFitting;
  struct TLeave {
    int32_t& Count;
    ~TLeave() { --Count; }
  } leave{mFitting};
  TPoint p{List->GetPreferredWidth(), 0};
  p.Y = List->GetPreferredHeight(p.X);
  Content->SetSizePt(p);
  TPoint pos;
  const int32_t visibleWidth = ClipPanel->Width();
  // Content narrower than the view is widened to it and moved to the left edge. With a 183 wide
  // view and a list preferring 120 by 400, the content becomes 183 by 400 while p, and so the
  // list, stays 120 wide unless ListFillsContent is set.
  if (Content->Width() < visibleWidth) {
    Content->SetSize(visibleWidth, Content->Height());
    Content->GetPosition(pos);
    Content->SetPosition(0, pos.Y);
  } else if (FitContentWidth && Content->Width() > visibleWidth) {
    Content->SetSize(visibleWidth, Content->Height());
    Content->GetPosition(pos);
    Content->SetPosition(0, pos.Y);
    p = {Content->Width(), Content->Height()};
  }
  // Everything fits vertically, so an earlier scroll offset must be dropped or the top items would
  // stay out of view.
  if (ClipPanel->Height() >= Content->Height()) {
    Content->GetPosition(pos);
    Content->SetPosition(pos.X, 0);
  }
  if (ListFillsContent) List->SetSize(Content->Width(), Content->Height());
  else List->SetSizePt(p);
  // Only the content is cut here; the list was sized above and keeps its full width.
  if (LimitContentWidth && p.X > ClipPanel->Width()) {
    p.X = ClipPanel->Width();
    Content->SetSizePt(p);
  }
  // The line step is the average item height, so 20 items in 400 pixels give 20. The count test
  // also prevents a division by zero.
  if ((Options & kListBoxItemSteps) && List->Count() > 0)
    SetVertSteps(TPoint{Content->Height() / List->Count(), ClipPanel->Height()});
}

void TFrameListBox::ScrollIntoView(const TRect& rect) {
  if (!Content) return;
  const int32_t top = VisibleTop();
  const int32_t height = VisibleHeight();
  int32_t offset = top;
  // Moves only as far as needed. With top 40 and height 100, a rectangle from 150 to 170 gives
  // offset 70, which puts its bottom on the lower edge.
  if (rect.Top < top) offset = rect.Top;
  else if (rect.Bottom >= top + height) offset = rect.Bottom - height;
  if (offset != top) Content->SetPosition(-HorzOffset(), -offset);
}

void TFrameListBox::ScrollFocusedIntoView() {
  if (!List) return;
  TFrameListItem* item = List->FocusedItem();
  if (!item) return;
  TRect r;
  item->GetBoundsRect(r);
  // Item bounds are relative to the list, so the list's position is added to get content
  // coordinates.
  TPoint listPos;
  List->GetPosition(listPos);
  ScrollIntoView(OffsetRectBy(r, listPos.X, listPos.Y));
}

// Goes first to the last item that fits the view, and from there a further page. With 20 pixel
// items in a 100 pixel view at the top, Page Down from item 1 reaches item 4, and the next press
// reaches item 8. The key counts as handled even when the focus cannot move.
bool TFrameListBox::PageKey(bool down) {
  TFrameListItem* focused = List->FocusedItem();
  if (!focused) {
    List->SetFocusedChild(List->FindNextItem(nullptr));
    return true;
  }
  ScrollFocusedIntoView();
  TRect own;
  focused->GetBoundsRect(own);
  // Walks from the focused item until one crosses the edge, passing over hidden and unselectable
  // items. If none qualifies, the answer is the focused item itself.
  auto choose = [&](int32_t low, int32_t high) {
    TFrameListItem* chosen = focused;
    for (int32_t i = focused->Index; i >= 0 && i < List->Count(); i += down ? 1 : -1) {
      TFrameListItem* item = List->GetItem(i);
      if (!item->IsVisible() || !item->IsSelectable()) continue;
      TRect r;
      item->GetBoundsRect(r);
      if (down ? r.Bottom > high : r.Top < low) break;
      chosen = item;
    }
    return chosen;
  };
  const int32_t top = VisibleTop(), height = VisibleHeight();
  TFrameListItem* chosen = choose(top, top + height);
  // The focus is already at the edge of the view, so the page is now measured from the item's own
  // bounds.
  if (chosen == focused)
    chosen = down ? choose(own.Top, own.Top + height) : choose(own.Bottom - height, own.Bottom);
  List->SetFocusedChild(chosen);
  return true;
}

void TFrameListBox::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameScrollBox::HandleEvent(sender, code, param);
  // List is still null while the box is being built, and the base's own senders end here.
  if (!List || sender != List) return;
  switch (code) {
    case kCtlChange:
      FitList();
      break;
    case kCtlFocusedChildChanged:
      ScrollFocusedIntoView();
      break;
    case kCtlUnhandledKey: {
      auto* key = static_cast<TKeyboardData*>(param);
      if (!key || key->Kind != kKeyRecordDown) break;
      const bool ctrl = (key->Modifiers & kModifierCtrl) != 0;
      // With Ctrl held the page keys stay unhandled, as does Ctrl+A in a list without MultiSelect.
      if ((key->Key == platform::VK_NEXT || key->Key == platform::VK_PRIOR) && !ctrl) key->Handled = PageKey(key->Key == platform::VK_NEXT);
      else if (key->Key == u'A' && ctrl && List->MultiSelect) {
        List->SelectAll();
        key->Handled = true;
      }
      break;
    }
    case kCtlMouse: {
      auto* mouse = static_cast<TMouseData*>(param);
      if (!mouse || mouse->Kind != kMouseWheel || Content->Height() <= VisibleHeight()) break;
      // VertSteps holds the line step in X and the page step in Y.
      const int32_t step =
          (Options & kListBoxWheelByLineStep) ? VertSteps.X : List->Theme->GetItemHeight(Frame());
      TPoint pos;
      Content->GetPosition(pos);
      // Positive wheel steps move the content down, towards its start: from -60, one step of 20
      // gives -40.
      Content->SetPosition(pos.X, pos.Y + mouse->WheelSteps * step);
      UpdateScrollBars();
      break;
    }
    default:
      break;
  }
}

// --- list frame ----------------------------------------------------------------------------------

TListBoxFrame* CreateListBoxFrame(TDrawFrame* parent, const std::string& name) {
  if (!parent) return nullptr;
  auto* frame = New<TListBoxFrame>(parent->InsertFrameAfter(nullptr), GetListTheme(parent));
  frame->Name = name;
  return frame;
}

TListBoxFrame::TListBoxFrame(TDrawFrame* frame, TListTheme* theme) : TFrameControl(frame), Theme(theme) {
  // The frame holds its own reference to the theme, which Dispose gives back.
  if (Theme) Theme->AddRef();
}

void TListBoxFrame::Dispose() {
  if (!mReleased) ReleaseRef(Theme);
  TFrameControl::Dispose();
}

void TListBoxFrame::Paint(TDrawSurface* surface) {
  const int32_t w = mWidth, h = mHeight;
  if (AlphaOf(Color) != 0) surface->FillRect(TRect{0, 0, w, h}, Color);
  const TArgbColor border = CustomBorder ? BorderColor : (Theme ? Theme->BorderColor : GetStyles()->FrameColor);
  surface->FillRect(TRect{0, 0, w, 1}, border);
  // The sides leave out the top and bottom rows, so a translucent border is not blended twice at
  // the corners.
  surface->FillRect(TRect{0, 1, 1, h - 1}, border);
  surface->FillRect(TRect{w - 1, 1, w, h - 1}, border);
  surface->FillRect(TRect{0, h - 1, w, h}, border);
  if (!CustomBorder) {
    const TArgbColor light = GetStyles()->HighlightEdgeColor;
    // These light lines lie one pixel outside the control's right and bottom edges, which is why
    // Invalidate reaches to w + 1 and h + 1.
    surface->FillRect(TRect{w, 0, w + 1, h + 1}, light);
    surface->FillRect(TRect{0, h, w, h + 1}, light);
  }
}

void TListBoxFrame::Invalidate() {
  const int32_t w = mWidth, h = mHeight;
  if (AlphaOf(Color) == 255) {
    InvalidateRect(TRect{0, 0, w + 1, h + 1});
    return;
  }
  InvalidateRect(TRect{0, 0, w, 1});
  InvalidateRect(TRect{0, 0, 1, h});
  InvalidateRect(TRect{w - 1, 0, w + 1, h + 1});
  InvalidateRect(TRect{0, h - 1, w + 1, h + 1});
}

void TListBoxFrame::SettingsChanged() {
  TFrameControl::SettingsChanged();
  Invalidate();
}

void TListBoxFrame::SetColor(TArgbColor colour) {
  if (colour == Color) return;
  // Invalidate covers the interior only for an opaque Color, so it runs with both the old and the
  // new one. Without this first call, a change from opaque to transparent would leave the old fill
  // standing.
  Invalidate();
  Color = colour;
  Invalidate();
}

void TListBoxFrame::SetBorderColor(TArgbColor colour) {
  // Must be read before CustomBorder is set, since the colour shown so far may be the theme's.
  const TArgbColor old = CustomBorder ? BorderColor : (Theme ? Theme->BorderColor : 0);
  BorderColor = colour;
  CustomBorder = true;
  if (!SameRGB(old, colour) && (AlphaOf(old) != 0 || AlphaOf(colour) != 0)) Invalidate();
}

void TListBoxFrame::ChildAdded(TFrameControl* child) {
  TFrameControl::ChildAdded(child);
  AlignChild();
}

void TListBoxFrame::AfterResize() {
  AlignChild();
  TFrameControl::AfterResize();
}

void TListBoxFrame::AlignChild() {
  TFrameControl* child = FirstChild();
  if (!child) return;
  // The maximum keeps the rectangle from turning inside out: at width 3 with borders of 2, left
  // and right are both 2.
  child->SetBounds(TRect{Borders.Left, Borders.Top, std::max(mWidth - Borders.Right, Borders.Left),
                         std::max(mHeight - Borders.Bottom, Borders.Top)});
}

}  // namespace slm
