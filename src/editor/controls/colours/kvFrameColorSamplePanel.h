// TFrameColorSamplePanel: the colour dialog's keyboard-navigable grid of 8 x 6 preset swatches. The
// focused cell carries a dotted caret; Home, End and the arrows move the focus, Space or a click
// takes the focused colour (the change event); Tab, Enter and Esc go on to the dialog, every other
// key stays with the grid. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TFrameBevel;

// A preset cell: a panel showing a 24-bit colour opaque.
class TColorPanel : public TFramePanel {
 public:
  explicit TColorPanel(TDrawFrame* frame) : TFramePanel(frame, nullptr) {}
  TArgbColor CellColor = 0;  // 0x00RRGGBB as set

 protected:
  ~TColorPanel() override = default;
};

// The focused cell's outline: the window-frame colour on every other pixel.
class TFrameColorSamplePanelCaret : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TFrameColorSamplePanelCaret() override = default;
};

class TFrameColorSamplePanel : public TFrameControl {
 public:
  static constexpr int32_t kColumns = 8;
  static constexpr int32_t kRows = 6;
  static constexpr int32_t kCells = kColumns * kRows;

  explicit TFrameColorSamplePanel(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void KeyEvent(TKeyboardData* key) override;
  void AfterResize() override;
  void FocusedChildChanged() override;

  // An index outside the grid is ignored.
  void SetCell(int32_t column, int32_t row, TArgbColor colour);
  // The cell's colour; 0 without a cell.
  TArgbColor CellColor(int32_t column, int32_t row) const;
  // False when no cell has the focus.
  bool SelectedColor(TArgbColor& colour) const;
  void SetColorManaged(bool flag);
  // The focused cell's index, -1 without one.
  int32_t FocusedIndex() const;

  TPoint CellSize;
  int32_t Gap = 0;
  std::vector<TColorPanel*> Cells;
  std::vector<TFrameBevel*> Bevels;
  bool ColorManaged = false;
  TFrameColorSamplePanelCaret* Caret = nullptr;

 protected:
  ~TFrameColorSamplePanel() override = default;

 private:
  void Layout();
  void ShowCell(TColorPanel* cell);
  void HandleKey(TKeyboardData* key);
};

}  // namespace slm
