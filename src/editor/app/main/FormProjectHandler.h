// The main window's listener of the project events: modifications mark the project modified,
// current-slide and selection changes update the selection display once the slide panel is idle,
// a reloaded project reads its resource cache, and the focus moving into the slide views brings
// the project back into the preview pane. Main thread only.
#pragma once
#include <cstdint>

#include "foundation/app/kvEvents.h"

namespace slm {

class TCustomTimer;
class TForm1;
class TNewSlidePanel;

// The tag under which the slide views' focus-changed event reaches the handler.
constexpr int32_t kSlideViewFocusTag = 50;
// The frame controls' focus-changed event.
constexpr int32_t kFrameFocusChanged = 5;

class TFormProjectHandler : public TEventHandler {
 public:
  // Registers for the project events 0-5; its timer (10 ms) starts off.
  explicit TFormProjectHandler(TForm1* form);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Listens to the focus of the panel's slide view, timeline and slide table.
  void Register(TNewSlidePanel* panel);
  // The selection display waits for this tick (tests call it for the timer).
  void Tick();

  TCustomTimer* Timer() const { return mTimer; }
  // Ticks run so far that updated the selection display.
  int32_t SelectionUpdates = 0;

 protected:
  ~TFormProjectHandler() override = default;

 private:
  TForm1* mForm;
  TCustomTimer* mTimer = nullptr;
  TNewSlidePanel* mPanel = nullptr;
  bool mPending = false;
};

}  // namespace slm
