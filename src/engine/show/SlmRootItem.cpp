/*
 * Chooses what one frame shows and draws it. SetSlides keeps the last frame's items for
 * comparison, finds the newest slide that has started, adds the one before it while a transition
 * runs, and records in Changed whether the selection or the filter time differs. IsChanged then
 * also asks the items themselves, Draw paints the selection, and FrameDone passes the end of the
 * frame on to the same items. All three work on the state SetSlides left, so it has to run first.
 */
#include "engine/show/SlmRootItem.h"

#include <algorithm>
#include <vector>

#include "engine/timing/kvSlmSource2.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {

void TRootItem::SetItem(size_t index, TDrawItem* item) {
  if (Items.size() <= index) Items.resize(index + 1, nullptr);
  Items[index] = item;
  // A slot beyond the end of the previous list counts as a change even for a null item, so growing
  // from two items to three redraws the frame.
  if (index >= PreviousItems.size() || PreviousItems[index] != item) Changed = true;
}

void TRootItem::SetFilter(TSlmFilter* filter) {
  Filter = filter;
  const double time = filter != nullptr ? filter->Time : 0;
  if (time != FilterTime) Changed = true;
  FilterTime = time;
}

bool TRootItem::SetSlides(TObject* const* containers, int32_t count, TObject* overlay) {
  std::vector<TDrawContainer*> typed;
  for (int32_t i = 0; i < count; ++i) typed.push_back(dynamic_cast<TDrawContainer*>(containers[i]));
  if (std::find(typed.begin(), typed.end(), nullptr) != typed.end()) return false;
  return SetSlides(typed.data(), count, dynamic_cast<TDrawItem*>(overlay));
}

void InstallProxyRootItem() {
  ProxyRootItemCreator = []() -> TProxyRootItem* { return New<TRootItem>(false); };
}

bool TRootItem::SetSlides(TDrawContainer* const* containers, int32_t count, TDrawItem* overlay) {
  PreviousItems = std::move(Items);
  Items.clear();
  Filter = nullptr;
  Changed = false;
  TransitionActive = false;
  if (containers == nullptr || count <= 0) {
    SetFilter(nullptr);
    return false;
  }
  const double t = containers[0]->ShowTime();
  int32_t last = -1;
  // The containers are in play order, so the last one that has started wins: with starts 0, 5000
  // and 9000 and t = 6000, last becomes 1.
  for (int32_t i = 0; i < count; ++i)
    if (containers[i]->Start <= t) last = i;
  if (last < 0) {
    SetFilter(nullptr);
    return false;
  }
  int32_t first = last;
  if (last > 0 && containers[last]->Filter) {
    const TDrawContainer* before = containers[last - 1];
    if (before->Start <= t && t <= before->VisibleEnd) first = last - 1;
  }
  // The newest slide's time stops at its VisibleEnd, while an outgoing slide gets the plain show
  // time.
  for (int32_t i = first; i <= last; ++i)
    containers[i]->UpdateTime(i == last ? std::min(t, containers[i]->VisibleEnd) : t);

  TDrawContainer* incoming = containers[last];
  if (first < last && incoming->Filter && incoming->Filter->Effect) {
    SetItem(0, containers[first]->Slide.Get());
    SetItem(1, incoming->Slide.Get());
    SetItem(2, overlay);
    SetFilter(incoming->Filter.Get());
    TransitionActive = true;
  } else {
    SetItem(0, containers[first]->Slide.Get());
    SetItem(1, overlay);
    SetFilter(nullptr);
  }
  return true;
}

bool TRootItem::IsChanged() {
  if (Changed || StateChanged) return true;
  for (TDrawItem* item : Items)
    if (item != nullptr && item->IsChanged()) return true;
  return false;
}

void TRootItem::FrameDone(TDeviceDrawer* drawer) {
  for (TDrawItem* item : Items)
    if (item != nullptr) item->FrameDone(drawer);
  if (TransitionActive && Filter != nullptr && Filter->Filter) Filter->Filter->FrameDone(drawer);
}

void TRootItem::DrawHiderArea(TDeviceDrawer* drawer) {
  if (DrawHider)
    drawer->FillOutsideView(0xFF000000u | (uint32_t(HiderColor.R) << 16) | (uint32_t(HiderColor.G) << 8) | HiderColor.B);
}

void TRootItem::Draw(TDeviceDrawer* drawer) {
  try {
    if (Items.empty()) return;
    const bool sharpen = Sharpen > 0;
    if (sharpen) drawer->BeginRenderToTexture();
    const size_t last = Items.size() - 1;
    size_t next = 0;
    if (Filter != nullptr && Items.size() >= 2) {
      drawer->DrawTransition(Items[0], Items[1], Filter);
      next = 2;
    }
    // The last slot belongs to the overlay, which is drawn after the sharpening pass has ended and
    // so stays unsharpened.
    for (size_t i = next; i < last; ++i)
      if (Items[i] != nullptr) drawer->DrawItem(Items[i]);
    if (sharpen) drawer->EndRenderToTexture(Sharpen);
    if (Items[last] != nullptr) drawer->DrawItem(Items[last]);
    else DrawHiderArea(drawer);
  } catch (...) {  // a failed frame is skipped; the next one draws again
  }
}

}  // namespace slm
