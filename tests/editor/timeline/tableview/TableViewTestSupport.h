// What the slide table's tests share: an active project of named slides with the undo store the
// main window installs, a table showing it, and the slides' order and selection as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "foundation/text/kvUTF8.h"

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

}  // namespace slm::test
