// Helpers of the file browser's list view tests: a view on a tree of its own whose clip area has a
// given size, items holding plain coloured panels smaller than the item, mouse and key input, and
// the selection as text.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/ListViewTestFixture.h"
#include "editor/filebrowser/lists/kvListView3View.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

class FileListViewTest : public ListViewFixture<kvlistview3::TFrameListView, 5> {
 protected:
  void TearDown() override {
    if (view) view->CancelMouseAction();
    tree.reset();
    view = nullptr;
    ControlsTest::TearDown();
  }
  // A view whose clip area is clipWidth x clipHeight (the bar of the scrolling axis comes on
  // top), with count items of the base size 120 x 80 holding panels of the panel size.
  kvlistview3::TFrameListView* Make(int32_t clipWidth, int32_t clipHeight, bool vertical, int32_t count,
                                    TPoint panel = {100, 70}) {
    tree = std::make_unique<TStandaloneTree>(1200, 900);
    view = New<kvlistview3::TFrameListView>(tree->Root->CreateChildFrame());
    view->SetVerticalLayout(vertical);
    view->SetMultiSelect(true);
    const int32_t bar = view->Scale(kvlistview3::kViewBarThickness);
    view->SetBounds(TRect{0, 0, clipWidth + (vertical ? bar : 0), clipHeight + (vertical ? 0 : bar)});
    view->BeginUpdate();
    for (int32_t i = 0; i < count; ++i) AddPanel(i, panel);
    view->EndUpdate(0);
    view->SetFocus();
    return view;
  }
  TTestPanel* AddPanel(int32_t index, TPoint size) {
    TDrawFrame* frame = view->AddItem(index);
    auto* panel = New<TTestPanel>(frame, 0xFF000000u | static_cast<uint32_t>(0x203040 + index * 0x0A0B0C));
    panel->SetTabStop(false);
    panel->SetSizePt(size);
    view->Items(index)->SetContent(panel);
    return panel;
  }
  TPoint Placed(int32_t index) const {
    TPoint at;
    view->Items(index)->GetPosition(at);
    return at;
  }
  TPoint Centre(int32_t index) const override { return CentreOf(view->GetItemRect(index)); }
  // The container's offset along the scrolling axis.
  int32_t Offset() const {
    TPoint at;
    view->ContentControl()->GetPosition(at);
    return view->VerticalLayout() ? at.Y : at.X;
  }
};

}  // namespace slm::test
