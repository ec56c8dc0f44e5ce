#include "editor/app/main/FormProjectHandler.h"

#include <array>

#include "document/project/SlmProject.h"
#include "document/files/slmEffResourceUtils.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/streams/winFileAPI.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace {

// The three views of the slide panel whose focus brings the project back into the preview.
std::array<TFrameControl*, 3> FocusWatchedViews(TNewSlidePanel* panel) {
  return {panel->SlideView(), panel->Timeline(), panel->TableView()};
}

}  // namespace

TFormProjectHandler::TFormProjectHandler(TForm1* form) : mForm(form) {
  if (TTimerCreator create = GetTimerCreator()) {
    mTimer = create();
    mTimer->SetEnabled(false);
    mTimer->SetInterval(10);
    mTimer->SetOnTimer([this](TObject*) { Tick(); });
  }
  for (int32_t code = kProjectActiveChanged; code <= kProjectReplaced; ++code) ProjectEvents()->AddHandler(code, this);
}

void TFormProjectHandler::Dispose() {
  if (mTimer) {
    mTimer->SetEnabled(false);
    mTimer->SetOnTimer(nullptr);
    mTimer->Free();
    mTimer = nullptr;
  }
  ProjectEvents()->DetachHandler(this);
  if (mPanel) {
    for (TFrameControl* view : FocusWatchedViews(mPanel))
      if (view) view->Events()->DetachHandler(this);
  }
  TEventHandler::Dispose();
}

void TFormProjectHandler::Register(TNewSlidePanel* panel) {
  mPanel = panel;
  for (TFrameControl* view : FocusWatchedViews(panel))
    if (view) view->Events()->AddTaggedHandler(kFrameFocusChanged, kSlideViewFocusTag, this);
}

void TFormProjectHandler::HandleEvent(TObject* sender, int32_t code, void* param) {
  (void)param;
  TSlmProject* project = mForm->GetProject();
  switch (code) {
    case kProjectModified:
      if (sender == project) mForm->MarkModified();
      break;
    case kProjectCurrentSlide:
    case kProjectSlideSelection:
      if (sender != project) break;
      mPending = true;
      if (mTimer) mTimer->SetEnabled(true);
      break;
    case kProjectReplaced:
      // A new or opened project shows in the preview pane at once, unless a file of the file
      // panel is what the user looks at; a window not yet shown loads it when it shows.
      if (sender == project && mForm->Preview() && mForm->Handle() && platform::IsWindowVisible(mForm->Handle()) &&
          !mForm->FilePanelFocused())
        mForm->Preview()->ShowProject();
      if (auto* replaced = dynamic_cast<TSlmProject*>(sender)) {
        TSLMResourceManager* resources = replaced->GetResourceManager();
        if (!resources) break;
        resources->ClearCache();
        const std::u16string cache = replaced->GetResourceFolder(true) + u"/resource.cache";
        if (FileExistsW(cache)) resources->LoadCacheFile(cache);
      }
      break;
    case kSlideViewFocusTag:
      if (!mPanel || !mForm->Preview()) break;
      for (TFrameControl* view : FocusWatchedViews(mPanel))
        if (view && view->Focused()) {
          mForm->Preview()->ShowProject();
          break;
        }
      break;
    default:
      break;
  }
}

void TFormProjectHandler::Tick() {
  if (!mPending) {
    if (mTimer) mTimer->SetEnabled(false);
    return;
  }
  // While the slide list is busy the display waits for the next tick.
  if (mPanel && mPanel->IsNavigating()) return;
  mPending = false;
  if (mTimer) mTimer->SetEnabled(false);
  ++SelectionUpdates;
  RunMainCommand(mForm, "UpdateSelectionInfo");
}

}  // namespace slm
