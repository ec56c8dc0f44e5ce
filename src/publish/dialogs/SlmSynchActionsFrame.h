// The time shift dialog: a signed time by which the main window moves synchronisation points, the
// sign chosen by a left (backward) and right (forward) button pair. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameLeftRightButton;
class TFrameTimeEdit;
class TFormServices;

class TSlmSynchActions : public TFrameDialogForm {
 public:
  TSlmSynchActions(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  // A half of the pair is pressed and the other released; OK sets the result and closes, Cancel
  // closes leaving it 0.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Build(int32_t mode);
  // Presses the half (true the left one) and releases the other.
  void PressHalf(bool left);

  TFrameLeftRightButton* Pair() const { return mPair; }
  TFrameTimeEdit* TimeEdit() const { return mEdit; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  bool LeftPressed() const { return mLeft; }
  int32_t Mode = 0;
  // Milliseconds: positive forward, negative backward, 0 cancelled.
  int32_t Result = 0;

 protected:
  ~TSlmSynchActions() override = default;

 private:
  TFrameLeftRightButton* mPair = nullptr;
  TFrameTimeEdit* mEdit = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  bool mLeft = false;
};

// The shift in milliseconds: positive forward, negative backward, 0 when cancelled. A non-zero mode
// takes the second caption.
int32_t ShowShiftPointsDialog(TFormServices* owner, int32_t mode);

}  // namespace slm
