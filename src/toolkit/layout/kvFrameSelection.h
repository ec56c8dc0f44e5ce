// Selection frames: controls laid over a selected item (or dragged as a rubber band) that follow
// a target control's size and position and show the highlighted (selected) and active (focused)
// states. TDrawSelection paints a translucent fill and a one-pixel border; TMouseDrawSelection is
// the rubber band. SelectionCreator makes the frames of lists and views; the editor's theme unit
// replaces it. Selection frames are transparent to the mouse. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TVirtualSelection : public TFrameControl {
 public:
  // The frame's clip rectangle starts as (0, 0, 10, 10).
  explicit TVirtualSelection(TDrawFrame* frame);

  // Code 8 (resized) from a control takes its size, code 10 (moved) its position: a selection
  // subscribed to a target follows it.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // 0 while SelectionsIgnoreMouse() is set (from start-up on).
  int32_t HitTestMouse(TMouseData* mouse) override;

  // OnShowBorder's answer; false without a handler.
  virtual bool ShowBorder();
  // Stores the flag (the painting forms repaint).
  virtual void SetActive(bool active);
  // On change stores the flag and fires Change; repaints always.
  void SetHighlighted(bool highlighted);
  // Stores the paint flag and repaints.
  void SetPainted(bool painted);
  // OnShow's answer; true without a handler.
  bool IsShownFor(void* data);

  bool Highlighted() const { return mHighlighted; }
  bool Active() const { return mActive; }
  bool Painted() const { return mPainted; }

  std::function<bool(TVirtualSelection* selection)> OnShowBorder;
  std::function<bool(TVirtualSelection* selection, void* data)> OnShow;

 protected:
  ~TVirtualSelection() override = default;

  bool mHighlighted = false;
  bool mActive = false;
  bool mPainted = true;
};

// A fill of the highlight colour (active) or the button-shadow colour (inactive) of the global
// styles at alpha 64 while highlighted, and a one-pixel border of that colour with ShowBorder.
class TDrawSelection : public TVirtualSelection {
 public:
  explicit TDrawSelection(TDrawFrame* frame) : TVirtualSelection(frame) {}
  void Paint(TDrawSurface* surface) override;
  void SetActive(bool active) override;

 protected:
  ~TDrawSelection() override = default;
};

// The rubber band: always bordered.
class TMouseDrawSelection : public TDrawSelection {
 public:
  explicit TMouseDrawSelection(TDrawFrame* frame) : TDrawSelection(frame) {}
  bool ShowBorder() override { return true; }

 protected:
  ~TMouseDrawSelection() override = default;
};

// A new selection of the class on the frame at that place (the tree holds the reference). The
// styles are not used by the plain forms.
TVirtualSelection* CreateDrawSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                       TControlStyles* styles);
TVirtualSelection* CreateMouseDrawSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                            TControlStyles* styles);

using TSelectionCreator = TVirtualSelection* (*)(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                                 TControlStyles* styles);
// CreateDrawSelection until a theme unit installs its own.
extern TSelectionCreator SelectionCreator;

// The program-wide switch that keeps selection frames out of hit testing (set at start-up).
bool& SelectionsIgnoreMouse();

}  // namespace slm
