// What the slide table's tests share: an active project of named slides with the undo store the
// main window installs, a table showing it on a tree of its own, and the slides' order and
// selection as text.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/tableview/kvDragDropTableView.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// Slides named "A", "B", ... made active, with a real undo store.
inline TRef<TSlmProject> ActiveLetterProject(int32_t count) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithSlides(std::vector<int32_t>(count, 3000)));
  for (int32_t i = 0; i < count; ++i)
    project->GetSlides()->GetItem(i)->SetSlideName(std::u16string(1, static_cast<char16_t>(u'A' + i)));
  InstallSlmUndo(project.Get());
  SetActiveProject(project.Get());
  return project;
}

// The slides' names in order, e.g. "ADBCE".
inline std::string SlideOrder(TSlmProject* project) {
  std::string s;
  for (int32_t i = 0; i < project->GetSlides()->GetCount(); ++i)
    s += WideToUTF8(project->GetSlides()->GetItem(i)->GetSlideName());
  return s;
}

// The selected slides' names, and the selected rows' captions' first letters after the number.
inline std::string SelectedSlides(TSlmProject* project) {
  std::string s;
  for (int32_t i = 0; i < project->GetSlides()->GetCount(); ++i)
    if (project->GetSlides()->GetItem(i)->IsSelected()) s += WideToUTF8(project->GetSlides()->GetItem(i)->GetSlideName());
  return s;
}
inline std::string SelectedRows(TSLMTableView* view) {
  std::string s;
  for (int32_t i = 0; i < view->List->Count(); ++i)
    if (view->List->GetItem(i)->Selected) {
      const std::u16string caption = view->GetTableItem(i)->Cell(kTableNameColumn)->Text;
      s += WideToUTF8(caption.substr(caption.find(u' ') + 1));
    }
  return s;
}

// A table of the active letter project on a tree of its own, attached as a drop target, with the
// panel events it raises recorded; mouse input at screen points and rows selected in the project.
class TableViewFixture : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ResetProgram();
    events = MakeRef<TSlidePanelEvents>();
    events->OnSlideMenu = [this](TFrameControl*, int32_t x, int32_t y) { menus.push_back(TPoint{x, y}); };
    events->OnSlideDblClick = [this](TFrameControl*, int32_t button) { doubles.push_back(button); };
    events->OnAddFiles = [this](int32_t time, int32_t index, const std::vector<std::u16string>& files) {
      added.push_back({time, index, files});
      return true;
    };
  }
  void TearDown() override {
    CancelFrameDrag(nullptr);
    tree.reset();
    SetActiveProject(nullptr);
    project.Reset();
    FinalizeDragDrop();
    ControlsTest::TearDown();
  }
  TSLMTableView* MakeView(int32_t slides) {
    project = ActiveLetterProject(slides);
    return MakeViewOnly();
  }
  TSLMTableView* MakeViewOnly() {
    tree = std::make_unique<TStandaloneTree>(600, 500);
    view = New<TSLMTableView>(tree->Root->CreateChildFrame(), events.Get());
    view->SetBounds(TRect{0, 0, 500, 400});
    AttachTableDropTarget(view, GetDragDropManager());
    return view;
  }
  TSlides* Slides() { return project->GetSlides(); }
  int32_t States() { return project->GetUndo()->GetStateCount(); }
  TRect Row(int32_t index) { return ScreenRectOf(view->List->GetItem(index)); }
  TPoint NameOf(int32_t index) {
    const TRect r = Row(index);
    return TPoint{r.Left + 20, (r.Top + r.Bottom) / 2};
  }
  void Input(uint8_t kind, TPoint at, uint8_t shift = 0, int32_t button = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, button, kind);
  }
  void Click(int32_t index, uint8_t keys = 0) {
    Input(kMouseDown, NameOf(index), keys | ssLeft, kButtonLeft);
    Input(kMouseUp, NameOf(index), keys, kButtonLeft);
  }
  // Presses on the row's name, drags past the threshold and to the point, and releases there.
  void DragRow(int32_t index, TPoint to) {
    const TPoint from = NameOf(index);
    Input(kMouseDown, from, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{from.X, from.Y + 5}, ssLeft);
    Input(kMouseMove, TPoint{to.X, to.Y - 1}, ssLeft);
    Input(kMouseMove, to, ssLeft);
    Input(kMouseUp, to, 0, kButtonLeft);
  }
  void Select(const std::vector<int32_t>& rows) {
    Slides()->SetAllSelected(false);
    for (int32_t i : rows) Slides()->GetItem(i)->SetSelected(true);
  }

  struct TAdded {
    int32_t Time;
    int32_t Index;
    std::vector<std::u16string> Files;
  };
  TRef<TSlidePanelEvents> events;
  std::vector<TAdded> added;
  std::vector<TPoint> menus;
  std::vector<int32_t> doubles;
  TRef<TSlmProject> project;
  std::unique_ptr<TStandaloneTree> tree;
  TSLMTableView* view = nullptr;
};

}  // namespace slm::test
