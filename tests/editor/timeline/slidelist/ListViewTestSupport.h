// Helpers of the virtual list view tests: a view on a tree of its own with plain coloured items,
// mouse and key input with modifier keys, and the selection as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/lists/ListViewTestFixture.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

// The middle of an item on the screen.
inline TPoint ItemCentre(TVirtualListView* view, int32_t index) {
  TFrameControl* c = view->Items(index);
  TPoint at;
  c->ClientToScreen(c->Width() / 2, c->Height() / 2, at);
  return at;
}

class ListViewTest : public ListViewFixture<TVirtualListView, 10> {
 protected:
  void TearDown() override {
    tree.reset();
    ControlsTest::TearDown();
  }
  // A view of the size at (0, 0) of a tree of 1000 x 800 with count items of the size.
  TVirtualListView* MakeView(int32_t width, int32_t height, bool vertical, int32_t count, TPoint itemSize = {100, 80}) {
    return MakeViewOf<TVirtualListView>(width, height, vertical, count, itemSize);
  }
  template <class V>
  V* MakeViewOf(int32_t width, int32_t height, bool vertical, int32_t count, TPoint itemSize = {100, 80}) {
    tree = std::make_unique<TStandaloneTree>(1000, 800);
    auto* made = New<V>(tree->Root->CreateChildFrame());
    view = made;
    view->SetVerticalLayout(vertical);
    view->SetMultiSelect(true);
    view->SetBounds(TRect{0, 0, width, height});
    view->SetItemSize(itemSize);
    view->BeginUpdate();
    for (int32_t i = 0; i < count; ++i) AddItem(i, itemSize);
    view->EndUpdate(0);
    for (int32_t i = 0; i < count; ++i) view->SetSelected(i, false);
    return made;
  }
  TTestPanel* AddItem(int32_t index, TPoint size) {
    auto* panel =
        New<TTestPanel>(view->CreateChildFrame(), 0xFF000000u | static_cast<uint32_t>(0x203040 + index * 0x0A0B0C));
    panel->SetTabStop(false);
    panel->SetSizePt(size);
    view->InsertItem(index, panel);
    return panel;
  }
  TPoint Centre(int32_t index) const override { return ItemCentre(view, index); }
  TPoint PlacedAt(int32_t index) const {
    TPoint at;
    view->Placement(index)->GetPosition(at);
    return at;
  }
};

}  // namespace slm::test
