// TProgressForm: the modeless window that long operations (media conversion, publishing, project
// loading) show while they work: one line of text over a small progress bar, in a borderless host
// placed once over its owner. Main thread only: workers post their progress to the main thread.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameCaption;
class TFramePanel;
class TFrameSmallProgress;

class TProgressForm : public TFormComponent {
 public:
  TProgressForm(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void Dispose() override;
  // The white panel, the caption and the bar; sizes the host to them and places it once.
  void CreateContent() override;
  void AfterResize() override;

  // The caption shows the text (an empty one clears it), the bar the percentage; the host repaints
  // at once.
  void SetProgress(const std::u16string& text, double percent);
  // The owner's rectangle to centre on; empty: the screen's work area.
  void SetOwnerBounds(const TRect& bounds) { mOwnerBounds = bounds; }

  TFrameCaption* Caption() const { return mCaption; }
  TFrameSmallProgress* Bar() const { return mBar; }
  int32_t UpdateCount() const { return mUpdates; }
  bool Placed() const { return mPlaced; }

 protected:
  ~TProgressForm() override = default;

 private:
  void Layout();
  // Centred over the owner's rectangle, or the screen's work area without one.
  void PlaceOnce();

  TFramePanel* mPanel = nullptr;
  TFrameCaption* mCaption = nullptr;
  TFrameSmallProgress* mBar = nullptr;
  int32_t mUpdates = 0;
  TRect mOwnerBounds;
  bool mPlaced = false;
  bool mLayingOut = false;
};

// A borderless host with a progress form, centred over the owner (nil: the screen) and shown
// without waiting. host receives the reference to the host form; releasing it closes the window
// and frees the form. Nil (and no host) without a host-form factory.
TProgressForm* ShowProgressForm(TFormServices* owner, TRef<TFormServices>& host);

}  // namespace slm
