/*
 * Connects the preview windows to the main window through two global hooks. Each installed functor
 * keeps the hook it replaces and calls it, so other units' handlers go on working. When a window
 * is created, the first one fills that window's slide preview hook and its slide panel's play
 * events; the second answers the picture view command.
 */
#include "publish/preview/vclSlmPreview.h"

#include <functional>
#include <string>

#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "publish/preview/SlidePreview.h"
#include "publish/preview/ViewPic.h"

namespace slm {

bool IsPreviewPlaying(TForm1* form) { return form && form->Preview() && form->Preview()->IsPlaying(); }

void TogglePreviewPlay(TForm1* form) {
  TFrameSlmPreview* pane = form ? form->Preview() : nullptr;
  // The playing state is itself the wanted paused state: playing gives SetPaused(true), paused
  // gives SetPaused(false).
  if (pane) pane->SetPaused(pane->IsPlaying());
}

namespace {

struct TPreviewWindowsCreated {
  std::function<void(TForm1*)> Previous;
  void operator()(TForm1* form) const {
    // The earlier handler runs first, so the assignments below win over its own.
    if (Previous) Previous(form);
    form->SlidePreviewHook = [form](int32_t index) {
      // Read at each call, so the preview follows a window that has been moved to another monitor.
      TRect bounds;
      SafeGetBounds(form->Services(), bounds);
      ShowSlidePreviewWindow(form->Services(), form->GetProject(), bounds, index);
    };
    if (TNewSlidePanel* panel = form->SlidePanel())
      if (TSlidePanelEvents* events = panel->PanelEvents()) {
        events->OnIsPlaying = [form](auto) { return IsPreviewPlaying(form); };
        events->OnTogglePlay = [form](auto) { TogglePreviewPlay(form); };
      }
  }
};

struct TPreviewWindowsCommands {
  std::function<bool(TForm1*, const std::string&)> Previous;
  bool operator()(TForm1* form, const std::string& command) const {
    if (form != nullptr && command == "ViewSelectedPicture") {
      ViewSelectedPicture(form);
      return true;
    }
    // Other commands go down the chain; false means that no handler took it.
    return Previous && Previous(form, command);
  }
};

}  // namespace

void InstallPreviewWindows() {
  // Testing for the functor's own type keeps a repeated call from wrapping it around itself.
  if (!MainWindowCreatedHook.target<TPreviewWindowsCreated>())
    MainWindowCreatedHook = TPreviewWindowsCreated{MainWindowCreatedHook};
  if (!MainCommandHook.target<TPreviewWindowsCommands>()) MainCommandHook = TPreviewWindowsCommands{MainCommandHook};
}

}  // namespace slm
