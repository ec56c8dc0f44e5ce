// TFrameBorder draws a thin border on chosen sides of its parent control and follows the parent's
// size while asked to; it never takes the mouse, so clicks on it reach the controls beneath.
// Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// Border styles.
constexpr uint8_t kBorderNone = 0;
constexpr uint8_t kBorderSunken = 1;
constexpr uint8_t kBorderRaised = 2;
constexpr uint8_t kBorderFlat = 3;

// Side bits.
constexpr uint8_t kBorderLeft = 1;
constexpr uint8_t kBorderTop = 2;
constexpr uint8_t kBorderRight = 4;
constexpr uint8_t kBorderBottom = 8;
constexpr uint8_t kBorderAllSides = 15;

class TFrameBorder : public TFrameControl {
 public:
  // Takes the parent's size once and listens to its resizes; style none, no sides, width 1.
  explicit TFrameBorder(TDrawFrame* frame);
  void Dispose() override;

  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Turning it on takes the parent's size at once.
  void SetFitParent(bool fit);
  void SetSides(uint8_t sides);
  void SetStyle(uint8_t style);
  // Negative widths are taken as 0.
  void SetWidth(int32_t width);

  bool FitParent() const { return mFitParent; }
  uint8_t Style() const { return mStyle; }
  uint8_t Sides() const { return mSides; }
  int32_t BorderWidth() const { return mBorderWidth; }

 protected:
  ~TFrameBorder() override = default;

 private:
  void TakeParentSize();

  TFrameControl* mParent = nullptr;
  bool mFitParent = false;
  uint8_t mStyle = kBorderNone;
  uint8_t mSides = 0;
  int32_t mBorderWidth = 1;
};

// A plain container that never takes the mouse: records pass to the controls below it.
class TTrasparent : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TTrasparent() override = default;
};

}  // namespace slm
