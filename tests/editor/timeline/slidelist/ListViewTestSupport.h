// Helpers of the virtual list view tests: a view on a tree of its own with plain coloured items,
// mouse and key input with modifier keys, and the selection as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

// The indices of the selected items, e.g. "1,2".
inline std::string SelectionText(TVirtualListView* view) {
  std::string s;
  for (int32_t i = 0; i < view->Count(); ++i)
    if (view->IsSelected(i)) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

// The middle of an item on the screen.
inline TPoint ItemCentre(TVirtualListView* view, int32_t index) {
  TFrameControl* c = view->Items(index);
  TPoint at;
  c->ClientToScreen(c->Width() / 2, c->Height() / 2, at);
  return at;
}

class ListViewTest : public ControlsTest {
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
  std::string Selection() const { return SelectionText(view); }
  TPoint Centre(int32_t index) const { return ItemCentre(view, index); }
  TPoint PlacedAt(int32_t index) const {
    TPoint at;
    view->Placement(index)->GetPosition(at);
    return at;
  }
  void Input(uint8_t kind, TPoint at, uint8_t shift = 0, int32_t buttonOrSteps = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, buttonOrSteps, kind);
  }
  void Click(int32_t index, uint8_t keys = 0) {
    Input(kMouseDown, Centre(index), keys | ssLeft, kButtonLeft);
    Input(kMouseUp, Centre(index), keys, kButtonLeft);
  }
  bool Key(uint16_t key, uint8_t modifiers = 0) { return SendKey(tree->Root, kKeyRecordDown, key, modifiers); }
  // Ticks of the refresh notifier until the clock has moved on by ms.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      Pump();
    }
  }

  std::unique_ptr<TStandaloneTree> tree;
  TVirtualListView* view = nullptr;
};

}  // namespace slm::test
