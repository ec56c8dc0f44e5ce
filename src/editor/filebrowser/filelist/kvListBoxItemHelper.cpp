/*
 * Puts off building a row's children until the row is in the viewport. Moves and resizes of the
 * content, and resizes of the list, lead HandleEvent to RealizeVisible, which asks VisibleRange
 * which rows to build. Rows and viewport are compared in the box's coordinates. Once Box is nil
 * these methods do nothing.
 */
#include "editor/filebrowser/filelist/kvListBoxItemHelper.h"

#include "foundation/core/kvLists.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
bool RectsOverlap(const TRect& a, const TRect& b) {
  // The comparisons are strict: 0 to 10 and 10 to 20 do not overlap.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect RectInAncestor(TFrameControl* control, TFrameControl* ancestor) {
  TRect rect{0, 0, control->Width(), control->Height()};
  // Adds each control's position up to, but not including, the ancestor. A row at 100 in a list at
  // 0 whose content is scrolled to -60 comes out at 40.
  for (TFrameControl* c = control; c && c != ancestor; c = c->Parent()) {
    TPoint at;
    c->GetPosition(at);
    rect.Left += at.X, rect.Right += at.X;
    rect.Top += at.Y, rect.Bottom += at.Y;
  }
  return rect;
}

TListBoxItemHelper::TListBoxItemHelper(TFrameListBox* box) : Box(box) {
  box->TagList()->Add(this);
  box->Events()->AddHandler(kCtlDestroying, this);
  if (box->Content) box->Content->Events()->AddHandlers({kCtlAfterMove, kCtlAfterResize, kCtlDestroying}, this);
  // The box sizes its content before the list, whose rows are laid out only then.
  if (box->List) box->List->Events()->AddHandler(kCtlAfterResize, this);
}

void TListBoxItemHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  (void)param;
  if (code == kCtlDestroying) {
    Box = nullptr;
    return;
  }
  if ((code == kCtlAfterMove || code == kCtlAfterResize) && Box && (sender == Box->Content || sender == Box->List))
    RealizeVisible();
}

bool TListBoxItemHelper::VisibleRange(int32_t& first, int32_t& last) {
  first = last = -1;
  if (!Box || !Box->List || !Box->ClipPanel) return false;
  TFrameList* list = Box->List;
  const TRect view = RectInAncestor(Box->ClipPanel, Box);
  int32_t low = 0, high = list->Count() - 1, hit = -1;
  // Binary search for one row in view, which relies on rows being stacked downwards in index
  // order; the range then grows from that row both ways. With rows 20 high, the content at -6000
  // and a viewport from 0 to 200, the result is 300 to 309.
  while (low <= high) {
    const int32_t m = (low + high) / 2;
    TFrameListItem* row = list->GetItem(m);
    if (!row) break;
    const TRect rect = RectInAncestor(row, Box);
    if (RectsOverlap(rect, view)) {
      hit = m;
      break;
    }
    if (low >= high) break;
    if (view.Bottom <= rect.Top) high = m - 1;
    else low = m + 1;
  }
  if (hit < 0) return false;
  first = last = hit;
  auto inView = [&](int32_t i) {
    TFrameListItem* row = list->GetItem(i);
    return row && RectsOverlap(RectInAncestor(row, Box), view);
  };
  while (first > 0 && inView(first - 1)) --first;
  while (last < list->Count() - 1 && inView(last + 1)) ++last;
  return true;
}

void TListBoxItemHelper::RealizeVisible() {
  if (!Box || !Box->List || !Box->Content || !Box->ClipPanel || mRealizing) return;
  // Realizing changes the rows' children, which resizes the content and would call us again.
  mRealizing = true;
  TFrameList* list = Box->List;
  list->BeginUpdate();
  int32_t first = 0, last = list->Count() - 1;
  // Content shorter than the viewport skips the search and keeps the full range. When no row is in
  // view, 0 and -1 make the loop below run zero times.
  if (Box->Content->Height() >= Box->ClipPanel->Height() && !VisibleRange(first, last)) first = 0, last = -1;
  for (int32_t i = first; i <= last; ++i)
    if (auto* row = dynamic_cast<TFrameListBoxItem*>(list->GetItem(i))) row->Realize();
  // The flag is cleared only after EndUpdate, so resizes raised while the list settles are ignored
  // too.
  list->EndUpdate();
  mRealizing = false;
}

}  // namespace slm
