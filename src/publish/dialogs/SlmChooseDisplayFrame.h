// The display chooser: a row of buttons, one per monitor, asking where a preview is to run; and the
// size a show of the project's slide size takes on a monitor. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/WinTypes.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFormServices;
class TOptionsStore;

class TSlmChooseDisplay : public TFrameDialogForm {
 public:
  TSlmChooseDisplay(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  // A monitor button's click ends the dialog with its number; Escape from the host's keyboard
  // ends it with the result unchanged.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The label and count buttons captioned with the language text and 1 .. count.
  void Build(int32_t count);

  TFrameCaption* Label() const { return mLabel; }
  // 1-based; -1 until a button is clicked.
  int32_t Result = -1;

 protected:
  ~TSlmChooseDisplay() override = default;

 private:
  TFrameCaption* mLabel = nullptr;
  TFrameControl* mKeySource = nullptr;
};

// The 1-based display chosen, -1 when dismissed. The form is width screen pixels wide, 120 design
// pixels high, and opens at (x, y).
int32_t ChooseDisplayDialog(TFormServices* owner, int32_t x, int32_t y, int32_t count, int32_t width);

// The size of the monitor showing most of the rectangle: the primary screen's for an empty one;
// the first monitor when none overlaps; the last show size computed when that monitor reports
// empty bounds.
void GetMonitorSizeForRect(const TRect& rect, TPoint& size);
// The pixel size of the project's show (its slide size in the store) on that monitor, in a window
// when windowed is set or the show is not full screen; each side at least 6.
void GetShowSizeOnMonitor(const TRect& rect, TOptionsStore* options, bool windowed, TPoint& size);
// The rule itself: slide w x h on a monitor W x H.
TPoint ShowSizeOnMonitor(int32_t slideWidth, int32_t slideHeight, const TPoint& monitor, bool fullScreen);

}  // namespace slm
